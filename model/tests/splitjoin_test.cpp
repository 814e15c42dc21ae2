/*
 * Exercises the model edits that divide and merge pipeline rows: separating a common row into
 * supply and return, inserting a node into a line, splitting a row, joining two lines at a transit
 * node and moving a return side. Rows are read back by SQL and compared with literal values, while
 * the graph is checked through its links or a text dump, so the two must change together or stay
 * together. The fixture starts from the small scheme that fillScheme writes. Tests that split at a
 * chosen segment hit-test the line first, which leaves the segment index in the graph. Failure
 * tests pass the same edits to expectAtomic as a callback.
 */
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

// Code "1": A (0,0) ── M (300,0) ── B (600,0), pipes of diametr 0.1, lengths
// 100 and 150, local resistances 1 and 2; the first through (100,0) and
// (200,0). M ── C is a gate valve; R is a return node on a return-only pipe B ── R.
void fillScheme(SchemeFixture& f) {
    // M and C share x 300, so the name decides the height: C is placed at y 300 and the other
    // three at y 0. The name is a character pointer here, hence the std::string for comparing its
    // text.
    for (const auto& [name, x] :
         {std::pair{"A", 0}, std::pair{"M", 300}, std::pair{"B", 600}, std::pair{"C", 300}})
        f.addNode("Узел", "1", name, " ", x, x == 300 && std::string(name) == "C" ? 300 : 0);
    f.addNode("Узел", "1", "R", "О", 600, 300);
    f.exec("UPDATE [Узел] SET [x] = 0, [y] = 0 WHERE [uzel] = 'A'");
    f.addElement("Участок теплопровода", "1", "A", " ", "M", " ", "100 0 200 0 ", 100.0, 0.1);
    f.addElement("Участок теплопровода", "1", "M", " ", "B", " ", {}, 150.0, 0.1);
    // Must run while the table holds just the first two pipes: their row numbers 1 and 2 become
    // the local resistances that the split and join tests count on. The B-R pipe, added next, is
    // left out of it.
    f.exec("UPDATE [Участок теплопровода] SET [mestnoe] = [nomer], [scher] = 0.5");
    f.addElement("Участок теплопровода", "1", "B", "О", "R", "О", {}, 10.0, 0.1);
}

