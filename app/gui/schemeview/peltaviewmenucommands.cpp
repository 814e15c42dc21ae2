// The scheme view's context menu: the hit test of the right click, the menu
// shown at the pointer, the object commands it posts and the geobase objects
// it edits through the map editor.

#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "app/gui/schemeview/schemedocument.h"
#include "dbaccess/dbfile.h"
#include "dbaccess/shapegeometry.h"
#include "gis/map/digitalmap.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/schemewrite.h"
#include "model/sectionlink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "view/tools/toolids.h"

namespace pelta::app {

namespace mc = menucommand;

namespace {

// The search radius for a link near a sign; AlignValves leaves a sign without a link in this reach
// as it is.
constexpr double kAlignRadius = 50.0;
// Signs entered by a click and signs turned by AlignValves get the same length through this
// constant.
constexpr double kAlignedLength = 500.0;
// The limit on the neighbours gathered for the registry menu.
constexpr std::size_t kMaxNeighbours = 20;

// A missing node gives an empty text, so a question about a link can be put together even when one
// end is absent.
std::string endText(const model::ElementRecord* node) {
    return node ? node->key.uzel + " " + model::pipeText(node->key.kind) : std::string();
}

} // namespace

// The state is made on first use. The const methods cannot come this way; they read menuState_
// directly and have to cope with null.
ContextMenuState& CPeltaView::menuState() {
    if (!menuState_)
        menuState_ = std::make_shared<ContextMenuState>();
    return *menuState_;
}

// The view does not own the editor passed here, so the caller keeps it alive while it is set. The
// remembered highlight is read back now because its outline can only be fetched through an editor.
void CPeltaView::setMapEditor(SchemeMapEditor* editor) {
    menuState().editor = editor;
    RestoreHighlight();
}

// The state receives the new pointer before the old owned editor is destroyed by the assignment.
// In the reverse order the state would for a while point to a destroyed editor.
void CPeltaView::setMapEditor(std::unique_ptr<SchemeMapEditor> editor) {
    setMapEditor(editor.get());
    ownedMapEditor_ = std::move(editor);
}

// The hit test ----------------------------------------------------------------------

ContextMenu CPeltaView::contextMenuAt(dbaccess::MapPoint at) {
    // Finds what lies under the pointer, makes it the current object and gathers the facts that
    // decide the menu. The old current object is dropped first, so commands started from the menu
    // cannot act on an earlier choice.
    ContextMenuState& state = menuState();
    ClearCurrentNode();
    ClearCurrentLink();
    // A pending delayed click of the properties tool gives its point.
    if (auto* delayed = findChild<QTimer*>(QStringLiteral("propertiesClick"));
        delayed && delayed->isActive()) {
        // The timer is stopped so that the delayed click does not fire as well. The point it
        // stored replaces the point of the right click.
        delayed->stop();
        at = {delayed->property("x").toDouble(), delayed->property("y").toDouble(), 0.0};
    }
    // The commands later receive only an id, so the place of the click is kept here for them.
    commandPoint_ = at;
    // Turns the reach in pixels into map units for the search among map objects. A reach of 4
    // pixels at scale 2 with a factor of 1.5 would come to 12.
    const double geobase = view::kHitPixels * scale() * transform().resolutionFactor();
    ContextMenuFacts facts;
    facts.menuMode = menuMode();
    facts.canEdit = CanEdit();
    const view::ObjectHit hit = tools_->FindObjectAt(at);
    model::ElementRecord* node = nullptr;
    model::LinkRef link;
    // Only a hit in the view's own graph becomes a target for the commands. A hit in an additional
    // scheme leaves node and link empty and merely supplies the title under which that scheme can
    // be made active.
    if (hit.graph == graph()) {
        node = hit.node;
        link = hit.link;
    } else if (hit.any()) {
        facts.additionalHit = true;
        const model::ElementRecord* end = hit.node ? hit.node : hit.link.node();
        for (const auto& scheme : additional_)
            if (scheme->model && scheme->model->graph == hit.graph && scheme->cursor && end)
                facts.additionalTitle = QFileInfo(QString::fromStdString(scheme->path)).fileName();
    }
    state.additionalTitle = facts.additionalTitle;
    // Both are cleared ahead of the search, so that without an editor nothing is left over from
    // the previous menu.
    state.mapObject.reset();
    state.ownObject.reset();
    if (SchemeMapEditor* editor = state.editor) {
        // Objects of the scheme itself are sought in any case, those of the geobase only while the
        // geobase is switched on.
        state.ownObject = editor->ownObjectAt(at.x, at.y, geobase, maplayerkind::area);
        if (switches_.isGeobaza) {
            state.mapObject = editor->objectAt(at.x, at.y, geobase, 2);
            // A point sign usually lies on a line, so it takes precedence over the link found
            // there. Objects of other kinds leave the link in place, and a node found is not
            // affected.
            if (state.mapObject && (state.mapObject->layerKind == maplayerkind::orientedPoint ||
                                    state.mapObject->layerKind == maplayerkind::point))
                link = {};
            // The layer reaches the menu only when the user has the right to its table.
            if (state.mapObject)
                if (std::optional<MapLayerInfo> layer = editor->currentLayer();
                    layer && HasTableRight(layer->name))
                    facts.mapLayer = layer;
        }
    }
    // A node takes precedence over a link. The whole reference is kept, because it also says from
    // which end the link was met, which currentLink_ does not hold.
    state.link = node ? model::LinkRef{} : link;
    if (node)
        SetCurrentNode(node);
    else if (link)
        SetCurrentLink(link.link);
    facts.node = node;
    facts.link = node ? nullptr : link.link;
    facts.ownObject = state.ownObject;
    facts.mapObject = state.mapObject;
    facts.opcConnected = state.opcConnected || OpcConnected();
    facts.metersShown = switches_.isPribor != 0;
    facts.innerSchemeShown = shownComposite_.has_value();
    facts.detailed = model() && model()->IsDetailed(false);
    facts.highlightShown = !state.highlight.points.empty();
    facts.closedPolygon = closedPolygon() != nullptr;
    // One closed pipe is enough. A row of -1 means that the link lacks that pipe, and its state
    // mark is then not looked at.
    if (facts.link)
        facts.linkClosed = (link.link->supplyRow != -1 && link.link->supplyData.stateMark) ||
                           (link.link->returnRow != -1 && link.link->returnData.stateMark);
    // The neighbours and the registry facts are collected only in the registry's menu mode.
    if (node && facts.menuMode == kMenuModeRegistry) {
        facts.neighbours = neighbourNodes(*node, kMaxNeighbours);
        registryMenuFacts(*node, facts);
    }
    if (facts.link && facts.menuMode == kMenuModeRegistry)
        facts.pipelineExists = pipelineJoinsChambers(*link.link);
    ContextMenu menu;
    // The kind is settled first because the list of items depends on it. Each real item is then
    // asked for its state, and the reason for a refusal is stored in the item for the tooltip.
    menu.kind = contextMenuKind(facts);
    menu.items = contextMenuItems(facts, menu.kind);
    for (ContextMenuItem& item : menu.items)
        if (!item.separator())
            item.enabled = contextCommandEnabled(item.id, &item.reason);
    return menu;
}

// Answers for the commands known only to this menu, then passes the others to the registry's check
// or to commandEnabled. Being const, it reads the menu state without creating it, so a view that
// has had no menu yet is possible here.
bool CPeltaView::contextCommandEnabled(int id, QString* reason) const {
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = QString::fromUtf8(why);
        return false;
    };
    const ContextMenuState* state = menuState_.get();
    switch (id) {
    case mc::createNode:
        return (CanEdit() && !currentNode_) || refuse("узел уже выбран");
    case command::innerScheme:
        return (currentNode_ && !shownComposite_ && currentNode_->nodeClass != model::GeneralConsumer) ||
               refuse(
                   "у обобщенного потребителя нет внутренней схемы, а внутри схемы узла другую не открыть");
    case mc::moveIntoInnerScheme:
        return (CanEdit() && !shownComposite_ && closedPolygon()) ||
               refuse("нужны право изменять схему, схема сети и замкнутый многоугольник");
    case mc::remoteControl:
        return refuse("дистанционное управление ещё не входит в программу");
    case mc::registryDeletePipeline:
        return refuse("для этой команды нет обработчика");
    case command::mapObjectCard:
        return (state && state->editor && state->mapObject) || refuse("объект карты не найден");
    case mc::copyAct:
        return (state && state->editor && state->mapObject) || refuse("объект карты не найден");
    // These belong to the main window, so its own action decides; the menu and the window thus
    // agree on whether they can be used.
    case mc::systemProperties:
    case mc::findNode:
    case mc::protocol: {
        auto* frame = qobject_cast<MainFrame*>(window());
        QAction* action = frame ? frame->action(id) : nullptr;
        return (action && action->isEnabled()) || refuse("команда главного окна недоступна");
    }
    default:
        break;
    }
    if (isRegistryCommand(id))
        return registryCommandEnabled(id, reason);
    // A local text lets commandEnabled write its reason even when the caller passed null.
    QString why;
    if (!commandEnabled(id, &why)) {
        if (reason)
            *reason = why;
        return false;
    }
    return true;
}

