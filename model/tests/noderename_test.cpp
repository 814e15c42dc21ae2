/*
 * Checks that renaming a node, or moving one end of a link, rewrites the stored rows that refer to
 * it and leaves equal names in other scopes alone. The fixture fills a scheme database and loads
 * its top level into a model; the tests act through the model, then read the result back with SQL
 * or from the graph. Some make the statement hook throw, to show that a failed change leaves
 * tables and graph as they were. Expected pipe numbers depend on the order in which the network is
 * filled.
 */
#include <gtest/gtest.h>

#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/daoexception.h"

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;
using Variant = dao::Variant;

// The network of code "1":
//
//   A ── 1 ── 12 ── C        1 ── П1 (real consumer)        ТК(П) ── D(П), ТК(О) ── D(О) by valves
//
// The inner scheme of "12" holds a connection node "1", an inner pipe У1 ── 1
// and a pressure regulator controlled at "1"; the inner scheme of "1" holds
// У5 ── 1 and a connection node "12"; the consumer П1 holds an inner pipe
// from П1 itself. A top-level node У1 shares its name with the inner one.
void fillNetwork(SchemeFixture& f) {
    for (const char* node : {"A", "1", "12", "C", "D", "У1"})
        f.addNode("Узел", "1", node, " ", 100, 100);
    f.addNode("Узел", "1", "ТК", "П", 300, 100);
    f.addNode("Узел", "1", "ТК", "О", 300, 90);
    f.exec(
        "INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y]) VALUES ('1', 'П1', ' ', 5, 5)");
    // Tests address pipes by the counter nomer, so insertion order is part of the fixture: these
    // five take 1 to 5. A pipe inserted between them would shift the numbers in the updates below
    // and in the expectations.
    f.addElement("Участок теплопровода", "1", "A", " ", "1", " ");
    f.addElement("Участок теплопровода", "1", "1", " ", "12", " ");
    f.addElement("Участок теплопровода", "1", "12", " ", "C", " ");
    f.addElement("Участок теплопровода", "1", "1", " ", "П1", " ");
    f.addElement("Участок теплопровода", "1", "C", " ", "У1", " ");
    // Valves have their own table and do not advance the pipes' counter, so the next pipe is
    // number 6. The two ТК nodes share a name and differ in pr.
    f.addElement("Задвижка", "1", "ТК", "П", "D", "П");
    f.addElement("Задвижка", "1", "ТК", "О", "D", "О");
    // Inner scheme of 12.
    f.addNode("Узел присоединения", "1", "1", " ", 1, 1, "1", "12");
    f.addNode("Узел", "1", "У1", " ", 2, 2, "1", "12");
    f.addElement("Участок теплопровода", "1", "У1", " ", "1", " ");
    f.exec(
        "UPDATE [Участок теплопровода] SET [kod_p] = '1', [uzel_p] = '12', [pr_p] = ' ' WHERE [nomer] = 6");
    // Besides its two ends the row names node 1 a third time, as the control point in uzu_k and
    // uzu. A rename that looked at end columns alone would miss it.
    f.exec(
        "INSERT INTO [Регулятор давления] ([kod_p], [uzel_p], [pr_p], [kod1], [uzel1], [pr1], [kod2], "
        "[uzel2], [pr2], [uzu_k], [uzu]) VALUES ('1', '12', ' ', '1', 'У1', ' ', '1', '1', ' ', '1', '1')");
    // Inner scheme of 1.
    f.addNode("Узел", "1", "У5", " ", 3, 3, "1", "1");
    f.addNode("Узел присоединения", "1", "12", " ", 4, 4, "1", "1");
    f.addElement("Участок теплопровода", "1", "У5", " ", "1", " ");
    f.exec("UPDATE [Участок теплопровода] SET [kod_p] = '1', [uzel_p] = '1', [pr_p] = ' ' WHERE [nomer] = 7");
    // Inner scheme of the consumer.
    f.addElement("Участок теплопровода", "1", "П1", " ", "Т1", " ");
    f.exec(
        "UPDATE [Участок теплопровода] SET [kod_p] = '1', [uzel_p] = 'П1', [pr_p] = ' ' WHERE [nomer] = 8");
    f.exec("INSERT INTO [Узел с заданным напором] ([kod], [uzel]) VALUES ('1', '1')");
    // Gives the inner nodes the same blank pr_p as the inner pipes, so one inner scheme has one
    // owner key throughout.
    for (const char* table : {"Узел", "Узел присоединения"})
        f.exec(std::string("UPDATE [") + table + "] SET [pr_p] = ' ' WHERE [kod_p] IS NOT NULL");
}