// Adds lookups to the editing fixture: link() reads the graph, pipes() reads the table, so a test
// can compare both sides of one edit.
class SplitJoinTest : public testing::EditingTest<fillScheme> {
protected:
    // Both ends are looked up with the same pipe. A line whose ends differ, such as common B to
    // return R, needs findLink called directly.
    LinkRef link(const std::string& a, const std::string& b, char32_t pipe = kCommonPipe) {
        return CNetworkGraph::findLink(node(a, pipe), node(b, pipe));
    }
    // "uzel1-uzel2:pr1pr2" (or the given columns joined by "|") of the pipe rows `where` selects.
    std::vector<std::string> pipes(const std::string& where, const std::vector<std::string>& columns = {}) {
        // An empty column list selects the short form, for example "A-M:ПП". With columns given, a
        // row reads like "250|3|0.1|0.5", in the order they were asked for.
        const std::vector<std::string> names =
            columns.empty() ? std::vector<std::string>{"uzel1", "uzel2", "pr1", "pr2"} : columns;
        // Held by column, then by row. Every column comes from its own query with the same
        // condition, so index i means one row across them just as long as the queries return rows
        // in the same order.
        std::vector<std::vector<std::string>> values;
        for (const std::string& name : names)
            values.push_back(f.column("Участок теплопровода", name, where));
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < values[0].size(); ++i) {
            if (columns.empty()) {
                rows.push_back(values[0][i] + "-" + values[1][i] + ":" + values[2][i] + values[3][i]);
                continue;
            }
            std::string row;
            for (std::size_t c = 0; c < values.size(); ++c)
                row += (c ? "|" : "") + values[c][i];
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(SplitJoinTest, CommonRowsSeparateIntoSupplyAndReturnRows) {
    SectionLink* am = link("A", "M").link;
    // The single row with blank pipe marks becomes two, one marked П at both ends and one marked
    // О. The link then refers to different rows for supply and return, and the return row keeps
    // the length of 100.
    ASSERT_TRUE(model.SplitLinkCommonRow(am));
    EXPECT_EQ(pipes("[uzel1] = 'A'"), (std::vector<std::string>{"A-M:ПП", "A-M:ОО"}));
    EXPECT_NE(am->supplyRow, am->returnRow);
    EXPECT_EQ(f.column("Участок теплопровода", "dlina", "[nomer] = ?", {Variant(am->returnRow)}).at(0),
              "100");
    // A repeated call has no common row left to separate and reports false, so callers can't read
    // false as a database failure alone.
    EXPECT_FALSE(model.SplitLinkCommonRow(am)); // already separate

    ElementRecord* m = node("M");
    ASSERT_TRUE(model.SplitNodeCommonRow(m));
    EXPECT_EQ(f.column("Узел", "pr", "[uzel] = 'M'"), (std::vector<std::string>{"П", "О"}));

    // The return row's points of a common line: separated first.
    dbaccess::MapShape shape;
    shape.AddPoint(400, 50);
    // M's node row is already separated in the table, yet this lookup still uses the common pipe:
    // the graph has to keep M under its common key for the line to be found.
    LinkRef mb = link("M", "B");
    ASSERT_TRUE(model.SetReturnPipeCoord(mb, shape));
    EXPECT_EQ(f.column("Участок теплопровода", "coord", "[nomer] = ?", {Variant(mb.link->returnRow)}).at(0),
              "400 50 ");
}

TEST_F(SplitJoinTest, SplittingFailingLeavesRowsAndGraph) {
    // The callback captures nothing and finds its link in the model it is handed, since link
    // pointers belong to one particular graph.
    expectAtomic([](CSchemeModel& m) {
        const LinkRef ref = CNetworkGraph::findLink(m.graph->FindNode(makeNodeKey("1", "A", kCommonPipe)),
                                                    m.graph->FindNode(makeNodeKey("1", "M", kCommonPipe)));
        return m.SplitLinkCommonRow(ref.link);
    });
}

TEST_F(SplitJoinTest, ANodeInsertedIntoALineSplitsItsRowsAndPoints) {
    LinkRef am = link("A", "M");
    // The line runs through x 0, 100, 200 and 300, so 150 falls between 100 and 200. Segments
    // count from 1, which makes this index 2. The insertion below relies on it to share out the
    // points: 100 goes to the first half, 200 to the second.
    ASSERT_TRUE(model.graph->linkPassesNear(am.link, 150, 0, 5)); // on the second segment
    ASSERT_EQ(model.graph->lastSegmentIndex(), 2);
    ASSERT_TRUE(model.InsertNodeIntoLink({150, 0, 0}, am));
    // The new node is named by the model, "#" and its last number, so the name can be built only
    // after the insertion.
    const std::string name = "#" + std::to_string(model.lastNodeNumber);
    ElementRecord* inserted = node(name);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(f.column("Узел", "pr", "[uzel] = ?", {Variant(name)}), (std::vector<std::string>{" "}));
    EXPECT_EQ(pipes("[uzel1] = 'A' OR [uzel2] = 'M'"),
              (std::vector<std::string>{"A-" + name + ":  ", name + "-M:  "}));
    // Drawn 150 and 150 (A lies at the origin): the length halves; the local
    // resistance stays with the first half.
    EXPECT_EQ(pipes("[uzel1] = 'A' OR [uzel2] = 'M'", {"coord", "dlina", "mestnoe"}),
              (std::vector<std::string>{"100 0 |50|1", "200 0 |50|0"}));
    LinkRef first = CNetworkGraph::findLink(node("A"), inserted);
    LinkRef second = CNetworkGraph::findLink(inserted, node("M"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.link->shape.points.size(), 1u);
    EXPECT_EQ(second.link->shape.points.size(), 1u);
    // The first half keeps the old row, number 1. The second gets a row of its own, which serves
    // both pipes because the divided line was a common one.
    EXPECT_EQ(first.link->supplyRow, 1);
    EXPECT_EQ(second.link->supplyRow, second.link->returnRow);
    EXPECT_FALSE(link("A", "M"));

    // A line with only a return row gets a return node.
    ASSERT_TRUE(
        model.InsertNodeIntoLink({600, 150, 0}, CNetworkGraph::findLink(node("B"), node("R", kReturnPipe))));
    EXPECT_NE(node("#" + std::to_string(model.lastNodeNumber), kReturnPipe), nullptr);
}

TEST_F(SplitJoinTest, InsertingFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        const LinkRef ref = CNetworkGraph::findLink(m.graph->FindNode(makeNodeKey("1", "A", kCommonPipe)),
                                                    m.graph->FindNode(makeNodeKey("1", "M", kCommonPipe)));
        return m.InsertNodeIntoLink({150, 0, 0}, ref);
    });
}

TEST_F(SplitJoinTest, ALineRowIsSplitAtTheHitSegmentAndTheGraphStays) {
    LinkRef am = link("A", "M");
    ASSERT_TRUE(model.graph->linkPassesNear(am.link, 150, 0, 5)); // on the second segment
    const std::string graphBefore = testing::graphDump(*model.graph);
    dbaccess::MapShape first, second;
    // Z exists neither as a node row nor in the graph. This call changes pipe rows alone and hands
    // the points of the halves back in the last two arguments, leaving the graph to the caller, as
    // the equal dumps show.
    ASSERT_TRUE(model.SplitLinkRow(am, am.link->supplyRow, "Z", kCommonPipe, {150, 0, 0}, first, second));
    EXPECT_EQ(pipes("[uzel1] = 'A' OR [uzel2] = 'M'", {"uzel1", "uzel2", "coord", "dlina"}),
              (std::vector<std::string>{"A|Z|100 0 |50", "Z|M|200 0 |50"}));
    ASSERT_EQ(first.points.size(), 1u);
    ASSERT_EQ(second.points.size(), 1u);
    EXPECT_EQ(first.points[0].x, 100.0);
    EXPECT_EQ(second.points[0].x, 200.0);
    EXPECT_EQ(testing::graphDump(*model.graph), graphBefore);
    // A row that is not there.
    const std::string before = f.dump();
    // An unknown row number must be refused before anything is written, so the whole dump is
    // compared and not just the line's rows.
    EXPECT_FALSE(model.SplitLinkRow(am, 999, "Z2", kCommonPipe, {150, 0, 0}, first, second));
    EXPECT_EQ(f.dump(), before);
}

TEST_F(SplitJoinTest, SplittingARowFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        const LinkRef ref = CNetworkGraph::findLink(m.graph->FindNode(makeNodeKey("1", "A", kCommonPipe)),
                                                    m.graph->FindNode(makeNodeKey("1", "M", kCommonPipe)));
        // The hit test belongs inside the callback: the segment index is state of the graph it is
        // called on, so one taken on another model would not count here.
        m.graph->linkPassesNear(ref.link, 150, 0, 5);
        dbaccess::MapShape first, second;
        return m.SplitLinkRow(ref, ref.link->supplyRow, "Z", kCommonPipe, {150, 0, 0}, first, second);
    });
}

