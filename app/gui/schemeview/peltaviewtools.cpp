// The scheme view's side of the editing tools: clicks, moves, double clicks
// and keys go to the tools, and the entry in progress is drawn over the scheme.

#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>
#include <utility>

#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "gis/gui/objectpickdialog.h"
#include "gis/map/mapclassifier.h"
#include "model/schememodel.h"
#include "operation/schemeregistry.h"
#include "platform/prompt/prompter.h"
#include "view/glyphs/glyphprogram.h"
#include "view/glyphs/symboldrawing.h"
#include "view/tools/toolids.h"

namespace pelta::app {

namespace {

// Blue sits in the high byte of this value, so the digits read blue, green, red.
constexpr view::Colour kEntryLine = 0xFF0000; // blue: the line being entered

} // namespace

// Accepts the id range from firstRangeId to trunkLineNodes with pan taken out, and then the listed
// ids, which are named one by one. A new tool id inside the range is accepted without a change
// here; one outside it has to be added to the list.
bool CPeltaView::isToolCommand(int commandId) {
    namespace tool = view::tool;
    return (commandId >= tool::firstRangeId && commandId <= tool::trunkLineNodes && commandId != tool::pan) ||
           commandId == tool::deleteObject || commandId == tool::additionalObject ||
           commandId == tool::shiftScheme || commandId == tool::accidentMark ||
           commandId == tool::mapObject || commandId == tool::pasteAct ||
           commandId == tool::distributionNode || commandId == tool::distributionNode2;
}

// The pointers are borrowed from the schemes in additional_, which stay the owners. Schemes
// without a model or graph are skipped, so the result can be shorter than additional_ and its
// indices must not be used to look up a scheme there.
std::vector<model::CNetworkGraph*> CPeltaView::behindGraphs() {
    std::vector<model::CNetworkGraph*> graphs;
    for (const auto& scheme : additional_)
        if (scheme->model && scheme->model->graph)
            graphs.push_back(scheme->model->graph);
    return graphs;
}

// Builds a snapshot from the view's current values on each call, so a result that is kept does not
// follow later changes.
view::ViewState CPeltaView::viewState() const {
    view::ViewState state;
    state.canEdit = CanEdit();
    state.menuMode = menuMode();
    state.internalSchemeShown = shownComposite_.has_value();
    state.geobaseLoaded = applicationMapLoaded();
    state.rotationAngle = rotationAngle();
    bool enabled = false, checked = false;
    // The same state function that serves the command decides whether the tool is enabled, so the
    // two cannot disagree. The checked flag is required by the call but not used, and no reason
    // text is asked for.
    switchCommandState(view::tool::convertedNode, enabled, checked, nullptr);
    state.convertedNodeEnabled = enabled;
    const operation::RegistryPickState& pick = registryPick();
    state.trunkLineId = pick.trunkLineId;
    state.trunkSectionNomer = pick.trunkSectionNomer;
    return state;
}

// Schedules a repaint and returns at once. The network layer is not invalidated, which keeps this
// cheap enough for pointer moves.
void CPeltaView::overlayChanged() {
    viewport()->update();
}

// A point can finish a tool and make another one current. The id is therefore read before the call
// and compared after it, and the signal goes out just when the tool really changed.
void CPeltaView::OnToolPoint(view::WorldPoint point) {
    const int before = tools_->currentTool();
    tools_->OnToolPoint({point.x, point.y, 0.0});
    if (tools_->currentTool() != before)
        emit commandStatesChanged();
}

// The tools do not hold the closed polygon, which lives in the scroll interaction, so their answer
// is corrected here. The correction can enable moveFragment but does not disable anything.
view::CommandState CPeltaView::toolCommandState(int commandId) const {
    view::CommandState state = tools_->commandState(commandId);
    // The fragment inside a closed polygon can be moved.
    if (commandId == view::tool::moveFragment && CanEdit() && closedPolygon())
        state.enabled = true;
    return state;
}

// Returns the interaction's own shape, not a copy, or null unless a polygon drawn with the
// fragment tool is shown and has at least 2 points. Use the pointer at once: enterToolGesture
// empties the same shape when another selection starts.
const dbaccess::MapShape* CPeltaView::closedPolygon() const {
    const view::ScrollInteraction& gestures = interaction();
    if (gestures.state() != view::istate::polygonShown ||
        gestures.currentTool() != view::gesture::polygonFragmentTool || gestures.shape().GetPointCount() < 2)
        return nullptr;
    return &gestures.shape();
}

// Hands a chosen tool over to the scroll interaction when that machine runs its gesture. Tools
// without such a gesture leave through the default branch. The caller says in polygonWasShown
// whether there was a polygon to move, because this method does not look for one itself.
void CPeltaView::enterToolGesture(int toolId, bool polygonWasShown) {
    namespace tool = view::tool;
    view::ScrollInteraction& gestures = interaction();
    // The zoom box is the window's own gesture: each drag fits its rectangle.
    if (toolId == tool::zoomBox || gestures.currentTool() == tool::zoomBox) {
        tools_->setMouseState(view::MouseState::Idle);
        // Entering the zoom box sets its id; leaving it sets 0, and the new tool then goes on to
        // the switch below.
        gestures.setCurrentTool(toolId == tool::zoomBox ? toolId : 0);
        gestures.setState(view::istate::idle);
        SetToolCursor(gestures.currentTool());
        if (toolId == tool::zoomBox)
            return;
    }
    int state = view::istate::idle;
    switch (toolId) {
    case tool::selectPolygon:
        state = view::istate::polygonArmed;
        break;
    case tool::selectRectangle:
        state = view::istate::areaArmed;
        break;
    case tool::moveFragment:
        // Without a polygon there is nothing to move, so the state stays idle and the method
        // returns below without arming the interaction.
        if (polygonWasShown)
            state = view::istate::moveArmed;
        break;
    case tool::rotate:
        // This has to be read before the mouse state is set to Idle after the switch, otherwise
        // rotation could not be armed.
        if (tools_->state().mouseState == view::MouseState::Rotating)
            state = view::istate::rotateCentre;
        break;
    default:
        return;
    }
    // The machine runs these gestures; the tools keep only the current tool.
    tools_->setMouseState(view::MouseState::Idle);
    if (state == view::istate::idle)
        return;
    // Moving needs the polygon already drawn, so its points are kept. The other gestures start
    // from an empty area shape, or old points would be joined to the new ones.
    if (state != view::istate::moveArmed) {
        gestures.shape().RemoveAll();
        gestures.shape().kind = dbaccess::MapShape::Area;
    }
    gestures.setCurrentTool(toolId);
    gestures.setState(state);
    SetToolCursor(toolId);
    viewport()->update();
}

// Applies the finished rotation and goes back to the objectProperties tool, so the next click does
// not start another rotation.
void CPeltaView::OnRotate(double centreX, double centreY, double angle) {
    SetRotation(angle, centreX, centreY);
    tools_->setCurrentTool(view::tool::objectProperties);
    tools_->setMouseState(view::MouseState::Idle);
    emit commandStatesChanged();
}

// Routes a double click three ways: to the base class for another button or a gesture under way,
// to the tools to end an entry, or to the map's object picker. The pick radius is 8 pixels times
// the transform's scale, so at scale 50 it reaches 400 world units.
void CPeltaView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || interactionState() != view::ScrollState::Idle) {
        // A gesture ends or a polygon closes: the fragment commands follow.
        SchemeViewBase::mouseDoubleClickEvent(event);
        emit commandStatesChanged();
        return;
    }
    const view::WorldPoint at = transform().ClientToWorld(event->position().x(), event->position().y());
    // An entry in progress ends; the objects under the point are not offered then.
    const bool entering = tools_->state().mouseState != view::MouseState::Idle;
    // The entering flag was taken before this call because the double click can end the entry and
    // leave the tools idle. Read afterwards, it would let the picker open on the click that
    // finished a line.
    tools_->OnDoubleClick({at.x, at.y, 0.0});
    if (entering) {
        emit commandStatesChanged();
        return;
    }
    // Then the map objects at the point, within 8 pixels.
    if (map_)
        map_->pickObjectsAt(
            this, at.x, at.y, 8 * transform().scale(),
            [this](int action, const MapObjectRef& object) { return actOnPickedObject(action, object); },
            [this](const std::string& layer, std::int32_t id, bool on) {
                if (SetGeobaseObjectValue(layer, id, on))
                    return true;
                // The change can fail for other reasons too, so the message about rights is shown
                // just when the right is in fact absent.
                if (!HasTableRight(layer))
                    message(
                        QStringLiteral("Нет права изменять таблицу %1").arg(QString::fromStdString(layer)));
                return false;
            });
    emit commandStatesChanged();
}

