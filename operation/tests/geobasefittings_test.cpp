// The geodatabase export of pipe fittings: a small geodatabase map with the
// fitting layers and a chamber, a small network, the written file read back
// by an independent reader (Python sqlite3 and struct) and by the map loader.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "gis/map/digitalmap.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "operation/geobasefittings.h"
#include "platform/dao/database.h"
#include "testsupport/processrun.h"

namespace pelta::operation {
namespace {

namespace fs = std::filesystem;

// Shape records written byte by byte here (little-endian), in metres.
void putInt(std::vector<std::uint8_t>& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
}
void putDouble(std::vector<std::uint8_t>& b, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF));
}
std::vector<std::uint8_t> pointRecord(double x, double y) {
    std::vector<std::uint8_t> b;
    putInt(b, 1);
    putDouble(b, x);
    putDouble(b, y);
    return b;
}
std::vector<std::uint8_t> squareRecord(double x0, double y0, double x1, double y1) {
    std::vector<std::uint8_t> b;
    putInt(b, 5);
    for (double v : {x0, y0, x1, y1})
        putDouble(b, v);
    putInt(b, 1);
    putInt(b, 5);
    putInt(b, 0);
    for (auto [x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}) {
        putDouble(b, x);
        putDouble(b, y);
    }
    return b;
}
std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    for (std::uint8_t c : bytes) {
        static const char digits[] = "0123456789abcdef";
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

struct Row {
    std::vector<std::uint8_t> shape;
    std::vector<dao::Variant> values; // the layer's other columns
};

struct LayerFixture {
    std::string name;
    std::vector<dao::FieldDef> columns; // after the first column and SHAPE
    std::vector<Row> rows;
    std::string firstColumn = "ID";
    bool keyed = true; // the first column a counter with the primary key
    int shapeType = 1;
};

class GeobaseFittingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = fs::path(dir.path().toStdString());
        ps = root / "PS.mdb";
        fs::copy_file(PELTA_EMPTY_PS_DATABASE, ps);
        buildNetwork();
    }

    // In metres (y up): "Камера-1" (10, 10) – T1 (20, 10) – T2 (30, 10) – "Развилка" (40, 10), which
    // also joins "Е" (40, 30) and "Ф" (50, 10). T1 and T2 are unnamed transit nodes.
    void buildNetwork() {
        auto node = [&](const char* key, double x, double y, const char* name) {
            model::ElementRecord r(model::makeNodeKey("1", key, " "));
            r.position = {x * 100, -y * 100, 0};
            r.name = name;
            return graph.InsertNode(r);
        };
        model::ElementRecord* a = node("A", 10, 10, "Камера-1");
        model::ElementRecord* t1 = node("T1", 20, 10, "");
        model::ElementRecord* t2 = node("T2", 30, 10, "");
        model::ElementRecord* b = node("B", 40, 10, "Развилка");
        model::ElementRecord* e = node("E", 40, 30, "Е");
        model::ElementRecord* f = node("F", 50, 10, "Ф");
        for (auto [x, y] : {std::pair{a, t1}, {t1, t2}, {t2, b}, {b, e}, {b, f}})
            graph.GetOrAddLink(x, y, {}, true);
    }

    fs::path makeGeobase(const std::vector<LayerFixture>& layers) {
        const fs::path path = root / "source.mdb";
        dao::Database::createDatabase(path.string());
        dao::Database db;
        db.open(path.string());
        dao::TableDef geom("GDB_GeomColumns");
        geom.addField(dao::FieldDef::text("TableName", 160));
        geom.addField(dao::FieldDef::text("FieldName", 160));
        geom.addField("ShapeType", dao::DataType::Long);
        for (const char* c : {"ExtentLeft", "ExtentBottom", "ExtentRight", "ExtentTop", "IdxOriginX",
                              "IdxOriginY", "IdxGridSize"})
            geom.addField(c, dao::DataType::Double);
        geom.addField("SRID", dao::DataType::Long);
        db.createTable(geom);
        dao::TableDef classes("GDB_ObjectClasses");
        classes.addField(dao::FieldDef::counter("ID"));
        classes.addField(dao::FieldDef::text("Name", 160));
        classes.addField(dao::FieldDef::text("AliasName", 160));
        classes.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(classes);
        dao::TableDef info("GDB_FieldInfo");
        info.addField("ClassID", dao::DataType::Long);
        info.addField(dao::FieldDef::text("FieldName", 160));
        info.addField(dao::FieldDef::text("AliasName", 160));
        db.createTable(info);
        for (const LayerFixture& layer : layers) {
            dao::TableDef t(layer.name);
            if (layer.keyed) {
                t.addField(dao::FieldDef::counter(layer.firstColumn));
                t.addIndex(dao::IndexDef::primaryKey(layer.firstColumn));
            } else {
                t.addField(layer.firstColumn, dao::DataType::Long);
            }
            t.addField("SHAPE", dao::DataType::LongBinary);
            for (const dao::FieldDef& c : layer.columns)
                t.addField(c);
            db.createTable(t);
            dao::TableDef index(layer.name + "_SHAPE_Index");
            index.addField("IndexedObjectId", dao::DataType::Long);
            for (const char* c : {"MinGX", "MinGY", "MaxGX", "MaxGY"})
                index.addField(c, dao::DataType::Long);
            db.createTable(index);
            int id = 0;
            for (const Row& row : layer.rows) {
                ++id;
                std::string sql = "INSERT INTO [" + layer.name + "] ([" + layer.firstColumn + "], [SHAPE]";
                std::string marks = "?, ?";
                for (std::size_t i = 0; i < row.values.size(); ++i) {
                    sql += ", [" + layer.columns[i].name + "]";
                    marks += ", ?";
                }
                dao::Params params{dao::Variant(layer.keyed ? id : 1), dao::Variant::binary(row.shape)};
                for (const dao::Variant& v : row.values)
                    params.push_back(v);
                db.execute(sql + ") VALUES (" + marks + ")", params);
                db.execute("INSERT INTO [" + layer.name + "_SHAPE_Index] VALUES (?, ?, 0, ?, 0)",
                           {dao::Variant(id), dao::Variant(id * 10), dao::Variant(id * 10 + 1)});
            }
            db.execute("INSERT INTO [GDB_GeomColumns] VALUES (?, 'SHAPE', ?, 0, 0, 0, 0, 0, 0, 100, 1)",
                       {dao::Variant(layer.name), dao::Variant(layer.shapeType)});
            db.execute("INSERT INTO [GDB_ObjectClasses] ([Name], [AliasName]) VALUES (?, ?)",
                       {dao::Variant(layer.name), dao::Variant(layer.name)});
        }
        db.close();
        return path;
    }

    // All seven fitting layers but "Компенсаторы_на_трубах", and the chamber (8 .. 12 m around "Камера-1").
    std::vector<LayerFixture> standardLayers() {
        std::vector<LayerFixture> layers;
        LayerFixture valves{"Запорная_арматура",
                            {dao::FieldDef::of("diametr_usl", dao::DataType::Double),
                             dao::FieldDef::text("memo", 50), dao::FieldDef::text("kod1", 10)}};
        valves.rows = {
            {pointRecord(10.5, 10), {dao::Variant(100.0), dao::Variant("в камере"), dao::Variant("x")}},
            {pointRecord(25, 10.5), {dao::Variant(150.0), dao::Variant(""), dao::Variant("x")}},
            {pointRecord(100, 100), {dao::Variant(200.0), dao::Variant("далеко"), dao::Variant("x")}}};
        layers.push_back(valves);
        LayerFixture supports{"Неподвижные_опоры", {}, {{pointRecord(35, 9.5), {}}}, "Номер"};
        layers.push_back(supports);
        LayerFixture turns{"Углы_поворота_теплотрассы", {}, {{pointRecord(45, 10), {}}}};
        layers.push_back(turns);
        LayerFixture drains{"Спускная_арматура (дренаж)", {}, {{pointRecord(20, 10), {}}}};
        layers.push_back(drains);
        LayerFixture vents{"Спускная_арматура (воздушник)", {}, {{pointRecord(30, 10), {}}}};
        layers.push_back(vents);
        LayerFixture changes{"Переходы_диаметра", {}, {{pointRecord(40, 20), {}}, {{3, 0, 0}, {}}}};
        layers.push_back(changes);
        LayerFixture chambers{"Тепловые_камеры__павильоны", {}, {{squareRecord(8, 8, 12, 12), {}}}};
        chambers.shapeType = 4;
        layers.push_back(chambers);
        return layers;
    }

    GeobaseExportSource sourceFor(gismap::CDigitalMap& map) {
        GeobaseExportSource s;
        s.map = &map;
        // 10 pixels at 20 cm a pixel.
        s.linkAt = [this](double x, double y) { return graph.LinkNearPoint(x, y, 200).link; };
        s.clearMarks = [this] { graph.ClearMarksAll(); };
        s.psDatabase = ps;
        s.templatePath = fs::path(PELTA_PROGRAM_DIR) / "USA.mdb";
        return s;
    }

    std::vector<std::string> probe(const fs::path& file, const std::vector<std::string>& columns) {
        std::vector<std::string> args = {PELTA_SOURCE_DIR "/operation/tests/gdbprobe.py", file.string()};
        args.insert(args.end(), columns.begin(), columns.end());
        const testing::ProcessResult r = testing::runProcess("/usr/bin/python3", args, {}, true);
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        std::vector<std::string> lines;
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static std::vector<std::string> withPrefix(const std::vector<std::string>& lines,
                                               const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.starts_with(prefix))
                out.push_back(line);
        return out;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    QTemporaryDir dir;
    fs::path root;
    fs::path ps;
    model::CNetworkGraph graph;
};

