/*
 * Runs the tools of the scheme view. A command chooses the current tool; a click is turned into a
 * raw point, a grid point and a hit, then goes to that tool's press or, while an entry is open, to
 * continueEntry. The mouse state decides between the two, and the points collected so far live in
 * the shared tool state. Nodes remembered between clicks are kept as keys and looked up again,
 * while a remembered link is a bare pointer that forgetObjects has to drop. Changes go through the
 * model first, and the host is told of a modification after a success.
 */
#include "view/tools/schemetools.h"

#include <algorithm>
#include <cmath>

#include "dbaccess/shapegeometry.h"
#include "model/fragmentselection.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/sectionlink.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "view/tools/toolids.h"

namespace pelta::view {

void ToolHost::reloadNetwork() {
    // The second graph is deleted before the load. Without a model there is nothing to do.
    if (model::CSchemeModel* model = schemeModel()) {
        model->DeleteSecondGraph();
        model->LoadNetwork(nullptr);
    }
}

SchemeTools::SchemeTools(ToolHost& host) : host_(host) {
    // The members are already constructed when the body runs, so the tools can be stored through
    // registerTool at this point.
    registerEditingTools(*this);
}

SchemeTools::~SchemeTools() = default;

void SchemeTools::registerTool(int id, std::unique_ptr<Tool> tool) {
    // The map owns the tools; registering an id again destroys the tool that held it.
    tools_[id] = std::move(tool);
}

model::CNetworkGraph* SchemeTools::graph() {
    model::CSchemeModel* shown = model();
    return shown ? shown->graph : nullptr;
}

bool SchemeTools::hitInShown() const {
    // Answers for the last click, whose result OnToolPoint stored. The null test comes first so
    // that an empty hit is answered without touching the model.
    return hit_.graph && hit_.graph == host_.schemeModel()->graph;
}

model::ElementRecord* SchemeTools::nodeOf(const std::optional<model::NodeKey>& key) {
    model::CNetworkGraph* shown = graph();
    // Gives null for an absent key or when no graph is shown, so callers can pass their optional
    // straight in and test the result.
    return key && shown ? shown->FindNode(*key) : nullptr;
}

bool SchemeTools::ask(const std::string& text, const std::string& caption) {
    // Anything other than an explicit Yes counts as a refusal, and No is handed to the prompter as
    // the last argument.
    return host_.toolPrompter().messageBox(text, caption, prompt::Buttons::YesNo, prompt::Icon::Question,
                                           prompt::Answer::No) == prompt::Answer::Yes;
}

void SchemeTools::tell(const std::string& text, const std::string& caption) {
    host_.toolPrompter().messageBox(text, caption, prompt::Buttons::Ok, prompt::Icon::Information,
                                    prompt::Answer::Ok);
}

void SchemeTools::changed() {
    // Meant for after a successful edit; paths that must redraw after a failure too call the two
    // host methods separately.
    host_.markModified();
    host_.redrawNetwork();
}

// Choosing ----------------------------------------------------------------------------

void SchemeTools::OnToolCommand(int id) {
    model::CSchemeModel* shown = model();
    // With nodes selected, the delete command acts at once instead of choosing a tool. It asks
    // twice and deletes if both answers are yes; with no selection it goes on below and chooses
    // the tool that deletes by click.
    if (id == tool::deleteObject && shown && shown->AnyNodeSelected()) {
        // The current tool stays whatever the answers.
        if (ask("Удалить выделенные объекты") &&
            ask("Внимание! Удаляются все выделенные объекты. Вы уверены?") && shown->DeleteSelected())
            changed();
        return;
    }
    // The old tool is told before chooseTool runs, since that call receives the state whose
    // currentTool is used for this lookup.
    if (auto old = tools_.find(state_.currentTool); old != tools_.end())
        old->second->deactivate(*this);
    const ViewState view = host_.viewState();
    const bool full = chooseTool(state_, id, view.rotationAngle);
    // Leaving the inner scheme comes before the test of the result, so it happens even when
    // chooseTool reports that nothing more is to be done.
    if ((id == tool::innerScheme || id == tool::returnFromInner) && view.internalSchemeShown)
        host_.returnToNetwork();
    if (!full)
        return;
    host_.setToolCursor(id);
    host_.overlayChanged();
    if (auto chosen = tools_.find(id); chosen != tools_.end())
        chosen->second->activate(*this);
}

CommandState SchemeTools::commandState(int id) const {
    return toolCommandState(id, state_, host_.viewState());
}

// Clicks ------------------------------------------------------------------------------

ObjectHit SchemeTools::FindObjectAt(const dbaccess::MapPoint& at, double pixels) {
    // The vector is held in a local because findObjectAt receives a view of it. The reach is given
    // in pixels and scaled to world units: 8 pixels at 0.5 units each reach 4 units.
    const std::vector<model::CNetworkGraph*> behind = host_.behindGraphs();
    return findObjectAt(graph(), behind, at.x, at.y, pixels * host_.unitsPerDevicePixel());
}

bool SchemeTools::OnToolPoint(const dbaccess::MapPoint& clicked) {
    if (!model() || !graph())
        return false;
    clicked_ = {clicked.x, clicked.y, 0.0};
    // The grid point, raw point and hit are all stored before the dispatch, because the tools read
    // them back from here.
    snapped_ = snapToGrid(clicked.x, clicked.y, host_.gridStep());
    // The hit is looked for at the raw click; the grid point may lie half a step or more away from
    // what the user pointed at.
    hit_ = FindObjectAt(clicked_);
    // An open entry takes the click before the current tool can, so press serves the first click
    // of an entry and continueEntry the later ones.
    if (state_.mouseState != MouseState::Idle)
        return continueEntry();
    auto current = tools_.find(state_.currentTool);
    return current != tools_.end() && current->second->press(*this, clicked_);
}

void SchemeTools::OnToolMove(const dbaccess::MapPoint& at) {
    const bool entering =
        state_.mouseState == MouseState::LineEntry || state_.mouseState == MouseState::SecondPoint;
    // The rubber line runs from the last entered point to the raw pointer position and needs at
    // least one point to start from.
    if (entering && !state_.enteredPoints.empty()) {
        state_.rubberFrom = state_.enteredPoints.back();
        state_.rubberTo = {at.x, at.y, 0.0};
        host_.overlayChanged();
        host_.statusText(0, entryLengthText());
    }
    if (auto current = tools_.find(state_.currentTool); current != tools_.end())
        current->second->move(*this, at);
}

std::string SchemeTools::entryLengthText() const {
    double total = 0.0;
    const std::vector<dbaccess::MapPoint>& points = state_.enteredPoints;
    // The sum covers the points already entered, and the stretch to the pointer is added in the
    // text. Segments of 30 and 20 with a pointer stretch of 5 give 55.00 and 5.00; with a single
    // point both numbers are the same.
    for (std::size_t i = 1; i < points.size(); ++i)
        total += dbaccess::distanceMetres(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    const double last = dbaccess::distanceMetres(state_.rubberFrom.x, state_.rubberFrom.y, state_.rubberTo.x,
                                                 state_.rubberTo.y);
    return text::formatC("  Полная длина %.2lf, Длина %.2lf", total + last, last);
}

bool SchemeTools::editMapPoints() {
    std::vector<dbaccess::MapPoint>& points = state_.enteredPoints;
    // Editing takes two clicks: the first picks a point and stores its index, the second comes
    // here and puts that point on the grid. True is returned for the second alone.
    if (state_.vertex >= 0 && state_.vertex < static_cast<int>(points.size())) {
        points[static_cast<std::size_t>(state_.vertex)] = snapped_;
        state_.vertex = -1;
        host_.overlayChanged();
        return true;
    }
    // The nearest point within 8 pixels; a label box's corners go in order.
    const double tolerance = 8.0 * host_.unitsPerDevicePixel();
    double best = tolerance;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = std::hypot(points[i].x - clicked_.x, points[i].y - clicked_.y);
        // Shrinking the limit with each match leaves the nearest point, and on equal distance the
        // earlier one. For a label the loop stops at the first corner within reach.
        if (d < best) {
            best = d;
            state_.vertex = static_cast<int>(i);
            if (state_.currentTool == tool::moveMapLabel)
                break;
        }
    }
    // If no point was near, a map object may gain one on a segment; insertMapPoint sets the index,
    // so the next click places it.
    if (state_.vertex < 0 && state_.currentTool == tool::moveMapObject)
        insertMapPoint();
    host_.overlayChanged();
    return false;
}

bool SchemeTools::deleteMapPoint() {
    std::vector<dbaccess::MapPoint>& points = state_.enteredPoints;
    // A point can be deleted between the click that picks it and the click that would place it,
    // since the index is set just then.
    if (state_.mouseState != MouseState::ShapeEditing || state_.currentTool != tool::moveMapObject ||
        state_.vertex < 0 || state_.vertex >= static_cast<int>(points.size()))
        return false;
    // An area keeps three points, a line two.
    if (points.size() <= (state_.editedKind == dbaccess::MapShape::Area ? 3u : 2u))
        return false;
    points.erase(points.begin() + state_.vertex);
    state_.vertex = -1;
    host_.overlayChanged();
    return true;
}

void SchemeTools::insertMapPoint() {
    // An oriented symbol keeps its two points; a line and an area take a new
    // point on the first of their segments beside the click, within 9 pixels
    // (an area's closing segment counts), and the next click places it.
    std::vector<dbaccess::MapPoint>& points = state_.enteredPoints;
    if (state_.editedKind == 6 || points.size() < 2)
        return;
    const double tolerance = 9.0 * host_.unitsPerDevicePixel();
    const std::size_t n = points.size();
    // Four points make four segments for an area, the last running from point 3 back to point 0
    // through the remainder below, and three segments for a line.
    const std::size_t segments = state_.editedKind == dbaccess::MapShape::Area ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const dbaccess::MapPoint& a = points[i];
        const dbaccess::MapPoint& b = points[(i + 1) % n];
        if (!dbaccess::isNearSegmentOnAxis(clicked_.x, clicked_.y, a.x, a.y, b.x, b.y, tolerance))
            continue;
        // Inserting after segment i puts the point between its ends; for the closing segment of a
        // four-point area that is the end of the list, index 4. The insertion can invalidate a and
        // b, so nothing may use them afterwards.
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(i) + 1, clicked_);
        state_.vertex = static_cast<int>(i) + 1;
        return;
    }
}

