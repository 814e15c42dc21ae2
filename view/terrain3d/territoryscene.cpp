#include "view/terrain3d/territoryscene.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "dbaccess/dbfile.h"
#include "dbaccess/mapshape.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/sectionlink.h"
#include "model/tablescan.h"
#include "platform/dao/sqltext.h"
#include "platform/text/numtext.h"

namespace pelta::terrain3d {

namespace {

constexpr double kNoMinimum = 2147483647.0;
constexpr double kNoMaximum = -2147483648.0;

// Group layout: primitive, switch, colour (and the outline colour of walls).
void setUpGroups(std::array<SceneGroup, GroupCount>& groups) {
    using P = ScenePrimitive;
    using S = SceneSwitch;
    const auto set = [&groups](GroupIndex index, P primitive, S shownBy, SceneColour colour,
                               SceneFill fill = SceneFill::Solid, SceneColour outline = {}) {
        SceneGroup& group = groups[index];
        group.primitive = primitive;
        group.shownBy = shownBy;
        group.colour = colour;
        group.fill = fill;
        group.outlineColour = outline;
    };
    set(FrameBox, P::Lines, S::Always, {1, 0, 1});
    set(GroundWalls, P::Quads, S::Marks, {0.5f, 0.7f, 0.5f});
    set(ReturnBands, P::Quads, S::Heads, {0.5f, 0.5f, 1.0f});
    set(SupplyBands, P::Quads, S::Heads, {1.0f, 0.5f, 0.5f});
    set(GroundLines, P::Lines, S::Marks, {0, 0, 0});
    set(SupplyLines, P::Lines, S::Heads, {1, 0, 0});
    set(ReturnLines, P::Lines, S::Heads, {0, 0, 1});
    set(BottomLines, P::Lines, S::Marks, {0, 0.5f, 0});
    set(PipeLines, P::Lines, S::Always, {1, 0, 0});
    set(NodeHeadLines, P::Lines, S::Heads, {0, 0, 0});
    set(BuildingWalls, P::Quads, S::Buildings, {0.8f, 0.8f, 0.8f}, SceneFill::OutlineThenSolid,
        {0.4f, 0.4f, 0});
    set(ConsumerBoxes, P::Quads, S::Buildings, {0, 0, 0}, SceneFill::Outline);
}

// An own head of a link end when set, else the end node's.
double endHead(double own, double node) {
    return own != 0.0 ? own : node;
}

} // namespace

std::array<double, 3> TerritoryScene::centre() const {
    return {(extents_.xmin + extents_.xmax) / 2.0, (extents_.ymin + extents_.ymax) / 2.0,
            (extents_.zmin + extents_.zmax) / 2.0};
}

int TerritoryScene::nodeIndex(const model::NodeKey& key) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (!model::nodeKeyLess(nodes_[i].key, key) && !model::nodeKeyLess(key, nodes_[i].key))
            return static_cast<int>(i);
    return -1;
}

std::string TerritoryScene::nodeText(int node) const {
    const SceneNode& record = nodes_.at(static_cast<std::size_t>(node));
    const model::NodeTableEntry* entry = model::nodeTableEntry(record.nodeClass);
    return (entry ? std::string(entry->shortName) : std::string("Узел")) + " " + record.key.uzel + " " +
           model::pipeText(record.key.kind);
}

std::string TerritoryScene::linkText(const SceneLinkEnd& end) const {
    const model::ElementTableEntry* entry = model::elementTableEntry(end.elementIndex);
    const SceneNode& from = nodes_.at(static_cast<std::size_t>(end.from));
    const SceneNode& to = nodes_.at(static_cast<std::size_t>(end.to));
    return std::string(entry ? entry->shortLabel : std::string_view()) + " " + from.key.uzel + " " +
           model::pipeText(from.key.kind) + " - " + to.key.uzel + " " + model::pipeText(to.key.kind);
}

