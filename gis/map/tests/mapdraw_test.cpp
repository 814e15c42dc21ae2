// Drawing, labels, the layer tree and the heat-chamber list of the digital
// map, through a canvas that records its calls.

#include <gtest/gtest.h>

#include <shapefil.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "converter/core/oldscheme.h"
#include "gis/map/digitalmap.h"
#include "gis/map/maplayertree.h"
#include "platform/dao/database.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"

namespace pelta::gismap {
namespace {

namespace fs = std::filesystem;

// Records each call as a line; throws at call number `throwAt` (0: never).
class RecordingCanvas : public MapCanvas {
public:
    // One entry per recorded call, in drawing order. The tests compare whole vectors or their
    // sizes, so an added, missing or reordered call fails them.
    std::vector<std::string> calls;
    int throwAt = 0;

    // Leaves no entry, so an empty `calls` means that nothing was drawn, whether or not a drawing
    // was begun.
    void begin(const MapDrawView&) override {}
    // Only the kind and the two colours are kept. Colours are printed in hexadecimal without
    // leading zeros, so 0x00FF00 appears in the expected texts as "FF00".
    void DrawLayerObject(const dbaccess::MapShape&, int kind, bool, bool, std::uint32_t line,
                         std::uint32_t fill, int, int) override {
        add(text::formatC("object %d line %X fill %X", kind, line, fill));
    }
    void DrawLayerObjectStyle1(const dbaccess::MapShape&, bool, std::uint32_t colour, int) override {
        add(text::formatC("style1 %X", colour));
    }
    void DrawLayerObjectStyle6(const dbaccess::MapShape&, bool, std::uint32_t colour, int) override {
        add(text::formatC("style6 %X", colour));
    }
    // The mode is joined to the word: mode 1 with the text "abc" gives "label1 abc".
    void DrawLayerLabel(const dbaccess::MapShape&, const MapLabel& label, int mode,
                        const MapLabelFont&) override {
        add(text::formatC("label%d %s", mode, label.text.c_str()));
    }
    void DrawLayerLabelAlongObject(const dbaccess::MapShape&, const MapLabel& label,
                                   const MapLabelFont&) override {
        add("along " + label.text);
    }
    void DrawLayerLabelPlain(const dbaccess::MapShape&, const MapLabel& label, const MapLabelFont&) override {
        add("plain " + label.text);
    }
    void DrawLayerMultiLineLabel(const dbaccess::MapShape&, const MapLabel& label,
                                 const MapLabelFont&) override {
        add("multi " + label.text);
    }
    void DrawTextAlongSegment(const dbaccess::MapShape&, const MapLabel& label,
                              const MapLabelFont&) override {
        add("segment " + label.text);
    }
    void DrawPixel(int x, int y, std::uint32_t colour) override {
        add(text::formatC("pixel %d,%d %X", x, y, colour));
    }

private:
    // Every recording override ends here, so calls are numbered across all kinds of drawing
    // together.
    void add(std::string call) {
        // The size plus one is the number of the call being made. With `throwAt` 3, two entries
        // are kept and the third call throws before it is stored. As the size then stays at 2,
        // each further call on the same canvas throws too.
        if (throwAt && static_cast<int>(calls.size()) + 1 == throwAt)
            throw std::runtime_error("damaged");
        calls.push_back(std::move(call));
    }
};

// One layer of a test map: its line in the ".ki2" classifier and its table. The tests fill it by
// position, so the order of the fields matters.
struct Layer {
    std::string name;
    int kind;
    std::uint32_t line;
    std::uint32_t fill;
    // One string per object. Objects are inserted in this order, so `coords[n - 1]` becomes object
    // n.
    std::vector<std::string> coords; // map coordinates (y up), "x y x y ..."
    // Left empty, the line gets `"",0` and names no label field; `"NAME",1` names the NAME column
    // as the source of the label.
    std::string extra = {};          // fields 11 and 12 of the classifier line
    // Columns added after NAME. The INSERT in `makeMap` doesn't name them, so they stay null until
    // a test updates them.
    std::vector<std::pair<std::string, dao::DataType>> columns = {};
};

// Gives each test a directory of its own. The process id keeps test processes running at once
// apart, and the test name separates the tests within one process.
class MapDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("gis_mapdraw_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before `TearDown` may have left a directory of the same name, and its
        // files would mix with the new ones.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A plain map of COORD layers with extent columns and its ".ki2".
    fs::path makeMap(const std::string& file, const std::vector<Layer>& layers) {
        // `file` may contain a subdirectory, as in "a/city.mdb", but the test has to create that
        // directory first.
        const fs::path path = dir / file;
        dao::Database::createDatabase(path.string());
        dao::Database db;
        db.open(path.string());
        // Collects the classifier text while the tables are built, one line per layer in the order
        // of `layers`, and is written out at the end.
        std::string ki2 = "WIN32\n";
        for (const Layer& layer : layers) {
            dao::TableDef t(layer.name);
            // The counter numbers the rows 1, 2, 3 … in the order of insertion. The tests rely on
            // this when they ask for object n or update a row by its ID.
            t.addField(dao::FieldDef::counter("ID"));
            t.addField(dao::FieldDef::memo("COORD"));
            for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
                t.addField(c, dao::DataType::Long);
            t.addField(dao::FieldDef::text("NAME", 50));
            for (const auto& [column, type] : layer.columns)
                if (type == dao::DataType::Text)
                    t.addField(dao::FieldDef::text(column, 50));
                else
                    t.addField(column, type);
            t.addIndex(dao::IndexDef::primaryKey("ID"));
            db.createTable(t);
            int number = 0;
            for (const std::string& coords : layer.coords) {
                dbaccess::MapShape shape;
                // The extent columns are computed from the same parsed shape that is stored, so
                // they agree with it. A test that needs them to disagree has to change them
                // afterwards, as the grid test does for object 403.
                shape.ParsePoints(coords, {});
                const dbaccess::MapBounds b = shape.GetBounds();
                // NAME becomes the layer's name followed by the row number, such as "Long40", so a
                // label read back tells which record it came from.
                db.execute(
                    "INSERT INTO [" + layer.name +
                        "] ([COORD], [EMinX], [EMinY], [EMaxX], [EMaxY], [NAME]) VALUES (?, ?, ?, ?, ?, ?)",
                    {dao::Variant(coords), static_cast<int>(b.left), static_cast<int>(b.top),
                     static_cast<int>(b.right), static_cast<int>(b.bottom),
                     dao::Variant(layer.name + std::to_string(++number))});
            }
            ki2 += text::formatC("*,%d,0,%u,%u,0,0,0,\"%s\",\"\",%s\n", layer.kind, layer.line, layer.fill,
                                 layer.name.c_str(), layer.extra.empty() ? "\"\",0" : layer.extra.c_str());
        }
        db.close();
        // `replace_extension` changes the path it is called on, hence the copy: `path` must still
        // name the database when it is returned.
        fs::path ki2Path = path;
        std::ofstream(ki2Path.replace_extension(".ki2"), std::ios::binary)
            << text::fromUtf8(text::CodePage::Cp1251, ki2);
        return path;
    }

    // 1000 × 800 pixels, world (0, 0) at the top left.
    static MapDrawView viewAt(double sx) {
        // `sx` is world units per pixel: at 100 the 1000 pixels span 100000 units, and x 60000
        // falls on pixel 600. The origin stays at its default here; tests that move the view set
        // it in pixels.
        MapDrawView v;
        v.right = 1000;
        v.bottom = 800;
        v.sx = v.sy = sx;
        return v;
    }

    fs::path dir;
};

// A closed ring, the last point repeating the first. Its side of 59000 units is still 295 pixels
// at the coarsest scale used with it (200), far from shrinking to a single pixel.
const std::string kSquare = "1000 -1000 60000 -1000 60000 -60000 1000 -60000 1000 -1000 ";

// Each layer has its own line colour, 1 to 6, so a recorded call shows which layer it came from.
// No layer names a label field, so the expected lists contain shapes only.
std::vector<Layer> everyKind() {
    return {{"A_fill", 3, 0x1, 0x00FF00, {kSquare}},
            {"B_nofill", 3, 0x2, 0xFFFFFF, {kSquare}},
            {"C_line", 2, 0x3, 0xFFFFFF, {"1000 -1000 50000 -40000 "}},
            {"D_point", 1, 0x4, 0xFFFFFF, {"3000 -3000 "}},
            {"E_oriented", 6, 0x5, 0xFFFFFF, {"3000 -3000 9000 -3000 "}},
            {"F_text", 33, 0x6, 0xFFFFFF, {"2000 -2000 40000 -2000 "}}};
}

TEST_F(MapDrawTest, PassesByModeKindAndSymbolLimit) {
    CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeMap("kinds.mdb", everyKind()).string())) << map.lastError();
    // The filled area appears twice: first with its own fill FF00, then again with FFFFFF after
    // the lines. The area whose fill is already FFFFFF is drawn once.
    const std::vector<std::string> below = {"object 3 line 1 fill FF00", "object 3 line 2 fill FFFFFF",
                                            "object 2 line 3 fill FFFFFF", "object 3 line 1 fill FFFFFF"};
    std::vector<std::string> all = below;
    // Kinds 1, 6 and 33 come after everything else. In mode -1 they appear at scale 100 and are
    // left out at 200, while mode 1 still draws the point at 200.
    all.insert(all.end(), {"style1 4", "style6 5", "object 33 line 6 fill FFFFFF"});
    struct Case {
        int mode;
        double sx; // 96 dpi: ppc × sx = 3779.5 at 100, 7559 at 200
        std::vector<std::string> expected;
    } cases[] = {
        {-2, 100, below}, {-1, 100, all}, {-1, 200, below}, {1, 200, {"style1 4"}}, {3, 100, {below[0]}}};
    // The same map serves all cases with a fresh canvas each time, so a mode or scale that
    // lingered from one drawing would show up in the next.
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        EXPECT_TRUE(map.Draw(canvas, viewAt(c.sx), c.mode, 0, true));
        EXPECT_EQ(canvas.calls, c.expected) << "mode " << c.mode << " sx " << c.sx;
    }
}

