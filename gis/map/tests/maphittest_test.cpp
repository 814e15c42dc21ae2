// Hit tests, the vertex snap, routing along map lines and the attribute
// search of the digital map, on small plain maps whose geometry is worked out
// by hand, and on random maps against the object-by-object scan.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "gis/map/digitalmap.h"
#include "gis/map/mapobjectindex.h"
#include "platform/dao/database.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"

namespace pelta::gismap {
namespace {

namespace fs = std::filesystem;
using dbaccess::MapPoint;

using Points = std::vector<std::pair<double, double>>;

// A layer of the test map: objects as scheme points (y down).
struct Layer {
    // Used three ways by load(): as the table's name, as the quoted title on the layer's ".ki2"
    // line, and as the stem of the default NAME values, so it must be unique within one map.
    std::string name;
    int kind;
    std::vector<Points> objects;
    // Written after the kind on the ".ki2" line. It settles ties between layers: of two lines
    // equally far from the point, the one in the layer with the larger number is found.
    int priority = 0;
    std::vector<std::string> names = {}; // NAME of each object; empty: "<layer><n>"
};

// COORD text (map orientation, y up) of scheme points; a break marker stays as it is.
std::string coordText(const Points& points) {
    // Coordinates are rounded to whole numbers and y changes sign, so the scheme point (900, 1010)
    // becomes "900 -1010 ". Only x is compared with the marker, so a break has to carry it there.
    std::string text;
    for (const auto& [x, y] : points)
        text += x == dbaccess::kBreakMarker ? "2147483647 2147483647 " : text::formatC("%.0f %.0f ", x, -y);
    return text;
}

// Put between two points of an object, it ends one part and begins the next, so no segment joins
// the points on either side.
const std::pair<double, double> kBreak{dbaccess::kBreakMarker, dbaccess::kBreakMarker};

// Every test works in a directory of its own, named after the process and the test, so tests
// running at the same time do not overwrite each other's "map.mdb".
class MapHitTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("gis_maphit_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier run under the same process number would still hold its
        // map, so it goes before the new one is made.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A plain map of COORD layers with extent columns and its ".ki2", loaded.
    void load(CDigitalMap& map, const std::vector<Layer>& layers) {
        // The file name is fixed, so a test that loads more than one map has to empty the
        // directory in between, as the loop over the hit cases does.
        const fs::path path = dir / "map.mdb";
        dao::Database::createDatabase(path.string());
        dao::Database db;
        db.open(path.string());
        std::string ki2 = "WIN32\n";
        for (const Layer& layer : layers) {
            dao::TableDef t(layer.name);
            t.addField(dao::FieldDef::counter("ID"));
            t.addField(dao::FieldDef::memo("COORD"));
            for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
                t.addField(c, dao::DataType::Long);
            t.addField(dao::FieldDef::text("NAME", 50));
            t.addIndex(dao::IndexDef::primaryKey("ID"));
            db.createTable(t);
            // One transaction covers all the rows of a layer; the commit has to come after the
            // last insert and before the database is closed.
            dao::DatabaseTransaction transaction(db);
            for (std::size_t i = 0; i < layer.objects.size(); ++i) {
                // The bounds start inside out, so the first real point sets all four of them. They
                // are kept in map orientation, like the COORD text, which is why y is negated
                // below.
                double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
                for (const auto& [x, y] : layer.objects[i]) {
                    // A marker counted as a point would stretch the extent out to the marker's own
                    // huge value.
                    if (x == dbaccess::kBreakMarker)
                        continue;
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, -y), y1 = std::max(y1, -y);
                }
                // An object without a name of its own gets the layer's name and its number from 1,
                // for example "Линии1"; the number agrees with the ID that the counter gives in
                // insertion order.
                const std::string name =
                    i < layer.names.size() ? layer.names[i] : layer.name + std::to_string(i + 1);
                // The extent columns hold whole numbers, so the low sides are rounded down and the
                // high sides up; a fractional point then still lies within its object's extent.
                // The table name has to be part of the statement, while the values go in as
                // parameters.
                db.execute(
                    "INSERT INTO [" + layer.name +
                        "] ([COORD], [EMinX], [EMinY], [EMaxX], [EMaxY], [NAME]) VALUES (?, ?, ?, ?, ?, ?)",
                    {dao::Variant(coordText(layer.objects[i])), static_cast<int>(std::floor(x0)),
                     static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)),
                     static_cast<int>(std::ceil(y1)), dao::Variant(name)});
            }
            transaction.commit();
            // The line carries the kind, the priority and the table's name, and names the NAME
            // column as well. Its fields are positional, so a value left out would shift those
            // after it.
            ki2 += text::formatC("*,%d,%d,0,16777215,0,0,0,\"%s\",\"\",\"NAME\",0\n", layer.kind,
                                 layer.priority, layer.name.c_str());
        }
        // The database is closed before LoadMap opens the same file.
        db.close();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before LoadMap reads it. The Cyrillic layer names are converted to code page
        // 1251.
        std::ofstream(dir / "map.ki2", std::ios::binary) << text::fromUtf8(text::CodePage::Cp1251, ki2);
        // A fatal assertion here leaves only load(); the calling test goes on with a map that was
        // not loaded, so its later failures may merely follow from this one.
        ASSERT_TRUE(map.LoadMap(path.string())) << map.lastError();
    }

    fs::path dir;
};