// The first half takes its drawn share to 0.1 m, the second the rest.
TEST(SplitLengths, HalvesFollowTheDrawingAndAddUpToTheLength) {
    struct Case {
        double length, firstDrawn, secondDrawn, first, second;
    };
    // Worked through for the second case: 100 * 250 / 300 is 83.33, taken as 83.3, and 100 - 83.3
    // leaves 16.7. For 100.05 the half is 50.025, taken as 50.0, so the second half gets 50.05 and
    // is not itself a multiple of 0.1.
    const Case cases[] = {
        {103.8, 40, 40, 51.9, 51.9}, // halved
        {100, 250, 50, 83.3, 16.7},  // 83.33… to 0.1 m
        {10, 100, 200, 3.3, 6.7},    // 3.33…
        {100.05, 1, 1, 50.0, 50.05}, // the rest carries what 0.1 m cannot
        {80, 0, 0, 40, 40},          // nothing drawn: halves
        {0, 3, 1, 0, 0},             // no length
    };
    for (const Case& c : cases) {
        const SplitLengths halves = splitLengths(c.length, c.firstDrawn, c.secondDrawn);
        EXPECT_NEAR(halves.first, c.first, 1e-9) << c.length;
        EXPECT_NEAR(halves.second, c.second, 1e-9) << c.length;
        // The sum is held to a tighter bound than the halves, because a split must not lengthen or
        // shorten the line.
        EXPECT_DOUBLE_EQ(halves.first + halves.second, c.length) << c.length;
    }
}

