// Every table that the engine, the converter and netgen bind is in the schema
// model with the columns they bind: the typed records of the engine's result
// tables (by position, so in the model's order), the rows netgen writes (by
// name) and the tables the converter keeps and empties (its columns are bound
// by name through the model's binder, which refuses a name the model lacks).

#include "data/schemacatalogue.h"
#include "data/schemefamilies.h"
#include "engine/driver/resulttables.h"
#include "tools/netgen/netgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace pelta;

namespace {

bool distinct(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end());
    return std::adjacent_find(positions.begin(), positions.end()) == positions.end();
}

} // namespace

TEST(SchemaBindings, EngineResultRecordsAreTheModelsTables) {
    const auto& layouts = engine::resultTableLayouts();
    ASSERT_EQ(layouts.size(), data::resultTables().size());
    for (const engine::ResultTableLayout& layout : layouts) {
        const data::TableInfo* table = data::findResultTable(layout.name);
        ASSERT_NE(table, nullptr) << layout.name;
        ASSERT_EQ(layout.columns.size(), table->columns.size()) << layout.name;
        for (std::size_t i = 0; i < layout.columns.size(); ++i)
            EXPECT_EQ(layout.columns[i].name, table->columns[i].name) << layout.name << " column " << i + 1;
    }
    // The typed record of a table binds the same names in the same order.
    const auto& bypass = engine::BpOutTable::fields().fieldNames();
    const data::TableInfo* bp = data::findResultTable("BP_OUT");
    ASSERT_NE(bp, nullptr);
    ASSERT_EQ(bypass.size(), bp->columns.size());
    for (std::size_t i = 0; i < bypass.size(); ++i)
        EXPECT_EQ(bypass[i], bp->columns[i].name);
    EXPECT_EQ(engine::BpOutTable::a13, 12); // the bypass values stand as the published layout lists them
    EXPECT_EQ(engine::BpOutTable::a14, 19);
}

// netgen's rows are built from the template's tables of the model (a name the
// model lacks fails the build of the row), and no row sets a column twice.
TEST(SchemaBindings, NetgenRowsBindColumnsOfTheTemplate) {
    const netgen::ReferenceData reference = netgen::loadReferenceData(PELTA_PROGRAM_DIR);
    netgen::Options options;
    options.consumers = 40;
    options.sources = 2;
    options.boosterDistance = 300;
    options.regulatedShare = 0.5;
    const netgen::Network network = netgen::generateNetwork(options, reference);
    ASSERT_FALSE(network.tables.empty());
    for (const netgen::TableRows& rows : network.tables) {
        const data::TableInfo* table = data::findTable("Основная.mdb", rows.name());
        ASSERT_EQ(table, &rows.model()) << rows.name();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::vector<int> positions;
            for (const netgen::TableRows::Cell& cell : rows.row(r))
                positions.push_back(cell.column);
            EXPECT_TRUE(distinct(positions)) << rows.name() << " row " << r + 1 << ": a column given twice";
        }
    }
    EXPECT_THROW(netgen::TableRows("Нет такой"), std::logic_error);
    netgen::TableRows nodes("Узел");
    EXPECT_THROW(nodes.add().text("no_such_field", "1"), std::logic_error);
}

TEST(SchemaBindings, ConverterTablesAreInTheTemplate) {
    for (std::string_view name : data::keptByConverter())
        EXPECT_NE(data::findTable("Основная.mdb", name), nullptr) << name;
    for (std::string_view name : data::elementTables())
        EXPECT_NE(data::findTable("Основная.mdb", name), nullptr) << name;
    for (std::string_view name : data::detailTables())
        EXPECT_NE(data::findTable("Основная.mdb", name), nullptr) << name;
}