TerritoryScene TerritoryScene::build(const model::CNetworkGraph& graph, dbaccess::CDbFile* schemeDb) {
    TerritoryScene scene;
    setUpGroups(scene.groups_);
    scene.measure(graph);
    scene.addFrame();
    scene.addCurtains(graph);
    scene.addNodes(graph);
    if (schemeDb) {
        scene.addBuildings(readBuildings(*schemeDb));
        scene.addConsumerBoxes(readConsumerBoxes(*schemeDb));
    }
    scene.built_ = true;
    return scene;
}

void TerritoryScene::measure(const model::CNetworkGraph& graph) {
    SceneExtents& e = extents_;
    e = {kNoMinimum, kNoMinimum, kNoMaximum, kNoMaximum, kNoMinimum, kNoMaximum};
    bool anyPlaced = false;
    for (const auto& [key, node] : graph.nodes()) {
        if (node.position.x == 0.0)
            continue;
        anyPlaced = true;
        e.xmin = std::min(e.xmin, node.position.x);
        e.ymin = std::min(e.ymin, node.position.y);
        e.xmax = std::max(e.xmax, node.position.x);
        e.ymax = std::max(e.ymax, node.position.y);
        if (node.geodz != 0.0) {
            e.zmin = std::min(e.zmin, node.geodz);
            e.zmax = std::max(e.zmax, node.geodz + node.pihSupply);
        }
        for (const model::LinkRef ref : model::linksOf(&node)) {
            if (ref.end != 0 || ref.link->shape.points.empty())
                continue;
            const dbaccess::MapBounds b = ref.link->shape.GetBounds();
            e.xmin = std::min(e.xmin, b.left);
            e.ymin = std::min(e.ymin, b.top);
            e.xmax = std::max(e.xmax, b.right);
            e.ymax = std::max(e.ymax, b.bottom);
        }
    }
    if (e.zmin > e.zmax)
        for (const auto& [key, node] : graph.nodes()) {
            if (node.position.x == 0.0)
                continue;
            e.zmin = std::min(e.zmin, node.geodz);
            e.zmax = std::max(e.zmax, node.geodz + node.pihSupply);
        }
    // Nothing placed: the extents collapse to the origin instead of the start sentinels.
    if (!anyPlaced)
        e = {};
    const double width = e.xmax - e.xmin;
    const double divisor = width > 0.0 ? (e.zmax - e.zmin) * 30.0 / width : 0.0;
    divisor_ = divisor >= 0.1 ? divisor : kFallbackDivisor;
    e.zmin /= divisor_;
    e.zmax /= divisor_;

    nodes_.reserve(graph.nodes().size());
    for (const auto& [key, node] : graph.nodes())
        nodes_.push_back(SceneNode{key, node.nodeClass, node.position.x, node.position.y,
                                   node.geodz / divisor_, node.position.x != 0.0});
}

void TerritoryScene::addFrame() {
    SceneGroup& frame = groups_[FrameBox];
    const SceneExtents& e = extents_;
    const std::array<std::array<double, 2>, 4> corners{
        {{e.xmin, e.ymin}, {e.xmax, e.ymin}, {e.xmax, e.ymax}, {e.xmin, e.ymax}}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % 4];
        for (const double z : {e.zmin, e.zmax}) {
            frame.add(a[0], a[1], z);
            frame.add(b[0], b[1], z);
        }
        frame.add(a[0], a[1], e.zmin);
        frame.add(a[0], a[1], e.zmax);
    }
}