// Builds the menu for the clicked place and shows it until the user closes it. Without a model or
// network, or during a gesture other than a closed polygon, the base class gets the event. An
// empty menu is not shown.
void CPeltaView::contextMenuEvent(QContextMenuEvent* event) {
    // A gesture under way keeps the right button, except over a closed
    // polygon, whose menu offers what to do with it.
    if ((interactionState() != view::ScrollState::Idle && !closedPolygon()) || !model() || !graph())
        return SchemeViewBase::contextMenuEvent(event);
    const view::WorldPoint at = transform().ClientToWorld(event->pos().x(), event->pos().y());
    const ContextMenu items = contextMenuAt({at.x, at.y, 0.0});
    if (items.items.empty())
        return;
    // The menu lives on the stack and exec() blocks until it closes, so the actions and their
    // connections end with this method.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("schemeContextMenu"));
    menu.setToolTipsVisible(true);
    for (const ContextMenuItem& item : items.items) {
        if (item.separator()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.text);
        // An item is checkable only while it is checked, so an unchecked one shows no empty box.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
        action->setData(item.id);
        if (!item.enabled) {
            action->setToolTip(item.reason);
            action->setStatusTip(item.reason);
        }
        // Both handlers capture by value and so do not depend on the list of items or the loop
        // variable.
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { runContextCommand(id); });
        connect(action, &QAction::hovered, this, [this, item] {
            if (!item.enabled)
                emit statusPaneText(0, item.reason);
        });
    }
    // Sent before exec(), which blocks, so a listener receives the complete menu before it opens.
    emit contextMenuShown(&menu);
    menu.exec(event->globalPos());
}

// The commands -----------------------------------------------------------------------

