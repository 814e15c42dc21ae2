/*
 * Works out bar sizes as plain numbers, with no window involved: the factories pad only the docked
 * sizes, by 6 + 3 = 9, and resizedByEdge turns a drag into a new size.
 */
#include "app/shell/dockingbarsizes.h"

#include <algorithm>

namespace pelta::app {

DockingBarSizes DockingBarSizes::forSheet(int sheetHeight) {
    // A sheet 400 high ends as horizontal height 409, vertical width 259 and 250 x 400 floating.
    DockingBarSizes sizes{sheetHeight, 250, 250, sheetHeight};
    sizes.horizontalHeight += kDockingBarEdge + kDockingBarInnerBorder;
    sizes.verticalWidth += kDockingBarEdge + kDockingBarInnerBorder;
    return sizes;
}

DockingBarSizes DockingBarSizes::forDialog(int dialogWidth, int dialogHeight) {
    DockingBarSizes sizes{dialogHeight, dialogWidth, dialogWidth, dialogHeight};
    sizes.horizontalHeight += kDockingBarEdge + kDockingBarInnerBorder;
    sizes.verticalWidth += kDockingBarEdge + kDockingBarInnerBorder;
    return sizes;
}

int resizedByEdge(int currentSize, int delta, DockSide side, int frameExtent) {
    int size = currentSize;
    switch (side) {
    case DockSide::Top:
    case DockSide::Left:
        size += delta;
        break;
    case DockSide::Bottom:
    case DockSide::Right:
        size -= delta;
        break;
    case DockSide::Floating:
        return currentSize;
    }
    // The minimum is applied last and so wins: 200 dragged by 180 at the bottom gives 20, returned
    // as 32.
    return std::max(kDockingBarMinimum, std::min(size, currentSize + frameExtent));
}

} // namespace pelta::app
