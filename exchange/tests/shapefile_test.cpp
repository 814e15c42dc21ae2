#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "dbaccess/geometryblob.h"
#include "exchange/shapefile.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/sqltext.h"
#include "testsupport/processrun.h"

namespace pelta::exchange {
namespace {

using model::testing::RecordingPrompter;
using model::testing::SchemeFixture;

QJsonObject probe(const std::string& base) {
    const testing::ProcessResult r = testing::runProcess(
        "/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/shpprobe.py", "read", base});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).object();
}

void pyshpWrite(const std::string& base, const std::string& which) {
    const testing::ProcessResult r = testing::runProcess(
        "/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/shpprobe.py", "write", base, which}, {}, true);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
}

TEST(ShapeRecord, PartsOfShapes) {
    struct Case {
        const char* what;
        std::vector<dbaccess::MapPoint> points;
        int type;
        std::vector<std::int32_t> starts;
        std::size_t count;
    };
    const dbaccess::MapPoint br = dbaccess::breakMarker();
    const Case cases[] = {
        {"polygon of 3 and 4 points",
         {{0, 0}, {100, 0}, {100, 100}, br, {0, 0}, {10, 0}, {10, 10}, {0, 10}},
         5,
         {0, 4},
         9},
        {"polyline of 2 and 3 points", {{0, 0}, {1, 1}, br, {2, 2}, {3, 3}, {4, 4}}, 3, {0, 2}, 5},
        {"empty part dropped", {{0, 0}, {1, 1}, br, br, {2, 2}, {3, 3}}, 3, {0, 2}, 4},
        {"point", {{150, -250}}, 1, {0}, 1},
    };
    for (const Case& c : cases) {
        dbaccess::MapShape shape;
        shape.points = c.points;
        const dbaccess::ShapeParts parts = dbaccess::shapePartsOf(shape, c.type);
        EXPECT_EQ(parts.starts, c.starts) << c.what;
        EXPECT_EQ(parts.x.size(), c.count) << c.what;
    }
    // The record bytes decode back to the same points.
    dbaccess::MapShape shape;
    shape.points = {{0, 0}, {100, -200}, br, {300, 400}, {500, 600}};
    const std::vector<std::uint8_t> bytes = dbaccess::buildShapeRecord(shape, 3);
    // 4 type + 32 box + 4 + 4 + 2 × 4 starts + 4 × 16 points.
    EXPECT_EQ(bytes.size(), 116u);
    dbaccess::MapShape back;
    std::string error;
    ASSERT_TRUE(dbaccess::decodeShapeRecord(dao::Variant::binary(bytes.data(), bytes.size()), back, error))
        << error;
    EXPECT_EQ(back.points.size(), 5u);
    EXPECT_DOUBLE_EQ(back.points[1].x, 100);
    EXPECT_DOUBLE_EQ(back.points[1].y, -200);
    EXPECT_TRUE(dbaccess::isBreakMarker(back.points[2]));
}

class ShapeLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        f.addNode("Узел", "1", "A", " ", 1000, 2000);
        f.addNode("Узел", "1", "B", " ", 3000, 2500);
        f.addNode("Узел", "1", "C", " ", 0, 0);
        f.addNode("Узел", "1", "D", " ", 5000, 500);
        straight = f.addElement("Участок теплопровода", "1", "A", " ", "B", " ");
        f.addElement("Участок теплопровода", "1", "B", " ", "C", " "); // C unplaced: left out
        bent = f.addElement("Участок теплопровода", "1", "B", " ", "D", " ", "4000 3000 ");
        // 20 Cyrillic characters (40 UTF-8 bytes) fill a TEXT(20) column.
        const std::string longText = "ЖжЖжЖжЖжЖжЖжЖжЖжЖжЖж";
        dao::SqlText update(
            "UPDATE [Участок теплопровода] SET diametr_usl = 12345678.9, kod_truba = 123456789, "
            "dateNew = #2024-03-15#, kog_canal = ");
        update.value(dao::Variant(longText)).sql(" WHERE nomer = ").value(dao::Variant(straight));
        f.db().execute(update);
        model.schemeDb = &f.cursor();
        model.prompter = &prompter;
        ASSERT_TRUE(model.LoadNetwork(nullptr));
        base = dir.filePath("net").toStdString();
    }
    SchemeFixture f;
    RecordingPrompter prompter;
    model::CSchemeModel model;
    QTemporaryDir dir;
    std::string base;
    int straight = 0;
    int bent = 0;
};

