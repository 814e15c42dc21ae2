/*
 * Checks the schema model against hand-kept expectations and against rules that hold across its
 * tables. The tests reach most tables through the catalogue's look-up functions, so they exercise
 * those as well. A missing database or table is caught by an ASSERT before its pointer is
 * followed, while EXPECT is used where the remaining columns or tables can still be checked, so
 * that one run reports as many mismatches as it can.
 */
#include "data/schemacatalogue.h"
#include "data/tests/expectedtables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace pelta::data;

TEST(SchemaCatalogue, KeyTablesMatchTheHandKeptExpectations) {
    for (const auto& e : expected::tables()) {
        const TableInfo* t = findTable(e.database, e.table);
        ASSERT_NE(t, nullptr) << e.database << " / " << e.table;
        // Only the columns named in the expectations are compared below; the count catches one
        // added or lost elsewhere in the table.
        EXPECT_EQ(static_cast<int>(t->columns.size()), e.columnCount) << e.table;
        for (const auto& c : e.columns) {
            // Positions are 1-based and must start at 1: position 3 reads columns[2]. The upper
            // bound is asserted because a span does not check its subscript.
            ASSERT_LE(c.position, static_cast<int>(t->columns.size())) << e.table;
            const ColumnInfo& got = t->columns[static_cast<std::size_t>(c.position - 1)];
            EXPECT_EQ(got.name, c.name) << e.table << " column " << c.position;
            EXPECT_EQ(got.declaredType, c.declaredType) << e.table << "." << c.name;
        }
    }
}

TEST(SchemaCatalogue, EveryTableThatIsReadByNameExists) {
    for (const auto& n : expected::namedTables()) {
        const DatabaseInfo* d = database(n.database);
        ASSERT_NE(d, nullptr) << n.database;
        for (auto name : n.tables)
            EXPECT_NE(d->table(name), nullptr) << n.database << " lacks " << name;
    }
}

TEST(SchemaCatalogue, EveryShippedDatabaseIsCatalogued) {
    const char* const files[] = {"Основная.mdb",
                                 "Справочная.mdb",
                                 "СтандОбор.mdb",
                                 "Вспомогат.mdb",
                                 "Единицы.mdb",
                                 "Help_Основная.mdb",
                                 "Help_Справочная.mdb",
                                 "Help_СтандОбор.mdb",
                                 "Help_Вспомогат.mdb",
                                 "Help_Map.mdb",
                                 "MapSprav.mdb",
                                 "Password.mdb",
                                 "PS.mdb",
                                 "PS2.mdb",
                                 "vyd.mdb",
                                 "USA.mdb",
                                 "База анализа работы.mdb"};
    for (const char* f : files)
        EXPECT_NE(database(f), nullptr) << f;
    // With each listed file found, equal counts mean the model holds no database beyond these, so
    // a newly shipped one must be added to the list.
    EXPECT_EQ(databases().size(), std::size(files));
}

TEST(SchemaCatalogue, HelpDatabasesMirrorTheirDataDatabases) {
    // Help_Map.mdb does not follow the naming pattern of the other help files, so the pairs are
    // written out instead of being built from a prefix.
    const std::pair<const char*, const char*> pairs[] = {{"Основная.mdb", "Help_Основная.mdb"},
                                                         {"Справочная.mdb", "Help_Справочная.mdb"},
                                                         {"СтандОбор.mdb", "Help_СтандОбор.mdb"},
                                                         {"Вспомогат.mdb", "Help_Вспомогат.mdb"},
                                                         {"MapSprav.mdb", "Help_Map.mdb"}};
    for (auto [data, help] : pairs) {
        const DatabaseInfo* d = database(data);
        const DatabaseInfo* h = database(help);
        ASSERT_TRUE(d && h);
        // A help database may hold extra tables, so its count may be larger; the loop below then
        // asks for a partner for each data table, such as "Help_Узел" for "Узел".
        EXPECT_GE(h->tables.size(), d->tables.size()) << help;
        for (const auto& t : d->tables)
            EXPECT_NE(h->table("Help_" + std::string(t.name)), nullptr) << help << " lacks Help_" << t.name;
    }
}

