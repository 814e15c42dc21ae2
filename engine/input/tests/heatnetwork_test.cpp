/*
 * Checks the heat network's nodes, branches and marks, the registry that owns its sub-networks,
 * and the rows that feed node balances. Tests mostly build a small network from formatted text
 * keys, adding nodes first because a branch can only join nodes that exist, then compare each fast
 * lookup or ordered walk with a slower answer from a map or a plain cp1251 comparison. Several
 * rely on address equality, since callers hold pointers to nodes and branch records while the
 * network grows. Marking tests share one order of calls: reset the marks, set the atmosphere's
 * mark to -2, then mark a fragment from its start node.
 */
#include "engine/input/heatnetwork.h"
#include "engine/input/nodebalance.h"
#include "engine/input/nodekey.h"
#include "engine/input/runregistry.h"
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace pelta::engine;

namespace {

// Every key made here has "1" as its first part, so two keys differ only in the node name and the
// pipe. The default pipe is the Cyrillic supply letter, which takes two bytes in UTF-8.
std::string key(const char* uzel, const char* pipe = "П") {
    return formatNodeName("1", uzel, pipe);
}

// Follows the incident links from the node's head to the empty link that ends the list. One branch
// sits in the lists of both its ends, so calling this on each end shows whether the two lists
// agree.
std::vector<NetBranch*> listOf(const NetNode& node) {
    std::vector<NetBranch*> out;
    for (BranchLink l = node.incident; l; l = l.next())
        out.push_back(l.branch());
    return out;
}

} // namespace

TEST(HeatNetwork, NodesInCp1251OrderAndCountedOnce) {
    CHeatNetwork net;
    // In 1251 "ё" (0xB8) comes before "а" (0xE0); UTF-8 byte order says the opposite.
    NetNode& a = net.FindOrAddNode(key("а"));
    NetNode& yo = net.FindOrAddNode(key("ё"));
    NetNode& again = net.FindOrAddNode(key("а"));
    EXPECT_EQ(&a, &again);
    EXPECT_EQ(net.nodeCount(), 2);
    // Numbers follow the order of adding and not the sorted order: "а" was added first and has 0,
    // "ё" has 1 although the walk meets it first. The repeated request for "а" uses up no number.
    EXPECT_EQ(a.number, 0);
    EXPECT_EQ(yo.number, 1);
    EXPECT_EQ(&net.nodes().begin()->second, &yo);
    EXPECT_EQ(a.Key(), key("а"));
    EXPECT_EQ(a.pipe, U'П');
}

// Follows two parallel branches between the same pair of nodes through creation, lookup and
// removal, looking at the lists of both ends after each change.
TEST(HeatNetwork, AddBranchCases) {
    CHeatNetwork net;
    NetNode& a = net.FindOrAddNode(key("a"));
    NetNode& b = net.FindOrAddNode(key("b"));
    // AddBranch does not create nodes. An unknown end and a branch from a node to itself both give
    // null, and neither may leave a half-made record behind, hence the count of zero.
    EXPECT_EQ(net.AddBranch(key("a"), key("missing"), true), nullptr);
    EXPECT_EQ(net.AddBranch(key("a"), key("a"), true), nullptr);
    EXPECT_EQ(net.branchCount(), 0u);

    NetBranch* first = net.AddBranch(key("a"), key("b"), false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->resistance, 0.1);
    EXPECT_EQ(std::as_const(*first).figures().year, 2009);
    // With false as the last argument an existing branch between the two nodes is handed back;
    // with true a parallel one is made even though the ends are already joined.
    EXPECT_EQ(net.AddBranch(key("a"), key("b"), false), first);
    NetBranch* second = net.AddBranch(key("a"), key("b"), true);
    ASSERT_NE(second, first);
    // A new branch goes to the head of the list at both of its ends, so the newer one is met first
    // from either side.
    EXPECT_EQ(listOf(a), (std::vector<NetBranch*>{second, first}));
    EXPECT_EQ(listOf(b), (std::vector<NetBranch*>{second, first}));
    // The link remembers the end it belongs to. Here a was given first and b second, so the link
    // held by b reports the second end, and its other end and display name run from b to a.
    EXPECT_FALSE(a.incident.atSecondEnd());
    EXPECT_TRUE(b.incident.atSecondEnd());
    EXPECT_EQ(b.incident.otherEnd(), &a);
    EXPECT_EQ(branchDisplayName(b.incident), NetNode::DisplayName(b) + " - " + NetNode::DisplayName(a));

    second->kind = 38;
    EXPECT_EQ(CHeatNetwork::FindBranchOfKind(&a, &b, 38).branch(), second);
    // Neither branch has been given a number, and a fresh branch reads -1, so a search for
    // numbered branches finds nothing although two branches join the nodes.
    EXPECT_FALSE(CHeatNetwork::FindNumberedBranchBetween(&a, &b));
    // a.incident is the head link, so this removes second. The link comes from a's side only, yet
    // the branch has to leave b's list as well, or b would keep a link to a record that can be
    // reused.
    net.RemoveBranch(a.incident);
    EXPECT_EQ(listOf(a), std::vector<NetBranch*>{first});
    EXPECT_EQ(listOf(b), std::vector<NetBranch*>{first});
    EXPECT_EQ(net.branchCount(), 1u);
}

// The twin relation is not symmetric for a blank pipe: blank leads to supply, but supply leads to
// return and never back to blank.
TEST(HeatNetwork, TwinOfBlankPipeIsSupply) {
    CHeatNetwork net;
    NetNode& blank = net.FindOrAddNode(key("a", " "));
    NetNode& supply = net.FindOrAddNode(key("a", "П"));
    NetNode& ret = net.FindOrAddNode(key("a", "О"));
    EXPECT_EQ(net.FindTwinNode(blank), &supply);
    EXPECT_EQ(net.FindTwinNode(supply), &ret);
    EXPECT_EQ(net.FindTwinNode(ret), &supply);
}

