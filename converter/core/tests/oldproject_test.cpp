/*
 * Reads project files through COldProject: how a float field is shown in a given width, how rows
 * are reached by number, and which files are refused. Refusal is a ConvertError, and after a
 * damaged row the project must not count as open.
 */
#include "converter/core/converterror.h"
#include "converter/core/oldproject.h"
#include "converter/core/tests/fixtureproject.h"
#include "converter/core/tests/storetemp.h"
#include "platform/text/codepage.h"

namespace pelta::converter::testing {
namespace {

TEST(FloatFields, ShownInTheirWidth) {
    struct Case {
        double value;
        int width;
        const char* text;
    };
    // The integer part must fit whole, or "*" stands for the number: 1234.5 in 4 gives 1234, but
    // 12345 gives "*". Decimals are cut off, so -0.5 in 3 keeps its point as "-0.". An exponent
    // form is padded on the left when it fits, as in width 8.
    const Case cases[] = {
        {12345.0, 4, "*"},      {0.00012, 4, "0.00"}, {0.00001, 4, "0"}, {2.5, 4, "2.5"},
        {-12345.0, 4, "*"},     {1234.5, 4, "1234"},  {1.5e20, 6, "*"},  {1.23456e20, 8, "   1e+20"},
        {0.123456, 5, "0.123"}, {-0.5, 3, "-0."},     {1e-20, 4, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFloatField(c.value, c.width), c.text) << c.value << " in " << c.width;
}

using OldProjectTest = StoreFolderTest;

TEST_F(OldProjectTest, ReadsRowsByNumber) {
    standardProject().write(path("p.mag"));
    COldProject p;
    p.Open(path("p.mag"));
    EXPECT_EQ(p.GetRecordCount(), 30);
    EXPECT_EQ(p.kindRecordCount(KindConsumer), 5);
    EXPECT_EQ(p.kindRecordCount(KindSection), 4);
    EXPECT_EQ(p.GetCurrentKind(), KindCalcScheme) << "row 1 is current after opening";
    EXPECT_FALSE(p.MoveTo(0));
    EXPECT_FALSE(p.MoveTo(31));
    ASSERT_TRUE(p.MoveTo(9));
    EXPECT_EQ(p.GetCurrentKind(), KindConsumer);
    // Column 0 is the kind's code in UTF-8, while field texts come as 1251 bytes and need
    // converting before a comparison with Cyrillic.
    EXPECT_EQ(p.GetColumnText(0), "ПТ");
    EXPECT_EQ(p.GetColumnText(4), "P1");
    EXPECT_EQ(text::toUtf8(text::CodePage::Cp1251, p.GetColumnText(7)), "У1");
    EXPECT_EQ(p.GetColumnText(9), "3");
    EXPECT_EQ(p.GetColumnText(10), "0.25");
    EXPECT_EQ(p.GetColumnText(99), "");
    EXPECT_FLOAT_EQ(p.row().f32(6), 96.0f);
}

TEST_F(OldProjectTest, DamagedRowsRefuseTheFile) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> record;
    };
    // The kind is a word with its low byte first: {20, 0} is past the last kind, 16, two 0xFF
    // bytes read as -1, and {6, 0} needs 78 bytes of fields but has four.
    const std::vector<Case> cases = {
        {"unknown kind", {20, 0, 1, 2, 3, 4}},
        {"negative kind", {0xFF, 0xFF, 1, 2}},
        {"row shorter than its kind", {6, 0, ' ', ' ', 'K', '1'}},
        {"row of one byte", {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFixture fixture = standardProject();
        fixture.addRaw(c.record);
        fixture.write(path("bad.mag"));
        COldProject p;
        EXPECT_THROW(p.Open(path("bad.mag")), ConvertError);
        EXPECT_FALSE(p.isOpen());
    }
}

TEST_F(OldProjectTest, AFileWithoutProjectHeaderIsRefused) {
    ASSERT_EQ(store::storeCreate(path("blank.mag"), 1), 0);
    COldProject p;
    EXPECT_THROW(p.Open(path("blank.mag")), ConvertError);
    // OpenReadOnly throws for a missing file, where Open would create an empty project.
    EXPECT_THROW(p.OpenReadOnly(path("absent.mag")), ConvertError);
}

} // namespace
} // namespace pelta::converter::testing
