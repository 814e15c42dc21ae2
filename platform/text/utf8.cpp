/*
 * Walks UTF-8 text one character at a time, so that counting, cutting, padding and case mapping
 * work in characters while the storage stays in bytes. decodeUtf8 sets the rule for the other
 * walks: a valid sequence is one character, and a byte that starts none is a character by itself.
 * skipChar takes the same steps, so charLength and byteOffsetOfChar agree with it, and the cut and
 * pad helpers build on those two.
 */
#include "platform/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace pelta::text {

// Needs pos < s.size(), since the lead byte is read unchecked. The failure paths move on by one
// byte, so a loop over the text always ends.
char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        c = b0 & 0x07;
    } else {
        ++pos;
        return b0;
    }
    // Each continuation byte adds six bits: D0 96 starts with c = 0x10 and gives (0x10 << 6) |
    // 0x16 = 0x416. A truncated or broken sequence gives up the lead byte alone, and the bytes
    // after it are decoded afresh.
    for (int i = 1; i <= extra; ++i) {
        if (pos + i >= s.size()) {
            ++pos;
            return b0;
        }
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return b0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters:
    // the lead byte stands for itself, as any other broken sequence does.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // C0 80 yields 0, below the two-byte minimum 0x80, so 0xC0 is returned and the next call
    // starts at 0x80.
    if (c < kMinimum[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        ++pos;
        return b0;
    }
    pos += extra + 1;
    return c;
}

char32_t firstCharacter(std::string_view s) {
    if (s.empty())
        return U' ';
    std::size_t pos = 0;
    return decodeUtf8(s, pos);
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

namespace {

// Moves `pos` past the character there, as decodeUtf8 does; ASCII and
// well-formed two-byte sequences (Cyrillic) without decoding.
inline void skipChar(std::string_view s, std::size_t& pos) {
    // Leads 0xC0 and 0xC1 could begin only overlong forms, so the two-byte shortcut starts at 0xC2
    // and leaves them to decodeUtf8.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
    } else if (b0 >= 0xC2 && b0 <= 0xDF && pos + 1 < s.size() &&
               (static_cast<unsigned char>(s[pos + 1]) & 0xC0) == 0x80) {
        pos += 2;
    } else {
        decodeUtf8(s, pos);
    }
}

// Whether the 8 bytes at `pos` are all ASCII (each a character of its own).
inline bool eightAsciiAt(std::string_view s, std::size_t pos) {
    // Copying with memcpy permits any alignment, and the mask tests the top bit of every byte, so
    // byte order does not matter. The caller must have checked that 8 bytes remain.
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + pos, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

} // namespace

std::size_t charLength(std::string_view s) {
    // Keys are padded with blanks: runs of ASCII are counted a word at a time.
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n) {
        if (pos + 8 <= s.size() && eightAsciiAt(s, pos)) {
            pos += 8;
            // The loop's own ++n adds the eighth character.
            n += 7;
            continue;
        }
        skipChar(s, pos);
    }
    return n;
}

std::size_t byteOffsetOfChar(std::string_view s, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < s.size(); ++i) {
        // The jump is taken only if all 8 characters are still wanted: with n = 3 the walk goes
        // singly and stops at offset 3.
        if (i + 8 <= n && pos + 8 <= s.size() && eightAsciiAt(s, pos)) {
            pos += 8;
            i += 7;
            continue;
        }
        skipChar(s, pos);
    }
    return pos;
}

std::string cutChars(std::string_view s, std::size_t n) {
    return std::string(s.substr(0, byteOffsetOfChar(s, n)));
}

std::string midChars(std::string_view s, std::size_t first, std::size_t count) {
    const std::size_t from = byteOffsetOfChar(s, first);
    // The offset is at most s.size(), so substr cannot throw; a start past the end gives an empty
    // text.
    const std::string_view rest = s.substr(from);
    if (count == std::string::npos)
        return std::string(rest);
    return std::string(rest.substr(0, byteOffsetOfChar(rest, count)));
}

std::string padChars(std::string_view s, std::size_t n) {
    std::string out(s);
    // The shortfall is in characters: six Cyrillic letters take 12 bytes, yet n = 8 still adds two
    // blanks.
    const std::size_t len = charLength(s);
    if (len < n)
        out.append(n - len, ' ');
    return out;
}

std::string fitChars(std::string_view s, std::size_t n) {
    // Cutting has to come first, because padChars leaves a longer text whole.
    return padChars(cutChars(s, n), n);
}

// These blanks are ASCII bytes, which never occur inside a multi-byte sequence, so the trims can
// work bytewise without splitting a character.
static bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

char32_t upperChar(char32_t c) {
    if (c >= U'a' && c <= U'z')
        return c - 32;
    if (c >= 0x0430 && c <= 0x044F) // а..я
        return c - 32;
    // This block lies 80 (0x50) above its capitals, not 32: ё 0x451 becomes Ё 0x401.
    if (c >= 0x0450 && c <= 0x045F) // ѐ..џ (ё, ђ, є, і, ї, ...)
        return c - 80;
    if (c == 0x0491) // ґ
        return 0x0490;
    return c;
}

char32_t lowerChar(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    if (c >= 0x0410 && c <= 0x042F)
        return c + 32;
    if (c >= 0x0400 && c <= 0x040F)
        return c + 80;
    if (c == 0x0490)
        return 0x0491;
    return c;
}

static std::string mapChars(std::string_view s, char32_t (*f)(char32_t)) {
    std::string out;
    // Only a first estimate: a stray byte such as 0xFF is written back as the two bytes C3 BF, so
    // the result can outgrow the input.
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();)
        appendUtf8(out, f(decodeUtf8(s, pos)));
    return out;
}

std::string toUpper(std::string_view s) {
    return mapChars(s, upperChar);
}
std::string toLower(std::string_view s) {
    return mapChars(s, lowerChar);
}

int compareNoCase(std::string_view a, std::string_view b) {
    // The order is by code point, not alphabet: Ё (0x401) sorts before А (0x410).
    return compareByCharacterKey(a, b, [](char32_t c) { return static_cast<std::uint32_t>(upperChar(c)); });
}

} // namespace pelta::text