// The chain is b - a - atmosphere - c - d, with the branch a - b disconnected. Starting at a and
// then at c shows that neither a disconnected branch nor the atmosphere lets the marking through
// to the other side.
TEST(HeatNetwork, MarkFragmentStopsAtDisconnectedAndAtmosphere) {
    CHeatNetwork net;
    for (const char* n : {"a", "b", "c", "d"})
        net.FindOrAddNode(key(n));
    NetNode& atm = net.FindOrAddNode(atmosphereNodeKey());
    net.AddBranch(key("a"), key("b"), true)->disconnected = 1;
    net.AddBranch(key("a"), atmosphereNodeKey(), true);
    net.AddBranch(key("c"), atmosphereNodeKey(), true);
    net.AddBranch(key("c"), key("d"), true);

    net.ResetMarks();
    // Has to come after ResetMarks, which puts node marks back to -1. For the same reason it is
    // repeated before the second run.
    atm.fragmentMark = -2;
    markFragment(net.FindNode(key("a")), nullptr);
    EXPECT_EQ(net.FindNode(key("a"))->fragmentMark, 0);
    EXPECT_EQ(net.FindNode(key("b"))->fragmentMark, -1);
    // The only way from a to c leads through the atmosphere, so a mark of -1 here shows that the
    // walk did not go on past it.
    EXPECT_EQ(net.FindNode(key("c"))->fragmentMark, -1);

    net.ResetMarks();
    atm.fragmentMark = -2;
    markFragment(net.FindNode(key("c")), nullptr);
    // Marks count up from the start node: c gets 0 and d, the next one reached, gets 1.
    EXPECT_EQ(net.FindNode(key("d"))->fragmentMark, 1);
    EXPECT_EQ(net.FindNode(key("a"))->fragmentMark, -1);
}

// ResetMarks returns true when it found a visited flag to clear. The second call returns false
// because the first has already cleared the one flag that was set.
TEST(HeatNetwork, ResetMarksReportsVisitedFlags) {
    CHeatNetwork net;
    net.FindOrAddNode(key("a"));
    net.FindOrAddNode(key("b"));
    net.AddBranch(key("a"), key("b"), true)->visited = 1;
    EXPECT_TRUE(net.ResetMarks());
    EXPECT_FALSE(net.ResetMarks());
}

// The sub-networks keep their key texts in one store of the registry: a
// network cleared and filled again leaves the keys of the others as they were.
TEST(RunRegistry, SubNetworksShareOneKeyStore) {
    RunRegistry reg;
    std::vector<std::string> parents, keys;
    for (int i = 0; i < 40; ++i) {
        parents.push_back(formatNodeName(std::to_string(i), "Потребитель " + std::to_string(i), " "));
        keys.push_back(formatNodeName("", "Узел схемы " + std::to_string(i), "П"));
        reg.subNetwork(parents.back()).FindOrAddNode(keys.back());
    }
    CHeatNetwork& first = reg.subNetwork(parents[0]);
    // Despite its name this drops the nodes too: afterwards the network holds just the 200 nodes
    // added below, and its old key is no longer found.
    first.ClearBranches();
    // Enough new key text to show a store that gave away space still in use: the keys of the other
    // 39 networks would then read as something else in the loop that follows.
    for (int i = 0; i < 200; ++i)
        first.FindOrAddNode(formatNodeName("", "Другой узел " + std::to_string(i), "О"));
    for (int i = 1; i < 40; ++i) {
        CHeatNetwork* sub = reg.findSubNetwork(parents[i]);
        ASSERT_NE(sub, nullptr) << i;
        const NetNode* node = sub->FindNode(keys[i]);
        ASSERT_NE(node, nullptr) << i;
        EXPECT_EQ(node->Key(), keys[i]) << i;
        EXPECT_EQ(sub->nodes().size(), 1u) << i;
    }
    EXPECT_EQ(first.nodes().size(), 200u);
    EXPECT_EQ(first.FindNode(keys[0]), nullptr);
    reg.clearModelRegistries();
    EXPECT_EQ(reg.findSubNetwork(parents[1]), nullptr);
    // findSubNetwork only looks, while subNetwork makes a network when the parent key has none.
    // After the registries are cleared the same parent and node keys can therefore be used again
    // from scratch.
    EXPECT_EQ(reg.subNetwork(parents[1]).FindOrAddNode(keys[1]).Key(), keys[1]);
}

