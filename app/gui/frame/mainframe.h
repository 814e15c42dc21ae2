#pragma once
// The main window of pelta: menus with icons, seven toolbars, the status bar
// with its panes, five docking bars, the area of the scheme windows, and the
// placements of the main and scheme windows kept between runs.

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/gui/frame/registryschememaps.h"
#include "app/gui/frame/registrysheets.h"
#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/runs/childrun.h"
#include "app/shell/drawingresourcefiles.h"
#include "app/shell/shellsettings.h"
#include "operation/networkregistry.h"

class QAction;
class QLabel;
class QMdiSubWindow;
class QToolBar;
class QPlainTextEdit;

namespace pelta::profile {
class Profile;
}
namespace pelta::prompt {
class Prompter;
}
namespace pelta::results {
class TableWindow;
struct TableWindowRequest;
} // namespace pelta::results
namespace pelta::view {
class CStatusProgress;
}

namespace pelta::tiles {
class TileService;
}
namespace pelta::app {

class DockingBar;
class HeatLossCopy;
class ExplorerSheet;
class SchemeProtocolLocator;
class MdiClientArea;
class NavigatorBar;
class ProtocolBar;
class SchemeViewBase;
class CPeltaView;
class UserSession;

// Toolbars by index, with the role each toggles.
enum ToolbarIndex : int {
    MainToolbar = 0,
    GridToolbar = 1,
    GraphToolbar = 2,
    SchemeToolbar = 3,
    RegistryToolbar = 4,
    QueriesToolbar = 5,
    PsToolbar = 6,
    ToolbarCount = 7
};

// Roles whose toolbars the user shows and hides (and the profile keeps).
enum class ToolbarRole : int { Main, Scheme, Registry, Queries, Ps, Count };

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    ProtocolBar* protocolView() const { return protocol_; }
    tiles::TileService* tileService() const { return tileService_.get(); }
    // The request of the last run the frame started.
    const RunRequest& lastRunRequest() const { return lastRunRequest_; }
    MainFrame(profile::Profile& profile, UserSession& session, ShellSettings& settings,
              std::filesystem::path programFolder, prompt::Prompter& prompter, QWidget* parent = nullptr);
    ~MainFrame() override;

    QAction* action(int commandId) const { return actions_.value(commandId); }
    QToolBar* toolbar(int index) const { return toolbars_.at(index); }
    QLabel* pane(int index) const { return panes_.at(index); }
    NavigatorBar* navigator() const { return navigator_; }
    DockingBar* navigatorBar() const { return navigatorBar_; }
    DockingBar* explorerBar() const { return explorerBar_; }
    ExplorerSheet* explorer() const { return explorer_; }
    DockingBar* registryBar() const { return registryBar_; }
    DockingBar* registryPageBar() const { return registryPageBar_; }
    // Where the frame's own messages go.
    prompt::Prompter& prompter() const { return prompter_; }
    // The registry of the PS database the registry pages show.
    operation::NetworkRegistry& networkRegistry() { return registry_; }
    const RegistrySheet& registrySheet(bool floating) const {
        return floating ? registryPages_ : registryTabs_;
    }
    // Shows the floating registry sheet with only page `page` (0 trunk lines, 1 trunk
    // sections, 2 distribution networks).
    void showRegistryPage(int page);
    // The registry pages of both sheets shown again from the registry (after a registry edit).
    void refreshDirectoryPages();
    DockingBar* protocolBar() const { return protocolBar_; }
    MdiClientArea* mdiArea() const { return mdiArea_; }
    const std::filesystem::path& programFolder() const { return programFolder_; }

    // The scheme view of the current scheme window, or null.
    SchemeViewBase* activeSchemeView() const;
    // The current window's own action of that command (its data or its
    // object name "command<id>"), or null.
    QAction* activeWindowCommand(int commandId) const;

