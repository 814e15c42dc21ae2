#pragma once
// The command "Пьезометр территории" of a scheme window: the 3-D view of the
// heads over the territory of the scheme's network, in a new window on the
// same document.

class QMdiArea;
class QMdiSubWindow;

namespace pelta::app {

class CPeltaView;
class MainFrame;

// Opens a 3-D view of the network `owner` shows; it follows reloads of the
// document's network and closes with the document. Null when the view shows no network.
QMdiSubWindow* openTerritoryView(MainFrame& frame, QMdiArea& area, CPeltaView& owner);

} // namespace pelta::app