// A square area from (x, y) of side `side`, closed.
Points square(double x, double y, double side) {
    // The first corner is repeated at the end to close the outline. With y down, (x, y) is the top
    // left corner: square(0, 100, 1000) covers y from 100 to 1100.
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

struct HitCase {
    const char* what;
    std::vector<Layer> layers;
    double x, y, tolerance;
    // Passed to FindObjectAt as it is. In the cases below 3 also accepts a point inside an area, 2
    // accepts lines and area outlines, and 6 accepts lines but not the outlines.
    int type;
    std::string layer; // expected layer; empty: nothing found
    // Left at 0 in the cases that expect nothing, which is also what the search returns then.
    std::int32_t id = 0;
};

TEST_F(MapHitTest, FindObjectAtByScanOrderAndTolerance) {
    const std::vector<HitCase> cases = {
        {"a point 0.4 tolerance away wins over a line 0.1 away",
         {{"Линии", 2, {{{900, 1010}, {1100, 1010}}}}, {"Точки", 1, {{{1040, 1000}}}}},
         1000,
         1000,
         100,
         2,
         "Точки",
         1},
        {"a point 1.5 tolerance away leaves the line",
         {{"Линии", 2, {{{900, 1010}, {1100, 1010}}}}, {"Точки", 1, {{{1150, 1000}}}}},
         1000,
         1000,
         100,
         2,
         "Линии",
         1},
        {"type 3: inside an area far from its outline",
         {{"Кварталы", 3, {square(0, 0, 10000)}}},
         5000,
         5000,
         100,
         3,
         "Кварталы",
         1},
        {"type 2: the same point finds nothing",
         {{"Кварталы", 3, {square(0, 0, 10000)}}},
         5000,
         5000,
         100,
         2,
         ""},
        {"type 2: the area outline 10 away counts as a line before a line 50 away",
         {{"Кварталы", 3, {square(0, 0, 10000)}}, {"Линии", 2, {{{50, 4000}, {50, 6000}}}}},
         0 + 10,
         5000,
         100,
         2,
         "Кварталы",
         1},
        {"type 6: no area outline as a line, so the line 40 away ends the scan",
         {{"Кварталы", 3, {square(0, 0, 10000)}}, {"Линии", 2, {{{50, 4000}, {50, 6000}}}}},
         10,
         5000,
         100,
         6,
         "Линии",
         1},
        {"two lines at one distance: the first in index order",
         {{"Линии", 2, {{{0, 10}, {100, 10}}, {{0, -10}, {100, -10}}}}},
         50,
         0,
         100,
         2,
         "Линии",
         1},
        {"two layers at one distance: the higher priority first",
         {{"А_линии", 2, {{{0, 10}, {100, 10}}}, 1}, {"Б_линии", 2, {{{0, -10}, {100, -10}}}, 5}},
         50,
         0,
         100,
         2,
         "Б_линии",
         1},
        {"two layers at one priority and distance: classifier order",
         {{"Б_линии", 2, {{{0, -10}, {100, -10}}}}, {"А_линии", 2, {{{0, 10}, {100, 10}}}}},
         50,
         0,
         100,
         2,
         "А_линии",
         1},
        {"nothing within the tolerance", {{"Точки", 1, {{{1000, 1000}}}}}, 0, 0, 100, 2, ""},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // load() creates the same "map.mdb" for each case, so the previous case's files have to go
        // first.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A new map for each case, so that no current layer or object is carried over from the
        // case before.
        CDigitalMap map;
        load(map, c.layers);
        std::string layer;
        const std::int32_t id = map.FindObjectAt(c.x, c.y, 0, c.tolerance, c.type, layer);
        EXPECT_EQ(id, c.layer.empty() ? 0 : c.id);
        // When nothing is expected, only the zero id is checked; what the search leaves in the
        // layer name is not part of the test.
        if (!c.layer.empty()) {
            EXPECT_EQ(layer, c.layer);
            ASSERT_NE(map.currentLayer(), nullptr);
            // A hit does more than return the name: it also makes the layer found the map's
            // current one.
            EXPECT_EQ(map.currentLayer()->name, c.layer);
        }
    }
}

TEST_F(MapHitTest, HiddenLayerIsFoundOnlyByItsName) {
    CDigitalMap map;
    // The line runs along y = 0 and the square covers y from 100 to 1100, so (500, 5) is 5 from
    // the line and outside the area.
    load(map, {{"Линии", 2, {{{0, 0}, {1000, 0}}}}, {"Кварталы", 3, {square(0, 100, 1000)}}});
    for (const auto& layer : map.classifier()->layers())
        layer->visible = 0;
    std::string name;
    EXPECT_EQ(map.FindObjectAt(500, 5, 0, 100, 2, name), 0);
    CMapLayer* hit = nullptr;
    EXPECT_EQ(map.FindObjectAtEx(500, 5, 0, 100, 2, hit), 0);
    // The name is given in lower case while the layer is "Линии", so the lookup has to ignore case
    // for Cyrillic letters too.
    EXPECT_EQ(map.FindObjectInLayer(500, 5, 0, 100, 2, "линии"), 1);
    // An area by its name: only when the area kind is wanted and it holds the point.
    EXPECT_EQ(map.FindObjectInLayer(500, 600, 0, 100, 2, "Кварталы"), 0);
    // The point (500, 600) is 500 from each side of the square, far beyond the tolerance of 100,
    // so only the test for lying inside can find it.
    EXPECT_EQ(map.FindObjectInLayer(500, 600, 0, 100, 3, "Кварталы"), 1);
    // An unknown layer name gives 0, the same answer as a miss.
    EXPECT_EQ(map.FindObjectInLayer(500, 600, 0, 100, 3, "Нет_такого"), 0);
    // A layer found once by the caller, in turn with the other: nothing of one
    // query is left for the next.
    CMapLayer& lines = *map.classifier()->FindLayer("Линии");
    CMapLayer& blocks = *map.classifier()->FindLayer("Кварталы");
    // The order of these four calls matters: the hit in the areas comes right before a miss in the
    // lines, so an id kept from the first call would show up in the second.
    EXPECT_EQ(map.FindObjectInLayer(500, 600, 0, 100, 3, blocks), 1);
    EXPECT_EQ(map.FindObjectInLayer(500, 600, 0, 100, 3, lines), 0);
    EXPECT_EQ(map.FindObjectInLayer(500, 5, 0, 100, 2, lines), 1);
    EXPECT_EQ(map.FindObjectInLayer(500, 5000, 0, 100, 3, blocks), 0);
}

TEST_F(MapHitTest, FirstHitAndEveryHit) {
    CDigitalMap map;
    // The point at (510, 500) lies on the line's extent and inside the area.
    load(map, {{"Кварталы", 3, {square(0, 0, 1000)}},
               {"Линии", 2, {{{0, 500}, {1000, 500}}}},
               {"Точки", 1, {{{510, 500}}, {{5000, 5000}}}}});
    CMapLayer* layer = nullptr;
    // The line is only 5 from (500, 505) and the point object about 11.2, the root of 10² + 5².
    // The point object is expected, so this call returns the first hit in scan order, not the
    // nearest.
    EXPECT_EQ(map.FindObjectAtEx(500, 505, 0, 20, 3, layer), 1);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->name, "Точки"); // points come first
    std::vector<std::pair<std::string, std::int32_t>> found;
    // The callback gets every hit in scan order, and the return value tells whether there was at
    // least one.
    EXPECT_TRUE(map.CollectObjectsAt([&](CMapLayer& l, std::int32_t id) { found.emplace_back(l.name, id); },
                                     500, 505, 0, 20));
    // Point, the line near the point, then the area for holding it (its outline is far).
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
        {"Точки", 1}, {"Линии", 1}, {"Кварталы", 1}};
    EXPECT_EQ(found, expected);
    found.clear();
    EXPECT_FALSE(map.CollectObjectsAt([&](CMapLayer& l, std::int32_t id) { found.emplace_back(l.name, id); },
                                      -500, -500, 0, 20));
    EXPECT_TRUE(found.empty());
}

