#pragma once
// Texts of the registry pages: the sort key of a description, the list lines
// of nodes and the searches back from a list line to its node, and the names
// a node is written under in the node registry.

#include <cstdint>
#include <string>
#include <string_view>

namespace pelta::model {
class CNetworkGraph;
struct ElementRecord;
} // namespace pelta::model

namespace pelta::operation {

// The order of registry descriptions: over the code page 1251 bytes c_i of
// the text (signed, i from 1) the sum of (i mod 7) × (c_i mod 7) with
// truncating division, plus 1000 × the first number in the text ("9999" when
// a '/' comes before any digit, 0 when there is none).
std::int64_t descriptionSortKey(std::string_view text);

// "name kindname" of a node, as the node lists show it.
std::string nodeListText(const model::ElementRecord& node);
// "kod uzel" of a defining pair or a node.
std::string keyText(std::string_view kod, std::string_view uzel);

// The first node in key order with a position whose list text or key text
// equals `text`; null when none.
model::ElementRecord* findNodeByListText(model::CNetworkGraph& graph, std::string_view text);
// The same with the key text only.
model::ElementRecord* findNodeByKeyText(model::CNetworkGraph& graph, std::string_view text);

// The node name itself when it holds a '(', otherwise "uzel(kod)" with the kod
// cleaned of blanks, Cyrillic and Latin M and '#'.
std::string formatNameWithCode(std::string_view kod, std::string_view uzel);

// The text after the first ')' of a node name (a 'К' right after it skipped),
// or after its first 'К' when it has no ')'; false for a name beginning with
// '#' and when that text is empty.
bool nodeNameSuffix(std::string_view uzel, std::string& suffix);

} // namespace pelta::operation
