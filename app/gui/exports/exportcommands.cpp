/*
 * Runs the exports of the open scheme and the tables built from its selection. File exports ask
 * for a path through a dialog or an installed chooser and pass the model to the exchange library.
 * Excel lists go through runListOnModel, either on the scheme's own database or on a copy swapped
 * in for the run. Selection commands write node or object ids, or pipe rows, into the scratch
 * database vyd.mdb, close it, and then open a table window whose query draws on that file. The
 * path chooser and the mark trail of the geobase export are the state kept between calls.
 */
#include "app/gui/exports/exportcommands.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/selectiondialogs.h"
#include "app/shell/shellsettings.h"
#include "dbaccess/dbfile.h"
#include "exchange/dxfexport.h"
#include "exchange/excelexport.h"
#include "exchange/excelsink.h"
#include "exchange/gui/workbookviewer.h"
#include "exchange/selectionexport.h"
#include "exchange/shapefile.h"
#include "exchange/textscheme.h"
#include "gis/map/digitalmap.h"
#include "gis/map/mapclassifier.h"
#include "gis/map/mapdxf.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "operation/geobasefittings.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/fs/folders.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::app {

namespace {

void showFailure(prompt::Prompter& prompter, const std::string& text) {
    prompter.messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Error, prompt::Answer::Ok);
}

// One chooser serves the whole process; the static lives inside a function so that it exists
// before its first use. While it is empty the file dialogs are shown.
ExportPathChooser& pathChooser() {
    static ExportPathChooser chooser;
    return chooser;
}

// A save path with `suffix` added when the name has no extension; empty when cancelled.
QString askSavePath(QWidget* parent, const QString& filter, const QString& suffix) {
    // The chooser's answer is returned as it stands, with no suffix added. No answer becomes an
    // empty string, which the callers take as cancel.
    if (pathChooser())
        return pathChooser()(filter).value_or(QString());
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// The folder "Excel" of the user's data folder, else of the program folder,
// found without regard to case.
std::filesystem::path excelFolder(const std::filesystem::path& programFolder) {
    std::error_code error;
    // The first base that has the folder wins whole: lists in the user's folder hide those of the
    // program folder and the two are not merged. A plain file called Excel is passed over, and the
    // error code keeps an unreadable entry from throwing.
    for (const std::filesystem::path& base : {fs::userDataFolder("pelta"), programFolder})
        if (auto found = fs::findNoCase(base, "Excel"); found && std::filesystem::is_directory(*found, error))
            return *found;
    return programFolder / "Excel";
}

} // namespace

// Passing an empty chooser brings the file dialogs back.
void setExportPathChooser(ExportPathChooser chooser) {
    pathChooser() = std::move(chooser);
}

void exportSchemeDxfCommand(CPeltaView& view, const profile::Profile& profile, prompt::Prompter& prompter,
                            QWidget* parent) {
    const model::CSchemeModel* model = view.document().model();
    if (!model)
        return;
    const QString path = askSavePath(parent, QStringLiteral("Dxf-файлы (*.dxf)"), QStringLiteral("DXF"));
    if (path.isEmpty())
        return;
    exchange::DxfLabelSwitches labels;
    labels.nodeValues = profile.getInt(kSettingsSection, "IsPeltaInf", 0) != 0;
    for (std::size_t i = 0; i < labels.info.size(); ++i)
        labels.info[i] = profile.getInt(kSettingsSection, text::formatC("IsInfo%zu", i), 0) != 0;
    // The map shown under the scheme goes with it.
    std::optional<gismap::MapDxfLayers> mapLayers;
    // Without a map the optional stays empty and the writer gets a null pointer. The layers are
    // held in this function because the writer receives only their address, which must stay valid
    // through the call.
    if (gismap::CDigitalMap* map = view.mapServices().addressMap())
        mapLayers.emplace(*map);
    std::string error;
    if (!exchange::exportSchemeDxf(*model, path.toStdString(), labels, error,
                                   mapLayers ? &*mapLayers : nullptr))
        showFailure(prompter, error);
}

