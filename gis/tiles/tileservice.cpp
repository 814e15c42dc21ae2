/*
 * Holds the state behind the web map tiles and draws a view from it. drawMapTiles chooses the zoom
 * level and the visible tiles, paints those found in memory or on disk and queues the others,
 * which takeNewest hands out later. Changing state is reached through Guard, and a caller that
 * misses the lock gets an empty or neutral answer instead of an error. Longer operations take the
 * lock anew for each step, so the state may change between steps. WMS tiles get an address only
 * once setupWmsSource has stored the server's bounds.
 */
#include "gis/tiles/tileservice.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <chrono>
#include <cmath>

namespace pelta::tiles {

// Scoped lock that may fail: test it before touching the members. The mutex is not recursive, so a
// method holding a Guard must not call another method that locks; loadCachedTile and drawMapTiles
// call such methods only while holding nothing.
class TileService::Guard {
public:
    explicit Guard(std::timed_mutex& mutex)
        : mutex_(mutex), owns_(mutex.try_lock_for(std::chrono::milliseconds(1000))) {}
    ~Guard() {
        // Unlocking a mutex this thread does not own is undefined, so a timed-out guard leaves it
        // alone.
        if (owns_)
            mutex_.unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    explicit operator bool() const { return owns_; }

private:
    std::timed_mutex& mutex_;
    bool owns_;
};

// The bound is raised to at least 1, so keepDecodedTile never evicts the tile it has just added.
TileService::TileService(Settings settings)
    : cacheRoot_(std::move(settings.cacheRoot)), wmsAddress_(std::move(settings.wmsAddress)),
      hosts_(std::move(settings.hosts)), userAgent_(std::move(settings.userAgent)),
      reachability_(std::move(settings.reachability)),
      decodedBound_(std::max<std::size_t>(settings.decodedTiles, 1)) {}

QString TileService::cacheRoot() const {
    Guard guard(mutex_);
    return guard ? cacheRoot_ : QString();
}

void TileService::setCacheRoot(const QString& root) {
    Guard guard(mutex_);
    // Setting the same root again keeps the decoded tiles. The queue is left as it is, since its
    // requests hold relative paths.
    if (!guard || root == cacheRoot_)
        return;
    cacheRoot_ = root;
    // The decoded tiles are the old folder's files.
    decoded_.clear();
    decodedOrder_.clear();
}

QString TileService::wmsAddress() const {
    Guard guard(mutex_);
    return guard ? wmsAddress_ : QString();
}

void TileService::setWmsAddress(const QString& address) {
    Guard guard(mutex_);
    if (guard)
        wmsAddress_ = address;
}

// Clears only the loaded flag. The old bounds stay in use by makeTileUrl until a new set-up
// replaces them.
void TileService::resetTileSourceState() {
    Guard guard(mutex_);
    if (guard)
        wmsLoaded_ = false;
}

bool TileService::wmsCapabilitiesLoaded() const {
    Guard guard(mutex_);
    return guard && wmsLoaded_;
}

std::optional<GeoBounds> TileService::wmsBounds() const {
    Guard guard(mutex_);
    return guard ? wmsBounds_ : std::nullopt;
}

QByteArray TileService::userAgent() const {
    Guard guard(mutex_);
    return guard ? userAgent_ : QByteArray("pelta");
}

TileHosts TileService::hosts() const {
    Guard guard(mutex_);
    return guard ? hosts_ : TileHosts{};
}

void TileService::setNetworkAllowed(bool allowed) {
    Guard guard(mutex_);
    if (guard)
        networkAllowed_ = allowed;
}

// A missed lock reads as not allowed, so doubt never starts a download.
bool TileService::networkAllowed() const {
    Guard guard(mutex_);
    return guard && networkAllowed_;
}

// Builds the address and advances the server under one lock, so two threads cannot use the same
// counter value.
QString TileService::makeTileUrl(int source, int z, std::int64_t x, std::int64_t y) {
    Guard guard(mutex_);
    if (!guard)
        return {};
    const QString address =
        makeTileAddress(source, z, x, y, serverCounter_, hosts_, {wmsAddress_, wmsBounds_});
    // Runs 0, 1, 2, 0 and moves on even when the address came back empty.
    serverCounter_ = (serverCounter_ + 1) % 3;
    return address;
}

int TileService::serverCounter() const {
    Guard guard(mutex_);
    return guard ? serverCounter_ : 0;
}

QString TileService::tileCacheFile(int source, int z, std::int64_t x, std::int64_t y) const {
    return tileCacheDir(cacheRoot(), source) + tileCachePath(source, z, x, y);
}

// Queue ------------------------------------------------------------------------

bool TileService::queueTile(const TileRequest& request) {
    Guard guard(mutex_);
    if (!guard)
        return false;
    // queued_ mirrors the keys in queue_ so that this test needs no scan. Both must change
    // together, or a tile could wait twice or never be accepted again.
    if (queued_.count(request.key)) {
        // Waiting already: the redraws of a view ask for the same tiles again.
        if (request.refresh)
            for (TileRequest& waiting : queue_)
                if (waiting.key == request.key)
                    waiting.refresh = true;
        return false;
    }
    queue_.push_back(request);
    queued_.insert(request.key);
    return true;
}

void TileService::discardQueue() {
    Guard guard(mutex_);
    if (!guard)
        return;
    queue_.clear();
    queued_.clear();
}

std::optional<TileRequest> TileService::takeNewest(std::size_t* lengthBefore) {
    Guard guard(mutex_);
    if (!guard || queue_.empty())
        return std::nullopt;
    if (lengthBefore)
        *lengthBefore = queue_.size();
    // The request is moved out before the pop destroys its slot. Its key then leaves queued_, so
    // the same tile can be queued again from here on.
    TileRequest request = std::move(queue_.back());
    queue_.pop_back();
    queued_.erase(request.key);
    return request;
}

std::size_t TileService::queueLength() const {
    Guard guard(mutex_);
    return guard ? queue_.size() : 0;
}

// Decoded tiles ----------------------------------------------------------------

QImage TileService::decodedTile(const TileKey& key) const {
    // A hit also moves the tile to the front of the order, so even this const lookup changes
    // shared state and needs the lock.
    Guard guard(mutex_);
    if (!guard)
        return {};
    const auto found = decoded_.find(key);
    if (found == decoded_.end())
        return {};
    auto& order = const_cast<std::list<TileKey>&>(decodedOrder_);
    // splice relinks the node without copying it, so the iterator stored in the map entry stays
    // valid.
    order.splice(order.begin(), order, found->second.second);
    return found->second.first;
}

void TileService::keepDecodedTile(const TileKey& key, const QImage& image) {
    Guard guard(mutex_);
    if (!guard || image.isNull())
        return;
    const auto found = decoded_.find(key);
    if (found != decoded_.end()) {
        // A tile already held gets the new picture and becomes the most recent; a second list node
        // would break the one-to-one match between list and map.
        found->second.first = image;
        decodedOrder_.splice(decodedOrder_.begin(), decodedOrder_, found->second.second);
        return;
    }
    decodedOrder_.push_front(key);
    decoded_.emplace(key, std::make_pair(image, decodedOrder_.begin()));
    // Drops the least recently used tiles from the back. The map entry goes first because its key
    // is read from the list node that pop_back destroys.
    while (decoded_.size() > decodedBound_) {
        decoded_.erase(decodedOrder_.back());
        decodedOrder_.pop_back();
    }
}

void TileService::forgetDecodedTile(const TileKey& key) {
    Guard guard(mutex_);
    if (!guard)
        return;
    const auto found = decoded_.find(key);
    if (found == decoded_.end())
        return;
    // The list node goes first, while the map entry still holds the iterator to it.
    decodedOrder_.erase(found->second.second);
    decoded_.erase(found);
}

std::size_t TileService::decodedCount() const {
    Guard guard(mutex_);
    return guard ? decoded_.size() : 0;
}

// Counts pixel memory only. A 256 × 256 tile at 4 bytes per pixel adds 262144 bytes, so 256 of
// them make 64 MiB.
std::size_t TileService::decodedBytes() const {
    Guard guard(mutex_);
    std::size_t bytes = 0;
    if (guard)
        for (const auto& [key, entry] : decoded_)
            bytes += static_cast<std::size_t>(entry.first.sizeInBytes());
    return bytes;
}

QImage decodeTilePicture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A drawing is no tile: it has no pixels of its own to keep in the cache.
    if (reader.format().startsWith("svg"))
        return {};
    // The size is asked for before the pixels are decoded, so an oversized picture is refused
    // without allocating it. A side of exactly 1024 passes; a format that cannot tell its size is
    // refused.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxTilePixels || size.height() > kMaxTilePixels)
        return {};
    // A JPEG cut short still decodes, grey below the cut: it must end with its end-of-image mark.
    if (reader.format() == "jpeg" && !bytes.endsWith("\xFF\xD9"))
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    // One format for all tiles, 32 bits per pixel without transparency.
    return image.convertToFormat(QImage::Format_RGB32);
}

// Asks memory first, then reads the file and remembers the result. The file is read and decoded
// without the lock, so other threads need not wait for the disk.
QImage TileService::loadCachedTile(const TileKey& key, const QString& file) {
    QImage image = decodedTile(key);
    if (!image.isNull())
        return image;
    QFile in(file);
    if (in.size() > kMaxTileBytes || !in.open(QIODevice::ReadOnly))
        return {};
    image = decodeTilePicture(in.readAll());
    // A null picture is not kept, so a file that fails to decode is read again at the next call.
    keepDecodedTile(key, image);
    return image;
}

// Drawing --------------------------------------------------------------------

double TileService::frameZoom(const Frame& frame, int source) {
    // The factor 1e-7 turns world units into degrees. With 37 pixels per cm, divisor 196, factor 1
    // and 10000 units per pixel, log2(37 × 360 / 196 / 0.001) is about 16.05, which truncates to
    // level 16.
    return rawTileZoom(frame.pixelsPerCm, tileZoomDivisor(source),
                       frame.resolutionFactor * frame.unitsPerPixel * 1e-7);
}

TileService::FrameResult TileService::drawMapTiles(QPainter& painter, const Frame& frame, int source,
                                                   bool refresh) {
    FrameResult result;
    // Written as !(x > 0) so that a NaN scale is refused too.
    if (!isTileSource(source) || frame.width <= 0 || frame.height <= 0 || !(frame.unitsPerPixel > 0))
        return result;
    result.drawn = true;
    // World units are degrees × 1e7.
    const double degreesPerPixel = frame.resolutionFactor * frame.unitsPerPixel * 1e-7;
    result.rawZoom = frameZoom(frame, source);
    result.zoom = clampTileZoom(result.rawZoom, source);
    {
        // Released before the loop, whose helpers lock for themselves.
        Guard guard(mutex_);
        if (guard) {
            // Compared exactly: panning at one scale keeps the waiting tiles, while any change of
            // scale drops them.
            if (degreesPerPixel != lastTileScale_) {
                queue_.clear();
                queued_.clear();
            }
            lastTileScale_ = degreesPerPixel;
        }
    }
    const int z = result.zoom;
    // World y grows southwards like screen y, so the top edge is the smaller value and the row
    // span runs from top to bottom.
    const double left = frame.originX * 1e-7, top = frame.originY * 1e-7;
    const double right = (frame.originX + frame.width * frame.unitsPerPixel) * 1e-7;
    const double bottom = (frame.originY + frame.height * frame.unitsPerPixel) * 1e-7;
    const TileSpan columns = tileSpan(left, right, z), rows = tileSpan(top, bottom, z);
    // Width of one tile in degrees: 360 at zoom 0, 45 at zoom 3.
    const double span = 360.0 / std::ldexp(1.0, z);
    const QString folder = tileCacheDir(cacheRoot(), source);
    // Edges on whole pixels: neighbouring tiles meet without a gap or an overlap.
    const auto pixelX = [&](double degrees) {
        return std::floor((degrees * 1e7 - frame.originX) / frame.unitsPerPixel);
    };
    const auto pixelY = [&](double degrees) {
        return std::floor((degrees * 1e7 - frame.originY) / frame.unitsPerPixel);
    };
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (std::int64_t y = rows.first; y <= rows.last; ++y) {
        for (std::int64_t x = columns.first; x <= columns.last; ++x) {
            const TileKey key{source, z, x, y};
            const QString relative = tileCachePath(source, z, x, y);
            const QString file = folder + relative;
            // Every tile looked at takes the next server, as its address is built.
            if (makeTileUrl(source, z, x, y).isEmpty())
                continue;
            // A refresh skips both caches and queues every tile that has an address.
            if (!refresh) {
                // The decoded tiles first; the disk only on a miss.
                QImage image = decodedTile(key);
                const bool cached = !image.isNull() || QFileInfo::exists(file);
                if (image.isNull() && cached)
                    image = loadCachedTile(key, file);
                // A file that exists counts as cached even when it gives no picture, so it is not
                // queued here.
                if (cached) {
                    if (!image.isNull()) {
                        const double x0 = pixelX(tileEdgeDegrees(x, z)), y0 = pixelY(tileEdgeDegrees(y, z));
                        const QRectF target(x0, y0, pixelX(tileEdgeDegrees(x, z) + span) - x0,
                                            pixelY(tileEdgeDegrees(y, z) + span) - y0);
                        painter.drawImage(target, image);
                        ++result.tilesDrawn;
                    }
                    continue;
                }
            }
            // Counts only newly queued tiles; one already waiting returns false.
            if (queueTile({key, refresh, relative}))
                ++result.tilesQueued;
        }
    }
    painter.restore();
    return result;
}

// WMS ---------------------------------------------------------------------------

TileService::WmsSetup TileService::setupWmsSource(const Download& download) {
    if (wmsCapabilitiesLoaded())
        return {true, {}};
    const QString address = wmsAddress();
    // The messages use this form, so the user name and password never reach the screen.
    const QString shown = withoutCredentials(address);
    if (address.trimmed().isEmpty())
        return {false, QStringLiteral("Адрес сервера WMS не задан (Сервис - Настройка)")};
    const QString folder = tileCacheDir(cacheRoot(), kWms);
    const QString file = folder + wmsCacheName(address) + QStringLiteral(".xml");
    QByteArray document;
    bool fresh = false;
    QFile cached(file);
    if (cached.open(QIODevice::ReadOnly)) {
        document = cached.readAll();
    } else {
        // An empty download function counts as a server that did not answer.
        const std::optional<QByteArray> fetched =
            download ? download(wmsCapabilitiesAddress(address)) : std::nullopt;
        if (!fetched)
            return {false, QStringLiteral("Сервер WMS %1 не ответил").arg(shown)};
        document = *fetched;
        fresh = true;
    }
    const CapabilitiesBounds read = readCapabilitiesBounds(document);
    if (!read.bounds)
        return {false, read.error};
    // Stored only after the bounds were read successfully, so a faulty reply is not cached.
    // QSaveFile replaces the file on commit, so a broken write leaves no half document; a failed
    // write does not fail the set-up.
    if (fresh) {
        QDir().mkpath(folder);
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(document);
            out.commit();
        }
    }
    // Locked only now, so a slow download does not block the views. Bounds and flag are set
    // together, so a loaded flag comes with its bounds.
    Guard guard(mutex_);
    if (!guard)
        return {false, QStringLiteral("Состояние интернет карт занято")};
    wmsBounds_ = read.bounds;
    wmsLoaded_ = true;
    return {true, {}};
}

} // namespace pelta::tiles
