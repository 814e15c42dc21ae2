#pragma once
// The hydraulic system of one fragment: numbering of the unknowns (branch
// flows, node heads, extra flows of fixed-head nodes), the start vector, the
// residuals and the compressed-row Jacobian, and Newton's method with the
// sparse direct step.
//
// numberUnknowns() walks the network once and keeps the walk's result as flat
// lists (rows in the order of the node map and the incident lists), so every
// assembly reads arrays instead of the node map. The pattern of the Jacobian
// is fixed for the fragment; sizeSystem() builds it and the solver's ordering
// and symbolic factorisation, which every Newton step reuses.

#include "engine/calc/hydraulics/jacobianmatrix.h"
#include "engine/calc/hydraulics/sparselu.h"
#include "engine/input/heatnetwork.h"
#include "engine/run/workerpool.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace pelta::engine {

// sign(v): 1 for v > 0, otherwise -1 (zero counts as negative).
inline double hydraulicSign(double v) {
    return v > 0.0 ? 1.0 : -1.0;
}

// Error codes of a Newton solve, ordered by how bad the outcome is.
enum NewtonErrorCode : int {
    kNewtonConverged = 0,
    // The iteration limit was reached; unknowns beyond 1e10 were reset to 0.
    kNewtonNoConvergence = 65,
    // The linear step could not be made (the pattern of the Jacobian did not
    // analyse); the unknowns stay at the last iterate.
    kNewtonStepFailed = 66,
    // A residual sum or a step was not a finite number (a NaN or infinite
    // coefficient): the unknowns are no solution and must not be written.
    kNewtonNotFinite = 68,
};

// Counters and timings of the sparse step, for reports and benchmarks.
struct SparseStepStatistics {
    int analyses = 0;
    int factorisations = 0;
    double analysisSeconds = 0.0;
    double factorSeconds = 0.0;
    double solveSeconds = 0.0;
    double assemblySeconds = 0.0;
};

class HydraulicSolver {
public:
    // `atmosphere` may be null when the run has no atmosphere node.
    HydraulicSolver(CHeatNetwork& network, NetNode* atmosphere);

    // Numbers the current fragment (nodes whose fragment mark is not -1).
    int numberUnknowns();
    // The same, when no node but those of `marked` (in any order) can carry
    // a mark: reads just them instead of every node of the network.
    int numberUnknowns(const std::vector<NetNode*>& marked);
    int resetDetachedConsumerNodes();
    int branchUnknownCount() const { return branchUnknownCount_; }
    int nodeUnknownCount() const { return nodeUnknownCount_; }
    int fixedHeadCount() const { return fixedHeadCount_; }
    bool atmosphereLinked() const { return atmosphereLinked_; }
    int unknownCount() const { return branchUnknownCount_ + nodeUnknownCount_ + fixedHeadCount_; }
    // The drivers give up on a fragment without a fixed head (or whose only one
    // is the atmosphere), or without node or branch unknowns.
    bool fragmentIsSolvable() const {
        return fixedHeadCount_ != 0 && !(fixedHeadCount_ == 1 && atmosphereLinked_) &&
               nodeUnknownCount_ != 0 && branchUnknownCount_ != 0;
    }

    // Sizes the Jacobian and the work vectors for the numbered fragment and
    // analyses its pattern.
    void sizeSystem();

    void initialGuess(int n, double* x) const;
    // r = -f(x) and the Jacobian at x. Throws EngineExit(-1) with its message
    // when the row count differs from n.
    void assembleHydraulicSystem(int n, const double* x, double* r);
    // Newton's method; returns the iterations performed and sets errorCode
    // (kNewtonConverged, kNewtonNoConvergence or kNewtonNotFinite).
    int solveNewtonSparse(double* x, int n, double stepTolerance, double residualTolerance, int maxIterations,
                          int& errorCode);
    // The same on the coefficients the last solve read (resistances, limits,
    // external flows, fixed heads), for a solve after which none of them
    // changed; reads them when no solve of this numbering has.
    int solveNewtonSparseOnSameCoefficients(double* x, int n, double stepTolerance, double residualTolerance,
                                            int maxIterations, int& errorCode);
    // J·dx = r with the diagonal floor 1e-6; the tolerance is not used.
    // Returns kNewtonConverged, or kNewtonStepFailed (dx untouched) when the
    // Jacobian's pattern does not analyse.
    int solveHydraulicStep(int n, const double* r, double* dx, double tolerance);
    void addBranchValuesToVector(int n, double* x) const;
    // Signed sum of the residuals r at x.
    double residualSum(int n, const double* x);

    // Threads for the rows of each assembly and the update of each Newton
    // step (null: the calling thread alone). Every row and unknown is
    // computed as on one thread and the sums are made in row order on one
    // thread, so the iterates keep their bits whatever the thread count.
    // `smallestPart`: the least rows, or work of the factorisation, a part
    // takes (smaller systems stay on the calling thread).
    void setWorkers(WorkerPool* workers, int smallestPart = 1 << 14) {
        workers_ = workers != nullptr && workers->threads() > 1 ? workers : nullptr;
        smallestPart_ = std::max(smallestPart, 1);
        lu_.setWorkers(workers_, static_cast<std::size_t>(smallestPart_));
    }

