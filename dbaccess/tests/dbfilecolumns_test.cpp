/*
 * Checks how CDbFile maps a table's columns to fixed roles (node keys, state marks, coordinates,
 * extents, text placement, shapes) and how it reads and writes them. The fixture builds a new
 * database file for every test, closes it, and the test then reaches it through CDbFile, usually
 * positioned on row 1. Writes go between Edit and Update, and are read back through the same
 * object or straight from its recordset. Expected values follow from the rows inserted in SetUp,
 * so changing a row or a column there changes what several tests must expect.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "dbaccess/appservices.h"
#include "dbaccess/dbfile.h"
#include "dbaccess/geometryblob.h"
#include "dbaccess/mapshape.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/scriptedprompter.h"

using namespace pelta::dbaccess;
namespace dao = pelta::dao;
using dao::DataType;
using dao::FieldDef;
using dao::Variant;
using pelta::prompt::ScopedPrompter;
using pelta::prompt::ScriptedPrompter;

namespace {

// A scheme database with one table for each group of well-known columns.
class DbFileColumnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (dir.path() + "/схема.mdb").toStdString();
        dao::Database::createDatabase(path);
        dao::Database db;
        db.open(path);

        // The column names are in mixed case on purpose, because role lookup has to ignore case.
        // The third key set (kod_p, uzel_p, pr_p) gets no value in the insert below, so it stands
        // for columns that exist but hold Null.
        dao::TableDef valves("Задвижка");
        valves.addField(FieldDef::counter("ID"));
        for (const char* name : {"KOD1", "Uzel1", "PR1", "kod2", "uzel2", "pr2", "kod_p", "uzel_p", "pr_p"})
            valves.addField(FieldDef::text(name, 25));
        valves.addField(FieldDef::text("key_ut_p", 1));
        valves.addField(FieldDef::text("key_ut_o", 1));
        valves.addField("X", DataType::Double);
        valves.addField("Y", DataType::Double);
        for (const char* name : {"X_TEXT", "Y_TEXT", "A_TEXT", "COEF_TEXT"})
            valves.addField(name, DataType::Double);
        valves.addField("align", DataType::Integer);
        valves.addField(FieldDef::memo("COORD"));
        valves.addField("COLOR_F", DataType::Long);
        valves.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(valves);
        // The values are picked for edge cases: COORD repeats its first pair and ends in a blank,
        // COEF_TEXT is 0, and the two state columns hold opposite marks.
        db.execute("INSERT INTO [Задвижка] (KOD1, Uzel1, PR1, kod2, uzel2, pr2, key_ut_p, key_ut_o, X, Y, "
                   "X_TEXT, Y_TEXT, A_TEXT, COEF_TEXT, align, COORD, COLOR_F) VALUES ('1', 'У1', 'П', '2', "
                   "'У2', 'О', '*', ' ', 1000, -250, 5, 6, 45, 0, 2, '100 200 100 200 300 400 ', 255)");

        // Unlike the valves, this table has a single state column, sost, and no X/Y, text
        // placement or colour columns, so it serves as the case of absent columns. Its COORD text
        // has no blank at the end.
        dao::TableDef pumps("Насосная станция");
        pumps.addField(FieldDef::counter("ID"));
        pumps.addField(FieldDef::text("kod", 5));
        pumps.addField(FieldDef::text("uzel", 25));
        pumps.addField(FieldDef::text("pr", 1));
        pumps.addField(FieldDef::text("sost", 1));
        pumps.addField(FieldDef::memo("COORD"));
        db.createTable(pumps);
        db.execute("INSERT INTO [Насосная станция] (kod, uzel, pr, sost, COORD) VALUES ('1', 'Н1', 'П', '*', "
                   "'10 20 30 40')");

        dao::TableDef buildings("Здание");
        buildings.addField(FieldDef::counter("ID"));
        buildings.addField("SHAPE", DataType::LongBinary);
        for (const char* name : {"EMINX", "EMINY", "EMAXX", "EMAXY"})
            buildings.addField(name, DataType::Double);
        buildings.addField("COLOR_F", DataType::Long);
        db.createTable(buildings);
        // EMINX and EMAXY carry fractions so that the extent test can see them dropped.
        db.execute(
            "INSERT INTO [Здание] (EMINX, EMINY, EMAXX, EMAXY, COLOR_F) VALUES (10.7, 20, 30, 40.5, 7)");
        db.execute("INSERT INTO [Здание] (EMINX) VALUES (1)");

        dao::TableDef geo("Колодцы");
        geo.addField(FieldDef::counter("OBJECTID"));
        geo.addField("Geometry", DataType::LongBinary);
        geo.addField(FieldDef::text("name", 20));
        db.createTable(geo);
        db.execute("INSERT INTO [Колодцы] (name) VALUES ('к1')");
        db.close();
        // The session passwords live outside the fixture, so they are cleared to keep one test
        // from starting with what another left behind.
        sessionPasswords::clear();

        // A problem that reaches the prompter fails the running test with its text. Tests that
        // expect an error, such as the damaged blob, therefore also require that it is not raised
        // as a prompt.
        auto p =
            std::make_unique<ScriptedPrompter>([](const std::string& problem) { ADD_FAILURE() << problem; });
        scoped = std::make_unique<ScopedPrompter>(std::move(p));
    }

    // Opens `table` positioned on row `row`.
    void open(CDbFile& f, const char* table, int row = 1) {
        // The ASSERT macros return from the function they stand in, so this helper has to return
        // void.
        ASSERT_EQ(f.OpenDatabase(path, ""), 1);
        ASSERT_EQ(f.OpenRecordset(table), 1);
        ASSERT_EQ(f.MoveTo(row), 1);
    }

    // Writes through a connection of its own that ends with the function; the tests call it before
    // opening their CDbFile. The condition matches every row, so both buildings receive the bytes.
    void setBlob(const char* table, const char* column, const std::vector<std::uint8_t>& bytes) {
        dao::Database db;
        db.open(path);
        db.execute(std::string("UPDATE [") + table + "] SET [" + column + "]=? WHERE 1=1",
                   {Variant::binary(bytes)});
    }

    // Members are destroyed in reverse order, so the directory and the database in it go last,
    // after the prompter. A CDbFile local to a test body is gone before that.
    QTemporaryDir dir;
    std::string path;
    std::unique_ptr<ScopedPrompter> scoped;
};

} // namespace

TEST_F(DbFileColumnsTest, NodeKeys) {
    CDbFile f;
    open(f, "Задвижка");
    EXPECT_GT(f.WellKnownColumn(WellKnown::Kod1), 0); // KOD1 and Uzel1 bind whatever their case
    std::string kod, uzel, pr;
    f.GetNodeKey(1, kod, uzel, pr);
    EXPECT_EQ(kod, "1");
    EXPECT_EQ(uzel, "У1");
    EXPECT_EQ(pr, "П");
    f.GetNodeKey(3, kod, uzel, pr); // empty columns
    EXPECT_EQ(kod, "");
    EXPECT_EQ(pr, " ");
    f.GetNodeKey(kod, uzel, pr); // set 0 is absent here
    EXPECT_EQ(uzel, "");
    EXPECT_EQ(pr, " ");

    // The two line ends trade values while the roles stay bound to their columns: writing set 1
    // further down still lands in KOD1.
    f.SwapLineEnds();
    f.GetNodeKey(1, kod, uzel, pr);
    EXPECT_EQ(uzel, "У2");
    EXPECT_EQ(pr, "О");
    f.GetNodeKey(2, kod, uzel, pr);
    EXPECT_EQ(uzel, "У1");
    EXPECT_EQ(pr, "П");

    // A pipe mark other than " ", "О", "П" leaves pr; an empty text stores Null.
    f.Edit();
    // The mark "Х" is not accepted, so pr keeps the "О" that the swap brought in from pr2. The
    // Null in KOD1 is checked on the recordset, since GetNodeKey returns an empty text for Null as
    // well.
    f.SetNodeKey(1, "", "У9", "Х");
    f.Update();
    f.GetNodeKey(1, kod, uzel, pr);
    EXPECT_EQ(kod, "");
    EXPECT_EQ(uzel, "У9");
    EXPECT_EQ(pr, "О");
    EXPECT_TRUE(f.GetRecordset()->value("KOD1").isNull());
}

TEST_F(DbFileColumnsTest, StateMarks) {
    // Both flags start opposite to the expected result, so a call that writes nothing would fail.
    bool supply = false, ret = true;
    {
        CDbFile f;
        open(f, "Задвижка");
        f.GetStateMarks(supply, ret);
        EXPECT_TRUE(supply);
        EXPECT_FALSE(ret);
        f.Edit();
        // "О" addresses the return mark and "П" the supply mark, so these two calls exchange the
        // stored state.
        f.SetStateMark("О", true);
        f.SetStateMark("П", false);
        f.Update();
        f.GetStateMarks(supply, ret);
        EXPECT_FALSE(supply);
        EXPECT_TRUE(ret);
    }
    CDbFile f;
    open(f, "Насосная станция");
    EXPECT_EQ(f.WellKnownColumn(WellKnown::SupplyState), f.WellKnownColumn(WellKnown::ReturnState));
    f.GetStateMarks(supply, ret);
    EXPECT_TRUE(supply);
    EXPECT_TRUE(ret);
    f.Edit();
    f.SetStateMark("О", false); // the one common column, whatever the pipe
    f.Update();
    f.GetStateMarks(supply, ret);
    EXPECT_FALSE(supply);
    EXPECT_FALSE(ret);
    // A cleared mark is stored as a blank, not as Null or an empty text.
    EXPECT_EQ(f.GetRecordset()->value("sost").textRef(), " ");
}

TEST_F(DbFileColumnsTest, PointRotationRoundTripKeepsStoredValue) {
    const SchemeRotation rotation(300, -100, 0.7);
    CDbFile f;
    open(f, "Задвижка");
    double x = 0, y = 0;
    f.GetPoint(x, y, SchemeRotation{});
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, -250); // X/Y are never negated
    f.GetPoint(x, y, rotation);
    const MapPoint expected = rotation.rotatePoint(1000, -250);
    EXPECT_DOUBLE_EQ(x, expected.x);
    EXPECT_DOUBLE_EQ(y, expected.y);
    f.Edit();
    f.SetPoint(x, y, rotation);
    f.Update();
    // The comparison is exact on purpose. Turning a point and turning it back in doubles can leave
    // a small error, yet an unmoved point must not alter the stored 1000 and -250.
    EXPECT_EQ(f.GetDoubleValue("X"), 1000);
    EXPECT_EQ(f.GetDoubleValue("Y"), -250);

    // An absent column leaves the caller's value.
    CDbFile pumps;
    open(pumps, "Насосная станция");
    x = 7;
    y = 8;
    pumps.GetPoint(x, y, SchemeRotation{});
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

TEST_F(DbFileColumnsTest, CoordShapeRoundTripKeepsStoredText) {
    const SchemeRotation rotation(50, 50, -1.2);
    CDbFile f;
    open(f, "Задвижка");
    MapShape shape;
    ASSERT_TRUE(f.GetShape(shape, SchemeRotation{}));
    // COORD holds three pairs, (100, 200) twice and then (300, 400). Two points remain, with y
    // negated to -200 and -400.
    ASSERT_EQ(shape.points.size(), 2u); // the repeated pair is dropped
    EXPECT_EQ(shape.points[0].x, 100);
    EXPECT_EQ(shape.points[0].y, -200);
    EXPECT_EQ(shape.points[1].y, -400);
    EXPECT_EQ(shape.colour, 255u);
    EXPECT_EQ(shape.colourFlag, 1);

    ASSERT_TRUE(f.GetShape(shape, rotation));
    // The turn is applied to the pair as stored, (100, 200), and y is negated afterwards. Doing it
    // in the other order would give a different point.
    const MapPoint turned = rotation.rotatePoint(100, 200);
    EXPECT_DOUBLE_EQ(shape.points[0].x, turned.x);
    EXPECT_DOUBLE_EQ(shape.points[0].y, -turned.y);
    // Written back the way the model writes a polyline: y to the table's orientation, then turned back.
    shape.NegateY();
    f.Edit();
    f.SetFieldText(f.WellKnownColumn(WellKnown::Coord), shape.FormatPoints(rotation));
    f.Update();
    std::string text;
    f.GetCoordText(text);
    // The text matches the original except for the repeated pair, which was dropped on reading.
    // The closing blank matters, because the reader needs it to accept the last pair.
    EXPECT_EQ(text, "100 200 300 400 ");

    // The last pair without its blank is lost.
    CDbFile pumps;
    open(pumps, "Насосная станция");
    // From "10 20 30 40" only (10, 20) survives. The shape still held two points from the valve,
    // so this also shows that GetShape replaces the old contents.
    ASSERT_TRUE(pumps.GetShape(shape, SchemeRotation{}));
    ASSERT_EQ(shape.points.size(), 1u);
    EXPECT_EQ(shape.colourFlag, 0);
}

TEST_F(DbFileColumnsTest, ShapeColumnAndDamagedBlob) {
    // The blob is four leading bytes followed by x and y as doubles, low byte first: 4 + 2 * 8 =
    // 20 bytes.
    std::vector<std::uint8_t> point = {1, 0, 0, 0};
    for (double v : {12.5, 3.0}) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            point.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    setBlob("Здание", "SHAPE", point);
    {
        CDbFile f;
        open(f, "Здание");
        MapShape shape;
        ASSERT_TRUE(f.GetShape(shape, SchemeRotation(0, 0, 1.0))); // blobs are not turned
        ASSERT_EQ(shape.points.size(), 1u);
        // Blob coordinates are scaled by 100 and y is negated, so 12.5 and 3.0 become 1250 and
        // -300.
        EXPECT_EQ(shape.points[0].x, 1250);
        EXPECT_EQ(shape.points[0].y, -300);
        EXPECT_EQ(shape.colour, 7u);
    }
    // Fifteen bytes hold the leading four, the whole of x and just three bytes of y.
    point.resize(15);
    setBlob("Здание", "SHAPE", point);
    CDbFile f;
    open(f, "Здание");
    MapShape shape;
    // A point is put in beforehand to prove that a failed read empties the shape instead of
    // leaving old points in it.
    shape.points = {{1, 2, 0}};
    EXPECT_FALSE(f.GetShape(shape, SchemeRotation{}));
    EXPECT_TRUE(shape.points.empty());
    EXPECT_NE(f.GetGeometryError().find("повреждена"), std::string::npos);
    EXPECT_NE(f.GetGeometryError().find("Здание"), std::string::npos);
    // The row itself is untouched.
    EXPECT_EQ(f.GetRecordset()->value("SHAPE").bytes().size(), 15u);
}

TEST_F(DbFileColumnsTest, Extent) {
    CDbFile f;
    open(f, "Здание");
    SchemeRect rect;
    ASSERT_TRUE(f.GetExtent(rect, SchemeRotation{}));
    // Fractions are dropped and y is negated, which swaps the vertical edges: EMAXY 40.5 gives top
    // -40 and EMINY 20 gives bottom -20.
    EXPECT_EQ(rect, (SchemeRect{10, -40, 30, -20}));
    const SchemeRotation half(0, 0, std::numbers::pi);
    ASSERT_TRUE(f.GetExtent(rect, half));
    EXPECT_EQ(rect, half.rotateRect(10, -40, 30, -20));
    // The half turn takes the y range -40..-20 to 20..40, so the smaller edge, 20, is the new top.
    EXPECT_EQ(rect.top, 20);
    f.Edit();
    // SetExtent takes its values in the table's orientation, min x, min y, max x, max y, and
    // stores them without negation. Reading negates again, so -6 and 8 come back as bottom 6 and
    // top -8.
    f.SetExtent(-5, -6, 7, 8);
    f.Update();
    EXPECT_EQ(f.GetDoubleValue("EMINY"), -6);
    EXPECT_EQ(f.GetDoubleValue("EMAXX"), 7);
    ASSERT_TRUE(f.GetExtentLong(rect, SchemeRotation{}));
    EXPECT_EQ(rect, (SchemeRect{-5, -8, 7, 6}));

    CDbFile noExtent;
    open(noExtent, "Задвижка");
    EXPECT_FALSE(noExtent.GetExtent(rect, SchemeRotation{}));
}

TEST_F(DbFileColumnsTest, TextPlacement) {
    CDbFile f;
    open(f, "Задвижка");
    double x = 9, y = 9, angle = 9, scale = 9;
    int align = 9;
    f.GetTextPlacement(x, y, angle, scale, align);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(angle, 45);
    EXPECT_EQ(scale, 1.0); // COEF_TEXT 0 reads as 1
    EXPECT_EQ(align, 2);
    f.Edit();
    f.SetTextPlacement(1.25, 2.5, 30, 0.123456789012, 3);
    f.Update();
    f.GetTextPlacement(x, y, angle, scale, align);
    EXPECT_EQ(scale, 0.123456789012); // a typed double, all its digits
    EXPECT_EQ(y, 2.5);
    EXPECT_EQ(align, 3);

    CDbFile pumps;
    open(pumps, "Насосная станция");
    scale = 3;
    pumps.GetTextPlacement(x, y, angle, scale, align);
    EXPECT_EQ(scale, 3); // no COEF_TEXT: the caller's scale
    // Absent placement coordinates read as 0, unlike GetPoint, which leaves the caller's values
    // alone.
    EXPECT_EQ(x, 0);
}

TEST_F(DbFileColumnsTest, GeographicObjectColumn) {
    CDbFile f;
    open(f, "Колодцы");
    // The table has a Geometry column, but it does not count until SetGeometryColumn chooses it.
    // Once chosen, HasGeometry is true even though the row still holds Null.
    EXPECT_FALSE(f.HasGeometry());
    MapShape shape;
    EXPECT_FALSE(f.GetShape(shape, SchemeRotation{}));
    shape.points = {{1250, -325, 0}};
    EXPECT_FALSE(f.SetPointShape(shape, 1)); // no chosen column yet
    f.SetGeometryColumn("geometry");
    EXPECT_TRUE(f.HasGeometry());
    f.Edit();
    // The refused call leaves the edit usable, since the next one succeeds within the same Edit
    // and Update.
    EXPECT_FALSE(f.SetPointShape(shape, 2));
    EXPECT_TRUE(f.SetPointShape(shape, 1));
    f.Update();
    EXPECT_EQ(f.GetRecordset()->value("Geometry").bytes().size(), 64u);
    // The model point (1250, -325) is divided by 100 and its y negated back, giving 12.5 and 3.25.
    const std::vector<std::uint8_t> expected = encodeOrientedPoint(12.5, 3.25);
    const std::string_view stored = f.GetRecordset()->value("Geometry").bytes();
    // The stored bytes come as char, which may be signed, so they are cast before comparing;
    // otherwise bytes from 128 up would not match. The three-iterator form needs expected to be at
    // least as long as stored.
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), expected.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    MapShape back;
    ASSERT_TRUE(f.GetShape(back, SchemeRotation{}));
    // An oriented point reads back as two points, the first being the position.
    ASSERT_EQ(back.points.size(), 2u);
    EXPECT_EQ(back.points[0].x, 1250);
    EXPECT_EQ(back.points[0].y, -325);

    // A new binding forgets the chosen column.
    ASSERT_EQ(f.OpenRecordset("Колодцы"), 1);
    EXPECT_EQ(f.GetGeometryColumn(), -1);
    EXPECT_FALSE(f.HasGeometry());
}

// Role names bind in tables the schema model does not hold (map layers), on a
// query over one, and again after the table was recreated with its columns
// elsewhere, on the same connection.
TEST_F(DbFileColumnsTest, RoleNamesFollowTheOpenTableThroughRecreation) {
    // ID is added first and takes column 1, so the first listed name is column 2.
    auto layer = [](std::initializer_list<const char*> columns) {
        dao::TableDef def("Слой карты");
        def.addField(FieldDef::counter("ID"));
        for (const char* name : columns)
            def.addField(name, DataType::Double);
        return def;
    };
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    dao::Database& db = *f.GetDatabase();
    db.createTable(layer({"X1", "Y1", "X2", "Y2", "EMINX"}));
    ASSERT_EQ(f.OpenRecordset("Слой карты"), 1);
    EXPECT_EQ(f.WellKnownColumn(WellKnown::ExtentMinX), 6); // X1 and EMINX: the later column holds the role
    EXPECT_EQ(f.WellKnownColumn(WellKnown::ExtentMaxY), 5);
    EXPECT_EQ(f.WellKnownColumn(WellKnown::Coord), -1);

    CDbFile child(&f);
    // The child works on its parent's connection without opening a database. Column numbers follow
    // the select list, not the table: Y2 is 1 and X1 is 2.
    ASSERT_EQ(child.OpenRecordset("SELECT Y2, X1 FROM [Слой карты]"), 1);
    EXPECT_EQ(child.WellKnownColumn(WellKnown::ExtentMinX), 2);
    EXPECT_EQ(child.WellKnownColumn(WellKnown::ExtentMaxY), 1);
    child.CloseRecordset();

    // Both recordsets are closed before the table is dropped.
    f.CloseRecordset();
    db.deleteTable("Слой карты");
    db.createTable(layer({"Y2", "X2", "Y1", "X1"}));
    ASSERT_EQ(f.OpenRecordset("Слой карты"), 1);
    // With EMINX gone, X1 holds the role again, now as column 5. A binding remembered from the
    // earlier table would still give 6.
    EXPECT_EQ(f.WellKnownColumn(WellKnown::ExtentMinX), 5);
    EXPECT_EQ(f.WellKnownColumn(WellKnown::ExtentMaxX), 3);
    EXPECT_EQ(f.WellKnownColumn(WellKnown::ExtentMaxY), 2);
    ASSERT_EQ(child.OpenRecordset("Слой карты"), 1);
    EXPECT_EQ(child.WellKnownColumn(WellKnown::ExtentMinY), 4);
}
