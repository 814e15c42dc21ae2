// Flow order, branches and branch consumers of small hand-made networks, and
// the fittings of a hand-placed map tied to a scheme and an additional scheme.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

#include "gis/map/digitalmap.h"
#include "gis/map/tests/handmap.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "operation/armaturelinking.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "view/tools/hittest.h"

namespace pelta::operation {
namespace {

using model::CNetworkGraph;
using model::ElementRecord;
using model::SectionLink;

// A graph built by hand: nodes by name (code "1"), links with flow, diameter
// and a supply row or none.
struct HandGraph {
    CNetworkGraph graph;
    ElementRecord* node(const std::string& name, char32_t kind = model::kCommonPipe) {
        const model::NodeKey key = model::makeNodeKey("1", name, kind);
        if (ElementRecord* found = graph.FindNode(key))
            return found;
        return graph.InsertNode(ElementRecord(key));
    }
    SectionLink* link(const std::string& a, const std::string& b, double flow, double diameter = 100,
                      bool supplyRow = true, char32_t kind = model::kCommonPipe) {
        SectionLink* made = graph.GetOrAddLink(node(a, kind), node(b, kind), {}, true);
        made->supplyRow = supplyRow ? ++rows : -1;
        made->returnRow = supplyRow ? -1 : ++rows;
        made->supplyData.flow = flow;
        made->supplyData.diametr = diameter;
        return made;
    }
    SectionLink* find(const std::string& a, const std::string& b, char32_t kind = model::kCommonPipe) {
        return CNetworkGraph::findLink(node(a, kind), node(b, kind)).link;
    }
    void consumer(const std::string& name, int level, char32_t kind = model::kCommonPipe) {
        node(name, kind)->nodeClass = model::RealConsumer;
        node(name, kind)->level = level;
    }
    int rows = 0;
};

struct FlowCase {
    const char* what;
    void (*build)(HandGraph&);
    std::map<std::string, int> order;                              // node → flow-order number (0 none)
    std::vector<std::tuple<std::string, std::string, int>> branch; // link → branch number
    std::map<int, std::string> consumers;                          // branch → consumer
};

// Numbers worked out by hand from the rules: a node is numbered after every
// node feeding it, nodes visited in key order; from the front of the queue the
// unnumbered downstream link of largest diameter continues the branch, and a
// node that already sends a numbered link raises the counter.
const FlowCase kFlowCases[] = {
    {"no flow with a supply row runs from end A to end B",
     [](HandGraph& g) { g.link("B", "A", 0); },
     {{"B", 1}, {"A", 2}},
     {{"B", "A", 1}},
     {}},
    {"no flow without a supply row feeds nothing",
     [](HandGraph& g) { g.link("B", "A", 0, 100, false); },
     {{"A", 1}, {"B", 2}},
     {{"B", "A", 0}},
     {}},
    {"a negative flow runs from end B to end A",
     [](HandGraph& g) { g.link("A", "B", -3); },
     {{"B", 1}, {"A", 2}},
     {{"A", "B", 1}},
     {}},
    {"a ring carrying flow and what lies below it get nothing",
     [](HandGraph& g) {
         g.link("S", "X", 1);
         g.link("X", "Y", 1);
         g.link("Y", "Z", 1);
         g.link("Z", "X", 1);
         g.link("Z", "W", 1);
     },
     {{"S", 1}, {"W", 0}, {"X", 0}, {"Y", 0}, {"Z", 0}},
     {{"S", "X", 0}, {"X", "Y", 0}, {"Y", "Z", 0}, {"Z", "X", 0}, {"Z", "W", 0}},
     {}},
    {"the larger diameter continues the branch, the smaller opens the next but one",
     [](HandGraph& g) {
         g.link("S", "A", 1, 300);
         g.link("A", "B", 1, 100);
         g.link("A", "C", 1, 200);
         g.consumer("B", 2);
         g.consumer("C", 1);
     },
     {{"S", 1}, {"A", 2}, {"B", 3}, {"C", 4}},
     {{"S", "A", 1}, {"A", "C", 1}, {"A", "B", 2}},
     {{1, "C"}, {2, "B"}}},
    {"without hop levels no branch has a consumer",
     [](HandGraph& g) {
         g.link("S", "A", 1, 300);
         g.link("A", "C", 1, 200);
         g.consumer("C", -1);
     },
     {{"S", 1}, {"A", 2}, {"C", 3}},
     {{"S", "A", 1}, {"A", "C", 1}},
     {}},
    {"two sources: the second tree's branch comes after the first tree's",
     [](HandGraph& g) {
         g.link("S", "A", 1);
         g.link("T", "D", 1);
     },
     // Queue S A T D: S-A 1; S raises to 2; T-D 2; T raises to 3.
     {{"A", 2}, {"D", 4}, {"S", 1}, {"T", 3}},
     {{"S", "A", 1}, {"T", "D", 2}},
     {}},
};

TEST(FlowBranchesTest, SmallNetworksGetTheHandWorkedNumbers) {
    for (const FlowCase& c : kFlowCases) {
        SCOPED_TRACE(c.what);
        HandGraph g;
        c.build(g);
        FlowBranches branches;
        branches.numberBranches(g.graph);
        for (const auto& [name, number] : c.order)
            EXPECT_EQ(branches.orderOf(g.node(name)), number) << name;
        for (const auto& [a, b, number] : c.branch)
            EXPECT_EQ(branches.branchOf(g.find(a, b)), number) << a << "-" << b;
        std::map<int, std::string> consumers;
        for (const auto& [branch, node] : branches.branchConsumers())
            consumers[branch] = node->key.uzel;
        EXPECT_EQ(consumers, c.consumers);
        // A second run on the same graph gives the same numbers.
        FlowBranches again;
        again.numberBranches(g.graph);
        for (const auto& [name, number] : c.order)
            EXPECT_EQ(again.orderOf(g.node(name)), number) << name;
        for (const auto& [a, b, number] : c.branch)
            EXPECT_EQ(again.branchOf(g.find(a, b)), number) << a << "-" << b;
    }
}

TEST(FlowBranchesTest, AReturnPipeLinkTakesTheConsumerOfItsTwinSupplyLink) {
    HandGraph g;
    g.link("S", "C", 2, 100, true, model::kSupplyPipe);
    g.link("S", "C", 0, 100, false, model::kReturnPipe);
    g.link("S", "K", 2, 100, true, model::kSupplyPipe);
    g.consumer("C", 1, model::kSupplyPipe);
    FlowBranches branches;
    branches.numberBranches(g.graph);
    SectionLink* back = g.find("S", "C", model::kReturnPipe);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(branches.branchOf(back), 0);
    const std::optional<model::NodeKey> consumer = branches.consumerOfLink(g.graph, back);
    ASSERT_TRUE(consumer);
    EXPECT_EQ(consumer->uzel, "C");
    EXPECT_EQ(consumer->kind, model::kSupplyPipe);
    // S-K's branch has no consumer.
    EXPECT_FALSE(branches.consumerOfLink(g.graph, g.find("S", "K", model::kSupplyPipe)));
}

TEST(FlowBranchesTest, AChainOfAHundredThousandNodesIsNumberedInOrder) {
    constexpr int n = 100000;
    HandGraph g;
    std::vector<std::string> names;
    // Key order runs against the flow: the visit starts at the far end and climbs the whole chain.
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%06d", n - i);
        names.emplace_back(name);
    }
    for (int i = 0; i + 1 < n; ++i)
        g.link(names[i], names[i + 1], 1);
    FlowBranches branches;
    branches.numberBranches(g.graph);
    for (int i : {0, 1, n / 2, n - 1})
        EXPECT_EQ(branches.orderOf(g.node(names[i])), i + 1) << i;
    int onBranchOne = 0;
    for (int i = 0; i + 1 < n; ++i)
        onBranchOne += branches.branchOf(g.find(names[i], names[i + 1])) == 1;
    EXPECT_EQ(onBranchOne, n - 1);
}

TEST(FlowBranchesTest, TheNearestNodeWithARowIsFoundByHopsThenKeyOrder) {
    // B - A - X - Y - Z, Y - D; rows at B and D, each two hops from X.
    HandGraph g;
    g.link("B", "A", 1);
    g.link("A", "X", 1);
    g.link("X", "Y", 1);
    g.link("Y", "Z", 1);
    g.link("Y", "D", 1);
    g.node("Q"); // alone
    g.node("B")->fixedHeadRow = 1;
    g.node("D")->fixedHeadRow = 2;
    const auto anchors = nearestNodesWithRow(g.graph);
    const std::map<std::string, std::string> expected{{"A", "B"}, {"B", "B"}, {"D", "D"},
                                                      {"X", "B"}, {"Y", "D"}, {"Z", "D"}};
    for (const auto& [name, anchor] : expected) {
        ASSERT_TRUE(anchors.contains(g.node(name))) << name;
        EXPECT_EQ(anchors.at(g.node(name))->key.uzel, anchor) << name;
    }
    EXPECT_FALSE(anchors.contains(g.node("Q")));
    // The graph's own marks are left as they were.
    EXPECT_EQ(g.node("X")->level, -1);
}

TEST(FlowBranchesTest, BuildingNamesAreFoundByTheExactKey) {
    ConsumerBuildings buildings{{model::makeNodeKey("1", "C", model::kCommonPipe), "Школа"}};
    EXPECT_EQ(buildingNameOfNode(buildings, model::makeNodeKey("1", "C", model::kCommonPipe)), "Школа");
    EXPECT_EQ(buildingNameOfNode(buildings, model::makeNodeKey("1", "C", model::kSupplyPipe)), "");
    EXPECT_EQ(buildingNameOfNode(buildings, model::makeNodeKey("1", "D", model::kCommonPipe)), "");
}

// The map: "Запорная_арматура" with every field, "Неподвижные_опоры" without
// kod2 and the consumer fields. The view's scheme "1": A (100,100) - B
// (300,100). The additional scheme "2": S (100,500) → P (300,500) → C
// (500,500), a real consumer in "Школа 5"; P → Q (300,700), a smaller pipe.
const std::vector<std::string> kAllFields{"kod1",    "uzel1",  "kod2",    "uzel2",        "kod_UT",
                                          "uzel_UT", "kod_PT", "uzel_PT", "name_building"};

gismap::testing::HandObject fitting(double x, double y, std::size_t fields) {
    return {{{x, y}}, std::vector<std::string>(fields, "было"), 0};
}

class ArmatureLinking : public ::testing::Test {
protected:
    void SetUp() override {
        own.addNode("Узел", "1", "A", " ", 100, 100);
        own.addNode("Узел", "1", "B", " ", 300, 100);
        own.addElement("Участок теплопровода", "1", "A", " ", "B", " ");
        extra.addNode("Узел", "2", "S", " ", 100, 500);
        extra.addNode("Узел", "2", "P", " ", 300, 500);
        extra.addNode("Узел", "2", "Q", " ", 300, 700);
        extra.addNode("Потребитель реальный", "2", "C", " ", 500, 500);
        extra.exec("UPDATE [Потребитель реальный] SET [name_building] = 'Школа 5' WHERE [uzel] = 'C'");
        extra.addElement("Участок теплопровода", "2", "S", " ", "P", " ", "", 10, 0.3);
        extra.addElement("Участок теплопровода", "2", "P", " ", "C", " ", "", 10, 0.2);
        extra.addElement("Участок теплопровода", "2", "P", " ", "Q", " ", "", 10, 0.1);
        ownModel.prompter = extraModel.prompter = &prompter;
        ownModel.schemeDb = &own.cursor();
        extraModel.schemeDb = &extra.cursor();
        ASSERT_TRUE(ownModel.LoadNetwork(nullptr));
        ASSERT_TRUE(extraModel.LoadNetwork(nullptr));
        for (auto& [key, node] : extraModel.graph->nodes())
            for (model::LinkRef ref : model::linksOf(&node))
                ref.link->supplyData.flow = 5;
        extraNode("S")->fixedHeadRow = 1;
        extraModel.graph->LabelLevels(extraNode("S"), nullptr); // C is reached: its branch has a consumer

        const std::vector<std::string> fewer{"uzel1", "uzel2", "kod_UT", "uzel_UT"};
        gismap::testing::loadHandMap(map, folder.path().toStdString(),
                                     {{"Запорная_арматура",
                                       1,
                                       "",
                                       kAllFields,
                                       "",
                                       {fitting(200, 100, 9),   // 1 on A-B of the view's scheme
                                        fitting(400, 503, 9),   // 2 on P-C
                                        fitting(303, 600, 9),   // 3 on P-Q: a branch without a consumer
                                        fitting(1000, 1000, 9), // 4 far from everything
                                        fitting(200, 500, 9)}}, // 5 on S-P, its record deleted below
                                      {"Неподвижные_опоры", 1, "", fewer, "", {fitting(450, 500, 4)}},
                                      {"Компенсаторы_на_трубах", 3, "", kAllFields, "", {}}});
        // Object 5's shape is read (and kept) before its record goes.
        ASSERT_TRUE(map.OpenLayer("Запорная_арматура"));
        dbaccess::MapShape shape;
        ASSERT_TRUE(map.GetObjectShape(5, shape));
        ASSERT_TRUE(map.OpenLayer("Неподвижные_опоры"));
        dao::Database db;
        db.open(mapPath());
        db.execute("DELETE FROM [Запорная_арматура] WHERE [ID] = 5");
    }
    ElementRecord* extraNode(const char* name) {
        return extraModel.graph->FindNode(model::makeNodeKey("2", name, model::kCommonPipe));
    }
    std::string mapPath() { return folder.path().toStdString() + "/map.mdb"; }
    ArmatureReport run() {
        ArmatureSource source;
        source.map = &map;
        source.model = &ownModel;
        source.additionalSchemes = {&extraModel};
        source.hitAt = [this](double x, double y) {
            model::CNetworkGraph* behind[] = {extraModel.graph};
            const view::ObjectHit hit = view::findObjectAt(ownModel.graph, behind, x, y, 8.0);
            return ArmatureHit{hit.node, hit.link};
        };
        return linkArmature(source);
    }
    // Each row of the layer as its fields joined by "|".
    std::vector<std::string> rows(const std::string& layer, const std::vector<std::string>& fields) {
        dao::Database db;
        db.open(mapPath());
        dao::Recordset rs(db);
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < fields.size(); ++i)
            sql += (i ? ", [" : "[") + fields[i] + "]";
        rs.open(sql + " FROM [" + layer + "] ORDER BY [ID]", dao::RecordsetType::Snapshot, dao::ReadOnly);
        std::vector<std::string> out;
        for (; !rs.isEOF(); rs.moveNext()) {
            std::string row;
            for (std::size_t i = 0; i < fields.size(); ++i)
                row += (i ? "|" : "") + (rs.value(static_cast<int>(i)).isNullish()
                                             ? std::string("<null>")
                                             : rs.value(static_cast<int>(i)).toText());
            out.push_back(row);
        }
        return out;
    }
    void blankFields() {
        dao::Database db;
        db.open(mapPath());
        db.execute(
            "UPDATE [Запорная_арматура] SET [kod1] = 'было', [uzel1] = 'было', [kod2] = 'было', [uzel2] "
            "= 'было', [kod_UT] = 'было', [uzel_UT] = 'было', [kod_PT] = 'было', [uzel_PT] = 'было', "
            "[name_building] = 'было'");
    }

