/*
 * Ties the point objects of the map's fitting layers to nodes and links of the loaded networks and
 * writes the resulting keys into their records. linkArmature first has FlowBranches number the
 * links of the additional schemes and loads their building names, because the object loop looks
 * both up. An object that hits the view's own scheme takes the hit node directly; one in another
 * scheme goes through nearestNodesWithRow and, on a link, consumerOfLink. The rows of a layer are
 * collected before they are written in one call. The tables hold raw pointers, so the graphs must
 * stay loaded throughout a run.
 */
#include "operation/armaturelinking.h"

#include <algorithm>
#include <limits>

#include "dbaccess/dbfile.h"
#include "gis/map/digitalmap.h"
#include "gis/map/mapclassifier.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tablescan.h"
#include "platform/dao/variant.h"

namespace pelta::operation {

using model::CNetworkGraph;
using model::ElementRecord;
using model::LinkRef;
using model::SectionLink;

namespace {

// A node missing from the state table has not been met yet. Visiting outlasts a visit that ends at
// a ring, and that is how later visits recognise nodes that can get no number.
enum VisitState : unsigned char { Visiting = 1, Finished = 2 };

// Zero and negative row numbers both mean that the link has no supply row.
bool hasSupplyRow(const SectionLink* link) {
    return link->supplyRow > 0;
}

// The end that feeds `ref`'s node through the link, or null: the water runs
// towards the node, or the link has no flow, a supply row, and the node is end B.
ElementRecord* feedingEnd(LinkRef ref) {
    // Positive flow runs from end 0 to end 1, so the sign is turned for a node at end 1. With a
    // flow of 5 the node at end 1 gets -5 and is fed by end 0, while the node at end 0 gets 5 and
    // null. A link with zero flow and a supply row counts as running from end 0 to end 1, so its
    // two ends cannot feed each other.
    const double flow = ref.link->supplyData.flow;
    const double towards = ref.end == 0 ? flow : -flow;
    if (towards < 0 || (flow == 0 && hasSupplyRow(ref.link) && ref.end == 1))
        return ref.other();
    return nullptr;
}

} // namespace

const std::vector<std::string>& armatureLayers() {
    static const std::vector<std::string> layers{"Спускная_арматура (дренаж)",
                                                 "Спускная_арматура (воздушник)", "Запорная_арматура",
                                                 "Компенсаторы_на_трубах", "Неподвижные_опоры"};
    return layers;
}

// FlowBranches ---------------------------------------------------------------

bool FlowBranches::numberByFlow(ElementRecord* start) {
    // A completed visit leaves its nodes Finished, so a start still marked Visiting was left
    // behind by an earlier visit that met a ring.
    if (const auto found = state_.find(start); found != state_.end())
        return found->second == Visiting;
    struct Frame {
        ElementRecord* node;
        LinkRef next; // the next entry of the node's link list to look at
    };
    // The visit goes depth first against the flow, and a node is numbered only when its link list
    // is exhausted, after its feeders. Where A feeds B and B feeds C, a fresh start at C stacks C,
    // B, A and numbers A 1, B 2 and C 3.
    std::vector<Frame> stack{{start, start->links}};
    state_[start] = Visiting;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (!frame.next) {
            order_[frame.node] = orderCounter_++;
            queue_.push_back(frame.node);
            state_[frame.node] = Finished;
            stack.pop_back();
            continue;
        }
        const LinkRef ref = frame.next;
        // The entry must advance before the push below, because push_back may reallocate the stack
        // and leave `frame` dangling.
        frame.next = ref.next();
        ElementRecord* feeder = feedingEnd(ref);
        if (!feeder)
            continue;
        const auto found = state_.find(feeder);
        if (found == state_.end()) {
            state_[feeder] = Visiting;
            stack.push_back({feeder, feeder->links});
        } else if (found->second == Visiting) {
            return true; // every node on the stack stays being visited, unnumbered
        }
    }
    return false;
}