// Sub-networks as the load makes them, more than one block of them: two or
// three nodes each (the third past the records a table holds in place), a
// branch or two, one grown after all others were made. Every one is found by
// its parent key and walks, finds twins and joins its nodes as a map of its
// keys says.
TEST(RunRegistry, ManySmallSubNetworksKeepTheirNodesOrderAndBranches) {
    RunRegistry reg;
    const int count = 700;
    const auto parent = [](int i) {
        return formatNodeName(std::to_string(i), "Потр " + std::to_string(i), " ");
    };
    // The reference answer for each sub-network: its keys in NodeKeyLess order, each with the
    // number its node should have.
    std::vector<std::map<std::string, int, NodeKeyLess>> expected(count);
    for (int i = 0; i < count; ++i) {
        CHeatNetwork& sub = reg.subNetwork(parent(i));
        // Cuts the blank pipe off the parent key, leaving a stem to which a pipe letter can be
        // added. Removing one byte is right only because the blank is a single byte; a Cyrillic
        // pipe letter would need two.
        const std::string consumer = parent(i).substr(0, parent(i).size() - 1);
        // Return before supply, so the walk's order is not the order of adding.
        std::vector<std::string> keys = {consumer + "О", consumer + "П"};
        if (i % 3 == 0)
            keys.push_back(consumer + "Т1П");
        for (const std::string& k : keys) {
            sub.FindOrAddNode(k).recordNumber = i;
            // The size is read before the insertion takes place, so the keys get 0, 1 and 2 in the
            // order of adding, as the nodes' own numbers do.
            expected[i].emplace(k, expected[i].size());
        }
        ASSERT_NE(sub.AddBranch(keys[0], keys[1], false), nullptr);
        if (keys.size() == 3) {
            ASSERT_NE(sub.AddBranch(keys[1], keys[2], false), nullptr);
        }
    }
    // The first grows after all others were made, and reuses a removed branch.
    CHeatNetwork& first = reg.subNetwork(parent(0));
    const std::string firstConsumer = parent(0).substr(0, parent(0).size() - 1);
    for (int n = 0; n < 20; ++n) {
        // Each index gets one pipe only, return for even and supply for odd, so none of these 20
        // nodes has a twin. They test the lookups that must come back empty.
        const std::string k = firstConsumer + "У" + std::to_string(n) + (n % 2 ? "П" : "О");
        first.FindOrAddNode(k).recordNumber = 0;
        expected[0].emplace(k, expected[0].size());
    }
    NetBranch* removed = CHeatNetwork::FindBranchBetween(first.FindNode(firstConsumer + "П"),
                                                         first.FindNode(firstConsumer + "Т1П"))
                             .branch();
    first.RemoveBranch(BranchLink(removed, false));
    // The same address shows that the freed record was taken up again. One branch removed and one
    // added also keeps this network at the two branches that the loop below expects of every third
    // network.
    EXPECT_EQ(first.AddBranch(firstConsumer + "У0О", firstConsumer + "У1П", false), removed);

    for (int i = 0; i < count; ++i) {
        CHeatNetwork* sub = reg.findSubNetwork(parent(i));
        ASSERT_NE(sub, nullptr) << i;
        // Asking for a network that exists must return that very object and not make a second one
        // under the same key.
        EXPECT_EQ(&reg.subNetwork(parent(i)), sub) << i;
        ASSERT_EQ(sub->nodes().size(), expected[i].size()) << i;
        std::vector<std::string> walked, mapOrder;
        for (NetNode* node : sub->orderedNodes()) {
            walked.emplace_back(node->Key());
            // Every node of network i carries i as its record number, so a node that strayed in
            // from another sub-network shows up here.
            EXPECT_EQ(node->recordNumber, i) << node->Key();
            EXPECT_EQ(node->number, expected[i].at(std::string(node->Key()))) << node->Key();
        }
        for (const auto& [k, number] : expected[i])
            mapOrder.push_back(k);
        EXPECT_EQ(walked, mapOrder) << i;
        const std::vector<NetNode*> ordered = sub->orderedNodes();
        for (std::size_t position = 0; position < ordered.size(); ++position) {
            const NetNode& node = *ordered[position];
            // Builds the twin's key by the rule of the lookup: supply turns into return, any other
            // pipe into supply. The map then tells whether such a node was ever added.
            const std::string twinKey = keyWithPipe(node.Key(), node.pipe == U'П' ? U'О' : U'П');
            const auto twin = expected[i].find(twinKey);
            // The position is the node's place in the ordered list, from which the search for the
            // twin can start instead of going through a full lookup.
            NetNode* found = sub->FindTwinNodeNear(node, position);
            if (twin == expected[i].end()) {
                EXPECT_EQ(found, nullptr) << node.Key();
            } else {
                ASSERT_NE(found, nullptr) << node.Key();
                EXPECT_EQ(found->Key(), twin->first);
            }
        }
        const std::string consumer = parent(i).substr(0, parent(i).size() - 1);
        EXPECT_TRUE(
            CHeatNetwork::FindBranchBetween(sub->FindNode(consumer + "О"), sub->FindNode(consumer + "П")))
            << i;
        EXPECT_EQ(sub->branchCount(), i % 3 == 0 ? 2u : 1u) << i;
    }
    // The parents run from 0 to 699, so this key was never used. The failed search must not create
    // a network either.
    EXPECT_EQ(reg.findSubNetwork(parent(count)), nullptr);
    reg.clearModelRegistries();
    EXPECT_EQ(reg.findSubNetwork(parent(5)), nullptr);
    EXPECT_TRUE(reg.subNetwork(parent(5)).nodes().empty());
}

// Parent keys carry a blank pipe. The registry has to match them with nodes whose keys carry a
// pipe letter, and to tell the kinds of consumer apart.
TEST(RunRegistry, ParentKeyTests) {
    CHeatNetwork net;
    RunRegistry reg;
    // The consumer mark below is read from a node of this network, which the registry reaches
    // through the pointer. The network is declared before the registry and so outlives it.
    reg.network = &net;
    const std::string consumer = formatNodeName("5", "Дом", " ");
    reg.registerRealConsumer(consumer);
    EXPECT_TRUE(reg.isRealConsumerKey(consumer));
    EXPECT_FALSE(reg.isGeneralConsumerKey(consumer));
    EXPECT_FALSE(reg.isConsumerKey(formatNodeName("", "", " ")));
    net.FindOrAddNode(formatNodeName("5", "Дом", "П")).consumerMark = 1;
    // The mark was set on the supply node but is asked for with the blank-pipe parent key.
    EXPECT_EQ(reg.consumerMarkOfParent(consumer), 1);

    const std::string owner = formatNodeName("7", "НС", " ");
    EXPECT_FALSE(reg.nodeOnSupplyPipe(owner));
    EXPECT_FALSE(reg.nodeOnReturnPipe(owner));
    // The count is made with the blank-pipe key, while the questions below use keys with a pipe
    // letter. After one count the supply key answers yes for supply; after the second the return
    // key answers yes for return.
    reg.countNodePipe(owner);
    EXPECT_TRUE(reg.nodeOnSupplyPipe(formatNodeName("7", "НС", "П")));
    reg.countNodePipe(owner);
    EXPECT_TRUE(reg.nodeOnReturnPipe(formatNodeName("7", "НС", "О")));
    EXPECT_FALSE(reg.nodeOnSupplyPipe(formatNodeName("7", "НС", "О")));
    // A key inside a consumer's scheme never matches.
    EXPECT_FALSE(reg.nodeOnReturnPipe(consumer + formatNodeName("7", "НС", "О")));
}

// Compares the key order with the plain cp1251 comparison over 40000 random pairs. NodeKeyLess has
// to give the same order, since the sorted walks and the searches by position depend on it.
TEST(HeatNetwork, KeyOrderAgreesWithCp1251Comparison) {
    const char* const samples[] = {"a", "Z", " ", "А", "а", "Ё", "ё", "№", "П", "О", "я", "1", "Ж"};
    // A fixed seed repeats the same pairs on each run with the same library, so a failing pair can
    // be met again.
    std::mt19937 rng(5);
    // The bounds are the indexes of the 13 samples and have to change together with that array.
    std::uniform_int_distribution<int> pick(0, 12);
    // Up to 14 characters: prefixes that run over several 8-byte words.
    std::uniform_int_distribution<int> length(0, 14);
    NodeKeyLess less;
    for (int trial = 0; trial < 40000; ++trial) {
        std::string a = "1    ", b = "1    ";
        for (int i = length(rng); i > 0; --i)
            a += samples[pick(rng)];
        // Starts b with the first half of a, so the two share a prefix and differ late. If a has
        // 12 characters, b begins with its first 6. Cutting by characters keeps two-byte letters
        // whole.
        b = pelta::text::cutChars(a, pelta::text::charLength(a) / 2);
        for (int i = length(rng); i > 0; --i)
            b += samples[pick(rng)];
        const int expected = pelta::text::compareCp1251(a, b);
        ASSERT_EQ(less(a, b), expected < 0) << a << " | " << b;
        // Asking both ways round covers equal texts as well: the comparison then gives 0 and less
        // must be false in both directions.
        ASSERT_EQ(less(b, a), expected > 0) << a << " | " << b;
    }
}

