#include "gis/raster/gui/rastermap.h"

#include "gis/raster/rasterconvert.h"
#include "platform/process/processors.h"

#include <QDir>
#include <QPaintEngine>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <sys/stat.h>

namespace pelta::raster {

std::size_t RasterBlockCache::home(const CellKey& key) const {
    const std::uint64_t mixed =
        ((static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.row)) << 32) |
         static_cast<std::uint32_t>(key.column)) ^
        ((static_cast<std::uint64_t>(key.plan) << 8 | static_cast<std::uint32_t>(key.t)) *
         0xD6E8FEB86659FD93ull);
    return static_cast<std::size_t>((mixed * 0x9E3779B97F4A7C15ull) >> 32) & (table_.size() - 1);
}

std::size_t RasterBlockCache::slotOf(const CellKey& key) const {
    std::size_t slot = home(key);
    while (table_[slot] != kNone && !(entries_[static_cast<std::size_t>(table_[slot])].key == key))
        slot = (slot + 1) & (table_.size() - 1);
    return slot;
}

void RasterBlockCache::unlink(std::int32_t e) {
    Entry& entry = entries_[static_cast<std::size_t>(e)];
    (entry.newer == kNone ? newest_ : entries_[static_cast<std::size_t>(entry.newer)].older) = entry.older;
    (entry.older == kNone ? oldest_ : entries_[static_cast<std::size_t>(entry.older)].newer) = entry.newer;
    entry.newer = entry.older = kNone;
}

void RasterBlockCache::linkNewest(std::int32_t e) {
    Entry& entry = entries_[static_cast<std::size_t>(e)];
    entry.newer = kNone;
    entry.older = newest_;
    (newest_ == kNone ? oldest_ : entries_[static_cast<std::size_t>(newest_)].newer) = e;
    newest_ = e;
}

void RasterBlockCache::erase(std::int32_t e, bool spare) {
    const std::size_t mask = table_.size() - 1;
    std::size_t hole = slotOf(entries_[static_cast<std::size_t>(e)].key);
    // Later entries of the run move back into the hole unless their home
    // lies after it.
    for (std::size_t next = (hole + 1) & mask; table_[next] != kNone; next = (next + 1) & mask) {
        const std::size_t want = home(entries_[static_cast<std::size_t>(table_[next])].key);
        const bool stays = hole <= next ? hole < want && want <= next : hole < want || want <= next;
        if (!stays) {
            table_[hole] = table_[next];
            hole = next;
        }
    }
    table_[hole] = kNone;
    unlink(e);
    Entry& entry = entries_[static_cast<std::size_t>(e)];
    bytes_ -= static_cast<std::size_t>(entry.image.sizeInBytes());
    if (spare)
        keepSpare(std::move(entry.image));
    entry.image = QImage();
    free_.push_back(e);
}

void RasterBlockCache::grow() {
    std::vector<std::int32_t> old = std::move(table_);
    table_.assign(std::max<std::size_t>(64, old.size() * 2), kNone);
    for (const std::int32_t e : old)
        if (e != kNone)
            table_[slotOf(entries_[static_cast<std::size_t>(e)].key)] = e;
}

const QImage* RasterBlockCache::find(const CellKey& key) {
    if (table_.empty())
        return nullptr;
    const std::int32_t e = table_[slotOf(key)];
    if (e == kNone)
        return nullptr;
    if (e != newest_) {
        unlink(e);
        linkNewest(e);
    }
    return &entries_[static_cast<std::size_t>(e)].image;
}

void RasterBlockCache::insert(const CellKey& key, QImage image) {
    ++decoded_;
    const auto added = static_cast<std::size_t>(image.sizeInBytes());
    if (!table_.empty()) {
        const std::int32_t e = table_[slotOf(key)];
        if (e != kNone)
            erase(e, true);
    }
    // Spares give way to blocks.
    while (!spares_.empty() && bytes_ + spareBytes_ + added > bound_) {
        spareBytes_ -= static_cast<std::size_t>(spares_.back().sizeInBytes());
        spares_.pop_back();
    }
    // Only older blocks go: the new key is not in the table yet.
    while (oldest_ != kNone && bytes_ + added > bound_)
        erase(oldest_, false);
    if (2 * (size() + 1) > table_.size())
        grow();
    std::int32_t e;
    if (!free_.empty()) {
        e = free_.back();
        free_.pop_back();
    } else {
        e = static_cast<std::int32_t>(entries_.size());
        entries_.emplace_back();
    }
    Entry& entry = entries_[static_cast<std::size_t>(e)];
    entry.key = key;
    entry.image = std::move(image);
    linkNewest(e);
    table_[slotOf(key)] = e;
    bytes_ += added;
    peak_ = std::max(peak_, bytes_ + spareBytes_);
}