void FlowBranches::numberBranches(CNetworkGraph& graph) {
    order_.reserve(order_.size() + graph.nodes().size());
    state_.reserve(state_.size() + graph.nodes().size());
    branch_.reserve(branch_.size() + graph.linkTotal());
    for (auto& [key, node] : graph.nodes())
        numberByFlow(&node);
    // The queue starts in flow order. Each chosen end goes to the front, so a branch is followed
    // downstream to its end before the loop returns to the node it left. A pass either numbers a
    // link or removes an entry, so the loop ends, and with an empty queue for the next graph.
    while (!queue_.empty()) {
        ElementRecord* node = queue_.front();
        const int own = orderOf(node);
        bool metNumbered = false;
        SectionLink* chosen = nullptr;
        ElementRecord* chosenEnd = nullptr;
        // Starting below zero lets a link of diameter 0 be chosen; among equal diameters the first
        // in the link list wins.
        double largest = -1.0;
        for (LinkRef ref : model::linksOf(node)) {
            // Going only to higher order numbers keeps the walk downstream. An end without a
            // number has order 0 and is dropped by the same test.
            if (!hasSupplyRow(ref.link) || orderOf(ref.other()) <= own)
                continue;
            if (branchOf(ref.link) != 0) {
                metNumbered = true;
            } else if (ref.link->supplyData.diametr > largest) {
                largest = ref.link->supplyData.diametr;
                chosen = ref.link;
                chosenEnd = ref.other();
            }
        }
        // A numbered outgoing link means that a branch already left this node, so the next one
        // needs a new number. If a node's outgoing diameters are 200 and 150, both leading
        // straight to end nodes, and the counter is 1, the first pass gives 200 branch 1, the
        // second raises the counter and gives 150 branch 2, and the third raises it to 3 and drops
        // the node. Branch numbers may therefore have gaps.
        if (metNumbered)
            ++branchCounter_;
        if (chosen) {
            branch_[chosen] = branchCounter_;
            queue_.push_front(chosenEnd);
        } else {
            queue_.pop_front();
        }
    }
    // A later node overwrites an earlier one, so a branch touched by several consumers keeps the
    // last one in the order of nodes(). Nodes of level -1 cannot claim a branch.
    for (const auto& [key, node] : graph.nodes()) {
        if (node.level == -1 ||
            (node.nodeClass != model::RealConsumer && node.nodeClass != model::GeneralConsumer))
            continue;
        for (LinkRef ref : model::linksOf(&node))
            if (const int branch = branchOf(ref.link))
                consumers_[branch] = &node;
    }
}

int FlowBranches::orderOf(const ElementRecord* node) const {
    const auto found = order_.find(node);
    return found == order_.end() ? 0 : found->second;
}

int FlowBranches::branchOf(const SectionLink* link) const {
    const auto found = branch_.find(link);
    return found == branch_.end() ? 0 : found->second;
}

std::optional<model::NodeKey> FlowBranches::consumerOfLink(CNetworkGraph& graph,
                                                           const SectionLink* link) const {
    if (!link)
        return std::nullopt;
    int branch = branchOf(link);
    if (branch == 0) {
        // numberBranches passes over links without a supply row, so such a link can reach a
        // consumer only through its twin.
        const LinkRef twin = CNetworkGraph::findLink(graph.FindTwinNode(link->end[0]->key),
                                                     graph.FindTwinNode(link->end[1]->key));
        branch = twin ? branchOf(twin.link) : 0;
        if (branch == 0)
            return std::nullopt;
    }
    const auto found = consumers_.find(branch);
    if (found == consumers_.end())
        return std::nullopt;
    return found->second->key;
}

// Consumers and anchors --------------------------------------------------------

void loadConsumerBuildingNames(model::CSchemeModel& scheme, ConsumerBuildings& buildings) {
    if (!scheme.schemeDb)
        return;
    dbaccess::CDbFile child(scheme.schemeDb);
    model::TableScan scan(child);
    if (!scan.Open(model::selectBySubnet("Потребитель реальный", nullptr)))
        return;
    const int kod = scan.Column("kod");
    const int uzel = scan.Column("uzel");
    const int name = scan.Column("name_building");
    for (; !scan.AtEnd(); scan.Next())
        buildings[model::makeNodeKey(scan.Text(kod), scan.Text(uzel), model::kCommonPipe)] = scan.Text(name);
}

std::string buildingNameOfNode(const ConsumerBuildings& buildings, const model::NodeKey& key) {
    const auto found = buildings.find(key);
    // The loader builds its keys with kCommonPipe, so a consumer of another kind gets an empty
    // name even if the map's ordering were to match the two keys.
    return found != buildings.end() && found->first.kind == key.kind ? found->second : std::string();
}

