#pragma once
// The processors this process may run on: its affinity mask, which
// std::thread::hardware_concurrency does not read (it counts the machine's
// even under taskset or a container's CPU set).

#include <algorithm>
#include <thread>

#include <sched.h>

namespace pelta::process {

// At least 1.
inline int availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

} // namespace pelta::process
