#include "engine/calc/hydraulics/hydraulicsolver.h"

#include "engine/run/engineexit.h"
#include "platform/text/numtext.h"

#include <algorithm>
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

int HydraulicSolver::numberUnknowns() {
    branchUnknownCount_ = 0;
    nodeUnknownCount_ = 0;
    fixedHeadCount_ = 0;
    atmosphereLinked_ = false;
    fragmentNodes_.clear();
    fragmentEntries_.clear();
    nodeRank_.clear();
    flowBranches_.clear();
    rowCount_ = 0;
    // Every numbering gets its own stamp, so flow indices left on branches by
    // other fragments (or other solvers) are told apart.
    static int lastStamp = 0;
    numberingStamp_ = ++lastStamp;

    auto& nodes = network_.nodes();
    // Room for the whole network, so the lists grow without copying.
    fragmentNodes_.reserve(nodes.size());
    fragmentEntries_.reserve(nodes.size());
    nodeRank_.reserve(nodes.size());
    flowBranches_.reserve(network_.branchCount());
    int rank = 0;
    for (auto it = nodes.begin(); it != nodes.end(); ++it, ++rank) {
        if (it->second.fragmentMark == -1)
            continue;
        fragmentNodes_.push_back(&it->second);
        fragmentEntries_.push_back(it);
        nodeRank_.push_back(rank);
    }

    for (const NetNode* node : fragmentNodes_)
        if (node->fragmentMark != -2 && node->fixedHeadIndex != -1)
            ++fixedHeadCount_;

    // One walk over the incident lists numbers the flows, notes whether the
    // fragment reaches the atmosphere, and keeps for every flow the running
    // count of links at its visit, which the start vector needs.
    // Flows: branches walked from their first end. A branch whose other end
    // lies outside the fragment (possible only at the shared atmosphere node)
    // gets no unknown here: it has no head to refer to in this fragment.
    // The links of each node's balance row are noted on the way too: both
    // ends in the fragment and not switched off (such a branch is numbered
    // from its first end, before or after this visit).
    flowVisit_.clear();
    flowSupplyEnd_.clear();
    balanceStart_.assign(1, 0);
    balanceBranch_.clear();
    balanceSign_.clear();
    flowVisit_.reserve(network_.branchCount());
    flowSupplyEnd_.reserve(network_.branchCount());
    balanceStart_.reserve(fragmentNodes_.size() + 1);
    balanceBranch_.reserve(2 * network_.branchCount());
    balanceSign_.reserve(2 * network_.branchCount());
    int c = 0;
    int visit = 0;
    const std::size_t fragmentSize = fragmentNodes_.size();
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
        for (BranchLink l = node->incident; l; l = l.next(), ++visit) {
            NetBranch* branch = l.branch();
            NetNode* other = l.otherEnd();
            if (other == atmosphere_ && atmosphere_ != nullptr)
                atmosphereLinked_ = true;
            if (branch->disconnected || other->fragmentMark == -1)
                continue;
            balanceBranch_.push_back(branch);
            balanceSign_.push_back(l.atSecondEnd() ? -1.0 : 1.0);
            if (l.atSecondEnd())
                continue;
            branch->flowIndex = c++;
            branch->numberingStamp = numberingStamp_;
            flowBranches_.push_back(branch);
            flowVisit_.push_back(visit);
            flowSupplyEnd_.push_back(node->pipe == U'П' ? 1 : 0);
            ++branchUnknownCount_;
        }
        balanceStart_.push_back(static_cast<int>(balanceBranch_.size()));
    }
    linkVisits_ = visit;
    if (atmosphereLinked_)
        ++fixedHeadCount_;
    for (NetNode* node : fragmentNodes_) {
        node->headIndex = c++;
        ++nodeUnknownCount_;
    }
    resetDetachedConsumerNodes();
    return 0;
}

int HydraulicSolver::resetDetachedConsumerNodes() {
    for (auto it : fragmentEntries_) {
        NetNode& node = it->second;
        if (node.kind != kNodeGeneralConsumer && node.kind != kNodeRealConsumer)
            continue;
        const NetNode* twin = network_.FindTwinNode(it);
        if (twin != nullptr && twin->fragmentMark == -1)
            node.extFlow = 0.0;
    }
    return 0;
}

