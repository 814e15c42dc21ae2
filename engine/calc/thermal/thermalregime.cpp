#include "engine/calc/thermal/thermalregime.h"

#include "engine/calc/characteristics/pipeheatloss.h"
#include "engine/calc/thermal/consumerregimes.h"
#include "engine/calc/thermal/heatingsystems.h"
#include "engine/calc/thermal/hotwaterheaters.h"
#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::engine {

namespace {

// Below this water velocity (m/s) a pipe section neither mixes nor loses heat.
constexpr double kStillWaterVelocity = 0.00001;
// t/h through d mm to m/s.
constexpr double kVelocityFactor = 353.86;

// The balance of one step: per node K its off-diagonal entries (column, G),
// its diagonal and right-hand side.
struct BalanceMatrix {
    std::vector<int> rowStart;
    std::vector<int> columns;
    std::vector<double> values;
    std::vector<double> diagonal;
    std::vector<double> rhs;

    void reset(int rows) {
        rowStart.assign(1, 0);
        columns.clear();
        values.clear();
        diagonal.assign(static_cast<std::size_t>(rows), 1.0);
        rhs.assign(static_cast<std::size_t>(rows), 0.0);
    }
};

// Order in which the sweeps visit the rows: every row after the rows it reads
// (the flow's order), so a network without circulation settles in one sweep.
// Rows on a circulation loop are taken in key order where the loop is entered.
std::vector<int> flowOrder(const BalanceMatrix& m, int rows) {
    std::vector<int> pending(static_cast<std::size_t>(rows), 0);
    std::vector<int> readersStart(static_cast<std::size_t>(rows) + 1, 0);
    for (int k = 0; k < rows; ++k) {
        for (int e = m.rowStart[k]; e < m.rowStart[k + 1]; ++e) {
            if (m.columns[e] != k) {
                ++pending[k];
                ++readersStart[m.columns[e] + 1];
            }
        }
    }
    for (int k = 0; k < rows; ++k)
        readersStart[k + 1] += readersStart[k];
    std::vector<int> readers(static_cast<std::size_t>(readersStart[rows]));
    std::vector<int> fill(readersStart.begin(), readersStart.end() - 1);
    for (int k = 0; k < rows; ++k) {
        for (int e = m.rowStart[k]; e < m.rowStart[k + 1]; ++e) {
            if (m.columns[e] != k)
                readers[fill[m.columns[e]]++] = k;
        }
    }
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(rows));
    std::vector<char> placed(static_cast<std::size_t>(rows), 0);
    std::vector<int> ready;
    for (int k = 0; k < rows; ++k) {
        if (pending[k] == 0)
            ready.push_back(k);
    }
    int nextUnplaced = 0;
    while (order.size() < static_cast<std::size_t>(rows)) {
        if (ready.empty()) {
            while (placed[nextUnplaced])
                ++nextUnplaced;
            ready.push_back(nextUnplaced);
            pending[nextUnplaced] = 0;
        }
        const int k = ready.back();
        ready.pop_back();
        if (placed[k])
            continue;
        placed[k] = 1;
        order.push_back(k);
        for (int r = readersStart[k]; r < readersStart[k + 1]; ++r) {
            const int reader = readers[r];
            if (!placed[reader] && --pending[reader] == 0)
                ready.push_back(reader);
        }
    }
    return order;
}

// Gauss–Seidel sweeps in `order`; true when a sweep changed no temperature by
// more than the tolerance. The rows are first laid out in the order of the
// sweeps, so a sweep reads the matrix front to back.
struct SweepRows {
    std::vector<int> start, columns;
    std::vector<double> values, scale, rhs;
};

bool solveBalance(const BalanceMatrix& m, const std::vector<int>& order, double* t, SweepRows& w) {
    const std::size_t rows = order.size();
    w.start.assign(rows + 1, 0);
    w.columns.resize(m.columns.size());
    w.values.resize(m.values.size());
    w.scale.resize(rows);
    w.rhs.resize(rows);
    std::vector<int>& start = w.start;
    std::vector<int>& columns = w.columns;
    std::vector<double>& values = w.values;
    std::vector<double>& scale = w.scale;
    std::vector<double>& rhs = w.rhs;
    std::size_t next = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const int k = order[i];
        for (int e = m.rowStart[k]; e < m.rowStart[k + 1]; ++e) {
            columns[next] = m.columns[e];
            values[next] = m.values[e];
            ++next;
        }
        start[i + 1] = static_cast<int>(next);
        scale[i] = 1.0 / m.diagonal[k];
        rhs[i] = m.rhs[k];
    }
    for (int sweep = 0; sweep < kThermalMaxSweeps; ++sweep) {
        bool moved = false;
        for (std::size_t i = 0; i < rows; ++i) {
            double s = rhs[i];
            for (int e = start[i]; e < start[i + 1]; ++e)
                s -= values[e] * t[columns[e]];
            const double value = s * scale[i];
            double& current = t[order[i]];
            if (std::fabs(value - current) > kThermalTolerance)
                moved = true;
            current = value;
        }
        if (!moved)
            return true;
    }
    return false;
}

