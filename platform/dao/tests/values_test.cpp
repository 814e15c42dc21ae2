// OLE dates, their text, and variant conversions.
#include <gtest/gtest.h>

#include "platform/dao/fielddef.h"
#include "platform/dao/oledate.h"
#include "platform/dao/variant.h"

using namespace pelta::dao;

// The whole part counts days from 1899-12-30 and the fraction is the time of day, so 18:00 adds
// 0.75. Before day zero the fraction still runs forward in time: 6:00 on 1899-12-29 is -1.25, not
// -0.75. Each case is checked in both directions.
TEST(OleDate, KnownDates) {
    struct Case {
        DateTimeParts parts;
        double ole;
    };
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},    {{1900, 1, 1, 0, 0, 0}, 2.0},
        {{2007, 3, 12, 0, 0, 0}, 39153.0}, {{2007, 3, 12, 18, 0, 0}, 39153.75},
        {{1899, 12, 29, 6, 0, 0}, -1.25},  {{2000, 2, 29, 12, 0, 0}, 36585.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(oleDateFromParts(c.parts), c.ole) << c.parts.year << "-" << c.parts.month;
        const DateTimeParts back = partsFromOleDate(c.ole);
        EXPECT_EQ(back.year, c.parts.year);
        EXPECT_EQ(back.month, c.parts.month);
        EXPECT_EQ(back.day, c.parts.day);
        EXPECT_EQ(back.hour, c.parts.hour);
    }
}

// Slashed dates are read month first, so "3/12/2007" is 12 March. A time alone falls on day zero
// and gives just the fraction. Impossible days or hours, dotted dates and empty text give no
// value.
TEST(OleDate, Text) {
    EXPECT_EQ(oleDateToIso(39153.75), "2007-03-12 18:00:00");
    struct Case {
        const char* text;
        bool valid;
        double ole;
    };
    const Case cases[] = {
        {"2007-03-12", true, 39153.0},
        {"2007-03-12 18:00:00", true, 39153.75},
        {"2007-03-12T18:00", true, 39153.75},
        {"3/12/2007", true, 39153.0},
        {"18:00", true, 0.75},
        {"2007-02-30", false, 0},
        {"12.03.2007", false, 0},
        {"", false, 0},
        {"2007-03-12 25:00", false, 0},
    };
    for (const Case& c : cases) {
        const auto d = oleDateFromText(c.text);
        EXPECT_EQ(d.has_value(), c.valid) << c.text;
        // EXPECT_EQ does not stop the test, so an unexpected empty result must not be dereferenced
        // here.
        if (d && c.valid) {
            EXPECT_DOUBLE_EQ(*d, c.ole) << c.text;
        }
    }
}

TEST(Variant, Conversions) {
    EXPECT_EQ(Variant(true).rawInt(), -1); // Jet True
    EXPECT_EQ(Variant(true).toText(), "-1");
    EXPECT_EQ(Variant(2.5).toText(), "2.5");
    // Currency is held as an integer count of ten-thousandths: 12345 / 10000 = 1.2345.
    EXPECT_EQ(Variant::currency(12345).toText(), "1.2345");
    EXPECT_EQ(Variant("12,5").toDouble(), 12.0); // C locale: the comma ends the number
    EXPECT_EQ(Variant("  42").toLong(), 42);
    EXPECT_EQ(Variant::date(39153.0).toText(), "2007-03-12 00:00:00");
    EXPECT_TRUE(Variant::null().isNull());
    EXPECT_EQ(Variant::null().toText(), "");
    // Equality compares the numbers even when the kinds differ.
    EXPECT_TRUE(Variant(std::int32_t{3}) == Variant(3.0));
}

// The declared type is the text form of a field's type, so writing it and parsing it back must
// keep the type and the counter flag. Size is compared for Text alone, whose declaration carries
// it in parentheses.
TEST(FieldDef, DeclaredTypesRoundTrip) {
    struct Case {
        FieldDef field;
        const char* declared;
    };
    const Case cases[] = {
        {FieldDef::text("a", 25), "TEXT(25)"},
        {FieldDef::memo("a"), "LONGTEXT"},
        {FieldDef::of("a", DataType::Byte), "BYTE"},
        {FieldDef::of("a", DataType::Integer), "SHORT"},
        {FieldDef::of("a", DataType::Long), "LONG"},
        {FieldDef::counter("a"), "COUNTER"},
        {FieldDef::of("a", DataType::Single), "SINGLE"},
        {FieldDef::of("a", DataType::Double), "DOUBLE"},
        {FieldDef::of("a", DataType::Currency), "CURRENCY"},
        {FieldDef::of("a", DataType::Date), "DATETIME"},
        {FieldDef::of("a", DataType::Boolean), "BIT"},
        {FieldDef::of("a", DataType::LongBinary), "LONGBINARY"},
        {FieldDef::of("a", DataType::Guid), "GUID"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.field.declaredType(), c.declared);
        // A new FieldDef for each case keeps a size or counter flag of the previous one from
        // hiding a parse error.
        FieldDef back;
        parseDeclaredType(c.declared, back);
        EXPECT_EQ(back.type, c.field.type) << c.declared;
        EXPECT_EQ(back.isAutoIncrement(), c.field.isAutoIncrement()) << c.declared;
        if (c.field.type == DataType::Text) {
            EXPECT_EQ(back.size, 25);
        }
    }
    // "MEMO" is a second spelling accepted on reading; a memo field itself is declared as
    // LONGTEXT.
    FieldDef memo;
    parseDeclaredType("MEMO", memo);
    EXPECT_EQ(memo.type, DataType::Memo);
}