void exportSchemeShapeCommand(CPeltaView& view, prompt::Prompter& prompter, QWidget* parent) {
    const model::CSchemeModel* model = view.document().model();
    if (!model)
        return;
    // An unsaved document has no path and so no title to name the layer files with. Only the last
    // suffix is dropped: "net.v2.dat" gives "net.v2".
    const QString title = QFileInfo(view.documentPath()).completeBaseName();
    if (title.isEmpty()) {
        showFailure(prompter, "Схема ещё не сохранена в файле");
        return;
    }
    // A folder has no name filter, so the chooser is called with an empty one.
    const QString folder =
        pathChooser() ? pathChooser()(QString()).value_or(QString())
                      : QFileDialog::getExistingDirectory(parent, QStringLiteral("Папка для файлов Shape"));
    if (folder.isEmpty())
        return;
    std::string error;
    if (!exchange::exportSchemeToShape(*model, folder.toStdString(), title.toStdString(), error))
        showFailure(prompter, error);
}

// Gathers what the export needs, namely the map, a link search, mark handling and two database
// paths, into one source structure and reports the outcome either way. Needs a loaded map with a
// classifier.
void exportGeobaseFittingsCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                                  const std::string& psFile, prompt::Prompter& prompter, QWidget* parent) {
    model::CNetworkGraph* graph = view.graph();
    if (!graph)
        return;
    gismap::CDigitalMap* map = view.mapServices().addressMap();
    if (!map || !map->classifier()) {
        showFailure(prompter, "Цифровая карта не загружена");
        return;
    }
    const QString path = askSavePath(parent, QStringLiteral("Файл геобазы (*.mdb)"), QStringLiteral("mdb"));
    if (path.isEmpty())
        return;
    operation::GeobaseExportSource source;
    source.map = map;
    // The view's hit test: a shown link within 10 pixels at the current scale.
    const double tolerance = 10.0 * view.unitsPerPixel();
    // Graph and tolerance are captured by value, so the callback does not depend on this scope. If
    // the link found is hidden the answer is null; no second search is made for a shown link
    // behind it. At 0.5 units per pixel the tolerance is 5 units.
    source.linkAt = [graph, tolerance](double x, double y) -> model::SectionLink* {
        const model::LinkRef near = graph->LinkNearPoint(x, y, tolerance);
        return near && !near.link->hidden ? near.link : nullptr;
    };
    // The marks the last export left, cleared alone while nothing else was marked since.
    static model::MarkTrail marks;
    // The trail is static and therefore needs no capture; this callback, the pointer below and the
    // sealing callback all work on the same object.
    source.clearMarks = [graph] { graph->ClearMarksAll(marks); };
    source.marks = &marks;
    source.sealMarks = [graph] { graph->SealMarks(marks); };
    source.psDatabase = psFile;
    // The name is matched without regard to case; with no match the plain path goes on to the
    // export, whose result then tells the outcome.
    const auto usa = fs::findNoCase(programFolder, "USA.mdb");
    source.templatePath = usa ? *usa : programFolder / "USA.mdb";
    const operation::GeobaseExportResult result =
        operation::exportGeobaseFittings(source, std::filesystem::path(path.toStdString()));
    // Repaints before either message, since marks may have changed even when no file was written.
    view.update();
    if (!result.written) {
        showFailure(prompter, result.message());
        return;
    }
    prompter.messageBox(result.message(), "", prompt::Buttons::Ok, prompt::Icon::Information,
                        prompt::Answer::Ok);
}

void writeSchemeTextCommand(CPeltaView& view, prompt::Prompter& prompter, QWidget* parent) {
    const model::CSchemeModel* model = view.document().model();
    if (!model)
        return;
    const QString path =
        askSavePath(parent, QStringLiteral("Расчетная схема (*.txt)"), QStringLiteral("TXT"));
    if (path.isEmpty())
        return;
    std::string error;
    if (!exchange::writeSchemeText(*model, path.toStdString(), error))
        showFailure(prompter, error);
}

namespace {

// Runs list file `listName` on the model's scheme database into a new
// workbook and opens it; tells the user when nothing was written.
bool runListOnModel(model::CSchemeModel& model, const std::filesystem::path& programFolder,
                    const std::string& listName, prompt::Prompter& prompter) {
    exchange::ExcelExportOptions options;
    options.outputFolder = exchange::workbookFolder();
    // The prompter is held by reference, which is enough because options does not outlive this
    // call.
    options.viewer = [&prompter](const std::string& path) { exchange::showWrittenWorkbook(path, prompter); };
    const exchange::ExcelExportResult result =
        exchange::runExcelExport(model, excelFolder(programFolder), listName, options);
    if (!result.written)
        showFailure(prompter, result.message);
    return result.written;
}

} // namespace