bool SchemeTools::continueEntry() {
    // The order of the cases matters: map shapes and line reshaping share the ShapeEditing state,
    // and the current tool tells them apart.
    if (state_.mouseState == MouseState::ShapeEditing &&
        (state_.currentTool == tool::moveMapObject || state_.currentTool == tool::moveMapLabel))
        return editMapPoints();
    if (state_.mouseState == MouseState::ShapeEditing) {
        // A click adds a point before the line's far end.
        if (state_.enteredPoints.size() < 2)
            return false;
        // The last point is the far end node and has to stay last: A, p, B with a click at q
        // becomes A, p, q, B. finishReshape relies on this when it cuts off both ends.
        state_.enteredPoints.insert(state_.enteredPoints.end() - 1, snapped_);
        host_.overlayChanged();
        return false;
    }
    const bool entering =
        state_.mouseState == MouseState::LineEntry || state_.mouseState == MouseState::SecondPoint;
    // Tools other than addLine that collect points themselves receive the grid point through
    // entryClick.
    if (entering && state_.currentTool != tool::addLine)
        if (auto current = tools_.find(state_.currentTool); current != tools_.end())
            return current->second->entryClick(*this, snapped_);
    if (state_.mouseState != MouseState::LineEntry || state_.currentTool != tool::addLine || !firstNode)
        return false;
    // A node of a scheme behind the shown one is nothing to the entry.
    if (hit_.node && !hitInShown())
        return false;
    model::ElementRecord* hitNode = hit_.node;
    // A click on empty ground adds a bend to a new line. When a converted node waits for its
    // place, any click that gets here ends the entry, because the click is that place.
    if (!hitNode && !convertedNode) {
        state_.enteredPoints.push_back(snapped_);
        state_.rubberFrom = state_.rubberTo = snapped_;
        host_.overlayChanged();
        return false;
    }
    finishLineEntry(hitNode);
    return false;
}

