/*
 * Checks how node names are read and ordered, and how distribution networks are found, listed and
 * selected in a graph, with expected values worked out by hand. The name rules come first because
 * the later lists depend on them: numbers inside a name decide the order of networks and of node
 * lines. The fixture tests share one small drawn network, built anew for each test, and several of
 * them look at the selection marks a call leaves on its nodes. The last tests read the text list
 * of reference tables, from a string and from a folder.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "model/networkgraph.h"
#include "operation/distributionnetworks.h"
#include "operation/referencetables.h"
#include "platform/text/codepage.h"
#include "registryfixture.h"

namespace pelta::operation {
namespace {

using testing::addNode;

// Only the connection matters to these tests, so no flow, diameter or table row is set on the
// link.
void link(model::CNetworkGraph& graph, model::ElementRecord* a, model::ElementRecord* b) {
    graph.GetOrAddLink(a, b, {}, true);
}

// The expected pairs fit one rule: the numbers are read after the К, and after the ')' only when
// there is no К. So "12)20/4" gives 20 and 4, while "К)7" gives 0 and 0, because ")7" does not
// start with a number.
TEST(NodeNames, NumberPairsAndTheirOrder) {
    struct Pair {
        const char* text;
        int first, second;
    };
    for (const Pair& c : std::initializer_list<Pair>{{"К5/2", 5, 2},
                                                     {"К5/10", 5, 10},
                                                     {"12)К3", 3, 0},
                                                     {"12)20/4", 20, 4},
                                                     {"ТК-7", -7, 0}, // "%d" of the text after the К
                                                     {"УТ-12(5)", 0, 0},
                                                     {"А)К", 0, 0},
                                                     {"К)7", 0, 0}}) {
        // Starting from -1 shows that both outputs are written even when the name holds no number;
        // they then become 0.
        int first = -1, second = -1;
        parseNodeNumberPair(c.text, first, second);
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
    struct Less {
        const char *a, *b;
        bool less;
    };
    // Numbers are compared as numbers, so К9 comes before К10 although the character 9 is greater
    // than 1. "№1" against "А1" also tells the encodings apart: № is B9 and А is C0 in code page
    // 1251, but in UTF-8 № starts with E2 and А with D0. Equal names must give false both ways, as
    // a sort requires.
    for (const Less& c :
         std::initializer_list<Less>{{"К5/2", "К5/10", true},
                                     {"К5/10", "К5/2", false},
                                     {"12)К3", "12)К20", true},
                                     {"12)К20", "12)К3", false},
                                     {"К9", "К10", true},
                                     // Equal numbers: the code page 1251 bytes, where Ё (A8) and ё (B8)
                                     // come before every other Cyrillic letter, unlike in UTF-8 (ё after я).
                                     {"ТКЁ", "ТКЕ", true},
                                     {"ТКЕ", "ТКЁ", false},
                                     {"ТКё", "ТКя", true},
                                     {"ТКя", "ТКё", false},
                                     {"№1", "А1", true},
                                     {"ТК", "ТК", false}}) {
        EXPECT_EQ(nodeNameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

TEST(NodeNames, ShortNamesKeptCharactersAndNumbers) {
    EXPECT_EQ(shortNodeName("УТ-12(5)"), "12(5)");
    // Text on both sides is cut: what stands before the number and the "К3" after the closing
    // bracket.
    EXPECT_EQ(shortNodeName("ТК УТ 7(5)К3"), "7(5)");
    // With two УТ in the name the number after the second one counts, so the 3 is dropped.
    EXPECT_EQ(shortNodeName("УТ 3 УТ-4(1)"), "4(1)");
    EXPECT_EQ(shortNodeName("РС Южная"), "РС Южная");
    EXPECT_EQ(keepChars("УТ-2.1(1)", "0123456789(),."), "2.1(1)");
    // Characters are compared whole, not byte by byte. In UTF-8 Ё is D0 81 and ж is D0 B6, so a
    // filter on bytes would leave a stray D0 in the result.
    EXPECT_EQ(keepChars("ЁжЁ", "Ё"), "ЁЁ");
    struct Numbers {
        const char* text;
        const char* cleaned;
        int whole, fraction, bracket;
    };
    // The cleaned text keeps digits, brackets and points, and a comma becomes a point: "УТ 2,5
    // (3)" gives "2.5(3)". A bracket that is not closed counts as 0 but stays in the text, as in
    // "7(5".
    for (const Numbers& c : std::initializer_list<Numbers>{{"2(1)", "2(1)", 2, 0, 1},
                                                           {"2.1(1)", "2.1(1)", 2, 1, 1},
                                                           {"УТ 2,5 (3)", "2.5(3)", 2, 5, 3},
                                                           {"10", "10", 10, 0, 0},
                                                           {"7(5", "7(5", 7, 0, 0},
                                                           {"Южная", "", 0, 0, 0}}) {
        int whole = -1, fraction = -1, bracket = -1;
        EXPECT_EQ(parseNodeNumbers(c.text, whole, fraction, bracket), c.cleaned) << c.text;
        EXPECT_EQ(whole, c.whole) << c.text;
        EXPECT_EQ(fraction, c.fraction) << c.text;
        EXPECT_EQ(bracket, c.bracket) << c.text;
    }
}

TEST(DistributionNetworks, NetworksOfAHeadInTheOrderOfTheirConnectionNodes) {
    DistributionSections networks;
    // The code is both the map key and a field of the entry; `head` goes into sectionNumber, the
    // value the networks are chosen by.
    auto add = [&](int code, const std::string& connection, const std::string& name, int head) {
        DistributionSectionEntry& n = networks[code];
        n.code = code;
        n.connectionNode = connection;
        n.name = name;
        n.sectionNumber = head;
    };
    add(1, "УТ-2(1)", "Сеть А", 7);
    add(2, "УТ-10(1)", "Сеть Б", 7);
    add(3, "УТ-2.1(1)", "Сеть В", 7);
    add(4, "УТ-1(3)", "Сеть Г", 7);
    // Has the lowest numbers of all but belongs to head 8, so it must not appear in the list of
    // head 7.
    add(5, "УТ-1(1)", "Другой начальник", 8);
    // Worked out by hand: bracket 1 before 3; within 1 whole 2 (fraction 0, 1) before 10.
    std::vector<TreeItem> items = distributionNetworksOfHead(networks, 7);
    std::vector<int> codes;
    for (const TreeItem& item : items)
        codes.push_back(item.data);
    EXPECT_EQ(codes, (std::vector<int>{1, 3, 2, 4}));

    // Equal keys (connection node and name): both stay, by code (regression).
    add(6, "УТ-2(1)", "Сеть А", 7);
    // No connection node: the name gives the numbers.
    add(7, "", "РС 2.05(1)", 7);
    codes.clear();
    for (const TreeItem& item : distributionNetworksOfHead(networks, 7))
        codes.push_back(item.data);
    // Code 7 stands after code 3 because the fraction is a whole number of its own: "05" reads as
    // 5, which is more than the 1 of "2.1", although 2.05 is less than 2.1 as a decimal.
    EXPECT_EQ(codes, (std::vector<int>{1, 6, 3, 7, 2, 4}));
    EXPECT_TRUE(distributionNetworksOfHead(networks, 9).empty());
}

TEST(DistributionNetworks, ConnectionNodeFormsTriedInOrder) {
    // The forms by key, in the order they are tried: Cyrillic М, then Latin M.
    const std::pair<std::string, std::string> keys[] = {
        {"М5", "УТ-12"}, {"M5", "УТ-12"}, {"M5", "УТ 12"}, {"M5", "УТ12"}, {"5M", "УТ12"}};
    // Each round leaves out one more key from the front, so the best form still present must win.
    // Round 0 has all five keys and round 4 only "5M" with "УТ12".
    for (std::size_t first = 0; first < std::size(keys); ++first) {
        model::CNetworkGraph graph;
        for (std::size_t i = first; i < std::size(keys); ++i)
            addNode(graph, keys[i].first, keys[i].second, 100 + i, 100);
        const ConnectionNode found = locateConnectionNode(graph, "УТ-12(5)");
        ASSERT_EQ(found.search, ConnectionSearch::Found) << first;
        EXPECT_EQ(found.node->key.kod, keys[first].first) << first;
        EXPECT_EQ(found.node->key.uzel, keys[first].second) << first;
    }
    // A drawn node named in any of the three forms comes before every key.
    for (const char* name : {"12(5)", "УТ 12(5)", "УТ-12(5)"}) {
        // All five keys are in the graph again, so finding the named node shows that the name is
        // tried before them.
        model::CNetworkGraph graph;
        for (const auto& [kod, uzel] : keys)
            addNode(graph, kod, uzel, 100, 100);
        addNode(graph, "9", "Ж", 0, 50, name); // not drawn (x 0): never taken by name
        model::ElementRecord* named = addNode(graph, "9", "Я", 10, 10, name);
        const ConnectionNode found = locateConnectionNode(graph, "УТ-12(5)");
        ASSERT_EQ(found.search, ConnectionSearch::Found) << name;
        EXPECT_EQ(found.node, named) << name;
    }
    model::CNetworkGraph graph;
    addNode(graph, "М5", "УТ-12", 100, 100);
    // The graph does hold the node УТ-12, so the first two results come from the form of the name
    // alone. Only a name with both brackets can end in NotFound.
    EXPECT_EQ(locateConnectionNode(graph, "УТ-12").search, ConnectionSearch::NoBracket);
    EXPECT_EQ(locateConnectionNode(graph, "УТ-12(5").search, ConnectionSearch::NoCloseBracket);
    EXPECT_EQ(locateConnectionNode(graph, "УТ-13(5)").search, ConnectionSearch::NotFound);
    // A blank instead of the hyphen in the name still leads to the key written with a hyphen.
    EXPECT_EQ(locateConnectionNode(graph, "УТ 12(5)").node, graph.FindNodeByKeyText("М5", "УТ-12"));
}

// A distribution network drawn beside its trunk network:
//   УТ-12(5) — 12)К1 — 12)К10 — 12)К2 — КОН — 12)К3      (kod "5")
//                |
//              12)К4
class NetworkFixture : public ::testing::Test {
protected:
    // The last number given to addNode is the node's kind, shown as text in the node list: 4 is
    // "Тепловая камера", 6 "Надземный узел", 8 "Ввод в здание". `end` and `branch` get none, which
    // the test of nodes without a kind relies on. К10 lies between К1 and К2, so the order along
    // the pipe differs from the order by name.
    NetworkFixture() {
        connection = addNode(graph, "5", "УТ-12", 1000, 1000, "УТ-12(5)", 4);
        k1 = addNode(graph, "5", "12)К1", 1100, 1000, "12)К1", 4);
        k10 = addNode(graph, "5", "12)К10", 1200, 1000, "12)К10", 8);
        k2 = addNode(graph, "5", "12)К2", 1300, 1000, "12)К2", 6);
        end = addNode(graph, "5", "КОН", 1400, 1000);
        beyond = addNode(graph, "5", "12)К3", 1500, 1000, "12)К3", 4);
        branch = addNode(graph, "5", "12)К4", 1100, 1100);
        link(graph, connection, k1);
        link(graph, k1, k10);
        link(graph, k10, k2);
        link(graph, k2, end);
        link(graph, end, beyond);
        link(graph, k1, branch);
        DistributionSectionEntry& network = networks[3];
        network.code = 3;
        network.name = "РС-3";
        // The connection node is given by its displayed name, the end node by its kod and uzel.
        network.connectionNode = "УТ-12(5)";
        network.endKod = "5";
        network.endUzel = "КОН";
        network.sectionNumber = 2;
    }
    model::CNetworkGraph graph;
    DistributionSections networks;
    // These point at nodes of `graph`, so the tests compare results by identity and not by name.
    model::ElementRecord *connection, *k1, *k10, *k2, *end, *beyond, *branch;
};

TEST_F(NetworkFixture, ShowingANetworkSelectsItAndListsItsNodesByName) {
    const ShownNetwork shown = showDistributionNetwork(networks, graph, 3);
    EXPECT_EQ(shown.endLines, (std::vector<std::string>{"УТ-12(5)", "5 КОН"}));
    EXPECT_EQ(shown.endKod, "5");
    EXPECT_EQ(shown.endUzel, "КОН");
    EXPECT_EQ(shown.connection, connection);
    // Names by their numbers after ')К': 0 (no 'К' after the ')'), 1, 2, 10; nodes without a kind left out.
    EXPECT_EQ(shown.nodeLines,
              (std::vector<std::string>{"УТ-12", "УТ-12(5) Тепловая камера", "12)К1 Тепловая камера",
                                        "12)К2 Надземный узел", "12)К10 Ввод в здание"}));
    // The connection node is listed twice, under its uzel without a kind and under its displayed
    // name with one; the plain line leads to the same node.
    EXPECT_EQ(shown.nodes.at("УТ-12"), connection);
    // The side branch at К1 belongs to the network too. The selection includes the end node and
    // stops there, so `beyond` stays unmarked.
    for (model::ElementRecord* node : {connection, k1, k10, k2, end, branch})
        EXPECT_TRUE(node->selected) << node->key.uzel;
    EXPECT_FALSE(beyond->selected);

    EXPECT_TRUE(showDistributionNetwork(networks, graph, 99).endLines.empty());
}

TEST_F(NetworkFixture, TheNetworkOfAnElement) {
    DistributionSectionEntry found;
    ASSERT_TRUE(findDistribNetOfNode(networks, graph, k10, found));
    EXPECT_EQ(found.code, 3);
    EXPECT_EQ(found.name, "РС-3");
    // The search leaves the network it found selected, so a caller must expect changed selection
    // marks.
    EXPECT_TRUE(k2->selected);
    EXPECT_FALSE(findDistribNetOfNode(networks, graph, beyond, found));
    EXPECT_FALSE(findDistribNetOfNode(networks, graph, nullptr, found));

    model::ElementRecord *c = nullptr, *e = nullptr;
    std::string name;
    ASSERT_TRUE(findDistribNetNodes(networks, graph, 3, c, e, name));
    EXPECT_EQ(c, connection);
    EXPECT_EQ(e, end);
    EXPECT_EQ(name, "РС-3");
    // `c` and `e` still hold the nodes of the call before; a failed search must reset them to
    // null.
    EXPECT_FALSE(findDistribNetNodes(networks, graph, 4, c, e, name));
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(e, nullptr);
}

TEST_F(NetworkFixture, AnElementOfAnotherSchemeBelongsOnlyWithinTenMetres) {
    // The distribution network without an end node, drawn as a scheme of its
    // own: its first node must stand closer than 10 m (1000 units) to the
    // connection node of the trunk network.
    networks[3].endKod.clear();
    networks[3].endUzel.clear();
    // The limit itself is outside: 999 units belong, 1000 do not.
    for (const auto& [offset, contains] : {std::pair{999.0, true}, std::pair{1000.0, false}}) {
        model::CNetworkGraph own;
        model::ElementRecord* first = addNode(own, "7", "Н-1", 1000 + offset, 1000);
        // The element stands 2000 units from the connection node, so it can belong only through
        // `first`, the node linked to it.
        model::ElementRecord* element = addNode(own, "7", "Н-2", 3000, 1000);
        link(own, first, element);
        DistributionSectionEntry found;
        EXPECT_EQ(findDistribNetOfNode(networks, graph, element, found), contains) << offset;
    }
}

TEST_F(NetworkFixture, SelectedNodesWithoutAKind) {
    // Needed first: unsetSelectedNodes looks only at selected nodes, and this call sets the marks.
    showDistributionNetwork(networks, graph, 3);
    std::vector<model::ElementRecord*> nodes = unsetSelectedNodes(graph);
    EXPECT_EQ(nodes, (std::vector<model::ElementRecord*>{branch, end}));
}

TEST(ReferenceList, RecordsOfThreeOrFourLines) {
    // Only the MAP record has a fourth line, the layer, between kind and SQL. Both kinds of line
    // end occur in the one text.
    const ReferenceList list = parseReferenceList("Начальники\r\nPS\r\n\r\n"
                                                  "Здания\nMAP\nЗдания города\nSELECT * FROM [Здания]\n"
                                                  "Начальники\nPS2\nSELECT 1\n"
                                                  "Обрыв\nMapSprav");
    // The name list keeps a repeated name, so it has four names while the map has three entries.
    EXPECT_EQ(list.names, (std::vector<std::string>{"Начальники", "Здания", "Начальники", "Обрыв"}));
    ASSERT_EQ(list.entries.size(), 3u);
    const ReferenceTableEntry& map = list.entries.at("Здания");
    EXPECT_EQ(map.kind, "MAP");
    EXPECT_EQ(map.layer, "Здания города");
    EXPECT_EQ(map.sql, "SELECT * FROM [Здания]");
    // The later record of a name holds.
    EXPECT_EQ(list.entries.at("Начальники").kind, "PS2");
    EXPECT_EQ(list.entries.at("Начальники").sql, "SELECT 1");
    // Cut short by the end of the file: empty texts.
    EXPECT_EQ(list.entries.at("Обрыв").kind, "MapSprav");
    EXPECT_EQ(list.entries.at("Обрыв").sql, "");

    // A last line feed: one more record, with an empty name.
    const ReferenceList trailing = parseReferenceList("Районы\nPS\n\n");
    // The third line is the empty SQL of Районы; the line feed after it starts the record with the
    // empty name.
    EXPECT_EQ(trailing.names, (std::vector<std::string>{"Районы", ""}));
    EXPECT_EQ(parseReferenceList("").names, (std::vector<std::string>{""}));

    // An empty SQL line: the whole table of the displayed name; a name that
    // cannot stand in brackets opens nothing.
    EXPECT_EQ(referenceQuery("Районы", trailing.entries.at("Районы")), "SELECT * FROM [Районы]");
    EXPECT_EQ(referenceQuery("Районы]; DELETE FROM [Магистрали", {}), "");
    EXPECT_EQ(referenceQuery("Здания", map), "SELECT * FROM [Здания]");

    // Code page 1251 bytes of an older installation.
    const ReferenceList old =
        parseReferenceList(text::fromUtf8(text::CodePage::Cp1251, "Мастера\nPS\nSELECT * FROM [Мастера]"));
    // The parser is not told the code page, so it has to recognise these bytes by itself.
    EXPECT_EQ(old.names, (std::vector<std::string>{"Мастера"}));
    EXPECT_EQ(old.entries.at("Мастера").sql, "SELECT * FROM [Мастера]");
}

TEST(ReferenceList, ReadFromTheProgramFolder) {
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    // Without the file the list has no names at all, unlike an empty text, which gives one empty
    // name.
    EXPECT_TRUE(readReferenceList(root).names.empty());
    std::filesystem::create_directories(root / "TABS");
    // The line feed ends the SQL line of the record: no further record.
    std::ofstream(root / "TABS" / "ps.txt") << "Районы\nPS\n";
    // The unnamed stream above is destroyed at the end of its statement, so the file is written
    // and closed before it is read here.
    EXPECT_EQ(readReferenceList(root).names, (std::vector<std::string>{"Районы"}));
}

} // namespace
} // namespace pelta::operation