TEST(GeobaseFieldNames, ExportNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"memo", "Примечание"},
        {"name_building", "Месторасположение"},
        {"ДИАМЕТР_ТР", "Диаметр трубопровода"},
        {"diametr_usl", "diametr usl"},
        {"ID", "ID"},
        {"Diam_Usl", "Diam_Usl"},         // a Latin capital first: unchanged
        {"ТИП_АРМАТУРЫ", "Тип арматуры"}, // lower-cased, the first letter kept
        {"Инвентарный номер", "Инвентарный номер"},
        {"mEMO", "memo"}, // compared exactly: lower-cased, not renamed
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(exportFieldName(source), expected) << source;
}

TEST_F(GeobaseFittingsTest, FittingsPlacedOnTheNetworkAndReadBackIndependently) {
    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeGeobase(standardLayers()).string())) << map.lastError();
    const fs::path out = root / "export.mdb";
    const GeobaseExportResult result = exportGeobaseFittings(sourceFor(map), out);
    ASSERT_TRUE(result.written) << result.error;
    const std::vector<std::string> lines = probe(
        out, {"Месторасположение", "Наименование узла камеры/павильона", "Наименование начального узла трубы",
              "Наименование конечного узла трубы", "Примечание", "diametr usl"});
    const std::string valves = "Запорная арматура";
    auto value = [&](int key, const std::string& column) {
        return "VALUE " + valves + " " + std::to_string(key) + " " + column + " ";
    };
    // In the chamber: the chamber's node. On the T1–T2 run: past the unnamed transit nodes to "Камера-1"
    // and the branching "Развилка". 90 m from every link: nothing after the run's names.
    EXPECT_TRUE(has(lines, value(1, "Месторасположение") + "Камера/Павильон"));
    EXPECT_TRUE(has(lines, value(1, "Наименование узла камеры/павильона") + "Камера-1"));
    EXPECT_TRUE(has(lines, value(1, "Наименование начального узла трубы") + "None"));
    EXPECT_TRUE(has(lines, value(2, "Месторасположение") + "Трубопровод"));
    EXPECT_TRUE(has(lines, value(2, "Наименование начального узла трубы") + "Камера-1"));
    EXPECT_TRUE(has(lines, value(2, "Наименование конечного узла трубы") + "Развилка"));
    EXPECT_TRUE(has(lines, value(2, "Наименование узла камеры/павильона") + "None"));
    EXPECT_TRUE(has(lines, value(3, "Месторасположение") + "Трубопровод"));
    EXPECT_TRUE(has(lines, value(3, "Наименование начального узла трубы") + "None"));
    EXPECT_TRUE(has(lines, value(3, "Наименование конечного узла трубы") + "None"));
    // The layer's "memo" fills "Примечание" (an empty text is Null); "diametr_usl" is "diametr usl".
    EXPECT_TRUE(has(lines, value(1, "Примечание") + "в камере"));
    EXPECT_TRUE(has(lines, value(2, "Примечание") + "None"));
    EXPECT_TRUE(has(lines, value(3, "diametr usl") + "200.0"));
    // SHAPE byte for byte, its points as written.
    EXPECT_TRUE(has(lines, "ROW " + valves + " 2 " + hex(pointRecord(25, 10.5)) + " 25.0000,10.5000"));
    // Extent of the three valves × 0.01 of scheme units: x 10.5 .. 100 m, y 10 .. 100 m; point type,
    // spatial reference 1.
    EXPECT_TRUE(has(lines, "GEOM " + valves + " SHAPE 1 10.5000 10.0000 100.0000 100.0000 1"));
    // Seven kinds minus the missing compensators; each class with the CLSID and one feature row.
    const std::vector<std::string> classes = withPrefix(lines, "CLASS ");
    ASSERT_EQ(classes.size(), 6u);
    for (const std::string& line : classes)
        EXPECT_TRUE(line.ends_with(" {52353152-891A-11D0-BEC6-00805F7C4268}")) << line;
    EXPECT_EQ(classes[0], "CLASS 1 Угол поворота трубопровода Угол поворота трубопровода "
                          "{52353152-891A-11D0-BEC6-00805F7C4268}");
    EXPECT_EQ(withPrefix(lines, "FEATURE ").size(), 6u);
    EXPECT_TRUE(has(lines, "FEATURE 1 1 1 Shape"));
    // The valves' columns: key, the template's (memo as "Примечание"), then the layer's; "kod1" left out.
    EXPECT_TRUE(has(lines, "FIELDS 5 ID|Месторасположение|Наименование узла камеры/павильона|"
                           "Наименование начального узла трубы|Наименование конечного узла трубы|"
                           "Инвентарный номер|Примечание|SHAPE|diametr usl"));
    // A first column that is no excluded name ("Номер") is exported once.
    EXPECT_TRUE(has(lines, "FIELDS 2 Номер|Месторасположение|Наименование узла камеры/павильона|"
                           "Наименование начального узла трубы|Наименование конечного узла трубы|"
                           "Инвентарный номер|Примечание|SHAPE"));
    EXPECT_EQ(withPrefix(lines, "ROW Опора ").size(), 1u);
    // A SHAPE that is no shape record: the row is there, without location, bytes as they were.
    EXPECT_TRUE(has(lines, "ROW Переход диаметра 2 030000 -"));
    // The message: the first line, then per kind.
    const std::string message = result.message();
    EXPECT_TRUE(message.starts_with("Работа завершена\n")) << message;
    EXPECT_NE(message.find("Запорная арматура: выгружено объектов: 3"), std::string::npos) << message;
    EXPECT_NE(message.find("Переход диаметра: выгружено объектов: 2, без местоположения"), std::string::npos)
        << message;
    EXPECT_NE(message.find("Компенсатор: нет слоя Компенсаторы_на_трубах"), std::string::npos) << message;
    // The marks left are those of the last fitting placed on a link: the diameter change at (40, 20) on
    // "Развилка"–"Е", both ends named.
    std::vector<std::string> markedNodes;
    int markedLinks = 0;
    for (const auto& [key, node] : graph.nodes()) {
        if (node.selected)
            markedNodes.push_back(node.name);
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0 && ref.link->selected) {
                ++markedLinks;
                EXPECT_EQ(ref.link->end[0]->name + "-" + ref.link->end[1]->name, "Развилка-Е");
            }
    }
    EXPECT_EQ(markedNodes, (std::vector<std::string>{"Развилка", "Е"}));
    EXPECT_EQ(markedLinks, 1);
    // The spatial index came along.
    dao::Database written;
    written.open(out.string(), dao::OpenOptions{false, true, {}});
    EXPECT_TRUE(written.tableExists("Запорная арматура_SHAPE_Index"));
    written.close();
    // The map loader reads the file as a geodatabase map with the fitting layers.
    gismap::CDigitalMap again;
    ASSERT_TRUE(again.LoadMap(out.string())) << again.lastError();
    gismap::CMapLayer* layer = again.classifier()->FindLayer(valves);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->kind, gismap::KindPoint);
    EXPECT_EQ(layer->objects.size(), 3u);
}

