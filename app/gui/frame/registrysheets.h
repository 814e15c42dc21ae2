#pragma once
// The registry sheets of the main frame: the pages "Магистрали", "Участки
// МС", "Распредсети" and "Справочники" over the application's network
// registry, the active scheme view as those pages see it, and the table
// windows of the reference page.

#include <QString>
#include <filesystem>
#include <functional>

#include "operation/referencetables.h"
#include "operation/registryview.h"

class QTabWidget;

namespace pelta::operation {
class NetworkRegistry;
class CDistribNetsPage;
class CPtsSheet2;
class CReferencePage;
class CTrunkLinesPage;
class CTrunkSectionsPage;
} // namespace pelta::operation

namespace pelta::app {

class CPeltaView;
class MainFrame;

// The registry services of one scheme view; bound to the active view before each use.
class SchemeRegistryView : public operation::RegistryView {
public:
    void bind(CPeltaView* view) { view_ = view; }
    model::CNetworkGraph* currentGraph() override;
    void showSelection() override;
    void showSelectionOfAllSchemes() override;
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
    // The view's connection-node and last-node tools (15615, 15631).
    bool canPickDistributionNodes() const override { return view_ != nullptr; }
    bool beginPickDistributionNode(operation::DistributionPick pick, int code,
                                   const std::string& name) override;
    double pixelTolerance(int pixels) const override;
    operation::GeobaseLookup geobaseLookup() override;

private:
    CPeltaView* view_ = nullptr;
};

struct RegistrySheet {
    QTabWidget* sheet = nullptr;
    operation::CTrunkLinesPage* lines = nullptr;
    operation::CTrunkSectionsPage* sections = nullptr;
    operation::CDistribNetsPage* networks = nullptr;
    operation::CReferencePage* reference = nullptr; // the docked sheet's only
    operation::CPtsSheet2* pages = nullptr;         // the floating sheet itself
};

// The docked sheet (four tabs, the reference page opening tables through
// `openTable`) or the floating one (three pages shown one at a time, their
// popup menus in the editing form).
RegistrySheet createRegistrySheet(
    operation::NetworkRegistry& registry, std::function<operation::RegistryView*()> activeView, bool floating,
    const std::filesystem::path& programFolder = {},
    std::function<bool(const std::string&, const operation::ReferenceTableEntry&)> openTable = {});

// The table window of a reference record on the active scheme view: the
// record's query, which must be one SELECT, on the database its kind names;
// editable only for a user with the right of the table. False when nothing
// opens (no view, no such map layer, a refused query: said in a message).
bool openRegistryReferenceTable(MainFrame& frame, const std::string& name,
                                const operation::ReferenceTableEntry& entry);

} // namespace pelta::app
