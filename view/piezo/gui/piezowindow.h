#pragma once
// The piezometric graph as a window of the main frame's MDI area: the view
// with its commands (zoom, info window, copy, print) in its context menu.

#include "view/piezo/gui/piezohost.h"
#include "view/piezo/gui/piezoview.h"

class QAction;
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
inline constexpr int heads = 15302;
inline constexpr int marks = 12941;
inline constexpr int buildings = 12943;
inline constexpr int staticHead = 13994;
inline constexpr int measured = 14092;
inline constexpr int supply = 15244;
inline constexpr int returns = 15245;
inline constexpr int infoRows = 12890;
inline constexpr int font = 15322;
inline constexpr int doubleGraph = 14114;
inline constexpr int table = 12945;
inline constexpr int saveDirection = 12946;
inline constexpr int exportWorkbook = 14109;
inline constexpr int directions = 14089;
inline constexpr int showSection = 12779;
} // namespace piezocommand

// The action of command `id` among the view's actions; null when none.
QAction* piezoAction(const QWidget& view, int id);

// Adds the view's commands to it as actions with their shortcuts.
void installPiezoCommands(PiezoView& view);
// Opens a graph window in `area` over the model `source` gives, with the
// host of its commands and the profile of its info-row switches.
QMdiSubWindow* openPiezoWindow(QMdiArea& area, PiezoView::ModelSource source,
                               std::unique_ptr<PiezoHost> host = nullptr,
                               profile::Profile* settings = nullptr);

} // namespace pelta::piezo
