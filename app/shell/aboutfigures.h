#pragma once
// The figures of the About box: installed memory and the free space of the
// current drive, in kilobytes as 64-bit numbers (machines have more than 4 GB).

#include <cstdint>
#include <optional>
#include <string>

namespace pelta::app {

// "%llu Кб" of bytes / 1024.
std::string memoryText(std::uint64_t bytes);
// "Свободно %llu Кб" of bytes / 1024, or "Недоступно" when the query failed.
std::string diskText(std::optional<std::uint64_t> freeBytes);

// The installed physical memory in bytes; nothing when the system does not say.
std::optional<std::uint64_t> installedMemoryBytes();
// The space available to the user on the drive of the current folder.
std::optional<std::uint64_t> freeBytesOfCurrentDrive();

} // namespace pelta::app
