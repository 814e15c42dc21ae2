// The digital map in the scheme's DXF export: a map database and a
// shapefile of annotations written with a small scheme, the file read back by
// ezdxf and by a plain group reader.

#include <gtest/gtest.h>

#include <shapefil.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "dbaccess/shapegeometry.h"
#include "exchange/dxfexport.h"
#include "gis/map/mapdxf.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "platform/text/codepage.h"
#include "testsupport/processrun.h"

namespace pelta::gismap {
namespace {

namespace fs = std::filesystem;

struct Object {
    std::string coords;           // map orientation (y up), centimetres: "x y x y ..."
    std::vector<int> extent = {}; // EMinX, EMinY, EMaxX, EMaxY; empty: the points' bounds
};

struct Layer {
    std::string name;
    int kind;
    std::uint32_t line;
    std::vector<Object> objects;
};

struct Annotation {
    double x, y; // metres
    std::string text;
    double size;
    double angle;
};

class MapDxfTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("gis_mapdxf_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        model.graph = &graph;
        // The scheme spans x 100 .. 9000, y -9000 .. -100 (scheme units).
        for (const auto& [name, x, y] : {std::tuple{"A", 100.0, -100.0}, std::tuple{"B", 9000.0, -9000.0}}) {
            model::ElementRecord r(model::makeNodeKey("1", name, " "));
            r.position = {x, y, 0};
            r.labelShown = false;
            graph.InsertNode(r);
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    // A plain map of COORD layers with extent columns and its ".ki2".
    fs::path makeMap(const std::string& file, const std::vector<Layer>& layers) {
        const fs::path path = dir / file;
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
            t.addIndex(dao::IndexDef::primaryKey("ID"));
            db.createTable(t);
            for (const Object& object : layer.objects) {
                std::vector<int> e = object.extent;
                if (e.empty()) {
                    dbaccess::MapShape shape;
                    shape.ParsePoints(object.coords, {});
                    const dbaccess::MapBounds b = shape.GetBounds();
                    e = {static_cast<int>(b.left), static_cast<int>(b.top), static_cast<int>(b.right),
                         static_cast<int>(b.bottom)};
                }
                db.execute("INSERT INTO [" + layer.name +
                               "] ([COORD], [EMinX], [EMinY], [EMaxX], [EMaxY]) VALUES (?, ?, ?, ?, ?)",
                           {dao::Variant(object.coords), e[0], e[1], e[2], e[3]});
            }
            ki2 += "*," + std::to_string(layer.kind) + ",0," + std::to_string(layer.line) +
                   ",16777215,0,0,0,\"" + layer.name + "\",\"\",\"\",0\n";
        }
        db.close();
        fs::path ki2Path = path;
        std::ofstream(ki2Path.replace_extension(".ki2"), std::ios::binary)
            << text::fromUtf8(text::CodePage::Cp1251, ki2);
        return path;
    }

    // A point shapefile with the annotation columns.
    fs::path makeAnnotations(const std::string& title, const std::vector<Annotation>& notes) {
        const std::string base = (dir / title).string();
        SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
        DBFHandle dbf = DBFCreate(base.c_str());
        DBFAddField(dbf, "TEXTSTRING", FTString, 60, 0);
        DBFAddField(dbf, "TEXT_SIZE", FTDouble, 10, 2);
        DBFAddField(dbf, "TEXT_ANGLE", FTDouble, 10, 2);
        int record = 0;
        for (const Annotation& note : notes) {
            double x = note.x, y = note.y;
            SHPObject* object = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
            SHPWriteObject(shp, -1, object);
            SHPDestroyObject(object);
            const std::string cp = text::fromUtf8(text::CodePage::Cp1251, note.text);
            DBFWriteStringAttribute(dbf, record, 0, cp.c_str());
            DBFWriteDoubleAttribute(dbf, record, 1, note.size);
            DBFWriteDoubleAttribute(dbf, record, 2, note.angle);
            ++record;
        }
        SHPClose(shp);
        DBFClose(dbf);
        return base + ".shp";
    }

    // The standard map: "city plan.mdb" with an area layer (two parts), a
    // line layer (a line, a one-point line, a line beyond the scheme), a
    // point layer and a hidden line layer; and the shapefile "notes".
    void loadStandardMap() {
        const fs::path mdb =
            makeMap("city plan.mdb",
                    {{"Здания",
                      3,
                      0x0000FF,
                      {{"1000 1000 3000 1000 3000 3000 1000 1000 2147483647 2147483647 5000 5000 6000 5000 "
                        "6000 6000 "}}},
                     {"Дороги",
                      2,
                      0x00FF00,
                      {{"1000 2000 4000 2000 "},
                       {"2000 2500 ", {2000, 2500, 2100, 2600}},
                       {"20000 20000 21000 21000 "}}},
                     {"Колодцы", 1, 0xFF0000, {{"1500 1500 "}}},
                     {"Скрытые", 2, 0x808080, {{"1000 4000 4000 4000 "}}}});
        ASSERT_TRUE(map.LoadMap(mdb.string())) << map.lastError();
        const fs::path notes = makeAnnotations(
            "notes", {{25, 35, "Первая\nВторая", 10, 0}, {26, 36, "", 10, 0}, {27, 37, "Один", 4, 30}});
        ASSERT_TRUE(map.LoadMap(notes.string())) << map.lastError();
        CMapLayer* hidden = map.classifier()->FindLayer("Скрытые");
        ASSERT_NE(hidden, nullptr);
        hidden->visible = 0;
        CMapLayer* notesLayer = map.classifier()->FindLayer(notes.string());
        ASSERT_NE(notesLayer, nullptr);
        notesLayer->lineColor = 0x00FFFF; // yellow: colour 2
    }

    std::string exported() {
        MapDxfLayers layers(map);
        exchange::DxfOutput out;
        exchange::exportSchemeDxf(model, out, exchange::DxfLabelSwitches{}, &layers);
        return out.text();
    }

    std::vector<std::string> probe(const std::string& text) {
        const std::string path = (dir / "probe.dxf").string();
        std::ofstream(path, std::ios::binary) << text;
        const testing::ProcessResult r = testing::runProcess(
            "/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/dxfprobe.py", path}, {}, true);
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        std::vector<std::string> lines;
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path dir;
    model::CNetworkGraph graph;
    model::CSchemeModel model;
    CDigitalMap map;
};

std::vector<std::string> withPrefix(const std::vector<std::string>& lines, std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.starts_with(prefix))
            out.push_back(line);
    return out;
}

TEST_F(MapDxfTest, EzdxfReadsTheMapLayersAndObjectsInMetres) {
    loadStandardMap();
    const std::vector<std::string> lines = probe(exported());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "AUDIT 0 0");
    // The scheme's four layers, then in classifier order the shapefile's title, the map file's title
    // (with the colour of its first visible layer) and the tables' names; yellow 0x00FFFF is colour 2,
    // green 0x00FF00 colour 3, red 0x0000FF colour 1; the hidden layer is not there. ezdxf adds
    // "Defpoints".
    EXPECT_EQ(withPrefix(lines, "LAYER "),
              (std::vector<std::string>{"LAYER 0 5", "LAYER BLACK 7", "LAYER RED 12", "LAYER BLUE 16",
                                        "LAYER notes 2", "LAYER city_plan 3", "LAYER Дороги 3",
                                        "LAYER Здания 1", "LAYER Defpoints 7"}));
    // Areas first, then lines: (1000, 1000) cm is (10, 10) m; the part break starts a second polyline.
    // The one-point line, the line beyond the scheme, the points and the hidden layer write nothing.
    EXPECT_EQ(withPrefix(lines, "POLYLINE "),
              (std::vector<std::string>{
                  "POLYLINE Здания 10.0000,10.0000 30.0000,10.0000 30.0000,30.0000 10.0000,10.0000",
                  "POLYLINE Здания 50.0000,50.0000 60.0000,50.0000 60.0000,60.0000",
                  "POLYLINE Дороги 10.0000,20.0000 40.0000,20.0000"}));
    // Annotations: size 10 over two lines × 0.5 = 2.5, the first line only; size 4 × 0.5 = 2 at 30°;
    // the empty one writes nothing. The scheme's nodes have no labels shown.
    EXPECT_EQ(withPrefix(lines, "TEXT "),
              (std::vector<std::string>{"TEXT BLACK 25.0000 35.0000 2.5000 Первая",
                                        "TEXT BLACK 27.0000 37.0000 2.0000 Один"}));
    EXPECT_EQ(withPrefix(lines, "ROTATION "), std::vector<std::string>{"ROTATION Один 30.0000"});
}