    // Opens the scheme database at `path` in a new scheme window; false (after
    // a message unless `quiet`) when it does not open.
    bool openDocument(const QString& path, bool quiet = false);
    // Shows `view` in a new scheme window.
    QMdiSubWindow* addSchemeView(SchemeViewBase* view);
    // "Создать", "Сохранить", "Сохранить как" on the document of the active scheme window.
    bool newDocument();
    bool saveDocument();
    bool saveDocumentAs();
    // The file dialogs of the documents opened from now on (tests script them).
    void setDocumentChoosers(SchemeDocument::Choosers choosers) { documentChoosers_ = std::move(choosers); }
    // Stand-ins for the scheme view's list and choice dialogs (tests).
    void setViewChoosers(CPeltaView::Environment choosers) { viewChoosers_ = std::move(choosers); }
    // The project and scheme files of the converter command (tests); empty: the file dialogs.
    using ConverterFiles = std::function<std::optional<std::pair<QString, QString>>()>;
    void setConverterFiles(ConverterFiles files) { converterFiles_ = std::move(files); }
    // "Конвертор...": pelta3cnv on an older project in the conversion window, then the result opens.
    bool runConverter();
    // The database "Привести к шаблону..." rewrites (tests); empty: the file dialog.
    using DatabaseChooser = std::function<std::optional<QString>()>;
    void setTemplateRebuildSource(DatabaseChooser chooser) { templateRebuildSource_ = std::move(chooser); }
    // "Привести к шаблону...": the chosen scheme database rewritten into a copy
    // of the program's template as <name>_convert.mdb, the tables left out
    // listed, then opened on request. The path of the new file, empty when
    // none was made.
    QString rebuildOnTemplate();
    // Asks for the login again ("Ввод схемы"); true when a user has logged in.
    void setRelogin(std::function<bool()> relogin) { relogin_ = std::move(relogin); }
    // "Справочники": a table of a reference database of the program folder,
    // chosen by name, in a table window (read-only unless the user is the
    // administrator); the window, or null.
    QWidget* openReferenceTable(int commandId);
    // "Таблицы..." and "Отчеты...": a source or result table of the active scheme in a table window.
    QWidget* openSchemeTable(int commandId);
    // Opens a table window on `request` (a window on the same table is replaced).
    results::TableWindow* openTableWindow(const results::TableWindowRequest& request,
                                          const std::string& schemeDatabase = {});
    // "Файлы геобазы...": the list of map files edited (the chooser gives the
    // list after editing); files already loaded stay, new ones are loaded, a
    // file taken off the list closes the map and the rest are loaded again; a
    // file that does not load is named and dropped. The list goes to the
    // profile (Settings/NGeobaza, "Geobaza %d"). The number of loads done.
    int loadGeobaseFiles();
    // The files of the profile's list not yet loaded, loaded under `view`
    // while its geobase is shown over the whole network; the number loaded.
    int loadListedGeobaseFiles(CPeltaView& view);
    // The map files now loaded, in their order.
    const QStringList& geobaseFileList() const { return geobaseFiles_; }
    using MapFilesChooser = std::function<std::optional<QStringList>()>;
    void setMapFilesChooser(MapFilesChooser chooser) { mapFilesChooser_ = std::move(chooser); }
    // "Тепловые камеры в файл...": the heat-chamber layer of the loaded map into a chosen "*.txt2".
    bool exportHeatChambers();
    using Txt2Chooser = std::function<std::optional<QString>()>;
    void setTxt2Chooser(Txt2Chooser chooser) { txt2Chooser_ = std::move(chooser); }
    gismap::CDigitalMap& applicationMap() const { return *applicationMap_; }
    // The map of the geobase files; null until the first is chosen.
    gismap::CDigitalMap* loadedApplicationMap() const {
        return applicationMap_ && applicationMap_->loaded() ? applicationMap_.get() : nullptr;
    }
    // "Свойства объекта...": the card of an object of the application map,
    // which the program installs (the cards sit above this library).
    using MapObjectCard = std::function<void(QWidget* parent, gismap::CDigitalMap& map)>;
    void setMapObjectCard(MapObjectCard card) { mapObjectCard_ = std::move(card); }
    // The card of one object of the application map, editable or read-only.
    using MapRecordCard = std::function<void(QWidget* parent, gismap::CDigitalMap& map,
                                             const std::string& layer, std::int32_t id, bool editable)>;
    void setMapRecordCard(MapRecordCard card) { mapRecordCard_ = std::move(card); }
    // The card of the rows `source` selects in `table` of a database (the
    // registry's own card): its end code, 2 when it does not open.
    using DatabaseCard = std::function<int(QWidget* parent, const std::string& database,
                                           const std::string& table, const std::string& source)>;
    void setDatabaseCard(DatabaseCard card) { databaseCard_ = std::move(card); }
    const DatabaseCard& databaseCard() const { return databaseCard_; }
    // False (told) without a loaded map or an installed card.
    bool showMapRecordCard(QWidget* parent, const std::string& layer, std::int32_t id, bool editable);
    void showMapObjectCard();
    // Map commands (mapcommands.cpp): "Классификатор..." over the shown map's
    // layers, "Поиск в геобазе..." and "Продолжение поиска".
    void showMapLayerList();
    void searchGeobase(bool next);
    // "Таблицы геобазы": the table of a chosen layer of the map in a table window.
    void openGeobaseLayerTable();
    // The field-condition grid of the search, which the program installs.
    using MapConditionsDialog = std::function<std::optional<std::vector<gismap::FieldCondition>>(
        QWidget* parent, const std::string& table, const std::vector<std::string>& columns)>;
    void setMapConditionsDialog(MapConditionsDialog dialog) { mapConditionsDialog_ = std::move(dialog); }
    // The symbol library over the program's symbol font; its end code (100 + n picks n).
    int chooseMapSymbol(QWidget* parent);
    // How long an open waits for another instance's write lock.
    void setWriteLockOptions(const fs::LockOptions& options) { writeLockOptions_ = options; }
    // True when the command is connected to a handler of the frame.
    bool hasHandler(int commandId) const { return handled_.contains(commandId); }
    // Why a disabled command does nothing (its status tip says it); empty for an enabled one.
    QString disabledReason(int commandId) const;
    // Selects the node named `name` in the active scheme and centres the view
    // on it; false when the scheme has no node of that name.
    bool showNodeByName(const QString& name);
    // Makes the scheme page's item of calculation-scheme `code` current.
    void selectSchemeCode(const QString& code);

