// The scheme view's locating: an element of a table, a point or what a find
// request names, asked by the table windows, the result grids, the registry,
// the protocol bar and the address search; the blink of the current object,
// the pick tool, the polygon selection, the fragment move, the printer's
// colour question and the wait for the tile fetcher when the view closes.

#include <QCloseEvent>
#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>

#include "app/gui/frame/dockingbar.h"
#include "app/gui/frame/explorerpages.h"
#include "app/gui/frame/explorersheet.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "dbaccess/dbfile.h"
#include "gis/map/digitalmap.h"
#include "gis/map/mapclassifier.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/prompt/prompter.h"
#include "view/gui/printersettings.h"
#include "view/tools/toolids.h"

namespace pelta::app {

namespace {

// The object `key` of layer `name` of `map` when the layer is shown and bound
// to a database: 1 and the point (none when the object is missing); else 0.
int mapObjectPoint(gismap::CDigitalMap& map, const std::string& name, long key,
                   std::optional<dbaccess::MapPoint>& point) {
    gismap::CMapClassifier* classifier = map.classifier();
    gismap::CMapLayer* layer = classifier ? classifier->FindLayer(name) : nullptr;
    if (!layer || !layer->visible || !layer->database)
        return 0;
    // Valid positions start at 1, so 0 or less means that the layer has no such object. The point
    // then stays empty although the result is 1.
    const int n = layer->IndexOfObject(static_cast<std::int32_t>(key));
    dbaccess::MapShape shape;
    // The shape is read from the selected layer, so SelectLayer has to succeed before
    // GetObjectShape is called.
    if (n > 0 && map.SelectLayer(layer->name) && map.GetObjectShape(n, shape))
        point = shape.GetLabelPoint();
    return 1;
}

} // namespace

// The database follows the model on screen. A pointer taken before a change between the network
// and an inner scheme must be asked for again afterwards, as ShowElement does.
dao::Database* CPeltaView::schemeDatabase() const {
    const model::CSchemeModel* shown = model();
    return shown && shown->schemeDb ? shown->schemeDb->GetDatabase() : nullptr;
}

// Climbs the chain of parents to the nearest MDI window. The result is null when the view is not
// placed in one.
QMdiSubWindow* CPeltaView::ownSubWindow() const {
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
        if (auto* window = qobject_cast<QMdiSubWindow*>(widget))
            return window;
    return nullptr;
}

void CPeltaView::activateNextWindow() {
    if (QMdiSubWindow* window = ownSubWindow())
        if (QMdiArea* area = window->mdiArea())
            area->activateNextSubWindow();
}

// The node is used at once, so callers have to check it for null first.
void CPeltaView::showNodeCurrent(model::ElementRecord* node) {
    ensurePointVisible(node->position.x, node->position.y);
    SetCurrentNode(node);
}

// Centres on the middle of the two nodes: ends at (100, 40) and (300, 80) give (200, 60). The
// window moves even when no link joins them; only the choice of the current link depends on that.
// Both nodes must exist.
void CPeltaView::showLinkBetween(model::ElementRecord* a, model::ElementRecord* b) {
    const model::LinkRef link = model::CNetworkGraph::findLink(a, b);
    ensurePointVisible((a->position.x + b->position.x) / 2, (a->position.y + b->position.y) / 2);
    if (link)
        SetCurrentLink(link.link);
}

// A result of 1 means that a shown layer serves this table, even if the object itself is missing
// and the window did not move. ShowElement takes it as a reason to stop.
int CPeltaView::ShowMapObject(const std::string& layer, long key) {
    std::optional<dbaccess::MapPoint> point;
    int found = 0;
    if (SchemeGeobase* geobase = SchemeGeobase::of(this))
        found = mapObjectPoint(geobase->map, layer, key, point);
    // The application's map is asked only when the scheme's own geobase does not serve the layer.
    // An object missing from a layer of the geobase is not sought here.
    if (!found)
        if (auto* frame = qobject_cast<MainFrame*>(window()))
            if (gismap::CDigitalMap* map = frame->loadedApplicationMap())
                found = mapObjectPoint(*map, layer, key, point);
    if (point)
        ensurePointVisible(point->x, point->y);
    return found;
}

// Tries the map first, then reads the element's row, changes to the scheme the row belongs to if
// another one is shown, and finally brings the building, node or link into view.
void CPeltaView::ShowElement(const std::string& table, long key) {
    if (ShowMapObject(table, key) == 1)
        return;
    dao::Database* database = schemeDatabase();
    if (!database)
        return;
    std::optional<ElementRow> row = readElementRow(*database, table, key);
    if (!row)
        return;
    if (row->owner || shownComposite_) {
        // An empty key stands for the network itself. With the inner scheme of a node on screen
        // and a row without an owner the two keys differ, and the view returns to the network.
        const model::NodeKey shownKey = shownComposite_ ? shownComposite_->key : model::NodeKey{};
        const model::NodeKey wanted = row->owner.value_or(model::NodeKey{});
        if (!(shownKey == wanted)) {
            // The owner is a node of the network, so it is sought in the document's model and not
            // in the scheme now on screen.
            model::CSchemeModel* network = document_->model();
            model::ElementRecord* owner =
                row->owner && network && network->graph ? network->graph->FindNodeAnyPipe(wanted) : nullptr;
            // The network comes back at the zoom it had.
            if (owner)
                ShowScheme(owner);
            else
                ReturnToNetwork();
            // The change of scheme can bring another model and database, so both the pointer and
            // the row are fetched again before they are used.
            database = schemeDatabase();
            row = database ? readElementRow(*database, table, key) : std::nullopt;
            if (!row)
                return;
        }
    }
    model::CNetworkGraph* shown = graph();
    if (!shown)
        return;
    switch (row->kind) {
    case ElementRow::Kind::Building:
        ensurePointVisible(row->x, row->y);
        break;
    case ElementRow::Kind::Node:
        if (model::ElementRecord* node = findRowNode(*shown, row->node))
            showNodeCurrent(node);
        break;
    // Both ends have to be found in the graph on screen. With one of them missing the window stays
    // where it is.
    case ElementRow::Kind::Link: {
        model::ElementRecord* a = findRowNode(*shown, row->first);
        model::ElementRecord* b = findRowNode(*shown, row->second);
        if (a && b)
            showLinkBetween(a, b);
        break;
    }
    }
    Redraw(true);
}

// Differs from ShowElement, besides the capital letter, by passing the focus on to the next window
// afterwards.
void CPeltaView::showElement(const std::string& table, long key) {
    ShowElement(table, key);
    activateNextWindow();
}

void CPeltaView::showPoint(double x, double y) {
    ensurePointVisible(x, y);
    activateNextWindow();
}

// Here the next window is activated before the search, so whatever the search shows comes last.
void CPeltaView::findElement(const SchemeFindRequest& request) {
    activateNextWindow();
    locate(request);
}

// The first filled part of the request decides what is sought: a section, then a node, then up to
// three names. A section or node that is not found ends the search; the names are not tried as a
// substitute.
void CPeltaView::locate(const SchemeFindRequest& request) {
    model::CNetworkGraph* shown = graph();
    if (!shown)
        return;
    if (!request.uzel1().empty()) {
        model::ElementRecord* a =
            shown->FindNodeAnyPipe(model::makeNodeKey(request.kod1(), request.uzel1(), request.pr1()));
        model::ElementRecord* b =
            shown->FindNodeAnyPipe(model::makeNodeKey(request.kod2(), request.uzel2(), request.pr2()));
        if (a && b)
            showLinkBetween(a, b);
        return;
    }
    if (!request.uzel().empty()) {
        if (model::ElementRecord* node = findRequestNode(*shown, request.kod(), request.uzel(), request.pr()))
            showNodeCurrent(node);
        return;
    }
    // The first name that leads to a node wins. That node is brought into view but not made
    // current.
    for (int i = 0; i < 3; ++i) {
        if (request.name(i).empty())
            continue;
        if (model::ElementRecord* node = shown->FindByNameAll(request.name(i))) {
            ensurePointVisible(node->position.x, node->position.y);
            return;
        }
    }
}

// Uses FindNode, where showLink uses FindNodeAnyPipe, so here the pipe in the key takes part in
// the match.
bool CPeltaView::showNode(const ProtocolNodeKey& key) {
    model::CNetworkGraph* shown = graph();
    model::ElementRecord* node =
        shown ? shown->FindNode(model::makeNodeKey(key.kod.toStdString(), key.uzel.toStdString(),
                                                   QString(key.pipe).toStdString()))
              : nullptr;
    if (!node)
        return false;
    showNodeCurrent(node);
    return true;
}

bool CPeltaView::showLink(const ProtocolNodeKey& first, const ProtocolNodeKey& second) {
    model::CNetworkGraph* shown = graph();
    auto find = [shown](const ProtocolNodeKey& key) {
        return shown ? shown->FindNodeAnyPipe(model::makeNodeKey(
                           key.kod.toStdString(), key.uzel.toStdString(), QString(key.pipe).toStdString()))
                     : nullptr;
    };
    model::ElementRecord* a = find(first);
    model::ElementRecord* b = find(second);
    // The link is checked beforehand because showLinkBetween would move the window even without
    // one, and false has to mean that nothing was shown.
    if (!a || !b || !model::CNetworkGraph::findLink(a, b))
        return false;
    showLinkBetween(a, b);
    return true;
}

void CPeltaView::OnFindBuilding() {
    dao::Database* database = schemeDatabase();
    if (!database)
        return;
    CAddressDlg dialog(this, *database);
    // A runner that has been set takes the place of the modal dialog. Either way the number counts
    // only after acceptance and only when it is above 0.
    const int result = addressDialogRunner_ ? addressDialogRunner_(dialog) : dialog.exec();
    if (result == QDialog::Accepted && dialog.buildingNumber > 0)
        ShowElement("Здание", dialog.buildingNumber);
}

void CPeltaView::OnAddressSearch() {
    auto* frame = qobject_cast<MainFrame*>(window());
    if (!frame)
        return;
    frame->explorerBar()->show();
    frame->explorer()->ShowTab(2, true);
    frame->explorer()->tabs()->setCurrentWidget(frame->explorer()->page(2));
}

// The pick by number and the pick by layer exclude each other: this method clears pickLayer_, and
// the one taking a layer name sets pickValue_ to 0. A value of 0 changes nothing and still gives
// true.
bool CPeltaView::SetPickTool(int value) {
    if (value == 0)
        return true;
    pickValue_ = value;
    pickLayer_.clear();
    tools_->setMouseState(view::MouseState::Idle);
    tools_->setCurrentTool(view::tool::mapObject);
    SetToolCursor(view::tool::mapObject);
    emit commandStatesChanged();
    return true;
}

// The phase comes from the clock, so no state has to be kept. It changes every 250 ms: 1000 / 250
// = 4 gives 0, 1250 / 250 = 5 gives 1, and a full blink takes half a second.
int CPeltaView::blinkPhase() {
    return static_cast<int>((QDateTime::currentMSecsSinceEpoch() / 250) % 2);
}

void CPeltaView::OnBlinkTimer() {
    if (currentNode_ || currentLink_)
        DrawCurrentObjectMark(blinkPhase());
}

// Empties the polygon it is given, whether or not the selection succeeded. OnToolPolygonSelect
// passes the shape being drawn, so that outline is gone from the view afterwards.
bool CPeltaView::SelectInsidePolygon(dbaccess::MapShape& area) {
    model::CSchemeModel* shown = model();
    const bool selected = shown && shown->SelectInsideShape(area);
    area.RemoveAll();
    Redraw(true);
    return selected;
}

void CPeltaView::OnToolPolygonSelect() {
    SelectInsidePolygon(interaction().shape());
}

bool CPeltaView::MoveFragmentInside(const dbaccess::MapShape& area, double dx, double dy) {
    if (!CanEdit())
        return false;
    model::CSchemeModel* shown = model();
    model::CNetworkGraph* network = graph();
    if (!shown || !network)
        return false;
    std::vector<model::ElementRecord*> inside;
    // A node at (0, 0) counts as not placed and stays out, even if the polygon covers the origin.
    for (auto& [key, node] : network->nodes())
        if ((node.position.x != 0.0 || node.position.y != 0.0) &&
            area.Contains(node.position.x, node.position.y))
            inside.push_back(&node);
    // The nodes and the drawn points of the links they start, in one write.
    std::vector<std::pair<model::ElementRecord*, dbaccess::MapPoint>> moves;
    std::vector<std::pair<model::LinkRef, dbaccess::MapShape>> links;
    for (model::ElementRecord* node : inside) {
        moves.push_back({node, {node->position.x + dx, node->position.y + dy, node->position.z}});
        for (model::LinkRef ref : model::linksOf(node)) {
            // A link is listed at both of its nodes, and its drawn points must shift once. With dx
            // = 10 and both nodes inside, handling it at each end would queue the same link twice.
            // A link whose starting node stays outside keeps its points.
            if (ref.end != 0 || ref.link->shape.points.empty())
                continue;
            // A copy is shifted, so the link keeps its present points if the write fails.
            dbaccess::MapShape moved = ref.link->shape;
            moved.Offset(dx, dy);
            links.push_back({ref, std::move(moved)});
        }
    }
    // With no node inside there is nothing to write, and the result is still true.
    if (!moves.empty() && !shown->SaveNodesRows(moves, links))
        return false;
    invalidateNetworkLayer();
    return true;
}

void CPeltaView::MoveFragment(double dx, double dy) {
    MoveFragmentInside(interaction().shape(), dx, dy);
}

bool CPeltaView::getPrinterDriverCaps(const QString& printerName) {
    return view::printerIsColourDevice(printerName);
}

} // namespace pelta::app