// The consumer that owns the scheme an element lies in.
struct SchemeOwner {
    const RealConsumerRecord* real = nullptr;
    const GeneralConsumerRecord* general = nullptr;
    const DesignTempsRecord* design = nullptr;
    const ConsumerDesignFlows* flows = nullptr;
    // The heating system's design point, made at the first step that asks.
    std::optional<HeatingDesign> heating;
};

// The key of the consumer whose scheme holds the device: the owner part of
// its first end's key; for a device joined straight to the consumer's own
// supply and return nodes (a scheme whose connection nodes are the
// consumer's), those nodes' consumer key.
std::string schemeOwnerKey(const NetBranch& device) {
    std::string key = parentKeyPrefix(device.end1->Key());
    if (!key.empty() || device.end2 == nullptr)
        return key;
    // From the consumer's own node into its scheme: that consumer owns it.
    if (std::string inner = parentKeyPrefix(device.end2->Key()); !inner.empty())
        return inner == keyWithBlankPipe(device.end1->Key()) ? inner : key;
    for (const NetNode* end : {device.end1, device.end2})
        if (end->kind != kNodeRealConsumer && end->kind != kNodeGeneralConsumer)
            return key;
    if (keyWithBlankPipe(device.end1->Key()) != keyWithBlankPipe(device.end2->Key()))
        return key;
    return keyWithBlankPipe(device.end1->Key());
}

SchemeOwner findSchemeOwner(const ThermalLookups& lookups, const std::string& key) {
    SchemeOwner owner;
    owner.real = lookups.findRealConsumer(key);
    if (owner.real == nullptr)
        owner.general = lookups.findGeneralConsumer(key);
    if (owner.real != nullptr)
        owner.design = lookups.findDesignTemps(owner.real->kodtr);
    else if (owner.general != nullptr)
        owner.design = lookups.findDesignTemps(owner.general->kodtr);
    owner.flows = lookups.findConsumerFlows(key);
    return owner;
}

class FragmentBalance {
public:
    FragmentBalance(ThermalContext& context, CHeatNetwork& network, const double* flows,
                    std::vector<double>& temperatures, std::vector<double>& heatLoss,
                    const ThermalRegimeParameters& parameters, ThermalRegimeState& state)
        : context_(context), network_(network), flows_(flows), temperatures_(temperatures),
          heatLoss_(heatLoss), parameters_(parameters), state_(state) {}

    int run();

private:
    int indexOf(const NetNode& node) const { return node.headIndex - state_.offset; }
    bool inFragment(const NetNode* node) const {
        return node != nullptr && node->fragmentMark != -1 && node->headIndex >= state_.offset &&
               indexOf(*node) < state_.nodeCount;
    }
    double temperatureOf(const NetNode& node) const { return temperatures_[indexOf(node)]; }
    // Builds row `node` of the balance; with `refresh`, a row already built
    // gets only its right-hand side again (its entries depend on the flows only).
    void addRow(NetNode& node, int step, bool refresh);
    // The right-hand side of row k at a later step from the terms the first
    // step recorded: the same sums in the same order, without walking the
    // node's branches again.
    void refreshRow(int k, int step);
    // Looks up, as one batch, the consumers and scheme owners whose records
    // the rows of the step after the first read for the first time.
    void lookUpAhead();
    // The records of the consumer whose return node is row `row`'s, by its key.
    void resolveConsumer(std::size_t row, std::string_view key);
    // owners_'s slot for a device whose scheme's owner has that key.
    int addOwner(const std::string& key);
    // Heat (kcal/h) an element of a scheme takes from flow G entering at its first end.
    // `ownerSlot` keeps where owners_ holds the device's owner (-1 until found).
    double elementHeat(BranchLink link, double flow, int step, int& ownerSlot);
    // Heat (kcal/h) the consumer whose return node is given takes from flow G at supply temperature Tsup.
    double consumerHeat(const NetNode& returnNode, double flow, double supply, double designLoad);