bool CPeltaView::runContextCommand(int id) {
    // The state is checked again, so a command can also be started without a menu and still be
    // refused with its reason. After the commands of this switch come the tools, then the object
    // commands, and runCommand takes what is left.
    QString reason;
    if (!contextCommandEnabled(id, &reason)) {
        if (!reason.isEmpty())
            message(reason);
        return false;
    }
    model::CSchemeModel* own = model();
    ContextMenuState& state = menuState();
    switch (id) {
    case mc::deleteAtPoint:
        // The object of the scheme's own map layer is deleted only when neither a node nor a link
        // is current; otherwise the network object goes first.
        if (state.ownObject && !currentNode_ && !currentLink_)
            return DeleteGeobaseObject(*state.ownObject);
        if (CanEdit() && tools_->DeleteObjectAt(commandPoint_)) {
            tools_->changed();
            ClearCurrentNode();
        }
        return true;
    case mc::fragment:
        tools_->SelectIsolatedFragment(commandPoint_);
        Redraw(true);
        return true;
    case mc::measuredParameters:
        if (currentNode_)
            showMeasuredObject(*currentNode_);
        return true;
    case mc::createNode:
        return CreateNodeAtPoint();
    case mc::moveObject:
        if (!CanEdit())
            return false;
        // A node is remembered by its key and moved with a tool of its own. For a link the tool is
        // set first and the move begun after that, so that it starts under the right tool.
        if (currentNode_) {
            tools_->firstNode = currentNode_->key;
            tools_->setCurrentTool(view::tool::moveNodeTo);
            SetCurrentNode(currentNode_);
        } else if (state.link) {
            tools_->setCurrentTool(view::tool::moveObject);
            tools_->BeginMoveLine(state.link);
        }
        emit commandStatesChanged();
        return true;
    case mc::changeType:
        if (!CanEdit() || !own)
            return false;
        // The current node goes first, the link only when there is no node. After a successful
        // change the current object is dropped and the layer drawn anew; a failed one leaves
        // everything as it was.
        if (currentNode_ ? own->ChangeNodeType(currentNode_)
                         : (state.link && own->ChangeLineType(state.link))) {
            ClearCurrentNode();
            ClearCurrentLink();
            markModified();
            invalidateNetworkLayer();
            Redraw(true);
        }
        return true;
    case mc::mergeLine:
    case mc::mergeSupplyReturn:
        return MergeSupplyAndReturn(state.link);
    case mc::setLength:
        return SetLinkLength(state.link);
    case mc::throttling:
        return ShowThrottlingResult(currentNode_);
    case mc::opcTags:
        // At most one of the two arguments is filled, and the node takes precedence.
        EditOpcTags(currentNode_, currentNode_ ? nullptr : currentLink_);
        return true;
    case mc::turnOwnObject:
        if (state.ownObject && CanEdit())
            TurnMapObject(*state.ownObject);
        return true;
    // An object of the geobase needs the right to its table, while one of the scheme's own needs
    // the right to edit the scheme.
    case mc::turnMapObject:
        if (state.mapObject && HasTableRight(state.mapObject->layer))
            TurnMapObject(*state.mapObject);
        return true;
    case mc::deleteMapObject:
        if (state.mapObject && state.mapObject->id != 0)
            DeleteGeobaseObject(*state.mapObject);
        return true;
    case mc::mapLabelSwitch:
        return SwitchMapLabels();
    case command::mapObjectCard:
        return state.mapObject && ShowMapObjectCard(state.mapObject->layer, state.mapObject->id);
    case mc::moveMapObject:
        return state.mapObject && BeginMoveGeobaseObject(*state.mapObject);
    case mc::moveMapLabel:
        return state.mapObject && BeginEditGeobaseShape(*state.mapObject);
    case mc::technicalCondition:
        return state.mapObject && CopyToTechnicalCondition(*state.mapObject, "TEH_USL_Техническое_условие");
    case mc::highlightObject:
        return state.mapObject && HighlightMapObject(*state.mapObject);
    case mc::dropHighlight:
        DropHighlight();
        return true;
    case mc::copyAct:
        tools_->setMouseState(view::MouseState::Idle);
        // The map object can be used without a test, because contextCommandEnabled has already
        // refused the command when there is none. Its id is stored before the paste tool starts.
        state.actToCopy = state.mapObject->id;
        tools_->OnToolCommand(view::tool::pasteAct);
        emit commandStatesChanged();
        return true;
    case mc::snapToMap:
        return SnapToMap();
    case mc::alignValves:
        // OnAlignValves gives -1 when it was refused or declined and 0 when no sign was turned, so
        // 0 still counts as a run.
        return OnAlignValves() >= 0;
    case mc::makeActive:
        // The title comes from the last menu. It is empty when the click did not hit an additional
        // scheme.
        if (state.additionalTitle.isEmpty())
            return false;
        SetActiveScheme(state.additionalTitle);
        return true;
    case mc::systemProperties:
    case mc::findNode:
    case mc::protocol:
        if (auto* frame = qobject_cast<MainFrame*>(window()))
            if (QAction* action = frame->action(id))
                action->trigger();
        return true;
    default:
        break;
    }
    // These go straight to runCommand and are not offered to runObjectCommand first.
    if (isToolCommand(id) || id == mc::innerSchemeTool || id == mc::moveIntoInnerScheme) {
        runCommand(id);
        return true;
    }
    if (runObjectCommand(id))
        return true;
    runCommand(id);
    return true;
}

// Inserts a node into the link the menu was opened on, or places a free node when there was none.
// Only the insertion asks the user first.
bool CPeltaView::CreateNodeAtPoint() {
    model::CSchemeModel* own = model();
    if (!CanEdit() || !own)
        return false;
    const model::LinkRef link = menuState().link;
    // The link of the menu has to be the current one still. If the choice has moved on since, the
    // node is placed freely instead of splitting a link the user no longer sees marked.
    if (link && currentLink_ == link.link) {
        const model::ElementTableEntry* entry = model::elementTableEntry(link.link->elementIndex);
        const std::string kind = entry ? std::string(entry->shortLabel) : std::string();
        const std::string question = "Вставить узел в " + kind + " " +
                                     (link.node() ? link.node()->key.uzel : "") + " - " +
                                     (link.other() ? link.other()->key.uzel : "");
        if (!tools_->ask(question))
            return false;
        // The insertion breaks up the link, so the pointer to the current link is given up before
        // it.
        ClearCurrentLink();
        if (!own->InsertNodeIntoLink(commandPoint_, link))
            return false;
    } else if (!own->PlaceNode(commandPoint_)) {
        return false;
    }
    // The stored reference may name a link that has just been split, so no later command may use
    // it.
    menuState().link = {};
    markModified();
    invalidateNetworkLayer();
    Redraw(true);
    return true;
}

