#pragma once
// Converters of pictures (BMP, GIF, JPEG, TIFF) into the block raster file:
// 128 × 128-pixel blocks, each LZW-coded, one strip of 128 rows in memory at a
// time. A conversion that fails leaves no destination file and says why.

#include "gis/raster/rastercodec.h"
#include "gis/raster/rasterfile.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
//
// The blocks of a strip are coded on worker threads while the caller fills
// the next strip into a second buffer; the thread that codes a strip's last
// block writes the strip while the others code the next. Strips are written
// in their order, so the file is the same whichever thread codes which block.
// A coder puts the fill byte back over each block it has taken, so the caller
// gets its next strip filled without going over it.
class RasterWriter {
public:
    // `fillByte` fills each strip before its rows are put in. `file` must
    // stay open until the writer is gone: until `finish` returns, a strip
    // may still be being written.
    RasterWriter(std::FILE* file, int magic, int width, int height, int bitsPerPixel, int paletteEntries,
                 std::uint8_t fillByte, int coding = 2);
    ~RasterWriter();
    RasterWriter(const RasterWriter&) = delete;
    RasterWriter& operator=(const RasterWriter&) = delete;

    const BlockRasterHeader& header() const { return header_; }
    // Bytes of one strip row (blocks across × bytes per block row).
    std::size_t stripRowBytes() const { return stripRowBytes_; }
    // Row r (0 = the lowest) of the strip being filled; valid until the next
    // writeStrip.
    std::uint8_t* stripRow(int r) { return strips_[current_].data() + stripRowBytes_ * r; }
    // Hands the strip to the coders and starts the next one, filled with the
    // fill byte; writes the strip before it.
    void writeStrip();
    // Writes the last strip, the table and `palette` (entries × blue, green,
    // red, 0).
    void finish(const std::vector<PaletteEntry>& palette);

private:
    void write(const void* data, std::size_t size);
    void codeBlock(int coder, int stripBuffer, int column);
    void workerLoop(int coder);
    // Codes column `column` of the pending strip `strip` on `coder`; the
    // thread that codes its last column writes it. Called and left with
    // `lock` held.
    void codeColumn(std::unique_lock<std::mutex>& lock, int coder, int strip, int stripBuffer, int column);
    // Codes what is left of the pending strip and waits until every strip but
    // the last `unwritten` has been written.
    void finishPending(int unwritten);
    // Writes the coded blocks of the strip in `stripBuffer`.
    void writeCoded(int stripBuffer);

    std::FILE* file_;
    BlockRasterHeader header_;
    std::uint8_t fillByte_;
    std::size_t stripRowBytes_ = 0;
    std::vector<std::uint8_t> strips_[2];
    int current_ = 0;
    int submitted_ = 0; // strips handed to the coders
    std::vector<std::int32_t> table_;
    std::int64_t offset_ = 0;
    std::size_t written_ = 0;

    // Coder 0 is the calling thread, coders 1 … the workers; each has its own
    // encoder, made by its thread when it codes its first block, and block
    // buffer.
    std::vector<std::unique_ptr<LzwEncoder>> encoders_;
    std::vector<std::vector<std::uint8_t>> blocks_;
    // The coded blocks of the strip in each buffer: those of one strip are
    // written while the next is coded.
    std::vector<std::vector<std::uint8_t>> coded_[2];
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    bool pending_ = false;
    int pendingStrip_ = 0; // the buffer of the pending strip
    int nextColumn_ = 0;
    int codedColumns_ = 0;
    int writtenStrips_ = 0; // strips written, or passed over after a failure
    bool stop_ = false;
    std::exception_ptr failure_;
};

} // namespace pelta::raster
