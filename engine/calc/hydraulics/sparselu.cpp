#include "engine/calc/hydraulics/sparselu.h"

#include <suitesparse/amd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

namespace pelta::engine {

namespace {

// Climbs the elimination tree from i to the first node already marked for
// step k, marking the way, and pushes the path on the stack top down so it
// reads from the top in ascending tree order.
inline void climbToMarked(int i, int k, int* flag, const int* parent, int* path, int* stack, int& top) {
    int length = 0;
    while (flag[i] != k) {
        path[length++] = i;
        flag[i] = k;
        i = parent[i];
    }
    while (length > 0)
        stack[--top] = path[--length];
}

constexpr double kPivotThreshold = 1e-8;
constexpr double kPivotReplacement = 1e8;

// Whether a row of a pattern with ascending columns repeats a column.
bool hasDuplicates(int m, const int* rowStart, const int* columns) {
    for (int i = 0; i < m; ++i)
        for (int e = rowStart[i] + 1; e < rowStart[i + 1]; ++e)
            if (columns[e] == columns[e - 1])
                return true;
    return false;
}

// Whether a row repeats a column, in any order of its columns.
bool repeatsAnEntry(int m, const int* rowStart, const int* columns) {
    std::vector<int> seen(static_cast<std::size_t>(m), -1);
    for (int i = 0; i < m; ++i)
        for (int e = rowStart[i]; e < rowStart[i + 1]; ++e) {
            if (seen[columns[e]] == i)
                return true;
            seen[columns[e]] = i;
        }
    return false;
}

// Whether row i of A holds the columns of row i of Aᵀ, off the diagonal, for
// every i, and no row repeats a column.
bool symmetricWithoutRepeats(int m, const int* rowStart, const int* columns, const int* transposeStart,
                             const int* transposeColumns) {
    const auto mark = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(m));
    std::fill(mark.get(), mark.get() + m, -1);
    for (int i = 0; i < m; ++i) {
        int count = 0;
        for (int e = transposeStart[i]; e < transposeStart[i + 1]; ++e) {
            const int j = transposeColumns[e];
            if (e > transposeStart[i] && j == transposeColumns[e - 1])
                return false; // a repeated entry
            if (j != i) {
                mark[j] = i;
                ++count;
            }
        }
        for (int e = rowStart[i]; e < rowStart[i + 1]; ++e) {
            const int j = columns[e];
            if (j == i)
                continue;
            if (mark[j] != i)
                return false;
            --count;
        }
        if (count != 0)
            return false;
    }
    return true;
}

// AMD's order of a pattern given with its rows of Aᵀ off the diagonal
// (`start`, `lists`). A pattern symmetric off the diagonal without repeats has
// those lists as the neighbours of each index, ascending, as AMD's own set-up
// would lay them out: they go to its core routine directly, with the room AMD
// gives itself (all lists, a fifth more, and m), which spares its checks,
// counts and copy of A + Aᵀ; the lists and their starts are used up. Any other
// pattern goes to amd_order, and the lists stay.
bool orderPattern(int m, const int* rowStart, const int* columns, bool symmetric, std::vector<int>& start,
                  std::vector<int>& lists, int* perm) {
    if (m <= 0)
        return m == 0;
    double control[AMD_CONTROL];
    double info[AMD_INFO];
    amd_defaults(control);
    if (!symmetric) {
        // AMD builds A + Aᵀ itself, the diagonal left out; a jumbled pattern
        // it sorts first, and when that holds no repeats the sorted form
        // comes to the same lists as the transpose.
        const int* orderStart = rowStart;
        const int* orderColumns = columns;
        if (amd_valid(m, m, rowStart, columns) == AMD_OK_BUT_JUMBLED &&
            !hasDuplicates(m, start.data(), lists.data())) {
            orderStart = start.data();
            orderColumns = lists.data();
        }
        const int status = amd_order(m, orderStart, orderColumns, perm, control, info);
        return status == AMD_OK || status == AMD_OK_BUT_JUMBLED;
    }
    const std::size_t size = static_cast<std::size_t>(m);
    const std::size_t neighbours = lists.size();
    const std::size_t room = neighbours + neighbours / 5 + size;
    if (room >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    lists.resize(room); // reserved by offDiagonalTranspose: no copy
    // Lengths, and AMD's six work lists and inverse order.
    const auto work = std::make_unique_for_overwrite<int[]>(7 * size);
    int* length = work.get();
    int* nv = length + size;
    int* head = nv + size;
    int* elen = head + size;
    int* degree = elen + size;
    int* w = degree + size;
    int* inverse = w + size;
    for (int i = 0; i < m; ++i)
        length[i] = start[i + 1] - start[i];
    amd_2(m, start.data(), lists.data(), length, static_cast<int>(room), start[m], nv, inverse, perm, head,
          elen, degree, w, control, info);
    return true;
}

// Indices with at most two neighbours first, then AMD over what is left.
// `start` and `lists` hold the neighbours of each index (a pattern symmetric
// off the diagonal without repeats) and are used up. Eliminating an index
// with one neighbour makes no fill; one with two joins them by one edge
// (none when they are neighbours already), which keeps every list at its
// length: the edge takes the places of the eliminated index in both lists.
// This is what a minimum-degree order does on these indices, found in linear
// time: branches, chains of pipes and the loops they close in series and in
// parallel reduce away, and AMD orders only the core that is left.
bool lowDegreeFirstOrder(int m, const int* rowStart, const int* columns, std::vector<int>& start,
                         std::vector<int>& lists, int* perm) {
    if (m <= 0)
        return m == 0;
    // A list longer than this is not searched on every elimination beside
    // it: its neighbours of degree two wait for AMD.
    constexpr int kLongList = 256;
    enum : std::uint8_t { kStanding, kQueued, kEliminated };
    std::vector<int> length(m);
    std::vector<std::uint8_t> state(m, kStanding);
    // Leaves go before indices of degree two (a tree is taken from its leaves,
    // without fill). An index enters each queue at most once: at the start,
    // or when its degree falls to two, or to one.
    std::vector<int> leaves;
    std::vector<int> pairs;
    for (int i = 0; i < m; ++i) {
        length[i] = start[i + 1] - start[i];
        if (length[i] <= 1)
            leaves.push_back(i);
        else if (length[i] == 2)
            pairs.push_back(i);
        if (length[i] <= 2)
            state[i] = kQueued;
    }
    int* adjacency = lists.data();
    auto find = [&](int owner, int index) {
        int e = start[owner];
        while (adjacency[e] != index)
            ++e;
        return e;
    };
    auto drop = [&](int owner, int e) {
        const int last = start[owner] + --length[owner];
        adjacency[e] = adjacency[last];
        if (length[owner] == 1 && state[owner] != kEliminated)
            leaves.push_back(owner);
        else if (length[owner] == 2 && state[owner] == kStanding)
            pairs.push_back(owner);
        if (length[owner] <= 2 && state[owner] == kStanding)
            state[owner] = kQueued;
    };
    int eliminated = 0;
    std::size_t nextLeaf = 0;
    std::size_t nextPair = 0;
    while (true) {
        int v;
        if (nextLeaf < leaves.size())
            v = leaves[nextLeaf++];
        else if (nextPair < pairs.size())
            v = pairs[nextPair++];
        else
            break;
        if (state[v] != kQueued)
            continue;
        const int first = start[v];
        if (length[v] == 2) {
            const int a = adjacency[first];
            const int b = adjacency[first + 1];
            if (length[a] > kLongList || length[b] > kLongList) {
                state[v] = kStanding;
                continue;
            }
            const int inA = find(a, v);
            const int inB = find(b, v);
            bool joined = false;
            for (int e = start[a]; e < start[a] + length[a]; ++e)
                if (adjacency[e] == b)
                    joined = true;
            if (joined) {
                drop(a, inA);
                drop(b, inB);
            } else {
                adjacency[inA] = b;
                adjacency[inB] = a;
            }
        } else if (length[v] == 1) {
            const int a = adjacency[first];
            drop(a, find(a, v));
        }
        state[v] = kEliminated;
        perm[eliminated++] = v;
    }
    std::vector<int>().swap(leaves);
    std::vector<int>().swap(pairs);
    if (eliminated == m)
        return true;
    // The core: indices still standing, renumbered in ascending order, with
    // their neighbours (fill included).
    const int core = m - eliminated;
    std::vector<int> coreIndex(m, -1);
    std::vector<int> coreOriginal(core);
    std::size_t count = 0;
    for (int i = 0, c = 0; i < m; ++i)
        if (state[i] != kEliminated) {
            coreIndex[i] = c;
            coreOriginal[c++] = i;
            count += static_cast<std::size_t>(length[i]);
        }
    std::vector<int> coreStart(static_cast<std::size_t>(core) + 1, 0);
    std::vector<int> coreLists;
    coreLists.reserve(count + count / 5 + static_cast<std::size_t>(core));
    for (int c = 0; c < core; ++c) {
        const int i = coreOriginal[c];
        for (int e = start[i]; e < start[i] + length[i]; ++e)
            coreLists.push_back(coreIndex[adjacency[e]]);
        std::sort(coreLists.begin() + coreStart[c], coreLists.end());
        coreStart[c + 1] = static_cast<int>(coreLists.size());
    }
    std::vector<int>().swap(start);
    std::vector<int>().swap(lists);
    std::vector<int>().swap(coreIndex);
    std::vector<int>().swap(length);
    std::vector<int> corePerm(core);
    if (!orderPattern(core, rowStart, columns, true, coreStart, coreLists, corePerm.data()))
        return false;
    for (int c = 0; c < core; ++c)
        perm[eliminated + c] = coreOriginal[corePerm[c]];
    return true;
}

} // namespace

void offDiagonalTranspose(int m, const int* rowStart, const int* columns, std::vector<int>& start,
                          std::vector<int>& lists) {
    start.assign(static_cast<std::size_t>(m) + 1, 0);
    for (int row = 0; row < m; ++row)
        for (int e = rowStart[row]; e < rowStart[row + 1]; ++e)
            if (columns[e] != row)
                ++start[columns[e] + 1];
    for (int i = 0; i < m; ++i)
        start[i + 1] += start[i];
    const std::size_t neighbours = static_cast<std::size_t>(start[m]);
    // AMD's room after the lists, reserved now: ordering in place needs no copy.
    lists.clear();
    lists.reserve(neighbours + neighbours / 5 + static_cast<std::size_t>(m));
    lists.resize(neighbours);
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int row = 0; row < m; ++row)
        for (int e = rowStart[row]; e < rowStart[row + 1]; ++e)
            if (columns[e] != row)
                lists[fill[columns[e]]++] = row;
}

