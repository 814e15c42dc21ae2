/*
 * Opens raster plans stored in two layouts, blocks of packed pixels or tiles of one or two bit
 * planes, and hands out square cells of them reduced 1, 2, 4 or 8 times. RasterPlan::open picks
 * the layout by the first two bytes; the chosen constructor then checks the header and loads the
 * table of offsets that every later read goes through. A cell is found in that table, read,
 * decoded, thinned to each t-th row and pixel, turned top row first, and can be mapped to 32-bit
 * pixels. Read and decode buffers belong to the plan object and are reused, so calls on one plan
 * must not overlap. A cell that cannot be read still yields pixels, with the reason in `status`.
 */
#include "gis/raster/rasterfile.h"

#include "gis/raster/rastercodec.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelta::raster {

// The caller owns the returned stream and must close it. Null comes back with the reason in
// `message`.
std::FILE* openRegularFile(const std::string& path, std::string& message) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        message = "Файл " + path + " не открывается";
        return nullptr;
    }
    struct stat st {};
    // The type is checked on the open descriptor, not on the path, so it describes the very file
    // that will be read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        message = "Файл " + path + " не обычный файл";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A successful fdopen takes the descriptor over and fclose will close it; after a failed one
    // it is still ours to close.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        message = "Файл " + path + " не открывается";
    }
    return file;
}

