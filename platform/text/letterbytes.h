#pragma once
// Counts in 7-bit groups and texts spelled with a byte per Cyrillic letter:
// what compact kept rows and names are written in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelta::text::letters {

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

// A text spelled out: its count, 2·size + 1 when each Cyrillic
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

} // namespace pelta::text::letters
