/*
 * Builds a tree of bounding boxes over numbered items and decides whether a block of it could come
 * near a point on the screen. A rebuild first fixes the item order, by position in the plan or as
 * the caller gives it, then halves that order into blocks. The blocks lie in one array, each
 * parent directly before its descendants, with `next` just past them, so a walk can enter a block
 * or skip it without a stack. The screen test answers yes whenever it is in doubt. The sort's work
 * arrays are members, so a repeated rebuild can reuse their memory.
 */
#include "view/terrain3d/picktree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace pelta::terrain3d {

namespace {

// Few enough that a leaf is projected in about the time its box takes.
constexpr std::int32_t kLeafItems = 16;

bool isFinite(const WorldBox& box) {
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(box.low[axis]) || !std::isfinite(box.high[axis]))
            return false;
    return true;
}

} // namespace

namespace {

// The bits of `value` spread to the even bits of the result.
std::uint32_t spreadBits(std::uint32_t value) {
    // Only 16 bits have room to spread into 32. The steps halve the groups each time: 0xABCD first
    // becomes 0x00AB00CD, and at the end binary 11 has become 0101.
    value &= 0xFFFF;
    value = (value | (value << 8)) & 0x00FF00FF;
    value = (value | (value << 4)) & 0x0F0F0F0F;
    value = (value | (value << 2)) & 0x33333333;
    value = (value | (value << 1)) & 0x55555555;
    return value;
}

} // namespace

// Item numbers in the order of the Z curve through their centres' cells on
// a 65536 × 65536 grid over the plan, equal cells in item order; items whose
// centre is not finite come last.
void PickTree::orderByPlan(std::size_t count, const BoxOf& boxOf) {
    constexpr double kHuge = std::numeric_limits<double>::infinity();
    // The centres in the plan, read once.
    std::vector<std::array<double, 2>>& centres = centres_;
    centres.resize(count);
    std::array<double, 2> low{kHuge, kHuge}, high{-kHuge, -kHuge};
    for (std::size_t item = 0; item < count; ++item) {
        const WorldBox box = boxOf(static_cast<std::int32_t>(item));
        for (int axis = 0; axis < 2; ++axis) {
            const double centre = (box.low[axis] + box.high[axis]) / 2;
            centres[item][static_cast<std::size_t>(axis)] = centre;
            // A centre that is not finite must not stretch the range, or the finite ones would all
            // lose their cells.
            if (std::isfinite(centre)) {
                low[axis] = std::min(low[axis], centre);
                high[axis] = std::max(high[axis], centre);
            }
        }
    }
    // Cell code in the high half, item number in the low half.
    std::vector<std::uint64_t>& keys = keys_;
    keys.resize(count);
    for (std::size_t item = 0; item < count; ++item) {
        std::uint32_t code = 0xFFFFFFFF;
        std::array<std::uint32_t, 2> cell{};
        bool finite = true;
        for (int axis = 0; axis < 2; ++axis) {
            const double centre = centres[item][static_cast<std::size_t>(axis)];
            finite = finite && std::isfinite(centre);
            const double span = high[axis] - low[axis];
            // When all centres share one coordinate the span is 0 and they all take cell 0,
            // avoiding a division by zero. With a range of 0 to 100, a centre at 25 gives 16383.75
            // and so cell 16383.
            const double at = finite && span > 0 ? (centre - low[axis]) / span * 65535.0 : 0.0;
            cell[axis] = static_cast<std::uint32_t>(std::clamp(at, 0.0, 65535.0));
        }
        if (finite)
            code = spreadBits(cell[0]) | (spreadBits(cell[1]) << 1);
        keys[item] = (static_cast<std::uint64_t>(code) << 32) | item;
    }
    // A stable radix sort on the code, a byte at a time.
    std::vector<std::uint64_t>& sorted = sortedKeys_;
    sorted.resize(count);
    // Four passes from the code's lowest byte to its highest. The keys start in item order and
    // each pass keeps the order of equal bytes, so the item half needs no pass of its own.
    for (int shift = 32; shift < 64; shift += 8) {
        // Counts are stored one place up, so after the running sum start[d] is where digit d
        // begins. For digits 2, 0, 2, the 0 goes to place 0 and the 2s to places 1 and 2.
        std::array<std::size_t, 257> start{};
        for (const std::uint64_t key : keys)
            ++start[((key >> shift) & 0xFF) + 1];
        for (std::size_t digit = 1; digit < start.size(); ++digit)
            start[digit] += start[digit - 1];
        for (const std::uint64_t key : keys)
            sorted[start[(key >> shift) & 0xFF]++] = key;
        keys.swap(sorted);
    }
    items_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        items_[i] = static_cast<std::int32_t>(keys[i] & 0xFFFFFFFF);
}

