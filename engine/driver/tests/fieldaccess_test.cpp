// The field-binding layer on real tables: binding by name, missing columns,
// Null versus 0, the 7-digit cut, conversions of the getters.

#include "engine/driver/enginerecordset.h"
#include "engine/driver/fieldaccess.h"
#include "engine/driver/resulttables.h"
#include "engine/driver/tests/testdatabase.h"
#include "platform/dao/oledate.h"
#include "platform/dao/workspace.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <sstream>

using namespace pelta::engine;
namespace dao = pelta::dao;

namespace {

// Gives each test its own folder with a fresh a.mdb, already open in `db`, so tables and counters
// start anew every time.
class FieldAccess : public ::testing::Test {
protected:
    void SetUp() override {
        PELTA_CREATE_DATABASE_OR_SKIP(folder.file("a.mdb"));
        db.open(folder.file("a.mdb"));
    }

    // A table of one row holding `values` in columns of the given types.
    void makeTable(const std::string& name, const std::vector<dao::FieldDef>& fields) {
        dao::TableDef def(name);
        // The order of the list becomes the order of the columns; adding rows is left to the test.
        for (const auto& f : fields)
            def.addField(f);
        db.createTable(def);
    }

    // Members are destroyed in reverse order, so `db` goes before the folder that holds its file.
    pelta::testing::TestFolder folder;
    dao::Database db;
    std::ostringstream protocol; // the run's console
};

// Values of US_OUT column `column` of every row, Null as nullopt.
std::vector<std::optional<double>> doubles(dao::Database& db, const char* table, const char* column) {
    dao::Recordset rs(db);
    rs.open(std::string("SELECT * FROM [") + table + "]", dao::RecordsetType::Snapshot);
    std::vector<std::optional<double>> out;
    for (; !rs.isEOF(); rs.moveNext()) {
        // Null is tested before the conversion, so the result tells an unwritten value from a
        // stored 0.
        const dao::Variant& v = rs.value(column);
        out.push_back(v.isNullish() ? std::nullopt : std::optional<double>(v.toDouble()));
    }
    return out;
}

} // namespace

// Writes the same kind of values through a plain setter (a13) and a NonZero setter (a10). Only the
// row of zeros tells them apart: a13 stores 0.0, a10 stays Null.
TEST_F(FieldAccess, DoublesAreCutToSevenDigitsAndZeroSettersLeaveNull) {
    ASSERT_TRUE(recreateTable(db, ResultTable::UtOut, protocol));
    EngineRecordset rs(db, protocol);
    ASSERT_TRUE(reopenRecordset(&rs, "UT_OUT", false));
    struct Row {
        double a13, a10;
    };
    // More than seven significant digits, then zero, then a negative that needs no cut: 1234.56789
    // becomes 1234.568 and 0.000123456789 becomes 0.0001234568.
    const Row rows[] = {{1234.56789, 0.000123456789}, {0.0, 0.0}, {-0.5, -0.5}};
    for (const Row& r : rows) {
        rs.addNew();
        setUtOut_a13(rs, r.a13);
        setUtOutNonZero_a10(rs, r.a10);
        rs.update();
    }
    using D = std::optional<double>;
    EXPECT_EQ(doubles(db, "UT_OUT", "a13"), (std::vector<D>{1234.568, 0.0, -0.5}));
    EXPECT_EQ(doubles(db, "UT_OUT", "a10"), (std::vector<D>{0.0001234568, std::nullopt, -0.5}));
}

// The family lists more columns than this table has. Those resolve to -1, so their setters and
// readers pass over them instead of failing.
TEST_F(FieldAccess, MissingColumnIsSkippedAndNamesIgnoreCase) {
    // A PT_OUT of an older database: no tzam, nomer spelled in capitals.
    dao::FieldDef nomer = dao::FieldDef::counter("NOMER");
    makeTable("PT_OUT",
              {nomer, dao::FieldDef::text("kod", 6), dao::FieldDef::of("Qfact", dao::DataType::Double)});
    EngineRecordset rs(db, protocol);
    ASSERT_TRUE(reopenRecordset(&rs, "PT_OUT", false));
    rs.addNew();
    setPtOut_kod(rs, "К1");
    setPtOutNonZero_tzam(rs, 5.0);
    setPtOut_tzam(rs, 5.0);
    setPtOutNonZero_Qfact(rs, 2.5);
    rs.update();

    ASSERT_TRUE(reopenRecordset(&rs, "PT_OUT", true));
    PtOutRecord record;
    // Values no read could produce here, so finding them afterwards proves that readPtOutRecord
    // left the fields alone.
    record.tzam = 77.0;
    record.a4 = -1.0;
    readPtOutRecord(rs, record);
    // The counter gave the first row 1, and the column was found although the table spells it
    // NOMER.
    EXPECT_EQ(record.nomer, 1);
    EXPECT_EQ(record.kod, "К1");
    EXPECT_EQ(record.Qfact, 2.5);
    EXPECT_EQ(record.tzam, 77.0); // the table has no tzam
    EXPECT_EQ(record.a4, -1.0);
}