void HydraulicSolver::sizeSystem() {
    const int n = unknownCount();
    residual_.assign(n, 0.0);
    step_.assign(n, 0.0);
    buildPattern();
}

void HydraulicSolver::buildPattern() {
    const int n = unknownCount();
    const int branches = branchUnknownCount_;
    JacobianMatrix& jac = jacobian_;
    jac.rows = n;
    jac.columns = n;
    jac.capacity = 5 * (branchUnknownCount_ + nodeUnknownCount_);
    jac.rowStart.assign(1, 0);
    jac.rowStart.reserve(static_cast<std::size_t>(n) + 1);
    jac.columnIndex.clear();
    jac.values.clear();
    jac.columnIndex.reserve(static_cast<std::size_t>(jac.capacity) + 1);
    jac.values.reserve(static_cast<std::size_t>(jac.capacity) + 1);
    auto add = [&jac](int column, double value) {
        jac.columnIndex.push_back(column);
        jac.values.push_back(value);
    };
    auto endRow = [&jac]() { jac.rowStart.push_back(static_cast<int>(jac.columnIndex.size())); };

    // Branch rows: H1, H2 and, except for a control valve, G. A pump row
    // always keeps its G entry: with b = c = 0 its value is 0, which the
    // diagonal floor treats exactly like a missing diagonal.
    branchKind_.resize(branches);
    branchHead1_.resize(branches);
    branchHead2_.resize(branches);
    for (int k = 0; k < branches; ++k) {
        if (k + 2 * kAhead < static_cast<std::size_t>(branches))
            prefetch(flowBranches_[k + 2 * kAhead]);
        if (k + kAhead < static_cast<std::size_t>(branches)) {
            prefetch(flowBranches_[k + kAhead]->end1);
            prefetch(flowBranches_[k + kAhead]->end2);
        }
        const NetBranch* b = flowBranches_[k];
        branchKind_[k] = b->kind;
        branchHead1_[k] = b->end1->headIndex;
        branchHead2_[k] = b->end2->headIndex;
        // The head entries are constants: ±1, or ±100000 for a control valve.
        const double scale = b->kind == kBranchControlValve ? kControlValveScale : 1.0;
        add(branchHead1_[k], scale);
        add(branchHead2_[k], -scale);
        if (b->kind != kBranchControlValve)
            add(k, 0.0);
        endRow();
    }

    // Balance rows, then head rows.
    balanceFlow_.resize(balanceBranch_.size());
    balanceTerm_.resize(balanceBranch_.size());
    for (std::size_t e = 0; e < balanceBranch_.size(); ++e) {
        if (e + 2 * kAhead < balanceBranch_.size())
            prefetch(balanceBranch_[e + 2 * kAhead]);
        balanceFlow_[e] = balanceBranch_[e]->flowIndex;
        balanceTerm_[e] = balanceSign_[e] < 0.0 ? ~balanceFlow_[e] : balanceFlow_[e];
    }
    extraFlowIndex_.assign(fragmentNodes_.size(), -1);
    headRowNode_.clear();
    int extra = n - fixedHeadCount_;
    for (std::size_t j = 0; j < fragmentNodes_.size(); ++j) {
        const NetNode* node = fragmentNodes_[j];
        for (int e = balanceStart_[j]; e < balanceStart_[j + 1]; ++e)
            add(balanceFlow_[e], balanceSign_[e]);
        if (node->fixedHeadIndex != -1 || (atmosphereLinked_ && node == atmosphere_)) {
            extraFlowIndex_[j] = extra;
            add(extra, 1.0);
            ++extra;
            headRowNode_.push_back(static_cast<int>(j));
        }
        endRow();
    }
    for (int j : headRowNode_) {
        add(fragmentNodes_[j]->headIndex, 1.0);
        endRow();
    }
    branchS_.resize(branches);
    branchB_.resize(branches);
    branchC_.resize(branches);
    slopes_.assign(branches, 0.0);
    nodeExtFlow_.resize(fragmentNodes_.size());
    headRowIndex_.resize(headRowNode_.size());
    headRowValue_.resize(headRowNode_.size());
    for (std::size_t h = 0; h < headRowNode_.size(); ++h)
        headRowIndex_[h] = fragmentNodes_[headRowNode_[h]]->headIndex;
    rowCount_ = static_cast<int>(jac.rowStart.size()) - 1;

    // The order and the symbolic factorisation serve every Newton step of the
    // fragment. A pattern that does not fit n is refused by the assembly.
    orderedValid_ = false;
    matrixStale_ = false;
    if (rowCount_ == n && extra <= n) {
        const auto start = std::chrono::steady_clock::now();
        if (lu_.analyse(n, jac.rowStart.data(), jac.columnIndex.data())) {
            const int entries = jac.entryCount();
            orderedValues_.resize(entries);
            lu_.orderValues(jac.values.data(), orderedValues_.data());
            // Flow entries by slot: marked in a slot-sized list, then read off in order.
            flowSlot_.assign(branches, -1);
            std::vector<int> branchAtSlot(entries, -1);
            int flowEntries = 0;
            for (int k = 0; k < branches; ++k) {
                if (jac.rowStart[k + 1] - jac.rowStart[k] == 3) {
                    flowSlot_[k] = lu_.slotOfEntry(jac.rowStart[k] + 2);
                    branchAtSlot[flowSlot_[k]] = k;
                    ++flowEntries;
                }
            }
            orderedCopies_.clear();
            orderedCopies_.reserve(flowEntries);
            for (int slot = 0; slot < entries; ++slot)
                if (branchAtSlot[slot] >= 0)
                    orderedCopies_.emplace_back(slot, branchAtSlot[slot]);
            orderedValid_ = true;
        }
        statistics_.analysisSeconds += secondsSince(start);
        ++statistics_.analyses;
    }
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
    for (std::size_t k = 0; k < flowBranches_.size(); ++k) {
        const int kind = flowBranches_[k]->kind;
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
            x[node.headIndex] = node.fixedHead;
    }
}

