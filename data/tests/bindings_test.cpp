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

// Positions of `columns` in the model's table; a missing column fails the test.
std::vector<int> modelPositions(const data::TableInfo& table, const std::vector<std::string>& columns) {
    std::vector<int> positions;
    for (const std::string& c : columns) {
        const int at = table.columnIndex(c);
        EXPECT_GE(at, 0) << table.name << " lacks " << c;
        positions.push_back(at);
    }
    return positions;
}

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

// netgen names its columns (the inserts bind them by name, in any order).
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
        const data::TableInfo* table = data::findTable("Основная.mdb", rows.name);
        ASSERT_NE(table, nullptr) << rows.name;
        EXPECT_TRUE(distinct(modelPositions(*table, rows.columns))) << rows.name << ": a column given twice";
    }
}

TEST(SchemaBindings, ConverterTablesAreInTheTemplate) {
    for (std::string_view name : data::keptByConverter())
        EXPECT_NE(data::findTable("Основная.mdb", name), nullptr) << name;
    for (std::string_view name : data::elementTables())
        EXPECT_NE(data::findTable("Основная.mdb", name), nullptr) << name;
    for (std::string_view name : data::detailTables())
        EXPECT_NE(data::findTable("Основная.mdb", name), nullptr) << name;
}