TEST_F(MapDrawTest, TinyLineIsOnePixelAtUnitScaleAndALineBelowIt) {
    CDigitalMap map;
    ASSERT_TRUE(
        map.LoadMap(makeMap("tiny.mdb", {{"Line", 2, 0x123456, 0xFFFFFF, {"10 -10 14 -14 "}}}).string()));
    // The line spans 4 × 4 units: 4 pixels at scale 1, where it is reduced to one pixel at its
    // corner, and 8 pixels at scale 0.5, where it is drawn as an object.
    RecordingCanvas one;
    map.Draw(one, viewAt(1), -1, 0, true);
    EXPECT_EQ(one.calls, std::vector<std::string>{"pixel 10,10 123456"});
    RecordingCanvas half;
    map.Draw(half, viewAt(0.5), -1, 0, true);
    EXPECT_EQ(half.calls, std::vector<std::string>{"object 2 line 123456 fill FFFFFF"});
    // Outside the view: nothing.
    MapDrawView away = viewAt(1);
    // The origin is in pixels, so at scale 1 the view begins at world x 500, well to the right of
    // the line at 10…14.
    away.originX = 500;
    RecordingCanvas none;
    map.Draw(none, away, -1, 0, true);
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(MapDrawTest, ShapefilePointsDrawUpToAThousandPixelsBeyondTheView) {
    // Points at 900 and 1100 pixels right of a 1000-pixel view at 1 cm a pixel (metres × 100).
    const std::string base = (dir / "points").string();
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "NAME", FTString, 10, 0);
    int record = 0;
    for (double x : {19.0, 21.0}) {
        SHPObject* object = SHPCreateSimpleObject(SHPT_POINT, 1, &x, std::array{-1.0}.data(), nullptr);
        // Shape number -1 appends a new record. The `.dbf` row written below must follow in step,
        // which is what `record++` does.
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteStringAttribute(dbf, record++, 0, "P");
    }
    // Both files are closed before the map loads them, so that their headers and records are
    // completely written.
    SHPClose(shp);
    DBFClose(dbf);
    CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(base + ".shp")) << map.lastError();
    RecordingCanvas canvas;
    map.Draw(canvas, viewAt(1), -1, 0, true);
    // 1900 and 2100 world units: 900 and 1100 pixels beyond the right edge.
    ASSERT_EQ(canvas.calls.size(), 1u);
    // Only the point 900 pixels beyond the edge remains. The colour isn't compared, as the test
    // sets none for the shapefile's layer.
    EXPECT_EQ(canvas.calls[0].substr(0, 6), "style1");
}

