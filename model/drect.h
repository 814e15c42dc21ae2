#pragma once
// The bounds of a graph, of a link or of a loaded scheme: smallest x and y
// (left, top), largest x and y (right, bottom), as the shapes give theirs.

#include "dbaccess/mapshape.h"

namespace pelta::model {

using DRect = dbaccess::MapBounds;

// The starting value of a bounds walk: what an empty graph reports.
inline constexpr DRect kEmptyBounds{2147483647.0, 2147483647.0, -2147483647.0, -2147483647.0};

} // namespace pelta::model