// Invariants every table of every database keeps.
TEST(SchemaCatalogue, ConventionsHoldInEveryTable) {
    for (const auto& d : databases()) {
        for (const auto& t : d.tables) {
            // The tab layouts hold one tab number per consumer field, under the field's name.
            const bool flagTable = t.name == "Исходные данные реального потребителя по вкладкам" ||
                                   t.name == "Исходные данные обобщенного потребителя по вкладкаам";
            std::set<std::string> names;
            int counters = 0;
            for (const auto& c : t.columns) {
                // insert reports false for a name already in the set, which is how a duplicate
                // column is caught; the comparison is exact, case included.
                EXPECT_TRUE(names.insert(std::string(c.name)).second) << t.name << "." << c.name;
                counters += c.autoIncrement ? 1 : 0;
                // A Jet text column holds at most 255 characters; longer text goes into a memo
                // column, whose size is 0 in the model and which this range therefore must not
                // cover.
                if (c.type == pelta::dao::DataType::Text) {
                    EXPECT_GE(c.size, 1);
                    EXPECT_LE(c.size, 255);
                }
                // Node references keep the widths of the key conventions.
                std::string n(c.name);
                // This skips only the width rules for the current column: the name, counter and
                // size checks above have already run, and the index check after the loop still
                // does.
                if (flagTable)
                    continue;
                if (n == "kod" || n == "kod1" || n == "kod2" || n == "kod_p" || n == "kod_rs" ||
                    n == "kod_ist" || n == "kodur" || n == "kodkv" || n == "kodtr" || n == "kod_gvs") {
                    EXPECT_EQ(c.declaredType, "TEXT(5)") << d.fileName << " " << t.name << "." << n;
                }
                if (n == "uzel" || n == "uzel1" || n == "uzel2" || n == "uzel_p") {
                    EXPECT_EQ(c.declaredType, "TEXT(25)") << d.fileName << " " << t.name << "." << n;
                }
                // A pr column is held to one character only in tables that also have uzel;
                // elsewhere its type is left open.
                if (n == "pr" && t.column("uzel")) {
                    EXPECT_EQ(c.declaredType, "TEXT(1)") << t.name;
                }
            }
            // A table may do without a COUNTER column, but Jet allows no more than one.
            EXPECT_LE(counters, 1) << t.name;
            // tableDefinition copies index column names without looking them up, so a name that
            // matches no column has to be caught here.
            for (const auto& ix : t.indexes)
                for (auto col : ix.columns)
                    EXPECT_NE(t.column(col), nullptr) << t.name << " index " << ix.name;
        }
    }
}

TEST(SchemaCatalogue, ElementTablesAreKeyedByNomer) {
    const DatabaseInfo* m = database("Основная.mdb");
    ASSERT_NE(m, nullptr);
    for (const auto& t : m->tables) {
        // Tables that do not begin with nomer are passed over. The empty test comes first because
        // columns[0] of an empty span must not be read.
        if (t.columns.empty() || t.columns[0].name != "nomer")
            continue;
        // Only the first index is examined, so PrimaryKey has to be listed first even where a
        // table has further indexes.
        ASSERT_FALSE(t.indexes.empty()) << t.name;
        EXPECT_EQ(t.indexes[0].name, "PrimaryKey") << t.name;
        EXPECT_TRUE(t.indexes[0].primary) << t.name;
        EXPECT_TRUE(t.columns[0].autoIncrement) << t.name;
    }
}

TEST(SchemaCatalogue, LookupIgnoresCase) {
    // Both names contain Cyrillic letters in a different case from the stored ones, so case
    // folding limited to ASCII would fail here.
    EXPECT_NE(findTable("основная.MDB", "УЗЕЛ"), nullptr);
    const TableInfo* t = findTable("Основная.mdb", "Узел");
    ASSERT_NE(t, nullptr);
    // The position is 0-based, so 8 means the ninth column.
    EXPECT_EQ(t->columnIndex("GEODZ"), 8);
    EXPECT_EQ(t->columnIndex("nothing"), -1);
}

