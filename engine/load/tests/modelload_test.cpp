// The model load on small fixture schemes: the nodes and branches each table
// gives, their order, the fragments, the fixed heads with their virtual
// pumps and what the enclosing network of -mn replaces.

#include "engine/load/tests/schemefixture.h"

#include "engine/input/nodekey.h"
#include "engine/lookups/tablereader.h"
#include "engine/results/elementrowreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace pelta::engine::testing {
namespace {

// The key of a node with code "1". The key of a node inside an element is the element's key with
// the node's own key appended, so tests join two results, as in key("C", " ") + key("У1", "П").
std::string key(const std::string& uzel, const char* pipe) {
    return formatNodeName("1", uzel, pipe);
}

// Source И, nodes A and B on both pipes, sections И-A and A-B.
void buildChain(SchemeFixture& scheme) {
    // The three ground levels differ, so an elevation check also shows which row a node was made
    // from.
    scheme.source("И", 100.0).node("A", 102.0).node("B", 104.0);
    scheme.section("И", "A").section("A", "B");
    // The heads are heights above the ground of И: 60 for supply and 20 for return, so 160 and 120
    // in absolute terms.
    scheme.fixedHead("И", 60.0, 20.0);
}

// The plain case that the other tests vary: three nodes on two pipes, two section rows and one
// fixed head, loaded without a message or a dropped element.
TEST(ModelLoadChain, NodesBranchesOrderAndVirtualPump) {
    SchemeFixture scheme;
    buildChain(scheme);
    LoadRun load;
    // The map is keyed by the source's code, not by its node name, and has to be filled before the
    // load reads it.
    load.run.options.sourceTemperatureMap["1"] = 130.0;
    load.load(scheme.db());

    // Two nodes per row on both pipes, and the atmosphere node of a regime run.
    EXPECT_EQ(load.network.nodes().size(), 7u);
    for (const char* pipe : {"П", "О"}) {
        // Stops the test here if the source is missing, since the next checks dereference the
        // node.
        ASSERT_NE(load.node("1", "И", pipe), nullptr);
        EXPECT_EQ(load.node("1", "И", pipe)->kind, kNodeHeatSource);
        EXPECT_EQ(load.node("1", "A", pipe)->kind, kNodePlain);
        EXPECT_EQ(load.node("1", "B", pipe)->elevation, 104.0);
    }
    EXPECT_EQ(load.network.FindNode(atmosphereNodeKey())->kind, kNodeAtmosphere);
    // Four sections (supply then return per row) and the virtual pump.
    EXPECT_EQ(load.network.branchCount(), 5u);
    // Incident branches are listed newest first. Section A-B was read after И-A and therefore
    // comes before it, and code that walks the list sees this order.
    const NetNode* supplyA = load.node("1", "A", "П");
    EXPECT_EQ(
        load.incident(supplyA),
        (std::vector<std::string>{"1     A                         П - 1     B                         П",
                                  "1     И                         П - 1     A                         П"}));
    for (BranchLink link = supplyA->incident; link; link = link.next()) {
        EXPECT_EQ(link.branch()->kind, kBranchPipeSection);
        EXPECT_GT(link.branch()->resistance, 0.0);
        EXPECT_EQ(link.branch()->disconnected, 0);
    }

    // The return node holds 20 m above its ground; the pump lifts to 60 m above the supply node's.
    const NetNode* sourceReturn = load.node("1", "И", "О");
    // The index counts fixed-head rows from 0. The head is attached to the return node, and the
    // supply head is reached through the virtual pump.
    EXPECT_EQ(sourceReturn->fixedHeadIndex, 0);
    EXPECT_DOUBLE_EQ(load.network.fixedHead(*sourceReturn), 120.0);
    const BranchLink pump =
        CHeatNetwork::FindBranchOfKind(sourceReturn, load.node("1", "И", "П"), kBranchPumpUnit);
    ASSERT_TRUE(pump);
    // The direction matters: the pump runs from the return node to the supply node.
    EXPECT_EQ(pump.branch()->end1, sourceReturn);
    // For a pump unit this field holds the lift, not a hydraulic resistance: (100 + 60) - (100 +
    // 20) = 40.
    EXPECT_DOUBLE_EQ(pump.branch()->resistance, 40.0);
    // Both limits stay 0 because the virtual pump has a lift and no curve. A real pump unit
    // carries its r2_z in upperLimit, as the pump station test shows.
    EXPECT_EQ(pump.branch()->control().lowerLimit, 0.0);
    EXPECT_EQ(pump.branch()->control().upperLimit, 0.0);
    EXPECT_EQ(load.result.virtualPumps, 1);

    // -Tist for the source's code gives its supply temperature.
    EXPECT_EQ(load.network.temperature(*load.node("1", "И", "П")), 130.0);
    // Keyed by the source's code, with the full key of its supply node as the value.
    EXPECT_EQ(load.result.sourceSupplyNodes.at("1"), key("И", "П"));
    EXPECT_EQ(load.result.droppedElements, 0);
    EXPECT_EQ(load.run.protocolText, "");
}

TEST(ModelLoadChain, NothingIsWrittenToTheScheme) {
    SchemeFixture scheme;
    buildChain(scheme);
    // Closed before the bytes are taken, so that the snapshot is of a finished file and the file
    // can be opened again read-only.
    scheme.db().close();
    const std::string before = scheme.bytes();
    dao::Database readOnly;
    dao::OpenOptions options;
    // The load has to get by with a read-only database, so an attempt to write could not pass
    // unnoticed.
    options.readOnly = true;
    readOnly.open(scheme.path(), options);
    LoadRun load;
    load.load(readOnly);
    readOnly.close();
    // Shows that the load really ran to its end. Without this check, equal bytes would also result
    // from a load that did nothing.
    EXPECT_EQ(load.network.branchCount(), 5u);
    EXPECT_EQ(scheme.bytes(), before);
}

// The two rows differ in both heads (60/20 and 70/25), so each check below shows which row a value
// came from.
TEST(ModelLoadChain, TwoRowsForOneFixedHeadNode) {
    SchemeFixture scheme;
    buildChain(scheme);
    scheme.fixedHead("И", 70.0, 25.0);
    LoadRun load;
    load.load(scheme.db());
    const NetNode* sourceReturn = load.node("1", "И", "О");
    // The second row wins and takes the second number; the first row's pump stays the only one.
    EXPECT_EQ(sourceReturn->fixedHeadIndex, 1);
    EXPECT_DOUBLE_EQ(load.network.fixedHead(*sourceReturn), 125.0);
    // Counts the rows taken, not distinct nodes: both rows name И.
    EXPECT_EQ(load.result.fixedHeadNodes, 2);
    EXPECT_EQ(load.result.virtualPumps, 1);
    // The lift is still 60 - 20 = 40 from the first row, not 70 - 25 = 45, because the pair of
    // nodes already had its pump when the second row was read.
    EXPECT_DOUBLE_EQ(CHeatNetwork::FindBranchOfKind(sourceReturn, load.node("1", "И", "П"), kBranchPumpUnit)
                         .branch()
                         ->resistance,
                     40.0);
}

TEST(ModelLoadChain, SourcesAndTheAtmosphereByRow) {
    // One source row and the nodes it must leave behind. An empty sourceKeys means that the row
    // makes no heat source node.
    struct Case {
        const char* name;
        std::vector<Cell> source;
        // Selects regimeFlag 0 for the run. It decides both the atmosphere node and the kind of
        // branch the consumer gets.
        bool dross;
        std::vector<std::string> sourceKeys; // the source's nodes, in key order
        bool atmosphere;
    };
    const std::string general = key("G", " ");
    // In key order О comes before П, so the return node is listed first. The source inside the
    // generalised consumer makes no node of its own, yet the run still has its atmosphere node.
    const std::vector<Case> cases = {
        {"blank pipe: both pipes", {{"pr", " "}}, false, {key("И", "О"), key("И", "П")}, true},
        {"supply pipe only", {{"pr", "П"}}, false, {key("И", "П")}, true},
        {"inside a generalised consumer",
         {{"pr", "П"}, {"kod_p", "1"}, {"uzel_p", "G"}, {"pr_p", " "}},
         false,
         {},
         true},
        {"throttling run: no atmosphere", {{"pr", " "}}, true, {key("И", "О"), key("И", "П")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture scheme;
        // G is in each scheme, both as the parent that one case names and as the consumer whose
        // branch is checked at the end.
        scheme.row("Потребитель обобщенный", {{"kod", "1"}, {"uzel", "G"}, {"kodtr", "1"}});
        std::vector<Cell> cells = {{"kod", "1"}, {"uzel", "И"}, {"geodz", 100.0}, {"kod_ist", "1"}};
        // The case's cells are appended to the common ones, so a case names only pr and the parent
        // columns.
        cells.insert(cells.end(), c.source.begin(), c.source.end());
        scheme.row("Источник тепла", cells);
        LoadRun load;
        load.run.options.regimeFlag = c.dross ? 0 : 1;
        load.load(scheme.db());
        // Collected from the whole network rather than looked up by key, so that an unexpected
        // extra source node fails the test too.
        std::vector<std::string> sourceKeys;
        for (const auto& [nodeKey, node] : load.network.nodes())
            if (node.kind == kNodeHeatSource)
                sourceKeys.emplace_back(nodeKey);
        EXPECT_EQ(sourceKeys, c.sourceKeys);
        EXPECT_EQ(load.network.FindNode(atmosphereNodeKey()) != nullptr, c.atmosphere);
        // The same consumer becomes a flow branch in a throttling run and a resistance branch in a
        // regime run.
        EXPECT_EQ(load.services.consumerBranches,
                  std::vector<std::string>{c.dross ? "G:flow" : "G:resistance"});
    }
}

// Two networks in one scheme must stay apart, and a closed ring must not confuse the walk that
// marks a fragment.
TEST(ModelLoadTopology, LoopAndTwoFragments) {
    SchemeFixture scheme;
    // A ring И-A-B-И fed from И, and apart from it a chain J-C.
    scheme.source("И", 100.0).node("A", 100.0).node("B", 100.0);
    // The ring closes with B-И, so a walk from И comes back to its start and has to stop on nodes
    // already marked.
    scheme.section("И", "A").section("A", "B").section("B", "И");
    scheme.source("J", 90.0, "2").node("C", 90.0).section("J", "C");
    scheme.fixedHead("И", 60.0, 20.0).fixedHead("J", 50.0, 15.0);
    LoadRun load;
    load.load(scheme.db());

    // Four section rows on two pipes give 8 branches, and each of the two fixed heads adds a
    // virtual pump, which makes 10.
    EXPECT_EQ(load.network.branchCount(), 2u * 4u + 2u);
    // Each ring node has two sections on the return pipe. И has a third branch, its virtual pump.
    for (const char* uzel : {"И", "A", "B"})
        EXPECT_EQ(load.incident(load.node("1", uzel, "О")).size(), std::string(uzel) == "И" ? 3u : 2u);
    NetNode* first = load.node("1", "И", "О");
    NetNode* second = load.node("1", "J", "О");
    EXPECT_EQ(first->fixedHeadIndex, 0);
    EXPECT_EQ(second->fixedHeadIndex, 1);

    // Each fixed-head node reaches its own fragment only.
    auto fragmentOf = [&](NetNode* start) {
        // Marks stay on the nodes between calls. Without this reset the second call would count
        // the first fragment as well and give 10 instead of 4.
        load.network.ResetMarks();
        markFragment(start, nullptr);
        std::vector<std::string> marked;
        for (auto& [nodeKey, node] : load.network.nodes())
            if (node.fragmentMark >= 0)
                marked.push_back(nodeKeyInnerText(nodeKey));
        return marked.size();
    };
    // И, A and B on both pipes: the walk crosses from return to supply through the virtual pump.
    // The atmosphere node is not reached, as no branch leads to it here.
    EXPECT_EQ(fragmentOf(first), 6u);
    EXPECT_EQ(fragmentOf(second), 4u);
}

// Each element table makes its own kind of branch, and the order in which the load reads the
// tables shows in the incident lists.
TEST(ModelLoadElements, ValvesRegulatorsAndCheckValveInReaderOrder) {
    SchemeFixture scheme;
    scheme.source("И", 100.0).fixedHead("И", 60.0, 20.0);
    for (const char* uzel : {"A", "B", "C", "D", "E", "F"})
        scheme.node(uzel, 100.0);
    scheme.section("И", "A");
    // A closed gate valve on both pipes, a flow regulator and a pressure
    // regulator on the supply pipe, a check valve on the return pipe.
    scheme.row("Задвижка", {{"sost", "*"},
                            {"kod1", "1"},
                            {"uzel1", "A"},
                            {"pr1", " "},
                            {"kod2", "1"},
                            {"uzel2", "B"},
                            {"pr2", " "},
                            {"diametr", 150.0}});
    // This row is inserted before the pressure regulator's and yet is read after it, because the
    // order comes from the load's tables and not from the insertions.
    scheme.row("Регулятор расхода", {{"sost", " "},
                                     {"kod1", "1"},
                                     {"uzel1", "B"},
                                     {"pr1", "П"},
                                     {"kod2", "1"},
                                     {"uzel2", "C"},
                                     {"pr2", "П"},
                                     {"q_zad", 5.0},
                                     {"kv", 40.0}});
    // uzu_k, uzu and przu together name the node whose pressure is held. Here it is the
    // regulator's own second end, D on the supply pipe.
    scheme.row("Регулятор давления", {{"sost", " "},
                                      {"kod1", "1"},
                                      {"uzel1", "C"},
                                      {"pr1", "П"},
                                      {"kod2", "1"},
                                      {"uzel2", "D"},
                                      {"pr2", "П"},
                                      {"uzu_k", "1"},
                                      {"uzu", "D"},
                                      {"przu", "П"},
                                      {"h_uzu", 30.0},
                                      {"kv", 40.0}});
    scheme.row("Обратный клапан", {{"sost", " "},
                                   {"kod1", "1"},
                                   {"uzel1", "E"},
                                   {"pr1", "О"},
                                   {"kod2", "1"},
                                   {"uzel2", "F"},
                                   {"pr2", "О"}});
    LoadRun load;
    load.load(scheme.db());

    const BranchLink closedSupply =
        CHeatNetwork::FindBranchOfKind(load.node("1", "A", "П"), load.node("1", "B", "П"), kBranchGateValve);
    const BranchLink closedReturn =
        CHeatNetwork::FindBranchOfKind(load.node("1", "A", "О"), load.node("1", "B", "О"), kBranchGateValve);
    // Both links must exist, as a blank pr1 and pr2 make one valve on each pipe from a single row.
    ASSERT_TRUE(closedSupply && closedReturn);
    // The state "*" leaves the branch in the network with its disconnected flag set. A closed
    // valve is not the same as a missing one.
    EXPECT_EQ(closedSupply.branch()->disconnected, 1);
    EXPECT_EQ(closedReturn.branch()->disconnected, 1);

    // The held flow of the flow regulator: fed at its first end, drawn at its second.
    EXPECT_DOUBLE_EQ(load.node("1", "B", "П")->extFlow, 5.0);
    EXPECT_DOUBLE_EQ(load.node("1", "C", "П")->extFlow, -5.0);
    EXPECT_TRUE(CHeatNetwork::FindBranchOfKind(load.node("1", "B", "П"), load.node("1", "C", "П"),
                                               kBranchFlowRegulator));
    const BranchLink pressure = CHeatNetwork::FindBranchOfKind(
        load.node("1", "C", "П"), load.node("1", "D", "П"), kBranchPressureRegulator);
    ASSERT_TRUE(pressure);
    // The impulse node is held as a pointer to the network's own node, so the comparison is of
    // identity and not of names.
    EXPECT_EQ(pressure.branch()->control().impulseNode, load.node("1", "D", "П"));
    EXPECT_TRUE(CHeatNetwork::FindBranchOfKind(load.node("1", "E", "О"), load.node("1", "F", "О"),
                                               kBranchCheckValve));
    // The row names only the return pipe, so no branch of whatever kind may join E and F on the
    // supply pipe.
    EXPECT_FALSE(CHeatNetwork::FindBranchBetween(load.node("1", "E", "П"), load.node("1", "F", "П")));

    // The pressure regulators' table is read before the flow regulators',
    // so at C the flow regulator is the newer branch of the incident list.
    const NetNode* c = load.node("1", "C", "П");
    ASSERT_TRUE(c->incident);
    EXPECT_EQ(c->incident.branch()->kind, kBranchFlowRegulator);
    EXPECT_EQ(c->incident.next().branch()->kind, kBranchPressureRegulator);
}

// A gate valve row's ends by its parent columns and pipes: each case with and
// without a connection node elsewhere in the scheme (an owner to look the
// ends up in, or none), and with the connection node at its own first end
// (the end joins into the owner's scheme). The ends are the keys the node
// rows make.
TEST(ModelLoadElements, ARowsEndsFollowItsParentColumnsWithOrWithoutConnectionNodes) {
    // One gate valve row and the ends its branches must have. Two entries in `ends` mean that the
    // row makes a branch on each pipe.
    struct Case {
        const char* name;
        const char* kodP;
        const char* uzelP;
        const char* pr;                // pr1 and pr2
        std::vector<std::string> ends; // "first|second" of each branch
    };
    const std::string own1П = formatNodeName("1", "A", "П"), own2П = formatNodeName("1", "B", "П");
    const std::string own1О = formatNodeName("1", "A", "О"), own2О = formatNodeName("1", "B", "О");
    // The prefix of keys inside Э. Its pipe is blank because the rows have a blank pr_p.
    const std::string inner = formatNodeName("1", "Э", " ");
    const std::vector<Case> cases = {
        {"no parent, supply pipe", "", "", "П", {own1П + "|" + own2П}},
        {"no parent, return pipe", "", "", "О", {own1О + "|" + own2О}},
        {"no parent, blank pipes: both pipes", "", "", " ", {own1П + "|" + own2П, own1О + "|" + own2О}},
        // Without uzel_p the row stands at network level, whatever kod_p says.
        {"kod_p without uzel_p", "1", "", "П", {own1П + "|" + own2П}},
        {"inside element Э", "1", "Э", "П", {inner + own1П + "|" + inner + own2П}},
    };
    for (const Case& c : cases) {
        // 0 adds no connection node, 1 adds one under an owner X that the valve row does not name,
        // and 2 makes A itself a pump station with connection nodes.
        for (const int connection : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", connection node " + std::to_string(connection));
            SchemeFixture scheme;
            // Decides where the nodes A and B are placed. The valve can be linked only if both
            // ends exist at the same level as its row, inside Э or in the network.
            const bool innerRow = std::string(c.uzelP) == "Э";
            for (const char* uzel : {"A", "B"})
                for (const char* pipe : {"П", "О"}) {
                    if (innerRow)
                        scheme.row("Узел", {{"kod_p", "1"},
                                            {"uzel_p", "Э"},
                                            {"pr_p", " "},
                                            {"kod", "1"},
                                            {"uzel", uzel},
                                            {"pr", pipe},
                                            {"geodz", 100.0}});
                    else
                        scheme.node(uzel, 100.0, pipe);
                }
            if (connection == 1) // an owner that no end of the row names
                scheme.row("Узел присоединения", {{"kod_p", "1"},
                                                  {"uzel_p", "X"},
                                                  {"pr_p", " "},
                                                  {"kod", "1"},
                                                  {"uzel", "Z"},
                                                  {"pr", "П"}});
            scheme.row("Задвижка", {{"sost", " "},
                                    {"kod_p", c.kodP},
                                    {"uzel_p", c.uzelP},
                                    {"pr_p", " "},
                                    {"kod1", "1"},
                                    {"uzel1", "A"},
                                    {"pr1", c.pr},
                                    {"kod2", "1"},
                                    {"uzel2", "B"},
                                    {"pr2", c.pr},
                                    {"diametr", 150.0}});
            // A copy, because the same case is used for three connection values and the last of
            // them rewrites the expected ends.
            std::vector<std::string> expected = c.ends;
            // The row inside Э has no end at network level that could join station A, so with
            // value 2 it repeats the scheme of value 0.
            if (connection == 2 && !innerRow) {
                // A: a pump station on the supply pipe whose scheme the first end joins.
                scheme.row("Насосная станция", {{"kod", "1"}, {"uzel", "A"}, {"pr", " "}, {"geodz", 100.0}});
                const std::string station = formatNodeName("1", "A", " ");
                // All four combinations of name and pipe are given, so that the station has a
                // connection node for the second end on whichever pipe the case uses.
                for (const char* uzel : {"A", "B"})
                    for (const char* pipe : {"П", "О"})
                        scheme.row("Узел присоединения", {{"kod_p", "1"},
                                                          {"uzel_p", "A"},
                                                          {"pr_p", " "},
                                                          {"kod", "1"},
                                                          {"uzel", uzel},
                                                          {"pr", pipe}});
                // The first end joins the supply pipe station's scheme at
                // its connection node named by the second end. A row with a
                // kod_p names the owner with its parent part: not the station.
                if (std::string(c.kodP).empty())
                    for (std::string& ends : expected) {
                        // For the supply pipe case "A П|B П" becomes "station A + B П|B П": the
                        // first end moves into the station's scheme under the name of the second
                        // end, and the second end stays at network level.
                        const std::string second = ends.substr(ends.find('|') + 1);
                        ends = station + second + "|" + second;
                    }
            }
            LoadRun load;
            load.load(scheme.db());
            std::vector<std::string> ends;
            // Only gate valves are collected, since the schemes also hold other elements.
            for (NetBranch* b : load.branches())
                if (b->kind == kBranchGateValve)
                    ends.push_back(std::string(b->end1->Key()) + "|" + std::string(b->end2->Key()));
            std::vector<std::string> sortedExpected = expected;
            // Both lists are sorted because this test is about the ends and not about the order of
            // the branches.
            std::sort(ends.begin(), ends.end());
            std::sort(sortedExpected.begin(), sortedExpected.end());
            // The protocol is printed on failure, as a dropped valve shows up here just as a
            // missing entry and its reason stands only there.
            EXPECT_EQ(ends, sortedExpected) << load.run.protocolText;
        }
    }
}

// A table the load cannot place (no uzel2) is not kept: the writers read it themselves.
TEST(ModelLoadElements, TheWritersReadATableTheLoadDidNotKeep) {
    // The load can hand its rows on to the writers. This checks the division of work: tables the
    // load kept are not needed again, and a table it refused is read later without losing what was
    // kept.
    SchemeFixture scheme;
    scheme.source("И", 100.0).fixedHead("И", 60.0, 20.0);
    scheme.node("A", 100.0).node("B", 100.0);
    scheme.section("И", "A");
    scheme.link("Задвижка", "A", "B", " ", {{"nomer", 7}, {"diametr", 150.0}, {"name", "З-7"}});
    // The replaced table has no uzel2, so the load cannot place its elements, but it still has
    // nomer and name_mesto, which the result rows use.
    scheme.db().execute("DROP TABLE [Диафрагма]");
    scheme.db().execute("CREATE TABLE [Диафрагма] ([nomer] INTEGER, [sost] TEXT, [kod1] TEXT, [uzel1] TEXT, "
                        "[pr1] TEXT, [kod2] TEXT, [pr2] TEXT, [name_mesto] TEXT)");
    scheme.row("Диафрагма",
               {{"nomer", 3}, {"kod1", "1"}, {"uzel1", "A"}, {"pr1", "П"}, {"name_mesto", "ТК-3"}});
    LoadRun load;
    // Has to be set before the load, as the rows are kept while the tables are being read.
    load.services.keepResultRows = true;
    load.load(scheme.db());
    ASSERT_TRUE(load.result.resultRows);
    const std::vector<std::string>& kept = load.result.resultTablesKept;
    // The real consumers' table has no rows in this scheme and is still listed: a table read whole
    // counts as kept even when it is empty.
    for (const char* table : {"Задвижка", "Участок теплопровода", "Потребитель реальный"})
        EXPECT_NE(std::find(kept.begin(), kept.end(), table), kept.end()) << table;
    EXPECT_EQ(std::find(kept.begin(), kept.end(), "Диафрагма"), kept.end());
    ElementRowTable& rows = load.result.resultRows->elements;
    // Before the second reading the orifice must not be found, otherwise the checks after it would
    // prove nothing.
    EXPECT_EQ(rows.findElementRow(kBranchOrifice, 3), nullptr);

    // The list of kept tables is passed on so that the reader can tell which tables are already in
    // the rows and which remain to be read.
    readSchemeResultRows(scheme.db(), *load.result.resultRows, kept);
    const ElementResultRecord* orifice = rows.findElementRow(kBranchOrifice, 3);
    ASSERT_NE(orifice, nullptr);
    EXPECT_EQ(orifice->name_mesto, "ТК-3");
    // A column that the table lacks gives an empty string in the record, not a failed row.
    EXPECT_EQ(orifice->uzel2, "");
    // The valve's record came with the load and must survive the second reading unchanged.
    const ElementResultRecord* valve = rows.findElementRow(kBranchGateValve, 7);
    ASSERT_NE(valve, nullptr);
    EXPECT_EQ(valve->name, "З-7");
    EXPECT_EQ(valve->uzel2, "B");
    // The record keeps the blank pipe of the table row, although the load made two branches of it,
    // one on each pipe.
    EXPECT_EQ(valve->pr1, " ");
}

// A pump station has its own scheme inside. Sections that lead to the station from outside must
// end at the matching connection nodes of that scheme, so that the flow passes through the pump
// unit.
TEST(ModelLoadElements, PumpStationJoinsItsConnectionNodes) {
    SchemeFixture scheme;
    scheme.node("A", 100.0, "П").node("B", 100.0, "П");
    scheme.row("Насосная станция", {{"kod", "1"}, {"uzel", "НС"}, {"pr", " "}, {"geodz", 101.0}});
    // Four connection nodes: a count of 2 would mark the station's inner
    // nodes as those of the return pipe.
    for (const char* uzel : {"A", "B"})
        for (const char* pipe : {"П", "О"})
            scheme.row("Узел присоединения", {{"kod_p", "1"},
                                              {"uzel_p", "НС"},
                                              {"pr_p", " "},
                                              {"kod", "1"},
                                              {"uzel", uzel},
                                              {"pr", pipe}});
    // The ends A and B are names inside the station, given by the parent columns, and not the
    // network nodes of the same names.
    scheme.row("Насосный агрегат", {{"sost", " "},
                                    {"kod_p", "1"},
                                    {"uzel_p", "НС"},
                                    {"pr_p", " "},
                                    {"kod1", "1"},
                                    {"uzel1", "A"},
                                    {"pr1", "П"},
                                    {"kod2", "1"},
                                    {"uzel2", "B"},
                                    {"pr2", "П"},
                                    {"r0_z", 50.0},
                                    {"r1_z", 0.0},
                                    {"r2_z", -0.001},
                                    {"q_nomin", 100.0}});
    // Both sections name the station itself as an end. The load must replace НС by the connection
    // node that bears the name of the section's other end: A for the first and B for the second.
    scheme.section("A", "НС", "П").section("НС", "B", "П");
    LoadRun load;
    load.load(scheme.db());

    const std::string station = key("НС", " ");
    // The parent part of the key has a blank pipe, as in the rows' pr_p, while the node's own part
    // carries its pipe.
    NetNode* inletA = load.network.FindNode(station + key("A", "П"));
    NetNode* outletB = load.network.FindNode(station + key("B", "П"));
    ASSERT_NE(inletA, nullptr);
    ASSERT_NE(outletB, nullptr);
    EXPECT_EQ(inletA->kind, kNodeConnection);
    // Inside an element's scheme a node takes the element's ground level.
    EXPECT_EQ(inletA->elevation, 101.0);
    // The station also keeps ordinary nodes of its own, though the sections do not use them.
    EXPECT_EQ(load.node("1", "НС", "П")->kind, kNodePumpStation);
    // Follows from the four connection nodes. With two, the inner nodes would be taken for those
    // of the return pipe.
    EXPECT_TRUE(load.run.registry.nodeOnSupplyPipe(station));

    const BranchLink pump = CHeatNetwork::FindBranchOfKind(inletA, outletB, kBranchPumpUnit);
    ASSERT_TRUE(pump);
    // The pump unit's r0_z goes into the resistance field and r2_z into upperLimit, so readers of
    // a branch have to look at its kind before using either.
    EXPECT_EQ(pump.branch()->resistance, 50.0);
    EXPECT_EQ(pump.branch()->control().upperLimit, -0.001);
    // The sections reach the station's connection nodes, not its own nodes.
    EXPECT_TRUE(CHeatNetwork::FindBranchOfKind(load.node("1", "A", "П"), inletA, kBranchPipeSection));
    EXPECT_TRUE(CHeatNetwork::FindBranchOfKind(outletB, load.node("1", "B", "П"), kBranchPipeSection));
    // A section or pump that failed to join would be counted here, and the protocol then names it.
    EXPECT_EQ(load.result.droppedElements, 0) << load.run.protocolText;
}

// Three node tables that make no branches at network level. Their effect is in the node's kind,
// its external flow and its ground level.
TEST(ModelLoadElements, MakeupNodeAndThreeWayValve) {
    SchemeFixture scheme;
    scheme.row(
        "Узел подпитки",
        {{"kod", "1"}, {"uzel", "M"}, {"pr", " "}, {"r_p", 10.0}, {"r_v", 2.0}, {"r_z", 0.0}, {"r_r", 1.0}});
    scheme.row("Водоразборный прибор", {{"kod", "1"}, {"uzel", "W"}, {"pr", "П"}, {"r_v", 3.0}});
    scheme.row("Клапан трехходовой", {{"kod", "1"}, {"uzel", "K"}, {"pr", " "}, {"geodz", 97.0}});
    // A node inside the valve's scheme. The load must report it to the services together with the
    // valve's key.
    scheme.row("Узел",
               {{"kod_p", "1"}, {"uzel_p", "K"}, {"pr_p", " "}, {"kod", "1"}, {"uzel", "НС"}, {"pr", "П"}});
    LoadRun load;
    const std::string valve = key("K", " ");
    // Registered under the key with the blank pipe, the same form as the parent part of the inner
    // node, and before the load looks it up.
    load.services.lookupsFake.threeWayValves[valve] = {};
    load.load(scheme.db());

    // r_p - r_v + r_z - r_r = 7 fed on each pipe; 3 drawn off the supply pipe.
    for (const char* pipe : {"П", "О"}) {
        EXPECT_EQ(load.node("1", "M", pipe)->kind, kNodeMakeup);
        EXPECT_DOUBLE_EQ(load.node("1", "M", pipe)->extFlow, -7.0);
        // The second external flow gets the same value as the first, so a change to one formula
        // has to be made for both.
        EXPECT_DOUBLE_EQ(load.network.extFlow2(*load.node("1", "M", pipe)), -7.0);
        EXPECT_EQ(load.node("1", "K", pipe)->kind, kNodeThreeWayValve);
        EXPECT_EQ(load.node("1", "K", pipe)->elevation, 97.0);
    }
    // The device outside a consumer's scheme changes the node's external flow. Inside such a
    // scheme it becomes a branch to the atmosphere instead, as the consumer tests show.
    EXPECT_DOUBLE_EQ(load.node("1", "W", "П")->extFlow, -3.0);
    EXPECT_EQ(load.node("1", "W", "О"), nullptr);
    EXPECT_EQ(load.network.branchCount(), 0u);

    NetNode* inner = load.network.FindNode(valve + key("НС", "П"));
    ASSERT_NE(inner, nullptr);
    // The row of the inner node has no geodz, so 97 can come only from the valve that owns it.
    EXPECT_EQ(inner->elevation, 97.0);
    ASSERT_EQ(load.services.valveNodes.size(), 2u); // once per pass of the node reader
    // The pair holds a pointer to the node in the network, so the node must not move while later
    // rows add more nodes.
    EXPECT_EQ(load.services.valveNodes[0], std::make_pair(valve, inner));
}

// The order of rows in a table is not under the load's control, so an inner node may come before
// the element it belongs to. One pass over the rows could not give X its level, since A is not yet
// known when X is read.
TEST(ModelLoadElements, ASchemeNodeBeforeItsOwnerTakesTheOwnersGroundLevel) {
    SchemeFixture scheme;
    scheme.row("Узел",
               {{"kod_p", "1"}, {"uzel_p", "A"}, {"pr_p", " "}, {"kod", "1"}, {"uzel", "X"}, {"pr", "П"}});
    scheme.node("A", 55.0).node("B", 0.0);
    // This row has h and no geodz, and its ground level is taken from h. It names only the return
    // pipe, so no supply node may appear.
    scheme.row("Узел", {{"kod", "1"}, {"uzel", "C"}, {"pr", "О"}, {"h", 61.0}});
    LoadRun load;
    load.load(scheme.db());

    const NetNode* inner = load.network.FindNode(key("A", " ") + key("X", "П"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->elevation, 55.0);
    struct Expected {
        const char* uzel;
        const char* pipe;
        double elevation;
    };
    // B covers a ground level of exactly 0, which has to be kept as a value.
    for (const Expected& e : {Expected{"A", "П", 55.0}, Expected{"A", "О", 55.0}, Expected{"B", "П", 0.0},
                              Expected{"B", "О", 0.0}, Expected{"C", "О", 61.0}}) {
        SCOPED_TRACE(std::string(e.uzel) + e.pipe);
        const NetNode* node = load.node("1", e.uzel, e.pipe);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, kNodePlain);
        EXPECT_EQ(node->elevation, e.elevation);
    }
    EXPECT_EQ(load.node("1", "C", "П"), nullptr);
}

// A real consumer "C" with scheme "1": its structure graph starts an element
// of code 7 at "ВХ" (a connection node) and holds "У1".
struct ConsumerScheme {
    SchemeFixture scheme;
    LoadRun load;

    // The argument moves У1, the second end of the section and the draw-off device together, so
    // they still meet at one node. The nodes of the structure graph stay on the supply pipe
    // whatever is passed.
    explicit ConsumerScheme(const char* drawOffPipe = "П") {
        // The figures give round steps for the draw-off resistance: a12 + geodz = 20 + 100 = 120,
        // G_gvop + G_gvoo = 2.5 and its square is 6.25, so S = 19.2.
        scheme.row("Потребитель реальный", {{"kod", "1"},
                                            {"uzel", "C"},
                                            {"cxema", "1"},
                                            {"geodz", 100.0},
                                            {"kodtr", "1"},
                                            {"G_gvop", 2.0},
                                            {"G_gvoo", 0.5},
                                            {"a12", 20},
                                            {"gvs_max", 2.0}});
        scheme.node("A", 95.0);
        scheme.row("Узел", {{"kod_p", "1"},
                            {"uzel_p", "C"},
                            {"pr_p", " "},
                            {"kod", "1"},
                            {"uzel", "У1"},
                            {"pr", drawOffPipe}});
        // ВХ has no row of its own in the node table. It is known from the structure graph below,
        // where it is the start of the coded element.
        scheme.row("Участок теплопровода", {{"kod_p", "1"},
                                            {"uzel_p", "C"},
                                            {"pr_p", " "},
                                            {"kod1", "1"},
                                            {"uzel1", "ВХ"},
                                            {"pr1", "П"},
                                            {"kod2", "1"},
                                            {"uzel2", "У1"},
                                            {"pr2", drawOffPipe},
                                            {"diametr", 50.0},
                                            {"dlina", 10.0}});
        scheme.row("Водоразборный прибор", {{"kod_p", "1"},
                                            {"uzel_p", "C"},
                                            {"pr_p", " "},
                                            {"kod", "1"},
                                            {"uzel", "У1"},
                                            {"pr", drawOffPipe},
                                            {"r_v", 1.0}});
        // The hook captures `this`, so a fixture must stay where it was built: a copy would still
        // fill the registry of the first object. It runs during the load, which is why the graph
        // is not there earlier.
        load.services.referenceObjects = [this] {
            CHeatNetwork& graph = load.run.registry.structureGraph("1");
            // Nodes of a structure graph have an empty code, since the graph describes a scheme
            // shared by its number and not one consumer.
            graph.FindOrAddNode(formatNodeName("", "ВХ", "П"));
            graph.FindOrAddNode(formatNodeName("", "У1", "П"));
            graph.AddBranch(formatNodeName("", "ВХ", "П"), formatNodeName("", "У1", "П"), true)
                ->setElementCode(7);
        };
    }
    std::string parent() const { return key("C", " "); }
};

// A consumer whose scheme is modelled in detail must not also be present as a single branch, or
// its flow would be counted twice.
TEST(ModelLoadConsumers, InnerSchemeReplacesTheConsumerBranch) {
    ConsumerScheme fixture;
    LoadRun& load = fixture.load;
    load.load(fixture.scheme.db());

    // The consumer row names no pipe, and its node appears on both.
    EXPECT_EQ(load.node("1", "C", "П")->kind, kNodeRealConsumer);
    EXPECT_EQ(load.node("1", "C", "О")->elevation, 100.0);
    // Modelled by its scheme: no consumer branch.
    EXPECT_TRUE(load.services.consumerBranches.empty());
    NetNode* inner = load.network.FindNode(fixture.parent() + key("У1", "П"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->kind, kNodePlain);
    // 100 is the consumer's geodz. The row of У1 has none of its own.
    EXPECT_EQ(inner->elevation, 100.0);
    // The section from the connection node starts at the consumer's own supply node.
    EXPECT_TRUE(CHeatNetwork::FindBranchOfKind(load.node("1", "C", "П"), inner, kBranchPipeSection));
    // The draw-off device: a branch to the atmosphere with S = (a12 + geodz) / (G_gvop + G_gvoo)².
    const BranchLink drawOff =
        CHeatNetwork::FindBranchOfKind(inner, load.network.FindNode(atmosphereNodeKey()), kBranchDrawOff);
    ASSERT_TRUE(drawOff);
    // 120 / 6.25 = 19.2, from the figures in the fixture's consumer row.
    EXPECT_DOUBLE_EQ(drawOff.branch()->resistance, 120.0 / 6.25);
    // The sub-network holds the scheme's node, marked by the draw-off device.
    CHeatNetwork* sub = load.run.registry.findSubNetwork(fixture.parent());
    ASSERT_NE(sub, nullptr);
    // Only У1 is in the sub-network. ВХ is missing from it because it stands for the consumer's
    // own supply node.
    ASSERT_EQ(sub->nodes().size(), 1u);
    // The two networks differ here: the node is marked as a draw-off in the sub-network, while its
    // counterpart in the main network stays plain.
    EXPECT_EQ(sub->nodes().begin()->second.kind, kNodeDrawOff);
}

// Whether hot water is drawn off through a branch depends on the run's options, and only share 1
// changes the size of the resistance.
TEST(ModelLoadConsumers, RunOptionsDecideTheDrawOffBranch) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*set)(EngineOptions&);
        const char* pipe;
        double resistance; // 0: no branch
    };
    // Share 1 gives 19.2 / 2² = 4.8 with gvs_max 2. On the return pipe the result is again 19.2,
    // because both flows are summed whichever pipe the device stands on.
    const Case cases[] = {
        {"share 1 divides by gvs_max²", [](EngineOptions& o) { o.dhwShareCode = 1; }, "П",
         120.0 / 6.25 / 4.0},
        {"share 2", [](EngineOptions& o) { o.dhwShareCode = 2; }, "П", 0.0},
        {"hot water not counted", [](EngineOptions& o) { o.dhwLoadMode = kDhwNotCounted; }, "П", 0.0},
        {"-a", [](EngineOptions& o) { o.fixedResistance = 1; }, "П", 0.0},
        {"return pipe, G_gvoo 0.5", [](EngineOptions&) {}, "О", 120.0 / 6.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsumerScheme fixture(c.pipe);
        // Options are read during the load, so they are set between building the fixture and
        // loading it.
        c.set(fixture.load.run.options);
        fixture.load.load(fixture.scheme.db());
        const NetNode* atmosphere = fixture.load.network.FindNode(atmosphereNodeKey());
        const NetNode* inner = fixture.load.network.FindNode(fixture.parent() + key("У1", c.pipe));
        // An absent node gives an empty link, which lets the same check below serve the cases with
        // and without a branch.
        const BranchLink drawOff = inner == nullptr || atmosphere == nullptr
                                       ? BranchLink()
                                       : CHeatNetwork::FindBranchOfKind(inner, atmosphere, kBranchDrawOff);
        // 0.0 is a marker written in the table above and not a computed value, so the exact
        // comparison is intended.
        if (c.resistance == 0.0) {
            EXPECT_FALSE(drawOff);
        } else {
            ASSERT_TRUE(drawOff);
            EXPECT_DOUBLE_EQ(drawOff.branch()->resistance, c.resistance);
        }
    }
}

// The consumer has an inner scheme in each case, yet some states of its row or of the run override
// it and give the consumer a single branch of flow or resistance.
TEST(ModelLoadConsumers, ConsumerBranchFlagsByState) {
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        bool dross;
        const char* expected; // empty: no consumer branch
    };
    // The first case is the control: without a special state the scheme stands for the consumer
    // and no branch is recorded.
    const std::vector<Case> cases = {
        {"modelled by its scheme", {}, false, ""},
        {"switched off", {{"prznz", "Н"}}, false, "C:flow"},
        {"emergency supply", {{"pr_avar_TP", "С"}}, false, "C:resistance"},
        {"automated, heating season", {{"pr_avtomat", "А"}}, false, "C:flow"},
        {"throttling run", {}, true, "C:flow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsumerScheme fixture;
        // C is the only row of the table, so the update needs no condition. A column name cannot
        // be a bound parameter and is put into the text, while the value is bound.
        for (const auto& [column, value] : c.cells)
            fixture.scheme.db().execute("UPDATE [Потребитель реальный] SET [" + std::string(column) + "]=?",
                                        {value});
        // Set only for the throttling run. The other cases run with the fixture's default, which
        // is a regime run.
        if (c.dross)
            fixture.load.run.options.regimeFlag = 0;
        fixture.load.load(fixture.scheme.db());
        EXPECT_EQ(fixture.load.services.consumerBranches, std::string(c.expected).empty()
                                                              ? std::vector<std::string>{}
                                                              : std::vector<std::string>{c.expected});
    }
}

// Services that walk the consumer tables as the lookups do, handing each row
// to the load's taps; the walk can stop after a number of rows.
class WalkingServices : public RecordingServices {
public:
    // Passes the load's taps along with each walk, so that the load can take the rows while the
    // services read them for themselves.
    void loadConsumers(dao::Database& db, double, ConsumerTableTaps taps) override {
        static const FieldList real("Потребитель реальный", {"nomer", "kod"});
        static const FieldList general("Потребитель обобщенный", {"nomer", "kod"});
        int seen = 0;
        // Returns whether to go on. With stopAfter 2 the first row gives 1 < 2 and continues, and
        // the second gives 2 < 2 and stops. The counter is not reset between the tables, so the
        // generalised consumers then stop at their first row.
        const auto onRow = [&](EngineRecordset&) { return stopAfter < 0 || ++seen < stopAfter; };
        lookups::forEachRow(db, protocol, real, taps.real, onRow);
        lookups::forEachRow(db, protocol, general, taps.general, onRow);
    }