    // Saves the placement of the main window (entry 0) and of every scheme
    // window (1..n, the current one last), and the state of the bars.
    void savePlacements();
    // Reopens the windows of the previous run; a damaged entry stops it.
    void restoreWindows();
    // The two halves of it: the main window's placement (before it shows),
    // then the scheme windows, reopened only when the placement was there.
    void restoreMainPlacement();
    void reopenSchemeWindows();

    // Sets the role flags from the indices (−1 hides the role), writes them, then arranges.
    void setToolbars(int main, int scheme, int registry, int queries, int ps);
    // Hides every created toolbar not among the first four indices, then shows each given one by its role's
    // flag.
    void arrangeToolbars(int main, int scheme, int registry, int queries, int ps);
    void showOnlyToolbar(int index);
    // The toolbars for the view of the current window (null: none open).
    void updateToolbarsForView(QWidget* view);

    // A progress bar for a long operation, beside the status bar's panes while the returned object lives.
    std::unique_ptr<view::CStatusProgress> startStatusProgress();

    // Shows or hides the commands the logged-in user may use.
    void applyRights();
    // Says once, in the status bar and on standard error, that the dialog
    // library is missing.
    void reportMissingLibrary(const QString& text);

    // The commands' states again, after something outside the frame they
    // depend on changed (the dialog library loaded).
    void refreshCommandStates() { updateCommandStates(activeSchemeView() != nullptr); }

signals:
    // A scheme being opened has reached `percent`; the frame shows it meanwhile.
    void schemeLoading(const QString& fileName, int percent);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class SchemeLoading;
    bool mainPlacementRead_ = false;
    // The bar of a scheme's consumer conversion while it runs.
    std::unique_ptr<view::CStatusProgress> conversionProgress_;
    void createActions();
    void createMenus();
    void createToolbars();
    void createStatusBar();
    void createDockingBars();
    void connectCommands();
    void restoreBarState();
    void saveBarVisibility();
    void onSubWindowActivated(QMdiSubWindow* window);
    // A new document with the logged-in user's rights and the frame's dialogs.
    std::unique_ptr<SchemeDocument> makeDocument();
    // Shows the document's network in a new scheme window and fills the scheme tree.
    CPeltaView* addDocumentView(std::unique_ptr<SchemeDocument> document);
    // The scheme page's tree for the document of `view`.
    void fillSchemeTree(CPeltaView* view);
    // Enables the commands for the active window and sets each disabled one's reason.
    void updateCommandStates(bool scheme);
    void toggleRole(ToolbarRole role, bool on);
    void showMessage(const QString& text);

