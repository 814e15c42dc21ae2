// The bundled demo network (build/bin/demo.mdb, made by netgen) loads whole
// with the run's lookups and the shipped reference data: every table the load
// reads gives as many rows as netgen's summary counts, and only the elements
// whose data the characteristics refuse are dropped.

#include "engine/load/lookupsloadservices.h"
#include "engine/load/tests/schemefixture.h"
#include "engine/results/elementrowreader.h"
#include "platform/dao/recordset.h"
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

const std::string kDemoPath = std::string(PELTA_PROGRAM_DIR) + "/demo.mdb";

// The demo network loaded with the run's lookups and the shipped reference
// data, with or without the element rows kept for the result writers.
struct DemoNetworkLoad {
    struct Services : LookupsLoadServices {
        Services(lookups::ModelLookups& model, RunContext& run, bool keep)
            : LookupsLoadServices(model, run), keep(keep) {}
        bool keepsResultRows() const override { return keep; }
        bool keep;
    };

    explicit DemoNetworkLoad(bool keepElementRows) : model(run), services(model, run, keepElementRows) {
        db.open(kDemoPath, dao::OpenOptions{false, true, {}});
        run.registry.network = &network;
        model.loadReferenceData(std::filesystem::path(PELTA_PROGRAM_DIR));
        result = loadNetworkModel(run, db, services);
    }

    dao::Database db;
    CapturedRun run;
    CHeatNetwork network;
    lookups::ModelLookups model;
    Services services;
    ModelLoadResult result;
};

TEST(DemoLoad, ElementCountsMatchTheNetgenSummary) {
    if (!std::filesystem::exists(kDemoPath))
        GTEST_SKIP() << "no demo network at " << kDemoPath;
    const std::map<std::string, int> expected = summaryRows(netgen::summariseSchemeDatabase(kDemoPath));
    ASSERT_GT(expected.size(), 10u);

    DemoNetworkLoad demo(false);
    dao::Database& db = demo.db;
    CapturedRun& run = demo.run;
    CHeatNetwork& network = demo.network;
    const lookups::ModelLookups& model = demo.model;
    const ModelLoadResult& result = demo.result;
    ASSERT_FALSE(result.stoppedOnFatalError) << run.protocolText.substr(0, 2000);

    int tablesCompared = 0;
    for (const auto& [table, rows] : expected) {
        if (table == "Здание" || table.starts_with("TN_"))
            continue; // read by the lookups, not by the load
        SCOPED_TRACE(table);
        ASSERT_TRUE(result.rowsRead.contains(table));
        EXPECT_EQ(result.rowsRead.at(table), rows);
        ++tablesCompared;
    }
    EXPECT_EQ(tablesCompared, static_cast<int>(expected.size()) - 2);
    EXPECT_EQ(result.fixedHeadNodes, expected.at("Узел с заданным напором"));
    // A virtual pump where a supply head is given as well.
    dao::Recordset withSupplyHead(db);
    withSupplyHead.open("SELECT COUNT(*) FROM [Узел с заданным напором] WHERE [h_p] <> 0",
                        dao::RecordsetType::Snapshot);
    EXPECT_EQ(result.virtualPumps, withSupplyHead.value(0).toLong());
    // Two nodes per consumer, of the consumer's kind.
    int consumerNodes = 0;
    for (const auto& [key, node] : network.nodes())
        consumerNodes += node.kind == kNodeRealConsumer || node.kind == kNodeGeneralConsumer ? 1 : 0;
    EXPECT_EQ(consumerNodes,
              2 * (expected.at("Потребитель реальный") + expected.at("Потребитель обобщенный")));
    // Every source's supply node takes the lookups' supply temperature.
    EXPECT_EQ(static_cast<int>(result.sourceSupplyNodes.size()), expected.at("Источник тепла"));
    for (const auto& [code, key] : result.sourceSupplyNodes)
        EXPECT_EQ(network.temperature(*network.FindNode(key)),
                  model.supplyTemperatureAt(code, run.options.outdoorTemperature))
            << code;

    // Nothing is dropped or reported: each elevator stands in its consumer's
    // substation and joins that consumer's supply and return nodes, with the
    // consumer's heating load and mixing coefficient.
    EXPECT_EQ(result.droppedElements, 0);
    EXPECT_EQ(run.protocolText, "");
    int elevators = 0;
    for (const auto& [key, node] : network.nodes())
        for (BranchLink link = node.incident; link; link = link.next()) {
            const NetBranch* branch = link.branch();
            if (link.atSecondEnd() || branch->kind != kBranchElevator)
                continue;
            ++elevators;
            EXPECT_EQ(branch->end1->kind, kNodeRealConsumer) << branch->end1->Key();
            EXPECT_EQ(branch->end2->kind, kNodeRealConsumer) << branch->end2->Key();
            EXPECT_GT(branch->resistance, 0);
            EXPECT_GT(branch->control().target, 0);
            EXPECT_DOUBLE_EQ(branch->control().lowerLimit, 2.2);
        }
    EXPECT_EQ(elevators, expected.at("Элеватор"));
    EXPECT_FALSE(run.isFatalError());
}