// Tries every pair of the samples with three tails. A tail may complete a broken letter: the lone
// byte D0 followed by the tail 80 makes U+0400, a valid character, while other pairs stay
// malformed.
TEST(HeatNetwork, KeyOrderAgreesWithCp1251ComparisonOnEveryCyrillicPairAndBrokenText) {
    // The letters either side of the byte-order shortcuts (Ђ..Я, а..п, р..я,
    // ѐ..џ, Ё, ё), blanks, and bytes that are no character on their own.
    std::vector<std::string> samples = {" ", "z", "\xD0", "\xD1", "\x9F", "\x80", "\xBF", "Ё", "ё", "№"};
    for (char32_t c = 0x400; c <= 0x45F; ++c) {
        std::string letter;
        pelta::text::appendUtf8(letter, c);
        samples.push_back(letter);
    }
    NodeKeyLess less;
    for (const std::string& x : samples)
        for (const std::string& y : samples)
            for (const std::string& tail : {std::string(), std::string("\x80"), std::string("П")}) {
                // The two leading characters move the first difference to the third byte. The last
                // check of the loop repeats the comparison without them, with the difference
                // possible from the first byte.
                const std::string a = "1 " + x + tail, b = "1 " + y;
                // A text that is the other's first bytes sorts first: a rule of its own.
                if (a.starts_with(b) || b.starts_with(a))
                    continue;
                const int expected = pelta::text::compareCp1251(a, b);
                ASSERT_EQ(less(a, b), expected < 0) << a << " | " << b;
                ASSERT_EQ(less(b, a), expected > 0) << a << " | " << b;
                // The same texts from their first byte on.
                ASSERT_EQ(less(x + tail, y), pelta::text::compareCp1251(x + tail, y) < 0) << x << " | " << y;
            }
}

// Three ways to find a twin must agree: from the node, from its map entry and from its position in
// the ordered list. Entries next to each other are not enough to go by, since other keys can stand
// between twins.
TEST(HeatNetwork, TwinOfEntryMatchesLookupAroundSchemeKeys) {
    CHeatNetwork net;
    // A 62-character key whose parent part is the return key sorts between the twins.
    net.FindOrAddNode(key("a", "П"));
    net.FindOrAddNode(key("a", "О"));
    net.FindOrAddNode(key("a", "О") + key("x", "П"));
    net.FindOrAddNode(key("b", "П"));
    net.FindOrAddNode(key("c", "О"));
    net.FindOrAddNode(key("d", " "));
    net.FindOrAddNode(key("d", "П"));
    // Both sides may be null, as for "c", which has a return node and no supply node. Agreeing on
    // a missing twin counts as much as agreeing on a found one.
    for (auto it = net.nodes().begin(); it != net.nodes().end(); ++it)
        EXPECT_EQ(net.FindTwinNode(it), net.FindTwinNode(it->second)) << it->first;
    const std::vector<NetNode*> ordered = net.orderedNodes();
    for (std::size_t position = 0; position < ordered.size(); ++position) {
        const NetNode& node = *ordered[position];
        EXPECT_EQ(net.FindTwinNodeNear(node, position), net.FindTwinNode(node)) << node.Key();
        // A position that no longer holds the node still finds its twin.
        EXPECT_EQ(net.FindTwinNodeNear(node, (position + 1) % ordered.size()), net.FindTwinNode(node));
    }
}

TEST(HeatNetwork, OrderedNodesFollowTheMapAfterEveryChange) {
    CHeatNetwork net;
    // Walks the map afresh on each call, so the list is compared with the present state of the
    // network and not with an earlier copy.
    auto mapOrder = [&net]() {
        std::vector<NetNode*> out;
        for (auto& [k, node] : net.nodes())
            out.push_back(&node);
        return out;
    };
    net.FindOrAddNode(key("в"));
    net.FindOrAddNode(key("а"));
    // The first call makes the list. The additions and the clearing that follow then test that a
    // list already made does not go stale.
    EXPECT_EQ(net.orderedNodes(), mapOrder());
    // A node added after the list was made, sorting before the others.
    net.FindOrAddNode(key("ё"));
    EXPECT_EQ(net.orderedNodes(), mapOrder());
    EXPECT_EQ(net.orderedNodes().front()->Key(), key("ё"));
    net.ClearBranches();
    EXPECT_TRUE(net.orderedNodes().empty());
    net.FindOrAddNode(key("б"));
    EXPECT_EQ(net.orderedNodes(), mapOrder());
}

TEST(HeatNetwork, BranchRecordsStayPutAndAreReused) {
    // Enough branches to fill several record blocks: none moves, a removed
    // one comes back blank, and the marks reset sees every live branch.
    CHeatNetwork net;
    // A chain of 300 branches needs 301 nodes, hence the inclusive bound.
    for (int i = 0; i <= 300; ++i)
        net.FindOrAddNode(key(std::to_string(i).c_str()));
    std::vector<NetBranch*> branches;
    for (int i = 0; i < 300; ++i) {
        NetBranch* b =
            net.AddBranch(key(std::to_string(i).c_str()), key(std::to_string(i + 1).c_str()), true);
        ASSERT_NE(b, nullptr);
        b->number = i;
        branches.push_back(b);
    }
    // The numbers are read back only after the last branch was made, so a record that was moved or
    // overwritten while the store grew would show a wrong number.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(branches[i]->number, i);
    NetBranch* removed = branches[150];
    // Dirties the record itself, its figures and its control quantities, so each of the three must
    // be blank again when the record is reused.
    removed->resistance = 7.0;
    removed->figures().data2 = 150.0;
    removed->editControl().previousSetting = 3.0;
    net.RemoveBranch(BranchLink(removed, false));
    EXPECT_EQ(net.branchCount(), 299u);
    NetBranch* again = net.AddBranch(key("0"), key("300"), true);
    EXPECT_EQ(again, removed);
    EXPECT_EQ(again->resistance, 0.1);
    EXPECT_EQ(again->number, -1);
    // Read through a const reference, which picks the overload of figures() for reading and not
    // the one that hands out a writable record.
    const NetBranch& blank = *again;
    EXPECT_EQ(blank.figures().data2, 0.0);
    EXPECT_EQ(blank.control().previousSetting, 0.0);
    // The first record and the last one made.
    for (NetBranch* b : {branches.front(), branches.back()}) {
        // The flags are set on the two outermost records in turn, so a reset that misses either
        // end of the record blocks would return false or leave the flag standing.
        b->visited = 1;
        EXPECT_TRUE(net.ResetMarks());
        EXPECT_EQ(b->visited, 0);
        EXPECT_FALSE(net.ResetMarks());
    }
    // Cleared and filled again: the records come back blank.
    branches.front()->resistance = 5.0;
    branches.front()->editControl().target = 2.0;
    net.ClearBranches();
    net.FindOrAddNode(key("x"));
    net.FindOrAddNode(key("y"));
    NetBranch* fresh = net.AddBranch(key("x"), key("y"), false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->resistance, 0.1);
    // The control quantities set before the clearing must be gone altogether, not merely read as
    // zero.
    EXPECT_FALSE(fresh->sides.holdsControl());
    EXPECT_EQ(net.branchCount(), 1u);
    EXPECT_FALSE(net.ResetMarks());
}