void SchemeTools::finishLineEntry(model::ElementRecord* hitNode) {
    model::CSchemeModel& shown = *model();
    // The first point is the start node's position, which the line already has from its end.
    // Start, p1, p2 leaves the bends p1, p2 for the shape.
    if (!state_.enteredPoints.empty())
        state_.enteredPoints.erase(state_.enteredPoints.begin());
    state_.mouseState = MouseState::Idle;
    bool done = false;
    // The waiting node was chosen from the far ends of the start node's links, so it just receives
    // its position and no line is added. The tool goes back to convertedNode, so the next click
    // offers the list again.
    if (model::ElementRecord* placed = nodeOf(convertedNode)) {
        state_.currentTool = tool::convertedNode;
        done = shown.SaveNodeRows(placed, snapped_);
    } else if (model::ElementRecord* first = nodeOf(firstNode); first && hitNode && hitNode != first) {
        dbaccess::MapShape shape;
        shape.points = state_.enteredPoints;
        done = static_cast<bool>(shown.PlaceLine(first, hitNode, shape));
    }
    firstNode.reset();
    convertedNode.reset();
    state_.enteredPoints.clear();
    // The scheme counts as modified after a success alone, while the redraw below also has to
    // follow a failure, to clear what the entry had drawn.
    if (done)
        host_.markModified();
    host_.overlayChanged();
    host_.redrawNetwork();
}