TEST_F(ShapeLayerTest, PyshpAndDbfreadReadTheLinesAsTheNetworkHasThem) {
    std::string error;
    ASSERT_TRUE(writeShapeLayer(model, base, "Участок теплопровода", 2, error)) << error;
    const std::string triple = base + "_Участок теплопровода";
    const QJsonObject read = probe(triple);
    const QJsonArray shapes = read["shapes"].toArray();
    ASSERT_EQ(shapes.size(), 2); // the link to the unplaced node is left out
    // Expected points: the loaded positions × 0.01, y negated.
    auto metres = [&](const char* uzel) {
        const model::ElementRecord* n = model.graph->FindNode(model::makeNodeKey("1", uzel, " "));
        return std::pair{n->position.x * 0.01, n->position.y * -0.01};
    };
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    std::vector<std::vector<std::pair<double, double>>> expected = {{metres("A"), metres("B")},
                                                                    {metres("B"), {}, metres("D")}};
    // The bent link's drawn point as the loader holds it.
    for (const auto& [key, node] : model.graph->nodes())
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0 && !ref.link->shape.points.empty())
                expected[1][1] = {ref.link->shape.points[0].x * 0.01, ref.link->shape.points[0].y * -0.01};
    std::vector<std::vector<std::pair<double, double>>> got;
    for (const QJsonValue& s : shapes) {
        EXPECT_EQ(s["type"].toInt(), 3);
        EXPECT_EQ(s["parts"].toArray(), QJsonArray({0}));
        std::vector<std::pair<double, double>> points;
        for (const QJsonValue& p : s["points"].toArray()) {
            points.emplace_back(p[0].toDouble(), p[1].toDouble());
            minX = std::min(minX, p[0].toDouble());
            maxX = std::max(maxX, p[0].toDouble());
            minY = std::min(minY, p[1].toDouble());
            maxY = std::max(maxY, p[1].toDouble());
        }
        got.push_back(points);
    }
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    EXPECT_EQ(got, expected);
    // The header's box is the records' extent.
    const QJsonArray box = read["bbox"].toArray();
    EXPECT_DOUBLE_EQ(box[0].toDouble(), minX);
    EXPECT_DOUBLE_EQ(box[1].toDouble(), minY);
    EXPECT_DOUBLE_EQ(box[2].toDouble(), maxX);
    EXPECT_DOUBLE_EQ(box[3].toDouble(), maxY);

    // Field descriptors: names cut to 10, widths that keep the values.
    std::map<QString, QJsonArray> fields;
    for (const QJsonValue& field : read["fields"].toArray())
        fields[field[0].toString()] = field.toArray();
    ASSERT_TRUE(fields.count("diametr_us"));
    EXPECT_EQ(fields["diametr_us"], QJsonArray({"diametr_us", "N", 19, 6}));
    EXPECT_EQ(fields["kod_truba"], QJsonArray({"kod_truba", "N", 11, 0}));
    EXPECT_EQ(fields["dateNew"], QJsonArray({"dateNew", "D", 8, 0}));
    EXPECT_EQ(fields["kog_canal"], QJsonArray({"kog_canal", "C", 20, 0}));
    // Names cut to ten characters stay apart (f_koef_povr, f_koef_povr_2goda).
    std::set<QString> distinct;
    for (const QJsonValue& field : read["fields"].toArray())
        EXPECT_TRUE(distinct.insert(field[0].toString().toUpper()).second) << field[0].toString().toStdString();
    EXPECT_TRUE(fields.count("f_koef_pov"));
    EXPECT_EQ(read["language_driver"].toInt(), 0xC9);
    std::ifstream cpg(triple + ".cpg");
    std::string codePage;
    cpg >> codePage;
    EXPECT_EQ(codePage, "CP1251");

    // Values read back exactly.
    bool seen = false;
    for (const QJsonValue& record : read["records"].toArray()) {
        if (record["nomer"].toString().toInt() != straight)
            continue;
        seen = true;
        EXPECT_EQ(record["diametr_us"].toString(), "12345678.9");
        EXPECT_EQ(record["kod_truba"].toString(), "123456789");
        EXPECT_EQ(record["dateNew"].toString(), "2024-03-15");
        EXPECT_EQ(record["kog_canal"].toString(), QString::fromUtf8("ЖжЖжЖжЖжЖжЖжЖжЖжЖжЖж"));
    }
    EXPECT_TRUE(seen);
}

