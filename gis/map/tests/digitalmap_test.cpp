/*
 * Exercises CDigitalMap against small databases and shapefiles: loading, searching, reading
 * shapes, and adding, moving or deleting objects and feature classes. A test builds its files in a
 * temporary folder of its own, loads them into a map and checks the layers in memory; tests that
 * write also read the file back over a separate connection. The expected numbers rest on two
 * conversions. Stored y points up and scheme y points down, so the sign flips, and binary geometry
 * is in metres while the scheme counts hundredths. Coordinate texts and extent columns of plain
 * maps are already in scheme units.
 */
#include "gis/map/digitalmap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "dbaccess/geometryblob.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/codepage.h"

namespace pelta::gismap {
namespace {

namespace fs = std::filesystem;
using dbaccess::MapBounds;
using dbaccess::MapShape;

// Shapefile records packed here field by field (metres, y up).
void put(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The bytes go out in the host's own order, which matches the little-endian shapefile fields
    // on a little-endian machine.
    out.insert(out.end(), bytes, bytes + size);
}
// Packs a shapefile point of 20 bytes: a 4-byte type and two 8-byte doubles. Appending the fields
// one at a time avoids the padding a struct would put between the integer and the doubles.
dao::Variant pointRecord(double x, double y) {
    std::vector<std::uint8_t> out;
    const std::int32_t type = 1;
    put(out, &type, 4);
    put(out, &x, 8);
    put(out, &y, 8);
    return dao::Variant::binary(out);
}
// Packs a polyline with a single part that starts at point 0. The line (0, 0)-(2, 1) gets the box
// 0, 0, 2, 1 and takes 48 bytes of header plus 32 of points, 80 in all.
dao::Variant lineRecord(std::vector<std::pair<double, double>> points) {
    std::vector<std::uint8_t> out;
    const std::int32_t type = 3, parts = 1, count = static_cast<std::int32_t>(points.size()), start = 0;
    // Starts inside out, so the first point replaces all four sides; with no points the box would
    // stay that way.
    double box[4] = {1e30, 1e30, -1e30, -1e30};
    for (auto [x, y] : points) {
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
    }
    put(out, &type, 4);
    put(out, box, 32);
    put(out, &parts, 4);
    put(out, &count, 4);
    put(out, &start, 4);
    for (auto [x, y] : points) {
        put(out, &x, 8);
        put(out, &y, 8);
    }
    return dao::Variant::binary(out);
}

// Binary mode keeps the bytes exact, as the tests compare whole files before and after an
// operation. A file that cannot be opened reads as an empty string.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the file's content. Binary mode keeps the line ends and the code page bytes of the
// classifier texts as they were given.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Gives each test an empty folder with program and user subfolders, and the builders of the three
// database layouts used below. The builders return the path of the database and put any classifier
// file beside it under the same stem.
class DigitalMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep tests that run side by side out of each
        // other's files.
        dir = fs::temp_directory_path() / ("gis_map_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an interrupted run under the same process number would otherwise bring
        // its old databases into this test.
        fs::remove_all(dir);
        fs::create_directories(dir / "program");
        fs::create_directories(dir / "user");
    }
    void TearDown() override { fs::remove_all(dir); }

    // The program folder comes first and the user folder second; the classifier tests depend on
    // that order.
    CDigitalMap::Folders folders() const { return {(dir / "program").string(), (dir / "user").string()}; }

    // Whole numbers in scheme units with y up. The row inserts fill them by hand, so a test can
    // tell them apart from bounds computed from the geometry.
    static void extentColumns(dao::TableDef& t) {
        for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
            t.addField(c, dao::DataType::Long);
    }

    // A plain map: "Coords" (COORD), "Shapes" (SHAPE), "Points" (POINTS) with
    // extent columns, described by plain.ki2.
    fs::path makePlainMap() {
        const fs::path path = dir / "plain.mdb";
        dao::Database::createDatabase(path.string());
        dao::Database db;
        db.open(path.string());
        for (const char* name : {"Coords", "Shapes", "Points"}) {
            dao::TableDef t(name);
            // The counter numbers the rows from 1 in the order of the inserts, and the tests rely
            // on those numbers as object ids.
            t.addField(dao::FieldDef::counter("ID"));
            // Each table gets one geometry column of its own kind, so that one map covers all
            // three ways a plain layer can store its shapes.
            if (std::strcmp(name, "Shapes") == 0)
                t.addField("SHAPE", dao::DataType::LongBinary);
            else
                t.addField(dao::FieldDef::memo(std::strcmp(name, "Coords") == 0 ? "COORD" : "POINTS"));
            extentColumns(t);
            t.addField(dao::FieldDef::text("name_building", 50));
            t.addField("h", dao::DataType::Double);
            t.addField("kol_etag", dao::DataType::Long);
            t.addField(dao::FieldDef::text("street", 50));
            t.addField(dao::FieldDef::text("house_numer", 20));
            t.addIndex(dao::IndexDef::primaryKey("ID"));
            db.createTable(t);
        }
        // Geometry is bound as a parameter because it is text for two tables and a binary record
        // for the third. The four extents are independent arguments and have to agree with it.
        const auto row = [&](const char* table, const char* column, dao::Variant geometry, int x0, int y0,
                             int x1, int y1) {
            db.execute(std::string("INSERT INTO [") + table + "] ([" + column +
                           "], [EMinX], [EMinY], [EMaxX], [EMaxY]) VALUES (?, ?, ?, ?, ?)",
                       {geometry, x0, y0, x1, y1});
        };
        row("Coords", "COORD", dao::Variant("100 200 300 400 "), 100, 200, 300, 400);
        row("Coords", "COORD", dao::Variant("-50 10 20 30 "), -50, 10, 20, 30);
        // The record is in metres and the extent in hundredths: 5 and 7 in the blob stand beside
        // 500 and 700 in the columns.
        row("Shapes", "SHAPE", pointRecord(5, 7), 500, 700, 500, 700);
        row("Points", "POINTS", dao::Variant("1000 -100 "), 1000, -100, 1000, -100);
        db.close();
        // The classifier shares the stem of plain.mdb. It is written in code page 1251, whereas
        // the scheme's geo.kls further down uses 866.
        writeBytes(dir / "plain.ki2",
                   text::fromUtf8(text::CodePage::Cp1251, "WIN32\n"
                                                          "*,2,1,255,0,1,0,0,\"Coords\",\"\",\"\",0\n"
                                                          "*,1,1,255,0,1,0,0,\"Shapes\",\"\",\"\",0\n"
                                                          "*,1,1,255,0,1,0,0,\"Points\",\"\",\"\",0\n"));
        return path;
    }

