// Unit factors and conversions, the rows of a result page and the load sums
// of a scheme's consumers, each checked against numbers worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "dialogs/framework/databaseset.h"
#include "dialogs/reference/tests/referencefixture.h"
#include "dialogs/reference/unitsandresults.h"
#include "platform/dao/database.h"
#include "platform/fs/folders.h"

namespace pelta::dialogs {
namespace {

// Valid pairs must give from × value / to, and unusable factors must give no value at all rather
// than infinity or NaN.
TEST(UnitConversion, FactorsAndTheirGuard) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value, from, to;
        std::optional<double> expected;
    };
    // The rows without a result cover a divisor that is zero, too small, negative or NaN, and then
    // a source factor that is NaN.
    const Case cases[] = {
        {10, 0.5, 1, 5},     // 10 × 0.5 / 1
        {10, 1, 0.5, 20},    // 10 × 1 / 0.5
        {2.5, 1, 0.01, 250}, // metres to centimetres
        {10, 1, 0, std::nullopt},
        {10, 1, 1e-15, std::nullopt},
        {10, 1, -2, std::nullopt},
        {10, 1, nan, std::nullopt},
        {10, nan, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = convertUnitValue(c.value, c.from, c.to);
        // Stops here on a mismatch, so the dereference of c.expected below happens only when both
        // sides hold a value.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.from << " " << c.to;
        if (got)
            EXPECT_NEAR(*got, *c.expected, 1e-12) << c.from << " " << c.to;
    }
}

// Each test gets a new fixture object, and with it a new folder and freshly written databases, so
// no test sees rows changed by another.
class UnitsAndResults : public ::testing::Test {
protected:
    void SetUp() override {
        // Help databases are read from the user's copy first.
        std::filesystem::remove_all(fs::userDataFolder(kLibraryProgram));
        // A factor tells how many base units one unit holds: 1 for "м", 0.01 for "см". The user's
        // choice refers to a unit by its code, so 'Длина' with code 2 means "см". 'Пустая' has a
        // row but no code.
        units_ = folder.file("Единицы.mdb");
        testing::makeDatabase(
            units_,
            {"CREATE TABLE [ЕдиницыПользователя] (Velichina TEXT(50), KodVelichini LONG, "
             "Stand_Razmer TEXT(15))",
             "INSERT INTO [ЕдиницыПользователя] VALUES ('Длина', 2, 'см')",
             "INSERT INTO [ЕдиницыПользователя] VALUES ('Давление', 7, 'кПа')",
             "INSERT INTO [ЕдиницыПользователя] VALUES ('Пустая', NULL, NULL)",
             "CREATE TABLE [Единицы_Измерения] (nomer COUNTER, Velichina TEXT(50), KodVelichini LONG, "
             "Razmer TEXT(15), K_Razmer DOUBLE)",
             "INSERT INTO [Единицы_Измерения] (Velichina, KodVelichini, Razmer, K_Razmer) VALUES "
             "('Длина', 1, 'м', 1)",
             "INSERT INTO [Единицы_Измерения] (Velichina, KodVelichini, Razmer, K_Razmer) VALUES "
             "('Длина', 2, 'см', 0.01)",
             "INSERT INTO [Единицы_Измерения] (Velichina, KodVelichini, Razmer, K_Razmer) VALUES "
             "('Давление', 7, 'кПа', 1000)",
             "CREATE TABLE [ПереченьСтрок] (stroka TEXT(100), Help TEXT(255))",
             "INSERT INTO [ПереченьСтрок] VALUES ('PT_OUT', 'Результаты по участкам')"});
        // Row a4 can be converted, as both "м" and the user's "см" have factors. Row a6 is stored
        // in "атм", which has no factor, and a7 has no help row.
        help_ = folder.file("Help_Основная.mdb");
        testing::makeDatabase(
            help_, {"CREATE TABLE [Help_PT_OUT] (English TEXT(50), Help TEXT(130), HelpShiftF1 MEMO, "
                    "Velichina TEXT(50), Stand_Razmer TEXT(15))",
                    "INSERT INTO [Help_PT_OUT] VALUES ('a4', 'Длина участка', 'Длина по оси', 'Длина', 'м')",
                    "INSERT INTO [Help_PT_OUT] VALUES ('a6', 'Напор', NULL, 'Давление', 'атм')"});
        // Record 17 fills kod_p, uzel_p and pr_p, so their absence from the page shows that they
        // are left out by name and not for being empty. Record 18 fills a7 but not a6, which gives
        // the two-record page a row with one side blank each way.
        scheme_ = folder.file("scheme.mdb");
        testing::makeDatabase(
            scheme_,
            {"CREATE TABLE [PT_OUT] (nomer COUNTER, kod TEXT(6), uzel TEXT(26), pr TEXT(1), a3 TEXT(50), "
             "a4 DOUBLE, kod_p TEXT(6), uzel_p TEXT(26), pr_p TEXT(1), a6 DOUBLE, a7 DOUBLE)",
             "INSERT INTO [PT_OUT] (nomer, kod, uzel, a4, kod_p, uzel_p, pr_p, a6) VALUES (17, '1', 'A', "
             "2.5, "
             "'9', 'Z', 'п', 7)",
             "INSERT INTO [PT_OUT] (nomer, kod, uzel, a4, a7) VALUES (18, '2', 'B', 3, 0.5)"});
    }
    // The help base stays PT_OUT whatever table is read, so a test can name a missing table
    // without changing the help.
    ResultPageData page(int first, int second, const char* table = "PT_OUT") {
        dao::Database db;
        db.open(scheme_);
        return readResultPage(db, table, "PT_OUT", first, second, {help_, units_});
    }