// Tests start with the top level loaded. The model is given the addresses of the cursor and the
// prompter, so it is declared last and destroyed before them.
class NodeRenameTest : public ::testing::Test {
protected:
    void SetUp() override {
        fillNetwork(f);
        model.schemeDb = &f.cursor();
        model.prompter = &prompter;
        ASSERT_TRUE(model.LoadNetwork(nullptr));
    }
    // Searches the graph loaded at the moment: after LoadNetwork(owner) the same call finds nodes
    // of the inner scheme. Null means there is no such node.
    ElementRecord* node(const std::string& uzel, char32_t kind = kCommonPipe) {
        return model.graph->FindNode(makeNodeKey("1", uzel, kind));
    }
    bool rename(const std::string& from, const std::string& to, char32_t kind = kCommonPipe) {
        ElementRecord* record = node(from, kind);
        EXPECT_NE(record, nullptr) << from;
        return model.RenameNode(record, makeNodeKey("1", from, kind), makeNodeKey("1", to, kind));
    }
    // Values of a column of "Участок теплопровода" by nomer.
    std::string pipeColumn(int nomer, const std::string& column) {
        return f.column("Участок теплопровода", column, "[nomer] = ?", {Variant(nomer)}).at(0);
    }

    SchemeFixture f;
    RecordingPrompter prompter;
    CSchemeModel model;
};

