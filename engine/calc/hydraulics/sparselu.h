#pragma once
// Sparse direct solve without numerical pivoting, split so that one fragment
// pays for its ordering and symbolic factorisation once:
//  - analyse(): fill-reducing order (leaves first, AMD over the rest), the
//    elimination tree and the structure of the factors, and the map from every
//    entry of the compressed-row input to its place in the permuted matrix
//    (or, for a symmetric pattern, the slot codes of factorCoded() instead);
//  - factor(): numeric LDU factorisation, row by row, with the diagonal floor
//    (a diagonal entry below the floor in magnitude, or a missing one, counts
//    as +floor) and the pivot replacement (|d| < 1e-8 becomes ±1e8, +1e8 for 0);
//    values given by codes that mirror each other factor as LDLᵀ, L alone;
//  - solve(): forward elimination and back substitution.
// Only the first factor() of an analysis allocates (the numeric arrays, U
// only once a factorisation needs it, the split among threads when there
// are workers); solve() on one thread allocates nothing.

#include "engine/run/workerpool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pelta::engine {

// The rows of Aᵀ of an m × m compressed-row pattern without its diagonal,
// columns ascending: row i in lists[start[i] .. start[i + 1]).
void offDiagonalTranspose(int m, const int* rowStart, const int* columns, std::vector<int>& start,
                          std::vector<int>& lists);

// AMD's order of the m × m compressed-row pattern (of A + Aᵀ, the diagonal
// left out); perm[k] is the index eliminated k-th. False when AMD fails.
bool minimumDegreeOrder(int m, const int* rowStart, const int* columns, int* perm);

// The order analyse() takes: for a pattern symmetric off the diagonal without
// repeats, indices with at most two neighbours left first, as a minimum-degree
// order takes them (found in linear time), then AMD's order of the core left;
// AMD's order of the whole for any other pattern.
bool lowDegreeFirstOrder(int m, const int* rowStart, const int* columns, int* perm);

// Place of every node of a forest in its postorder, for parent[j] > j (-1
// for a root): roots and the children of each node in ascending order, each
// subtree a run that ends with its root.
std::vector<int> postorderPositions(const std::vector<int>& parent);

class SparseLu {
public:
    enum class Ordering { MinimumDegree, Natural };

    // How to code the entries for the slots of factorCoded(): codesOf(entry,
    // mirror) writes the code of every entry e = (i, j) into entry[e] and that
    // of its mirror (j, i) into mirror[e] (not read for the diagonal); `fill`
    // codes a slot no entry holds.
    struct SlotCodeRequest {
        std::function<void(std::uint8_t* entry, std::uint8_t* mirror)> codesOf;
        std::uint8_t fill = 0;
    };
    // Pattern of an m × m compressed-row matrix. Returns false for a bad pattern
    // (an index out of range) or when the ordering fails. With `codes`, a
    // pattern symmetric off the diagonal without repeats gets its slot codes
    // (takeSlotCodes()) from its rows, and no entry map (codesOf is called
    // once the order is made, when the lists it needed are gone); any other
    // pattern gets the entry map and no codes.
    bool analyse(int m, const int* rowStart, const int* columns, Ordering ordering = Ordering::MinimumDegree,
                 const SlotCodeRequest* codes = nullptr);
    // The slot codes the last analysis made (empty when it made none); they
    // are handed over, not kept.
    std::vector<std::uint8_t> takeSlotCodes();
    // Whether the analysed pattern is this one: same size, same entry count
    // and the same 64-bit fingerprint (the pattern itself is not kept).
    bool samePattern(int m, const int* rowStart, const int* columns) const;
    bool analysed() const { return analysed_; }

    // Numeric factorisation of the analysed pattern with these values (in the
    // compressed-row order of the analysed pattern). Needs the entry map.
    void factor(const double* values, double diagonalFloor);
    // The same with the values given by slot as codes. The slots follow the
    // pivot order over the pattern of L: for step k its diagonal, then a pair
    // (A(i, k), A(k, i)) for every index i of row k of L; slotCount() in all.
    // Entry e of the input sits in slot entrySlots()[e]; a slot no entry
    // holds (fill, or a missing diagonal) takes the value 0. A slot whose code
    // is kVariableValue takes the next value of `variable` (read in slot
    // order: a gather here costs more than the caller writing them in that
    // order), any other code c takes constants[c]. Spares a full copy of the
    // values when few change, and works without the entry map. The same bits
    // as factor() when no entry is repeated (repeatsEntries()).
    static constexpr std::uint8_t kVariableValue = 255;
    void factorCoded(const std::uint8_t* codes, const double* constants, const double* variable,
                     double diagonalFloor);
    std::size_t slotCount() const;
    // Whether `codes` (the slots of factorCoded()) hold the same constant on
    // both sides of every pair: then A is symmetric whatever the variable
    // values on the diagonal, so U = Lᵀ to the bit, and every factorCoded()
    // with these codes computes and keeps L alone (half the work and the
    // numeric memory, the same bits). Holds until the next analyse().
    bool adoptSymmetricCodes(const std::uint8_t* codes);
    bool symmetricCodes() const { return symmetricCodes_; }
    // Whether the pattern names an entry twice (its values add up).
    bool repeatsEntries() const { return repeatsEntries_; }
    // The slot of every entry (made on request, not kept). Needs the entry map.
    std::vector<int> entrySlots() const;
    // Codes by slot from one code per entry: the entry's own, `fill` where
    // no entry sits. Needs the entry map.
    std::vector<std::uint8_t> slotCodes(const std::uint8_t* entryCodes, std::uint8_t fill) const;
    // values[e] = ordered[entrySlots()[e]] for every entry e. Needs the entry map.
    void unorderValues(const double* ordered, double* values) const;
    // Original index eliminated k-th.
    const std::vector<int>& pivotOrder() const { return perm_; }
    // The entry map (the entries grouped by pivot step) serves factor(),
    // entrySlots() and unorderValues(); a caller that factors only by codes
    // may drop it, and make it again from the analysed pattern (false for
    // another pattern).
    bool hasEntryMap() const { return entryMap_; }
    void releaseEntryMap();
    bool restoreEntryMap(int m, const int* rowStart, const int* columns);
    // Threads for factorCoded() with symmetric codes and the solve() after
    // it (null: the calling thread alone). Subtrees of the elimination tree
    // share no step, so runs of them go to the threads and the steps above
    // them follow on one; every step makes the same operations in the same
    // order as on one thread, so the factors and solutions keep their bits.
    // `smallestPart`: the least work (steps and entries of L) given a part.
    void setWorkers(WorkerPool* workers, std::size_t smallestPart = 1u << 14);
    // Runs of steps the threads share and steps left above them, as the
    // last factorisation on workers split them (0 and 0 without one).
    std::size_t parallelRuns() const { return schedule_.begin.size(); }
    std::size_t stepsAboveRuns() const { return schedule_.top.size(); }