void SchemeTools::OnDoubleClick(const dbaccess::MapPoint& at) {
    // In an open shape a double click finishes it, and with no entry open it opens the window of
    // the element at that point.
    switch (state_.mouseState) {
    case MouseState::ShapeEditing:
    case MouseState::Polygon:
        OnToolPolygonDone();
        return;
    case MouseState::LineEntry:
    case MouseState::SecondPoint:
        // A tool's own entry ends here; a line ends on its last node, so a double click adds nothing more.
        if (auto current = tools_.find(state_.currentTool); current != tools_.end())
            current->second->finishEntry(*this, at);
        return;
    case MouseState::Idle:
        host_.openElementWindowAt(at);
        return;
    default:
        return;
    }
}

void SchemeTools::cancelEntry() {
    // Between the two clicks of a tool such as moveNodeTo the state is Idle, so this method leaves
    // the remembered node alone then; forgetObjects covers that case.
    if (state_.mouseState == MouseState::Idle)
        return;
    state_.mouseState = MouseState::Idle;
    state_.enteredPoints.clear();
    state_.vertex = -1;
    firstNode.reset();
    convertedNode.reset();
    lineBeingMoved = {};
    if (state_.currentTool == tool::moveNodeTo || state_.currentTool == tool::moveMapObject ||
        state_.currentTool == tool::moveMapLabel)
        state_.currentTool = tool::moveObject;
    host_.overlayChanged();
    host_.redrawNetwork();
}

void SchemeTools::forgetObjects() {
    cancelEntry();
    // These resets are repeated because cancelEntry returns early in the Idle state. The
    // remembered link is a pointer and must not outlast its graph.
    firstNode.reset();
    convertedNode.reset();
    lineBeingMoved = {};
    previousDirectionNode.reset();
    // The second half of a two-click tool is useless without the object picked in the first, so
    // each goes back to its first half.
    if (state_.currentTool == tool::moveNodeTo)
        state_.currentTool = tool::moveObject;
    else if (state_.currentTool == tool::splitNodeTo)
        state_.currentTool = tool::splitLines;
    else if (state_.currentTool == tool::moveLinkEndTo)
        state_.currentTool = tool::moveLinkEnd;
}

// Shapes ------------------------------------------------------------------------------

bool SchemeTools::BeginMoveLine(model::LinkRef link) {
    // Opens a line for reshaping. The list becomes the first end, the bends and the second end, so
    // the whole line can be drawn; the two ends are cut off again in finishReshape.
    if (!link || !host_.canEditInRegistry())
        return false;
    const model::ElementRecord* first = link.link->end[0];
    const model::ElementRecord* second = link.link->end[1];
    state_.enteredPoints.clear();
    state_.enteredPoints.push_back(first->position);
    for (const dbaccess::MapPoint& point : link.link->shape.points)
        state_.enteredPoints.push_back(point);
    state_.enteredPoints.push_back(second->position);
    lineBeingMoved = {link.link, 0};
    state_.mouseState = MouseState::ShapeEditing;
    // Just the cursor changes. The current tool has to stay, since finishReshape reads it to
    // decide whether the whole line or the return pipe moves.
    host_.setToolCursor(tool::addLine);
    host_.overlayChanged();
    return true;
}

