#pragma once
// The two headers at the start of a Windows bitmap file: the 14-byte file
// header and the 40-byte (or longer) information header.

#include <cstdint>

namespace pelta::raster {

inline constexpr int kBmpFileHeaderSize = 14;
inline constexpr int kBmpInfoHeaderSize = 40;

struct BmpHeaders {
    std::uint32_t pixelOffset = 0;
    std::uint32_t infoSize = 0;
    int width = 0;
    int height = 0; // negative for rows stored from the top down
    int bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t coloursUsed = 0;
};

enum class BmpHeaderStatus { Ok, NotBitmap, UnknownInfoHeader };

// Reads the 54 bytes of both headers.
BmpHeaderStatus parseBmpHeaders(const std::uint8_t* bytes, BmpHeaders& headers);

} // namespace pelta::raster
