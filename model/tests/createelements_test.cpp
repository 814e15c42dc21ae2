/*
 * Tests how the scheme model creates nodes, lines and connection nodes, and checks that an edit
 * that is refused or fails leaves nothing behind. fillScheme seeds the tables, and the EditingTest
 * base supplies the fixture f, the model, the node lookup and a prompter whose answers a test sets
 * in advance. A test makes an edit through the model, then reads the stored rows back as text and
 * compares them with the graph record, the choices offered and the windows asked for. Refusals are
 * checked by comparing dumps taken before and after. The failure tests pass the edit as a lambda
 * that finds its nodes in the model it is given.
 */
#include <gtest/gtest.h>

#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"
#include "model/tests/writechecks.h"

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;
using Variant = dao::Variant;

// Code "1": common nodes A (0,0) and B (50000,0), a return node R, a supply
// node S and a pump station НС whose inner scheme holds a connection node X
// (stale: no neighbour of that name) and a pump unit.
void fillScheme(SchemeFixture& f) {
    f.addNode("Узел", "1", "A", " ", 1, 1);
    // There is no WHERE clause, so this has to run while A is the only row of the table. After the
    // next line it would move B to (0,0) as well.
    f.exec("UPDATE [Узел] SET [x] = 0, [y] = 0");
    f.addNode("Узел", "1", "B", " ", 50000, 0);
    f.addNode("Узел", "1", "R", "О", 100, 100);
    f.addNode("Узел", "1", "S", "П", 200, 100);
    f.addNode("Насосная станция", "1", "НС", " ", 300, 300);
    f.addNode("Узел присоединения", "1", "X", "П", 10, 10, "1", "НС");
    f.addElement("Насосный агрегат", "1", "X", "П", "Y", "П");
    // This places the unit inside НС. The owner is named by three columns (code, name and pipe),
    // and the update needs no condition because the table holds one row.
    f.exec("UPDATE [Насосный агрегат] SET [kod_p] = '1', [uzel_p] = 'НС', [pr_p] = ' '");
}

// Seeds each test with fillScheme and adds what creation needs beyond the base: scripted element
// windows and a fixed average span.
class CreateElementsTest : public testing::EditingTest<fillScheme> {
protected:
    void SetUp() override {
        model.elementWindows = &windows;
        // The window hook is in place before the base set-up runs, while averageSpan is assigned
        // after it, so 100.0 stands whatever the base set-up did with that field.
        EditingTest::SetUp();
        model.averageSpan = 100.0; // drawn to scale: lines get their straight length
    }
    // Reads some columns of the row numbered nomer, one query for each name in the comma-separated
    // list. For "pr1,pr2" the first pass takes characters 0 to 2, the second starts at 4, finds no
    // comma and is cut at the length 7, and start = 8 ends the loop. Names are passed on as
    // written, so the list must have no blanks. A missing row makes at(0) throw, which fails the
    // test.
    std::vector<std::string> row(const std::string& table, const std::string& columns, int nomer) {
        std::vector<std::string> values;
        for (std::size_t start = 0; start < columns.size();) {
            const std::size_t end = std::min(columns.find(',', start), columns.size());
            values.push_back(
                f.column(table, columns.substr(start, end - start), "[nomer] = ?", {Variant(nomer)}).at(0));
            start = end + 1;
        }
        return values;
    }
    std::string graphText() { return testing::graphDump(*model.graph); }
    testing::ScriptedWindows windows;
};