void HydraulicSolver::refreshCoefficients() {
    const int branches = branchUnknownCount_;
    for (int k = 0; k < branches; ++k) {
        if (k + 2 * kAhead < static_cast<std::size_t>(branches))
            prefetch(flowBranches_[k + 2 * kAhead]);
        const NetBranch* b = flowBranches_[k];
        branchKind_[k] = b->kind;
        branchS_[k] = b->resistance;
        branchB_[k] = b->lowerLimit;
        branchC_[k] = b->upperLimit;
    }
    for (std::size_t j = 0; j < fragmentNodes_.size(); ++j) {
        if (j + 2 * kAhead < fragmentNodes_.size())
            prefetch(&fragmentNodes_[j + 2 * kAhead]->extFlow);
        nodeExtFlow_[j] = fragmentNodes_[j]->extFlow;
    }
    for (std::size_t h = 0; h < headRowNode_.size(); ++h)
        headRowValue_[h] = fragmentNodes_[headRowNode_[h]]->fixedHead;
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
    if (!matrixStale_)
        return;
    // The head entries are the constants every assembly writes; the flow
    // entry is the one in the copy.
    const int* rowStart = jacobian_.rowStart.data();
    double* values = jacobian_.values.data();
    for (int k = 0; k < branchUnknownCount_; ++k) {
        double* v = values + rowStart[k];
        const double scale = branchKind_[k] == kBranchControlValve ? kControlValveScale : 1.0;
        v[0] = scale;
        v[1] = -scale;
        if (flowSlot_[k] >= 0)
            v[2] = orderedValues_[flowSlot_[k]];
    }
    matrixStale_ = false;
}

