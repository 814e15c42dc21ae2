/*
 * Turns a path of node keys into a profile: points with distances, marks, building heights and
 * heads, and the sections between them. buildProfile first walks the links of the path, then reads
 * marks and heights from the node tables, then lets readHeads add the heads, and rounds the value
 * range last; this order matters because heads extend the range from the pipe marks. readNodeData
 * runs the head step alone on a finished profile. profileValue reads curve values from the result,
 * and selectDirection selects the path between two nodes in the graph. Tables are loaded through
 * KeyedRows, while nodes and links come from the network graph.
 */
#include "view/piezo/piezoprofile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "model/networkgraph.h"
#include "model/networktables.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"

namespace pelta::piezo {

namespace {

using model::CNetworkGraph;
using model::ElementRecord;
using model::LinkRef;
using model::PipeData;

// The named number columns of one table, read in one pass by one statement
// and looked up by key afterwards (a table opened per point costs a search
// of the table each time). Columns the table lacks read as 0.
class KeyedRows {
public:
    // Works in two queries: the first shows which of the wanted columns exist, the second selects
    // just those, since naming a column the table lacks would make the statement fail. With no
    // database, or after a DaoException, the object stays closed and find() fails for every key.
    KeyedRows(dao::Database* database, std::string_view table, std::string_view keyColumn,
              std::initializer_list<std::string_view> columns) {
        if (!database)
            return;
        try {
            // Which of the columns the table has.
            dao::SqlText probe("SELECT * FROM ");
            // Opened for its field list alone; none of its rows is read.
            probe.table(table).sql(" WHERE ").field(keyColumn).sql(" = ").value(std::int32_t{-1});
            dao::Recordset fields(*database);
            fields.open(probe, dao::RecordsetType::ForwardOnly, dao::ReadOnly);
            dao::SqlText select("SELECT ");
            select.sql("[").sql(keyColumn).sql("]");
            for (std::string_view name : columns) {
                if (fields.fieldIndex(name) < 0)
                    continue;
                // A column's position is the count of columns found before it. If "geodz", "h" and
                // "hz" exist and "geod_z" does not, they get 0, 1 and 2. The key is field 0 of the
                // select, so position i is read from field i + 1. This needs the names in the list
                // to differ.
                positions_.emplace(std::string(name), static_cast<int>(positions_.size()));
                select.sql(", [").sql(name).sql("]");
            }
            select.sql(" FROM ").table(table);
            dao::Recordset rows(*database);
            rows.open(select, dao::RecordsetType::ForwardOnly, dao::ReadOnly);
            const int width = static_cast<int>(positions_.size());
            for (; !rows.isEOF(); rows.moveNext()) {
                const dao::Variant& key = rows.value(0);
                if (key.isNullish())
                    continue;
                // When two rows have the same key, the later one overwrites the values of the
                // earlier one.
                std::vector<double>& values = rows_[key.toLong()];
                values.resize(width);
                for (int i = 0; i < width; ++i) {
                    const dao::Variant& value = rows.value(i + 1);
                    values[i] = value.isNullish() ? 0.0 : value.toDouble();
                }
            }
            open_ = true;
        } catch (const dao::DaoException&) {
            open_ = false;
            // A failure halfway through drops the rows already read, so a caller sees the whole
            // table or nothing of it.
            rows_.clear();
        }
    }
    bool isOpen() const { return open_; }
    int column(std::string_view name) const {
        const auto found = positions_.find(std::string(name));
        return found == positions_.end() ? -1 : found->second;
    }
    // Moves to the row of `key`; false for a key of 0 or below or a row not found.
    bool find(std::int32_t key) {
        // Cleared before the search, so that after a failed find() number() gives 0 and not a
        // value of the row found before.
        current_ = nullptr;
        if (key <= 0)
            return false;
        const auto found = rows_.find(key);
        if (found == rows_.end())
            return false;
        current_ = &found->second;
        return true;
    }
    double number(int column) const {
        // A column of -1, as column() gives for a missing name, reads as 0, so callers can pass
        // its result on untested.
        if (!current_ || column < 0 || column >= static_cast<int>(current_->size()))
            return 0.0;
        return (*current_)[column];
    }

private:
    bool open_ = false;
    std::map<std::string, int> positions_;
    std::unordered_map<std::int32_t, std::vector<double>> rows_;
    // Points into rows_, which no longer changes after the constructor. A copied object would keep
    // pointing into the map of the one it was copied from.
    const std::vector<double>* current_ = nullptr;
};

// Flow, velocity and the specific, linear and local losses are stored without sign. The total loss
// keeps its sign here; buildProfile drops it for the supply section when that comes from a supply
// link.
ProfileSection sectionOf(const model::SectionLink& link, const PipeData& data) {
    ProfileSection s;
    s.elementIndex = link.elementIndex;
    s.length = data.dlina;
    s.diameter = data.diametr;
    s.flow = std::fabs(data.flow);
    s.velocity = std::fabs(data.a10);
    s.specificLoss = std::fabs(data.a14);
    s.linearLoss = std::fabs(data.a15);
    s.localLoss = std::fabs(data.a16);
    s.totalLoss = data.a17;
    s.volume = data.a9;
    return s;
}

// The nodes of a list of keys with their supply and return twins, each
// looked up once: a node of both pipes is its own twin, so only the nodes of
// one pipe cost a further search of the graph.
struct PathNodes {
    // The three lists run parallel to the keys. An entry stays null where its key is not found, so
    // users have to test it. The records belong to the graph, not to this struct.
    std::vector<ElementRecord*> node, supply, returns;