    // A geodatabase catalogue with "Колодцы" (points) and "Потребители" (a
    // line whose label field "Нагрузки" comes from gdb.kls; no "Qвен").
    fs::path makeGeodatabase(bool withObjectClasses = true) {
        // Without the object classes table the file still opens, but registering a new feature
        // class in it fails, which the rollback test needs.
        const fs::path path = dir / "gdb.mdb";
        dao::Database::createDatabase(path.string());
        dao::Database db;
        db.open(path.string());
        // The rows are inserted by position, without column names, so the order of these eleven
        // fields has to match the value lists below.
        dao::TableDef geom("GDB_GeomColumns");
        geom.addField(dao::FieldDef::text("TableName", 160));
        geom.addField(dao::FieldDef::text("FieldName", 160));
        geom.addField("ShapeType", dao::DataType::Long);
        for (const char* c : {"ExtentLeft", "ExtentBottom", "ExtentRight", "ExtentTop", "IdxOriginX",
                              "IdxOriginY", "IdxGridSize"})
            geom.addField(c, dao::DataType::Double);
        geom.addField("SRID", dao::DataType::Long);
        db.createTable(geom);
        if (withObjectClasses) {
            dao::TableDef classes("GDB_ObjectClasses");
            classes.addField(dao::FieldDef::counter("ID"));
            classes.addField(dao::FieldDef::text("Name", 160));
            classes.addField(dao::FieldDef::text("AliasName", 160));
            classes.addField(dao::FieldDef::text("CLSID", 38));
            classes.addIndex(dao::IndexDef::primaryKey("ID"));
            db.createTable(classes);
        }
        dao::TableDef info("GDB_FieldInfo");
        info.addField("ClassID", dao::DataType::Long);
        info.addField(dao::FieldDef::text("FieldName", 160));
        info.addField(dao::FieldDef::text("AliasName", 160));
        // Holds the column aliases, linked to a class by the number its counter gave it.
        db.createTable(info);
        dao::TableDef wells("Колодцы");
        wells.addField(dao::FieldDef::counter("ID"));
        wells.addField("SHAPE", dao::DataType::LongBinary);
        wells.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(wells);
        // Stays empty although three wells are inserted later. A test that adds an object can
        // therefore take the first row it finds here as its own.
        dao::TableDef index("Колодцы_Shape_Index");
        index.addField("IndexedObjectId", dao::DataType::Long);
        for (const char* c : {"MinGX", "MinGY", "MaxGX", "MaxGY"})
            index.addField(c, dao::DataType::Double);
        db.createTable(index);
        dao::TableDef consumers("Потребители");
        consumers.addField(dao::FieldDef::counter("ID"));
        consumers.addField("SHAPE", dao::DataType::LongBinary);
        // The label column comes last, which makes it the tenth with ID and SHAPE counted; a test
        // checks that number.
        for (const char* c : {"Заказчик", "Объект", "Qгвс", "Qобщ", "База", "Qот", "Выдача_ТУ", "Нагрузки"})
            consumers.addField(dao::FieldDef::text(c, 50));
        consumers.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(consumers);
        // The index origin is 2 in x and 0 in y with a grid of 100, so that a cell computed
        // without subtracting the origin can be told from a right one. The extent is all zeros.
        db.execute("INSERT INTO [GDB_GeomColumns] VALUES ('Колодцы', 'SHAPE', 1, 0, 0, 0, 0, 2, 0, 100, 1)");
        db.execute(
            "INSERT INTO [GDB_GeomColumns] VALUES ('Потребители', 'SHAPE', 3, 0, 0, 0, 0, 0, 0, 100, 1)");
        if (withObjectClasses) {
            // Inserted first, so the counter gives this class number 1, the number the field alias
            // rows refer to.
            db.execute(
                "INSERT INTO [GDB_ObjectClasses] ([Name], [AliasName]) VALUES ('Колодцы', 'Колодцы сети')");
            // The empty alias checks that the layer falls back on its table name.
            db.execute("INSERT INTO [GDB_ObjectClasses] ([Name], [AliasName]) VALUES ('Потребители', '')");
            // ID has an empty alias and SHAPE a real one, which covers both the fallback and the
            // plain case for columns.
            db.execute("INSERT INTO [GDB_FieldInfo] VALUES (1, 'ID', ''), (1, 'SHAPE', 'Геометрия')");
        }
        // The wells become objects 1, 2 and 3 in this order; the search tests count on it when
        // they step onward or back.
        for (auto [x, y] : {std::pair{10.0, 20.0}, {-3.0, 4.0}, {1.0, 1.0}})
            db.execute("INSERT INTO [Колодцы] ([SHAPE]) VALUES (?)", {pointRecord(x, y)});
        db.execute("INSERT INTO [Потребители] ([SHAPE]) VALUES (?)", {lineRecord({{0, 0}, {2, 1}})});
        db.close();
        writeBytes(dir / "gdb.kls",
                   text::fromUtf8(text::CodePage::Cp1251,
                                  "*,2,3,255,0,1,0,0,\"Потребители\",\"\",\"Нагрузки\",1\n"));
        return path;
    }

    // A GFeatures catalogue: "Гидранты" (oriented points at (12.5, 3) and
    // (-1, -2) m) and "Трубы" (a line layer with the same geometry field).
    fs::path makeGFeatures() {
        const fs::path path = dir / "gf.mdb";
        dao::Database::createDatabase(path.string());
        dao::Database db;
        db.open(path.string());
        dao::TableDef catalogue("GFeatures");
        catalogue.addField(dao::FieldDef::text("Name", 100));
        catalogue.addField("GeometryType", dao::DataType::Long);
        catalogue.addField(dao::FieldDef::text("PrimaryGeometryFieldName", 100));
        catalogue.addField(dao::FieldDef::text("Description", 100));
        db.createTable(catalogue);
        // Both tables are alike, and only the geometry type in the catalogue makes one a point
        // layer and the other a line layer.
        for (const char* name : {"Гидранты", "Трубы"}) {
            dao::TableDef table(name);
            table.addField(dao::FieldDef::counter("ID"));
            table.addField("Geometry", dao::DataType::LongBinary);
            table.addIndex(dao::IndexDef::primaryKey("ID"));
            db.createTable(table);
        }
        db.execute("INSERT INTO [GFeatures] VALUES ('Гидранты', 10, 'Geometry', 'Пожарные гидранты')");
        // This layer gets no rows, so a refused insert can be seen by its index still being empty.
        db.execute("INSERT INTO [GFeatures] VALUES ('Трубы', 1, 'Geometry', '')");
        for (auto [x, y] : {std::pair{12.5, 3.0}, {-1.0, -2.0}})
            db.execute("INSERT INTO [Гидранты] ([Geometry]) VALUES (?)",
                       {dao::Variant::binary(dbaccess::encodeOrientedPoint(x, y))});
        return path;
    }

    fs::path dir;
};

// Keeps the classifier's order, so comparing the result checks the order of the layers as well as
// their names.
std::vector<std::string> layerNames(const CDigitalMap& map) {
    std::vector<std::string> names;
    for (const auto& layer : map.classifier()->layers())
        names.push_back(layer->name);
    return names;
}

TEST_F(DigitalMapTest, PlainMapIndexesEveryGeometryColumnAndNeverWritesTheFile) {
    const fs::path path = makePlainMap();
    // Taken before the map first opens the file and compared after CloseMap, so a write at load,
    // read or close would show.
    const std::string before = readBytes(path);
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string())) << map.lastError();
    // Points comes before Shapes here although plain.ki2 lists it last, so the order is not that
    // of the classifier file.
    EXPECT_EQ(layerNames(map), (std::vector<std::string>{"Coords", "Points", "Shapes"}));
    // Union of the fixture rows (map y up): x -50..1000, y -100..700.
    ASSERT_TRUE(map.GetExtent());
    // Changing the sign of y also swaps its ends: -100..700 with y up becomes -700..100.
    EXPECT_EQ(*map.GetExtent(), (MapBounds{-50, -700, 1000, 100}));
    // Lower case on purpose: layers are found regardless of case.
    ASSERT_TRUE(map.OpenLayer("coords"));
    EXPECT_EQ(map.GetObjectCount(), 2);
    // The second row has y 10..30 in its columns, which turns into -30..-10.
    EXPECT_EQ(map.GetObjectExtent(2), (MapBounds{-50, -30, 20, -10}));

    MapShape shape;
    ASSERT_TRUE(map.OpenLayer("Shapes"));
    ASSERT_TRUE(map.GetObjectShape(1, shape));
    ASSERT_EQ(shape.points.size(), 1u);
    EXPECT_DOUBLE_EQ(shape.points[0].x, 500);
    // The blob holds (5, 7) in metres; times 100 and with y turned over that is (500, -700).
    EXPECT_DOUBLE_EQ(shape.points[0].y, -700);
    ASSERT_TRUE(map.OpenLayer("Points"));
    ASSERT_TRUE(map.GetObjectShape(1, shape));
    EXPECT_DOUBLE_EQ(shape.points[0].x, 1000);
    // The text "1000 -100" is already in scheme units, so only the sign of y changes.
    EXPECT_DOUBLE_EQ(shape.points[0].y, 100);
    map.CloseMap();
    EXPECT_EQ(readBytes(path), before);
}

