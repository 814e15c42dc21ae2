#pragma once
// The node searches of the scheme view over its shown graph: the nodes a
// chooser lists (switched-off consumers, nodes with an inner scheme, objects
// with measured parameters or a telemetry tag, unfinished converted nodes,
// nodes with ground mark 0), the marks of negative head differences, and the
// travel time of the water along the chosen direction.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/nodekey.h"

namespace pelta::dao {
class Database;
}
namespace pelta::model {
class CNetworkGraph;
struct ElementRecord;
} // namespace pelta::model

namespace pelta::app {

// A chooser line of a node: kod left-aligned in 5 characters, a blank, uzel.
std::string nodeChoiceItem(const model::NodeKey& key);
// kod and uzel read back from a chooser line: the first 5 characters and the
// text from the seventh character on, both cut of trailing blanks.
std::pair<std::string, std::string> nodeKeyOfChoiceItem(const std::string& item);

// Consumers (node classes 1 and 2) whose row is switched off, in key order.
std::vector<model::ElementRecord*> switchedOffConsumers(model::CNetworkGraph& graph);
// Nodes with an inner scheme that are not consumers.
std::vector<model::ElementRecord*> innerSchemeNodes(model::CNetworkGraph& graph);
// Nodes with a row in "Объекты с измеряемыми параметрами".
std::vector<model::ElementRecord*> measuredObjectNodes(model::CNetworkGraph& graph);
// Drawn nodes (x or y not 0) with a telemetry tag.
std::vector<model::ElementRecord*> opcTaggedNodes(model::CNetworkGraph& graph);
// Drawn nodes (x and y not 0) with a link to a node not yet placed (0, 0).
std::vector<model::ElementRecord*> unfinishedNodes(model::CNetworkGraph& graph);

// The node (kod, uzel) as a common node, then on the supply pipe, then on the return pipe.
model::ElementRecord* findNodeOfAnyKind(model::CNetworkGraph& graph, const std::string& kod,
                                        const std::string& uzel);

// Selects every node whose supply head is below its return head (both not 0)
// and its links; earlier marks stay. The number of nodes marked.
int markNegativeHeadDifferences(model::CNetworkGraph& graph);

// The chooser lines of the nodes with ground mark 0 of the scheme shown (the
// inner scheme of `shown`, or the network): "Узел" rows with kod in 5 and
// uzel in 25 characters, then the two consumer tables as nodeChoiceItem. A
// table that cannot be read adds nothing.
std::vector<std::string> groundZeroItems(dao::Database& database, const model::ElementRecord* shown);

// The travel time of the water along a route of nodes, per pipe, in hours;
// infinite when the water changes direction along the route.
struct FlowTimes {
    double supply = 0.0;
    double back = 0.0;
};
// None for a route of fewer than two nodes. Missing links leave the time as it was.
std::optional<FlowTimes> routeFlowTimes(model::CNetworkGraph& graph,
                                        const std::vector<model::NodeKey>& route);
// "%d часов %d минут %d секунд" of |hours| (whole seconds rounded once, then
// split), or "Нет движения воды по выбранному маршруту" beyond 1e70.
std::string travelTimeText(double hours);
// The message of both times.
std::string flowTimeMessage(const FlowTimes& times);

} // namespace pelta::app
