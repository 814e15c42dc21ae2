// The help database names every column of every table trelk writes: a caption
// (never the bare field name), a help line, a long help, and the unit the
// engine writes the value in.

#include "data/schemacatalogue.h"
#include "data/tests/shippeddb.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"

#include <gtest/gtest.h>

using namespace pelta;
using namespace pelta::data;
using pelta::data::shipped::openShipped;

namespace {

// The fields stand in the order of the SELECT list in helpRows, which fills them by position, so a
// change to one order needs the same change to the other.
struct HelpRow {
    std::string english, name, help, longHelp, unit, quantity;
};

// Reads the help rows of one table as text, sorted by [nomer]. That order lets the callers pair
// row i with column i of the described table. A missing help table gives an empty list instead of
// an exception, so the caller's row count check reports it under the table's name.
std::vector<HelpRow> helpRows(dao::Database& help, const std::string& table) {
    std::vector<HelpRow> rows;
    const std::string helpTable = "Help_" + table;
    if (!help.tableExists(helpTable))
        return rows;
    dao::Recordset rs(help);
    rs.open("SELECT [English], [Name], [Help], [HelpShiftF1], [Stand_Razmer], [Velichina] FROM " +
                dao::bracketName(helpTable) + " ORDER BY [nomer]",
            dao::RecordsetType::Snapshot);
    for (; !rs.isEOF(); rs.moveNext())
        rows.push_back({rs.value(0).toText(), rs.value(1).toText(), rs.value(2).toText(),
                        rs.value(3).toText(), rs.value(4).toText(), rs.value(5).toText()});
    return rows;
}

} // namespace

TEST(ResultHelp, EveryColumnOfEveryResultTableHasACaption) {
    auto help = openShipped("Help_Основная.mdb");
    // A lower bound on the table count keeps the loop from passing with nothing to check if the
    // catalogue came back empty or cut short.
    ASSERT_GE(resultTables().size(), 24u);
    for (const TableInfo& t : resultTables()) {
        SCOPED_TRACE(std::string(t.name));
        const std::vector<HelpRow> rows = helpRows(*help, std::string(t.name));
        // The fatal form is needed: the loop below indexes t.columns with the row number, so
        // unequal counts must stop the test here. A missing help table shows up as 0 rows.
        ASSERT_EQ(rows.size(), t.columns.size()) << "Help_" << t.name << " lacks rows (or is missing)";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const HelpRow& r = rows[i];
            EXPECT_EQ(r.english, t.columns[i].name);
            EXPECT_NE(r.name, r.english) << r.english << " is shown by its bare name";
            EXPECT_FALSE(r.help.empty()) << r.english;
            // The long help has to repeat the caption word for word, as the search is an exact
            // substring match.
            EXPECT_NE(r.longHelp.find(r.name), std::string::npos) << r.english << ": " << r.longHelp;
            // Rows without a unit have no tail to look for and skip this check.
            if (!r.unit.empty()) {
                // The windows add ", " and the unit to the help line (the colour ranges, the
                // object's results): the line itself does not end with it.
                const std::string tail = ", " + r.unit;
                // With the unit "м" the tail is ", м", so a help line ending in ", м" fails, while
                // one that merely has "м" elsewhere passes. The size test must come first: for a
                // line shorter than the tail the subtraction would wrap around, and compare would
                // throw on a start beyond the end.
                EXPECT_FALSE(r.help.size() >= tail.size() &&
                             r.help.compare(r.help.size() - tail.size(), tail.size(), tail) == 0)
                    << r.english << ": " << r.help;
            }
        }
    }
}

