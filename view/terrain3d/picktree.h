#pragma once
// Blocks of scene items (nodes or link ends) in a tree of world boxes, so that
// a pick projects only the items of blocks whose screen box lies near the
// mouse instead of every point of the scene. A block is passed over only
// when no item in it can project within the pick radius, whatever the
// rounding, so the pick's answers are those of a loop over every item.

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

namespace pelta::terrain3d {

// An axis-aligned box in scene coordinates.
struct WorldBox {
    std::array<double, 3> low{}, high{};
};

// What a pick looks for: window pixels (origin bottom left) within `radius`
// of (x, y), projected as the view projects: clip = matrix × (x, y, z, 1),
// divided by w unless w is 0, then scaled to width × height.
struct ScreenProbe {
    std::array<double, 16> matrix{}; // column-major
    double width = 0, height = 0;
    double x = 0, y = 0;
    double radius = 0;
};

class PickTree {
public:
    // Blocks over items 0 … boxes.size() − 1 with the given world boxes, near
    // items together by the Z curve through the plan.
    static PickTree build(const std::vector<WorldBox>& boxes);
    // The same with the items in `order` (each once), which keeps near items
    // together: blocks are runs of it.
    static PickTree build(const std::vector<WorldBox>& boxes, const std::vector<std::int32_t>& order);
    // The same over items 0 … count − 1 whose boxes `boxOf` gives, with no
    // array of boxes built.
    using BoxOf = std::function<WorldBox(std::int32_t item)>;
    static PickTree build(std::size_t count, const BoxOf& boxOf);
    static PickTree build(std::size_t count, const BoxOf& boxOf, const std::vector<std::int32_t>& order);
    // The same in place: the blocks, the items and the plan order's working
    // arrays keep their room.
    void rebuild(std::size_t count, const BoxOf& boxOf);
    void rebuild(std::size_t count, const BoxOf& boxOf, const std::vector<std::int32_t>& order);
    // The item numbers block by block.
    const std::vector<std::int32_t>& order() const { return items_; }

    // Calls visit(item) for every item of every block whose screen box may lie
    // within the probe's radius, passing over blocks whose items are all
    // numbered `below` or more (`below` may drop while visiting).
    template <class Visit> void forEachNear(const ScreenProbe& probe, const int& below, Visit&& visit) const {
        std::size_t index = 0;
        while (index < blocks_.size()) {
            const Block& block = blocks_[index];
            if (block.firstItem >= below || !mayReach(block, probe)) {
                index = static_cast<std::size_t>(block.next);
                continue;
            }
            if (block.leaf)
                for (std::int32_t i = block.begin; i < block.end; ++i)
                    visit(items_[static_cast<std::size_t>(i)]);
            ++index;
        }
    }
    template <class Visit> void forEachNear(const ScreenProbe& probe, Visit&& visit) const {
        static constexpr int kAll = INT_MAX;
        forEachNear(probe, kAll, visit);
    }

    std::size_t blockCount() const { return blocks_.size(); }

private:
    // Blocks in depth-first order: a block's first child follows it, `next`
    // is the block after its whole subtree.
    struct Block {
        WorldBox box;
        std::int32_t begin = 0, end = 0; // its items in items_
        std::int32_t next = 0;
        std::int32_t firstItem = 0; // the lowest item number in the subtree
        bool leaf = false;
        bool finite = true; // every coordinate of its items is finite
    };
    // Sets items_ to the items in the plan's order (see build).
    void orderByPlan(std::size_t count, const BoxOf& boxOf);
    void addBlocks(std::size_t count, const BoxOf& boxOf);
    void addBlock(const BoxOf& boxOf, std::int32_t begin, std::int32_t end);
    bool mayReach(const Block& block, const ScreenProbe& probe) const;

    std::vector<Block> blocks_;
    std::vector<std::int32_t> items_; // item numbers, grouped by block
    // Working arrays of a build: the items' centres in the plan, their sort
    // keys (twice, for the sort's passes) and which items an order holds.
    std::vector<std::array<double, 2>> centres_;
    std::vector<std::uint64_t> keys_, sortedKeys_;
    std::vector<bool> seen_;
};

} // namespace pelta::terrain3d