// Sparse ids (deleted objects) and a table without a primary key: each layer's
// index holds exactly its rows, with their ids and extents, and no room over.
TEST_F(DigitalMapTest, PlainMapIndexHoldsExactlyItsRowsWithOrWithoutAKey) {
    const fs::path path = dir / "sparse.mdb";
    dao::Database::createDatabase(path.string());
    {
        dao::Database db;
        db.open(path.string());
        for (const char* name : {"Sparse", "Loose"}) {
            dao::TableDef t(name);
            t.addField("ID", dao::DataType::Long);
            t.addField("SHAPE", dao::DataType::LongBinary);
            extentColumns(t);
            // Only one of the two otherwise equal tables has a primary key, so both ways of
            // reading the rows must give the same index.
            if (std::strcmp(name, "Sparse") == 0)
                t.addIndex(dao::IndexDef::primaryKey("ID"));
            db.createTable(t);
        }
        for (const char* name : {"Sparse", "Loose"})
            for (const int id : {3, 70000, 41})
                db.execute(
                    std::string("INSERT INTO [") + name +
                        "] ([ID], [SHAPE], [EMinX], [EMinY], [EMaxX], [EMaxY]) VALUES (?, ?, ?, ?, ?, ?)",
                    {id, pointRecord(id, 1), id, 1, id + 2, 5});
    }
    writeBytes(dir / "sparse.ki2",
               text::fromUtf8(text::CodePage::Cp1251, "WIN32\n"
                                                      "*,1,1,255,0,1,0,0,\"Sparse\",\"\",\"\",0\n"
                                                      "*,1,1,255,0,1,0,0,\"Loose\",\"\",\"\",0\n"));
    CDigitalMap map(folders());
    // With ids up to 70000 in three rows, an index sized by the highest id instead of the row
    // count would fail the checks below.
    ASSERT_TRUE(map.LoadMap(path.string())) << map.lastError();
    // A table without a key is an ordinary case and must not produce a warning.
    EXPECT_TRUE(map.warnings().empty());
    for (const char* name : {"Sparse", "Loose"}) {
        SCOPED_TRACE(name);
        const CMapLayer* layer = map.classifier()->FindLayer(name);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->objects.size(), 3u);
        // Equal capacity shows that the room was reserved for the real number of rows, with no
        // spare left from growth.
        EXPECT_EQ(layer->objects.capacity(), 3u);
        std::vector<std::int32_t> ids;
        for (const MapObject& object : layer->objects) {
            ids.push_back(object.objectId);
            // The extent must come from the columns: for id 3 they give x 3..5 and y -5..-1, while
            // the blob alone would give the point (300, -100).
            EXPECT_EQ(object.extent,
                      (MapBounds{double(object.objectId), -5, double(object.objectId + 2), -1}));
        }
        // Sorted first because the test makes no demand on the order in which rows are indexed,
        // least of all for the table without a key.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<std::int32_t>{3, 41, 70000}));
    }
}

TEST_F(DigitalMapTest, GeodatabaseCatalogueAliasesIndexNameAndLoadLabel) {
    const fs::path path = makeGeodatabase();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string())) << map.lastError();
    CMapLayer* wells = map.classifier()->FindLayer("Колодцы");
    ASSERT_NE(wells, nullptr);
    EXPECT_EQ(wells->alias, "Колодцы сети");
    EXPECT_EQ(wells->kind, KindPoint);
    // An empty alias in the field table falls back on the column's own name.
    EXPECT_EQ(wells->fieldAliases.at("ID"), "ID");
    EXPECT_EQ(wells->fieldAliases.at("SHAPE"), "Геометрия");
    EXPECT_EQ(wells->objects.size(), 3u);
    // Points of a feature class have their shape kept from loading; a line of a plain map, in a
    // later test, is cached only when first read.
    EXPECT_TRUE(wells->objects[0].shapeCached);
    CMapLayer* consumers = map.classifier()->FindLayer("Потребители");
    EXPECT_EQ(consumers->alias, "Потребители");
    EXPECT_EQ(consumers->kind, KindLine);
    // The catalogue has no label column, so this value can only come from gdb.kls.
    EXPECT_EQ(consumers->labelField, "Нагрузки");
    // The name of the spatial index table leads to the layer it belongs to, here also in another
    // case.
    ASSERT_TRUE(map.SelectLayer("колодцы_shape_index"));
    EXPECT_EQ(map.currentLayer(), wells);
    // Without "Qвен" the label stays the column "Нагрузки" (column 10).
    ASSERT_TRUE(map.OpenLayer("Потребители"));
    // The number counts from 1: ID is 1, SHAPE is 2 and the label column, added last, is 10.
    EXPECT_EQ(consumers->labelFieldIndex, 10);
    // Points (10, 20), (-3, 4), (1, 1) m and the line (0, 0)-(2, 1) m in centimetres.
    EXPECT_EQ(*map.GetExtent(), (MapBounds{-300, -2000, 1000, 0}));
}

TEST_F(DigitalMapTest, GFeaturesCatalogueCachesItsOrientedPoints) {
    const fs::path path = dir / "gf.mdb";
    dao::Database::createDatabase(path.string());
    {
        dao::Database db;
        db.open(path.string());
        dao::TableDef catalogue("GFeatures");
        catalogue.addField(dao::FieldDef::text("Name", 100));
        catalogue.addField("GeometryType", dao::DataType::Long);
        catalogue.addField(dao::FieldDef::text("PrimaryGeometryFieldName", 100));
        catalogue.addField(dao::FieldDef::text("Description", 100));
        db.createTable(catalogue);
        dao::TableDef hydrants("Гидранты");
        hydrants.addField(dao::FieldDef::counter("ID"));
        hydrants.addField("Geometry", dao::DataType::LongBinary);
        hydrants.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(hydrants);
        db.execute("INSERT INTO [GFeatures] VALUES ('Гидранты', 10, 'Geometry', 'Пожарные гидранты')");
        // A catalogue row with a negative geometry type and no table behind it; it must not turn
        // up as a layer.
        db.execute("INSERT INTO [GFeatures] VALUES ('Скрытый', -1, 'Geometry', '')");
        for (auto [x, y] : {std::pair{12.5, 3.0}, {-1.0, -2.0}})
            db.execute("INSERT INTO [Гидранты] ([Geometry]) VALUES (?)",
                       {dao::Variant::binary(dbaccess::encodeOrientedPoint(x, y))});
    }
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string())) << map.lastError();
    // One name only: the row of type -1 was passed over without making the load fail.
    EXPECT_EQ(layerNames(map), std::vector<std::string>{"Гидранты"});
    const CMapLayer* layer = map.classifier()->FindLayer("Гидранты");
    EXPECT_EQ(layer->kind, KindOrientedPoint);
    EXPECT_EQ(layer->alias, "Пожарные гидранты");
    EXPECT_EQ(layer->objects.size(), 2u);
    // (12.5, 3) m and (-1, -2) m: x -100..1250, y -200..300.
    EXPECT_EQ(*map.GetExtent(), (MapBounds{-100, -300, 1250, 200}));
}

