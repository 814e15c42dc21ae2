// Broken rows and the protocol line each gives: the element is dropped (or
// read with a warning), counted, and the load goes on with the next row.

#include "engine/load/tests/schemefixture.h"

#include <gtest/gtest.h>

namespace pelta::engine::testing {
namespace {

// One broken row laid over the common network. The row in `cells` goes into `table`, and the
// remaining fields say what the load must report for it.
struct BrokenRow {
    const char* name;
    const char* table;
    std::vector<Cell> cells;
    // A null pointer replaces the comparison of the whole protocol with a search for one message.
    // An empty string is different: it demands that the load wrote nothing.
    const char* line; // the whole protocol of the load
    // 0 marks rows that give a message and are still kept, such as the fixed head without a return
    // head.
    int dropped;
    // Compared in every case, so the default also asserts that the other broken rows raise no
    // thermal error.
    bool thermalError = false;
};

// A two-node row of kod "1" between two nodes, with its state.
std::vector<Cell> between(const char* sost, const char* first, const char* pipe1, const char* second,
                          const char* pipe2) {
    // The row carries neither a diameter nor a pump curve, and that absence is what breaks the
    // pump unit and control valve cases. Both codes are "1" to match the nodes of buildNetwork.
    return {{"sost", sost}, {"kod1", "1"},     {"uzel1", first}, {"pr1", pipe1},
            {"kod2", "1"},  {"uzel2", second}, {"pr2", pipe2}};
}

// Every case loads beside a source И and the nodes A and B (both pipes), a
// pump station S with a plain node X inside, and a real consumer C.
void buildNetwork(SchemeFixture& scheme) {
    scheme.source("И", 100.0).node("A", 100.0).node("B", 100.0);
    scheme.row("Насосная станция", {{"kod", "1"}, {"uzel", "S"}, {"pr", "П"}, {"geodz", 100.0}});
    scheme.row("Узел",
               {{"kod_p", "1"}, {"uzel_p", "S"}, {"pr_p", " "}, {"kod", "1"}, {"uzel", "X"}, {"pr", "П"}});
    // Y exists so that the gate valve case with a blank pr1 has a valid second end. Its failure
    // then comes from X's blank pipe alone.
    scheme.row("Узел",
               {{"kod_p", "1"}, {"uzel_p", "S"}, {"pr_p", " "}, {"kod", "1"}, {"uzel", "Y"}, {"pr", "П"}});
    // C is the parent of the scheme node У in the test of the blank pipe below, and its cxema "1"
    // is the graph that test asks for.
    scheme.row("Потребитель реальный", {{"kod", "1"}, {"uzel", "C"}, {"cxema", "1"}, {"kodtr", "1"}});
}

// The protocol is compared whole, so buildNetwork itself must load without a message. A new row
// there that writes one would fail nearly all cases at once.
TEST(DroppedElements, EachBrokenRowGivesItsLine) {
    // The padding inside the brackets is part of the expected text. A node inside an element shows
    // its parent in round brackets before its own name, and the line then also opens with the
    // parent in square brackets.
    const std::vector<BrokenRow> cases = {
        {"section to a node that does not exist",
         "Участок теплопровода",
         {{"kod1", "1"},
          {"uzel1", "A"},
          {"pr1", "П"},
          {"kod2", "1"},
          {"uzel2", "Q"},
          {"pr2", "П"},
          {"diametr", 100.0}},
         "Не могу обработать Участок теплопровода [1     A                         П] - "
         "[1     Q                         П]\n",
         1},
        {"section whose ends name one node",
         "Участок теплопровода",
         {{"kod1", "1"},
          {"uzel1", "A"},
          {"pr1", "О"},
          {"kod2", "1"},
          {"uzel2", "A"},
          {"pr2", "О"},
          {"diametr", 100.0}},
         "Не могу обработать Участок теплопровода [1     A                         О] - "
         "[1     A                         О]\n",
         1},
        {"section without a first node name",
         "Участок теплопровода",
         {{"kod1", "1"}, {"uzel1", ""}, {"pr1", "П"}, {"kod2", "1"}, {"uzel2", "A"}, {"pr2", "П"}},
         "",
         1},
        {"inner section to a missing node shows its parent",
         "Участок теплопровода",
         {{"kod_p", "1"},
          {"uzel_p", "S"},
          {"pr_p", " "},
          {"kod1", "1"},
          {"uzel1", "X"},
          {"pr1", "П"},
          {"kod2", "1"},
          {"uzel2", "Z"},
          {"pr2", "П"},
          {"diametr", 100.0}},
         "Не могу обработать Участок теплопровода [1     S                          ]  "
         "[(1     S                        ) X                         П] - "
         "[(1     S                        ) Z                         П]\n",
         1},
        {"pump unit without a curve", "Насосный агрегат", between(" ", "A", "О", "B", "О"),
         "Не заданы энергетические характеристики насосного агрегата [1     A                         О] - "
         "[1     B                         О]\n",
         1},
        {"control valve without a diameter", "Регулирующая арматура", between(" ", "A", "П", "B", "П"),
         nullptr, // the characteristic's own line comes first
         1},
        {"closed pump unit without a curve is dropped silently", "Насосный агрегат",
         between("*", "A", "О", "B", "О"), "", 1},
        {"inner element with a blank pipe is reported, then linked on its own keys",
         "Задвижка",
         {{"sost", " "},
          {"kod_p", "1"},
          {"uzel_p", "S"},
          {"pr_p", " "},
          {"kod1", "1"},
          {"uzel1", "X"},
          {"pr1", " "},
          {"kod2", "1"},
          {"uzel2", "Y"},
          {"pr2", "П"},
          {"diametr", 100.0}},
         "Error !!!! Задвижка 1    S                         \n"
         "Не могу обработать Задвижка [1     S                          ]  "
         "[(1     S                        ) X                          ] - "
         "[(1     S                        ) Y                         П]\n",
         1},
        {"fixed head without a return head",
         "Узел с заданным напором",
         {{"kod", "1"}, {"uzel", "И"}, {"h_p", 60.0}, {"h_o", 0.0}},
         "Не задан напор в обратном трубопроводе узла [1     И                        ]\n",
         0},
        {"consumer without design temperatures",
         "Потребитель обобщенный",
         {{"kod", "1"}, {"uzel", "G"}, {"kodtr", "нет"}},
         "Не заданы расчетные температуры для [1     G                        ]\n",
         0,
         true},
    };
    for (const BrokenRow& c : cases) {
        // All cases share the same expectations below, so only this name tells which row failed.
        SCOPED_TRACE(c.name);
        SchemeFixture scheme;
        buildNetwork(scheme);
        scheme.row(c.table, c.cells);
        // A new scheme and a new run for each case keep the protocol and the drop count those of
        // one broken row.
        LoadRun load;
        load.load(scheme.db());
        if (c.line != nullptr)
            EXPECT_EQ(load.run.protocolText, c.line);
        else
            EXPECT_NE(load.run.protocolText.find("Нет данных для расчета сопротивления Регулирующая арматура "
                                                 "[1     A                         П] - "
                                                 "[1     B                         П]\n"),
                      std::string::npos)
                << load.run.protocolText;
        // Checked apart from the protocol because the two do not go together: the closed pump unit
        // is dropped without a message, while the consumer without temperatures gives a message
        // and is kept.
        EXPECT_EQ(load.result.droppedElements, c.dropped);
        EXPECT_EQ(load.run.hasThermalError(), c.thermalError);
    }
}

// A blank pipe on a node inside a consumer's scheme is an error message but not a reason to drop
// the node. The node reader goes over its table twice, so the message comes twice.
TEST(DroppedElements, BlankPipeInAConsumerSchemeIsReportedInBothNodePasses) {
    SchemeFixture scheme;
    buildNetwork(scheme);
    scheme.row("Узел",
               {{"kod_p", "1"}, {"uzel_p", "C"}, {"pr_p", " "}, {"kod", "1"}, {"uzel", "У"}, {"pr", " "}});
    LoadRun load;
    // Must be set before the load. It asks for the graph of scheme "1", the cxema of C, and puts
    // no node into it.
    load.services.referenceObjects = [&] { load.run.registry.structureGraph("1"); };
    load.load(scheme.db());
    EXPECT_EQ(load.run.protocolText, "Error !!!! Узел 1 У  \nError !!!! Узел 1 У  \n");
    // The node is stored under its parent's key followed by its own, both with the blank pipe as
    // written in the row.
    EXPECT_NE(load.network.FindNode(formatNodeName("1", "C", " ") + formatNodeName("1", "У", " ")), nullptr);
}

// A table that is absent is passed over silently, while a table without a node column gives one
// line and is not read. Neither stops the load.
TEST(DroppedElements, MissingTablesAndColumns) {
    SchemeFixture scheme;
    buildNetwork(scheme);
    // One row without a pipe argument makes a supply and a return branch, the two counted at the
    // end.
    scheme.section("A", "B");
    // No gate valves at all; a check-valve table without its second node.
    scheme.db().execute("DROP TABLE [Задвижка]");
    scheme.db().execute("DROP TABLE [Обратный клапан]");
    scheme.db().execute("CREATE TABLE [Обратный клапан] ([nomer] LONG, [kod1] TEXT(5), [uzel1] TEXT(25), "
                        "[pr1] TEXT(1))");
    // The table gets a row so that skipping it differs from reading an empty table.
    scheme.db().execute("INSERT INTO [Обратный клапан] ([kod1], [uzel1], [pr1]) VALUES ('1', 'A', 'П')");
    // A make-up table without its node column.
    scheme.db().execute("DROP TABLE [Узел подпитки]");
    scheme.db().execute("CREATE TABLE [Узел подпитки] ([nomer] LONG, [kod] TEXT(5), [r_p] DOUBLE)");
    scheme.db().execute("INSERT INTO [Узел подпитки] ([kod], [r_p]) VALUES ('1', 5)");
    LoadRun load;
    load.load(scheme.db());
    // The lines follow the load's reading order, not the order of the statements above: the
    // make-up table comes first although it was replaced last. The check valve line names both
    // node columns even though uzel1 is there.
    EXPECT_EQ(load.run.protocolText,
              "В таблице Узел подпитки нет поля uzel: таблица не читается\n"
              "В таблице Обратный клапан нет полей uzel1, uzel2: таблица не читается\n");
    // A table that is absent has no entry in rowsRead at all, rather than an entry of 0.
    EXPECT_EQ(load.result.rowsRead.count("Задвижка"), 0u);
    // The tables after them are still read.
    EXPECT_EQ(load.result.rowsRead.at("Участок теплопровода"), 1);
    EXPECT_EQ(load.network.branchCount(), 2u);
}

} // namespace
} // namespace pelta::engine::testing