    PathNodes(CNetworkGraph& graph, std::size_t count, auto&& keyAt)
        : node(count), supply(count), returns(count) {
        for (std::size_t i = 0; i < count; ++i) {
            // Tries the links of the previous node first and searches the graph only when that
            // fails, as it must for the first key and for consecutive keys that no link joins.
            ElementRecord* found = i > 0 ? neighbour(graph, node[i - 1], keyAt(i)) : nullptr;
            if (!found)
                found = graph.FindNode(keyAt(i));
            node[i] = found;
            if (!found)
                continue;
            const bool common = found->key.kind == model::kCommonPipe;
            supply[i] = common ? found : graph.FindTwinNodeFor(found->key, model::kSupplyPipe);
            returns[i] = common ? found : graph.FindTwinNodeFor(found->key, model::kReturnPipe);
        }
    }
    // The node of `key` linked to `previous` (consecutive keys of a path
    // mostly are), found without a search of the whole graph.
    static ElementRecord* neighbour(const CNetworkGraph& graph, const ElementRecord* previous,
                                    const model::NodeKey& key) {
        for (LinkRef ref : model::linksOf(previous)) {
            ElementRecord* other = ref.other();
            // Equal keys are not enough: the record must also belong to this graph, as one found
            // by FindNode would.
            if (other && other->graph == &graph && other->key == key)
                return other;
        }
        return nullptr;
    }
    // The node of the other pipe, as CNetworkGraph::FindTwinNode gives it.
    ElementRecord* twin(std::size_t i) const {
        const ElementRecord* self = node[i];
        if (!self)
            return nullptr;
        if (self->key.kind == model::kSupplyPipe)
            return returns[i];
        if (self->key.kind == model::kReturnPipe)
            return supply[i];
        // A node that is on neither the supply nor the return pipe alone is its own counterpart.
        return node[i];
    }
};

// The columns of a node table that give the marks and heights.
struct NodeTableReader {
    std::unique_ptr<KeyedRows> rows;
    int pipeMark = -1;
    int groundMark = -1;
    int height = -1;
    int building = -1;