TEST_F(MapDrawTest, ExceptionEndsTheDrawingAndKeepsEarlierCalls) {
    CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeMap("kinds.mdb", everyKind()).string()));
    RecordingCanvas canvas;
    // The third call of this drawing would be the line layer's. The two areas before it are
    // already recorded and must survive the exception.
    canvas.throwAt = 3;
    EXPECT_FALSE(map.Draw(canvas, viewAt(100), -1, 0, true));
    // The caller gets the map's own message and not the text of the exception, which is "damaged".
    EXPECT_EQ(map.drawError(), "Испорченный файл");
    EXPECT_EQ(canvas.calls,
              (std::vector<std::string>{"object 3 line 1 fill FF00", "object 3 line 2 fill FFFFFF"}));
    // The next drawing starts afresh.
    RecordingCanvas again;
    EXPECT_TRUE(map.Draw(again, viewAt(100), -2, 0, true));
    EXPECT_TRUE(map.drawError().empty());
    EXPECT_EQ(again.calls.size(), 4u);
}

TEST_F(MapDrawTest, ALongWalkGivesWayToAKeyedFindOfTheSameRecord) {
    std::vector<std::string> coords;
    for (int i = 1; i <= 40; ++i)
        coords.push_back(std::to_string(i * 10) + " 0 " + std::to_string(i * 10 + 5) + " -5 ");
    CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeMap("long.mdb", {{"Long", 2, 1, 0xFFFFFF, coords, "\"NAME\",1"}}).string()));
    ASSERT_TRUE(map.OpenLayer("Long"));
    MapLabel label;
    // Objects 1 and 3 are reached by stepping. Going on from 3 to 40 would take 37 steps; 39 lies
    // behind 40, so a walk to it would start at the first row and take 38. These two use the key.
    for (const int n : {1, 3, 40, 39}) {
        ASSERT_TRUE(map.GotoObject(n));
        ASSERT_TRUE(map.GetObjectLabel(label));
        EXPECT_EQ(label.text, "Long" + std::to_string(n));
    }
    EXPECT_EQ(map.keyedFinds(), 2); // 40 onward from 3, and 39 from the first
}

