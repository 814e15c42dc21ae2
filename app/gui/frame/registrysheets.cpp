/*
 * Joins the registry pages to the scheme view and builds the tab sheets that hold them.
 * SchemeRegistryView passes each request of a page to the bound view; with none bound it does
 * nothing or returns a null, false, zero or empty result. createRegistrySheet makes the docked or
 * the floating sheet and gathers its page pointers. openRegistryReferenceTable turns a reference
 * record into a table window: it checks the query, picks the database by the record's kind and
 * hands the request to the main frame.
 */
#include "app/gui/frame/registrysheets.h"

#include <QTabWidget>
#include <limits>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "gis/map/digitalmap.h"
#include "gis/map/mapclassifier.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "operation/gui/distributionnetworkspage.h"
#include "operation/gui/ptssheets.h"
#include "operation/gui/trunklinespage.h"
#include "operation/gui/trunksectionspage.h"
#include "operation/schemeregistry.h"
#include "platform/prompt/prompter.h"
#include "platform/text/utf8.h"
#include "results/gui/tablewindow.h"
#include "results/lookupfilelists.h"
#include "results/lookupliststore.h"
#include "results/tablewindowrequest.h"
#include "view/tools/toolids.h"

namespace pelta::app {

model::CNetworkGraph* SchemeRegistryView::currentGraph() {
    return view_ ? view_->graph() : nullptr;
}

void SchemeRegistryView::showSelection() {
    if (view_)
        view_->ShowSelection();
}

void SchemeRegistryView::showSelectionOfAllSchemes() {
    if (view_)
        view_->ShowSelectionExtents();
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
    // The network layer is marked stale before the redraw, so that changes made by a page become
    // visible.
    view_->invalidateNetworkLayer();
    view_->Redraw(true);
}

void SchemeRegistryView::showElementWindow(model::ElementRecord& node) {
    if (view_ && view_->model())
        view_->ShowElementWindowFor(*view_->model(), &node, nullptr);
}

// Opens the table of the node's class at the node's own row. A supply row of -1 means there is
// none: with supply -1 and return 42 the window opens at row 42. A class without a table entry
// opens nothing.
void SchemeRegistryView::openTableForNode(model::ElementRecord& node) {
    const model::NodeTableEntry* table = model::nodeTableEntry(node.nodeClass);
    if (!view_ || !table)
        return;
    const std::string name(table->table);
    view_->OpenTableWindow(name, "SELECT * FROM [" + name + "]",
                           node.supplyRow != -1 ? node.supplyRow : node.returnRow, 0, 0, false, false);
}

void SchemeRegistryView::setRegistryTarget(int key, const std::string& description,
                                           operation::RegistryTarget target) {
    if (!view_)
        return;
    view_->statusText(1, std::to_string(key) + " " + description);
    // This is a reference into the view's own state, so the target outlives this call. Only the
    // key and name of the chosen kind are written; those of the other kind keep their earlier
    // values.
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

bool SchemeRegistryView::beginPickDistributionNode(operation::DistributionPick pick, int code,
                                                   const std::string& name) {
    if (!view_)
        return false;
    // The network is stored before the tool starts, so the tool finds it in place at the first
    // pick.
    operation::RegistryPickState& state = view_->registryPick();
    state.networkKey = code;
    state.networkName = name;
    // The values of DistributionPick serve directly as tool numbers, so they must stay equal to
    // the view's tool ids.
    view_->beginRegistryPick(static_cast<int>(pick));
    return true;
}

operation::GeobaseLookup SchemeRegistryView::geobaseLookup() {
    return view_ ? view_->geobaseLookup() : operation::GeobaseLookup();
}

bool SchemeRegistryView::canEditRegistry() const {
    return view_ && view_->CanEditInRegistry();
}

// Turns a screen distance into map units at the present zoom: 5 pixels at 0.5 units each give 2.5.
double SchemeRegistryView::pixelTolerance(int pixels) const {
    return view_ ? pixels * view_->unitsPerPixel() : 0.0;
}

// The floating form has no reference page, so the program folder and the table callback are used
// for the docked form only, and the reference pointer stays null. In the docked form it is the
// pages pointer that stays null.
RegistrySheet createRegistrySheet(
    operation::NetworkRegistry& registry, std::function<operation::RegistryView*()> activeView, bool floating,
    const std::filesystem::path& programFolder,
    std::function<bool(const std::string&, const operation::ReferenceTableEntry&)> openTable) {
    RegistrySheet result;
    if (floating) {
        auto* sheet = new operation::CPtsSheet2(registry, activeView);
        // No parent is given to the sheet here; the caller has to place it and see to its
        // lifetime.
        result.sheet = sheet;
        result.pages = sheet;
        result.lines = sheet->trunkLines();
        result.sections = sheet->trunkSections();
        result.networks = sheet->distributionNetworks();
    } else {
        auto* sheet = new operation::CPtsSheet(registry, activeView, programFolder, std::move(openTable));
        result.sheet = sheet;
        result.lines = sheet->trunkLines();
        result.sections = sheet->trunkSections();
        result.networks = sheet->distributionNetworks();
        result.reference = sheet->reference();
    }
    result.sheet->resize(250, 300);
    return result;
}

namespace {

// One statement and a SELECT: the list is installation data, and a table
// window runs its query as given.
bool isReferenceQuery(const std::string& sql) {
    // The prefix is seven characters including the blank, and something must follow it. "select *
    // from t" passes, as case and leading blanks do not matter; "SELECT " alone is refused, and so
    // is a line break right after the word.
    const std::string_view head = text::trimLeft(sql);
    return !sql.empty() && results::isSingleStatement(sql) && head.size() > 7 &&
           text::equalNoCase(head.substr(0, 7), "SELECT ");
}

} // namespace

bool openRegistryReferenceTable(MainFrame& frame, const std::string& name,
                                const operation::ReferenceTableEntry& entry) {
    auto* view = qobject_cast<CPeltaView*>(frame.activeSchemeView());
    if (!view)
        return false;
    // The query is checked before any database is chosen, so a refused one gets no further than
    // the message.
    const std::string sql = operation::referenceQuery(name, entry);
    if (!isReferenceQuery(sql)) {
        frame.prompter().messageBox(
            "Справочник \"" + name + "\" не открыт: его запрос должен быть одним запросом SELECT",
            "Справочники", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
        return false;
    }
    // Editing follows the user's right for the table, whatever the menu mode.
    const bool editable = view->HasTableRight(name);
    results::TableOpenArguments arguments;
    arguments.table = name;
    arguments.sql = sql;
    arguments.programFolder = frame.programFolder().string();
    arguments.helpBySourceTable = true;
    results::TableOpener opener = results::TableOpener::SchemeView;
    // The kind decides both the database and how the request is filled. A MAP record needs the
    // application map loaded with its classifier and the named layer present; otherwise nothing
    // opens and no message is shown.
    if (entry.kind == "MAP") {
        gismap::CDigitalMap* map = frame.loadedApplicationMap();
        gismap::CMapLayer* layer =
            map && map->classifier() ? map->classifier()->FindLayer(entry.layer) : nullptr;
        if (!layer)
            return false;
        arguments.database = layer->GetSourceName();
        arguments.kind = results::TableKind::Geobase;
        opener = results::TableOpener::MapTable;
    } else if (entry.kind == "MAIN") {
        // A MAIN table lies in the scheme's own database file.
        arguments.database = view->document().path().toStdString();
    } else {
        // Any other kind is resolved from the program folder and the PS database, with the
        // record's layer as a further key.
        results::LookupSources sources;
        sources.programFolder = frame.programFolder();
        sources.psDatabase = frame.networkRegistry().databasePath();
        arguments.database = results::resolveLookupSource(sources, entry.kind, entry.layer);
    }
    results::TableWindowRequest request = results::fillTableWindowRequest(opener, arguments, view);
    // Set after the request is filled, so that this decision is the final one. A user with the
    // right to a MAIN table still gets it read-only when the scheme is read-only; for the other
    // kinds the right alone decides.
    request.m_bReadOnly = !editable || (entry.kind == "MAIN" && view->IsSchemeReadOnly());
    return frame.openTableWindow(request, view->document().path().toStdString()) != nullptr;
}

} // namespace pelta::app
