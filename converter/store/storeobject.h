#pragma once
// Base of every object the store hands out, with its 16-bit kind tag, and the
// registry that owns them. A pointer is accepted only while its object is
// registered, so a closed file or cursor passed back in raises ErrBadObject
// instead of touching freed memory.

#include <cstdint>
#include <memory>
#include <utility>

namespace pelta::store {

enum StoreTag : std::uint16_t {
    TagBufferedFile = 0x7801,
    TagStoreFile = 0xDB01,
    TagStoreCursor = 0xDB02,
    TagStoreIndex = 0xDB03,
    TagLongRecordStream = 0xDB04,
    TagFreed = 0xADDE,
};

class StoreObject {
public:
    explicit StoreObject(std::uint16_t tag) : tag_(tag) {}
    virtual ~StoreObject() = default;
    StoreObject(const StoreObject&) = delete;
    StoreObject& operator=(const StoreObject&) = delete;

    std::uint16_t tag() const { return tag_; }
    void setTag(std::uint16_t tag) { tag_ = tag; }

private:
    std::uint16_t tag_;
};

// Hands `object` to the registry and returns it.
template <class T> T* registerObject(std::unique_ptr<T> object);
StoreObject* registerObjectBase(std::unique_ptr<StoreObject> object);

template <class T> T* registerObject(std::unique_ptr<T> object) {
    return static_cast<T*>(registerObjectBase(std::move(object)));
}

// Sets the tag to 0xADDE and destroys the object.
void freeObject(StoreObject* object);

// Whether `object` is a live object of the registry.
bool isLiveObject(const StoreObject* object);

// Runs a release step when its scope ends, by return or by exception.
template <class F> class AtScopeExit {
public:
    explicit AtScopeExit(F release) : release_(std::move(release)) {}
    ~AtScopeExit() { release_(); }
    AtScopeExit(const AtScopeExit&) = delete;
    AtScopeExit& operator=(const AtScopeExit&) = delete;

private:
    F release_;
};

// Raises ErrBadObject for a null or unknown object or a tag mismatch. When the
// low byte of `tag` is 0 only the high bytes are compared (a family of tags).
void checkTag(const StoreObject* object, std::uint16_t tag);

} // namespace pelta::store
