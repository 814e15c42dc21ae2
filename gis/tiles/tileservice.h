#pragma once
// The shared state of the web map tiles: the WMS server and its area, the
// server rotation, the cache root, the queue of missing tiles (newest taken
// first) and the decoded tiles kept in memory. One object for the whole
// program, used by the views on the GUI thread and by their fetchers on
// theirs; every member is guarded by one mutex, and no wait on it lasts
// longer than a second.

#include <QImage>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

#include "gis/tiles/tilesources.h"

class QPainter;

namespace pelta::tiles {

struct TileKey {
    int source = 0, z = 0;
    std::int64_t x = 0, y = 0;
    auto operator<=>(const TileKey&) const = default;
};

// One missing tile.
struct TileRequest {
    TileKey key;
    bool refresh = false; // download even when cached (Ctrl+F5)
    QString relativePath; // tileCachePath of the tile
};

// Whether the machine has a network connection.
class NetworkReachability {
public:
    virtual ~NetworkReachability() = default;
    virtual bool online() const = 0;
};

// A decoded tile is at most this big; larger pictures are dropped.
inline constexpr int kMaxTilePixels = 1024;
// A downloaded tile is at most this many bytes.
inline constexpr qint64 kMaxTileBytes = 1024 * 1024;

class TileService {
public:
    struct Settings {
        QString cacheRoot;
        QString wmsAddress;
        TileHosts hosts;
        QByteArray userAgent = "pelta";
        std::size_t decodedTiles = 256; // bound of the in-memory cache
        // The connection the fetchers ask about; null: always online.
        std::shared_ptr<NetworkReachability> reachability;
    };
    explicit TileService(Settings settings);
    TileService(const TileService&) = delete;
    TileService& operator=(const TileService&) = delete;

    QString cacheRoot() const;
    void setCacheRoot(const QString& root);
    QString wmsAddress() const;
    void setWmsAddress(const QString& address);
    // The next WMS set-up reads the capabilities again.
    void resetTileSourceState();
    bool wmsCapabilitiesLoaded() const;
    std::optional<GeoBounds> wmsBounds() const;
    QByteArray userAgent() const;
    TileHosts hosts() const;
    std::shared_ptr<NetworkReachability> reachability() const { return reachability_; }
    // The user allowed the internet connection: until then the fetchers download nothing.
    void setNetworkAllowed(bool allowed);
    bool networkAllowed() const;

    // The address of a tile; the server counter moves on after every address.
    QString makeTileUrl(int source, int z, std::int64_t x, std::int64_t y);
    int serverCounter() const;
    // The cache file of a tile.
    QString tileCacheFile(int source, int z, std::int64_t x, std::int64_t y) const;

    // Queue ------------------------------------------------------------------
    // Appends a request; false when it is already waiting (a refresh marks it)
    // or the queue could not be taken in time.
    bool queueTile(const TileRequest& request);
    void discardQueue();
    // The newest request and the queue length before it was taken.
    std::optional<TileRequest> takeNewest(std::size_t* lengthBefore = nullptr);
    std::size_t queueLength() const;

    // Decoded tiles ----------------------------------------------------------
    QImage decodedTile(const TileKey& key) const;
    void keepDecodedTile(const TileKey& key, const QImage& image);
    void forgetDecodedTile(const TileKey& key);
    std::size_t decodedCount() const;
    std::size_t decodedBound() const { return decodedBound_; }
    std::size_t decodedBytes() const;

    // Drawing ----------------------------------------------------------------
    // A view's frame: the world point at pixel (0, 0), world units per pixel,
    // the size, and the device's resolution (screen pixels per world unit at
    // 1:1, and pixels per centimetre).
    struct Frame {
        double originX = 0, originY = 0, unitsPerPixel = 1;
        int width = 0, height = 0;
        double resolutionFactor = 1;
        int pixelsPerCm = 37;
    };
    struct FrameResult {
        bool drawn = false; // the source has tiles
        double rawZoom = 0; // the zoom before clamping: the fetcher's skip limit
        int zoom = 0;       // the level drawn
        int tilesDrawn = 0, tilesQueued = 0;
    };
    // Draws the cached tiles of the visible area of the frame and queues the
    // missing ones (all of them with `refresh`); a frame at another scale than
    // the last one first empties the queue.
    FrameResult drawMapTiles(QPainter& painter, const Frame& frame, int source, bool refresh);
    // The zoom of a frame for a source, before and after clamping.
    static double frameZoom(const Frame& frame, int source);

    // WMS --------------------------------------------------------------------
    // Fetches an address's bytes, or nothing (on the calling thread).
    using Download = std::function<std::optional<QByteArray>(const QString& address)>;
    struct WmsSetup {
        bool ok = false;
        QString message; // why not, without credentials
    };
    // Reads the server's area from its capabilities, cached as cache name +
    // ".xml" in the WMS cache folder (downloaded when missing); the previous
    // bounds stay when it fails. Loaded once until resetTileSourceState.
    WmsSetup setupWmsSource(const Download& download);

private:
    // Locks with the one-second bound; false when the lock was not had in time.
    class Guard;
    QImage loadCachedTile(const TileKey& key, const QString& file);

    mutable std::timed_mutex mutex_;
    QString cacheRoot_;
    QString wmsAddress_;
    TileHosts hosts_;
    QByteArray userAgent_;
    std::shared_ptr<NetworkReachability> reachability_;
    bool networkAllowed_ = true;
    bool wmsLoaded_ = false;
    std::optional<GeoBounds> wmsBounds_;
    int serverCounter_ = 0;
    double lastTileScale_ = 1.0;
    std::deque<TileRequest> queue_;
    std::set<TileKey> queued_;
    std::size_t decodedBound_;
    std::list<TileKey> decodedOrder_; // most recent first
    std::map<TileKey, std::pair<QImage, std::list<TileKey>::iterator>> decoded_;
};

// Reads a raster picture no larger than kMaxTilePixels on a side; null
// otherwise (an SVG drawing among them).
QImage decodeTilePicture(const QByteArray& bytes);

} // namespace pelta::tiles
