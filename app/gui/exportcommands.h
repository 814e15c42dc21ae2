#pragma once
// The file exports of the active scheme: DXF drawing, shapefile triples and
// the text scheme file. Each asks for its file or folder and reports a
// failure in a message box.

class QWidget;

namespace pelta::profile {
class Profile;
}
namespace pelta::prompt {
class Prompter;
}

namespace pelta::app {

class CPeltaView;

// Asks for a .dxf path and writes the scheme with the label switches of the
// profile's Settings section.
void exportSchemeDxfCommand(CPeltaView& view, const profile::Profile& profile, prompt::Prompter& prompter,
                            QWidget* parent);
// Asks for a folder and writes the three shapefile layers named after the document.
void exportSchemeShapeCommand(CPeltaView& view, prompt::Prompter& prompter, QWidget* parent);
// Asks for a .txt path and writes the text scheme file.
void writeSchemeTextCommand(CPeltaView& view, prompt::Prompter& prompter, QWidget* parent);

} // namespace pelta::app
