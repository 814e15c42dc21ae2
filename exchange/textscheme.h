#pragma once
// The text scheme file: the topology and drawing coordinates of a network,
// one line per node and one per link, in code page 1251 with CRLF line ends.
//   n "kod" "uzel" "k" x y
//   l "kod1" "uzel1" "k1" "kod2" "uzel2" "k2" count x y ...
// Codes and names are written as held (not escaped); numbers are "%g" in the
// C locale.

#include <string>

namespace pelta::model {
class CNetworkGraph;
class CSchemeModel;
} // namespace pelta::model

namespace pelta::exchange {

// The file's bytes for `graph`: every node in key order, then every link once
// (from its first end, nodes in key order).
std::string schemeTextOf(const model::CNetworkGraph& graph);

// Writes the file of the model's shown graph at `path` (an existing file is
// replaced). False, with the reason in `error`, when it cannot be written.
bool writeSchemeText(const model::CSchemeModel& model, const std::string& path, std::string& error);

} // namespace pelta::exchange
