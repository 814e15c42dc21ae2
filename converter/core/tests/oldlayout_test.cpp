/*
 * Checks the packed row layout of the older project files: lengths and offsets against fixed
 * numbers and against the fixture writer's own calculation, then values read from rows the fixture
 * has packed. OldRow takes the packed fields alone, so the tests drop the two-byte kind word
 * first.
 */
#include "converter/core/columnsetter.h"
#include "converter/core/databasewriter.h"
#include "converter/core/oldlayout.h"
#include "converter/core/oldrow.h"
#include "converter/core/tests/fixturewriter.h"

#include <gtest/gtest.h>

namespace pelta::converter {
namespace {

TEST(OldLayout, RowLengthsAndOffsetsMatchTheFileDescription) {
    const int lengths[KindCount] = {108, 36, 50, 62, 122, 148, 78, 92, 78, 62, 60, 96, 64, 146, 122, 90, 76};
    for (int kind = 0; kind < KindCount; ++kind) {
        EXPECT_EQ(rowLength(kind), lengths[kind]) << kind;
        EXPECT_EQ(testing::fixtureRowLength(kind), lengths[kind]) << kind;
        for (int field = 1; field <= static_cast<int>(kindFields(kind).size()); ++field)
            EXPECT_EQ(recordFieldOffset(kind, field), testing::fixtureFieldOffset(kind, field))
                << kind << "/" << field;
    }
    // Field 6 takes one byte, so field 7 starts at an odd offset; numbers, unlike texts, go on
    // even offsets, which moves the one after a text of width 3 from 3 to 4.
    EXPECT_EQ(recordFieldOffset(KindCalcScheme, 6), 76);
    EXPECT_EQ(recordFieldOffset(KindCalcScheme, 7), 77);
    EXPECT_EQ(recordFieldOffset(KindUnitFlow, 2), 4) << "a number after a text of width 3";
    EXPECT_EQ(recordFieldOffset(KindFixedHead, 3), 16);
    EXPECT_EQ(kindCode(KindThrottle), "ДР");
}

TEST(OldLayout, PipeTableAndSevenDigits) {
    EXPECT_EQ(nominalDiameterOf(207), 200);
    EXPECT_EQ(wallThicknessOf(207), 6);
    EXPECT_EQ(nominalDiameterOf(210), 210);
    // A wall of 0 comes with 210, which is returned unchanged; an unchanged diameter alone does
    // not mean that, since 1400 has a wall of 10.
    EXPECT_EQ(wallThicknessOf(210), 0);
    EXPECT_EQ(nominalDiameterOf(1400), 1400);
    EXPECT_EQ(wallThicknessOf(1400), 10);
    EXPECT_EQ(cutTo7Digits(0.123456789), 0.1234568);
    EXPECT_EQ(cutTo7Digits(123456789.0), 123456800.0);
}

TEST(OldLayout, ConsumerLoadCount) {
    struct Case {
        std::map<int, testing::FieldValue> fields;
        int loads;
    };
    // A filled field is not in itself a load: 10 and 11 together give two, but 10 with 21 gives
    // one and 13 alone gives none.
    const std::vector<Case> cases = {
        {{}, 0},
        {{{10, 1.0}}, 1},
        {{{11, 1.0}}, 1},
        {{{10, 1.0}, {11, 2.0}}, 2},
        {{{10, 1.0}, {21, 2.0}}, 1},
        {{{18, 1.0}, {19, 1.0}, {23, 1.0}}, 3},
        {{{13, 1.0}}, 0},
    };
    for (const Case& c : cases) {
        testing::ProjectFixture p;
        p.add(KindConsumer, c.fields);
        const auto& bytes = p.rows().front();
        const OldRow row(KindConsumer, std::string(bytes.begin() + 2, bytes.end()));
        EXPECT_EQ(consumerLoadCount(row), c.loads);
    }
}

TEST(OldLayout, RowFieldsReadTheirTypes) {
    testing::ProjectFixture p;
    p.add(KindSection, {{3, "K1"}, {5, "П"}, {9, -7}, {12, 0.5}, {18, 2.5}, {19, -3}});
    const auto& bytes = p.rows().front();
    const OldRow row(KindSection, std::string(bytes.begin() + 2, bytes.end()));
    EXPECT_EQ(row.text(3), "K1 ");
    EXPECT_EQ(row.letter(5), static_cast<char>(0x8F)); // "П" in 866
    EXPECT_EQ(row.text(4), std::string(10, ' '));
    EXPECT_EQ(row.i16(9), -7);
    EXPECT_FLOAT_EQ(row.f32(12), 0.5f);
    // Field 18 is the mantissa and field 19 the power of ten: 2.5 with -3 gives 0.0025.
    EXPECT_DOUBLE_EQ(row.scaled(18, 19), 0.0025);
    EXPECT_EQ(row.i16(12), 0) << "a float field read as a short";
    EXPECT_EQ(row.text(99), "");
}

} // namespace
} // namespace pelta::converter
