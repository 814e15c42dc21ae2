/*
 * Tests how the scheme model deletes, moves, reverses, merges, selects and transforms what is
 * already stored. One fixture starts with the pipe A to B as a single common row, the other with
 * separate supply and return rows. Tests edit through the model and check two sides, the table
 * rows and the in-memory graph, because some operations change just one of them:
 * TransformCoordinates works in memory, ShiftScheme on the tables. After rows are inserted by
 * plain SQL or by the fixture, the graph must be dropped and loaded again before the model can see
 * them.
 */
#include <gtest/gtest.h>

#include <cstdio>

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
    // Without a WHERE clause this must come before B is added, or B would be moved to the origin
    // too.
    f.exec("UPDATE [Узел] SET [x] = 0, [y] = 0");
    f.addNode("Узел", "1", "B", " ", 30000, 40000);
    f.addNode("Насосная станция", "1", "НС", " ", 100, 100);
    f.addElement("Участок теплопровода", "1", "A", " ", "B", " ", {}, 1.0, 0.1);
    f.addElement("Задвижка", "1", "B", " ", "НС", " ");
    // The unit's first end bears the name of the station's neighbour B, and its second end is C,
    // the node inside НС added below.
    f.addElement("Насосный агрегат", "1", "B", "П", "C", "П");
    f.exec("UPDATE [Насосный агрегат] SET [kod_p] = '1', [uzel_p] = 'НС', [pr_p] = ' '");
    f.addNode("Узел", "1", "C", "П", 5, 5, "1", "НС");
    // Completes C's owner key with the pipe mark, so that code, name and pipe together name НС.
    f.exec("UPDATE [Узел] SET [pr_p] = ' ' WHERE [uzel_p] = 'НС'");
    f.exec("INSERT INTO [Узел с заданным напором] ([kod], [uzel]) VALUES ('1', 'B')");
}

using DeleteMoveTest = testing::EditingTest<fillScheme>;

// The same with the pipe A ── B in a supply and a return row.
void fillSeparated(SchemeFixture& f) {
    fillScheme(f);
    // Turns the one existing pipe row into the supply row. It must run before the return row is
    // added, since without a condition it would mark that row П as well.
    f.exec("UPDATE [Участок теплопровода] SET [pr1] = 'П', [pr2] = 'П'");
    f.addElement("Участок теплопровода", "1", "A", "О", "B", "О", {}, 1.0, 0.1);
}

using SeparatedPipesTest = testing::EditingTest<fillSeparated>;

// x' = -2y + 100, y' = 2x + 200 (a quarter turn, twice the size, moved),
// given by where three points go.
constexpr CoordinatePairs kTurn{
    {{{0, 0, 0}, {100, 200, 0}}, {{1, 0, 0}, {100, 202, 0}}, {{0, 1, 0}, {98, 200, 0}}}};
// The transform behind kTurn, written out by hand, so that expected positions do not come from the
// fitting code under test.
dbaccess::MapPoint turned(double x, double y) {
    return {-2.0 * y + 100.0, 2.0 * x + 200.0, 0.0};
}

TEST_F(DeleteMoveTest, DeletingAStationTakesItsInnerSchemeAlong) {
    ElementRecord* station = node("НС");
    // The valve between B and the station goes first, as a separate deletion with its own check.
    // DeleteNode then has the station and its inner rows left to remove.
    ASSERT_TRUE(model.DeleteLink(CNetworkGraph::findLink(node("B"), station)));
    EXPECT_TRUE(f.column("Задвижка", "nomer").empty());
    ASSERT_TRUE(model.DeleteNode(station));
    EXPECT_EQ(node("НС"), nullptr);
    EXPECT_TRUE(f.column("Насосная станция", "nomer").empty());
    EXPECT_TRUE(f.column("Насосный агрегат", "nomer").empty());
    // C is missing from the list because it lay inside НС. A and B share its table but have no
    // owner, so they stay.
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(model.changeKind, ChangeKind::DeleteNode);
}

