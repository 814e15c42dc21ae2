#include <gtest/gtest.h>

#include <map>
#include <set>

#include "model/sectionlink.h"
#include "reportfixture.h"
#include "reports/distributionpassport.h"
#include "reports/lengthreports.h"

namespace pelta::reports {
namespace {

using testing::addLink;
using testing::addNode;

// Equipment per link, known by its two end names whichever way it is stored.
class FakeCounter : public LinkObjectCounter {
public:
    int countLayerObjectsOnLink(const model::SectionLink& link, std::string_view layer) override {
        const std::set<std::string> ends{link.end[0]->key.uzel, link.end[1]->key.uzel};
        const auto found = objects.find({ends, std::string(layer)});
        return found == objects.end() ? 0 : found->second;
    }
    std::map<std::pair<std::set<std::string>, std::string>, int> objects;
};

// The section of the page between `from` and the next "</table>".
std::string form(const std::string& page, const std::string& from) {
    const std::size_t start = page.find(from);
    if (start == std::string::npos)
        return {};
    return page.substr(start, page.find("</table>", start) - start);
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// S - P1 - P2 - P3 - T - U, all selected: P1..P3 are plain nodes; T has a
// node kind, so S-T is one route section of four links and T-U another.
class Passport : public ::testing::Test {
protected:
    void SetUp() override {
        s = addNode(graph, "S", 0, 0, "Камера <1>");
        p1 = addNode(graph, "P1");
        p2 = addNode(graph, "P2");
        p3 = addNode(graph, "P3");
        t = addNode(graph, "T", 0, 0, "ТК-2");
        t->geoKind = 4;
        u = addNode(graph, "U");
        addLink(graph, s, p1, 100, 100, 10);
        addLink(graph, p1, p2, 100, 100, 15);
        addLink(graph, p2, p3, 80, 80, 5);
        addLink(graph, p3, t, 65, 65, 7);
        // Stored from U: the walk reaches it from its second end.
        addLink(graph, u, t, 50, 50, 4);
        for (auto& [key, node] : graph.nodes()) {
            node.selected = 1;
            for (model::LinkRef ref : model::linksOf(&node))
                ref.link->selected = 1;
        }
    }
    model::CNetworkGraph graph;
    model::ElementRecord *s, *p1, *p2, *p3, *t, *u;
    FakeCounter counter;
};

TEST_F(Passport, NothingSelectedGivesNoPage) {
    graph.ClearMarks();
    EXPECT_FALSE(distributionNetworkPassport(graph, &counter));
}

TEST_F(Passport, PipeRowsOfARouteSection) {
    const auto page = distributionNetworkPassport(graph, &counter);
    ASSERT_TRUE(page);
    // The end node is the last selected one with one selected link: U (S < U).
    EXPECT_EQ(findSelectionEndNode(graph), u);
    const std::string pipes = form(*page, "Форма Б.1.Трубы");
    // U-T: its row and one size row; T-S: its row and three size rows (100 shared by two links).
    EXPECT_NE(pipes.find("<tr><td>U - ТК-2</td><td></td><td>4</td><td></td><td>4</td><td></td><td></td>"),
              std::string::npos);
    EXPECT_NE(pipes.find("<tr><td>ТК-2 - Камера &lt;1&gt;</td><td></td><td>37</td><td></td><td>37</td>"),
              std::string::npos);
    EXPECT_NE(pipes.find("<tr><td>&nbsp;</td><td>65</td><td>7</td><td>65</td><td>7</td><td>4</td><td>4</td>"),
              std::string::npos);
    EXPECT_NE(pipes.find("<tr><td>&nbsp;</td><td>80</td><td>5</td><td>80</td><td>5</td>"), std::string::npos);
    EXPECT_NE(pipes.find("<tr><td>&nbsp;</td><td>100</td><td>25</td><td>100</td><td>25</td>"),
              std::string::npos);
    EXPECT_EQ(count(pipes, "<tr><td>"), 6);
}

TEST_F(Passport, EquipmentRowsCountEveryLinkOfASection) {
    counter.objects[{{"P2", "P3"}, "Запорная арматура"}] = 2;
    counter.objects[{{"S", "P1"}, "Компенсатор"}] = 1;
    counter.objects[{{"S", "P1"}, "Опора"}] = 3;
    // U-T is stored from U and walked from T when the walk starts at S.
    counter.objects[{{"T", "U"}, "Опора"}] = 5;
    const auto page = distributionNetworkPassport(graph, &counter);
    ASSERT_TRUE(page);
    const std::string valves = form(*page, "Форма Б.3.");
    // Only the section S-T has valves or compensators: one row, then "Всего".
    EXPECT_EQ(count(valves, "<tr><td>"), 2);
    const std::string cells3 =
        "<td>&nbsp;</td><td>&nbsp;</td><td>2</td><td>&nbsp;</td><td>&nbsp;</td>"
        "<td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>1</td><td>&nbsp;</td><td>0</td>"
        "<td>&nbsp;</td><td>0</td>";
    EXPECT_NE(valves.find("<tr><td>ТК-2 - Камера &lt;1&gt;</td>\n" + cells3), std::string::npos);
    EXPECT_NE(valves.find("<tr><td>Всего</td>" + cells3), std::string::npos);
    const std::string supports = form(*page, "Форма Б.4.");
    EXPECT_NE(supports.find("<tr><td>U - ТК-2</td>\n<td>&nbsp;</td><td>&nbsp;</td><td>0</td><td>&nbsp;</td>"
                            "<td>&nbsp;</td><td>5</td>"),
              std::string::npos);
    EXPECT_NE(supports.find("<tr><td>Всего</td><td>&nbsp;</td><td>&nbsp;</td><td>0</td><td>&nbsp;</td>"
                            "<td>&nbsp;</td><td>8</td>"),
              std::string::npos);
    // Started from the other end (U deselected, so S is the end node), the same equipment is counted.
    u->selected = 0;
    model::CNetworkGraph::findLink(t, u).link->selected = 0;
    const auto fromS = distributionNetworkPassport(graph, &counter);
    EXPECT_NE(form(*fromS, "Форма Б.4.")
                  .find("<tr><td>Всего</td><td>&nbsp;</td><td>&nbsp;</td><td>0</td>"
                        "<td>&nbsp;</td><td>&nbsp;</td><td>3</td>"),
              std::string::npos);
    // The same selection gives the same page every time.
    EXPECT_EQ(*distributionNetworkPassport(graph, &counter), *fromS);
}

TEST_F(Passport, RingSelectionGivesHeadersOnly) {
    // Close the chain U ... back to S: no node has exactly one selected link.
    addLink(graph, u, s, 40, 40, 1)->selected = 1;
    EXPECT_EQ(findSelectionEndNode(graph), nullptr);
    const auto page = distributionNetworkPassport(graph, &counter);
    ASSERT_TRUE(page);
    EXPECT_EQ(count(form(*page, "Форма Б.1.Трубы"), "<tr><td>"), 0);
    EXPECT_EQ(count(form(*page, "Форма Б.3."), "<tr><td>"), 1); // "Всего"
    EXPECT_EQ(count(form(*page, "Форма Б.4."), "<tr><td>"), 1);
    for (const char* title :
         {"Форма Б.2.", "Форма Б.5.", "Форма Б.6.", "Форма Б.7.", "Форма Б.8.", "Форма Б.10."})
        EXPECT_NE(page->find(title), std::string::npos) << title;
    EXPECT_EQ(page->find("Форма Б.9."), std::string::npos);
    EXPECT_EQ(page->substr(page->size() - 16), "</body>\n</html>\n");
}

TEST(PassportCells, RowsWithCountsPerForm) {
    EquipmentCounts counts{};
    EXPECT_FALSE(passportRowHasCounts(3, counts));
    counts[Supports] = 1;
    EXPECT_FALSE(passportRowHasCounts(3, counts));
    EXPECT_TRUE(passportRowHasCounts(4, counts));
    counts = {};
    counts[AirVents] = 1;
    EXPECT_TRUE(passportRowHasCounts(3, counts));
    EXPECT_FALSE(passportRowHasCounts(4, counts));
    EXPECT_FALSE(passportRowHasCounts(5, counts));
    EXPECT_EQ(count(passportCountCells(3, counts), "<td>"), 13);
    EXPECT_EQ(count(passportCountCells(4, counts), "<td>"), 9);
}

} // namespace
} // namespace pelta::reports