bool CPeltaView::actOnPickedObject(int action, const MapObjectRef& object) {
    // The card edits and each editing action runs only with the right on the layer's table.
    if (!HasTableRight(object.layer)) {
        // Accepted carries no editing action, so it is refused without a message; a refused
        // delete, move or other action is explained to the user.
        if (action != QDialog::Accepted)
            message(
                QStringLiteral("Нет права изменять таблицу %1").arg(QString::fromStdString(object.layer)));
        return false;
    }
    switch (action) {
    case gisgui::ObjectPickDialog::Delete:
        return DeleteGeobaseObject(object);
    case gisgui::ObjectPickDialog::Move:
        return BeginMoveGeobaseObject(object);
    case gisgui::ObjectPickDialog::Label:
        return BeginEditGeobaseShape(object);
    case gisgui::ObjectPickDialog::TechnicalCondition:
        return CopyToTechnicalCondition(object, "TEH_USL_Техническое_условие");
    default:
        return true;
    }
}

bool CPeltaView::editLayerStyle(MapLayerEntry& layer) {
    if (map_ && map_->editLayerStyle(this, layer.name))
        return true;
    return false;
}

void CPeltaView::createMapLayer(const QString& sibling) {
    // Making a layer needs the right to edit tables.
    if (!HasTableRight(""))
        return;
    if (!map_ || !map_->createMapLayer(this, sibling.toStdString()))
        mapUnavailable();
}