// A table bound in an older layout and then recreated: the same recordset,
// reopened, writes into the columns where they stand now.
TEST_F(FieldAccess, RecreatedTableIsBoundAgain) {
    // Here t stands first. A position remembered from this layout could send the later setters
    // into other columns.
    makeTable("US_OUT", {dao::FieldDef::of("t", dao::DataType::Double), dao::FieldDef::text("kod", 6)});
    EngineRecordset rs(db, protocol);
    ASSERT_TRUE(reopenRecordset(&rs, "US_OUT", false));
    rs.addNew();
    setUsOut_t(rs, 1.0);
    rs.update();
    // Closed first, so this recordset does not hold the table while it is replaced.
    rs.close();
    ASSERT_TRUE(recreateTable(db, ResultTable::UsOut, protocol));
    ASSERT_TRUE(reopenRecordset(&rs, "US_OUT", false));
    rs.addNew();
    setUsOut_kod(rs, "К2");
    setUsOut_t(rs, 70.0);
    rs.update();
    ASSERT_TRUE(reopenRecordset(&rs, "US_OUT", true));
    // The row with t = 1.0 went with the old table, so the first row read must be the one with К2
    // and 70.0.
    UsOutRecord record;
    readUsOutRecord(rs, record);
    EXPECT_EQ(record.kod, "К2");
    EXPECT_EQ(record.t, 70.0);
}

// The family keeps one static field list per table name, shared by both databases. Its positions
// therefore have to be resolved for the recordset in hand, or the second database would be read
// and written by the column order of the first.
TEST_F(FieldAccess, SameTableFromTwoDatabasesWithOtherColumnOrders) {
    ASSERT_TRUE(recreateTable(db, ResultTable::UsOut, protocol));
    PELTA_CREATE_DATABASE_OR_SKIP(folder.file("b.mdb"));
    dao::Database other;
    other.open(folder.file("b.mdb"));
    dao::TableDef reversed("US_OUT");
    reversed.addField(dao::FieldDef::of("t", dao::DataType::Double));
    reversed.addField(dao::FieldDef::of("pih", dao::DataType::Double));
    reversed.addField(dao::FieldDef::text("uzel", 26));
    reversed.addField(dao::FieldDef::text("kod", 6));
    reversed.addField(dao::FieldDef::counter("nomer"));
    other.createTable(reversed);

    // The same setters run on both layouts; the values differ by database, so a mix-up of columns
    // or files shows in the checks below.
    for (dao::Database* d : {&db, &other}) {
        EngineRecordset rs(*d, protocol);
        ASSERT_TRUE(reopenRecordset(&rs, "US_OUT", false));
        rs.addNew();
        setUsOut_kod(rs, "К1");
        setUsOut_uzel(rs, d == &db ? "Первый" : "Второй");
        setUsOut_pih(rs, d == &db ? 10.0 : 20.0);
        setUsOut_t(rs, d == &db ? 70.0 : 80.0);
        setUsOut_pr(rs, U'П'); // the reversed table has no pr
        rs.update();
    }
    // One recordset reads both: its binding follows the table it is open on.
    EngineRecordset first(db, protocol), second(other, protocol);
    ASSERT_TRUE(reopenRecordset(&first, "US_OUT", true));
    ASSERT_TRUE(reopenRecordset(&second, "US_OUT", true));
    UsOutRecord a, b;
    readUsOutRecord(first, a);
    readUsOutRecord(second, b);
    EXPECT_EQ(a.uzel, "Первый");
    EXPECT_EQ(a.pih, 10.0);
    EXPECT_EQ(a.t, 70.0);
    EXPECT_EQ(a.pr, U'П');
    EXPECT_EQ(b.uzel, "Второй");
    EXPECT_EQ(b.pih, 20.0);
    EXPECT_EQ(b.t, 80.0);
    // Without the column the read skips pr, and the record keeps its initial blank.
    EXPECT_EQ(b.pr, U' ');
    EXPECT_EQ(b.nomer, 1);
}

