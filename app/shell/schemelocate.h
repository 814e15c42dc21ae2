#pragma once
// What other windows ask the scheme view to show: one element of a table by
// its key, a world point, or a link, node or named node of a find request;
// read here from the scheme database and the request, without a window.

#include <array>
#include <optional>
#include <string>

#include "model/nodekey.h"

namespace pelta::dao {
class Database;
}
namespace pelta::model {
class CNetworkGraph;
struct ElementRecord;
} // namespace pelta::model

namespace pelta::app {

// The texts a table window sends: three it does not read here, then kod,
// uzel, pr of a node, kod1 … pr2 of a link's ends, and three node names.
struct SchemeFindRequest {
    std::array<std::string, 15> texts;
    const std::string& kod() const { return texts[3]; }
    const std::string& uzel() const { return texts[4]; }
    const std::string& pr() const { return texts[5]; }
    const std::string& kod1() const { return texts[6]; }
    const std::string& uzel1() const { return texts[7]; }
    const std::string& pr1() const { return texts[8]; }
    const std::string& kod2() const { return texts[9]; }
    const std::string& uzel2() const { return texts[10]; }
    const std::string& pr2() const { return texts[11]; }
    const std::string& name(int i) const { return texts[static_cast<std::size_t>(12 + i)]; }
};

// The row of one element as the locating needs it.
struct ElementRow {
    std::optional<model::NodeKey> owner; // kod_p, uzel_p, pr_p when kod_p is not empty
    enum class Kind { Building, Node, Link } kind = Kind::Node;
    double x = 0.0, y = 0.0; // a building: the centre of its extent, y negated
    model::NodeKey node;     // a node: its key, a blank pr read as the supply pipe
    model::NodeKey first, second;
};
// The row of `table` whose key column (nomer, else the table's first column)
// is `key`; none when the table or the row cannot be read.
std::optional<ElementRow> readElementRow(dao::Database& database, const std::string& table, long key);

// A node of a located row: the key, then the same code and name on every side.
model::ElementRecord* findRowNode(model::CNetworkGraph& graph, const model::NodeKey& key);
// A node of a find request: a pr of one blank is the supply pipe, an empty pr
// a common node; then the common node of the same code and name.
model::ElementRecord* findRequestNode(model::CNetworkGraph& graph, const std::string& kod,
                                      const std::string& uzel, const std::string& pr);

} // namespace pelta::app
