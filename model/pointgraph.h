#pragma once
// A small undirected graph of plane points, built on the fly from the vertices
// of map polylines, in which the path of fewest hops between two points is
// found. Points are identified by x and y (exact doubles); z rides along.
//
// Use: ClearMarks, then HopPath, then TracePath.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dbaccess/schemerotation.h"

namespace pelta::model {

struct PointLink;

struct GraphPoint;

// An entry of a point's link list: the link and which end of it the point is.
struct PointLinkRef {
    PointLink* link = nullptr;
    std::uint8_t end = 0;
    explicit operator bool() const { return link != nullptr; }
    bool operator==(const PointLinkRef&) const = default;
    GraphPoint* other() const;
    PointLinkRef next() const;
};

struct GraphPoint {
    std::int32_t level = -1; // hops from the start; -1 unreached
    std::uint8_t visited = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    PointLinkRef links; // newest first
};

struct PointLink {
    std::int32_t mark = -1;
    std::uint8_t flag = 0;
    std::array<PointLinkRef, 2> next{};
    std::array<GraphPoint*, 2> end{nullptr, nullptr};
};

inline GraphPoint* PointLinkRef::other() const {
    return link->end[1 - end];
}
inline PointLinkRef PointLinkRef::next() const {
    return link->next[end];
}

class CPointGraph {
public:
    CPointGraph() = default;
    ~CPointGraph();
    CPointGraph(const CPointGraph&) = delete;
    CPointGraph& operator=(const CPointGraph&) = delete;

    // The point at (x, y), created unmarked when missing; an existing point keeps its z.
    GraphPoint* GetOrAddPoint(double x, double y, double z);
    GraphPoint* FindPoint(double x, double y, double z = 0.0);
    // The entry of a's list whose other end is b, or an empty reference.
    static PointLinkRef FindLink(const GraphPoint* a, const GraphPoint* b);
    // Null when a point is missing or both are one point; the existing link
    // unless a second one is allowed; else a new link a→b.
    PointLink* Connect(const GraphPoint* a, const GraphPoint* b, bool allowSecond);
    void RemoveLink(PointLinkRef ref);
    void RemoveAllLinks();
    // Levels to -1, visit flags of points and links off; true when a flag was set.
    bool ClearMarks();
    void HopPath(GraphPoint* start, const GraphPoint* target);
    // Appends the path from the start (or the farthest point reached back) to the target.
    void TracePath(const GraphPoint* start, GraphPoint* target, std::vector<dbaccess::MapPoint>& path) const;

    std::size_t pointCount() const { return points_.size(); }

private:
    std::map<std::pair<double, double>, GraphPoint> points_;
    std::unordered_map<const PointLink*, std::unique_ptr<PointLink>> links_;
};

} // namespace pelta::model