// One row with a column for each type, read through getters of other types. Numeric getters turn
// Null or an unsuitable type into 0, while the date getter leaves its output as it was.
TEST_F(FieldAccess, GettersConvertByColumnType) {
    makeTable("T",
              {dao::FieldDef::of("s", dao::DataType::Single), dao::FieldDef::of("d", dao::DataType::Date),
               dao::FieldDef::of("x", dao::DataType::Double), dao::FieldDef::of("i", dao::DataType::Integer),
               dao::FieldDef::of("b", dao::DataType::Boolean), dao::FieldDef::text("c", 6),
               dao::FieldDef::of("n", dao::DataType::Double), dao::FieldDef::of("old", dao::DataType::Date)});
    {
        // Written through the plain recordset with typed variants, so no engine setter alters the
        // stored values. Column n is never set and stays Null.
        dao::Recordset w(db);
        w.open("T");
        w.addNew();
        w.setValue("s", dao::Variant::singleValue(2.5f));
        w.setValue("d", dao::Variant::date(dao::oleDateFromParts({2015, 8, 17, 10, 30, 0})));
        w.setValue("x", dao::Variant(-7.9));
        w.setValue("i", dao::Variant::shortValue(-3));
        w.setValue("b", dao::Variant(true));
        w.setValue("c", dao::Variant("Подача"));
        w.setValue("old", dao::Variant::date(dao::oleDateFromParts({1965, 3, 4, 5, 6, 7})));
        w.update();
    }
    EngineRecordset rs(db, protocol);
    ASSERT_TRUE(reopenRecordset(&rs, "T", true));
    auto col = [&](const char* name) { return findFieldIndex(rs, name); };
    // Starts at 99, so a getter that left its output untouched would not pass for one that wrote
    // 0.
    std::int32_t l = 99;
    // A Single is not converted: 2.5 gives 0, not 2.
    getFieldLong(rs, col("s"), l);
    EXPECT_EQ(l, 0); // single
    getFieldLong(rs, col("d"), l);
    EXPECT_EQ(l, 2015); // a date gives its year
    // Rounding down would give -8.
    getFieldLong(rs, col("x"), l);
    EXPECT_EQ(l, -7); // toward zero
    getFieldLong(rs, col("i"), l);
    EXPECT_EQ(l, -3);
    // True reads as -1, not 1.
    getFieldLong(rs, col("b"), l);
    EXPECT_EQ(l, -1);
    getFieldLong(rs, col("c"), l);
    EXPECT_EQ(l, 0);
    double d = 99;
    getFieldDouble(rs, col("x"), d);
    EXPECT_EQ(d, -7.9);
    getFieldDouble(rs, col("n"), d);
    EXPECT_EQ(d, 0.0); // Null
    std::int16_t s = 99;
    getFieldShort(rs, col("d"), s);
    EXPECT_EQ(s, 2015);
    char32_t c = 0;
    // Takes the first character of "Подача"; the Null column below gives a blank.
    getFieldChar(rs, col("c"), c);
    EXPECT_EQ(c, U'П');
    getFieldChar(rs, col("n"), c);
    EXPECT_EQ(c, U' ');
    std::string text = "x";
    // The column is named "c", so the lookup by name ignores case.
    getFieldText(rs, findFieldIndex(rs, "C"), text);
    EXPECT_EQ(text, "Подача");

    CalendarTime t = 0;
    getFieldDateTime(rs, col("old"), t);
    // The stored year 1965 is raised to 1970 and the other parts stay, giving 4 March 1970,
    // 05:06:07 local time. tm_year counts from 1900 and tm_mon from 0; tm_isdst of -1 lets mktime
    // decide on daylight saving.
    std::tm expected{};
    expected.tm_year = 70;
    expected.tm_mon = 2;
    expected.tm_mday = 4;
    expected.tm_hour = 5;
    expected.tm_min = 6;
    expected.tm_sec = 7;
    expected.tm_isdst = -1;
    EXPECT_EQ(t, static_cast<CalendarTime>(std::mktime(&expected))); // raised to 1970
    CalendarTime unchanged = 12345;
    getFieldDateTime(rs, col("n"), unchanged);
    EXPECT_EQ(unchanged, 12345);
}

