#pragma once
// The piezometric graph as a window of the main frame's MDI area: the view
// with its commands (zoom, info window, copy, print) in its context menu.

#include "view/piezo/gui/piezoview.h"

class QMdiArea;
class QMdiSubWindow;

namespace pelta::piezo {

// Command ids of the graph window.
namespace piezocommand {
inline constexpr int zoomIn = 15328;
inline constexpr int zoomOut = 15326;
inline constexpr int zoomReset = 15324;
inline constexpr int info = 12942;
inline constexpr int copy = 15243;
inline constexpr int print = 57607;
} // namespace piezocommand

// Adds the view's commands to it as actions with their shortcuts.
void installPiezoCommands(PiezoView& view);
// Opens a graph window in `area` over the model `source` gives.
QMdiSubWindow* openPiezoWindow(QMdiArea& area, PiezoView::ModelSource source);

} // namespace pelta::piezo
