// Form descriptions as text: field lines split into fields, descriptions
// read into tabs, the database names of the lines and the drop-downs of a
// page without field lines.

#include "dialogs/generic/formdescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/schemacatalogue.h"
#include "dialogs/framework/elementkinds.h"

namespace pelta::dialogs::generic {
namespace {

namespace stdfs = std::filesystem;

using Fields = std::vector<std::string>;

// A separator is a tab or a run of two or more blanks, and neighbouring separators count as one. A
// single blank is text and stays even beside a tab: "c \t d" gives "c " and " d". A field that is
// exactly "@" becomes one blank, so a line can name a blank code; "@@" is left as it is.
TEST(FieldLine, SplitsAtRunsOfBlanksAndTabs) {
    const struct {
        const char* line;
        Fields fields;
    } cases[] = {
        {"dlina  Edit", {"dlina", "Edit"}},
        {"dlina", {"dlina"}},
        {"vid  Combo  A  первый  B  второй", {"vid", "Combo", "A", "первый", "B", "второй"}},
        {"sost\tCombo\t@\tОткрыто\t*\tЗакрыто", {"sost", "Combo", " ", "Открыто", "*", "Закрыто"}},
        {"a    b\t\tc \t d", {"a", "b", "c ", " d"}}, // doubled separators give no empty field
        {"name_typ  Edit  Тип компенсатора", {"name_typ", "Edit", "Тип компенсатора"}}, // one blank stays
        {"@@  @", {"@@", " "}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitFieldLine(c.line), c.fields) << c.line;
}

// An unknown or differently cased mode is no error but a plain Edit: "EditCall" is not "EditCALL".
// A mistyped mode therefore shows only as the wrong editor.
TEST(FieldLine, ModesCompareExactlyAndDefaultToEdit) {
    EXPECT_EQ(parseFieldLine("dlina").modeName(), "Edit");
    EXPECT_EQ(parseFieldLine("dlina").mode(), FieldMode::Edit);
    EXPECT_EQ(parseFieldLine("dlina  Edit").column(), "dlina");
    const struct {
        const char* name;
        FieldMode mode;
    } modes[] = {
        {"Edit", FieldMode::Edit},
        {"Combo", FieldMode::Combo},
        {"ComboTable", FieldMode::ComboTable},
        {"Table", FieldMode::Table},
        {"EditTable", FieldMode::EditTable},
        {"Dialog_Call", FieldMode::DialogCall},
        {"EditCALL", FieldMode::EditCall},
        {"combo", FieldMode::Edit},
        {"EditCall", FieldMode::Edit},
        {"Кнопка", FieldMode::Edit},
    };
    for (const auto& m : modes)
        EXPECT_EQ(fieldModeOf(m.name), m.mode) << m.name;
}

// Combo pairs start right after the mode, Table pairs after the database and table names. In the
// Table line they are read from "tip  name  d  dn  x", so "x" has no partner and is dropped.
TEST(FieldLine, ComboAndTablePairsDropAnUnpairedLastField) {
    EXPECT_EQ(comboPairs(parseFieldLine("vid  Combo  A  первый  B  второй")),
              (std::vector<std::pair<std::string, std::string>>{{"A", "первый"}, {"B", "второй"}}));
    EXPECT_EQ(comboPairs(parseFieldLine("vid  Combo  A  первый  B")),
              (std::vector<std::pair<std::string, std::string>>{{"A", "первый"}}));
    EXPECT_EQ(tableColumnPairs(parseFieldLine("tip  Table  Справочная  T  tip  name  d  dn  x")),
              (std::vector<std::pair<std::string, std::string>>{{"tip", "name"}, {"d", "dn"}}));
    EXPECT_TRUE(tableColumnPairs(parseFieldLine("tip  Table  Справочная  T")).empty());
}

// A name not in the list gives 0, and the comparison minds the case, so "справочная" gives 0 too.
// Number 0 leads to "Основная.mdb", as do 12 and -1, which are out of range: a mistyped name ends
// at the main database, not at an error.
TEST(DatabaseNames, MapToNumbersAndFiles) {
    EXPECT_EQ(databaseNumberOfName("СтандОбор"), 6);
    EXPECT_EQ(databaseNumberOfName("Справочная"), 8);
    EXPECT_EQ(databaseNumberOfName("Вспомогат"), 10);
    for (const char* other : {"Основная", "справочная", "", "Единицы"})
        EXPECT_EQ(databaseNumberOfName(other), 0) << other;
    const std::pair<int, const char*> files[] = {
        {0, "Основная.mdb"},   {1, "Help_Основная.mdb"},   {2, "Основная.mdb"},   {3, "MapSprav.mdb"},
        {4, "Help_Map.mdb"},   {5, "Единицы.mdb"},         {6, "СтандОбор.mdb"},  {7, "Help_СтандОбор.mdb"},
        {8, "Справочная.mdb"}, {9, "Help_Справочная.mdb"}, {10, "Вспомогат.mdb"}, {11, "Help_Вспомогат.mdb"},
        {12, "Основная.mdb"},  {-1, "Основная.mdb"},
    };
    for (const auto& [number, file] : files)
        EXPECT_EQ(databaseFileOfNumber(number), file) << number;
}

// The tabs as "caption:line|line" per tab.
std::vector<std::string> tabsOf(std::string_view text) {
    std::string problem;
    const auto description = readFormDescription(text, problem);
    // A failed read is reported in the reader's own words and gives an empty list, so the caller's
    // loop goes on. ASSERT cannot be used here, as the function returns a value.
    EXPECT_TRUE(description.has_value()) << problem;
    std::vector<std::string> tabs;
    if (description)
        for (const FormTab& tab : description->tabs) {
            std::string entry = tab.caption + ":";
            for (std::size_t i = 0; i < tab.fieldLines.size(); ++i)
                entry += (i ? "|" : "") + tab.fieldLines[i];
            tabs.push_back(entry);
        }
    return tabs;
}

TEST(FormDescriptionReader, ReadsTitlesAndFieldLines) {
    using Tabs = std::vector<std::string>;
    // A line is a field line only when it starts with a blank and a title has come before it.
    // Other lines, an empty or tab-indented one included, open a new tab. Trimming follows that
    // choice: the leading blanks of "  a  " make it a field line and are then cut.
    const struct {
        const char* what;
        const char* text;
        Tabs tabs;
    } cases[] = {
        {"a title, a field line, a second title",
         "Основные\n dlina  Edit\nПрочее\n",
         {"Основные:dlina  Edit", "Прочее:"}},
        {"a blank line is a tab without caption", "Первая\n a\n\nВторая\n", {"Первая:a", ":", "Вторая:"}},
        {"\"#\" ends the description", "Первая\n a\n# конец\nВторая\n", {"Первая:a"}},
        {"a last line without a line feed is lost", "Первая\n a\n b", {"Первая:a"}},
        {"a field line before any title is a title", "  раньше\nПервая\n a\n", {"раньше:", "Первая:a"}},
        {"lines are trimmed, a tab-indented line is a title", "  Первая  \n  a  \n\tb\n", {"Первая:a", "b:"}},
        {"carriage returns and the byte-order mark are dropped",
         "\xEF\xBB\xBFПервая\r\n a  Edit\r\n",
         {"Первая:a  Edit"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tabsOf(c.text), c.tabs) << c.what;
}

TEST(FormDescriptionReader, DamagedTextIsNamed) {
    std::string problem;
    constexpr char withNul[] = "Первая\n a\0b\n";
    // sizeof counts the zero byte inside the text and the terminator, hence the minus one. A view
    // built from the pointer alone would stop at the inner zero, and the reader would not meet the
    // damage.
    EXPECT_FALSE(readFormDescription(std::string_view(withNul, sizeof withNul - 1), problem));
    EXPECT_NE(problem.find("нулевые"), std::string::npos);
    // In UTF-8 0xCE opens a two-byte sequence that 0xF1 cannot continue, so the first two bytes
    // already make the text invalid.
    EXPECT_FALSE(readFormDescription("\xCE\xF1\xED\xEE\xE2\xED\xFB\xE5\n", problem)); // cp1251
    EXPECT_NE(problem.find("UTF-8"), std::string::npos);
}

TEST(FormDescriptionReader, KeepsTwoHundredFiftySixTabs) {
    std::string text;
    for (int i = 0; i < 260; ++i)
        text += "Вкладка " + std::to_string(i) + "\n field\n";
    std::string problem;
    const auto description = readFormDescription(text, problem);
    ASSERT_TRUE(description);
    ASSERT_EQ(description->tabs.size(), kMaxTabs);
    EXPECT_EQ(description->tabs.back().caption, "Вкладка 255");
    // The field lines of tabs past the limit must go with their tabs. Added to the last kept one,
    // they would give it five lines: its own and those of tabs 256 to 259.
    EXPECT_EQ(description->tabs.back().fieldLines.size(), 1u);
    EXPECT_EQ(description->leftOut, 4u);
}

TEST(FormDescriptionFile, FoundWithoutRegardToCaseAndAFolderIsNamed) {
    const stdfs::path base = stdfs::temp_directory_path() / "generic-form-file";
    stdfs::remove_all(base);
    stdfs::create_directories(base / "TABS");
    // Folder, name and extension differ in case from what is looked for, the name in a Cyrillic
    // letter, so folding ASCII letters alone would not find the file.
    std::ofstream(base / "TABS" / "компенсатор.TXT") << "Основные\n dzeta\n";
    const auto file = findFormDescription(base, "Компенсатор");
    ASSERT_TRUE(file);
    std::string problem;
    const auto description = loadFormDescription(*file, problem);
    ASSERT_TRUE(description) << problem;
    EXPECT_EQ(description->tabs.size(), 1u);
    // Kinds that are no plain names form no file name.
    for (const char* kind : {"", "..", "../TABS/компенсатор", "a/b"})
        EXPECT_FALSE(findFormDescription(base, kind)) << kind;

    stdfs::create_directories(base / "TABS" / "Опора.txt");
    EXPECT_FALSE(loadFormDescription(base / "TABS" / "Опора.txt", problem));
    EXPECT_NE(problem.find("папка"), std::string::npos);
    EXPECT_FALSE(loadFormDescription(base / "TABS" / "нет.txt", problem));
    stdfs::remove_all(base);
}

// Column names compare by exact case, so "Kod1" gets no drop-down. A date column gets none even
// under a name that begins with "kod", and "tip_owner" depends on the table: list 16 for
// "Организация", nothing for "Узел".
TEST(PlainColumns, DropDownsByColumnName) {
    const struct {
        const char* table;
        const char* column;
        bool date;
        int codes; // -1: no drop-down
    } cases[] = {
        {"Узел", "kod_stroki", false, -1}, {"Узел", "kod_gvs", false, -1},
        {"Узел", "kod1", false, 2},        {"Узел", "kod_owner", false, 2},
        {"Узел", "Kod1", false, -1},       {"Узел", "pr1", false, 4},
        {"Узел", "prim", false, 4},        {"Узел", "nomer_sys", false, 0},
        {"Узел", "kod_ist", false, 8},     {"Узел", "gvs_tip", false, 12},
        {"Узел", "typ", false, 10},        {"Узел", "name_typ", false, 14},
        {"Узел", "tip_owner", false, -1},  {"Организация", "tip_owner", false, 16},
        {"Узел", "dlina", false, -1},      {"Узел", "kod_date", true, -1},
    };
    for (const auto& c : cases) {
        const PlainColumnCell cell = plainColumnCell(c.table, c.column, c.date);
        EXPECT_EQ(cell.dropDown ? cell.codesList : -1, c.codes) << c.column;
        if (cell.dropDown)
            EXPECT_EQ(cell.textsList, c.codes + 1) << c.column;
        EXPECT_EQ(cell.date, c.date) << c.column;
    }
}

} // namespace
} // namespace pelta::dialogs::generic

namespace pelta::dialogs::generic {
namespace {

// The shipped descriptions are read whole by the reader's rules, and every
// column and reference table they name is in the shipped databases.
TEST(ShippedFormDescriptions, AreWholeAndNameKnownColumns) {
    // Without this count a folder holding no descriptions would pass, because the checks in the
    // loop would not run.
    int files = 0;
    for (const auto& entry : stdfs::directory_iterator(SHIPPED_TABS_DIR)) {
        // "PS.txt" is the registry's list of reference tables, not a form.
        if (entry.path().extension() != ".txt" || entry.path().stem() == "PS")
            continue;
        ++files;
        const std::string kind = entry.path().stem().string();
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << kind;
        // The reader drops a last line that has no line feed, so such a description would load but
        // lack its last field.
        EXPECT_EQ(text.back(), '\n') << kind;
        std::size_t start = 0;
        while (start < text.size()) {
            // When no line feed is left, find gives npos, the largest value, and min turns it into
            // the end of the text. The length is in bytes, so a Cyrillic letter counts as two.
            const std::size_t end = std::min(text.find('\n', start), text.size());
            EXPECT_LE(end - start, 1022u) << kind;
            start = end + 1;
        }
        std::string problem;
        const auto description = readFormDescription(text, problem);
        ASSERT_TRUE(description) << kind << ": " << problem;
        const data::TableInfo* table = data::findTable("Основная.mdb", kind);
        ASSERT_NE(table, nullptr) << kind;
        for (const FormTab& tab : description->tabs)
            for (const std::string& text : tab.fieldLines) {
                const FieldLine line = parseFieldLine(text);
                EXPECT_NE(table->column(line.column()), nullptr) << kind << ": " << text;
                if (line.mode() == FieldMode::ComboTable || line.mode() == FieldMode::Table) {
                    const auto arguments = line.arguments();
                    ASSERT_GE(arguments.size(), 2u) << text;
                    // An unknown database name gives number 0 and so the main database; a typing
                    // error shows only when the table is not found there.
                    const std::string file = databaseFileOfNumber(databaseNumberOfName(arguments[0]));
                    const data::TableInfo* reference = data::findTable(file, arguments[1]);
                    ASSERT_NE(reference, nullptr) << text;
                    // After the table name ComboTable lists columns of the reference table only.
                    // Table alternates a column of the element with one of the reference table, so
                    // the loop leaves its arguments out.
                    for (std::size_t i = 2; i < arguments.size() && line.mode() == FieldMode::ComboTable; ++i)
                        EXPECT_NE(reference->column(arguments[i]), nullptr) << text;
                }
            }
    }
    EXPECT_GT(files, 0);
}

} // namespace
} // namespace pelta::dialogs::generic
