#pragma once
// R-trees over the node positions and the links of one graph, so that the hit
// tests on mouse moves look at the few objects near the point instead of
// every node. A node's entry holds its position in floats, the exact test
// reading the record's own; a link's entry the bounds of its segments, the
// segments themselves read from the link for the exact test of the few links
// whose bounds are near; the graph applies the tie rules.

#include <memory>
#include <vector>

#include "dbaccess/schemerotation.h"

#include "model/elementrecord.h"

namespace pelta::model {

class CNetworkGraph;

class NetworkSpatialIndex {
public:
    // Indexes every node with a finite position, and every segment (end A,
    // intermediate points, end B, each cut to an integer toward zero) of the
    // links whose two ends have x and y non-zero.
    explicit NetworkSpatialIndex(CNetworkGraph& graph);
    ~NetworkSpatialIndex();
    NetworkSpatialIndex(const NetworkSpatialIndex&) = delete;
    NetworkSpatialIndex& operator=(const NetworkSpatialIndex&) = delete;

    // Keeping the index in step with the graph: a node or link is added with
    // its present geometry and end A and erased with the same, so a move or a
    // new end is erase, change, add. An erase returns false when the entries were not
    // found as they are now (the geometry changed behind the index's back):
    // the index is then out of step and must be built again.
    void insertNode(ElementRecord* node);
    [[nodiscard]] bool eraseNode(ElementRecord* node);
    void insertLink(SectionLink* link);
    [[nodiscard]] bool eraseLink(SectionLink* link);

    // Nodes whose position lies in the square of half side `radius` around
    // the point, with their position.
    struct NodeNear {
        ElementRecord* node;
        double x, y;
    };
    void nodesNear(double x, double y, double radius, std::vector<NodeNear>& out) const;
    // Links that pass within `tolerance` of the point by the graph's segment
    // test, made on the indexed ends (cut to integers, in the link's order),
    // each once with the number of its first passing segment as the test
    // counts it (1 on; 0 for a link without intermediate points). A link with
    // a coordinate that is not finite, or that cut lies outside the range of
    // std::int32_t, is not indexed by segment: it comes with segment -1 on
    // every query, for the caller's own test. `endA` is the
    // link's end A, so that choosing among the links reads no link again.
    struct LinkNear {
        SectionLink* link;
        int segment;
        ElementRecord* endA;
    };
    void linksNear(double x, double y, double tolerance, std::vector<LinkNear>& out) const;

private:
    struct Trees;
    std::unique_ptr<Trees> trees_;
};

} // namespace pelta::model