TEST_F(MapDxfTest, OneTablesSectionAndTheFirstPolylineGroupByGroup) {
    loadStandardMap();
    const std::string text = exported();
    std::size_t tables = 0;
    for (std::size_t at = text.find("SECTION\n  2\nTABLES\n"); at != std::string::npos;
         at = text.find("SECTION\n  2\nTABLES\n", at + 1))
        ++tables;
    EXPECT_EQ(tables, 1u);
    // The roads' polyline as the groups it must be (layer name in code page 1251; the header's
    // dummy point is the writer's, for R12 readers).
    const std::string roads = text::fromUtf8(text::CodePage::Cp1251, "Дороги");
    const std::string expected =
        "  0\nPOLYLINE\n  8\n" + roads +
        "\n 70\n0\n 66\n1\n 10\n0.000000\n 20\n0.000000\n 40\n0.000000\n 41\n0.000000\n"
        "  0\nVERTEX\n  8\n" +
        roads +
        "\n 10\n10.000000\n 20\n20.000000\n"
        "  0\nVERTEX\n  8\n" +
        roads +
        "\n 10\n40.000000\n 20\n20.000000\n"
        "  0\nSEQEND\n  8\n" +
        roads + "\n";
    EXPECT_NE(text.find(expected), std::string::npos);
}

