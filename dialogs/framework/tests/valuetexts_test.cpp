// The shown texts of values, rounding, dates and conditions in words.

#include "dialogs/framework/valuetexts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/framework/tests/testenvironment.h"
#include "platform/dao/database.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"

namespace pelta::dialogs {
namespace {

// Sets just the three date fields; the time fields keep the defaults of DateTimeParts.
double dateOf(int year, int month, int day) {
    dao::DateTimeParts parts;
    parts.year = year;
    parts.month = month;
    parts.day = day;
    return dao::oleDateFromParts(parts);
}

TEST(ValueTexts, VariantKinds) {
    struct Case {
        dao::Variant value;
        const char* text;
    };
    // One row per branch of variantToDisplayText. Currency and byte hold real numbers and still
    // expect "", because they fall into its default branch, just as Null and empty do.
    const Case cases[] = {
        {dao::Variant::currency(12345), ""},
        {dao::Variant(true), "1"}, // True is -1
        {dao::Variant(false), "0"},
        {dao::Variant::null(), ""},
        {dao::Variant(), ""},
        {dao::Variant::shortValue(-7), "-7"},
        {dao::Variant(std::int32_t{2147483647}), "2147483647"},
        {dao::Variant(0.1), "0.1"},
        {dao::Variant::singleValue(0.1f), "0.100000001490116"},
        {dao::Variant::date(dateOf(2004, 3, 5)), "5.3.2004"},
        {dao::Variant("кран \"1\""), "кран \"1\""},
        {dao::Variant::byteValue(5), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(variantToDisplayText(c.value), c.text) << c.text;
}

// SQLite keeps one kind of real: the declared type decides how a value reads.
TEST(ValueTexts, DeclaredSingleReadsAsFloat) {
    const std::string path = testing::privateHome() + "/valuetexts.mdb";
    // With --gtest_repeat the same process would meet the file of its previous round, while CREATE
    // TABLE below needs a database that has no T yet.
    std::filesystem::remove(path);
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    db.execute("CREATE TABLE [T] (s SINGLE, d DOUBLE)");
    // Both columns get the same double 0.1, so the two different texts expected below can come
    // only from how each column is declared.
    db.execute("INSERT INTO [T] (s, d) VALUES (?, ?)", {dao::Variant(0.1), dao::Variant(0.1)});
    dao::Recordset rs(db);
    rs.open("SELECT s, d FROM [T]");
    EXPECT_EQ(variantToDisplayText(rs.value(0)), "0.100000001490116");
    EXPECT_EQ(variantToDisplayText(rs.value(1)), "0.1");
}

TEST(ValueTexts, RoundToText) {
    EXPECT_EQ(roundToText(2.345, 2), "2.35"); // 234.50000000000003 in doubles
    // Truncation gives -2 with a fraction of -0.5, and a half moves away from zero, hence -3 and
    // not -2.
    EXPECT_EQ(roundToText(-2.5, 0), "-3");
    EXPECT_EQ(roundToText(2.5, 0), "3");
    EXPECT_EQ(roundToText(3e9, 2), "3000000000"); // beyond a 32-bit product
    EXPECT_EQ(roundToText(-1.005, 2), "-1");      // 100.49999999999999 rounds down
    // The product 1e302 is far outside a 64-bit integer, so this takes the branch that skips the
    // integer step.
    EXPECT_EQ(roundToText(1e300, 2), "1e+300");
    EXPECT_EQ(intToText(-12), "-12");
    EXPECT_EQ(longToText(1234567890123L), "1234567890123");
    EXPECT_EQ(commaToPoint("1,5,2"), "1.5.2");
}

TEST(ValueTexts, ParseDateText) {
    // A marker value: each rejected text must leave it in place, which shows that a failed parse
    // does not touch the caller's date.
    const double before = 12345;
    struct Case {
        const char* text;
        bool ok;
        double date;
    };
    // The accepted rows cover commas, a leap day and the lowest year, 100. The rejected ones cover
    // a missing second point, days that the month lacks (2001 is no leap year), years outside 100
    // to 9999, a month 13, a day 0 and a text without points.
    const Case cases[] = {
        {"12,03,2004", true, dateOf(2004, 3, 12)},
        {"29.02.2004", true, dateOf(2004, 2, 29)},
        {"1.1.100", true, dateOf(100, 1, 1)},
        {"12.03", false, before},
        {"1.2", false, before},
        {"31.02.2004", false, before},
        {"29.02.2001", false, before},
        {"31.12.99999", false, before},
        {"1.13.2004", false, before},
        {"0.1.2004", false, before},
        {"1.1.99", false, before},
        {"abc", false, before},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a date parsed by one row cannot pass for the result of the
        // next.
        double date = before;
        EXPECT_EQ(parseDateText(c.text, date), c.ok) << c.text;
        EXPECT_EQ(date, c.date) << c.text;
    }
    double today = before;
    // An empty text is turned into today's text and parsed back, so the result must equal
    // oleDateToday exactly, with no time of day.
    EXPECT_TRUE(parseDateText("", today));
    EXPECT_EQ(today, dao::oleDateToday());
    EXPECT_EQ(dateToText(dateOf(2004, 3, 5)), "5.3.2004");
}

TEST(ValueTexts, ConditionToWords) {
    // Worked out by hand: each replacement keeps its blanks.
    EXPECT_EQ(conditionToWords(">=0 AND <=100"),
              "Значение должно быть:   больше либо равно 0  и   меньше либо равно 100");
    EXPECT_EQ(conditionToWords(">=0 and <=100"), conditionToWords(">=0 AND <=100"));
    EXPECT_EQ(conditionToWords("<>5 OR NOT 1,5"), "Значение должно быть:   не равно 5  или  не 1.5");
    // FORMAT contains the letters OR. In brackets it is copied whole, and bare, in the next check,
    // it is one word that matches no replacement.
    EXPECT_EQ(conditionToWords("[FORMAT]=1"), "Значение должно быть:  [FORMAT] равно 1");
    EXPECT_EQ(conditionToWords("FORMAT>1"), "Значение должно быть:  FORMAT больше 1");
    // The "=" between the quotes has to survive, while the "<" in front of them is replaced.
    EXPECT_EQ(conditionToWords("<\"A=B\""), "Значение должно быть:   меньше \"A=B\"");
    EXPECT_EQ(conditionToWords(""), "");
}

} // namespace
} // namespace pelta::dialogs
