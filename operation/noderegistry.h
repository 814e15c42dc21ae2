#pragma once
// One node's row of the node registry of the PS database: the table of the
// node's kind ("ТРП" ... "Неустановленный узел") gets the node under its
// registry name with its elevation, and the trunk
// line, trunk section or distribution network it belongs to. Any earlier row
// of the node (same kod and uzel) goes in the same transaction, so a node
// written twice has one row; a failure leaves the tables as they were. The
// geobase number and the address come from a lookup the program passes (the
// digital map); without one they stay empty.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "operation/networkregistry.h"

namespace pelta::operation {

enum class NodeWrite { Written, Skipped, NoDatabase, Failed };

// The geobase object of a registry node: its number (0: none) and the
// address of its building.
struct GeobaseObject {
    std::int32_t number = 0;
    std::string street;
    std::string house;
    std::string organisation;
};

// Finds the geobase object of `node` registered as `kind`.
using GeobaseLookup = std::function<GeobaseObject(const model::ElementRecord& node, int kind)>;

struct NodeWriteResult {
    NodeWrite status = NodeWrite::Skipped;
    int written = 0; // rows written, 0 unless the whole batch was stored
    std::string problem;
};

// The name a node is registered under; empty when a node with exactly two
// links, without a suffix and without `force`, is skipped under a
// distribution network.
std::string registryNodeName(const model::ElementRecord& node, const DistributionSectionEntry* distribution,
                             bool force);

// Writes the row (kind 1..9) on an open PS database; the caller owns the
// transaction. The node's name and kind in memory become the registry name and
// `kind` first. "nomer_geo" takes the geobase number unless another row of
// the table holds it (then the counter gives one). Throws dao::DaoException
// when the delete or the insert fails.
NodeWrite writeNodeRegistryRecord(dao::Database& ps, model::ElementRecord* node, int kind,
                                  const TrunkRegistryEntry* line, const TrunkRegistryEntry* section,
                                  const DistributionSectionEntry* distribution, bool force,
                                  const GeobaseLookup& geobase = {});

// The rows of several nodes in one transaction of the PS database at `psPath`:
// all stored or, on the first failure, none, with one problem line.
NodeWriteResult writeNodeRegistryRecords(const std::string& psPath,
                                         const std::vector<model::ElementRecord*>& nodes, int kind,
                                         const TrunkRegistryEntry* line, const TrunkRegistryEntry* section,
                                         const DistributionSectionEntry* distribution, bool force,
                                         const GeobaseLookup& geobase = {});

} // namespace pelta::operation