// Needs a link with two separate pipes. Rows 7 and 8 can be joined, rows 7 and 7 already are one
// pipe, and a negative row means that one of them is missing.
bool CPeltaView::MergeSupplyAndReturn(model::LinkRef link) {
    model::CSchemeModel* own = model();
    if (!CanEdit() || !own || !link || link.link->supplyRow < 0 || link.link->returnRow < 0 ||
        link.link->supplyRow == link.link->returnRow)
        return false;
    const std::string question =
        "Объединить подачу и обратку на участке " + endText(link.node()) + " - " + endText(link.other());
    if (!tools_->ask(question))
        return false;
    if (!own->MakeLinkCommon(link.link))
        return false;
    markModified();
    invalidateNetworkLayer();
    Redraw(true);
    return true;
}

// Works only on the network itself, not in an inner scheme, and only when the model is detailed.
// The model works out the length; this method checks the conditions, asks and marks the document.
bool CPeltaView::SetLinkLength(model::LinkRef link) {
    model::CSchemeModel* own = model();
    if (!CanEdit() || !own || !link || shownComposite_ || !own->IsDetailed(false))
        return false;
    const std::string question =
        "Изменить длину участка " + endText(link.node()) + " - " + endText(link.other());
    if (!tools_->ask(question))
        return false;
    if (!own->SetLengthFromCoords(link, geographicWorld_))
        return false;
    markModified();
    return true;
}

// Finds the node's row in DR_OUT and opens the result window on it. The node is marked as current
// only while this goes on.
bool CPeltaView::ShowThrottlingResult(model::ElementRecord* node) {
    model::CSchemeModel* own = model();
    if (!node || !own)
        return false;
    SetCurrentNode(node);
    // A local guard clears the mark on every way out from here on, so a new return needs no
    // clean-up of its own.
    struct Unmark {
        CPeltaView* view;
        ~Unmark() { view->ClearCurrentNode(); }
    } unmark{this};
    // Only a real consumer with a result row goes on; a negative row means that it has none.
    if (node->nodeClass != model::RealConsumer || node->resultRow < 0) {
        tools_->tell("Отсоединенный фрагмент");
        return false;
    }
    dao::Database* database = own->schemeDb ? own->schemeDb->GetDatabase() : nullptr;
    if (!database)
        return false;
    std::optional<int> key;
    try {
        dao::Recordset rows(*database);
        rows.open("SELECT * FROM [DR_OUT] WHERE ([kod]=? AND [uzel]=?)",
                  dao::Params{node->key.kod, node->key.uzel}, dao::RecordsetType::Snapshot);
        if (!rows.isEOF()) {
            rows.moveFirst();
            // The first column of the first row serves as the key for the result window; further
            // rows are not read.
            key = rows.value(0).toLong();
        }
    } catch (const dao::DaoException& error) {
        // A scheme without DR_OUT shows nothing.
        message(QString::fromStdString(error.what()));
        return false;
    }
    // The table could be read but has no row for this node. A failed query has already been
    // reported above.
    if (!key) {
        tools_->tell(
            "Расчет дроссельных органов для данного потребителя не производился. Смотрите протокол.");
        return false;
    }
    if (resultDialog_)
        resultDialog_->show(this, document().path().toStdString(), "Дроссельные органы", "DR_OUT", *key, -1);
    else
        message(QStringLiteral("Окно результатов ещё не входит в программу"));
    return true;
}

// Geobase objects -------------------------------------------------------------------

bool CPeltaView::TurnMapObject(const MapObjectRef& object) {
    // Reads the shape, turns it and writes it back under the same id. A missing shape or a failed
    // turn leaves the object unchanged.
    SchemeMapEditor* editor = menuState().editor;
    if (!editor || object.id < 0)
        return false;
    const std::optional<dbaccess::MapShape> shape = editor->readShape(object);
    // A sign of the scheme's own layer can be turned only if it consists of exactly two points.
    if (!shape || (object.own && shape->points.size() != 2))
        return false;
    const std::optional<dbaccess::MapShape> turned = turnedSymbol(*shape);
    if (!turned || !editor->writeShapes(object.layer, object.own, {{object.id, *turned}}))
        return false;
    // Only an own object is part of the scheme, so turning one of the geobase does not mark the
    // document.
    if (object.own)
        markModified();
    map_->markForRefresh();
    Redraw(true);
    return true;
}

// The right is checked before the question, so nobody is asked to confirm a deletion that would
// then be refused. Own objects need the right to edit, others the right to their table.
bool CPeltaView::DeleteGeobaseObject(const MapObjectRef& object) {
    SchemeMapEditor* editor = menuState().editor;
    if (!editor || object.id < 0 || (object.own ? !CanEdit() : !HasTableRight(object.layer)))
        return false;
    if (!tools_->ask("Удалить " + object.layer + "?", "Подтвердить удаление"))
        return false;
    if (!editor->deleteObject(object))
        return false;
    markModified();
    map_->markForRefresh();
    Redraw(true);
    return true;
}

bool CPeltaView::ShowMapObjectCard(const std::string& layer, std::int32_t id) {
    auto* frame = qobject_cast<MainFrame*>(window());
    if (!frame || id < 0)
        return false;
    // Editing follows the right on the layer's table.
    if (!frame->showMapRecordCard(this, layer, id, HasTableRight(layer)))
        return false;
    // The card may have changed the record.
    map_->markForRefresh();
    Redraw(true);
    return true;
}