TEST_F(DeleteMoveTest, WhatANodeOwnsGoesAndTheNodeStays) {
    // Removes the pump unit and node C, which name НС as their owner, and leaves the station's own
    // row and record alone.
    ASSERT_TRUE(model.DeleteConnectedObjects(node("НС")));
    EXPECT_TRUE(f.column("Насосный агрегат", "nomer").empty());
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(f.column("Насосная станция", "uzel"), (std::vector<std::string>{"НС"}));
    EXPECT_NE(node("НС"), nullptr);
}

TEST_F(DeleteMoveTest, DeletingWhatANodeOwnsFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        return m.DeleteConnectedObjects(m.graph->FindNode(makeNodeKey("1", "НС", kCommonPipe)));
    });
}

TEST_F(DeleteMoveTest, ANodeWithoutACodeOwnsRowsWhoseOwnerCodeIsNull) {
    f.exec("INSERT INTO [Узел] ([kod], [uzel], [pr]) VALUES (NULL, 'E', ' ')");
    f.exec("INSERT INTO [Узел] ([kod], [uzel], [pr], [kod_p], [uzel_p], [pr_p]) VALUES "
           "('1', 'У1', ' ', NULL, 'E', ' ')");
    // An empty selection counts as success, so a caller need not check for one first.
    ASSERT_TRUE(model.DeleteSelected()); // nothing selected: nothing
    // The two rows above were inserted by plain SQL and the graph does not know them. The old
    // graph is dropped and the network read again, so that E can be found.
    model.DeleteSecondGraph();
    ASSERT_TRUE(model.LoadNetwork(nullptr));
    // The Null code of the row appears as an empty string in the node key. In SQL a comparison
    // with '' does not match Null, so finding У1 by its owner takes a separate test for Null.
    ElementRecord* e = model.graph->FindNode(makeNodeKey("", "E", kCommonPipe));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(model.DeleteNode(e));
    EXPECT_TRUE(f.column("Узел", "uzel", "[uzel] IN ('E', 'У1')").empty());
}

TEST_F(DeleteMoveTest, DeletingFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        // The marks are set inside the lambda because they belong to the records of the model
        // passed in.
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
    // B is an end of both lines, so deleting it leaves the graph without links. C went with its
    // station, which is why A alone remained in the node table.
    EXPECT_EQ(model.graph->linkTotal(), 0u);
}

TEST_F(DeleteMoveTest, AConnectionNodeIsNotDeleted) {
    ElementRecord connection(makeNodeKey("1", "X", kSupplyPipe));
    connection.nodeClass = ConnectionNode;
    // The record is given a row number so that the refusal comes from its class and not from a
    // missing row.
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
    // The bend turns the line into two legs of 30000 and 40000 units. The drawn points now count,
    // so the length becomes 700.
    ASSERT_TRUE(model.SetLinkCoord(ab, bend));
    EXPECT_EQ(model.changeKind, ChangeKind::ReplacePolyline);
    // Points are stored as "x y " one after another, with a blank after the last number too.
    EXPECT_EQ(f.column("Участок теплопровода", "coord"), (std::vector<std::string>{"30000 0 "}));
    EXPECT_DOUBLE_EQ(linkLengthFromCoords(ab, false), 700.0);
    // Walked from B, the same.
    EXPECT_DOUBLE_EQ(linkLengthFromCoords(CNetworkGraph::findLink(node("B"), node("A")), false), 700.0);
}

