#pragma once
// The pieces the compact row tables are built of: counts in 7-bit groups,
// rows' bytes in blocks that never move found again by a 32-bit handle, and
// the few texts and numbers a column repeats, each kept once and coded by
// its index.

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

// `n` in 7-bit groups, low first, the high bit set on every group but the last.
inline void putCount(std::string& out, std::uint64_t n) {
    for (; n > 0x7f; n >>= 7)
        out.push_back(static_cast<char>((n & 0x7f) | 0x80));
    out.push_back(static_cast<char>(n));
}

// The count at `at`, which moves past it.
inline std::uint64_t takeCount(const char*& at) {
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        n |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return n;
    }
}

// A text spelled out in a row: its count, 2·size + 1 when each Cyrillic
// letter of it (А–я, Ё, ё) takes a byte, else 2·size; then its bytes. A
// text with other characters beyond ASCII keeps its own bytes.
inline void putText(std::string& out, std::string_view text) {
    std::size_t letters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            continue;
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        const bool letter = (c == 0xd0 && (next == 0x81 || (next >= 0x90 && next <= 0xbf))) ||
                            (c == 0xd1 && (next == 0x91 || (next >= 0x80 && next <= 0x8f)));
        if (!letter) {
            letters = 0;
            break;
        }
        ++letters;
        ++i;
    }
    if (letters == 0) {
        putCount(out, 2 * static_cast<std::uint64_t>(text.size()));
        out.append(text);
        return;
    }
    putCount(out, 2 * static_cast<std::uint64_t>(text.size() - letters) + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // А–я (U+0410–U+044F) as 0x80–0xbf, Ё and ё as 0xc0 and 0xc1.
        const unsigned code = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3fu);
        out.push_back(static_cast<char>(code == 0x401 ? 0xc0 : code == 0x451 ? 0xc1 : code - 0x410 + 0x80));
    }
}

// The text putText wrote at `at`, which moves past it; `buffer` holds it when
// its letters took a byte each.
inline std::string_view takeText(const char*& at, std::string& buffer) {
    const std::uint64_t count = takeCount(at);
    const std::size_t size = count >> 1;
    const char* text = at;
    at += size;
    if (!(count & 1u))
        return {text, size};
    buffer.clear();
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            buffer.push_back(static_cast<char>(c));
            continue;
        }
        const unsigned code = c == 0xc0 ? 0x401 : c == 0xc1 ? 0x451 : c - 0x80 + 0x410;
        buffer.push_back(static_cast<char>(0xc0 | (code >> 6)));
        buffer.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    }
    return buffer;
}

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
        if (const auto it = index_.find(text); it != index_.end())
            return it->second;
        if (values_.size() >= most_ || text.size() > longest_)
            return -1;
        const auto [it, added] = index_.emplace(std::string(text), static_cast<int>(values_.size()));
        values_.push_back(&it->first); // the map's nodes do not move
        return it->second;
    }
    std::string_view operator[](std::size_t index) const { return *values_[index]; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::size_t most_, longest_;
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