TEST_F(FieldAccess, CharacterSetterAndWriteErrors) {
    ASSERT_TRUE(recreateTable(db, ResultTable::UtKtpOut, protocol));
    EngineRecordset rs(db, protocol);
    ASSERT_TRUE(reopenRecordset(&rs, "UT_KTP_OUT", false));
    // One row with a blank character and one with a real one, to show that only the second is
    // stored.
    for (char32_t type : {U' ', U'К'}) {
        UtKtpOutRecord r;
        r.diam = 100;
        r.name_typ = type;
        r.beta = 1.2;
        rs.addNew();
        writeUtKtpOutRecord(rs, false, r);
        rs.update();
    }
    dao::Recordset check(db);
    check.open("SELECT * FROM [UT_KTP_OUT]", dao::RecordsetType::Snapshot);
    EXPECT_TRUE(check.value("name_typ").isNull()); // a blank writes nothing
    check.moveNext();
    EXPECT_EQ(check.value("name_typ").toText(), "К");

    // A text longer than its column: one protocol line, and the run goes on.
    ASSERT_TRUE(reopenRecordset(&rs, "UT_KTP_OUT", false));
    // Emptied, so the line count below covers just the two failing setters.
    protocol.str("");
    rs.addNew();
    const int column = findFieldIndex(rs, "name_typ");
    EXPECT_FALSE(setFieldText(rs, column, "ЖЖ", protocol));
    // Trailing blanks do not matter here: the two letters alone are already too long for the
    // column.
    EXPECT_FALSE(setFieldFromText(rs, column, "ЖЖ  ", protocol));
    // A failed setter leaves the new row pending; it is dropped here, not saved.
    rs.cancelUpdate();
    const std::string printed = protocol.str();
    // rfind with position 0 tests only whether the text starts this way.
    EXPECT_EQ(printed.rfind("1 - ЖЖ ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2);
}

TEST_F(FieldAccess, ReopenOfAMissingTableLeavesTheRecordsetClosed) {
    EngineRecordset rs(db, protocol);
    // A table that cannot be opened is reported by the result, not by an exception.
    EXPECT_FALSE(reopenRecordset(&rs, "NO_SUCH_OUT", true));
    EXPECT_FALSE(rs.isOpen());
    EXPECT_FALSE(reopenRecordset(nullptr, "US_OUT", true));
    // Families on a closed recordset do nothing.
    UsOutRecord r;
    r.pih = 3.0;
    readUsOutRecord(rs, r);
    EXPECT_EQ(r.pih, 3.0);
}

TEST_F(FieldAccess, ThrottlingRowWithItsMessagesAndTheRunTemperature) {
    ASSERT_TRUE(recreateTable(db, ResultTable::DrOut, protocol));
    ASSERT_TRUE(recreateTable(db, ResultTable::MainOut, protocol));
    EngineRecordset rs(db, protocol);
    ASSERT_TRUE(reopenRecordset(&rs, "DR_OUT", false));
    DrOutRecord r;
    r.kod = "К1";
    r.uzel = "Потребитель 7";
    r.b10 = 0.0;
    r.diam_P = 3.14159265;
    r.comment = "Шайба не нужна Диаметр 3.1 мм ";
    r.pr_videlen = -1;
    rs.addNew();
    writeDrOutRecord(rs, false, r);
    // Set after the record was written but before update, so 12.5 replaces the record's b11 in the
    // same pending row.
    setDrOut_b11(rs, 12.5);
    rs.update();

    ASSERT_TRUE(reopenRecordset(&rs, "MAIN_OUT", false));
    rs.addNew();
    // "TN" finds the column Tn whatever the case, and -26.123456789 is cut to -26.12346.
    setFieldDoubleByName(rs, "TN", -26.123456789);
    rs.update();
    // Access by name throws on an unknown column, unlike the family setters, which skip one.
    EXPECT_THROW(
        {
            rs.addNew();
            setFieldDoubleByName(rs, "нет такого", 1.0);
        },
        dao::DaoException);
    // The exception came after addNew, so the pending row has to be cancelled.
    rs.cancelUpdate();

    dao::Recordset check(db);
    check.open("SELECT * FROM [DR_OUT]", dao::RecordsetType::Snapshot);
    // The record was written without its nomer, so this number comes from the database's own
    // counter.
    EXPECT_EQ(check.value("nomer").toLong(), 1);
    EXPECT_FALSE(check.value("b10").isNull()); // plain setter: 0 is stored
    EXPECT_EQ(check.value("b10").toDouble(), 0.0);
    EXPECT_EQ(check.value("b11").toDouble(), 12.5);
    // 3.14159265 cut to seven digits.
    EXPECT_EQ(check.value("diam_P").toDouble(), 3.141593);
    EXPECT_EQ(check.value("comment").toText(), "Шайба не нужна Диаметр 3.1 мм ");
    EXPECT_TRUE(check.value("pr_videlen").toBool());
    EXPECT_EQ(check.value("b3").toText(), ""); // written from the record: an empty text
    EXPECT_EQ(doubles(db, "MAIN_OUT", "Tn").at(0), -26.12346);
}