TEST_F(CreateElementsTest, GeneratedNamesPassOverNamesAnyNodeTableHolds) {
    // Counting starts again from 1, so the two rows below block "#1" and "#2", each from a
    // different node table.
    model.lastNodeNumber = 0;
    f.addNode("Источник тепла", "1", "#1", " ", 1, 1);
    f.addNode("Узел", "1", "#2", " ", 1, 1);
    EXPECT_EQ(model.NextNodeName(), "#3");
    // Nothing was stored under "#3", yet it is not offered again: the counter moves on with each
    // call, not just with the rows.
    EXPECT_EQ(model.NextNodeName(), "#4");
    // Inside an inner scheme "У" names are checked as well: У1 is taken.
    f.addNode("Узел", "1", "У1", "П", 1, 1, "1", "НС");
    // This is a local copy of the station's record. currentSubnet points at it, so the pointer has
    // to be cleared before the copy goes out of scope at the end of the test.
    ElementRecord station = *node("НС");
    model.currentSubnet = &station;
    // With the counter back at 0 the first candidate is У1, which the node just added holds, so У2
    // is the answer.
    model.lastNodeNumber = 0;
    EXPECT_EQ(model.NextNodeName(), "У2");
    model.currentSubnet = nullptr;
}

TEST_F(CreateElementsTest, GeneratedNamesPassOverNamesHeldUnderAnySchemeCode) {
    // The lookup walks the scheme codes of each table: every code must be met,
    // the empty and missing ones too, and only the exact name counts.
    model.lastNodeNumber = 0;
    f.addNode("Узел", "2", "#1", " ", 1, 1);
    f.exec("INSERT INTO [Узел] ([kod], [uzel], [pr]) VALUES (NULL, '#2', ' ')");
    f.addNode("Узел", "", "#3", " ", 1, 1);
    // "b" and "B" are separate codes holding separate names. A walk that took them for one code
    // and skipped the second would wrongly offer "#5".
    f.addNode("Узел", "b", "#4", " ", 1, 1);
    f.addNode("Узел", "B", "#5", " ", 1, 1);
    f.addNode("Источник тепла", "Я", "#6", " ", 1, 1);
    // "#70" begins with "#7", so a lookup by prefix would pass over "#7" and give "#8".
    f.addNode("Узел", "1", "#70", " ", 1, 1);
    EXPECT_EQ(model.NextNodeName(), "#7");
}

TEST_F(CreateElementsTest, AddNodeWritesTheRowAndEntersTheNode) {
    // The key names the return pipe, so the row goes into returnRow and supplyRow stays at -1, the
    // mark for no row.
    ElementRecord* added = model.AddNode(ThreeWayValve, makeNodeKey("1", "K", kReturnPipe), {700, 800, 0});
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(row("Клапан трехходовой", "kod,uzel,pr,x,y,kod_p,uzel_p", added->returnRow),
              (std::vector<std::string>{"1", "K", "О", "700", "800", "<null>", "<null>"}));
    EXPECT_EQ(added->supplyRow, -1);
    EXPECT_EQ(added->nodeClass, ThreeWayValve);
    EXPECT_EQ(model.changeKind, ChangeKind::AddNode);
    // A key the graph holds is refused and writes nothing.
    const std::string before = f.dump();
    EXPECT_EQ(model.AddNode(PlainNode, makeNodeKey("1", "A", kCommonPipe), {1, 1, 0}), nullptr);
    EXPECT_EQ(f.dump(), before);
}

// The link A ── B of the graph, made without a row when missing.
LinkRef rowlessLink(CSchemeModel& m) {
    ElementRecord* a = m.graph->FindNode(makeNodeKey("1", "A", kCommonPipe));
    ElementRecord* b = m.graph->FindNode(makeNodeKey("1", "B", kCommonPipe));
    // Later calls on the same graph end here, so a test may call this helper repeatedly and still
    // work with one link.
    if (LinkRef found = CNetworkGraph::findLink(a, b))
        return found;
    dbaccess::MapShape bend;
    bend.AddPoint(25000, 100);
    // The result of the call is only tested. The reference itself comes from findLink starting at
    // A, so it runs in the same direction as the one returned above.
    return CNetworkGraph::findLink(a, m.graph->GetOrAddLinkOfStored(a, b, bend, true) ? b : nullptr);
}