bool CPeltaView::DeleteMapLayer(MapLayerEntry& layer) {
    // The alias is added when it says something new: name "A" with alias "B" gives "A B", while an
    // empty or identical alias gives "A".
    const std::string display =
        layer.alias.empty() || layer.alias == layer.name ? layer.name : layer.name + " " + layer.alias;
    if (!HasTableRight(display))
        return false;
    // Checked before the questions, so the user is not asked to confirm a deletion that has no
    // database behind it.
    if (layer.databasePath.empty()) {
        message(QStringLiteral("Слой не связан с базой данных: удалять нечего"));
        return false;
    }
    const std::string question = "Удалить " + display + " из " + layer.databasePath + "?";
    // Two confirmations in a row, both with No as the default. Any answer but Yes to either one
    // returns before the map is touched.
    for (const char* caption : {"Подтвердить удаление", "Еще раз подтвердить удаление"})
        if (prompter().messageBox(question, caption, prompt::Buttons::YesNo, prompt::Icon::Question,
                                  prompt::Answer::No) != prompt::Answer::Yes)
            return false;
    // A layer without a table name of its own is stored under the layer's name, so that is used
    // instead.
    if (map_)
        map_->deleteMapLayer(this, layer.databasePath, layer.table.empty() ? layer.name : layer.table);
    return true;
}

// An entry in progress gets the keys first: Esc cancels it and returns, so the marks survive that
// key press. With the tools and the interaction idle, Esc clears the marks. Keys not used here go
// on to the base class.
void CPeltaView::keyPressEvent(QKeyEvent* event) {
    if (tools_->state().mouseState != view::MouseState::Idle) {
        if (event->key() == Qt::Key_Escape) {
            tools_->cancelEntry();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            tools_->OnToolPolygonDone();
            return;
        }
        // When no point was deleted, the key is not consumed and falls through to the base class.
        if (event->key() == Qt::Key_Delete && tools_->deleteMapPoint())
            return;
    }
    // Esc with no gesture under way clears every mark.
    if (event->key() == Qt::Key_Escape && interactionState() == view::ScrollState::Idle) {
        runCommand(command::clearMarks);
        return;
    }
    SchemeViewBase::keyPressEvent(event);
}

// Gives the symbol to draw under the pointer while the second point of an additional object is
// awaited, or nullopt when a plain rubber line is right. It relies on pendingLayer_, which
// chooseAdditionalObjectLayer sets before the tool starts.
std::optional<int> CPeltaView::enteredSymbol() {
    if (tools_->state().mouseState != view::MouseState::SecondPoint ||
        tools_->currentTool() != view::tool::additionalObject)
        return std::nullopt;
    const SchemeGeobase* geobase = SchemeGeobase::of(this);
    if (!geobase || !geobase->map.classifier())
        return std::nullopt;
    const gismap::CMapLayer* layer = geobase->map.classifier()->FindLayer(pendingLayer_);
    if (!layer || layer->kind != gismap::KindOrientedPoint)
        return std::nullopt;
    // For an oriented point layer lineWidth holds a symbol number, not a width: 12 draws symbol
    // 12, while 0 or less falls back to 67.
    return layer->lineWidth > 0 ? layer->lineWidth : 67; // the symbol number, as the layer draws it
}