namespace {

// True when a declared type satisfies the type a field list gives.
bool satisfies(std::string_view declared, std::string_view listed) {
    // These two entries set no requirement, so they accept whatever type is declared.
    if (listed.empty() || listed == "any as text")
        return true;
    // A COUNTER column stores a long that Jet numbers itself, so either declaration will do.
    if (listed == "long")
        return declared == "LONG" || declared == "COUNTER";
    // SHORT is Jet's 16-bit integer and LONG its 32-bit one, so a LONG column does not satisfy
    // this entry.
    if (listed == "integer")
        return declared == "SHORT";
    if (listed == "double")
        return declared == "DOUBLE";
    if (listed == "char")
        return declared == "TEXT(1)";
    if (listed == "date")
        return declared == "DATETIME";
    if (listed == "memo")
        return declared == "LONGTEXT";
    if (listed == "blob")
        return declared == "LONGBINARY";
    // Plain "text" leaves the length open, so TEXT(25) and LONGTEXT both satisfy it. With a
    // length, as in "text 25", the rule below takes what follows the space and accepts TEXT(25)
    // alone.
    if (listed == "text")
        return declared.rfind("TEXT(", 0) == 0 || declared == "LONGTEXT";
    if (listed.rfind("text ", 0) == 0)
        return declared == "TEXT(" + std::string(listed.substr(5)) + ")";
    // An unknown entry is refused, so a misspelt type in a field list shows up as a mismatch.
    return false;
}

} // namespace

TEST(SchemaCatalogue, InputTablesFollowTheirFieldLists) {
    for (const auto& list : expected::fieldLists()) {
        const TableInfo* t = findTable(list.database, list.table);
        ASSERT_NE(t, nullptr) << list.table;
        // Fatal on a different count, because the loop reads both lists with the same index and
        // could run past the end of the shorter one.
        ASSERT_EQ(t->columns.size(), list.fields.size()) << list.table;
        for (std::size_t i = 0; i < list.fields.size(); ++i) {
            EXPECT_EQ(t->columns[i].name, list.fields[i].name) << list.table << " column " << i + 1;
            EXPECT_TRUE(satisfies(t->columns[i].declaredType, list.fields[i].type))
                << list.table << "." << list.fields[i].name << ": " << t->columns[i].declaredType << " for "
                << list.fields[i].type;
        }
    }
}

TEST(SchemaCatalogue, ColumnsCarryTheCaptionsAndUnitsOfTheHelpSources) {
    const TableInfo* section = findTable("Основная.mdb", "Участок теплопровода");
    ASSERT_NE(section, nullptr);
    ASSERT_NE(section->column("diametr"), nullptr);
    EXPECT_EQ(section->column("diametr")->caption, "Внутренний диаметр");
    EXPECT_EQ(section->column("diametr")->unit, "мм");
    const TableInfo* scheme = findTable("Основная.mdb", "Расчетная схема");
    ASSERT_NE(scheme, nullptr);
    ASSERT_NE(scheme->column("pr_show"), nullptr);
    EXPECT_EQ(scheme->column("pr_show")->caption, "Показывать схему");
    EXPECT_TRUE(scheme->column("pr_show")->hasDefault);
    // The model holds defaults as text whatever the column's type, hence the comparison with a
    // string.
    EXPECT_EQ(scheme->column("pr_show")->defaultValue, "1");
    // Result tables: the key texts of a row default to the empty text.
    const TableInfo* bypass = findResultTable("bp_out");
    ASSERT_NE(bypass, nullptr);
    // hasDefault is what tells an empty default text from no default at all, so it is checked
    // along with the value; kod1 stands for a column without a default.
    EXPECT_TRUE(bypass->column("kod_p")->hasDefault);
    EXPECT_EQ(bypass->column("kod_p")->defaultValue, "");
    EXPECT_FALSE(bypass->column("kod1")->hasDefault);
}