TEST_F(GeobaseFittingsTest, AFailingKindLeavesTheOthersAndNamesTheFailure) {
    std::vector<LayerFixture> layers = standardLayers();
    // Two vents with the same key: the feature class refuses the second.
    LayerFixture& vents = layers[4];
    vents.keyed = false;
    vents.rows.push_back({pointRecord(31, 10), {}});
    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeGeobase(layers).string())) << map.lastError();
    const fs::path out = root / "export.mdb";
    const GeobaseExportResult result = exportGeobaseFittings(sourceFor(map), out);
    ASSERT_TRUE(result.written) << result.error;
    const std::string message = result.message();
    EXPECT_NE(message.find("Воздушник: ошибка"), std::string::npos) << message;
    EXPECT_NE(message.find("Опора: выгружено объектов: 1"), std::string::npos) << message;
    const std::vector<std::string> lines = probe(out, {});
    EXPECT_EQ(withPrefix(lines, "CLASS ").size(), 5u);
    EXPECT_TRUE(withPrefix(lines, "ROW Воздушник ").empty());
    dao::Database written;
    written.open(out.string(), dao::OpenOptions{false, true, {}});
    EXPECT_FALSE(written.tableExists("Воздушник"));
    EXPECT_TRUE(written.tableExists("Опора"));
}