// The 64-byte oriented point typed from its layout: the GUID as eight 16-bit
// words, the origin (x, y, 0) and the orientation (1, 0, 0), little-endian.
std::string orientedPointBytes(double x, double y) {
    // Built by hand and not with encodeOrientedPoint, as a check of the encoder against itself
    // would prove nothing. The 16 bytes of the GUID and six doubles make 64.
    std::string out;
    for (std::uint16_t word : {0xFFC8, 0x0FD2, 0x8CBC, 0x11CF, 0xDEAB, 0x0008, 0x0136, 0x69B7}) {
        // Low byte first: the word 0xFFC8 goes out as C8 FF.
        out += static_cast<char>(word & 0xFF);
        out += static_cast<char>(word >> 8);
    }
    for (double value : {x, y, 0.0, 1.0, 0.0, 0.0}) {
        char bytes[8];
        std::memcpy(bytes, &value, 8);
        out.append(bytes, 8);
    }
    return out;
}

// Reads through its own connection, so it sees what the map has stored in the file and not what it
// holds in memory.
std::string geometryOf(const fs::path& path, const std::string& table, int id) {
    dao::Database db;
    db.open(path.string(), dao::OpenOptions{false, true, {}});
    dao::Recordset rs(db);
    rs.open("SELECT [Geometry] FROM [" + table + "] WHERE [ID] = " + std::to_string(id));
    // A missing row gives a marker text that cannot equal a 64-byte blob, so a comparison fails
    // visibly instead of on an empty value.
    return rs.isEOF() ? std::string("(none)") : std::string(rs.value(0).bytes());
}

TEST_F(DigitalMapTest, GFeaturesPointsAreWrittenAsOrientedPoints) {
    const fs::path path = makeGFeatures();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string())) << map.lastError();
    // (1250, -300) scheme units is (12.5, 3) m with y up.
    MapShape point;
    point.kind = MapShape::Point;
    point.AddPoint(1250, -300);
    // The fixture has rows 1 and 2, so the result, which is the new row's key, has to be 3; 0
    // would mean failure.
    ASSERT_EQ(map.AddObject("Гидранты", point), 3) << map.lastError();
    EXPECT_EQ(geometryOf(path, "Гидранты", 3), orientedPointBytes(12.5, 3.0));
    const CMapLayer* layer = map.classifier()->FindLayer("Гидранты");
    // The index takes the new object at its end without a reload, in scheme units with y down.
    EXPECT_EQ(layer->objects.back().extent, (MapBounds{1250, -300, 1250, -300}));

    MapShape moved;
    moved.kind = MapShape::Point;
    moved.AddPoint(-500, 250);
    ASSERT_TRUE(map.UpdateObjectGeometry("Гидранты", 1, moved)) << map.lastError();
    // The scheme point (-500, 250) divided by 100 and with y turned over is (-5, -2.5) in metres.
    EXPECT_EQ(geometryOf(path, "Гидранты", 1), orientedPointBytes(-5.0, -2.5));
    // A moved object keeps its place in the index and only its extent changes.
    EXPECT_EQ(layer->objects.front().extent, (MapBounds{-500, 250, -500, 250}));
    EXPECT_EQ(geometryOf(path, "Гидранты", 2), orientedPointBytes(-1.0, -2.0)); // untouched

    // Reloaded, the written points give the same objects.
    CDigitalMap again(folders());
    ASSERT_TRUE(again.LoadMap(path.string()));
    const CMapLayer* reread = again.classifier()->FindLayer("Гидранты");
    ASSERT_EQ(reread->objects.size(), 3u);
    EXPECT_EQ(reread->objects[0].extent, (MapBounds{-500, 250, -500, 250}));
    EXPECT_EQ(reread->objects[2].extent, (MapBounds{1250, -300, 1250, -300}));
}

TEST_F(DigitalMapTest, GFeaturesLineObjectIsRefusedAndTheFileStaysAsItWas) {
    const fs::path path = makeGFeatures();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string())) << map.lastError();
    // Taken after loading, so the comparison covers just the two refused writes and the closing.
    const std::string before = readBytes(path);
    MapShape line;
    line.AddPoint(0, 0);
    line.AddPoint(100, -100);
    EXPECT_EQ(map.AddObject("Трубы", line), 0);
    // Looks for the part of the message that says only point layers can be written, and leaves the
    // rest of the wording free.
    EXPECT_NE(map.lastError().find("только точечные"), std::string::npos) << map.lastError();
    // The layer has no object 1 either; what counts is that the call reports failure and the file
    // stays the same.
    EXPECT_FALSE(map.UpdateObjectGeometry("Трубы", 1, line));
    EXPECT_TRUE(map.classifier()->FindLayer("Трубы")->objects.empty());
    map.CloseMap();
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(DigitalMapTest, ShapefilesInCapitalsAndEmpty) {
    CDigitalMap map(folders());
    // The extension is in capitals, so it has to be recognised regardless of case on a file system
    // that tells cases apart.
    ASSERT_TRUE(map.LoadMap(std::string(MAP_FIXTURES) + "/CITY.SHP")) << map.lastError();
    const std::string city = std::string(MAP_FIXTURES) + "/CITY.SHP";
    // A shapefile layer is registered under its full path, which serves as its name in later
    // calls.
    const CMapLayer* layer = map.classifier()->FindLayer(city);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->kind, KindLine);
    EXPECT_TRUE(layer->isShapefile);
    ASSERT_EQ(layer->objects.size(), 2u);
    // Shapefile objects are numbered by record from 1, so the second entry has id 2.
    EXPECT_EQ(layer->objects[1].objectId, 2);
    // Lines (10, 20)-(30, 50) and (-5, 5)-(15, 60)-(40, 0) m.
    EXPECT_EQ(*map.GetExtent(), (MapBounds{-500, -6000, 4000, 0}));
    ASSERT_TRUE(map.OpenLayer(city));
    MapShape shape;
    ASSERT_TRUE(map.GetObjectShape(2, shape));
    ASSERT_EQ(shape.points.size(), 3u);
    EXPECT_DOUBLE_EQ(shape.points[1].x, 1500);
    // The second vertex is (15, 60) in metres, hence (1500, -6000) in the scheme.
    EXPECT_DOUBLE_EQ(shape.points[1].y, -6000);

    CDigitalMap empty(folders());
    ASSERT_TRUE(empty.LoadMap(std::string(MAP_FIXTURES) + "/EMPTY.SHP"));
    ASSERT_EQ(empty.classifier()->GetLayerCount(), 1u);
    EXPECT_EQ(empty.classifier()->GetLayer(0)->kind, KindPoint);
    EXPECT_TRUE(empty.classifier()->GetLayer(0)->objects.empty());
    // With no objects there is no extent at all, rather than one of zero size that a view might
    // try to show.
    EXPECT_FALSE(empty.GetExtent());

    CDigitalMap missing(folders());
    // A missing shapefile does not fail the load: the layer stays, empty, and one warning names
    // the file.
    EXPECT_TRUE(missing.LoadMap((dir / "none.shp").string()));
    ASSERT_EQ(missing.warnings().size(), 1u);
    EXPECT_NE(missing.warnings()[0].find("none"), std::string::npos);
    EXPECT_TRUE(missing.classifier()->GetLayer(0)->objects.empty());
}