bool lowDegreeFirstOrder(int m, const int* rowStart, const int* columns, int* perm) {
    std::vector<int> start;
    std::vector<int> lists;
    offDiagonalTranspose(m, rowStart, columns, start, lists);
    if (symmetricWithoutRepeats(m, rowStart, columns, start.data(), lists.data()))
        return lowDegreeFirstOrder(m, rowStart, columns, start, lists, perm);
    return orderPattern(m, rowStart, columns, false, start, lists, perm);
}

bool minimumDegreeOrder(int m, const int* rowStart, const int* columns, int* perm) {
    std::vector<int> start;
    std::vector<int> lists;
    offDiagonalTranspose(m, rowStart, columns, start, lists);
    const bool symmetric = symmetricWithoutRepeats(m, rowStart, columns, start.data(), lists.data());
    return orderPattern(m, rowStart, columns, symmetric, start, lists, perm);
}

bool SparseLu::analyse(int m, const int* rowStart, const int* columns, Ordering ordering,
                       const SlotCodeRequest* codes) {
    analysed_ = false;
    if (m < 0)
        return false;
    const int entries = m == 0 ? 0 : rowStart[m];
    for (int i = 0; i < m; ++i)
        if (rowStart[i] > rowStart[i + 1])
            return false;
    for (int e = 0; e < entries; ++e)
        if (columns[e] < 0 || columns[e] >= m)
            return false;

    m_ = m;
    entries_ = entries;
    patternFingerprint_ = fingerprint(m, rowStart, columns);
    // The numeric arrays of an earlier pattern go; the first factorisation
    // makes them, once the caller has let go of its pattern.
    lower_.reset();
    upper_.reset();
    pivotInverse_.reset();
    std::vector<double>().swap(workPair_);
    workDirty_ = false;
    symmetricCodes_ = false;
    factorsSymmetric_ = false;
    entryMap_ = false;
    schedule_ = Schedule{};
    std::vector<std::uint8_t>().swap(madeSlotCodes_);

    // Rows of Aᵀ off the diagonal, columns ascending: the other half of every
    // neighbourhood, and the lists AMD orders. A symmetric pattern needs them
    // only for the order (which uses them up): its rows in A are the same.
    std::vector<int> transposeStart;
    std::vector<int> transposeColumns;
    offDiagonalTranspose(m, rowStart, columns, transposeStart, transposeColumns);
    const bool symmetric =
        symmetricWithoutRepeats(m, rowStart, columns, transposeStart.data(), transposeColumns.data());
    repeatsEntries_ = !symmetric && repeatsAnEntry(m, rowStart, columns);

    // Fill-reducing order: leaves first and AMD over the looped core for a
    // symmetric pattern, AMD over the pattern of A + Aᵀ for any other.
    perm_.resize(m);
    if (ordering == Ordering::MinimumDegree && m > 0) {
        const bool ordered =
            symmetric
                ? lowDegreeFirstOrder(m, rowStart, columns, transposeStart, transposeColumns, perm_.data())
                : orderPattern(m, rowStart, columns, false, transposeStart, transposeColumns, perm_.data());
        if (!ordered)
            return false;
    } else {
        std::iota(perm_.begin(), perm_.end(), 0);
    }
    // The elimination tree of the minimum-degree order is put into postorder:
    // the same fill, but every subtree becomes a run of consecutive pivots,
    // which keeps the factorisation's memory accesses close together.
    std::vector<int> parent;
    eliminationTree(rowStart, columns, symmetric ? nullptr : transposeStart.data(), transposeColumns.data(),
                    parent);
    if (ordering == Ordering::MinimumDegree && m > 1) {
        const std::vector<int> newPosition = postorderPositions(parent);
        std::vector<int> reordered(m);
        // The tree of the postordered matrix is the same tree, relabelled.
        std::vector<int> relabelled(m);
        for (int k = 0; k < m; ++k) {
            const int to = newPosition[k];
            reordered[to] = perm_[k];
            const int p = parent[k];
            relabelled[to] = p < 0 ? -1 : newPosition[p];
        }
        perm_.swap(reordered);
        parent.swap(relabelled);
    }
    // The transpose has served the order and the tree.
    std::vector<int>().swap(transposeStart);
    std::vector<int>().swap(transposeColumns);
    // A symmetric pattern whose slot codes are asked for finds its row
    // patterns, and the codes, from its rows; any other from the entries
    // grouped by step, which is also the entry map.
    if (symmetric && codes != nullptr) {
        std::vector<std::uint8_t> entryCodes(static_cast<std::size_t>(entries));
        std::vector<std::uint8_t> mirrorCodes(static_cast<std::size_t>(entries));
        codes->codesOf(entryCodes.data(), mirrorCodes.data());
        symmetricRowPatterns(rowStart, columns, parent, entryCodes.data(), mirrorCodes.data(), codes->fill);
    } else {
        groupEntries(m, rowStart, columns);
        rowPatternsFromEntryMap(parent);
    }

    for (int i = 0; i < m; ++i)
        columnStart_[i + 1] += columnStart_[i];
    // The room reserved is given back before the columns are made.
    rowPattern_.shrink_to_fit();
    // Rows ascending in every column: the factorisation finds the slot of
    // row k in column i as the first entry of the column naming k that it
    // has not passed yet, without a list of slots.
    factorRows_.resize(rowPattern_.size());
    {
        std::vector<int> fill(columnStart_.begin(), columnStart_.end() - 1);
        for (int k = 0; k < m; ++k)
            for (int q = rowPatternStart_[k]; q < rowPatternStart_[k + 1]; ++q)
                factorRows_[fill[rowPattern_[q]]++] = k;
    }
    analysed_ = true;
    return true;
}

