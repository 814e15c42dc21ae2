/*
 * Pins the conversions between database values and text in both directions, mostly with tables of
 * inputs and literal results. Four build policies serve as constants, and the same input goes
 * through several of them where the policy decides how dates are written or whether dates and
 * booleans are read. The lenient textToVariant and the strict parseFieldText are tested apart,
 * since a bad number gives 0 in the first and a failure in the second. A fixture at the end
 * repeats some conversions under a locale with a decimal comma.
 */
#include "dbaccess/valuetext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "dbaccess/tests/programpolicies.h"
#include "platform/dao/oledate.h"

using namespace pelta::dbaccess;
using pelta::dao::DataType;
using pelta::dao::Variant;

namespace {

// A name in front of :: is looked up only among namespaces, types and templates, so pelta:: still
// reaches the namespace although this constant shares its name. In the plain expressions below,
// pelta is the policy.
const BuildPolicy pelta = pelta::dbaccess::testing::windowedPolicy();
const BuildPolicy strova = pelta::dbaccess::testing::dialogLibraryPolicy();
const BuildPolicy trelk = pelta::dbaccess::testing::enginePolicy();
const BuildPolicy converter = pelta::dbaccess::testing::converterPolicy();

double oleDate(int y, int m, int d) {
    pelta::dao::DateTimeParts p;
    p.year = y;
    p.month = m;
    p.day = d;
    return pelta::dao::oleDateFromParts(p);
}

TEST(DaoTypeName, EveryTypeAndUnknown) {
    // Besides the known numbers, the table holds 0 and 16, just outside the range, and 9, a gap
    // inside it.
    const std::pair<int, const char*> cases[] = {
        {1, "Bool"},   {2, "Byte"},   {3, "Integer"}, {4, "Long"},    {5, "Currency"},
        {6, "Single"}, {7, "Double"}, {8, "Date"},    {10, "Text"},   {11, "Long Binary"},
        {12, "Memo"},  {15, "GUID"},  {9, "Unknown"}, {0, "Unknown"}, {16, "Unknown"},
    };
    for (const auto& [type, name] : cases)
        EXPECT_STREQ(daoTypeName(type), name) << type;
    EXPECT_STREQ(boolText(true), "TRUE");
    EXPECT_STREQ(boolText(false), "FALSE");
}

TEST(VariantToText, ValuesOfEveryKind) {
    struct Case {
        Variant value;
        const char* text;
    };
    // Currency values are given in ten-thousandths, so 125000 is 12.5 and -1 is -0.0001. 1234567.0
    // shows the six significant digits of %g.
    const Case cases[] = {
        {Variant(), ""},
        {Variant::null(), ""},
        {Variant::shortValue(-123), "-123"},
        {Variant(std::int32_t{2000000000}), "2000000000"},
        {Variant::singleValue(0.1f), "0.1"},
        {Variant(0.1), "0.1"},
        {Variant(1234567.0), "1.23457e+06"},
        {Variant(-2.5), "-2.5"},
        {Variant::currency(125000), "12.5"},
        {Variant::currency(30000), "3"},
        {Variant::currency(-1), "-0.0001"},
        {Variant("Узел 1   "), "Узел 1"},
        {Variant(true), "TRUE"},
        {Variant(false), "FALSE"},
        {Variant::byteValue(5), "0x05"},
        {Variant::byteValue(255), "0xFF"},
        {Variant::binary(std::vector<std::uint8_t>{1, 2, 3}), "Array of VT_UI1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(variantToText(c.value, pelta), c.text);
    EXPECT_EQ(variantToTextW(Variant("абв "), pelta), "абв");
}

TEST(VariantToText, DatesByBuild) {
    const Variant date = Variant::date(oleDate(2007, 3, 12));
    EXPECT_EQ(variantToText(date, pelta), "12.03.2007");
    EXPECT_EQ(variantToText(date, strova), "12 03 07");
    EXPECT_EQ(variantToText(date, trelk), "12.03.07");
    EXPECT_EQ(variantToText(date, converter), "12 03 07");
}

TEST(VariantTypeText, NamesFlagsAndFish) {
    // A lone reference flag keeps the starting word, hence "FishPointer to VT_I4", while the array
    // flag replaces it. 14 has no name, so its array text ends after "Array of ".
    const std::pair<int, const char*> cases[] = {
        {9, "VT_DISPATCH"},
        {13, "VT_UNKNOWN"},
        {20, "VT_I8"},
        {72, "VT_CLSID"},
        {14, "Fish"},
        {40, "Fish"},
        {73, "Fish"},
        {0x2000 | 17, "Array of VT_UI1"},
        {0x4000 | 3, "FishPointer to VT_I4"},
        {0x6000 | 8, "Array of Pointer to VT_BSTR"},
        {0x2000 | 14, "Array of "},
    };
    for (const auto& [vt, text] : cases)
        EXPECT_EQ(variantTypeText(vt), text) << vt;
}

TEST(TextToVariant, ByColumnType) {
    EXPECT_EQ(textToVariant("12", 3, pelta), Variant::shortValue(12));
    EXPECT_EQ(textToVariant("12", 3, pelta).kind(), Variant::Kind::Short);
    EXPECT_EQ(textToVariant("12", 4, pelta).kind(), Variant::Kind::Long);
    EXPECT_EQ(textToVariant("12", 7, pelta).kind(), Variant::Kind::Double);
    EXPECT_EQ(textToVariant(" -7xyz", 4, pelta), Variant(std::int32_t{-7}));
    EXPECT_EQ(textToVariant("no digits", 4, pelta), Variant(std::int32_t{0}));
    EXPECT_EQ(textToVariant("2.5e3", 7, pelta), Variant(2500.0));
    EXPECT_EQ(textToVariant("текст", 10, pelta), Variant("текст"));
    EXPECT_EQ(textToVariant("memo", 12, pelta), Variant("memo"));
    const Variant date = textToVariant("12.03.2007", 8, pelta);
    ASSERT_EQ(date.kind(), Variant::Kind::Date);
    EXPECT_DOUBLE_EQ(date.rawReal(), oleDate(2007, 3, 12));
    EXPECT_TRUE(textToVariant("12.03", 8, pelta).isEmpty());
    // The trelk and converter policies do not read dates. strova does, and expects the dotted form
    // although it writes dates with spaces.
    EXPECT_TRUE(textToVariant("12.03.2007", 8, trelk).isEmpty());
    EXPECT_TRUE(textToVariant("12.03.2007", 8, converter).isEmpty());
    EXPECT_EQ(textToVariant("12.03.2007", 8, strova).kind(), Variant::Kind::Date);
    for (int type : {1, 2, 5, 6, 11, 15})
        EXPECT_TRUE(textToVariant("1", type, pelta).isEmpty()) << type;
    EXPECT_EQ(textToVariant("1", 1, strova), Variant(true));
    EXPECT_EQ(textToVariant("0", 1, strova), Variant(false));
}

TEST(ParseFieldText, RefusesTextThatGivesNoValue) {
    struct Case {
        const char* text;
        int type;
        bool ok;
    };
    // Many rows sit on an edge: 32767 fits an Integer and 32768 does not, year 99 is below the
    // lowest accepted year 100, and 29.02 exists in 2000 but not in 2001. Empty text is no number,
    // yet it is a valid Text value.
    const Case cases[] = {
        {"32767", 3, true},       {"32768", 3, false},      {"-32769", 3, false},    {"x", 3, false},
        {"2147483647", 4, true},  {"2147483648", 4, false}, {"", 4, false},          {"abc", 4, false},
        {"1e400", 7, false},      {".", 7, false},          {"-0.5", 7, true},       {"31.12.1999", 8, true},
        {"29.02.2001", 8, false}, {"29.02.2000", 8, true},  {"1.13.2000", 8, false}, {"1.1.99", 8, false},
        {"1.1", 8, false},        {"a.b.c", 8, false},      {"1", 6, false},         {"1", 5, false},
        {"1", 1, false},          {"", 10, true},
    };
    for (const Case& c : cases) {
        Variant v;
        EXPECT_EQ(parseFieldText(c.text, c.type, v, pelta), c.ok) << c.text << " type " << c.type;
    }
}

TEST(TextToVariantVt, AdoTypes) {
    EXPECT_EQ(textToVariantVt("70000", 3), Variant(std::int32_t{70000}));
    EXPECT_EQ(textToVariantVt("1.5", 5), Variant(1.5));
    EXPECT_EQ(textToVariantVt("abc", 8), Variant("abc"));
    EXPECT_EQ(textToVariantVt("abc", 202), Variant("abc"));
    // The value needs more than 32 bits, so narrowing it on the way would fail the test.
    EXPECT_EQ(textToVariantVt("5000000000", 20), Variant(std::int64_t{5000000000}));
    EXPECT_TRUE(textToVariantVt("1", 7).isEmpty());
}

// The user's locale writes "1,5"; the tables must keep "1.5".
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // The name is copied because a later setlocale call may overwrite the buffer returned
        // here. It is stored before the skip, since TearDown also runs for a skipped test and
        // restores the locale from it.
        previous = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "ru_RU.utf8"))
            GTEST_SKIP() << "ru_RU.utf8 locale not installed";
    }
    void TearDown() override { std::setlocale(LC_ALL, previous.c_str()); }
    std::string previous;
};

TEST_F(CommaLocale, NumbersAndDatesRoundTrip) {
    // With a decimal comma in force, plain printf would write "1,5", and strtod would stop at the
    // point in "1.5" and return 1.
    EXPECT_EQ(variantToText(Variant(1.5), pelta), "1.5");
    EXPECT_EQ(variantToText(Variant::singleValue(2.25f), pelta), "2.25");
    EXPECT_EQ(variantToText(Variant::currency(15000), pelta), "1.5");
    EXPECT_EQ(textToVariant("1.5", 7, pelta), Variant(1.5));
    const Variant date = textToVariant("01.09.2026", 8, pelta);
    EXPECT_EQ(variantToText(date, pelta), "01.09.2026");
}

} // namespace
