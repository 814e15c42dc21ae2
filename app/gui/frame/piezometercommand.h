#pragma once
// The command "Пьезометр" of a scheme window: the piezometric graph of the
// scheme's direction. While the scheme window has no direction tool, the
// command asks for the first and the last node and takes the network's path
// between them as the direction.

#include <string>

class QMdiArea;

namespace pelta::prompt {
class Prompter;
}
namespace pelta::model {
class CNetworkGraph;
struct ElementRecord;
} // namespace pelta::model

namespace pelta::app {

class CPeltaView;
class SchemeDocument;

// Opens the graph window of `document` in `area`, or activates and rebuilds
// the one already open; tells the user why when there is no direction. The
// graph reaches back to `owner` (the scheme view it was opened from) while
// that view lives.
void openPiezometer(QMdiArea& area, SchemeDocument& document, prompt::Prompter& prompter,
                    CPeltaView* owner = nullptr);
// The node a user names as an end of the direction: by its object name, by
// its code and name ("1 ИСТ1"), or by its name alone when the active scheme
// `schemeCode` has it or only one scheme does; null when none or several.
model::ElementRecord* directionNodeNamed(model::CNetworkGraph& graph, const std::string& schemeCode,
                                         const std::string& typed);
// Closes the graph window of `document` in `area`, when one is open; true when one was.
bool closePiezometer(QMdiArea& area, SchemeDocument& document);

} // namespace pelta::app
