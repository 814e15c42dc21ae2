#include "model/sharedtext.h"

#include <mutex>
#include <unordered_set>

namespace pelta::model {

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct Pool {
    std::mutex mutex;
    // Node-based: a value's address never changes.
    std::unordered_set<std::string, TextHash, std::equal_to<>> values;
};

// Never freed: records may be read while statics are torn down.
Pool& pool() {
    static Pool* const instance = new Pool;
    return *instance;
}

} // namespace

const std::string* SharedText::pooled(std::string_view text) {
    if (text.empty())
        return nullptr;
    // Loading writes the same few values over and over: the last one found
    // by this thread answers without the lock.
    thread_local const std::string* last = nullptr;
    if (last && *last == text)
        return last;
    Pool& p = pool();
    const std::lock_guard lock(p.mutex);
    auto found = p.values.find(text);
    if (found == p.values.end())
        found = p.values.emplace(text).first;
    last = &*found;
    return last;
}

const std::string& SharedText::emptyText() {
    static const std::string* const empty = new std::string;
    return *empty;
}

} // namespace pelta::model
