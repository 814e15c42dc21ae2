#pragma once
// What the 3-D view of the heads over the territory draws, apart from any GL:
// the extents of the network, the height divisor, per-link curtains (ground,
// supply and return levels along the route), node head lines, building walls,
// consumer boxes and the frame box, as vertex arrays grouped by the switch
// that shows them. Built from a graph and the scheme database, and built
// again in place when the model is read again; the scene keeps copies of
// what it needs (node keys, kinds, positions), never a pointer into the
// graph, so a reloaded model cannot leave it dangling.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/nodekey.h"
#include "view/terrain3d/picktree.h"

namespace pelta::dbaccess {
class CDbFile;
}
namespace pelta::model {
class CNetworkGraph;
} // namespace pelta::model

namespace pelta::terrain3d {

// Which switch shows a group; Always groups are drawn whatever the switches.
enum class SceneSwitch { Always, Heads, Marks, Buildings };
// How a group's vertices make primitives: two per line, four per quadrilateral.
enum class ScenePrimitive { Lines, Quads };
// How a group of quadrilaterals is filled: solid, as outlines, or both
// (outline in `outlineColour` first, then filled in `colour`).
enum class SceneFill { Solid, Outline, OutlineThenSolid };

struct SceneColour {
    float red = 0, green = 0, blue = 0;
    bool operator==(const SceneColour&) const = default;
};

// One colour, one primitive kind, one switch: drawn with one vertex array.
struct SceneGroup {
    ScenePrimitive primitive = ScenePrimitive::Lines;
    SceneSwitch shownBy = SceneSwitch::Always;
    SceneColour colour;
    SceneFill fill = SceneFill::Solid;
    SceneColour outlineColour;
    std::vector<float> vertices; // x, y, z of each vertex
    std::size_t vertexCount() const { return vertices.size() / 3; }
    void add(double x, double y, double z) {
        vertices.push_back(static_cast<float>(x));
        vertices.push_back(static_cast<float>(y));
        vertices.push_back(static_cast<float>(z));
    }
};

// The groups in drawing order.
enum GroupIndex : int {
    FrameBox = 0,
    GroundWalls,   // marks: ground down to the lowest level
    ReturnBands,   // heads: ground to return level
    SupplyBands,   // heads: return to supply level
    GroundLines,   // marks: black line along the ground
    SupplyLines,   // heads: red supply level
    ReturnLines,   // heads: blue return level
    BottomLines,   // marks: green line at the lowest level
    PipeLines,     // always: red pipe along the ground
    NodeHeadLines, // heads: node line up to its supply head
    BuildingWalls, // buildings
    ConsumerBoxes, // buildings
    GroupCount
};

// A node as the view picks it and names it.
struct SceneNode {
    model::NodeKey key;
    int nodeClass = 0;
    double x = 0, y = 0;
    double ground = 0;   // geodz / divisor
    bool placed = false; // x is not 0
};

// A link as seen from one of its ends, in the order the pick walks them:
// every node in graph order, every link of that node's list.
struct SceneLinkEnd {
    std::int32_t from = 0; // node index (the list the link was found in)
    std::int32_t to = 0;   // node index of the other end
    std::int32_t elementIndex = 0;
};

struct SceneExtents {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    double zmin = 0, zmax = 0; // display units
};

class TerritoryScene {
public:
    // Levels are drawn at metres / divisor.
    static constexpr double kFallbackDivisor = 0.01;
    static constexpr double kDefaultHeight = 16.0; // a building or consumer of h 0
    static constexpr double kBoxHalfSide = 200.0;  // consumer box, scheme units

    // Builds everything from `graph`; buildings and consumer boxes from the
    // tables of `schemeDb` (null: none). A table that does not open leaves
    // its part out.
    static TerritoryScene build(const model::CNetworkGraph& graph, dbaccess::CDbFile* schemeDb);
    // The same in place: every array, and the build's working arrays, keeps
    // its room, so that building again a network no larger than the last
    // writes only memory the scene already holds. A failure leaves the scene
    // empty.
    void rebuild(const model::CNetworkGraph& graph, dbaccess::CDbFile* schemeDb);