TEST_F(GeobaseFittingsTest, ShapeBytesAndTheSpatialIndexAreCopiedAsTheyAre) {
    // No bytes at all (an empty blob, not Null), bytes with zeros that are no
    // shape record, and a point; read back by SQLite from Python.
    std::vector<LayerFixture> layers = standardLayers();
    LayerFixture& supports = layers[1];
    ASSERT_EQ(supports.name, "Неподвижные_опоры");
    supports.rows = {{{}, {}}, {{0, 0, 0}, {}}, {pointRecord(35, 9.5), {}}};
    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeGeobase(layers).string())) << map.lastError();
    const fs::path out = root / "export.mdb";
    const GeobaseExportResult result = exportGeobaseFittings(sourceFor(map), out);
    ASSERT_TRUE(result.written) << result.error;
    EXPECT_NE(
        result.message().find("Опора: выгружено объектов: 3, без местоположения (SHAPE не читается): 2"),
        std::string::npos)
        << result.message();
    const char* script = R"(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.create_collation("JETNOCASE", lambda a, b: (a.lower() > b.lower()) - (a.lower() < b.lower()))
for r in con.execute('SELECT "Номер", typeof(SHAPE), lower(hex(SHAPE)) FROM "Опора" ORDER BY 1'):
    print("SHAPE", *r)
