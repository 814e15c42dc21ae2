/*
 * Checks the in-memory network graph: nodes stored under a key of kod, uzel and pipe, the links
 * between them, and the selections and levels that walks over them leave. Most tests build a tiny
 * graph by hand and compare the answers with results worked out beforehand; others run many
 * changes and compare a fast or kept answer with a plain walk over all nodes. Marks are reduced to
 * plain lists of names and row numbers, so that a graph and a trail can be compared. The later
 * tests rest on one order of calls: clear through a trail, select with it, then seal it, after
 * which changes made elsewhere must still be noticed at the next clearing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "model/networkgraph.h"
#include "model/schememodel.h"

namespace pelta::model {
namespace {

// Each test gets its own empty graph. Nodes made here have kod "1", and links are numbered from 1
// in the order they are made.
class GraphTest : public ::testing::Test {
protected:
    // Returns the record the graph stores, not the local one. Without coordinates the node lies at
    // (0, 0), which the graph counts as unplaced.
    ElementRecord* node(const std::string& uzel, const std::string& pr = " ", double x = 0, double y = 0) {
        ElementRecord r(makeNodeKey("1", uzel, pr));
        r.position = {x, y, 0};
        return graph.InsertNode(r);
    }
    // Forces a new link even between nodes already joined. The same number goes into both rows,
    // which puts the link on both pipes and lets tests name it by that number.
    SectionLink* link(ElementRecord* a, ElementRecord* b) {
        SectionLink* l = graph.GetOrAddLink(a, b, {}, true);
        l->supplyRow = l->returnRow = ++rows;
        return l;
    }
    static std::vector<std::string> names(const std::vector<ElementRecord>& records) {
        std::vector<std::string> out;
        for (const ElementRecord& r : records)
            out.push_back(r.key.uzel);
        return out;
    }
    CNetworkGraph graph;
    int rows = 0;
};

TEST_F(GraphTest, FindNodeAnyPipeFallsBackByKind) {
    // A question with a blank pipe finds a node of either pipe, and a question for one pipe falls
    // back to the common node. A supply node does not answer for the return pipe, so A with "О"
    // gives null until the twin is added below.
    ElementRecord* supplyOnly = node("A", "П");
    ElementRecord* returnOnly = node("B", "О");
    ElementRecord* common = node("C", " ");
    EXPECT_EQ(graph.FindNodeAnyPipe(makeNodeKey("1", "A", " ")), supplyOnly);
    EXPECT_EQ(graph.FindNodeAnyPipe(makeNodeKey("1", "B", " ")), returnOnly);
    EXPECT_EQ(graph.FindNodeAnyPipe(makeNodeKey("1", "C", "П")), common);
    EXPECT_EQ(graph.FindNodeAnyPipe(makeNodeKey("1", "A", "О")), nullptr);
    // Blanks after the texts do not count in the comparison.
    EXPECT_EQ(graph.FindNodeByKeyText("1  ", "C "), common);
    // Twins: the other pipe of a split node.
    ElementRecord* aReturn = node("A", "О");
    EXPECT_EQ(graph.FindTwinNode(supplyOnly->key), aReturn);
    EXPECT_EQ(graph.FindTwinNode(aReturn->key), supplyOnly);
    EXPECT_EQ(graph.FindTwinNode(common->key), common);
    // A node already on the pipe asked for is its own answer, and a common node stands for either
    // pipe.
    EXPECT_EQ(graph.FindTwinNodeFor(aReturn->key, kReturnPipe), aReturn);
    EXPECT_EQ(graph.FindTwinNodeFor(common->key, kReturnPipe), common);
}

// The look-up by texts as a table row gives them (blanks after, longer than
// the field, any pipe text) finds what the look-up by the made key finds.
TEST_F(GraphTest, FindNodeAnyPipeByRowTextsFindsWhatTheMadeKeyFinds) {
    // The two long names have 25 characters. The cases below also ask with longer texts, such as
    // one of 26 letters ending in "Три", which has to find the stored name ending in "Тр".
    node("A", "П");
    node("B", "О");
    node("C", " ");
    node("ТепловаяКамераНомерСемьТр", "О");
    node("ТК 5 ул. Ленина дом 12 ко", " ");
    struct Case {
        const char* kod;
        const char* uzel;
        const char* pr;
    };
    const Case cases[] = {{"1", "A", " "},
                          {"1  ", "A   ", "О"},
                          {"1", "B", " "},
                          {"1", "B", "П"},
                          {"1", "C", "П"},
                          {"1 ", "C", ""},
                          {"1", "D", " "},
                          {"2", "A", "П"},
                          {"1", "ТепловаяКамераНомерСемьТри", " "},
                          {"1", "ТепловаяКамераНомерСемьТри  ", "П"},
                          {"1", "ТК 5 ул. Ленина дом 12 корп. 3", "П"},
                          {"1", "ТК 5 ул. Ленина дом 12 ко", "Обратный"},
                          {"1", "", " "}};
    // Counts the hits, since two look-ups that both found nothing would agree as well.
    int found = 0;
    for (const Case& c : cases) {
        ElementRecord* byKey = graph.FindNodeAnyPipe(makeNodeKey(c.kod, c.uzel, c.pr));
        EXPECT_EQ(graph.FindNodeAnyPipe(c.kod, c.uzel, pipeOfText(c.pr)), byKey)
            << c.kod << "|" << c.uzel << "|" << c.pr;
        found += byKey != nullptr;
    }
    // The hits are A and B with a blank pipe, C twice, the first long name with a blank pipe, and
    // the second long name twice. The other six miss through the wrong pipe, the wrong kod or an
    // unknown name.
    EXPECT_EQ(found, 7);
}

// A new node goes in once; the second time the present record is kept as it was.
TEST_F(GraphTest, InsertNewNodeTakesAKeyOnce) {
    ElementRecord* a = graph.InsertNewNode(makeNodeKey("1", "A", "П"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->graph, &graph);
    a->position = {5, 6, 0};
    // A key already present gives null here, whereas InsertNode hands back the stored record.
    EXPECT_EQ(graph.InsertNewNode(makeNodeKey("1", "A", "П")), nullptr);
    EXPECT_EQ(graph.FindNode(makeNodeKey("1", "A", "П")), a);
    EXPECT_EQ(a->position.x, 5);
    EXPECT_EQ(graph.nodes().size(), 1u);
    // The pipe is part of the key, so the same name on the return pipe is a second node and the
    // twin of the first.
    ElementRecord* other = graph.InsertNewNode(makeNodeKey("1", "A", "О"));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, a);
    EXPECT_EQ(graph.FindTwinNode(a->key), other);
}

// Records of several batches, the batches' keys interleaved, go into the
// graph at their own addresses in key order; the first record of a key in
// the order listed is taken, and a key present before stays as it was.
TEST(GraphAdopt, SeveralBatchesGoInOnceEachInKeyOrder) {
    // The taken flags run through the names of all batches in one sequence. In the second case B
    // and A go in from the first batch, A is refused and C taken from the second, and from the
    // third only Z is new: 1, 1, 0, 1, 0, 0, 1.
    struct Case {
        std::vector<std::string> present;
        std::vector<std::vector<std::string>> batches; // names in the order listed
        std::vector<int> taken;                        // per name listed, batch after batch
    };
    const Case cases[] = {
        {{}, {{"B", "D", "F"}, {"A", "C", "E", "G"}}, {1, 1, 1, 1, 1, 1, 1}},
        {{}, {{"B", "A"}, {"A", "C"}, {"C", "B", "Z"}}, {1, 1, 0, 1, 0, 0, 1}},
        {{"C", "M"}, {{"D", "C"}, {"A", "N", "M"}}, {1, 0, 1, 1, 0}},
        {{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q"},
         {{"AB"}, {"Q", "QA"}},
         {1, 0, 1}}, // batches small beside the graph
        {{"X"}, {{}, {"Y"}, {}}, {1}},
    };
    for (const Case& c : cases) {
        CNetworkGraph graph;
        for (const std::string& name : c.present)
            graph.InsertNewNode(makeNodeKey("1", name, " "))->position = {1, 1, 0};
        // Sized once and not grown afterwards, because pointers to the maps and to their records
        // are collected below.
        std::vector<CNetworkGraph::NodeMap> batches(c.batches.size());
        std::vector<ElementRecord*> records;
        std::vector<std::uint64_t> hashes;
        for (std::size_t b = 0; b < c.batches.size(); ++b)
            for (const std::string& name : c.batches[b]) {
                const NodeKey key = makeNodeKey("1", name, " ");
                // The record is made inside its batch and the address noted there, which is the
                // address expected in the graph later.
                ElementRecord& record = batches[b].try_emplace(key, key).first->second;
                // An x of 2 marks records from a batch; nodes present before have x 1.
                record.position = {2, double(records.size()), 0};
                records.push_back(&record);
                // Keeps the hashes in step with the records: entry i of both lists belongs to the
                // same node.
                hashes.push_back(nodeKeyHash(key));
            }
        std::vector<CNetworkGraph::NodeMap*> pointers;
        for (CNetworkGraph::NodeMap& batch : batches)
            pointers.push_back(&batch);
        std::vector<char> taken;
        // Moves the new records out of their batches into the graph and fills taken with one flag
        // for each record listed.
        graph.AdoptNodes(pointers, records, hashes, taken);
        const std::string label = ::testing::PrintToString(c.batches);
        ASSERT_EQ(taken.size(), c.taken.size()) << label;
        std::set<std::string> names(c.present.begin(), c.present.end());
        // Counts the refused records. They must still be in their batches, while a taken one must
        // have left.
        std::size_t left = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(int(taken[i]), c.taken[i]) << label << " " << records[i]->key.uzel;
            names.insert(records[i]->key.uzel);
            if (taken[i]) {
                // Comparing addresses shows that the record itself was moved and not copied, so
                // pointers taken earlier stay good.
                EXPECT_EQ(graph.FindNode(records[i]->key), records[i]) << label;
                EXPECT_EQ(records[i]->graph, &graph);
            } else {
                EXPECT_NE(graph.FindNode(records[i]->key), records[i]) << label;
                ++left;
            }
        }
        // A refused record of the same key would have brought x 2 with it.
        for (const std::string& name : c.present)
            EXPECT_EQ(graph.FindNode(makeNodeKey("1", name, " "))->position.x, 1) << label << " " << name;
        std::size_t inBatches = 0;
        for (const CNetworkGraph::NodeMap& batch : batches)
            inBatches += batch.size();
        EXPECT_EQ(inBatches, left) << label;
        // The set above sorts the names, so this also checks that the graph's nodes are in key
        // order after the merge.
        std::vector<std::string> order;
        for (const auto& [key, record] : graph.nodes())
            order.push_back(key.uzel);
        EXPECT_EQ(order, std::vector<std::string>(names.begin(), names.end())) << label;
    }
}

TEST_F(GraphTest, InsertKeepsThePresentNodeAndRekeyMovesLinks) {
    ElementRecord* a = node("A", " ", 5, 5);
    ElementRecord again(a->key);
    again.position = {9, 9, 0};
    // The present record comes back with its own position; the (9, 9) of the second one is
    // dropped.
    EXPECT_EQ(graph.InsertNode(again), a);
    EXPECT_EQ(a->position.x, 5);
    ElementRecord* b = node("B");
    SectionLink* ab = link(a, b);
    ElementRecord* renamed = graph.RekeyNode(a->key, makeNodeKey("1", "Z", " "));
    ASSERT_NE(renamed, nullptr);
    // The link keeps its address and its end now leads to the record under the new key, so the
    // test goes on with the returned pointer.
    EXPECT_EQ(ab->end[0], renamed);
    EXPECT_EQ(graph.FindNode(makeNodeKey("1", "A", " ")), nullptr);
    EXPECT_EQ(CNetworkGraph::findLink(renamed, b).link, ab);
    EXPECT_EQ(graph.RekeyNode(renamed->key, b->key), nullptr); // taken
}

// Random inserts, removals and rekeys over a small set of keys keep the
// probe runs of the key index long; every key is then looked up both ways.
TEST_F(GraphTest, LookupsAndLinksHoldThroughInsertsRemovalsAndRekeys) {
    // Makes 2 * 700 * 3 = 4200 keys. The first round inserts at most 1500 of them, so the look-ups
    // also run for many absent keys.
    std::vector<NodeKey> keys;
    for (const char* kod : {"1", "Т2"})
        for (int n = 0; n < 700; ++n)
            for (const char* pr : {" ", "П", "О"})
                keys.push_back(makeNodeKey(kod, "Узел-" + std::to_string(n), pr));
    // A fixed seed repeats the same run with the same standard library, so a failure can be
    // followed up.
    std::mt19937 random(47);
    std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
    // Compares FindNode with a search in the ordered map of nodes for every key. A failed ASSERT
    // leaves this lambda but not the test, and the text passed in tells after which step it
    // happened.
    const auto agree = [&](const char* after) {
        std::size_t present = 0;
        for (const NodeKey& key : keys) {
            const auto it = graph.nodes().find(key);
            ElementRecord* expected = it == graph.nodes().end() ? nullptr : &it->second;
            present += expected != nullptr;
            ASSERT_EQ(graph.FindNode(key), expected) << after << ": " << describeNodeKey(key);
        }
        // Equal counts show that the graph holds no node under a key outside the list.
        ASSERT_EQ(present, graph.nodes().size()) << after;
        // Every link left hangs on two stored nodes and is counted once, at its end A.
        std::size_t links = 0;
        for (auto& [key, node] : graph.nodes())
            for (LinkRef ref : linksOf(&node)) {
                ASSERT_EQ(graph.FindNode(ref.other()->key), ref.other()) << after;
                links += ref.end == 0;
            }
        ASSERT_EQ(links, graph.linkTotal()) << after;
    };
    // The picks may be absent keys or the same node twice, so null pointers and loops are passed
    // too. Neither may add a link, as the count in agree would show.
    const auto linkSome = [&] {
        for (int i = 0; i < 600; ++i)
            graph.GetOrAddLink(graph.FindNode(keys[pick(random)]), graph.FindNode(keys[pick(random)]), {}, true);
    };
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 1500; ++i) {
            const NodeKey& key = keys[pick(random)];
            ElementRecord* stored = graph.InsertNode(ElementRecord(key));
            ASSERT_EQ(stored->key, key);
        }
        linkSome();
        agree("inserts");
        // Many of the picks are absent, and removing those must change nothing.
        for (int i = 0; i < 1200; ++i)
            graph.RemoveNode(keys[pick(random)]);
        agree("removals");
        linkSome();
        for (int i = 0; i < 300; ++i) {
            const NodeKey& from = keys[pick(random)];
            const NodeKey& to = keys[pick(random)];
            // Worked out before the call, which changes both answers. Two equal picks are not
            // movable, because the target key is then taken.
            const bool movable = graph.FindNode(from) != nullptr && graph.FindNode(to) == nullptr;
            ElementRecord* moved = graph.RekeyNode(from, to);
            ASSERT_EQ(moved != nullptr, movable);
            if (moved)
                ASSERT_EQ(graph.FindNode(to), moved);
        }
        agree("rekeys");
    }
    // After Clear no key is found and no link counted, and the lines below show that the same
    // graph can be filled again.
    graph.Clear();
    agree("clear");
    ElementRecord* again = graph.InsertNode(ElementRecord(keys.front()));
    EXPECT_EQ(graph.FindNode(keys.front()), again);
}

TEST_F(GraphTest, NearestNodeRaisesTheToleranceAndPrefersKeyOrderOnTies) {
    node("B", " ", 100, 100);
    ElementRecord* a = node("A", " ", 100, 104);
    node("C", " ", 200, 200);
    // A is 2.1 away here, so it stays outside the raised tolerance of 2.
    EXPECT_EQ(graph.NearestNode(100, 101.9, 0.5)->key.uzel, "B"); // 1.9 away, tolerance raised to 2
    EXPECT_EQ(graph.NearestNode(100, 102, 5), a);                 // equal distances: A before B
    EXPECT_EQ(graph.NearestNode(100, 102, 2), nullptr);           // 2.0 is not below 2.0
    // The plain scan over the nodes must settle the tie in the same way as the look-up above.
    EXPECT_EQ(graph.NearestNodeByScan(100, 102, 5), a);
}

TEST_F(GraphTest, GetOrAddLinkReusesTheSameLinkUnlessForced) {
    ElementRecord* a = node("A", " ", 1, 1);
    ElementRecord* b = node("B", " ", 9, 9);
    dbaccess::MapShape shape;
    shape.AddPoint(5, 1);
    SectionLink* first = graph.GetOrAddLink(a, b, shape, false);
    // With the same ends and the same points the present link comes back. The forced call after it
    // adds a second link beside the first.
    EXPECT_EQ(graph.GetOrAddLink(a, b, shape, false), first);
    SectionLink* parallel = graph.GetOrAddLink(a, b, shape, true);
    EXPECT_NE(parallel, first);
    EXPECT_EQ(CNetworkGraph::linkCount(a), 2);
    EXPECT_EQ(graph.GetOrAddLink(a, a, shape, true), nullptr); // never a loop
    // This record was never put into the graph, so a link to it is refused even when forced.
    ElementRecord stranger(makeNodeKey("9", "X", " "));
    EXPECT_EQ(graph.GetOrAddLink(a, &stranger, shape, true), nullptr);
    EXPECT_EQ(CNetworkGraph::findLinkByPolyline(a, b, shape).link, parallel); // newest first
}

TEST_F(GraphTest, UnlinkRemovesTheEntryFromBothListsAnywhere) {
    ElementRecord* a = node("A");
    ElementRecord* b = node("B");
    ElementRecord* c = node("C");
    SectionLink* ab = link(a, b);
    SectionLink* ac = link(a, c);
    SectionLink* cb = link(c, b);
    // The link is freed here, so ab must not be followed any more. The checks below go through the
    // nodes instead.
    graph.unlinkAndFreeLink(CNetworkGraph::findLink(a, b)); // in the middle of b's list, at the end of a's
    EXPECT_FALSE(CNetworkGraph::findLink(a, b));
    EXPECT_FALSE(CNetworkGraph::findLink(b, a));
    EXPECT_EQ(CNetworkGraph::findLink(a, c).link, ac);
    EXPECT_EQ(CNetworkGraph::findLink(b, c).link, cb);
    EXPECT_EQ(CNetworkGraph::linkCount(a), 1);
    EXPECT_EQ(CNetworkGraph::linkCount(b), 1);
    EXPECT_EQ(graph.linkTotal(), 2u);
    (void)ab;
}

TEST_F(GraphTest, ReverseLinkKeepsRowsAndFlowsAndTurnsThePoints) {
    ElementRecord* a = node("A", " ", 1, 1);
    ElementRecord* b = node("B", " ", 9, 9);
    dbaccess::MapShape shape;
    shape.AddPoint(3, 1);
    shape.AddPoint(9, 4);
    SectionLink* l = graph.GetOrAddLink(a, b, shape, true);
    l->supplyRow = 7;
    l->returnRow = 8;
    l->supplyData.flow = 12.5;
    l->supplyData.dlina = 40; // not kept
    l->elementIndex = 4;
    // Work goes on with the returned link; l is not read again. The graph still counts one link,
    // so the turned one takes the place of the old.
    SectionLink* r = graph.ReverseLink(l);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->end[0], b);
    EXPECT_EQ(r->end[1], a);
    EXPECT_EQ(r->supplyRow, 7);
    EXPECT_EQ(r->returnRow, 8);
    EXPECT_EQ(r->elementIndex, 4);
    EXPECT_EQ(r->supplyData.flow, 12.5);
    // The flow is carried over but the other section data start afresh, so 40 has become 0.
    EXPECT_EQ(r->supplyData.dlina, 0);
    ASSERT_EQ(r->shape.points.size(), 2u);
    // The points (3, 1), (9, 4) now run the other way, as the link starts at b.
    EXPECT_EQ(r->shape.points[0].x, 9);
    EXPECT_EQ(r->shape.points[1].x, 3);
    EXPECT_EQ(graph.linkTotal(), 1u);
    // Gives the points as seen from the node of the reference, so from a they start with x 3 again
    // although the link is stored from b.
    const dbaccess::MapShape fromA = CNetworkGraph::linkShapeFrom(CNetworkGraph::findLink(a, b));
    EXPECT_EQ(fromA.points[0].x, 3);
}

TEST_F(GraphTest, SuccessivePathsShareTheJointNodeOnce) {
    ElementRecord* a = node("A");
    ElementRecord* x = node("X");
    ElementRecord* b = node("B");
    ElementRecord* c = node("C");
    link(a, x);
    link(x, b);
    link(b, c);
    graph.SelectPath(a, b);
    // The second path starts at the node where the first one ended, and B is recorded once.
    graph.SelectPath(b, c);
    EXPECT_EQ(names(graph.pathRecords), (std::vector<std::string>{"A", "X", "B", "C"}));
    // Answers whether anything had been selected, and empties the path records together with the
    // marks.
    EXPECT_TRUE(graph.ClearMarks());
    EXPECT_TRUE(graph.pathRecords.empty());
    EXPECT_FALSE(graph.AnySelected());
}

// The kept answers of AnySelected and AnyUnplaced against a walk of every
// node after each change a user's commands make: a stale answer leaves a
// menu command enabled (or disabled) against the scheme.
TEST_F(GraphTest, KeptSelectionAndPlacementAnswersFollowEveryChange) {
    // These walks read the records directly and keep nothing, so they serve as the measure for the
    // kept answers.
    auto anySelectedByWalk = [&] {
        return std::any_of(graph.nodes().begin(), graph.nodes().end(),
                           [](const auto& entry) { return entry.second.selected != 0; });
    };
    auto anyLinkSelectedByWalk = [&] {
        for (const auto& [key, node] : graph.nodes())
            for (LinkRef ref : linksOf(&node))
                if (ref.link->selected)
                    return true;
        return false;
    };
    // Unplaced means both coordinates are 0. A node at (1, 0), as in a later step, counts as
    // placed.
    auto anyUnplacedByWalk = [&] {
        return std::any_of(graph.nodes().begin(), graph.nodes().end(), [](const auto& entry) {
            return entry.second.position.x == 0 && entry.second.position.y == 0;
        });
    };
    ElementRecord* a = node("A", " ", 10, 10);
    ElementRecord* b = node("B", " ", 20, 10);
    node("C", " ", 30, 10);
    link(a, b);
    // The two flags are the answers expected after the change. The steps run on one graph in the
    // order listed, so each starts from the state the step before has left.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool selected;
        bool unplaced;
    };
    // Declared outside the steps because a lambda captures it by reference. It has no position, so
    // inserting it makes the graph both selected and unplaced.
    ElementRecord copied(makeNodeKey("1", "S", " "));
    // The steps look their nodes up by key each time, since nodes are renamed and removed on the
    // way and pointers taken at the start would not last.
    const Step steps[] = {
        {"loaded", [] {}, false, false},
        {"A selected", [&] { graph.FindNode(makeNodeKey("1", "A", " "))->selected = 1; }, true, false},
        {"B selected too", [&] { graph.FindNode(makeNodeKey("1", "B", " "))->selected = 1; }, true, false},
        // The node found selected first goes out of the selection; B stays.
        {"A cleared alone", [&] { graph.FindNode(makeNodeKey("1", "A", " "))->selected = 0; }, true, false},
        {"B cleared alone", [&] { graph.FindNode(makeNodeKey("1", "B", " "))->selected = 0; }, false, false},
        {"path selected", [&] { graph.SelectPath(graph.FindNode(makeNodeKey("1", "A", " ")),
                                                 graph.FindNode(makeNodeKey("1", "B", " "))); }, true, false},
        {"marks cleared", [&] { graph.ClearMarks(); }, false, false},
        {"link A-B selected alone",
         [&] {
             // Asked again right before the link is marked, so that an answer of false has been
             // given which could go stale.
             graph.AnyLinkSelected();
             CNetworkGraph::findLink(graph.FindNode(makeNodeKey("1", "A", " ")),
                                     graph.FindNode(makeNodeKey("1", "B", " ")))
                 .link->selected = 1;
         },
         false, false},
        {"selected record inserted", [&] { copied.selected = 1; graph.InsertNode(copied); }, true, true},
        {"inserted node placed",
         [&] { graph.SetNodePosition(graph.FindNode(makeNodeKey("1", "S", " ")), 5, 5); }, true, false},
        {"selected node removed", [&] { graph.RemoveNode(makeNodeKey("1", "S", " ")); }, false, false},
        {"C moved to (0, 0)",
         [&] { graph.SetNodePosition(graph.FindNode(makeNodeKey("1", "C", " ")), 0, 0); }, false, true},
        {"C renamed", [&] { graph.RekeyNode(makeNodeKey("1", "C", " "), makeNodeKey("1", "D", " ")); }, false,
         true},
        {"D placed", [&] { graph.SetNodePosition(graph.FindNode(makeNodeKey("1", "D", " ")), 1, 0); }, false,
         false},
        {"B written at (0, 0) directly, index invalidated",
         [&] {
             // The position is written past SetNodePosition, so the call after it has to make the
             // graph look at the positions again.
             graph.FindNode(makeNodeKey("1", "B", " "))->position = {0, 0, 0};
             graph.InvalidateSpatialIndex();
         },
         false, true},
        {"unplaced B removed", [&] { graph.RemoveNode(makeNodeKey("1", "B", " ")); }, false, false},
        {"graph cleared", [&] { graph.Clear(); }, false, false},
        {"unplaced node loaded", [&] { node("E"); }, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Asked before the change too, so a kept answer is what is checked.
        graph.AnySelected();
        graph.AnyLinkSelected();
        graph.AnyUnplaced();
        step.change();
        // First the walks are held against the flags written by hand, which checks the table
        // itself. Only then are the kept answers compared.
        ASSERT_EQ(anySelectedByWalk(), step.selected);
        ASSERT_EQ(anyUnplacedByWalk(), step.unplaced);
        EXPECT_EQ(graph.AnySelected(), step.selected);
        EXPECT_EQ(graph.AnyLinkSelected(), anyLinkSelectedByWalk());
        EXPECT_EQ(graph.AnyUnplaced(), step.unplaced);
    }
}

TEST_F(GraphTest, UnreachableTargetIsSelectedAlone) {
    ElementRecord* a = node("A");
    ElementRecord* lone = node("L");
    // There is no way from a to lone, so only the target is marked and recorded, and the start
    // stays unselected.
    graph.SelectPath(a, lone);
    EXPECT_EQ(names(graph.pathRecords), std::vector<std::string>{"L"});
    EXPECT_EQ(lone->selected, 1);
    EXPECT_EQ(a->selected, 0);
}

TEST_F(GraphTest, PathOnOnePipeFollowsOnlyItsLinks) {
    ElementRecord* a = node("A");
    ElementRecord* b = node("B");
    ElementRecord* c = node("C");
    SectionLink* returnOnly = graph.GetOrAddLink(a, c, {}, true);
    // The supply row stays unset, so this short link from A to C serves the return pipe alone.
    returnOnly->returnRow = 1; // class "О"
    link(a, b);                // both pipes
    link(b, c);
    // On the supply pipe the path has to go round by B. On the return pipe the direct link is one
    // step and wins over the two by B.
    graph.SelectPathBetween(a, c, kSupplyPipe);
    EXPECT_EQ(names(graph.pathRecords), (std::vector<std::string>{"A", "B", "C"}));
    graph.ClearMarks();
    graph.SelectPathBetween(a, c, kReturnPipe);
    EXPECT_EQ(names(graph.pathRecords), (std::vector<std::string>{"A", "C"}));
}

TEST_F(GraphTest, FragmentBetweenTwoNodesStopsBehindTheSecond) {
    // a - x - b - y
    ElementRecord* a = node("A");
    ElementRecord* x = node("X");
    ElementRecord* b = node("B");
    ElementRecord* y = node("Y");
    SectionLink* ax = link(a, x);
    SectionLink* xb = link(x, b);
    SectionLink* by = link(b, y);
    // The walk takes in the second node but does not go past it, so y and its link stay unmarked.
    graph.SelectFragment(a, b);
    EXPECT_EQ(a->selected, 1);
    EXPECT_EQ(x->selected, 1);
    EXPECT_EQ(b->selected, 1);
    EXPECT_EQ(y->selected, 0);
    EXPECT_EQ(ax->selected, 1);
    EXPECT_EQ(xb->selected, 1);
    EXPECT_EQ(by->selected, 0);

    graph.ClearMarks();
    ElementRecord* other = node("Z"); // another part
    // Without a second node the whole connected part is taken.
    graph.SelectFragment(b, nullptr);
    // Each mark is 1, so the sum counts the selected nodes: all four of this part.
    EXPECT_EQ(a->selected + x->selected + b->selected + y->selected, 4);
    EXPECT_EQ(ax->selected + xb->selected + by->selected, 3);
    EXPECT_EQ(other->selected, 0);
}

TEST_F(GraphTest, NearestFixedHeadNodeByHopsClearsSelections) {
    ElementRecord* a = node("A");
    ElementRecord* b = node("B");
    ElementRecord* c = node("C");
    ElementRecord* d = node("D");
    link(a, b);
    link(b, c);
    link(a, d);
    link(d, c);
    // A row number here makes C the node searched for. It is two steps from A, by B as well as by
    // D.
    c->fixedHeadRow = 3;
    // Set beforehand to show that the search leaves no selection behind, not even an older one.
    b->selected = 1;
    EXPECT_EQ(graph.FindNearestWithRow(a), c);
    EXPECT_FALSE(graph.AnySelected());
    // The starting node itself counts, at no distance.
    EXPECT_EQ(graph.FindNearestWithRow(c), c);
    // The new node has no links and no such row, so nothing is found.
    EXPECT_EQ(graph.FindNearestWithRow(node("Q")), nullptr);
}

TEST_F(GraphTest, HydrostaticZoneStaysWithinTheHeadTolerance) {
    ElementRecord* low = node("A");
    ElementRecord* near = node("B");
    ElementRecord* high = node("C");
    low->geodz = 100;
    near->geodz = 120;
    near->hz = 20; // 40 above
    high->geodz = 150;
    high->hz = 15; // 65 above
    SectionLink* toNear = link(low, near);
    SectionLink* toHigh = link(near, high);
    // The levels are reset first because -1 then means that the walk did not reach a node, which
    // is what is checked for C.
    graph.ResetLevels();
    // Heights are measured from the starting node and not from the neighbour. C stands at 150 + 15
    // = 165, only 25 above B's 140 but 65 above A's 100, so it falls outside the tolerance of 60.
    graph.HydrostaticZoneWalk(low, nullptr, 60.0);
    EXPECT_EQ(near->level, 1);
    EXPECT_EQ(high->level, -1);
    EXPECT_EQ(toNear->selected, 1);
    EXPECT_EQ(toHigh->selected, 0);
}

TEST_F(GraphTest, BoundsAndLinkHits) {
    EXPECT_EQ(graph.Bounds(), kEmptyBounds);
    ElementRecord* a = node("A", " ", 10, 10);
    ElementRecord* b = node("B", " ", 110, 10);
    ElementRecord* unplaced = node("C", " ", 50, 0); // y 0: its links are never hit
    dbaccess::MapShape shape;
    // The bend of the link lies outside the box of its two ends. It is what brings the lower y of
    // the bounds down to -40.
    shape.AddPoint(60, -40);
    graph.GetOrAddLink(a, b, shape, true);
    graph.GetOrAddLink(a, unplaced, {}, true);
    EXPECT_EQ(graph.Bounds(), (DRect{10, -40, 110, 10}));
    // C counts as placed because its x is not 0, although its links cannot be hit.
    EXPECT_EQ(graph.CountPlacedNodes(), 3);
    // The first segment runs from (10, 10) to (60, -40), where x + y is 20. The point gives 35 -
    // 15 = 20 and so lies on it.
    const LinkRef hit = graph.LinkNearPoint(35, -15, 3);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.node(), a);
    EXPECT_EQ(hit.end, 0);
    // Segments are counted from 1 at the first end, so the part behind the bend is number 2.
    EXPECT_EQ(graph.lastSegmentIndex(), 1);
    EXPECT_TRUE(graph.LinkNearPoint(85, -15, 3));
    EXPECT_EQ(graph.lastSegmentIndex(), 2);
    // The straight way from A (10, 10) to C (50, 0) passes exactly through (30, 5). Nothing is
    // hit, since the link from A to B is more than 10 away.
    EXPECT_FALSE(graph.LinkNearPoint(30, 5, 3)); // on the way to the node without y
    // The nearest place on the link is its bend at (60, -40), straight above the point, hence 5.
    EXPECT_NEAR(CNetworkGraph::linkDistance(hit, 60, -45), 5.0, 1e-12);
    EXPECT_EQ(CNetworkGraph::linkBounds(hit), (DRect{10, -40, 110, 10}));
}

TEST_F(GraphTest, NodeInsideAnArea) {
    node("A", " ", 5, 5)->nodeClass = 1;
    node("B", " ", 50, 50)->nodeClass = 1;
    node("C", " ", 6, 6)->nodeClass = 0;
    // The area is given by its four corners without repeating the first.
    dbaccess::MapShape square;
    square.kind = dbaccess::MapShape::Area;
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {10, 10}, {0, 10}})
        square.AddPoint(x, y);
    // The class and the area must both fit: B has class 1 but lies outside, C lies inside but has
    // class 0. No node has class 3.
    EXPECT_EQ(graph.FindNodeInShape(1, square)->key.uzel, "A");
    EXPECT_EQ(graph.FindNodeInShape(0, square)->key.uzel, "C");
    EXPECT_EQ(graph.FindNodeInShape(3, square), nullptr);
}

// What a selection marked: node names, link rows and path records.
struct Marks {
    std::vector<std::string> nodes;
    std::vector<int> links;
    std::vector<std::string> path;
    // The defaulted comparison lets EXPECT_EQ take two Marks whole, and PrintTo below gives
    // googletest readable text for a failure.
    bool operator==(const Marks&) const = default;
};

void PrintTo(const Marks& marks, std::ostream* out) {
    *out << "nodes";
    for (const std::string& n : marks.nodes)
        *out << ' ' << n;
    *out << "; links";
    for (int l : marks.links)
        *out << ' ' << l;
    *out << "; path";
    for (const std::string& n : marks.path)
        *out << ' ' << n;
}

// Nodes come in key order because the graph is walked in that order. A link is listed on both its
// nodes, so it is taken at its end 0 only. Links are named by supplyRow, which must therefore have
// been numbered.
Marks marksOf(const CNetworkGraph& graph) {
    Marks marks;
    for (const auto& [key, node] : graph.nodes()) {
        if (node.selected)
            marks.nodes.push_back(key.uzel);
        for (LinkRef ref : linksOf(&node))
            if (ref.end == 0 && ref.link->selected)
                marks.links.push_back(ref.link->supplyRow);
    }
    std::sort(marks.links.begin(), marks.links.end());
    for (const ElementRecord& r : graph.pathRecords)
        marks.path.push_back(r.key.uzel);
    return marks;
}

// A trail may name a node more than once, so repeats are dropped; a link named twice would show up
// as a difference. The path stays empty, as it is not read from the trail.
Marks marksOf(const MarkTrail& trail) {
    Marks marks;
    for (const ElementRecord* node : trail.nodes)
        marks.nodes.push_back(node->key.uzel);
    for (const SectionLink* link : trail.links)
        marks.links.push_back(link->supplyRow);
    std::sort(marks.nodes.begin(), marks.nodes.end());
    marks.nodes.erase(std::unique(marks.nodes.begin(), marks.nodes.end()), marks.nodes.end());
    std::sort(marks.links.begin(), marks.links.end());
    return marks;
}

TEST_F(GraphTest, BoundedPathStopsAtItsTargetAndLeavesLevelsAlone) {
    // A - X - B - C with a branch X - D and a lone node L; by hand the path
    // from A to C is A, X, B, C, and from B the search reaches C before D.
    ElementRecord* a = node("A");
    ElementRecord* x = node("X");
    ElementRecord* b = node("B");
    ElementRecord* c = node("C");
    ElementRecord* d = node("D");
    ElementRecord* lone = node("L");
    link(a, x);
    link(x, b);
    link(b, c);
    link(x, d);
    auto uzels = [](const std::vector<ElementRecord*>& nodes) {
        std::vector<std::string> out;
        for (const ElementRecord* n : nodes)
            out.push_back(n->key.uzel);
        return out;
    };
    // The path comes back from the target to the start. An unreachable target gives that node
    // alone, and no target gives an empty list.
    EXPECT_EQ(uzels(CNetworkGraph::ShortestPath(a, c)), (std::vector<std::string>{"C", "B", "X", "A"}));
    EXPECT_EQ(uzels(CNetworkGraph::ShortestPath(a, a)), std::vector<std::string>{"A"});
    EXPECT_EQ(uzels(CNetworkGraph::ShortestPath(a, lone)), std::vector<std::string>{"L"});
    EXPECT_TRUE(CNetworkGraph::ShortestPath(a, nullptr).empty());

    // Any value other than what a search would write will do; it has to be there unchanged after
    // the tracked selection.
    for (auto& [key, n] : graph.nodes())
        n.level = 7;
    MarkTrail trail;
    graph.SelectPathTracked(a, c, trail);
    for (auto& [key, n] : graph.nodes())
        EXPECT_EQ(n.level, 7) << key.uzel;
    EXPECT_EQ(marksOf(graph), (Marks{{"A", "B", "C", "X"}, {1, 2, 3}, {"A", "X", "B", "C"}}));
    // Clearing the trail leaves a mark set by someone else.
    lone->selected = 1;
    EXPECT_TRUE(graph.ClearMarks(trail));
    EXPECT_TRUE(trail.empty());
    EXPECT_EQ(marksOf(graph), (Marks{{"L"}, {}, {}}));
    // The trail was emptied by the first clearing, so there is nothing left to clear and the
    // answer is false, although L is still selected.
    EXPECT_FALSE(graph.ClearMarks(trail));
}

// On a small grid with diagonals, a parallel link and a lone node, the tracked
// path marks for every pair of nodes are SelectPath's, and the trail holds
// exactly them.
TEST_F(GraphTest, TrackedPathMarksWhatSelectPathMarks) {
    std::vector<ElementRecord*> nodes;
    // The grid has 4 rows of 3 nodes, stored row by row: at(2, 1) is entry 2 * 3 + 1 = 7.
    auto at = [&](int i, int j) { return nodes[static_cast<std::size_t>(i * 3 + j)]; };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            nodes.push_back(node("N" + std::to_string(i) + std::to_string(j)));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i + 1 < 4)
                link(at(i, j), at(i + 1, j));
            if (j + 1 < 3)
                link(at(i, j), at(i, j + 1));
            if (i + 1 < 4 && j + 1 < 3)
                link(at(i + 1, j + 1), at(i, j)); // end A on the far side
        }
    link(at(1, 1), at(1, 2)); // a parallel link: both are marked
    nodes.push_back(node("L"));
    int compared = 0;
    // Every ordered pair is tried, including a node with itself and the lone node as start or
    // target.
    for (ElementRecord* a : nodes)
        for (ElementRecord* b : nodes) {
            SCOPED_TRACE(a->key.uzel + " " + b->key.uzel);
            graph.ClearMarks();
            graph.SelectPath(a, b);
            // The marks of SelectPath are the measure. They are cleared before the tracked
            // selection, so that nothing left over can hide a missing mark.
            const Marks old = marksOf(graph);
            graph.ClearMarks();
            MarkTrail trail;
            graph.SelectPathTracked(a, b, trail);
            const Marks tracked = marksOf(graph);
            EXPECT_EQ(tracked, old);
            Marks inTrail = marksOf(trail);
            // The trail gives no path, so the graph's is put in and the comparison comes down to
            // nodes and links.
            inTrail.path = tracked.path;
            EXPECT_EQ(inTrail, tracked);
            // Clearing by the trail alone must leave nothing selected, which fails if a marked
            // node is missing from it.
            graph.ClearMarks(trail);
            EXPECT_FALSE(graph.AnySelected());
            ++compared;
        }
    // 12 grid nodes and the lone one make 13, so 169 pairs.
    EXPECT_EQ(compared, 13 * 13);
}

// Setting a mark is noted, whether by assignment, by a walk or by copying a
// record that carries one, and so is removing a node or a link; clearing is
// not, so that a selection left behind and then cleared away by someone else
// still counts as the only marks.
// Links share blocks of room. Through links freed one by one, a graph
// cleared and graphs made after, every live link keeps its own room and what
// was written in it; counts on both sides of a block's size.
TEST(LinkRoom, LiveLinksKeepTheirRoomWhileOthersComeAndGo) {
    // A graph with its nodes in a row and a list of the links made, kept by hand so that the links
    // can be checked without going through the graph.
    struct Graph {
        CNetworkGraph graph;
        std::vector<ElementRecord*> nodes;
        std::vector<SectionLink*> links;
        explicit Graph(int nodeCount) {
            for (int i = 0; i < nodeCount; ++i)
                nodes.push_back(graph.InsertNode(ElementRecord(makeNodeKey("1", std::to_string(i), " "))));
        }
    };
    // Shared by all the graphs, so that every link gets its own number and a link written over by
    // another is noticed.
    int stamp = 0;
    const auto add = [&](Graph& g) {
        // Joins neighbours in turn and starts over at the end. With 40 nodes the link at index 39
        // joins nodes 0 and 1 again, so the link has to be forced.
        const std::size_t i = g.links.size() % (g.nodes.size() - 1);
        SectionLink* l = g.graph.GetOrAddLink(g.nodes[i], g.nodes[i + 1], {}, true);
        ASSERT_NE(l, nullptr);
        ++stamp;
        l->supplyRow = stamp;
        l->returnRow = -stamp;
        // Halves and quarters of whole numbers are exact in binary, so intact can compare them
        // with ==.
        l->supplyData.dlina = stamp * 0.5;
        l->returnData.dru_home = stamp * 0.25;
        g.links.push_back(l);
    };
    // A link is whole when the other three fields still follow from its supply row.
    const auto intact = [](const SectionLink* l) {
        return l->returnRow == -l->supplyRow && l->supplyData.dlina == l->supplyRow * 0.5 &&
               l->returnData.dru_home == l->supplyRow * 0.25;
    };
    for (const int count : {1, 3, 2047, 2048, 2049, 5000}) {
        SCOPED_TRACE(count);
        Graph a(40), b(40);
        // Links are added to the two graphs in turn, so those of a and b are mixed in the order
        // they take room. Freeing all of a must not disturb what b keeps.
        for (int i = 0; i < count; ++i) {
            add(a);
            add(b);
        }
        // Every third link of b freed, then the whole of a.
        std::vector<SectionLink*> kept;
        // Frees the entries 1, 4, 7 and so on: none out of 1 link, one out of 3, and 1667 out of
        // 5000.
        for (std::size_t i = 0; i < b.links.size(); ++i)
            if (i % 3 == 1)
                b.graph.unlinkAndFreeLink(LinkRef{b.links[i], 0});
            else
                kept.push_back(b.links[i]);
        a.graph.Clear();
        EXPECT_EQ(a.graph.linkTotal(), 0u);
        Graph c(40);
        // More links than were freed. At 2048, for example, 2048 + 683 = 2731 are gone and 3073
        // are made, so reused room alone cannot hold them.
        for (int i = 0; i < count + count / 2 + 1; ++i)
            add(c);
        EXPECT_EQ(b.graph.linkTotal(), kept.size());
        // A set of addresses keeps equal ones once, so it ends up smaller than the two lists
        // together if two live links share a place.
        std::set<const SectionLink*> rooms(kept.begin(), kept.end());
        for (const SectionLink* l : c.links)
            rooms.insert(l);
        EXPECT_EQ(rooms.size(), kept.size() + c.links.size()) << "two links in one room";
        EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), intact));
        EXPECT_TRUE(std::all_of(c.links.begin(), c.links.end(), intact));
        // The links still hang on their nodes.
        std::size_t listed = 0;
        // The same links are reached once more through the nodes and counted at end 0, which shows
        // that the freed ones are off the lists.
        for (ElementRecord* node : b.nodes)
            for (LinkRef ref : linksOf(node))
                listed += ref.end == 0 && intact(ref.link) ? 1 : 0;
        EXPECT_EQ(listed, kept.size());
    }
    // Every link gone: links made afresh are sound.
    Graph d(3);
    // Three nodes have two neighbouring pairs, so the ten links are five side by side on each.
    for (int i = 0; i < 10; ++i)
        add(d);
    EXPECT_TRUE(std::all_of(d.links.begin(), d.links.end(), intact));
    EXPECT_EQ(std::set<SectionLink*>(d.links.begin(), d.links.end()).size(), d.links.size());
}

TEST(MarkChanges, SettingIsNotedAndClearingIsNot) {
    struct Graph {
        CNetworkGraph graph;
        ElementRecord *a, *b, *c;
        SectionLink *ab, *bc;
    };
    // What before does lies ahead of the stamp and must not count; noted says whether the change
    // made by after has to be noticed.
    struct Case {
        const char* what;
        std::function<void(Graph&)> before; // runs before the stamp
        std::function<void(Graph&)> after;
        bool noted;
    };
    auto none = [](Graph&) {};
    auto selectA = [](Graph& g) { g.a->selected = 1; };
    // A copy of a selected record counts as a change because the copy carries the mark too, while
    // a copy of an unselected one does not. In the same way labelling levels is noted and
    // resetting them is not.
    const Case cases[] = {
        {"nothing", none, none, false},
        {"a node selected", none, [](Graph& g) { g.a->selected = 1; }, true},
        {"a link selected", none, [](Graph& g) { g.bc->selected = 1; }, true},
        {"a node cleared", selectA, [](Graph& g) { g.a->selected = 0; }, false},
        {"all marks cleared", selectA, [](Graph& g) { g.graph.ClearMarksAll(); }, false},
        {"a selected record copied", selectA, [](Graph& g) { ElementRecord copy(*g.a); }, true},
        {"an unselected record copied", none, [](Graph& g) { ElementRecord copy(*g.b); }, false},
        {"levels labelled", none, [](Graph& g) { g.graph.LabelLevels(g.a, nullptr); }, true},
        {"levels reset", [](Graph& g) { g.graph.LabelLevels(g.a, nullptr); },
         [](Graph& g) { g.graph.ResetLevels(); }, false},
        {"a path selected", none, [](Graph& g) { g.graph.SelectPath(g.a, g.c); }, true},
        {"a node added", none,
         [](Graph& g) { g.graph.InsertNode(ElementRecord(makeNodeKey("1", "D", " "))); }, false},
        {"a node removed", none, [](Graph& g) { g.graph.RemoveNode(g.a->key); }, true},
        {"a link removed", none,
         [](Graph& g) {
             g.graph.unlinkAndFreeLink(LinkRef{g.ab, 0});
         },
         true},
        {"a node renamed", none, [](Graph& g) { g.graph.RekeyNode(g.a->key, makeNodeKey("1", "Z", " ")); },
         true},
        {"the graph emptied", none, [](Graph& g) { g.graph.Clear(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph g;
        g.a = g.graph.InsertNode(ElementRecord(makeNodeKey("1", "A", " ")));
        g.b = g.graph.InsertNode(ElementRecord(makeNodeKey("1", "B", " ")));
        g.c = g.graph.InsertNode(ElementRecord(makeNodeKey("1", "C", " ")));
        g.ab = g.graph.GetOrAddLink(g.a, g.b, {}, true);
        g.bc = g.graph.GetOrAddLink(g.b, g.c, {}, true);
        c.before(g);
        // Taken after the preparation. The check right below shows that taking a stamp does not
        // itself count as a change.
        const std::uint64_t stamp = markStamp();
        EXPECT_TRUE(marksUnchangedSince(stamp));
        c.after(g);
        EXPECT_EQ(!marksUnchangedSince(stamp), c.noted);
        // A later stamp sees no change until the next one.
        EXPECT_TRUE(marksUnchangedSince(markStamp()));
    }
}

// A graph left clear (emptied and filled again, or cleared by a pass), then
// whatever other code does, then ClearMarks: every level and selection is
// clear afterwards, and the answer says whether anything had been selected,
// also when someone took a stamp after the mark was set.
TEST(MarkChanges, ClearingAGraphLeftClearClearsWhatWasMarkedSince) {
    // The second graph has nothing to do with the first. It is there to set marks or take a stamp
    // from outside.
    struct Graph {
        CNetworkGraph graph;
        CNetworkGraph other;
        ElementRecord *a, *b, *c;
        SectionLink *ab, *bc;
    };
    struct Case {
        const char* what;
        std::function<void(Graph&)> between;
        bool selected; // ClearMarks answers true
    };
    const Case cases[] = {
        {"nothing", [](Graph&) {}, false},
        {"a node selected", [](Graph& g) { g.b->selected = 1; }, true},
        {"a link selected", [](Graph& g) { g.bc->selected = 1; }, true},
        {"levels labelled", [](Graph& g) { g.graph.LabelLevels(g.a, nullptr); }, false},
        {"a path selected", [](Graph& g) { g.graph.SelectPath(g.a, g.c); }, true},
        {"a node selected, then a stamp taken",
         [](Graph& g) {
             g.c->selected = 1;
             MarkTrail trail;
             // Sealing through the other graph takes a stamp later than the mark on c. The
             // clearing of the first graph must still find that mark.
             g.other.SealMarks(trail);
         },
         true},
        {"a node of another graph selected",
         [](Graph& g) { g.other.InsertNode(ElementRecord(makeNodeKey("1", "P", " ")))->selected = 1; },
         false},
    };
    // Both ways of leaving a graph clear are tried: filled after Clear, or selected and then
    // cleared by a pass.
    for (const bool emptied : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (emptied ? ", after emptying" : ", after a pass"));
            Graph g;
            if (emptied)
                g.graph.Clear();
            g.a = g.graph.InsertNode(ElementRecord(makeNodeKey("1", "A", " ")));
            g.b = g.graph.InsertNode(ElementRecord(makeNodeKey("1", "B", " ")));
            g.c = g.graph.InsertNode(ElementRecord(makeNodeKey("1", "C", " ")));
            g.ab = g.graph.GetOrAddLink(g.a, g.b, {}, true);
            g.bc = g.graph.GetOrAddLink(g.b, g.c, {}, true);
            if (!emptied) {
                g.graph.SelectPath(g.a, g.c);
                EXPECT_TRUE(g.graph.ClearMarks());
            }
            // Nothing is selected at this point, so the answer is false and the graph is known to
            // be clear when the case begins.
            EXPECT_FALSE(g.graph.ClearMarks());
            c.between(g);
            // Picked records must be emptied as well, even when no mark has been set. They do not
            // count as a selection, so the answer still follows the case's flag.
            g.graph.pickedRecords.push_back(*g.a);
            EXPECT_EQ(g.graph.ClearMarks(), c.selected);
            EXPECT_EQ(marksOf(g.graph), Marks{});
            EXPECT_TRUE(g.graph.pickedRecords.empty());
            // Levels are back at -1 also in the cases where the answer is false, such as the one
            // that only labels them.
            for (const auto& [key, n] : g.graph.nodes())
                EXPECT_EQ(n.level, -1) << key.uzel;
            EXPECT_FALSE(g.graph.ClearMarks());
        }
    }
}

// A selection tracked and sealed, then whatever other code does, then a
// clearing through the trail and a new tracked selection: the graph and its
// additional scheme's graph end with exactly the new selection, no level and
// no picked records, as after a whole clearing pass.
TEST(MarkChanges, ClearingThroughASealedTrailClearsWhatOthersMarked) {
    // A - X - B - C - E, X - D, a lone node L; the additional graph holds P - Q.
    // By hand: A to C selects A, X, B, C with links 1, 2, 3; D to A selects D,
    // X, A with links 1 and 4.
    struct Scheme {
        // owner comes first, since the graph is built with its address. The additional scheme only
        // points at extraGraph, which is a member here.
        CSchemeModel owner;
        CNetworkGraph graph{&owner};
        CNetworkGraph extraGraph;
        std::map<std::string, ElementRecord*> at;
        std::map<std::string, SectionLink*> links;
        MarkTrail trail;
        void attachExtra() {
            auto extra = std::make_unique<CSchemeModel>();
            extra->graph = &extraGraph;
            owner.additionalSchemes["доп"] = std::move(extra);
        }
        // Members go in reverse order, so extraGraph would be gone before owner. Dropping the
        // additional schemes first leaves no model pointing at a destroyed graph.
        ~Scheme() { owner.additionalSchemes.clear(); }
    };
    struct Case {
        const char* what;
        bool attachLater; // the additional graph, with a mark, is attached after the first selection
        std::function<void(Scheme&)> between;
    };
    const Case cases[] = {
        {"nothing", false, [](Scheme&) {}},
        {"a lone node selected", false, [](Scheme& s) { s.at["L"]->selected = 1; }},
        {"a link selected", false, [](Scheme& s) { s.links["CE"]->selected = 1; }},
        {"a path selected", false, [](Scheme& s) { s.graph.SelectPath(s.at["C"], s.at["E"]); }},
        {"levels labelled", false, [](Scheme& s) { s.graph.LabelLevels(s.at["E"], nullptr); }},
        {"records picked", false,
         [](Scheme& s) {
             s.graph.pickedRecords.push_back(*s.at["L"]);
             s.extraGraph.pathRecords.push_back(*s.at["L"]);
         }},
        {"another trail sealed", false,
         [](Scheme& s) {
             MarkTrail other;
             // This clears the first selection by way of another trail and seals that one instead,
             // so the first trail no longer describes the graph when it is used again.
             s.graph.ClearMarksAll(other);
             s.graph.SelectPathTracked(s.at["C"], s.at["E"], other);
             s.graph.SealMarks(other);
         }},
        {"the first selection's end removed", false, [](Scheme& s) { s.graph.RemoveNode(s.at["C"]->key); }},
        {"a node of the additional graph selected", false, [](Scheme& s) { s.at["P"]->selected = 1; }},
        {"an additional graph with a mark attached", true, [](Scheme& s) { s.attachExtra(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scheme s;
        int row = 0;
        for (const char* uzel : {"A", "X", "B", "C", "E", "D", "L"})
            s.at[uzel] = s.graph.InsertNode(ElementRecord(makeNodeKey("1", uzel, " ")));
        for (const char* uzel : {"P", "Q"})
            s.at[uzel] = s.extraGraph.InsertNode(ElementRecord(makeNodeKey("1", uzel, " ")));
        // The rows come out as 1 for A-X, 2 for X-B, 3 for B-C, 4 for X-D and 5 for C-E; the link
        // of the additional graph gets 6.
        for (const auto& [a, b] : {std::pair{"A", "X"}, {"X", "B"}, {"B", "C"}, {"X", "D"}, {"C", "E"}}) {
            SectionLink* l = s.graph.GetOrAddLink(s.at[a], s.at[b], {}, true);
            l->supplyRow = l->returnRow = ++row;
            s.links[std::string(a) + b] = l;
        }
        s.extraGraph.GetOrAddLink(s.at["P"], s.at["Q"], {}, true)->supplyRow = ++row;
        // When the graph is attached later, Q is marked while the owner does not know of it, so
        // the first clearing cannot have reached that mark.
        if (c.attachLater)
            s.at["Q"]->selected = 1;
        else
            s.attachExtra();

        // Clear, select, seal: the seal comes last, so that the marks of the selection itself do
        // not count as changes made by others.
        s.graph.ClearMarksAll(s.trail);
        s.graph.SelectPathTracked(s.at["A"], s.at["C"], s.trail);
        s.graph.SealMarks(s.trail);
        ASSERT_EQ(marksOf(s.graph), (Marks{{"A", "B", "C", "X"}, {1, 2, 3}, {"A", "X", "B", "C"}}));

        c.between(s);

        // True in every case, as there was at least a selection to clear. Where C has been
        // removed, the clearing must not follow the trail's pointer to the record that is gone.
        EXPECT_TRUE(s.graph.ClearMarksAll(s.trail));
        s.graph.SelectPathTracked(s.at["D"], s.at["A"], s.trail);
        s.graph.SealMarks(s.trail);
        // The path from D to A goes over links 4 and 1. The path records keep the walking order,
        // while nodes and links are listed sorted.
        EXPECT_EQ(marksOf(s.graph), (Marks{{"A", "D", "X"}, {1, 4}, {"D", "X", "A"}}));
        EXPECT_EQ(marksOf(s.extraGraph), Marks{});
        // The additional graph must be clear as well, including the records picked and the levels,
        // although nothing was selected in it through the trail.
        for (CNetworkGraph* g : {&s.graph, &s.extraGraph}) {
            EXPECT_TRUE(g->pickedRecords.empty());
            for (const auto& [key, n] : g->nodes())
                EXPECT_EQ(n.level, -1) << key.uzel;
        }
        EXPECT_TRUE(s.extraGraph.pathRecords.empty());
    }
}

// The name index answers as FindByNameAll: the first node in key order of the
// graph, then of each additional scheme's graph; no entry for an empty name.
TEST(GraphNames, IndexGivesTheAnswersOfTheSearchByName) {
    CSchemeModel owner;
    CNetworkGraph current(&owner);
    auto extra = std::make_unique<CSchemeModel>();
    CNetworkGraph extraGraph(extra.get());
    extra->graph = &extraGraph;
    owner.additionalSchemes["доп"] = std::move(extra);
    // InsertNode gives back the graph's own record, which is the address the index and the search
    // are expected to return.
    auto add = [](CNetworkGraph& graph, const char* uzel, const char* name) {
        ElementRecord record(makeNodeKey("1", uzel, " "));
        record.name = name;
        return graph.InsertNode(record);
    };
    // B goes in before A, so an index that kept the first node inserted would give the wrong one.
    add(current, "B", "Котельная");
    ElementRecord* first = add(current, "A", "Котельная");
    add(current, "C", "");
    // Its key sorts before A, but the nodes of the graph itself come ahead of those of the
    // additional schemes.
    add(extraGraph, "0", "Котельная");
    ElementRecord* other = add(extraGraph, "D", "ТК-1");
    const auto index = current.NodesByNameAll();
    // Five nodes give two entries: three share one name and the empty name is left out.
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at("Котельная"), first);
    EXPECT_EQ(index.at("ТК-1"), other);
    // The empty name and the unknown one are absent from the index, and the search has to give
    // null for both.
    for (const char* name : {"Котельная", "ТК-1", "", "Нет"}) {
        const auto found = index.find(name);
        EXPECT_EQ(found == index.end() ? nullptr : found->second, current.FindByNameAll(name)) << name;
    }
    // Removed by hand while extraGraph still exists, since that local is destroyed before owner.
    owner.additionalSchemes.clear();
}

} // namespace
} // namespace pelta::model