    QTemporaryDir folder;
    gismap::CDigitalMap map;
    model::testing::SchemeFixture own;
    model::testing::SchemeFixture extra;
    model::testing::RecordingPrompter prompter;
    model::CSchemeModel ownModel;
    model::CSchemeModel extraModel;
};

TEST_F(ArmatureLinking, FittingsGetTheirSectionNodeAndConsumer) {
    const ArmatureReport report = run();
    ASSERT_TRUE(report.applies) << report.error;
    const std::vector<std::string> expected{
        // On the view's own scheme: the section's ends and end A as the node, no consumer.
        "1|A|1|B|1|A|было|было|было",
        // On P-C: the section, the consumer C with its building, the node S (the nearest with a row).
        "2|P|2|C|2|S|2|C|Школа 5",
        // On P-Q: that branch has no consumer.
        "2|P|2|Q|2|S|было|было|было",
        // Far from the network: left alone.
        "было|было|было|было|было|было|было|было|было"};
    EXPECT_EQ(rows("Запорная_арматура", kAllFields), expected);
    EXPECT_EQ(rows("Неподвижные_опоры", {"uzel1", "uzel2", "kod_UT", "uzel_UT"}),
              (std::vector<std::string>{"P|C|2|S"}));

    ASSERT_EQ(report.layers.size(), 2u); // the area layer is no fitting layer
    const ArmatureLayerOutcome& valves =
        report.layers[0].layer == "Запорная_арматура" ? report.layers[0] : report.layers[1];
    EXPECT_EQ(valves.objects, 5);
    EXPECT_EQ(valves.written, 3);
    EXPECT_EQ(valves.notPlaced, 1);
    EXPECT_EQ(valves.notFound, 1);
    EXPECT_EQ(report.missingLayers,
              (std::vector<std::string>{"Спускная_арматура (дренаж)", "Спускная_арматура (воздушник)",
                                        "Компенсаторы_на_трубах"}));
    EXPECT_NE(report.message().find("Нет точечного слоя \"Компенсаторы_на_трубах\""), std::string::npos);
    // The additional graph's hop levels are still there.
    EXPECT_EQ(extraNode("C")->level, 2);
}

TEST_F(ArmatureLinking, ASecondRunWritesWhatTheFirstWrote) {
    ASSERT_TRUE(run().applies);
    const std::vector<std::string> first = rows("Запорная_арматура", kAllFields);
    blankFields();
    ASSERT_TRUE(run().applies);
    EXPECT_EQ(rows("Запорная_арматура", kAllFields), first);
    EXPECT_EQ(first[1], "2|P|2|C|2|S|2|C|Школа 5");
}

TEST_F(ArmatureLinking, WithoutHopLevelsNoConsumerIsWritten) {
    extraModel.graph->ClearMarks();
    ASSERT_TRUE(run().applies);
    EXPECT_EQ(rows("Запорная_арматура", kAllFields)[1], "2|P|2|C|2|S|было|было|было");
}

TEST_F(ArmatureLinking, WithoutAClassifierNothingIsDone) {
    gismap::CDigitalMap empty;
    ArmatureSource source;
    source.map = &empty;
    source.model = &ownModel;
    source.hitAt = [](double, double) { return ArmatureHit{}; };
    const ArmatureReport report = linkArmature(source);
    EXPECT_FALSE(report.applies);
    EXPECT_FALSE(report.message().empty());
}

} // namespace
} // namespace pelta::operation