PickTree PickTree::build(const std::vector<WorldBox>& boxes) {
    return build(boxes.size(), [&boxes](std::int32_t item) { return boxes[static_cast<std::size_t>(item)]; });
}

PickTree PickTree::build(const std::vector<WorldBox>& boxes, const std::vector<std::int32_t>& order) {
    return build(
        boxes.size(), [&boxes](std::int32_t item) { return boxes[static_cast<std::size_t>(item)]; }, order);
}

PickTree PickTree::build(std::size_t count, const BoxOf& boxOf) {
    PickTree tree;
    tree.rebuild(count, boxOf);
    return tree;
}

PickTree PickTree::build(std::size_t count, const BoxOf& boxOf, const std::vector<std::int32_t>& order) {
    PickTree tree;
    tree.rebuild(count, boxOf, order);
    return tree;
}

void PickTree::rebuild(std::size_t count, const BoxOf& boxOf) {
    orderByPlan(count, boxOf);
    addBlocks(count, boxOf);
}

void PickTree::rebuild(std::size_t count, const BoxOf& boxOf, const std::vector<std::int32_t>& order) {
    // An order that does not hold every item once would leave items out: the plan's instead.
    bool everyItemOnce = order.size() == count;
    seen_.assign(everyItemOnce ? count : 0, false);
    for (std::size_t i = 0; i < order.size() && everyItemOnce; ++i) {
        const auto item = static_cast<std::size_t>(order[i]);
        // The sign and range are tested before `seen_` is indexed. With the right length, no
        // repeat means no item is missing: for three items, 0, 2, 2 fails at the last entry and
        // the plan order is used.
        everyItemOnce = order[i] >= 0 && item < seen_.size() && !seen_[item];
        if (everyItemOnce)
            seen_[item] = true;
    }
    if (everyItemOnce)
        items_.assign(order.begin(), order.end());
    else
        orderByPlan(count, boxOf);
    addBlocks(count, boxOf);
}

void PickTree::addBlocks(std::size_t count, const BoxOf& boxOf) {
    blocks_.clear();
    if (count == 0)
        return;
    // Only blocks of 17 or more are split, so a split leaves at least 8 items on each side. That
    // bounds the blocks below a quarter of the items, and the array need not grow during the
    // recursion.
    blocks_.reserve(4 * count / kLeafItems + 1);
    addBlock(boxOf, 0, static_cast<std::int32_t>(count));
}

// The items in plan order, halved down to leaves: near items share a block.
void PickTree::addBlock(const BoxOf& boxOf, std::int32_t begin, std::int32_t end) {
    const std::size_t index = blocks_.size();
    // The block takes its place before its children do. It is addressed by index until they are
    // done, since growth of the array would invalidate a reference.
    blocks_.emplace_back();
    blocks_[index].begin = begin;
    blocks_[index].end = end;
    if (end - begin <= kLeafItems) {
        Block& block = blocks_[index];
        block.leaf = true;
        block.box = boxOf(items_[static_cast<std::size_t>(begin)]);
        block.firstItem = std::numeric_limits<std::int32_t>::max();
        for (std::int32_t i = begin; i < end; ++i) {
            const std::int32_t item = items_[static_cast<std::size_t>(i)];
            const WorldBox box = boxOf(item);
            // std::min and std::max can pass over a NaN, so the joined box may not show that an
            // item was not finite; the flag records it.
            block.finite = block.finite && isFinite(box);
            block.firstItem = std::min(block.firstItem, item);
            for (int axis = 0; axis < 3; ++axis) {
                block.box.low[axis] = std::min(block.box.low[axis], box.low[axis]);
                block.box.high[axis] = std::max(block.box.high[axis], box.high[axis]);
            }
        }
        block.next = static_cast<std::int32_t>(blocks_.size());
        return;
    }
    // For 40 items the root is block 0, its halves of 20 are blocks 1 and 4, and their leaves of
    // 10 are 2, 3, 5 and 6. Block 1 then has `next` 4 and the root 7.
    const std::int32_t middle = begin + (end - begin) / 2;
    const std::size_t first = index + 1;
    addBlock(boxOf, begin, middle);
    const std::size_t second = blocks_.size();
    addBlock(boxOf, middle, end);
    const Block& left = blocks_[first];
    const Block& right = blocks_[second];
    Block& block = blocks_[index];
    for (int axis = 0; axis < 3; ++axis) {
        block.box.low[axis] = std::min(left.box.low[axis], right.box.low[axis]);
        block.box.high[axis] = std::max(left.box.high[axis], right.box.high[axis]);
    }
    block.finite = left.finite && right.finite;
    block.firstItem = std::min(left.firstItem, right.firstItem);
    block.next = static_cast<std::int32_t>(blocks_.size());
}

