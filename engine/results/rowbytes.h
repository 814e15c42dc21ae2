#pragma once
// The pieces the compact row tables are built of: counts in 7-bit groups,
// rows' bytes in blocks that never move found again by a 32-bit handle, and
// the few texts and numbers a column repeats, each kept once and coded by
// its index.

#include "platform/text/letterbytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelta::engine::rowbytes {

using text::letters::putCount;
using text::letters::putText;
using text::letters::takeCount;
using text::letters::takeText;

// Rows' bytes one after another in blocks of 1 MiB (a row larger than that
// has a block of its own). A handle is the block's index above the row's
// offset in it: 4096 blocks at most.
class BlockBytes {
public:
    std::uint32_t keep(std::string_view bytes) {
        // A row never starts at the very end of a block: its offset would not fit.
        if (bytes.size() >= free_) {
            if (blocks_.size() >= (std::size_t{1} << (32 - kOffsetBits)))
                throw std::length_error("too many bytes of kept rows");
            free_ = std::max(kBlockBytes, bytes.size());
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(free_));
            used_ = 0;
        }
        const auto handle = static_cast<std::uint32_t>(((blocks_.size() - 1) << kOffsetBits) | used_);
        if (!bytes.empty())
            std::memcpy(blocks_.back().get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        free_ -= bytes.size();
        return handle;
    }
    const char* at(std::uint32_t handle) const {
        return blocks_[handle >> kOffsetBits].get() + (handle & (kBlockBytes - 1));
    }

private:
    static constexpr unsigned kOffsetBits = 20;
    static constexpr std::size_t kBlockBytes = std::size_t{1} << kOffsetBits;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0, free_ = 0; // bytes of the last block
};

// The first texts of a column up to `most`, each kept once: the rows code
// them by index. Texts longer than `longest` are not taken.
class TextChoices {
public:
    explicit TextChoices(std::size_t most = 256, std::size_t longest = 64) : most_(most), longest_(longest) {}

    // The index of `text`, taken when there is room; -1 when it is not among them.
    int indexOf(std::string_view text) {
        // A full column whose texts keep missing (every node name differs) is
        // not searched any more: its texts are spelled out.
        if (missesInARow_ >= kMissesToStop)
            return -1;
        if (const auto it = index_.find(text); it != index_.end()) {
            missesInARow_ = 0;
            return it->second;
        }
        if (values_.size() >= most_ || text.size() > longest_) {
            if (values_.size() >= most_)
                ++missesInARow_;
            return -1;
        }
        const auto [it, added] = index_.emplace(std::string(text), static_cast<int>(values_.size()));
        values_.push_back(&it->first); // the map's nodes do not move
        return it->second;
    }
    std::string_view operator[](std::size_t index) const { return *values_[index]; }

private:
    static constexpr std::size_t kMissesToStop = 4096;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::size_t most_, longest_;
    std::size_t missesInARow_ = 0;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> index_;
    std::vector<const std::string*> values_;
};

// The first numbers of a column up to 256 by their exact bits (-0 and each
// NaN apart), each coded by a byte.
class NumberChoices {
public:
    static constexpr std::size_t kMost = 256;

    int indexOf(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        if (const auto it = index_.find(bits); it != index_.end())
            return it->second;
        if (values_.size() >= kMost)
            return -1;
        index_.emplace(bits, static_cast<int>(values_.size()));
        values_.push_back(value);
        return static_cast<int>(values_.size()) - 1;
    }
    double operator[](std::size_t index) const { return values_[index]; }

private:
    std::unordered_map<std::uint64_t, int> index_;
    std::vector<double> values_;
};

} // namespace pelta::engine::rowbytes
