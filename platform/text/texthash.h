#pragma once
// Hash of texts for unordered containers keyed by std::string that are
// looked up by std::string_view, without a temporary string (use with
// std::equal_to<>).

#include <cstddef>
#include <functional>
#include <string_view>

namespace pelta::text {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

} // namespace pelta::text
