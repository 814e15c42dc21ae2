#pragma once
// A text field of the network's records kept as one pointer: an empty text
// takes no storage, and equal texts share one counted copy in a pool. A value
// leaves the pool when the last text holding it goes. Reads as a const
// std::string. Safe to create, copy and drop from any thread.

#include <atomic>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace pelta::model {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string_view text) : entry_(acquire(text)) {}
    SharedText(const std::string& text) : entry_(acquire(text)) {}
    SharedText(const char* text) : entry_(acquire(text ? std::string_view(text) : std::string_view())) {}

    SharedText(const SharedText& other) noexcept : entry_(other.entry_) { retain(entry_); }
    SharedText(SharedText&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}
    ~SharedText() { release(entry_); }

    SharedText& operator=(const SharedText& other) noexcept {
        if (entry_ != other.entry_) {
            retain(other.entry_);
            release(std::exchange(entry_, other.entry_));
        }
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        if (this != &other)
            release(std::exchange(entry_, std::exchange(other.entry_, nullptr)));
        return *this;
    }
    SharedText& operator=(std::string_view text) {
        // Taken before the old value is let go: `text` may view it.
        Entry* const entry = acquire(text);
        release(std::exchange(entry_, entry));
        return *this;
    }
    SharedText& operator=(const std::string& text) { return *this = std::string_view(text); }
    SharedText& operator=(const char* text) {
        return *this = (text ? std::string_view(text) : std::string_view());
    }

    const std::string& str() const { return entry_ ? entry_->text : emptyText(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }

    bool empty() const { return entry_ == nullptr; }
    std::size_t size() const { return str().size(); }
    std::size_t length() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }
    const char* data() const { return str().data(); }
    void clear() { release(std::exchange(entry_, nullptr)); }
    std::string::const_iterator begin() const { return str().begin(); }
    std::string::const_iterator end() const { return str().end(); }
    char operator[](std::size_t n) const { return str()[n]; }

    // Equal live values share one copy, so equal pointers mean equal texts.
    friend bool operator==(const SharedText& a, const SharedText& b) { return a.entry_ == b.entry_; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

    // Distinct values in the pool now (for tests). Each thread that wrote a
    // text keeps the last value it found until it writes another or ends.
    static std::size_t pooledCount();

private:
    struct Entry {
        std::atomic<std::size_t> refs;
        const std::string text;
    };

    // A counted reference to the pool's copy of `text`; null for an empty text.
    static Entry* acquire(std::string_view text);
    static void retain(Entry* entry) noexcept {
        if (entry)
            entry->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(Entry* entry) noexcept {
        if (!entry)
            return;
        // Not the last reference: drop it without the pool's lock.
        std::size_t refs = entry->refs.load(std::memory_order_relaxed);
        while (refs > 1)
            if (entry->refs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel,
                                                  std::memory_order_relaxed))
                return;
        releaseLast(entry);
    }
    // Drops a reference under the pool's lock, and the value with it if that
    // was the last one: a lookup never finds a value on its way out.
    static void releaseLast(Entry* entry) noexcept;
    static const std::string& emptyText();

    Entry* entry_ = nullptr;
};

static_assert(sizeof(SharedText) == sizeof(void*));

} // namespace pelta::model