TEST_F(DeleteMoveTest, MovingReversingAndJoiningPipes) {
    ASSERT_TRUE(model.SaveNodeRows(node("A"), {70, 80, 0}));
    EXPECT_EQ(f.column("Узел", "x", "[uzel] = 'A'"), (std::vector<std::string>{"70"}));
    // The move has to reach the graph record as well as the row, or the drawing and the tables
    // would disagree.
    EXPECT_EQ(node("A")->position.x, 70.0);

    LinkRef ab = CNetworkGraph::findLink(node("A"), node("B"));
    dbaccess::MapShape bend;
    // Two different points are needed here, since with a single one a reversal of their order
    // would not show.
    bend.AddPoint(1, 2);
    bend.AddPoint(3, 4);
    ASSERT_TRUE(model.SetLinkCoord(ab, bend));
    // Swapping the ends alone would draw the line wrongly, so the points are turned round with
    // them: "1 2 3 4" becomes "3 4 1 2".
    ASSERT_TRUE(model.ReverseLinkRows(ab));
    EXPECT_EQ(f.column("Участок теплопровода", "uzel1"), (std::vector<std::string>{"B"}));
    EXPECT_EQ(f.column("Участок теплопровода", "uzel2"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(f.column("Участок теплопровода", "coord"), (std::vector<std::string>{"3 4 1 2 "}));

    // Splitting and then merging must lead back to the start: one row, marked common, whose number
    // is in both row fields.
    ASSERT_TRUE(model.SplitLinkCommonRow(ab.link));
    ASSERT_TRUE(model.MakeLinkCommon(ab.link));
    EXPECT_EQ(f.column("Участок теплопровода", "pr1"), (std::vector<std::string>{" "}));
    EXPECT_EQ(ab.link->supplyRow, ab.link->returnRow);
    ASSERT_TRUE(model.MakeLinkCommon(ab.link)); // already common: the row stays
    EXPECT_EQ(f.column("Участок теплопровода", "nomer").size(), 1u);
}

TEST_F(DeleteMoveTest, ALineWithAReturnRowOnlyKeepsItWhenMadeCommon) {
    f.addNode("Узел", "1", "R", "О", 500, 500);
    const int returnRow = f.addElement("Участок теплопровода", "1", "B", "О", "R", "О", {}, 2.0, 0.1);
    // The new line was added straight to the table, so the network is read again to get its link
    // into the graph.
    model.DeleteSecondGraph();
    ASSERT_TRUE(model.LoadNetwork(nullptr));
    SectionLink* br = CNetworkGraph::findLink(node("B"), node("R", kReturnPipe)).link;
    ASSERT_EQ(br->supplyRow, -1);
    ASSERT_TRUE(model.MakeLinkCommon(br));
    // There is no supply row to keep, so the return row itself becomes the common one: same
    // number, mark changed from О to a blank.
    EXPECT_EQ(f.column("Участок теплопровода", "pr1", "[nomer] = ?", {Variant(returnRow)}),
              (std::vector<std::string>{" "}));
    EXPECT_EQ(br->supplyRow, returnRow);
    EXPECT_EQ(br->returnRow, returnRow);
}

TEST_F(SeparatedPipesTest, MakingALineCommonKeepsItsSupplyRow) {
    SectionLink* ab = CNetworkGraph::findLink(node("A"), node("B")).link;
    const std::int32_t supply = ab->supplyRow, ret = ab->returnRow;
    // The fixture must really give two rows, or the merge below would have nothing to remove.
    ASSERT_NE(supply, ret);
    // Through the cached columns the record is left to the caller.
    ASSERT_TRUE(model.MakeLinkCommonCached(ab));
    EXPECT_EQ(f.column("Участок теплопровода", "nomer", "[uzel1] = 'A'"),
              (std::vector<std::string>{std::to_string(supply)}));
    EXPECT_EQ(f.column("Участок теплопровода", "pr2", "[uzel1] = 'A'"), (std::vector<std::string>{" "}));
    // The return row is gone from the table, but the record still holds its number. A caller of
    // the cached variant has to set returnRow itself before using it again.
    EXPECT_EQ(ab->returnRow, ret);
}

TEST_F(SeparatedPipesTest, MakingALineCommonFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        return m.MakeLinkCommon(CNetworkGraph::findLink(m.graph->FindNode(makeNodeKey("1", "A", kCommonPipe)),
                                                        m.graph->FindNode(makeNodeKey("1", "B", kCommonPipe)))
                                    .link);
    });
    SectionLink* ab = CNetworkGraph::findLink(node("A"), node("B")).link;
    ASSERT_TRUE(model.MakeLinkCommon(ab));
    // Unlike the cached variant, this one updates the link record too, so both fields name the row
    // that is left.
    EXPECT_EQ(ab->supplyRow, ab->returnRow);
    EXPECT_EQ(f.column("Участок теплопровода", "nomer", "[uzel1] = 'A'").size(), 1u);
}

