#include <gtest/gtest.h>

#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "model/tests/writechecks.h"

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;
using Variant = dao::Variant;

// Code "1": A (0,0) ── B (30000,40000) ── НС (pump station, 100,100) with a
// pump unit and a node inside НС, and a given-head row of B. Code "": node E
// owning a node У1 whose kod_p is Null.
void fillScheme(SchemeFixture& f) {
    f.addNode("Узел", "1", "A", " ", 1, 1);
    f.exec("UPDATE [Узел] SET [x] = 0, [y] = 0");
    f.addNode("Узел", "1", "B", " ", 30000, 40000);
    f.addNode("Насосная станция", "1", "НС", " ", 100, 100);
    f.addElement("Участок теплопровода", "1", "A", " ", "B", " ", {}, 1.0, 0.1);
    f.addElement("Задвижка", "1", "B", " ", "НС", " ");
    f.addElement("Насосный агрегат", "1", "B", "П", "C", "П");
    f.exec("UPDATE [Насосный агрегат] SET [kod_p] = '1', [uzel_p] = 'НС', [pr_p] = ' '");
    f.addNode("Узел", "1", "C", "П", 5, 5, "1", "НС");
    f.exec("UPDATE [Узел] SET [pr_p] = ' ' WHERE [uzel_p] = 'НС'");
    f.exec("INSERT INTO [Узел с заданным напором] ([kod], [uzel]) VALUES ('1', 'B')");
}

using DeleteMoveTest = testing::EditingTest<fillScheme>;

TEST_F(DeleteMoveTest, DeletingAStationTakesItsInnerSchemeAlong) {
    ElementRecord* station = node("НС");
    ASSERT_TRUE(model.DeleteLink(CNetworkGraph::findLink(node("B"), station)));
    EXPECT_TRUE(f.column("Задвижка", "nomer").empty());
    ASSERT_TRUE(model.DeleteNode(station));
    EXPECT_EQ(node("НС"), nullptr);
    EXPECT_TRUE(f.column("Насосная станция", "nomer").empty());
    EXPECT_TRUE(f.column("Насосный агрегат", "nomer").empty());
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(model.changeKind, ChangeKind::DeleteNode);
}

TEST_F(DeleteMoveTest, ANodeWithoutACodeOwnsRowsWhoseOwnerCodeIsNull) {
    f.exec("INSERT INTO [Узел] ([kod], [uzel], [pr]) VALUES (NULL, 'E', ' ')");
    f.exec("INSERT INTO [Узел] ([kod], [uzel], [pr], [kod_p], [uzel_p], [pr_p]) VALUES "
           "('1', 'У1', ' ', NULL, 'E', ' ')");
    ASSERT_TRUE(model.DeleteSelected()); // nothing selected: nothing
    model.DeleteSecondGraph();
    ASSERT_TRUE(model.LoadNetwork(nullptr));
    ElementRecord* e = model.graph->FindNode(makeNodeKey("", "E", kCommonPipe));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(model.DeleteNode(e));
    EXPECT_TRUE(f.column("Узел", "uzel", "[uzel] IN ('E', 'У1')").empty());
}

TEST_F(DeleteMoveTest, DeletingFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        for (auto& [key, record] : m.graph->nodes())
            record.selected = key.uzel == "B" || key.uzel == "НС";
        return m.DeleteSelected();
    });
    // And done: B's given head, both lines and the station's rows go.
    for (auto& [key, record] : model.graph->nodes())
        record.selected = key.uzel == "B" || key.uzel == "НС";
    ASSERT_TRUE(model.DeleteSelected());
    EXPECT_TRUE(f.column("Узел с заданным напором", "nomer").empty());
    EXPECT_TRUE(f.column("Участок теплопровода", "nomer").empty());
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(model.graph->linkTotal(), 0u);
}

TEST_F(DeleteMoveTest, AConnectionNodeIsNotDeleted) {
    ElementRecord connection(makeNodeKey("1", "X", kSupplyPipe));
    connection.nodeClass = ConnectionNode;
    connection.supplyRow = 1;
    EXPECT_FALSE(model.DeleteNode(&connection));
}