TEST_F(MapDxfTest, ShapePolylinesSplitAtBreaksAndSkipEmptyParts) {
    struct Case {
        std::vector<dbaccess::MapPoint> points;
        std::string expected; // vertices as "x,y" with "|" between polylines
    } cases[] = {
        {{{100, -200}, {300, -400}}, "1,2 3,4"},
        {{{100, -200}, dbaccess::breakMarker(), {300, -400}, {500, 600}}, "1,2|3,4 5,-6"},
        {{dbaccess::breakMarker(), {100, -200}, dbaccess::breakMarker(), dbaccess::breakMarker()}, "1,2"},
    };
    for (const Case& c : cases) {
        dbaccess::MapShape shape;
        shape.points = c.points;
        exchange::DxfOutput out;
        writeShapePolylines(out, "L", shape, 100.0);
        std::istringstream in(out.text());
        std::string got, code, value;
        bool inVertex = false;
        while (std::getline(in, code) && std::getline(in, value)) {
            const int n = std::stoi(code);
            if (n == 0)
                inVertex = value == "VERTEX";
            if (n == 0 && value == "POLYLINE" && !got.empty())
                got += "|";
            else if (!inVertex)
                continue;
            else if (n == 10)
                got += (got.empty() || got.back() == '|' ? "" : " ") +
                       std::to_string(std::lround(std::stod(value)));
            else if (n == 20)
                got += "," + std::to_string(std::lround(std::stod(value)));
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(MapDxfTest, WithoutAMapTheDrawingHasOnlyTheSchemeLayers) {
    exchange::DxfOutput out;
    exchange::exportSchemeDxf(model, out, exchange::DxfLabelSwitches{});
    const std::vector<std::string> lines = probe(out.text());
    EXPECT_EQ(withPrefix(lines, "LAYER "),
              (std::vector<std::string>{"LAYER 0 5", "LAYER BLACK 7", "LAYER RED 12", "LAYER BLUE 16",
                                        "LAYER Defpoints 7"}));
    EXPECT_TRUE(withPrefix(lines, "POLYLINE ").empty());
}

} // namespace
} // namespace pelta::gismap
