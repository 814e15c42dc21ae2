#include "engine/calc/hydraulics/hydraulicsolver.h"

#include "engine/run/engineexit.h"
#include "platform/text/numtext.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

namespace pelta::engine {

namespace {

constexpr double kDiagonalFloor = 1e-6;
constexpr double kControlValveScale = 100000.0;

// Lists of nodes and branches are walked in an order unrelated to where the
// records lie, so each record is a cache miss: fetch a few ahead.
constexpr std::size_t kAhead = 8;

inline void prefetch(const void* p) {
    __builtin_prefetch(p);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

HydraulicSolver::HydraulicSolver(CHeatNetwork& network, NetNode* atmosphere)
    : network_(network), atmosphere_(atmosphere) {}

void HydraulicSolver::beginNumbering() {
    branchUnknownCount_ = 0;
    nodeUnknownCount_ = 0;
    fixedHeadCount_ = 0;
    atmosphereLinked_ = false;
    fragmentNodes_.clear();
    nodeRank_.clear();
    flowBranches_.clear();
    rowCount_ = 0;
    coefficientsRead_ = false;
    // Every numbering gets its own stamp, so flow indices left on branches by
    // other fragments (or other solvers) are told apart.
    static int lastStamp = 0;
    numberingStamp_ = ++lastStamp;
}

int HydraulicSolver::numberUnknowns() {
    beginNumbering();
    // The fragment's nodes from the network's flat list in key order.
    const std::vector<NetNode*>& nodes = network_.orderedNodes();
    // Room for the whole network, so the lists grow without copying.
    fragmentNodes_.reserve(nodes.size());
    nodeRank_.reserve(nodes.size());
    for (std::size_t rank = 0; rank < nodes.size(); ++rank) {
        if (rank + 2 * kAhead < nodes.size())
            prefetch(&nodes[rank + 2 * kAhead]->fragmentMark);
        NetNode* node = nodes[rank];
        if (node->fragmentMark == -1)
            continue;
        fragmentNodes_.push_back(node);
        nodeRank_.push_back(static_cast<int>(rank));
    }
    return numberFragmentNodes();
}

int HydraulicSolver::numberUnknowns(const std::vector<NetNode*>& marked) {
    beginNumbering();
    // The marked nodes put in key order by their places in the network's
    // list: a bit per place, read in order, which costs less than sorting
    // the places of a large fragment and little for a small one.
    const std::vector<NetNode*>& nodes = network_.orderedNodes();
    std::vector<std::uint64_t> placed((nodes.size() + 63) / 64, 0);
    for (const NetNode* node : marked)
        if (node->fragmentMark != -1) {
            const auto rank = static_cast<std::size_t>(node->orderRank);
            placed[rank / 64] |= std::uint64_t{1} << (rank % 64);
        }
    nodeRank_.reserve(marked.size());
    fragmentNodes_.reserve(marked.size());
    for (std::size_t word = 0; word < placed.size(); ++word)
        for (std::uint64_t bits = placed[word]; bits != 0; bits &= bits - 1) {
            const std::size_t rank = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            nodeRank_.push_back(static_cast<int>(rank));
            fragmentNodes_.push_back(nodes[rank]);
        }
    return numberFragmentNodes();
}

int HydraulicSolver::numberFragmentNodes() {
    // Until the flows are counted, headIndex holds the node's place in the fragment.
    int atmospherePlace = -1;
    for (std::size_t j = 0; j < fragmentNodes_.size(); ++j) {
        NetNode* node = fragmentNodes_[j];
        if (node->fragmentMark != -2 && node->fixedHeadIndex != -1)
            ++fixedHeadCount_;
        if (node == atmosphere_)
            atmospherePlace = static_cast<int>(j);
        node->headIndex = static_cast<int>(j);
    }

    // One walk over the incident lists numbers the flows, notes whether the
    // fragment reaches the atmosphere, and keeps for every flow the running
    // count of links at its visit, which the start vector needs.
    // Flows: branches walked from their first end. A branch whose other end
    // lies outside the fragment (possible only at the shared atmosphere node)
    // gets no unknown here: it has no head to refer to in this fragment.
    // The links of each node's balance row are noted on the way too: both
    // ends in the fragment and not switched off (such a branch is numbered
    // from its first end, before or after this visit; one numbered after is
    // settled when the walk is done). So are each flow's kind and the places
    // of its two ends, which is all the pattern needs of the records.
    const std::size_t fragmentSize = fragmentNodes_.size();
    flowVisit_.clear();
    flowSupplyEnd_.clear();
    branchKind_.clear();
    branchHead1_.clear();
    branchHead2_.clear();
    balanceStart_.assign(1, 0);
    balanceTerm_.clear();
    extraFlowIndex_.assign(fragmentSize, -1);
    headRowNode_.clear();
    balanceStart_.reserve(fragmentSize + 1);
    std::vector<std::pair<int, const NetBranch*>> laterFlows; // (balance entry, branch)
    int c = 0;
    int visit = 0;
    for (std::size_t j = 0; j < fragmentSize; ++j) {
        NetNode* node = fragmentNodes_[j];
        // Three steps ahead: the node, its first branch, that branch's other end.
        if (j + 2 * kAhead < fragmentSize)
            prefetch(fragmentNodes_[j + 2 * kAhead]);
        if (j + kAhead < fragmentSize && fragmentNodes_[j + kAhead]->incident)
            prefetch(fragmentNodes_[j + kAhead]->incident.branch());
        if (j + kAhead / 2 < fragmentSize) {
            const BranchLink first = fragmentNodes_[j + kAhead / 2]->incident;
            if (first) {
                prefetch(first.otherEnd());
                if (first.next())
                    prefetch(first.next().branch());
            }
        }
        // `at`: the links walked before this one, counted over whole lists.
        const auto visitLink = [&](BranchLink l, int at) {
            NetBranch* branch = l.branch();
            NetNode* other = l.otherEnd();
            if (other == atmosphere_ && atmosphere_ != nullptr)
                atmosphereLinked_ = true;
            if (branch->disconnected || other->fragmentMark == -1)
                return;
            if (l.atSecondEnd()) {
                if (hasFlowUnknown(branch)) {
                    balanceTerm_.push_back(~branch->flowIndex);
                } else {
                    laterFlows.emplace_back(static_cast<int>(balanceTerm_.size()), branch);
                    balanceTerm_.push_back(0);
                }
                return;
            }
            balanceTerm_.push_back(c);
            branch->flowIndex = c++;
            branch->numberingStamp = numberingStamp_;
            flowBranches_.push_back(branch);
            flowVisit_.push_back(at);
            flowSupplyEnd_.push_back(node->pipe == U'П' ? 1 : 0);
            branchKind_.push_back(branch->kind);
            branchHead1_.push_back(static_cast<int>(j));
            branchHead2_.push_back(other->headIndex);
            ++branchUnknownCount_;
        };
        if (const FragmentHubLinks* hub = network_.fragmentLinksOf(*node)) {
            // The shared node: only its links into this fragment, counted at
            // their places in its whole list.
            for (std::size_t i = 0; i < hub->links.size(); ++i)
                visitLink(hub->links[i], visit + hub->places[i]);
            visit += hub->listLength;
        } else {
            for (BranchLink l = node->incident; l; l = l.next(), ++visit)
                visitLink(l, visit);
        }
        balanceStart_.push_back(static_cast<int>(balanceTerm_.size()));
        if (node->fixedHeadIndex != -1)
            extraFlowIndex_[j] = 0; // numbered below, once the count is known
    }
    for (const auto& [entry, branch] : laterFlows)
        balanceTerm_[entry] = ~branch->flowIndex;
    linkVisits_ = visit;
    if (atmosphereLinked_) {
        ++fixedHeadCount_;
        if (atmospherePlace >= 0)
            extraFlowIndex_[atmospherePlace] = 0;
    }
    for (int& head : branchHead1_)
        head += c;
    for (int& head : branchHead2_)
        head += c;
    for (NetNode* node : fragmentNodes_) {
        node->headIndex = c++;
        ++nodeUnknownCount_;
    }
    // Extra flows after the heads, in node order.
    int extra = c;
    for (std::size_t j = 0; j < fragmentSize; ++j) {
        if (extraFlowIndex_[j] < 0)
            continue;
        extraFlowIndex_[j] = extra++;
        headRowNode_.push_back(static_cast<int>(j));
    }
    resetDetachedConsumerNodes();
    return 0;
}

NetNode* HydraulicSolver::findTwinNode(const NetNode& node) const {
    const int place = node.headIndex - branchUnknownCount_;
    if (node.headIndex >= 0 && place >= 0 && place < static_cast<int>(fragmentNodes_.size()) &&
        fragmentNodes_[static_cast<std::size_t>(place)] == &node)
        return network_.FindTwinNodeNear(
            node, static_cast<std::size_t>(nodeRank_[static_cast<std::size_t>(place)]));
    return network_.FindTwinNode(node);
}

int HydraulicSolver::resetDetachedConsumerNodes() {
    for (std::size_t j = 0; j < fragmentNodes_.size(); ++j) {
        NetNode& node = *fragmentNodes_[j];
        if (node.kind != kNodeGeneralConsumer && node.kind != kNodeRealConsumer)
            continue;
        const NetNode* twin = network_.FindTwinNodeNear(node, nodeRank_[j]);
        if (twin != nullptr && twin->fragmentMark == -1)
            node.extFlow = 0.0;
    }
    return 0;
}

void HydraulicSolver::sizeSystem() {
    coefficientsRead_ = false;
    const int n = unknownCount();
    residual_.assign(n, 0.0);
    buildPattern();
}

template <class Put> void HydraulicSolver::forEachPatternValue(Put put) const {
    const int branches = branchUnknownCount_;
    const auto scaleOf = [this](int k) {
        return branchKind_[k] == kBranchControlValve ? kControlValveScale : 1.0;
    };
    int e = 0;
    // Branch rows: the head entries are constants (±1, or ±100000 for a
    // control valve); the flow entry is set by every assembly. A branch's
    // first end sees its flow with +1 in its balance row, the second with -1.
    for (int k = 0; k < branches; ++k) {
        const double scale = scaleOf(k);
        put(e++, scale, false, 1.0);
        put(e++, -scale, false, -1.0);
        if (scale == 1.0)
            put(e++, 0.0, true, 0.0);
    }
    const int nodes = static_cast<int>(fragmentNodes_.size());
    for (int j = 0; j < nodes; ++j) {
        for (int t = balanceStart_[j]; t < balanceStart_[j + 1]; ++t) {
            const int term = balanceTerm_[t];
            if (term >= 0)
                put(e++, 1.0, false, scaleOf(term));
            else
                put(e++, -1.0, false, -scaleOf(~term));
        }
        if (extraFlowIndex_[j] >= 0)
            put(e++, 1.0, false, 1.0);
    }
    for (std::size_t h = 0; h < headRowNode_.size(); ++h)
        put(e++, 1.0, false, 1.0);
}

void HydraulicSolver::writePattern(std::vector<int>& rowStart, std::vector<int>& columns) const {
    const int branches = branchUnknownCount_;
    const int nodes = static_cast<int>(fragmentNodes_.size());
    rowStart.resize(static_cast<std::size_t>(rowCount_) + 1);
    columns.resize(patternEntries_);
    int e = 0;
    int row = 0;
    rowStart[0] = 0;
    // Branch rows: H1, H2 and, except for a control valve, G. A pump row
    // always keeps its G entry: with b = c = 0 its value is 0, which the
    // diagonal floor treats exactly like a missing diagonal.
    for (int k = 0; k < branches; ++k) {
        columns[e++] = branchHead1_[k];
        columns[e++] = branchHead2_[k];
        if (branchKind_[k] != kBranchControlValve)
            columns[e++] = k;
        rowStart[++row] = e;
    }
    // Balance rows, then head rows.
    const int* term = balanceTerm_.data();
    for (int j = 0; j < nodes; ++j) {
        for (int t = balanceStart_[j]; t < balanceStart_[j + 1]; ++t)
            columns[e++] = term[t] >= 0 ? term[t] : ~term[t];
        if (extraFlowIndex_[j] >= 0)
            columns[e++] = extraFlowIndex_[j];
        rowStart[++row] = e;
    }
    for (int index : headRowIndex_) {
        columns[e++] = index;
        rowStart[++row] = e;
    }
}

void HydraulicSolver::buildPattern() {
    const int n = unknownCount();
    const int branches = branchUnknownCount_;
    const int nodes = static_cast<int>(fragmentNodes_.size());
    const int heads = static_cast<int>(headRowNode_.size());
    JacobianMatrix& jac = jacobian_;
    jac.rows = n;
    jac.columns = n;
    jac.capacity = 5 * (branchUnknownCount_ + nodeUnknownCount_);

    // Rows and entries counted first, so the pattern is written once in place.
    patternEntries_ = static_cast<int>(balanceTerm_.size()) + 2 * heads;
    for (int k = 0; k < branches; ++k)
        patternEntries_ += branchKind_[k] == kBranchControlValve ? 2 : 3;
    rowCount_ = branches + nodes + heads;
    headRowIndex_.resize(heads);
    headRowValue_.resize(heads);
    for (int h = 0; h < heads; ++h)
        headRowIndex_[h] = fragmentNodes_[headRowNode_[h]]->headIndex;
    writePattern(jac.rowStart, jac.columnIndex);
    patternInMatrix_ = true;
    std::vector<double>().swap(jac.values); // made when asked for (jacobian())
    branchS_.resize(branches);
    nodeExtFlow_.resize(nodes);

    // The order and the symbolic factorisation serve every Newton step of the
    // fragment. A pattern that does not fit n is refused by the assembly.
    orderedValid_ = false;
    const int extraEnd = n - fixedHeadCount_ + heads;
    const int entries = patternEntries_;
    if (rowCount_ == n && extraEnd <= n) {
        const auto start = std::chrono::steady_clock::now();
        // Every value by slot as a code: the constants of the pattern (±1,
        // ±100000) by their place in a small table, the flow entries as the
        // next of the flow values, 0 where the factor has fill. The analysis
        // of a symmetric pattern places the codes of both sides of each pair
        // itself, without the map of every entry's slot.
        patternConstants_.clear();
        // ±1 are by far the most frequent: their codes are looked up once.
        const std::uint8_t plusOne = constantCode(1.0);
        const std::uint8_t minusOne = constantCode(-1.0);
        const auto codesOf = [this, plusOne, minusOne](std::uint8_t* entryCodes, std::uint8_t* mirrorCodes) {
            const auto codeOf = [this, plusOne, minusOne](double v) {
                return v == 1.0 ? plusOne : (v == -1.0 ? minusOne : constantCode(v));
            };
            forEachPatternValue([=](int entry, double v, bool flowEntry, double mirror) {
                entryCodes[entry] = flowEntry ? SparseLu::kVariableValue : codeOf(v);
                if (mirrorCodes != nullptr)
                    mirrorCodes[entry] = flowEntry ? SparseLu::kVariableValue : codeOf(mirror);
            });
        };
        SparseLu::SlotCodeRequest request;
        request.codesOf = codesOf;
        request.fill = constantCode(0.0);
        if (lu_.analyse(n, jac.rowStart.data(), jac.columnIndex.data(), SparseLu::Ordering::MinimumDegree,
                        &request)) {
            slotCode_ = lu_.takeSlotCodes();
            // Any other pattern places them by the entry map. (A pattern that
            // repeated an entry would add values up: it would factor the
            // compressed rows.)
            if (slotCode_.empty() && !lu_.repeatsEntries()) {
                std::vector<std::uint8_t> entryCodes(static_cast<std::size_t>(entries));
                codesOf(entryCodes.data(), nullptr);
                slotCode_ = lu_.slotCodes(entryCodes.data(), request.fill);
            }
            // The pattern has served the analysis: the numbering lists can
            // write it again when it is asked for. The values go straight
            // into the pivot order.
            std::vector<int>().swap(jac.rowStart);
            std::vector<int>().swap(jac.columnIndex);
            patternInMatrix_ = false;
            if (!lu_.repeatsEntries()) {
                // The flow entries lie on the diagonal (row and column k), so
                // their slots come in pivot order.
                std::vector<std::uint8_t> hasFlowEntry(n, 0);
                for (int k = 0; k < branches; ++k)
                    hasFlowEntry[k] = branchKind_[k] != kBranchControlValve;
                flowPosition_.assign(branches, -1);
                int flowEntries = 0;
                for (const int index : lu_.pivotOrder())
                    if (hasFlowEntry[index])
                        flowPosition_[index] = flowEntries++;
                flowValues_.assign(flowEntries, 0.0);
                // Without control valves (whose rows are scaled) the constants
                // mirror each other: the factors are one-sided.
                lu_.adoptSymmetricCodes(slotCode_.data());
                // The codes serve every factorisation; the entry map comes back
                // only when the compressed rows are asked for.
                lu_.releaseEntryMap();
                orderedValid_ = true;
            }
        }
        statistics_.analysisSeconds += secondsSince(start);
        ++statistics_.analyses;
    }
    if (!orderedValid_) {
        if (!patternInMatrix_) {
            writePattern(jac.rowStart, jac.columnIndex);
            patternInMatrix_ = true;
        }
        jac.values.resize(entries);
        double* values = jac.values.data();
        forEachPatternValue([values](int entry, double v, bool, double) { values[entry] = v; });
    }
    // With the copy, the compressed rows' values are made from it on request.
    matrixStale_ = orderedValid_;
}

std::uint8_t HydraulicSolver::constantCode(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (std::size_t c = 0; c < patternConstants_.size(); ++c)
        if (std::bit_cast<std::uint64_t>(patternConstants_[c]) == bits)
            return static_cast<std::uint8_t>(c);
    patternConstants_.push_back(v);
    return static_cast<std::uint8_t>(patternConstants_.size() - 1);
}

void HydraulicSolver::initialGuess(int n, double* x) const {
    if (n <= 0)
        return;
    const double dn = n;
    for (int i = 0; i < n; ++i)
        x[i] = 100.0 + i / dn;
    x[n - 1] = 0.0;

    // Flows: c is the number of links walked before the flow's own link (all
    // links of the fragment's nodes in node-map and list order).
    for (std::size_t k = 0; k < flowVisit_.size(); ++k) {
        const int kind = branchKind_[k];
        const int c = flowVisit_[k];
        double& g = x[k];
        g = 0.0;
        if (kind != kBranchPipeSection)
            g = flowSupplyEnd_[k] ? c / dn + 100.0 : c / dn - 100.0;
        if (kind == kBranchGeneralConsumer || kind == kBranchRealConsumer)
            g = c / dn + 20.0;
    }
    const int c = linkVisits_;
    // Heads: the counter runs on over the whole node map, fragment or not.
    for (std::size_t j = 0; j < fragmentNodes_.size(); ++j) {
        const NetNode& node = *fragmentNodes_[j];
        x[node.headIndex] = (c + nodeRank_[j]) / dn + node.elevation;
        if (node.fixedHeadIndex != -1)
            x[node.headIndex] = network_.fixedHead(node);
    }
}

void HydraulicSolver::refreshCoefficients() {
    coefficientsRead_ = true;
    const int branches = branchUnknownCount_;
    branchLimits_.clear();
    limitsBefore_.clear();
    for (int k = 0; k < branches; ++k) {
        if (k % kLimitBlock == 0)
            limitsBefore_.push_back(static_cast<int>(branchLimits_.size()));
        if (k + 2 * kAhead < static_cast<std::size_t>(branches))
            prefetch(flowBranches_[k + 2 * kAhead]);
        const NetBranch* b = flowBranches_[k];
        branchKind_[k] = b->kind;
        branchS_[k] = b->resistance;
        if (b->kind == kBranchControlValve || b->kind == kBranchPumpUnit)
            branchLimits_.emplace_back(b->control().lowerLimit, b->control().upperLimit);
    }
    for (std::size_t j = 0; j < fragmentNodes_.size(); ++j) {
        if (j + 2 * kAhead < fragmentNodes_.size())
            prefetch(&fragmentNodes_[j + 2 * kAhead]->extFlow);
        nodeExtFlow_[j] = fragmentNodes_[j]->extFlow;
    }
    for (std::size_t h = 0; h < headRowNode_.size(); ++h)
        headRowValue_[h] = network_.fixedHead(*fragmentNodes_[headRowNode_[h]]);
}

void HydraulicSolver::assembleHydraulicSystem(int n, const double* x, double* r) {
    if (rowCount_ != n) {
        throw EngineExit{-1, text::formatC("\nошибка n = %d i = %d", n, rowCount_)};
    }
    refreshCoefficients();
    assembleFromCoefficients(n, x, r, true);
}

JacobianMatrix& HydraulicSolver::jacobian() {
    syncMatrixValues();
    return jacobian_;
}

void HydraulicSolver::syncMatrixValues() {
    if (!patternInMatrix_) {
        writePattern(jacobian_.rowStart, jacobian_.columnIndex);
        patternInMatrix_ = true;
    }
    if (!matrixStale_)
        return;
    lu_.restoreEntryMap(rowCount_, jacobian_.rowStart.data(), jacobian_.columnIndex.data());
    std::vector<double> ordered(slotCode_.size());
    std::size_t next = 0;
    for (std::size_t slot = 0; slot < slotCode_.size(); ++slot)
        ordered[slot] = slotCode_[slot] == SparseLu::kVariableValue ? flowValues_[next++]
                                                                    : patternConstants_[slotCode_[slot]];
    // One value per entry of the pattern (the slots also count the fill).
    jacobian_.values.resize(static_cast<std::size_t>(jacobian_.entryCount()));
    lu_.unorderValues(ordered.data(), jacobian_.values.data());
    matrixStale_ = false;
}

int HydraulicSolver::assemblyParts() const {
    if (workers_ == nullptr)
        return 1;
    // Small systems stay on one thread.
    return std::clamp(branchUnknownCount_ / smallestPart_, 1, 4 * workers_->threads());
}

void HydraulicSolver::assembleBranchRows(int begin, int end, const double* x, double* r, double* sum) {
    // The flow entries go into the pivot-ordered copy when there is one,
    // otherwise into the compressed rows.
    const bool toCopy = orderedValid_;
    const int* rowStart = toCopy ? nullptr : jacobian_.rowStart.data();
    double* values = toCopy ? nullptr : jacobian_.values.data();
    double* flowValues = toCopy ? flowValues_.data() : nullptr;
    const int* flowPosition = flowPosition_.data();
    const std::pair<double, double>* limits = branchLimits_.data();
    if (begin >= end)
        return;
    std::size_t nextLimits = static_cast<std::size_t>(limitsBefore_[begin / kLimitBlock]);
    for (int k = begin; k < end; ++k) {
        const double h1 = x[branchHead1_[k]];
        const double h2 = x[branchHead2_[k]];
        const double g = x[k];
        const double sg = hydraulicSign(g);
        double f;
        double head = 1.0;
        double slopeEntry = 0.0;
        switch (branchKind_[k]) {
        case kBranchControlValve: {
            const double drop = limits[nextLimits++].first;
            f = kControlValveScale * (h1 - h2 - sg * drop);
            head = kControlValveScale;
            break;
        }
        case kBranchPumpUnit: {
            const auto [b, c] = limits[nextLimits++];
            f = (h1 - h2) + branchS_[k] + b * g + c * (g * g);
            slopeEntry = b + 2.0 * c * g;
            break;
        }
        default: {
            const double s = branchS_[k];
            f = (h1 - h2) - s * sg * (g * g);
            const double slope = (branchKind_[k] == kBranchPipeSection && s * (g * g) < 0.001) ? 0.0 : s;
            slopeEntry = -2.0 * slope * sg * g;
            break;
        }
        }
        // A control-valve row has no flow entry.
        if (toCopy) {
            if (flowPosition[k] >= 0)
                flowValues[flowPosition[k]] = slopeEntry;
        } else {
            double* v = values + rowStart[k];
            v[0] = head;
            v[1] = -head;
            if (rowStart[k + 1] - rowStart[k] == 3)
                v[2] = slopeEntry;
        }
        r[k] = -f;
        if (sum != nullptr)
            *sum += std::fabs(r[k]);
    }
}

void HydraulicSolver::assembleNodeRows(int begin, int end, const double* x, double* r, double* sum) const {
    const int* term = balanceTerm_.data();
    for (int j = begin; j < end; ++j) {
        double f = nodeExtFlow_[j];
        // sign·x with sign ±1 is exact, so adding or subtracting x is the same
        // sum; f - x is f + (-x) to the bit. The signs follow no pattern: the
        // term's sign bit flips that of x instead of a branch.
        for (int e = balanceStart_[j]; e < balanceStart_[j + 1]; ++e) {
            const int t = term[e];
            const int minus = t >> 31; // -1 for ~flow, 0 for flow
            const std::uint64_t bits = std::bit_cast<std::uint64_t>(x[t ^ minus]) ^
                                       (static_cast<std::uint64_t>(minus) << 63);
            f += std::bit_cast<double>(bits);
        }
        if (extraFlowIndex_[j] >= 0)
            f += x[extraFlowIndex_[j]];
        r[branchUnknownCount_ + j] = -f;
        if (sum != nullptr)
            *sum += std::fabs(r[branchUnknownCount_ + j]);
    }
}

double HydraulicSolver::assembleFromCoefficients(int n, const double* x, double* r, bool /*matrixToo*/) {
    if (rowCount_ != n) {
        throw EngineExit{-1, text::formatC("\nошибка n = %d i = %d", n, rowCount_)};
    }
    const auto start = std::chrono::steady_clock::now();
    const int branches = branchUnknownCount_;
    const int nodes = static_cast<int>(nodeExtFlow_.size());
    const int parts = assemblyParts();
    // The sum of |r| in row order: on one thread as the rows are made.
    double sum = 0.0;
    if (parts == 1) {
        assembleBranchRows(0, branches, x, r, &sum);
        assembleNodeRows(0, nodes, x, r, &sum);
    } else {
        // Branch ranges on whole blocks, then node ranges: every row is
        // written by one part alone.
        const int blocks = (branches + kLimitBlock - 1) / kLimitBlock;
        workers_->run(2 * parts, [&](int part) {
            if (part < parts) {
                const int begin = std::min(branches, blocks * part / parts * kLimitBlock);
                const int end = std::min(branches, blocks * (part + 1) / parts * kLimitBlock);
                assembleBranchRows(begin, end, x, r, nullptr);
            } else {
                const int p = part - parts;
                assembleNodeRows(static_cast<int>(static_cast<long>(nodes) * p / parts),
                                 static_cast<int>(static_cast<long>(nodes) * (p + 1) / parts), x, r, nullptr);
            }
        });
        for (int i = 0; i < branches + nodes; ++i)
            sum += std::fabs(r[i]);
    }
    if (orderedValid_)
        matrixStale_ = true;
    int row = branches + nodes;
    for (std::size_t h = 0; h < headRowIndex_.size(); ++h) {
        r[row] = -(x[headRowIndex_[h]] - headRowValue_[h]);
        sum += std::fabs(r[row]);
        ++row;
    }
    statistics_.assemblySeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return sum;
}

int HydraulicSolver::solveHydraulicStep(int n, const double* r, double* dx, double /*tolerance*/) {
    syncMatrixValues();
    const JacobianMatrix& jac = jacobian_;
    if (!lu_.analysed() || !lu_.samePattern(n, jac.rowStart.data(), jac.columnIndex.data())) {
        const auto start = std::chrono::steady_clock::now();
        const bool analysed = lu_.analyse(n, jac.rowStart.data(), jac.columnIndex.data());
        statistics_.analysisSeconds += secondsSince(start);
        ++statistics_.analyses;
        orderedValid_ = false;
        // The factor arrays belong to no pattern now.
        if (!analysed)
            return kNewtonStepFailed;
    }
    // Called from outside, the matrix may have been edited: factor its values.
    lu_.restoreEntryMap(n, jac.rowStart.data(), jac.columnIndex.data());
    factorAndSolve(r, dx, false);
    return kNewtonConverged;
}

void HydraulicSolver::factorAndSolve(const double* r, double* dx, bool ordered) {
    auto start = std::chrono::steady_clock::now();
    if (ordered)
        lu_.factorCoded(slotCode_.data(), patternConstants_.data(), flowValues_.data(), kDiagonalFloor);
    else
        lu_.factor(jacobian_.values.data(), kDiagonalFloor);
    statistics_.factorSeconds += secondsSince(start);
    ++statistics_.factorisations;
    start = std::chrono::steady_clock::now();
    lu_.solve(r, dx);
    statistics_.solveSeconds += secondsSince(start);
}

int HydraulicSolver::solveNewtonSparse(double* x, int n, double stepTolerance, double residualTolerance,
                                       int maxIterations, int& errorCode) {
    // Coefficients hold still during a solve; regulators change them between solves.
    if (rowCount_ == n)
        refreshCoefficients();
    return newtonIterations(x, n, stepTolerance, residualTolerance, maxIterations, errorCode);
}

int HydraulicSolver::solveNewtonSparseOnSameCoefficients(double* x, int n, double stepTolerance,
                                                         double residualTolerance, int maxIterations,
                                                         int& errorCode) {
    if (rowCount_ == n && !coefficientsRead_)
        refreshCoefficients();
    return newtonIterations(x, n, stepTolerance, residualTolerance, maxIterations, errorCode);
}

double HydraulicSolver::applyStep(int n, double* x, const double* dx) {
    // The sum of |dx| in index order; on workers it runs beside the update.
    const auto sumOf = [n, dx]() {
        double step = 0.0;
        for (int j = 0; j < n; ++j)
            step += std::fabs(dx[j]);
        return step;
    };
    const int parts = assemblyParts();
    if (parts == 1) {
        double step = 0.0;
        for (int j = 0; j < n; ++j) {
            x[j] += dx[j];
            step += std::fabs(dx[j]);
        }
        return step;
    }
    double step = 0.0;
    workers_->run(parts + 1, [&](int part) {
        if (part == 0) {
            step = sumOf();
            return;
        }
        const long p = part - 1;
        const int begin = static_cast<int>(n * p / parts);
        const int end = static_cast<int>(n * (p + 1) / parts);
        for (int j = begin; j < end; ++j)
            x[j] += dx[j];
    });
    return step;
}

int HydraulicSolver::newtonIterations(double* x, int n, double stepTolerance, double residualTolerance,
                                      int maxIterations, int& errorCode) {
    errorCode = 0;
    if (static_cast<int>(residual_.size()) < n)
        residual_.assign(n, 0.0);
    // The step takes the place of the residuals it is solved from: each
    // iteration assembles them anew.
    double* r = residual_.data();
    double* dx = r;
    for (int i = 0; i < maxIterations; ++i) {
        // The sum of |r| comes from the assembly, in row order.
        const double residual = assembleFromCoefficients(n, x, r, !orderedValid_);
        // A NaN sum compares false with everything: without this stop it would
        // run to the limit and hand NaN on as a solution.
        if (!std::isfinite(residual)) {
            errorCode = kNewtonNotFinite;
            return i;
        }
        if (residual <= std::fabs(residualTolerance))
            return i;
        // The linear step of the Newton loop: the assembly has just refreshed
        // the pivot-ordered copy of the values.
        if (orderedValid_) {
            factorAndSolve(r, dx, true);
        } else if (const int stepCode = solveHydraulicStep(n, r, dx, 0.001); stepCode != kNewtonConverged) {
            errorCode = stepCode;
            return i;
        }
        ++totalNewtonIterations_;
        const double step = applyStep(n, x, dx);
        if (!std::isfinite(step)) {
            errorCode = kNewtonNotFinite;
            return i + 1;
        }
        if (step <= std::fabs(stepTolerance))
            return i;
    }
    for (int j = 0; j < n; ++j)
        if (std::fabs(x[j]) > 1e10)
            x[j] = 0.0;
    errorCode = kNewtonNoConvergence;
    return maxIterations;
}

void HydraulicSolver::addBranchValuesToVector(int n, double* x) const {
    // Every branch with a flow unknown of this numbering, numbered from its
    // first end: the walk of the fragment's nodes over the links at their
    // first ends finds just these.
    for (std::size_t k = 0; k < flowBranches_.size(); ++k) {
        if (branchKind_[k] != kBranchFlowRegulator && branchKind_[k] != kBranchBypass)
            continue;
        const NetBranch* b = flowBranches_[k];
        const bool holdsFlow = b->kind == kBranchFlowRegulator ||
                               (b->kind == kBranchBypass && b->control().impulseNode == nullptr);
        if (holdsFlow && b->control().lowerLimit != b->control().upperLimit)
            x[b->flowIndex] += b->control().target;
    }
    for (int j = 0; j < n; ++j)
        if (std::fabs(x[j]) < 1e-8)
            x[j] = 0.0;
}

double HydraulicSolver::residualSum(int n, const double* x) {
    if (static_cast<int>(residual_.size()) < n)
        residual_.assign(n, 0.0);
    assembleHydraulicSystem(n, x, residual_.data());
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        sum += residual_[j];
    return sum;
}

} // namespace pelta::engine