void SparseLu::rowPatternsFromEntryMap(const std::vector<int>& parent) {
    // Row patterns of L: the reach of each step's entries in the tree, in
    // topological order (descendants first).
    const int m = m_;
    rowPatternStart_.assign(m + 1, 0);
    rowPattern_.clear();
    // L usually has fewer entries than A: room for as many spares the copies of growing.
    rowPattern_.reserve(stepValue_.size());
    std::vector<int> flag(m, -1);
    const auto stack = std::make_unique_for_overwrite<int[]>(m);
    const auto path = std::make_unique_for_overwrite<int[]>(m);
    // Entries per column of L, counted one place on: the column starts in place.
    columnStart_.assign(m + 1, 0);
    for (int k = 0; k < m; ++k) {
        flag[k] = k;
        int top = m;
        for (int s = stepStart_[k]; s < stepStart_[k + 1]; ++s) {
            if (stepTarget_[s] < 0)
                continue;
            climbToMarked(stepTarget_[s] >> 1, k, flag.data(), parent.data(), path.get(), stack.get(), top);
        }
        for (int t = top; t < m; ++t) {
            rowPattern_.push_back(stack[t]);
            ++columnStart_[stack[t] + 1];
        }
        rowPatternStart_[k + 1] = static_cast<int>(rowPattern_.size());
    }
}

