#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/sectionorder.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/databaseinternals.h"

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;
using Variant = dao::Variant;

constexpr const char* kSections = "Участок теплопровода";

// Code "1": S → A ← B (drawn B→A, the water runs A→B) → C → D (no flow), a
// flow ring X → Y → Z → X, and a row of the inner scheme of B.
class SectionOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        int x = 1;
        for (const char* name : {"A", "B", "C", "D", "S", "X", "Y", "Z"})
            f.addNode("Узел", "1", name, " ", x, x), ++x;
        f.exec("DELETE FROM [Расчетная схема]");
        f.exec("INSERT INTO [Расчетная схема] ([kod_rs]) VALUES ('1')");
        f.addElement(kSections, "1", "B", " ", "C", " ", "", 10, 0.3); // 1
        f.addElement(kSections, "1", "B", " ", "A", " ", "", 10, 0.4); // 2 against the flow
        f.addElement(kSections, "1", "S", " ", "A", " ", "", 10, 0.5); // 3
        f.addElement(kSections, "1", "X", " ", "Y", " ");              // 4 ring
        f.addElement(kSections, "1", "U1", " ", "U2", " ");            // 5 inside B
        f.exec("UPDATE [Участок теплопровода] SET [kod_p] = '1', [uzel_p] = 'B', [pr_p] = ' ' WHERE [nomer] "
               "= 5");
        f.addElement(kSections, "1", "C", " ", "D", " ", "", 10, 0.2); // 6 no flow
        f.addElement(kSections, "1", "Y", " ", "Z", " ");              // 7 ring
        f.addElement(kSections, "1", "Z", " ", "X", " ");              // 8 ring
        model.schemeDb = &f.cursor();
        model.prompter = &prompter;
        ASSERT_TRUE(model.LoadNetwork(nullptr));
        setFlows(model);
    }
    ElementRecord* node(const char* name, CSchemeModel* in = nullptr) {
        return (in ? in : &model)->graph->FindNode(makeNodeKey("1", name, kCommonPipe));
    }
    SectionLink* link(const char* a, const char* b, CSchemeModel* in = nullptr) {
        return CNetworkGraph::findLink(node(a, in), node(b, in)).link;
    }
    void setFlows(CSchemeModel& target) {
        const struct {
            const char* a;
            const char* b;
            double flow;
        } flows[] = {{"B", "C", 5}, {"B", "A", -5}, {"S", "A", 5}, {"X", "Y", 1},
                     {"Y", "Z", 1}, {"Z", "X", 1},  {"C", "D", 0}};
        for (const auto& flow : flows) {
            SectionLink* found = link(flow.a, flow.b, &target);
            ASSERT_NE(found, nullptr) << flow.a << flow.b;
            found->supplyData.flow = flow.flow;
        }
    }
    // "uzel1-uzel2" of every row in table order.
    std::vector<std::string> rowEnds() {
        const std::vector<std::string> first = f.column(kSections, "uzel1");
        const std::vector<std::string> second = f.column(kSections, "uzel2");
        std::vector<std::string> ends;
        for (std::size_t i = 0; i < first.size(); ++i)
            ends.push_back(first[i] + "-" + second[i]);
        return ends;
    }

    SchemeFixture f;
    RecordingPrompter prompter;
    CSchemeModel model;
};

TEST_F(SectionOrderTest, NodesAreNumberedFromTheSourceAndARingKeepsNone) {
    const FlowOrder order = orderNodesAlongFlow(*model.graph);
    EXPECT_EQ(order.of(node("S")), 1);
    EXPECT_EQ(order.of(node("A")), 2);
    EXPECT_EQ(order.of(node("B")), 3);
    EXPECT_EQ(order.of(node("C")), 4);
    EXPECT_EQ(order.of(node("D")), 5); // the link without flow runs from its first end
    for (const char* ring : {"X", "Y", "Z"})
        EXPECT_EQ(order.of(node(ring)), 0) << ring;
    EXPECT_EQ(order.queue.size(), 5u);
}

TEST_F(SectionOrderTest, RowsFollowTheFlowTurnedRingAndInnerRowsLastWithNewKeys) {
    const std::vector<std::string> keysBefore = f.column(kSections, "nomer");
    const SectionOrderResult result = sortSectionsAlongFlow(model);
    ASSERT_TRUE(result.done) << result.message;
    EXPECT_EQ(result.turned, 1);
    EXPECT_EQ(result.rows, 8);
    // Flow order S-A, A-B (turned), B-C, C-D (kept: no flow); then the rest in the old order.
    EXPECT_EQ(rowEnds(),
              (std::vector<std::string>{"S-A", "A-B", "B-C", "C-D", "X-Y", "U1-U2", "Y-Z", "Z-X"}));
    // Every row has a new key, in table order.
    const std::vector<std::string> keysAfter = f.column(kSections, "nomer");
    EXPECT_EQ(keysAfter, (std::vector<std::string>{"9", "10", "11", "12", "13", "14", "15", "16"}));
    EXPECT_EQ(f.column(kSections, "uzel_p", "[kod_p] IS NOT NULL"), (std::vector<std::string>{"B"}));
    EXPECT_NE(keysBefore, keysAfter);
    // The network was read again: the turned link runs A→B.
    ASSERT_NE(link("A", "B"), nullptr);
    EXPECT_EQ(CNetworkGraph::findLink(node("A"), node("B")).end, 0);
}