// The text of field `name` in record `record` (0-based) of a .dbf, read by hand
// from the header and the field descriptors.
std::string dbfCell(const std::string& path, int record, const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const std::size_t headerLength = u16(8), recordLength = u16(10);
    std::size_t offset = 1; // the deletion flag
    for (std::size_t at = 32; at + 32 <= headerLength && bytes[at] != '\r'; at += 32) {
        const std::string field(bytes.c_str() + at);
        const auto width = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 16]));
        if (field == name)
            return bytes.substr(headerLength + static_cast<std::size_t>(record) * recordLength + offset,
                                width);
        offset += width;
    }
    return "?";
}

TEST_F(ShapeLayerTest, NumberCellsHoldThePrintfTexts) {
    // Each value against printf's "%19.6f" and "%11d", right-aligned; a text
    // longer than the field is cut to its width.
    const struct {
        double real;
        int whole;
    } cases[] = {{0.0, 0},
                 {-0.5, -1},
                 {12345678.9, 123456789},
                 {1.0 / 3.0, 2147483647},
                 {-123.4567895, -2147483647},
                 {0.0078125, 7},
                 {9.999999999e11, 42},
                 {-1e13, -42},
                 {1e14, 100000}};
    for (const auto& c : cases) {
        dao::SqlText update("UPDATE [Участок теплопровода] SET diametr_usl = ");
        update.value(dao::Variant(c.real)).sql(", kod_truba = ").value(dao::Variant(c.whole));
        f.db().execute(update);
        std::string error;
        ASSERT_TRUE(writeShapeLayer(model, base, "Участок теплопровода", 2, error)) << error;
        char real[64], whole[32];
        std::snprintf(real, sizeof real, "%19.6f", c.real);
        std::snprintf(whole, sizeof whole, "%11d", c.whole);
        const std::string dbf = base + "_Участок теплопровода.dbf";
        EXPECT_EQ(dbfCell(dbf, 0, "diametr_us"), std::string(real).substr(0, 19)) << c.real;
        EXPECT_EQ(dbfCell(dbf, 1, "kod_truba"), whole) << c.whole;
    }
}

TEST_F(ShapeLayerTest, OwnReaderReadsTheWrittenTripleBackInSchemeUnits) {
    std::string error;
    ASSERT_TRUE(writeShapeLayer(model, base, "Узел", 1, error)) << error;
    CShapeReader reader(base + "_Узел.shp");
    // C has no position but is a node of the table: points keep every node.
    EXPECT_EQ(reader.recordCount(), 4);
    int nomerField = 0;
    for (int n = 1; n <= reader.fieldCount(); ++n)
        if (reader.GetFieldName(n) == "nomer")
            nomerField = n;
    ASSERT_GT(nomerField, 0);
    int records = 0;
    for (bool more = reader.ReadFirst(); more; more = reader.ReadCurrent()) {
        ++records;
        EXPECT_EQ(reader.shapeType(), 1);
        dbaccess::MapShape shape;
        double x0, y0, x1, y1;
        ASSERT_TRUE(reader.GetPolyline(x0, y0, x1, y1, shape));
        ASSERT_EQ(shape.points.size(), 1u);
        const int nomer = reader.values()[static_cast<std::size_t>(nomerField - 1)].toLong();
        bool matched = false;
        for (const auto& [key, node] : model.graph->nodes())
            if (node.supplyRow == nomer) {
                matched = true;
                EXPECT_NEAR(shape.points[0].x, node.position.x, 1e-9);
                EXPECT_NEAR(shape.points[0].y, node.position.y, 1e-9);
            }
        EXPECT_TRUE(matched) << nomer;
    }
    EXPECT_EQ(records, 4);
    EXPECT_TRUE(reader.ReadRecord(2));
    EXPECT_FALSE(reader.ReadRecord(5));
}

