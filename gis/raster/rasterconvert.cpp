/*
 * Converts BMP, GIF, JPEG and TIFF pictures into the block raster format. A conversion function
 * decodes rows into the current strip of a RasterWriter, calls writeStrip for each full strip and
 * for a last partial one, then calls finish, which fills in the block table and appends the
 * palette. Between those calls worker threads cut the submitted strip into blocks, code them and
 * write them in order, while the caller fills the other of two strip buffers. The strip counters,
 * the stop flag and the first failure are shared under mutex_. runConversion opens both files,
 * turns exceptions into a message and removes an incomplete destination.
 */
#include "gis/raster/rasterconvert.h"

#include "gis/raster/bmpheader.h"
#include "gis/raster/gifreader.h"
#include "platform/process/processors.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include <jpeglib.h>
#include <tiffio.h>

namespace pelta::raster {

namespace {
// World coordinate of the plan's left and top edges, at one unit a point: a picture of 200 × 150
// covers x 40000 … 40200 and y 39850 … 40000.
constexpr double kPlanCorner = 40000.0;
// Limit on blocks along either side; with blocks of 128 points it allows 65535 × 128 = 8388480
// points.
constexpr int kMaxBlocks = 65535;
// What a picture may ask for before any of its pixels are read: the points
// of the whole picture (65536 × 65536) and the bytes of one of the two
// strips held in memory (128 rows across the whole width).
constexpr std::int64_t kLargestPicturePixels = std::int64_t{1} << 32;
// At 24 bits a block takes 128 × 3 × 128 = 49152 bytes of a strip, so at most 5461 blocks, or
// 699008 points, fit across.
constexpr std::int64_t kLargestStripBytes = std::int64_t{256} << 20;

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file)
            std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A ramp in which index i is grey level i, or 255 - i when inverted, so that samples can be stored
// unchanged and the palette alone decides whether 0 is black or white.
std::vector<PaletteEntry> greyPalette(bool inverted = false) {
    std::vector<PaletteEntry> palette(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(inverted ? 255 - i : i);
        palette[i] = {v, v, v, 0};
    }
    return palette;
}
} // namespace

