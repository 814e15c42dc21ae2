#pragma once
// A registry view over a fixture graph that records what the pages ask of it.

#include <string>
#include <vector>

#include "operation/registryview.h"

namespace pelta::operation::testing {

class FakeRegistryView : public RegistryView {
public:
    explicit FakeRegistryView(model::CNetworkGraph* graph) : graph_(graph) {}
    model::CNetworkGraph* currentGraph() override { return graph_; }
    void showSelection() override { calls.push_back("showSelection"); }
    void showNode(model::ElementRecord& node) override;
    void redraw() override { calls.push_back("redraw"); }
    void showElementWindow(model::ElementRecord& node) override;
    void openTableForNode(model::ElementRecord& node) override;
    void setRegistryTarget(int key, const std::string& description, RegistryTarget target) override;
    bool canPickDefiningNodes() const override { return pickTool; }
    bool beginPickDefiningNodes() override;
    bool canEditRegistry() const override { return registryRight; }

    bool registryRight = true;
    bool pickTool = false;
    std::vector<std::string> calls;

private:
    model::CNetworkGraph* graph_;
};

} // namespace pelta::operation::testing
