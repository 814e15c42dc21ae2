// The scheme view's windows of the object under the mouse: the element window
// of the dialog library (the view follows its end code), the result of the
// last calculation, the object's table, and the selection marks written
// before a table window opens.

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <cmath>
#include <memory>

#include "app/gui/map/shapeentrytool.h"
#include "app/gui/schemeview/elementwindowhost.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "app/gui/schemeview/schemedocument.h"
#include "dbaccess/dbfile.h"
#include "gis/map/mapclassifier.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/schemewrite.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/prompter.h"
#include "results/tablewindowrequest.h"
#include "view/tools/toolids.h"

namespace pelta::app {

namespace {

// Turns a point on the scheme into an element window, a result dialog or a table for whatever lies
// there. The tools set up by registerObjectTools and the ids handled by runObjectCommand lead to
// the same methods, which ask tools_ for the hit and take table names and rows from the object's
// class. Element windows need a host from the dialog library, installed in the model and wrapped
// in an ElementWindowScope while the window runs. The end code then decides whether the view
// redraws or opens a table window. A negative row means the object has none, and the supply row is
// preferred to the return row.
constexpr double kTextPixels = 8.0;
// Tolerance, in scheme coordinates, for finding a node again at the position it had before its
// window opened. It has to stay tiny, or a close neighbour could become the current object
// instead.
constexpr double kSamePlace = 1e-6;

} // namespace

// Builds plain SQL text for table windows, which are given a string without parameters. Each '?'
// takes the next parameter in order; once the parameters run out, further '?' characters are
// copied unchanged.
std::string inlineSql(const dao::SqlText& statement) {
    std::string out;
    std::size_t next = 0;
    for (const char c : statement.text()) {
        if (c != '?' || next >= statement.params().size()) {
            out.push_back(c);
            continue;
        }
        const dao::Variant& value = statement.params()[next++];
        if (value.isNullish()) {
            out += "NULL";
        } else if (value.kind() == dao::Variant::Kind::Text) {
            // Text goes between double quotes with inner quotes doubled, so the value a"b becomes
            // "a""b" and cannot end the literal early.
            out.push_back('"');
            for (const char t : value.textRef()) {
                out.push_back(t);
                if (t == '"')
                    out.push_back('"');
            }
            out.push_back('"');
        } else {
            out += value.toText();
        }
    }
    return out;
}

namespace {

// Told once per run: the library of element windows is not there.
bool warnedNoWindows = false;

// The end codes of the window's "Таблица" and "Отчет" buttons.
constexpr int kTableEnd = 2005;
constexpr int kReportEnd = 2006;

} // namespace

// The host for the windows of `scheme`, installed in it; null (after telling
// the user once) without the dialog library.
static ElementWindowHost* windowsFor(model::CSchemeModel& scheme, prompt::Prompter& prompter) {
    // The host is asked for on each call, so a library that appears later is still picked up. The
    // warning flag silences repeated messages, but the null return stays and callers must stop on
    // it.
    ElementWindowHost* host = elementWindowHost();
    if (!host) {
        if (!warnedNoWindows) {
            warnedNoWindows = true;
            prompter.messageBox("Окна объектов недоступны: библиотека Strova не загружена", "",
                                prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
        }
        return nullptr;
    }
    scheme.elementWindows = host;
    return host;
}

// Unlike windowsFor this gives no message when the library is absent; it returns null and leaves
// both models as they were. It has to run again after a reload, because a new model starts without
// this host.
ElementWindowHost* CPeltaView::installElementWindows() {
    ElementWindowHost* host = elementWindowHost();
    if (!host)
        return nullptr;
    // The network's model and the shown inner scheme's, each made anew by a reload.
    if (model::CSchemeModel* network = document_->model())
        network->elementWindows = host;
    if (model::CSchemeModel* own = model())
        own->elementWindows = host;
    return host;
}

// Runs the work in either case: without a host it runs bare, with one it runs inside a scope that
// carries this view and its edit right and ends when the work returns.
void CPeltaView::withElementWindows(const std::function<void()>& work) {
    ElementWindowHost* host = installElementWindows();
    if (!host)
        return work();
    ElementWindowScope scope(*host, this, CanEdit());
    work();
}

void CPeltaView::openElementWindowAt(const dbaccess::MapPoint& point) {
    // The first click of a double click may have started the properties timer. Stopping it keeps
    // the same object from getting a second window when the time runs out.
    if (auto* delayed = findChild<QTimer*>(QStringLiteral("propertiesClick")))
        delayed->stop();
    if (!model() || !graph())
        return;
    openElementWindowOf(tools_->FindObjectAt(point));
}

// Chooses the model that owns the hit object. The shown graph uses the view's own edit right,
// while a graph from additional_ gets a read-only scope. A hit whose graph is in neither place
// opens nothing.
void CPeltaView::openElementWindowOf(const view::ObjectHit& hit) {
    model::CSchemeModel* own = model();
    if (!own || !hit.any())
        return;
    if (hit.graph != graph()) {
        // An object of a scheme drawn behind opens read-only in that scheme's model.
        for (const auto& scheme : additional_) {
            if (!scheme->model || scheme->model->graph != hit.graph)
                continue;
            ElementWindowHost* host = windowsFor(*scheme->model, prompter());
            if (!host)
                return;
            ElementWindowScope scope(*host, this, false);
            ShowElementWindowFor(*scheme->model, hit.node, hit.node ? nullptr : hit.link.link);
            return;
        }
        return;
    }
    ElementWindowHost* host = windowsFor(*own, prompter());
    if (!host)
        return;
    ElementWindowScope scope(*host, this, CanEdit());
    // The link is passed only when there is no node, so ShowElementWindowFor receives one kind of
    // object.
    ShowElementWindowFor(*own, hit.node, hit.node ? nullptr : hit.link.link);
}

// Tries the candidates at the point in a fixed order and stops at the first that applies: own
// geobase point or line, scheme object, scheme text, own geobase area, the composite node of a
// shown inner scheme, then the digital map's object. Moving a step changes which object wins where
// several overlap. False means that nothing was found to open.
bool CPeltaView::ShowObjectProperties(const dbaccess::MapPoint& point) {
    model::CSchemeModel* own = model();
    if (!own || !graph())
        return false;
    if (auto* delayed = findChild<QTimer*>(QStringLiteral("propertiesClick")))
        delayed->stop();
    // The geobase lies under the whole network only.
    SchemeMapEditor* editor = menuState_ && !shownComposite_ ? menuState_->editor : nullptr;
    // Converts the hit distance from pixels to map units, so that the geobase is searched with the
    // same reach on screen at any zoom.
    const double reach = view::kHitPixels * scale() * transform().resolutionFactor();
    // The digital map's object there, on whose table the user has the right;
    // a point symbol of it stands in front of the lines of the scheme.
    std::optional<MapObjectRef> mapObject;
    if (editor && switches_.isGeobaza && editor->mapLoaded())
        if (std::optional<MapObjectRef> found = editor->objectAt(point.x, point.y, reach, maplayerkind::area);
            found && HasTableRight(found->layer))
            mapObject = found;
    // Point symbols of the digital map are singled out because they outrank scheme links and the
    // own geobase, but not scheme nodes.
    const bool pointSymbol = mapObject && (mapObject->layerKind == maplayerkind::orientedPoint ||
                                           mapObject->layerKind == maplayerkind::point);
    // The own geobase: a point, symbol or line object opens at once; an area
    // only when nothing of the scheme lies there.
    std::optional<MapObjectRef> ownArea;
    if (editor && !pointSymbol)
        if (std::optional<MapObjectRef> found = editor->ownObjectAt(point.x, point.y, reach, maplayerkind::area)) {
            if (found->layerKind != maplayerkind::area)
                return OpenGeobaseRecordWindow(*found);
            // An area is only remembered here. It may cover a large part of the scheme, and
            // opening it at once would make the nodes, links and texts above it unreachable.
            ownArea = found;
        }
    view::ObjectHit hit = tools_->FindObjectAt(point);
    // Dropping a link hit lets the point symbol be reached further down; a node hit is kept and
    // still wins.
    if (pointSymbol && !hit.node)
        hit = {};
    if (hit.any()) {
        openElementWindowOf(hit);
        return true;
    }
    // A scheme text under the point: its text edited in place.
    const double textReach = kTextPixels * scale();
    // The reach is kTextPixels times the scale: at a scale of 0.5 a text answers within 4 map
    // units of its anchor point. The first text in the list within reach is taken, even if a later
    // one is nearer.
    for (const model::SchemeText& entry : own->texts) {
        if (std::hypot(entry.x - point.x, entry.y - point.y) >= textReach)
            continue;
        // The click counts as handled without the edit right as well, so it does not fall through
        // to an area or map object beneath the text.
        if (!CanEdit())
            return true;
        const std::optional<std::string> text =
            prompter().inputText("Исходный текст", "Введите текст", entry.text);
        if (!text)
            return true;
        // The entry is a reference into own->texts, which DeleteText changes, so the coordinates
        // for AddText must come from a copy. The loop must not go on afterwards for the same
        // reason, and each path from here returns.
        const model::SchemeText old = entry;
        if (own->DeleteText(old) && own->AddText({old.x, old.y, 0.0}, *text)) {
            markModified();
            Redraw(true);
        }
        return true;
    }
    if (ownArea)
        return OpenGeobaseRecordWindow(*ownArea);
    // Inside an inner scheme: the window of the composite node itself.
    if (shownComposite_ && own->wholeGraph()) {
        // The composite is looked up in the whole graph, since the graph on display holds the
        // inside of the node and not the node itself.
        model::ElementRecord* composite = own->wholeGraph()->FindNode(shownComposite_->key);
        const model::NodeTableEntry* entry =
            composite ? model::nodeTableEntry(composite->nodeClass) : nullptr;
        if (!entry)
            return false;
        ElementWindowHost* host = windowsFor(*own, prompter());
        if (!host)
            return true;
        // The key is copied before the window opens, because the network may be read again
        // meanwhile and the composite pointer would then be stale. ShowSchemeOfKey needs the key
        // afterwards.
        const model::NodeKey key = composite->key;
        model::ElementWindowRequest request;
        request.table = std::string(entry->table);
        request.databasePath = document().path().toStdString();
        request.row = composite->supplyRow >= 0 ? composite->supplyRow : composite->returnRow;
        int end = model::kWindowCancelled;
        {
            // The inner block ends the frozen picture and then the window scope before the view is
            // marked and the inner scheme is shown again.
            ElementWindowScope scope(*host, this, CanEdit());
            FrozenPicture frozen(*this);
            end = own->ShowElementWindow(request);
        }
        if (end != model::kWindowCancelled)
            markModified();
        ShowSchemeOfKey(key);
        return true;
    }
    if (mapObject)
        return ShowMapObjectCard(mapObject->layer, mapObject->id);
    return false;
}

// Shows the window of a node or, without one, of a link, and returns its end code. The caller must
// have installed the host in the scheme and opened an ElementWindowScope. Tables and rows are
// collected before the edit, because the object may no longer exist once the window closes.
int CPeltaView::ShowElementWindowFor(model::CSchemeModel& scheme, model::ElementRecord* node,
                                     model::SectionLink* link) {
    if (!node && !link)
        return model::kWindowCancelled;
    std::string table, resultTable;
    int tableRow = -1, resultRow = -1;
    int end = model::kWindowCancelled;
    if (node) {
        const model::NodeTableEntry* entry = model::nodeTableEntry(node->nodeClass);
        if (!entry)
            return end;
        table = entry->table;
        resultTable = entry->resultTable;
        // With supplyRow -1 and returnRow 12 the table window will open on row 12; with both
        // present the supply row is used.
        tableRow = node->supplyRow >= 0 ? node->supplyRow : node->returnRow;
        // Classes 1 and 2 keep their calculated row in resultRow; the other classes are found in
        // their result table by the supply head row.
        const bool consumer = node->nodeClass == 1 || node->nodeClass == 2;
        resultRow = consumer ? node->resultRow : node->headRowSupply;
        // The position outlives the node pointer and serves as the means of finding the node again
        // after a reload.
        const dbaccess::MapPoint at = node->position;
        {
            FrozenPicture frozen(*this);
            end = scheme.EditNode(node);
        }
        // On cancel the current object is left alone. Otherwise it is set from the graph as it is
        // now, and the old node pointer is not used again.
        if (end != model::kWindowCancelled) {
            Redraw(true);
            // The model may have read the network again: the node is found at its place.
            if (scheme.graph)
                if (model::ElementRecord* again = scheme.graph->NearestNode(at.x, at.y, kSamePlace))
                    setCurrentObject(again, nullptr);
        }
    } else {
        const model::ElementTableEntry* entry = model::elementTableEntry(link->elementIndex);
        if (!entry)
            return end;
        table = entry->table;
        resultTable = entry->resultTable;
        tableRow = link->supplyRow >= 0 ? link->supplyRow : link->returnRow;
        resultRow = link->resultRowSupply;
        {
            FrozenPicture frozen(*this);
            end = scheme.EditLink(model::LinkRef{link, 0});
        }
        if (end != model::kWindowCancelled) {
            markModified();
            Redraw(true);
        }
    }
    // Both codes reach this point after the view has been brought up to date. End 2005 opens the
    // object's table on its own row and 2006 the result table on the calculated row, each limited
    // to the scheme's current subnet. A class without a result table opens nothing.
    if (end == kTableEnd || end == kReportEnd) {
        const std::string shown = end == kTableEnd ? table : resultTable;
        if (!shown.empty())
            OpenTableWindow(shown, inlineSql(model::selectBySubnet(shown, scheme.currentSubnet)),
                            end == kTableEnd ? tableRow : resultRow, 0, 0, false, false);
    }
    return end;
}

// Opens the element window for a row known by table and key, with no object on the scheme needed.
// False means there is no model; without the dialog library it returns true, since windowsFor has
// dealt with telling the user.
bool CPeltaView::ShowTableRecordWindow(const std::string& table, int key) {
    model::CSchemeModel* own = model();
    if (!own)
        return false;
    ElementWindowHost* host = windowsFor(*own, prompter());
    if (!host)
        return true;
    model::ElementWindowRequest request;
    request.table = table;
    request.databasePath = document().path().toStdString();
    request.row = key;
    {
        ElementWindowScope scope(*host, this, CanEdit());
        FrozenPicture frozen(*this);
        // The change kind is set before the window opens, so that whatever the window writes falls
        // under it.
        own->SetChangeKind(model::ChangeKind::ElementWindow);
        host->showElementWindow(request);
    }
    Redraw(true);
    return true;
}

// Shows the card of one geobase row and returns true once the request is taken up, even if the
// library is absent. False is left for a missing model or a negative id.
bool CPeltaView::OpenGeobaseRecordWindow(const MapObjectRef& object) {
    model::CSchemeModel* own = model();
    if (!own || object.id < 0)
        return false;
    ElementWindowHost* host = windowsFor(*own, prompter());
    if (!host)
        return true;
    SchemeMapEditor* editor = menuState_ ? menuState_->editor : nullptr;
    model::ElementWindowRequest request;
    request.table = object.layer;
    // The object may live in a database of its own; an empty path from the editor, or no editor at
    // all, falls back to the scheme's document.
    request.databasePath = editor ? editor->databasePathOf(object) : std::string();
    if (request.databasePath.empty())
        request.databasePath = document().path().toStdString();
    request.row = object.id;
    // Opened as it is: no write before the card (which would stamp the row as changed).
    const bool editable = CanEdit() && HasTableRight(object.layer);
    int end = model::kWindowCancelled;
    {
        ElementWindowScope scope(*host, this, editable);
        FrozenPicture frozen(*this);
        end = host->showGeobaseObjectCard(request);
    }
    // An editable card writes on any end but Cancel.
    if (editable && end != model::kWindowCancelled) {
        markModified();
        map_->markForRefresh();
        Redraw(true);
    }
    // The layer name is placed between square brackets in the SQL. A name that itself holds a
    // bracket would break out of them, so its table is not opened.
    if (end == kTableEnd && object.layer.find_first_of("[]") == std::string::npos)
        OpenMapTableWindow(request.databasePath, object.layer, "SELECT * FROM [" + object.layer + "]",
                           object.id);
    return true;
}

// The view owns the dialog, and a new one replaces and destroys the former. With null,
// ShowObjectResult shows a message instead.
void CPeltaView::setResultDialog(std::unique_ptr<ObjectResultDialog> dialog) {
    resultDialog_ = std::move(dialog);
}

// Shows the last calculation for the node or link at the point. Without a hit in the shown graph
// it turns to the composite node whose inside is displayed. True is returned in that composite
// case alone, and the objectResult tool passes the value on as the outcome of its press.
bool CPeltaView::ShowObjectResult(const dbaccess::MapPoint& point) {
    model::CSchemeModel* own = model();
    if (!own || !graph())
        return false;
    const std::string database = document().path().toStdString();
    auto show = [&](const std::string& caption, const std::string& table, int first, int second) {
        if (resultDialog_)
            resultDialog_->show(this, database, caption, table, first, second);
        else
            message(QStringLiteral("Окно результата расчета объекта ещё не входит в программу"));
    };
    auto disconnected = [&] {
        prompter().messageBox("Отсоединенный фрагмент", "", prompt::Buttons::Ok, prompt::Icon::Information,
                              prompt::Answer::Ok);
    };
    auto nodeResult = [&](model::ElementRecord& node) {
        setCurrentObject(&node, nullptr);
        // Both head rows must be missing for the node to count as disconnected. With rows 5 and -1
        // it is still shown, as US_OUT with 5 and -1. This test comes first, so a disconnected
        // consumer does not show its resultRow.
        if (node.headRowSupply == -1 && node.headRowReturn == -1)
            disconnected();
        else if ((node.nodeClass == 1 || node.nodeClass == 2) && node.resultRow >= 0)
            show("Потребитель", "PT_OUT", node.resultRow, -1);
        else if (node.nodeClass == 4 && node.resultRow >= 0)
            show("Насосная станция", "NST_OUT", node.resultRow, -1);
        else
            show("Узел", "US_OUT", node.headRowSupply, node.headRowReturn);
        // The node is current only while its result is on screen; the selection is cleared when
        // the dialog or message returns.
        setCurrentObject(nullptr, nullptr);
    };
    const view::ObjectHit hit = tools_->FindObjectAt(point);
    if (hit.graph == graph() && hit.node) {
        nodeResult(*hit.node);
        return false;
    }
    if (hit.graph == graph() && hit.link) {
        model::SectionLink& link = *hit.link.link;
        setCurrentObject(nullptr, &link);
        const model::ElementTableEntry* entry = model::elementTableEntry(link.elementIndex);
        // As with nodes, one result row is enough to be connected. A link whose element has no
        // result table shows nothing.
        if (link.resultRowSupply == -1 && link.resultRowReturn == -1)
            disconnected();
        else if (entry && !entry->resultTable.empty())
            show(std::string(entry->longLabel), std::string(entry->resultTable), link.resultRowSupply,
                 link.resultRowReturn);
        setCurrentObject(nullptr, nullptr);
        return false;
    }
    if (shownComposite_ && own->wholeGraph())
        if (model::ElementRecord* composite = own->wholeGraph()->FindNode(shownComposite_->key)) {
            nodeResult(*composite);
            return true;
        }
    return false;
}

// Opens the table of the scheme object at the point, placed on its row, or else that of an own
// geobase object. Objects of schemes drawn behind are left out, because the query uses this
// model's subnet.
void CPeltaView::OpenObjectTableAt(const dbaccess::MapPoint& point) {
    model::CSchemeModel* own = model();
    if (!own || !graph())
        return;
    const view::ObjectHit hit = tools_->FindObjectAt(point);
    if (hit.any() && hit.graph != graph())
        return;
    std::string table;
    int row = -1;
    if (hit.node) {
        if (const model::NodeTableEntry* entry = model::nodeTableEntry(hit.node->nodeClass))
            table = entry->table;
        row = hit.node->supplyRow >= 0 ? hit.node->supplyRow : hit.node->returnRow;
    } else if (hit.link) {
        if (const model::ElementTableEntry* entry = model::elementTableEntry(hit.link.link->elementIndex))
            table = entry->table;
        row = hit.link.link->supplyRow >= 0 ? hit.link.link->supplyRow : hit.link.link->returnRow;
    }
    if (!table.empty()) {
        OpenTableWindow(table, inlineSql(model::selectBySubnet(table, own->currentSubnet)), row, 0, 0, false,
                        false);
        return;
    }
    // With the network itself shown, the own geobase's object: its layer's table.
    SchemeMapEditor* editor = menuState_ ? menuState_->editor : nullptr;
    // A hit object whose class has no table stops here, so the geobase beneath it is not opened in
    // its stead.
    if (hit.any() || shownComposite_ || !editor)
        return;
    const double reach = view::kHitPixels * scale() * transform().resolutionFactor();
    const std::optional<MapObjectRef> object = editor->ownObjectAt(point.x, point.y, reach, maplayerkind::area);
    if (!object || object->layer.find_first_of("[]") != std::string::npos)
        return;
    std::string database = editor->databasePathOf(*object);
    if (database.empty())
        database = document().path().toStdString();
    OpenMapTableWindow(database, object->layer, "SELECT * FROM [" + object->layer + "]", object->id);
}

// Translates the selection on the scheme into row numbers of the given table. An empty list means
// that the table has a known shape but no row is selected; nullopt means that no database is open
// or none of the shapes fits.
std::optional<std::vector<std::int32_t>> CPeltaView::SelectedRowKeys(const std::string& table) {
    model::CSchemeModel* own = model();
    model::CNetworkGraph* shown = graph();
    if (!own || !shown || !own->schemeDb)
        return std::nullopt;
    dao::Database* database = own->schemeDb->GetDatabase();
    if (!database)
        return std::nullopt;
    // The first selection that opens tells the table's shape.
    static const char* const kSelections[] = {
        "Select [nomer], [kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2]  from ",
        "Select [nomer], [kod], [uzel], [pr]  from ",
        "Select [nomer], [kod], [uzel]  from ",
    };
    // Nothing selected: no row to look for, only whether the table has the key columns.
    const bool anySelected = shown->AnySelected() || shown->AnyLinkSelected();
    // The shapes are tried from the most to the least specific. A table with [pr] would also
    // satisfy the last query, which would lose the kind part of the node key. The key list is made
    // anew for each shape, so a failed attempt leaves nothing behind.
    for (std::size_t variant = 0; variant < std::size(kSelections); ++variant) {
        std::vector<std::int32_t> keys;
        try {
            dao::Recordset rs(*database);
            dao::SqlText select(kSelections[variant]);
            select.table(table);
            // The false condition returns no rows, yet the query still fails when a column is
            // missing, so the shape test works without reading the table.
            if (!anySelected)
                select.sql(" WHERE 1 = 0");
            rs.open(select, dao::RecordsetType::Snapshot, dao::ReadOnly);
            auto text = [&](int column) {
                return rs.value(column).isNullish() ? std::string() : rs.value(column).toText();
            };
            // Builds a node key from the given columns of the current row; a pr of -1 means that
            // the shape has no kind column and leaves the kind empty.
            auto nodeOf = [&](int kod, int uzel, int pr) -> model::ElementRecord* {
                const std::string kind = pr >= 0 ? text(pr) : std::string();
                return shown->FindNode(model::makeNodeKey(text(kod), text(uzel), kind));
            };
            for (; !rs.isEOF(); rs.moveNext()) {
                bool mark = false;
                if (variant == 0) {
                    model::ElementRecord* a = nodeOf(1, 2, 3);
                    model::ElementRecord* b = nodeOf(4, 5, 6);
                    // A link row is recognised by its two end nodes. With parallel links between
                    // the same nodes, one selected link is enough to mark the rows of that pair.
                    if (a && b)
                        for (model::LinkRef ref = a->links; ref; ref = ref.next())
                            if (ref.other() == b && ref.link->selected)
                                mark = true;
                } else {
                    model::ElementRecord* node = nodeOf(1, 2, variant == 1 ? 3 : -1);
                    // A node not found with its kind is tried once more with an empty kind before
                    // the row is given up.
                    if (!node)
                        node = nodeOf(1, 2, -1);
                    mark = node && node->selected;
                }
                if (mark)
                    keys.push_back(static_cast<std::int32_t>(rs.value(0).toLong()));
            }
        } catch (const dao::DaoException&) {
            // A missing column shows up as an exception, which here means the wrong shape and
            // moves on to the next query.
            continue;
        }
        return keys;
    }
    return std::nullopt;
}

} // namespace pelta::app

namespace pelta::app {

namespace {

// A tool that hands the clicked point to the view.
class PointTool : public view::Tool {
public:
    explicit PointTool(std::function<bool(const dbaccess::MapPoint&)> action) : action_(std::move(action)) {}
    bool press(view::SchemeTools&, const dbaccess::MapPoint& clicked) override { return action_(clicked); }

private:
    std::function<bool(const dbaccess::MapPoint&)> action_;
};

} // namespace

// Binds the view's actions to tool ids. The handlers capture this view, so it must outlive the
// tools. Each handler's result becomes the result of the tool's press.
void CPeltaView::registerObjectTools() {
    namespace tool = view::tool;
    auto add = [this](int id, std::function<bool(const dbaccess::MapPoint&)> action) {
        tools_->registerTool(id, std::make_unique<PointTool>(std::move(action)));
    };
    // A click of the properties tool waits for the double-click time, so a
    // double click (which opens the window itself) cancels it.
    auto* delayed = new QTimer(this);
    delayed->setObjectName(QStringLiteral("propertiesClick"));
    delayed->setSingleShot(true);
    // The timer's slot and the click handler share this point, so it is held by a shared pointer
    // that lives as long as either lambda.
    auto pending = std::make_shared<dbaccess::MapPoint>();
    connect(delayed, &QTimer::timeout, this, [this, pending] { ShowObjectProperties(*pending); });
    add(tool::objectProperties, [delayed, pending](const dbaccess::MapPoint& at) {
        *pending = at;
        delayed->setProperty("x", at.x); // a right click takes the pending point
        delayed->setProperty("y", at.y);
        // Starting a running timer restarts it, so a further click replaces the point and begins
        // the wait again.
        delayed->start(QApplication::doubleClickInterval());
        return true;
    });
    add(tool::pasteAct, [this](const dbaccess::MapPoint& at) {
        // Taking the source also clears it, so one chosen source is pasted once and later clicks
        // do nothing until another is chosen.
        if (const std::optional<std::int32_t> source = std::exchange(menuState().actToCopy, std::nullopt))
            PasteActCopy(*source, at);
        return false;
    });
    // Points and symbols at a click; lines and areas drawn with clicks up to a double click.
    tools_->registerTool(
        tool::mapObject,
        std::make_unique<ShapeEntryTool>([this](view::SchemeTools& tools) -> std::optional<ShapeEntryTarget> {
            const int kind = pickLayerKind();
            // Layers of other kinds need a single point, which is stored at once; nullopt then
            // tells the tool that there is no shape to draw.
            if (kind != gismap::KindLine && kind != gismap::KindArea && kind != gismap::KindLine2) {
                PickIntoLayer(tools.snapped(), tools.hitInShown() ? tools.hit().link : model::LinkRef{});
                return std::nullopt;
            }
            // The right is checked before drawing starts, so the user does not enter a whole shape
            // that could not be stored.
            if (!HasTableRight(pickLayer_)) {
                tell("Нет права изменять таблицу " + pickLayer_);
                return std::nullopt;
            }
            // The layer name is captured by value, so the finished shape goes to the layer it was
            // begun for even if pickLayer_ changes during drawing.
            return ShapeEntryTarget{
                pickLayer_, kind,
                [this, layer = pickLayer_](view::SchemeTools&, const dbaccess::MapShape& shape) {
                    return AddToMapLayer(layer, shape);
                }};
        }));
    add(tool::objectResult, [this](const dbaccess::MapPoint& at) { return ShowObjectResult(at); });
    add(tool::copyBuilding, [this](const dbaccess::MapPoint& at) { return CopyBuildingFromGeobase(at); });
    add(tool::geobaseInfo, [this](const dbaccess::MapPoint& at) { return OpenGeobaseCard(at); });
    add(tool::objectTable, [this](const dbaccess::MapPoint& at) {
        OpenObjectTableAt(at);
        return false;
    });
    add(tool::toggleState, [this](const dbaccess::MapPoint&) {
        // Uses the hit already held by the tools and not a new search at the clicked point;
        // objects outside the shown scheme are left unchanged.
        const view::ObjectHit& hit = tools_->hit();
        if (!CanEdit() || !tools_->hitInShown())
            return false;
        if (hit.node)
            ToggleObjectState(hit.node);
        else if (hit.link)
            ToggleLinkState(hit.link.link);
        return false;
    });
    add(tool::toggleLabel, [this](const dbaccess::MapPoint&) {
        const view::ObjectHit& hit = tools_->hit();
        if (!CanEdit() || !tools_->hitInShown())
            return false;
        ToggleObjectLabel(hit.node, hit.node ? nullptr : hit.link.link);
        return false;
    });
}

// Searches again at commandPoint_ for each command, so no pointer is kept from the opening of the
// menu to the choice. Null means no node there or one of another scheme, and the called methods
// receive that null.
model::ElementRecord* CPeltaView::commandNode() {
    const view::ObjectHit hit = tools_->FindObjectAt(commandPoint_);
    return hit.graph == graph() ? hit.node : nullptr;
}

// A node at the point hides the link, so for one point at most one of commandNode and commandLink
// is non-null.
model::SectionLink* CPeltaView::commandLink() {
    const view::ObjectHit hit = tools_->FindObjectAt(commandPoint_);
    return hit.graph == graph() && !hit.node ? hit.link.link : nullptr;
}

// Carries out a menu command on the object at commandPoint_. True says that the id belongs here,
// even if the command found no object or was refused; false leaves the id to the caller.
bool CPeltaView::runObjectCommand(int commandId) {
    if (isGisCommand(commandId)) {
        runGisCommand(commandId);
        return true;
    }
    switch (commandId) {
    case viewcommand::propertiesAtPoint:
        ShowObjectProperties(commandPoint_);
        return true;
    case viewcommand::resultAtPoint:
        ShowObjectResult(commandPoint_);
        return true;
    case viewcommand::nodeState:
        ToggleObjectState(commandNode());
        return true;
    case viewcommand::linkState:
        ToggleLinkState(commandLink());
        return true;
    case viewcommand::labelOfObject:
        ToggleObjectLabel(commandNode(), commandLink());
        return true;
    case viewcommand::showHiddenNames:
    case viewcommand::hideHiddenNames:
        // Both ids share one call, and the comparison supplies the flag: true shows the labels,
        // false hides them.
        SetAllLabels(commandId == viewcommand::showHiddenNames);
        return true;
    case viewcommand::givenHeadRow:
    case viewcommand::makeupRow:
    case viewcommand::measuredObjectRow:
    case viewcommand::meterRow:
        OpenSpecialRow(commandId, commandNode());
        return true;
    case viewcommand::deleteMeterRow:
        DeleteMeterRow(commandNode());
        return true;
    case viewcommand::innerScheme:
        OpenOrCreateInnerScheme(commandNode());
        return true;
    case viewcommand::deleteInnerScheme:
        DeleteInnerScheme(commandNode());
        return true;
    case viewcommand::opcTags:
        EditOpcTags(commandNode(), commandLink());
        return true;
    case viewcommand::createMixingSchemes:
        CreateMixingNodeSchemes();
        return true;
    case viewcommand::deleteMixingSchemes:
        DeleteMixingNodeSchemes();
        return true;
    case viewcommand::rebuildInnerScheme:
        RebuildShownInnerScheme();
        return true;
    case menucommand::moveIntoInnerScheme:
        MoveIntoInnerScheme();
        return true;
    default:
        return false;
    }
}

} // namespace pelta::app