void SparseLu::symmetricRowPatterns(const int* rowStart, const int* columns, const std::vector<int>& parent,
                                    const std::uint8_t* entryCodes, const std::uint8_t* mirrorCodes,
                                    std::uint8_t fill) {
    // The same reach as rowPatternsFromEntryMap(), walked from the earlier
    // neighbours of each step in the order the entry map lists them: it holds
    // the entries row by row, so a neighbour c of row r = perm[k] first shows
    // up as the entry (c, r) of its own row when c < r, in ascending c, and
    // as an entry of row r, in the row's order, when c > r. A neighbour seen
    // again reaches nothing new. Step k's slots follow at once: its diagonal,
    // then the pair of each index of its row pattern.
    const int m = m_;
    std::vector<int> inverse(m);
    for (int k = 0; k < m; ++k)
        inverse[perm_[k]] = k;
    rowPatternStart_.assign(m + 1, 0);
    rowPattern_.clear();
    rowPattern_.reserve(static_cast<std::size_t>(entries_));
    std::vector<std::uint8_t>& slots = madeSlotCodes_;
    slots.clear();
    slots.reserve(static_cast<std::size_t>(m) + 2 * static_cast<std::size_t>(entries_));
    std::vector<int> flag(m, -1);
    std::vector<int> place(m);
    const auto stack = std::make_unique_for_overwrite<int[]>(m);
    const auto path = std::make_unique_for_overwrite<int[]>(m);
    std::vector<int> lower; // earlier neighbours below the row's own index
    columnStart_.assign(m + 1, 0);
    const int* perm = perm_.data();
    // The rows are read in pivot order, far apart: fetched a few steps ahead.
    constexpr int kAhead = 8;
    for (int k = 0; k < m; ++k) {
        if (k + 2 * kAhead < m)
            __builtin_prefetch(rowStart + perm[k + 2 * kAhead]);
        if (k + kAhead < m) {
            const int e = rowStart[perm[k + kAhead]];
            __builtin_prefetch(columns + e);
            __builtin_prefetch(entryCodes + e);
            __builtin_prefetch(mirrorCodes + e);
        }
        if (k + kAhead / 2 < m) {
            const int ahead = perm[k + kAhead / 2];
            for (int e = rowStart[ahead]; e < rowStart[ahead + 1]; ++e)
                __builtin_prefetch(inverse.data() + columns[e]);
        }
        flag[k] = k;
        int top = m;
        const auto reach = [&](int i) {
            climbToMarked(i, k, flag.data(), parent.data(), path.get(), stack.get(), top);
        };
        const int row = perm[k];
        const int rowBegin = rowStart[row];
        const int rowEnd = rowStart[row + 1];
        // The rows are short: the earlier neighbours below the row's index
        // are put in order as they are found.
        int lowerCount = 0;
        for (int e = rowBegin; e < rowEnd; ++e) {
            const int c = columns[e];
            if (c < row && inverse[c] < k) {
                if (lowerCount == static_cast<int>(lower.size()))
                    lower.resize(lower.size() * 2 + 8);
                int at = lowerCount++;
                for (; at > 0 && lower[at - 1] > c; --at)
                    lower[at] = lower[at - 1];
                lower[at] = c;
            }
        }
        for (int l = 0; l < lowerCount; ++l)
            reach(inverse[lower[l]]);
        for (int e = rowBegin; e < rowEnd; ++e) {
            const int c = columns[e];
            if (c > row && inverse[c] < k)
                reach(inverse[c]);
        }
        const int first = static_cast<int>(rowPattern_.size());
        rowPattern_.insert(rowPattern_.end(), stack.get() + top, stack.get() + m);
        for (int t = top; t < m; ++t) {
            place[stack[t]] = first + (t - top);
            ++columnStart_[stack[t] + 1];
        }
        rowPatternStart_[k + 1] = static_cast<int>(rowPattern_.size());
        // Slots of step k: fill unless an entry sits there.
        const std::size_t diagonal = slots.size();
        slots.resize(diagonal + 1 + 2 * static_cast<std::size_t>(m - top), fill);
        for (int e = rowBegin; e < rowEnd; ++e) {
            const int c = columns[e];
            if (c == row) {
                slots[diagonal] = entryCodes[e];
                continue;
            }
            const int pc = inverse[c];
            if (pc > k)
                continue; // this entry and its mirror belong to step pc
            // (c, row) above the diagonal, then (row, c) left of it.
            const std::size_t slot = diagonal + 2 * static_cast<std::size_t>(place[pc] - first) + 1;
            slots[slot] = mirrorCodes[e];
            slots[slot + 1] = entryCodes[e];
        }
    }
    slots.shrink_to_fit();
}

std::vector<std::uint8_t> SparseLu::takeSlotCodes() {
    std::vector<std::uint8_t> codes;
    codes.swap(madeSlotCodes_);
    return codes;
}

void SparseLu::makeNumericArrays(bool twoSided) {
    const std::size_t factorEntries = factorRows_.size();
    if (!lower_) {
        lower_ = std::make_unique_for_overwrite<double[]>(factorEntries);
        pivotInverse_ = std::make_unique_for_overwrite<double[]>(m_);
    }
    if (twoSided && !upper_)
        upper_ = std::make_unique_for_overwrite<double[]>(factorEntries);
    const std::size_t work = (twoSided ? 2 : 1) * static_cast<std::size_t>(m_);
    if (workPair_.size() < work) {
        workPair_.assign(work, 0.0);
        workDirty_ = false;
    }
}

bool SparseLu::adoptSymmetricCodes(const std::uint8_t* codes) {
    symmetricCodes_ = false;
    schedule_ = Schedule{};
    if (!analysed_)
        return false;
    // Slots of step k: its diagonal, then a pair per index of row k of L.
    const std::uint8_t* code = codes;
    for (int k = 0; k < m_; ++k) {
        ++code;
        for (int q = rowPatternStart_[k]; q < rowPatternStart_[k + 1]; ++q, code += 2)
            if (code[0] != code[1] || code[0] == kVariableValue)
                return false;
    }
    symmetricCodes_ = true;
    return true;
}

