#pragma once
// Code pages 1251 (Windows Cyrillic) and 866 (DOS Cyrillic) at the boundaries
// where a file format demands them. Inside the programs texts are UTF-8.
//
// Decoding: every byte has a character; the one unassigned byte of 1251 (0x98)
// becomes U+0098, so any byte string survives a round trip.
// Encoding: a character the code page lacks becomes `replacement` ('?' unless
// the caller names another), as the Windows conversion does by default.

#include <string>
#include <string_view>

namespace pelta::text {

enum class CodePage { Cp1251, Cp866 };

// Character of byte `b` in code page `cp`.
char32_t decodeByte(CodePage cp, unsigned char b);

// Byte of character `c` in code page `cp`, or -1 when it has none.
int encodeChar(CodePage cp, char32_t c);

// Byte text in `cp` to UTF-8.
std::string toUtf8(CodePage cp, std::string_view bytes);

// UTF-8 text to bytes of `cp`.
std::string fromUtf8(CodePage cp, std::string_view utf8, char replacement = '?');

// Rank of a character in the byte order of code page 1251: its byte, or
// 256 + code point for characters 1251 lacks (they sort after every byte and
// stay distinct).
unsigned cp1251Rank(char32_t c);

// Orders UTF-8 texts as strcmp orders their 1251 bytes: <0, 0, >0.
int compareCp1251(std::string_view a, std::string_view b);

// Comparator for ordered containers keyed by texts in 1251 byte order.
struct Cp1251Less {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compareCp1251(a, b) < 0; }
};

} // namespace pelta::text