TEST_F(ShapeLayerTest, ExportWritesTheThreeLayersAndRefusesAPathInTheTitle) {
    std::string error;
    ASSERT_TRUE(exportSchemeToShape(model, dir.path().toStdString(), "net", error)) << error;
    for (const char* table : {"Участок теплопровода", "Узел", "Потребитель реальный"})
        for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
            EXPECT_TRUE(std::filesystem::exists(dir.filePath("net_").toStdString() + table + ext))
                << table << ext;
    EXPECT_FALSE(exportSchemeToShape(model, dir.path().toStdString(), "../escape", error));
    EXPECT_FALSE(writeShapeLayer(model, dir.filePath("no/such/folder/x").toStdString(), "Узел", 1, error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

class ShapeReaderTest : public ::testing::Test {
protected:
    std::string path(const char* name) { return dir.filePath(name).toStdString(); }
    static void patch(const std::string& file, std::streamoff at, const std::string& bytes) {
        std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
        io.seekp(at);
        io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string le64(double v) {
        std::string s(8, '\0');
        std::memcpy(s.data(), &v, 8);
        return s;
    }
    // Reads every record; the message of the refusal, or empty.
    static std::string readAll(const std::string& file) {
        try {
            CShapeReader reader(file);
            for (bool more = reader.ReadFirst(); more; more = reader.ReadCurrent()) {
            }
            return {};
        } catch (const ShapeFileError& e) {
            return e.what();
        }
    }
    QTemporaryDir dir;
};

TEST_F(ShapeReaderTest, MultiPartPolylinesKeepTheirParts) {
    const std::string base = path("lines");
    pyshpWrite(base, "multipart");
    CShapeReader reader(base + ".shp");
    ASSERT_TRUE(reader.ReadFirst());
    EXPECT_EQ(reader.shapeType(), 3);
    dbaccess::MapShape shape;
    double x0, y0, x1, y1;
    ASSERT_TRUE(reader.GetPolyline(x0, y0, x1, y1, shape));
    ASSERT_EQ(shape.points.size(), 6u);
    EXPECT_TRUE(dbaccess::isBreakMarker(shape.points[2]));
    EXPECT_DOUBLE_EQ(shape.points[0].x, 100);
    EXPECT_DOUBLE_EQ(shape.points[0].y, -200);
    EXPECT_DOUBLE_EQ(shape.points[5].x, 900);
    EXPECT_DOUBLE_EQ(shape.points[5].y, -1000);
    EXPECT_EQ(reader.GetFieldName(1), "NAME");
    EXPECT_EQ(reader.values()[0].toText(), "Линия");
    EXPECT_DOUBLE_EQ(reader.values()[1].toDouble(), 12.5);
    EXPECT_FALSE(reader.ReadCurrent());
}

TEST_F(ShapeReaderTest, APointOutsideTheRecordBoxRefusesTheShape) {
    const std::string base = path("lines");
    pyshpWrite(base, "multipart");
    // Record 1's box starts after the file header (100), record header (8) and type (4): Xmax at 128.
    patch(base + ".shp", 128, le64(4.0));
    CShapeReader reader(base + ".shp");
    ASSERT_TRUE(reader.ReadFirst());
    dbaccess::MapShape shape;
    double x0, y0, x1, y1;
    EXPECT_FALSE(reader.GetPolyline(x0, y0, x1, y1, shape));
    EXPECT_TRUE(shape.points.empty());
}

TEST_F(ShapeReaderTest, PointsAndBlankValues) {
    const std::string base = path("points");
    pyshpWrite(base, "points");
    CShapeReader reader(base);
    ASSERT_EQ(reader.recordCount(), 2);
    ASSERT_TRUE(reader.ReadFirst());
    double x0, y0, x1, y1;
    ASSERT_TRUE(reader.GetPoint(x0, y0, x1, y1));
    EXPECT_DOUBLE_EQ(x0, 1050);
    EXPECT_DOUBLE_EQ(y0, 2025);
    EXPECT_EQ(reader.values()[0].toLong(), 7);
    ASSERT_TRUE(reader.ReadCurrent());
    EXPECT_TRUE(reader.values()[0].isEmpty());
}

TEST_F(ShapeReaderTest, DamagedAndMissingFilesAreRefusedNamingTheFile) {
    struct Case {
        const char* what;
        const char* ext;
        std::function<void(const std::string&)> damage;
    };
    const Case cases[] = {
        {"missing index", ".shx", [](const std::string& f) { std::filesystem::remove(f); }},
        {"missing table", ".dbf", [](const std::string& f) { std::filesystem::remove(f); }},
        {"main file cut short", ".shp", [](const std::string& f) { std::filesystem::resize_file(f, 130); }},
        {"index lies about a record's length", ".shx",
         [](const std::string& f) { patch(f, 104, std::string("\x7f\x00\x00\x00", 4)); }},
        {"index lies about a record's offset", ".shx",
         [](const std::string& f) { patch(f, 100, std::string("\x00\x10\x00\x00", 4)); }},
        {"dBASE header lies about its record count", ".dbf",
         [](const std::string& f) { patch(f, 4, std::string("\xe8\x03\x00\x00", 4)); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string base = path(("case" + std::to_string(n++)).c_str());
        pyshpWrite(base, "multipart");
        c.damage(base + c.ext);
        const std::string message = readAll(base + ".shp");
        EXPECT_FALSE(message.empty()) << c.what;
        EXPECT_NE(message.find(base), std::string::npos) << c.what << ": " << message;
    }
}

} // namespace
} // namespace pelta::exchange
