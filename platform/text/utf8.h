#pragma once
// Character-wise helpers for UTF-8 text: widths the system gives in bytes
// count characters here, and no helper ever splits a UTF-8 sequence.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelta::text {

// Decodes the character at `pos` and advances `pos` past it. A byte that does
// not start a valid sequence decodes as itself (U+0080..U+00FF are then lost as
// such, but the walk never stalls or reads past the end).
char32_t decodeUtf8(std::string_view s, std::size_t& pos);

// The first character of `s`; a blank for an empty text (state and code
// columns read this way).
char32_t firstCharacter(std::string_view s);

// Appends the UTF-8 form of `c` to `out`.
void appendUtf8(std::string& out, char32_t c);

// Number of characters in `s`.
std::size_t charLength(std::string_view s);

// Byte offset of character number `n` (the end when `s` is shorter).
std::size_t byteOffsetOfChar(std::string_view s, std::size_t n);

// The first `n` characters of `s`.
std::string cutChars(std::string_view s, std::size_t n);

// Characters `first` .. `first + count - 1` of `s`.
std::string midChars(std::string_view s, std::size_t first, std::size_t count = std::string::npos);

// `s` padded with blanks on the right to `n` characters, as "%-*s" does;
// a longer text is kept whole.
std::string padChars(std::string_view s, std::size_t n);

// `s` cut to `n` characters, then padded to `n`: a fixed-width field.
std::string fitChars(std::string_view s, std::size_t n);

// `s` without trailing blanks (spaces, tabs, CR, LF).
std::string_view trimRight(std::string_view s);
// `s` without leading blanks.
std::string_view trimLeft(std::string_view s);
inline std::string_view trim(std::string_view s) {
    return trimLeft(trimRight(s));
}

// Upper and lower case of Latin and Cyrillic letters (Ё/ё included); other
// characters unchanged.
char32_t upperChar(char32_t c);
char32_t lowerChar(char32_t c);
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);

// Compares two UTF-8 texts character by character by `key(character)` (an
// unsigned rank): <0, 0, >0; a text that is the start of the other is less.
// The one walk behind every ordering of texts (case-insensitive, code page,
// collation); `key` gets ASCII bytes without decoding.
template <typename Key> int compareByCharacterKey(std::string_view a, std::string_view b, Key key) {
    // Equal bytes decode to equal characters: the walk starts at the start of
    // the character that holds the first byte the texts differ in (long keys
    // share long prefixes).
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    std::size_t start = 0;
    while (start < common && a[start] == b[start])
        ++start;
    const auto continuationAt = [](std::string_view s, std::size_t at) {
        return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
    };
    while (start > 0 && (continuationAt(a, start) || continuationAt(b, start)))
        --start;
    std::size_t i = start, j = start;
    while (i < a.size() && j < b.size()) {
        const auto ba = static_cast<unsigned char>(a[i]);
        const auto bb = static_cast<unsigned char>(b[j]);
        std::uint32_t ka, kb;
        if (ba < 0x80 && bb < 0x80) {
            ka = key(static_cast<char32_t>(ba));
            kb = key(static_cast<char32_t>(bb));
            ++i;
            ++j;
        } else {
            ka = key(decodeUtf8(a, i));
            kb = key(decodeUtf8(b, j));
        }
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Case-insensitive comparison of two UTF-8 texts by code point of the
// upper-cased characters: <0, 0, >0.
int compareNoCase(std::string_view a, std::string_view b);
inline bool equalNoCase(std::string_view a, std::string_view b) {
    return compareNoCase(a, b) == 0;
}

} // namespace pelta::text