TEST_F(MapDrawTest, AFewObjectsOfALargeTableAreReadRowByRow) {
    std::vector<std::string> coords;
    // Object n starts at x (n - 1) × 1000 and is 500 wide, so object 151 covers 150000…150500.
    for (int i = 0; i < 200; ++i)
        coords.push_back(std::to_string(i * 1000) + " -100 " + std::to_string(i * 1000 + 500) + " -600 ");
    CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeMap("wide.mdb", {{"Wide", 2, 7, 0xFFFFFF, coords, "\"NAME\",1"}}).string()));
    MapDrawView view = viewAt(1);
    view.originX = 150000; // world x 150000 … 150900: object 151 only
    // Narrower than the usual 1000 pixels on purpose: a view reaching to x 151000 would touch the
    // start of object 152.
    view.right = 900;
    RecordingCanvas canvas;
    ASSERT_TRUE(map.Draw(canvas, view, -1, 0, true));
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"object 2 line 7 fill FFFFFF", "segment Wide151"}));
    // The result alone can't show how the row was found. The counters do: no row was stepped over
    // and no search was run.
    EXPECT_EQ(map.rowsStepped(), 0);
    EXPECT_EQ(map.searchesFromFirst() + map.searchesOnward(), 0);
    // Its shape is cached: the object is current no more, and a full open still finds it.
    ASSERT_TRUE(map.OpenLayer("Wide"));
    MapLabel label;
    ASSERT_TRUE(map.GetObjectLabelCached(151, label));
    EXPECT_EQ(label.text, "Wide151");
}

TEST_F(MapDrawTest, UnreadableShapesGiveOneLinePerLayer) {
    const fs::path path = dir / "broken.mdb";
    dao::Database::createDatabase(path.string());
    {
        // The inner block ends the writer's database object before the map loads the same file.
        dao::Database db;
        db.open(path.string());
        dao::TableDef t("Broken");
        t.addField(dao::FieldDef::counter("ID"));
        t.addField("SHAPE", dao::DataType::LongBinary);
        for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
            t.addField(c, dao::DataType::Long);
        t.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(t);
        // Both rows have proper extent columns that lie within the view, so they pass the culling
        // and fail only when the three-byte shape itself is read.
        for (int i = 0; i < 2; ++i)
            db.execute("INSERT INTO [Broken] ([SHAPE], [EMinX], [EMinY], [EMaxX], [EMaxY]) VALUES (?, 0, "
                       "-500, 500, 0)",
                       {dao::Variant::binary(std::vector<std::uint8_t>{3, 0, 0})});
    }
    std::ofstream(dir / "broken.ki2", std::ios::binary)
        << "WIN32\n*,2,0,1,16777215,0,0,0,\"Broken\",\"\",\"\",0\n";
    CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(path.string())) << map.lastError();
    RecordingCanvas canvas;
    // Objects that can't be read don't make the drawing fail: `Draw` returns true, and the layer
    // gets one warning that counts them.
    EXPECT_TRUE(map.Draw(canvas, viewAt(1), -1, 0, true));
    EXPECT_TRUE(canvas.calls.empty());
    EXPECT_EQ(map.drawWarnings(), std::vector<std::string>{"Слой Broken: не прочитано объектов: 2"});
}