void RasterBlockCache::keepSpare(QImage image) {
    const auto size = static_cast<std::size_t>(image.sizeInBytes());
    if (image.isNull() || bytes_ + spareBytes_ + size > bound_)
        return;
    spares_.push_back(std::move(image));
    spareBytes_ += size;
}

void RasterBlockCache::clear() {
    bytes_ = 0;
    for (std::int32_t e = newest_; e != kNone; e = entries_[static_cast<std::size_t>(e)].older)
        keepSpare(std::move(entries_[static_cast<std::size_t>(e)].image));
    entries_.clear();
    free_.clear();
    std::fill(table_.begin(), table_.end(), kNone);
    newest_ = oldest_ = kNone;
}

void RasterBlockCache::dropSpares() {
    spares_.clear();
    spareBytes_ = 0;
}

std::vector<QImage> RasterBlockCache::takeSpares(int side, std::size_t count) {
    std::vector<QImage> taken;
    for (std::size_t i = spares_.size(); i-- > 0 && taken.size() < count;) {
        QImage& spare = spares_[i];
        if (spare.width() != side || spare.height() != side || !spare.isDetached())
            continue;
        spareBytes_ -= static_cast<std::size_t>(spare.sizeInBytes());
        taken.push_back(std::move(spare));
        // The last spare, already looked at, fills the gap.
        if (i + 1 != spares_.size())
            spare = std::move(spares_.back());
        spares_.pop_back();
    }
    return taken;
}

QPainter::CompositionMode planComposition(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    // Only the raster engine carries the operations out; the PDF engine (and
    // so the printer) claims them but leaves them out of the file.
    return engine && engine->type() == QPaintEngine::Raster ? QPainter::RasterOp_SourceAndDestination
                                                            : QPainter::CompositionMode_Multiply;
}

CellColours cellColours(const std::vector<PaletteEntry>& palette) {
    CellColours colours;
    for (int i = 0; i < 256; ++i) {
        // Entries past the palette show as white, as the fill does.
        const PaletteEntry e =
            i < static_cast<int>(palette.size()) ? palette[i] : PaletteEntry{255, 255, 255, 0};
        colours[i] = qRgb(e.red, e.green, e.blue);
    }
    return colours;
}

QImage cellImage(const PixelBlock& cell, const std::vector<PaletteEntry>& palette) {
    return cellImage(cell, cellColours(palette));
}

QImage cellImage(const PixelBlock& cell, const CellColours& colours) {
    QImage image;
    fillCellImage(cell, colours, image);
    return image;
}

namespace {
// Gives `image` the cell's size and format, keeping its pixels when it has
// them and shares them with no other image.
void prepareCellImage(int side, QImage& image) {
    if (image.width() != side || image.height() != side || image.format() != QImage::Format_RGB32 ||
        !image.isDetached())
        image = QImage(side, side, QImage::Format_RGB32);
}

// Reads cell (column, row) of `file` at reduction t into `image`.
void decodeCellImage(RasterPlan& file, int column, int row, int t, const CellColours& colours,
                     QImage& image) {
    prepareCellImage(file.cellPixels() / t, image);
    std::string status;
    file.readCellPixels(column, row, t, &status, colours.data(),
                        reinterpret_cast<std::uint32_t*>(image.bits()),
                        static_cast<std::size_t>(image.bytesPerLine()) / 4);
}
} // namespace

void fillCellImage(const PixelBlock& cell, const CellColours& colours, QImage& image) {
    prepareCellImage(cell.pixels, image);
    writeCellPixels(cell, colours.data(), reinterpret_cast<std::uint32_t*>(image.bits()),
                    static_cast<std::size_t>(image.bytesPerLine()) / 4);
}

// Threads that stay for the process's life and decode the cells of every
// map's frames, so that a frame neither starts threads nor leaves memory with
// threads of its own. One frame uses them at a time.
class DecodeThreads {
public:
    static DecodeThreads& shared() {
        // Never destroyed: its threads wait to the process's end.
        static DecodeThreads* threads = new DecodeThreads(std::min(process::availableProcessors(), 8) - 1);
        return *threads;
    }