double HydraulicSolver::assembleFromCoefficients(int n, const double* x, double* r, bool matrixToo) {
    if (rowCount_ != n) {
        throw EngineExit{-1, text::formatC("\nошибка n = %d i = %d", n, rowCount_)};
    }
    const auto start = std::chrono::steady_clock::now();
    const int* rowStart = jacobian_.rowStart.data();
    double* values = jacobian_.values.data();
    double* ordered = orderedValues_.data();
    double* slopes = slopes_.data();
    const bool toCopy = orderedValid_;
    if (!matrixToo && !toCopy)
        matrixToo = true;
    const int branches = branchUnknownCount_;
    double sum = 0.0;
    for (int k = 0; k < branches; ++k) {
        const double h1 = x[branchHead1_[k]];
        const double h2 = x[branchHead2_[k]];
        const double g = x[k];
        const double sg = hydraulicSign(g);
        double f;
        double head = 1.0;
        double slopeEntry = 0.0;
        switch (branchKind_[k]) {
        case kBranchControlValve:
            f = kControlValveScale * (h1 - h2 - sg * branchB_[k]);
            head = kControlValveScale;
            break;
        case kBranchPumpUnit:
            f = (h1 - h2) + branchS_[k] + branchB_[k] * g + branchC_[k] * (g * g);
            slopeEntry = branchB_[k] + 2.0 * branchC_[k] * g;
            break;
        default: {
            const double s = branchS_[k];
            f = (h1 - h2) - s * sg * (g * g);
            const double slope = (branchKind_[k] == kBranchPipeSection && s * (g * g) < 0.001) ? 0.0 : s;
            slopeEntry = -2.0 * slope * sg * g;
            break;
        }
        }
        // A control-valve row has no flow entry.
        if (matrixToo) {
            double* v = values + rowStart[k];
            v[0] = head;
            v[1] = -head;
            if (rowStart[k + 1] - rowStart[k] == 3)
                v[2] = slopeEntry;
        }
        slopes[k] = slopeEntry;
        r[k] = -f;
        sum += std::fabs(r[k]);
    }
    matrixStale_ = !matrixToo;
    // Flow entries into the pivot-ordered copy, in the copy's order.
    if (toCopy)
        for (const auto& [slot, k] : orderedCopies_)
            ordered[slot] = slopes[k];
    int row = branches;
    const int nodes = static_cast<int>(nodeExtFlow_.size());
    const int* term = balanceTerm_.data();
    for (int j = 0; j < nodes; ++j, ++row) {
        double f = nodeExtFlow_[j];
        // sign·x with sign ±1 is exact, so adding or subtracting x is the same sum.
        for (int e = balanceStart_[j]; e < balanceStart_[j + 1]; ++e)
            f = term[e] >= 0 ? f + x[term[e]] : f - x[~term[e]];
        if (extraFlowIndex_[j] >= 0)
            f += x[extraFlowIndex_[j]];
        r[row] = -f;
        sum += std::fabs(r[row]);
    }
    for (std::size_t h = 0; h < headRowIndex_.size(); ++h) {
        r[row] = -(x[headRowIndex_[h]] - headRowValue_[h]);
        sum += std::fabs(r[row]);
        ++row;
    }
    statistics_.assemblySeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return sum;
}

void HydraulicSolver::solveHydraulicStep(int n, const double* r, double* dx, double /*tolerance*/) {
    syncMatrixValues();
    const JacobianMatrix& jac = jacobian_;
    if (!lu_.samePattern(n, jac.rowStart.data(), jac.columnIndex.data())) {
        const auto start = std::chrono::steady_clock::now();
        lu_.analyse(n, jac.rowStart.data(), jac.columnIndex.data());
        statistics_.analysisSeconds += secondsSince(start);
        ++statistics_.analyses;
        orderedValid_ = false;
    }
    // Called from outside, the matrix may have been edited: factor its values.
    factorAndSolve(r, dx, false);
}

void HydraulicSolver::factorAndSolve(const double* r, double* dx, bool ordered) {
    auto start = std::chrono::steady_clock::now();
    if (ordered)
        lu_.factorOrdered(orderedValues_.data(), kDiagonalFloor);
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
    errorCode = 0;
    if (static_cast<int>(residual_.size()) < n) {
        residual_.assign(n, 0.0);
        step_.assign(n, 0.0);
    }
    double* r = residual_.data();
    double* dx = step_.data();
    // Coefficients hold still during a solve; regulators change them between solves.
    if (rowCount_ == n)
        refreshCoefficients();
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
        if (orderedValid_)
            factorAndSolve(r, dx, true);
        else
            solveHydraulicStep(n, r, dx, 0.001);
        ++totalNewtonIterations_;
        double step = 0.0;
        for (int j = 0; j < n; ++j) {
            x[j] += dx[j];
            step += std::fabs(dx[j]);
        }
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
    for (const NetNode* node : fragmentNodes_) {
        for (BranchLink l = node->incident; l; l = l.next()) {
            const NetBranch* b = l.branch();
            if (l.atSecondEnd() || !hasFlowUnknown(b))
                continue;
            const bool holdsFlow =
                b->kind == kBranchFlowRegulator || (b->kind == kBranchBypass && b->impulseNode == nullptr);
            if (holdsFlow && b->lowerLimit != b->upperLimit)
                x[b->flowIndex] += b->target;
        }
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