void SparseLu::releaseEntryMap() {
    std::vector<int>().swap(stepStart_);
    std::vector<int>().swap(stepValue_);
    std::vector<int>().swap(stepTarget_);
    std::vector<std::uint8_t>().swap(hasDiagonal_);
    entryMap_ = false;
}

bool SparseLu::restoreEntryMap(int m, const int* rowStart, const int* columns) {
    if (!samePattern(m, rowStart, columns))
        return false;
    if (!hasEntryMap())
        groupEntries(m, rowStart, columns);
    return true;
}

void SparseLu::groupEntries(int m, const int* rowStart, const int* columns) {
    const int entries = m == 0 ? 0 : rowStart[m];
    std::vector<int> inverse(m);
    for (int k = 0; k < m; ++k)
        inverse[perm_[k]] = k;
    // An entry (i, j) of the permuted matrix belongs to pivot step max(i, j).
    // Two walks (count, then place) spare a list of every entry's step.
    stepStart_.assign(m + 1, 0);
    for (int row = 0; row < m; ++row) {
        const int pi = inverse[row];
        for (int e = rowStart[row]; e < rowStart[row + 1]; ++e)
            ++stepStart_[std::max(pi, inverse[columns[e]]) + 1];
    }
    for (int k = 0; k < m; ++k)
        stepStart_[k + 1] += stepStart_[k];
    stepValue_.resize(entries);
    stepTarget_.resize(entries);
    hasDiagonal_.assign(m, 0);
    // The next free place of each step.
    std::vector<int> fill(stepStart_.begin(), stepStart_.end() - 1);
    for (int row = 0; row < m; ++row) {
        const int pi = inverse[row];
        for (int e = rowStart[row]; e < rowStart[row + 1]; ++e) {
            const int pj = inverse[columns[e]];
            int step;
            int target;
            if (pi == pj) {
                step = pi;
                target = -1;
                hasDiagonal_[pi] = 1;
            } else if (pi < pj) {
                step = pj;
                target = 2 * pi; // column part above the diagonal
            } else {
                step = pi;
                target = 2 * pj + 1; // row part left of the diagonal
            }
            const int slot = fill[step]++;
            stepValue_[slot] = e;
            stepTarget_[slot] = target;
        }
    }
    entryMap_ = true;
}

template <class Visit> void SparseLu::forEachEntrySlot(Visit visit) const {
    // Step k's slots: its diagonal, then a pair (column part, row part) for
    // every index of row k of L, in the row's order.
    std::vector<int> place(m_);
    for (int k = 0; k < m_; ++k) {
        const int first = rowPatternStart_[k];
        for (int q = first; q < rowPatternStart_[k + 1]; ++q)
            place[rowPattern_[q]] = q;
        const int diagonal = k + 2 * first;
        for (int s = stepStart_[k]; s < stepStart_[k + 1]; ++s) {
            const int target = stepTarget_[s];
            visit(stepValue_[s], target < 0 ? diagonal : k + 2 * place[target >> 1] + 1 + (target & 1));
        }
    }
}

std::vector<int> SparseLu::entrySlots() const {
    std::vector<int> slots(stepValue_.size());
    forEachEntrySlot([&slots](int entry, int slot) { slots[entry] = slot; });
    return slots;
}

std::vector<std::uint8_t> SparseLu::slotCodes(const std::uint8_t* entryCodes, std::uint8_t fill) const {
    // The slots are written step by step, the entries' codes read where the
    // map says: no list of every entry's slot.
    std::vector<std::uint8_t> codes(slotCount(), fill);
    forEachEntrySlot([&codes, entryCodes](int entry, int slot) { codes[slot] = entryCodes[entry]; });
    return codes;
}

void SparseLu::eliminationTree(const int* rowStart, const int* columns, const int* transposeStart,
                               const int* transposeColumns, std::vector<int>& parent) const {
    // Liu's algorithm with path compression over the symmetric pattern: the
    // neighbours of pivot k are its original row in A and in Aᵀ (in A alone
    // without transposeStart, for a symmetric pattern).
    const int m = m_;
    std::vector<int> inverse(m);
    for (int k = 0; k < m; ++k)
        inverse[perm_[k]] = k;
    parent.assign(m, -1);
    std::vector<int> ancestor(m, -1);
    auto visit = [&](int k, int neighbour) {
        int i = inverse[neighbour];
        while (i != -1 && i < k) {
            const int next = ancestor[i];
            ancestor[i] = k;
            if (next == -1)
                parent[i] = k;
            i = next;
        }
    };
    // The rows are read in pivot order, far apart: fetched a few steps
    // ahead, as are the places of their neighbours.
    constexpr int kAhead = 8;
    const int* perm = perm_.data();
    for (int k = 0; k < m; ++k) {
        if (k + 2 * kAhead < m)
            __builtin_prefetch(rowStart + perm[k + 2 * kAhead]);
        if (k + kAhead < m)
            __builtin_prefetch(columns + rowStart[perm[k + kAhead]]);
        if (k + kAhead / 2 < m) {
            const int ahead = perm[k + kAhead / 2];
            for (int e = rowStart[ahead]; e < rowStart[ahead + 1]; ++e)
                __builtin_prefetch(inverse.data() + columns[e]);
        }
        const int row = perm[k];
        for (int e = rowStart[row]; e < rowStart[row + 1]; ++e)
            visit(k, columns[e]);
        if (transposeStart != nullptr)
            for (int e = transposeStart[row]; e < transposeStart[row + 1]; ++e)
                visit(k, transposeColumns[e]);
    }
}

std::vector<int> postorderPositions(const std::vector<int>& parent) {
    // Children come before their parent (parent[j] > j), so one walk up the
    // indices finds every subtree's size and, for each node, the sizes of its
    // smaller siblings (the parent's size so far, less one); one walk down
    // then places each subtree after its smaller siblings' inside its
    // parent's run, and the node last in its own run.
    const int m = static_cast<int>(parent.size());
    std::vector<int> size(m, 1);
    std::vector<int> start(m);
    int roots = 0;
    for (int j = 0; j < m; ++j) {
        const int p = parent[j];
        if (p < 0) {
            start[j] = roots;
            roots += size[j];
        } else {
            start[j] = size[p] - 1;
            size[p] += size[j];
        }
    }
    for (int j = m - 1; j >= 0; --j) {
        const int p = parent[j];
        if (p >= 0)
            start[j] += start[p];
        // The sizes are spent: each becomes the node's place.
        size[j] += start[j] - 1;
    }
    return size;
}

