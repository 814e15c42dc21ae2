#pragma once
// The raster plan files read field by field, little-endian: the block raster
// file (64-byte header, square blocks each coded on its own, the palette after
// the last block) and the older plane raster file (128-byte header, square
// tiles of one or two bit planes). Every count and offset of a header is checked
// against the file's length before it is used.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelta::raster {

inline constexpr int kBottomUpMagic = 47316;
inline constexpr int kTopDownMagic = 47317;
inline constexpr int kBlockHeaderSize = 64;
inline constexpr int kPlaneHeaderSize = 128;
inline constexpr int kBlockSize = 128;
// A stored block longer than this is taken as damaged.
inline constexpr std::int64_t kMaxStoredBlock = 1000000;
inline constexpr std::int64_t kMaxStoredTile = 30000;

enum class BlockCoding : int { Stored = 0, RunLength = 1, Lzw = 2 };

std::uint16_t readU16(const std::uint8_t* p);
std::int32_t readI32(const std::uint8_t* p);
double readF64(const std::uint8_t* p);
void writeU16(std::uint8_t* p, std::uint16_t value);
void writeI32(std::uint8_t* p, std::int32_t value);
void writeF64(std::uint8_t* p, double value);

// Opens `path` for reading ("rb") when it is a regular file; a FIFO or a
// device is refused without waiting for a writer. Null with the reason
// ("Файл … не открывается", "… не обычный файл") in `message` otherwise.
std::FILE* openRegularFile(const std::string& path, std::string& message);

// Where a plan lies in scheme units (y upwards) and its size in pixels.
struct RasterPlacement {
    double x0 = 0.0, y0 = 0.0, width = 0.0, height = 0.0;
    int pixelWidth = 0, pixelHeight = 0;
};

struct BlockRasterHeader {
    int magic = kTopDownMagic;
    int coding = 2;
    int blockSize = kBlockSize;
    int bytesPerBlockRow = 0;
    int across = 0;
    int down = 0;
    int fillRows = 0;
    int bitsPerPixel = 8;
    int paletteEntries = 0;
    RasterPlacement placement;

    static BlockRasterHeader parse(const std::uint8_t* bytes);
    void write(std::uint8_t* bytes) const;
};

struct PlaneRasterHeader {
    int tileBytes = 0; // B: bytes per plane row of a tile, a tile is 8B pixels square
    int coding = 0;    // 0 run-length, else LZW
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    int planes = 1;
    int bytesPerLine = 0;
    RasterPlacement placement;

    static PlaneRasterHeader parse(const std::uint8_t* bytes);
};

// Colours of a palette entry in the file's order: blue, green, red, 0.
struct PaletteEntry {
    std::uint8_t blue = 0, green = 0, red = 0, zero = 0;
};

// Reduction factor for m screen pixels per file pixel: 1, 2, 4 or 8, the
// largest that does not exceed 1/m; 0 when the plan shows its frame only.
int reductionFactor(double m);

// Pixels of one block or tile once decoded and reduced: `rows` rows of
// `rowBytes` bytes, row 0 at the top of the block, at `bitsPerPixel`.
struct PixelBlock {
    int pixels = 0; // square side in pixels
    int rowBytes = 0;
    int bitsPerPixel = 8;
    std::vector<std::uint8_t> data;
};

// Keeps every t-th row and, within it, every t-th pixel of a block of a block
// raster file (`rowBytes` per row, `rows` rows, bottom row first as stored).
// The result is bottom row first as well.
// One row of that: row `src` of `rowBytes` bytes into `dst` (rowBytes / t
// bytes, zeroed beforehand for 1 bit).
void reduceRow(const std::uint8_t* src, int rowBytes, int bitsPerPixel, int t, std::uint8_t* dst);
std::vector<std::uint8_t> reduceBlockRows(std::span<const std::uint8_t> block, int rows, int rowBytes,
                                          int bitsPerPixel, int t);

// A cell's pixels as 32-bit words 0xffRRGGBB into rows of `pixels`, `stride`
// words apart, top row first: 24-bit pixels as they are, the others the
// word of their index in `colours` (256 words).
void writeCellPixels(const PixelBlock& cell, const std::uint32_t* colours, std::uint32_t* pixels,
                     std::size_t stride);

// A raster plan opened for reading blocks: a block raster file or a plane
// raster file, chosen by the magic word.
class RasterPlan {
public:
    virtual ~RasterPlan() = default;
    // Opens `path`; nullptr with the reason in `error` when the file does not
    // open, is shorter than its header, or its table or palette pass its end.
    static std::unique_ptr<RasterPlan> open(const std::string& path, std::string& error);