// Checks the size before allocating anything, writes the header and an empty block table, then
// starts the workers. The file is borrowed: it has to stay open until the writer is destroyed,
// because workers write to it.
RasterWriter::RasterWriter(std::FILE* file, int magic, int width, int height, int bitsPerPixel,
                           int paletteEntries, std::uint8_t fillByte, int coding)
    : file_(file), fillByte_(fillByte) {
    if (width <= 0 || height <= 0)
        throw std::runtime_error("пустой рисунок");
    // Rounds up to whole blocks in 64 bits, so that a width near the int limit cannot overflow:
    // 200 points give (200 + 127) / 128 = 2 blocks.
    const std::int64_t across = (static_cast<std::int64_t>(width) + kBlockSize - 1) / kBlockSize;
    const std::int64_t down = (static_cast<std::int64_t>(height) + kBlockSize - 1) / kBlockSize;
    if (across > kMaxBlocks || down > kMaxBlocks)
        throw std::runtime_error("рисунок шире или выше " +
                                 std::to_string(std::int64_t{kMaxBlocks} * kBlockSize) + " точек");
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    if (pixels > kLargestPicturePixels)
        throw std::runtime_error("рисунок " + std::to_string(width) + " × " + std::to_string(height) +
                                 " точек больше допустимых " + std::to_string(kLargestPicturePixels) +
                                 " точек");
    const std::int64_t stripBytes = across * kBlockSize * bitsPerPixel / 8 * kBlockSize;
    if (stripBytes > kLargestStripBytes)
        throw std::runtime_error("рисунок шириной " + std::to_string(width) + " точек по " +
                                 std::to_string(bitsPerPixel) + " бит читался бы полосами по " +
                                 std::to_string(stripBytes >> 20) + " МБ, допустимо не более " +
                                 std::to_string(kLargestStripBytes >> 20) + " МБ");
    header_.magic = magic;
    header_.coding = coding;
    header_.blockSize = kBlockSize;
    header_.bytesPerBlockRow = kBlockSize * bitsPerPixel / 8;
    header_.across = static_cast<int>(across);
    header_.down = static_cast<int>(down);
    // A top-down picture leaves its unused rows in the last strip: 150 rows in 2 strips of 128
    // leave 256 - 150 = 106 fill rows.
    header_.fillRows = magic == kTopDownMagic ? static_cast<int>(down * kBlockSize - height) : 0;
    header_.bitsPerPixel = bitsPerPixel;
    header_.paletteEntries = paletteEntries;
    header_.placement = {
        kPlanCorner, kPlanCorner - height, static_cast<double>(width), static_cast<double>(height), width,
        height};
    stripRowBytes_ = static_cast<std::size_t>(across) * header_.bytesPerBlockRow;
    try {
        for (std::vector<std::uint8_t>& strip : strips_)
            strip.assign(stripRowBytes_ * kBlockSize, fillByte_);
        // One entry more than there are blocks; the extra one receives the end of the last block
        // in finish.
        table_.assign(static_cast<std::size_t>(across * down) + 1, 0);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("не хватает памяти для полосы рисунка");
    }
    std::uint8_t head[kBlockHeaderSize];
    header_.write(head);
    write(head, sizeof head);
    // Zeros hold the table's place, since the block offsets are known only after coding; finish
    // seeks back and overwrites them.
    std::vector<std::uint8_t> placeholder(table_.size() * 4, 0);
    write(placeholder.data(), placeholder.size());
    // Offsets count from the end of the block header, so the first block starts right after the
    // table: with 2 × 2 blocks the table has 5 entries and the first offset is 20.
    offset_ = static_cast<std::int64_t>(across * down) * 4 + 4;

    const int cores = process::availableProcessors();
    // More workers than columns would have nothing to do, and a single core gets none: the calling
    // thread then codes everything inside finishPending.
    const int workers = cores > 1 ? static_cast<int>(std::min<std::int64_t>({across, cores, 8})) : 0;
    // Coder 0 is the calling thread and 1 … workers are the threads. Each has its own encoder and
    // block buffer, so coding needs no lock.
    encoders_.resize(static_cast<std::size_t>(workers) + 1);
    blocks_.assign(
        static_cast<std::size_t>(workers) + 1,
        std::vector<std::uint8_t>(static_cast<std::size_t>(kBlockSize) * header_.bytesPerBlockRow));
    for (auto& coded : coded_)
        coded.resize(static_cast<std::size_t>(across));
    // No growth while threads run: a throw here would leave them unjoined.
    workers_.reserve(static_cast<std::size_t>(workers));
    for (int k = 1; k <= workers; ++k) {
        try {
            workers_.emplace_back([this, k] { workerLoop(k); });
        } catch (const std::system_error&) {
            break; // fewer workers; the calling thread codes what they leave
        }
    }
}

// Also runs when a conversion is abandoned halfway: columns nobody has taken yet are dropped, and
// the threads are joined before the buffers they use go away.
RasterWriter::~RasterWriter() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // Both conditions are signalled because a thread may be idle in workerLoop or, in codeColumn,
    // waiting for the strip before its own to be written.
    wake_.notify_all();
    done_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void RasterWriter::write(const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size)
        throw std::runtime_error("файл растра не записывается");
}

// Codes one block of a strip into coded_[stripBuffer][column]. It runs without the lock: every
// column is handed to one coder only, so no two threads touch the same bytes of the strip or the
// same output vector.
void RasterWriter::codeBlock(int coder, int stripBuffer, int column) {
    std::uint8_t* strip = strips_[stripBuffer].data();
    const std::size_t rowBytes = header_.bytesPerBlockRow;
    std::vector<std::uint8_t>& block = blocks_[coder];
    // Taken out of the strip, whose place is filled again for the strip the
    // caller will put into this buffer.
    for (int r = 0; r < kBlockSize; ++r) {
        std::uint8_t* row = strip + (stripRowBytes_ * r + column * rowBytes);
        std::memcpy(block.data() + r * rowBytes, row, rowBytes);
        std::memset(row, fillByte_, rowBytes);
    }
    std::vector<std::uint8_t>& coded = coded_[stripBuffer][column];
    // Clearing keeps the capacity, so later strips reuse the memory of earlier ones.
    coded.clear();
    switch (header_.coding) {
    case 0:
        coded = block;
        break;
    case 1:
        rleEncode(block, coded);
        break;
    default:
        // Made on first use, as an encoder's tables take over 2 MB and the other codings don't
        // need them. Coders can't share one, because compress changes its tables.
        if (!encoders_[coder])
            encoders_[coder] = std::make_unique<LzwEncoder>();
        encoders_[coder]->compress(block, coded);
        break;
    }
}