TEST_F(MapHitTest, PointOnObjectAtReachesAThousandUnits) {
    CDigitalMap map;
    // From (1100, 0) the other line's extent ends 3100 units to the left, out of reach, so only
    // the first line can answer.
    load(map, {{"Линии", 2, {{{2000, 0}, {2000, 500}}, {{-2200, 0}, {-2200, 300}}}}});
    // The first line's extent begins 900 units right of the point; its vertex (2000, 0) is nearest.
    const MapPoint p = map.PointOnObjectAt(1100, 0, 0);
    EXPECT_DOUBLE_EQ(p.x, 2000);
    EXPECT_DOUBLE_EQ(p.y, 0);
    // 1100 units away from every extent: nothing.
    const MapPoint none = map.PointOnObjectAt(0, 3000, 0);
    // A miss comes back as (0, 0), which by x and y alone looks like a vertex at the origin; that
    // is why this map has none there.
    EXPECT_DOUBLE_EQ(none.x, 0);
    EXPECT_DOUBLE_EQ(none.y, 0);
}

TEST_F(MapHitTest, RouteFollowsFewestHopsAndKeepsPartsApart) {
    CDigitalMap map;
    // A ring from A (0, 0) to E (400, 0): the long way over four hops along
    // y = 0, the short way over F (200, 300) in two; a separate shape of two
    // parts whose parts meet nothing.
    load(map, {{"Трасса",
                2,
                {{{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}},
                 {{0, 0}, {200, 300}, {400, 0}},
                 {{1000, 0}, {1100, 0}, kBreak, {1200, 0}, {1300, 0}}}}});
    // The two points span x from 0 to 1300 and y from 0 to 300, which takes in every vertex of the
    // map.
    dbaccess::MapShape region;
    region.AddPoint(0, 0);
    region.AddPoint(1300, 300);
    std::vector<MapPoint> path;
    // Hops count, not length: the way over F is about 721 units long (twice the root of 200² +
    // 300²) but has two hops, while the straight one is 400 units in four.
    map.RouteAlongMapLines({0, 0, 0}, {400, 0, 0}, region, path);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(std::make_pair(path[0].x, path[0].y), std::make_pair(0.0, 0.0));
    EXPECT_EQ(std::make_pair(path[1].x, path[1].y), std::make_pair(200.0, 300.0));
    EXPECT_EQ(std::make_pair(path[2].x, path[2].y), std::make_pair(400.0, 0.0));
    // To (300, 0) the straight way: three hops.
    path.clear();
    // The way over F and E to (300, 0) also takes three hops, so only the number of points is
    // checked, the start and one for each hop, and not which way was taken.
    map.RouteAlongMapLines({0, 0, 0}, {300, 0, 0}, region, path);
    EXPECT_EQ(path.size(), 4u);
    // An end point that is not a vertex appends nothing.
    path.clear();
    // The point (150, 0) lies on a segment, between the vertices at 100 and 200, and that is not
    // enough to route to it.
    map.RouteAlongMapLines({0, 0, 0}, {150, 0, 0}, region, path);
    EXPECT_TRUE(path.empty());
    // The two parts are not joined: only the target comes back.
    path.clear();
    map.RouteAlongMapLines({1000, 0, 0}, {1300, 0, 0}, region, path);
    // A caller can tell the outcomes apart by size: empty when an end is not a vertex, one point
    // when both are vertices but no way joins them, two or more for a route.
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].x, 1300);
    // Within one part the way is there.
    path.clear();
    map.RouteAlongMapLines({1200, 0, 0}, {1300, 0, 0}, region, path);
    EXPECT_EQ(path.size(), 2u);
}