    virtual bool isBlockFile() const = 0;
    const RasterPlacement& placement() const { return placement_; }
    // Square side of a block or tile in pixels and the grid.
    int cellPixels() const { return cellPixels_; }
    int across() const { return across_; }
    int down() const { return down_; }
    int bitsPerPixel() const { return bitsPerPixel_; }
    const std::vector<PaletteEntry>& palette() const { return palette_; }
    // Fill rows of the grid above the picture's top row (a block file stored
    // from the bottom up ends its top strip with them).
    virtual int rowsAboveTop() const { return 0; }
    // Reads cell (column, row from the top of the grid) reduced by t, rows
    // from the top. A cell outside the grid, empty, too long or damaged comes
    // back filled with 0xFF (white once ANDed) and `status` says why.
    PixelBlock readCell(int column, int rowFromTop, int t, std::string* status) {
        PixelBlock cell;
        readCell(column, rowFromTop, t, status, cell);
        return cell;
    }
    // The same into `cell`, whose buffer is used again.
    virtual void readCell(int column, int rowFromTop, int t, std::string* status, PixelBlock& cell) = 0;
    // The same as writeCellPixels gives it: cellPixels() / t rows of as many
    // words, `stride` words apart, from `pixels` on.
    virtual void readCellPixels(int column, int rowFromTop, int t, std::string* status,
                                const std::uint32_t* colours, std::uint32_t* pixels, std::size_t stride);

protected:
    RasterPlacement placement_;
    int cellPixels_ = 0, across_ = 0, down_ = 0, bitsPerPixel_ = 1;
    std::vector<PaletteEntry> palette_;

private:
    PixelBlock cell_; // readCellPixels' cell when it goes through readCell
};

class BlockRasterFile : public RasterPlan {
public:
    BlockRasterFile(std::FILE* file, std::int64_t length, const BlockRasterHeader& header,
                    std::string& error);
    ~BlockRasterFile() override;
    bool isBlockFile() const override { return true; }
    const BlockRasterHeader& header() const { return header_; }
    bool valid() const { return valid_; }
    // The decoded block (column, row counted from the bottom of the grid) as
    // stored: 128 rows of bytes-per-block-row bytes, bottom row first.
    bool readBlock(int column, int rowFromBottom, std::vector<std::uint8_t>& block, std::string* status);
    // The block number of (column, row from the bottom).
    int blockNumber(int column, int rowFromBottom) const;
    int rowsAboveTop() const override;
    using RasterPlan::readCell;
    void readCell(int column, int rowFromTop, int t, std::string* status, PixelBlock& cell) override;
    void readCellPixels(int column, int rowFromTop, int t, std::string* status, const std::uint32_t* colours,
                        std::uint32_t* pixels, std::size_t stride) override;

private:
    // Decodes cell (column, row from the top) into block_ as far as its rows
    // kept at reduction t reach.
    void decodeCell(int column, int rowFromTop, int t, std::string* status);
    // Decodes into `block` (one block's bytes); with `slackNeeded` above 0 the
    // decoder may use kLzwSlack bytes after it and need write only that many.
    bool decodeBlock(int column, int rowFromBottom, std::span<std::uint8_t> block, std::size_t slackNeeded,
                     std::string* status);
    // The stored bytes of block `number`, out of those read ahead when they
    // hold them; else read together with the blocks that follow it in the
    // file, as the next cells of a row usually want them.
    bool storedBlock(int number, std::span<const std::uint8_t>& stored, std::string* status);

    std::FILE* file_;
    std::int64_t length_;
    BlockRasterHeader header_;
    std::vector<std::int32_t> table_;
    std::vector<std::uint8_t> stored_;
    std::int64_t aheadAt_ = -1; // the table offset of the bytes read ahead
    std::vector<std::uint8_t> ahead_;
    std::vector<std::uint8_t> block_; // the decoded block readCell reduces, and the slack
    bool valid_ = false;
};

class PlaneRasterFile : public RasterPlan {
public:
    PlaneRasterFile(std::FILE* file, std::int64_t length, const PlaneRasterHeader& header,
                    std::string& error);
    ~PlaneRasterFile() override;
    bool isBlockFile() const override { return false; }
    const PlaneRasterHeader& header() const { return header_; }
    bool valid() const { return valid_; }
    // The decoded tile (column, row from the top): for each pixel row from the
    // top, plane 0's B bytes and then plane 1's.
    bool readTile(int column, int row, std::vector<std::uint8_t>& tile, std::string* status);
    using RasterPlan::readCell;
    void readCell(int column, int rowFromTop, int t, std::string* status, PixelBlock& cell) override;

private:
    std::FILE* file_;
    std::int64_t length_;
    PlaneRasterHeader header_;
    std::vector<std::int32_t> table_;
    std::vector<std::uint8_t> stored_;
    bool valid_ = false;
};

} // namespace pelta::raster