    explicit DecodeThreads(int wanted) {
        threads_.reserve(static_cast<std::size_t>(std::max(0, wanted)));
        for (int k = 1; k <= wanted; ++k) {
            try {
                threads_.emplace_back([this, k] { loop(k); });
            } catch (const std::system_error&) {
                break; // fewer threads; the caller decodes what they leave
            }
        }
    }
    ~DecodeThreads() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }
    DecodeThreads(const DecodeThreads&) = delete;
    DecodeThreads& operator=(const DecodeThreads&) = delete;

    int count() const { return static_cast<int>(threads_.size()); }
    // False while another frame has the threads.
    bool acquire() { return user_.try_lock(); }
    void release() { user_.unlock(); }
    // Has up to `wanted` threads run job(k), k the thread's number 1 …
    // count(), until wait(): a thread the system has not woken by then
    // leaves the job alone, so that the caller waits only for those at work.
    void start(std::function<void(int)> job, int wanted) {
        {
            const std::lock_guard lock(mutex_);
            job_ = std::move(job);
            ++round_;
            open_ = true;
        }
        for (int k = 0; k < std::min(wanted, count()); ++k)
            wake_.notify_one();
    }
    void wait() {
        {
            const std::lock_guard lock(mutex_);
            open_ = false;
        }
        // The threads at work are finishing their last cells: waited for
        // awake a while, so that the caller keeps its processor.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (working_.load(std::memory_order_acquire) > 0 && std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return working_.load(std::memory_order_relaxed) == 0; });
        job_ = nullptr;
    }

private:
    void loop(int k) {
        std::unique_lock lock(mutex_);
        std::uint64_t seen = 0;
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || round_ != seen; });
            if (stop_)
                return;
            seen = round_;
            if (!open_)
                continue;
            ++working_;
            const std::function<void(int)>& job = job_;
            lock.unlock();
            job(k);
            lock.lock();
            if (working_.fetch_sub(1, std::memory_order_release) == 1)
                done_.notify_all();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex user_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void(int)> job_;
    std::uint64_t round_ = 0;
    bool open_ = false; // the round's job may still be taken
    // Changed under the mutex; read without it while the caller waits awake.
    std::atomic<int> working_{0};
    bool stop_ = false;
};

namespace {
// Decodes the cells of a frame on the map's threads, each with its own open
// file, while the caller draws them in order: the caller takes the image of a
// cell when it is ready, and decodes a run of cells itself while it would
// otherwise wait. Threads take runs of cells in turn as they finish the last,
// so that one the system keeps waiting holds up no share of its own.
class CellDecoder {
public:
    // `files[0]` is the caller's; thread k opens `path` into files[k] when it
    // has none.
    CellDecoder(DecodeThreads& threads, std::vector<std::unique_ptr<RasterPlan>>& files,
                const std::string& path, int t, std::vector<DecodedCell>& cells)
        : threads_(threads), plan_(*files[0]), t_(t), cells_(cells), colours_(cellColours(plan_.palette())),
          ready_(std::make_unique<std::atomic<bool>[]>(cells.size())) {
        if (cells.size() <= kRun || threads.count() == 0 || !threads.acquire())
            return; // the caller's own
        started_ = true;
        // The caller takes runs too: one thread fewer than the runs.
        const auto runs = static_cast<int>((cells.size() + kRun - 1) / kRun);
        threads.start(
            [this, &files, path](int k) {
                if (taken_.load(std::memory_order_relaxed) >= cells_.size())
                    return;
                std::unique_ptr<RasterPlan>& own = files[static_cast<std::size_t>(k)];
                std::string error;
                // A thread whose file does not open leaves its runs to the
                // others.
                if (!own)
                    own = RasterPlan::open(path, error);
                if (own)
                    while (decodeRun(*own)) {
                    }
            },
            runs - 1);
    }
    ~CellDecoder() { finish(); }
    CellDecoder(const CellDecoder&) = delete;
    CellDecoder& operator=(const CellDecoder&) = delete;

    // The image of cell i, once decoded.
    const QImage& image(std::size_t i) {
        while (!ready_[i].load(std::memory_order_acquire))
            if (!decodeRun(plan_))
                std::this_thread::yield(); // its run is another thread's
        return cells_[i].image;
    }

    // Decodes what is left and waits for the threads.
    void finish() {
        while (decodeRun(plan_)) {
        }
        if (started_) {
            threads_.wait();
            threads_.release();
        }
        started_ = false;
    }

private:
    static constexpr std::size_t kRun = 16;

