/*
 * Checks how the model's records sit in memory and in their map. The first test runs one change at
 * a time on a small NodeMap and then checks its order, its lookups and the addresses of its
 * records. The second fills the fields of a link and a node with known values, writes into the
 * larger members beside them and checks that the known values survive. Both keep their changes in
 * a table of named lambdas, and the name is printed when a check fails, so a new case is one more
 * table row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/networkgraph.h"

namespace pelta::model {
namespace {

// Every entry's key is its record's own key, the entries run in key order and
// each is found by its key.
void expectSound(const NodeMap& map, const std::vector<std::string>& names, const std::string& label) {
    std::vector<std::string> seen;
    for (const auto& [key, node] : map) {
        // The addresses are compared, not the values: a key held twice would compare equal and
        // still fail here.
        EXPECT_EQ(&key, &node.key) << label;
        seen.push_back(node.key.uzel);
        // The lookup key is built anew with "1" and " " around the name, so this helper only suits
        // maps whose keys were all made that way.
        const auto found = map.find(makeNodeKey("1", node.key.uzel, " "));
        ASSERT_NE(found, map.end()) << label;
        EXPECT_EQ(&found->second, &node) << label;
    }
    EXPECT_EQ(seen, names) << label;
}

// Each step gets a fresh map with A, C and E and must leave exactly the names listed beside it.
TEST(NodeMapEntries, KeyIsTheRecordsOwnThroughEveryChange) {
    using Step = std::function<void(NodeMap&)>;
    const auto key = [](const std::string& name) { return makeNodeKey("1", name, " "); };
    struct Case {
        const char* name;
        Step step;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"nothing", [](NodeMap&) {}, {"A", "C", "E"}},
        {"a new key", [&](NodeMap& m) { EXPECT_TRUE(m.try_emplace(key("B"), key("B")).second); },
         {"A", "B", "C", "E"}},
        {"a present key",
         [&](NodeMap& m) {
             // C already holds hz 3, so a try_emplace that overwrote the present record would show
             // as 9.
             ElementRecord other(key("C"));
             other.hz = 9;
             const auto [it, made] = m.try_emplace(key("C"), other);
             EXPECT_FALSE(made);
             EXPECT_EQ(it->second.hz, 3);
         },
         {"A", "C", "E"}},
        {"a record under another key",
         [&](NodeMap& m) {
             // The entry's key wins over the record's.
             EXPECT_TRUE(m.emplace(key("D"), ElementRecord(key("Q"))).second);
         },
         {"A", "C", "D", "E"}},
        {"erased by key", [&](NodeMap& m) { EXPECT_EQ(m.erase(key("C")), 1u); }, {"A", "E"}},
        {"erased, missing", [&](NodeMap& m) { EXPECT_EQ(m.erase(key("Z")), 0u); }, {"A", "C", "E"}},
        {"a copy of the map",
         [&](NodeMap& m) {
             // The copy must hold records of its own, with keys that lie in those records and not
             // in the ones of the source map.
             const NodeMap copy = m;
             expectSound(copy, {"A", "C", "E"}, "the copy");
             EXPECT_NE(&copy.at(key("A")), &m.at(key("A")));
         },
         {"A", "C", "E"}},
        {"moved into another map and back",
         [&](NodeMap& m) {
             // extract and insert hand over the map's node itself without copying the record, so
             // the key has to stay bound to it in both directions.
             NodeMap other;
             other.insert(m.extract(m.find(key("C"))));
             expectSound(other, {"C"}, "the other map");
             m.insert(other.extract(other.begin()));
         },
         {"A", "C", "E"}},
        {"the map moved",
         [&](NodeMap& m) {
             // Moving a map hands its nodes over whole, so the address of A taken before the step
             // must still hold after the way there and back.
             NodeMap moved = std::move(m);
             m = std::move(moved);
         },
         {"A", "C", "E"}},
    };
    for (const Case& c : cases) {
        NodeMap map;
        // The names go in out of order, so the key order checked later comes from the map and not
        // from the insertion.
        for (const char* name : {"E", "A", "C"}) {
            ElementRecord& record = map.try_emplace(key(name), key(name)).first->second;
            // The value follows from the letter: A gets 1, C gets 3 and E gets 5. It can be worked
            // out again after the step without keeping a copy.
            record.hz = name[0] - 'A' + 1;
        }
        const ElementRecord* before = &map.at(key("A"));
        c.step(map);
        expectSound(map, c.names, c.name);
        if (map.contains(key("A"))) {
            EXPECT_EQ(&map.at(key("A")), before) << c.name << ": a record stays where it is";
        }
        for (const auto& [k, node] : map) {
            // B and D are added by the steps themselves and never get a value from the letter.
            if (k.uzel != "B" && k.uzel != "D") {
                EXPECT_EQ(node.hz, k.uzel[0] - 'A' + 1) << c.name;
            }
        }
    }
    NodeMap empty;
    EXPECT_THROW(empty.at(key("A")), std::out_of_range);
}

// The fields kept in the room after a member's last field keep their values
// whatever is written into that member.
TEST(RecordLayout, WritingAMemberLeavesTheFieldsAfterIt) {
    // This link outlives the cases, as the target of the list entries and as the partner in the
    // swaps. The node is shared by the cases too, while the link under test is made anew for each.
    SectionLink other;
    CNetworkGraph graph;
    ElementRecord node(makeNodeKey("7", "N", " "));
    struct Case {
        const char* name;
        std::function<void(SectionLink&, ElementRecord&)> write;
    };
    PipeData data;
    data.flow = 4.5;
    data.a11 = 2.25;
    data.stateMark = 1;
    dbaccess::MapShape shape;
    // Points, a label and a flag give the shape something to carry in each of its parts when it is
    // assigned or moved.
    shape.AddPoint(1, 2);
    shape.AddPoint(3, 4);
    shape.label = std::string("подпись");
    shape.colourFlag = 1;
    // Much longer than the key "7", "N" that it replaces, so assigning it has to handle a change
    // in text length.
    const NodeKey longKey = makeNodeKey("12345", "Узел с длинным именем", "П");
    const Case cases[] = {
        {"pipe data assigned", [&](SectionLink& l, ElementRecord&) { l.supplyData = l.returnData = data; }},
        {"pipe data reset",
         [&](SectionLink& l, ElementRecord&) {
             initPipeData(l.supplyData);
             initPipeData(l.returnData);
         }},
        {"pipe data swapped",
         [&](SectionLink& l, ElementRecord&) {
             // After the first swap the link's supply holds the data and the other link holds the
             // former supply. The second swap puts that former supply into the return pipe, so
             // both pipes are written by a swap.
             other.supplyData = data;
             std::swap(l.supplyData, other.supplyData);
             std::swap(l.returnData, other.supplyData);
         }},
        {"shape assigned and moved",
         [&](SectionLink& l, ElementRecord&) {
             l.shape = shape;
             // A copy is moved from, so the shared shape stays whole for the checks at the end.
             dbaccess::MapShape moved = shape;
             l.shape = std::move(moved);
         }},
        {"list entries",
         [&](SectionLink& l, ElementRecord& n) {
             l.nextOf(0) = LinkRef{&other, 1};
             l.nextOf(1) = LinkRef{&other, 0};
             n.links = LinkRef{&other, 1};
             // This writes the entry through a pointer, as code that walks a list by its slots
             // would, and not through the member's name.
             LinkRef* slot = &n.links;
             *slot = l.nextOf(0);
         }},
        {"key assigned", [&](SectionLink&, ElementRecord& n) { n.key = longKey; }},
        {"key swapped",
         [&](SectionLink&, ElementRecord& n) {
             // The swap works on a local copy because the long key is needed again after the loop.
             NodeKey k = longKey;
             std::swap(n.key, k);
         }},
        {"record copied over", [&](SectionLink&, ElementRecord& n) { n = ElementRecord(n); }},
    };
    for (const Case& c : cases) {
        SectionLink link;
        // The values differ from field to field, and several need more than one byte: 123456 is
        // 0x1E240 and 0xABCDEF fills three. A write that runs over part of a field changes its
        // value and is seen.
        link.labelShown = 7;
        link.hidden = 8;
        link.elementIndex = 123456;
        link.selected = 1;
        link.branchNumber = -77;
        link.layingType = U'Ж';
        link.graphSlot = 0xABCDEF;
        link.opc = "x";
        // The node still carries what the last case wrote into its key and links, so everything
        // checked below is set again before the next write.
        node.key = makeNodeKey("7", "N", " ");
        node.geoKind = 6;
        node.links = {};
        node.hasDesignLoads = 0;
        node.hasActualLoads = 2;
        node.labelShown = 3;
        node.layoutFlagA14 = 4;
        node.layoutFlagOtopln = 5;
        node.disconnected = 6;
        node.switchedOff = 7;
        node.graph = &graph;
        c.write(link, node);
        EXPECT_EQ(link.labelShown, 7) << c.name;
        EXPECT_EQ(link.hidden, 8) << c.name;
        EXPECT_EQ(link.elementIndex, 123456) << c.name;
        // The cast makes a failure print a number even if the field is of a character type.
        EXPECT_EQ(int(link.selected), 1) << c.name;
        EXPECT_EQ(link.branchNumber, -77) << c.name;
        EXPECT_EQ(link.layingType, U'Ж') << c.name;
        EXPECT_EQ(link.graphSlot, 0xABCDEFu) << c.name;
        EXPECT_EQ(link.opc, "x") << c.name;
        EXPECT_EQ(node.geoKind, 6) << c.name;
        EXPECT_EQ(node.hasDesignLoads, 0) << c.name;
        EXPECT_EQ(node.hasActualLoads, 2) << c.name;
        EXPECT_EQ(node.labelShown, 3) << c.name;
        EXPECT_EQ(node.layoutFlagA14, 4) << c.name;
        EXPECT_EQ(node.layoutFlagOtopln, 5) << c.name;
        EXPECT_EQ(node.disconnected, 6) << c.name;
        EXPECT_EQ(node.switchedOff, 7) << c.name;
        EXPECT_EQ(node.graph, &graph) << c.name;
    }
    // And the members themselves took what was written.
    SectionLink link;
    link.supplyData = data;
    EXPECT_EQ(link.supplyData.flow, 4.5);
    EXPECT_EQ(link.supplyData.a11, 2.25);
    EXPECT_EQ(link.supplyData.stateMark, 1);
    link.shape = shape;
    EXPECT_EQ(link.shape.GetPointCount(), 2u);
    EXPECT_EQ(link.shape.label.str(), "подпись");
    EXPECT_EQ(link.shape.colourFlag, 1);
    node.key = longKey;
    EXPECT_EQ(node.key, longKey);
    node.links = LinkRef{&link, 1};
    EXPECT_EQ(node.links.link, &link);
    EXPECT_EQ(node.links.end, 1);
    // InitFromKey must undo what the loop left behind: labelShown goes from 3 to 1, hasDesignLoads
    // from 0 to 1, switchedOff from 7 to 0 and geoKind from 6 to -1. The link set just above goes
    // too.
    node.InitFromKey(longKey);
    EXPECT_EQ(node.labelShown, 1);
    EXPECT_EQ(node.hasDesignLoads, 1);
    EXPECT_EQ(node.switchedOff, 0);
    EXPECT_EQ(node.geoKind, -1);
    EXPECT_FALSE(node.links);
}

} // namespace
} // namespace pelta::model
