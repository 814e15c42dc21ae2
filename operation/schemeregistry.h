#pragma once
// The node registry as the scheme view edits it: the kind menus, a node's row
// moved to another kind or removed, the defining nodes of a trunk line or
// section, the connection and last node of a distribution network, the
// numbers of a chamber's customer accounts and the nearest node of other
// schemes. Every write runs in one transaction of the PS database and leaves
// the tables as they were when it fails; the caller checks the registry right
// before it calls a write. Values are bound, table names come from the kind
// list or are fixed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/elementrecord.h"
#include "operation/registryview.h"

namespace pelta::dao {
class Database;
}
namespace pelta::prompt {
class Prompter;
}
namespace pelta::model {
class CNetworkGraph;
}

namespace pelta::operation {

// Ids of the kind menus: kind + 15417 enters a node, kind + 15633 changes its kind.
inline constexpr int kEnterKindBase = 15417;
inline constexpr int kChangeKindBase = 15633;
inline constexpr int kEnterKindLast = 15500;
inline constexpr int kChangeKindLast = 15700;
inline constexpr int kMaxDefiningNodes = 8;

struct KindMenuItem {
    int id = 0;
    std::string text;
};
// One item per kind 1, 2, ... until the first empty kind name, at most 20.
std::vector<KindMenuItem> registryKindMenu(int base);

enum class RegistryStatus { Done, NotRegistered, NoDatabase, MissingRow, NoTable, Failed };
struct RegistryResult {
    RegistryStatus status = RegistryStatus::Done;
    std::string problem; // one line for the user; empty when done
    bool ok() const { return status == RegistryStatus::Done; }
};

// The node's rows of its kind table go to the table of `kind` with every
// field both tables share (names compared without regard to case; "ID" and
// counters excepted), in one transaction. A missing old row stops the change.
// On success the node's kind is `kind` and its name in memory empty.
RegistryResult changeRegistryKind(const std::string& psPath, model::ElementRecord& node, int kind);

// Deletes the node's rows of its kind table; then the node is not registered.
RegistryResult removeRegistryNode(const std::string& psPath, model::ElementRecord& node);

// "Наименование" of the node's row; none when it has no row or the database does not open.
std::optional<std::string> registryRowName(const std::string& psPath, const model::ElementRecord& node);

// The registry pick state the registry pages set and the view's pick tools read.
struct RegistryPickState {
    std::string trunkLineName;
    int trunkLineId = -1;
    std::string trunkSectionName;
    int trunkSectionNomer = -1;
    std::string networkName;
    int networkKey = -1;
    RegistryTarget mode = RegistryTarget::TrunkLine;
    std::vector<model::ElementRecord> definingNodes; // confirmed so far, at most 8
    std::optional<model::NodeKey> pipelineStart;
    std::vector<model::ElementRecord> pickedNodes; // distribution-network picks
};

// Writes "kod%d", "uzel%d" and "Имя %d узла ТС" of the row (ID of [Магистрали]
// or nomer of [Участки МС]) from `nodes`; the fields after the last node
// become empty. MissingRow when no row has the key.
RegistryResult writeDefiningNodes(const std::string& psPath, int key,
                                  const std::vector<model::ElementRecord>& nodes, RegistryTarget mode);
// True when more than one of "kod1".."kod8" of the row is filled.
bool hasDefiningNodes(const std::string& psPath, int key, RegistryTarget mode);

enum class DefiningStep { Ignored, Refused, Declined, Written, NotWritten };
// One node confirmed by the defining-node tool: asks, appends and writes the
// series so far. The ninth node is refused and the series starts again.
DefiningStep addDefiningNode(RegistryPickState& state, const model::ElementRecord& node,
                             const std::string& psPath, prompt::Prompter& prompter);

// The distribution network's row of [Участки РС] with [Код] = key: the
// connection node's name, or the last node's name, kod and uzel.
RegistryResult writeNetworkConnectionNode(const std::string& psPath, int key,
                                          const model::ElementRecord& node);
RegistryResult writeNetworkLastNode(const std::string& psPath, int key, const model::ElementRecord& node);

// The number in the first run of digits and points of the text (points
// skipped); -1 without a digit. The flag changes nothing.
int parseNumberInText(std::string_view text, int flag);
// The LIKE pattern of a chamber's accounts: '*%02d%02d*' of the numbers in kod
// and uzel; none when either is below 1.
std::optional<std::string> customerAccountsPattern(std::string_view kod, std::string_view uzel);
// The query of [Таблица1] with the pattern as its one parameter.
std::string customerAccountsQuery();

// The node with coordinates nearest to `node`'s point in metres (the first on
// ties, start 1e20); with `fixedHeadOnly` only nodes with a fixed-head row.
struct NearestNode {
    model::ElementRecord* node = nullptr;
    double metres = 1e20;
};
std::optional<NearestNode> findNearestNodeInGraph(model::CNetworkGraph& graph,
                                                  const model::ElementRecord& node,
                                                  bool fixedHeadOnly = false);
std::optional<NearestNode> findNearestNode(const std::vector<model::CNetworkGraph*>& graphs,
                                           const model::ElementRecord& node, bool fixedHeadOnly = false);
// The first pick across schemes: the node itself (at the start distance) when
// it has a fixed-head row, else the nearest node with one in `graphs`.
std::optional<NearestNode> firstAcrossSchemesPick(model::ElementRecord& node,
                                                  const std::vector<model::CNetworkGraph*>& graphs);

} // namespace pelta::operation
