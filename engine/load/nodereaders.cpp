// Readers of the one-node element tables: three-way valves, plain nodes,
// connection nodes, make-up nodes and draw-off devices.

#include "engine/driver/enginerecordset.h"
#include "engine/input/nodebalance.h"
#include "engine/load/loadstate.h"
#include "engine/load/rowreader.h"

#include <map>

namespace pelta::engine {

namespace {

// A row of a one-node table as its reader and node adder use it.
struct NodeRow {
    // The defaults in this record are what a row keeps for a column its reader does not list, so
    // one record serves all five tables.
    int nomer = -1;
    std::string kod, uzel, pr, kod_p, uzel_p, pr_p;
    double geodz = 0.0, h = 0.0;
    // The make-up reader asks for all four flows, while the draw-off reader adds only r_v.
    double r_p = 0.0, r_v = 0.0, r_z = 0.0, r_r = 0.0; // make-up and draw-off flows (t/h)
};

using NodeReader = RowReader<NodeRow>;
using Column = NodeReader::Column;

// The shared owner and name columns come first and the table's own follow. The order is free,
// because each column carries its member and is bound by name.
std::vector<Column> withColumns(std::vector<Column> more) {
    std::vector<Column> columns = ownedNodeColumns<NodeRow>();
    columns.insert(columns.end(), more.begin(), more.end());
    return columns;
}

// The rows of a one-node table, in table order; empty when it does not open
// or lacks its node column (reported).
std::vector<NodeRow> readNodeRows(LoadState& load, const NodeReader& reader) {
    std::vector<NodeRow> rows = readTableRows(load, reader, kOwnedNodeUzelColumn);
    // Every key the placing passes build contains a pipe mark, so both marks go through pipeText
    // here, before any key is formed or compared.
    for (NodeRow& row : rows) {
        row.pr = pipeText(row.pr);
        row.pr_p = pipeText(row.pr_p);
    }
    return rows;
}

// Selects the ground step in addNode and the extra steps in placeNodes. Connection has no ground
// step, so such a node gets its elevation from its consumer or owner.
enum class NodeTable { ThreeWayValve, Plain, Connection };

// A node already under the key is reused and its kind and record number are overwritten. That lets
// a second pass over the same rows update nodes instead of doubling them.
NetNode& addNode(LoadState& load, NodeTable table, int kind, const std::string& key, const NodeRow& row) {
    NetNode& node = load.network.FindOrAddNode(key);
    node.kind = kind;
    node.recordNumber = row.nomer;
    if (table == NodeTable::Plain)
        plainNodeGround(&node, row);
    else if (table == NodeTable::ThreeWayValve)
        valveNodeGround(&node, row);
    return node;
}

// One pass of a node reader over its rows; with `ownedOnly`, over the rows
// of an element's scheme only.
void placeNodes(LoadState& load, NodeTable table, int kind, const std::string& tableName,
                const std::vector<NodeRow>& rows, bool ownedOnly = false) {
    ConsumerParentTest consumerParent(load);
    std::map<std::string, int> placed; // a network node's key → its row
    for (const NodeRow& row : rows) {
        // An empty uzel_p marks a row that belongs to no element's scheme.
        if (row.uzel_p.empty()) {
            if (ownedOnly)
                continue;
            // The first row with a given name wins. If rows 5 and 9 share kod, uzel and pr, row 5
            // is placed, and row 9 is reported with 5 as the earlier record and places nothing.
            const auto [first, inserted] =
                placed.try_emplace(formatNodeName(row.kod, row.uzel, row.pr), row.nomer);
            if (!inserted) {
                load.run.console() << "Таблица " << tableName << ", запись nomer " << row.nomer << ": узел "
                                   << bracketNodeName(row.kod, row.uzel) << " уже задан записью nomer "
                                   << first->second << ", фрагмент не рассчитывается\n";
                // The keys are refused although the first row's nodes stay in the network, since
                // it is this list that keeps their fragment from being computed.
                onEachPipe({}, row.kod, row.uzel, row.pr,
                           [&](const std::string& key) { load.result.refusedNodeKeys.push_back(key); });
                continue;
            }
            onEachPipe({}, row.kod, row.uzel, row.pr,
                       [&](const std::string& key) { addNode(load, table, kind, key, row); });
            continue;
        }
        const std::string parent = formatNodeName(row.kod_p, row.uzel_p, row.pr_p);
        // The parent's prefix keeps equal node names in different schemes apart. Rows with a
        // parent skip the duplicate test above, so a repeated one overwrites the earlier node's
        // kind and record number.
        const std::string key =
            parentElementKey(row.kod_p, row.uzel_p, row.pr_p) + formatNodeName(row.kod, row.uzel, row.pr);
        if (consumerParent.isGeneral(parent))
            continue;
        if (consumerParent.isReal(parent)) {
            if (!load.admitsConsumerSchemeNode(consumerParent, parent, tableName, row.kod, row.uzel, row.pr))
                continue;
            NetNode& node = addNode(load, table, kind, key, row);
            // The consumer's ground level replaces whatever addNode took from the row.
            if (const RealConsumerFacts* consumer = consumerParent.consumer(parent))
                node.elevation = consumer->geodz;
            continue;
        }
        // This counts once per row, so the connection table must get a single pass, unlike the
        // plain nodes.
        if (table == NodeTable::Connection) {
            load.registry.countNodePipe(parent);
            load.connectionOwners.insert(parent);
        }
        NetNode& node = addNode(load, table, kind, key, row);
        // The owner is looked up by its П node whatever pr_p says, and is never created here. If
        // it is not in the network yet, the node keeps the level addNode gave it and gets no valve
        // link.
        const NetNode* owner = load.network.FindNode(formatNodeName(row.kod_p, row.uzel_p, U'П'));
        if (owner == nullptr)
            continue;
        node.elevation = owner->elevation;
        if (table == NodeTable::Plain && row.uzel == "НС" && load.services.lookups().hasThreeWayValve(parent))
            load.services.setThreeWayValveNode(parent, &node);
    }
}

// Make-up nodes (34) and draw-off devices (35).
void placeFlowNodes(LoadState& load, int kind, const std::string& tableName,
                    const std::vector<NodeRow>& rows) {
    ConsumerParentTest consumerParent(load);
    for (const NodeRow& row : rows) {
        const std::string parent = formatNodeName(row.kod_p, row.uzel_p, row.pr_p);
        if (consumerParent.isGeneral(parent))
            continue;
        if (consumerParent.isReal(parent)) {
            // Under any of these conditions a row in a real consumer's scheme adds no branch to
            // the atmosphere.
            if (load.registry.consumerMarkOfParent(parent) != 0 || !load.regime() ||
                load.fixedResistances() || load.options.dhwShareCode == 2)
                continue;
            // A blank pipe mark is only reported here; the pipe test further down is what drops
            // the row.
            if (isBlankPipe(row.pr))
                load.reportBlankPipe(tableName, row.kod + " " + row.uzel + " " + row.pr);
            CHeatNetwork* graph = consumerParent.structureGraph(parent);
            if (graph == nullptr || LoadState::isConnectionNode(*graph, row.uzel, row.pr))
                continue;
            if (load.options.dhwLoadMode == kDhwNotCounted)
                continue;
            const std::string key = parent + formatNodeName(row.kod, row.uzel, row.pr);
            // The scheme node must already be placed, because a flow row never creates one inside
            // a real consumer. Its elevation also enters the resistance below.
            NetNode* node = load.network.FindNode(key);
            if (node == nullptr)
                continue;
            NetNode& atmosphere = load.atmosphere();
            const RealConsumerFacts* consumer = consumerParent.consumer(parent);
            if (consumer == nullptr)
                continue;
            const char32_t pipe = firstCharOf(row.pr);
            // The row's pipe must have a flow of its own: П needs G_gvop, О needs G_gvoo, and
            // another mark adds nothing. With neither flow negative, this also keeps the divisor
            // below above zero.
            if (!((pipe == U'П' && consumer->G_gvop > 0.0) || (pipe == U'О' && consumer->G_gvoo > 0.0)))
                continue;
            NetBranch* branch = load.network.AddBranch(key, atmosphere.Key(), false);
            if (branch == nullptr)
                continue;
            branch->kind = kind;
            const double flow = consumer->G_gvop + consumer->G_gvoo;
            // Head over flow squared, using the sum of both pipes' flows even though the branch
            // leaves one pipe. With a12 = 10, elevation 20 and flows 2 and 3, it is 30 / 25 = 1.2.
            double resistance = (consumer->a12 + node->elevation) / (flow * flow);
            // Dividing by the square of gvs_max equals scaling the flow by it: with gvs_max = 2,
            // 1.2 becomes 0.3, the same as 30 / 10².
            if (load.options.dhwShareCode == 1)
                resistance /= consumer->gvs_max * consumer->gvs_max;
            branch->resistance = resistance;
            continue;
        }
        // A parent key of nothing but spaces means no owner, and the node then goes by its plain
        // name.
        const std::string prefix = text::trimRight(parent).empty() ? std::string() : parent;
        auto add = [&](const std::string& key) {
            NetNode& node = load.network.FindOrAddNode(key);
            node.kind = kind;
            node.recordNumber = row.nomer;
            if (kind == kNodeMakeup)
                makeupNodeBalance(load.network, &node, row);
            else
                drawOffNodeBalance(load.network, &node, row);
        };
        onEachPipe(prefix, row.kod, row.uzel, row.pr, add);
    }
}

} // namespace

void LoadState::loadThreeWayValves() {
    static const NodeReader reader("Клапан трехходовой", withColumns({{"geodz", &NodeRow::geodz}}));
    placeNodes(*this, NodeTable::ThreeWayValve, kNodeThreeWayValve, reader.tableName(),
               readNodeRows(*this, reader));
}

void LoadState::loadPlainNodes() {
    static const NodeReader reader("Узел", withColumns({{"h", &NodeRow::h}, {"geodz", &NodeRow::geodz}}));
    const std::vector<NodeRow> rows = readNodeRows(*this, reader);
    // Twice: the second pass gives a node whose parent comes later in the
    // table its parent's ground level and its three-way-valve link. A row
    // of no scheme reads nothing another row sets, so it is placed once.
    placeNodes(*this, NodeTable::Plain, kNodePlain, reader.tableName(), rows);
    // Each pass starts with an empty list of placed names, so without ownedOnly a duplicate row
    // would be reported and refused twice.
    placeNodes(*this, NodeTable::Plain, kNodePlain, reader.tableName(), rows, true);
}

void LoadState::loadConnectionNodes() {
    static const NodeReader reader("Узел присоединения", ownedNodeColumns<NodeRow>());
    placeNodes(*this, NodeTable::Connection, kNodeConnection, reader.tableName(),
               readNodeRows(*this, reader));
}

void LoadState::loadMakeupNodes() {
    static const NodeReader reader("Узел подпитки", withColumns({{"r_p", &NodeRow::r_p},
                                                                 {"r_v", &NodeRow::r_v},
                                                                 {"r_z", &NodeRow::r_z},
                                                                 {"r_r", &NodeRow::r_r}}));
    // The kind passed here also chooses the balance function applied to nodes outside consumer
    // schemes.
    placeFlowNodes(*this, kNodeMakeup, reader.tableName(), readNodeRows(*this, reader));
}

void LoadState::loadDrawOffDevices() {
    static const NodeReader reader("Водоразборный прибор", withColumns({{"r_v", &NodeRow::r_v}}));
    placeFlowNodes(*this, kNodeDrawOff, reader.tableName(), readNodeRows(*this, reader));
}

} // namespace pelta::engine
