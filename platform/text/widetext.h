#pragma once
// Code page 1251 texts and UTF-16 texts of the telemetry client, each in a
// block the caller releases with freeConvertedText.
//
// Results: 0 on success; a null text gives a null output and 0; a text that
// does not convert (UTF-16 with an unpaired surrogate) frees the block, gives
// a null output and kConversionFailed; kOutOfMemory when no block could be had.

#include <cstdint>

namespace pelta::text {

inline constexpr std::int32_t kOutOfMemory = static_cast<std::int32_t>(0x8007000E);
inline constexpr std::int32_t kConversionFailed = static_cast<std::int32_t>(0x80070459); // no mapping

// A null-terminated 1251 text to a null-terminated UTF-16 text.
std::int32_t ansiToWide(const char* ansi, char16_t** wide);
// A null-terminated UTF-16 text to 1251; a character 1251 lacks becomes '?'.
std::int32_t wideToAnsi(const char16_t* wide, char** ansi);
// Releases a block of either conversion; null is allowed.
void freeConvertedText(void* text);

} // namespace pelta::text