    // One addend of a row's heat, in the order the first step added it: a
    // constant, an element's heat, or a consumer's heat at the temperature
    // of row `row`.
    struct HeatTerm {
        enum class Kind : unsigned char { Constant, Element, Consumer };
        Kind kind = Kind::Constant;
        BranchLink link;         // Element
        int row = -1;            // Consumer: the row whose temperature supplies it
        double value = 0.0;      // Constant: the heat; otherwise the flow
        double designLoad = 0.0; // Consumer
        int owner = -1;          // Element: its owner in owners_, once found
    };

    struct CachedConsumer {
        bool resolved = false;
        ConsumerRecords records;
    };

    ThermalContext& context_;
    CHeatNetwork& network_;
    const double* flows_;
    std::vector<double>& temperatures_;
    std::vector<double>& heatLoss_;
    const ThermalRegimeParameters& parameters_;
    ThermalRegimeState& state_;
    BalanceMatrix matrix_;
    std::vector<CachedConsumer> consumers_; // by row
    std::vector<SchemeOwner> owners_;       // of the devices whose heat a later step works out
    std::vector<NetNode*> resolved_;        // by row: the node that stands for it
    std::vector<NetNode*> rowNode_;         // by row: its node, null for a row without one
    std::vector<char> stepDependent_;       // by row: its right-hand side changes between steps
    // By row, for the rows whose right-hand side changes: where their terms
    // start in terms_ (-1: built again by addRow), and whether their flows sum to 0.
    std::vector<int> termStart_;
    std::vector<int> termEnd_;
    std::vector<char> noInflow_;
    std::vector<HeatTerm> terms_;
    std::vector<char> lossKnown_; // by flow index: heatLoss_ holds this regime's value
    // lookUpAhead's list: the row, the term (-1: the row's own consumer) and the key.
    struct LookUp {
        int row = -1;
        int term = -1;
        std::string key;
    };
    std::vector<LookUp> lookUps_;
    bool boundaryTemperatures_ = false;
    bool stale_ = false; // an element's outlet was undefined: the regime is not used
};

double FragmentBalance::consumerHeat(const NetNode& returnNode, double flow, double supply,
                                     double designLoad) {
    // Looked up once per regime: the steps ask for the same consumers.
    const auto row = static_cast<std::size_t>(indexOf(returnNode));
    if (!consumers_[row].resolved)
        resolveConsumer(row, keyWithBlankPipe(returnNode.Key()));
    const CachedConsumer& cached = consumers_[row];
    const auto returnTemperature =
        consumerReturnTemperature(context_, cached.records, flow, supply, parameters_.outdoorTemperature);
    if (!returnTemperature)
        return designLoad;
    return supply < *returnTemperature ? 0.0 : (supply - *returnTemperature) * flow;
}