// Split at a point of the second segment and joined again: the line as it was.
TEST_F(SplitJoinTest, ASplitAndAJoinGiveTheLengthAndResistanceBack) {
    LinkRef am = link("A", "M");
    ASSERT_TRUE(model.graph->linkPassesNear(am.link, 250, 0, 5)); // drawn 250 before, 50 after
    ASSERT_TRUE(model.InsertNodeIntoLink({250, 0, 0}, am));
    const std::string name = "#" + std::to_string(model.lastNodeNumber);
    EXPECT_EQ(pipes("[uzel1] = 'A' OR [uzel2] = 'M'", {"dlina", "mestnoe"}),
              (std::vector<std::string>{"83.3|1", "16.7|0"}));
    ASSERT_TRUE(model.JoinLinksAtNode(node(name)));
    // The condition accepts either direction, since a joined line may run from the far end. The
    // lengths 83.3 and 16.7 add up to 100 again, and the resistances 1 and 0 to 1.
    EXPECT_EQ(
        pipes("([uzel1] = 'A' AND [uzel2] = 'M') OR ([uzel1] = 'M' AND [uzel2] = 'A')", {"dlina", "mestnoe"}),
        (std::vector<std::string>{"100|1"}));
}

TEST_F(SplitJoinTest, AJoinedNodeTakesItsGivenHeadAndInnerSchemeAlong) {
    f.exec("INSERT INTO [Узел с заданным напором] ([kod], [uzel]) VALUES ('1', 'M')");
    // The inner node is also called M, so the last check, which looks for that name alone, covers
    // both the joined node and the node inside it.
    f.addNode("Узел", "1", "M", "П", 40000, -40000, "1", "M");
    f.exec("UPDATE [Узел] SET [pr_p] = ' ' WHERE [uzel_p] = 'M'");
    // The rows above were written past the model, so the graph has to be dropped and read again
    // before it knows of the given head.
    model.DeleteSecondGraph();
    ASSERT_TRUE(model.LoadNetwork(nullptr));
    // Guards the test itself: without a head row loaded on the node, the empty table below would
    // not show that the join removed it.
    ASSERT_GT(node("M")->fixedHeadRow, 0);
    ASSERT_TRUE(model.JoinLinksAtNode(node("M")));
    EXPECT_TRUE(f.column("Узел с заданным напором", "nomer").empty());
    EXPECT_TRUE(f.column("Узел", "uzel", "[uzel] = 'M'").empty());
}

TEST_F(SplitJoinTest, TheTwoLinesOfATransitNodeBecomeOne) {
    ASSERT_TRUE(model.JoinLinksAtNode(node("M")));
    EXPECT_EQ(node("M"), nullptr);
    EXPECT_TRUE(f.column("Узел", "uzel", "[uzel] = 'M'").empty());
    // The first line is the head of M's list, the newer M ── B: the joined line runs from B.
    EXPECT_EQ(pipes("[uzel2] <> 'R'"), (std::vector<std::string>{"B-A:  "}));
    // Lengths and local resistances add up, other values come from the first line.
    EXPECT_EQ(pipes("[uzel2] = 'A'", {"dlina", "mestnoe", "diametr", "scher"}),
              (std::vector<std::string>{"250|3|0.1|0.5"}));
    LinkRef joined = link("B", "A");
    ASSERT_TRUE(joined);
    // Its points: M's position, then the second line's points from M to A.
    ASSERT_EQ(joined.link->shape.points.size(), 3u);
    EXPECT_EQ(joined.link->shape.points[0].x, 300.0);
    EXPECT_EQ(joined.link->shape.points[1].x, 200.0);
    EXPECT_EQ(joined.link->shape.points[2].x, 100.0);
}