// Codes one column and, if it was the last of its strip to finish, also writes the strip. Called
// with the lock held and returns with it held. The strip number and buffer are passed by value
// because writeStrip changes submitted_ and pendingStrip_ for the next strip while this call may
// still be waiting to write.
void RasterWriter::codeColumn(std::unique_lock<std::mutex>& lock, int coder, int strip, int stripBuffer,
                              int column) {
    lock.unlock();
    try {
        codeBlock(coder, stripBuffer, column);
    } catch (...) {
        // Only the first failure is kept, for finishPending to rethrow on the calling thread; an
        // exception leaving a worker would end the process. The column is still counted below, or
        // the waiting caller would never wake.
        const std::lock_guard guard(mutex_);
        if (!failure_)
            failure_ = std::current_exception();
    }
    lock.lock();
    if (++codedColumns_ != header_.across)
        return;
    // Wakes the caller in finishPending: with every column coded it may submit the next strip,
    // even though this one still waits for its turn in the file.
    done_.notify_all();
    // The last block of the strip: the strip is written after the one before.
    done_.wait(lock, [&] { return writtenStrips_ == strip || stop_; });
    if (!failure_ && !stop_) {
        // Writing without the lock lets other threads code the next strip meanwhile. The wait
        // above leaves a single thread at a time using file_, offset_ and table_.
        lock.unlock();
        try {
            writeCoded(stripBuffer);
        } catch (...) {
            const std::lock_guard guard(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
        lock.lock();
    }
    // Advances after a failure as well, so that the threads waiting for this strip go on and the
    // failure reaches the caller.
    writtenStrips_ = strip + 1;
    done_.notify_all();
}

void RasterWriter::workerLoop(int coder) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The column is chosen under the same lock as this test, so two threads never take the
        // same one. Stopping has priority over columns still left.
        wake_.wait(lock, [this] { return stop_ || (pending_ && nextColumn_ < header_.across); });
        if (stop_)
            return;
        const int column = nextColumn_++;
        codeColumn(lock, coder, submitted_ - 1, pendingStrip_, column);
    }
}

// Brings the submitted strips to a known state: the pending one fully coded, and all but the last
// `unwritten` of them written. The calling thread helps as coder 0 instead of idling. A failure
// stays stored, so every later call throws it again.
void RasterWriter::finishPending(int unwritten) {
    std::unique_lock lock(mutex_);
    if (pending_) {
        while (nextColumn_ < header_.across) {
            const int column = nextColumn_++;
            codeColumn(lock, 0, submitted_ - 1, pendingStrip_, column);
        }
        // The columns are all taken by now, but workers may still be coding some. Until they are
        // done, neither the column counters nor the strip buffer may be used for another strip.
        done_.wait(lock, [this] { return codedColumns_ == header_.across; });
        pending_ = false;
    }
    done_.wait(lock, [&] { return writtenStrips_ >= submitted_ - unwritten; });
    if (failure_)
        std::rethrow_exception(failure_);
}

// Appends a strip's blocks in column order and notes where each starts: if the first starts at 20
// and takes 300 bytes, the second starts at 320.
void RasterWriter::writeCoded(int stripBuffer) {
    for (const std::vector<std::uint8_t>& coded : coded_[stripBuffer]) {
        write(coded.data(), coded.size());
        table_[written_++] = static_cast<std::int32_t>(offset_);
        offset_ += static_cast<std::int64_t>(coded.size());
        // Table entries are 32-bit signed; checking after each block guarantees that the next
        // start, or the closing entry, still fits.
        if (offset_ > INT32_MAX)
            throw std::runtime_error("файл растра больше 2 ГБ");
    }
}