// The kind of a network branch is looked up in the named structure graph by the names of its ends.
// The graph's keys leave the first part empty where the network's have "5", and the two still
// match.
TEST(RunRegistry, BranchKindFromStructureGraph) {
    CHeatNetwork net;
    RunRegistry reg;
    reg.network = &net;
    net.FindOrAddNode(formatNodeName("5", "ТО1", "П"));
    net.FindOrAddNode(formatNodeName("5", "ТО2", "П"));
    NetBranch* b = net.AddBranch(formatNodeName("5", "ТО1", "П"), formatNodeName("5", "ТО2", "П"), true);
    CHeatNetwork& graph = reg.structureGraph("100.1");
    graph.FindOrAddNode(formatNodeName("", "ТО1", "П"));
    graph.FindOrAddNode(formatNodeName("", "ТО2", "П"));
    graph.AddBranch(formatNodeName("", "ТО1", "П"), formatNodeName("", "ТО2", "П"), true);
    // An unnumbered branch does not count.
    EXPECT_EQ(reg.branchKindByName("100.1", BranchLink(b, false)), -1);
    // The last argument has to be true here: with false AddBranch would return the branch made
    // above and no second one would exist. Only the branch that has an element code answers,
    // giving 11.
    graph.AddBranch(formatNodeName("", "ТО1", "П"), formatNodeName("", "ТО2", "П"), true)->setElementCode(11);
    EXPECT_EQ(reg.branchKindByName("100.1", BranchLink(b, false)), 11);
    EXPECT_EQ(reg.branchKindByName("7", BranchLink(b, false)), -1);
    EXPECT_EQ(reg.findNetworkByName("100.1"), &graph);
}

// The row types are local structs, which works because the functions under test are templates that
// read the fields by name. The nodes keep their balances from call to call, so the order of the
// calls matters.
TEST(NodeBalance, GroundLevelsAndBalances) {
    struct NodeRow {
        double geodz, h;
    };
    CHeatNetwork net;
    NetNode& node = net.FindOrAddNode(key("n"));
    // A zero geodz counts as not given for a plain node, so h is taken and the result is 12.5;
    // with 101.0 present h is ignored. A source node takes geodz as it is, even zero.
    plainNodeGround(&node, NodeRow{0.0, 12.5});
    EXPECT_EQ(node.elevation, 12.5);
    plainNodeGround(&node, NodeRow{101.0, 12.5});
    EXPECT_EQ(node.elevation, 101.0);
    sourceNodeGround(&node, NodeRow{0.0, 12.5});
    EXPECT_EQ(node.elevation, 0.0);

    struct MakeupRow {
        double r_p, r_v, r_z, r_r;
    };
    makeupNodeBalance(net, &node, MakeupRow{10, 2, 3, 1});
    EXPECT_EQ(node.extFlow, -10.0);
    EXPECT_EQ(net.extFlow2(node), -10.0);
    drawOffNodeBalance(net, &node, MakeupRow{0, 4, 0, 0});
    // The balance adds up: the draw-off of 4 takes it from -10 to -14, and extFlow2 moves by the
    // same amount.
    EXPECT_EQ(node.extFlow, -14.0);
    EXPECT_EQ(net.extFlow2(node), -14.0);

    NetNode& a = net.FindOrAddNode(key("a"));
    NetNode& b = net.FindOrAddNode(key("b"));
    struct RegulatorRow {
        std::string sost;
        double q_zad;
    };
    struct BypassRow {
        std::string sost;
        int uzu_pr;
        double q;
    };
    addFlowRegulatorToNodeBalance(net, key("a"), key("b"), RegulatorRow{" ", 5.0});
    addFlowRegulatorToNodeBalance(net, key("a"), key("b"), RegulatorRow{"*", 7.0});
    addFlowRegulatorToNodeBalance(net, key("a"), key("missing"), RegulatorRow{" ", 9.0});
    addBypassFlowToNodeBalance(net, key("a"), key("b"), BypassRow{"", 0, 2.0});
    addBypassFlowToNodeBalance(net, key("a"), key("b"), BypassRow{"", 1, 3.0});
    // 5 from the first regulator and 2 from the first bypass make 7. The row marked "*", the one
    // with a missing end and the bypass with uzu_pr 1 add nothing. The flow passes between two
    // nodes, so b gets the opposite sign and extFlow2 stays untouched.
    EXPECT_EQ(a.extFlow, 7.0);
    EXPECT_EQ(b.extFlow, -7.0);
    EXPECT_EQ(net.extFlow2(a), 0.0);
}

