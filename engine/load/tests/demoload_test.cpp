// The bundled demo network (build/bin/demo.mdb, made by netgen) loads whole:
// every table the load reads gives as many rows as netgen's summary counts,
// and only the elements whose data the characteristics refuse are dropped.

#include "engine/load/tests/schemefixture.h"
#include "tools/netgen/netgen.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pelta::engine::testing {
namespace {

// "name   N rows" lines of the summary.
std::map<std::string, int> summaryRows(const std::string& summary) {
    std::map<std::string, int> rows;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t end = line.rfind(" rows");
        if (end == std::string::npos)
            continue;
        const std::size_t numberStart = line.find_last_of(' ', end - 1);
        std::string name = line.substr(0, numberStart);
        name.erase(name.find_last_not_of(' ') + 1);
        rows[name] = std::stoi(line.substr(numberStart + 1, end - numberStart - 1));
    }
    return rows;
}

TEST(DemoLoad, ElementCountsMatchTheNetgenSummary) {
    const std::string path = std::string(PELTA_PROGRAM_DIR) + "/demo.mdb";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no demo network at " << path;
    const std::map<std::string, int> expected = summaryRows(netgen::summariseSchemeDatabase(path));
    ASSERT_GT(expected.size(), 10u);

    dao::Database db;
    db.open(path, dao::OpenOptions{false, true, {}, false});
    LoadRun load;
    load.load(db);

    int tablesCompared = 0;
    for (const auto& [table, rows] : expected) {
        if (table == "Здание" || table.starts_with("TN_"))
            continue; // read by the lookups, not by the load
        SCOPED_TRACE(table);
        ASSERT_TRUE(load.result.rowsRead.contains(table));
        EXPECT_EQ(load.result.rowsRead.at(table), rows);
        ++tablesCompared;
    }
    EXPECT_EQ(tablesCompared, static_cast<int>(expected.size()) - 2);
    EXPECT_EQ(load.result.fixedHeadNodes, expected.at("Узел с заданным напором"));
    // netgen places its elevators on the network itself, between a consumer's
    // inlet node and its supply node; the elevator's characteristic reads the
    // consumer that owns the elevator's scheme, so each is dropped with its
    // two lines. Nothing else is dropped.
    EXPECT_EQ(load.result.droppedElements, expected.at("Элеватор"));
    std::istringstream lines(load.run.protocolText);
    int elevatorLines = 0;
    for (std::string line; std::getline(lines, line);) {
        const bool elevator = line.starts_with("Не описан потребитель [") ||
                              line.starts_with("Нет данных для расчета сопротивления Элеватор [");
        EXPECT_TRUE(elevator) << line;
        elevatorLines += elevator ? 1 : 0;
    }
    EXPECT_EQ(elevatorLines, 2 * expected.at("Элеватор"));
}

} // namespace
} // namespace pelta::engine::testing
