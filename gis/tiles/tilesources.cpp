/*
 * Turns a tile source and position into a download address and a cache path, and reads the area of
 * a WMS server from its capabilities document. The functions keep no state: the caller passes in
 * the server number, the hosts and the WMS state. tileCacheKey ties the parts together, since the
 * same key finds a source's host and names its cache folder. For WMS, the bounds from
 * readCapabilitiesBounds must be in WmsState before makeTileAddress gives any address.
 */
#include "gis/tiles/tilesources.h"

#include <cmath>

#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "gis/core/mercator.h"

namespace pelta::tiles {

bool isTileSource(int source) {
    // The range test relies on the ids 14126 to 14131 being consecutive. kNoMap, 14125, falls just
    // below it, and an id outside the range needs its own test here.
    return (source >= kGoogleMap && source <= kWms) || source == kVisicomMap || source == kOpenStreetMap;
}

// Decides the file ending in tileCachePath, so moving a source to the other group makes its cached
// files unfindable.
bool isJpegTileSource(int source) {
    return source == kGoogleSatellite || source == kYandexSatellite || source == kWms;
}

// Changing a key cuts a source off from both its configured host and its cached tiles.
QString tileCacheKey(int source) {
    switch (source) {
    case kGoogleMap:
        return QStringLiteral("GOOGLE_MAP");
    case kGoogleSatellite:
        return QStringLiteral("GOOGLE_SAT");
    case kYandexMap:
        return QStringLiteral("YANDEX_MAP");
    case kYandexSatellite:
        return QStringLiteral("YANDEX_SAT");
    case kYandexPeopleMap:
        return QStringLiteral("YANDEX_PMAP");
    case kWms:
        return QStringLiteral("WMS_MAP");
    case kVisicomMap:
        return QStringLiteral("VISICOM_MAP");
    case kOpenStreetMap:
        return QStringLiteral("OPENSTREETMAP");
    default:
        return QStringLiteral("path1");
    }
}

TileHosts TileHosts::parse(const QString& text) {
    TileHosts hosts;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return of Windows line ends.
        const QString line = raw.trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line without "=" (index −1) or without a key before it (index 0) is skipped.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        // Split at the first "=", so the value may contain more of them: "A=b=c" stores "b=c"
        // under "A". A later line with the same key replaces the earlier one.
        hosts.byKey[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return hosts;
}

QString TileHosts::of(int source) const {
    const auto found = byKey.find(tileCacheKey(source));
    return found == byKey.end() ? QString() : found->second;
}

namespace {

// The server's mark in the host: Google 0..2, Yandex and Visicom 1..3, OpenStreetMap a..c.
QString serverMark(int source, int server) {
    // Indexes the three letters directly, so the server must be 0..2; makeTileAddress sees to
    // that.
    if (source == kOpenStreetMap)
        return QString(QLatin1Char("abc"[server]));
    if (source == kGoogleMap || source == kGoogleSatellite)
        return QString::number(server);
    return QString::number(server + 1);
}

QString number(std::int64_t value) {
    return QString::number(value);
}

} // namespace

QString makeTileAddress(int source, int z, std::int64_t x, std::int64_t y, int server, const TileHosts& hosts,
                        const WmsState& wms) {
    if (!isTileSource(source))
        return {};
    // Brings any number into 0..2, negative ones included: −1 gives (−1 + 3) % 3 = 2.
    server = ((server % 3) + 3) % 3;
    if (source == kWms) {
        if (wms.address.isEmpty() || !wms.bounds)
            return {};
        // At zoom 1, tile x = 1, y = 0 has south 0, west 0, north about 85.0511 and east 180, and
        // the box is written in that order.
        const GeoBounds tile = tileGeoBounds(x, y, z);
        const GeoBounds& area = *wms.bounds;
        // Tiles that only touch the area still count. The negated form also refuses a tile when a
        // comparison meets NaN.
        if (!(tile.east >= area.west && tile.west <= area.east && tile.north >= area.south &&
              tile.south <= area.north))
            return {};
        // WMS 1.3.0 with EPSG:4326 takes latitude first.
        return QString::asprintf("%s?request=GetMap&service=WMS&version=1.3.0&layers=1&styles=default"
                                 "&crs=EPSG:4326&bbox=%lf,%lf,%lf,%lf&width=256&height=256&format=image/jpeg",
                                 wms.address.toUtf8().constData(), tile.south, tile.west, tile.north,
                                 tile.east);
    }
    QString host = hosts.of(source);
    if (host.isEmpty())
        return {};
    // A template without "{s}" stays as it is, and all requests go to the one host.
    host.replace(QStringLiteral("{s}"), serverMark(source, server));
    const QString xs = number(x), ys = number(y), zs = number(z);
    switch (source) {
    case kGoogleMap:
    case kGoogleSatellite:
        // arg applies to the literal alone, not to the host in front of it, so a percent sign in a
        // configured host is not taken for a placeholder.
        return host + QStringLiteral("/vt/lyrs=%1@156000000&hl=ru&x=%2&y=%3&z=%4&s=G")
                          .arg(source == kGoogleMap ? QStringLiteral("m") : QStringLiteral("s"), xs, ys, zs);
    case kYandexMap:
    case kYandexSatellite:
    case kYandexPeopleMap: {
        const char* layer = source == kYandexMap ? "map" : source == kYandexSatellite ? "sat" : "pmap";
        return host + QStringLiteral("/tiles?l=%1&x=%2&y=%3&z=%4").arg(QLatin1String(layer), xs, ys, zs);
    }
    case kVisicomMap: {
        // A TMS service: rows counted from the south.
        const std::int64_t row = (std::int64_t{1} << z) - 1 - y;
        // At zoom 3, y = 2 becomes row 8 − 1 − 2 = 5.
        return host + QStringLiteral("/2.0.0/planet3/base/%1/%2/%3.png").arg(zs, xs, number(row));
    }
    case kOpenStreetMap:
        return host + QStringLiteral("/%1/%2/%3.png").arg(zs, xs, ys);
    default:
        return {};
    }
}

// Satellite tile x = 17, y = 10 at zoom 5 gives "5/17/10.jpg".
QString tileCachePath(int source, int z, std::int64_t x, std::int64_t y) {
    return QStringLiteral("%1/%2/%3.%4")
        .arg(QString::number(z), number(x), number(y),
             isJpegTileSource(source) ? QStringLiteral("jpg") : QStringLiteral("png"));
}

QString tileCacheDir(const QString& root, int source) {
    return root + QStringLiteral("/Orvest/ortan/map/") + tileCacheKey(source) + QLatin1Char('/');
}

QString withoutCredentials(const QString& address) {
    const qsizetype schemeEnd = address.indexOf(QStringLiteral("://"));
    const qsizetype hostStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    // The host part ends at the first slash after the scheme, so an "@" further along the path is
    // not mistaken for the end of a password.
    qsizetype hostEnd = address.indexOf(QLatin1Char('/'), hostStart);
    if (hostEnd < 0)
        hostEnd = address.size();
    // Searches backwards from the end of the host part, because a password may itself contain "@":
    // "a@b@host/x" gives "host/x". No match gives −1, which is below any hostStart.
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'), hostEnd - 1);
    if (at < hostStart)
        return address;
    return address.left(hostStart) + address.mid(at + 1);
}

QString wmsCacheName(const QString& address) {
    QString name = withoutCredentials(address);
    // These parts contain ":" and "/", so they must go before those characters become "_". For
    // example, ":8080/arcgis/services/roads" ends as "_8080_roads".
    for (const char* part : {"/arcgis", "/services", "/MapServer", "/WmsServer", "http://", "https://"})
        name.remove(QLatin1String(part), Qt::CaseSensitive);
    for (const QChar c : {QLatin1Char(':'), QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char('.')})
        name.replace(c, QLatin1Char('_'));
    return name;
}

QString wmsCapabilitiesAddress(const QString& address) {
    return address + QStringLiteral("?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities");
}

namespace {

// A decimal number from the start of a text, leading blanks skipped; 0 when
// none, NaN for one too large for a double.
double leadingNumber(const QString& text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    // from_chars ignores the locale, so the decimal sign is always a point, but it does not accept
    // a leading plus; that is stepped over here. "+12.5" gives 12.5, "12abc" gives 12.
    const char* begin = bytes.constData();
    if (*begin == '+')
        ++begin;
    double value = 0;
    if (std::from_chars(begin, bytes.constData() + bytes.size(), value).ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

} // namespace

CapabilitiesBounds readCapabilitiesBounds(const QByteArray& document) {
    QXmlStreamReader reader(document);
    std::vector<std::vector<double>> boxes;
    // depth counts the open elements; boxDepth is the depth of the box being read, or −1 outside
    // one.
    int boxDepth = -1, depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Returns before any element is read, so entities declared in a DTD are never expanded.
        if (token == QXmlStreamReader::DTD)
            return {std::nullopt, QStringLiteral("Документ возможностей сервера WMS содержит DTD")};
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // A box nested inside an open one does not start a new entry.
            if (reader.name() == QLatin1String("EX_GeographicBoundingBox") && boxDepth < 0) {
                boxes.emplace_back();
                boxDepth = depth;
            } else if (boxDepth >= 0 && boxes.back().size() < 5) {
                boxes.back().push_back(
                    leadingNumber(reader.readElementText(QXmlStreamReader::IncludeChildElements)));
                // readElementText has already consumed the child's end tag, so the loop will not
                // see it and the count is taken back here.
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Matches only the end of the box itself, since its children lie deeper.
            if (depth == boxDepth)
                boxDepth = -1;
            --depth;
        }
    }
    // Checked before the boxes are used, so a document cut off halfway gives an error even if it
    // had complete boxes.
    if (reader.hasError())
        return {std::nullopt,
                QStringLiteral("Документ возможностей сервера WMS не читается: ") + reader.errorString()};
    if (boxes.empty())
        return {std::nullopt,
                QStringLiteral("В документе возможностей сервера WMS нет EX_GeographicBoundingBox")};
    std::vector<double> values = boxes.size() > 1 ? boxes[1] : boxes[0];
    // Missing values become 0 and a fifth is dropped.
    values.resize(4, 0.0);
    // Values go by position, not by element name: west, east, south, north, the order WMS 1.3.0
    // prescribes.
    const GeoBounds bounds{values[0], values[1], values[2], values[3]};
    // "nan", "inf" and numbers off the globe are no area of a server.
    const auto within = [](double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; };
    // The limits themselves are allowed, so a server covering the whole globe passes.
    if (!within(bounds.west, 180) || !within(bounds.east, 180) || !within(bounds.south, 90) ||
        !within(bounds.north, 90))
        return {std::nullopt,
                QStringLiteral("Границы в документе возможностей сервера WMS вне земного шара: %1 %2 "
                               "%3 %4")
                    .arg(bounds.west)
                    .arg(bounds.east)
                    .arg(bounds.south)
                    .arg(bounds.north)};
    return {bounds, {}};
}

WorldPoint mapCentreOfBounds(const GeoBounds& bounds) {
    // Half the sum times 1e7: west 30 and east 40 give 70 × 5000000 = 350000000, which is 35°. For
    // y the mean latitude is taken first and then projected, so it is not the middle between the
    // projected edges; the minus sign is there because world y grows southwards.
    return {(bounds.east + bounds.west) * 5000000.0,
            gis::mercatorOrdinate((bounds.north + bounds.south) * 0.5) * -10000000.0};
}

} // namespace pelta::tiles
