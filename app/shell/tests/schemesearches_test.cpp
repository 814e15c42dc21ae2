/*
 * Checks the searches run over a loaded scheme: choosing nodes for a list, adding up the time
 * water takes along a route, and marking consumers whose heads are reversed. The graphs are built
 * by hand through addNode and addLink, so each expected list or sum can be worked out from the
 * test itself. The route tests share a fixture with separate supply and return nodes, and two of
 * them turn one flow to break the route on one pipe. The ground mark test reads a fixture database
 * instead of a graph.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "app/shell/schemesearches.h"
#include "app/shell/tests/graphnodes.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"

namespace pelta::app {
namespace {

using model::ElementRecord;
using model::makeNodeKey;

using pelta::app::testing::addNode;

// Fills one pipe of the link between a and b: the row number 1 marks that pipe as present, and
// flow and a11 go into the data of the same side. A positive flow runs from a to b, a negative one
// from b to a. The link is returned so that a test can change it later.
model::SectionLink* addLink(model::CNetworkGraph& graph, ElementRecord* a, ElementRecord* b, double flow,
                            double a11, bool supply) {
    model::SectionLink* link = graph.GetOrAddLink(a, b, {}, true);
    (supply ? link->supplyRow : link->returnRow) = 1;
    // A reference is needed here: a copy would take the flow and the time and leave the link
    // unchanged.
    model::PipeData& data = supply ? link->supplyData : link->returnData;
    data.flow = flow;
    data.a11 = a11;
    return link;
}

// Turns nodes into "kod/uzel" texts, so that a failed comparison prints names instead of pointers.
// The order is kept and therefore compared too; the pr is dropped.
std::vector<std::string> keysOf(const std::vector<ElementRecord*>& nodes) {
    std::vector<std::string> keys;
    for (const ElementRecord* node : nodes)
        keys.push_back(node->key.kod + "/" + node->key.uzel);
    return keys;
}

TEST(NodeChoiceItem, KodTakesFiveCharactersAndComesBackWithTheName) {
    // The kod is filled up to five characters and one more blank separates the name, so the three
    // characters of ТК1 are followed by three blanks.
    const std::string item = nodeChoiceItem(makeNodeKey("ТК1", "Узел 5", model::kCommonPipe));
    EXPECT_EQ(item, "ТК1   Узел 5");
    EXPECT_EQ(nodeKeyOfChoiceItem(item), std::make_pair(std::string("ТК1"), std::string("Узел 5")));
    // A wide line of the ground-mark chooser reads back the same way.
    EXPECT_EQ(nodeKeyOfChoiceItem("М1    К-2                      "),
              std::make_pair(std::string("М1"), std::string("К-2")));
}

// A route A-B-C-D along supply and return twins, with links drawn either way:
// supply water runs A→D (0.5 h, 0.25 h, 0.75 h), return water D→A.
class FlowTimeRoute : public ::testing::Test {
protected:
    // Adds eight nodes, four names on each of the two sides, and files them under name plus pr,
    // such as "AП". The links below need them to exist, because operator[] of the map would give a
    // null pointer for an unknown name.
    void SetUp() override {
        for (const char* pr : {"П", "О"})
            for (const char* n : {"A", "B", "C", "D"})
                nodes[std::string(n) + pr] = addNode(graph, "1", n, pr);
        // Supply: A→B along the route, C→B against its drawing (the flow from B to C), C→D.
        addLink(graph, nodes["AП"], nodes["BП"], 10, 0.5, true);
        addLink(graph, nodes["CП"], nodes["BП"], -5, 0.25, true);
        // The last link of each pipe is kept, so that a test can turn the flow at the end of the
        // route, after two links have already set a direction.
        lastSupply = addLink(graph, nodes["CП"], nodes["DП"], 1, 0.75, true);
        // Return: the water runs back, D→C→B→A; B→C drawn the other way.
        addLink(graph, nodes["AО"], nodes["BО"], -10, 0.5, false);
        // The stored time is negative here, yet the return total is expected to be -1.5: the size
        // of a11 counts and the flow gives the direction. Adding a11 with its own sign would give
        // -0.5 + 0.25 - 0.75 = -1.0.
        addLink(graph, nodes["CО"], nodes["BО"], 5, -0.25, false);
        lastReturn = addLink(graph, nodes["CО"], nodes["DО"], -1, 0.75, false);
    }
    // Gives the route as supply keys alone. The return time is expected from the same keys, so
    // routeFlowTimes has to reach the return nodes by itself.
    std::vector<model::NodeKey> route(std::initializer_list<const char*> names) {
        std::vector<model::NodeKey> keys;
        for (const char* n : names)
            keys.push_back(makeNodeKey("1", n, model::kSupplyPipe));
        return keys;
    }
    model::CNetworkGraph graph;
    std::map<std::string, ElementRecord*> nodes;
    model::SectionLink* lastSupply = nullptr;
    model::SectionLink* lastReturn = nullptr;
};

TEST_F(FlowTimeRoute, TheTimesAddUpAlongTheRouteOnBothPipes) {
    const auto times = routeFlowTimes(graph, route({"A", "B", "C", "D"}));
    ASSERT_TRUE(times);
    // 0.5 + 0.25 + 0.75 hours; the return water runs against the route.
    EXPECT_DOUBLE_EQ(times->supply, 1.5);
    EXPECT_DOUBLE_EQ(times->back, -1.5);
    // The message drops the sign: the return time of -1.5 hours reads the same as the supply time
    // of 1.5.
    EXPECT_EQ(flowTimeMessage(*times), "Время прохождения потока\n"
                                       "Подающий теплопровод : 1 часов 30 минут 0 секунд\n"
                                       "Обратный теплопровод : 1 часов 30 минут 0 секунд");
}

TEST_F(FlowTimeRoute, ASupplyFlowTurningOnTheRouteHasNoTimeWhileTheReturnHasOne) {
    lastSupply->supplyData.flow = -1; // D→C: against the water that came so far
    const auto times = routeFlowTimes(graph, route({"A", "B", "C", "D"}));
    ASSERT_TRUE(times);
    // The route still has a result, and the broken supply pipe is told apart by its value, which
    // travelTimeText shows as no movement. The return pipe is judged on its own.
    EXPECT_EQ(travelTimeText(times->supply), "Нет движения воды по выбранному маршруту");
    EXPECT_EQ(travelTimeText(times->back), "1 часов 30 минут 0 секунд");
}

TEST_F(FlowTimeRoute, AReturnFlowTurningOnTheRouteHasNoTimeWhileTheSupplyHasOne) {
    // The link is drawn from C to D, so a positive flow now runs along the route, while the water
    // of the two links before it runs against the route.
    lastReturn->returnData.flow = 1;
    const auto times = routeFlowTimes(graph, route({"A", "B", "C", "D"}));
    ASSERT_TRUE(times);
    EXPECT_EQ(travelTimeText(times->supply), "1 часов 30 минут 0 секунд");
    EXPECT_EQ(travelTimeText(times->back), "Нет движения воды по выбранному маршруту");
}

TEST_F(FlowTimeRoute, AMissingLinkAddsNothingAndOneNodeIsNoRoute) {
    // A and D exist but no link joins them, so the sum stays at zero and there is still a result.
    // A route of fewer than two nodes gives no result at all.
    const auto times = routeFlowTimes(graph, route({"A", "D"}));
    ASSERT_TRUE(times);
    EXPECT_EQ(times->supply, 0.0);
    EXPECT_FALSE(routeFlowTimes(graph, route({"A"})));
    EXPECT_FALSE(routeFlowTimes(graph, {}));
}

// Rounding the whole time first lets the carry run through: 2 h 59 min 59.6 s is 10799.6 s,
// becomes 10800 s and reads as 3 hours. Rounding the seconds after the split would show 60 of
// them. The sign is ignored, and a huge or infinite time stands for no movement.
TEST(TravelTimeText, SecondsAreRoundedOnceThenSplit) {
    struct Case {
        double hours;
        const char* text;
    };
    for (const Case& c :
         {Case{1.5, "1 часов 30 минут 0 секунд"},
          // 72 s: cutting each remainder in turn gives 11 s.
          Case{0.02, "0 часов 1 минут 12 секунд"}, Case{-0.02, "0 часов 1 минут 12 секунд"},
          Case{2.0 + 59.0 / 60 + 59.6 / 3600, "3 часов 0 минут 0 секунд"},
          Case{1.1e70, "Нет движения воды по выбранному маршруту"},
          Case{std::numeric_limits<double>::infinity(), "Нет движения воды по выбранному маршруту"}})
        EXPECT_EQ(travelTimeText(c.hours), c.text) << c.hours;
}

TEST(NodeSearches, EachChooserListsItsNodesAndNoneOther) {
    model::CNetworkGraph graph;
    ElementRecord* offReal = addNode(graph, "1", "Real", " ");
    offReal->nodeClass = 1;
    offReal->switchedOff = 1;
    ElementRecord* offGeneral = addNode(graph, "1", "General", " ");
    offGeneral->nodeClass = 2;
    offGeneral->switchedOff = 1;
    ElementRecord* offPlain = addNode(graph, "1", "Plain", " ");
    offPlain->nodeClass = 0;
    offPlain->switchedOff = 1;
    ElementRecord* onReal = addNode(graph, "1", "On", " ");
    onReal->nodeClass = 1;
    // Classes 1 and 2 count as consumers and class 0 does not; the consumer that is switched on is
    // left out. General comes before Real although it was added later, so the list does not follow
    // the order of adding.
    EXPECT_EQ(keysOf(switchedOffConsumers(graph)), (std::vector<std::string>{"1/General", "1/Real"}));

    offPlain->hasInnerScheme = 1;
    onReal->hasInnerScheme = 1; // a consumer's inner scheme is not listed
    EXPECT_EQ(keysOf(innerSchemeNodes(graph)), (std::vector<std::string>{"1/Plain"}));

    // Zero already counts as a measured row. The other nodes keep their default and are not
    // listed, so that default has to differ from zero.
    offGeneral->measuredRow = 0;
    EXPECT_EQ(keysOf(measuredObjectNodes(graph)), (std::vector<std::string>{"1/General"}));

    // A node at (0, 0) counts as not drawn and stays out of the list in spite of its tag. One zero
    // coordinate is not enough for that: OnAxis at (0, 5) is listed.
    ElementRecord* undrawn = addNode(graph, "2", "Undrawn", " ", 0, 0);
    undrawn->opc = "tag";
    onReal->opc = "tag2";
    ElementRecord* onAxis = addNode(graph, "2", "OnAxis", " ", 0, 5);
    onAxis->opc = "tag3";
    EXPECT_EQ(keysOf(opcTaggedNodes(graph)), (std::vector<std::string>{"1/On", "2/OnAxis"}));

    // Unfinished: a drawn node with a link to a node at (0, 0); a node without links never.
    ElementRecord* lone = addNode(graph, "3", "Lone", " ");
    (void)lone;
    ElementRecord* edge = addNode(graph, "3", "Edge", " ");
    ElementRecord* inner = addNode(graph, "3", "Inner", " ");
    graph.GetOrAddLink(edge, undrawn, {}, true);
    // Inner is linked to Edge, which is drawn, so it is not unfinished. Undrawn has a link as
    // well, but is itself not drawn.
    graph.GetOrAddLink(inner, edge, {}, true);
    EXPECT_EQ(keysOf(unfinishedNodes(graph)), (std::vector<std::string>{"3/Edge"}));
}

TEST(NodeSearches, AChosenNodeIsFoundOnAnySide) {
    model::CNetworkGraph graph;
    ElementRecord* back = addNode(graph, "1", "Back", "О");
    ElementRecord* both = addNode(graph, "1", "Both", "О");
    ElementRecord* bothSupply = addNode(graph, "1", "Both", "П");
    EXPECT_EQ(findNodeOfAnyKind(graph, "1", "Back"), back);
    // The name exists on two sides, and the supply node wins although the return node was added
    // first.
    EXPECT_EQ(findNodeOfAnyKind(graph, "1", "Both"), bothSupply);
    (void)both;
    EXPECT_EQ(findNodeOfAnyKind(graph, "1", "None"), nullptr);
}

TEST(NegativeHeads, MarksTheConsumersAndTheirLinksAndKeepsEarlierMarks) {
    model::CNetworkGraph graph;
    ElementRecord* negative = addNode(graph, "1", "Neg", " ");
    negative->headSupply = 50;
    negative->headReturn = 60;
    ElementRecord* positive = addNode(graph, "1", "Pos", " ");
    positive->headSupply = 60;
    positive->headReturn = 50;
    ElementRecord* uncalculated = addNode(graph, "1", "Zero", " ");
    // The supply head keeps its default here. Such a node counts as not calculated, so it must be
    // neither marked nor counted, whatever its return head is.
    uncalculated->headReturn = 60;
    ElementRecord* marked = addNode(graph, "1", "Marked", " ");
    marked->selected = 1;
    // One marked end is enough to mark the link; the consumer at its other end, with 60 against
    // 50, stays unmarked.
    model::SectionLink* link = graph.GetOrAddLink(positive, negative, {}, true);
    EXPECT_EQ(markNegativeHeadDifferences(graph), 1);
    EXPECT_TRUE(negative->selected);
    EXPECT_TRUE(link->selected);
    EXPECT_FALSE(positive->selected);
    EXPECT_FALSE(uncalculated->selected);
    EXPECT_TRUE(marked->selected);
    // A second run gives 1 again, so a node already marked is counted anew and its mark is set,
    // not toggled. The node marked by hand is never part of the count.
    EXPECT_EQ(markNegativeHeadDifferences(graph), 1);
    EXPECT_TRUE(negative->selected && link->selected && marked->selected);
}

TEST(GroundZeroItems, ListTheNodesOfTheShownSchemeFromTheThreeTables) {
    model::testing::SchemeFixture fixture;
    fixture.addNode("Узел", "М1", "К-1", " ", 10, 10);
    fixture.addNode("Узел", "М1", "К-2", " ", 10, 10);
    fixture.addNode("Узел", "М1", "В-1", " ", 10, 10, "М1", "К-2");
    fixture.addNode("Потребитель реальный", "М2", "Дом", " ", 10, 10);
    fixture.exec("UPDATE [Узел] SET [geodz] = 5");
    // Leaves К-1 as the one row with a ground mark other than zero, so it is the row that both
    // lists below have to skip.
    fixture.exec("UPDATE [Узел] SET [geodz] = 0 WHERE [uzel] <> 'К-1'");
    fixture.exec("UPDATE [Потребитель реальный] SET [geodz] = 0");
    // Without an owner the top scheme is listed: В-1 also has a zero mark but belongs to К-2, so
    // it is absent. Names from Узел come filled up with blanks, the consumer's name does not.
    EXPECT_EQ(groundZeroItems(fixture.db(), nullptr),
              (std::vector<std::string>{"М1    К-2                      ", "М2    Дом"}));
    const ElementRecord owner(makeNodeKey("М1", "К-2", model::kCommonPipe));
    // With К-2 as the owner the list turns to its inner scheme, and the zero mark of К-2 itself no
    // longer appears.
    EXPECT_EQ(groundZeroItems(fixture.db(), &owner),
              (std::vector<std::string>{"М1    В-1                      "}));
}

} // namespace
} // namespace pelta::app
