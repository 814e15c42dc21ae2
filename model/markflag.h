#pragma once
// Selection flags and breadth-first levels that note, process-wide, that a
// mark was set. Whoever left a graph with marks it knows takes a stamp; while
// no mark is set anywhere after it, those marks are still the only ones, and
// they can be cleared without a pass over the graph.
//
// Setting a flag (to non-zero) or a level (to anything but -1), by assignment
// or by copying a record that carries one, notes a change; clearing does not.
// A graph that removes a node or a link notes one too, so that nothing kept
// from before points at freed memory.

#include <atomic>
#include <cstdint>

namespace pelta::model {

namespace detail {
extern std::atomic<bool> marksChanged;
}

inline void noteMarksChanged() {
    detail::marksChanged.store(true, std::memory_order_relaxed);
}

// A stamp of now: equal stamps with no change noted between them.
std::uint64_t markStamp();
// True when no change was noted since `markStamp()` returned `stamp`.
bool marksUnchangedSince(std::uint64_t stamp);

// A node's or link's selection flag.
class MarkFlag {
public:
    MarkFlag() = default;
    MarkFlag(std::uint8_t value) : value_(value) { noteIfSet(); }
    MarkFlag(const MarkFlag& other) : value_(other.value_) { noteIfSet(); }
    MarkFlag& operator=(const MarkFlag& other) { return *this = other.value_; }
    MarkFlag& operator=(std::uint8_t value) {
        value_ = value;
        noteIfSet();
        return *this;
    }
    operator std::uint8_t() const { return value_; }

private:
    void noteIfSet() const {
        if (value_ != 0)
            noteMarksChanged();
    }
    std::uint8_t value_ = 0;
};

// A node's hop count of a breadth-first labelling; -1 unreached.
class LevelMark {
public:
    LevelMark() = default;
    LevelMark(std::int32_t value) : value_(value) { noteIfSet(); }
    LevelMark(const LevelMark& other) : value_(other.value_) { noteIfSet(); }
    LevelMark& operator=(const LevelMark& other) { return *this = other.value_; }
    LevelMark& operator=(std::int32_t value) {
        value_ = value;
        noteIfSet();
        return *this;
    }
    operator std::int32_t() const { return value_; }

private:
    void noteIfSet() const {
        if (value_ != -1)
            noteMarksChanged();
    }
    std::int32_t value_ = -1;
};

} // namespace pelta::model
