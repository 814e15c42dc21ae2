/*
 * Checks how parts of a network graph are selected or coloured from groups, calculation results,
 * owners and saved directions. Each test builds a small graph by hand and, where the rule reads a
 * database, fills a scheme fixture with matching rows. Selection leaves marks on the graph's own
 * nodes and links, so it adds to what was marked before until ClearMarks is called. Colouring goes
 * into a separate SchemeColours, where a link has one slot for the supply pipe (0) and one for the
 * return pipe (1).
 */
#include <gtest/gtest.h>

#include <map>

#include "app/shell/schemehighlight.h"
#include "app/shell/tests/graphnodes.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"

namespace pelta::app {
namespace {

using model::ElementRecord;
using model::makeNodeKey;

using pelta::app::testing::addNode;

// Schemes S1 and S2 in the group "Север", S3 in "Юг"; z of S1 is not placed.
class GroupedGraph : public ::testing::Test {
protected:
    // The links form a chain a–b–c with z hanging on a. So ab stays inside one group, bc crosses
    // from one group to the other, and az ends at a node that is not placed.
    void SetUp() override {
        a = addNode(graph, "S1", "a", " ");
        b = addNode(graph, "S2", "b", " ");
        c = addNode(graph, "S3", "c", " ");
        z = addNode(graph, "S1", "z", " ", 0, 10);
        ab = graph.GetOrAddLink(a, b, {}, true);
        bc = graph.GetOrAddLink(b, c, {}, true);
        az = graph.GetOrAddLink(a, z, {}, true);
        groups = {{"S1", "Север"}, {"S2", "Север"}, {"S3", "Юг"}};
    }
    // Writes the marks as text in a fixed order: nodes a, b, c, z, then links ab, bc, az. For
    // example, "ab-- 100" means that a, b and the link between them are selected and nothing else.
    std::string marks() const {
        std::string text;
        for (const ElementRecord* n : {a, b, c, z})
            text += n->selected ? n->key.uzel : "-";
        text += " ";
        for (const model::SectionLink* l : {ab, bc, az})
            text += l->selected ? "1" : "0";
        return text;
    }
    model::CNetworkGraph graph;
    ElementRecord *a, *b, *c, *z;
    model::SectionLink *ab, *bc, *az;
    SchemeCodeMap groups;
};

TEST_F(GroupedGraph, TheNodeRuleSelectsPlacedNodesWithAllTheirLinksAndKeepsEarlierMarks) {
    c->selected = 1;
    // The result is 1 because a is the one node the call selects; the mark on c was there before.
    // The old mark stays but does not pull in its link, so bc remains 0.
    EXPECT_EQ(selectNodesWithLinks(graph, [](const ElementRecord& n) { return n.key.kod == "S1"; }), 1);
    // z is of S1 but has no position: never selected (its link goes with a).
    EXPECT_EQ(marks(), "a-c- 101");
}

TEST_F(GroupedGraph, TheTwoEndRuleSelectsLinksWhoseBothEndsAreInTheGroup) {
    // Counts links, not nodes: ab is taken and marks its ends a and b. Link bc fails because c is
    // in the other group, and az fails although both its ends belong to S1, because z is not
    // placed.
    EXPECT_EQ(selectLinksInGroup(graph, groups, "Север"), 1);
    EXPECT_EQ(marks(), "ab-- 100");
    graph.ClearMarks();
    // S3 has the single node c, and its one link leads out of the group, so nothing is selected,
    // not even c itself.
    EXPECT_EQ(selectLinksInGroup(graph, groups, "Юг"), 0);
    EXPECT_EQ(marks(), "---- 000");
}

TEST_F(GroupedGraph, ADistributionNetworkSelectsItsNodesWithEveryLink) {
    // Here one end is enough: bc is selected through b although c lies in the other group, and az
    // through a. The far ends c and z stay unmarked, and the result counts the nodes a and b.
    EXPECT_EQ(selectNodesInGroup(graph, groups, "Север"), 2);
    EXPECT_EQ(marks(), "ab-- 111");
}

// A scheme file with the result tables of a calculation.
class ResultRows : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.addTable("UT_OUT", {{"nomer", "LONG"},
                                    {"kod1", "TEXT(6)"},
                                    {"uzel1", "TEXT(26)"},
                                    {"pr1", "TEXT(1)"},
                                    {"kod2", "TEXT(6)"},
                                    {"uzel2", "TEXT(26)"},
                                    {"pr2", "TEXT(1)"},
                                    {"a10", "DOUBLE"},
                                    {"a13", "DOUBLE"},
                                    {"kod_p", "TEXT(6)"}});
        for (const char* n : {"A", "B", "C", "D", "E", "F"})
            for (const char* pr : {"П", "О"})
                nodes[std::string(n) + pr] = addNode(graph, "1", n, pr);
    }
    model::SectionLink* link(const std::string& from, const std::string& to, int supplyKey, int returnKey) {
        // The two keys tie the link to its result rows, one for each pipe; the tests pass the
        // row's nomer, or −1 where the pipe has no row.
        model::SectionLink* made = graph.GetOrAddLink(nodes[from], nodes[to], {}, true);
        made->resultRowSupply = supplyKey;
        made->resultRowReturn = returnKey;
        return made;
    }
    void row(int nomer, const char* u1, const char* pr1, const char* u2, const char* pr2, double a13,
             const char* owner = "") {
        // The value goes into both a10 and a13, so a test can read the same number through either
        // field and see the sign treated differently. A non-empty owner lands in kod_p and makes
        // the row an inner one.
        fixture.exec("INSERT INTO [UT_OUT] VALUES (?, '1', ?, ?, '1', ?, ?, ?, ?, ?)",
                     {nomer, u1, pr1, u2, pr2, a13, a13, owner});
    }
    model::testing::SchemeFixture fixture;
    model::CNetworkGraph graph;
    std::map<std::string, ElementRecord*> nodes;
};