TEST_F(MapDrawTest, ZoomedViewsCullThroughTheGridAsTheScanDoes) {
    // 20 × 20 squares of 20 units, 100 apart (object j × 20 + i + 1 at x 100i, y 100j),
    // two long lines, and object 403 whose extent columns say (0, 0)…(20, 20) but
    // whose shape lies at (5000, 5000)…(5020, 5020).
    Layer layer{"Grid", 2, 7, 0xFFFFFF, {}, "\"NAME\",1"};
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i) {
            // Map y grows upwards, so rows further down the view have more negative y. Row 3,
            // column 3 gives x 300, y -300 and is object 3 × 20 + 3 + 1 = 64.
            const int x = 100 * i, y = -100 * j;
            layer.coords.push_back(text::formatC("%d %d %d %d %d %d %d %d %d %d ", x, y, x + 20, y, x + 20,
                                                 y - 20, x, y - 20, x, y));
        }
    // The extent of this diagonal covers all 400 squares, so it meets both the middle and the
    // corner view.
    layer.coords.push_back("0 0 1920 -1920 ");
    // Runs through the gap between the squares at 300…320 and those at 400…420, and is in sight
    // only in the middle view.
    layer.coords.push_back("0 -330 1920 -330 ");
    layer.coords.push_back("5000 -5000 5020 -5000 5020 -5020 5000 -5020 5000 -5000 ");
    const fs::path path = makeMap("grid.mdb", {layer});
    {
        dao::Database db;
        db.open(path.string());
        // Done before either map loads the file, so both start from the same misleading columns.
        db.execute(
            "UPDATE [Grid] SET [EMinX] = 0, [EMinY] = -20, [EMaxX] = 20, [EMaxY] = 0 WHERE [ID] = 403");
    }
    CDigitalMap culled, scanned;
    ASSERT_TRUE(culled.LoadMap(path.string())) << culled.lastError();
    ASSERT_TRUE(scanned.LoadMap(path.string())) << scanned.lastError();
    // This map goes without the object index and serves as the reference: both maps must produce
    // the same calls, in the same order.
    scanned.setUseObjectIndex(false);
    // Each object drawn leaves two entries, its shape and then its label. The closed squares get a
    // multi-line label, the open lines one along a segment.
    const auto square = [](int n) {
        return std::vector<std::string>{"object 2 line 7 fill FFFFFF", "multi Grid" + std::to_string(n)};
    };
    const auto line = [](int n) {
        return std::vector<std::string>{"object 2 line 7 fill FFFFFF", "segment Grid" + std::to_string(n)};
    };
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // The order of the cases matters. Both maps are kept from one case to the next, and "moved"
    // finds object 403 only because "corner" has already read its shape.
    struct Case {
        const char* what;
        double originX, originY; // pixels at one unit a pixel; 150 × 150 pixels
        std::vector<std::string> expected;
    } cases[] = {
        // World 250…400: squares 3 and 4 across (400 touches), both lines.
        {"middle", 250, 250, join({square(64), square(65), square(84), square(85), line(401), line(402)})},
        // World 0…150: the corner squares, the diagonal, and 403 by its columns.
        {"corner", 0, 0, join({square(1), square(2), square(21), square(22), line(401), square(403)})},
        // 403 was read in the corner: now found where its shape lies.
        {"moved", 4950, 4950, square(403)},
        {"empty", 3000, 3000, {}},
    };
    for (const Case& c : cases) {
        MapDrawView view = viewAt(1);
        view.right = view.bottom = 150;
        view.originX = c.originX;
        view.originY = c.originY;
        RecordingCanvas byGrid, byScan;
        ASSERT_TRUE(culled.Draw(byGrid, view, -1, 0, true));
        ASSERT_TRUE(scanned.Draw(byScan, view, -1, 0, true));
        EXPECT_EQ(byGrid.calls, c.expected) << c.what;
        EXPECT_EQ(byScan.calls, c.expected) << c.what;
        EXPECT_TRUE(culled.drawWarnings().empty()) << c.what;
    }
    // The whole extent at 10 units a pixel: the 400 squares and 403 a pixel each, the lines drawn.
    RecordingCanvas wholeByGrid, wholeByScan;
    // At 10 units a pixel the view spans 10000 × 8000 units, so it takes in object 403 at 5000 as
    // well. A square of 20 units is 2 pixels wide, while the two lines are 192.
    ASSERT_TRUE(culled.Draw(wholeByGrid, viewAt(10), -1, 0, true));
    ASSERT_TRUE(scanned.Draw(wholeByScan, viewAt(10), -1, 0, true));
    EXPECT_EQ(wholeByGrid.calls, wholeByScan.calls);
    EXPECT_EQ(std::count_if(wholeByGrid.calls.begin(), wholeByGrid.calls.end(),
                            [](const std::string& call) { return call.starts_with("pixel"); }),
              401);
}