// Starts a gesture that finishMapShape completes: the object's points go to the tools as if the
// user had just entered them, and movedObject remembers whose they are. Nothing is written until
// then.
bool CPeltaView::BeginMoveGeobaseObject(const MapObjectRef& object) {
    ContextMenuState& state = menuState();
    if (!state.editor || object.id < 0 || !HasTableRight(object.layer))
        return false;
    const std::optional<dbaccess::MapShape> shape = state.editor->readShape(object);
    if (!shape || shape->points.empty())
        return false;
    state.movedObject = object;
    // The old entry is cancelled before the new points go in; afterwards it would take them away
    // again.
    tools_->cancelEntry();
    tools_->setCurrentTool(view::tool::moveMapObject);
    tools_->state().enteredPoints = shape->points;
    tools_->state().vertex = -1;
    // The kind of the layer decides when it is known. A kind of 0 means it is not, and the kind
    // read with the shape is used.
    tools_->state().editedKind = object.layerKind != 0 ? object.layerKind : shape->kind;
    tools_->setMouseState(view::MouseState::ShapeEditing);
    overlayChanged();
    emit commandStatesChanged();
    return true;
}

// Puts the label's box on screen as two corners the user can drag. The size of the text is
// measured in its font, converted to map units and stored with the anchor, from which
// finishMapShape works out the new label.
bool CPeltaView::BeginEditGeobaseShape(const MapObjectRef& object) {
    ContextMenuState& state = menuState();
    if (!state.editor || object.id <= 0 || !HasTableRight(object.layer))
        return false;
    const std::optional<dbaccess::MapShape> shape = state.editor->readShape(object);
    std::optional<MapObjectLabel> label = state.editor->objectLabel(object);
    const std::optional<MapLayerInfo> layer = state.editor->layer(object.layer);
    if (!shape || shape->points.empty() || !label || !layer)
        return false;
    // Written this way round, the test also replaces a size that is not a number.
    if (!(label->size > 0))
        label->size = 1.0;
    // The box of the text in the layer's font, its height scaled by the label's size.
    QFont font(QString::fromStdString(layer->fontFace.empty() ? std::string("Arial") : layer->fontFace));
    // The factor is a divisor below, so a value of 0 or less is replaced by 1.
    const double factor = transform().resolutionFactor() > 0 ? transform().resolutionFactor() : 1.0;
    // A height may be stored as negative, so its size alone counts, and 0 is replaced by 13. A
    // height of -16 with label size 1.5 and factor 2 gives 16 * 1.5 / 2 = 12 pixels.
    const double height = std::abs(layer->fontHeight != 0 ? layer->fontHeight : 13) * label->size / factor;
    // Qt accepts only pixel sizes above 0, hence the lower bound of 1 for very small labels.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(height))));
    const QFontMetricsF metrics(font);
    double w = 0, h = 0;
    // The added line break puts an empty piece at the end, which the loop leaves out. "A\nB" gives
    // the pieces A, B and an empty one, so two lines are counted; an empty label still counts as
    // one line and keeps a height.
    const QStringList lines = QString::fromStdString(label->text + "\n").split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        w = std::max(w, metrics.horizontalAdvance(lines[i]));
        h += metrics.height();
    }
    // Width and height are in pixels up to here and in map units from here on. The anchor and the
    // corners below need map units, so this has to come first.
    w *= scale();
    h *= scale();
    const dbaccess::MapPoint anchor = labelAnchor(*shape, layer->kind, h);
    const auto [c1, c2] =
        labelBoxCorners({anchor.x + label->dx, anchor.y + label->dy, 0.0}, w, h, label->angle);
    // finishMapShape works out the new offset, size and angle from these values, so they must
    // describe the box exactly as it is put on screen here.
    state.movedObject = object;
    state.labelAnchor = anchor;
    state.labelSize = label->size;
    state.labelWidth = w;
    state.labelHeight = h;
    tools_->cancelEntry();
    tools_->setCurrentTool(view::tool::moveMapLabel);
    tools_->state().enteredPoints = {c1, c2};
    tools_->state().vertex = -1;
    tools_->setMouseState(view::MouseState::ShapeEditing);
    overlayChanged();
    emit commandStatesChanged();
    return true;
}

// Writes the result of a gesture begun by one of the two methods above. It returns false when
// nothing was pending, the right or the layer is missing, or the points do not fit the tool.
bool CPeltaView::finishMapShape(int toolId, const std::vector<dbaccess::MapPoint>& points) {
    ContextMenuState& state = menuState();
    const std::optional<MapObjectRef> object = state.movedObject;
    // Cleared before any check, so a gesture can be finished only once and a failed one leaves
    // nothing behind for the next.
    state.movedObject.reset();
    if (!state.editor || !object || !HasTableRight(object->layer) || !state.editor->layer(object->layer))
        return false;
    if (toolId == view::tool::moveMapObject) {
        // The shape is read again and only its points are replaced, so its other properties
        // survive the move.
        std::optional<dbaccess::MapShape> shape = state.editor->readShape(*object);
        if (!shape || points.empty())
            return false;
        shape->points = points;
        if (!state.editor->writeShapes(object->layer, object->own, {{object->id, *shape}}))
            return false;
    } else if (toolId == view::tool::moveMapLabel) {
        // A label is described by the two corners that BeginEditGeobaseShape put in; any other
        // number cannot be turned back into a label.
        if (points.size() != 2)
            return false;
        const MapObjectLabel label = labelFromCorners(points[0], points[1], state.labelAnchor,
                                                      state.labelSize, state.labelWidth, state.labelHeight);
        if (!state.editor->setObjectLabel(*object, label))
            return false;
    } else {
        return false;
    }
    markModified();
    map_->markForRefresh();
    Redraw(true);
    return true;
}

