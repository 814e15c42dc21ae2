#pragma once
// A registry view over a fixture graph that records what the pages ask of it.

#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "operation/registryview.h"
#include "platform/prompt/scriptedprompter.h"

class QApplication;
class QListWidget;

namespace pelta::operation::testing {

// The test program's one QApplication.
QApplication& application();
// The texts of a list's rows.
QStringList texts(const QListWidget* list);
// A scripted prompter that fails the test on any prompt it does not expect.
std::unique_ptr<prompt::ScriptedPrompter> script();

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
    bool canPickDistributionNodes() const override { return distributionTools; }
    bool beginPickDistributionNode(DistributionPick pick, int code, const std::string& name) override;
    double pixelTolerance(int pixels) const override { return pixels; }

    bool registryRight = true;
    bool pickTool = false;
    bool distributionTools = false;
    std::vector<std::string> calls;

private:
    model::CNetworkGraph* graph_;
};

} // namespace pelta::operation::testing