std::uint64_t SparseLu::fingerprint(int m, const int* rowStart, const int* columns) {
    // FNV-1a over the row starts and the column indices in four interleaved
    // lanes (the value at place v of each list goes to lane v mod 4), which
    // the processor runs side by side, folded together at the end.
    std::uint64_t lane[4] = {14695981039346656037ull, 14695981039346656037ull, 14695981039346656037ull,
                             14695981039346656037ull};
    constexpr std::uint64_t kPrime = 1099511628211ull;
    auto mixAll = [&lane](const int* values, std::size_t count) {
        std::size_t v = 0;
        for (; v + 4 <= count; v += 4)
            for (int l = 0; l < 4; ++l)
                lane[l] = (lane[l] ^ static_cast<std::uint32_t>(values[v + l])) * kPrime;
        for (; v < count; ++v)
            lane[v % 4] = (lane[v % 4] ^ static_cast<std::uint32_t>(values[v])) * kPrime;
    };
    mixAll(rowStart, static_cast<std::size_t>(m) + 1);
    mixAll(columns, m == 0 ? 0 : static_cast<std::size_t>(rowStart[m]));
    std::uint64_t hash = lane[0];
    for (int l = 1; l < 4; ++l)
        hash = (hash ^ lane[l]) * kPrime;
    return hash;
}

bool SparseLu::samePattern(int m, const int* rowStart, const int* columns) const {
    if (!analysed_ || m != m_)
        return false;
    if ((m == 0 ? 0 : rowStart[m]) != entries_)
        return false;
    return fingerprint(m, rowStart, columns) == patternFingerprint_;
}

void SparseLu::factor(const double* values, double diagonalFloor) {
    // The entries of step k are added into the zeroed work pairs (repeats
    // add up; each diagonal entry is floored on its own), in input order.
    const int* stepStart = stepStart_.data();
    const int* stepValue = stepValue_.data();
    const int* stepTarget = stepTarget_.data();
    const std::uint8_t* hasDiagonal = hasDiagonal_.data();
    factorWith<true>([=](int k, double* yz) {
        double d = hasDiagonal[k] ? 0.0 : diagonalFloor;
        for (int s = stepStart[k]; s < stepStart[k + 1]; ++s) {
            const double v = values[stepValue[s]];
            const int target = stepTarget[s];
            if (target < 0)
                d += std::fabs(v) < diagonalFloor ? diagonalFloor : v;
            else
                yz[target] += v;
        }
        return d;
    });
}

void SparseLu::unorderValues(const double* ordered, double* values) const {
    const std::vector<int> slots = entrySlots();
    for (std::size_t e = 0; e < slots.size(); ++e)
        values[e] = ordered[slots[e]];
}

void SparseLu::factorCoded(const std::uint8_t* codes, const double* constants, const double* variable,
                           double diagonalFloor) {
    // Every slot is read once, in ascending order, and sets its place: the
    // work pairs need no zeroing. A slot's value is the entry's own (with no
    // repeats, 0 + v is v), 0 where L has fill, and a missing diagonal's 0
    // is floored like a small one.
    const int* rowPatternStart = rowPatternStart_.data();
    const int* rowPattern = rowPattern_.data();
    if (symmetricCodes_) {
        // factorWith() with z = y: every update of z would repeat that of y
        // with the same values, so U = Lᵀ to the bit and only L is made.
        makeNumericArrays(false);
        factorsSymmetric_ = true;
        workDirty_ = true;
        if (workers_ != nullptr && !schedule_.made)
            makeSchedule(codes);
        if (schedule_.begin.size() > 1) {
            const Schedule& plan = schedule_;
            workers_->run(static_cast<int>(plan.begin.size()), [&](int run) {
                const int first = plan.begin[run];
                const std::uint8_t* code = codes + first + 2 * static_cast<std::size_t>(rowPatternStart[first]);
                const double* value = variable + plan.variableBefore[run];
                for (int k = first; k < plan.end[run]; ++k)
                    symmetricStep(k, code, constants, value, diagonalFloor);
            });
            for (std::size_t t = 0; t < plan.top.size(); ++t) {
                const int k = plan.top[t];
                const std::uint8_t* code = codes + k + 2 * static_cast<std::size_t>(rowPatternStart[k]);
                const double* value = variable + plan.topVariable[t];
                symmetricStep(k, code, constants, value, diagonalFloor);
            }
            return;
        }
        for (int k = 0; k < m_; ++k)
            symmetricStep(k, codes, constants, variable, diagonalFloor);
        return;
    }
    factorWith<false>([=, &codes, &variable](int k, double* yz) {
        auto next = [&]() {
            const std::uint8_t code = *codes++;
            return code == kVariableValue ? *variable++ : constants[code];
        };
        const double v = next();
        const double d = std::fabs(v) < diagonalFloor ? diagonalFloor : v;
        for (int q = rowPatternStart[k]; q < rowPatternStart[k + 1]; ++q) {
            double* pair = yz + 2 * rowPattern[q];
            pair[0] = next();
            pair[1] = next();
        }
        return d;
    });
}