// Hands the filled strip to the workers and returns without waiting for it to be coded. Traced for
// strip 2: two strips are submitted, so finishPending(1) waits until strip 0 is written, and its
// coded blocks can be replaced.
void RasterWriter::writeStrip() {
    if (submitted_ == header_.down)
        throw std::runtime_error("полос больше, чем строк в рисунке");
    // The strip before may still be being written; the one before that,
    // whose coded blocks this strip's take the place of, may not.
    finishPending(1);
    {
        const std::lock_guard lock(mutex_);
        pending_ = true;
        pendingStrip_ = current_;
        nextColumn_ = 0;
        codedColumns_ = 0;
        ++submitted_;
    }
    wake_.notify_all();
    // The caller goes on in the other buffer, whose columns have all been coded and reset to the
    // fill byte. Row pointers taken before this call belong to the strip just submitted and must
    // not be written through any more.
    current_ ^= 1;
}

// Call once, after the last writeStrip: it drains the workers, so that the file position and
// offset_ belong to this thread alone from here on.
void RasterWriter::finish(const std::vector<PaletteEntry>& palette) {
    finishPending(0);
    table_.back() = static_cast<std::int32_t>(offset_);
    std::vector<std::uint8_t> bytes(table_.size() * 4);
    for (std::size_t i = 0; i < table_.size(); ++i)
        writeI32(bytes.data() + 4 * i, table_[i]);
    if (std::fseek(file_, kBlockHeaderSize, SEEK_SET) != 0)
        throw std::runtime_error("файл растра не записывается");
    write(bytes.data(), bytes.size());
    if (std::fseek(file_, static_cast<long>(offset_ + kBlockHeaderSize), SEEK_SET) != 0)
        throw std::runtime_error("файл растра не записывается");
    for (int i = 0; i < header_.paletteEntries; ++i) {
        // A palette shorter than the header promises is padded with default entries, keeping the
        // file's length consistent with the header.
        const PaletteEntry entry = i < static_cast<int>(palette.size()) ? palette[i] : PaletteEntry{};
        const std::uint8_t quad[4] = {entry.blue, entry.green, entry.red, 0};
        write(quad, 4);
    }
    // Brings out write errors still hidden in the stdio buffer while they can be reported.
    if (std::fflush(file_) != 0)
        throw std::runtime_error("файл растра не записывается");
}