    // Class numbers index nodeTableList. For a number outside it rows stays null, and for a table
    // that cannot be read the column positions stay -1; isOpen() is false in both cases and must
    // be asked before rows is used.
    NodeTableReader(dao::Database* database, int nodeClass) {
        const auto tables = model::nodeTableList();
        if (nodeClass < 0 || nodeClass >= static_cast<int>(tables.size()))
            return;
        rows = std::make_unique<KeyedRows>(
            database, tables[nodeClass].table, "nomer",
            std::initializer_list<std::string_view>{"geodz", "h", "geod_z", "hz", "nomer_building"});
        if (!rows->isOpen())
            return;
        pipeMark = rows->column("geodz");
        // The column "h" has two meanings: in the table of plain nodes it is the ground mark, in
        // those of consumers it can be the height. Classes other than plain nodes take the ground
        // from "geod_z", or from "geodz" when that is missing, which makes ground and pipe mark
        // equal.
        groundMark = nodeClass == model::PlainNode ? rows->column("h") : rows->column("geod_z");
        if (groundMark < 0 && nodeClass != model::PlainNode)
            groundMark = rows->column("geodz");
        height = rows->column("hz");
        // The fallback to "h" is kept to the two consumer classes; for a plain node it would take
        // the ground mark for a building height.
        if (height < 0 && (nodeClass == model::RealConsumer || nodeClass == model::GeneralConsumer))
            height = rows->column("h");
        if (nodeClass == model::RealConsumer)
            building = rows->column("nomer_building");
    }
    bool isOpen() const { return rows && rows->isOpen(); }
};

struct Marks {
    double pipeMark = 0.0;
    double groundMark = 0.0;
    double height = 0.0;
    double building = 0.0;
};

// Extends a range by a value (a missing head extends nothing).
void extend(PiezoProfile& p, double value) {
    // Takes any value as it is, so callers must sort out kMissingHead first, as readHeads does.
    p.rangeMin = std::min(p.rangeMin, value);
    p.rangeMax = std::max(p.rangeMax, value);
}

// The largest positive height of the consumers linked to `node` whose class
// passes `accept`, read from each consumer's own table.
double linkedConsumerHeight(const ElementRecord* node, std::vector<std::unique_ptr<NodeTableReader>>& readers,
                            dao::Database* database, bool (*accept)(const ElementRecord&)) {
    double best = 0.0;
    for (LinkRef ref : model::linksOf(node)) {
        const ElementRecord* other = ref.other();
        // A supplyRow of 0 or below names no table row. The accept function may pass only classes
        // that nodeTableList covers, because the class indexes readers directly.
        if (!other || !accept(*other) || other->supplyRow <= 0)
            continue;
        const int nodeClass = other->nodeClass;
        // Readers are made on first need and shared with buildProfile, so the table of a class is
        // loaded once for the whole profile.
        if (!readers[nodeClass])
            readers[nodeClass] = std::make_unique<NodeTableReader>(database, nodeClass);
        NodeTableReader& reader = *readers[nodeClass];
        if (reader.isOpen() && reader.rows->find(other->supplyRow)) {
            const double h = reader.rows->number(reader.height);
            if (h > 0.0)
                best = std::max(best, h);
        }
    }
    return best;
}

// Declared ahead because buildProfile calls it before its definition further down.
void readHeads(PiezoProfile& p, dao::Database* database, std::string_view table, int regime,
               const std::vector<ElementRecord*>& supplyNodes,
               const std::vector<ElementRecord*>& returnNodes);

} // namespace

void widenRange(double& minimum, double& maximum) {
    // Rounds outwards to whole tens, the maximum always to the next ten above: 123 and 120 both
    // become 130, while a minimum of 57 becomes 50 and 60 stays 60. A second call on a rounded
    // range would raise the maximum again, from 130 to 140.
    maximum = (std::floor(maximum * 0.1) + 1.0) * 10.0;
    minimum = std::floor(minimum * 0.1) * 10.0;
}

PiezoProfile buildProfile(CNetworkGraph& graph, dao::Database* database,
                          const std::vector<model::NodeKey>& path) {
    PiezoProfile p;
    p.path = path;
    // Looks at all nodes of the graph, not just those of the path, and runs before the test for an
    // empty path so that highestTop is set in that case too.
    for (const auto& [key, node] : graph.nodes())
        p.highestTop = std::max(p.highestTop, node.geodz + node.hz);
    if (path.empty()) {
        // The minimum is above the maximum here, so the span is negative and valueY puts values on
        // the bottom edge.
        p.rangeMin = 1000000.0;
        p.rangeMax = 0.0;
        return p;
    }
    p.points.reserve(path.size());
    // Sized for the longest case, in which each step of the path has a link; cut to the number of
    // points after the walk.
    p.supply.assign(path.size(), ProfileSection{});
    p.returns.assign(path.size(), ProfileSection{});

    const PathNodes walk(graph, path.size(), [&](std::size_t i) -> const model::NodeKey& { return path[i]; });
    // The path item of each point.
    std::vector<std::size_t> items{0};
    // Grows together with p.points and is needed because a step without a link adds no point. For
    // a path A, B, C where only B and C are linked, the points are A and C and items is 0, 2.
    // Records in walk must therefore be looked up through items[i], not i.
    items.reserve(path.size());
    std::size_t prev = 0;
    {
        ProfilePoint first;
        first.key = path.front();
        p.points.push_back(first);
    }
    double returnDistance = 0.0;
    double returnVolume = 0.0;
    for (std::size_t k = 1; k < path.size(); ++k) {
        const std::size_t cur = k;
        const LinkRef supplyLink =
            CNetworkGraph::FindSectionLink(walk.supply[prev], walk.supply[cur], model::kSupplyPipe, -1);
        const LinkRef returnLink =
            CNetworkGraph::FindSectionLink(walk.returns[prev], walk.returns[cur], model::kReturnPipe, -1);
        if (supplyLink || returnLink) {
            // The section starts at the last point added so far, and its end point is pushed
            // below, so the number has to be taken before that push.
            const std::size_t section = p.points.size() - 1;
            ProfileSection& s = p.supply[section];
            ProfileSection& r = p.returns[section];
            if (supplyLink && returnLink) {
                s = sectionOf(*supplyLink.link, supplyLink.link->supplyData);
                s.totalLoss = std::fabs(s.totalLoss);
                r = sectionOf(*returnLink.link, returnLink.link->returnData);
            } else if (supplyLink) {
                // With a supply pipe alone the return section repeats its data, and with a return
                // pipe alone the supply section does the same, so neither side of a section is
                // left blank.
                s = sectionOf(*supplyLink.link, supplyLink.link->supplyData);
                s.totalLoss = std::fabs(s.totalLoss);
                r = sectionOf(*supplyLink.link, supplyLink.link->supplyData);
            } else {
                s = sectionOf(*returnLink.link, returnLink.link->returnData);
                r = s;
            }
            // Distances grow along each pipe separately. After a section with 100 m of supply and
            // 110 m of return pipe, distance is 100 and returnDistance is 110. The total follows
            // the supply pipe and uses the return length only where there is no supply link.
            p.totalLength +=
                supplyLink ? supplyLink.link->supplyData.dlina : returnLink.link->returnData.dlina;
            const PipeData& returnSource =
                returnLink ? returnLink.link->returnData : supplyLink.link->supplyData;
            returnDistance += returnSource.dlina;
            returnVolume += returnSource.a9;
            ProfilePoint point;
            point.key = path[k];
            point.distance = p.totalLength;
            point.returnDistance = returnDistance;
            point.returnVolume = returnVolume;
            p.points.push_back(point);
            items.push_back(k);
        }
        // Moves on even when the step had no link, so the next step is tested from this node and
        // not from the last point.
        prev = cur;
    }
    // One entry per point remains. The last one stays blank, because no section starts at the last
    // point.
    p.supply.resize(p.points.size());
    p.returns.resize(p.points.size());
    // Starting values for extend(): any usual mark pulls the minimum down, while a maximum
    // starting at 0 means that it ends up no lower than 0 when the values are all negative.
    p.rangeMin = 1000000.0;
    p.rangeMax = 0.0;

    // Marks and heights from the table of each node's class.
    std::vector<std::unique_ptr<NodeTableReader>> readers(model::nodeTableList().size());
    KeyedRows buildings(database, "Здание", "nomer_building", {"geodz"});
    const int buildingGround = buildings.column("geodz");
    for (std::size_t i = 0; i < p.points.size(); ++i) {
        ProfilePoint& point = p.points[i];
        ElementRecord* node = walk.node[items[i]];
        // A point whose key is not in the graph keeps hasNode false, gets no marks and leaves the
        // range alone.
        if (!node)
            continue;
        point.hasNode = true;
        point.nodeClass = node->nodeClass;
        point.groundMark = 0.0;
        point.pipeMark = 0.0;
        if (node->nodeClass >= 0 && node->nodeClass < static_cast<int>(readers.size())) {
            auto& reader = readers[node->nodeClass];
            if (!reader)
                reader = std::make_unique<NodeTableReader>(database, node->nodeClass);
            if (reader->isOpen()) {
                const bool hasSupply = node->supplyRow > 0;
                const bool hasReturn = node->returnRow > 0;
                // A node with a row for only one pipe borrows the record of the other pipe from
                // its twin, which may be null. With rows for both pipes, or for neither, the node
                // stands for both sides.
                ElementRecord* supplySide = !hasSupply && hasReturn ? walk.twin(items[i]) : node;
                ElementRecord* returnSide = hasSupply && !hasReturn ? walk.twin(items[i]) : node;
                std::optional<Marks> marks;
                auto readRow = [&](std::int32_t row) {
                    // A row that is not found leaves the marks read earlier untouched.
                    if (!reader->rows->find(row))
                        return;
                    marks = Marks{
                        reader->rows->number(reader->pipeMark), reader->rows->number(reader->groundMark),
                        reader->rows->number(reader->height), reader->rows->number(reader->building)};
                };
                if (supplySide && supplySide->supplyRow > 0) {
                    readRow(supplySide->supplyRow);
                    // The return row is read second and replaces the marks of the supply row, but
                    // only if the supply row was found. A return row with the same number as the
                    // supply row of its record is not read again.
                    if (marks && returnSide && returnSide->returnRow > 0 &&
                        returnSide->returnRow != returnSide->supplyRow)
                        readRow(returnSide->returnRow);
                }
                if (marks) {
                    point.pipeMark = marks->pipeMark;
                    point.groundMark = marks->groundMark;
                    point.buildingHeight = marks->height;
                    // The ground mark of the building replaces that of the consumer. If the
                    // building has 0 or its table lacks the column, the mark becomes 0 and the
                    // pipe mark takes its place below.
                    if (marks->building > 0.0 && buildings.find(static_cast<std::int32_t>(marks->building)))
                        point.groundMark = buildings.number(buildingGround);
                }
            }
        }
        // A mark of 0 counts as not given and is filled from the other one. With a pipe mark of
        // 120 and no ground mark both become 120; if both are 0 they stay 0.
        if (point.groundMark == 0.0)
            point.groundMark = point.pipeMark;
        if (point.pipeMark == 0.0)
            point.pipeMark = point.groundMark;
        extend(p, point.groundMark);
        extend(p, point.pipeMark + point.buildingHeight);
    }

    // Heights of the consumers standing at a point: first those of both
    // consumer classes from their own tables, then the real consumers' "h".
    for (std::size_t i = 0; i < p.points.size(); ++i) {
        ProfilePoint& point = p.points[i];
        // A height from the node's own table wins over those of linked consumers.
        if (point.buildingHeight != 0.0 || !point.hasNode)
            continue;
        point.buildingHeight =
            linkedConsumerHeight(walk.node[items[i]], readers, database, [](const ElementRecord& other) {
                return other.nodeClass == model::RealConsumer || other.nodeClass == model::GeneralConsumer;
            });
    }
    KeyedRows realConsumers(database, "Потребитель реальный", "nomer", {"h"});
    const int realHeight = realConsumers.column("h");
    for (std::size_t i = 0; i < p.points.size(); ++i) {
        ProfilePoint& point = p.points[i];
        // Handles the points still without a height, apart from consumers themselves. It reads "h"
        // directly, so a linked real consumer with "hz" 0 and "h" 12, which the pass before gave
        // nothing, now gives 12, unless its record is selected.
        if (point.buildingHeight != 0.0 || !point.hasNode || point.nodeClass == model::RealConsumer ||
            point.nodeClass == model::GeneralConsumer)
            continue;
        double best = 0.0;
        for (LinkRef ref : model::linksOf(walk.node[items[i]])) {
            const ElementRecord* other = ref.other();
            if (other && other->nodeClass == model::RealConsumer && !other->selected &&
                other->supplyRow > 0 && realConsumers.find(other->supplyRow)) {
                const double h = realConsumers.number(realHeight);
                if (h > 0.0)
                    best = std::max(best, h);
            }
        }
        point.buildingHeight = best;
    }

    std::vector<ElementRecord*> supplyNodes(p.points.size()), returnNodes(p.points.size());
    for (std::size_t i = 0; i < p.points.size(); ++i) {
        // Reuses the twins found for the walk, put into the order of the points, so no node is
        // searched for again.
        supplyNodes[i] = walk.supply[items[i]];
        returnNodes[i] = walk.returns[items[i]];
    }
    // Has to follow the marks, since a head extends the range by pipeMark plus head, and has to
    // come before the rounding.
    readHeads(p, database, "US_OUT", 1, supplyNodes, returnNodes);
    widenRange(p.rangeMin, p.rangeMax);
    return p;
}

// Finds the nodes again by the keys of the points, since the profile keeps no pointers into the
// graph. Regime 1 replaces the main heads and any other number fills the second arriving heads.
// When the table can be read the saved heads are also reset to 0, so they must be filled in after
// this call. The range can grow here and is not rounded.
void readNodeData(PiezoProfile& p, CNetworkGraph& graph, dao::Database* database, std::string_view table,
                  int regime) {
    const PathNodes nodes(graph, p.points.size(),
                          [&](std::size_t i) -> const model::NodeKey& { return p.points[i].key; });
    readHeads(p, database, table, regime, nodes.supply, nodes.returns);
}

namespace {

// The heads of `table` at the points, whose nodes on the supply and the return
// pipe are given.
void readHeads(PiezoProfile& p, dao::Database* database, std::string_view table, int regime,
               const std::vector<ElementRecord*>& supplyNodes,
               const std::vector<ElementRecord*>& returnNodes) {
    KeyedRows rows(database, table, "nomer", {"pih"});
    // A table that cannot be read leaves the heads, measured values and saved heads of the points
    // as they were.
    if (!rows.isOpen())
        return;
    const int pih = rows.column("pih");
    // Keeps a row that is not found apart from a head of 0, which is a real value.
    auto headOf = [&](std::int32_t row) -> std::optional<double> {
        if (!rows.find(row))
            return std::nullopt;
        return rows.number(pih);
    };
    const std::size_t n = p.points.size();
    // The heads of one pipe at point i: arriving and leaving.
    auto headsAt = [&](std::size_t i, const std::vector<ElementRecord*>& nodes, char32_t pipe) {
        // A point has two heads because each link keeps result rows for its own ends: the arriving
        // head comes from the link to the previous point, the leaving one from the link to the
        // next. Without a node both stay missing.
        double in = kMissingHead, out = kMissingHead;
        ElementRecord* self = nodes[i];
        const bool supply = pipe == model::kSupplyPipe;
        auto endRow = [&](ElementRecord* other) -> std::int32_t {
            const LinkRef ref = CNetworkGraph::FindSectionLink(self, other, pipe, -1);
            // Returns -1 for no link, which find() refuses, so the head stays missing.
            if (!ref)
                return -1;
            return supply ? ref.link->endHeads().rowSupply[ref.end] : ref.link->endHeads().rowReturn[ref.end];
        };
        if (self && i > 0 && nodes[i - 1])
            if (auto h = headOf(endRow(nodes[i - 1])))
                in = *h;
        if (self && i + 1 < n && nodes[i + 1])
            if (auto h = headOf(endRow(nodes[i + 1])))
                out = *h;
        // The node's own row fills only what the links left open. This gives the first point its
        // arriving head and the last point its leaving head, as they have no neighbour on that
        // side.
        if (self)
            if (auto h = headOf(supply ? self->headRowSupply : self->headRowReturn)) {
                if (in == kMissingHead)
                    in = *h;
                if (out == kMissingHead)
                    out = *h;
            }
        return std::pair{in, out};
    };
    for (std::size_t i = 0; i < n; ++i) {
        ProfilePoint& point = p.points[i];
        const auto [supplyIn, supplyOut] = headsAt(i, supplyNodes, model::kSupplyPipe);
        const auto [returnIn, returnOut] = headsAt(i, returnNodes, model::kReturnPipe);
        // Only regime 1 keeps the leaving heads; for another regime they are dropped and do not
        // extend the range either.
        if (regime == 1) {
            point.supplyHeadIn = supplyIn;
            point.supplyHeadOut = supplyOut;
            point.returnHeadIn = returnIn;
            point.returnHeadOut = returnOut;
        } else {
            point.secondSupplyHeadIn = supplyIn;
            point.secondReturnHeadIn = returnIn;
        }
        const ElementRecord* r = returnNodes[i];
        // Both measured heads are read from the record on the return pipe. Without it they are 0,
        // which profileValue treats as no value.
        point.measuredSupply = r ? r->pP_fact : 0.0;
        point.measuredReturn = r ? r->pO_fact : 0.0;
        // A saved result's heads come later, from the saved result itself.
        point.savedSupplyHead = 0.0;
        point.savedReturnHead = 0.0;
        // Heads are drawn over the pipeline: the range takes them there, so
        // that every drawn head fits.
        for (double h : {supplyIn, returnIn, regime == 1 ? supplyOut : kMissingHead,
                         regime == 1 ? returnOut : kMissingHead})
            if (h != kMissingHead)
                extend(p, point.pipeMark + h);
    }
}

} // namespace

// Heads are stored relative to the pipeline and returned as heights: a pipe mark of 120 and a head
// of 35 give 155. An index past the points or an unknown curve gives 0.
double profileValue(const PiezoProfile& p, std::size_t index, int curve, bool arriving) {
    if (index >= p.points.size())
        return 0.0;
    const ProfilePoint& point = p.points[index];
    auto head = [&](double in, double out) {
        if (arriving)
            return point.pipeMark + in;
        // The marker is returned without the pipe mark added, so a caller can still compare the
        // result with kMissingHead.
        return out == kMissingHead ? kMissingHead : point.pipeMark + out;
    };
    // For measured and saved heads 0 means no value and stays 0, instead of turning into a point
    // on the pipeline.
    auto optional = [&](double value) { return value != 0.0 ? point.pipeMark + value : 0.0; };
    switch (curve) {
    case SupplyHead:
        return head(point.supplyHeadIn, point.supplyHeadOut);
    case ReturnHead:
        return head(point.returnHeadIn, point.returnHeadOut);
    case Pipeline:
        return point.pipeMark;
    case Ground:
        return point.groundMark;
    case MeasuredSupply:
        return optional(point.measuredSupply);
    case MeasuredReturn:
        return optional(point.measuredReturn);
    case SavedSupply:
        return optional(point.savedSupplyHead);
    case SavedReturn:
        return optional(point.savedReturnHead);
    default:
        return 0.0;
    }
}

} // namespace pelta::piezo

namespace pelta::piezo {

bool selectDirection(model::CNetworkGraph& graph, const model::NodeKey& from, const model::NodeKey& to) {
    // Done before the nodes are looked up, so a call with an unknown key also drops the earlier
    // selection.
    graph.ClearMarks();
    model::ElementRecord* a = graph.FindNode(from);
    model::ElementRecord* b = graph.FindNode(to);
    if (!a || !b)
        return false;
    graph.SelectPath(a, b);
    // The path is accepted only if it starts at the first node and ends at the second. An empty
    // path or other ends count as failure, and the marks are cleared again so that no partial
    // selection remains.
    if (graph.pathRecords.empty() || !(graph.pathRecords.front().key == a->key) ||
        !(graph.pathRecords.back().key == b->key)) {
        graph.ClearMarks();
        return false;
    }
    // Set after the path has passed the test, so the picked pair is stored only together with a
    // valid path.
    graph.pickedRecords = {*a, *b};
    return true;
}

} // namespace pelta::piezo
