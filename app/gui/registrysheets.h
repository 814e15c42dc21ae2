#pragma once
// The registry sheets of the main frame: the pages "Магистрали" and "Участки
// МС" over the application's network registry, and the active scheme view as
// those pages see it.

#include <QString>
#include <functional>

#include "operation/registryview.h"

class QTabWidget;

namespace pelta::operation {
class NetworkRegistry;
class CTrunkLinesPage;
class CTrunkSectionsPage;
} // namespace pelta::operation

namespace pelta::app {

class CPeltaView;

// The registry services of one scheme view; bound to the active view before each use.
class SchemeRegistryView : public operation::RegistryView {
public:
    void bind(CPeltaView* view) { view_ = view; }
    model::CNetworkGraph* currentGraph() override;
    void showSelection() override;
    void showNode(model::ElementRecord& node) override;
    void redraw() override;
    void showElementWindow(model::ElementRecord& node) override;
    void openTableForNode(model::ElementRecord& node) override;
    void setRegistryTarget(int key, const std::string& description,
                           operation::RegistryTarget target) override;
    // The view's defining-node tool (12810).
    bool canPickDefiningNodes() const override { return view_ != nullptr; }
    bool beginPickDefiningNodes() override;
    bool canEditRegistry() const override;

private:
    CPeltaView* view_ = nullptr;
};

struct RegistrySheet {
    QTabWidget* sheet = nullptr;
    operation::CTrunkLinesPage* lines = nullptr;
    operation::CTrunkSectionsPage* sections = nullptr;
};

// A sheet with the two registry pages and the distribution networks'
// placeholder; `floating` gives the sections page its popup menu.
RegistrySheet createRegistrySheet(const QString& objectName, operation::NetworkRegistry& registry,
                                  std::function<operation::RegistryView*()> activeView, bool floating);

} // namespace pelta::app