void CPeltaView::drawEnteredSymbol(view::DrawingBackend& target, int symbol, view::Pixel from,
                                   view::Pixel to) {
    if (from.x == to.x && from.y == to.y)
        return; // no direction yet
    // At the size the layer's symbols have on the map at this scale.
    view::SymbolView symbols;
    symbols.unitsPerPixelX = symbols.unitsPerPixelY = scale();
    // Dots per inch over 2.54 gives pixels per centimetre, and the last factor is 1/750. At 96 dpi
    // and scale 50 this is 37.795 * 50 / 750, about 2.52.
    symbols.symbolScale = target.logicalDpiX() * (1 / 2.54) * scale() * 0.0013333333333333333;
    symbols.background = backgroundColour();
    symbols.pictograms = &view::applicationSymbols();
    view::DrawElementSymbol(*this, target, symbols, 1, from.x, from.y, to.x, to.y, symbol, kEntryLine,
                            kEntryLine, 1, 1, 0, 0);
}

void CPeltaView::drawToolOverlay(view::DrawingBackend& target) {
    const view::ToolState& state = tools_->state();
    const bool entering =
        state.mouseState == view::MouseState::LineEntry || state.mouseState == view::MouseState::SecondPoint;
    // Shape editing shows its points but has no rubber band, which is why it is tested apart from
    // the entering flag.
    if (state.enteredPoints.empty() || (!entering && state.mouseState != view::MouseState::ShapeEditing))
        return;
    std::vector<view::Pixel> points;
    points.reserve(state.enteredPoints.size() + 1);
    // The points are kept in world coordinates and converted at each drawing, so the overlay stays
    // on the scheme after scrolling or zooming.
    for (const dbaccess::MapPoint& p : state.enteredPoints)
        points.push_back(transform().WorldToClient(p.x, p.y));
    SelectPen(target, kEntryLine, 2);
    if (state.currentTool == view::tool::moveMapLabel && state.enteredPoints.size() == 2) {
        // The label's box: its diagonal runs between the two corners.
        const ContextMenuState& menu = menuState();
        const MapObjectLabel label =
            labelFromCorners(state.enteredPoints[0], state.enteredPoints[1], menu.labelAnchor, menu.labelSize,
                             menu.labelWidth, menu.labelHeight);
        // The box grows with the label's text size. From size 10 to 15 k is 1.5, so a width of 40
        // gives a half width of 30. A size of 0 keeps k at 1 and avoids the division.
        const double k = menu.labelSize > 0 ? label.size / menu.labelSize : 1.0;
        const double w = menu.labelWidth * k / 2, h = menu.labelHeight * k / 2;
        // Degrees to radians, as std::cos and std::sin expect.
        const double a = label.angle * 0.017453292519943295;
        const double cx = menu.labelAnchor.x + label.dx, cy = menu.labelAnchor.y + label.dy;
        std::vector<view::Pixel> box;
        // Corners are taken around the label's centre, turned by the angle and then shifted to the
        // centre. The first corner is repeated at the end to close the outline.
        for (const auto& [x, y] : {std::pair{-w, h}, {w, h}, {w, -h}, {-w, -h}, {-w, h}})
            box.push_back(transform().WorldToClient(cx + x * std::cos(a) - y * std::sin(a),
                                                    cy + x * std::sin(a) + y * std::cos(a)));
        DrawPolyline(target, box);
    } else {
        DrawPolyline(target, points);
    }
    if (entering) {
        // The rubber band from the last point to the pointer; for an oriented
        // symbol, the symbol itself follows the pointer.
        const view::Pixel from = transform().WorldToClient(state.rubberFrom.x, state.rubberFrom.y);
        const view::Pixel to = transform().WorldToClient(state.rubberTo.x, state.rubberTo.y);
        SelectPen(target, kEntryLine, 1);
        if (const std::optional<int> symbol = enteredSymbol())
            drawEnteredSymbol(target, *symbol, from, to);
        else
            DrawLine(target, from.x, from.y, to.x, to.y);
    }
    // The handles come last so that the lines do not cover them.
    SelectBrush(target, 0xFFFFFF);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The point picked to be moved is marked larger.
        const int r = static_cast<int>(i) == state.vertex ? 5 : 3;
        FillRectPolygon(target, points[i].x - r, points[i].y - r, points[i].x + r, points[i].y + r);
    }
}

} // namespace pelta::app