TEST_F(DigitalMapTest, SchemeGeobaseThroughGeoKls) {
    // The geobase is described by geo.kls in the program folder, not by a file beside the
    // database, and it is in code page 866. Its second line names a table that the database does
    // not have.
    writeBytes(dir / "program" / "geo.kls",
               text::fromUtf8(text::CodePage::Cp866, "*,3,1,255,0,1,0,0,\"Здание\",\"\",\"\",0\n"
                                                     "*,1,1,255,0,1,0,0,\"Нет_таблицы\",\"\",\"\",0\n"));
    const fs::path path = dir / "scheme.mdb";
    dao::Database::createDatabase(path.string());
    // Declared before the maps that are given this database, so it outlives them when the test
    // ends.
    dao::Database scheme;
    scheme.open(path.string());
    dao::TableDef t("Здание");
    t.addField(dao::FieldDef::counter("ID"));
    t.addField(dao::FieldDef::memo("COORD"));
    extentColumns(t);
    t.addIndex(dao::IndexDef::primaryKey("ID"));
    scheme.createTable(t);
    scheme.execute("INSERT INTO [Здание] ([COORD], [EMinX], [EMinY], [EMaxX], [EMaxY]) VALUES "
                   "('0 0 10 0 10 20 ', 0, 0, 10, 20), ('-40 5 -30 8 ', -40, 5, -30, 8)");
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadSchemeGeobase(scheme)) << map.lastError();
    EXPECT_EQ(map.classifier()->FindLayer("здание")->objects.size(), 2u);
    // A layer listed in geo.kls without a table is kept with no objects, and the load still
    // succeeds.
    EXPECT_TRUE(map.classifier()->FindLayer("Нет_таблицы")->objects.empty());
    // The two rows cover x -40..10 and y 0..20 with y up, which becomes -20..0.
    EXPECT_EQ(*map.GetExtent(), (MapBounds{-40, -20, 10, 0}));

    // Both folders point at the user folder, where there is no geo.kls, so the load must fail and
    // name the missing file.
    CDigitalMap noKls(CDigitalMap::Folders{(dir / "user").string(), (dir / "user").string()});
    EXPECT_FALSE(noKls.LoadSchemeGeobase(scheme));
    EXPECT_NE(noKls.lastError().find("geo.kls"), std::string::npos);
}

TEST_F(DigitalMapTest, TwoMapsKeepTheirOwnDatabasesAndTheSecondLoadTouchesOnlyItsLayers) {
    const fs::path plain = makePlainMap();
    const fs::path gdb = makeGeodatabase();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(plain.string()));
    CMapLayer* coords = map.classifier()->FindLayer("Coords");
    // A mark that would be lost if the second load built the first map's index anew.
    coords->objects[0].selected = 1;
    // The address is compared later too: it would change if the objects were copied into a new
    // vector, even with equal values.
    const MapObject* firstObject = &coords->objects[0];
    ASSERT_TRUE(map.LoadMap(gdb.string()));
    EXPECT_EQ(map.mapCount(), 2);
    // A layer keeps a link to its own map's database, so the two connections must stay apart for
    // reads to go to the right file.
    EXPECT_NE(map.mapDatabase(0)->database, map.mapDatabase(1)->database);
    EXPECT_EQ(map.classifier()->FindLayer("Coords")->database, map.mapDatabase(0));
    EXPECT_EQ(map.classifier()->FindLayer("Колодцы")->database, map.mapDatabase(1));
    EXPECT_EQ(&coords->objects[0], firstObject);
    EXPECT_EQ(coords->objects[0].selected, 1);
    // Both maps' objects: x -300..1000, y -100..2000.
    EXPECT_EQ(*map.GetExtent(), (MapBounds{-300, -2000, 1000, 100}));
}

TEST_F(DigitalMapTest, SameLayerNameInTwoMapsWarnsOnceAndKeepsTheFirst) {
    const fs::path plain = makePlainMap();
    // The copy has the same three layers under another file name, and its classifier is copied as
    // well to match the new stem.
    fs::copy_file(plain, dir / "second.mdb");
    fs::copy_file(dir / "plain.ki2", dir / "second.ki2");
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(plain.string()));
    ASSERT_TRUE(map.LoadMap((dir / "second.mdb").string()));
    ASSERT_EQ(map.warnings().size(), 3u); // one per layer name
    // The warning has to name both files, the one whose layer is kept and the one whose layer is
    // passed over.
    EXPECT_NE(map.warnings()[0].find("plain.mdb"), std::string::npos);
    EXPECT_NE(map.warnings()[0].find("second.mdb"), std::string::npos);
    EXPECT_EQ(map.classifier()->FindLayer("Coords")->database, map.mapDatabase(0));
}

TEST_F(DigitalMapTest, JetFileIsRefusedByName) {
    std::string head(64, '\0');
    // The signature of a real Access file has 15 characters and starts at byte 4. The remaining
    // zeros are enough, as the file is refused by its header.
    head.replace(4, 15, "Standard Jet DB");
    writeBytes(dir / "old.mdb", head);
    CDigitalMap map(folders());
    EXPECT_FALSE(map.LoadMap((dir / "old.mdb").string()));
    EXPECT_NE(map.lastError().find("old.mdb"), std::string::npos);
    // The message must say what kind of file it is, not just that opening failed.
    EXPECT_NE(map.lastError().find("Jet"), std::string::npos);
}

TEST_F(DigitalMapTest, DamagedBlobSkipsTheObjectWithOneLine) {
    const fs::path path = makeGeodatabase();
    {
        dao::Database db;
        db.open(path.string());
        // Three bytes cannot even hold the 4-byte shape type, so decoding has to stop on length.
        // The row is damaged before the map reads it.
        db.execute("UPDATE [Колодцы] SET [SHAPE] = ? WHERE [ID] = 2",
                   {dao::Variant::binary(std::vector<std::uint8_t>{1, 0, 0})});
    }
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string()));
    // One bad record costs only itself: the load succeeds and the other two wells are indexed.
    EXPECT_EQ(map.classifier()->FindLayer("Колодцы")->objects.size(), 2u);
    ASSERT_EQ(map.warnings().size(), 1u);
    EXPECT_NE(map.warnings()[0].find("Колодцы"), std::string::npos);
    // The warning gives the id of the skipped object as well as its table, so the record can be
    // found.
    EXPECT_NE(map.warnings()[0].find(" 2"), std::string::npos);
}

TEST_F(DigitalMapTest, GotoObjectSearchesOnwardOrFromTheFirst) {
    const fs::path path = makeGeodatabase();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string()));
    ASSERT_TRUE(map.OpenLayer("Колодцы"));
    ASSERT_TRUE(map.GotoObject(1));
    // The counters show which way a search went; the results alone would be the same for both.
    EXPECT_EQ(map.searchesFromFirst(), 1);
    ASSERT_TRUE(map.GotoObject(1)); // already current: no search
    EXPECT_EQ(map.searchesFromFirst(), 1);
    EXPECT_EQ(map.searchesOnward(), 0);
    ASSERT_TRUE(map.GotoObject(3));
    EXPECT_EQ(map.searchesOnward(), 1);
    EXPECT_EQ(map.rowsStepped(), 2); // rows 2 and 3, not from row 1 again
    // Object 2 lies before the current object 3, so searching onward cannot reach it and the
    // search starts over.
    ASSERT_TRUE(map.GotoObject(2));
    EXPECT_EQ(map.searchesFromFirst(), 2);
    EXPECT_EQ(map.currentObjectId(), 2);
    // The ids run from 1 to 3, so these two lie just outside at either end.
    EXPECT_FALSE(map.GotoObject(0));
    EXPECT_FALSE(map.GotoObject(4));
}