    CHeatNetwork& network() { return network_; }
    const CHeatNetwork& network() const { return network_; }
    NetNode* atmosphere() const { return atmosphere_; }
    // Whether the branch's flow index belongs to the fragment last numbered
    // (indices of earlier fragments stay behind on their branches).
    bool hasFlowUnknown(const NetBranch* branch) const {
        return branch->flowIndex >= 0 && branch->numberingStamp == numberingStamp_;
    }
    // Nodes of the fragment in node-map order.
    const std::vector<NetNode*>& fragmentNodes() const { return fragmentNodes_; }
    // The twin of `node` (its key on the other pipe), looked for beside it in
    // the node map when it is a node of the fragment last numbered; null when
    // the network has none.
    NetNode* findTwinNode(const NetNode& node) const;
    // Branches with a flow unknown, by flow index (the end1 walk order).
    const std::vector<NetBranch*>& flowBranches() const { return flowBranches_; }
    // Their kinds, by flow index, as the pattern and each solve's start found
    // them (a numbered fragment keeps its kinds): loops that want a few kinds
    // read this list instead of every branch record.
    const std::vector<int>& flowKinds() const { return branchKind_; }
    // The Jacobian of the last assembly.
    JacobianMatrix& jacobian();
    const SparseLu& factorisation() const { return lu_; }
    SparseStepStatistics& statistics() { return statistics_; }
    int totalNewtonIterations() const { return totalNewtonIterations_; }

private:
    void beginNumbering();
    // Numbers fragmentNodes_ (in key order, with nodeRank_).
    int numberFragmentNodes();
    void buildPattern();
    // The compressed-row pattern from the numbering lists.
    void writePattern(std::vector<int>& rowStart, std::vector<int>& columns) const;
    // Calls put(entry, value, flowEntry) for every entry of the pattern in
    // compressed-row order, with the value the pattern starts from and whether
    // it is the flow entry of a branch row (the only ones the assembly changes).
    template <class Put> void forEachPatternValue(Put put) const;
    // Place of a constant value in patternConstants_, added when new.
    std::uint8_t constantCode(double v);
    // Copies the coefficients the assembly reads (they change only between
    // solves) into flat arrays, and assembles from them.
    void refreshCoefficients();
    int newtonIterations(double* x, int n, double stepTolerance, double residualTolerance, int maxIterations,
                         int& errorCode);
    // Returns the sum of |r| in row order. With a pivot-ordered copy the flow
    // entries go only into it and the compressed rows are made from it when
    // next asked for, whatever `matrixToo` says; without one they are the only
    // store and always written.
    double assembleFromCoefficients(int n, const double* x, double* r, bool matrixToo);
    // Branch rows [begin, end), begin on a block of kLimitBlock; balance
    // rows of the fragment nodes [begin, end).
    // With `sum`, |r| of each row is added to it in row order.
    void assembleBranchRows(int begin, int end, const double* x, double* r, double* sum);
    void assembleNodeRows(int begin, int end, const double* x, double* r, double* sum) const;
    // Ranges of the rows for the workers; one when there are none.
    int assemblyParts() const;
    // x += dx; returns the sum of |dx| in index order.
    double applyStep(int n, double* x, const double* dx);
    void syncMatrixValues();
    void factorAndSolve(const double* r, double* dx, bool ordered);

    CHeatNetwork& network_;
    NetNode* atmosphere_;
    int branchUnknownCount_ = 0;
    int nodeUnknownCount_ = 0;
    int fixedHeadCount_ = 0;
    bool atmosphereLinked_ = false;

    std::vector<NetNode*> fragmentNodes_;
    std::vector<int> nodeRank_; // position of each fragment node in the whole node map
    int numberingStamp_ = 0;
    std::vector<int> flowVisit_;              // per flow: links walked before its own
    std::vector<std::uint8_t> flowSupplyEnd_; // per flow: first end on the supply pipe
    int linkVisits_ = 0;                      // links of all fragment nodes
    std::vector<NetBranch*> flowBranches_;
    // Balance rows: per fragment node, its (flow, sign) entries and extra flow.
    std::vector<int> balanceStart_;
    std::vector<int> balanceTerm_;    // flow index, or ~flow index for a minus sign
    std::vector<int> extraFlowIndex_; // per fragment node, -1 when none
    std::vector<int> headRowNode_;    // fragment-node positions of the head rows
    // Per branch row: kind, head positions and coefficient S (a pump's a).
    std::vector<int> branchKind_;
    std::vector<int> branchHead1_;
    std::vector<int> branchHead2_;
    std::vector<double> branchS_;
    // (b, c) of each pump row and (h, unused) of each control-valve row, in
    // row order: the only rows that read them.
    std::vector<std::pair<double, double>> branchLimits_;
    // Per block of kLimitBlock branch rows: the limits of the rows before it.
    static constexpr int kLimitBlock = 256;
    std::vector<int> limitsBefore_;
    std::vector<double> nodeExtFlow_;  // per fragment node
    std::vector<int> headRowIndex_;    // head unknown of each head row
    std::vector<double> headRowValue_; // fixed head of each head row
    // The Jacobian's values in the factorisation's pivot order, as one code
    // per slot: a constant of the pattern, or the next flow entry. Only the
    // flow entries change, so only they are written by each assembly; while
    // there is this copy, the compressed rows are made only on request.
    std::vector<std::uint8_t> slotCode_;
    std::vector<double> patternConstants_;
    std::vector<double> flowValues_; // flow entries in slot order
    std::vector<int> flowPosition_;  // per branch row, its place there (-1: none)
    bool orderedValid_ = false;
    bool coefficientsRead_ = false; // the flat coefficients belong to this numbering
    bool matrixStale_ = false;      // values of the compressed rows behind the copy
    bool patternInMatrix_ = false;  // the compressed rows hold their pattern
    int rowCount_ = 0;
    int patternEntries_ = 0;

    JacobianMatrix jacobian_;
    SparseLu lu_;
    std::vector<double> residual_; // also the Newton step, solved in place
    SparseStepStatistics statistics_;
    int totalNewtonIterations_ = 0;
    WorkerPool* workers_ = nullptr;
    int smallestPart_ = 1 << 14;
};

} // namespace pelta::engine