std::unordered_map<const ElementRecord*, ElementRecord*> nearestNodesWithRow(CNetworkGraph& graph) {
    // Level by level from every node with a row at once: a node's answer is
    // the first in key order among the answers of its neighbours one level
    // nearer, which is the first among the nearest nodes with a row.
    std::unordered_map<const ElementRecord*, int> rank; // key order
    std::vector<ElementRecord*> byRank;
    rank.reserve(graph.nodes().size());
    for (auto& [key, node] : graph.nodes()) {
        // The rank is both the position in key order and the index into byRank, so the smaller of
        // two ranks is the earlier key and an answer turns back into a node by indexing.
        rank[&node] = static_cast<int>(byRank.size());
        byRank.push_back(&node);
    }
    std::unordered_map<const ElementRecord*, int> anchor; // rank of the answer
    anchor.reserve(byRank.size());
    std::vector<ElementRecord*> level;
    for (ElementRecord* node : byRank)
        if (node->fixedHeadRow != -1) {
            anchor[node] = rank[node];
            level.push_back(node);
        }
    while (!level.empty()) {
        std::vector<ElementRecord*> next;
        // Offers wait here until the whole level has been read. A node beside neighbours with
        // answers 7 and 3 ends with 3 in whichever order they come; written straight into
        // `anchor`, the first offer would make the node look settled and the second would be
        // ignored.
        std::unordered_map<const ElementRecord*, int> reached;
        for (ElementRecord* node : level)
            for (LinkRef ref : model::linksOf(node)) {
                ElementRecord* other = ref.other();
                if (anchor.contains(other))
                    continue;
                const auto [it, fresh] = reached.emplace(other, anchor[node]);
                if (fresh)
                    next.push_back(other);
                else
                    it->second = std::min(it->second, anchor[node]);
            }
        for (ElementRecord* node : next)
            anchor[node] = reached[node];
        level = std::move(next);
    }
    // A node that no anchor reaches gets no entry, so callers must use find and treat a miss as no
    // anchor.
    std::unordered_map<const ElementRecord*, ElementRecord*> result;
    result.reserve(anchor.size());
    for (const auto& [node, answer] : anchor)
        result[node] = byRank[answer];
    return result;
}

// The run ------------------------------------------------------------------------

std::string ArmatureReport::message() const {
    if (!applies)
        return error;
    std::string text = "Обработка закончена";
    // The object and written counts are shown even for a layer that failed; the other two appear
    // only when they are not zero.
    for (const ArmatureLayerOutcome& layer : layers) {
        text += "\n" + layer.layer + ": объектов " + std::to_string(layer.objects) + ", записано " +
                std::to_string(layer.written);
        if (layer.notPlaced)
            text += ", не на сети " + std::to_string(layer.notPlaced);
        if (layer.notFound)
            text += ", нет записи " + std::to_string(layer.notFound);
        if (!layer.error.empty())
            text += ", не записан: " + layer.error;
    }
    for (const std::string& name : missingLayers)
        text += "\nНет точечного слоя \"" + name + "\"";
    return text;
}

namespace {

void putKey(std::vector<std::pair<std::string, dao::Variant>>& values, const char* kod, const char* uzel,
            const model::NodeKey& key) {
    values.emplace_back(kod, dao::Variant(key.kod));
    values.emplace_back(uzel, dao::Variant(key.uzel));
}

} // namespace

