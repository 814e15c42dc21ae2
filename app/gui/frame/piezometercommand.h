#pragma once
// The command "Пьезометр" of a scheme window: the piezometric graph of the
// scheme's direction. While the scheme window has no direction tool, the
// command asks for the first and the last node and takes the network's path
// between them as the direction.

class QMdiArea;

namespace pelta::prompt {
class Prompter;
}

namespace pelta::app {

class CPeltaView;
class SchemeDocument;

// Opens the graph window of `document` in `area`, or activates and rebuilds
// the one already open; tells the user why when there is no direction. The
// graph reaches back to `owner` (the scheme view it was opened from) while
// that view lives.
void openPiezometer(QMdiArea& area, SchemeDocument& document, prompt::Prompter& prompter,
                    CPeltaView* owner = nullptr);
// Closes the graph window of `document` in `area`, when one is open; true when one was.
bool closePiezometer(QMdiArea& area, SchemeDocument& document);

} // namespace pelta::app