TEST_F(MapHitTest, ClearSelectionTellsWhetherAnyWasSelected) {
    CDigitalMap map;
    load(map, {{"Точки", 1, {{{0, 0}}, {{10, 10}}}}});
    EXPECT_FALSE(map.ClearSelection());
    // The flag is set on the object directly, without telling the map, so ClearSelection has to go
    // by the objects' own flags.
    map.classifier()->layers()[0]->objects[1].selected = 1;
    EXPECT_TRUE(map.ClearSelection());
    // The call before has reset the flag, so nothing is left to clear.
    EXPECT_FALSE(map.ClearSelection());
}

// Random maps: the index gives the same answers as the object-by-object scan.
TEST_F(MapHitTest, IndexAnswersEqualTheScanOnRandomMaps) {
    // The seed is fixed, so a failing case comes back on the next run with the same standard
    // library.
    std::mt19937 random(96);
    std::uniform_real_distribution<double> coordinate(0, 100000);
    std::uniform_real_distribution<double> step(-800, 800);
    // The priorities hold both a tie (3 and 3) and distinct values, so the order by priority and
    // the order within one priority are both compared.
    std::vector<Layer> layers = {{"Точки", 1, {}, 3},
                                 {"Линии", 2, {}, 3},
                                 {"Кварталы", 3, {}, 1},
                                 {"Трубы", 2, {}, 7},
                                 {"Ориентиры", 6, {}, 2}};
    // The objects are dealt out in turn, which gives each of the five layers 2000.
    for (int i = 0; i < 10000; ++i) {
        Layer& layer = layers[static_cast<std::size_t>(i % 5)];
        // Rounded because coordText writes whole numbers; the points kept here are then the ones
        // that are stored.
        const double x = std::round(coordinate(random)), y = std::round(coordinate(random));
        Points points{{x, y}};
        if (layer.kind == 1) {
        } else if (layer.kind == 3) {
            // The added 10 keeps the side between 10 and 810, so no area shrinks to a single
            // point.
            points = square(x, y, std::fabs(std::round(step(random))) + 10);
        } else {
            // Objects of kind 6 get exactly two points, the line layers two to five.
            const int count = layer.kind == 6 ? 2 : 2 + i % 4;
            for (int k = 1; k < count; ++k)
                points.emplace_back(std::round(points.back().first + step(random)),
                                    std::round(points.back().second + step(random)));
        }
        layer.objects.push_back(points);
    }
    CDigitalMap map;
    load(map, layers);
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        const double x = coordinate(random), y = coordinate(random);
        // The tolerance runs through 50, 150 and 250 while the type alternates between 2 and 3, so
        // every pairing comes up once in six rounds.
        const double tolerance = 50 + (i % 3) * 100;
        const int type = i % 2 ? 3 : 2;
        std::string indexedLayer, scannedLayer;
        // Both ways are asked on the same loaded map, and only this switch changes between them,
        // so a difference can come only from the index.
        map.setUseObjectIndex(true);
        const std::int32_t indexed = map.FindObjectAt(x, y, 0, tolerance, type, indexedLayer);
        CMapLayer* indexedEx = nullptr;
        const std::int32_t indexedFirst = map.FindObjectAtEx(x, y, 0, tolerance, type, indexedEx);
        map.setUseObjectIndex(false);
        const std::int32_t scanned = map.FindObjectAt(x, y, 0, tolerance, type, scannedLayer);
        CMapLayer* scannedEx = nullptr;
        const std::int32_t scannedFirst = map.FindObjectAtEx(x, y, 0, tolerance, type, scannedEx);
        ASSERT_EQ(indexed, scanned) << x << " " << y;
        ASSERT_EQ(indexedLayer, scannedLayer);
        ASSERT_EQ(indexedFirst, scannedFirst);
        // Comparing pointers is enough here, as both answers point into the layers of one map, and
        // both variables start as null for a miss.
        ASSERT_EQ(indexedEx, scannedEx);
        hits += indexed != 0;
        // The vertex snap is compared on every 50th point, 200 times in all.
        if (i % 50 == 0) {
            map.setUseObjectIndex(true);
            const MapPoint a = map.PointOnObjectAt(x, y, 0);
            map.setUseObjectIndex(false);
            const MapPoint b = map.PointOnObjectAt(x, y, 0);
            ASSERT_EQ(std::make_pair(a.x, a.y), std::make_pair(b.x, b.y));
        }
    }
    // The comparison means something only when many points hit.
    EXPECT_GT(hits, 1000);
}