ArmatureReport linkArmature(const ArmatureSource& source) {
    ArmatureReport report;
    gismap::CDigitalMap* map = source.map;
    const gismap::CMapClassifier* classifier = map ? map->classifier() : nullptr;
    if (!classifier) {
        report.error = "Цифровая карта не загружена";
        return report;
    }
    // hitAt is called later without another test, so it is required here, while progress may be
    // empty.
    if (!source.model || !source.model->graph || !source.hitAt) {
        report.error = "Сеть схемы не загружена";
        return report;
    }
    report.applies = true;

    FlowBranches branches;
    ConsumerBuildings buildings;
    for (model::CSchemeModel* scheme : source.additionalSchemes) {
        if (!scheme || !scheme->graph)
            continue;
        branches.numberBranches(*scheme->graph);
        loadConsumerBuildingNames(*scheme, buildings);
    }
    // Anchors of each additional graph, found when a fitting first needs them.
    std::unordered_map<const CNetworkGraph*, std::unordered_map<const ElementRecord*, ElementRecord*>>
        anchors;

    const std::vector<std::string>& wanted = armatureLayers();
    std::vector<std::string> taken;
    for (const auto& layer : classifier->layers()) {
        if (layer->kind != gismap::KindPoint && layer->kind != gismap::KindOrientedPoint)
            continue;
        if (std::find(wanted.begin(), wanted.end(), layer->name) == wanted.end() ||
            std::find(taken.begin(), taken.end(), layer->name) != taken.end())
            continue;
        // The name is recorded before the layer is opened, so a layer that fails to open is
        // reported with its error and not as missing too. A second layer of the same name is
        // passed over.
        taken.push_back(layer->name);
        ArmatureLayerOutcome outcome;
        outcome.layer = layer->name;
        if (!map->OpenLayer(layer->name)) {
            outcome.error = map->lastError();
            report.layers.push_back(outcome);
            continue;
        }
        const int count = map->GetObjectCount();
        outcome.objects = count;
        std::vector<gismap::CDigitalMap::ObjectFields> rows;
        for (int i = 1; i <= count; ++i) {
            // The product is widened because i * 100 overflows a 32-bit int beyond about 21
            // million objects. The division drops the fraction: object 1 of 3 reports 33.
            if (source.progress)
                source.progress(layer->name, static_cast<int>(static_cast<long long>(i) * 100 / count));
            dbaccess::MapShape shape;
            if (!map->GetObjectShape(i, shape) || shape.points.empty()) {
                ++outcome.notPlaced;
                continue;
            }
            const dbaccess::MapPoint at = shape.points.front();
            const ArmatureHit hit = source.hitAt(at.x, at.y);
            ElementRecord* node = hit.node;
            // A link takes precedence over the nearest node: the fitting then belongs to the
            // link's end 0, whichever node was hit.
            if (hit.link)
                node = hit.link.link->end[0];
            if (!node || !node->graph) {
                ++outcome.notPlaced;
                continue;
            }
            gismap::CDigitalMap::ObjectFields row;
            // The map's calls count objects from 1, the objects array from 0.
            row.objectId = map->currentLayer()->objects[i - 1].objectId;
            if (hit.link) {
                putKey(row.values, "kod1", "uzel1", hit.link.link->end[0]->key);
                putKey(row.values, "kod2", "uzel2", hit.link.link->end[1]->key);
            }
            if (node->graph->owner() == source.model) {
                putKey(row.values, "kod_UT", "uzel_UT", node->key);
            } else {
                auto found = anchors.find(node->graph);
                // The search covers a whole graph, so its result is kept for the remaining objects
                // and layers.
                if (found == anchors.end())
                    found = anchors.emplace(node->graph, nearestNodesWithRow(*node->graph)).first;
                const auto anchor = found->second.find(node);
                // Without an anchor the whole row is dropped, including any end keys already put
                // into it.
                if (anchor == found->second.end()) {
                    ++outcome.notPlaced;
                    continue;
                }
                // A fitting that hit only a node has no branch to look up, so its row goes without
                // the consumer and building columns.
                if (hit.link)
                    if (const std::optional<model::NodeKey> consumer =
                            branches.consumerOfLink(*node->graph, hit.link.link)) {
                        putKey(row.values, "kod_PT", "uzel_PT", *consumer);
                        row.values.emplace_back("name_building",
                                                dao::Variant(buildingNameOfNode(buildings, *consumer)));
                    }
                putKey(row.values, "kod_UT", "uzel_UT", anchor->second->key);
            }
            rows.push_back(std::move(row));
        }
        std::vector<std::int32_t> missing;
        const long written = map->UpdateObjectFields(layer->name, rows, &missing);
        // A negative count signals failure; `written` then stays 0 while the object counts remain.
        if (written < 0) {
            outcome.error = map->lastError();
        } else {
            outcome.written = written;
            outcome.notFound = static_cast<int>(missing.size());
        }
        report.layers.push_back(outcome);
    }
    // A wanted name that exists only as a layer of another kind is listed here too, since `taken`
    // holds point layers only.
    for (const std::string& name : wanted)
        if (std::find(taken.begin(), taken.end(), name) == taken.end())
            report.missingLayers.push_back(name);
    return report;
}

} // namespace pelta::operation
