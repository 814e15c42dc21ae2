#pragma once
// The 3-D view as a window of the main frame's MDI area: the view under a
// toolbar of its commands (zoom, heads, marks, buildings, copy, print).

#include <memory>

#include "view/terrain3d/gui/glview.h"

class QMdiArea;
class QMdiSubWindow;

namespace pelta::terrain3d {

// Opens a window with a CGlView over the model `source` gives.
QMdiSubWindow* openGlWindow(QMdiArea& area, CGlView::ModelSource source, std::unique_ptr<GlViewHost> host);
// The view of a window openGlWindow made; null for any other.
CGlView* glViewOf(QMdiSubWindow* window);

} // namespace pelta::terrain3d
