/*
 * Searches the nodes of the shown graph, marks nodes with reversed heads, and adds up the travel
 * time of water along a route. The node lists come from nodesWhere with a different test each, and
 * they point into the graph itself. The ground mark lines are read from the database instead, as
 * text that nodeKeyOfChoiceItem can split into kod and uzel again for a lookup by
 * findNodeOfAnyKind. routeFlowTimes yields signed hours per pipe, with infinity for water that
 * turns, and the two text functions drop the sign and put infinity into words.
 */
#include "app/shell/schemesearches.h"

#include <cmath>
#include <limits>

#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::app {

namespace {

// Hours above this count as no movement; the infinity set by routeFlowTimes lies above it.
constexpr double kNoMovement = 1.0e70;

bool isConsumer(const model::ElementRecord& node) {
    return node.nodeClass == 1 || node.nodeClass == 2;
}

// Collects the nodes that pass the test, in the order of graph.nodes(). The pointers refer to the
// nodes held by the graph, so they must not be used after their node is removed or the graph is
// gone.
template <typename Test>
std::vector<model::ElementRecord*> nodesWhere(model::CNetworkGraph& graph, Test test) {
    std::vector<model::ElementRecord*> found;
    for (auto& [key, node] : graph.nodes())
        if (test(node))
            found.push_back(&node);
    return found;
}

std::string trimmed(std::string_view text) {
    return std::string(text::trimRight(text));
}

// The rows of `table` of the scheme shown with ground mark 0, as chooser lines.
void addGroundZeroRows(dao::Database& database, const std::string& table, const model::ElementRecord* shown,
                       bool wideName, std::vector<std::string>& items) {
    // The handler sits inside this function, so a failure in one table does not keep
    // groundZeroItems from reading the next. Lines added before the failure stay.
    try {
        dao::SqlText query("SELECT * FROM ");
        query.table(table);
        // Rows of an inner scheme name its node as owner. Rows of the network have no owner, which
        // may be stored as NULL or as empty text, so both forms are matched.
        if (shown)
            query.sql(" WHERE ")
                .field("kod_p")
                .sql(" = ")
                .value(shown->key.kod)
                .sql(" AND ")
                .field("uzel_p")
                .sql(" = ")
                .value(shown->key.uzel);
        else
            query.sql(" WHERE (")
                .field("kod_p")
                .sql(" IS NULL AND ")
                .field("uzel_p")
                .sql(" IS NULL OR ")
                .field("kod_p")
                .sql(" = '' AND ")
                .field("uzel_p")
                .sql(" = '')");
        // The parentheses around the ownerless case matter here: AND binds tighter than OR, so
        // without them this condition would apply to the empty-text form alone.
        query.sql(" AND ").field("geodz").sql(" = 0");
        dao::Recordset rows(database);
        rows.open(query, dao::RecordsetType::Snapshot);
        for (; !rows.isEOF(); rows.moveNext()) {
            const std::string kod = rows.value("kod").toText();
            const std::string uzel = rows.value("uzel").toText();
            items.push_back(wideName ? text::padChars(kod, 5) + " " + text::padChars(uzel, 25)
                                     : nodeChoiceItem(model::makeNodeKey(kod, uzel, model::kCommonPipe)));
        }
    } catch (const dao::DaoException&) {
        // A table or column the file lacks lists nothing.
    }
}

} // namespace

std::string nodeChoiceItem(const model::NodeKey& key) {
    return text::padChars(key.kod, 5) + " " + key.uzel;
}

// For kod "12" and uzel "A7" the line is "12", three blanks of padding, the separating blank and
// "A7". The first five characters trim to "12" and the text after the sixth is "A7". Trimming also
// removes the padding of the wide lines.
std::pair<std::string, std::string> nodeKeyOfChoiceItem(const std::string& item) {
    return {trimmed(text::cutChars(item, 5)), trimmed(text::midChars(item, 6))};
}

std::vector<model::ElementRecord*> switchedOffConsumers(model::CNetworkGraph& graph) {
    return nodesWhere(graph, [](const model::ElementRecord& n) { return isConsumer(n) && n.switchedOff; });
}

std::vector<model::ElementRecord*> innerSchemeNodes(model::CNetworkGraph& graph) {
    return nodesWhere(graph,
                      [](const model::ElementRecord& n) { return n.hasInnerScheme && !isConsumer(n); });
}

std::vector<model::ElementRecord*> measuredObjectNodes(model::CNetworkGraph& graph) {
    return nodesWhere(graph, [](const model::ElementRecord& n) { return n.measuredRow >= 0; });
}

std::vector<model::ElementRecord*> opcTaggedNodes(model::CNetworkGraph& graph) {
    return nodesWhere(graph, [](const model::ElementRecord& n) {
        return (n.position.x != 0.0 || n.position.y != 0.0) && !n.opc.empty();
    });
}