double FragmentBalance::elementHeat(BranchLink link, double flow, int step, int& ownerSlot) {
    NetBranch& branch = *link.branch();
    const double designLoad = branch.control().target * 1e6;
    if (step == 0 || !inFragment(branch.end1))
        return designLoad;
    const double inlet = temperatureOf(*branch.end1);
    const double tn = parameters_.outdoorTemperature;
    // Looked up once per regime: every step asks for the same owners.
    if (ownerSlot < 0)
        ownerSlot = addOwner(schemeOwnerKey(branch));
    SchemeOwner& owner = owners_[static_cast<std::size_t>(ownerSlot)];
    if (owner.design == nullptr || (owner.real == nullptr && owner.general == nullptr))
        return designLoad;
    switch (branch.kind) {
    case kBranchRadiators:
    case kBranchElevator: {
        const HeatSystemRecord* system = context_.lookups.heatSystem();
        if (system == nullptr)
            return designLoad;
        if (!owner.heating)
            owner.heating = owner.real != nullptr
                                ? heatingDesignFromReal(*owner.real, *owner.design, system->t_or)
                                : heatingDesignFromGeneral(*owner.general, *owner.design, system->t_or);
        const HeatingDesign& design = *owner.heating;
        if (branch.kind == kBranchElevator) {
            const HeatingResult result =
                mixedHeatingRegime(design, inlet, tn, flow, designLoad, branch.control().lowerLimit);
            // With radiators behind it the elevator only mixes: its water leaves at
            // the temperature the radiators take it at.
            return feedsRadiators(branch) ? (inlet - result.mixedTemperature) * flow : result.heat;
        }
        if (const NetBranch* elevator = elevatorFeeding(branch);
            elevator != nullptr && inFragment(elevator->end1)) {
            // Radiators behind an elevator return the water of the mixed system
            // fed at the elevator's inlet.
            const HeatingResult result = mixedHeatingRegime(design, temperatureOf(*elevator->end1), tn, flow,
                                                            designLoad, elevator->control().lowerLimit);
            return (inlet - result.returnTemperature) * flow;
        }
        return directHeatingRegime(design, inlet, tn, flow, designLoad).heat;
    }
    case kBranchAirHeater: {
        if (owner.real == nullptr)
            return designLoad;
        const auto outlets = airHeaterRegime(context_, *owner.real, flow, designLoad, inlet, tn);
        return outlets ? (inlet - outlets->water) * flow : designLoad;
    }
    case kBranchHeatExchanger: {
        if (owner.real == nullptr) {
            // The outlet of such an exchanger is not defined; the regime is reported and not used.
            const std::string name = branchDisplayName(BranchLink(&branch, false));
            if (context_.reportOnce(name, "Страшная ошибка!! Теплообменник " + name +
                                              " в схеме обобщенного потребителя\n"))
                context_.run.setThermalSkipped();
            stale_ = true;
            return designLoad;
        }
        static const ConsumerDesignFlows noFlows;
        const FragmentField field{flows_, temperatures_.data(), state_.offset};
        const auto outlet = hotWaterHeaterStage(
            context_, branch.auxCode, context_.lookups.tubularExchangerOrientation(branch.exchangerCode()),
            *owner.real, owner.flows != nullptr ? *owner.flows : noFlows, *owner.design, flow, designLoad,
            inlet, field, network_, tn);
        return outlet ? outlet->heat : designLoad;
    }
    default:
        return designLoad;
    }
}

void FragmentBalance::lookUpAhead() {
    // One look-up after another misses the cache at the index slot, the key's
    // text and the record in turn, at every consumer of a large network.
    // Fetched for a batch of keys at a time, the misses overlap.
    constexpr std::size_t kBatch = 32;
    lookUps_.clear();
    for (std::size_t row = 0; row < rowNode_.size(); ++row) {
        if (stepDependent_[row] == 0 || termStart_[row] < 0 || noInflow_[row] != 0)
            continue;
        bool consumer = consumers_[row].resolved;
        for (int t = termStart_[row]; t < termEnd_[row]; ++t) {
            const HeatTerm& term = terms_[static_cast<std::size_t>(t)];
            if (term.kind == HeatTerm::Kind::Consumer && !consumer) {
                consumer = true;
                lookUps_.push_back({static_cast<int>(row), -1, keyWithBlankPipe(rowNode_[row]->Key())});
            } else if (term.kind == HeatTerm::Kind::Element && term.owner < 0 &&
                       inFragment(term.link.branch()->end1)) {
                lookUps_.push_back({static_cast<int>(row), t, schemeOwnerKey(*term.link.branch())});
            }
        }
    }
    for (std::size_t first = 0; first < lookUps_.size(); first += kBatch) {
        const std::size_t last = std::min(first + kBatch, lookUps_.size());
        for (std::size_t i = first; i < last; ++i)
            context_.lookups.prefetchConsumer(lookUps_[i].key, 0);
        for (std::size_t i = first; i < last; ++i)
            context_.lookups.prefetchConsumer(lookUps_[i].key, 1);
        for (std::size_t i = first; i < last; ++i) {
            const LookUp& l = lookUps_[i];
            if (l.term < 0)
                resolveConsumer(static_cast<std::size_t>(l.row), l.key);
            else
                terms_[static_cast<std::size_t>(l.term)].owner = addOwner(l.key);
        }
    }
}

void FragmentBalance::resolveConsumer(std::size_t row, std::string_view key) {
    CachedConsumer& cached = consumers_[row];
    cached.records = findConsumerRecords(context_.lookups, key);
    cached.resolved = true;
}

int FragmentBalance::addOwner(const std::string& key) {
    owners_.push_back(findSchemeOwner(context_.lookups, key));
    return static_cast<int>(owners_.size()) - 1;
}