TEST(HeatNetwork, OneFragmentAfterAnotherResetsOnlyTheNodesMarked) {
    // Two fragments joined only through the atmosphere, as the stage driver
    // marks them one after the other.
    CHeatNetwork net;
    for (const char* n : {"e", "d", "c", "b", "a"})
        net.FindOrAddNode(key(n));
    NetNode& atm = net.FindOrAddNode(atmosphereNodeKey());
    net.AddBranch(key("a"), key("b"), true);
    net.AddBranch(key("c"), key("b"), true);
    net.AddBranch(key("b"), atmosphereNodeKey(), true);
    net.AddBranch(key("d"), key("e"), true);
    net.AddBranch(atmosphereNodeKey(), key("e"), true);
    auto marks = [&net] {
        std::vector<int> out;
        for (NetNode* node : net.orderedNodes())
            out.push_back(node->fragmentMark);
        return out;
    };
    // Each node knows its own place in the ordered list, and orderedNodes keeps that rank equal to
    // the index.
    for (std::size_t i = 0; i < net.orderedNodes().size(); ++i)
        EXPECT_EQ(net.orderedNodes()[i]->orderRank, static_cast<int>(i));

    net.ResetMarks();
    atm.fragmentMark = -2;
    std::vector<NetNode*> reached;
    markFragment(net.FindNode(key("c")), nullptr, &reached);
    // Nodes are listed in the order reached: c, then b, then a, with marks 0, 1 and 2. The
    // atmosphere next to b is not listed.
    EXPECT_EQ(reached, (std::vector<NetNode*>{net.FindNode(key("c")), net.FindNode(key("b")),
                                              net.FindNode(key("a"))}));
    EXPECT_EQ(net.FindNode(key("a"))->fragmentMark, 2);
    // The marking leaves the atmosphere out of the list, so it is added by hand. Without it
    // ResetMarksOf would leave its -2 in place and the check for all -1 would fail.
    reached.push_back(&atm);
    reached.front()->visited = 1;

    // Resetting the listed nodes must report a visited flag just as the full reset does, and leave
    // none behind for the full reset to find.
    EXPECT_TRUE(net.ResetMarksOf(reached));
    EXPECT_EQ(marks(), std::vector<int>(net.orderedNodes().size(), -1));
    EXPECT_FALSE(net.ResetMarks());
    atm.fragmentMark = -2;
    markFragment(net.FindNode(key("d")), nullptr, &reached);
    const std::vector<int> afterReset = marks();
    // Only d and e: the four entries of the first fragment are no longer in the list.
    EXPECT_EQ(reached.size(), 2u);

    // The same fragment marked after a full reset serves as the reference. Equal marks show that
    // resetting only the listed nodes is enough between fragments.
    net.ResetMarks();
    atm.fragmentMark = -2;
    markFragment(net.FindNode(key("d")), nullptr);
    EXPECT_EQ(afterReset, marks());
}

// A search outwards from a nearby node finds what the map finds: every node
// of a small network as the start, keys present, absent, before the first and
// after the last.
TEST(HeatNetwork, FindNodeNearFindsWhatFindNodeFinds) {
    CHeatNetwork net;
    std::vector<std::string> keys;
    for (const char* uzel : {"А", "Б", "ё", "я", "10", "2", "Z"}) {
        for (const char* pipe : {"П", "О"}) {
            keys.push_back(key(uzel, pipe));
            net.FindOrAddNode(keys.back());
            // A node of that consumer's scheme.
            keys.push_back(key(uzel, pipe) + key("Т1", pipe));
            net.FindOrAddNode(keys.back());
        }
    }
    for (const char* absent : {"0", "В", "яя", "Щ", "3", "zz"})
        keys.push_back(key(absent));
    keys.push_back("");
    // Called for its effect: it makes the ordered list, so the searches below can start from a
    // node's place in it instead of falling back on the map.
    net.orderedNodes();
    for (const auto& [ownKey, start] : net.nodes()) {
        for (const std::string& k : keys)
            EXPECT_EQ(net.FindNodeNear(k, start), net.FindNode(k)) << ownKey << " -> " << k;
    }
    // A node the ordered list does not know yet: the map answers.
    NetNode& late = net.FindOrAddNode(key("Ю"));
    EXPECT_EQ(net.FindNodeNear(key("А"), late), net.FindNode(key("А")));
}

TEST(HeatNetwork, BranchFiguresReadZeroUntilWrittenAndCopyWithTheBranch) {
    NetBranch pipe;
    const NetBranch& view = pipe;
    for (double BranchFigures::*member : {&BranchFigures::heatLoss1, &BranchFigures::heatLoss4,
                                          &BranchFigures::data1, &BranchFigures::data5, &BranchFigures::band})
        EXPECT_EQ(view.figures().*member, 0.0);
    pipe.figures().data1 = 120.0;
    pipe.figures().heatLoss2 = 45.5;
    // The copy gets figures of its own: changing data1 to 80 there leaves 120 in the source, while
    // heatLoss2, not touched since, reads 45.5 in both.
    NetBranch copy = pipe;
    copy.figures().data1 = 80.0;
    EXPECT_EQ(view.figures().data1, 120.0);
    EXPECT_EQ(std::as_const(copy).figures().data1, 80.0);
    EXPECT_EQ(std::as_const(copy).figures().heatLoss2, 45.5);
    NetBranch other;
    other.figures().band = 2.0;
    other = pipe;
    // Assignment replaces the figures and does not merge them: the band of 2.0 set before is gone
    // because the source never had one. Assigning a branch without figures empties them in the
    // same way.
    EXPECT_EQ(std::as_const(other).figures().band, 0.0);
    EXPECT_EQ(std::as_const(other).figures().heatLoss2, 45.5);
    NetBranch none;
    other = none;
    EXPECT_EQ(std::as_const(other).figures().heatLoss2, 0.0);
}