    // Decodes the next run of cells not yet taken; false when none is left.
    bool decodeRun(RasterPlan& file) {
        const std::size_t first = taken_.fetch_add(kRun, std::memory_order_relaxed);
        if (first >= cells_.size())
            return false;
        for (std::size_t i = first; i < std::min(first + kRun, cells_.size()); ++i) {
            decodeCellImage(file, cells_[i].column, cells_[i].row, t_, colours_, cells_[i].image);
            ready_[i].store(true, std::memory_order_release);
        }
        return true;
    }

    DecodeThreads& threads_;
    RasterPlan& plan_;
    const int t_;
    std::vector<DecodedCell>& cells_;
    const CellColours colours_;
    std::unique_ptr<std::atomic<bool>[]> ready_;
    std::atomic<std::size_t> taken_{0};
    bool started_ = false;
};

// The screen image a painter draws on, when cells may be drawn on it by
// painters of their own, one over each grid row, with the same pixels the
// painter itself would give: a 32-bit image with no transform, opacity or
// clip but one rectangle. The rectangle is put into `clip`.
QImage* rowPaintable(QPainter& painter, QRect& clip) {
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || !painter.deviceTransform().isIdentity() ||
        painter.opacity() != 1.0)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (image->devicePixelRatio() != 1.0 ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    const QRegion region = painter.clipRegion();
    if (!painter.hasClipping() || region.rectCount() != 1)
        return nullptr;
    clip = region.boundingRect();
    return image;
}

// The pixels of one axis of a `side`-pixel image that QPainter's raster
// engine puts on screen pixels [first, last) when it stretches the image,
// nearest-neighbour, over [edge, edge + length) of that axis: a span from
// `first` starts at its own fixed-point position and steps by a truncated
// increment (`along`), or each pixel is a span of its own (a row across the
// x axis). False when the engine would not use its fixed-point arithmetic,
// which this repeats (the image placed by translate, scale and a 1/65536
// offset, then inverted).
bool painterSamples(int edge, int length, int side, int first, int last, bool along, std::uint16_t* out) {
    constexpr double kFixed = 65536.0;
    const double scale = static_cast<double>(length) / side;
    const double forward = (1.0 / kFixed) * scale + edge;
    const double step = 1. / scale;
    const double offset = -forward * step;
    if (!(std::abs(offset) < 1e4) || !(step * step < 1e4) || !(step * step > 1.0 / kFixed))
        return false;
    const int increment = static_cast<int>(step * kFixed);
    int position = 0;
    for (int at = first; at < last; ++at) {
        if (!along || at == first)
            position = static_cast<int>((step * (at + 0.5) + offset) * kFixed);
        else
            position += increment;
        out[at - first] = static_cast<std::uint16_t>(std::clamp(position >> 16, 0, side - 1));
    }
    return true;
}

// Draws a frame's cells on the map's threads and the caller, a piece of a
// grid row at a time, each thread over the rows of screen pixels that grid
// row covers: cells share no pixel, so the screen gets what the caller's
// painter would have drawn. On RGB32 and premultiplied ARGB32 screens the threads AND
// the cells' pixels in by hand, sampled where the painter samples them, the
// cells stretched one by one or (`whole`) as the one picture they compose;
// on others each thread has a painter of its own clipped to its rows and
// stretches the cells one by one. A cell not in `images` is decoded by the
// thread that takes its row, into `missing` for the cache.
class RowPainter {
public:
    RowPainter(QImage& screen, const QRect& clip, const QPainter& like, const PlanOnScreen& own,
               const CellRange& cells, const std::vector<const QImage*>& images,
               const std::vector<std::ptrdiff_t>& missingIndex, std::vector<DecodedCell>& missing,
               const std::vector<PaletteEntry>& palette, int side, bool whole)
        : screen_(screen), clip_(clip), mode_(like.compositionMode()), hints_(like.renderHints()), own_(own),
          cells_(cells), columns_(cells.lastColumn - cells.firstColumn + 1),
          rows_(cells.lastRow - cells.firstRow + 1), parts_(std::max(1, columns_ / kPieceCells)),
          pieces_(rows_ * parts_), images_(images), missingIndex_(missingIndex), missing_(missing),
          colours_(cellColours(palette)), screenBits_(screen.bits()) {
        const QImage::Format format = screen.format();
        if (mode_ == QPainter::RasterOp_SourceAndDestination &&
            !(hints_ & (QPainter::Antialiasing | QPainter::SmoothPixmapTransform)) &&
            (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied))
            direct_ = placeSamples(side, whole);
    }

    // Whether the cells are ANDed in by hand; without, only cells stretched
    // one by one are drawn.
    bool direct() const { return direct_; }