TEST_F(CreateElementsTest, ALinkOfTheGraphGetsItsRow) {
    LinkRef ab = rowlessLink(model);
    ASSERT_TRUE(ab);
    ASSERT_TRUE(model.AddLinkRecord(ab, PipeSection, 0.5, {{"scher", "0.25"}, {"name_typ", ""}}))
        << model.lastError;
    ASSERT_GT(ab.link->supplyRow, 0);
    // Both ends are common nodes, so one row serves both pipes and the two row fields hold the
    // same number.
    EXPECT_EQ(ab.link->returnRow, ab.link->supplyRow);
    EXPECT_EQ(ab.link->elementIndex, PipeSection);
    // From A (0,0) to B (50000,0): 500.0 m straight, the drawn point not counted.
    EXPECT_EQ(
        row("Участок теплопровода", "uzel1,pr1,uzel2,pr2,diametr,scher,dlina,coord", ab.link->supplyRow),
        (std::vector<std::string>{"A", " ", "B", " ", "0.5", "0.25", "500", "25000 100 "}));
    // A link without its ends asks for nothing.
    EXPECT_TRUE(model.AddLinkRecord({}, GateValve, 0.5, {}));
}

TEST_F(CreateElementsTest, AddingALinksRowFailingLeavesRowsAndGraph) {
    // The link exists before the failing write is tried. The lambda calls rowlessLink again on its
    // own model, which finds the link or, in a graph without it, makes it.
    ASSERT_TRUE(rowlessLink(model));
    expectAtomic([](CSchemeModel& m) {
        return m.AddLinkRecord(rowlessLink(m), GateValve, 0.5, {{"sopr", "2.5"}});
    });
}

TEST_F(CreateElementsTest, AStaleConnectionNodeIsRetargetedToTheNewNeighbour) {
    ElementRecord* station = node("НС");
    // X stands for no neighbour of the station: it becomes B.
    ASSERT_TRUE(model.RetargetConnectionNode(station, node("B")));
    EXPECT_EQ(f.column("Узел присоединения", "uzel", "[uzel_p] = 'НС'"), (std::vector<std::string>{"B"}));
    // The pump unit inside the station ended at X, so its end must follow the rename. Otherwise it
    // would name a node that no longer exists.
    EXPECT_EQ(f.column("Насосный агрегат", "uzel1"), (std::vector<std::string>{"B"}));
    // B has one now: nothing to do.
    const std::string retargeted = f.dump();
    EXPECT_TRUE(model.RetargetConnectionNode(station, node("B")));
    EXPECT_EQ(f.dump(), retargeted);
    // A node without connection nodes has none to rename; a heat source needs none.
    EXPECT_FALSE(model.RetargetConnectionNode(node("A"), node("B")));
    // A record outside the graph is enough here, because the answer depends on its class: for a
    // heat source the call succeeds and writes nothing.
    ElementRecord source(makeNodeKey("1", "И", kCommonPipe));
    source.nodeClass = HeatSource;
    EXPECT_TRUE(model.RetargetConnectionNode(&source, node("B")));
    EXPECT_EQ(f.dump(), retargeted);
}

TEST_F(CreateElementsTest, OfSeveralStaleConnectionNodesTheUserChooses) {
    f.addNode("Узел присоединения", "1", "W", "П", 10, 20, "1", "НС");
    // An empty choice stands for the user cancelling the dialog.
    prompter.choice.reset();
    const std::string before = f.dump();
    EXPECT_FALSE(model.RetargetConnectionNode(node("НС"), node("B"))); // cancelled
    EXPECT_EQ(f.dump(), before);
    EXPECT_EQ(prompter.chosenFrom, (std::vector<std::string>{"1 W", "1 X"}));
    // Index 0 is "1 W", the first entry offered although its row was added last. W therefore
    // becomes B and X keeps its name, which gives X, B in row order.
    prompter.choice = 0;
    ASSERT_TRUE(model.RetargetConnectionNode(node("НС"), node("B")));
    EXPECT_EQ(f.column("Узел присоединения", "uzel", "[uzel_p] = 'НС'"),
              (std::vector<std::string>{"X", "B"}));
}

