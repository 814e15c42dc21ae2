/*
 * Turns a chosen command id into changes of the tool state, and works out from that state and the
 * view whether a command is enabled and checked. chooseTool writes currentTool and mouseState,
 * which toolCommandState later reads, so a choice affects the next answers for the menus.
 */
#include "view/tools/tooldispatch.h"

#include "view/tools/toolids.h"

namespace pelta::view {

bool chooseTool(ToolState& tools, int id, double rotationAngle) {
    if (id == tool::pipeline)
        tools.pipelineEndSwitch = false;
    // Set before the switch, so both hold even when rotate returns false.
    tools.currentTool = id;
    tools.interaction = InteractionKind::Ordinary;
    switch (id) {
    case tool::pan:
        tools.mouseState = MouseState::Panning;
        return true;
    case tool::selectRectangle:
        tools.mouseState = MouseState::Rectangle;
        break;
    case tool::selectPolygon:
        tools.mouseState = MouseState::Polygon;
        tools.interaction = InteractionKind::Polygon;
        break;
    case tool::moveFragment:
        tools.mouseState = MouseState::MovingFragment;
        tools.interaction = InteractionKind::Polygon;
        break;
    case tool::rotate:
        // A drawing already turned is not turned a second time.
        if (rotationAngle != 0.0)
            return false;
        tools.mouseState = MouseState::Rotating;
        break;
    default:
        tools.mouseState = MouseState::Idle;
        break;
    }
    // Points entered so far are dropped only on reaching Idle; the selecting, moving and rotating
    // states keep them.
    if (tools.mouseState == MouseState::Idle)
        tools.enteredPoints.clear();
    return true;
}

namespace {

// The tools that change the scheme and so need the right to edit it. The
// fragment move writes the moved nodes: without the right it would do nothing.
bool needsEditRight(int id) {
    // The first range is 12771 to 12776, the second 12780 to 12783; 12777 to 12779 between them
    // need no right.
    return (id >= tool::addNode && id <= tool::splitNodeTo) || (id >= tool::flowDirection && id <= 12783) ||
           id == 12785 || id == tool::geobaseShape || id == tool::schemeText || id == 12798 ||
           id == tool::moveFragment || id == tool::toggleState || id == tool::deleteObject;
}

} // namespace

CommandState toolCommandState(int id, const ToolState& tools, const ViewState& view) {
    // Rotate and trunkLineNodes return early: the edit right plays no part and they are never
    // checked.
    if (id == tool::rotate)
        return {view.rotationAngle == 0.0, false};
    if (id == tool::trunkLineNodes)
        return {view.trunkLineId >= 0 || view.trunkSectionNomer >= 0, false};
    CommandState state;
    // The current tool is checked, except innerScheme while the inner scheme is shown.
    state.checked = id == tools.currentTool && !(id == tool::innerScheme && view.internalSchemeShown);
    // Answered ahead of the canEdit test, because the view supplies this command's enabled state
    // ready-made.
    if (id == tool::convertedNode) {
        state.enabled = view.convertedNodeEnabled;
        return state;
    }
    if (view.canEdit) {
        if (id == tool::copyBuilding || id == tool::geobaseInfo)
            state.enabled = view.geobaseLoaded;
        else if (id == tool::moveFragment)
            state.enabled = tools.mouseState == MouseState::FragmentMovable ||
                            tools.mouseState == MouseState::ShapeEditing;
        else
            state.enabled = true;
        return state;
    }
    // Without the right, menu mode 4 still allows moveObject (12773).
    state.enabled = !needsEditRight(id) || (id == tool::moveObject && view.menuMode == 4);
    return state;
}

} // namespace pelta::view