namespace {

// Runs `convert` on the open source and destination; on any failure the
// destination is removed and the message names the source.
template <typename Convert>
ConvertResult runConversion(const std::string& source, const std::string& destination, Convert convert) {
    ConvertResult result;
    // The source is opened first, so one that can't be opened leaves an existing destination
    // untouched; opening for "wb" would empty it.
    FilePtr in(openRegularFile(source, result.message));
    if (!in)
        return result;
    FilePtr out(std::fopen(destination.c_str(), "wb"));
    if (!out) {
        result.message = "Файл " + destination + " не создаётся";
        return result;
    }
    try {
        convert(in.get(), out.get());
        // The result of closing matters, as buffered data may fail to be written only now.
        // Releasing first keeps the reset below from closing the file a second time.
        if (std::fclose(out.release()) != 0)
            throw std::runtime_error("файл растра не записывается");
        result.ok = true;
        return result;
    } catch (const GifError& error) {
        result.message =
            "Файл " + source + ": ошибка GIF " + std::to_string(error.code()) + " (" + error.what() + ")";
    } catch (const std::bad_alloc&) {
        result.message = "Файл " + source + ": не хватает памяти";
    } catch (const std::exception& error) {
        result.message = "Файл " + source + ": " + error.what();
    }
    out.reset();
    // A failed removal is ignored so that the message keeps the original cause.
    std::error_code ignored;
    std::filesystem::remove(destination, ignored);
    return result;
}

// Bitmap rows are stored bottom row first, which is also the order of a bottom-up raster, so they
// are copied straight through from strip row 0 upwards.
void convertBmp(std::FILE* in, std::FILE* out) {
    std::uint8_t head[kBmpFileHeaderSize + kBmpInfoHeaderSize];
    if (std::fread(head, 1, sizeof head, in) != sizeof head)
        throw std::runtime_error("короче заголовков точечного рисунка");
    BmpHeaders h;
    switch (parseBmpHeaders(head, h)) {
    case BmpHeaderStatus::NotBitmap:
        throw std::runtime_error("не точечный рисунок (BMP)");
    case BmpHeaderStatus::UnknownInfoHeader:
        throw std::runtime_error("заголовок рисунка неизвестного вида");
    case BmpHeaderStatus::Ok:
        break;
    }
    if (h.compression != 0)
        throw std::runtime_error("сжатый точечный рисунок не поддерживается");
    if (h.height < 0)
        throw std::runtime_error("рисунок со строками сверху вниз не поддерживается");
    int entries = 0;
    switch (h.bitCount) {
    case 1:
        entries = 2;
        break;
    case 4:
        entries = 16;
        break;
    case 8:
        entries = 256;
        break;
    case 24:
        break;
    default:
        throw std::runtime_error(std::to_string(h.bitCount) + " бит на точку не поддерживается");
    }
    if (h.width <= 0 || h.height <= 0)
        throw std::runtime_error("пустой рисунок");
    const std::int64_t needed = (static_cast<std::int64_t>(h.width) * h.bitCount + 7) / 8;
    // Rows are padded to 4 bytes: 200 points at 1 bit need 25 bytes and take 28. A nonzero image
    // size overrides this with its own share per row, which must still cover the 25.
    std::int64_t rowLength = (needed + 3) / 4 * 4;
    if (h.imageSize != 0)
        rowLength = h.imageSize / static_cast<std::uint32_t>(h.height);
    if (rowLength < needed)
        throw std::runtime_error("размер данных рисунка меньше его строк");
    // Every row lies in the file: a header that claims more is refused before
    // anything is sized by it.
    struct stat file {};
    const std::int64_t data = rowLength * h.height;
    // If fstat fails the check is skipped, and the reads below report a short file instead.
    if (::fstat(::fileno(in), &file) == 0 &&
        static_cast<std::int64_t>(h.pixelOffset) + data > static_cast<std::int64_t>(file.st_size))
        throw std::runtime_error("строки рисунка (" + std::to_string(data) + " байт с места " +
                                 std::to_string(h.pixelOffset) + ") за концом файла в " +
                                 std::to_string(file.st_size) + " байт");
    RasterWriter writer(out, kBottomUpMagic, h.width, h.height, h.bitCount, entries, 0xFF);

    std::vector<PaletteEntry> palette(entries);
    // A count of zero, or one not below the full table, means the full table; 16 colours in an
    // 8-bit picture read 64 bytes and leave the other 240 entries at their default.
    const int stored = h.coloursUsed > 0 && h.coloursUsed < static_cast<std::uint32_t>(entries)
                           ? static_cast<int>(h.coloursUsed)
                           : entries;
    if (entries > 0) {
        std::vector<std::uint8_t> quads(static_cast<std::size_t>(stored) * 4);
        if (std::fseek(in, kBmpFileHeaderSize + static_cast<long>(h.infoSize), SEEK_SET) != 0 ||
            std::fread(quads.data(), 1, quads.size(), in) != quads.size())
            throw std::runtime_error("палитра выходит за конец файла");
        for (int i = 0; i < stored; ++i)
            palette[i] = {quads[4 * i], quads[4 * i + 1], quads[4 * i + 2], 0};
    }
    if (std::fseek(in, static_cast<long>(h.pixelOffset), SEEK_SET) != 0)
        throw std::runtime_error("строки рисунка за концом файла");
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowLength));
    // A row length taken from the image size can exceed the strip row, so the copy is bounded by
    // both.
    const std::size_t copy = std::min<std::size_t>(row.size(), writer.stripRowBytes());
    int r = 0;
    for (int y = 0; y < h.height; ++y) {
        if (std::fread(row.data(), 1, row.size(), in) != row.size())
            throw std::runtime_error("строка " + std::to_string(y) + " рисунка за концом файла");
        std::memcpy(writer.stripRow(r), row.data(), copy);
        if (++r == kBlockSize) {
            writer.writeStrip();
            r = 0;
        }
    }
    // The rows a partial last strip did not reach still hold the fill byte.
    if (r > 0)
        writer.writeStrip();
    writer.finish(palette);
}

