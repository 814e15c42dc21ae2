#pragma once
// One node of the loaded network: the rows of one node table that share a key,
// with what the loader and the result reader attach to it. Records live in a
// CNetworkGraph, which owns them and the links hanging on them; a copy carries
// the same link-list head and graph pointer but owns neither.

#include <cstdint>
#include <string>

#include "dbaccess/schemerotation.h"
#include "model/markflag.h"
#include "model/nodekey.h"
#include "model/sharedtext.h"

namespace pelta::model {

class CNetworkGraph;
struct SectionLink;
struct ElementRecord;

// An entry of a node's link list: the link and which end of it the node is
// (0 end A, 1 end B).
struct LinkRef {
    SectionLink* link = nullptr;
    std::uint8_t end = 0;

    explicit operator bool() const { return link != nullptr; }
    bool operator==(const LinkRef&) const = default;
    // The node this entry belongs to, the node at the link's other end, and the
    // entry after this one in the node's list.
    ElementRecord* node() const;
    ElementRecord* other() const;
    LinkRef next() const;
};

struct ElementRecord {
    // Every record built takes the next serial number, lookup records included.
    ElementRecord();
    explicit ElementRecord(const NodeKey& key) { InitFromKey(key); }
    // Resets every field to its default, takes the next serial number, copies the key.
    void InitFromKey(const NodeKey& key);

    // [[no_unique_address]] lets the fields after a member sit in the room
    // after its last field: a graph holds hundreds of thousands of records.
    std::int32_t serial = 0;
    LevelMark level;             // hops of the first breadth-first labelling; -1 unreached
    LevelMark level2;            // hops of the second labelling
    char32_t pr_avtomat = U' ';  // "А": automated heat substation
    dbaccess::MapPoint position; // drawing units; x 0 marks a node without a position
    [[no_unique_address]] NodeKey key;
    std::int32_t geoKind = -1; // node kind 1..9 whose table gave `name`
    double geodz = 0.0;        // ground mark (the node's, or its building's)
    double pihSupply = 0.0;
    double pihReturn = 0.0;
    double hz = 0.0;             // height (the node's, or its building's h)
    SharedText name;             // object name from the geobase tables
    std::int32_t nodeClass = -1; // index in the node-table list
    std::uint8_t hasInnerScheme = 0;
    MarkFlag selected;
    std::uint8_t hidden = 0; // its calculation scheme is not shown
    std::uint8_t hasDrawOffDevice = 0;
    std::int32_t fixedHeadRow = -1;
    std::int32_t makeupRow = -1;
    std::int32_t measuredRow = -1;
    std::int32_t meterRow = -1;
    std::int32_t supplyRow = -1;     // nomer of the row for the supply pipe
    std::int32_t returnRow = -1;     // nomer of the row for the return pipe
    std::int32_t headRowSupply = -1; // nomer of the supply US_OUT row
    std::int32_t headRowReturn = -1;
    std::int32_t resultRow = -1; // nomer of the PT_OUT or NST_OUT row
    std::int32_t master = -1;
    std::int32_t kvartal = -1;
    double headSupply = 0.0;
    double headReturn = 0.0;
    double tSupply = 0.0;
    double tReturn = 0.0;
    double resultA15 = 0.0;
    double resultA16 = 0.0;
    double resultA17 = 0.0;
    double pP_fact = 0.0;
    double pO_fact = 0.0;
    SharedText opc;
    SharedText opc2;
    SharedText opc3;
    double heatingLoad = 0.0;
    double hotWaterLoad = 0.0;
    double ventilationLoad = 0.0;
    SharedText cxema;                 // first 7 characters of the equipment-scheme code
    SharedText labelText;             // the row's podp: "+" or "-", or the label the registry work place shows
    [[no_unique_address]] LinkRef links; // head of the link list, newest link first
    std::uint8_t hasDesignLoads = 1;
    std::uint8_t hasActualLoads = 1;
    std::uint8_t labelShown = 1;
    std::uint8_t layoutFlagA14 = 0;
    std::uint8_t layoutFlagOtopln = 0;
    std::uint8_t disconnected = 0; // consumer reported "отключен"
    std::uint8_t switchedOff = 0;  // the node row's sost is "*"
    CNetworkGraph* graph = nullptr;
};

// Iterates a node's link list: for (LinkRef r : linksOf(node)) ...
class LinkRange {
public:
    explicit LinkRange(LinkRef head) : head_(head) {}
    struct iterator {
        LinkRef ref;
        LinkRef operator*() const { return ref; }
        iterator& operator++() {
            ref = ref.next();
            return *this;
        }
        bool operator!=(const iterator& other) const { return ref != other.ref; }
    };
    iterator begin() const { return {head_}; }
    iterator end() const { return {}; }

private:
    LinkRef head_;
};
inline LinkRange linksOf(const ElementRecord* node) {
    return LinkRange(node ? node->links : LinkRef{});
}

} // namespace pelta::model