for r in con.execute('SELECT *, typeof(MinGX) FROM "Опора_SHAPE_Index" ORDER BY IndexedObjectId'):
    print("INDEX", *r)
)";
    const testing::ProcessResult r =
        testing::runProcess("/usr/bin/python3", {"-c", script, out.string()}, {}, true);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    // The fixture's index rows: id, id × 10, 0, id × 10 + 1, 0.
    EXPECT_EQ(r.output, "SHAPE 1 blob \n"
                        "SHAPE 2 blob 000000\n"
                        "SHAPE 3 blob " +
                            hex(pointRecord(35, 9.5)) +
                            "\n"
                            "INDEX 1 10 0 11 0 integer\n"
                            "INDEX 2 20 0 21 0 integer\n"
                            "INDEX 3 30 0 31 0 integer\n");
}

// Every kind of value a layer's column holds reaches the file as a value of
// its field's type would be stored: two rows, the second with other values
// (or Null), read back by SQLite from Python.
TEST_F(GeobaseFittingsTest, EveryKindOfValueIsWrittenAsItsFieldStoresIt) {
    std::vector<LayerFixture> layers = standardLayers();
    LayerFixture& vents = layers[4];
    ASSERT_EQ(vents.name, "Спускная_арматура (воздушник)");
    vents.columns = {dao::FieldDef::of("bajt", dao::DataType::Byte),
                     dao::FieldDef::of("korotkoe", dao::DataType::Integer),
                     dao::FieldDef::of("dlinnoe", dao::DataType::Long),
                     dao::FieldDef::of("flag", dao::DataType::Boolean),
                     dao::FieldDef::of("cena", dao::DataType::Currency),
                     dao::FieldDef::of("odinarnoe", dao::DataType::Single),
                     dao::FieldDef::of("dvojnoe", dao::DataType::Double),
                     dao::FieldDef::of("data", dao::DataType::Date),
                     dao::FieldDef::text("tekst", 20),
                     dao::FieldDef::memo("zametka"),
                     dao::FieldDef::of("bajty", dao::DataType::LongBinary)};
    const std::vector<std::uint8_t> bytes = {0, 1, 0, 255};
    vents.rows = {
        {pointRecord(30, 10),
         {dao::Variant::byteValue(200), dao::Variant::shortValue(-300), dao::Variant(70000),
          dao::Variant(true), dao::Variant::currency(123456), dao::Variant::singleValue(0.1f),
          dao::Variant(2.5), dao::Variant::date(45356.75), dao::Variant("абв"),
          dao::Variant(std::string(300, 'z')), dao::Variant::binary(bytes)}},
        {{3, 0, 0},
         {dao::Variant::byteValue(0), dao::Variant::null(), dao::Variant(-1), dao::Variant(false),
          dao::Variant::null(), dao::Variant::null(), dao::Variant::null(), dao::Variant::null(),
          dao::Variant(""), dao::Variant::null(), dao::Variant::binary(std::vector<std::uint8_t>{})}},
    };
    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeGeobase(layers).string())) << map.lastError();
    const fs::path out = root / "export.mdb";
    const GeobaseExportResult result = exportGeobaseFittings(sourceFor(map), out);
    ASSERT_TRUE(result.written) << result.error;
    const char* script = R"(
import sqlite3, struct, sys
con = sqlite3.connect(sys.argv[1])
con.create_collation("JETNOCASE", lambda a, b: (a.lower() > b.lower()) - (a.lower() < b.lower()))
columns = ["bajt", "korotkoe", "dlinnoe", "flag", "cena", "odinarnoe", "dvojnoe", "data", "tekst", "zametka",
           "bajty"]
single = struct.unpack("<f", struct.pack("<f", 0.1))[0]
for row in con.execute('SELECT * FROM "Воздушник" ORDER BY ID').fetchall():
    for name in columns:
        value, kind = con.execute('SELECT "%s", typeof("%s") FROM "Воздушник" WHERE ID = ?' % (name, name),
                                  (row[0],)).fetchone()
        if isinstance(value, bytes):
            value = value.hex()
        elif isinstance(value, str) and len(value) > 20:
            value = "%s x %d" % (value[0], len(value))
        elif name == "odinarnoe" and value is not None:
            value = "0.1 as a float" if value == single else repr(value)
        print(row[0], name, kind, value)
)";
    const testing::ProcessResult r =
        testing::runProcess("/usr/bin/python3", {"-c", script, out.string()}, {}, true);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    // Byte, Integer, Long and Boolean (True is -1) as integers; Currency 123456 / 10000 and the
    // others as reals, the Single as the float nearest 0.1; the date 45356.75 days after
    // 1899-12-30 as text; an empty text as Null; the bytes as a blob, none as an empty one.
    EXPECT_EQ(r.output, "1 bajt integer 200\n"
                        "1 korotkoe integer -300\n"
                        "1 dlinnoe integer 70000\n"
                        "1 flag integer -1\n"
                        "1 cena real 12.3456\n"
                        "1 odinarnoe real 0.1 as a float\n"
                        "1 dvojnoe real 2.5\n"
                        "1 data text 2024-03-05 18:00:00\n"
                        "1 tekst text абв\n"
                        "1 zametka text z x 300\n"
                        "1 bajty blob 000100ff\n"
                        "2 bajt integer 0\n"
                        "2 korotkoe null None\n"
                        "2 dlinnoe integer -1\n"
                        "2 flag integer 0\n"
                        "2 cena null None\n"
                        "2 odinarnoe null None\n"
                        "2 dvojnoe null None\n"
                        "2 data null None\n"
                        "2 tekst null None\n"
                        "2 zametka null None\n"
                        "2 bajty blob \n");
}