void TerritoryScene::addSegment(double x1, double y1, double g1, double s1, double r1, double x2, double y2,
                                double g2, double s2, double r2) {
    const double bottom = extents_.zmin;
    const auto quad = [this](GroupIndex index, double x1, double y1, double z1a, double z1b, double x2,
                             double y2, double z2b, double z2a) {
        SceneGroup& group = groups_[index];
        group.add(x1, y1, z1a);
        group.add(x1, y1, z1b);
        group.add(x2, y2, z2b);
        group.add(x2, y2, z2a);
    };
    const auto line = [this](GroupIndex index, double x1, double y1, double z1, double x2, double y2,
                             double z2) {
        SceneGroup& group = groups_[index];
        group.add(x1, y1, z1);
        group.add(x2, y2, z2);
    };
    quad(GroundWalls, x1, y1, bottom, g1, x2, y2, g2, bottom);
    quad(ReturnBands, x1, y1, g1, r1, x2, y2, r2, g2);
    quad(SupplyBands, x1, y1, r1, s1, x2, y2, s2, r2);
    line(GroundLines, x1, y1, g1, x2, y2, g2);
    line(SupplyLines, x1, y1, s1, x2, y2, s2);
    line(ReturnLines, x1, y1, r1, x2, y2, r2);
    line(BottomLines, x1, y1, bottom, x2, y2, bottom);
    line(PipeLines, x1, y1, g1, x2, y2, g2);
}

void TerritoryScene::addCurtains(const model::CNetworkGraph& graph) {
    std::unordered_map<const model::ElementRecord*, std::int32_t> indexOf;
    indexOf.reserve(graph.nodes().size());
    for (const auto& [key, node] : graph.nodes())
        indexOf.emplace(&node, static_cast<std::int32_t>(indexOf.size()));
    // Room for every segment, so that the arrays grow once.
    std::size_t segments = 0, ends = 0;
    for (const auto& [key, node] : graph.nodes())
        for (const model::LinkRef ref : model::linksOf(&node)) {
            ++ends;
            if (ref.end == 0)
                segments += ref.link->shape.points.size() + 1;
        }
    linkEnds_.reserve(ends);
    for (int index = GroundWalls; index <= PipeLines; ++index) {
        SceneGroup& group = groups_[index];
        group.vertices.reserve(3 * segments * (group.primitive == ScenePrimitive::Quads ? 4 : 2));
    }
    std::vector<std::array<double, 2>> route;
    std::int32_t from = 0;
    for (const auto& [key, node] : graph.nodes()) {
        for (const model::LinkRef ref : model::linksOf(&node)) {
            // The pick sees every link from both of its ends.
            const auto other = indexOf.find(ref.other());
            linkEnds_.push_back(
                SceneLinkEnd{from, other != indexOf.end() ? other->second : from, ref.link->elementIndex});
            if (ref.end != 0)
                continue;
            const model::SectionLink& link = *ref.link;
            const model::ElementRecord* a = link.end[0];
            const model::ElementRecord* b = link.end[1];
            if (!a || !b || a->position.x == 0.0 || b->position.x == 0.0)
                continue;
            const double d = divisor_;
            const std::array<double, 3> levelA{a->geodz / d,
                                               (a->geodz + endHead(link.endHeadSupply[0], a->pihSupply)) / d,
                                               (a->geodz + endHead(link.endHeadReturn[0], a->pihReturn)) / d};
            const std::array<double, 3> levelB{b->geodz / d,
                                               (b->geodz + endHead(link.endHeadSupply[1], b->pihSupply)) / d,
                                               (b->geodz + endHead(link.endHeadReturn[1], b->pihReturn)) / d};
            route.clear();
            route.push_back({a->position.x, a->position.y});
            for (const dbaccess::MapPoint& p : link.shape.points)
                route.push_back({p.x, p.y});
            route.push_back({b->position.x, b->position.y});
            double length = 0.0;
            for (std::size_t i = 1; i < route.size(); ++i)
                length += std::hypot(route[i][0] - route[i - 1][0], route[i][1] - route[i - 1][1]);
            std::array<double, 3> previous = levelA;
            double along = 0.0;
            for (std::size_t i = 1; i < route.size(); ++i) {
                along += std::hypot(route[i][0] - route[i - 1][0], route[i][1] - route[i - 1][1]);
                std::array<double, 3> level = levelB;
                if (i + 1 < route.size() && length > 0.0)
                    for (std::size_t k = 0; k < 3; ++k)
                        level[k] = levelA[k] + (levelB[k] - levelA[k]) * along / length;
                addSegment(route[i - 1][0], route[i - 1][1], previous[0], previous[1], previous[2],
                           route[i][0], route[i][1], level[0], level[1], level[2]);
                previous = level;
            }
        }
        ++from;
    }
}