TEST_F(SectionOrderTest, AFailureAtAnyStatementLeavesTheDatabaseAsItWas) {
    const std::string before = f.dump();
    int total = 0;
    model.beforeStatement = [&](int number, const dao::SqlText&) { total = number; };
    {
        // Count on a copy: a successful run would change the fixture.
        SchemeFixture probe;
        std::filesystem::copy_file(f.path(), probe.path(), std::filesystem::copy_options::overwrite_existing);
        probe.reopen();
        CSchemeModel counting;
        counting.schemeDb = &probe.cursor();
        counting.prompter = &prompter;
        counting.beforeStatement = model.beforeStatement;
        ASSERT_TRUE(counting.LoadNetwork(nullptr));
        setFlows(counting);
        ASSERT_TRUE(sortSectionsAlongFlow(counting).done);
    }
    ASSERT_GT(total, 3);
    for (const int failing : {1, 2, total - 1, total}) {
        model.beforeStatement = [failing](int number, const dao::SqlText&) {
            if (number == failing)
                throw dao::DaoException(3146, "сбой");
        };
        const SectionOrderResult result = sortSectionsAlongFlow(model);
        EXPECT_FALSE(result.done) << failing;
        EXPECT_NE(result.message.find("сбой"), std::string::npos) << result.message;
        EXPECT_EQ(f.dump(), before) << "statement " << failing;
        if (model.graph)
            setFlows(model);
    }
}

TEST_F(SectionOrderTest, BranchNumbersFollowTheWidestPipeAndEarlierNumbersStay) {
    numberBranchesAlongFlow(*model.graph);
    EXPECT_EQ(link("S", "A")->branchNumber, 1);
    EXPECT_EQ(link("B", "A")->branchNumber, 1);
    EXPECT_EQ(link("B", "C")->branchNumber, 1);
    EXPECT_EQ(link("C", "D")->branchNumber, 1);
    for (const auto& [a, b] : {std::pair{"X", "Y"}, {"Y", "Z"}, {"Z", "X"}})
        EXPECT_EQ(link(a, b)->branchNumber, 0) << a << b;

    // A run over numbers given before keeps them.
    link("C", "D")->branchNumber = 7;
    link("B", "C")->branchNumber = 0;
    numberBranchesAlongFlow(*model.graph);
    EXPECT_EQ(link("C", "D")->branchNumber, 7);
    EXPECT_GT(link("B", "C")->branchNumber, 0);
}

TEST(FlowOrder, AChainOfAHundredThousandNodesRunsOnTheDefaultStack) {
    CNetworkGraph graph;
    constexpr int kNodes = 100000;
    std::vector<ElementRecord*> nodes;
    for (int i = 0; i < kNodes; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%06d", i);
        ElementRecord record(makeNodeKey("1", name, kCommonPipe));
        record.position = {double(i + 1), 1.0, 0.0};
        nodes.push_back(graph.InsertNode(record));
    }
    // The water runs from the last node to the first: the first visit climbs the whole chain.
    for (int i = 0; i + 1 < kNodes; ++i) {
        SectionLink* link = graph.GetOrAddLink(nodes[i], nodes[i + 1], {}, true);
        ASSERT_NE(link, nullptr);
        link->supplyData.flow = -1.0;
        link->supplyRow = i + 1;
    }
    const FlowOrder order = orderNodesAlongFlow(graph);
    EXPECT_EQ(order.of(nodes.back()), 1);
    EXPECT_EQ(order.of(nodes.front()), kNodes);
    numberBranchesAlongFlow(graph);
    EXPECT_EQ(CNetworkGraph::findLink(nodes[0], nodes[1]).link->branchNumber, 1);
}

} // namespace
} // namespace pelta::model

namespace pelta::model {
namespace {

// The rows go in flow order by one statement without SQLite's checks when the
// section table has only the checks and counter triggers the layer makes, and
// with SQLite's checks and triggers when a trigger of another maker is on it:
// either way the same rows in the same order, their keys going on from the
// counter's stored mark (30 here, past the highest key 8) in the new order.
class SectionOrderWays : public SectionOrderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SectionOrderWays, RowsAndKeysAreTheSameEitherWay) {
    sqlite3* raw = dao::DatabaseInternals::handle(f.db());
    auto exec = [&](const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
    };
    exec("INSERT INTO pelta_counters(name, next) VALUES ('Участок теплопровода', 30) ON CONFLICT(name) DO "
         "UPDATE SET next = 30");
    if (GetParam())
        exec("CREATE TRIGGER \"other.maker\" AFTER INSERT ON \"Участок теплопровода\" BEGIN SELECT 1; END");
    // Read again through a fresh open, as a later session would.
    f.reopen();
    model.FreeNetwork();
    model.schemeDb = &f.cursor();
    ASSERT_TRUE(model.LoadNetwork(nullptr));
    setFlows(model);
    const SectionOrderResult result = sortSectionsAlongFlow(model);
    ASSERT_TRUE(result.done) << result.message;
    EXPECT_EQ(rowEnds(),
              (std::vector<std::string>{"S-A", "A-B", "B-C", "C-D", "X-Y", "U1-U2", "Y-Z", "Z-X"}));
    EXPECT_EQ(f.column(kSections, "nomer"),
              (std::vector<std::string>{"30", "31", "32", "33", "34", "35", "36", "37"}));
    EXPECT_EQ(f.column(kSections, "uzel_p", "[kod_p] IS NOT NULL"), (std::vector<std::string>{"B"}));
    // A row added afterwards takes the next number.
    f.addElement(kSections, "1", "D", " ", "S", " ");
    EXPECT_EQ(f.column(kSections, "nomer", "[uzel1] = 'D'"), (std::vector<std::string>{"38"}));
}

INSTANTIATE_TEST_SUITE_P(OwnChecksOrAnotherTrigger, SectionOrderWays, ::testing::Bool());

} // namespace
} // namespace pelta::model
