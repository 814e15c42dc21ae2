#pragma once
// The sizes a docking bar keeps apart from the window system's docks: one
// for the horizontal state (docked at the top or bottom), one for the
// vertical state (left or right) and one for floating, with a minimum of 32,
// and the resize by the edge that faces the frame's client area.

namespace pelta::app {

enum class DockSide { Top, Left, Right, Bottom, Floating };

inline constexpr int kDockingBarMinimum = 32;
inline constexpr int kDockingBarEdge = 6;
inline constexpr int kDockingBarInnerBorder = 3;

struct DockingBarSizes {
    int horizontalHeight = 200; // used docked at the top or bottom
    int verticalWidth = 200;    // used docked at the left or right
    int floatingWidth = 200;
    int floatingHeight = 200;

    // A bar around a property sheet of that height: widths 250, heights the
    // sheet's, then the horizontal height and the vertical width grow by the
    // edge and the inner border.
    static DockingBarSizes forSheet(int sheetHeight);
    // A bar around a dialog of that size.
    static DockingBarSizes forDialog(int dialogWidth, int dialogHeight);
};

inline bool isHorizontal(DockSide side) {
    return side == DockSide::Top || side == DockSide::Bottom;
}

// The size after the edge was dragged by `delta` pixels (positive = right or
// down): the bar at the top or left grows with the drag, the one at the
// bottom or right shrinks with it; the result lies between the minimum and
// the current size plus `frameExtent` (the frame's height for a horizontal
// bar, its width for a vertical one). Floating bars keep their size.
int resizedByEdge(int currentSize, int delta, DockSide side, int frameExtent);

} // namespace pelta::app