void TerritoryScene::addNodes(const model::CNetworkGraph& graph) {
    SceneGroup& heads = groups_[NodeHeadLines];
    heads.vertices.reserve(6 * graph.nodes().size());
    for (const auto& [key, node] : graph.nodes()) {
        heads.add(node.position.x, node.position.y, extents_.zmin);
        heads.add(node.position.x, node.position.y, (node.geodz + node.pihSupply) / divisor_);
    }
}

std::vector<TerritoryScene::Building> TerritoryScene::readBuildings(dbaccess::CDbFile& schemeDb) {
    std::vector<Building> buildings;
    model::TableScan scan(schemeDb);
    if (!scan.OpenTable("Здание") || !scan.HasRows())
        return buildings;
    const int heightColumn = scan.Column("h");
    const int groundColumn = scan.Column("geodz");
    const int coordColumn = scan.Column("COORD");
    dbaccess::MapShape outline;
    for (; !scan.AtEnd(); scan.Next()) {
        outline.ParsePoints(coordColumn >= 0 ? scan.Text(coordColumn) : std::string(), {});
        Building building;
        for (const dbaccess::MapPoint& p : outline.points)
            building.outline.push_back({p.x, p.y});
        building.geodz = scan.Number(groundColumn);
        building.h = scan.Number(heightColumn);
        if (building.h == 0.0)
            building.h = kDefaultHeight;
        buildings.push_back(std::move(building));
    }
    return buildings;
}

std::vector<TerritoryScene::ConsumerBox> TerritoryScene::readConsumerBoxes(dbaccess::CDbFile& schemeDb) {
    std::vector<ConsumerBox> boxes;
    model::TableScan scan(schemeDb);
    dao::SqlText select("SELECT [h], [geodz], [x], [y] FROM ");
    select.table("Потребитель реальный");
    if (!scan.Open(select))
        return boxes;
    for (; !scan.AtEnd(); scan.Next()) {
        ConsumerBox box{scan.Number(2), scan.Number(3), scan.Number(0), scan.Number(1)};
        if (box.h == 0.0)
            box.h = kDefaultHeight;
        boxes.push_back(box);
    }
    return boxes;
}

void TerritoryScene::addBuildings(const std::vector<Building>& buildings) {
    SceneGroup& walls = groups_[BuildingWalls];
    for (const Building& building : buildings) {
        if (building.outline.size() < 3)
            continue;
        ++buildingCount_;
        const double bottom = building.geodz / divisor_;
        const double top = (building.geodz + building.h) / divisor_;
        for (std::size_t i = 0; i < building.outline.size(); ++i) {
            const auto& p = building.outline[i];
            const auto& q = building.outline[(i + 1) % building.outline.size()];
            walls.add(p[0], -p[1], bottom);
            walls.add(p[0], -p[1], top);
            walls.add(q[0], -q[1], top);
            walls.add(q[0], -q[1], bottom);
        }
    }
}

void TerritoryScene::addConsumerBoxes(const std::vector<ConsumerBox>& boxes) {
    SceneGroup& faces = groups_[ConsumerBoxes];
    for (const ConsumerBox& box : boxes) {
        ++consumerBoxCount_;
        const double bottom = box.geodz / divisor_;
        const double top = (box.geodz + box.h) / divisor_;
        const double s = kBoxHalfSide;
        const std::array<std::array<double, 2>, 4> corners{
            {{box.x - s, box.y - s}, {box.x + s, box.y - s}, {box.x + s, box.y + s}, {box.x - s, box.y + s}}};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& p = corners[i];
            const auto& q = corners[(i + 1) % 4];
            faces.add(p[0], p[1], bottom);
            faces.add(p[0], p[1], top);
            faces.add(q[0], q[1], top);
            faces.add(q[0], q[1], bottom);
        }
    }
}

} // namespace pelta::terrain3d
