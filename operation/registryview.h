#pragma once
// What the registry pages ask of the active scheme view. The scheme view
// implements it; tests use fakes. The pages work without one (no view open):
// then they only list the registry.

#include <string>

#include "operation/noderegistry.h"

namespace pelta::model {
class CNetworkGraph;
struct ElementRecord;
} // namespace pelta::model

namespace pelta::operation {

// The target the view's defining-node tool writes into.
enum class RegistryTarget { TrunkLine = 1, TrunkSection = 2 };

// The node of a distribution network the view's pick tools write: its
// connection node (tool 15615) or its last node (tool 15631).
enum class DistributionPick { ConnectionNode = 15615, LastNode = 15631 };

class RegistryView {
public:
    virtual ~RegistryView() = default;
    // The view's current scheme graph; null when it shows none.
    virtual model::CNetworkGraph* currentGraph() = 0;
    // Zooms to the selected objects.
    virtual void showSelection() = 0;
    // The same over every scheme the view shows.
    virtual void showSelectionOfAllSchemes() { showSelection(); }
    // Centres the node at the 1:1500 look and makes it the current object.
    virtual void showNode(model::ElementRecord& node) = 0;
    virtual void redraw() = 0;
    // The node's element window (13009 "Свойства").
    virtual void showElementWindow(model::ElementRecord& node) = 0;
    // The table window of the node's rows (15608 "Таблица").
    virtual void openTableForNode(model::ElementRecord& node) = 0;
    // The key and description shown in the status pane, and the target of the
    // defining-node tool.
    virtual void setRegistryTarget(int key, const std::string& description, RegistryTarget target) = 0;
    // Whether the view has the defining-node tool (12810), and arms it; false when it has none.
    virtual bool canPickDefiningNodes() const = 0;
    virtual bool beginPickDefiningNodes() = 0;
    // The registry right: menu mode full or registry on a scheme that may be written.
    virtual bool canEditRegistry() const = 0;
    // Whether the view has the distribution-network pick tools, and arms one
    // for network `code` named `name`; false when it has none.
    virtual bool canPickDistributionNodes() const = 0;
    virtual bool beginPickDistributionNode(DistributionPick pick, int code, const std::string& name) = 0;
    // The geobase object of a node as registry rows record it; empty: none.
    virtual GeobaseLookup geobaseLookup() { return {}; }
    // `pixels` screen pixels at the view's scale, in drawing units.
    virtual double pixelTolerance(int pixels) const = 0;
};

} // namespace pelta::operation
