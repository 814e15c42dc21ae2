#pragma once
// Text files of either age: installation and exchange files written as UTF-8
// today and as code page 1251 by the older product.

#include <string>
#include <string_view>

namespace pelta::text {

// Whether `s` is well-formed UTF-8 (1- to 4-byte sequences).
bool isValidUtf8(std::string_view s);

// `bytes` as UTF-8: itself when it is valid UTF-8, else read as code page 1251.
std::string utf8OrCp1251(std::string_view bytes);

} // namespace pelta::text