    testing::Folder folder;
    std::string units_, help_, scheme_;
};

TEST_F(UnitsAndResults, UnitChoicesOfAQuantity) {
    dao::Database db;
    db.open(units_);
    UnitChoices length = readUnitChoices(db, "Длина");
    ASSERT_EQ(length.units.size(), 2u);
    EXPECT_EQ(length.units[1].razmer, "см");
    EXPECT_DOUBLE_EQ(length.units[1].factor, 0.01);
    // The user's code 2 belongs to the second unit read, hence index 1.
    EXPECT_EQ(length.userIndex, 1);
    // Three ways to an empty list: a quantity whose code is Null, a quantity with no row, and a
    // name holding both kinds of quote, which must not break the query.
    EXPECT_TRUE(readUnitChoices(db, "Пустая").units.empty());
    EXPECT_TRUE(readUnitChoices(db, "Нет такой").units.empty());
    EXPECT_TRUE(readUnitChoices(db, "Дл'ина\"").units.empty());
}

// A first key of -1 means "not given", so 17 moves to the first place and the page has a single
// record.
TEST_F(UnitsAndResults, OneRecordGivenAsTheSecondKey) {
    const ResultPageData data = page(-1, 17);
    EXPECT_FALSE(data.twoRecords);
    // All columns of the table are counted, including the key and those that get no row.
    EXPECT_EQ(data.resultColumns, 11);
    EXPECT_EQ(data.title, "PT_OUT 1 A");
    // a3, pr and a7 are empty in record 17; kod_p, uzel_p, pr_p never shown.
    ASSERT_EQ(data.rows.size(), 4u);
    // Positions are column indexes in the table, with nomer at 0. Dropped columns leave gaps, so
    // the four rows stand at 1, 2, 5 and 9.
    EXPECT_EQ(data.rows[0].position, 1);
    EXPECT_EQ(data.rows[0].caption, "kod");
    EXPECT_EQ(data.rows[0].first, "1");
    // 2.5 m in the user's centimetres: 2.5 × 1 / 0.01 = 250.
    EXPECT_EQ(data.rows[2].position, 5);
    EXPECT_EQ(data.rows[2].caption, "Длина участка");
    EXPECT_EQ(data.rows[2].first, "250");
    EXPECT_EQ(data.rows[2].unit, "см");
    // "атм" is not in the unit table: the stored value and unit.
    EXPECT_EQ(data.rows[3].position, 9);
    EXPECT_EQ(data.rows[3].first, "7");
    EXPECT_EQ(data.rows[3].unit, "атм");
}

// A row stays when either record has a value: a6 comes from record 17 alone and a7 from record 18
// alone.
TEST_F(UnitsAndResults, TwoRecordsAndKeysOfNoRow) {
    const ResultPageData two = page(17, 18);
    EXPECT_TRUE(two.twoRecords);
    ASSERT_EQ(two.rows.size(), 5u); // kod, uzel, a4, a6, a7
    EXPECT_EQ(two.rows[2].first, "250");
    // Both sides use the same conversion: 3 × 1 / 0.01 = 300.
    EXPECT_EQ(two.rows[2].second, "300");
    // Without a help row the caption is the column name.
    EXPECT_EQ(two.rows[4].caption, "a7");
    EXPECT_EQ(two.rows[4].first, "");
    EXPECT_EQ(two.rows[4].second, "0.5");

    // No key given, a key that matches no record, and zero keys, which are not looked up. The
    // table exists in each case, so its columns are still counted.
    for (auto keys : {std::pair{-1, -1}, std::pair{99, -1}, std::pair{0, 0}}) {
        const ResultPageData none = page(keys.first, keys.second);
        EXPECT_TRUE(none.rows.empty()) << keys.first;
        EXPECT_EQ(none.resultColumns, 11);
    }
    // With no such table there are no columns to count, which tells this case from a record that
    // was not found.
    const ResultPageData missing = page(17, -1, "US_OUT");
    EXPECT_TRUE(missing.rows.empty());
    EXPECT_EQ(missing.resultColumns, 0);
}

TEST_F(UnitsAndResults, RowHelpAndTopic) {
    std::string help, topic;
    readResultRowHelp({help_, units_}, "PT_OUT", "a4", help, topic);
    EXPECT_EQ(help, "Длина по оси");
    EXPECT_EQ(topic, "Результаты по участкам");
    // Cleared so that the next check cannot pass on text left from a4; a7 has no help row and
    // falls back to its own name.
    help.clear();
    readResultRowHelp({help_, units_}, "PT_OUT", "a7", help, topic);
    EXPECT_EQ(help, "a7");
}

// The marked row holds 100 everywhere, so counting even one of its fields would throw a sum far
// off. A blank and a NULL sost both count as unmarked.
TEST_F(UnitsAndResults, LoadSumsLeaveOutConsumersMarkedAsterisk) {
    const std::string scheme = folder.file("loads.mdb");
    testing::makeDatabase(
        scheme,
        {"CREATE TABLE [Потребитель реальный] (sost TEXT(1), otoplz DOUBLE, otopln DOUBLE, ventil DOUBLE, "
         "gvpr DOUBLE, gvsm DOUBLE, gvps DOUBLE, gvpw DOUBLE, gvop DOUBLE, gvoo DOUBLE)",
         "INSERT INTO [Потребитель реальный] VALUES (' ', 1, 2, 3, 0.5, 0.5, 0, 0, 4, 5)",
         "INSERT INTO [Потребитель реальный] VALUES ('*', 100, 100, 100, 100, 100, 100, 100, 100, 100)",
         "CREATE TABLE [Потребитель обобщенный] (sost TEXT(1), otopl_zco DOUBLE, otopl_nco DOUBLE, "
         "otopl_pr DOUBLE, otopl_sm DOUBLE, otopl_ps DOUBLE, otopl_pw DOUBLE, ventil_cv DOUBLE, "
         "gv_pr DOUBLE, gv_sm DOUBLE, gv_ps DOUBLE, gv_pw DOUBLE, gv_op DOUBLE, gv_oo DOUBLE)",
         "INSERT INTO [Потребитель обобщенный] VALUES (NULL, 10, 1, 0, 0, 0, 0.5, 2, 1, 0, 0, 0, 0.5, "
         "0.25)"});
    // Heating 1 + 2 + 10 + 1 + 0.5; ventilation 3 + 2; closed hot water 0.5 + 0.5 + 1;
    // open from the supply 4 + 0.5; from the return 5 + 0.25.
    const std::array<double, 5> sums = consumerLoadSums(scheme);
    // 3 from the first table and 11.5 from the second.
    EXPECT_DOUBLE_EQ(sums[HeatingLoad], 14.5);
    EXPECT_DOUBLE_EQ(sums[VentilationLoad], 5);
    EXPECT_DOUBLE_EQ(sums[ClosedHotWaterLoad], 2);
    EXPECT_DOUBLE_EQ(sums[OpenSupplyLoad], 4.5);
    EXPECT_DOUBLE_EQ(sums[OpenReturnLoad], 5.25);
    // A scheme without the consumer tables, or no scheme at all, adds nothing.
    EXPECT_EQ(consumerLoadSums(units_), (std::array<double, 5>{}));
    // This file was never created, so opening it fails and the zero-filled array comes back.
    EXPECT_EQ(consumerLoadSums(folder.file("нет.mdb")), (std::array<double, 5>{}));
}

} // namespace
} // namespace pelta::dialogs
