// The row getters: a value by its type, and columns of a recordset read by
// name through the column cache.

#include "converter/core/columngetter.h"
#include "converter/core/columnsetter.h"
#include "converter/core/tests/storetemp.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/variant.h"

namespace pelta::converter::testing {
namespace {

using pelta::dao::Variant;

// Passes each value through the five getters, so one row of the table shows how the same variant
// comes out as a year or number, a day serial and a letter.
TEST(RowGetters, ValuesByTheirType) {
    // 2024-03-15 12:00 is day 45366 after 1899-12-30, plus half a day.
    const Variant noon = Variant::date(45366.5);
    struct Case {
        const char* name;
        Variant value;
        std::int32_t asInt;
        double asDouble;
        std::int16_t asShort;
        std::int32_t serial;
        std::string letter;
    };
    // Dates give their year to the three numeric getters and their day number to the serial
    // getter. The serial of -1.25 is -1, so the fraction is cut toward zero and not floored to -2.
    // As a short, 70000 keeps its low 16 bits: 70000 - 65536 = 4464. The letter of "Жар" is one
    // whole character, two bytes in UTF-8.
    const Case cases[] = {
        {"date", noon, 2024, 2024, 2024, 45366, ""},
        {"date before the epoch", Variant::date(-1.25), 1899, 1899, 1899, -1, ""},
        {"Boolean true", Variant(true), -1, -1, -1, -1, ""},
        {"short", Variant::shortValue(-7), -7, -7, -7, -7, ""},
        {"long beyond 16 bits", Variant(std::int32_t{70000}), 70000, 70000, 4464, 70000, ""},
        {"double cut toward zero", Variant(-2.7), -2, -2.7, -2, -2, ""},
        {"single", Variant::singleValue(3.5f), 3, 3.5, 3, 3, ""},
        {"byte", Variant::byteValue(200), 200, 200, 200, 200, ""},
        {"currency", Variant::currencyFromDouble(12.75), 12, 12.75, 12, 12, ""},
        {"text", Variant("Жар"), 0, 0, 0, 0, "Ж"},
        {"Null", Variant::null(), 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, since the checks below are the same lines for
        // each row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readIntValue(c.value), c.asInt);
        EXPECT_DOUBLE_EQ(readDoubleValue(c.value), c.asDouble);
        EXPECT_EQ(readShortValue(c.value), c.asShort);
        EXPECT_EQ(getFieldDateSerial(c.value), c.serial);
        EXPECT_EQ(getFieldLetter(c.value), c.letter);
    }
    EXPECT_EQ(getFieldString(Variant::null()), "");
    EXPECT_EQ(getFieldString(Variant("x y")), "x y");
}

using ColumnGetterTest = StoreFolderTest;

// Uses a one-row table, filled before the recordset is opened, so the getters read that row
// without any move.
TEST_F(ColumnGetterTest, ReadsColumnsByName) {
    pelta::dao::Database::createDatabase(path("g.mdb"));
    pelta::dao::Database db;
    db.open(path("g.mdb"));
    db.execute("CREATE TABLE t (nomer LONG, datenew DATETIME, sost TEXT(1), h DOUBLE)");
    db.execute("INSERT INTO t VALUES (5, #2024-03-15 12:00:00#, \"Н\", 2.75)");
    pelta::dao::Recordset rs(db);
    rs.open("t", pelta::dao::RecordsetType::Table);
    ColumnCache cache;
    const ColumnGetter row(rs, "t", cache);
    // The column was created as "nomer", so this lookup has to ignore case.
    EXPECT_EQ(row.readIntValue("NOMER"), 5);
    EXPECT_EQ(row.readIntValue("datenew"), 2024) << "a date read as an int gives its year";
    EXPECT_EQ(row.getFieldDateSerial("datenew"), 45366);
    EXPECT_EQ(row.getFieldLetter("sost"), "Н");
    EXPECT_DOUBLE_EQ(row.readDoubleValue("h"), 2.75);
    // A DOUBLE column read as a short loses its fraction: 2.75 becomes 2.
    EXPECT_EQ(row.readShortValue("h"), 2);
    // The table has no such column. The getters must then return 0 or empty text instead of
    // throwing, and has() is what tells a missing column from a stored zero.
    EXPECT_FALSE(row.has("geodz"));
    EXPECT_EQ(row.readIntValue("geodz"), 0);
    EXPECT_EQ(row.getFieldString("geodz"), "");
}

} // namespace
} // namespace pelta::converter::testing