// Six different colours, so that a wrong band shows up, and so does a mix-up of the supply and
// return limits.
constexpr std::uint32_t kLow = 0x0000FF, kMiddle = 0x00FF00, kHigh = 0xFF0000;
constexpr std::uint32_t kBackLow = 0x111111, kBackMiddle = 0x222222, kBackHigh = 0x333333;

TEST_F(ResultRows, SectionsTakeTheBandOfTheirValueAndInnerRowsAreSkipped) {
    model::SectionLink* ab = link("AП", "BП", 1, -1);
    model::SectionLink* bc = link("BП", "CП", 2, -1);
    model::SectionLink* cd = link("CП", "DП", 3, -1);
    model::SectionLink* de = link("DП", "EП", 4, -1);
    model::SectionLink* back = link("AО", "BО", -1, 5);
    model::SectionLink* inner = link("EП", "FП", 6, -1);
    row(1, "A", "П", "B", "П", 7);   // equal to the first limit: the lower band
    row(2, "B", "П", "C", "П", -7);  // a13 by its absolute value
    row(3, "C", "П", "D", "П", 15);  // between the limits
    row(4, "D", "П", "E", "П", -25); // |−25| above the second limit
    row(5, "A", "О", "B", "О", 10);  // the return pipe's own limits: equal to its second
    row(6, "E", "П", "F", "П", 1, "X");
    // A limit belongs to the band below it: up to 7 is low, above 7 and up to 20 is middle, more
    // is high. So 15 gives the middle colour and |−25| = 25 the high one.
    const RangeGroup supply{{7, 20, 0}, {kLow, kMiddle, kHigh}};
    const RangeGroup returnPipe{{5, 10, 0}, {kBackLow, kBackMiddle, kBackHigh}};
    SchemeColours colours;
    ASSERT_TRUE(colourSectionsByValue(graph, fixture.db(), "a13", supply, returnPipe, colours));
    EXPECT_EQ(colours.link(ab, 0), kLow);
    EXPECT_EQ(colours.link(bc, 0), kLow);
    EXPECT_EQ(colours.link(cd, 0), kMiddle);
    EXPECT_EQ(colours.link(de, 0), kHigh);
    EXPECT_EQ(colours.link(ab, 1), std::nullopt);
    EXPECT_EQ(colours.link(back, 1), kBackMiddle);
    // Its value 1 would fall in the low band; the owner X in the row is what keeps it without a
    // colour.
    EXPECT_EQ(colours.link(inner, 0), std::nullopt);
    // Another field keeps its sign: −25 lies in the lowest band.
    SchemeColours signedColours;
    ASSERT_TRUE(colourSectionsByValue(graph, fixture.db(), "a10", supply, returnPipe, signedColours));
    EXPECT_EQ(signedColours.link(de, 0), kLow);
    // A field the table lacks colours nothing.
    SchemeColours none;
    EXPECT_FALSE(colourSectionsByValue(graph, fixture.db(), "a99", supply, returnPipe, none));
    EXPECT_TRUE(none.empty());
}