TEST(MapObjectIndexTest, KeepsUpWithGrowingAndAppendedExtents) {
    std::vector<MapObject> objects(100);
    for (int i = 0; i < 100; ++i)
        objects[static_cast<std::size_t>(i)].extent = {i * 100.0, 0, i * 100.0 + 10, 10};
    // The changes below go only to the index and not to the vector, so the answers have to come
    // from what update and append were given.
    MapObjectIndex index(objects);
    std::vector<int> found;
    index.query(5000, 5, 5000, 5, found);
    EXPECT_EQ(found, std::vector<int>{50});
    // The new extent spans x from 4990 to 5005, so object 3 and object 50 (5000 to 5010) both hold
    // x 5000, and the result lists them in ascending order.
    index.update(3, {4990, 0, 5005, 10}); // object 3 now reaches x 5000
    index.query(5000, 5, 5000, 5, found);
    EXPECT_EQ(found, (std::vector<int>{3, 50}));
    // An appended extent takes the next number, here 100 after the initial 0 to 99.
    index.append({4999, 4, 5001, 6});
    index.query(5000, 5, 5000, 5, found);
    EXPECT_EQ(found, (std::vector<int>{3, 50, 100}));
    // The vector still holds objects from an earlier query, and the empty result below shows that
    // each query replaces its contents.
    index.query(300, 5, 300, 5, found); // the old place of object 3 is empty
    EXPECT_TRUE(found.empty());
}

