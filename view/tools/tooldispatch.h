#pragma once
// Choosing a tool and the enabled and checked states of the tool commands,
// as plain functions of the view's state: the menus and tool bars read
// toolCommandState after every change, so they always agree.

#include <vector>

#include "dbaccess/mapshape.h"

namespace pelta::view {

// What the mouse is doing in the view.
enum class MouseState : int {
    Idle = 0,
    Panning = 6,
    ShapeEditing = 11,
    Rectangle = 17,
    Polygon = 21,
    MovingFragment = 25,
    FragmentMovable = 27,
    LineEntry = 28,
    SecondPoint = 30,
    Rotating = 33,
};

// The interaction kind the scroll view runs: ordinary tools, or the polygon and fragment tools.
enum class InteractionKind : int { Ordinary = 2, Polygon = 3 };

// The tool half of the view's state.
struct ToolState {
    int currentTool = 12777;
    MouseState mouseState = MouseState::Idle;
    InteractionKind interaction = InteractionKind::Ordinary;
    std::vector<dbaccess::MapPoint> enteredPoints;
    int vertex = -1;               // the entered point picked to be moved by the next click; -1 none
    int editedKind = 0;            // the layer kind of the map object whose points are edited
    dbaccess::MapPoint rubberFrom; // the previous rubber-band point
    dbaccess::MapPoint rubberTo;   // the current one
    bool pipelineEndSwitch = false;
};

// The rest of the view's state the tool commands depend on.
struct ViewState {
    bool canEdit = false;
    int menuMode = 1;
    bool internalSchemeShown = false;
    double rotationAngle = 0.0;
    int trunkLineId = -1;
    int trunkSectionNomer = -1;
    bool geobaseLoaded = false;
    bool convertedNodeEnabled = false; // the converted-node command's own answer
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
    bool operator==(const CommandState&) const = default;
};

// What choosing `id` does to the tool state (the 12878 deletion questions
// aside, which the caller asks first). False when the id only became the
// tool without its mouse state (12804 while rotated).
bool chooseTool(ToolState& tools, int id, double rotationAngle);

// Enabled and checked state of tool command `id`.
CommandState toolCommandState(int id, const ToolState& tools, const ViewState& view);

} // namespace pelta::view