// Sets the labels of the current layer to the opposite of what they are now. Without an editor or
// a current layer the result is false.
bool CPeltaView::SwitchMapLabels() {
    SchemeMapEditor* editor = menuState().editor;
    const std::optional<MapLayerInfo> layer = editor ? editor->currentLayer() : std::nullopt;
    return layer && SetGeobaseObjectValue(layer->name, 0, !layer->labelsShown);
}

bool CPeltaView::SetGeobaseObjectValue(const std::string& layer, std::int32_t id, bool value) {
    SchemeMapEditor* editor = menuState().editor;
    const std::optional<MapLayerInfo> found = editor && id >= 0 ? editor->layer(layer) : std::nullopt;
    if (!found || !HasTableRight(layer))
        return false;
    // Nothing is written when the layer already has the wanted state; the map is drawn anew all
    // the same.
    if (found->labelsShown != value && !editor->setLabelsShown(layer, value))
        return false;
    map_->markForRefresh();
    Redraw(true);
    return true;
}

bool CPeltaView::CopyToTechnicalCondition(const MapObjectRef& object, const std::string& target) {
    SchemeMapEditor* editor = menuState().editor;
    if (!editor || object.id < 0 || !HasTableRight(""))
        return false;
    const std::optional<dbaccess::MapShape> shape = editor->readShape(object);
    // A negative id from addObject means that the copy was not made. The source object is only
    // read.
    if (!shape || editor->addObject(target, *shape) < 0)
        return false;
    map_->markForRefresh();
    Redraw(true);
    return true;
}

// Keeps the outline for drawing and notes layer and id in the profile, in a section made from the
// scheme's path. RestoreHighlight finds them there later.
bool CPeltaView::HighlightMapObject(const MapObjectRef& object) {
    ContextMenuState& state = menuState();
    if (!state.editor || object.id < 0)
        return false;
    const std::optional<dbaccess::MapShape> shape = state.editor->readShape(object);
    if (!shape)
        return false;
    state.highlight = *shape;
    state.highlightLayer = object.layer;
    const std::string path = document().path().toStdString();
    // Without a profile or a path the highlight still works but is not remembered.
    if (environment_.profile && !path.empty()) {
        environment_.profile->writeString(databaseSection(path), "hide_tn", object.layer);
        environment_.profile->writeInt(databaseSection(path), "hide_num", object.id);
    }
    Redraw(true);
    return true;
}

// Removes the outline together with both profile entries; with the entries left in place the
// highlight would come back the next time an editor is set.
void CPeltaView::DropHighlight() {
    ContextMenuState& state = menuState();
    if (state.highlight.points.empty())
        return;
    state.highlight.points.clear();
    state.highlightLayer.clear();
    const std::string path = document().path().toStdString();
    if (environment_.profile && !path.empty()) {
        environment_.profile->removeEntry(databaseSection(path), "hide_tn");
        environment_.profile->removeEntry(databaseSection(path), "hide_num");
    }
    Redraw(true);
}

void CPeltaView::RestoreHighlight() {
    ContextMenuState& state = menuState();
    const std::string path = document().path().toStdString();
    if (!state.editor || !environment_.profile || path.empty())
        return;
    const std::string section = databaseSection(path);
    const std::string layer = environment_.profile->getString(section, "hide_tn", "");
    // Layer and number are only of use together, so one without the other is ignored.
    if (layer.empty() || !environment_.profile->contains(section, "hide_num"))
        return;
    const MapObjectRef object{layer, environment_.profile->getInt(section, "hide_num", -1), 0, false};
    if (object.id < 0)
        return;
    // If the object can no longer be read, the highlight stays as it was.
    if (std::optional<dbaccess::MapShape> shape = state.editor->readShape(object)) {
        state.highlight = *shape;
        state.highlightLayer = layer;
    }
}

const dbaccess::MapShape& CPeltaView::highlightedOutline() {
    return menuState().highlight;
}

// Adds a new act at the given point and copies the source's record into it. The object has to come
// first, because copyRecord needs its id as the target.
bool CPeltaView::PasteActCopy(std::int32_t source, const dbaccess::MapPoint& at) {
    SchemeMapEditor* editor = menuState().editor;
    // The tool changes back before any check, so a refused paste also ends the paste tool and one
    // copy is made per command.
    tools_->OnToolCommand(view::tool::objectProperties);
    if (!editor || !HasTableRight("АКТ") || !editor->layer("АКТ"))
        return false;
    dbaccess::MapShape shape;
    shape.points = {at};
    const std::int32_t added = editor->addObject("АКТ", shape);
    if (added < 0)
        return false;
    if (!editor->copyRecord("АКТ", source, added)) {
        // An empty act is no copy: it goes again.
        editor->deleteObject({"АКТ", added, maplayerkind::point, false});
        map_->markForRefresh();
        return false;
    }
    map_->markForRefresh();
    Redraw(true);
    return true;
}

// The counterpart of the pick by number: it sets pickValue_ to 0 so that only the layer applies.
// An empty name changes nothing and still gives true.
bool CPeltaView::SetPickTool(const std::string& layer) {
    if (layer.empty())
        return true;
    pickValue_ = 0;
    pickLayer_ = layer;
    tools_->setMouseState(view::MouseState::Idle);
    tools_->setCurrentTool(view::tool::mapObject);
    SetToolCursor(view::tool::mapObject);
    emit commandStatesChanged();
    return true;
}

