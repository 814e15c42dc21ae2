// The tile grid against PROJ's EPSG:4326 → EPSG:3857 transform, scaled to the
// tiles: 2^z tiles over the 2πR square, rows from its northern edge.

#include <gtest/gtest.h>
#include <proj.h>

#include <QRegularExpression>
#include <cmath>
#include <memory>

#include "gis/core/mercator.h"
#include "gis/tiles/tilemath.h"
#include "gis/tiles/tilesources.h"

namespace {

using namespace pelta::tiles;

struct Proj {
    Proj() {
        context = proj_context_create();
        // Longitude, latitude in whatever the authority says: normalised for GIS order.
        PJ* raw = proj_create_crs_to_crs(context, "EPSG:4326", "EPSG:3857", nullptr);
        transform = proj_normalize_for_visualization(context, raw);
        proj_destroy(raw);
    }
    ~Proj() {
        proj_destroy(transform);
        proj_context_destroy(context);
    }
    // Metres of a longitude and latitude.
    PJ_XY forward(double longitude, double latitude) const {
        return proj_trans(transform, PJ_FWD, proj_coord(longitude, latitude, 0, 0)).xy;
    }
    // Longitude and latitude of metres.
    PJ_XY inverse(double x, double y) const {
        return proj_trans(transform, PJ_INV, proj_coord(x, y, 0, 0)).xy;
    }
    PJ_CONTEXT* context = nullptr;
    PJ* transform = nullptr;
};

constexpr double kHalf = 20037508.342789244; // πR of the sphere EPSG:3857 uses

TEST(TileGridAgainstProj, TileAndPixelOfPoints) {
    Proj proj;
    ASSERT_TRUE(proj.transform);
    struct Case {
        double longitude, latitude;
        int z;
    } cases[] = {
        {-180.0, 0.0, 3},         {180.0, 0.0, 3},       {37.6173, 55.7558, 10}, {-73.9857, 40.7484, 12},
        {0.0, 85.05, 5},          {0.0, -85.05, 5},      {179.99, -85.0, 4},     {10.0, 86.0, 2},
        {151.2093, -33.8688, 18}, {-0.0001, 0.0001, 21}, {30.5234, 50.4501, 1},
    };
    for (const Case& c : cases) {
        const PJ_XY metres = proj.forward(c.longitude, c.latitude);
        const double tiles = std::ldexp(1.0, c.z);
        const double column = (metres.x + kHalf) / (2 * kHalf) * tiles;
        const double row = (kHalf - metres.y) / (2 * kHalf) * tiles;
        const TilePosition ours = tileAt(c.longitude, c.latitude, c.z);
        SCOPED_TRACE(testing::Message() << c.longitude << ", " << c.latitude << " at " << c.z);
        EXPECT_EQ(ours.x, static_cast<std::int64_t>(std::floor(column)));
        EXPECT_EQ(ours.y, static_cast<std::int64_t>(std::floor(row)));
        EXPECT_NEAR(ours.pixelX, (column - std::floor(column)) * 256, 1e-4);
        EXPECT_NEAR(ours.pixelY, (row - std::floor(row)) * 256, 1e-4);
    }
    // The cases reach the edges of the grid: beyond it, its last tile, a negative row.
    EXPECT_EQ(tileAt(180.0, 0.0, 3).x, 8);
    EXPECT_EQ(tileAt(179.99, -85.0, 4).x, 15);
    EXPECT_EQ(tileAt(179.99, -85.0, 4).y, 15);
    EXPECT_EQ(tileAt(10.0, 86.0, 2).y, -1);
}

TEST(TileGridAgainstProj, EdgeLatitudesAndGetMapBox) {
    Proj proj;
    for (int z : {1, 4, 9, 15}) {
        const std::int64_t tiles = std::int64_t{1} << z;
        for (std::int64_t y : {std::int64_t{0}, tiles / 3, tiles - 1}) {
            const std::int64_t x = (tiles * 2) / 5;
            const GeoBounds ours = tileGeoBounds(x, y, z);
            // The tile's corners in metres, back through PROJ.
            const double west = -kHalf + 2 * kHalf * x / tiles, east = west + 2 * kHalf / tiles;
            const double north = kHalf - 2 * kHalf * y / tiles, south = north - 2 * kHalf / tiles;
            const PJ_XY nw = proj.inverse(west, north), se = proj.inverse(east, south);
            SCOPED_TRACE(testing::Message() << "z " << z << " y " << y);
            EXPECT_NEAR(ours.north, nw.y, 1e-9);
            EXPECT_NEAR(ours.south, se.y, 1e-9);
            EXPECT_NEAR(ours.west, nw.x, 1e-9);
            EXPECT_NEAR(ours.east, se.x, 1e-9);
            EXPECT_NEAR(pelta::gis::mercatorLatitude(-tileEdgeDegrees(y, z)), nw.y, 1e-9);

            // The GetMap box: latitude first, as WMS 1.3.0 with EPSG:4326 asks.
            WmsState wms{QStringLiteral("http://wms.example/service"), GeoBounds{-180, 180, -90, 90}};
            const QString address = makeTileAddress(kWms, z, x, y, 0, {}, wms);
            const QRegularExpressionMatch box =
                QRegularExpression(QStringLiteral("bbox=([-0-9.]+),([-0-9.]+),([-0-9.]+),([-0-9.]+)&"))
                    .match(address);
            ASSERT_TRUE(box.hasMatch()) << address.toStdString();
            EXPECT_NEAR(box.captured(1).toDouble(), se.y, 1e-6);
            EXPECT_NEAR(box.captured(2).toDouble(), nw.x, 1e-6);
            EXPECT_NEAR(box.captured(3).toDouble(), nw.y, 1e-6);
            EXPECT_NEAR(box.captured(4).toDouble(), se.x, 1e-6);
        }
    }
}

} // namespace