// A branch holds its control quantities only once one is set to something a
// blank record does not read: zeros and no node leave it without; a negative
// zero, a value or a node make one, and copies copy it.
TEST(HeatNetwork, BranchControlIsHeldOnlyOnceSetToWhatABlankDoesNotRead) {
    NetNode impulse;
    NetBranch pipe;
    pipe.setTarget(0.0);
    pipe.setLowerLimit(0.0);
    pipe.setUpperLimit(0.0);
    pipe.setImpulseNode(nullptr);
    pipe.setExchangerCode(0);
    EXPECT_FALSE(pipe.sides.holdsControl());
    EXPECT_EQ(pipe.control().target, 0.0);
    EXPECT_EQ(pipe.control().impulseNode, nullptr);

    // One quantity per case: set writes it, and reads checks that it arrived while another one
    // still reads blank. The lambdas capture nothing, so they convert to plain function pointers.
    struct Case {
        const char* what;
        void (*set)(NetBranch&, NetNode*);
        bool (*reads)(const BranchControl&, const NetNode*);
    };
    const Case cases[] = {
        {"target", [](NetBranch& b, NetNode*) { b.setTarget(12.5); },
         [](const BranchControl& c, const NetNode*) { return c.target == 12.5 && c.lowerLimit == 0.0; }},
        {"negative zero", [](NetBranch& b, NetNode*) { b.setLowerLimit(-0.0); },
         [](const BranchControl& c, const NetNode*) {
             // -0.0 == 0.0 is true, so equality alone cannot tell whether the sign was kept;
             // signbit can.
             return c.lowerLimit == 0.0 && std::signbit(c.lowerLimit);
         }},
        {"pump term", [](NetBranch& b, NetNode*) { b.setUpperLimit(-0.002); },
         [](const BranchControl& c, const NetNode*) { return c.upperLimit == -0.002 && c.target == 0.0; }},
        {"impulse node", [](NetBranch& b, NetNode* n) { b.setImpulseNode(n); },
         [](const BranchControl& c, const NetNode* n) { return c.impulseNode == n && c.target == 0.0; }},
        {"exchanger code", [](NetBranch& b, NetNode*) { b.setExchangerCode(7); },
         [](const BranchControl& c, const NetNode*) { return c.exchangerCode == 7 && c.target == 0.0; }},
    };
    for (const Case& c : cases) {
        NetBranch branch;
        c.set(branch, &impulse);
        EXPECT_TRUE(branch.sides.holdsControl()) << c.what;
        EXPECT_TRUE(c.reads(branch.control(), &impulse)) << c.what;
        NetBranch copy = branch;
        // The copy must have its own record, otherwise the zeros written to the branch below would
        // show up in the copy too.
        EXPECT_NE(&copy.control(), &branch.control()) << c.what;
        EXPECT_TRUE(c.reads(copy.control(), &impulse)) << c.what;
        // Once held, a zero is written.
        branch.setTarget(0.0);
        branch.setLowerLimit(0.0);
        branch.setImpulseNode(nullptr);
        EXPECT_EQ(branch.control().target, 0.0) << c.what;
        // Writing 0.0 over a held -0.0 has to go through although the two compare equal, or the
        // old sign would remain.
        EXPECT_FALSE(std::signbit(branch.control().lowerLimit)) << c.what;
        EXPECT_EQ(branch.control().impulseNode, nullptr) << c.what;
    }
}

// A branch holding figures and control quantities, whichever came first:
// making the second keeps the first where it was; copies share neither,
// a move hands both over and a reset branch reads blank.
TEST(HeatNetwork, BranchFiguresAndControlStayPutAndCopyApart) {
    struct Order {
        const char* what;
        bool figuresFirst;
    };
    for (const Order order : {Order{"figures first", true}, Order{"control first", false}}) {
        NetBranch regulator;
        const BranchFigures* figures = nullptr;
        const BranchControl* control = nullptr;
        if (order.figuresFirst) {
            // The non-const call makes the record, and its address is kept so that it can be
            // compared after the control quantities have been made.
            figures = &regulator.figures();
            regulator.figures().band = 0.5;
        }
        control = &regulator.editControl();
        regulator.setTarget(30.0);
        if (!order.figuresFirst) {
            figures = &regulator.figures();
            regulator.figures().band = 0.5;
        }
        regulator.figures().year = 1987;
        regulator.setElementCode(26);
        const NetBranch& view = regulator;
        // Callers may hold references to either part, so adding the other must not move it.
        EXPECT_EQ(&view.figures(), figures) << order.what;
        EXPECT_EQ(&view.control(), control) << order.what;
        EXPECT_EQ(view.figures().band, 0.5) << order.what;
        EXPECT_EQ(view.control().target, 30.0) << order.what;
        EXPECT_EQ(view.elementCode(), 26) << order.what;

        NetBranch copy = regulator;
        EXPECT_NE(&std::as_const(copy).figures(), figures) << order.what;
        EXPECT_NE(&copy.control(), control) << order.what;
        copy.figures().band = 1.5;
        copy.setTarget(40.0);
        EXPECT_EQ(view.figures().band, 0.5) << order.what;
        EXPECT_EQ(view.control().target, 30.0) << order.what;
        EXPECT_EQ(std::as_const(copy).figures().year, 1987) << order.what;
        EXPECT_EQ(copy.elementCode(), 26) << order.what;

        NetBranch assigned;
        assigned.figures().data1 = 9.0;
        assigned = copy;
        EXPECT_EQ(std::as_const(assigned).figures().band, 1.5) << order.what;
        // The 9.0 written before the assignment must not survive, since the source has no data1 of
        // its own.
        EXPECT_EQ(std::as_const(assigned).figures().data1, 0.0) << order.what;
        EXPECT_EQ(assigned.control().target, 40.0) << order.what;

        NetBranch moved = std::move(regulator);
        // The same addresses as at the start show that the move passed the records on without
        // copying. The moved-from regulator, and view which refers to it, are not read after this
        // point.
        EXPECT_EQ(&std::as_const(moved).figures(), figures) << order.what;
        EXPECT_EQ(&moved.control(), control) << order.what;

        moved = NetBranch{};
        EXPECT_FALSE(moved.sides.holdsControl()) << order.what;
        EXPECT_FALSE(moved.sides.holdsFigures()) << order.what;
        // A blank branch does not read zero everywhere: the year falls back to 2009 and the
        // element code to -1.
        EXPECT_EQ(std::as_const(moved).figures().year, 2009) << order.what;
        EXPECT_EQ(moved.elementCode(), -1) << order.what;
    }
    // No element code written where none is held makes no record.
    NetBranch plain;
    plain.setElementCode(-1);
    EXPECT_FALSE(plain.sides.holdsControl());
    EXPECT_EQ(plain.elementCode(), -1);
}