TEST_F(DigitalMapTest, GotoLayerRecordFindsTheKeyFromTheFirstRecord) {
    const fs::path path = makeGeodatabase();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string()));
    {
        // A row the index does not hold: (7, 8) m.
        dao::Database db;
        db.open(path.string());
        // Added over a second connection after the load, so the table has object 4 while the map's
        // index still ends at 3.
        db.execute("INSERT INTO [Колодцы] ([SHAPE]) VALUES (?)", {pointRecord(7, 8)});
    }
    struct Case {
        const char* layer;
        std::int32_t id;
        int result;
        double x, y; // of the record then current
        int index;   // its position in the layer's index; 0: not indexed
    } cases[] = {
        {"Колодцы", 3, 1, 100, -100, 3},   // (1, 1) m
        {"Колодцы", 1, 1, 1000, -2000, 1}, // (10, 20) m, searched from the first again
        {"Колодцы", 4, 1, 700, -800, 0},   // in the table, not in the index
        {"колодцы", 2, 1, -300, -400, 2},  // any case
        {"Колодцы", 99, 0, 0, 0, 0},       {"Нет такого", 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layer) + " " + std::to_string(c.id));
        // The counter keeps growing over the whole test, so each case measures from its own
        // starting value.
        const int fromFirst = map.searchesFromFirst();
        EXPECT_EQ(map.GotoLayerRecord(c.layer, c.id), c.result);
        // A miss leaves no record worth reading; only the returned 0 is checked.
        if (c.result == 0)
            continue;
        // Unlike GotoObject, this call starts from the first record each time, even when the
        // wanted one lies ahead.
        EXPECT_EQ(map.searchesFromFirst(), fromFirst + 1);
        EXPECT_EQ(map.currentObjectId(), c.id);
        // Index 0 with a result of 1 is a valid state: the record is current and readable though
        // the index does not list it.
        EXPECT_EQ(map.currentIndex(), c.index);
        MapShape shape;
        ASSERT_TRUE(map.ReadObjectShape(shape));
        ASSERT_EQ(shape.points.size(), 1u);
        EXPECT_DOUBLE_EQ(shape.points[0].x, c.x);
        EXPECT_DOUBLE_EQ(shape.points[0].y, c.y);
    }
    // A layer without a spatial-index table is not searched so.
    CDigitalMap plain(folders());
    ASSERT_TRUE(plain.LoadMap(makePlainMap().string()));
    // Object 1 exists in Coords, so the 0 comes from the kind of layer and not from a missing
    // record.
    EXPECT_EQ(plain.GotoLayerRecord("Coords", 1), 0);
}

// The search's answers from the test: the layer "Колодцы", no conditions.
class FirstRecordPrompts : public MapSearchPrompts {
public:
    // Called by SearchObjects before any conditions are asked; a null layer here would end the
    // search with an empty point.
    CMapLayer* chooseLayer(CDigitalMap& map) override { return map.classifier()->FindLayer("Колодцы"); }
    std::optional<std::vector<FieldCondition>> askConditions(const std::string&,
                                                             const std::vector<std::string>&) override {
        // An empty list asks for every record. Returning no value would count as a cancelled
        // prompt and stop the search.
        return std::vector<FieldCondition>{};
    }
    // Collects the messages, so a test can show that a search ended without reporting a miss or an
    // error.
    void tell(const std::string& text) override { told.push_back(text); }
    std::vector<std::string> told;
};

TEST_F(DigitalMapTest, SearchOnAFeatureClassReachesItsRecordsByKey) {
    const fs::path path = makeGeodatabase();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string()));
    // A quarter turn takes the scheme point (x, y) to (-y, x).
    map.setRotation(dbaccess::SchemeRotation(0, 0, std::numbers::pi / 2));
    // One object answers both calls, though only SearchObjects asks for a layer and conditions;
    // FindNext reuses what the map remembered.
    FirstRecordPrompts prompts;
    const int fromFirst = map.searchesFromFirst();
    // The first record is (10, 20) m: (1000, -2000) in the scheme, turned (2000, 1000).
    const dbaccess::MapPoint first = map.SearchObjects(prompts);
    // Compared with a tolerance because the cosine of a quarter turn is not exactly zero in
    // floating point.
    EXPECT_NEAR(first.x, 2000, 1e-9);
    EXPECT_NEAR(first.y, 1000, 1e-9);
    // One more search from the first record shows that the well was reached through
    // GotoLayerRecord, by its key.
    EXPECT_EQ(map.searchesFromFirst(), fromFirst + 1);
    // The next, (-3, 4) m: (-300, -400), turned (400, -300).
    const dbaccess::MapPoint next = map.FindNext(prompts);
    EXPECT_NEAR(next.x, 400, 1e-9);
    EXPECT_NEAR(next.y, -300, 1e-9);
    // A failed search would have told the user something, so silence confirms that both points are
    // real hits.
    EXPECT_TRUE(prompts.told.empty());
}

TEST_F(DigitalMapTest, CloseLayerTablesUnbindsEveryLayerAndEndsOnTheLast) {
    const fs::path path = makeGeodatabase();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string()));
    ASSERT_TRUE(map.OpenLayer("Колодцы"));
    ASSERT_TRUE(map.GotoObject(2));
    // Called through the interface, as other code holding only a MapLayerTables would do it.
    model::MapLayerTables& tables = map;
    tables.CloseLayerTables();
    EXPECT_EQ(map.currentLayer(), map.classifier()->layers().back().get());
    // No object is current afterwards, in contrast to 0, which stands for a current record outside
    // the index.
    EXPECT_EQ(map.currentIndex(), -1);
    for (const auto& layer : map.classifier()->layers()) {
        EXPECT_EQ(layer->database, nullptr) << layer->name;
        EXPECT_FALSE(layer->objects.empty()) << layer->name; // still listed with their objects
    }
    // The layers are still found by name but have no database, so opening and searching must fail
    // without touching a closed one.
    EXPECT_FALSE(map.OpenLayer("Колодцы"));
    EXPECT_EQ(map.GotoLayerRecord("Колодцы", 1), 0);
    MapShape shape;
    EXPECT_FALSE(map.ReadObjectShape(shape));
    // Loaded again, the layers open.
    map.CloseMap();
    ASSERT_TRUE(map.LoadMap(path.string()));
    EXPECT_TRUE(map.OpenLayer("Колодцы"));
}

TEST_F(DigitalMapTest, ObjectShapeIsReadOnceAndTurnedByTheSchemeRotation) {
    const fs::path path = makePlainMap();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string()));
    map.setRotation(dbaccess::SchemeRotation(0, 0, std::numbers::pi / 2));
    ASSERT_TRUE(map.OpenLayer("Coords"));
    // Read after the layer is open, so the difference below counts only geometry reads made for
    // shapes.
    const int reads = map.geometryReads();
    EXPECT_FALSE(map.IsShapeCached(1));
    // Two separate results: the first comes from the table and the second from the cache. Both
    // must be turned exactly once, which would fail if the cached copy were turned again on each
    // read.
    MapShape first, second;
    ASSERT_TRUE(map.GetObjectShape(1, first));
    ASSERT_TRUE(map.GetObjectShape(1, second));
    EXPECT_EQ(map.geometryReads(), reads + 1);
    EXPECT_TRUE(map.IsShapeCached(1));
    // "100 200 300 400" is (100, -200), (300, -400) in scheme units; a quarter
    // turn takes (x, y) to (-y, x).
    for (const MapShape* shape : {&first, &second}) {
        ASSERT_EQ(shape->points.size(), 2u);
        EXPECT_NEAR(shape->points[0].x, 200, 1e-9);
        EXPECT_NEAR(shape->points[0].y, 100, 1e-9);
        EXPECT_NEAR(shape->points[1].x, 400, 1e-9);
        EXPECT_NEAR(shape->points[1].y, 300, 1e-9);
    }
}