// Puts the rows of a top-down picture into strip rows 127, 126 … and writes
// each full strip; `row(y, destination)` fills picture row y.
template <typename RowSource> void writeTopDown(RasterWriter& writer, int height, RowSource row) {
    // For 150 rows, rows 0 … 127 fill the first strip from row 127 down to 0, and rows 128 … 149
    // take rows 127 … 106 of the second. The 106 rows below them stay fill, matching fillRows in
    // the header.
    int r = kBlockSize - 1;
    for (int y = 0; y < height; ++y) {
        row(y, writer.stripRow(r));
        if (--r < 0) {
            writer.writeStrip();
            r = kBlockSize - 1;
        }
    }
    if (r < kBlockSize - 1)
        writer.writeStrip();
}

void convertGif(std::FILE* in, std::FILE* out) {
    GifReader gif(in);
    gif.open();
    if (gif.colourCount() == 0)
        throw std::runtime_error("в GIF нет таблицы цветов");
    if (gif.width() <= 0 || gif.height() <= 0)
        throw std::runtime_error("пустой рисунок");
    // Two colours are packed into one bit a point; any other count is stored as 8-bit indices with
    // a 256-entry palette.
    const bool bits = gif.colourCount() == 2;
    const int entries = bits ? 2 : 256;
    RasterWriter writer(out, kTopDownMagic, gif.width(), gif.height(), bits ? 1 : 8, entries, 0);
    const int width = gif.width();
    // The row number is ignored because nextRow delivers rows in sequence; this relies on
    // writeTopDown asking for each row once and in order.
    writeTopDown(writer, gif.height(), [&](int, std::uint8_t* destination) {
        const std::uint8_t* pixels = gif.nextRow();
        if (!bits) {
            std::memcpy(destination, pixels, static_cast<std::size_t>(width));
            return;
        }
        // Bits are only ever set, which works because the strip's fill byte is 0. Point 10 sets
        // 0x80 >> 2 = 0x20 in byte 1.
        for (int x = 0; x < width; ++x)
            if (pixels[x] != 0)
                destination[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    });
    std::vector<PaletteEntry> palette(entries);
    for (int i = 0; i < gif.colourCount() && i < entries; ++i)
        palette[i] = {gif.colours()[3 * i + 2], gif.colours()[3 * i + 1], gif.colours()[3 * i], 0};
    writer.finish(palette);
}

// libjpeg's errors come back here instead of ending the process.
struct JpegErrors {
    // Has to stay the first member: jpegErrorExit casts libjpeg's pointer to the manager back to
    // the whole structure.
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler never return, so it saves the text and jumps to the setjmp in
// decodeJpeg.
void jpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->back, 1);
}

// Replaces the default output, which would print libjpeg's warnings to stderr.
void jpegQuiet(j_common_ptr) {}