bool SchemeTools::OnToolPolygonDone() {
    switch (state_.currentTool) {
    case tool::selectPolygon:
        state_.mouseState = MouseState::FragmentMovable;
        return true;
    case tool::moveMapObject:
    case tool::moveMapLabel: {
        const int id = state_.currentTool;
        // The points are copied because the entry is closed before the host is asked; a failure
        // therefore leaves no half-open entry behind.
        const std::vector<dbaccess::MapPoint> points = state_.enteredPoints;
        state_.mouseState = MouseState::Idle;
        state_.enteredPoints.clear();
        state_.vertex = -1;
        state_.currentTool = tool::moveObject;
        host_.overlayChanged();
        if (!host_.finishMapShape(id, points)) {
            tell("Ошибка");
            return false;
        }
        host_.redrawNetwork();
        return true;
    }
    case tool::geobaseShape:
        // No geobase layer is current while the map is not part of the program.
        tell("Ошибка");
        state_.mouseState = MouseState::Idle;
        state_.enteredPoints.clear();
        host_.overlayChanged();
        return false;
    default:
        // Without the right to edit, the reshaping stays open with its points.
        if (!host_.canEditInRegistry())
            return false;
        return finishReshape();
    }
}

bool SchemeTools::finishReshape() {
    // Link and points are taken over before the shared state is cleared, so the entry is over
    // whatever the model answers.
    const model::LinkRef link = lineBeingMoved;
    std::vector<dbaccess::MapPoint> points = state_.enteredPoints;
    lineBeingMoved = {};
    state_.enteredPoints.clear();
    state_.mouseState = MouseState::Idle;
    host_.overlayChanged();
    // The end nodes' positions go; a point entered twice in a row is one point.
    if (points.size() >= 2)
        points = std::vector<dbaccess::MapPoint>(points.begin() + 1, points.end() - 1);
    // Just neighbouring repeats are removed: A, p, p, q, B gives p, q, while a line that later
    // returns to p keeps both visits.
    points.erase(std::unique(points.begin(), points.end(),
                             [](const dbaccess::MapPoint& a, const dbaccess::MapPoint& b) {
                                 return a.x == b.x && a.y == b.y;
                             }),
                 points.end());
    bool done = false;
    if (link) {
        model::SectionLink* line = link.link;
        // A row below zero means that the pipe is absent. A line with one pipe, or any line under
        // moveObject, is reshaped as a whole; otherwise both pipes are present and the return pipe
        // alone gets the new shape.
        if (line->supplyRow < 0 || line->returnRow < 0 || state_.currentTool == tool::moveObject) {
            done = ApplyLinkShape(link, points);
        } else {
            // The return pipe is drawn apart as a line of its own.
            dbaccess::MapShape shape = line->shape;
            shape.points = points;
            done = model()->SetReturnPipeCoord(link, shape);
            if (done) {
                model::ElementRecord* a = line->end[0];
                model::ElementRecord* b = line->end[1];
                // Another line between the same nodes may already have this shape. A separate
                // return line is fetched or added only if there is none or the search met this
                // very line.
                const model::LinkRef same = model::CNetworkGraph::findLinkByPolyline(a, b, shape);
                if (!same || same.link == line) {
                    model::SectionLink* returnLine = graph()->GetOrAddLinkOfStored(a, b, shape, true);
                    if (returnLine) {
                        // The return data has to be copied before the two fields are set to -1
                        // below.
                        returnLine->elementIndex = line->elementIndex;
                        returnLine->returnRow = line->returnRow;
                        returnLine->resultRowReturn = line->resultRowReturn;
                        returnLine->returnData = line->returnData;
                        returnLine->layingType = line->layingType;
                    }
                }
                // From here on the line carries the supply pipe alone, so the return row is not
                // held by two lines.
                line->returnRow = -1;
                line->resultRowReturn = -1;
            }
        }
    }
    if (done)
        host_.markModified();
    host_.redrawNetwork();
    return true;
}

bool SchemeTools::ApplyLinkShape(model::LinkRef link, const std::vector<dbaccess::MapPoint>& points) {
    if (!link)
        return false;
    model::SectionLink* line = link.link;
    dbaccess::MapShape shape = line->shape;
    shape.points = points;
    // A one-pipe line drawn onto its other pipe's line takes that line's row.
    model::LinkRef other;
    // Points at the field of the absent pipe, so one piece of code serves both cases. It stays
    // null for a line that has both pipes.
    std::int32_t model::SectionLink::*missing = nullptr;
    if (line->supplyRow < 0 || line->returnRow < 0) {
        other = model::CNetworkGraph::findLinkByPolyline(line->end[0], line->end[1], shape);
        // The search may meet the line itself, for example when its shape did not change; that is
        // not a line to merge with.
        if (other.link == line)
            other = {};
        if (other) {
            missing = line->supplyRow < 0 ? &model::SectionLink::supplyRow : &model::SectionLink::returnRow;
            // The other line is of use only if it has the pipe that is absent here. Rows 12 and -1
            // meeting a line with return row 15 become 12 and 15.
            if (other.link->*missing < 0)
                other = {};
        }
    }
    const std::int32_t before = missing ? line->*missing : -1;
    // The row is taken over before the call, so SetLinkCoord sees the line with both pipes; a
    // refusal puts the old value back.
    if (other)
        line->*missing = other.link->*missing;
    if (!model()->SetLinkCoord({line, 0}, shape)) {
        if (other)
            line->*missing = before;
        return false;
    }
    // The other line is freed only after the model accepted, since until then its row is still its
    // own.
    if (other)
        graph()->unlinkAndFreeLink(other);
    return true;
}

