#pragma once
// A scheme view's raster plans: the index of its raster folder (or the one
// converted picture it shows), drawn under the scheme with QPainter. Only the
// blocks in view are read and decoded, at the reduction the scale asks for;
// decoded blocks stay in a bounded cache so that a repaint after a pan decodes
// only the blocks that came into view.

#include "gis/raster/rasterindex.h"
#include "gis/raster/rasterlayout.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QTemporaryFile;

namespace pelta::raster {

// A decoded block: the plan (by a number the map gives it), the reduction
// and the block's place in the grid.
struct CellKey {
    std::uint32_t plan = 0;
    std::int32_t t = 0, row = 0, column = 0;
    bool operator==(const CellKey& other) const {
        return plan == other.plan && t == other.t && row == other.row && column == other.column;
    }
};

// Decoded blocks as screen-ready images, least recently used dropped first
// once their bytes pass the bound. Images dropped are kept as spares, within
// the bound, for the blocks decoded next: a frame after a clear then draws
// into memory the process already has instead of faulting in fresh pages.
// Blocks are found through one open-addressed table of entry numbers, the
// entries chained from the most recently used.
class RasterBlockCache {
public:
    explicit RasterBlockCache(std::size_t boundBytes) : bound_(boundBytes) {}
    // The block's image, valid until the next insert or clear.
    const QImage* find(const CellKey& key);
    void insert(const CellKey& key, QImage image);
    // Drops every block; their images become spares.
    void clear();
    // Gives the spares' memory back.
    void dropSpares();
    // Up to `count` spare images of `side` × `side` pixels, taken out of the
    // spares, each the only reference to its pixels.
    std::vector<QImage> takeSpares(int side, std::size_t count);
    // Bytes of the blocks' images, and of the spares.
    std::size_t bytes() const { return bytes_; }
    std::size_t spareBytes() const { return spareBytes_; }
    // The largest sum of both so far.
    std::size_t peakBytes() const { return peak_; }
    std::size_t bound() const { return bound_; }
    int decoded() const { return decoded_; }
    // Blocks held.
    std::size_t size() const { return entries_.size() - free_.size(); }

private:
    static constexpr std::int32_t kNone = -1;
    struct Entry {
        CellKey key;
        QImage image;
        std::int32_t newer = kNone, older = kNone;
    };
    // Keeps `image` as a spare when blocks and spares stay within the bound.
    void keepSpare(QImage image);
    // The table slot of `key`, or the empty slot where it would go.
    std::size_t slotOf(const CellKey& key) const;
    std::size_t home(const CellKey& key) const;
    void unlink(std::int32_t e);
    void linkNewest(std::int32_t e);
    // Takes entry e out of the table, the chain and the entries; its image
    // becomes a spare with `spare`.
    void erase(std::int32_t e, bool spare);
    void grow();

    std::size_t bound_;
    std::size_t bytes_ = 0;
    std::size_t spareBytes_ = 0;
    std::size_t peak_ = 0;
    int decoded_ = 0;
    std::vector<Entry> entries_;
    std::vector<std::int32_t> free_;  // entries not in use
    std::vector<std::int32_t> table_; // entry numbers, kNone for an empty slot
    std::int32_t newest_ = kNone, oldest_ = kNone;
    std::vector<QImage> spares_;
};

// How a plan combines with what the painter holds: AND on devices with raster
// operations, multiplication (the same picture on white) on printers and PDF.
QPainter::CompositionMode planComposition(const QPainter& painter);

// A block to decode for a frame: its place in the grid, its cache key and
// its image once decoded.
struct DecodedCell {
    int row = 0, column = 0;
    CellKey key;
    QImage image;
};

// The screen colour of each palette index; entries past the palette white.
using CellColours = std::array<QRgb, 256>;
CellColours cellColours(const std::vector<PaletteEntry>& palette);

// The image of one decoded cell with its palette (rows from the top).
QImage cellImage(const PixelBlock& cell, const std::vector<PaletteEntry>& palette);
QImage cellImage(const PixelBlock& cell, const CellColours& colours);
// The same into `image`, whose pixels are used again when it has the cell's
// size and format and shares them with no other image.
void fillCellImage(const PixelBlock& cell, const CellColours& colours, QImage& image);

class RasterMap {
public:
    static constexpr std::size_t kDefaultCacheBytes = 64u << 20;

    explicit RasterMap(std::size_t cacheBytes = kDefaultCacheBytes);
    ~RasterMap();

    // Converts the picture into a private temporary file in the user's cache
    // folder and makes it the only plan; the file goes when the plan is
    // dropped. False with the reason (the plans shown stay).
    bool loadBackgroundPicture(const QString& picturePath, QString& message);
    // Makes the block raster file `path` the only plan.
    bool open(const QString& path, QString& message);
    // Fills the index from a raster folder (see RasterIndex::load); returns a
    // line for each file skipped.
    QStringList loadIndex(const QString& folder);
    void clear();

    // Draws every plan that meets `visible` with the view's pixel ↔ world
    // mapping, ANDed onto what the painter holds. Plans that cannot be read
    // are skipped with a line in `messages`.
    void draw(QPainter& painter, const QRect& visible, const ViewMapping& view,
              QStringList* messages = nullptr);

    // "Поиск растрового плана": `choose` lets the user pick a plan among the
    // file names; its centre in world coordinates, or nothing after Cancel.
    using PlanChooser = std::function<std::optional<QString>(const QStringList& names)>;
    std::optional<QPointF> findPlan(const PlanChooser& choose) const;

    const RasterIndex& index() const { return index_; }
    const RasterBlockCache& cache() const { return cache_; }
    void clearCache() { cache_.clear(); }
    // The converted picture's temporary file, empty when none.
    QString pictureFile() const;

private:
    // A plan kept open between frames while its file stays the same: one
    // opened file for the drawing thread (0) and one for each decoding thread.
    struct OpenPlan {
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = -1, modified = -1;
        std::vector<std::unique_ptr<RasterPlan>> files;
        std::uint64_t drawn = 0; // the frame that last used it
    };

    void dropPicture();
    // The open plan of `path` for this frame, opened again when its file
    // changed; nullptr with the reason when it does not open.
    OpenPlan* openPlan(const std::string& path, std::string& error);
    void closePlans();

    RasterIndex index_;
    RasterBlockCache cache_;
    std::unique_ptr<QTemporaryFile> picture_;
    // A number for each plan path drawn, for the cache's keys; never reused.
    std::unordered_map<std::string, std::uint32_t> planIds_;
    std::unordered_map<std::string, OpenPlan> open_;
    std::uint64_t frames_ = 0;
};

// The raster folder for the profile value Settings/BMP: a relative value is
// taken inside the user's data folder, never the working directory.
QString rasterFolder(const QString& profileValue);

} // namespace pelta::raster
