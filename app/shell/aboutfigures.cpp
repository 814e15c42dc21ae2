/*
 * Asks the system for memory and disk figures and turns byte counts into display text. The queries
 * return nothing on failure, and diskText has a wording for that case while memoryText needs a
 * real number.
 */
#include "app/shell/aboutfigures.h"

#include <filesystem>
#include <unistd.h>

namespace pelta::app {

// The division drops the remainder: 2047 bytes give "1 Кб".
std::string memoryText(std::uint64_t bytes) {
    return std::to_string(bytes / 1024) + " Кб";
}

std::string diskText(std::optional<std::uint64_t> freeBytes) {
    if (!freeBytes)
        return "Недоступно";
    return "Свободно " + std::to_string(*freeBytes / 1024) + " Кб";
}

std::optional<std::uint64_t> installedMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf answers -1 on failure, which has to be caught before the casts, as an unsigned -1
    // would become a huge size.
    if (pages <= 0 || pageSize <= 0)
        return std::nullopt;
    // Both factors are widened first so that the product is formed in 64 bits.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::optional<std::uint64_t> freeBytesOfCurrentDrive() {
    std::error_code error;
    // If the current folder cannot be found, its path comes back empty and the space query then
    // fails as well, so one check of the error covers both calls.
    const std::filesystem::space_info space =
        std::filesystem::space(std::filesystem::current_path(error), error);
    if (error)
        return std::nullopt;
    // The available figure leaves out blocks reserved for privileged users, unlike the free one.
    return static_cast<std::uint64_t>(space.available);
}

} // namespace pelta::app