// Every object whose extent meets the rectangle, by brute force.
std::vector<int> meeting(const std::vector<MapObject>& objects, double left, double top, double right,
                         double bottom) {
    std::vector<int> out;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const dbaccess::MapBounds& e = objects[i].extent;
        // Extents that only touch the rectangle count as meeting it. A comparison with NaN is
        // false, so an extent with a NaN side is left out.
        if (e.left <= right && e.right >= left && e.top <= bottom && e.bottom >= top)
            out.push_back(static_cast<int>(i));
    }
    return out;
}

TEST(MapObjectGridTest, CandidatesHoldEveryObjectMeetingTheRectangleAndFewOthers) {
    // Small boxes over 100000 × 50000, a few long ones, one without a finite extent.
    std::mt19937 random(95);
    std::uniform_real_distribution<double> x(0, 100000), y(0, 50000), size(0, 300);
    std::vector<MapObject> objects(20000);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const double left = x(random), top = y(random);
        // Every 500th box is 40000 wide and every 700th 20000 high, so some objects stretch over a
        // large part of the area; object 0 is long both ways.
        const double wide = i % 500 == 0 ? 40000 : size(random), high = i % 700 == 0 ? 20000 : size(random);
        objects[i].extent = {left, top, left + wide, top + high};
    }
    // The brute-force list leaves this object out, so the test does not ask whether the grid
    // reports it, only that the other objects are still found with it present. The changes below
    // take every 97th object and do not touch number 7.
    objects[7].extent = {std::nan(""), 0, 1, 1};
    MapObjectGrid grid(objects);
    ASSERT_EQ(grid.size(), objects.size());
    std::vector<int> found;
    // A rectangle over most of the grid is left to a scan.
    EXPECT_FALSE(grid.query(-10, -10, 100010, 50010, found));
    // The lambda holds the objects, the grid and the generator by reference, so the second call
    // sees the changed objects and draws new rectangles.
    const auto check = [&](const char* stage) {
        std::size_t most = 0;
        for (int q = 0; q < 300; ++q) {
            // The corner ranges from -5000 to 105000 in x and from -2500 to 52500 in y, so some
            // rectangles lie partly or wholly beyond the area of the boxes.
            const double left = x(random) * 1.1 - 5000, top = y(random) * 1.1 - 2500;
            const double right = left + size(random) * 5, bottom = top + size(random) * 3;
            ASSERT_TRUE(grid.query(left, top, right, bottom, found)) << stage;
            // std::includes needs both lists sorted, so the order is checked before it is used.
            ASSERT_TRUE(std::is_sorted(found.begin(), found.end()));
            ASSERT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
            const std::vector<int> truth = meeting(objects, left, top, right, bottom);
            // The grid's answer may hold extra objects but must not miss one: callers still have
            // to test each candidate themselves.
            ASSERT_TRUE(std::includes(found.begin(), found.end(), truth.begin(), truth.end()))
                << stage << ": rectangle " << left << " " << top << " " << right << " " << bottom;
            // The largest answer is kept for the limit of a twentieth, 1000 of the 20000 objects;
            // without it a grid that returned everything would pass.
            most = std::max(most, found.size());
        }
        // A rectangle of at most 1500 × 900 of 100000 × 50000 sees a small part of the objects.
        EXPECT_LT(most, objects.size() / 20) << stage;
    };
    check("as built");
    // Objects moved far, grown, shrunk to a point and appended are found where they are now.
    for (std::size_t i = 0; i < objects.size(); i += 97) {
        // A reference into the vector, so the brute-force list sees the new extent as well. Each
        // right-hand side below is built in full from the old values before it is assigned.
        dbaccess::MapBounds& e = objects[i].extent;
        if (i % 3 == 0)
            e = {100000 - e.left, 50000 - e.top, 100000 - e.left + 50, 50000 - e.top + 50};
        else if (i % 3 == 1)
            e = {e.left - 900, e.top - 900, e.right + 900, e.bottom + 900};
        else
            e = {e.left, e.top, e.left, e.top};
        // The grid does not learn of the change by itself; it has to be told the new extent under
        // the same number.
        grid.update(static_cast<int>(i), e);
    }
    for (int i = 0; i < 50; ++i) {
        const double left = x(random), top = y(random);
        // The vector and the grid grow in step, so the new object has the same number in both; the
        // size check after the loop confirms it.
        objects.emplace_back().extent = {left, top, left + 10, top + 10};
        grid.append(objects.back().extent);
    }
    ASSERT_EQ(grid.size(), objects.size());
    check("after the changes");
}