TEST_F(DeleteMoveTest, LengthsFromTheDrawing) {
    LinkRef ab = CNetworkGraph::findLink(node("A"), node("B"));
    // Straight from (0,0) to (30000,40000): 500.0 m.
    EXPECT_DOUBLE_EQ(linkLengthFromCoords(ab, false), 500.0);
    ASSERT_TRUE(model.SetLengthFromCoords(ab, false));
    EXPECT_EQ(f.column("Участок теплопровода", "dlina"), (std::vector<std::string>{"500"}));
    // Through (30000,0): 300 + 400 m.
    dbaccess::MapShape bend;
    bend.AddPoint(30000, 0);
    ASSERT_TRUE(model.SetLinkCoord(ab, bend));
    EXPECT_EQ(model.changeKind, ChangeKind::ReplacePolyline);
    EXPECT_EQ(f.column("Участок теплопровода", "coord"), (std::vector<std::string>{"30000 0 "}));
    EXPECT_DOUBLE_EQ(linkLengthFromCoords(ab, false), 700.0);
    // Walked from B, the same.
    EXPECT_DOUBLE_EQ(linkLengthFromCoords(CNetworkGraph::findLink(node("B"), node("A")), false), 700.0);
}

TEST_F(DeleteMoveTest, MovingReversingAndJoiningPipes) {
    ASSERT_TRUE(model.SaveNodeRows(node("A"), {70, 80, 0}));
    EXPECT_EQ(f.column("Узел", "x", "[uzel] = 'A'"), (std::vector<std::string>{"70"}));
    EXPECT_EQ(node("A")->position.x, 70.0);

    LinkRef ab = CNetworkGraph::findLink(node("A"), node("B"));
    dbaccess::MapShape bend;
    bend.AddPoint(1, 2);
    bend.AddPoint(3, 4);
    ASSERT_TRUE(model.SetLinkCoord(ab, bend));
    ASSERT_TRUE(model.ReverseLinkRows(ab));
    EXPECT_EQ(f.column("Участок теплопровода", "uzel1"), (std::vector<std::string>{"B"}));
    EXPECT_EQ(f.column("Участок теплопровода", "uzel2"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(f.column("Участок теплопровода", "coord"), (std::vector<std::string>{"3 4 1 2 "}));

    ASSERT_TRUE(model.SplitLinkCommonRow(ab.link));
    ASSERT_TRUE(model.MakeLinkCommon(ab.link));
    EXPECT_EQ(f.column("Участок теплопровода", "pr1"), (std::vector<std::string>{" "}));
    EXPECT_EQ(ab.link->supplyRow, ab.link->returnRow);
    ASSERT_TRUE(model.MakeLinkCommon(ab.link)); // already common: the row stays
    EXPECT_EQ(f.column("Участок теплопровода", "nomer").size(), 1u);
}

TEST_F(DeleteMoveTest, MovingFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        return m.SaveNodeRows(m.graph->FindNode(makeNodeKey("1", "A", kCommonPipe)), {70, 80, 0});
    });
}

TEST_F(DeleteMoveTest, SelectingInsideAnArea) {
    dbaccess::MapShape area;
    area.kind = dbaccess::MapShape::Area;
    for (const auto& [x, y] :
         {std::pair{-10.0, -10.0}, {40000.0, -10.0}, {40000.0, 50000.0}, {-10.0, 50000.0}})
        area.AddPoint(x, y);
    EXPECT_FALSE(model.AnyNodeSelected());
    ASSERT_TRUE(model.SelectInsideShape(area));
    EXPECT_TRUE(node("A")->selected && node("B")->selected && node("НС")->selected);
    EXPECT_TRUE(CNetworkGraph::findLink(node("A"), node("B")).link->selected);
    EXPECT_TRUE(model.AnyNodeSelected());
}

TEST_F(DeleteMoveTest, TextsAreAddedOncePerPositionAndDeleted) {
    ASSERT_TRUE(model.AddText({100, 200, 0}, "Котельная"));
    ASSERT_TRUE(model.AddText({100, 200, 0}, "Другой"));
    EXPECT_EQ(f.column("Текст", "x"), (std::vector<std::string>{"100", "100"}));
    ASSERT_EQ(model.texts.size(), 1u);
    const SchemeText& entry = *model.texts.begin();
    EXPECT_EQ(entry.text, "Котельная");
    ASSERT_TRUE(model.DeleteText(entry));
    EXPECT_TRUE(model.texts.empty());
    EXPECT_EQ(f.column("Текст", "nomer").size(), 1u);
}

} // namespace
} // namespace pelta::model