    // Draws every row; thread k opens `path` into files[k] when it has none.
    void run(DecodeThreads& threads, std::vector<std::unique_ptr<RasterPlan>>& files,
             const std::string& path) {
        const bool started = pieces_ > 1 && threads.count() > 0 && threads.acquire();
        if (started)
            threads.start(
                [this, &files, path](int k) {
                    if (taken_.load(std::memory_order_relaxed) >= pieces_)
                        return;
                    std::unique_ptr<RasterPlan>& own = files[static_cast<std::size_t>(k)];
                    std::string error;
                    if (!own)
                        own = RasterPlan::open(path, error);
                    if (own)
                        doRows(*own);
                },
                pieces_ - 1);
        doRows(*files[0]);
        if (started) {
            threads.wait();
            threads.release();
        }
    }

private:
    // One axis of the frame on the screen: where each grid column (or row)
    // starts among the clip's pixels [low, high) and the cell pixel each
    // of them shows. Cells stretched one by one lie between their truncated
    // edges (`edges`, one more than the cells); a composed picture, of
    // `count` cells, lies between the first and the last edge. False when
    // the painter would sample otherwise.
    static bool placeAxis(const std::vector<int>& edges, int side, bool whole, bool along, int low, int high,
                          std::vector<int>& starts, std::vector<std::uint16_t>& source) {
        const auto count = static_cast<int>(edges.size()) - 1;
        const int first = std::clamp(edges.front(), low, high), last = std::clamp(edges.back(), low, high);
        starts.assign(edges.size(), first);
        source.assign(static_cast<std::size_t>(high - low), 0);
        if (!whole) {
            for (int c = 0; c < count; ++c) {
                const int from = std::clamp(edges[c], first, last),
                          to = std::clamp(edges[c + 1], first, last);
                starts[c] = from;
                if (from < to && !painterSamples(edges[c], edges[c + 1] - edges[c], side, from, to, along,
                                                 source.data() + (from - low)))
                    return false;
            }
            starts[count] = last;
            return true;
        }
        if (side * count > 0xFFFF)
            return false;
        std::vector<std::uint16_t> picture(static_cast<std::size_t>(std::max(0, last - first)));
        if (first < last && !painterSamples(edges.front(), edges.back() - edges.front(), side * count, first,
                                            last, along, picture.data()))
            return false;
        // Columns are in order across the picture.
        int c = 0;
        for (int at = first; at < last; ++at) {
            const int in = picture[at - first] / side;
            while (c < in)
                starts[++c] = at;
            source[at - low] = static_cast<std::uint16_t>(picture[at - first] % side);
        }
        while (c < count)
            starts[++c] = last;
        return true;
    }

    bool placeSamples(int side, bool whole) {
        const QRect area = clip_.intersected(screen_.rect());
        if (area.isEmpty() || side <= 0)
            return false;
        area_ = area;
        std::vector<int> columnEdges(static_cast<std::size_t>(columns_) + 1);
        std::vector<int> rowEdges(static_cast<std::size_t>(rows_) + 1);
        for (int c = 0; c <= columns_; ++c)
            columnEdges[c] = cellRect(own_, cells_.cell, cells_.firstColumn + c, cells_.firstRow).left;
        for (int k = 0; k <= rows_; ++k)
            rowEdges[k] = cellRect(own_, cells_.cell, cells_.firstColumn, cells_.firstRow + k).top;
        return placeAxis(columnEdges, side, whole, true, area.left(), area.right() + 1, columnStarts_,
                         sourceX_) &&
               placeAxis(rowEdges, side, whole, false, area.top(), area.bottom() + 1, rowStarts_, sourceY_);
    }

    // ANDs a cell's pixels into screen rows [top, bottom) of grid column c,
    // the painter's raster operation: the result opaque.
    void andCell(const QImage& image, int c, int top, int bottom) const {
        const int left = columnStarts_[c], right = columnStarts_[c + 1];
        if (left >= right)
            return;
        const std::uint16_t* across = sourceX_.data() + (left - area_.left());
        const auto stride = static_cast<std::size_t>(screen_.bytesPerLine());
        for (int y = top; y < bottom; ++y) {
            const auto* source =
                reinterpret_cast<const QRgb*>(image.constScanLine(sourceY_[y - area_.top()]));
            auto* target = reinterpret_cast<QRgb*>(screenBits_ + static_cast<std::size_t>(y) * stride) + left;
            for (int x = 0; x < right - left; ++x)
                target[x] = (target[x] & source[across[x]]) | 0xff000000u;
        }
    }