// The block's eight corners projected: the points inside project within the
// corners' screen box as long as w keeps one sign over the box (a box meeting
// or crossing the eye plane is never passed over). The reach adds a bound of
// the rounding of any projection inside the box, taken many times over.
bool PickTree::mayReach(const Block& block, const ScreenProbe& probe) const {
    // Such a block's box may not cover all its items, so it cannot be ruled out.
    if (!block.finite)
        return true;
    const std::array<double, 16>& m = probe.matrix;
    const WorldBox& box = block.box;
    constexpr double kHuge = std::numeric_limits<double>::infinity();
    double minX = kHuge, maxX = -kHuge, minY = kHuge, maxY = -kHuge;
    double largestNormalised = 0, smallestW = kHuge;
    int positive = 0, negative = 0;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of `corner` choose low or high for each axis: corner 5 takes high x, low
        // y and high z.
        const double x = corner & 1 ? box.high[0] : box.low[0];
        const double y = corner & 2 ? box.high[1] : box.low[1];
        const double z = corner & 4 ? box.high[2] : box.low[2];
        // The matrix is stored by columns, with the translation in 12 to 14. The clip z is not
        // needed for a place on the screen.
        const double cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const double cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const double cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        if (cw > 0)
            ++positive;
        else if (cw < 0)
            ++negative;
        else
            return true;
        const double nx = cx / cw, ny = cy / cw;
        const double sx = probe.width * (nx + 1.0) / 2.0, sy = probe.height * (ny + 1.0) / 2.0;
        if (!std::isfinite(sx) || !std::isfinite(sy))
            return true;
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
        largestNormalised = std::max({largestNormalised, std::abs(nx), std::abs(ny)});
        smallestW = std::min(smallestW, std::abs(cw));
    }
    if (positive != 8 && negative != 8)
        return true;
    std::array<double, 3> largest{};
    for (int axis = 0; axis < 3; ++axis)
        largest[axis] = std::max(std::abs(box.low[axis]), std::abs(box.high[axis]));
    const auto row = [&m, &largest](int r) {
        return std::abs(m[r]) * largest[0] + std::abs(m[4 + r]) * largest[1] +
               std::abs(m[8 + r]) * largest[2] + std::abs(m[12 + r]);
    };
    const double sumW = row(3);
    // If w is tiny beside the terms it was summed from, rounding could dominate it. The negated
    // comparison also catches NaN, which a plain "less than" would let through.
    if (!(smallestW > 1e-6 * sumW))
        return true;
    const double pixels = std::max({std::abs(probe.width), std::abs(probe.height), 1.0});
    const double rounding =
        16.0 * DBL_EPSILON * pixels *
        ((std::max(row(0), row(1)) + largestNormalised * sumW) / smallestW + largestNormalised + 1.0);
    const double reach = probe.radius + 2.0 * rounding +
                         1e-9 * (1.0 + probe.radius + std::abs(minX) + std::abs(maxX) + std::abs(minY) +
                                 std::abs(maxY) + std::abs(probe.x) + std::abs(probe.y));
    // The box is widened by the reach on each side: with screen x from 100 to 200 and a radius of
    // 5, a probe at 203 passes and one at 206 does not, as long as the rounding share is small.
    return probe.x > minX - reach && probe.x < maxX + reach && probe.y > minY - reach &&
           probe.y < maxY + reach;
}

} // namespace pelta::terrain3d