// Reads a JPEG into the writer; returns false with libjpeg's message. Nothing
// with a destructor lives between the setjmp and the library's longjmp.
bool decodeJpeg(std::FILE* in, std::FILE* out, std::unique_ptr<RasterWriter>& writer, char* message,
                std::string& failure) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegQuiet;
    errors.message[0] = 0;
    // Reached again with a nonzero value when libjpeg fails. The writer belongs to the caller, so
    // its threads are joined there and not skipped by the jump.
    if (setjmp(errors.back)) {
        std::strcpy(message, errors.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    const int components = info.num_components;
    if (components == 3) {
        // Makes libjpeg deliver blue, green, red, the order the raster's 24-bit points use, so
        // rows need no swapping.
        info.out_color_space = JCS_EXT_BGR;
    } else if (components != 1) {
        failure = std::to_string(components) + " компонент(ы) JPEG не поддерживаются";
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    try {
        writer = std::make_unique<RasterWriter>(out, kTopDownMagic, static_cast<int>(info.output_width),
                                                static_cast<int>(info.output_height), 8 * components,
                                                components == 1 ? 256 : 0, 0xFF);
        // Each strip is decoded as one band straight into its rows, the
        // first picture row into strip row 127.
        JSAMPROW rows[kBlockSize];
        // The row pointers are fetched anew for every band because writeStrip switches buffers. A
        // height of 150 gives bands of 128 and 22 rows.
        for (JDIMENSION y = 0; y < info.output_height;) {
            const int band = static_cast<int>(std::min<JDIMENSION>(kBlockSize, info.output_height - y));
            for (int k = 0; k < band; ++k)
                rows[k] = writer->stripRow(kBlockSize - 1 - k);
            // libjpeg may return fewer lines than asked for, so the call is repeated from the
            // first row still missing.
            for (int got = 0; got < band;) {
                const JDIMENSION read =
                    jpeg_read_scanlines(&info, rows + got, static_cast<JDIMENSION>(band - got));
                if (read == 0)
                    throw std::runtime_error("JPEG оборван");
                got += static_cast<int>(read);
            }
            writer->writeStrip();
            y += static_cast<JDIMENSION>(band);
        }
    } catch (const std::exception& error) {
        // Caught here so that the decompressor is destroyed; the text goes back through `failure`,
        // which convertJpeg prefers to libjpeg's message.
        failure = error.what();
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

void convertJpeg(std::FILE* in, std::FILE* out) {
    std::unique_ptr<RasterWriter> writer;
    char message[JMSG_LENGTH_MAX] = {};
    std::string failure;
    if (!decodeJpeg(in, out, writer, message, failure))
        throw std::runtime_error(failure.empty() ? std::string(message) : failure);
    writer->finish(writer->header().paletteEntries > 0 ? greyPalette() : std::vector<PaletteEntry>{});
}

// The last libtiff error of this thread: the handler gets no context pointer, so convertTiff
// clears this, lets tiffError fill it and adds it to its own exceptions.
thread_local std::string tiffMessage;

void tiffError(const char*, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    tiffMessage = text;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const {
        if (tiff)
            TIFFClose(tiff);
    }
};

void convertTiff(const std::string& source, std::FILE* out) {
    tiffMessage.clear();
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(tiffError);
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(nullptr);
    // Puts the previous handlers back on every way out. Declared before `tiff`, it is destroyed
    // after it, so errors while closing still go to tiffError.
    struct Restore {
        TIFFErrorHandler error, warning;
        ~Restore() {
            TIFFSetErrorHandler(error);
            TIFFSetWarningHandler(warning);
        }
    } restore{oldError, oldWarning};
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(source.c_str(), "r"));
    if (!tiff)
        throw std::runtime_error("libtiff не открывает файл" +
                                 (tiffMessage.empty() ? std::string() : ": " + tiffMessage));
    std::uint32_t width = 0, height = 0;
    // These starting values stand where a tag is absent; a missing photometric tag therefore reads
    // as white-is-zero. Width and height start at 0, so a file without them is refused below.
    std::uint16_t planar = PLANARCONFIG_CONTIG, bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        throw std::runtime_error("пустой рисунок");
    const bool grey =
        samples == 1 && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    const bool mapped = samples == 1 && bits == 8 && photometric == PHOTOMETRIC_PALETTE;
    const bool rgb = samples == 3 && bits == 8 && photometric == PHOTOMETRIC_RGB;
    if (planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tiff.get()) ||
        !((grey && (bits == 1 || bits == 8)) || mapped || rgb))
        throw std::runtime_error("вид TIFF (" + std::to_string(samples) + " x " + std::to_string(bits) +
                                 " бит, фотометрия " + std::to_string(photometric) + ") не поддерживается");
    std::vector<PaletteEntry> palette;
    if (grey && bits == 1) {
        // Samples are copied as they are, and the palette gives them meaning: index 0 is white for
        // white-is-zero files, and the two entries are swapped for black-is-zero.
        palette = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        if (photometric == PHOTOMETRIC_MINISBLACK)
            std::swap(palette[0], palette[1]);
    } else if (grey) {
        palette = greyPalette(photometric == PHOTOMETRIC_MINISWHITE);
    } else if (mapped) {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &red, &green, &blue))
            throw std::runtime_error("в TIFF нет таблицы цветов");
        palette.resize(256);
        // TIFF colour maps hold 16-bit values; the high byte is kept, so 0xFFFF becomes 255.
        for (int i = 0; i < 256; ++i)
            palette[i] = {static_cast<std::uint8_t>(blue[i] >> 8), static_cast<std::uint8_t>(green[i] >> 8),
                          static_cast<std::uint8_t>(red[i] >> 8), 0};
    }
    RasterWriter writer(out, kTopDownMagic, static_cast<int>(width), static_cast<int>(height), samples * bits,
                        rgb ? 0 : (bits == 1 ? 2 : 256), 0);
    const tmsize_t lineSize = TIFFScanlineSize(tiff.get());
    // Bytes a row really needs, such as 25 for 200 points at 1 bit. The buffer takes libtiff's own
    // line size, which may be larger, but only this many bytes are copied.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * samples * bits + 7) / 8;
    if (lineSize < static_cast<tmsize_t>(rowBytes))
        throw std::runtime_error("строка TIFF короче рисунка");
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
    writeTopDown(writer, static_cast<int>(height), [&](int y, std::uint8_t* destination) {
        if (TIFFReadScanline(tiff.get(), line.data(), static_cast<std::uint32_t>(y), 0) < 0)
            throw std::runtime_error("строка " + std::to_string(y) + " TIFF не читается" +
                                     (tiffMessage.empty() ? std::string() : ": " + tiffMessage));
        if (!rgb) {
            std::memcpy(destination, line.data(), rowBytes);
            return;
        }
        // Swaps red and blue, as the raster stores points as blue, green, red.
        for (std::size_t x = 0; x < width; ++x) {
            destination[3 * x] = line[3 * x + 2];
            destination[3 * x + 1] = line[3 * x + 1];
            destination[3 * x + 2] = line[3 * x];
        }
    });
    writer.finish(palette);
}