TEST_F(MapDrawTest, LayersThatCannotBeOpenedOrEndInADamagedRecordGiveOneLineEach) {
    // Lines of 5 m (500 units) along y = 100 units: record r from x 20r m.
    const std::string base = (dir / "lines").string();
    {
        SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
        DBFHandle dbf = DBFCreate(base.c_str());
        DBFAddField(dbf, "NAME", FTString, 10, 0);
        // Record r covers x from 20r to 20r + 5 m, so record 2 lies at 40…45. The `.dbf` rows
        // count from 0, hence r - 1.
        for (int r = 1; r <= 3; ++r) {
            const double xs[2] = {20.0 * r, 20.0 * r + 5}, ys[2] = {-1, -1};
            SHPObject* object = SHPCreateSimpleObject(SHPT_ARC, 2, xs, ys, nullptr);
            SHPWriteObject(shp, -1, object);
            SHPDestroyObject(object);
            DBFWriteStringAttribute(dbf, r - 1, 0, "L");
        }
        SHPClose(shp);
        DBFClose(dbf);
    }
    // A large "Gone" with one object in view: its row is read alone.
    std::vector<std::string> many{"0 -100 300 -400 "};
    // These 99 objects start at x 20800, outside the 10000 units that the view spans at scale 10,
    // which leaves the first object alone in sight.
    for (int i = 1; i < 100; ++i)
        many.push_back(std::to_string(20000 + i * 800) + " -200 " + std::to_string(20000 + i * 800 + 600) +
                       " -700 ");
    const std::string shp = base + ".shp";
    const std::string kept = "object 2 line 1 fill FFFFFF";
    // Each kind of damage is done after the map has loaded its layers and before it draws, so it
    // is `Draw` that runs into it.
    enum class Damage { DropSmallTable, DropLargeTable, RemoveShapefile, DamageRecordTwo };
    struct Case {
        Damage damage;
        std::string warning;  // the one line, or its beginning up to the reason
        bool whole;           // the line is the whole warning
        // A damaged record ends the reading of its file: with record 2 spoilt, record 1 is drawn
        // and record 3 isn't.
        int shapefileObjects; // objects drawn from the shapefile
    } cases[] = {
        {Damage::DropSmallTable, "Слой Gone не открывается: ", false, 3},
        {Damage::DropLargeTable, "Слой Gone не открывается: ", false, 3},
        {Damage::RemoveShapefile, "Слой " + shp + " не открывается: ", false, 0},
        {Damage::DamageRecordTwo, "Слой " + shp + ": запись 2 повреждена", true, 1},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(round));
        const bool large = c.damage == Damage::DropLargeTable;
        // `round` is incremented within this call, so the first case makes "bad1.mdb", and the
        // copied shapefile below gets the same number.
        const fs::path path =
            makeMap("bad" + std::to_string(++round) + ".mdb",
                    {{"Kept", 2, 1, 0xFFFFFF, {"0 -100 300 -400 "}},
                     {"Gone", 2, 2, 0xFFFFFF, large ? many : std::vector<std::string>{"0 -100 300 -400 "}}});
        // Every case works on its own copy, as the damage done in one would otherwise carry over
        // to the next.
        const std::string copy = (dir / ("lines" + std::to_string(round))).string();
        for (const char* extension : {".shp", ".shx", ".dbf"})
            fs::copy_file(base + extension, copy + extension, fs::copy_options::overwrite_existing);
        CDigitalMap map;
        ASSERT_TRUE(map.LoadMap(path.string())) << map.lastError();
        ASSERT_TRUE(map.LoadMap(copy + ".shp")) << map.lastError();
        std::string warning = c.warning;
        // The table of cases names the original shapefile, while the map reports the copy it
        // loaded. Warnings about "Gone" contain no path and stay as they are.
        if (const std::size_t at = warning.find(shp); at != std::string::npos)
            warning.replace(at, shp.size(), copy + ".shp");
        switch (c.damage) {
        case Damage::DropSmallTable:
        case Damage::DropLargeTable: {
            dao::Database db;
            db.open(path.string());
            db.execute("DROP TABLE [Gone]");
            break;
        }
        case Damage::RemoveShapefile:
            fs::remove(copy + ".shp");
            break;
        case Damage::DamageRecordTwo: {
            // Record 2's first x (20 m) moved far outside its record's box: the last 8 bytes
            // equal to 40.0 are that point (the box's minimum comes first).
            std::fstream file(copy + ".shp", std::ios::in | std::ios::out | std::ios::binary);
            // Reading through the buffer iterators leaves the stream's end-of-file state unset, so
            // the seek and write below still work on the same stream.
            std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const double was = 40.0, now = 1e6;
            // Searches for the eight bytes of the double as they lie in memory. Shapefiles store
            // doubles in little-endian order, so this matches on a little-endian machine.
            const std::size_t at = bytes.rfind(std::string(reinterpret_cast<const char*>(&was), 8));
            ASSERT_NE(at, std::string::npos);
            file.seekp(static_cast<std::streamoff>(at));
            file.write(reinterpret_cast<const char*>(&now), 8);
            break;
        }
        }
        RecordingCanvas canvas;
        ASSERT_TRUE(map.Draw(canvas, viewAt(10), -1, 0, false));
        // One layer fails in each case, so exactly one line is expected, and the drawing as a
        // whole still succeeds.
        ASSERT_EQ(map.drawWarnings().size(), 1u);
        if (c.whole)
            EXPECT_EQ(map.drawWarnings()[0], warning);
        else
            EXPECT_TRUE(map.drawWarnings()[0].starts_with(warning)) << map.drawWarnings()[0];
        // The other layers are drawn: "Kept", "Gone" while it is there, and what the
        // shapefile gave before it ended.
        const bool dropped = c.damage == Damage::DropSmallTable || large;
        EXPECT_EQ(std::count(canvas.calls.begin(), canvas.calls.end(), kept), 1);
        const auto gone =
            std::count_if(canvas.calls.begin(), canvas.calls.end(),
                          [](const std::string& call) { return call.starts_with("object 2 line 2 "); });
        EXPECT_EQ(gone, dropped ? 0 : 1);
        // Checks that nothing else was drawn. A dropped table gives 1 + 0 + 3 calls, the removed
        // shapefile 1 + 1 + 0 and the damaged record 1 + 1 + 1.
        EXPECT_EQ(static_cast<long>(canvas.calls.size()), 1 + gone + c.shapefileObjects);
    }
}