template <bool kZeroAfterUse, class LoadStep> void SparseLu::factorWith(LoadStep loadStep) {
    // yz[2i] holds y_i, column k above the diagonal (L y = A(:, k)); yz[2i+1]
    // holds z_i, row k left of the diagonal (Uᵀ z = A(k, :)ᵀ). Side by side,
    // one cache line serves both; a step target is the index into yz.
    // loadStep(k, yz) puts step k's entries there and returns the diagonal.
    makeNumericArrays(true);
    factorsSymmetric_ = false;
    double* yz = workPair_.data();
    // Loads that add need the pairs zeroed; loads that set leave them as used.
    if (kZeroAfterUse && workDirty_)
        std::fill(workPair_.begin(), workPair_.end(), 0.0);
    workDirty_ = !kZeroAfterUse;
    const int* li = factorRows_.data();
    double* lx = lower_.get();
    double* ux = upper_.get();
    for (int k = 0; k < m_; ++k) {
        double d = loadStep(k, yz);
        for (int q = rowPatternStart_[k]; q < rowPatternStart_[k + 1]; ++q) {
            const int i = rowPattern_[q];
            const double yi = yz[2 * i];
            const double zi = yz[2 * i + 1];
            if constexpr (kZeroAfterUse) {
                yz[2 * i] = 0.0;
                yz[2 * i + 1] = 0.0;
            }
            // Rows of column i above k, up to the slot of row k itself.
            int slot = columnStart_[i];
            for (int row = li[slot]; row != k; row = li[++slot]) {
                double* target = yz + 2 * row;
                target[0] -= lx[slot] * yi;
                target[1] -= ux[slot] * zi;
            }
            const double lki = zi * pivotInverse_[i];
            const double uik = yi * pivotInverse_[i];
            d -= lki * yi;
            lx[slot] = lki;
            ux[slot] = uik;
        }
        if (std::fabs(d) < kPivotThreshold)
            d = d < 0.0 ? -kPivotReplacement : kPivotReplacement;
        pivotInverse_[k] = 1.0 / d;
    }
}

inline void SparseLu::symmetricStep(int k, const std::uint8_t*& codes, const double* constants,
                                    const double*& variable, double diagonalFloor) {
    // The second slot of each pair repeats the first. Pivots of flows and of
    // heads alternate with no pattern: the diagonal's source is picked
    // without a branch.
    const std::uint8_t diagonal = *codes++;
    const bool isVariable = diagonal == kVariableValue;
    const double v = *(isVariable ? variable : constants + (isVariable ? 0 : diagonal));
    variable += isVariable ? 1 : 0;
    double d = std::fabs(v) < diagonalFloor ? diagonalFloor : v;
    double* y = workPair_.data();
    const int* rowPattern = rowPattern_.data();
    const int first = rowPatternStart_[k];
    const int last = rowPatternStart_[k + 1];
    for (int q = first; q < last; ++q, codes += 2)
        y[rowPattern[q]] = constants[*codes];
    const int* li = factorRows_.data();
    double* lx = lower_.get();
    double* pivotInverse = pivotInverse_.get();
    for (int q = first; q < last; ++q) {
        const int i = rowPattern[q];
        const double yi = y[i];
        int slot = columnStart_[i];
        for (int row = li[slot]; row != k; row = li[++slot])
            y[row] -= lx[slot] * yi;
        const double lki = yi * pivotInverse[i];
        d -= lki * yi;
        lx[slot] = lki;
    }
    if (std::fabs(d) < kPivotThreshold)
        d = d < 0.0 ? -kPivotReplacement : kPivotReplacement;
    pivotInverse[k] = 1.0 / d;
}

void SparseLu::setWorkers(WorkerPool* workers, std::size_t smallestPart) {
    if (workers != nullptr && workers->threads() < 2)
        workers = nullptr;
    if (workers != workers_ || smallestPart != smallestPart_)
        schedule_ = Schedule{};
    workers_ = workers;
    smallestPart_ = std::max<std::size_t>(smallestPart, 1);
}

void SparseLu::makeSchedule(const std::uint8_t* codes) {
    schedule_ = Schedule{};
    schedule_.made = true;
    const int m = m_;
    if (workers_ == nullptr || m == 0)
        return;
    const int* li = factorRows_.data();
    const int* column = columnStart_.data();
    const auto parentOf = [li, column](int k) { return column[k] < column[k + 1] ? li[column[k]] : -1; };
    const auto workOf = [this](int k) { return 1 + rowPatternStart_[k + 1] - rowPatternStart_[k]; };
    // Work of every subtree: its steps and their entries of L. A child comes
    // before its parent.
    std::vector<int> subtree(m, 0);
    long total = 0;
    for (int k = 0; k < m; ++k) {
        subtree[k] += workOf(k);
        total += workOf(k);
        if (const int p = parentOf(k); p >= 0)
            subtree[p] += subtree[k];
    }
    const long threads = workers_->threads();
    const long smallest = static_cast<long>(smallestPart_);
    // A subtree of more work than `split` is split: its root waits above
    // the runs. A run closes after a whole subtree once it holds `enough`.
    const long split = std::max(smallest, total / (4 * threads));
    const long enough = std::max(smallest, total / (8 * threads));
    std::vector<std::uint8_t> above(m);
    for (int k = 0; k < m; ++k)
        above[k] = subtree[k] > split ? 1 : 0;
    Schedule& plan = schedule_;
    int variables = 0;
    int runBegin = -1;
    long runWork = 0;
    const auto closeRun = [&](int end) {
        plan.begin.push_back(runBegin);
        plan.end.push_back(end);
        runBegin = -1;
    };
    for (int k = 0; k < m; ++k) {
        if (above[k]) {
            // In postorder the step before is the root of a whole subtree.
            if (runBegin >= 0)
                closeRun(k);
            plan.top.push_back(k);
            plan.topVariable.push_back(variables);
        } else {
            if (runBegin < 0) {
                runBegin = k;
                runWork = 0;
                plan.variableBefore.push_back(variables);
            }
            runWork += workOf(k);
            const int p = parentOf(k);
            if ((p < 0 || above[p]) && runWork >= enough)
                closeRun(k + 1);
        }
        if (codes[k + 2 * static_cast<std::size_t>(rowPatternStart_[k])] == kVariableValue)
            ++variables;
    }
    if (runBegin >= 0)
        closeRun(m);
    if (plan.begin.size() < 2) {
        schedule_ = Schedule{};
        schedule_.made = true;
        return;
    }
    // The rows of L of the steps above the runs, ascending: the forward
    // substitution gathers them where one thread would scatter the columns.
    std::vector<int>& topPlace = subtree; // the work is spent
    std::fill(topPlace.begin(), topPlace.end(), -1);
    for (std::size_t t = 0; t < plan.top.size(); ++t)
        topPlace[plan.top[t]] = static_cast<int>(t);
    plan.topRowStart.assign(plan.top.size() + 1, 0);
    const int entries = column[m];
    for (int p = 0; p < entries; ++p)
        if (const int t = topPlace[li[p]]; t >= 0)
            ++plan.topRowStart[t + 1];
    for (std::size_t t = 0; t < plan.top.size(); ++t)
        plan.topRowStart[t + 1] += plan.topRowStart[t];
    plan.topRowStep.resize(plan.topRowStart.back());
    plan.topRowSlot.resize(plan.topRowStart.back());
    std::vector<int> fill(plan.topRowStart.begin(), plan.topRowStart.end() - 1);
    for (int k = 0; k < m; ++k)
        for (int p = column[k]; p < column[k + 1]; ++p)
            if (const int t = topPlace[li[p]]; t >= 0) {
                plan.topRowStep[fill[t]] = k;
                plan.topRowSlot[fill[t]++] = p;
            }
}