TEST(MapGrid, CellsTruncateTowardZeroAndSubtractTheOrigin) {
    // The coordinate is in hundredths, the origin and the grid in metres: -150 is -1.5 m, and -1.5
    // / 100 truncates to 0 where rounding down would give -1.
    EXPECT_EQ(gridCell(-150, 0, 100), 0);
    // -150 m divided by 100 is -1.5, which truncates to -1 and not to -2.
    EXPECT_EQ(gridCell(-15000, 0, 100), -1);
    EXPECT_EQ(gridCell(25000, 0, 100), 2);
    EXPECT_EQ(gridCell(25000, 50, 100), 2);  // (250 - 50) / 100
    EXPECT_EQ(gridCell(25000, 200, 100), 0); // (250 - 200) / 100 truncated
    EXPECT_EQ(gdbShapeTypeOfKind(KindLine), 3);
    // Two line kinds of the map share one geodatabase type, so the kind cannot be recovered from
    // the type alone.
    EXPECT_EQ(gdbShapeTypeOfKind(KindLine2), 3);
    EXPECT_EQ(gdbShapeTypeOfKind(KindArea), 4);
    EXPECT_EQ(gdbShapeTypeOfKind(KindPoint), 1);
}

TEST_F(DigitalMapTest, AddObjectOnAPlainLayerWritesCoordAndExtent) {
    const fs::path path = makePlainMap();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string()));
    MapShape line;
    line.AddPoint(-150, -20);
    line.AddPoint(250, -80);
    // Rows 1 and 2 are already in the table, so the new key is 3.
    ASSERT_EQ(map.AddObject("Coords", line), 3) << map.lastError();
    dao::Database db;
    db.open(path.string(), dao::OpenOptions{false, true, {}});
    dao::Recordset rs(db);
    rs.open("SELECT * FROM [Coords] WHERE [ID] = 3");
    ASSERT_FALSE(rs.isEOF());
    // Points are stored with y up and a space after every number, the last included; the text is
    // compared exactly.
    EXPECT_EQ(rs.value("COORD").toText(), "-150 20 250 80 ");
    EXPECT_EQ(rs.value("EMinX").toLong(), -150);
    // The scheme y values -20 and -80 become 20 and 80, so the smaller stored value comes from the
    // point with the larger scheme y.
    EXPECT_EQ(rs.value("EMinY").toLong(), 20);
    EXPECT_EQ(rs.value("EMaxX").toLong(), 250);
    EXPECT_EQ(rs.value("EMaxY").toLong(), 80);
    const CMapLayer* layer = map.classifier()->FindLayer("Coords");
    EXPECT_EQ(layer->objects.back().objectId, 3);
    // The same object in memory keeps y down, so its bounds run from -80 to -20 while the columns
    // hold 20 and 80.
    EXPECT_EQ(layer->objects.back().extent, (MapBounds{-150, -80, 250, -20}));
}

TEST_F(DigitalMapTest, AddObjectOnAFeatureClassWritesItsIndexRow) {
    const fs::path path = makeGeodatabase();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string()));
    MapShape point;
    point.kind = MapShape::Point;
    point.AddPoint(-15000, -25000);
    ASSERT_EQ(map.AddObject("Колодцы", point), 4) << map.lastError();
    dao::Database db;
    db.open(path.string(), dao::OpenOptions{false, true, {}});
    dao::Recordset rs(db);
    // The fixture leaves this table empty, so the first row read is the one AddObject wrote.
    rs.open("SELECT * FROM [Колодцы_Shape_Index]");
    ASSERT_FALSE(rs.isEOF());
    EXPECT_EQ(rs.value("IndexedObjectId").toLong(), 4);
    // x -150 m, origin 2 m, grid 100: (-152) / 100 → -1; y 250 m → 2.
    EXPECT_EQ(rs.value("MinGX").toLong(), -1);
    EXPECT_EQ(rs.value("MinGY").toLong(), 2);
    EXPECT_EQ(rs.value("MaxGX").toLong(), -1);
    EXPECT_EQ(rs.value("MaxGY").toLong(), 2);
    rs.close();
    rs.open("SELECT [SHAPE] FROM [Колодцы] WHERE [ID] = 4");
    MapShape back;
    std::string error;
    // Decoding the stored record must give back the scheme coordinates that went in, which checks
    // the scale and the sign of y together.
    ASSERT_TRUE(dbaccess::decodeShapeRecord(rs.value(0), back, error)) << error;
    EXPECT_DOUBLE_EQ(back.points[0].x, -15000);
    EXPECT_DOUBLE_EQ(back.points[0].y, -25000);
    rs.close();

    // Moved: its index cells follow. x 350 m → (350 − 2) / 100 → 3; y 350 m → 3.
    MapShape moved;
    moved.kind = MapShape::Point;
    moved.AddPoint(35000, -35000);
    ASSERT_TRUE(map.UpdateObjectGeometry("Колодцы", 4, moved)) << map.lastError();
    // Filtered by object because what is checked is the row of object 4, read again after the
    // move.
    rs.open("SELECT * FROM [Колодцы_Shape_Index] WHERE [IndexedObjectId] = 4");
    ASSERT_FALSE(rs.isEOF());
    EXPECT_EQ(rs.value("MinGX").toLong(), 3);
    EXPECT_EQ(rs.value("MinGY").toLong(), 3);
    EXPECT_EQ(rs.value("MaxGX").toLong(), 3);
    EXPECT_EQ(rs.value("MaxGY").toLong(), 3);
}

TEST_F(DigitalMapTest, DeleteObjectRemovesEveryEntryAndSaysWhetherItDeleted) {
    const fs::path path = makeGeodatabase();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string()));
    ASSERT_TRUE(map.OpenLayer("Колодцы"));
    CMapLayer* layer = map.currentLayer();
    // A second entry with the id of an existing object; the delete has to remove both, which
    // leaves two of the four.
    layer->objects.emplace_back();
    layer->objects.back().objectId = 2;
    {
        dao::Database db;
        db.open(path.string());
        // Index rows for the object to delete and for a neighbour, so the test sees both that one
        // goes and that the other stays.
        db.execute("INSERT INTO [Колодцы_Shape_Index] VALUES (2, 0, 0, 0, 0), (3, 0, 0, 0, 0)");
    }
    ASSERT_TRUE(map.DeleteObject(2)) << map.lastError();
    EXPECT_EQ(layer->IndexOfObject(2), 0);
    EXPECT_EQ(layer->objects.size(), 2u);
    // The same id again: nothing is left to delete, and the call has to say so instead of
    // reporting success.
    EXPECT_FALSE(map.DeleteObject(2));
    dao::Database db;
    db.open(path.string(), dao::OpenOptions{false, true, {}});
    dao::Recordset rs(db);
    rs.open("SELECT COUNT(*) FROM [Колодцы] WHERE [ID] = 2");
    EXPECT_EQ(rs.value(0).toLong(), 0);
    rs.close();
    rs.open("SELECT [IndexedObjectId] FROM [Колодцы_Shape_Index]");
    ASSERT_FALSE(rs.isEOF());
    // Only rows for 2 and 3 were put in, so finding 3 first fits the removal of the row for 2.
    EXPECT_EQ(rs.value(0).toLong(), 3);
}