    void doRows(RasterPlan& file) {
        // The same pixels as the screen, for a painter of the thread's own.
        std::optional<QImage> screen;
        std::optional<QPainter> painter;
        for (int piece; (piece = taken_.fetch_add(1, std::memory_order_relaxed)) < pieces_;) {
            const int k = piece / parts_, part = piece % parts_;
            const int row = cells_.firstRow + k;
            QRect band;
            if (direct_) {
                band = QRect(area_.left(), rowStarts_[k], area_.width(), rowStarts_[k + 1] - rowStarts_[k]);
            } else {
                const PixelRect first = cellRect(own_, cells_.cell, cells_.firstColumn, row);
                band = clip_.intersected(
                    QRect(clip_.left(), first.top, clip_.width(), first.bottom - first.top));
            }
            const bool shown = !band.isEmpty();
            if (shown && !direct_ && !painter) {
                screen.emplace(screenBits_, screen_.width(), screen_.height(), screen_.bytesPerLine(),
                               screen_.format());
                painter.emplace(&*screen);
                painter->setRenderHints(hints_);
                painter->setCompositionMode(mode_);
            }
            if (shown && !direct_)
                painter->setClipRect(band);
            for (int c = part * columns_ / parts_; c < (part + 1) * columns_ / parts_; ++c) {
                const std::size_t at = static_cast<std::size_t>(k) * columns_ + c;
                const QImage* image = images_[at];
                if (missingIndex_[at] >= 0) {
                    DecodedCell& cell = missing_[static_cast<std::size_t>(missingIndex_[at])];
                    decodeCellImage(file, cell.column, cell.row, cells_.t, colours_, cell.image);
                    image = &cell.image;
                }
                if (!shown)
                    continue;
                if (direct_) {
                    andCell(*image, c, band.top(), band.bottom() + 1);
                } else {
                    const PixelRect r = cellRect(own_, cells_.cell, cells_.firstColumn + c, row);
                    painter->drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), *image);
                }
            }
        }
    }

    // Threads take a grid row in pieces of about this many cells, so that
    // the last pieces of a frame are short.
    static constexpr int kPieceCells = 32;

    QImage& screen_;
    const QRect clip_;
    const QPainter::CompositionMode mode_;
    const QPainter::RenderHints hints_;
    const PlanOnScreen& own_;
    const CellRange& cells_;
    const int columns_, rows_;
    const int parts_, pieces_; // pieces of each grid row, and of the frame
    const std::vector<const QImage*>& images_;
    const std::vector<std::ptrdiff_t>& missingIndex_;
    std::vector<DecodedCell>& missing_;
    const CellColours colours_;
    // Taken on the caller's thread: the threads only write through it.
    uchar* const screenBits_;
    std::atomic<int> taken_{0};
    // Drawing by hand: the clip within the screen, where each grid column
    // and row starts on it and the cell pixel each of its columns and rows
    // of pixels shows.
    bool direct_ = false;
    QRect area_;
    std::vector<int> columnStarts_, rowStarts_;
    std::vector<std::uint16_t> sourceX_, sourceY_;
};

// Plans kept open for the frames to come, the least recently drawn closed
// first.
constexpr std::size_t kOpenPlans = 8;
} // namespace

RasterMap::RasterMap(std::size_t cacheBytes) : cache_(cacheBytes) {}

RasterMap::~RasterMap() {
    closePlans();
}

void RasterMap::dropPicture() {
    closePlans();
    picture_.reset();
}

void RasterMap::closePlans() {
    open_.clear();
}

void RasterMap::clear() {
    index_.clear();
    cache_.clear();
    cache_.dropSpares(); // no plan is left to use them
    dropPicture();
}

RasterMap::OpenPlan* RasterMap::openPlan(const std::string& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        open_.erase(path);
        error = "Файл " + path + " не открывается";
        return nullptr;
    }
    const auto modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    auto found = open_.find(path);
    if (found != open_.end() && (found->second.device != static_cast<std::uint64_t>(info.st_dev) ||
                                 found->second.inode != static_cast<std::uint64_t>(info.st_ino) ||
                                 found->second.size != static_cast<std::int64_t>(info.st_size) ||
                                 found->second.modified != modified)) {
        open_.erase(found); // the file changed: its blocks are read afresh
        found = open_.end();
    }
    if (found == open_.end()) {
        std::unique_ptr<RasterPlan> plan = RasterPlan::open(path, error);
        if (!plan)
            return nullptr;
        if (open_.size() >= kOpenPlans) {
            auto oldest = open_.begin();
            for (auto it = open_.begin(); it != open_.end(); ++it)
                if (it->second.drawn < oldest->second.drawn)
                    oldest = it;
            open_.erase(oldest);
        }
        OpenPlan entry;
        entry.device = static_cast<std::uint64_t>(info.st_dev);
        entry.inode = static_cast<std::uint64_t>(info.st_ino);
        entry.size = static_cast<std::int64_t>(info.st_size);
        entry.modified = modified;
        entry.files.push_back(std::move(plan));
        found = open_.emplace(path, std::move(entry)).first;
    }
    OpenPlan& plan = found->second;
    plan.drawn = frames_;
    plan.files.resize(static_cast<std::size_t>(DecodeThreads::shared().count()) + 1);
    return &plan;
}

