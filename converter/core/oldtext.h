#pragma once
// Texts of the older product's files: code page 866 bytes turned into the
// 1251 bytes the older product stored (through its own conversion table, with
// its pairings of the pseudo-graphic positions) and then into UTF-8.

#include <string>
#include <string_view>

namespace pelta::converter {

// 866 -> 1251 byte for byte through the older product's table; bytes below
// 0x80 stay. The text ends at its first NUL.
std::string oemToAnsiText(std::string_view oem);

// 1251 -> 866 through the inverse table of the older product.
std::string ansiToOemText(std::string_view ansi);

// 1251 bytes to UTF-8. The one byte 1251 leaves unassigned (0x98, which the
// table gives for 866's 0xC0) becomes "?": a control character has no place in
// a database text.
std::string ansiToUtf8(std::string_view ansi);

// 866 bytes of an old file to UTF-8 (oemToAnsiText, then ansiToUtf8).
std::string oemToUtf8(std::string_view oem);

// Latin letters that look like Cyrillic ones (capitals A B C E H K M O P T X,
// small a c e o p x) replaced by those Cyrillic letters, in a code page 866
// text; other bytes stay.
std::string latinToCyrillicLookalikes(std::string_view oem);

// Removes trailing blanks.
std::string trimRight(std::string_view text);

// A stored old text as a column value: converted, trailing blanks removed
// unless the text is one character long; empty means Null.
std::string oldColumnText(std::string_view oem);

} // namespace pelta::converter