// Numbers in the files are little-endian. Building them from bytes works at any alignment and on
// any host: 0x34, 0x12 gives 0x1234.
std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::int32_t readI32(const std::uint8_t* p) {
    // The bytes are widened to unsigned before the shifts, because a top byte of 0x80 or more
    // shifted by 24 would not fit an int.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

double readF64(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    // Goes from the highest byte down, so that p[0] ends in the lowest eight bits.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    return std::bit_cast<double>(bits);
}

void writeU16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void writeI32(std::uint8_t* p, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void writeF64(std::uint8_t* p, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Takes the fields as they stand, from the first 64 bytes of `b`, which must all be there. Nothing
// is validated here; the BlockRasterFile constructor does that before any field is used for a size
// or an offset.
BlockRasterHeader BlockRasterHeader::parse(const std::uint8_t* b) {
    BlockRasterHeader h;
    h.magic = readU16(b);
    h.coding = readU16(b + 2);
    h.blockSize = readU16(b + 4);
    h.bytesPerBlockRow = readU16(b + 6);
    h.across = readU16(b + 8);
    h.down = readU16(b + 10);
    h.placement.pixelWidth = readI32(b + 12);
    h.placement.pixelHeight = readI32(b + 16);
    h.fillRows = readI32(b + 24);
    h.bitsPerPixel = readU16(b + 28);
    h.paletteEntries = readU16(b + 30);
    h.placement.x0 = readF64(b + 32);
    h.placement.y0 = readF64(b + 40);
    h.placement.width = readF64(b + 48);
    h.placement.height = readF64(b + 56);
    return h;
}

// The mirror of `parse`: an offset changed in one must be changed in the other. Fields of two
// bytes keep only the low 16 bits, so the caller must hold them to 65535 or less.
void BlockRasterHeader::write(std::uint8_t* b) const {
    std::memset(b, 0, kBlockHeaderSize);
    writeU16(b, static_cast<std::uint16_t>(magic));
    writeU16(b + 2, static_cast<std::uint16_t>(coding));
    writeU16(b + 4, static_cast<std::uint16_t>(blockSize));
    writeU16(b + 6, static_cast<std::uint16_t>(bytesPerBlockRow));
    writeU16(b + 8, static_cast<std::uint16_t>(across));
    writeU16(b + 10, static_cast<std::uint16_t>(down));
    writeI32(b + 12, placement.pixelWidth);
    writeI32(b + 16, placement.pixelHeight);
    writeI32(b + 20, 0);
    writeI32(b + 24, fillRows);
    writeU16(b + 28, static_cast<std::uint16_t>(bitsPerPixel));
    writeU16(b + 30, static_cast<std::uint16_t>(paletteEntries));
    writeF64(b + 32, placement.x0);
    writeF64(b + 40, placement.y0);
    writeF64(b + 48, placement.width);
    writeF64(b + 56, placement.height);
}

// Reads as far as byte 105, so the longer plane header must be in `b`.
PlaneRasterHeader PlaneRasterHeader::parse(const std::uint8_t* b) {
    PlaneRasterHeader h;
    // Read as signed: a byte of 128 or more turns negative and is then refused by the
    // constructor's `<= 0` check.
    h.tileBytes = static_cast<std::int8_t>(b[0]);
    h.coding = readU16(b + 2);
    h.xmin = readU16(b + 4);
    h.ymin = readU16(b + 6);
    h.xmax = readU16(b + 8);
    h.ymax = readU16(b + 10);
    h.planes = static_cast<std::int8_t>(b[65]);
    h.bytesPerLine = readU16(b + 66);
    h.placement.x0 = readF64(b + 74);
    h.placement.y0 = readF64(b + 82);
    h.placement.width = readF64(b + 90);
    h.placement.height = readF64(b + 98);
    // Both bounds are inclusive: xmin 0 and xmax 639 make 640 pixels.
    h.placement.pixelWidth = h.xmax - h.xmin + 1;
    h.placement.pixelHeight = h.ymax - h.ymin + 1;
    return h;
}

// Picks the largest of 1, 2, 4, 8 that does not exceed 1/m. For m = 0.3, 1/m is 3.33, so t goes to
// 2 and stops before 4. From 1/8 down to 1/16 it stays at 8. Below that the result is 0, which
// must not be passed on as `t`, since the reads divide by it.
int reductionFactor(double m) {
    // Written as a negated comparison so that NaN also ends here.
    if (!(m >= 0.0625))
        return 0;
    if (m >= 1.0)
        return 1;
    int t = 1;
    while (t < 8 && 2.0 * t <= 1.0 / m)
        t *= 2;
    return t;
}

// Thins one row by picking pixels, without averaging. `t` must be 1, 2, 4 or 8, and `dst` must be
// zeroed beforehand, because the 1-bit branches only set bits and do not clear any.
void reduceRow(const std::uint8_t* src, int rowBytes, int bitsPerPixel, int t, std::uint8_t* dst) {
    const int outBytes = rowBytes / t;
    if (t <= 1) {
        std::memcpy(dst, src, static_cast<std::size_t>(rowBytes));
        return;
    }
    switch (bitsPerPixel) {
    case 8:
        for (int i = 0; i < outBytes; ++i)
            dst[i] = src[i * t];
        break;
    case 4:
        // Two pixels per output byte, each the odd pixel of its source byte.
        for (int i = 0; i < outBytes; ++i) {
            // With t = 2, output byte 0 takes the low halves of source bytes 0 and 1, that is
            // source pixels 1 and 3; with t = 8 it takes bytes 0 and 4, pixels 1 and 9.
            const int s = i * t;
            const int second = s + t / 2;
            dst[i] = static_cast<std::uint8_t>((src[s] & 0x0F) << 4 |
                                               (second < rowBytes ? src[second] & 0x0F : 0));
        }
        break;
    case 24:
        // Whole pixels of three bytes are kept: for 384 source bytes and t = 8, 48 / 3 = 16
        // pixels, the second copied from byte 24, source pixel 8.
        for (int i = 0; i < outBytes / 3; ++i)
            std::memcpy(dst + 3 * i, src + 3 * i * t, 3);
        break;
    default: // 1 bit
        // Here one source byte shrinks to one bit, set if any of its eight pixels is, so thin
        // lines survive the strongest reduction. At 2 and 4 single pixels are sampled instead.
        if (t == 8) {
            for (int i = 0; i < outBytes * 8; ++i)
                if (src[i] != 0)
                    dst[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        } else {
            for (int i = 0; i < outBytes * 8; ++i) {
                // With t = 4 and i = 3 the source bit is 12, mask 0x08 of byte 1, and it lands in
                // mask 0x10 of output byte 0.
                const int bit = i * t;
                if (src[bit / 8] & (0x80 >> (bit % 8)))
                    dst[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
            }
        }
        break;
    }
}

// Keeps rows 0, t, 2t, … in their stored order, without turning the block over. The output starts
// zeroed, as reduceRow needs.
std::vector<std::uint8_t> reduceBlockRows(std::span<const std::uint8_t> block, int rows, int rowBytes,
                                          int bitsPerPixel, int t) {
    if (t <= 1)
        return {block.begin(), block.begin() + static_cast<std::ptrdiff_t>(rows) * rowBytes};
    const int outRows = rows / t;
    const int outBytes = rowBytes / t;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(outRows) * outBytes, 0);
    for (int r = 0; r < outRows; ++r)
        reduceRow(block.data() + static_cast<std::size_t>(r) * t * rowBytes, rowBytes, bitsPerPixel, t,
                  out.data() + static_cast<std::size_t>(r) * outBytes);
    return out;
}

// `stride` counts pixels, not bytes. `colours` must have an entry for every index the depth can
// hold, 256, 16 or 2, as indices are not checked; it is not touched for 24 bits.
void writeCellPixels(const PixelBlock& cell, const std::uint32_t* colours, std::uint32_t* pixels,
                     std::size_t stride) {
    for (int y = 0; y < cell.pixels; ++y) {
        const std::uint8_t* src = cell.data.data() + static_cast<std::size_t>(y) * cell.rowBytes;
        std::uint32_t* dst = pixels + static_cast<std::size_t>(y) * stride;
        switch (cell.bitsPerPixel) {
        case 24:
            // Source bytes run blue, green, red; the result is opaque, 0xFFRRGGBB.
            for (int x = 0; x < cell.pixels; ++x)
                dst[x] = 0xFF000000u | std::uint32_t{src[3 * x + 2]} << 16 |
                         std::uint32_t{src[3 * x + 1]} << 8 | src[3 * x];
            break;
        case 8:
            for (int x = 0; x < cell.pixels; ++x)
                dst[x] = colours[src[x]];
            break;
        case 4:
            // The left pixel of each pair is in the high half of the byte.
            for (int x = 0; x < cell.pixels; ++x)
                dst[x] = colours[(src[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F];
            break;
        default:
            // The leftmost pixel is the highest bit of its byte.
            for (int x = 0; x < cell.pixels; ++x)
                dst[x] = colours[(src[x / 8] >> (7 - x % 8)) & 1];
            break;
        }
    }
}

// The general route, through an intermediate cell kept in `cell_` so that its memory serves the
// next call. A failed read is drawn like any other cell; only `status` tells it apart.
void RasterPlan::readCellPixels(int column, int rowFromTop, int t, std::string* status,
                                const std::uint32_t* colours, std::uint32_t* pixels, std::size_t stride) {
    readCell(column, rowFromTop, t, status, cell_);
    writeCellPixels(cell_, colours, pixels, stride);
}

namespace {
// Leaves the stream at its start. A failure gives -1, which `open` treats as a file shorter than
// its header.
std::int64_t fileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return length;
}

// Reads at a position without moving the stream or filling its buffer.
bool readAt(std::FILE* file, std::int64_t position, void* buffer, std::size_t size) {
    const int fd = fileno(file);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file came before `size` bytes did, so it counts as failure; a
        // short read just goes round the loop for the rest.
        if (got <= 0)
            return false;
        bytes += got;
        position += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Cells are bounded by neighbouring entries, so the callers ask for one entry more than there are
// cells. `table` is changed only after the whole read succeeds.
bool readTable(std::FILE* file, std::int64_t position, std::size_t entries,
               std::vector<std::int32_t>& table) {
    std::vector<std::uint8_t> bytes(entries * 4);
    if (!readAt(file, position, bytes.data(), bytes.size()))
        return false;
    table.resize(entries);
    for (std::size_t i = 0; i < entries; ++i)
        table[i] = readI32(bytes.data() + 4 * i);
    return true;
}

// Stored bytes of cell `number` of a table counted from `base`; false with the
// reason when the cell is empty, too long or passes the end of the file.
bool readStored(std::FILE* file, std::int64_t length, const std::vector<std::int32_t>& table, int number,
                std::int64_t base, std::int64_t maxStored, std::vector<std::uint8_t>& stored,
                std::string* status) {
    // Entries 100 and 180 mean 80 bytes at base + 100. `number` must be below the last index of
    // the table. The subtraction is done in 64 bits, so two far-apart entries cannot overflow it.
    const std::int64_t start = table[number];
    const std::int64_t size = static_cast<std::int64_t>(table[number + 1]) - start;
    if (size <= 0 || size > maxStored || start < 0 || base + start + size > length) {
        if (status)
            *status = "блок " + std::to_string(number) + ": неверное смещение или длина";
        return false;
    }
    // Resized only after the checks above, so a bad entry cannot ask for a huge buffer.
    stored.resize(static_cast<std::size_t>(size));
    if (!readAt(file, base + start, stored.data(), stored.size())) {
        if (status)
            *status = "блок " + std::to_string(number) + " не читается";
        return false;
    }
    return true;
}

// Decodes a stored block or tile into `out`; a failure fills it with 0xFF.
// With `tailFill` (0 … 255) the bytes the data do not reach get that value.
// With `slackNeeded` above 0, `out` is followed by kLzwSlack bytes the LZW
// decoder may use and only its first `slackNeeded` bytes need be right.
bool decodeStored(int coding, std::span<const std::uint8_t> stored, std::span<std::uint8_t> out, int number,
                  std::string* status, int tailFill = -1, std::size_t slackNeeded = 0) {
    std::size_t produced = 0;
    CodecStatus result = CodecStatus::Ok;
    switch (coding) {
    case 0:
        if (stored.size() > out.size())
            result = CodecStatus::OutputOverrun;
        else
            std::memcpy(out.data(), stored.data(), stored.size());
        // On an overrun this exceeds `out`, but the tail fill below that uses it runs only when
        // the result is Ok.
        produced = stored.size();
        break;
    case 1:
        result = rleDecode(stored, out, produced);
        break;
    default:
        result = slackNeeded > 0 ? lzwDecodeWithSlack(stored, out, produced, slackNeeded)
                                 : lzwDecode(stored, out, produced);
        break;
    }
    if (result == CodecStatus::Ok) {
        if (tailFill >= 0)
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(produced), out.end(),
                      static_cast<std::uint8_t>(tailFill));
        return true;
    }
    std::fill(out.begin(), out.end(), 0xFF);
    if (status)
        *status = "блок " + std::to_string(number) + ": " + codecStatusText(result);
    return false;
}
} // namespace

// Returns null with `error` naming the file and the reason.
std::unique_ptr<RasterPlan> RasterPlan::open(const std::string& path, std::string& error) {
    std::FILE* file = openRegularFile(path, error);
    if (!file)
        return nullptr;
    const std::int64_t length = fileLength(file);
    std::uint8_t head[kPlaneHeaderSize] = {};
    // The shorter block header is enough to see the magic, so a small block raster is not refused
    // for lacking the longer plane header.
    if (length < kBlockHeaderSize || !readAt(file, 0, head, kBlockHeaderSize)) {
        std::fclose(file);
        error = "Файл " + path + " короче заголовка растрового плана";
        return nullptr;
    }
    const int magic = readU16(head);
    std::unique_ptr<RasterPlan> plan;
    if (magic == kBottomUpMagic || magic == kTopDownMagic) {
        // From here the new object owns `file` and its destructor closes it, also when the header
        // is refused. Closing it here as well would close it twice.
        auto block = std::make_unique<BlockRasterFile>(file, length, BlockRasterHeader::parse(head), error);
        if (block->valid())
            plan = std::move(block);
    } else {
        if (length < kPlaneHeaderSize || !readAt(file, 0, head, kPlaneHeaderSize)) {
            std::fclose(file);
            error = "Файл " + path + " короче заголовка растрового плана";
            return nullptr;
        }
        auto planes = std::make_unique<PlaneRasterFile>(file, length, PlaneRasterHeader::parse(head), error);
        if (planes->valid())
            plan = std::move(planes);
    }
    // The constructors give only the reason, so the path is put before it here.
    if (!plan)
        error = "Файл " + path + ": " + error;
    return plan;
}

// `valid_` is set on the last line, after every check has passed; an early return leaves an object
// that `open` drops.
BlockRasterFile::BlockRasterFile(std::FILE* file, std::int64_t length, const BlockRasterHeader& header,
                                 std::string& error)
    : file_(file), length_(length), header_(header) {
    const BlockRasterHeader& h = header_;
    // A side that is a multiple of 8 gives whole bytes per row at 1 bit and divides evenly by
    // every t. The row length must match exactly: 128 pixels of 4 bits are 64 bytes. The buffers
    // and the reduction are sized from these fields.
    if (h.blockSize <= 0 || h.blockSize > 1024 || h.blockSize % 8 != 0 ||
        (h.bitsPerPixel != 1 && h.bitsPerPixel != 4 && h.bitsPerPixel != 8 && h.bitsPerPixel != 24) ||
        h.bytesPerBlockRow != h.blockSize * h.bitsPerPixel / 8) {
        error = "заголовок блочного растра неизвестного вида";
        return;
    }
    if (h.across <= 0 || h.down <= 0 || h.placement.pixelWidth <= 0 || h.placement.pixelHeight <= 0) {
        error = "пустой растр";
        return;
    }
    const std::size_t entries = static_cast<std::size_t>(h.across) * h.down + 1;
    if (kBlockHeaderSize + static_cast<std::int64_t>(entries) * 4 > length ||
        !readTable(file_, kBlockHeaderSize, entries, table_)) {
        error = "таблица блоков выходит за конец файла";
        return;
    }
    if (h.paletteEntries > 0) {
        // The palette begins where the last block ends. Table offsets count from the end of the
        // header, hence the added header size.
        const std::int64_t at = static_cast<std::int64_t>(table_.back()) + kBlockHeaderSize;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(h.paletteEntries) * 4);
        if (table_.back() < 0 || at + static_cast<std::int64_t>(bytes.size()) > length ||
            !readAt(file_, at, bytes.data(), bytes.size())) {
            error = "палитра выходит за конец файла";
            return;
        }
        palette_.resize(h.paletteEntries);
        for (int i = 0; i < h.paletteEntries; ++i)
            palette_[i] = {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};
    }
    placement_ = h.placement;
    cellPixels_ = h.blockSize;
    across_ = h.across;
    down_ = h.down;
    bitsPerPixel_ = h.bitsPerPixel;
    valid_ = true;
}

BlockRasterFile::~BlockRasterFile() {
    std::fclose(file_);
}

// Turns a grid position into a table index. In a grid 4 across and 3 down, column 1 of the lowest
// row is block 1 when stored bottom-up and (3 - 0 - 1) * 4 + 1 = 9 when stored top-down.
int BlockRasterFile::blockNumber(int column, int rowFromBottom) const {
    if (header_.magic == kBottomUpMagic)
        return rowFromBottom * header_.across + column;
    if (header_.magic == kTopDownMagic)
        return (header_.down - rowFromBottom - 1) * header_.across + column;
    return column;
}

// Bottom-up pictures start at the lower edge of the grid, so the spare rows lie on top: 3 blocks
// of 128 rows for a picture 300 high leave 84.
int BlockRasterFile::rowsAboveTop() const {
    if (header_.magic != kBottomUpMagic)
        return 0;
    return std::max(0, header_.down * header_.blockSize - header_.placement.pixelHeight);
}

// Gives the whole block in stored row order. Passing 0 for the slack selects the decoder that
// stays within `block`.
bool BlockRasterFile::readBlock(int column, int rowFromBottom, std::vector<std::uint8_t>& block,
                                std::string* status) {
    block.resize(static_cast<std::size_t>(header_.blockSize) * header_.bytesPerBlockRow);
    return decodeBlock(column, rowFromBottom, block, 0, status);
}

// On every failure `block` is filled with 0xFF and false returned. When `slackNeeded` is above 0,
// kLzwSlack writable bytes must follow the span.
bool BlockRasterFile::decodeBlock(int column, int rowFromBottom, std::span<std::uint8_t> block,
                                  std::size_t slackNeeded, std::string* status) {
    if (column < 0 || column >= header_.across || rowFromBottom < 0 || rowFromBottom >= header_.down) {
        std::fill(block.begin(), block.end(), 0xFF);
        if (status)
            *status = "блок вне сетки";
        return false;
    }
    const int number = blockNumber(column, rowFromBottom);
    std::span<const std::uint8_t> stored;
    if (!storedBlock(number, stored, status)) {
        std::fill(block.begin(), block.end(), 0xFF);
        return false;
    }
    if (header_.coding > 2) { // an unknown coding leaves the fill
        std::fill(block.begin(), block.end(), 0xFF);
        return true;
    }
    // The tail is filled because the buffer may be reused: without it, short data would leave
    // pixels of the block decoded before.
    return decodeStored(header_.coding, stored, block, number, status, 0xFF, slackNeeded);
}

// Serves blocks from a read-ahead buffer, so that neighbours in the file cost one read. `stored`
// points into `ahead_` or `stored_` and holds only until the next call.
bool BlockRasterFile::storedBlock(int number, std::span<const std::uint8_t>& stored, std::string* status) {
    constexpr int kAheadBlocks = 16;
    constexpr std::int64_t kAheadBytes = 256 * 1024;
    const std::int64_t start = table_[number];
    const std::int64_t size = static_cast<std::int64_t>(table_[number + 1]) - start;
    // The same conditions as in readStored. An entry that fails them falls through to it, which
    // writes the reason.
    if (size > 0 && size <= kMaxStoredBlock && start >= 0 && kBlockHeaderSize + start + size <= length_) {
        if (aheadAt_ >= 0 && start >= aheadAt_ &&
            start + size <= aheadAt_ + static_cast<std::int64_t>(ahead_.size())) {
            stored = std::span(ahead_.data() + (start - aheadAt_), static_cast<std::size_t>(size));
            return true;
        }
        // The blocks after it while each begins where the one before ends.
        std::int64_t end = start + size;
        const int blocks = static_cast<int>(table_.size()) - 1;
        // Stops at 16 blocks or once 256 KB are gathered. The size is tested before a block is
        // added, so the last may pass the limit: blocks of 40 KB stop at seven, 280 KB. A gap, an
        // overlap or a bad length also ends the run.
        for (int next = number + 1;
             next < std::min(blocks, number + kAheadBlocks) && end - start < kAheadBytes; ++next) {
            const std::int64_t nextEnd = table_[next + 1];
            if (table_[next] != end || nextEnd <= end || nextEnd - end > kMaxStoredBlock ||
                kBlockHeaderSize + nextEnd > length_)
                break;
            end = nextEnd;
        }
        // Marked empty before the buffer is overwritten; otherwise a failed read would leave
        // `aheadAt_` vouching for bytes that are not there. The failure then falls through to
        // reading this block alone.
        aheadAt_ = -1;
        ahead_.resize(static_cast<std::size_t>(end - start));
        if (readAt(file_, kBlockHeaderSize + start, ahead_.data(), ahead_.size())) {
            aheadAt_ = start;
            stored = std::span(ahead_.data(), static_cast<std::size_t>(size));
            return true;
        }
    }
    // Checked and read as the block alone.
    if (!readStored(file_, length_, table_, number, kBlockHeaderSize, kMaxStoredBlock, stored_, status))
        return false;
    stored = stored_;
    return true;
}

void BlockRasterFile::decodeCell(int column, int rowFromTop, int t, std::string* status) {
    // Decoded with room after the block for the faster decoder, up to the
    // end of the last row kept (stored bottom row first, rows 0, t, 2t, …).
    const std::size_t size = static_cast<std::size_t>(header_.blockSize) * header_.bytesPerBlockRow;
    block_.resize(size + kLzwSlack);
    // Side 128 and t = 8 keep rows 0, 8, … 120, so 121 rows must be right and the decoder may stop
    // early. With t = 1 it is all 128.
    const std::size_t needed = static_cast<std::size_t>((header_.blockSize / t - 1) * t + 1) *
                               static_cast<std::size_t>(header_.bytesPerBlockRow);
    // The result is not needed: after a failure `block_` holds 0xFF and is used like decoded data.
    decodeBlock(column, header_.down - 1 - rowFromTop, std::span(block_.data(), size), needed, status);
}

void BlockRasterFile::readCell(int column, int rowFromTop, int t, std::string* status, PixelBlock& cell) {
    decodeCell(column, rowFromTop, t, status);
    cell.pixels = header_.blockSize / t;
    cell.rowBytes = header_.bytesPerBlockRow / t;
    cell.bitsPerPixel = header_.bitsPerPixel;
    // Zeroed for reduceRow, which only sets bits at 1 bit per pixel.
    cell.data.assign(static_cast<std::size_t>(cell.pixels) * cell.rowBytes, 0);
    // Stored bottom row first; the cell is top row first.
    for (int r = 0; r < cell.pixels; ++r)
        reduceRow(block_.data() +
                      static_cast<std::size_t>(cell.pixels - 1 - r) * t * header_.bytesPerBlockRow,
                  header_.bytesPerBlockRow, header_.bitsPerPixel, t,
                  cell.data.data() + static_cast<std::size_t>(r) * cell.rowBytes);
}

// A shortcut for 8 and 24 bits that skips the intermediate cell; other depths take the general
// route. It must pick the same pixels as readCell with writeCellPixels, so a change to the
// sampling belongs in both.
void BlockRasterFile::readCellPixels(int column, int rowFromTop, int t, std::string* status,
                                     const std::uint32_t* colours, std::uint32_t* pixels,
                                     std::size_t stride) {
    const int bits = header_.bitsPerPixel;
    if (bits != 8 && bits != 24) {
        RasterPlan::readCellPixels(column, rowFromTop, t, status, colours, pixels, stride);
        return;
    }
    // The rows and pixels readCell keeps, straight from the block.
    decodeCell(column, rowFromTop, t, status);
    const int side = header_.blockSize / t;
    for (int r = 0; r < side; ++r) {
        // With 16 rows kept at t = 8, the top output row comes from stored row 120 and the bottom
        // one from row 0.
        const std::uint8_t* src =
            block_.data() + static_cast<std::size_t>(side - 1 - r) * t * header_.bytesPerBlockRow;
        std::uint32_t* dst = pixels + static_cast<std::size_t>(r) * stride;
        if (bits == 24) {
            for (int x = 0; x < side; ++x, src += 3 * t)
                dst[x] = 0xFF000000u | std::uint32_t{src[2]} << 16 | std::uint32_t{src[1]} << 8 | src[0];
        } else {
            for (int x = 0; x < side; ++x)
                dst[x] = colours[src[x * t]];
        }
    }
}

// Takes over `file` as the block constructor does, and likewise sets `valid_` last.
PlaneRasterFile::PlaneRasterFile(std::FILE* file, std::int64_t length, const PlaneRasterHeader& header,
                                 std::string& error)
    : file_(file), length_(length), header_(header) {
    const PlaneRasterHeader& h = header_;
    if (h.tileBytes <= 0 || (h.planes != 1 && h.planes != 2) || h.bytesPerLine <= 0 || h.xmax < h.xmin ||
        h.ymax < h.ymin) {
        error = "заголовок растра по плоскостям неизвестного вида";
        return;
    }
    const int tile = 8 * h.tileBytes;
    // Rounded up, so a partly used last column counts: 81 bytes per line in tiles of 4 bytes make
    // 21 columns.
    across_ = (h.bytesPerLine + h.tileBytes - 1) / h.tileBytes;
    // The inclusive difference is divided before adding 1: for 480 rows and tiles of 32, 479 / 32
    // + 1 = 15.
    down_ = (h.ymax - h.ymin) / tile + 1;
    const std::size_t entries = static_cast<std::size_t>(across_) * down_ + 1;
    if (kPlaneHeaderSize + static_cast<std::int64_t>(entries) * 4 > length ||
        !readTable(file_, kPlaneHeaderSize, entries, table_)) {
        error = "таблица плиток выходит за конец файла";
        return;
    }
    placement_ = h.placement;
    cellPixels_ = tile;
    bitsPerPixel_ = h.planes == 1 ? 1 : 4;
    if (h.planes == 1) {
        palette_ = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    } else {
        // Two planes give only the values 0, 4, 8 and 12 (see readCell): 0 is white, 8 black, and
        // 4 and 12 stay grey.
        palette_.assign(16, {128, 128, 128, 0});
        palette_[0] = {255, 255, 255, 0};
        palette_[8] = {0, 0, 0, 0};
    }
    valid_ = true;
}

PlaneRasterFile::~PlaneRasterFile() {
    std::fclose(file_);
}

// Fills `tile` with its rows top first, each row holding `b` bytes of plane 0 and then, if there
// are two, `b` bytes of plane 1. On failure the tile is all zeros.
bool PlaneRasterFile::readTile(int column, int row, std::vector<std::uint8_t>& tile, std::string* status) {
    const int b = header_.tileBytes;
    const int side = 8 * b;
    tile.assign(static_cast<std::size_t>(header_.planes) * b * side, 0);
    // The table may have columns beyond the picture, since bytesPerLine can be wider than
    // pixelWidth; those are refused too.
    if (column < 0 || column >= across_ || row < 0 || row >= down_ ||
        column * side >= placement_.pixelWidth || row * side >= placement_.pixelHeight) {
        if (status)
            *status = "плитка вне сетки";
        return false;
    }
    const int number = row * across_ + column;
    if (!readStored(file_, length_, table_, number, kPlaneHeaderSize, kMaxStoredTile, stored_, status))
        return false;
    // Codings are numbered differently here: 0 is run-length and anything else LZW, so they are
    // mapped to decodeStored's 1 and 2. No tail fill is asked for, as the tile is already zeroed.
    if (decodeStored(header_.coding == 0 ? 1 : 2, stored_, tile, number, status))
        return true;
    // decodeStored leaves 0xFF after a failure, which would show as set pixels; zeros show as
    // white.
    std::fill(tile.begin(), tile.end(), 0);
    return false;
}

void PlaneRasterFile::readCell(int column, int rowFromTop, int t, std::string* status, PixelBlock& cell) {
    std::vector<std::uint8_t> tile;
    readTile(column, rowFromTop, tile, status);
    const int b = header_.tileBytes;
    const int side = 8 * b;
    const int planes = header_.planes;
    cell.pixels = side / t;
    cell.bitsPerPixel = bitsPerPixel_;
    // Rounded up, so a cell of one pixel still gets a byte.
    cell.rowBytes = planes == 1 ? (cell.pixels + 7) / 8 : (cell.pixels + 1) / 2;
    cell.data.assign(static_cast<std::size_t>(cell.rowBytes) * cell.pixels, 0);
    auto bit = [&](const std::uint8_t* row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; };
    for (int r = 0; r < cell.pixels; ++r) {
        // Tile rows are already top first, so unlike in a block raster nothing is turned over.
        // Each row takes planes * b bytes.
        const std::uint8_t* plane0 = tile.data() + static_cast<std::size_t>(r) * t * planes * b;
        const std::uint8_t* plane1 = plane0 + b;
        std::uint8_t* dst = cell.data.data() + static_cast<std::size_t>(r) * cell.rowBytes;
        for (int x = 0; x < cell.pixels; ++x) {
            if (planes == 1) {
                // At 1/8 a pixel is set when any of its eight source pixels is.
                const int on = t == 8 ? plane0[x] != 0 : bit(plane0, x * t);
                if (on)
                    dst[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else {
                // Plane 0 weighs 8 and plane 1 weighs 4, matching the palette set in the
                // constructor. For x = 3 and t = 2, bit 6 of each plane is sampled and the value
                // goes to the low half of byte 1. Even at t = 8 this takes one pixel, not any of
                // eight.
                const int value = 8 * bit(plane0, x * t) + 4 * bit(plane1, x * t);
                dst[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? value << 4 : value);
            }
        }
    }
}

} // namespace pelta::raster