TEST_F(DeleteMoveTest, TransformingCoordinatesMovesTheShownGraphOnly) {
    dbaccess::MapShape bend;
    bend.AddPoint(1000, 2000);
    bend.AddPoint(3000, 4000);
    // Each line gets drawn points: this one starts at B, which will move, and the other at A,
    // which will not. The two cases are told apart below.
    ASSERT_TRUE(model.SetLinkCoord(CNetworkGraph::findLink(node("B"), node("НС")), bend));
    dbaccess::MapShape atA;
    atA.AddPoint(10, 10);
    ASSERT_TRUE(model.SetLinkCoord(CNetworkGraph::findLink(node("A"), node("B")), atA));
    ASSERT_TRUE(model.AddText({10, 20, 0}, "Метка"));
    // Taken after the set-up writes, so a later difference could come only from the transforms.
    const std::string stored = f.dump();

    // Pairs that leave every point where it is change nothing.
    const std::string graphBefore = testing::graphDump(*model.graph);
    const CoordinatePairs identity{{{{0, 0, 0}, {0, 0, 0}}, {{5, 0, 0}, {5, 0, 0}}, {{0, 5, 0}, {0, 5, 0}}}};
    ASSERT_TRUE(model.TransformCoordinates(identity));
    // The comparison is exact: pairs that map points to themselves must not bring in even a
    // rounding error.
    EXPECT_EQ(testing::graphDump(*model.graph), graphBefore);
    EXPECT_EQ(node("B")->position.x, 30000.0);

    ASSERT_TRUE(model.TransformCoordinates(kTurn));
    // The fitted transform is exact to rounding.
    auto expectAt = [](const dbaccess::MapPoint& actual, const dbaccess::MapPoint& expected) {
        EXPECT_NEAR(actual.x, expected.x, 1e-6);
        EXPECT_NEAR(actual.y, expected.y, 1e-6);
    };
    expectAt(node("B")->position, turned(30000, 40000)); // (-79900, 60200)
    expectAt(node("НС")->position, turned(100, 100));    // (-100, 400)
    // A position with x = 0 is passed over. Transformed like the others, A would land at (100,
    // 200).
    EXPECT_EQ(node("A")->position.x, 0.0);               // at x = 0: not moved
    // The points of a line that starts at a moved node move; A's line keeps its own.
    const auto& valvePoints = CNetworkGraph::findLink(node("B"), node("НС")).link->shape.points;
    ASSERT_EQ(valvePoints.size(), 2u);
    expectAt(valvePoints[1], turned(3000, 4000)); // (-7900, 6200)
    // The line follows the node it starts from. Had this point been transformed, its x would be -2
    // * 10 + 100 = 80.
    EXPECT_EQ(CNetworkGraph::findLink(node("A"), node("B")).link->shape.points[0].x, 10.0);
    ASSERT_EQ(model.texts.size(), 1u);
    expectAt({model.texts.begin()->x, model.texts.begin()->y, 0}, turned(10, 20)); // (60, 220)
    EXPECT_EQ(f.dump(), stored);                                                   // in memory only

    // Three points on one line fit no transform.
    const std::string moved = testing::graphDump(*model.graph);
    // These pairs agree with a plain shift by (1, 1), but points on one line say nothing about the
    // direction across it, so the six coefficients have no single solution.
    const CoordinatePairs collinear{{{{0, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {2, 2, 0}}, {{2, 2, 0}, {3, 3, 0}}}};
    EXPECT_FALSE(model.TransformCoordinates(collinear));
    EXPECT_EQ(testing::graphDump(*model.graph), moved);
    // The refusal is also reported to the user, not just returned.
    EXPECT_FALSE(prompter.messages.empty());
}

TEST_F(DeleteMoveTest, ThreePointPairsFitTheAffineTransformExactly) {
    // (0,0), (1,0), (0,1) → (10,20), (12,20), (10,23): X = 2x + 10, Y = 3y + 20 by hand.
    node("B")->position = {1, 1, 0};
    const CoordinatePairs pairs{
        {{{0, 0, 0}, {10, 20, 0}}, {{1, 0, 0}, {12, 20, 0}}, {{0, 1, 0}, {10, 23, 0}}}};
    ASSERT_TRUE(model.TransformCoordinates(pairs));
    // B stands at (1, 1), so x = 2 * 1 + 10 = 12 and y = 3 * 1 + 20 = 23.
    EXPECT_NEAR(node("B")->position.x, 12.0, 1e-9);
    EXPECT_NEAR(node("B")->position.y, 23.0, 1e-9);
}

TEST_F(DeleteMoveTest, ShiftingTheSchemeMovesTheStoredNetworkButNotInnerSchemes) {
    dbaccess::MapShape bend;
    bend.AddPoint(1000, 2000);
    ASSERT_TRUE(model.SetLinkCoord(CNetworkGraph::findLink(node("A"), node("B")), bend));
    ASSERT_TRUE(model.AddText({10, 20, 0}, "Метка"));
    // The pump unit lies inside НС, so its point shows whether the lines of inner schemes are left
    // alone.
    f.exec("UPDATE [Насосный агрегат] SET [coord] = '7 7 '");
    const std::string graphBefore = testing::graphDump(*model.graph);
    ASSERT_TRUE(model.ShiftScheme(kTurn)) << model.lastError;
    // Stored values to rounding of the fitted transform.
    auto expectAt = [&](const std::string& table, const std::string& where,
                        const dbaccess::MapPoint& expected) {
        EXPECT_NEAR(std::stod(f.column(table, "x", where).at(0)), expected.x, 1e-6) << table << " " << where;
        EXPECT_NEAR(std::stod(f.column(table, "y", where).at(0)), expected.y, 1e-6) << table << " " << where;
    };
    // By the formula B goes to (-79900, 60200). Values come back as text, hence the conversion
    // before comparing.
    expectAt("Узел", "[uzel] = 'B'", turned(30000, 40000));
    expectAt("Насосная станция", "[uzel] = 'НС'", turned(100, 100));
    expectAt("Узел", "[uzel] = 'A'", {0, 0, 0}); // at the origin: not moved
    // C's coordinates belong to the station's own inner drawing, so moving the outer scheme must
    // not touch them.
    expectAt("Узел", "[uzel] = 'C'", {5, 5, 0}); // inside НС
    expectAt("Текст", "[nomer] > 0", turned(10, 20));
    double x = 0, y = 0;
    // This line starts at A, which stays put, and yet its stored point moves. TransformCoordinates
    // differs here, since it leaves the points of such a line as they are.
    ASSERT_EQ(std::sscanf(f.column("Участок теплопровода", "coord").at(0).c_str(), "%lf %lf", &x, &y), 2);
    EXPECT_NEAR(x, turned(1000, 2000).x, 1e-6); // -3900
    EXPECT_NEAR(y, turned(1000, 2000).y, 1e-6); // 2200
    EXPECT_EQ(f.column("Насосный агрегат", "coord"), (std::vector<std::string>{"7 7 "}));
    EXPECT_EQ(testing::graphDump(*model.graph), graphBefore); // the caller reads the network again
}

TEST_F(DeleteMoveTest, ShiftingFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) { return m.ShiftScheme(kTurn); });
}