// Units as the engine writes the values: heads m, flows t/h, temperatures °C,
// heats Gcal/h, lengths m, diameters mm.
TEST(ResultHelp, UnitsAreThoseTheEngineWritesIn) {
    // One expectation: the help row of this table and field must carry exactly this unit text.
    struct Case {
        const char* table;
        const char* field;
        const char* unit;
    };
    const Case cases[] = {
        {"UT_OUT", "a7", "м"},        {"UT_OUT", "a8", "мм"},           {"UT_OUT", "a10", "м/с"},
        {"UT_OUT", "a11", "ч"},       {"UT_OUT", "a13", "т/ч"},         {"UT_OUT", "a14", "мм/м"},
        {"UT_OUT", "a17", "м"},       {"UT_OUT", "a21", "м"},           {"UT_OUT", "tpot", "Гкал/ч"},
        {"UT_OUT", "t1", "°C"},       {"UT_OUT", "t2", "°C"},           {"UT_OUT", "tzam", "ч"},
        {"PT_OUT", "a4", "т/ч"},      {"PT_OUT", "a15", "т/ч"},         {"PT_OUT", "a21", "м"},
        {"PT_OUT", "a23", "м"},       {"PT_OUT", "t1", "°C"},           {"PT_OUT", "tv", "°C"},
        {"PT_OUT", "Qotz", "Гкал/ч"}, {"PT_OUT", "Qfact", "Гкал/ч"},    {"PT_OUT", "Qtreb", "Гкал/ч"},
        {"PT_OUT", "Gneob", "м"},     {"PT_OUT", "Q_obesp_min", "%"},   {"US_OUT", "pih", "м"},
        {"US_OUT", "t", "°C"},        {"NS_OUT", "a13", "м"},           {"NS_OUT", "a14", "т/ч"},
        {"RS_OUT", "a11", "т/ч"},     {"BP_OUT", "a13", "т/ч"},         {"ZD_OUT", "a9", "т/ч"},
        {"ZD2_OUT", "a10", "м"},      {"DRO_OUT", "ras", "т/ч"},        {"ANY_OUT", "ras", "т/ч"},
        {"OK_OUT", "ras", "т/ч"},     {"NST_OUT", "dP", "м"},           {"ITOG_OUT", "n_otz", "Гкал/ч"},
        {"ITOG_OUT", "q_otz", "т/ч"}, {"ITOG2_OUT", "gv_op", "Гкал/ч"}, {"MAIN_OUT", "Tn", "°C"},
        {"IST_OUT", "t2", "°C"},      {"UT_TEPLO_OUT", "dlina", "м"},   {"UT_TEPLO_OUT", "q", "Гкал/ч"},
        {"DR_OUT", "b4", "м"},        {"DR_OUT", "b7", "мм"},           {"DR_OUT", "b9", "т/ч"},
        {"RASPAR_OUT", "G", "т/ч"},   {"RASPAR_OUT", "tP", "°C"},       {"TEPLO_T_OUT", "tgr", "°C"},
    };
    auto help = openShipped("Help_Основная.mdb");
    for (const Case& c : cases) {
        // Tells a missing row from a wrong unit. If the help table or the field's row is absent,
        // the inner loop compares nothing, and only this flag makes the case fail.
        bool found = false;
        // The field name is compared with its case, so "tP" and "tp" would be different fields.
        // The help table is read again for each case, which keeps the cases independent of their
        // order in the list.
        for (const HelpRow& r : helpRows(*help, c.table))
            if (r.english == c.field) {
                found = true;
                EXPECT_EQ(r.unit, c.unit) << c.table << "." << c.field;
            }
        EXPECT_TRUE(found) << c.table << "." << c.field;
    }
}

// The input tables' windows show the same help rows: none is left nameless.
TEST(ResultHelp, EveryInputColumnHasItsHelpRow) {
    // Data file and help file are paired explicitly because the names do not follow one pattern:
    // MapSprav.mdb goes with Help_Map.mdb, not with its own name after "Help_".
    const std::pair<const char*, const char*> pairs[] = {{"Основная.mdb", "Help_Основная.mdb"},
                                                         {"Справочная.mdb", "Help_Справочная.mdb"},
                                                         {"СтандОбор.mdb", "Help_СтандОбор.mdb"},
                                                         {"Вспомогат.mdb", "Help_Вспомогат.mdb"},
                                                         {"MapSprav.mdb", "Help_Map.mdb"}};
    for (auto [dataFile, helpFile] : pairs) {
        auto help = openShipped(helpFile);
        // The result of database() is dereferenced at once, so each data file listed above must be
        // present in the catalogue.
        for (const TableInfo& t : database(dataFile)->tables) {
            const std::vector<HelpRow> rows = helpRows(*help, std::string(t.name));
            // Stops at the first table whose help rows do not match its columns in number. Without
            // this a missing help table would pass, since the loop below would have no rows to
            // look at.
            ASSERT_EQ(rows.size(), t.columns.size()) << helpFile << " " << t.name;
            for (const HelpRow& r : rows) {
                EXPECT_FALSE(r.help.empty()) << t.name << "." << r.english << " has no help";
                EXPECT_FALSE(r.longHelp.empty()) << t.name << "." << r.english << " has no long help";
            }
        }
    }
}

// The table windows of the demo's geobase layers name their columns: the
// map's help database has a row for every column of every layer.
TEST(ResultHelp, EveryLayerOfTheDemoGeobaseHasItsHelpRows) {
    auto help = openShipped("Help_Map.mdb");
    auto demo = openShipped("demo.mdb");
    int layers = 0;
    for (const std::string& table : demo->tableNames()) {
        const dao::TableDef layer = demo->tableDef(table);
        // Exact, case-sensitive lookup of a column in the table definition.
        const auto has = [&](const char* column) {
            for (const dao::FieldDef& field : layer.fields)
                if (field.name == column)
                    return true;
            return false;
        };
        // A table counts as a layer only if it has both the SHAPE and the EMinX column; the other
        // tables of the demo need no help rows here.
        if (!has("SHAPE") || !has("EMinX"))
            continue;
        ++layers;
        // The help table is found by the layer's own name, so a renamed layer needs its "Help_"
        // table renamed too.
        const std::vector<HelpRow> rows = helpRows(*help, table);
        ASSERT_EQ(rows.size(), layer.fields.size()) << table;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].english, layer.fields[i].name) << table;
            EXPECT_FALSE(rows[i].name.empty()) << table << "." << rows[i].english;
        }
    }
    // The exact count fails when the demo gains or loses a layer, and also when the column test
    // above stops recognising layers and the loop checks nothing.
    EXPECT_EQ(layers, 6);
}