// The old name is also the beginning of 12, so replacing text would turn 12 into 22. The
// expectations therefore pair cells that change with cells that must stay, over end columns, owner
// columns, the control point and the fixed-head row.
TEST_F(NodeRenameTest, OneBecomesTwoAndTwelveStays) {
    ASSERT_TRUE(rename("1", "2"));
    EXPECT_EQ(f.column("Узел", "uzel", "[kod_p] IS NULL"),
              (std::vector<std::string>{"A", "2", "12", "C", "D", "У1", "ТК", "ТК"}));
    // Pipes at the top level that end at the node, and none that name "12".
    EXPECT_EQ(pipeColumn(1, "uzel2"), "2");
    EXPECT_EQ(pipeColumn(2, "uzel1"), "2");
    EXPECT_EQ(pipeColumn(2, "uzel2"), "12");
    EXPECT_EQ(pipeColumn(3, "uzel1"), "12");
    EXPECT_EQ(pipeColumn(4, "uzel1"), "2");
    // Its own inner scheme moves to the new owner; the inner pipe that ends at it follows.
    EXPECT_EQ(pipeColumn(7, "uzel_p"), "2");
    EXPECT_EQ(pipeColumn(7, "uzel2"), "2");
    EXPECT_EQ(f.column("Узел присоединения", "uzel_p", "[uzel] = '12'"), (std::vector<std::string>{"2"}));
    // Inside its neighbour 12: the connection node, the inner pipe's end and the regulator's control point.
    EXPECT_EQ(f.column("Узел присоединения", "uzel", "[uzel_p] = '12'"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(pipeColumn(6, "uzel2"), "2");
    EXPECT_EQ(pipeColumn(6, "uzel_p"), "12");
    EXPECT_EQ(f.column("Регулятор давления", "uzu"), (std::vector<std::string>{"2"}));
    // Its fixed-head row.
    EXPECT_EQ(f.column("Узел с заданным напором", "uzel"), (std::vector<std::string>{"2"}));
    // The graph follows.
    EXPECT_EQ(node("1"), nullptr);
    ASSERT_NE(node("2"), nullptr);
    // Pipes 1, 2 and 4 end at the node. Inner pipes 6 and 7 are not part of the loaded top level
    // and do not count.
    EXPECT_EQ(CNetworkGraph::linkCount(node("2")), 3);
    EXPECT_TRUE(prompter.messages.empty());
}

// The names hold characters that end a string, end a bracketed identifier or start a comment in
// SQL. The second rename starts from the first odd name, so it has to work in a condition as well
// as in a new value.
TEST_F(NodeRenameTest, NamesWithQuotesAndBracketsAreValues) {
    const std::string name = "Т'1\"[2]";
    ASSERT_TRUE(rename("A", name));
    EXPECT_EQ(pipeColumn(1, "uzel1"), name);
    EXPECT_EQ(f.column("Узел", "uzel", "[uzel] = ?", {Variant(name)}).size(), 1u);
    ASSERT_TRUE(rename(name, "A]'--"));
    EXPECT_EQ(pipeColumn(1, "uzel1"), "A]'--");
    EXPECT_EQ(f.column("Узел", "uzel").size(), 10u);
}

// Differs from node 1, whose inner pipe 7 follows at its end. For a real consumer the owner column
// changes, while the end П1 of inner pipe 8 keeps the old name.
TEST_F(NodeRenameTest, ConsumerKeepsInnerRowsThatNameItself) {
    ASSERT_TRUE(rename("П1", "П2"));
    EXPECT_EQ(pipeColumn(4, "uzel2"), "П2");
    EXPECT_EQ(pipeColumn(8, "uzel_p"), "П2");
    EXPECT_EQ(pipeColumn(8, "uzel1"), "П1");
    EXPECT_EQ(f.column("Потребитель реальный", "uzel"), (std::vector<std::string>{"П2"}));
}

TEST_F(NodeRenameTest, NodeOnOnePipeRewritesOnlyThatPipe) {
    ASSERT_TRUE(rename("ТК", "ТК2", kSupplyPipe));
    EXPECT_EQ(f.column("Задвижка", "uzel1"), (std::vector<std::string>{"ТК2", "ТК"}));
    EXPECT_EQ(f.column("Задвижка", "pr1"), (std::vector<std::string>{"П", "О"}));
    EXPECT_NE(node("ТК", kReturnPipe), nullptr);
    EXPECT_NE(node("ТК2", kSupplyPipe), nullptr);
}

TEST_F(NodeRenameTest, InnerSchemeRenameLeavesTheTopLevel) {
    ElementRecord* owner = node("12");
    ASSERT_NE(owner, nullptr);
    // Replaces the top-level graph with the inner scheme of 12, so У1 below is the inner node and
    // the rename is confined to that scheme.
    ASSERT_TRUE(model.LoadNetwork(owner));
    ASSERT_TRUE(rename("У1", "У9"));
    EXPECT_EQ(pipeColumn(6, "uzel1"), "У9");
    // The top-level pipe to the top-level У1 stays.
    EXPECT_EQ(pipeColumn(5, "uzel2"), "У1");
}

TEST_F(NodeRenameTest, TopLevelRenameLeavesInnerSchemes) {
    ASSERT_TRUE(rename("У1", "У9"));
    EXPECT_EQ(pipeColumn(5, "uzel2"), "У9");
    EXPECT_EQ(pipeColumn(6, "uzel1"), "У1");
}

TEST_F(NodeRenameTest, TakenKeyIsRefused) {
    const std::string before = f.dump();
    EXPECT_FALSE(rename("1", "12"));
    EXPECT_EQ(f.dump(), before);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_NE(prompter.messages[0].find("12"), std::string::npos);
}

// Moving an end is not a rename: node 1 remains, and pipe 7, which also ends at a 1 but lies in an
// inner scheme, must not follow. The moved link still stands for row 1, so the row was updated in
// place.
TEST_F(NodeRenameTest, LinkEndMovesOnTheTopLevelOnly) {
    ElementRecord* a = node("A");
    ElementRecord* c = node("C");
    ElementRecord* one = node("1");
    LinkRef link = CNetworkGraph::findLink(a, one);
    ASSERT_TRUE(link);
    ASSERT_TRUE(model.RenameLinkEnd(one, c, link));
    EXPECT_EQ(pipeColumn(1, "uzel2"), "C");
    EXPECT_EQ(pipeColumn(7, "uzel2"), "1");
    EXPECT_FALSE(CNetworkGraph::findLink(a, one));
    LinkRef moved = CNetworkGraph::findLink(a, c);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved.link->supplyRow, 1);
}

TEST_F(NodeRenameTest, LinkEndFailingAtItsSecondStatementChangesNothing) {
    const std::string before = f.dump();
    // Numbers start at 1 and the hook runs before its statement, so the first statement has been
    // executed when this throws. The equal dump then shows that it was rolled back.
    model.beforeStatement = [](int number, const dao::SqlText&) {
        if (number == 2)
            throw dao::DaoException(3146, "сбой");
    };
    ElementRecord* one = node("1");
    ASSERT_FALSE(model.RenameLinkEnd(one, node("C"), CNetworkGraph::findLink(node("A"), one)));
    EXPECT_EQ(f.dump(), before);
    EXPECT_TRUE(CNetworkGraph::findLink(node("A"), one));
    EXPECT_FALSE(CNetworkGraph::findLink(node("A"), node("C")));
}

// Each statement of a rename failing in turn leaves every stored row as it was.
TEST_F(NodeRenameTest, FailureAtAnyStatementLeavesTheDatabaseAsItWas) {
    int total = 0;
    // A trial run on a second database finds how many statements the rename takes, since the hook
    // keeps the latest number. The counting model gets a copy of the hook, which still writes to
    // this total because the lambda captures it by reference.
    model.beforeStatement = [&](int number, const dao::SqlText&) { total = number; };
    {
        SchemeFixture probe;
        fillNetwork(probe);
        CSchemeModel counting;
        counting.schemeDb = &probe.cursor();
        counting.beforeStatement = model.beforeStatement;
        ASSERT_TRUE(counting.LoadNetwork(nullptr));
        ASSERT_TRUE(counting.RenameNode(counting.graph->FindNode(makeNodeKey("1", "1", kCommonPipe)),
                                        makeNodeKey("1", "1", kCommonPipe),
                                        makeNodeKey("1", "2", kCommonPipe)));
    }
    // With at least 21 statements the six positions below are distinct: for 21 they are 1, 2, 7,
    // 10, 20 and 21.
    ASSERT_GT(total, 20);
    const std::string before = f.dump();
    const std::string bytes = f.fileBytes();
    // The first, the last and some between.
    for (const int failing : {1, 2, total / 3, total / 2, total - 1, total}) {
        model.beforeStatement = [failing](int number, const dao::SqlText&) {
            if (number == failing)
                throw dao::DaoException(3146, "сбой на операторе " + std::to_string(number));
        };
        EXPECT_FALSE(rename("1", "2")) << failing;
        ASSERT_EQ(f.dump(), before) << "statement " << failing;
        EXPECT_NE(node("1"), nullptr);
    }
    EXPECT_EQ(f.fileBytes(), bytes);
    EXPECT_EQ(prompter.messages.size(), 6u);
}

} // namespace
} // namespace pelta::model