TEST_F(MapDrawTest, LabelsAreReadOnceAndAgainAfterTheirPlacementChanges) {
    const fs::path path =
        makeMap("labels.mdb", {{"Area",
                                3,
                                1,
                                0xFF,
                                {kSquare},
                                "\"NAME\",1",
                                {{"X_TEXT", dao::DataType::Double}, {"COEF_TEXT", dao::DataType::Double}}}});
    CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(path.string()));
    ASSERT_TRUE(map.OpenLayer("Area"));
    MapLabel label;
    // Reads are compared by difference, so any made while loading or opening the layer don't
    // matter.
    const int before = map.labelReads();
    ASSERT_TRUE(map.GetObjectLabelCached(1, label));
    EXPECT_EQ(label.text, "Area1");
    EXPECT_EQ(label.scale, 1.0); // COEF_TEXT empty reads as 1
    // The same request again is answered without a second read, so the difference stays at 1.
    ASSERT_TRUE(map.GetObjectLabelCached(1, label));
    EXPECT_EQ(map.labelReads() - before, 1);
    MapLabel placed;
    placed.x = 250;
    placed.scale = 2;
    // Changing the placement must discard the label held for this object. If it didn't, the later
    // request would return the old x and scale and the count would stay at 1.
    ASSERT_TRUE(map.SetLabelPlacement("Area", 1, placed)) << map.lastError();
    ASSERT_TRUE(map.OpenLayer("Area"));
    ASSERT_TRUE(map.GetObjectLabelCached(1, label));
    EXPECT_EQ(map.labelReads() - before, 2);
    EXPECT_EQ(label.x, 250);
    EXPECT_EQ(label.scale, 2);
    // Drawn with the area's label placement.
    RecordingCanvas canvas;
    MapDrawView v = viewAt(1);
    v.sx = v.sy = 100; // the label font: height 0 → no label under 2 pixels
    map.Draw(canvas, v, -1, 0, true);
    EXPECT_EQ(canvas.calls.front(), "object 3 line 1 fill FF");
}

TEST_F(MapDrawTest, ConsumerLoadLabelFromItsEightColumns) {
    // The label field named here, "Нагрузки", is not a column of the table: the text has to be put
    // together from the eight columns added below.
    Layer layer{"Потребители", 2, 1, 0xFFFFFF, {"0 0 100 100 "}, "\"Нагрузки\",1"};
    for (const char* c : {"База", "Заказчик", "Объект", "Qот", "Qгвс", "Qвен", "Qобщ", "Выдача_ТУ"})
        layer.columns.emplace_back(c, dao::DataType::Text);
    const fs::path path = makeMap("loads.mdb", {layer});
    {
        dao::Database db;
        db.open(path.string());
        // Without a WHERE clause this sets the only row. The other five columns stay null and
        // leave no line or empty caption in the label.
        db.execute("UPDATE [Потребители] SET [База] = '5', [Объект] = 'Школа', [Qот] = '0.1'");
    }
    CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(path.string()));
    ASSERT_TRUE(map.OpenLayer("Потребители"));
    MapLabel label;
    ASSERT_TRUE(map.GetObjectLabelCached(1, label));
    EXPECT_EQ(label.text, "База 5\nШкола\nQот=0.1");
}

// An unindented line opens a group and an indented one names a layer of the group above it. A
// layer before the first caption gets group 0, so group n has the caption `captions[n - 1]`.
TEST(MapLayerTree, LstGroupsAndLayersOutsideThem) {
    std::vector<std::string> captions;
    const auto groups =
        readLayerGroups(text::fromUtf8(text::CodePage::Cp1251,
                                       " Ранний\r\nСети\r\n Трубы\r\n Колодцы\r\nЗдания\r\n Дома\r\n"),
                        &captions);
    EXPECT_EQ(captions, (std::vector<std::string>{"Сети", "Здания"}));
    EXPECT_EQ(groups, (std::map<std::string, int>{{"Ранний", 0}, {"Трубы", 1}, {"Колодцы", 1}, {"Дома", 2}}));
}

