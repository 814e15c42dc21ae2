#pragma once
// The order of node keys.

#include <cstdint>
#include <string_view>

namespace pelta::engine {

// Order of node keys: the 1251 byte order of their characters (as
// text::compareCp1251), with a fast path over the common byte prefix.
struct NodeKeyLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// The 1251 ranks of a key's first 16 characters, a byte each from the
// highest, zeros past its end: two keys whose prefixes are both exact and
// differ are ordered as their prefixes (equal ones are compared whole). Not
// exact where one of those characters is not written as UTF-8 writes it or
// has no 1251 byte.
struct NodeKeyPrefix {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    bool exact = false;
};
NodeKeyPrefix nodeKeyPrefix(std::string_view key);

} // namespace pelta::engine