// Runs the walks cannot follow, runs longer than a short walk, and fittings
// in an order the placing does not follow: each row gets the names of its own
// place, and the marks left are those of the last row written on a link.
TEST_F(GeobaseFittingsTest, EachRowGetsThePlaceOfItsOwnPoint) {
    auto node = [&](const std::string& key, double x, double y, const char* name) {
        model::ElementRecord r(model::makeNodeKey("1", key, " "));
        r.position = {x * 100, -y * 100, 0};
        r.name = name;
        return graph.InsertNode(r);
    };
    auto find = [&](const std::string& key) { return &graph.nodes().at(model::makeNodeKey("1", key, " ")); };
    // "Ф" (50, 10) – C1 (51, 10) – … – C40 (90, 10) – "Г" (100, 10): 40 unnamed transit nodes.
    model::ElementRecord* previous = find("F");
    for (int i = 1; i <= 40; ++i) {
        model::ElementRecord* c = node("C" + std::to_string(i), 50 + i, 10, "");
        graph.GetOrAddLink(previous, c, {}, true);
        previous = c;
    }
    graph.GetOrAddLink(previous, node("G", 100, 10, "Г"), {}, true);
    // A ring of four unnamed nodes, (60, 40) (70, 40) (70, 50) (60, 50).
    model::ElementRecord* r1 = node("R1", 60, 40, "");
    model::ElementRecord* r2 = node("R2", 70, 40, "");
    model::ElementRecord* r3 = node("R3", 70, 50, "");
    model::ElementRecord* r4 = node("R4", 60, 50, "");
    for (auto [x, y] : {std::pair{r1, r2}, {r2, r3}, {r3, r4}, {r4, r1}})
        graph.GetOrAddLink(x, y, {}, true);
    // An unnamed dead end (20, 30) – "Е"; two links side by side between unnamed P1 (60, 70) and P2 (70, 70).
    graph.GetOrAddLink(node("D", 20, 30, ""), find("E"), {}, true);
    model::ElementRecord* p1 = node("P1", 60, 70, "");
    model::ElementRecord* p2 = node("P2", 70, 70, "");
    graph.GetOrAddLink(p1, p2, {}, true);
    graph.GetOrAddLink(p1, p2, {}, true);

    struct Case {
        std::vector<std::uint8_t> shape;
        const char* place; // "None": no location
        const char* chamberNode;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {pointRecord(80, 80), "Трубопровод", "None", "None", "None"}, // 10 m from every link
        {{3, 0, 0}, "None", "None", "None", "None"},                  // no shape record
        {pointRecord(51.5, 10), "Трубопровод", "None", "Ф", "Г"},     // 39 transit nodes to "Г"
        {pointRecord(65, 40), "Трубопровод", "None", "None", "None"}, // the ring: no end either way
        {pointRecord(30, 30), "Трубопровод", "None", "None", "Е"},    // the dead end is the unnamed D
        {pointRecord(10.5, 10), "Камера/Павильон", "Камера-1", "None", "None"},
        {pointRecord(25, 10.5), "Трубопровод", "None", "Камера-1", "Развилка"},
        {pointRecord(65, 70), "Трубопровод", "None", "None", "None"}, // side by side: no way on
    };
    std::vector<LayerFixture> layers = standardLayers();
    LayerFixture& valves = layers[0];
    ASSERT_EQ(valves.name, "Запорная_арматура");
    valves.rows.clear();
    for (const Case& c : cases)
        valves.rows.push_back({c.shape, {dao::Variant(100.0), dao::Variant("м"), dao::Variant("x")}});
    // The last kind written: the chain's fitting, then the ring's. Along the curve the fittings are
    // placed by, the ring's point (key 0xd2424ffc of all the test's points) comes before the chain's
    // (0xebbd08b8).
    LayerFixture& changes = layers[5];
    ASSERT_EQ(changes.name, "Переходы_диаметра");
    changes.rows = {{pointRecord(51.5, 10), {}}, {pointRecord(65, 40), {}}};

    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeGeobase(layers).string())) << map.lastError();
    const fs::path out = root / "export.mdb";
    const GeobaseExportResult result = exportGeobaseFittings(sourceFor(map), out);
    ASSERT_TRUE(result.written) << result.error;
    const std::vector<std::string> lines =
        probe(out, {"Месторасположение", "Наименование узла камеры/павильона",
                    "Наименование начального узла трубы", "Наименование конечного узла трубы"});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string row = "VALUE Запорная арматура " + std::to_string(i + 1) + " ";
        const Case& c = cases[i];
        EXPECT_TRUE(has(lines, row + "Месторасположение " + c.place)) << i + 1;
        EXPECT_TRUE(has(lines, row + "Наименование узла камеры/павильона " + c.chamberNode)) << i + 1;
        EXPECT_TRUE(has(lines, row + "Наименование начального узла трубы " + c.start)) << i + 1;
        EXPECT_TRUE(has(lines, row + "Наименование конечного узла трубы " + c.end)) << i + 1;
    }
    EXPECT_TRUE(has(lines, "VALUE Переход диаметра 1 Наименование начального узла трубы Ф"));
    EXPECT_TRUE(has(lines, "VALUE Переход диаметра 2 Наименование начального узла трубы None"));
    // The ring's fitting, written last: its link and the two walks round the ring mark the four
    // nodes and the four links, nothing of the chain.
    std::vector<std::string> markedNodes;
    int markedLinks = 0;
    for (const auto& [key, n] : graph.nodes()) {
        if (n.selected)
            markedNodes.push_back(n.key.uzel);
        for (model::LinkRef ref : model::linksOf(&n))
            markedLinks += ref.end == 0 && ref.link->selected;
    }
    EXPECT_EQ(markedNodes.size(), 4u);
    EXPECT_TRUE(r1->selected && r2->selected && r3->selected && r4->selected);
    EXPECT_EQ(markedLinks, 4);
}