// The search's questions answered from a script.
class ScriptedPrompts : public MapSearchPrompts {
public:
    std::string layerName;
    std::vector<FieldCondition> conditions;
    std::vector<std::string> told;
    CMapLayer* chooseLayer(CDigitalMap& map) override { return map.classifier()->FindLayer(layerName); }
    std::optional<std::vector<FieldCondition>>
    askConditions(const std::string&, const std::vector<std::string>& columns) override {
        // Checked whenever a search asks for conditions: the columns offered must include the one
        // the tests search by.
        EXPECT_NE(std::find(columns.begin(), columns.end(), "NAME"), columns.end());
        // An answer is given each time, possibly an empty list, so the case of no answer at all is
        // not played here.
        return conditions;
    }
    void tell(const std::string& text) override { told.push_back(text); }
};

TEST_F(MapHitTest, SearchMatchesTypedValuesLiterally) {
    CDigitalMap map;
    // Each object sits at (10 × n, 0), so the label point tells the record.
    const std::vector<std::string> names = {"x",   "[x]", "1000", "100%", "axb",
                                            "a_b", "its", "it's", "a*b",  "  "};
    Layer layer{"Колодцы", 1, {}, 0, names};
    // The first object is at x = 10 and not at 0, because 0 is what the search returns when it
    // finds nothing.
    for (std::size_t i = 0; i < names.size(); ++i)
        layer.objects.push_back({{10.0 * static_cast<double>(i + 1), 0}});
    load(map, {layer});
    ScriptedPrompts prompts;
    prompts.layerName = "Колодцы";
    struct Case {
        std::string value;
        double x; // of the record found; 0: none
    } cases[] = {{"", 10},  {"[x]", 20}, {"%", 40},   {"_", 60}, {"'", 80},
                 {"*", 90}, {"0%", 40},  {"  ", 100}, {"zz", 0}};
    // The names include near misses for a value read as a pattern: "[x]" must pass over "x" and
    // find record 2 at 20, "_" must pass over "axb" and find "a_b" at 60, and "0%" must pass over
    // "1000" and find "100%" at 40.
    for (const Case& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        prompts.conditions.clear();
        // An empty value gives no condition at all, so the search stops at the first record, x =
        // 10.
        if (!c.value.empty())
            prompts.conditions.push_back({"NAME", c.value});
        prompts.told.clear();
        const MapPoint found = map.SearchObjects(prompts);
        EXPECT_DOUBLE_EQ(found.x, c.x);
        EXPECT_EQ(prompts.told,
                  c.x == 0 ? std::vector<std::string>{"Не найдено"} : std::vector<std::string>{});
        // A search stays open for FindNext only after a hit.
        EXPECT_EQ(map.HasPendingSearch(), c.x != 0);
    }
    // The filter of the last case is still readable, although that search found nothing and is no
    // longer pending.
    EXPECT_EQ(map.searchFilter(), "[NAME] LIKE '*zz*'");
}