// Delete, place, select -----------------------------------------------------------------

namespace {

std::string pipeLetter(char32_t kind) {
    return model::pipeText(kind);
}

std::string nodeQuestion(const model::ElementRecord& node) {
    // A class outside the table leaves the name empty, and the question is still asked.
    const auto tables = model::nodeTableList();
    const std::string kindName = node.nodeClass >= 0 && node.nodeClass < static_cast<int>(tables.size())
                                     ? std::string(tables[node.nodeClass].shortName)
                                     : std::string();
    return "Удалить " + kindName + " " + node.key.kod + " " + node.key.uzel + " " +
           pipeLetter(node.key.kind) + " ?";
}

std::string linkKindLabel(int elementIndex) {
    const auto tables = model::elementTableList();
    return elementIndex >= 0 && elementIndex < static_cast<int>(tables.size())
               ? std::string(tables[elementIndex].shortLabel)
               : std::string();
}

} // namespace

bool SchemeTools::DeleteObjectAt(const dbaccess::MapPoint& at) {
    if (!host_.canEdit() || !model() || !graph())
        return false;
    // Remembered picks are dropped first, because the deletion may free what they refer to.
    lineBeingMoved = {};
    firstNode.reset();
    model::CSchemeModel& shown = *model();
    const std::string caption = "Подтвердить удаление";
    // The list of schemes behind is empty here, so nothing outside the shown graph can be deleted.
    const ObjectHit found = findObjectAt(graph(), {}, at.x, at.y, kHitPixels * host_.unitsPerDevicePixel());
    if (model::ElementRecord* node = found.node) {
        host_.setCurrentObject(node, nullptr);
        bool done = false;
        // A node is stripped in layers, one per click: given head, then measured object, then
        // makeup, and the node itself when none of these rows is left.
        if (node->fixedHeadRow >= 0) {
            const bool yes = ask("Удалить узел с заданным напором?", caption);
            // The current object is cleared before the deletion, so the host is not left with a
            // pointer to a freed record. The other branches keep the same order.
            host_.setCurrentObject(nullptr, nullptr);
            done = yes && shown.DeleteGivenHeadRow(node);
        } else if (node->measuredRow >= 0) {
            const bool yes = ask("Удалить объект с измеряемыми параметрами?", caption);
            host_.setCurrentObject(nullptr, nullptr);
            done = yes && shown.DeleteMeasuredObjectRow(node);
        } else if (node->makeupRow >= 0) {
            const bool yes = ask("Удалить узел подпитки?", caption);
            host_.setCurrentObject(nullptr, nullptr);
            done = yes && shown.DeleteMakeupRow(node);
        } else {
            const bool yes = ask(nodeQuestion(*node), caption);
            host_.setCurrentObject(nullptr, nullptr);
            if (!yes)
                return false;
            if (!node->links) {
                done = shown.DeleteNode(node);
            } else {
                // Only a transit node between two lines that each carry both pipes in one row goes.
                bool joinable =
                    node->nodeClass != model::ConnectionNode && model::CNetworkGraph::linkCount(node) == 2;
                // Two links with rows 7/7 and 9/9 can be joined into one; a link with rows 7/8
                // refuses the deletion.
                for (model::LinkRef ref : model::linksOf(node))
                    joinable =
                        joinable && ref.link->supplyRow >= 0 && ref.link->supplyRow == ref.link->returnRow;
                if (!joinable) {
                    tell("Нельзя удалить", caption);
                    return false;
                }
                done = shown.JoinLinksAtNode(node);
            }
        }
        if (done)
            changed();
        return done;
    }
    if (const model::LinkRef link = found.link) {
        host_.setCurrentObject(nullptr, link.link);
        const model::ElementRecord* a = link.link->end[0];
        const model::ElementRecord* b = link.link->end[1];
        const bool yes = ask("Удалить " + linkKindLabel(link.link->elementIndex) + " " + a->key.kod + " " +
                                 a->key.uzel + " " + pipeLetter(a->key.kind) + " - " + b->key.kod + " " +
                                 b->key.uzel + " " + pipeLetter(b->key.kind) + " ?",
                             caption);
        host_.setCurrentObject(nullptr, nullptr);
        if (yes && shown.DeleteLink({link.link, 0})) {
            changed();
            return true;
        }
        return false;
    }
    // Texts are reached only if neither a node nor a link was hit. The first text within reach
    // decides, even if the answer is no.
    const double reach = kHitPixels * host_.unitsPerPixel();
    for (const model::SchemeText& entry : shown.texts) {
        if (std::hypot(entry.x - at.x, entry.y - at.y) >= reach)
            continue;
        // The entry lives in the list that DeleteText is to change, so a copy is passed and the
        // loop is left right afterwards.
        const model::SchemeText copy = entry;
        if (ask("Удалить \"" + copy.text + "\"?", caption) && shown.DeleteText(copy)) {
            changed();
            return true;
        }
        return false;
    }
    return false;
}