std::vector<model::ElementRecord*> unfinishedNodes(model::CNetworkGraph& graph) {
    return nodesWhere(graph, [](const model::ElementRecord& n) {
        if (n.position.x == 0.0 || n.position.y == 0.0)
            return false;
        // One unplaced neighbour is enough. A neighbour with only one coordinate at 0 counts as
        // placed, and a link without another end is passed over.
        for (model::LinkRef ref : model::linksOf(&n)) {
            const model::ElementRecord* other = ref.other();
            if (other && other->position.x == 0.0 && other->position.y == 0.0)
                return true;
        }
        return false;
    });
}

model::ElementRecord* findNodeOfAnyKind(model::CNetworkGraph& graph, const std::string& kod,
                                        const std::string& uzel) {
    for (const char32_t kind : {model::kCommonPipe, model::kSupplyPipe, model::kReturnPipe})
        if (model::ElementRecord* node = graph.FindNode(model::makeNodeKey(kod, uzel, kind)))
            return node;
    return nullptr;
}

int markNegativeHeadDifferences(model::CNetworkGraph& graph) {
    int marked = 0;
    for (auto& [key, node] : graph.nodes()) {
        // A head of 0 is treated as no value. Supply 35 with return 40 is marked, while equal
        // heads are not.
        if (node.headSupply == 0.0 || node.headReturn == 0.0 || !(node.headSupply < node.headReturn))
            continue;
        node.selected = 1;
        // A link between two marked nodes is simply set twice; the count goes by nodes.
        for (model::LinkRef ref : model::linksOf(&node))
            ref.link->selected = 1;
        ++marked;
    }
    return marked;
}

std::vector<std::string> groundZeroItems(dao::Database& database, const model::ElementRecord* shown) {
    std::vector<std::string> items;
    addGroundZeroRows(database, "Узел", shown, true, items);
    addGroundZeroRows(database, "Потребитель реальный", shown, false, items);
    addGroundZeroRows(database, "Потребитель обобщенный", shown, false, items);
    return items;
}

std::optional<FlowTimes> routeFlowTimes(model::CNetworkGraph& graph,
                                        const std::vector<model::NodeKey>& route) {
    if (route.size() < 2)
        return std::nullopt;
    constexpr double infinite = std::numeric_limits<double>::infinity();
    FlowTimes times;
    // Each step joins two neighbouring route nodes, and both pipes are summed independently, so
    // one may turn infinite while the other keeps a usable time.
    for (std::size_t i = 1; i < route.size(); ++i) {
        for (const char32_t pipe : {model::kSupplyPipe, model::kReturnPipe}) {
            const model::ElementRecord* a = graph.FindTwinNodeFor(route[i - 1], pipe);
            const model::ElementRecord* b = graph.FindTwinNodeFor(route[i], pipe);
            const model::LinkRef ref = model::CNetworkGraph::FindSectionLink(a, b, pipe, -1);
            if (!ref)
                continue;
            // The sign turns values taken along the link into values along the route: d * flow is
            // positive when water runs the way the route goes.
            const double d = ref.end == 0 ? 1.0 : -1.0;
            const bool supply = pipe == model::kSupplyPipe;
            const model::PipeData& data = supply ? ref.link->supplyData : ref.link->returnData;
            double& time = supply ? times.supply : times.back;
            // Once the water has turned on this pipe, no later section can bring the time back.
            if (std::isinf(time))
                continue;
            // The water turns along the route: it does not run the whole way.
            // The time carries the sign of the flow along the route on both
            // pipes, so the same test serves the supply and the return.
            if (d * data.flow * time < 0.0)
                time = infinite;
            else // a11 is read as the row has it: its sign follows the flow, taken from A to B
                time += d * std::copysign(std::fabs(data.a11), data.flow);
        }
    }
    return times;
}

std::string travelTimeText(double hours) {
    const double magnitude = std::fabs(hours);
    // The negated comparison also sends NaN to this message.
    if (!(magnitude <= kNoMovement))
        return "Нет движения воды по выбранному маршруту";
    // The whole seconds are rounded once and then split.
    const double seconds = std::round(magnitude * 3600.0);
    const double whole = std::floor(seconds / 3600.0);
    const double rest = seconds - whole * 3600.0;
    return text::formatC("%.0f часов %.0f минут %.0f секунд", whole, std::floor(rest / 60.0),
                         rest - std::floor(rest / 60.0) * 60.0);
}

std::string flowTimeMessage(const FlowTimes& times) {
    return "Время прохождения потока\nПодающий теплопровод : " + travelTimeText(times.supply) +
           "\nОбратный теплопровод : " + travelTimeText(times.back);
}

} // namespace pelta::app