QString RasterMap::pictureFile() const {
    return picture_ ? picture_->fileName() : QString();
}

bool RasterMap::open(const QString& path, QString& message) {
    std::string reason;
    cache_.clear();
    closePlans();
    if (!index_.open(path.toStdString(), reason)) {
        message = QString::fromStdString(reason);
        return false;
    }
    return true;
}

bool RasterMap::loadBackgroundPicture(const QString& picturePath, QString& message) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!QDir().mkpath(folder)) {
        message = QStringLiteral("Папка %1 не создаётся").arg(folder);
        return false;
    }
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/picture-XXXXXX.grf"));
    if (!file->open()) {
        message = QStringLiteral("Временный файл в %1 не создаётся").arg(folder);
        return false;
    }
    file->close();
    const ConvertResult result =
        convertPictureToRaster(picturePath.toStdString(), file->fileName().toStdString());
    if (!result.ok) {
        message = QString::fromStdString(result.message);
        return false;
    }
    if (!open(file->fileName(), message))
        return false;
    picture_ = std::move(file);
    return true;
}

QStringList RasterMap::loadIndex(const QString& folder) {
    dropPicture();
    cache_.clear();
    QStringList skipped;
    for (const std::string& line : index_.load(folder.toStdString()))
        skipped << QString::fromStdString(line);
    return skipped;
}