bool SchemeTools::ShowConvertedNodeList(model::ElementRecord* node, const dbaccess::MapPoint& snapped) {
    if (!host_.canEdit() || !graph())
        return false;
    auto unplaced = [](const model::ElementRecord* each) {
        // Both coordinates at exactly zero mark a node that has no place yet; 0 and 5 would count
        // as placed.
        return each->position.x == 0.0 && each->position.y == 0.0;
    };
    // The two lists run in parallel, so the index chosen among the texts also finds the key.
    std::vector<model::NodeKey> keys;
    std::vector<std::string> items;
    if (node) {
        for (model::LinkRef ref : model::linksOf(node))
            if (const model::ElementRecord* far = ref.other(); far && unplaced(far)) {
                keys.push_back(far->key);
                items.push_back(far->key.kod + " " + far->key.uzel);
            }
    } else {
        for (const auto& [key, each] : graph()->nodes())
            if (unplaced(&each)) {
                keys.push_back(key);
                items.push_back(key.kod + " " + key.uzel + " " + pipeLetter(key.kind));
            }
    }
    if (items.empty()) {
        tell("Все узлы отрисованы");
        return false;
    }
    const std::optional<int> chosen =
        host_.toolPrompter().chooseItem("Список конвертированных узлов", items, 0);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(keys.size()))
        return false;
    const model::NodeKey picked = keys[*chosen];
    if (node) {
        // The next click places the chosen node, drawn from the clicked one.
        state_.currentTool = tool::addLine;
        // The same state as after the first click of AddLineTool, plus convertedNode, which makes
        // the next click end the entry.
        state_.mouseState = MouseState::LineEntry;
        firstNode = node->key;
        convertedNode = picked;
        state_.enteredPoints = {node->position};
        state_.rubberFrom = state_.rubberTo = node->position;
        host_.overlayChanged();
        return true;
    }
    // With no node clicked, the chosen one is placed at once, at the grid point of the click that
    // opened the list.
    model::ElementRecord* placed = graph()->FindNode(picked);
    if (!placed || !model()->SaveNodeRows(placed, snapped))
        return false;
    changed();
    return true;
}

bool SchemeTools::SelectIsolatedFragment(const dbaccess::MapPoint& at) {
    model::CNetworkGraph* shown = graph();
    if (!shown || !model()->schemeDb)
        return false;
    const ObjectHit found = findObjectAt(shown, {}, at.x, at.y, kHitPixels * host_.unitsPerDevicePixel());
    // For a link either end would do, since both belong to the same connected part.
    const model::ElementRecord* start = found.node   ? found.node
                                        : found.link ? found.link.link->end[0]
                                                     : nullptr;
    if (!start)
        return false;
    // Earlier marks are cleared so that one fragment is marked at a time. Marking is no edit, so
    // the scheme is not set as modified.
    shown->ClearMarks();
    model::selectConnectedFragment(*model()->schemeDb, *shown, start, {});
    host_.redrawNetwork();
    return true;
}

} // namespace pelta::view
