#pragma once
// A process archive for a scheme's measured objects: every tag of
// "Объекты с измеряемыми параметрами" gets one value a minute over the chosen
// days, around the mean of its rows in the scheme's "TAG" table (or a value
// by its quantity when it has none), with a small daily swing; the outdoor
// temperature tag follows a daily curve from -24 °C at 03:00 to -16 °C at
// 15:00 (local time). Throws std::runtime_error naming the file or table.

#include <cstdint>
#include <filesystem>
#include <string>

namespace pelta::tools {

struct ArchiveRequest {
    std::filesystem::path scheme;
    std::filesystem::path out;
    std::int64_t from = 0; // the first minute, seconds since 1970
    int days = 7;
    std::string outdoorTag = "parametri\\temp_vozdyha2";
};

// The outdoor temperature of the archive at a moment (local time): -20 - 4 cos(2π (h - 3) / 24).
double outdoorTemperatureAt(std::int64_t moment);

// Writes the archive; the number of values written.
long long writeSchemeArchive(const ArchiveRequest& request);

} // namespace pelta::tools