// Side quantities live in a separate record made on demand, and a node without one has a side
// index of -1. What counts as blank depends on the quantity: -300 for the temperature, -1 for the
// element code, 0 for the rest.
TEST(HeatNetwork, NodeSideIsHeldOnlyOnceSetToWhatABlankDoesNotRead) {
    CHeatNetwork net;
    NetNode& blank = net.FindOrAddNode(key("blank"));
    net.setFixedHead(blank, 0.0);
    net.setExtFlow2(blank, 0.0);
    net.setTemperature(blank, -300.0);
    net.setHeatLoad(blank, 0.0);
    net.setDrawOffLoad(blank, 0.0);
    net.setElementCode(blank, -1);
    EXPECT_EQ(net.sideCount(), 0u);
    EXPECT_EQ(blank.sideIndex, -1);
    EXPECT_EQ(net.temperature(blank), -300.0);
    EXPECT_EQ(net.elementCode(blank), -1);

    // Each write of a value a blank record does not hold makes the record;
    // the other quantities still read blank.
    struct Case {
        const char* what;
        void (*set)(CHeatNetwork&, NetNode&);
        bool (*reads)(const NodeSide&);
    };
    const Case cases[] = {
        {"fixed head", [](CHeatNetwork& n, NetNode& x) { n.setFixedHead(x, 125.0); },
         [](const NodeSide& r) { return r.fixedHead == 125.0 && r.temperature == -300.0; }},
        {"drawn-off flow, negative zero", [](CHeatNetwork& n, NetNode& x) { n.setExtFlow2(x, -0.0); },
         [](const NodeSide& r) {
             return r.extFlow2 == 0.0 && std::signbit(r.extFlow2) && r.heatLoad == 0.0;
         }},
        {"temperature zero", [](CHeatNetwork& n, NetNode& x) { n.setTemperature(x, 0.0); },
         [](const NodeSide& r) { return r.temperature == 0.0 && r.fixedHead == 0.0; }},
        {"heat load", [](CHeatNetwork& n, NetNode& x) { n.setHeatLoad(x, 0.6); },
         [](const NodeSide& r) { return r.heatLoad == 0.6 && r.drawOffLoad == 0.0; }},
        {"draw-off load", [](CHeatNetwork& n, NetNode& x) { n.setDrawOffLoad(x, 0.14); },
         [](const NodeSide& r) { return r.drawOffLoad == 0.14 && r.elementCode == -1; }},
        {"element code", [](CHeatNetwork& n, NetNode& x) { n.setElementCode(x, 85); },
         [](const NodeSide& r) { return r.elementCode == 85 && r.temperature == -300.0; }},
    };
    for (const Case& c : cases) {
        // A fresh network for each case, so that a count of 1 can only come from the single write
        // under test.
        CHeatNetwork network;
        NetNode& other = network.FindOrAddNode(key("other"));
        NetNode& node = network.FindOrAddNode(key("node"));
        c.set(network, node);
        EXPECT_EQ(network.sideCount(), 1u) << c.what;
        EXPECT_TRUE(c.reads(network.side(node))) << c.what;
        EXPECT_EQ(other.sideIndex, -1) << c.what;
        // Once held, a blank value is written.
        network.setTemperature(node, -300.0);
        network.setExtFlow2(node, 0.0);
        EXPECT_EQ(network.temperature(node), -300.0) << c.what;
        EXPECT_FALSE(std::signbit(network.extFlow2(node))) << c.what;
        EXPECT_EQ(network.sideCount(), 1u) << c.what;
    }
}

TEST(HeatNetwork, NodeSideRecordsStayWithTheirNodesAndNetwork) {
    // Records made in a scattered order, with nodes between that hold none,
    // in two networks whose records share their places in the store.
    CHeatNetwork first;
    CHeatNetwork second;
    std::vector<NetNode*> firstNodes, secondNodes;
    for (int i = 0; i < 600; ++i) {
        const std::string name = "n" + std::to_string(i);
        firstNodes.push_back(&first.FindOrAddNode(key(name.c_str())));
        secondNodes.push_back(&second.FindOrAddNode(key(name.c_str())));
    }
    for (int i = 599; i >= 0; --i) {
        if (i % 3 == 0)
            continue;
        first.setHeatLoad(*firstNodes[i], 0.001 * i);
        // The second network gets the opposite sign, so a value read from the wrong network cannot
        // pass for the right one.
        second.setHeatLoad(*secondNodes[i], -0.001 * i);
    }
    for (int i = 0; i < 600; i += 5) {
        first.setFixedHead(*firstNodes[i], 100.0 + i);
        second.setTemperature(*secondNodes[i], 50.0 + i);
    }
    // 400 of the 600 indexes are not multiples of 3 and get a record from the heat load. Of the
    // 120 multiples of 5, the 40 that are also multiples of 3 need a new one; the other 80 write
    // into the record they have.
    EXPECT_EQ(first.sideCount(), 400u + 40u);
    EXPECT_EQ(second.sideCount(), 400u + 40u);
    for (int i = 0; i < 600; ++i) {
        SCOPED_TRACE(i);
        const NetNode& a = *firstNodes[i];
        const NetNode& b = *secondNodes[i];
        // Exact comparison works because the expected value is computed by the same expression
        // that was stored.
        EXPECT_EQ(first.heatLoad(a), i % 3 == 0 ? 0.0 : 0.001 * i);
        EXPECT_EQ(second.heatLoad(b), i % 3 == 0 ? 0.0 : -0.001 * i);
        EXPECT_EQ(first.fixedHead(a), i % 5 == 0 ? 100.0 + i : 0.0);
        EXPECT_EQ(first.temperature(a), -300.0);
        EXPECT_EQ(second.temperature(b), i % 5 == 0 ? 50.0 + i : -300.0);
        EXPECT_EQ(second.fixedHead(b), 0.0);
    }
}

TEST(HeatNetwork, NodeKeysKeepTheirTextAcrossKeyBlocks) {
    // Keys of many sizes fill several key blocks, one longer than any block;
    // every node keeps its own text and is found by it.
    CHeatNetwork net;
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; ++i)
        keys.push_back(key(std::to_string(i).c_str()) + std::string(static_cast<std::size_t>(i % 97), 'x'));
    keys.push_back(std::string(70000, 'y') + "П");
    // The empty text is a key like any other: it gets a node of its own and is found again by it.
    keys.push_back("");
    for (const std::string& k : keys)
        net.FindOrAddNode(k);
    // No two keys are equal, so each makes a node: 5000 numbered ones, the long one and the empty
    // one, 5002 in all.
    EXPECT_EQ(net.nodes().size(), keys.size());
    for (const std::string& k : keys) {
        const NetNode* node = net.FindNode(k);
        ASSERT_NE(node, nullptr) << k.size();
        EXPECT_EQ(node->Key(), k);
        // Asking again must lead to the node already there, which shows that the stored text still
        // compares equal to the key it was made from.
        EXPECT_EQ(&net.FindOrAddNode(k), node);
    }
}
