/*
 * Exercises the lookups that lead from a database row or a typed request to a place on the scheme.
 * The first test fills a fixture database, reads rows back by table name and row number, and
 * compares the kind, the coordinates and the node keys. The other two build a small graph in
 * memory and ask for nodes by key, or by the three texts of a request. They compare pointers, so
 * the lookup has to give back the very record that was added, or null.
 */
#include <gtest/gtest.h>

#include "app/shell/schemelocate.h"
#include "app/shell/tests/graphnodes.h"
#include "model/networkgraph.h"
#include "model/tests/schemefixture.h"

namespace pelta::app {
namespace {

using model::ElementRecord;
using model::makeNodeKey;

using pelta::app::testing::addNode;

TEST(ElementRows, ABuildingIsItsExtentsCentreWithYNegatedANodeRowASupplyNodeFirst) {
    model::testing::SchemeFixture fixture;
    fixture.exec("INSERT INTO [Здание] ([nomer_building], [street], [x1], [x2], [y1], [y2]) "
                 "VALUES (5, 'Ленина', 10, 30, 40, 60)");
    const auto building = readElementRow(fixture.db(), "Здание", 5);
    ASSERT_TRUE(building);
    EXPECT_EQ(building->kind, ElementRow::Kind::Building);
    // The extents 10 to 30 and 40 to 60 have their centre at (20, 50); y changes its sign, so the
    // point is (20, -50).
    EXPECT_EQ(building->x, 20);
    EXPECT_EQ(building->y, -50);

    fixture.addNode("Узел", "М1", "К-1", " ", 10, 10);
    fixture.addNode("Узел", "М1", "В-1", "О", 10, 10, "М1", "К-1");
    const std::vector<std::string> keys = fixture.column("Узел", "nomer");
    ASSERT_EQ(keys.size(), 2u);
    const auto node = readElementRow(fixture.db(), "Узел", std::stol(keys[0]));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->kind, ElementRow::Kind::Node);
    // The row was stored with a blank pr, yet its own key is expected on the supply side. The
    // owner key of the inner row below is the common node instead, so the two keys follow
    // different rules.
    EXPECT_TRUE(node->node == makeNodeKey("М1", "К-1", model::kSupplyPipe));
    EXPECT_FALSE(node->owner);
    const auto inner = readElementRow(fixture.db(), "Узел", std::stol(keys[1]));
    ASSERT_TRUE(inner && inner->owner);
    EXPECT_TRUE(*inner->owner == makeNodeKey("М1", "К-1", model::kCommonPipe));

    const int section = fixture.addElement("Участок теплопровода", "М1", "К-1", "П", "К-2", " ");
    const auto link = readElementRow(fixture.db(), "Участок теплопровода", section);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, ElementRow::Kind::Link);
    EXPECT_TRUE(link->first == makeNodeKey("М1", "К-1", model::kSupplyPipe));
    EXPECT_TRUE(link->second == makeNodeKey("М1", "К-2", model::kSupplyPipe));

    // An absent row and an absent table both give an empty result, so a caller tests the result
    // and needs no handler for these two cases.
    EXPECT_FALSE(readElementRow(fixture.db(), "Узел", 999));
    EXPECT_FALSE(readElementRow(fixture.db(), "Нет таблицы", 1));
}

TEST(ElementRows, ARowsNodeIsFoundOnItsSideThenAsTheCommonNode) {
    model::CNetworkGraph graph;
    ElementRecord* common = addNode(graph, "1", "A", " ");
    ElementRecord* supply = addNode(graph, "1", "B", "П");
    ElementRecord* back = addNode(graph, "1", "C", "О");
    // Each request carries a supply key, although A exists only as a common node and C only on the
    // return side. The lookup therefore has to go on to the other sides before it gives null, as
    // it does for D.
    EXPECT_EQ(findRowNode(graph, makeNodeKey("1", "A", model::kSupplyPipe)), common);
    EXPECT_EQ(findRowNode(graph, makeNodeKey("1", "B", model::kSupplyPipe)), supply);
    EXPECT_EQ(findRowNode(graph, makeNodeKey("1", "C", model::kSupplyPipe)), back);
    EXPECT_EQ(findRowNode(graph, makeNodeKey("1", "D", model::kSupplyPipe)), nullptr);
}

TEST(FindRequests, AnEmptyPrIsTheCommonNodeFirstAndOneBlankTheSupplyNode) {
    model::CNetworkGraph graph;
    ElementRecord* common = addNode(graph, "1", "A", " ");
    ElementRecord* supply = addNode(graph, "1", "A", "П");
    ElementRecord* back = addNode(graph, "1", "A", "О");
    EXPECT_EQ(findRequestNode(graph, "1", "A", ""), common);
    EXPECT_EQ(findRequestNode(graph, "1", "A", " "), supply);
    EXPECT_EQ(findRequestNode(graph, "1", "A", "О"), back);
    // With the supply node gone, one blank falls back to the common node, although the return node
    // is still in the graph.
    graph.RemoveNode(supply->key);
    EXPECT_EQ(findRequestNode(graph, "1", "A", " "), common);
    EXPECT_EQ(findRequestNode(graph, "1", "B", ""), nullptr);
}

} // namespace
} // namespace pelta::app