TEST_F(SplitJoinTest, JoiningIsRefusedOrCancelledWithoutChange) {
    const std::string before = f.dump();
    const std::string graphBefore = testing::graphDump(*model.graph);
    // Three lines at M.
    {
        // A separate database and model, so that the third line at M does not stay behind for the
        // later steps, which need M with two lines.
        SchemeFixture other;
        fillScheme(other);
        other.addNode("Узел", "1", "D", " ", 300, 600);
        other.addElement("Задвижка", "1", "M", " ", "D", " ");
        CSchemeModel three;
        three.prompter = &prompter;
        three.schemeDb = &other.cursor();
        ASSERT_TRUE(three.LoadNetwork(nullptr));
        const std::string threeBefore = other.dump();
        EXPECT_FALSE(three.JoinLinksAtNode(three.graph->FindNode(makeNodeKey("1", "M", kCommonPipe))));
        EXPECT_EQ(other.dump(), threeBefore);
    }

    // Different diameters.
    f.exec("UPDATE [Участок теплопровода] SET [diametr] = 0.2 WHERE [uzel1] = 'M'");
    const std::string wider = f.dump();
    EXPECT_FALSE(model.JoinLinksAtNode(node("M")));
    EXPECT_EQ(f.dump(), wider);
    EXPECT_EQ(testing::graphDump(*model.graph), graphBefore);
    // Puts the diameter back, and the comparison that follows confirms that the later steps start
    // from the original rows.
    f.exec("UPDATE [Участок теплопровода] SET [diametr] = 0.1 WHERE [uzel1] = 'M'");
    EXPECT_EQ(f.dump(), before);

    // The line type asked (a supply end) and cancelled: both lines and the node stay.
    ElementRecord* s = model.AddNode(PlainNode, makeNodeKey("1", "S", kSupplyPipe), {900, 0, 0});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(model.AddLinkBetween(node("B"), s, PipeSection, 0.1, {}));
    const std::string withS = f.dump();
    ElementRecord* b = node("B");
    // B has three lines (M, R, S): refused; without R it is a transit node.
    EXPECT_FALSE(model.JoinLinksAtNode(b));
    // Taken out of the graph only, the B-R row stays in the table. That is why the rows are later
    // compared with the dump taken before this step, and the graph with one taken after it.
    model.graph->unlinkAndFreeLink(CNetworkGraph::findLink(b, node("R", kReturnPipe)));
    SectionLink* toS = CNetworkGraph::findLink(b, s).link;
    toS->returnRow = toS->supplyRow; // one row serving both pipes, as a common line
    const std::string graphTransit = testing::graphDump(*model.graph);
    // With no choice set, the prompter answers the question as a cancel.
    prompter.choice.reset();
    EXPECT_FALSE(model.JoinLinksAtNode(b));
    // Shows that the join got as far as asking. A refusal by an earlier check would also return
    // false and leave everything unchanged.
    ASSERT_FALSE(prompter.choices.empty());
    EXPECT_EQ(prompter.choices.back(), "Установка линии и ее типа");
    EXPECT_EQ(f.dump(), withS);
    EXPECT_EQ(testing::graphDump(*model.graph), graphTransit);
}

TEST_F(SplitJoinTest, JoiningFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        return m.JoinLinksAtNode(m.graph->FindNode(makeNodeKey("1", "M", kCommonPipe)));
    });
}

TEST_F(SplitJoinTest, SeparatedLinesAreNotJoined) {
    // Afterwards A-M has separate supply and return rows while M-B still has one common row, and
    // such a pair must be refused with the rows untouched.
    ASSERT_TRUE(model.SplitLinkCommonRow(link("A", "M").link));
    const std::string before = f.dump();
    EXPECT_FALSE(model.JoinLinksAtNode(node("M")));
    EXPECT_EQ(f.dump(), before);
}

TEST_F(SplitJoinTest, MovingTheReturnSideOfACommonNodeSeparatesItAndItsLines) {
    // Moving one side of a common node means it can no longer share a row: M is separated first,
    // then both its lines, and only the return row gets the new y of 50.
    ASSERT_TRUE(model.MoveReturnNode(node("M"), {300, 50, 0}));
    EXPECT_EQ(f.column("Узел", "pr", "[uzel] = 'M'"), (std::vector<std::string>{"П", "О"}));
    EXPECT_EQ(f.column("Узел", "y", "[uzel] = 'M' AND [pr] = 'О'"), (std::vector<std::string>{"50"}));
    EXPECT_EQ(pipes("[uzel1] = 'M' OR [uzel2] = 'M'"),
              (std::vector<std::string>{"M-B:ПП", "M-B:ОО", "A-M:ПП", "A-M:ОО"})); // newest line first
    // Read again: two nodes, each with its pipe's lines.
    ASSERT_NE(node("M", kReturnPipe), nullptr);
    EXPECT_EQ(node("M", kReturnPipe)->position.y, 50.0);
    // Each of the two nodes now has two lines, to A and to B in its own pipe, where the common M
    // had two lines serving both.
    EXPECT_EQ(CNetworkGraph::linkCount(node("M", kReturnPipe)), 2);
    EXPECT_EQ(CNetworkGraph::linkCount(node("M", kSupplyPipe)), 2);
}

TEST_F(SplitJoinTest, MovingTheReturnSideFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        return m.MoveReturnNode(m.graph->FindNode(makeNodeKey("1", "M", kCommonPipe)), {300, 50, 0});
    });
}

} // namespace
} // namespace pelta::model