TEST_F(CreateElementsTest, RetargetingFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        return m.RetargetConnectionNode(m.graph->FindNode(makeNodeKey("1", "НС", kCommonPipe)),
                                        m.graph->FindNode(makeNodeKey("1", "B", kCommonPipe)));
    });
}

TEST_F(CreateElementsTest, AddNodeFailingLeavesRowsAndGraph) {
    expectAtomic([](CSchemeModel& m) {
        return m.AddNode(PlainNode, makeNodeKey("1", "N", kCommonPipe), {5, 5, 0}) != nullptr;
    });
    // The failed edit must not leave the new node behind in the graph, where a later lookup would
    // find a node without a row.
    EXPECT_EQ(node("N"), nullptr);
}

TEST_F(CreateElementsTest, PlaceNodeAsksTheKindAndOpensTheWindow) {
    // The prompter's answer is used as the node class, so the position in the list offered has to
    // agree with the enum value.
    prompter.choice = HeatSource;
    ElementRecord* placed = model.PlaceNode({10, 20, 0});
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(prompter.choices.back(), "Установка узла и его типа");
    EXPECT_EQ(prompter.chosenFrom.size(), 6u);
    // No inner scheme is open, so the generated name starts with '#' and not with У.
    EXPECT_EQ(placed->key.uzel.front(), '#');
    EXPECT_EQ(f.column("Источник тепла", "uzel", "[uzel] = ?", {Variant(placed->key.uzel)}).size(), 1u);
    ASSERT_EQ(windows.requests.size(), 1u);
    EXPECT_EQ(windows.requests[0].table, "Источник тепла");
    EXPECT_EQ(windows.requests[0].row, placed->supplyRow);

    // Cancelled: nothing.
    const std::string before = f.dump();
    prompter.choice.reset();
    EXPECT_EQ(model.PlaceNode({10, 20, 0}), nullptr);
    EXPECT_EQ(f.dump(), before);
}

TEST_F(CreateElementsTest, ALineBetweenCommonNodesIsAPipeSectionWithItsStraightLength) {
    dbaccess::MapShape shape;
    shape.AddPoint(25000, 100);
    LinkRef link = model.PlaceLine(node("A"), node("B"), shape);
    ASSERT_TRUE(link);
    EXPECT_TRUE(prompter.choices.empty()); // no type asked
    EXPECT_EQ(link.link->elementIndex, PipeSection);
    EXPECT_EQ(link.link->supplyRow, link.link->returnRow);
    // 50000 units apart: 500.0 m (the drawn point does not count).
    const std::vector<std::string> values =
        row("Участок теплопровода", "kod1,uzel1,pr1,kod2,uzel2,pr2,dlina,diametr,coord,kod_p",
            link.link->supplyRow);
    // The indexes follow the column list above: 1 and 2 are the first end's name and pipe, 4 the
    // second end's name, 6 the length, 7 the diameter, 8 the drawn points and 9 the owner code.
    EXPECT_EQ(values[1], "A");
    EXPECT_EQ(values[4], "B");
    EXPECT_EQ(values[2], " ");
    EXPECT_EQ(std::stod(values[6]), 500.0);
    EXPECT_EQ(std::stod(values[7]), model.defaultDiametr);
    EXPECT_FALSE(values[8].empty());
    // The line is drawn outside an inner scheme, so it has no owner.
    EXPECT_EQ(values[9], "<null>");
    EXPECT_EQ(windows.requests.back().table, "Участок теплопровода");
    EXPECT_TRUE(CNetworkGraph::findLink(node("A"), node("B")));
}