void FragmentBalance::addRow(NetNode& node, int step, bool refresh) {
    const int k = indexOf(node);
    const auto endRow = [&](bool dependsOnStep) {
        if (!refresh) {
            matrix_.rowStart.push_back(static_cast<int>(matrix_.columns.size()));
            stepDependent_[static_cast<std::size_t>(k)] = dependsOnStep ? 1 : 0;
        }
    };
    // The first step records the heat terms of an ordinary row.
    const std::size_t firstTerm = terms_.size();
    const auto recordTerm = [&](const HeatTerm& term) {
        if (!refresh)
            terms_.push_back(term);
    };
    // Resolved once per regime: a connection node's lookup is by its key.
    NetNode*& resolved = resolved_[static_cast<std::size_t>(k)];
    if (resolved == nullptr)
        resolved = resolveConnectionNode(network_, node);
    const double tn = parameters_.outdoorTemperature;
    if (resolved->kind == kNodeHeatSource && node.pipe == U'П') {
        const std::string code = context_.lookups.sourceCodeAt(resolved->Key());
        matrix_.rhs[k] =
            context_.run.options.sourceTemperature(code, context_.lookups.supplyTemperatureAt(code, tn));
        endRow(true);
        return;
    }
    if (const double fixed = network_.temperature(*resolved); fixed != -300.0) {
        const NetNode* twin = network_.FindTwinNode(*resolved);
        if (twin != nullptr && twin->fixedHeadIndex != -1) {
            matrix_.rhs[k] = fixed;
            boundaryTemperatures_ = true;
            endRow(true);
            return;
        }
    }
    double sumG = 0.0;
    double heat = 0.0;
    int noOwnerYet = -1; // the first step does not ask for owners
    bool handled = false;
    bool dependsOnStep = false; // a heat of the row follows the temperatures
    const auto addEntry = [&](const NetNode* upstream, double flow) {
        if (!inFragment(upstream))
            return;
        if (!refresh) {
            matrix_.columns.push_back(indexOf(*upstream));
            matrix_.values.push_back(flow);
        }
        sumG += flow;
    };
    // The shared atmosphere walks only its links into this fragment.
    forEachFragmentLink(network_, node, [&](BranchLink link) {
        NetBranch& branch = *link.branch();
        if (branch.disconnected || branch.flowIndex < 0)
            return;
        const double signedFlow = flows_[branch.flowIndex] * (link.atSecondEnd() ? -1.0 : 1.0);
        if (!(signedFlow < 0.0))
            return;
        const double flow = std::fabs(flows_[branch.flowIndex]) * 1000.0;
        NetNode* upstream = link.otherEnd();
        switch (branch.kind) {
        case kBranchPipeSection: {
            // The same in every step of the regime: computed at the first.
            const auto at = static_cast<std::size_t>(branch.flowIndex);
            if (at >= lossKnown_.size())
                lossKnown_.resize(at + 1, 0);
            if (at >= heatLoss_.size())
                heatLoss_.resize(at + 1, 0.0);
            if (lossKnown_[at] == 0) {
                heatLoss_[at] = parameters_.noPipeLosses
                                    ? 0.0
                                    : sectionHeatLoss(context_.lookups, branch, parameters_.lossColumn);
                lossKnown_[at] = 1;
            }
            const double loss = heatLoss_[at];
            if (sectionWaterStill(branch, flows_[branch.flowIndex]))
                return;
            heat += loss * 1e6;
            recordTerm({HeatTerm::Kind::Constant, {}, -1, loss * 1e6, 0.0});
            addEntry(upstream, flow);
            break;
        }
        case kBranchRadiators:
        case kBranchElevator:
            handled = true;
            dependsOnStep = true;
            heat += elementHeat(link, flow, step, noOwnerYet);
            recordTerm({HeatTerm::Kind::Element, link, -1, flow, 0.0});
            addEntry(upstream, flow);
            break;
        case kBranchAirHeater:
        case kBranchHeatExchanger:
            handled = true;
            dependsOnStep = true;
            heat += elementHeat(link, flow, step, noOwnerYet);
            recordTerm({HeatTerm::Kind::Element, link, -1, flow, 0.0});
            addEntry(branch.end1, flow);
            break;
        case kBranchGeneralConsumer:
        case kBranchRealConsumer: {
            handled = true;
            dependsOnStep = true;
            const double load = network_.heatLoad(*branch.end1) * 1e6;
            if (step == 0 || !inFragment(branch.end1))
                heat += load;
            else
                heat += consumerHeat(node, flow, temperatureOf(*branch.end1), load);
            if (!inFragment(branch.end1))
                recordTerm({HeatTerm::Kind::Constant, {}, -1, load, 0.0});
            else
                recordTerm({HeatTerm::Kind::Consumer, {}, indexOf(*branch.end1), flow, load});
            addEntry(upstream, flow);
            break;
        }
        default:
            addEntry(upstream, flow);
            break;
        }
    });
    if ((node.kind == kNodeGeneralConsumer || node.kind == kNodeRealConsumer) && node.pipe == U'О' &&
        !handled) {
        dependsOnStep = true;
        const double flow = (network_.extFlow2(node) - node.extFlow) * 1000.0;
        NetNode* supplyTwin =
            flow > 0.0 ? network_.FindTwinNodeNear(node, static_cast<std::size_t>(node.orderRank)) : nullptr;
        if (inFragment(supplyTwin)) {
            const double designLoad = network_.heatLoad(node) * 1e6;
            heat += step == 0 ? designLoad : consumerHeat(node, flow, temperatureOf(*supplyTwin), designLoad);
            recordTerm({HeatTerm::Kind::Consumer, {}, indexOf(*supplyTwin), flow, designLoad});
            addEntry(supplyTwin, flow);
        }
    }
    if (sumG != 0.0) {
        matrix_.diagonal[k] = -sumG;
        matrix_.rhs[k] = heat;
    } else {
        matrix_.rhs[k] = tn;
    }
    if (!refresh && !dependsOnStep)
        terms_.resize(firstTerm); // the row is not built again
    else if (!refresh) {
        const auto row = static_cast<std::size_t>(k);
        termStart_[row] = static_cast<int>(firstTerm);
        termEnd_[row] = static_cast<int>(terms_.size());
        noInflow_[row] = sumG == 0.0 ? 1 : 0;
    }
    endRow(dependsOnStep);
}

