#pragma once
// The file exports of the active scheme: DXF drawing, shapefile triples and
// the text scheme file. Each asks for its file or folder and reports a
// failure in a message box.

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pelta::gismap {
class CDigitalMap;
}
namespace pelta::model {
class CNetworkGraph;
struct ElementRecord;
} // namespace pelta::model
namespace pelta::profile {
class Profile;
}
namespace pelta::prompt {
class Prompter;
}

namespace pelta::app {

class CPeltaView;

// Takes the place of the exports' file and folder dialogs (tests): given the
// dialog's name filter (empty for a folder), the path chosen or none for a
// cancel. An empty chooser puts the dialogs back.
using ExportPathChooser = std::function<std::optional<QString>(const QString& filter)>;
void setExportPathChooser(ExportPathChooser chooser);

// Asks for a .dxf path and writes the scheme with the label switches of the
// profile's Settings section.
void exportSchemeDxfCommand(CPeltaView& view, const profile::Profile& profile, prompt::Prompter& prompter,
                            QWidget* parent);
// Asks for a folder and writes the three shapefile layers named after the document.
void exportSchemeShapeCommand(CPeltaView& view, prompt::Prompter& prompter, QWidget* parent);
// "Создать данные по Геобазе": asks for a new ".mdb" and writes the fitting
// layers of the shown geodatabase map into it (from "USA.mdb" of
// `programFolder` and the templates of the PS database `psFile`), each object
// placed on the view's network; then tells what each kind gave.
void exportGeobaseFittingsCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                                  const std::string& psFile, prompt::Prompter& prompter, QWidget* parent);
// Asks for a .txt path and writes the text scheme file.
void writeSchemeTextCommand(CPeltaView& view, prompt::Prompter& prompter, QWidget* parent);

// The workbook exports of the folder "Excel" of the user's data folder, else
// of `programFolder`: each writes
// the selected nodes into the scheme's VYD, runs a list file into a new
// workbook in the user's documents and opens it with the desktop's viewer.
// "Таблицы Excel...": the "*.lst" lists that yield data, by kind.
void exportExcelTablesCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                              prompt::Prompter& prompter, QWidget* parent);
// "Тепловые потери": the normative or the actual heat-loss list.
void exportHeatLossesCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                             prompt::Prompter& prompter, QWidget* parent);
// "Замерзание": the cooling-time list.
void exportCoolingTimeCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                              prompt::Prompter& prompter);
// Runs list file `listName`; tells the user when nothing was written. True when written.
bool runExcelListCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                         const std::string& listName, prompt::Prompter& prompter);
// The input-table command on a selection: a chooser of "Трубопроводы" (when
// the selection has an end node) and of the node kinds of the selected
// nodes. "Трубопроводы" writes the route sections of the selection from its
// end node into "Трубы" of vyd.mdb in the user's data folder, shows that
// table and writes it into a new workbook opened with the desktop's viewer; a
// node kind keeps the selected nodes in VYD of vyd.mdb and shows the kind's
// rows of the PS database `psFile` for them. Each of the six fitting layers
// that `map` holds in a database is offered too: its objects whose first
// point lies within 5 pixels of a selected link are marked, their ids kept in
// VYD of vyd.mdb and their rows shown in a map table window. False when the
// view has no selection (the plain chooser then runs).
bool openSelectionSourceTableCommand(CPeltaView& view, const std::string& psFile, prompt::Prompter& prompter,
                                     QWidget* parent, gismap::CDigitalMap* map = nullptr);
// The route sections of the selection of `graph` from `start` into "Трубы"
// of vyd.mdb, shown in a table window and written into a new workbook.
void showSelectionPipeTable(CPeltaView& view, model::CNetworkGraph& graph, model::ElementRecord& start,
                            prompt::Prompter& prompter);
// The geobase layers the selection's chooser offers, in its order.
const std::vector<std::string>& selectionGeobaseLayers();
// The workbook of a heat-loss run: list `listName` run on the database at
// `databasePath` (the normative run's copy, with the selection it ran with)
// in place of the scheme's own, or on the scheme's own when the path is
// empty. False, with a message, when the copy does not open or nothing was written.
bool exportLossTablesCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                             const std::string& listName, const std::string& databasePath,
                             const std::optional<std::string>& password, prompt::Prompter& prompter);
// Opens the workbook named by Settings/path_excel with the desktop's viewer.
void openAnalysisWorkbookCommand(const profile::Profile& profile, prompt::Prompter& prompter);

} // namespace pelta::app