// A second export on the same graph: the marks of the first (on "Развилка"–"Е")
// and those set by others in between are gone; only the second's are left,
// those of its last fitting on a link, on T1–T2: the run from "Камера-1" to
// "Развилка".
TEST_F(GeobaseFittingsTest, ASecondExportLeavesOnlyItsOwnMarks) {
    auto marks = [&] {
        std::vector<std::string> nodes;
        std::vector<std::string> links;
        for (const auto& [key, n] : graph.nodes()) {
            if (n.selected)
                nodes.push_back(key.uzel);
            EXPECT_EQ(n.level, -1) << key.uzel;
            for (model::LinkRef ref : model::linksOf(&n))
                if (ref.end == 0 && ref.link->selected)
                    links.push_back(key.uzel + "-" + ref.other()->key.uzel);
        }
        return std::pair{nodes, links};
    };
    using Marks = std::pair<std::vector<std::string>, std::vector<std::string>>;
    {
        gismap::CDigitalMap map;
        ASSERT_TRUE(map.LoadMap(makeGeobase(standardLayers()).string())) << map.lastError();
        ASSERT_TRUE(exportGeobaseFittings(sourceFor(map), root / "first.mdb").written);
    }
    EXPECT_EQ(marks(), (Marks{{"B", "E"}, {"B-E"}}));
    graph.nodes().at(model::makeNodeKey("1", "F", " ")).selected = 1;
    graph.nodes().at(model::makeNodeKey("1", "E", " ")).level = 2;

    std::vector<LayerFixture> layers = standardLayers();
    ASSERT_EQ(layers[5].name, "Переходы_диаметра");
    layers[5].rows = {{pointRecord(25, 10.5), {}}};
    root /= "second";
    fs::create_directory(root);
    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeGeobase(layers).string())) << map.lastError();
    ASSERT_TRUE(exportGeobaseFittings(sourceFor(map), root / "second.mdb").written);
    EXPECT_EQ(marks(), (Marks{{"A", "B", "T1", "T2"}, {"A-T1", "T1-T2", "T2-B"}}));
}