// Makes an object of the picked layer from a click. A point layer needs only the place, an
// oriented one also a link to give the direction, and other kinds cannot be entered this way.
bool CPeltaView::PickIntoLayer(const dbaccess::MapPoint& at, model::LinkRef link) {
    SchemeMapEditor* editor = menuState().editor;
    const std::optional<MapLayerInfo> layer =
        editor && !pickLayer_.empty() ? editor->layer(pickLayer_) : std::nullopt;
    // A layer that was picked but is missing from the map is reported. With no layer picked the
    // method returns quietly.
    if (!layer) {
        if (!pickLayer_.empty())
            tell("В цифровой карте нет слоя " + pickLayer_);
        return false;
    }
    if (!HasTableRight(layer->name)) {
        tell("Нет права изменять таблицу " + layer->name);
        return false;
    }
    dbaccess::MapShape shape;
    if (layer->kind == maplayerkind::point) {
        shape.kind = dbaccess::MapShape::Point;
        shape.points = {at};
    } else if (layer->kind == maplayerkind::orientedPoint) {
        // Along the link clicked, from its first end towards its second.
        const model::SectionLink* line = link ? link.link : nullptr;
        // The direction needs both ends, so a link with an open end is refused like no link at
        // all.
        if (!line || !line->end[0] || !line->end[1]) {
            tell("Не выбран участок");
            return false;
        }
        // The whole course of the link: its first end, the drawn points in the order from that
        // end, then its second end. The drawn points alone do not include the ends.
        dbaccess::MapShape polyline;
        polyline.points.push_back(line->end[0]->position);
        for (const dbaccess::MapPoint& p : model::CNetworkGraph::linkShapeFrom({link.link, 0}).points)
            polyline.points.push_back(p);
        polyline.points.push_back(line->end[1]->position);
        const std::optional<dbaccess::MapShape> symbol =
            alignedSymbol(at, polyline, line->end[0]->position, line->end[1]->position, kAlignedLength);
        if (!symbol) {
            tell("Концы участка совпадают: направление знака не определено");
            return false;
        }
        shape = *symbol;
    } else {
        tell("Объекты слоя " + layer->name + " не вводятся мышью");
        return false;
    }
    return AddToMapLayer(layer->name, shape);
}

// Gives 0 when no layer is picked or the layer is not found.
int CPeltaView::pickLayerKind() const {
    SchemeMapEditor* editor = menuState_ ? menuState_->editor : nullptr;
    const std::optional<MapLayerInfo> layer =
        editor && !pickLayer_.empty() ? editor->layer(pickLayer_) : std::nullopt;
    return layer ? layer->kind : 0;
}

// Reports a missing right and a failed insertion to the user itself, so callers only pass the
// result on.
bool CPeltaView::AddToMapLayer(const std::string& layer, const dbaccess::MapShape& shape) {
    SchemeMapEditor* editor = menuState().editor;
    if (!editor || !HasTableRight(layer)) {
        tell("Нет права изменять таблицу " + layer);
        return false;
    }
    if (editor->addObject(layer, shape) < 0) {
        tell("Объект не добавлен в слой " + layer);
        return false;
    }
    map_->markForRefresh();
    Redraw(true);
    return true;
}

// The layer is looked up only when editor, map and classifier are all there. The reasons are
// tested in a fixed order and the first that applies is given; none means that the command is
// available.
bool CPeltaView::boundaryActEnabled(QString* reason) const {
    SchemeMapEditor* editor = menuState_ ? menuState_->editor : nullptr;
    const gismap::CDigitalMap* map = map_ ? map_->addressMap() : nullptr;
    const std::optional<MapLayerInfo> act =
        editor && map && map->classifier() ? editor->layer("АКТ") : std::nullopt;
    const char* why = nullptr;
    if (!map || !map->classifier())
        why = "цифровая карта не загружена";
    else if (shownComposite_)
        why = "акт ставится на схеме сети, а не во внутренней схеме узла";
    else if (!act)
        why = "в классификаторе карты нет слоя АКТ";
    else if (!act->visible)
        why = "слой АКТ скрыт";
    if (why && reason)
        *reason = QString::fromUtf8(why);
    return !why;
}

bool CPeltaView::BeginBoundaryAct() {
    if (!boundaryActEnabled(nullptr))
        return false;
    if (!HasTableRight("")) {
        tell("Нет права изменять геобазу");
        return false;
    }
    return SetPickTool(std::string("АКТ"));
}

// Turns the signs of the aligned layers along the nearest links and returns how many were written.
// Signs without a link in reach, and those for which no direction can be found, are left as they
// are.
int CPeltaView::AlignValves() {
    SchemeMapEditor* editor = menuState().editor;
    if (!editor || !graph())
        return 0;
    int aligned = 0;
    for (const std::string& name : alignedLayers()) {
        const std::optional<MapLayerInfo> layer = editor->layer(name);
        // Only layers of oriented points can be turned, and a layer without the right is skipped
        // without a message; the question in OnAlignValves announces this.
        if (!layer || layer->kind != maplayerkind::orientedPoint || !HasTableRight(name))
            continue;
        std::vector<std::pair<std::int32_t, dbaccess::MapShape>> shapes;
        for (std::int32_t id : editor->objectIds(name)) {
            const std::optional<dbaccess::MapShape> shape = editor->readShape({name, id, layer->kind, false});
            if (!shape || shape->points.empty())
                continue;
            const dbaccess::MapPoint p = shape->points.front();
            const model::LinkRef link = graph()->LinkNearPoint(p.x, p.y, kAlignRadius);
            if (!link || !link.node() || !link.other())
                continue;
            const dbaccess::MapPoint a = link.node()->position;
            const dbaccess::MapPoint b = link.other()->position;
            dbaccess::MapShape polyline;
            polyline.points.push_back(a);
            const auto& inner = link.link->shape.points;
            // The course runs from a to b, that is from the end at which the link was met, while
            // the drawn points are stored from end 0. Met from end 1 with drawn points p1 and p2,
            // it becomes a, p2, p1, b.
            if (link.end == 0)
                polyline.points.insert(polyline.points.end(), inner.begin(), inner.end());
            else
                polyline.points.insert(polyline.points.end(), inner.rbegin(), inner.rend());
            polyline.points.push_back(b);
            if (std::optional<dbaccess::MapShape> direction =
                    alignedSymbol(p, polyline, a, b, kAlignedLength))
                shapes.emplace_back(id, *direction);
        }
        // The shapes of a layer are written in one call and counted only if it succeeds, so one
        // failed layer does not stop the others.
        if (!shapes.empty() && editor->writeShapes(name, false, shapes))
            aligned += static_cast<int>(shapes.size());
    }
    map_->markForRefresh();
    Redraw(true);
    return aligned;
}

