/*
 * Loads a help file written by the fixtures and reads its texts, counts and titles back by kind
 * and field, both counted from 0. A load that fails must leave lookups that still answer, with an
 * empty text.
 */
#include "converter/core/helptexts.h"
#include "converter/core/tests/fixtureproject.h"
#include "converter/core/tests/storetemp.h"

namespace pelta::converter::testing {
namespace {

using HelpTextsTest = StoreFolderTest;

TEST_F(HelpTextsTest, ChainsGiveTheTextsOfEachField) {
    writeStandardHelp(path("devuzed.hlp"));
    HelpTexts help;
    ASSERT_TRUE(help.loadHelpTexts(path("devuzed.hlp")));
    EXPECT_EQ(help.count(0), 3);
    EXPECT_EQ(help.count(3), 0);
    EXPECT_EQ(help.getHelpText(0, 0), "Sxxxx Наименование системы");
    EXPECT_EQ(help.getHelpText(0, 2), "Прочее");
    EXPECT_EQ(help.getHelpText(5, 1), "Признак обобщенного A+F3 ввод");
    EXPECT_EQ(help.getHelpText(0, 3), "") << "beyond the kind's count";
    EXPECT_EQ(help.getHelpText(3, 0), "") << "a kind without texts";
    // Titles are shortened help texts: field 0 loses "Sxxxx" but keeps the blank after it, and
    // field 1 of kind 5 loses the closing " ввод", while "Район эксплуатации" stays whole.
    EXPECT_EQ(help.getFieldTitle(0, 0), " Наименование системы") << "the first five characters go";
    EXPECT_EQ(help.getFieldTitle(5, 1), "Признак обобщенного A+F3");
    EXPECT_EQ(help.getFieldTitle(0, 1), "Район эксплуатации");
}

TEST_F(HelpTextsTest, MissingOrForeignFilesGiveNoTexts) {
    HelpTexts help;
    EXPECT_FALSE(help.loadHelpTexts(path("absent.hlp")));
    standardProject().write(path("p.mag"));
    EXPECT_FALSE(help.loadHelpTexts(path("p.mag")));
    EXPECT_EQ(help.getHelpText(0, 0), "");
}

} // namespace
} // namespace pelta::converter::testing