void FragmentBalance::refreshRow(int k, int step) {
    const auto row = static_cast<std::size_t>(k);
    if (noInflow_[row] != 0) {
        matrix_.rhs[row] = parameters_.outdoorTemperature;
        return;
    }
    double heat = 0.0;
    const NetNode& node = *rowNode_[row];
    for (int t = termStart_[row]; t < termEnd_[row]; ++t) {
        HeatTerm& term = terms_[static_cast<std::size_t>(t)];
        switch (term.kind) {
        case HeatTerm::Kind::Constant:
            heat += term.value;
            break;
        case HeatTerm::Kind::Element:
            heat += elementHeat(term.link, term.value, step, term.owner);
            break;
        case HeatTerm::Kind::Consumer:
            heat += consumerHeat(node, term.value, temperatures_[static_cast<std::size_t>(term.row)],
                                 term.designLoad);
            break;
        }
    }
    matrix_.rhs[row] = heat;
}

int FragmentBalance::run() {
    RunContext& runContext = context_.run;
    state_ = ThermalRegimeState{};
    const std::vector<NetNode*>& nodes = network_.fragmentOrderedNodes();
    int offset = std::numeric_limits<int>::max();
    int highest = -1;
    for (const NetNode* node : nodes) {
        if (node->fragmentMark == -1 || node->headIndex < 0)
            continue;
        offset = std::min(offset, node->headIndex);
        highest = std::max(highest, node->headIndex);
    }
    if (highest < 0)
        return 0;
    state_.offset = offset;
    state_.nodeCount = highest - offset + 1;
    const int rows = state_.nodeCount;
    if (temperatures_.size() < static_cast<std::size_t>(rows))
        temperatures_.resize(static_cast<std::size_t>(rows), parameters_.outdoorTemperature);
    consumers_.assign(static_cast<std::size_t>(rows), CachedConsumer{});
    resolved_.assign(static_cast<std::size_t>(rows), nullptr);
    stepDependent_.assign(static_cast<std::size_t>(rows), 0);
    termStart_.assign(static_cast<std::size_t>(rows), -1);
    termEnd_.assign(static_cast<std::size_t>(rows), -1);
    noInflow_.assign(static_cast<std::size_t>(rows), 0);
    terms_.clear();
    std::vector<NetNode*>& rowNode = rowNode_;
    rowNode.assign(static_cast<std::size_t>(rows), nullptr);
    for (NetNode* node : nodes) {
        if (inFragment(node))
            rowNode[indexOf(*node)] = node;
    }
    std::vector<int> order;
    SweepRows sweepRows;
    for (int step = 0; step < parameters_.steps; ++step) {
        if (step == 0) {
            matrix_.reset(rows);
            for (int k = 0; k < rows; ++k) {
                if (rowNode[k] != nullptr) {
                    addRow(*rowNode[k], step, false);
                } else {
                    matrix_.rhs[k] = parameters_.outdoorTemperature;
                    matrix_.rowStart.push_back(static_cast<int>(matrix_.columns.size()));
                }
            }
        } else {
            if (step == 1)
                lookUpAhead();
            // The other rows are as the first step built them.
            for (int k = 0; k < rows; ++k) {
                const auto row = static_cast<std::size_t>(k);
                if (stepDependent_[row] == 0)
                    continue;
                if (termStart_[row] >= 0)
                    refreshRow(k, step);
                else
                    addRow(*rowNode[k], step, true);
            }
        }
        runContext.errorStream(text::formatC("\nStep %d", step));
        // The entries depend on the flows only, so every step has the pattern of the first.
        if (step == 0)
            order = flowOrder(matrix_, rows);
        if (!solveBalance(matrix_, order, temperatures_.data(), sweepRows))
            state_.converged = false;
        runContext.errorStream(" finished\n");
    }
    if (!state_.converged) {
        const NetNode* first = rowNode[0] != nullptr ? rowNode[0] : nodes.front();
        runContext.protocol().write(text::formatC("Тепловой расчет фрагмента %s не сошелся за %d итераций\n",
                                                  NetNode::DisplayName(*first).c_str(), kThermalMaxSweeps));
        runContext.setThermalSkipped();
        return 0;
    }
    if (stale_)
        return 0;
    if ((runContext.hasThermalError() && !boundaryTemperatures_) || runContext.isFatalError())
        return 0;
    for (double& t : temperatures_) {
        if (t < parameters_.outdoorTemperature)
            t = parameters_.outdoorTemperature;
    }
    state_.valid = true;
    return 1;
}

} // namespace