TEST_F(DigitalMapTest, AddBuildingKeepsTwentyCharactersOfTheName) {
    const fs::path path = makePlainMap();
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string()));
    MapShape outline; // y up
    // These points have y up, unlike the shapes given to AddObject, so they reach the coordinate
    // text without a change of sign.
    outline.AddPoint(0, 0);
    outline.AddPoint(100, 0);
    outline.AddPoint(100, 50);
    const std::string name = "Поликлиникадетскаягорода"; // 24 letters and one more below
    // The name is 25 characters long and is cut to 20. In UTF-8 a Cyrillic letter takes two bytes,
    // so a cut by bytes would keep only ten letters.
    ASSERT_EQ(map.AddBuilding("Coords", outline, "Ленина", "5а", 4, name + "Ы"), 3) << map.lastError();
    // A name of blanks only, which must be stored as no name at all.
    ASSERT_EQ(map.AddBuilding("Coords", outline, "", "", 0, "   "), 4);
    dao::Database db;
    db.open(path.string(), dao::OpenOptions{false, true, {}});
    dao::Recordset rs(db);
    // Sorted by key, so the first record is the full building and moveNext goes to the one with
    // blanks.
    rs.open("SELECT * FROM [Coords] WHERE [ID] >= 3 ORDER BY [ID]");
    EXPECT_EQ(rs.value("name_building").toText(), "Поликлиникадетскаяго");
    // The height follows from the number of floors: 4 floors give 12.0, that is 3 for each.
    EXPECT_DOUBLE_EQ(rs.value("h").toDouble(), 12.0);
    EXPECT_EQ(rs.value("kol_etag").toLong(), 4);
    EXPECT_EQ(rs.value("street").toText(), "Ленина");
    // The outline is stored as given, with three points; the first is not repeated to close it.
    EXPECT_EQ(rs.value("COORD").toText(), "0 0 100 0 100 50 ");
    rs.moveNext();
    EXPECT_TRUE(rs.value("name_building").isNullish());
    // The second building has the same outline, and in the index its y runs from -50 to 0.
    EXPECT_EQ(map.classifier()->FindLayer("Coords")->objects.back().extent, (MapBounds{0, -50, 100, 0}));
}

TEST_F(DigitalMapTest, FeatureClassesAreRegisteredByKindAndNamesAreChecked) {
    const fs::path path = makeGeodatabase();
    {
        dao::Database db;
        db.open(path.string());
        // An ordinary table that no catalogue lists, so it does not become a layer but still
        // occupies its name in the file.
        dao::TableDef node("Узел");
        node.addField("ID", dao::DataType::Long);
        db.createTable(node);
    }
    CDigitalMap map(folders());
    ASSERT_TRUE(map.LoadMap(path.string()));
    // One class for each geometry type that the catalogue must record: line, area and point.
    const std::pair<const char*, int> cases[] = {
        {"Линии", KindLine}, {"Площади", KindArea}, {"Точки", KindPoint}};
    for (auto [name, kind] : cases) {
        CMapLayer layer;
        layer.name = name;
        layer.kind = static_cast<std::uint8_t>(kind);
        ASSERT_TRUE(map.CreateFeatureClass(path.string(), layer)) << map.lastError();
        ASSERT_NE(map.classifier()->FindLayer(name), nullptr);
    }
    CMapLayer odd;
    // Spaces, quotes and round brackets are allowed in a name, so the statements that create the
    // tables have to quote it properly.
    odd.name = "Сеть \"А\" (2)";
    ASSERT_TRUE(map.CreateFeatureClass(path.string(), odd)) << map.lastError();
    CMapLayer clash;
    // Differs from the existing table only in case. The refusal names the table as the file spells
    // it.
    clash.name = "узел";
    EXPECT_FALSE(map.CreateFeatureClass(path.string(), clash));
    EXPECT_NE(map.lastError().find("Узел"), std::string::npos);
    // An empty name, a control character and square brackets, which would break a bracketed table
    // name.
    for (const char* bad : {"", "a\tb", "Сеть [2]"}) {
        clash.name = bad;
        EXPECT_FALSE(map.CreateFeatureClass(path.string(), clash));
    }
    // One character more than the 160 that the catalogue's name columns hold.
    clash.name = std::string(161, 'x');
    EXPECT_FALSE(map.CreateFeatureClass(path.string(), clash));

    dao::Database db;
    db.open(path.string(), dao::OpenOptions{false, true, {}});
    EXPECT_TRUE(db.tableExists("Сеть \"А\" (2)"));
    // Creating a class also makes its spatial index table, named after the class and its geometry
    // column.
    EXPECT_TRUE(db.tableExists("Сеть \"А\" (2)_SHAPE_Index"));
    dao::Recordset rs(db);
    rs.open("SELECT [TableName], [ShapeType] FROM [GDB_GeomColumns] ORDER BY [TableName]");
    // Collected by name, so the checks do not depend on the other classes that are also in the
    // catalogue.
    std::map<std::string, int> types;
    for (; !rs.isEOF(); rs.moveNext())
        types[rs.value(0).toText()] = rs.value(1).toLong();
    EXPECT_EQ(types["Линии"], 3);
    EXPECT_EQ(types["Площади"], 4);
    EXPECT_EQ(types["Точки"], 1);
    rs.close();
    db.close();

    ASSERT_TRUE(map.DeleteFeatureClass(path.string(), "Линии")) << map.lastError();
    // Deleting the class in the file must take the layer out of the loaded map too.
    EXPECT_EQ(map.classifier()->FindLayer("Линии"), nullptr);
}

TEST_F(DigitalMapTest, FailedFeatureClassLeavesTheFileByteIdentical) {
    const fs::path path = makeGeodatabase(false); // no GDB_ObjectClasses: its insert fails
    const std::string before = readBytes(path);
    CDigitalMap map(folders());
    // No map is loaded here; creating a class works from the path alone.
    CMapLayer layer;
    layer.name = "Новый";
    EXPECT_FALSE(map.CreateFeatureClass(path.string(), layer));
    EXPECT_NE(map.lastError().find("Новый"), std::string::npos);
    // The comparison covers the whole file, so tables or catalogue rows written before the failing
    // step must not remain.
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(DigitalMapTest, ClassifierSavedInTheUserFolderWhenTheProgramFolderCannotBeWritten) {
    const fs::path path = makePlainMap();
    // A regular file stands where the program folder's parent should be, so the folder cannot be
    // created under it. Access rights would not do, as a privileged user can write in spite of
    // them.
    writeBytes(dir / "blocker", "a file where a folder should be");
    const CDigitalMap::Folders unwritable{(dir / "blocker" / "program").string(), (dir / "user").string()};
    CDigitalMap map(unwritable);
    ASSERT_TRUE(map.LoadMap(path.string()));
    // A value that does not occur in plain.ki2, so finding it later proves which file was read.
    map.classifier()->FindLayer("Coords")->lineColor = 77;
    ASSERT_TRUE(map.SaveClassifier()) << map.lastError();
    // The saved file takes the stem of the map and the extension kls, although the map was
    // described by a ki2 file.
    EXPECT_EQ(fs::path(map.klsPath()), dir / "user" / "plain.kls");
    CDigitalMap again(unwritable);
    ASSERT_TRUE(again.LoadMap(path.string()));
    // plain.ki2 still lies beside the map, so the colour comes back only if the copy saved in the
    // user folder is read and wins over it.
    EXPECT_EQ(again.classifier()->FindLayer("Coords")->lineColor, 77u);
}

} // namespace
} // namespace pelta::gismap