    // A negative value means no limit, and the rows are then not counted.
    int stopAfter = -1;
    std::ostringstream protocol;
};

// The consumer rows the load reads in the services' pass are the rows of its
// own pass; a pass that did not read a table whole leaves it to the load.
TEST(ModelLoadConsumers, TheConsumerRowsAreTheSameWhicheverPassReadsThem) {
    // All loads read this one database, so a difference between their results can come only from
    // the pass that read the consumers.
    SchemeFixture scheme;
    buildChain(scheme);
    // The four rows differ in state and in ground level, so a row lost, repeated or mixed up with
    // another shows in the branches or in the elevations.
    const std::vector<std::vector<Cell>> real = {
        {{"kod", "1"}, {"uzel", "C1"}, {"geodz", 101.0}, {"kodtr", "1"}},
        {{"kod", "1"}, {"uzel", "C2"}, {"geodz", 102.0}, {"kodtr", "1"}, {"prznz", "Н"}},
        {{"kod", "1"}, {"uzel", "C3"}, {"geodz", 103.0}, {"kodtr", "1"}, {"pr_avar_TP", "С"}},
        {{"kod", "1"}, {"uzel", "C4"}, {"geodz", 104.0}, {"kodtr", "1"}, {"pr_avtomat", "А"}},
    };
    for (const std::vector<Cell>& row : real)
        scheme.row("Потребитель реальный", row);
    scheme.row("Потребитель обобщенный", {{"kod", "1"}, {"uzel", "G1"}, {"geodz", 99.0}, {"kodtr", "1"}});

    // What must not depend on the pass: the branches in their order, the row counts, the tables
    // kept, and values that end up on the nodes.
    struct Outcome {
        std::vector<std::string> branches;
        std::map<std::string, int> rowsRead;
        std::vector<std::string> kept;
        std::vector<double> elevations;
        bool automated = false;
    };
    // Takes the services by reference to the base, so one lambda serves both the recording and the
    // walking kind. It builds its own run, since the choice of services is what varies.
    const auto load = [&](RecordingServices& services) {
        CapturedRun run;
        CHeatNetwork network;
        // The registry holds only a pointer, so the network is a local that lives until the load
        // and the lookups after it are done.
        run.registry.network = &network;
        services.keepResultRows = true;
        const ModelLoadResult result = loadNetworkModel(run, scheme.db(), services);
        Outcome o;
        o.branches = services.consumerBranches;
        for (const char* table : {"Потребитель реальный", "Потребитель обобщенный"}) {
            // -1 stands for no entry, which keeps a table that was not read apart from one read
            // with 0 rows.
            o.rowsRead[table] = result.rowsRead.count(table) != 0 ? result.rowsRead.at(table) : -1;
            if (std::find(result.resultTablesKept.begin(), result.resultTablesKept.end(), table) !=
                result.resultTablesKept.end())
                o.kept.push_back(table);
        }
        for (const char* uzel : {"C1", "C2", "C3", "C4", "G1"}) {
            const NetNode* node = network.FindNode(formatNodeName("1", uzel, "О"));
            // -1.0 marks a missing node. It is not among the ground levels used, so the comparison
            // fails instead of the test crashing.
            o.elevations.push_back(node != nullptr ? node->elevation : -1.0);
        }
        const NetNode* automated = network.FindNode(formatNodeName("1", "C4", "П"));
        o.automated = automated != nullptr && automated->automated != 0;
        return o;
    };

    RecordingServices own;
    // The result with services that do not walk the tables is the reference for both runs below.
    const Outcome expected = load(own);
    // The reference is first checked against written-out values. Otherwise two passes wrong in the
    // same way would agree with each other.
    EXPECT_EQ(expected.branches, (std::vector<std::string>{"C1:resistance", "C2:flow", "C3:resistance",
                                                           "C4:flow", "G1:resistance"}));
    EXPECT_EQ(expected.rowsRead.at("Потребитель реальный"), 4);
    EXPECT_EQ(expected.rowsRead.at("Потребитель обобщенный"), 1);
    EXPECT_EQ(expected.kept.size(), 2u);
    EXPECT_EQ(expected.elevations, (std::vector<double>{101.0, 102.0, 103.0, 104.0, 99.0}));
    EXPECT_TRUE(expected.automated);

    // The second run stops inside the real consumers' table, after two of four rows, so the load
    // has to read it again from the start.
    for (const int stopAfter : {-1, 2}) {
        SCOPED_TRACE(stopAfter < 0 ? "read whole in the services' pass" : "the services' pass stopped");
        WalkingServices walking;
        walking.stopAfter = stopAfter;
        const Outcome o = load(walking);
        EXPECT_EQ(o.branches, expected.branches);
        // Also guards against counting twice: after a stopped walk the count must be 4 and not 2 +
        // 4 = 6.
        EXPECT_EQ(o.rowsRead, expected.rowsRead);
        EXPECT_EQ(o.kept, expected.kept);
        EXPECT_EQ(o.elevations, expected.elevations);
        EXPECT_EQ(o.automated, expected.automated);
    }
}

// The heads and the supply temperature come from the calculated results of another network when
// the row names a node there. Each replaced value differs from the one in the scheme, so its
// origin can be told.
TEST(ModelLoadEnclosingNetwork, UsOutReplacesHeadsAndSupplyTemperature) {
    SchemeFixture scheme;
    scheme.source("И", 100.0).node("A", 100.0).section("И", "A");
    // kod_m and uzel_m name the node in the enclosing network. The name holds a quote and a whole
    // statement, so it finds its rows only if it is used as a plain value and never becomes part
    // of the query text.
    scheme.row("Узел с заданным напором", {{"kod", "1"},
                                           {"uzel", "И"},
                                           {"h_p", 60.0},
                                           {"h_o", 20.0},
                                           {"kod_m", "9"},
                                           {"uzel_m", "X'; DROP TABLE [Узел]; --"}});
    // The enclosing network's calculated rows at its connection node; a row
    // inside an element's scheme is not the node's own.
    dao::Database enclosing;
    const std::string enclosingPath = scheme.file("enclosing.mdb");
    dao::CreateOptions create;
    dao::Database::createDatabase(enclosingPath, create);
    enclosing.open(enclosingPath, dao::OpenOptions{false, false, {}});
    // Holds just the columns this test fills: the node's name, its parent, the head pih and the
    // temperature t.
    dao::TableDef usOut("US_OUT");
    for (const char* text : {"kod", "uzel", "pr", "kod_p", "uzel_p"})
        usOut.addField(text, dao::DataType::Text, 25);
    usOut.addField("pih", dao::DataType::Double);
    usOut.addField("t", dao::DataType::Double);
    enclosing.createTable(usOut);
    const std::string uzelM = "X'; DROP TABLE [Узел]; --";
    enclosing.execute("INSERT INTO [US_OUT] ([kod],[uzel],[pr],[pih],[t]) VALUES ('9', ?, 'П', 75, 118)",
                      {uzelM});
    enclosing.execute("INSERT INTO [US_OUT] ([kod],[uzel],[pr],[pih],[t]) VALUES ('9', ?, 'О', 25, 70)",
                      {uzelM});
    // This row has the same code, name and pipe as the return node, but a parent as well. If it
    // were taken, the return head would be 199 instead of 125.
    enclosing.execute("INSERT INTO [US_OUT] ([kod],[uzel],[pr],[kod_p],[uzel_p],[pih],[t]) "
                      "VALUES ('9', ?, 'О', '9', 'P', 99, 99)",
                      {uzelM});
    // Closed before the load, which opens the database itself from the path in the options.
    enclosing.close();

    LoadRun load;
    load.run.options.enclosingNetworkPath = enclosingPath;
    load.load(scheme.db());

    // One call is recorded, which pairs 1 from the scheme with 9 from kod_m.
    EXPECT_EQ(load.services.enclosingCalls, std::vector<std::string>{"1/9"});
    const NetNode* ret = load.node("1", "И", "О");
    const NetNode* supply = load.node("1", "И", "П");
    // Ground 100 plus pih 25 of the return row. The scheme's own h_o would give 120.
    EXPECT_DOUBLE_EQ(load.network.fixedHead(*ret), 125.0);
    EXPECT_DOUBLE_EQ(load.network.temperature(*supply), 118.0);
    const BranchLink pump = CHeatNetwork::FindBranchOfKind(ret, supply, kBranchPumpUnit);
    ASSERT_TRUE(pump);
    // The pump's lift follows the replaced heads: 75 - 25 = 50, where the scheme's row would give
    // 60 - 20 = 40.
    EXPECT_DOUBLE_EQ(pump.branch()->resistance, 50.0);
    // The table named in uzel_m is still there after the load.
    EXPECT_TRUE(scheme.db().tableExists("Узел"));
}

// A path that leads to no file is not an error: the load falls back on the heads written in the
// scheme.
TEST(ModelLoadEnclosingNetwork, MissingEnclosingDatabaseKeepsTheTableHeads) {
    SchemeFixture scheme;
    scheme.source("И", 100.0)
        .row("Узел с заданным напором",
             {{"kod", "1"}, {"uzel", "И"}, {"h_p", 60.0}, {"h_o", 20.0}, {"kod_m", "9"}, {"uzel_m", "X"}});
    LoadRun load;
    load.run.options.enclosingNetworkPath = scheme.file("absent.mdb");
    load.load(scheme.db());
    // The services are not asked about an enclosing network that could not be opened.
    EXPECT_TRUE(load.services.enclosingCalls.empty());
    // Ground 100 plus the row's own h_o of 20, although the row does name an enclosing node.
    EXPECT_DOUBLE_EQ(load.network.fixedHead(*load.node("1", "И", "О")), 120.0);
    // Looking for the database must not create an empty one at that path.
    EXPECT_FALSE(std::filesystem::exists(scheme.file("absent.mdb")));
}

} // namespace
} // namespace pelta::engine::testing