TEST_F(MapHitTest, FindNextGoesOnAndStopsAfterNotFound) {
    CDigitalMap map;
    Layer layer{"Колодцы", 1, {}, 0, {"a1", "b", "a2", "a3"}};
    for (int i = 1; i <= 4; ++i)
        layer.objects.push_back({{10.0 * i, 0}});
    load(map, {layer});
    ScriptedPrompts prompts;
    prompts.layerName = "Колодцы";
    EXPECT_DOUBLE_EQ(map.FindNext(prompts).x, 0); // no search yet: nothing, nothing told
    EXPECT_TRUE(prompts.told.empty());
    prompts.conditions = {{"NAME", "a"}};
    EXPECT_DOUBLE_EQ(map.SearchObjects(prompts).x, 10);
    // Goes from "a1" at 10 past "b" at 20 to "a2" at 30.
    EXPECT_DOUBLE_EQ(map.FindNext(prompts).x, 30);
    EXPECT_DOUBLE_EQ(map.FindNext(prompts).x, 40);
    EXPECT_DOUBLE_EQ(map.FindNext(prompts).x, 0);
    EXPECT_EQ(prompts.told, std::vector<std::string>{"Не найдено"});
    EXPECT_DOUBLE_EQ(map.FindNext(prompts).x, 0); // after "Не найдено": nothing until a new search
    EXPECT_EQ(prompts.told.size(), 1u);
    // An empty filter steps record by record.
    prompts.conditions.clear();
    // A new search starts again from the first record, even after the previous one ended with "Не
    // найдено".
    EXPECT_DOUBLE_EQ(map.SearchObjects(prompts).x, 10);
    EXPECT_DOUBLE_EQ(map.FindNext(prompts).x, 20);
}

TEST_F(MapHitTest, SearchOnATableThatDoesNotOpenSaysSoOnce) {
    CDigitalMap map;
    load(map, {{"Колодцы", 1, {{{10, 0}}}}});
    {
        dao::Database db;
        db.open((dir / "map.mdb").string(), dao::OpenOptions{});
        // The table goes only after the map has been loaded, so the layer can still be chosen
        // while its table is gone.
        db.deleteTable("Колодцы");
    }
    ScriptedPrompts prompts;
    prompts.layerName = "Колодцы";
    const MapPoint found = map.SearchObjects(prompts);
    EXPECT_DOUBLE_EQ(found.x, 0);
    ASSERT_EQ(prompts.told.size(), 1u);
    // Position 0 means the message begins with this text; what follows it is left open.
    EXPECT_EQ(prompts.told[0].rfind("Таблица Колодцы не открывается", 0), 0u) << prompts.told[0];
    EXPECT_FALSE(map.HasPendingSearch());
}

TEST(ConditionTextTest, BracketedLikeConditionsJoinedByAnd) {
    EXPECT_EQ(conditionText({}), "");
    EXPECT_EQ(conditionText({{"street", "Лен"}, {"house", "1"}}),
              "[street] LIKE '*Лен*' AND [house] LIKE '*1*'");
    // Each of the wildcards *, ?, # and [ is put in brackets to stand for itself, so "[e]" becomes
    // "[[]e]". The closing bracket, %, _ and the quote pass through unchanged, and the outer stars
    // let the value match anywhere in the field.
    EXPECT_EQ(containsPattern("a*b?c#d[e]%_'"), "*a[*]b[?]c[#]d[[]e]%_'*");
}

} // namespace
} // namespace pelta::gismap
