#pragma once
// One node's row of the node registry of the PS database: the table of the
// node's kind ("ТРП" ... "Неустановленный узел") gets the node under its
// registry name with its elevation, geobase number and address, and the trunk
// line, trunk section or distribution network it belongs to. Any earlier row
// of the node (same kod and uzel) goes in the same transaction, so a node
// written twice has one row; a failure leaves the table as it was.

#include <string>

#include "operation/networkregistry.h"

namespace pelta::operation {

// The building of the geobase at a node: its object number (0 none) and address.
struct GeobaseAddress {
    int number = 0;
    std::string street;
    std::string house;
    std::string organisation;
};

// The digital map's answer for a node of a kind; the writer works without one
// (number 0, empty address).
class GeobaseLookup {
public:
    virtual ~GeobaseLookup() = default;
    virtual GeobaseAddress addressAt(const model::ElementRecord& node, int kind) = 0;
};

enum class NodeWrite { Written, Skipped, NoDatabase, Failed };

struct NodeWriteResult {
    NodeWrite status = NodeWrite::Skipped;
    std::string problem;
};

// The name a node is registered under; empty when a node with exactly two
// links, without a suffix and without `force`, is skipped under a
// distribution network.
std::string registryNodeName(const model::ElementRecord& node, const DistributionSectionEntry* distribution,
                             bool force);

// Writes the row (kind 1..9). The node's name and kind in memory become the
// registry name and `kind` before the database is opened.
NodeWriteResult writeNodeRegistryRecord(const std::string& psPath, model::ElementRecord* node, int kind,
                                        const TrunkRegistryEntry* line, const TrunkRegistryEntry* section,
                                        const DistributionSectionEntry* distribution, bool force,
                                        GeobaseLookup* geobase = nullptr);

} // namespace pelta::operation
