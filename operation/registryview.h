#pragma once
// What the registry pages ask of the active scheme view. The scheme view
// implements it; tests use fakes. The pages work without one (no view open):
// then they only list the registry.

#include <string>

namespace pelta::model {
class CNetworkGraph;
struct ElementRecord;
} // namespace pelta::model

namespace pelta::operation {

// The target the view's defining-node tool writes into.
enum class RegistryTarget { TrunkLine = 1, TrunkSection = 2 };

class RegistryView {
public:
    virtual ~RegistryView() = default;
    // The view's current scheme graph; null when it shows none.
    virtual model::CNetworkGraph* currentGraph() = 0;
    // Zooms to the selected objects.
    virtual void showSelection() = 0;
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
};

} // namespace pelta::operation