// The test for an editor comes before the search through the layers, which uses it. One layer of
// oriented points is enough.
bool CPeltaView::alignValvesEnabled(QString* reason) const {
    SchemeMapEditor* editor = menuState_ ? menuState_->editor : nullptr;
    const char* why = nullptr;
    if (!graph())
        why = "сеть схемы не загружена";
    else if (shownComposite_)
        why = "знаки выравниваются по схеме сети, а не по внутренней схеме узла";
    else if (!editor ||
             std::none_of(alignedLayers().begin(), alignedLayers().end(), [editor](const std::string& name) {
                 const std::optional<MapLayerInfo> layer = editor->layer(name);
                 return layer && layer->kind == maplayerkind::orientedPoint;
             }))
        why = "в цифровой карте нет слоев арматуры с ориентированными знаками";
    if (why && reason)
        *reason = QString::fromUtf8(why);
    return !why;
}

// Checks, asks and then aligns. The result is -1 when the command was refused or declined,
// otherwise the number of signs turned, which also appears in the status pane.
int CPeltaView::OnAlignValves() {
    QString why;
    if (!alignValvesEnabled(&why)) {
        message(why);
        return -1;
    }
    if (!tools_->ask("Повернуть условные знаки арматуры цифровой карты вдоль ближайших участков схемы? "
                     "Слои без права на изменение пропускаются."))
        return -1;
    const int aligned = AlignValves();
    emit statusPaneText(0, QStringLiteral("Выровнено знаков: %1").arg(aligned));
    return aligned;
}

// Moves the node under the last click onto the map object beneath it or, when there is no node,
// both ends of the link together with its course. All targets are worked out first and written in
// one call, so a refusal on the way changes nothing.
bool CPeltaView::SnapToMap() {
    SchemeMapEditor* editor = menuState().editor;
    model::CSchemeModel* own = model();
    const auto refuse = [this](const std::string& why) {
        tell("Узел не привязан к карте: " + why);
        return false;
    };
    if (!CanEdit())
        return refuse("схема открыта не для ввода");
    if (!editor)
        return refuse("карта схемы не загружена");
    if (!own || !graph())
        return refuse("сеть схемы не загружена");
    // Two reaches are needed: the one for map objects includes the resolution factor, the one for
    // nodes of the scheme does not.
    const double geobase = view::kHitPixels * scale() * transform().resolutionFactor();
    const double pick = view::kHitPixels * scale();
    std::vector<std::pair<model::ElementRecord*, dbaccess::MapPoint>> moves;
    std::vector<std::pair<model::LinkRef, dbaccess::MapShape>> lines;
    if (model::ElementRecord* node = graph()->NearestNode(commandPoint_.x, commandPoint_.y, pick)) {
        const std::optional<dbaccess::MapPoint> to =
            editor->pointOnObjectAt(node->position.x, node->position.y, geobase);
        if (!to)
            return refuse("под узлом нет объекта карты");
        moves.emplace_back(node, *to);
    } else {
        const model::LinkRef link = menuState().link;
        if (!link || !link.node() || !link.other())
            return refuse("под курсором нет узла или линии");
        // The end at which the link was met comes first. This order holds for the targets and the
        // course below and is undone only at the end.
        model::ElementRecord* ends[2] = {link.node(), link.other()};
        std::optional<dbaccess::MapPoint> to[2];
        for (int i = 0; i < 2; ++i)
            to[i] = editor->pointOnObjectAt(ends[i]->position.x, ends[i]->position.y, geobase);
        // Both ends need a target; moving only one would leave the line half attached.
        if (!to[0] || !to[1])
            return refuse("под концом линии нет объекта карты");
        // A line with both ends in one place would have no length.
        if (to[0]->x == to[1]->x && to[0]->y == to[1]->y)
            return refuse("оба конца линии попадают в одну точку");
        moves = {{ends[0], *to[0]}, {ends[1], *to[1]}};
        // The line follows the map's lines from one point to the other (its drawn points
        // run from end to end); without a way along them it runs straight.
        dbaccess::MapShape near = link.link->shape;
        // The ends are added to the drawn points, so that near describes the present line even
        // when it has no drawn points of its own.
        near.points.push_back(ends[0]->position);
        near.points.push_back(ends[1]->position);
        std::vector<dbaccess::MapPoint> path = editor->routeAlongMap(*to[0], *to[1], near);
        // Copied from the old shape to keep its other properties; only the points are replaced.
        dbaccess::MapShape polyline = link.link->shape;
        polyline.points = {*to[0]};
        // The first and last points of the path are left out because the two targets take their
        // places: a path of 3 points adds only its middle one. The test also keeps the range valid
        // when no path was found.
        if (path.size() > 2)
            polyline.points.insert(polyline.points.end(), path.begin() + 1, path.end() - 1);
        polyline.points.push_back(*to[1]);
        // Drawn points are stored from end 0 to end 1. When the link was met at its other end, the
        // course was built backwards and is turned round here.
        if (link.end != 0)
            std::reverse(polyline.points.begin(), polyline.points.end());
        lines.emplace_back(link, polyline);
    }
    if (!own->SaveNodesRows(moves, lines))
        return false; // the model has told why
    markModified();
    invalidateNetworkLayer();
    Redraw(true);
    return true;
}

} // namespace pelta::app