bool runExcelListCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                         const std::string& listName, prompt::Prompter& prompter) {
    // Without a model, database or graph the command returns false and shows nothing; later
    // failures are reported here or in runListOnModel, so callers need not repeat them.
    model::CSchemeModel* model = view.document().model();
    dao::Database* db = model && model->schemeDb ? model->schemeDb->GetDatabase() : nullptr;
    // db is null whenever model is null, so this order keeps model->graph from being read through
    // a null pointer.
    if (!db || !model->graph)
        return false;
    std::string error;
    // Written before the list runs; a failure ends the command with no workbook begun.
    if (!exchange::writeSelectedNodesTable(*db, *model->graph, error)) {
        showFailure(prompter, "Таблица выделенных узлов не создается: " + error);
        return false;
    }
    return runListOnModel(*model, programFolder, listName, prompter);
}

// Runs a list either on the scheme's own database or on another file. It does so by replacing
// model->schemeDb for the length of the run, so code called from the export sees the copy as the
// scheme database.
bool exportLossTablesCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                             const std::string& listName, const std::string& databasePath,
                             const std::optional<std::string>& password, prompt::Prompter& prompter) {
    model::CSchemeModel* model = view.document().model();
    if (!model || !model->schemeDb)
        return false;
    // An empty path means the results are in the scheme's own database. Unlike
    // runExcelListCommand, neither branch rewrites the table of selected nodes.
    if (databasePath.empty())
        return runListOnModel(*model, programFolder, listName, prompter);
    dbaccess::CDbFile copy;
    // OpenDatabase answers 1 on success; any other value is treated as a failure. An absent
    // password is passed as an empty one.
    if (copy.OpenDatabase(databasePath, password.value_or(std::string())) != 1) {
        showFailure(prompter,
                    "Копия схемы с результатами расчета тепловых потерь не открывается: " + databasePath);
        return false;
    }
    // The model reads the copy for the length of the export.
    dbaccess::CDbFile* own = std::exchange(model->schemeDb, &copy);
    bool written = false;
    // The copy is a local object. If an exception left the pointer in place, the model would go on
    // with the address of a destroyed database, so it is restored before the exception travels on.
    try {
        written = runListOnModel(*model, programFolder, listName, prompter);
    } catch (...) {
        model->schemeDb = own;
        throw;
    }
    model->schemeDb = own;
    return written;
}

void exportExcelTablesCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                              prompt::Prompter& prompter, QWidget* parent) {
    model::CSchemeModel* model = view.document().model();
    if (!model)
        return;
    const std::filesystem::path folder = excelFolder(programFolder);
    std::vector<std::string> titles;
    std::error_code error;
    // A folder that cannot be opened gives an empty range here, not an exception, and so leads to
    // the "no data" message. Only ".lst" in any letter case is taken; ".lst2" files belong to the
    // fixed commands below.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && text::toLower(entry.path().extension().string()) == ".lst")
            titles.push_back(entry.path().stem().string());
    // Directory iteration has no defined order, so the titles are sorted for a stable list.
    std::sort(titles.begin(), titles.end());
    if (titles.empty()) {
        showFailure(prompter, "Нет данных");
        return;
    }
    // The callback refers to locals of this function, which outlive the dialog because exec()
    // returns before they go.
    ExportTablesDialog dialog(parent, QStringLiteral("Выберите таблицу"), [&](const std::string& title) {
        return exchange::runExcelExportFile(*model, folder, title + ".lst");
    });
    for (const std::string& title : titles)
        dialog.addItem(QString::fromStdString(title));
    if (dialog.exec() != QDialog::Accepted || dialog.chosenIndex() < 0)
        return;
    // The titles were stripped to their stems above; the extension is added again to name the
    // file.
    runExcelListCommand(view, programFolder, dialog.chosenText().toStdString() + ".lst", prompter);
}

void exportHeatLossesCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                             prompt::Prompter& prompter, QWidget* parent) {
    ChoiceDialog dialog(parent, ChoiceDialog::Plain, QStringLiteral("Выберите таблицу"));
    dialog.addItem(QStringLiteral("Нормируемые тепловые потери"));
    dialog.addItem(QStringLiteral("Фактические тепловые потери"));
    // The negative index covers a dialog accepted with no row chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenIndex() < 0)
        return;
    // Index 0 is the first item added above, the normative losses. The order of the items and this
    // choice have to change together.
    runExcelListCommand(view, programFolder,
                        dialog.chosenIndex() == 0 ? "OUT_Тепловые потери.lst2"
                                                  : "OUT_Тепловые потери фактические.lst2",
                        prompter);
}

void exportCoolingTimeCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                              prompt::Prompter& prompter) {
    runExcelListCommand(view, programFolder, "OUT_Время остывания.lst2", prompter);
}

void openAnalysisWorkbookCommand(const profile::Profile& profile, prompt::Prompter& prompter) {
    const std::string path = profile.getString(kSettingsSection, "path_excel", "");
    if (path.empty()) {
        showFailure(prompter, "Книга анализа работы системы не задана (База измеренных данных)");
        return;
    }
    std::string error;
    if (!exchange::openWorkbookInExcel(path, error))
        showFailure(prompter, error);
}

namespace {

// The scratch database of the selection in the user's data folder, created
// when missing; null with `error` set when it cannot be opened.
std::unique_ptr<dao::Database> openScratchDatabase(std::string& path, std::string& error) {
    // Callers get failures as text and a null pointer, not as exceptions. The two handlers differ
    // in how they take the text: a DAO error by its description, a standard one by what().
    try {
        // The path is handed back because the callers later build queries that name this file.
        path = (fs::makeUserDataFolder("pelta") / "vyd.mdb").string();
        // An existing file is kept, together with the tables it holds from earlier runs.
        if (!std::filesystem::exists(path))
            dao::Database::createDatabase(path);
        auto db = std::make_unique<dao::Database>();
        db->open(path);
        return db;
    } catch (const dao::DaoException& failure) {
        error = failure.description();
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    return nullptr;
}

// A selected node with exactly one selected link: the last in key order.
model::ElementRecord* selectionEndNode(model::CNetworkGraph& graph) {
    // On a selected chain A-B-C, B has two selected links while A and C have one each; C comes
    // last in key order and is returned. A closed ring or a node with no selected link gives null,
    // and then the pipe table is not offered.
    model::ElementRecord* end = nullptr;
    for (auto& [key, node] : graph.nodes()) {
        if (!node.selected)
            continue;
        int selectedLinks = 0;
        for (model::LinkRef ref : model::linksOf(&node))
            selectedLinks += ref.link->selected ? 1 : 0;
        if (selectedLinks == 1)
            end = &node;
    }
    return end;
}

// Writes the selected nodes to the scratch database, then opens the table of one node kind in the
// database psFile with a query that refers to the scratch file by path.
void showSelectedKindTable(CPeltaView& view, model::CNetworkGraph& graph, int kind, const std::string& psFile,
                           prompt::Prompter& prompter) {
    std::string path;
    std::string error;
    std::unique_ptr<dao::Database> vyd = openScratchDatabase(path, error);
    // The short circuit matters: the writer is given *vyd only when the database was opened, and
    // error holds the text of whichever step failed.
    if (!vyd || !exchange::writeSelectedNodesVyd(*vyd, graph, error)) {
        showFailure(prompter, "Таблица выделенных узлов не создается: " + error);
        return;
    }
    // Closes the scratch database before its path goes into a query that is run from another
    // database.
    vyd.reset();
    const std::string table(model::nodeKindName(kind));
    const std::string query = exchange::selectedKindQuery(table, path);
    // An empty query means that the path cannot be put into one, so the user is shown the path.
    if (query.empty()) {
        showFailure(prompter, "Путь " + path + " не годится для запроса");
        return;
    }
    if (psFile.empty() || !std::filesystem::is_regular_file(psFile)) {
        showFailure(prompter, "База ПС не найдена: " + psFile);
        return;
    }
    view.OpenDatabaseTableWindow(psFile, table, query);
}

// The current layer of the digital map as the selection search reads it.
class MapLayerObjects : public exchange::SelectionObjectLayer {
public:
    // Every call goes to whichever layer is current in the map, so SelectLayer must come first and
    // the layer must stay the same while the adapter is in use.
    explicit MapLayerObjects(gismap::CDigitalMap& map) : map_(map) {}
    int count() override { return map_.GetObjectCount(); }
    dbaccess::MapBounds extent(int n) override { return map_.GetObjectExtent(n); }
    bool shape(int n, dbaccess::MapShape& out) override { return map_.GetObjectShape(n, out); }
    std::int32_t id(int n) override { return object(n).objectId; }
    // Sets the mark on the map's own object, not on a copy; the caller has to repaint for it to
    // show.
    void markSelected(int n) override { object(n).selected = 1; }

private:
    // Objects are numbered from 1 and stored from 0, so n = 1 reads objects[0]. n must lie between
    // 1 and the object count; 0 would wrap to a huge index.
    gismap::MapObject& object(int n) { return map_.currentLayer()->objects[static_cast<std::size_t>(n - 1)]; }
    gismap::CDigitalMap& map_;
};

void tell(prompt::Prompter& prompter, const std::string& message) {
    prompter.messageBox(message, "", prompt::Buttons::Ok, prompt::Icon::Information, prompt::Answer::Ok);
}

// Finds the objects of one map layer that lie on the selected links of all open schemes, marks
// them on the map and opens the layer's table limited to them. Several early exits are silent: no
// scheme, nothing selected, or a layer that cannot be made current.
void showObjectsOnSelection(CPeltaView& view, gismap::CDigitalMap& map, const std::string& layerName,
                            prompt::Prompter& prompter) {
    gismap::CMapLayer* layer = map.classifier() ? map.classifier()->FindLayer(layerName) : nullptr;
    if (!layer) {
        tell(prompter, layerName + " не найден, подключите Геобазу");
        return;
    }
    model::CSchemeModel* model = view.document().model();
    if (!model || !model->graph)
        return;
    const std::string table = layer->name;
    // The selection of every scheme: its extent and its copy.
    std::optional<dbaccess::MapBounds> extent;
    // The search takes a single graph, so the selections of the main scheme and of the additional
    // ones are copied into this temporary one. The schemes keep their own graphs.
    model::CNetworkGraph work;
    std::vector<model::CNetworkGraph*> graphs{model->graph};
    for (const auto& extra : view.additionalSchemes())
        if (extra && extra->model && extra->model->graph)
            graphs.push_back(extra->model->graph);
    // The extent grows over all the graphs and stays empty when none has a selection, which ends
    // the command below.
    for (model::CNetworkGraph* each : graphs) {
        exchange::widenSelectionExtent(*each, extent);
        exchange::copySelection(*each, work);
    }
    if (!extent)
        return;
    // Must precede the search, because MapLayerObjects reads the current layer.
    if (!map.SelectLayer(layerName))
        return;
    MapLayerObjects objects(map);
    // The tolerance is five pixels at the current scale: with 2 map units per pixel it is 10
    // units.
    const std::vector<std::int32_t> ids =
        exchange::findObjectsOnSelection(objects, work, *extent, 5.0 * view.unitsPerPixel());
    std::string path;
    std::string error;
    std::unique_ptr<dao::Database> vyd = openScratchDatabase(path, error);
    if (!vyd || !exchange::writeObjectIdsVyd(*vyd, ids, error)) {
        showFailure(prompter, "Таблица выделенных объектов не создается: " + error);
        return;
    }
    vyd.reset();
    // Shows the marks set during the search, and does so before the empty result is handled.
    view.repaintMarks();
    // An empty result has already been written to the scratch database; only the table window is
    // left out.
    if (ids.empty()) {
        tell(prompter, "Объекты типа \"" + layerName + "\" не найдены на выделенных участках");
        return;
    }
    const std::string query = exchange::objectsOnSelectionQuery(table, path);
    if (query.empty()) {
        showFailure(prompter, "Путь " + path + " не годится для запроса");
        return;
    }
    view.OpenMapTableWindow(layer->GetSourceName(), table, query);
}

} // namespace

// Delivers the same pipe rows twice, as a table window over the scratch database and as an Excel
// workbook. If the table cannot be written, the workbook is not made either.
void showSelectionPipeTable(CPeltaView& view, model::CNetworkGraph& graph, model::ElementRecord& start,
                            prompt::Prompter& prompter) {
    const std::vector<exchange::RoutePipeRow> rows = exchange::routeSectionPipeRows(graph, start);
    std::string path;
    std::string error;
    std::unique_ptr<dao::Database> vyd = openScratchDatabase(path, error);
    if (!vyd || !exchange::writeRouteSectionPipeTable(*vyd, rows, error)) {
        showFailure(prompter,
                    "Таблица \"" + std::string(exchange::kRoutePipeTable) + "\" не записана: " + error);
        return;
    }
    // The window below opens this same file, so the connection used for writing is closed first.
    vyd.reset();
    view.OpenDatabaseTableWindow(path, exchange::kRoutePipeTable, exchange::routePipeTableQuery());
    exchange::CExcelAutomation link;
    // The time is written with dashes because Windows does not allow a colon in a file name. The
    // stamp goes into the output path along with the base name.
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")).toStdString();
    link.Open(exchange::excelOutputPath(exchange::workbookFolder(), "Трубы.xlsx", stamp).string());
    link.viewer = [&prompter](const std::string& written) {
        exchange::showWrittenWorkbook(written, prompter);
    };
    exchange::writeRouteSectionWorkbook(link, rows);
    // Release tells whether the workbook was written, so the outcome is checked here and not after
    // the row writer.
    if (!link.Release())
        showFailure(prompter, "Книга не записана: " + link.lastError);
}

// The list is built on the first call and shared afterwards. Its order is the order of the items
// in the dialog, and its names are the ones looked up in the map's classifier.
const std::vector<std::string>& selectionGeobaseLayers() {
    static const std::vector<std::string> layers{"Опора",       "Дренажный кран",
                                                 "Воздушник",   "Запорная арматура",
                                                 "Компенсатор", "Угол поворота трубопровода"};
    return layers;
}

// Returns false only when there is no scheme or nothing is selected, with nothing shown. Once a
// selection exists it returns true, also after a cancel or a reported failure, so the result does
// not tell that a table was opened. A null map just leaves out the layer items.
bool openSelectionSourceTableCommand(CPeltaView& view, const std::string& psFile, prompt::Prompter& prompter,
                                     QWidget* parent, gismap::CDigitalMap* map) {
    model::CSchemeModel* model = view.document().model();
    if (!model || !model->graph || !model->graph->AnySelected())
        return false;
    model::CNetworkGraph& graph = *model->graph;
    // A set, so that many selected nodes of one kind give a single item.
    std::set<int> kinds;
    for (const auto& [key, node] : graph.nodes())
        if (node.selected && node.geoKind > 0)
            kinds.insert(node.geoKind);
    model::ElementRecord* end = selectionEndNode(graph);
    ChoiceDialog dialog(parent, ChoiceDialog::Plain,
                        QStringLiteral("Выберите таблицу объекта с исходной информацией"));
    // Runs parallel to the dialog's items: each addItem needs its push_back in the same order, as
    // the chosen index is used directly on this vector.
    std::vector<int> values; // per item: 0 the pipes, else the node kind
    if (end) {
        dialog.addItem(QStringLiteral("Трубопроводы"));
        values.push_back(0);
    }
    // Goes through the codes in ascending order and stops at the first one without a name, at 20
    // at the latest. The string views from nodeKindName are copied to strings before conversion.
    for (int code = 1; code <= 20 && !model::nodeKindName(code).empty(); ++code)
        if (kinds.contains(code)) {
            dialog.addItem(QString::fromStdString(std::string(model::nodeKindName(code))));
            values.push_back(code);
        }
    // The geobase layers the map holds in a database (value -1, by name).
    std::vector<std::string> layerItems;
    if (map && map->classifier())
        for (const std::string& name : selectionGeobaseLayers())
            if (const gismap::CMapLayer* layer = map->classifier()->FindLayer(name);
                layer && layer->database) {
                dialog.addItem(QString::fromStdString(name));
                values.push_back(-1);
                layerItems.push_back(name);
            }
    // True is returned here as well: there was a selection, and the user has been told that it
    // offers no table.
    if (values.empty()) {
        prompter.messageBox("Не найдены объекты выделенной сети", "", prompt::Buttons::Ok,
                            prompt::Icon::Information, prompt::Answer::Ok);
        return true;
    }
    // The upper bound protects the lookup in values that follows.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenIndex() < 0 ||
        dialog.chosenIndex() >= static_cast<int>(values.size()))
        return true;
    const int value = values[static_cast<std::size_t>(dialog.chosenIndex())];
    if (value == 0 && end)
        showSelectionPipeTable(view, graph, *end, prompter);
    else if (value > 0)
        showSelectedKindTable(view, graph, value, psFile, prompter);
    else if (value < 0 && map) {
        // Layer items come last, so the number of items before them is subtracted. With the pipes,
        // two kinds and two layers there are 5 values; choosing index 4 gives 4 - (5 - 2) = 1, the
        // second layer.
        const auto layerIndex =
            static_cast<std::size_t>(dialog.chosenIndex()) - (values.size() - layerItems.size());
        showObjectsOnSelection(view, *map, layerItems[layerIndex], prompter);
    }
    return true;
}

} // namespace pelta::app