std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // tolower is undefined for negative values, hence the unsigned char for names with bytes above
    // 127.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

ConvertResult convertBmpToRaster(const std::string& source, const std::string& destination) {
    return runConversion(source, destination, convertBmp);
}

ConvertResult convertGifToRaster(const std::string& source, const std::string& destination) {
    return runConversion(source, destination, convertGif);
}

ConvertResult convertJpegToRaster(const std::string& source, const std::string& destination) {
    return runConversion(source, destination, convertJpeg);
}

ConvertResult convertTiffToRaster(const std::string& source, const std::string& destination) {
    // libtiff opens the file by path itself; the stream from runConversion goes unused, but
    // opening it has already rejected a source that openRegularFile refuses.
    return runConversion(source, destination, [&](std::FILE*, std::FILE* out) { convertTiff(source, out); });
}

// Goes by the extension alone, in any letter case, without opening the file. The list has to match
// the branches of convertPictureToRaster.
bool isConvertiblePicture(const std::string& path) {
    const std::string ext = lowerExtension(path);
    return ext == ".bmp" || ext == ".gif" || ext == ".jpg" || ext == ".jpeg" || ext == ".tif" ||
           ext == ".tiff";
}

ConvertResult convertPictureToRaster(const std::string& source, const std::string& destination) {
    const std::string ext = lowerExtension(source);
    if (ext == ".bmp")
        return convertBmpToRaster(source, destination);
    if (ext == ".gif")
        return convertGifToRaster(source, destination);
    if (ext == ".jpg" || ext == ".jpeg")
        return convertJpegToRaster(source, destination);
    if (ext == ".tif" || ext == ".tiff")
        return convertTiffToRaster(source, destination);
    return {false, "Файл " + source + ": вид рисунка по расширению не известен"};
}

} // namespace pelta::raster