TEST_F(CreateElementsTest, ALineToAReturnNodeIsAReturnRowOnly) {
    prompter.choice = GateValve;
    LinkRef link = model.PlaceLine(node("A"), node("R", kReturnPipe), {});
    ASSERT_TRUE(link);
    EXPECT_EQ(prompter.choices.back(), "Установка линии и ее типа");
    EXPECT_EQ(prompter.chosenFrom.size(), 13u);
    // A is common and R is a return node, so the line follows R's pipe: no supply row, and both
    // ends of the return row are marked О, A's end included.
    EXPECT_EQ(link.link->supplyRow, -1);
    EXPECT_EQ(row("Задвижка", "pr1,pr2", link.link->returnRow), (std::vector<std::string>{"О", "О"}));
    // The type choice cancelled: nothing.
    const std::string before = f.dump();
    prompter.choice.reset();
    EXPECT_FALSE(model.PlaceLine(node("A"), node("S", kSupplyPipe), {}));
    EXPECT_EQ(f.dump(), before);
}

TEST_F(CreateElementsTest, ALineToAStationRenamesItsStaleConnectionNodeOrMakesNewOnes) {
    // The flag is set by hand so that the model treats НС as a station with a scheme inside, whose
    // connection nodes must match its neighbours.
    node("НС")->hasInnerScheme = 1;
    ASSERT_TRUE(model.PlaceLine(node("A"), node("НС"), {}));
    // X stood for no neighbour: it, and the pump unit's end, now name A.
    EXPECT_EQ(f.column("Узел присоединения", "uzel"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(f.column("Насосный агрегат", "uzel1"), (std::vector<std::string>{"A"}));
    // B finds no stale one left: two connection nodes for it, inside НС.
    ASSERT_TRUE(model.PlaceLine(node("B"), node("НС"), {}));
    EXPECT_EQ(f.column("Узел присоединения", "pr", "[uzel] = 'B' AND [uzel_p] = 'НС'"),
              (std::vector<std::string>{"П", "О"}));
    // A has its connection node already: nothing more inside.
    ASSERT_TRUE(model.PlaceLine(node("НС"), node("A"), {}));
    // The one renamed from X plus the pair made for B gives three, so the line drawn from the
    // station back to A added none.
    EXPECT_EQ(f.column("Узел присоединения", "uzel").size(), 3u);
}

TEST_F(CreateElementsTest, PlaceLineFailingLeavesRowsAndGraph) {
    node("НС")->hasInnerScheme = 1;
    expectAtomic([](CSchemeModel& m) {
        ElementRecord* station = m.graph->FindNode(makeNodeKey("1", "НС", kCommonPipe));
        // Set again on the record of the model passed in, which need not be the record changed
        // above.
        station->hasInnerScheme = 1;
        return static_cast<bool>(
            m.PlaceLine(m.graph->FindNode(makeNodeKey("1", "B", kCommonPipe)), station, {}));
    });
}

TEST_F(CreateElementsTest, AddLinkBetweenWritesItsPairsOrNothing) {
    // The pair with an empty column name is passed over, and the other two reach the row.
    ASSERT_TRUE(model.AddLinkBetween(node("A"), node("B"), PipeSection, 0.2,
                                     {{"name_typ", "К"}, {"scher", "0.5"}, {"", "x"}}))
        << model.lastError;
    LinkRef link = CNetworkGraph::findLink(node("A"), node("B"));
    EXPECT_EQ(row("Участок теплопровода", "name_typ,scher,diametr", link.link->supplyRow),
              (std::vector<std::string>{"К", "0.5", "0.2"}));
    const std::string before = f.dump();
    const std::string graphBefore = graphText();
    // "много" is not a number, so the numeric column refuses it. The link and row written above
    // must survive the refusal.
    EXPECT_FALSE(model.AddLinkBetween(node("A"), node("B"), PipeSection, 0.2, {{"scher", "много"}}));
    EXPECT_EQ(f.dump(), before);
    EXPECT_EQ(graphText(), graphBefore);
    EXPECT_FALSE(model.AddLinkBetween(node("A"), nullptr, PipeSection, 0.2, {}));
}

} // namespace
} // namespace pelta::model
