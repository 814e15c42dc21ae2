/*
 * Carries out what the registry pages ask of a scheme view, and builds the tabbed sheet that holds
 * those pages. Requests go through `view_`, which `bind` sets; with no view bound they do nothing,
 * or answer null or false. Picking a node for the registry takes two calls that meet in the view:
 * `setRegistryTarget` records which entry is meant, and `beginPickDefiningNodes` starts the tool.
 */
#include "app/gui/registrysheets.h"

#include <QListWidget>
#include <QTabWidget>
#include <limits>

#include "app/gui/peltaview.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "operation/gui/trunklinespage.h"
#include "operation/gui/trunksectionspage.h"
#include "operation/schemeregistry.h"
#include "view/tools/toolids.h"

namespace pelta::app {

model::CNetworkGraph* SchemeRegistryView::currentGraph() {
    return view_ ? view_->graph() : nullptr;
}

void SchemeRegistryView::showSelection() {
    model::CNetworkGraph* graph = currentGraph();
    if (!graph)
        return;
    double minX = std::numeric_limits<double>::max(), minY = minX;
    // Uses `lowest()` because `min()` of a double is the smallest positive value, which would
    // spoil the bounds of nodes with negative coordinates.
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const auto& [key, node] : graph->nodes()) {
        // A node at exactly (0, 0) counts as having no place on the scheme; including it would
        // stretch the rectangle to the origin.
        if (!node.selected || (node.position.x == 0 && node.position.y == 0))
            continue;
        minX = std::min(minX, node.position.x);
        minY = std::min(minY, node.position.y);
        maxX = std::max(maxX, node.position.x);
        maxY = std::max(maxY, node.position.y);
    }
    // The bounds are still crossed when no node contributed, so the view stays where it is.
    if (minX > maxX)
        return;
    // A tenth of the larger side, but at least 10 units: a selection 300 by 30 gets a margin of
    // 30, and a single node gets 10, so its rectangle never shrinks to a point.
    const double margin = std::max({maxX - minX, maxY - minY, 100.0}) * 0.1;
    view_->ZoomToRect(minX - margin, minY - margin, maxX + margin, maxY + margin);
}

void SchemeRegistryView::showNode(model::ElementRecord& node) {
    if (!view_)
        return;
    view_->ZoomToPoint(node.position.x, node.position.y);
    view_->SetCurrentNode(&node);
}

void SchemeRegistryView::redraw() {
    if (!view_)
        return;
    view_->invalidateNetworkLayer();
    view_->Redraw(true);
}

void SchemeRegistryView::showElementWindow(model::ElementRecord& node) {
    if (view_ && view_->model())
        view_->ShowElementWindowFor(*view_->model(), &node, nullptr);
}

void SchemeRegistryView::openTableForNode(model::ElementRecord& node) {
    const model::NodeTableEntry* table = model::nodeTableEntry(node.nodeClass);
    if (!view_ || !table)
        return;
    const std::string name(table->table);
    // The table opens on the supply row, or on the return row when the supply row is -1: with -1
    // and 7 it opens on row 7.
    view_->OpenTableWindow(name, "SELECT * FROM [" + name + "]",
                           node.supplyRow != -1 ? node.supplyRow : node.returnRow, 0, 0, false, false);
}

void SchemeRegistryView::setRegistryTarget(int key, const std::string& description,
                                           operation::RegistryTarget target) {
    if (!view_)
        return;
    view_->statusText(1, std::to_string(key) + " " + description);
    operation::RegistryPickState& pick = view_->registryPick();
    pick.mode = target;
    if (target == operation::RegistryTarget::TrunkLine) {
        pick.trunkLineId = key;
        pick.trunkLineName = description;
    } else {
        pick.trunkSectionNomer = key;
        pick.trunkSectionName = description;
    }
}

bool SchemeRegistryView::beginPickDefiningNodes() {
    if (!view_)
        return false;
    view_->beginRegistryPick(view::tool::trunkLineNodes);
    return true;
}

bool SchemeRegistryView::canEditRegistry() const {
    return view_ && view_->CanEditInRegistry();
}

RegistrySheet createRegistrySheet(const QString& objectName, operation::NetworkRegistry& registry,
                                  std::function<operation::RegistryView*()> activeView, bool floating) {
    RegistrySheet result;
    result.sheet = new QTabWidget;
    result.sheet->setObjectName(objectName);
    result.lines = new operation::CTrunkLinesPage(registry, activeView);
    result.sections = new operation::CTrunkSectionsPage(registry, activeView);
    result.sections->setSheetFlag(floating);
    // The tab order is relied on elsewhere: the frame's registry services address the pages by
    // index, with 2 for the last one.
    result.sheet->addTab(result.lines, QStringLiteral("Магистрали"));
    result.sheet->addTab(result.sections, QStringLiteral("Участки МС"));
    // The distribution networks page comes with its own work.
    result.sheet->addTab(new QListWidget, QStringLiteral("Районы"));
    result.sheet->resize(250, 300);
    return result;
}

} // namespace pelta::app