TEST_F(MapDrawTest, LayerTreeGroupsFromLstAndOneRootPerFileTitle) {
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const fs::path first = makeMap("a/city.mdb", {{"Трубы", 2, 1, 0xFFFFFF, {"0 0 1 1 "}},
                                                  {"Колодцы", 1, 1, 0xFFFFFF, {"0 0 "}},
                                                  {"Дома", 3, 1, 0xFF, {kSquare}},
                                                  {"Реки", 2, 1, 0xFFFFFF, {"0 0 1 1 "}}});
    // Must exist before the map is loaded. "Реки" is left out of it on purpose, to show where a
    // layer without a group ends up.
    std::ofstream(dir / "a/city.lst", std::ios::binary)
        << text::fromUtf8(text::CodePage::Cp1251, "Сети\n Трубы\n Колодцы\nЗдания\n Дома\n");
    const fs::path second = makeMap("b/city.mdb", {{"Дороги", 2, 1, 0xFFFFFF, {"0 0 1 1 "}}});
    CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(first.string()));
    ASSERT_TRUE(map.LoadMap(second.string()));
    // "Дома" is the only layer in its group, so hiding it turns the whole group off, shown as
    // "Здания-" below.
    map.classifier()->FindLayer("Дома")->visible = 0;
    const std::vector<MapTreeItem> tree = buildLayerTree(*map.classifier());
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].text, "city");
    // Flattens the tree to one text per item: its name, + or - for its state, then its children. A
    // "?" would mark a child that has no layer attached.
    std::vector<std::string> shown;
    for (const MapTreeItem& item : tree[0].children) {
        std::string line = item.text + (item.on ? "+" : "-") + ":";
        for (const MapTreeItem& child : item.children)
            line += " " + child.text + (child.layer ? "" : "?");
        shown.push_back(line);
    }
    // Layers within a group come in alphabetical order, not in that of the list. Ungrouped layers
    // follow the groups as items of their own, and the second file's "Дороги" hangs under the same
    // "city" root.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Сети+: Колодцы Трубы", "Здания-: Дома", "Реки+:", "Дороги+:"}));
}

TEST_F(MapDrawTest, HeatChambersNeverLabelledAreAllWritten) {
    const fs::path path = makeMap(
        "chambers.mdb",
        {{"Тепловые_камеры__павильоны",
          3,
          1,
          0xFF,
          {"0 0 200 0 200 -100 0 -100 0 0 ", "1000 -1000 1100 -1000 1100 -1100 1000 -1100 1000 -1000 "},
          "\"NAME\",1"}});
    // No label has been placed or read before the export, so the export has to find a point for
    // each chamber by itself.
    CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(path.string()));
    const fs::path out = dir / "chambers.txt2";
    ASSERT_TRUE(map.exportHeatChambers(out.string())) << map.lastError();
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is in code page 1251, while the literals of this test are compared as UTF-8.
    const std::string utf8 = text::toUtf8(text::CodePage::Cp1251, bytes);
    EXPECT_NE(utf8.find("\"Тепловые_камеры__павильоны1\", "), std::string::npos) << utf8;
    EXPECT_NE(utf8.find("\"Тепловые_камеры__павильоны2\", "), std::string::npos) << utf8;
    // The converter's reader takes the file back: the same names at the written points.
    converter::COldScheme scheme;
    // The scheme keeps node names in code page 1251, so a key made from the UTF-8 literal directly
    // would not match.
    const auto key = [](const char* name) {
        return converter::NodeKey{"", text::fromUtf8(text::CodePage::Cp1251, name), ' '};
    };
    // Both nodes are in the scheme before the file is read, so the test shows that `ReadTxt2` puts
    // the written points on existing nodes.
    scheme.FindOrAddNode(key("Тепловые_камеры__павильоны1"));
    scheme.FindOrAddNode(key("Тепловые_камеры__павильоны2"));
    scheme.ReadTxt2(out.string());
    const converter::COldNode& first = scheme.nodes().at(key("Тепловые_камеры__павильоны1"));
    const converter::COldNode& second = scheme.nodes().at(key("Тепловые_камеры__павильоны2"));
    // Each label point lies inside its chamber (scheme units: x 0…200, y 0…100 and x 1000…1100, y 1000…1100).
    EXPECT_TRUE(first.x >= 0 && first.x <= 200 && first.y >= 0 && first.y <= 100)
        << first.x << " " << first.y;
    EXPECT_TRUE(second.x >= 1000 && second.x <= 1100 && second.y >= 1000 && second.y <= 1100)
        << second.x << " " << second.y;
    // The file holds fractional coordinates and the node whole ones. The cast cuts off the
    // fraction, so a written 1050.7 would have to come back as 1050.
    double x = 0, y = 0;
    const std::size_t at = utf8.find("павильоны2\", ");
    ASSERT_EQ(std::sscanf(utf8.c_str() + at + std::strlen("павильоны2\", "), "%lf, %lf", &x, &y), 2);
    EXPECT_EQ(second.x, static_cast<std::int32_t>(x));
    EXPECT_EQ(second.y, static_cast<std::int32_t>(y));
    // A map without the layer refuses.
    CDigitalMap other;
    ASSERT_TRUE(other.LoadMap(makeMap("none.mdb", {{"Other", 2, 1, 0xFFFFFF, {"0 0 1 1 "}}}).string()));
    EXPECT_FALSE(other.exportHeatChambers((dir / "x.txt2").string()));
}

} // namespace
} // namespace pelta::gismap