TEST_F(DeleteMoveTest, MovingFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        return m.SaveNodeRows(m.graph->FindNode(makeNodeKey("1", "A", kCommonPipe)), {70, 80, 0});
    });
}

// Both ends of a line move in one write: a failure on the second end keeps the first.
TEST_F(DeleteMoveTest, MovingTwoNodesFailingLeavesRowsAndGraph) {
    // The nodes are looked up inside the lambda, in the graph of the model passed in, so no
    // pointer from another graph is used.
    expectAtomic([](CSchemeModel& m) {
        return m.SaveNodesRows({{m.graph->FindNode(makeNodeKey("1", "A", kCommonPipe)), {70, 80, 0}},
                                {m.graph->FindNode(makeNodeKey("1", "B", kCommonPipe)), {90, 10, 0}}});
    });
    ASSERT_TRUE(model.SaveNodesRows({{node("A"), {70, 80, 0}}, {node("B"), {90, 10, 0}}}));
    // One coordinate of each node is checked, x of the first and y of the second, to show that
    // both entries of the list were written.
    EXPECT_EQ(f.column("Узел", "x", "[uzel] = 'A'"), (std::vector<std::string>{"70"}));
    EXPECT_EQ(f.column("Узел", "y", "[uzel] = 'B'"), (std::vector<std::string>{"10"}));
    EXPECT_EQ(node("B")->position.x, 90.0);
}