bool SparseLu::parallelSolve() const {
    return factorsSymmetric_ && workers_ != nullptr && schedule_.begin.size() > 1;
}

void SparseLu::solveOnWorkers(const double* rhs, double* out) {
    // The steps of solve(), each with the same operations in the same order:
    // a run's columns update only the run's own steps, and each step above
    // the runs takes its updates from its row of L, in the order the columns
    // would have made them. Every entry of rhs is read before out is written.
    double* w = workPair_.data();
    const int* li = factorRows_.data();
    const int* perm = perm_.data();
    const int* start = columnStart_.data();
    const double* lower = lower_.get();
    const double* pivotInverse = pivotInverse_.get();
    const Schedule& plan = schedule_;
    const int runs = static_cast<int>(plan.begin.size());
    workers_->run(runs, [&](int run) {
        const int first = plan.begin[run];
        const int end = plan.end[run];
        for (int k = first; k < end; ++k)
            w[k] = rhs[perm[k]];
        for (int k = first; k < end; ++k) {
            const double wk = w[k];
            if (wk != 0.0)
                for (int p = start[k]; p < start[k + 1] && li[p] < end; ++p)
                    w[li[p]] -= lower[p] * wk;
        }
    });
    for (std::size_t t = 0; t < plan.top.size(); ++t) {
        const int k = plan.top[t];
        double wk = rhs[perm[k]];
        for (int q = plan.topRowStart[t]; q < plan.topRowStart[t + 1]; ++q) {
            const double wj = w[plan.topRowStep[q]];
            if (wj != 0.0)
                wk -= lower[plan.topRowSlot[q]] * wj;
        }
        w[k] = wk;
    }
    const auto back = [&](int k) {
        double wk = w[k] * pivotInverse[k];
        for (int p = start[k]; p < start[k + 1]; ++p)
            wk -= lower[p] * w[li[p]];
        w[k] = wk;
        out[perm[k]] = wk;
    };
    for (std::size_t t = plan.top.size(); t-- > 0;)
        back(plan.top[t]);
    workers_->run(runs, [&](int run) {
        for (int k = plan.end[run] - 1; k >= plan.begin[run]; --k)
            back(k);
    });
    workDirty_ = true;
}

void SparseLu::solve(const double* rhs, double* out) {
    if (parallelSolve()) {
        solveOnWorkers(rhs, out);
        return;
    }
    // The factorisation's work vector (its first m entries): every entry is
    // set by the gather and left as used (a factorisation that adds into it
    // clears it first); each result goes out as soon as it is final (rhs has
    // been read in full by then).
    double* w = workPair_.data();
    const int* li = factorRows_.data();
    const int* perm = perm_.data();
    const int* start = columnStart_.data();
    const double* lower = lower_.get();
    const double* upper = factorsSymmetric_ ? lower : upper_.get();
    // rhs is read in pivot order, scattered: fetched a stretch ahead.
    constexpr int kAhead = 32;
    const int gathered = std::max(0, m_ - kAhead);
    for (int k = 0; k < gathered; ++k) {
        __builtin_prefetch(rhs + perm[k + kAhead]);
        w[k] = rhs[perm[k]];
    }
    for (int k = gathered; k < m_; ++k)
        w[k] = rhs[perm[k]];
    for (int k = 0; k < m_; ++k) {
        const double wk = w[k];
        if (wk != 0.0)
            for (int p = start[k]; p < start[k + 1]; ++p)
                w[li[p]] -= lower[p] * wk;
    }
    for (int k = m_ - 1; k >= 0; --k) {
        double wk = w[k] * pivotInverse_[k];
        for (int p = start[k]; p < start[k + 1]; ++p)
            wk -= upper[p] * w[li[p]];
        w[k] = wk;
        out[perm[k]] = wk;
    }
    workDirty_ = true;
}

std::size_t SparseLu::slotCount() const {
    return static_cast<std::size_t>(m_) + 2 * rowPattern_.size();
}

std::size_t SparseLu::memoryBytes() const {
    const std::size_t numeric =
        (lower_ ? factorRows_.size() + static_cast<std::size_t>(m_) : 0) + (upper_ ? factorRows_.size() : 0);
    return sizeof(int) *
               (perm_.size() + stepStart_.size() + stepValue_.size() + stepTarget_.size() +
                rowPatternStart_.size() + rowPattern_.size() + columnStart_.size() + factorRows_.size()) +
           hasDiagonal_.size() + sizeof(double) * (numeric + workPair_.size()) +
           sizeof(int) * (3 * schedule_.begin.size() + 2 * schedule_.top.size() + schedule_.topRowStart.size() +
                          schedule_.topRowStep.size() + schedule_.topRowSlot.size());
}

} // namespace pelta::engine