    // Application commands.
    void openFile();
    void chooseDatabasePath(int commandId);
    void editWmsAddress();
    void registerUser();
    void editUserRights();
    void changeOwnPassword();
    void editSchemeUsers();
    // The planned and actual regime runs of the current scheme: settings
    // dialog, then trelk in the protocol bar.
    void runPlanned();
    void runActual();
    // The heat-loss runs of trelk; each ends with the workbook of its loss tables.
    void runNormativeLosses();
    RunRequest engineRequest(const QStringList& arguments) const;
    // The deviations run (deviationsrun.cpp): the import of measured values,
    // then one trelk run per line, each started when the one before has ended.
    void runDeviations();
    void runActualLosses();
    // Runs started from a scheme view (runcommands.cpp): the active view
    // with its run kind set, or null (after a message when a child of the
    // view still runs).
    CPeltaView* beginViewRun(int kind);
    // Starts the runs one after the other on the view's protocol; when the
    // last has ended the view reloads its network and `followUp` gets the
    // exit code. False when nothing started.
    bool startViewRun(CPeltaView& view, std::vector<RunRequest> requests, const QString& closingLine = {},
                      std::function<void(int)> followUp = {});
    // `networkWritten`: the run may have written the scheme's own tables, and the
    // network is read afresh; otherwise only the results are.
    void finishViewRun(QPointer<CPeltaView> view, int exitCode, const std::function<void(int)>& followUp,
                       bool networkWritten);
    // Drops the view's geobase, runs `reopen` and loads the geobase again when it returns true.
    void reopenSchemeGeobase(CPeltaView& view, const std::function<bool()>& reopen);
    // The protocol bar's command, the menu-mode commands.
    void connectRunCommands();
    void changeMenuMode(int commandId);
    QString programFolderText() const;
    std::function<bool()> relogin_;
    // After a heat-loss run: its message, then the workbook of its loss
    // tables read from `databasePath` (the scheme's own when empty); a run
    // that failed says so and exports nothing.
    void finishHeatLossRun(int exitCode, QPointer<CPeltaView> view, const std::string& listName,
                           const std::string& databasePath, const std::optional<std::string>& password);
    gismap::CDigitalMap::Folders mapFolders() const;
    // The geobase of the scheme window's database, when "geo.kls" describes one.
    void loadSchemeGeobase(CPeltaView& view);
    // The explorer's layer page: the application's map, else the active window's geobase.
    void showGeobaseLayers();

    profile::Profile& profile_;
    UserSession& session_;
    ShellSettings& settings_;
    // The web map's shared state; it outlives the scheme windows.
    std::unique_ptr<tiles::TileService> tileService_;
    std::filesystem::path programFolder_;
    RunRequest lastRunRequest_;
    // The normative heat-loss run's copy of the scheme, kept for its export.
    std::unique_ptr<HeatLossCopy> normativeLossCopy_;
    prompt::Prompter& prompter_;

    QMap<int, QAction*> actions_;
    QSet<int> handled_;
    // The current window's actions the frame's commands of the same id follow.
    QList<QMetaObject::Connection> childCommandWatch_;
    SchemeDocument::Choosers documentChoosers_;
    CPeltaView::Environment viewChoosers_;
    ConverterFiles converterFiles_;
    DatabaseChooser templateRebuildSource_;
    fs::LockOptions writeLockOptions_;
    std::array<QToolBar*, ToolbarCount> toolbars_{};
    std::array<bool, static_cast<int>(ToolbarRole::Count)> roleShown_{true, true, false, false, false};
    std::array<QLabel*, 4> panes_{};
    MdiClientArea* mdiArea_ = nullptr;
    NavigatorBar* navigator_ = nullptr;
    DockingBar* explorerBar_ = nullptr;
    ExplorerSheet* explorer_ = nullptr;
    std::unique_ptr<SchemeProtocolLocator> protocolLocator_;
    DockingBar* registryBar_ = nullptr;
    DockingBar* registryPageBar_ = nullptr;
    operation::NetworkRegistry registry_;
    NetworkRegistryMaps registryMaps_{registry_};
    SchemeRegistryView registryView_;
    RegistrySheet registryTabs_;
    RegistrySheet registryPages_;
    DockingBar* navigatorBar_ = nullptr;
    DockingBar* protocolBar_ = nullptr;
    ProtocolBar* protocol_ = nullptr;
    bool missingLibraryReported_ = false;
    std::unique_ptr<gismap::CDigitalMap> applicationMap_;
    MapObjectCard mapObjectCard_;
    MapRecordCard mapRecordCard_;
    DatabaseCard databaseCard_;
    MapConditionsDialog mapConditionsDialog_;
    // The layers the map commands work on; null (and said) when no map is loaded.
    MapLayers* shownMapLayers();
    std::unique_ptr<MapLayers> applicationLayers_;
    // "flibrt.ras" for the maps' point symbols, read at the first drawing.
    std::optional<std::optional<RasterSymbolFont>> symbolFont_;
    // The map services of a scheme window over its geobase (null: none) and the application's map.
    std::unique_ptr<SchemeMapServices> makeMapServices(CPeltaView& view, gismap::CDigitalMap* own);
    MapFilesChooser mapFilesChooser_;
    QStringList geobaseFiles_;
    Txt2Chooser txt2Chooser_;
};

} // namespace pelta::app
