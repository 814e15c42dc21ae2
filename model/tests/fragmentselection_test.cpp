#include <gtest/gtest.h>

#include <set>

#include "model/fragmentselection.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;
using Variant = dao::Variant;

TEST(TableNameOfKindTest, EveryEngineKindNamesItsTableAndOutsideIsEmpty) {
    const struct {
        int kind;
        const char* table;
    } cases[] = {{0, "Расчетные температуры"},
                 {3, "Задвижка"},
                 {19, "Потребитель реальный"},
                 {36, "Узел присоединения"},
                 {38, "Участок теплопровода"},
                 {51, "ANY_OUT"},
                 {99, "29_Коэфф часовой неравномерности нагрузки ГВ  СП 41 101 95"},
                 {109, "45_Коэффициент начала кавитации"},
                 {110, ""},
                 {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(tableNameOfKind(c.kind), c.table) << c.kind;
}

// Code "1":
//   A ── B ─[gate valve, closed]─ C ─[pipe, supply closed]─ D ── П1 (real consumer) ── G
//        B ── НС (pump station) ── E ─[pipe П/П, return closed]─ H
// Inside НС: connection nodes B, E and Z (supply side) and a pump unit B ── E.
// Inside П1: a pipe У1 ── У2, which must be ignored.
class FragmentSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"A", "B", "C", "D", "E", "G"})
            f.addNode("Узел", "1", name, " ", 1, 1);
        f.addNode("Узел", "1", "H", "П", 2, 2);
        f.addNode("Насосная станция", "1", "НС", " ", 3, 3);
        f.addNode("Потребитель реальный", "1", "П1", " ", 4, 4);
        for (const char* name : {"B", "E", "Z"})
            f.addNode("Узел присоединения", "1", name, "П", 5, 5, "1", "НС");
        f.exec("UPDATE [Узел присоединения] SET [pr_p] = ' '");
        f.addElement("Участок теплопровода", "1", "A", " ", "B", " ");
        valve = f.addElement("Задвижка", "1", "B", " ", "C", " ");
        f.exec("UPDATE [Задвижка] SET [sost] = '*'");
        const int cd = f.addElement("Участок теплопровода", "1", "C", " ", "D", " ");
        f.exec("UPDATE [Участок теплопровода] SET [key_ut_p] = '*' WHERE [nomer] = ?", {Variant(cd)});
        f.addElement("Участок теплопровода", "1", "D", " ", "П1", " ");
        f.addElement("Участок теплопровода", "1", "П1", " ", "G", " ");
        f.addElement("Участок теплопровода", "1", "B", " ", "НС", " ");
        f.addElement("Участок теплопровода", "1", "НС", " ", "E", " ");
        const int eh = f.addElement("Участок теплопровода", "1", "E", "П", "H", "П");
        f.exec("UPDATE [Участок теплопровода] SET [key_ut_o] = '*' WHERE [nomer] = ?", {Variant(eh)});
        f.addElement("Насосный агрегат", "1", "B", "П", "E", "П");
        f.exec("UPDATE [Насосный агрегат] SET [kod_p] = '1', [uzel_p] = 'НС', [pr_p] = ' '");
        const int inner = f.addElement("Участок теплопровода", "1", "У1", " ", "У2", " ");
        f.exec("UPDATE [Участок теплопровода] SET [kod_p] = '1', [uzel_p] = 'П1', [pr_p] = ' ' WHERE [nomer] "
               "= ?",
               {Variant(inner)});
        model.schemeDb = &f.cursor();
        model.prompter = &prompter;
        ASSERT_TRUE(model.LoadNetwork(nullptr));
    }
    ElementRecord* node(const std::string& uzel, char32_t pipe = kCommonPipe) {
        return model.graph->FindNode(makeNodeKey("1", uzel, pipe));
    }
    std::set<std::string> selectedNames() {
        std::set<std::string> names;
        for (const auto& [key, record] : model.graph->nodes())
            if (record.selected)
                names.insert(key.uzel);
        return names;
    }
    SchemeFixture f;
    RecordingPrompter prompter;
    CSchemeModel model;
    int valve = 0;
};

TEST_F(FragmentSelectionTest, NodeStartsSelectOnTheSupplyPipeUpToClosedElements) {
    using Names = std::set<std::string>;
    const struct {
        const char* start;
        Names expected;
    } cases[] = {
        // The closed valve splits B from C; the station is selected as one,
        // reached through its connection nodes and its inner pump unit.
        {"A", Names{"A", "B", "НС", "E"}},
        // C's supply is cut on both sides (only its return reaches D).
        {"C", Names{"C"}},
        // The consumer passes supply on to G; its inner pipe adds nothing.
        {"D", Names{"D", "П1", "G"}},
    };
    for (const auto& c : cases) {
        model.graph->ClearMarks();
        ASSERT_NE(node(c.start), nullptr) << c.start;
        EXPECT_EQ(selectConnectedFragment(f.cursor(), *model.graph, node(c.start), {}), 0);
        EXPECT_EQ(selectedNames(), c.expected) << c.start;
    }
    // H hangs on a pipe whose return is closed: its two sides are given, so it is left out.
    model.graph->ClearMarks();
    selectConnectedFragment(f.cursor(), *model.graph, node("H", kSupplyPipe), {});
    EXPECT_EQ(selectedNames(), Names{"H"});
}

TEST_F(FragmentSelectionTest, LinksBetweenSelectedNodesAreSelected) {
    selectConnectedFragment(f.cursor(), *model.graph, node("A"), {});
    EXPECT_TRUE(CNetworkGraph::findLink(node("A"), node("B")).link->selected);
    EXPECT_TRUE(CNetworkGraph::findLink(node("B"), node("НС")).link->selected);
    EXPECT_TRUE(CNetworkGraph::findLink(node("НС"), node("E")).link->selected);
    EXPECT_FALSE(CNetworkGraph::findLink(node("B"), node("C")).link->selected);
}

TEST_F(FragmentSelectionTest, ALinkStartsFromTheEndItsReferenceBelongsTo) {
    // From the station's end the start is its connection node named after B.
    LinkRef fromStation = CNetworkGraph::findLink(node("НС"), node("B"));
    ASSERT_TRUE(fromStation);
    ASSERT_EQ(fromStation.node(), node("НС"));
    selectConnectedFragment(f.cursor(), *model.graph, nullptr, fromStation);
    EXPECT_EQ(selectedNames(), (std::set<std::string>{"A", "B", "НС", "E"}));

    model.graph->ClearMarks();
    LinkRef fromC = CNetworkGraph::findLink(node("C"), node("D"));
    selectConnectedFragment(f.cursor(), *model.graph, nullptr, fromC);
    EXPECT_EQ(selectedNames(), (std::set<std::string>{"C"}));
}

TEST_F(FragmentSelectionTest, OpeningTheValveJoinsBothSidesAndAMissingStartSelectsNothing) {
    f.exec("UPDATE [Задвижка] SET [sost] = ' ' WHERE [nomer] = ?", {Variant(valve)});
    selectConnectedFragment(f.cursor(), *model.graph, node("A"), {});
    EXPECT_EQ(selectedNames(), (std::set<std::string>{"A", "B", "C", "НС", "E"}));

    model.graph->ClearMarks();
    ElementRecord stranger(makeNodeKey("7", "X", kCommonPipe));
    selectConnectedFragment(f.cursor(), *model.graph, &stranger, {});
    EXPECT_TRUE(selectedNames().empty());
}

} // namespace
} // namespace pelta::model