// The rows the load keeps for the result writers are, element by element and
// consumer by consumer, the rows the writers read from the tables themselves.
TEST(DemoLoad, KeptRowsAreTheRowsTheWritersRead) {
    if (!std::filesystem::exists(kDemoPath))
        GTEST_SKIP() << "no demo network at " << kDemoPath;
    DemoNetworkLoad demo(true);
    const ModelLoadResult& result = demo.result;
    ASSERT_FALSE(result.stoppedOnFatalError);
    ASSERT_TRUE(result.resultRows);
    // Every element table of the template and both consumer tables.
    EXPECT_EQ(result.resultTablesKept.size(), 16u);

    SchemeResultRows read;
    readSchemeResultRows(demo.db, read);
    std::map<int, int> comparedByKind;
    for (const auto& [key, node] : demo.network.nodes()) {
        if (node.kind == kNodeRealConsumer || node.kind == kNodeGeneralConsumer) {
            const ConsumerNameRow* fromTable = read.consumers.findConsumerRow(node.kind, node.recordNumber);
            const ConsumerNameRow* kept =
                result.resultRows->consumers.findConsumerRow(node.kind, node.recordNumber);
            ASSERT_NE(fromTable, nullptr) << key;
            ASSERT_NE(kept, nullptr) << key;
            EXPECT_TRUE(*kept == *fromTable) << key;
            ++comparedByKind[-node.kind];
        }
        for (BranchLink link = node.incident; link; link = link.next()) {
            const NetBranch* branch = link.branch();
            if (link.atSecondEnd() || branch->kind == kBranchRealConsumer ||
                branch->kind == kBranchGeneralConsumer)
                continue;
            const ElementResultRecord* fromTable =
                read.elements.findElementRow(branch->kind, branch->recordNumber);
            const ElementResultRecord* kept =
                result.resultRows->elements.findElementRow(branch->kind, branch->recordNumber);
            ASSERT_EQ(fromTable == nullptr, kept == nullptr) << branch->kind << " " << branch->recordNumber;
            if (kept == nullptr)
                continue;
            EXPECT_TRUE(*kept == *fromTable) << branch->kind << " " << branch->recordNumber;
            ++comparedByKind[branch->kind];
        }
    }
    // Pipe sections, gate valves, orifices, elevators, pumps and both kinds of consumer at least.
    EXPECT_GE(comparedByKind.size(), 7u);
    EXPECT_GT(comparedByKind[kBranchPipeSection], 100);
    EXPECT_GT(comparedByKind[-kNodeRealConsumer], 10);
    EXPECT_GT(comparedByKind[-kNodeGeneralConsumer], 0);
}

} // namespace
} // namespace pelta::engine::testing