// Exports that list their marks in a trail, as the view's command does: the
// first export's marks are listed and sealed unless a mark was set while it
// ran; whatever happened in between, the second export leaves only its own
// marks and lists them.
TEST_F(GeobaseFittingsTest, MarksListedInATrailAreClearedByTheNextExport) {
    using Marks = std::pair<std::vector<std::string>, std::vector<std::string>>;
    const auto marks = [&] {
        Marks m;
        for (const auto& [key, n] : graph.nodes()) {
            if (n.selected)
                m.first.push_back(key.uzel);
            EXPECT_EQ(n.level, -1) << key.uzel;
            for (model::LinkRef ref : model::linksOf(&n))
                if (ref.end == 0 && ref.link->selected)
                    m.second.push_back(key.uzel + "-" + ref.other()->key.uzel);
        }
        return m;
    };
    const auto listed = [](const model::MarkTrail& trail) {
        Marks m;
        for (const model::ElementRecord* n : trail.nodes)
            m.first.push_back(n->key.uzel);
        for (const model::SectionLink* l : trail.links)
            m.second.push_back(l->end[0]->key.uzel + "-" + l->end[1]->key.uzel);
        std::sort(m.first.begin(), m.first.end());
        std::sort(m.second.begin(), m.second.end());
        return m;
    };
    const auto node = [&](const char* uzel) -> model::ElementRecord& {
        return graph.nodes().at(model::makeNodeKey("1", uzel, " "));
    };
    struct Case {
        const char* what;
        bool markWhileExporting; // the first export's hit test marks "Ф"
        std::function<void()> between;
    };
    const Case cases[] = {
        {"nothing", false, [] {}},
        {"a node marked", false, [&] { node("F").selected = 1; }},
        {"a level set", false, [&] { node("E").level = 2; }},
        {"a path selected", false, [&] { graph.SelectPath(&node("A"), &node("F")); }},
        {"a listed node removed", false, [&] { graph.RemoveNode(node("E").key); }},
        {"a mark set while the first ran", true, [] {}},
    };
    const fs::path base = root;
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph.Clear();
        buildNetwork();
        root = base / std::to_string(++run);
        fs::create_directories(root / "second");
        model::MarkTrail trail;
        const auto exportWith = [&](const std::vector<LayerFixture>& layers, const fs::path& out,
                                    bool markF) {
            gismap::CDigitalMap map;
            ASSERT_TRUE(map.LoadMap(makeGeobase(layers).string())) << map.lastError();
            GeobaseExportSource source = sourceFor(map);
            source.clearMarks = [&] { graph.ClearMarksAll(trail); };
            source.marks = &trail;
            source.sealMarks = [&] { graph.SealMarks(trail); };
            if (markF)
                source.linkAt = [&](double x, double y) {
                    node("F").selected = 1;
                    return graph.LinkNearPoint(x, y, 200).link;
                };
            ASSERT_TRUE(exportGeobaseFittings(source, out).written);
        };
        exportWith(standardLayers(), root / "first.mdb", c.markWhileExporting);
        if (c.markWhileExporting) {
            EXPECT_FALSE(trail.sealed);
            EXPECT_EQ(marks(), (Marks{{"B", "E", "F"}, {"B-E"}}));
        } else {
            EXPECT_TRUE(trail.sealed);
            EXPECT_EQ(listed(trail), (Marks{{"B", "E"}, {"B-E"}}));
            EXPECT_EQ(marks(), listed(trail));
        }
        c.between();

        std::vector<LayerFixture> layers = standardLayers();
        ASSERT_EQ(layers[5].name, "Переходы_диаметра");
        layers[5].rows = {{pointRecord(25, 10.5), {}}};
        root /= "second";
        exportWith(layers, root / "second.mdb", false);
        const Marks second{{"A", "B", "T1", "T2"}, {"A-T1", "T1-T2", "T2-B"}};
        EXPECT_EQ(marks(), second);
        EXPECT_TRUE(trail.sealed);
        EXPECT_EQ(listed(trail), second);
    }
}

// A map with no fitting layer exports no kind: the file at the path stays.
TEST_F(GeobaseFittingsTest, NoKindExportedReplacesNothing) {
    std::vector<LayerFixture> layers = standardLayers();
    layers.erase(layers.begin(), layers.end() - 1); // the chambers only
    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeGeobase(layers).string())) << map.lastError();
    const fs::path out = root / "export.mdb";
    std::ofstream(out, std::ios::binary) << "old bytes";
    const GeobaseExportResult result = exportGeobaseFittings(sourceFor(map), out);
    EXPECT_FALSE(result.written);
    EXPECT_NE(result.message().find("не выгружен"), std::string::npos) << result.message();
    EXPECT_NE(result.message().find("нет слоя Запорная_арматура"), std::string::npos) << result.message();
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "old bytes");
}

TEST_F(GeobaseFittingsTest, AMissingTemplateStopsBeforeAnythingIsWritten) {
    {
        dao::Database db;
        db.open(ps.string());
        db.deleteTable("3_Опора");
    }
    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(makeGeobase(standardLayers()).string())) << map.lastError();
    const fs::path out = root / "export.mdb";
    std::ofstream(out, std::ios::binary) << "old bytes";
    const GeobaseExportResult result = exportGeobaseFittings(sourceFor(map), out);
    EXPECT_FALSE(result.written);
    EXPECT_NE(result.message().find("\"3_Опора\""), std::string::npos) << result.message();
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "old bytes");
    // Nothing else is left beside it.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(root))
        files += entry.path().filename().string().starts_with("export");
    EXPECT_EQ(files, 1);
}

} // namespace
} // namespace pelta::operation