    // out = A⁻¹ rhs, after factor(); out may be rhs itself (every entry of rhs is read before
    // the first of out is written), but may not overlap it otherwise.
    void solve(const double* rhs, double* out);

    int size() const { return m_; }
    std::size_t inputNonZeros() const { return static_cast<std::size_t>(entries_); }
    // Off-diagonal entries of L (U holds as many), without the diagonal.
    std::size_t factorNonZeros() const { return factorRows_.size(); }
    std::size_t memoryBytes() const;

private:
    template <bool kZeroAfterUse, class LoadStep> void factorWith(LoadStep loadStep);
    // The arrays of the factors: U beside L only when `twoSided`.
    void makeNumericArrays(bool twoSided);
    static std::uint64_t fingerprint(int m, const int* rowStart, const int* columns);
    void groupEntries(int m, const int* rowStart, const int* columns);
    // Calls visit(entry, slot) for every entry of the map.
    template <class Visit> void forEachEntrySlot(Visit visit) const;
    // Row patterns of L and the column counts (one place on) from the tree.
    void rowPatternsFromEntryMap(const std::vector<int>& parent);
    void symmetricRowPatterns(const int* rowStart, const int* columns, const std::vector<int>& parent,
                              const std::uint8_t* entryCodes, const std::uint8_t* mirrorCodes,
                              std::uint8_t fill);
    void eliminationTree(const int* rowStart, const int* columns, const int* transposeStart,
                         const int* transposeColumns, std::vector<int>& parent) const;
    // Step k of the symmetric coded factorisation: loads its values from
    // `codes` (its diagonal slot) and `variable` (its value, if any).
    // Both move on past the step.
    void symmetricStep(int k, const std::uint8_t*& codes, const double* constants, const double*& variable,
                       double diagonalFloor);
    // The split of the steps among the workers, for these codes.
    void makeSchedule(const std::uint8_t* codes);
    bool parallelSolve() const;
    void solveOnWorkers(const double* rhs, double* out);

    // Runs of steps under no step outside them (whole subtrees, in
    // ascending order), the variable values before each, and the steps
    // above every run with theirs; the rows of L of those steps, ascending,
    // as (step, slot) for the forward substitution.
    struct Schedule {
        bool made = false;
        std::vector<int> begin, end, variableBefore;
        std::vector<int> top, topVariable;
        std::vector<int> topRowStart, topRowStep, topRowSlot;
    };
    WorkerPool* workers_ = nullptr;
    std::size_t smallestPart_ = 1u << 14;
    Schedule schedule_;

    bool analysed_ = false;
    int m_ = 0;
    int entries_ = 0;
    bool repeatsEntries_ = false;
    bool entryMap_ = false;
    bool workDirty_ = false; // pairs left as a setting load or a solve used them
    bool symmetricCodes_ = false;
    bool factorsSymmetric_ = false; // the last factorisation kept L alone (U = Lᵀ)
    std::uint64_t patternFingerprint_ = 0;

    std::vector<int> perm_; // perm_[k]: original index eliminated k-th
    // Input entries grouped by pivot step k: value position and target
    // (-1 diagonal, 2t column part above the diagonal, 2t+1 row part left of it).
    std::vector<int> stepStart_;
    std::vector<int> stepValue_;
    std::vector<int> stepTarget_;
    std::vector<std::uint8_t> hasDiagonal_;
    // Row patterns of L in topological order.
    std::vector<int> rowPatternStart_;
    std::vector<int> rowPattern_;
    // Columns of L (rows of U) by slot, rows ascending.
    std::vector<int> columnStart_;
    std::vector<int> factorRows_;
    // Every factorisation writes these in full before it reads them, so they
    // are allocated without clearing.
    std::unique_ptr<double[]> lower_;
    std::unique_ptr<double[]> upper_;
    std::unique_ptr<double[]> pivotInverse_;
    // factor: y and z interleaved (y alone, m entries, while only symmetric
    // factorisations were made); solve: its first m entries.
    std::vector<double> workPair_;
    std::vector<std::uint8_t> madeSlotCodes_;
};

} // namespace pelta::engine
