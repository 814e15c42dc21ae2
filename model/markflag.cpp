#include "model/markflag.h"

#include <mutex>

namespace pelta::model {

namespace detail {
std::atomic<bool> marksChanged{false};
}

namespace {

// Rises at a stamp taken after a noted change; the flag is reset then, so a
// change noted after any stamp shows in the flag or in a later count.
std::mutex stampMutex;
std::uint64_t stampCount = 0;

} // namespace

std::uint64_t markStamp() {
    const std::lock_guard lock(stampMutex);
    if (detail::marksChanged.exchange(false, std::memory_order_acq_rel))
        ++stampCount;
    return stampCount;
}

bool marksUnchangedSince(std::uint64_t stamp) {
    const std::lock_guard lock(stampMutex);
    return !detail::marksChanged.load(std::memory_order_acquire) && stampCount == stamp;
}

} // namespace pelta::model
