#pragma once
// The order of node keys.

#include <string_view>

namespace pelta::engine {

// Order of node keys: the 1251 byte order of their characters (as
// text::compareCp1251), with a fast path over the common byte prefix.
struct NodeKeyLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

} // namespace pelta::engine
