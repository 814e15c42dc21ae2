#pragma once
// The engine's text form of a node key: kod padded to 5 characters, uzel to
// 25, then the pipe character; 31 characters for keys of the usual widths.
// Widths count characters, so Cyrillic names line up as the blanks suggest.

#include <string>
#include <string_view>

namespace pelta::engine {

constexpr std::size_t kKodWidth = 5;
constexpr std::size_t kUzelWidth = 25;

// `pipe` is U'П' (supply), U'О' (return) or U' '; 0 is taken as a blank.
// Longer kod or uzel texts are kept whole, as "%-*s" does.
std::string formatNodeName(std::string_view kod, std::string_view uzel, char32_t pipe);

} // namespace pelta::engine