// A node and the drawn points of the line it starts go in one write.
TEST_F(DeleteMoveTest, MovingANodeWithItsLineFailingLeavesRowsAndGraph) {
    // The same edit is used for the failing runs and for the final successful one, so both test
    // exactly the same write.
    const auto moveWithLine = [](CSchemeModel& m) {
        ElementRecord* a = m.graph->FindNode(makeNodeKey("1", "A", kCommonPipe));
        ElementRecord* b = m.graph->FindNode(makeNodeKey("1", "B", kCommonPipe));
        dbaccess::MapShape bend;
        bend.AddPoint(15000, 5000);
        // The second list pairs links with their new points. The link is taken from A, so that the
        // points run from A to B.
        return m.SaveNodesRows({{a, {70, 80, 0}}}, {{CNetworkGraph::findLink(a, b), bend}});
    };
    expectAtomic(moveWithLine);
    ASSERT_TRUE(moveWithLine(model));
    EXPECT_EQ(f.column("Узел", "x", "[uzel] = 'A'"), (std::vector<std::string>{"70"}));
    EXPECT_EQ(f.column("Участок теплопровода", "coord"), (std::vector<std::string>{"15000 5000 "}));
    const SectionLink* ab = CNetworkGraph::findLink(node("A"), node("B")).link;
    // The shape in the graph is replaced, not extended: it holds exactly the one new point.
    ASSERT_EQ(ab->shape.points.size(), 1u);
    EXPECT_EQ(ab->shape.points[0].x, 15000.0);
}

TEST_F(DeleteMoveTest, SelectingInsideAnArea) {
    dbaccess::MapShape area;
    area.kind = dbaccess::MapShape::Area;
    // The box begins at -10 so that A at (0,0) lies clearly inside and not on the border. The far
    // corner (40000, 50000) takes in B at (30000, 40000).
    for (const auto& [x, y] :
         {std::pair{-10.0, -10.0}, {40000.0, -10.0}, {40000.0, 50000.0}, {-10.0, 50000.0}})
        area.AddPoint(x, y);
    EXPECT_FALSE(model.AnyNodeSelected());
    ASSERT_TRUE(model.SelectInsideShape(area));
    EXPECT_TRUE(node("A")->selected && node("B")->selected && node("НС")->selected);
    // Both ends of the line are inside the area, and the line is selected along with them.
    EXPECT_TRUE(CNetworkGraph::findLink(node("A"), node("B")).link->selected);
    EXPECT_TRUE(model.AnyNodeSelected());
}

TEST_F(DeleteMoveTest, TextsAreAddedOncePerPositionAndDeleted) {
    ASSERT_TRUE(model.AddText({100, 200, 0}, "Котельная"));
    ASSERT_TRUE(model.AddText({100, 200, 0}, "Другой"));
    // Both calls write a row, although the position is the same.
    EXPECT_EQ(f.column("Текст", "x"), (std::vector<std::string>{"100", "100"}));
    // In memory a position holds one text, and the first one stays: the second call succeeds
    // without replacing "Котельная".
    ASSERT_EQ(model.texts.size(), 1u);
    // The reference points into model.texts. DeleteText removes that element, so entry must not be
    // read after the call.
    const SchemeText& entry = *model.texts.begin();
    EXPECT_EQ(entry.text, "Котельная");
    ASSERT_TRUE(model.DeleteText(entry));
    EXPECT_TRUE(model.texts.empty());
    // Two rows stood at this position, and the deletion takes one of them. The texts in memory and
    // the stored rows therefore differ in number here.
    EXPECT_EQ(f.column("Текст", "nomer").size(), 1u);
}

} // namespace
} // namespace pelta::model
