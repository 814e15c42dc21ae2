// The column rules of the generic object pages as one table of cases: name,
// type and page against the editor, lists and action each column gets.

#include "dialogs/generic/objectcolumns.h"

#include <gtest/gtest.h>

namespace pelta::dialogs::generic {
namespace {

// Checks the rules that turn a column of an object page into a grid row, without opening a
// database. One table of cases goes through objectColumnRow, where the page kind, the table name,
// the column name and the date flag together decide the result. The other tests cover the set of
// system columns and the lookup lists built for each page kind. The list numbers link the two
// halves: a codes number expected from a column rule is the number by which objectLookupLists
// offers that list.
constexpr ObjectPageKind Any = ObjectPageKind::Any;
constexpr ObjectPageKind Map = ObjectPageKind::Map;

TEST(ObjectColumns, EachColumnGetsTheRowOfTheFirstRuleThatMatches) {
    // One input and its expected row. A codes value of -1 means the column has no list, and an
    // action of 0 means it has none. The rule number tells apart cases that end in the same
    // editor: nomer_sys on the map page is a plain edit by rule 2, diametr is one by the fallback,
    // rule 30.
    struct Case {
        ObjectPageKind page;
        const char* table;
        const char* column;
        bool date;
        int editor;
        int codes;
        int action;
        int rule;
    };
    // Order matters, as the first matching rule wins: СХЕМА with the date flag stops at rule 1 and
    // never reaches rule 24. The near misses matter as much as the hits: kod_stroki and kod_gvs
    // begin like kod_rs but must fall through to rule 30. A rule whose list exists only for the
    // scheme page still matches on the map page, but yields editor 5 and no list.
    const Case cases[] = {
        // The type test comes before every name.
        {Any, "Компенсатор", "kod_date", true, 11, -1, 0, 1},
        {Any, "Компенсатор", "СХЕМА", true, 11, -1, 0, 1},
        {Any, "Т", "nomer_sys", false, 6, 0, 0, 2},
        {Map, "Т", "nomer_sys", false, 5, -1, 0, 2},
        {Any, "Т", "kod_ist", false, 6, 8, 0, 3},
        {Map, "Т", "kod_ist", false, 5, -1, 0, 3},
        {Any, "Т", "gvs_00_01", false, 6, 12, 0, 4},
        {Any, "Т", "GVS_00_01", false, 5, -1, 0, 30},
        {Map, "Т", "typ", false, 6, 10, 0, 5},
        {Any, "Т", "kod_rs", false, 6, 2, 0, 6},
        {Any, "Т", "kodkv", false, 6, 2, 0, 6},
        {Map, "Т", "kodkv", false, 5, -1, 0, 6},
        {Any, "Т", "kod_stroki", false, 5, -1, 0, 30},
        {Any, "Т", "kod_gvs", false, 5, -1, 0, 30},
        {Any, "Т", "KOD_RS", false, 5, -1, 0, 30},
        // Prefixes are compared case-sensitively.
        {Any, "Т", "pr_number", false, 6, 4, 0, 7},
        {Map, "Т", "pr_number", false, 6, 4, 0, 7},
        {Any, "Т", "PR_NUMBER", false, 5, -1, 0, 30},
        // The first 8 characters: 16 bytes of the Cyrillic prefix.
        {Any, "Т", "МАТЕРИАЛ_ТРУБ", false, 6, 18, 0, 8},
        {Map, "Т", "materials", false, 6, 18, 0, 8},
        {Any, "Т", "MATERIAL", false, 6, 18, 0, 8},
        {Any, "Т", "Material", false, 5, -1, 0, 30},
        {Any, "Т", "МАТЕРИА", false, 5, -1, 0, 30},
        {Any, "Т", "СПОСОБ_ПРИСОЕДИНЕНИЯ", false, 6, 48, 0, 9},
        {Any, "Т", "ТИП_ЗАПОРНОЙ_АРМАТУРЫ", false, 6, 32, 0, 10},
        {Any, "Т", "НАЗНАЧЕНИЕ", false, 6, 26, 0, 11},
        {Any, "Т", "FUNCTION", false, 6, 52, 0, 12},
        {Map, "Т", "ID_МАСТЕРА", false, 6, 30, 0, 13},
        {Any, "Т", "TYPE", false, 6, 50, 0, 14},
        {Any, "Т", "ВИД_ОПОРЫ", false, 6, 44, 0, 15},
        {Any, "Т", "ТИП_КОМПЕНСАТОРА", false, 6, 40, 0, 16},
        {Any, "Т", "ТИП_СПУСКНОЙ_АРМАТУРЫ", false, 6, 32, 0, 17},
        {Any, "Т", "СПУСКНАЯ_АРМАТУРА", false, 6, 32, 0, 18},
        {Any, "Т", "ОТКЛЮЧАЮЩАЯ_АРМАТУРА", false, 6, 46, 0, 19},
        {Any, "Т", "СПОСОБ_ПРОКЛАДКИ", false, 6, 28, 0, 20},
        {Any, "Т", "NAME_STREE", false, 6, 64, 0, 21},
        {Any, "Т", "ARHIV_STRE", false, 6, 66, 0, 22},
        {Any, "Т", "NAME_MASSI", false, 6, 68, 0, 23},
        // The file rows: a call button that stays in a read-only window on
        // the scheme page, kinds 1 and 2 on the map page.
        {Any, "Т", "СХЕМА", false, 3, -1, 4, 24},
        {Map, "Т", "СХЕМА", false, 1, -1, 4, 24},
        {Any, "Т", "АКТ", false, 3, -1, 5, 25},
        {Map, "Т", "АКТ", false, 2, -1, 5, 25},
        {Any, "Т", "color_f", false, 3, -1, 6, 26},
        {Map, "Т", "color_f", false, 5, -1, 0, 26},
        {Any, "Компенсатор", "name_typ", false, 6, 14, 0, 27},
        {Any, "Организация", "name_typ", false, 6, 14, 0, 28},
        {Any, "Узел", "name_typ", false, 5, -1, 0, 30},
        {Any, "Организация", "tip_owner", false, 6, 16, 0, 29},
        {Any, "Компенсатор", "tip_owner", false, 5, -1, 0, 30},
        {Any, "Т", "diametr", false, 5, -1, 0, 30},
    };
    for (const Case& c : cases) {
        const ObjectColumnRow row = objectColumnRow(c.page, c.table, c.column, c.date);
        // All cases fail on the same few lines, so this text names the page, table and column in
        // the failure message.
        const std::string what = std::string(c.page == Any ? "ANY " : "MAP ") + c.table + "." + c.column;
        EXPECT_EQ(row.editor, c.editor) << what;
        EXPECT_EQ(row.codes, c.codes) << what;
        // Lists come in pairs with the texts numbered right after the codes: codes 14 goes with
        // texts 15, while a column without a list has -1 for both.
        EXPECT_EQ(row.texts, c.codes < 0 ? -1 : c.codes + 1) << what;
        EXPECT_EQ(row.action, c.action) << what;
        EXPECT_EQ(row.rule, c.rule) << what;
    }
}

TEST(ObjectColumns, SystemColumnsAreNamedWithoutRegardToCase) {
    // Pins the size of the set, so adding or removing a system column has to be matched here.
    EXPECT_EQ(systemFields().size(), 23u);
    for (const char* column :
         {"PR_VIDELEN", "pr_videlen", "shape", "SHAPE_Length", "coef_TEXT", "Kod_P", "X1"})
        EXPECT_TRUE(isSystemField(column)) << column;
    // Whole names are compared, not prefixes: shape is a system column but shape_len is not, and x
    // does not match X1.
    for (const char* column : {"pr_number", "kod", "uzel", "x", "shape_len", "id"})
        EXPECT_FALSE(isSystemField(column)) << column;
}

TEST(ObjectColumns, TheMapPageBuildsNoSchemeLists) {
    auto numbers = [](ObjectPageKind page, const char* table) {
        std::vector<int> codes;
        for (const ObjectLookupList& pair : objectLookupLists(page, table))
            codes.push_back(pair.codes);
        return codes;
    };
    const std::vector<int> any = numbers(Any, "Узел");
    const std::vector<int> map = numbers(Map, "Узел");
    // Together with the loop below, this accounts for the difference between the pages: lists 0, 2
    // and 8, which the column rules use for nomer_sys, kod_rs or kodkv, and kod_ist. On the map
    // page those columns are plain edits and need no list.
    EXPECT_EQ(any.size(), map.size() + 3);
    for (const int anyOnly : {0, 2, 8}) {
        EXPECT_NE(std::find(any.begin(), any.end(), anyOnly), any.end());
        EXPECT_EQ(std::find(map.begin(), map.end(), anyOnly), map.end());
    }
    // Describes list 14, whose source depends on the table, as table/code column/text column. An
    // empty result means the list was not offered at all. For Организация the code and text
    // columns are the same, so the stored value is itself the shown text.
    auto district = [](const char* table) {
        for (const ObjectLookupList& pair : objectLookupLists(Any, table))
            if (pair.codes == 14)
                return std::string(pair.table) + "/" + pair.codeColumn + "/" + pair.textColumn;
        return std::string();
    };
    EXPECT_EQ(district("Компенсатор"), "B1_Типы компенсаторов/name_typ/typ");
    EXPECT_EQ(district("Организация"),
              "36_Наименование района местонахождения теплопровода/name_typ/name_typ");
    // List 30 is the one the column rules give to ID_МАСТЕРА.
    for (const ObjectLookupList& pair : objectLookupLists(Any, "Т"))
        if (pair.codes == 30)
            EXPECT_STREQ(pair.table, "Мастера");
}

} // namespace
} // namespace pelta::dialogs::generic
