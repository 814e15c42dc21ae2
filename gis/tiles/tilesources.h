#pragma once
// The sources of web map tiles, their download addresses and their places in
// the tile cache. A source is named by the command id of its menu item.

#include <QString>
#include <map>
#include <optional>
#include <string>

#include "gis/tiles/tilemath.h"

namespace pelta::tiles {

inline constexpr int kNoMap = 14125;
inline constexpr int kGoogleMap = 14126;
inline constexpr int kGoogleSatellite = 14127;
inline constexpr int kYandexMap = 14128;
inline constexpr int kYandexSatellite = 14129;
inline constexpr int kYandexPeopleMap = 14130;
inline constexpr int kWms = 14131;
inline constexpr int kVisicomMap = 14157;
inline constexpr int kOpenStreetMap = 14158;

bool isTileSource(int source);
bool isJpegTileSource(int source);
// "GOOGLE_MAP", ..., "WMS_MAP"; "path1" for an id that is no tile source.
QString tileCacheKey(int source);

// The host of each tile service (scheme and host, "{s}" where the server
// number or letter goes), by cache key. Read from the shipped defaults and
// the profile; the code holds none.
struct TileHosts {
    std::map<QString, QString> byKey;
    // "KEY=template" lines; blank lines and lines starting with "#" are skipped.
    static TileHosts parse(const QString& text);
    QString of(int source) const;
};

// The WMS server and the area its capabilities name.
struct WmsState {
    QString address;                 // base address, as the user entered it
    std::optional<GeoBounds> bounds; // none until the set-up read them
};

// The download address of tile (z, x, y) of `source` on server `server`
// (0..2), or empty: no tile source, no host, a WMS tile outside the bounds.
QString makeTileAddress(int source, int z, std::int64_t x, std::int64_t y, int server, const TileHosts& hosts,
                        const WmsState& wms);

// "z/x/y.png" ("…jpg" for the JPEG sources), relative to the source's cache folder.
QString tileCachePath(int source, int z, std::int64_t x, std::int64_t y);
// root + "/Orvest/ortan/map/" + cache key + "/".
QString tileCacheDir(const QString& root, int source);

// The address with its user name and password taken out.
QString withoutCredentials(const QString& address);
// The file name of a WMS server's capabilities cache: the address without
// credentials, "/arcgis", "/services", "/MapServer", "/WmsServer", "http://"
// and "https://", its ":", "/", "\" and "." made "_".
QString wmsCacheName(const QString& address);
// "<address>?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities".
QString wmsCapabilitiesAddress(const QString& address);

// The bounds of a WMS capabilities document: the second
// "EX_GeographicBoundingBox" (the first when there is one); an error text when
// the document has a DTD, is not well formed or has no box.
struct CapabilitiesBounds {
    std::optional<GeoBounds> bounds;
    QString error;
};
CapabilitiesBounds readCapabilitiesBounds(const QByteArray& document);

// The centre of WMS bounds in the scheme's world.
struct WorldPoint {
    double x = 0, y = 0;
};
WorldPoint mapCentreOfBounds(const GeoBounds& bounds);

} // namespace pelta::tiles
