/*
 * Checks the BM signature and copies fields from fixed offsets of a bitmap's two headers into a
 * BmpHeaders, leaving their values for the caller to judge.
 */
#include "gis/raster/bmpheader.h"

#include "gis/raster/rasterfile.h"

namespace pelta::raster {

BmpHeaderStatus parseBmpHeaders(const std::uint8_t* bytes, BmpHeaders& h) {
    if (bytes[0] != 'B' || bytes[1] != 'M')
        return BmpHeaderStatus::NotBitmap;
    const std::uint8_t* info = bytes + kBmpFileHeaderSize;
    h.pixelOffset = static_cast<std::uint32_t>(readI32(bytes + 10));
    h.infoSize = static_cast<std::uint32_t>(readI32(info));
    // A longer information header passes; a shorter one is refused with pixelOffset and infoSize
    // already set.
    if (readI32(info) < kBmpInfoHeaderSize)
        return BmpHeaderStatus::UnknownInfoHeader;
    h.width = readI32(info + 4);
    h.height = readI32(info + 8);
    h.bitCount = readU16(info + 14);
    h.compression = static_cast<std::uint32_t>(readI32(info + 16));
    h.imageSize = static_cast<std::uint32_t>(readI32(info + 20));
    h.coloursUsed = static_cast<std::uint32_t>(readI32(info + 32));
    return BmpHeaderStatus::Ok;
}

} // namespace pelta::raster