TEST_F(ResultRows, ConsumersTakeTheBandOfTheirRowAndAreFoundAsCommonNodes) {
    fixture.addTable("PT_OUT", {{"nomer", "LONG"},
                                {"kod", "TEXT(6)"},
                                {"uzel", "TEXT(26)"},
                                {"pr", "TEXT(1)"},
                                {"a5", "DOUBLE"},
                                {"kod_p", "TEXT(6)"}});
    ElementRecord* house = addNode(graph, "2", "Дом", " ");
    ElementRecord* school = addNode(graph, "2", "Школа", " ");
    ElementRecord* inner = addNode(graph, "2", "Внутри", " ");
    // This row names side П while the node was added with a blank side, so the search has to fall
    // back to the common node. The value 3 equals the first limit and takes the low band.
    fixture.exec("INSERT INTO [PT_OUT] VALUES (1, '2', 'Дом', 'П', 3, '')");
    // A NULL kod_p counts as no owner, just like the empty text in the row above; the third row
    // has one and is skipped despite the same value 40.
    fixture.exec("INSERT INTO [PT_OUT] VALUES (2, '2', 'Школа', ' ', 40, NULL)");
    fixture.exec("INSERT INTO [PT_OUT] VALUES (3, '2', 'Внутри', ' ', 40, 'X')");
    SchemeColours colours;
    ASSERT_TRUE(colourConsumersByValue(graph, fixture.db(), "a5",
                                       RangeGroup{{3, 30, 0}, {kLow, kMiddle, kHigh}}, colours));
    EXPECT_EQ(colours.node(house), kLow);
    EXPECT_EQ(colours.node(school), kHigh);
    EXPECT_EQ(colours.node(inner), std::nullopt);
}

