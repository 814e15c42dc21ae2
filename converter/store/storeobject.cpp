/*
 * Keeps each registered object alive in one map keyed by its own address, so a raw pointer can be
 * looked up and judged without being dereferenced. Registration moves ownership into the map,
 * freeing erases the entry and with it the object, and a tag check reads the tag through the map's
 * own pointer only after the lookup has succeeded. Freeing an unknown pointer does nothing.
 */
#include "converter/store/storeobject.h"

#include "converter/store/storeerror.h"

#include <cstdio>
#include <unordered_map>

namespace pelta::store {

namespace {

std::unordered_map<const StoreObject*, std::unique_ptr<StoreObject>>& registry() {
    static std::unordered_map<const StoreObject*, std::unique_ptr<StoreObject>> objects;
    return objects;
}

std::string hex(unsigned v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", v);
    return text;
}

} // namespace

StoreObject* registerObjectBase(std::unique_ptr<StoreObject> object) {
    StoreObject* raw = object.get();
    registry()[raw] = std::move(object);
    return raw;
}

void freeObject(StoreObject* object) {
    auto it = registry().find(object);
    if (it == registry().end())
        return;
    it->second->setTag(TagFreed);
    registry().erase(it);
}

bool isLiveObject(const StoreObject* object) {
    return object != nullptr && registry().count(object) != 0;
}

void checkTag(const StoreObject* object, std::uint16_t tag) {
    if (object == nullptr)
        raise(ErrBadObject, "null object where " + hex(tag) + " expected");
    auto it = registry().find(object);
    if (it == registry().end())
        raise(ErrBadObject, "unknown or freed object where " + hex(tag) + " expected");
    const std::uint16_t actual = it->second->tag();
    // With 0xDB00 expected, 0xDB02 passes on its high byte; with 0xDB02 expected, 0xDB01 fails.
    const bool match = (tag & 0xFF) == 0 ? (actual & 0xFF00) == (tag & 0xFF00) : actual == tag;
    if (!match)
        raise(ErrBadObject, "object " + hex(actual) + " where " + hex(tag) + " expected");
}

} // namespace pelta::store
