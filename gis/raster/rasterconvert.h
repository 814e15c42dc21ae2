#pragma once
// Converters of pictures (BMP, GIF, JPEG, TIFF) into the block raster file:
// 128 × 128-pixel blocks, each LZW-coded, one strip of 128 rows in memory at a
// time. A conversion that fails leaves no destination file and says why.

#include "gis/raster/rastercodec.h"
#include "gis/raster/rasterfile.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pelta::raster {

struct ConvertResult {
    bool ok = false;
    std::string message; // names the file and the reason when !ok
};

ConvertResult convertBmpToRaster(const std::string& source, const std::string& destination);
ConvertResult convertGifToRaster(const std::string& source, const std::string& destination);
ConvertResult convertJpegToRaster(const std::string& source, const std::string& destination);
ConvertResult convertTiffToRaster(const std::string& source, const std::string& destination);
// Chooses the converter by the source's extension (bmp, gif, jpg, jpeg, tif,
// tiff, in any case).
ConvertResult convertPictureToRaster(const std::string& source, const std::string& destination);
// True when the extension is one convertPictureToRaster takes.
bool isConvertiblePicture(const std::string& path);

// Writes a block raster file strip by strip: the header and a placeholder
// table first, each strip's blocks as soon as it is complete, then the table
// and the palette. Failures throw std::runtime_error.
class RasterWriter {
public:
    // `fillByte` fills each strip before its rows are put in.
    RasterWriter(std::FILE* file, int magic, int width, int height, int bitsPerPixel, int paletteEntries,
                 std::uint8_t fillByte, int coding = 2);
    const BlockRasterHeader& header() const { return header_; }
    // Bytes of one strip row (blocks across × bytes per block row).
    std::size_t stripRowBytes() const { return stripRowBytes_; }
    // Row r (0 = the lowest) of the strip being filled.
    std::uint8_t* stripRow(int r) { return strip_.data() + stripRowBytes_ * r; }
    // Codes and writes the blocks of the strip, then refills it.
    void writeStrip();
    // Writes the table and `palette` (entries × blue, green, red, 0).
    void finish(const std::vector<PaletteEntry>& palette);

private:
    void write(const void* data, std::size_t size);

    std::FILE* file_;
    BlockRasterHeader header_;
    std::uint8_t fillByte_;
    std::size_t stripRowBytes_ = 0;
    std::vector<std::uint8_t> strip_;
    std::vector<std::int32_t> table_;
    std::int64_t offset_ = 0;
    std::size_t written_ = 0;
    void codeBlocks(int worker, int workers);

    // Blocks of a strip are coded side by side, each worker with its own
    // encoder and block buffer.
    std::vector<LzwEncoder> encoders_;
    std::vector<std::vector<std::uint8_t>> blocks_;
    std::vector<std::vector<std::uint8_t>> coded_; // one a block of the strip
};

} // namespace pelta::raster