TEST(OwnerSections, SelectThePlacedSectionsOfTheOwnerAndTheirEnds) {
    model::testing::SchemeFixture fixture;
    fixture.exec("DELETE FROM [Организация]");
    fixture.exec("INSERT INTO [Организация] ([nomer_owner], [name]) VALUES (7, 'ТЭЦ \"Юг\"')");
    fixture.exec("INSERT INTO [Организация] ([nomer_owner], [name]) VALUES (8, 'Другая')");
    fixture.addElement("Участок теплопровода", "1", "A", "П", "B", "П");
    fixture.addElement("Участок теплопровода", "1", "B", "П", "Z", "П");
    fixture.addElement("Участок теплопровода", "1", "B", "П", "C", "П");
    // Gives A–B and B–Z to owner 7, and the next statement gives B–C to owner 8. One section of
    // owner 7 thus ends at Z, which was added at 0, 0 and is not placed.
    fixture.exec("UPDATE [Участок теплопровода] SET [kod_owner] = 7 WHERE [uzel2] <> 'C'");
    fixture.exec("UPDATE [Участок теплопровода] SET [kod_owner] = 8 WHERE [uzel2] = 'C'");
    model::CNetworkGraph graph;
    ElementRecord* a = addNode(graph, "1", "A", "П");
    ElementRecord* b = addNode(graph, "1", "B", "П");
    ElementRecord* z = addNode(graph, "1", "Z", "П", 0, 0);
    ElementRecord* c = addNode(graph, "1", "C", "П");
    model::SectionLink* ab = graph.GetOrAddLink(a, b, {}, true);
    model::SectionLink* bz = graph.GetOrAddLink(b, z, {}, true);
    model::SectionLink* bc = graph.GetOrAddLink(b, c, {}, true);
    // The result counts sections: A–B qualifies, B–Z drops out for its unplaced end. B is marked
    // as an end of A–B, which does not bring in B–C of the other owner.
    EXPECT_EQ(selectOwnerSections(graph, fixture.db(), "ТЭЦ \"Юг\""), 1);
    EXPECT_TRUE(ab->selected && a->selected && b->selected);
    EXPECT_FALSE(bz->selected || z->selected || bc->selected || c->selected);
    EXPECT_EQ(selectOwnerSections(graph, fixture.db(), "Нет такой"), 0);
}

TEST(SavedDirections, ADirectionIsSelectedFromItsFirstNodeTheGraphHolds) {
    model::testing::SchemeFixture fixture;
    // Four rows share one name, written with doubled quotes as SQL needs and stored as Путь '1'.
    // The list of names must show it once, and sorted, since the name inserted last comes first.
    for (const char* n : {"Gone", "A", "B", "C"})
        fixture.exec(
            "INSERT INTO [Направления] ([name], [kod], [uzel], [pr]) VALUES ('Путь ''1''', '1', ?, 'П')",
            {n});
    fixture.exec("INSERT INTO [Направления] ([name], [kod], [uzel], [pr]) VALUES ('Другой', '1', 'A', 'П')");
    EXPECT_EQ(directionNames(fixture.db()), (std::vector<std::string>{"Другой", "Путь '1'"}));
    const std::vector<model::NodeKey> nodes = directionNodes(fixture.db(), "Путь '1'");
    // The node Gone is still included: the nodes are read from the table without asking whether
    // the graph holds them.
    ASSERT_EQ(nodes.size(), 4u);
    model::CNetworkGraph graph;
    ElementRecord* a = addNode(graph, "1", "A", "П");
    ElementRecord* x = addNode(graph, "1", "X", "П");
    ElementRecord* b = addNode(graph, "1", "B", " "); // found on another side
    ElementRecord* c = addNode(graph, "1", "C", "П");
    ElementRecord* y = addNode(graph, "1", "Y", "П");
    graph.GetOrAddLink(a, x, {}, true);
    graph.GetOrAddLink(x, b, {}, true);
    graph.GetOrAddLink(b, c, {}, true);
    graph.GetOrAddLink(c, y, {}, true);
    std::vector<std::string> shown;
    // Gone is passed over and the direction starts at A. X is not among the saved nodes but lies
    // on the way from A to B, so it is selected and joins the path without a call of the callback.
    // Y comes after the last saved node and stays out.
    ElementRecord* last =
        selectDirection(graph, nodes, [&](ElementRecord& node) { shown.push_back(node.key.uzel); });
    EXPECT_EQ(last, c);
    EXPECT_EQ(shown, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(a->selected && x->selected && b->selected && c->selected);
    EXPECT_FALSE(y->selected);
    std::vector<std::string> path;
    for (const ElementRecord& record : graph.pathRecords)
        path.push_back(record.key.uzel);
    EXPECT_EQ(path, (std::vector<std::string>{"A", "X", "B", "C"}));
}

} // namespace
} // namespace pelta::app