void RasterMap::draw(QPainter& painter, const QRect& visible, const ViewMapping& view,
                     QStringList* messages) {
    const PixelRect rect{visible.left(), visible.top(), visible.left() + visible.width(),
                         visible.top() + visible.height()};
    const QPainter::CompositionMode composition = planComposition(painter);
    ++frames_;
    for (const auto& [path, record] : index_.entries()) {
        const PlanOnScreen indexed = planOnScreen(record.placement, view, rect);
        if (!indexed.meets)
            continue;
        if (reductionFactor(indexed.m) > 0) {
            std::string error;
            OpenPlan* const opened = openPlan(path, error);
            RasterPlan* const plan = opened ? opened->files[0].get() : nullptr;
            if (!plan) {
                if (messages)
                    *messages << QString::fromStdString(error);
            } else {
                PlanOnScreen own = planOnScreen(plan->placement(), view, rect);
                placeGrid(own, plan->rowsAboveTop());
                const auto cells =
                    own.meets ? visibleCells(own, plan->cellPixels(), plan->across(), plan->down(), rect)
                              : std::nullopt;
                if (cells) {
                    painter.save();
                    painter.setCompositionMode(composition);
                    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                    // Fill pixels of the last blocks lie outside the picture.
                    const RasterPlacement& p = plan->placement();
                    const QRect picture(QPoint(int(std::trunc(own.left)), int(std::trunc(own.top))),
                                        QPoint(int(std::trunc(own.left + p.pixelWidth * own.m)) - 1,
                                               int(std::trunc(own.top + p.pixelHeight * own.m)) - 1));
                    painter.setClipRect(picture.intersected(visible), Qt::IntersectClip);
                    // Keys name the plan by a number of its own.
                    const std::uint32_t id =
                        planIds_.try_emplace(path, static_cast<std::uint32_t>(planIds_.size())).first->second;
                    // Screens get one picture of the visible blocks, stretched
                    // once, unless it would be larger than its place on the
                    // screen; printers get one per block.
                    const bool whole =
                        composition == QPainter::RasterOp_SourceAndDestination && own.m * cells->t >= 1.0;
                    const int side = plan->cellPixels() / cells->t;
                    // The frame's cells in grid order: those the cache holds
                    // (its images, which stay until the frame's own are put
                    // in after drawing), and the place of the others among
                    // the cells to decode, which are drawn as they come.
                    const int columns = cells->lastColumn - cells->firstColumn + 1;
                    const std::size_t count =
                        static_cast<std::size_t>(columns) * (cells->lastRow - cells->firstRow + 1);
                    std::vector<const QImage*> images(count);
                    std::vector<std::ptrdiff_t> missingIndex(count, -1);
                    std::vector<DecodedCell> missing;
                    missing.reserve(count);
                    for (int row = cells->firstRow; row <= cells->lastRow; ++row)
                        for (int column = cells->firstColumn; column <= cells->lastColumn; ++column) {
                            const CellKey key{id, cells->t, row, column};
                            const std::size_t at = static_cast<std::size_t>(row - cells->firstRow) * columns +
                                                   (column - cells->firstColumn);
                            if (const QImage* found = cache_.find(key)) {
                                images[at] = found;
                            } else {
                                missingIndex[at] = static_cast<std::ptrdiff_t>(missing.size());
                                missing.push_back({row, column, key, QImage()});
                            }
                        }
                    std::vector<QImage> spares = cache_.takeSpares(side, missing.size());
                    for (std::size_t i = 0; i < spares.size(); ++i)
                        missing[i].image = std::move(spares[i]);
                    // Cells on a screen image are drawn by the threads that
                    // decode them, unless they are to be composed and the
                    // threads cannot AND them in by hand: then, as on other
                    // devices, the caller composes them into one picture and
                    // draws it once, or draws them one by one.
                    QRect clip;
                    std::optional<RowPainter> rows;
                    if (QImage* const screen = rowPaintable(painter, clip)) {
                        rows.emplace(*screen, clip, painter, own, *cells, images, missingIndex, missing,
                                     plan->palette(), side, whole);
                        if (whole && !rows->direct())
                            rows.reset();
                    }
                    QImage composed;
                    if (rows) {
                        rows->run(DecodeThreads::shared(), opened->files, path);
                    } else {
                        if (whole)
                            composed = QImage(columns * side, (cells->lastRow - cells->firstRow + 1) * side,
                                              QImage::Format_RGB32);
                        CellDecoder decoder(DecodeThreads::shared(), opened->files, path, cells->t, missing);
                        for (int row = cells->firstRow; row <= cells->lastRow; ++row) {
                            for (int column = cells->firstColumn; column <= cells->lastColumn; ++column) {
                                const std::size_t at =
                                    static_cast<std::size_t>(row - cells->firstRow) * columns +
                                    (column - cells->firstColumn);
                                const QImage* image =
                                    missingIndex[at] < 0
                                        ? images[at]
                                        : &decoder.image(static_cast<std::size_t>(missingIndex[at]));
                                if (whole) {
                                    const int x = (column - cells->firstColumn) * side;
                                    const int y = (row - cells->firstRow) * side;
                                    for (int line = 0; line < side; ++line)
                                        std::memcpy(composed.scanLine(y + line) + 4 * x,
                                                    image->constScanLine(line), 4 * std::size_t(side));
                                    continue;
                                }
                                const PixelRect r = cellRect(own, cells->cell, column, row);
                                painter.drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top),
                                                  *image);
                            }
                        }
                        decoder.finish();
                    }
                    for (DecodedCell& cell : missing)
                        cache_.insert(cell.key, std::move(cell.image));
                    if (whole && !rows) {
                        const PixelRect first =
                            cellRect(own, cells->cell, cells->firstColumn, cells->firstRow);
                        const PixelRect last = cellRect(own, cells->cell, cells->lastColumn, cells->lastRow);
                        painter.drawImage(
                            QRect(QPoint(first.left, first.top), QPoint(last.right - 1, last.bottom - 1)),
                            composed);
                    }
                    painter.restore();
                }
            }
        }
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(Qt::red, 1));
        painter.setBrush(Qt::NoBrush);
        const PixelRect& f = indexed.frame;
        const QPoint corners[] = {
            {f.left, f.top}, {f.right, f.top}, {f.right, f.bottom}, {f.left, f.bottom}, {f.left, f.top}};
        painter.drawPolyline(corners, 5);
        painter.restore();
    }
}

std::optional<QPointF> RasterMap::findPlan(const PlanChooser& choose) const {
    QStringList names;
    for (const std::string& name : index_.planNames())
        names << QString::fromStdString(name);
    const std::optional<QString> chosen = choose(names);
    if (!chosen)
        return std::nullopt;
    const auto centre = index_.planCentre(chosen->toStdString());
    if (!centre)
        return std::nullopt;
    return QPointF(centre->first, centre->second);
}

QString rasterFolder(const QString& profileValue) {
    const QString value = profileValue.isEmpty() ? QStringLiteral("BMP") : profileValue;
    if (QDir::isAbsolutePath(value))
        return value;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(value);
}

} // namespace pelta::raster