    bool empty() const { return !built_; }
    const SceneExtents& extents() const { return extents_; }
    double divisor() const { return divisor_; }
    std::array<double, 3> centre() const;
    const std::array<SceneGroup, GroupCount>& groups() const { return groups_; }
    const SceneGroup& group(GroupIndex index) const { return groups_[index]; }
    const std::vector<SceneNode>& nodes() const { return nodes_; }
    // x, y and ground of each node in one flat array, as the pick projects them.
    const std::vector<std::array<double, 3>>& nodePoints() const { return nodePoints_; }
    const std::vector<SceneLinkEnd>& linkEnds() const { return linkEnds_; }
    // The nodes, and the link ends by the box of their two ends, in blocks for the pick.
    const PickTree& nodeTree() const { return nodeTree_; }
    const PickTree& linkTree() const { return linkTree_; }
    // Node index of `key`, -1 when absent.
    int nodeIndex(const model::NodeKey& key) const;
    std::size_t buildingCount() const { return buildingCount_; }
    std::size_t consumerBoxCount() const { return consumerBoxCount_; }

    // The hover texts: "kind uzel pr" of a node, "element uzel pr - uzel pr" of a link end.
    std::string nodeText(int node) const;
    std::string linkText(const SceneLinkEnd& end) const;

    // Parts of the build, for tests and the benchmark.
    struct Building {
        std::vector<std::array<double, 2>> outline;
        double geodz = 0, h = 0;
    };
    struct ConsumerBox {
        double x = 0, y = 0, h = 0, geodz = 0;
    };
    static std::vector<Building> readBuildings(dbaccess::CDbFile& schemeDb);
    static std::vector<ConsumerBox> readConsumerBoxes(dbaccess::CDbFile& schemeDb);
    // The node and link-end blocks of the pick, from the nodes and link ends.
    void buildPickTrees();

private:
    // The build's working arrays (what the curtains read of the graph among
    // them), kept with the scene between builds for their room.
    struct BuildSpace;
    // Holds them; a copy of the scene starts without any.
    class BuildSpaceHolder {
    public:
        BuildSpaceHolder();
        ~BuildSpaceHolder();
        BuildSpaceHolder(const BuildSpaceHolder&);
        BuildSpaceHolder& operator=(const BuildSpaceHolder&);
        BuildSpaceHolder(BuildSpaceHolder&&) noexcept;
        BuildSpaceHolder& operator=(BuildSpaceHolder&&) noexcept;
        BuildSpace& get();

    private:
        std::unique_ptr<BuildSpace> space_;
    };
    // Empties the arrays a build appends to, keeping their room (the ones it
    // overwrites stay as they are).
    void clear();
    void rebuildParts(const model::CNetworkGraph& graph, dbaccess::CDbFile* schemeDb);
    // The nodes, the link ends, the extents, the divisor and the head lines;
    // gathers the links that may draw, in the order their curtains go.
    void walkGraph(const model::CNetworkGraph& graph, BuildSpace& space);
    // The graph's node map entries in its order into the build space, its
    // tree walked in runs split at the nodes of the build before.
    void gatherEntries(const model::CNetworkGraph& graph, BuildSpace& space) const;
    void addFrame();
    void addCurtains(BuildSpace& space);
    void addBuildings(dbaccess::CDbFile& schemeDb);
    void addConsumerBoxes(dbaccess::CDbFile& schemeDb, BuildSpace& space);

    bool built_ = false;
    SceneExtents extents_;
    double divisor_ = kFallbackDivisor;
    std::array<SceneGroup, GroupCount> groups_{};
    std::vector<SceneNode> nodes_;
    std::vector<std::array<double, 3>> nodePoints_;
    std::vector<SceneLinkEnd> linkEnds_;
    PickTree nodeTree_;
    PickTree linkTree_;
    std::size_t buildingCount_ = 0;
    std::size_t consumerBoxCount_ = 0;
    BuildSpaceHolder space_;
};

// The edges of each quadrilateral of a Quads group as line pairs, in the
// quadrilateral's own order (v0 v1, v1 v2, v2 v3, v3 v0): what the group's
// outline is, drawn as lines. Empty for a Lines group.
std::vector<float> quadOutlines(const SceneGroup& group);

} // namespace pelta::terrain3d
