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

// A mark whose setting (to anything but `Unset`), by assignment or by
// copying a record that carries one, notes a change.
template <typename T, T Unset> class TrackedMark {
public:
    TrackedMark() = default;
    TrackedMark(T value) : value_(value) { noteIfSet(); }
    TrackedMark(const TrackedMark& other) : value_(other.value_) { noteIfSet(); }
    TrackedMark& operator=(const TrackedMark& other) { return *this = other.value_; }
    TrackedMark& operator=(T value) {
        value_ = value;
        noteIfSet();
        return *this;
    }
    operator T() const { return value_; }

private:
    void noteIfSet() const {
        if (value_ != Unset)
            noteMarksChanged();
    }
    T value_ = Unset;
};

// A node's or link's selection flag.
using MarkFlag = TrackedMark<std::uint8_t, 0>;
// A node's hop count of a breadth-first labelling; -1 unreached.
using LevelMark = TrackedMark<std::int32_t, -1>;

} // namespace pelta::model