std::string parentKeyPrefix(std::string_view key) {
    if (text::charLength(key) <= kNodeKeyLength)
        return {};
    return text::cutChars(key, kNodeKeyLength);
}

NetNode* resolveConnectionNode(CHeatNetwork& network, NetNode& node) {
    if (node.kind != kNodeConnection)
        return &node;
    const std::string_view key = node.Key();
    if (text::charLength(key) <= kNodeKeyLength)
        return &node;
    const std::string own = text::midChars(key, text::charLength(key) - kNodeKeyLength);
    const NodeKeyParts ownParts = splitNodeKey(own);
    const NodeKeyParts ownerParts = splitNodeKey(text::cutChars(key, kNodeKeyLength));
    if (ownParts.kod != ownerParts.kod || ownParts.uzel != ownerParts.uzel)
        return &node;
    // A node of the same kod and uzel as the scheme's owner: close by in key order.
    NetNode* topLevel =
        network.FindNodeNear(formatNodeName(ownParts.kod, ownParts.uzel, ownParts.pipe), node);
    return topLevel != nullptr ? topLevel : &node;
}

double sectionHeatLoss(const ThermalLookups& lookups, const NetBranch& section, HeatLossColumn column) {
    const double specific = column == HeatLossColumn::DesignHeating ? section.figures().heatLoss2
                            : column == HeatLossColumn::MeanAnnual  ? section.figures().heatLoss3
                                                                    : section.figures().heatLoss1;
    return pipeHeatLoss(lookups, section, specific);
}

bool sectionWaterStill(const NetBranch& section, double flow) {
    const double diameter = section.figures().data2;
    return diameter > 0.0 && std::fabs(flow * kVelocityFactor / diameter / diameter) < kStillWaterVelocity;
}

int runThermalRegime(ThermalContext& context, CHeatNetwork& network, const double* flows,
                     std::vector<double>& temperatures, std::vector<double>& heatLoss,
                     const ThermalRegimeParameters& parameters, ThermalRegimeState& state) {
    FragmentBalance balance(context, network, flows, temperatures, heatLoss, parameters, state);
    return balance.run();
}

} // namespace pelta::engine
