#include "model/sharedtext.h"

#include <mutex>
#include <unordered_set>

namespace pelta::model {

namespace {

template <class Entry>
struct EntryHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    std::size_t operator()(const Entry* entry) const { return (*this)(std::string_view(entry->text)); }
};

template <class Entry>
struct EntryEqual {
    using is_transparent = void;
    static std::string_view text(std::string_view text) { return text; }
    static std::string_view text(const Entry* entry) { return entry->text; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const { return text(a) == text(b); }
};

template <class Entry>
struct Pool {
    std::mutex mutex;
    // Every entry here has at least one reference: the count reaches zero
    // and the entry leaves only under the mutex.
    std::unordered_set<Entry*, EntryHash<Entry>, EntryEqual<Entry>> values;
};

// Never freed: records may be read while statics are torn down.
template <class Entry>
Pool<Entry>& pool() {
    static Pool<Entry>* const instance = new Pool<Entry>;
    return *instance;
}

} // namespace

SharedText::Entry* SharedText::acquire(std::string_view text) {
    if (text.empty())
        return nullptr;
    // Loading writes the same few values over and over: the last one found
    // by this thread answers without the lock. It holds a reference of its
    // own, so it stays valid until replaced or the thread ends.
    struct LastFound {
        Entry* entry = nullptr;
        ~LastFound() { release(entry); }
    };
    thread_local LastFound last;
    if (last.entry && last.entry->text == text) {
        retain(last.entry);
        return last.entry;
    }
    Pool<Entry>& p = pool<Entry>();
    Entry* entry;
    {
        const std::lock_guard lock(p.mutex);
        auto found = p.values.find(text);
        if (found != p.values.end()) {
            entry = *found;
            // One for the caller, one for the last-found slot.
            entry->refs.fetch_add(2, std::memory_order_relaxed);
        } else {
            entry = new Entry{2, std::string(text)};
            p.values.insert(entry);
        }
    }
    // Outside the lock: letting go of the previous value may take it.
    release(std::exchange(last.entry, entry));
    return entry;
}

void SharedText::releaseLast(Entry* entry) noexcept {
    Pool<Entry>& p = pool<Entry>();
    {
        const std::lock_guard lock(p.mutex);
        if (entry->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        p.values.erase(entry);
    }
    delete entry;
}

std::size_t SharedText::pooledCount() {
    Pool<Entry>& p = pool<Entry>();
    const std::lock_guard lock(p.mutex);
    return p.values.size();
}

const std::string& SharedText::emptyText() {
    static const std::string* const empty = new std::string;
    return *empty;
}

} // namespace pelta::model
