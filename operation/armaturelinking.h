#pragma once
// The pipe fittings of the geobase tied to the network shown in the scheme
// view: each fitting's record gets the section it sits on, the node it belongs
// to and, in the additional schemes, the consumer its branch serves with that
// consumer's building. The branches follow the computed supply flow from the
// sources along the largest diameter.
//
// Every number of a run (flow order, visit state, branch) lives in the run's
// own tables, so a second run on the same loaded network gives what the first
// gave, and the visit keeps its own stack, so a chain of any length runs.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/elementrecord.h"
#include "model/nodekey.h"

namespace pelta::gismap {
class CDigitalMap;
}
namespace pelta::model {
class CNetworkGraph;
class CSchemeModel;
struct SectionLink;
} // namespace pelta::model

namespace pelta::operation {

// The five fitting layers, in no particular order (names compared exactly).
const std::vector<std::string>& armatureLayers();

// Flow order and branches of the graphs of one run. The order and branch
// counters go on from one graph to the next, so branch numbers never repeat
// within a run.
class FlowBranches {
public:
    // Numbers the nodes of `graph` along the supply flow (a node after every
    // node feeding it), gives its links branch numbers and records each
    // branch's consumer.
    void numberBranches(model::CNetworkGraph& graph);
    // The flow-order number of a node; 0 when none (unvisited, or on or below
    // a closed flow ring).
    int orderOf(const model::ElementRecord* node) const;
    // The branch number of a link; 0 when none.
    int branchOf(const model::SectionLink* link) const;
    // The consumer of the link's branch (for a link without one, of the link
    // joining the twins of its ends); none when there is no such consumer.
    std::optional<model::NodeKey> consumerOfLink(model::CNetworkGraph& graph,
                                                 const model::SectionLink* link) const;
    // Branch number → the consumer node recorded for it.
    const std::map<int, const model::ElementRecord*>& branchConsumers() const { return consumers_; }

private:
    // The flow-order visit from `start`: true when it met a node still being visited.
    bool numberByFlow(model::ElementRecord* start);

    std::unordered_map<const model::ElementRecord*, int> order_;
    std::unordered_map<const model::ElementRecord*, unsigned char> state_; // 1 being visited, 2 finished
    std::unordered_map<const model::SectionLink*, int> branch_;
    std::map<int, const model::ElementRecord*> consumers_;
    std::deque<model::ElementRecord*> queue_;
    int orderCounter_ = 1;
    int branchCounter_ = 1;
};

// Consumer key (kod, uzel, blank kind) → "name_building" of the real
// consumers of the scheme's own network; a later row of a key replaces an
// earlier one.
using ConsumerBuildings = std::map<model::NodeKey, std::string, model::NodeKeyLess>;
void loadConsumerBuildingNames(model::CSchemeModel& scheme, ConsumerBuildings& buildings);
// The stored name when the table holds exactly that key (kind included), else empty.
std::string buildingNameOfNode(const ConsumerBuildings& buildings, const model::NodeKey& key);

// For every node of a graph: the node itself when it has a fixed-head row,
// else the node with the fewest hops from it that has one (the first in key
// order among equally near ones); null when none is reachable. Found by one
// breadth-first pass over the whole graph that leaves the graph's marks alone.
std::unordered_map<const model::ElementRecord*, model::ElementRecord*>
nearestNodesWithRow(model::CNetworkGraph& graph);

// What the view's hit test found at a point: the nearest node and a link
// (reported from its end A), either possibly absent.
struct ArmatureHit {
    model::ElementRecord* node = nullptr;
    model::LinkRef link;
};

struct ArmatureSource {
    gismap::CDigitalMap* map = nullptr;
    model::CSchemeModel* model = nullptr;                // the view's own scheme
    std::vector<model::CSchemeModel*> additionalSchemes; // in the view's order
    // The hit test at a point (scheme units), 8 pixels at the view's scale.
    std::function<ArmatureHit(double x, double y)> hitAt;
    // Per layer: the percent of its objects looked at.
    std::function<void(const std::string& layer, int percent)> progress;
};

struct ArmatureLayerOutcome {
    std::string layer;
    int objects = 0;
    long written = 0;  // records updated
    int notPlaced = 0; // shape unread, nothing near it, or no node to tie it to
    int notFound = 0;  // no record of that id
    std::string error; // why nothing of the layer was written
};

struct ArmatureReport {
    bool applies = false;                     // a map with a classifier and a scheme to work on
    std::string error;                        // why not, when not
    std::vector<ArmatureLayerOutcome> layers; // the fitting layers met, in classifier order
    std::vector<std::string> missingLayers;   // fitting layers the map does not have
    // "Обработка закончена", a line per layer and per missing layer; or the error.
    std::string message() const;
};

// Ties the fittings of every fitting layer of the map (point or oriented
// point) to the network; each layer's writes are one transaction on the map's
// database, setting only the columns its table has.
ArmatureReport linkArmature(const ArmatureSource& source);

} // namespace pelta::operation
