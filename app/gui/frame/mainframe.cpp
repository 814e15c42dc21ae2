/*
 * Builds the program's main window and routes commands, one QAction per row of the command table,
 * shared by the menus and tool bars. A triggered action goes to a method of the frame, to the
 * active window's own action or to the active scheme view, which is looked up at the time of the
 * click. Opening a scheme runs from document to view to MDI sub-window and then to its maps;
 * activating a sub-window refreshes title, tool bars, command states, navigator and geobase pages
 * together. Calculation commands collect settings in dialogs, build a RunRequest and hand it to
 * startViewRun. Paths, role flags, map files and window placements are kept in the profile.
 */
#include "app/gui/frame/mainframe.h"
#include "app/gui/dialogs/winccprojectdialog.h"
#include "app/gui/schemeview/selectiondialogs.h"

#include "results/gui/tablewindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <iostream>
#include <set>

#include "app/gui/dialogs/aboutdialog.h"
#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/dialogs/icons.h"
#include "app/gui/dialogs/schemeusersdialog.h"
#include "app/gui/dialogs/sourcetemperaturedlg.h"
#include "app/gui/dialogs/userdialogs.h"
#include "app/gui/exports/exportcommands.h"
#include "app/gui/frame/dockingbar.h"
#include "app/gui/frame/explorersheet.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/frame/navigatorbar.h"
#include "app/gui/frame/opcdialogs.h"
#include "app/gui/frame/piezometercommand.h"
#include "app/gui/frame/territorycommand.h"
#include "app/gui/map/internetmaps.h"
#include "app/gui/map/mapservices.h"
#include "app/gui/map/schememapeditor.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/schemeview.h"
#include "app/runs/actuallosssettingsdialog.h"
#include "app/runs/calcsettingsdialogs.h"
#include "app/runs/conversionoutputdialog.h"
#include "app/runs/heatlossrun.h"
#include "app/runs/protocolbar.h"
#include "app/shell/commandtable.h"
#include "app/shell/complexsearch.h"
#include "app/shell/fragmentattributes.h"
#include "app/shell/linestyletable.h"
#include "app/shell/passwordfile.h"
#include "app/shell/schemeviewsettings.h"
#include "app/shell/shelldatabase.h"
#include "app/shell/userrights.h"
#include "app/shell/windowplacement.h"
#include "dbaccess/appservices.h"
#include "dbaccess/databaseopen.h"
#include "dbaccess/dbfile.h"
#include "exchange/excelexport.h"
#include "gis/tiles/tileservice.h"
#include "model/loadprogress.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/templatecopy.h"
#include "operation/gui/distributionnetworkspage.h"
#include "operation/gui/ptssheets.h"
#include "operation/gui/trunklinespage.h"
#include "operation/gui/trunksectionspage.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "platform/fs/folders.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "view/gui/statusprogress.h"

namespace pelta::app {

namespace {

// The length is passed on explicitly, so the view need not end in a zero byte. The bytes are taken
// as UTF-8.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Profile values of the role flags, in the order of ToolbarRole.
constexpr std::array<const char*, 5> kRoleKeys = {"IsToolbarMain", "IsToolbarCXEMA", "IsToolbarPTS",
                                                  "IsToolbarZ", "IsToolbarPS"};
// The toolbar of each role.
constexpr std::array<int, 5> kRoleToolbar = {MainToolbar, SchemeToolbar, RegistryToolbar, QueriesToolbar,
                                             PsToolbar};
// The toggle command of each role.
constexpr std::array<int, 5> kRoleCommand = {command::toolbarMain, command::toolbarScheme,
                                             command::toolbarRegistry, command::toolbarQueries,
                                             command::toolbarPs};

// These pseudo ids stand in the same int lists as real command ids. createMenus and createToolbars
// test for them before they look an action up, so a real command must not get the number 0, -1 or
// -2: its action would not be reached. The two negative ones are handled by createMenus alone and
// have no place in a tool bar list.
constexpr int kSeparator = 0;
constexpr int kInternetMapsMenu = -1;  // the "Интернет карты" submenu
constexpr int kTrunkPassportItem = -2; // "Паспорт МС": the passport command under a second name

// The object name is more than a label: QMainWindow::saveState and restoreState find a tool bar by
// it. Changing one makes the saved position of that bar unknown to the next start.
struct ToolbarLayout {
    const char* objectName;
    const char* title;
    std::vector<int> commands;
};

// The position in this array is the bar's index: createToolbars stores bar i in toolbars_[i],
// while kRoleToolbar and arrangeToolbars address bars by the named toolbar constants. A new entry
// must therefore go in at the place of its constant. A command listed in several bars, such as
// zoomIn, is one shared QAction, so its enabled and checked state agree everywhere.
const std::array<ToolbarLayout, ToolbarCount>& toolbarLayouts() {
    namespace c = command;
    // Built once, at the first call; later calls hand out the same array, so a reference to a
    // layout stays good for the whole run.
    static const std::array<ToolbarLayout, ToolbarCount> layouts = {{
        {"ToolbarMain",
         "Основная",
         {c::fileNew, c::fileOpen, c::fileSave, kSeparator, c::editCut, c::editCopy, c::editPaste, kSeparator,
          c::filePrint, c::filePrintPreview, kSeparator, c::plannedRun, c::actualRun, kSeparator,
          c::navigatorBar, c::explorerBar, kSeparator, c::appAbout}},
        {"ToolbarGrid", "Таблица", {c::editCopy, c::excelExport}},
        {"ToolbarGraph", "График", {c::piezometer, c::zoomIn, c::zoomOut}},
        // clang-format off
        {"ToolbarScheme",
         "Схема",
         {c::panMode, c::zoomIn, c::zoomOut, c::zoomSelection, kSeparator, c::addNode, c::addLine,
          c::moveNode, c::deleteObject, c::splitLines, c::moveLinkEnd, kSeparator, c::selectArea, c::selectPolygon,
          c::moveFragment, c::rotateScheme, c::rotationBack, kSeparator, c::objectProperties,
          c::objectResult, c::flowDirection, c::piezometricDirection, c::displayedInfo, c::showInformation, c::nodeNamesScheme, c::returnFromInner,
          kSeparator, c::showGeobase, c::backgroundCatalogue, c::rasterPlanSearch, c::copyBuilding, c::geobaseInfo}},
        // clang-format on
        {"ToolbarRegistry",
         "ПТС",
         {c::registryBar, c::registryPage0, c::registryPage1, c::registryPage2, c::nodeNamesNetwork,
          kSeparator, c::registryNodeTool, c::registryRemoveTool, c::pipelineTool}},
        {"ToolbarQueries", "Запросы", {c::queryTables, c::excelExport, c::reportEditor}},
        {"ToolbarPs", "ПС", {c::psDatabase, c::equipmentTables}},
    }};
    return layouts;
}

// The title carries an ampersand before its mnemonic letter, as Qt menus expect. The commands are
// read by createMenus from first to last, so their order here is their order on screen.
struct MenuLayout {
    const char* title;
    std::vector<int> commands;
};

// The selection, the attributes of the selected fragment, the orders along the flow and the city list.
std::vector<int> fragmentMenuCommands() {
    namespace c = command;
    // The fixed head of the menu. It ends with a separator because the attribute commands appended
    // next form a group of their own.
    std::vector<int> commands{c::selectArea,      c::selectPolygon,  c::moveFragment, kSeparator,
                              c::invertSelection, c::changedObjects, kSeparator};
    // The attribute commands come from their own table, so an attribute added there appears in
    // this menu without a change here. Its id also needs a row in the command table, since
    // createMenus looks the action up by id.
    for (const FragmentAttributeCommand& fragment : fragmentAttributeCommands())
        commands.push_back(fragment.id);
    for (const int id : {kSeparator, c::numberSections, c::sortSections, c::pipelineLengths,
                         c::deleteTemperatureGraphs, kSeparator, c::findCity, c::setCity})
        commands.push_back(id);
    return commands;
}

// The order of this list is the order of the menu bar. An id may stand in several menus, as
// registryPage0 or excelExport do in a menu and a tool bar; all places then show the same action.
// Each id other than the pseudo ids must have a row in the command table, from which createActions
// makes the actions.
const std::vector<MenuLayout>& menuLayouts() {
    namespace c = command;
    static const std::vector<MenuLayout> menus = {
        // clang-format off
        {"&Файл",
         {c::fileNew, c::fileOpen, c::fileClose, c::fileSave, c::fileSaveAs, kSeparator, c::converter,
          c::templateRebuild, c::psDatabase, c::fileLoad, kSeparator, c::exportDxf, c::exportShape, c::geobaseFittings,
          c::schemeText, kSeparator, c::filePrint, c::filePrintPreview, c::filePrintSetup, kSeparator,
          c::appExit}},
        // clang-format on
        {"&Правка", {c::editUndo, kSeparator, c::editCut, c::editCopy, c::editPaste}},
        {"&Вид",
         {c::toolbarMain,     c::toolbarScheme,   c::toolbarRegistry, c::toolbarQueries, c::toolbarPs,
          c::viewStatusBar,   kSeparator,         c::navigatorBar,    c::explorerBar,    c::registryBar,
          c::protocolBar,     kSeparator,         c::showWholeScheme, c::zoomIn,         c::zoomOut,
          c::typedScale,      c::goToCoordinates, c::panMode,         kSeparator,        c::snapGrid,
          c::scrollBars,      c::schemeFrame,     c::transparency,    kSeparator,        c::selectFragment,
          c::measureDistance, c::printFragment,   c::printParameters}},
        // clang-format off
        {"&Схема", {c::addNode, c::addLine, c::moveNode, c::deleteObject, c::splitLines, c::moveLinkEnd,
                    c::objectType, c::givenHeadNode, c::convertedNode, c::textTool, c::isolatedFragment,
                    c::shiftScheme, c::mergeSchemes, kSeparator,
                    c::objectProperties, c::objectResult, c::measuredObject, c::objectTable, c::toggleState,
                    c::toggleLabel, c::flowDirection, kSeparator,
                    c::showHiddenNames, c::hideHiddenNames, c::createMixingSchemes, c::deleteMixingSchemes,
                    kSeparator,
                    c::displayedInfo, c::geobaseFiles, c::showGeobase, c::copyBuilding, c::geobaseInfo,
                    c::backgroundCatalogue, c::rasterPlanSearch, c::backgroundFile, c::backgroundPicture, kInternetMapsMenu, kSeparator,
                    c::additionalSchemes, c::activeScheme, c::rotateScheme, c::rotationBack, c::addressSearch, kSeparator,
                    c::redrawScheme, c::refreshLabels, kSeparator,
                    c::innerSchemeTool, c::returnFromInner, c::rebuildInnerScheme, c::saveConsumerScheme, c::showInformation,
                    c::backgroundColour, c::systemObjects, kSeparator,
                    c::labelFont, c::textFont, c::trunkNameFont, c::lineStyle}},
        // clang-format on
        {"Фра&гмент", fragmentMenuCommands()},
        {"Изм&енение",
         {c::setLengths,       c::prefixNodeNames, c::setGeodeticMarks,  c::realToGeneral,
          c::renameSchemeCode, c::correctedLoads,  kSeparator,           c::repairFile,
          c::checkIntegrity,   kSeparator,         c::additionalObject,  c::repairObject,
          c::boundaryAct,      kSeparator,         c::gisSectionMasters, c::gisConsumerDistricts,
          c::gisLinkArmature,  c::gisMainsMasters, c::gisConsumerList,   c::gisImport}},
        {"Отобра&жение",
         {c::nodeNames, c::hashNames, c::registryLabels, c::auxiliarySections, c::meters, c::flowDistribution,
          kSeparator, c::keepProportions, c::nominalScale, c::labelScale}},
        {"&Анализ режима",
         {c::colourPipesByValue, c::colourConsumersByValue, kSeparator, c::negativeHeads,
          c::switchedOffConsumers2, c::flowTime, kSeparator, c::modeAnalysis}},
        {"Вы&деление",
         {c::highlightScheme, c::highlightSystemObject, c::highlightTrunk, c::highlightDistribution,
          c::highlightDistrict, c::highlightSource, c::highlightOwner, kSeparator, c::piezometricDirection,
          c::saveDirection, c::chooseDirection}},
        {"П&оиск",
         {c::findNodeByName, kSeparator, c::switchedOffConsumers, c::innerSchemeNodes, c::groundZeroNodes,
          c::winccObjects, c::opcObjects, c::unfinishedNodes, kSeparator, c::findBuilding, c::addressPage}},
        {"&Расчет",
         {c::plannedRun, c::actualRun, c::deviationsRun, kSeparator, c::normativeLossRun, c::actualLossRun,
          kSeparator, c::saveResult, kSeparator, c::piezometer, c::territoryView, c::hydrostaticZones}},
        {"Спр&авочники",
         {c::referenceTables, c::geobaseTables, c::geobaseLayerTables, c::mapObjectCard, c::mapLayerList,
          c::geobaseSearch, c::geobaseSearchNext, c::heatChambers, c::alignValves, c::equipmentTables}},
        {"&Запросы",
         {c::queryTables, c::resultTables, c::excelExport, c::reportEditor, kSeparator, c::excelTables,
          c::excelHeatLosses, c::excelCoolingTime, c::analysisWorkbook, c::analysisTables, c::airTemperatures,
          kSeparator, c::createQuery, c::saveQuery, c::runQueryFile}},
        {"От&четы",
         {c::networkVolume, c::networkPipeLength, c::networkHeatLosses, kSeparator, c::lengthsByDiameter,
          c::lengthsByDiameterAndLaying, c::pipeLengthsBySize, kSeparator, c::consumptionTotals,
          c::closedConsumptionTotals, c::openConsumptionTotals, kSeparator, c::trunkSectionLengths,
          c::distributionNetworkLengths, c::distributionNetworkPassport, kTrunkPassportItem}},
        {"АРМ ПТС",
         {c::workplacePts, c::workplacePs, kSeparator, c::registryPage0, c::registryPage1, c::registryPage2,
          kSeparator, c::registryNodeTool, c::registryRemoveTool, c::pipelineTool, c::distributionNodeTool,
          kSeparator, c::selectDistributionNetwork, c::selectDistributionNetwork2, c::selectTrunkLine,
          c::selectTrunkSection, kSeparator, c::pipelineOfSection, c::nodesAcrossSchemes}},
        {"С&ервис",
         {c::fullAccess, c::minimumAccess, kSeparator, c::opcServer, c::measuredDataBase, c::wmsSetting,
          kSeparator, c::registerUser, c::userRights, c::changePassword, c::passwordFile, kSeparator,
          c::schemeUsers}},
        {"&Окно", {c::windowCascade, c::windowTile, kSeparator, c::nextWindow, c::previousWindow}},
        {"&Справка", {c::helpIndex, kSeparator, c::appAbout}},
    };
    return menus;
}

} // namespace

// The protocol bar's double-click: the active scheme view shows the node or
// element a protocol line names, and the explorer shows its scheme code.
class SchemeProtocolLocator : public ProtocolElementLocator {
public:
    // The locator keeps a reference to the frame. The frame itself owns the locator through
    // protocolLocator_, so the reference does not outlive its target.
    explicit SchemeProtocolLocator(MainFrame& frame) : frame_(frame) {}
    // The active view gets the first word: false comes back when no scheme view is active or the
    // view does not show the node. The explorer tree is touched after that test, so a miss leaves
    // its selection as it was.
    bool showNode(const ProtocolNodeKey& key) override {
        CPeltaView* view = qobject_cast<CPeltaView*>(frame_.activeSchemeView());
        if (!view || !view->showNode(key))
            return false;
        frame_.selectSchemeCode(key.kod);
        return true;
    }
    // Works like showNode for a link given by its two end nodes. When the ends carry different
    // codes, the tree follows the first one, so the order of the arguments matters for the
    // explorer.
    bool showLink(const ProtocolNodeKey& first, const ProtocolNodeKey& second) override {
        CPeltaView* view = qobject_cast<CPeltaView*>(frame_.activeSchemeView());
        if (!view || !view->showLink(first, second))
            return false;
        frame_.selectSchemeCode(first.kod);
        return true;
    }

private:
    MainFrame& frame_;
};

// The steps below depend on one another. The role flags must be read before createActions, which
// checks the toggles by them. Actions must exist before menus and tool bars list them, and the
// docking bars before connectCommands ties their toggles to them. restoreBarState comes after the
// bars and docks are made, because a saved layout can place just what is already there.
MainFrame::MainFrame(profile::Profile& profile, UserSession& session, ShellSettings& settings,
                     std::filesystem::path programFolder, prompt::Prompter& prompter, QWidget* parent)
    : QMainWindow(parent), profile_(profile), session_(session), settings_(settings),
      programFolder_(std::move(programFolder)), prompter_(prompter) {
    setObjectName("MainFrame");
    setWindowTitle(QStringLiteral("ОРТАН-07"));
    setWindowIcon(programIcon());
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                   QMainWindow::AllowTabbedDocks);

    // The activation signal is connected here, before any window can be added, so the first scheme
    // opened already passes through onSubWindowActivated.
    mdiArea_ = new MdiClientArea(this);
    setCentralWidget(mdiArea_);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &MainFrame::onSubWindowActivated);

    // The present value of each flag serves as the default, so a profile without the entry leaves
    // the role as the class declares it. The loop relies on kRoleKeys having the same order as
    // roleShown_.
    for (std::size_t role = 0; role < roleShown_.size(); ++role)
        roleShown_[role] = profile_.getInt(kSettingsSection, kRoleKeys[role], roleShown_[role] ? 1 : 0) != 0;
    // The line styles every scheme view shares; the style dialog saves them on OK.
    applicationLineStyles().load(profile_);
    // Made before any view exists, because addDocumentView hands the bare pointer to each new
    // view. editWmsAddress later changes this same service in place instead of making another, so
    // those pointers stay valid.
    tileService_ = makeTileService(profile_, programFolder_, settings_.wmsAddress,
                                   mapCacheFolder(profile_, fs::userDataFolder("pelta").string()));

    createActions();
    createStatusBar();
    createDockingBars();
    createToolbars();
    createMenus();
    connectCommands();
    restoreBarState();
    // The restored layout may have brought tool bars back by its own record; this call applies the
    // role flags over it.
    arrangeToolbars(MainToolbar, SchemeToolbar, RegistryToolbar, QueriesToolbar, PsToolbar);
    // Puts the frame into its state without a window: plain title, empty panes, scheme commands
    // disabled. With no sub-window in the area updateToolbarsForView leaves the main tool bar
    // alone in view, subject to its role flag, until a window is activated.
    onSubWindowActivated(nullptr);
    applyRights();
    resize(1280, 860);
}

// Windows are deleted by hand here because Qt would otherwise destroy them in the base class
// destructor, after the members of this class are gone. The documents hold pointers to the frame's
// prompter and profile, which makeDocument gives them.
MainFrame::~MainFrame() {
    // The scheme windows go while the frame is whole: their documents close
    // their files, and no activation reaches a frame half destroyed.
    mdiArea_->disconnect(this);
    // subWindowList returns a list of its own, so deleting a window during the walk does not
    // change what the loop steps over.
    for (QMdiSubWindow* window : mdiArea_->subWindowList())
        delete window;
}

// Makes one action per row of the command table and files it in actions_ under its id. Whatever
// follows, menus, tool bars, handlers and state updates, finds its action through that id, so this
// must run first.
void MainFrame::createActions() {
    for (const CommandInfo& info : commandTable()) {
        // A command's text may hold two parts divided by a tab, the caption and its key.
        // "Copy\tCtrl+C" gives section 0, "Copy", as the caption and section 1, "Ctrl+C", as the
        // accelerator; a text without a tab gives an empty accelerator.
        auto* action = new QAction(commandIcon(info.icon), qs(info.text).section('\t', 0, 0), this);
        action->setObjectName(QStringLiteral("command%1").arg(info.id));
        action->setData(info.id);
        // For a ChildCommand the whole text with the tab becomes the action's text: a Qt menu then
        // draws the key at the right edge without registering a shortcut. Other commands get a
        // real shortcut.
        const QString accelerator = qs(info.text).section('\t', 1);
        // The window's own action has the key; a second one would make it ambiguous.
        if (!accelerator.isEmpty() && info.state == CommandState::ChildCommand)
            action->setText(qs(info.text));
        else if (!accelerator.isEmpty())
            action->setShortcut(QKeySequence(accelerator));
        action->setStatusTip(qs(info.help));
        action->setToolTip(qs(info.help));
        // Commands of the Toggle kind are checkable from the start. One exception comes later:
        // updateCommandStates makes displayedInfo checkable once a scheme view is there.
        action->setCheckable(info.kind == CommandKind::Toggle);
        if (info.state == CommandState::NotBuilt)
            action->setEnabled(false);
        actions_.insert(info.id, action);
    }
    // The tools of the scheme view: one of them at a time, in menus and tool bars alike.
    auto* tools = new QActionGroup(this);
    // ExclusiveOptional lets the user switch the current tool off again, so having no tool checked
    // is a valid state. Plain exclusivity would keep one tool checked from the first choice on.
    tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // A second pass is needed because the group takes actions out of actions_, which the first
    // loop fills.
    for (const CommandInfo& info : commandTable())
        if (CPeltaView::isToolCommand(info.id))
            tools->addAction(actions_.value(info.id));
    // Setting a check from code does not emit triggered, the signal the handlers are connected to.
    // These initial states therefore write nothing back to the profile, here and in setToolbars
    // alike.
    action(command::fileLoad)->setChecked(settings_.fileLoad);
    for (std::size_t role = 0; role < roleShown_.size(); ++role)
        action(kRoleCommand[role])->setChecked(roleShown_[role]);
    action(command::viewStatusBar)->setChecked(true);
}

// A second menu item for `original`: another text, the same command and state.
static void addTwinAction(QMenu* menu, QAction* original, const QString& text) {
    // The twin is a separate action because one QAction has one text. Icon and status tip are
    // copied once; the enabled state is followed for as long as both exist.
    QAction* twin = menu->addAction(original->icon(), text);
    twin->setObjectName(original->objectName() + QStringLiteral("twin"));
    twin->setStatusTip(original->statusTip());
    twin->setEnabled(original->isEnabled());
    // A click is passed on as a trigger of the original, so the handler stays connected in one
    // place. QAction::trigger does nothing while the original is disabled.
    QObject::connect(twin, &QAction::triggered, original, &QAction::trigger);
    // The twin is the context object of this connection, so the connection ends with the menu item
    // and the lambda does not run on a deleted one.
    QObject::connect(original, &QAction::changed, twin,
                     [twin, original] { twin->setEnabled(original->isEnabled()); });
}

// Turns the layouts into menus. The pseudo ids are sorted out first and what remains must be a
// command id. The internet maps submenu gets a lookup function instead of actions, so it draws on
// the same shared actions as the rest.
void MainFrame::createMenus() {
    // A menu taller than the screen scrolls, so that each of its items is in reach.
    menuBar()->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    for (const MenuLayout& layout : menuLayouts()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(layout.title));
        for (int id : layout.commands) {
            if (id == kSeparator)
                menu->addSeparator();
            else if (id == kInternetMapsMenu)
                menu->addMenu(internetMapsMenu(menu, [this](int command) { return action(command); }));
            else if (id == kTrunkPassportItem)
                addTwinAction(menu, action(command::distributionNetworkPassport),
                              QStringLiteral("Паспорт МС"));
            else
                menu->addAction(action(id));
        }
    }
}

// Makes the bars in index order and keeps each under its index in toolbars_. Which of them are
// visible is not decided here but by arrangeToolbars and showOnlyToolbar, so the bars may be
// created freely before the rights and windows are known.
void MainFrame::createToolbars() {
    for (int index = 0; index < ToolbarCount; ++index) {
        const ToolbarLayout& layout = toolbarLayouts()[index];
        auto* bar = new QToolBar(QString::fromUtf8(layout.title), this);
        bar->setObjectName(QString::fromUtf8(layout.objectName));
        bar->setIconSize(QSize(20, 20));
        for (int id : layout.commands) {
            if (id == kSeparator)
                bar->addSeparator();
            else
                bar->addAction(action(id));
        }
        addToolBar(Qt::TopToolBarArea, bar);
        toolbars_[index] = bar;
    }
}

// The other methods address the panes by number: 0 is the message written by showMessage, 2 takes
// the scale in onSubWindowActivated and 3 the cursor position. Names and samples must keep that
// order.
void MainFrame::createStatusBar() {
    // The message pane, then the current element, the scale and the position,
    // each as wide as its sample text.
    const std::array<const char*, 4> names = {"MessagePane", "ElementPane", "ScalePane", "PositionPane"};
    const std::array<const char*, 4> samples = {"", "Регул давл. КАМЕРА 888 - КАМЕРА 888", "1:8888.8888",
                                                "L 888888:888888 C 888:888"};
    // Pane 0 is added with stretch 1 and takes the room left over. The rest are permanent widgets
    // at the right end, which temporary status messages do not cover.
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(names[i]);
        if (i == 0) {
            label->setText(QStringLiteral("Готово"));
            statusBar()->addWidget(label, 1);
        } else {
            label->setFrameShape(QFrame::Panel);
            label->setFrameShadow(QFrame::Sunken);
            // The minimum width is that of the sample text in the label's own font plus 8 pixels,
            // so ordinary values do not make the panes jump. The samples are UTF-8 and must be
            // converted before they are measured.
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString::fromUtf8(samples[i])) + 8);
            statusBar()->addPermanentWidget(label);
        }
        panes_[i] = label;
    }
}

// Creates the docks and their contents. Contents that depend on the current scheme receive a
// lambda instead of a view, which asks for the active view at each call; they follow the user from
// window to window and get null when no scheme is active.
void MainFrame::createDockingBars() {
    // Explorer: the geobase layers, the open schemes, the address and complex
    // searches; only the scheme page is shown until a geobase opens.
    explorer_ = new ExplorerSheet(
        [this]() -> ExplorerViewServices* { return qobject_cast<CPeltaView*>(activeSchemeView()); });
    // The indices are the fixed page numbers of the explorer sheet: 0 geobase, 2 address, 3
    // residential complexes. showGeobaseLayers switches the same three on and off; page 1, the
    // scheme tree, is left shown.
    for (int page : {0, 2, 3})
        explorer_->ShowTab(page, false);
    explorer_->addressPage()->setViewSource(
        [this]() -> AddressView* { return qobject_cast<CPeltaView*>(activeSchemeView()); });
    explorer_->resize(250, 300);
    explorerBar_ = new DockingBar(QStringLiteral("Проводник"), "ExplorerBar", explorer_, true, this);
    addDockWidget(Qt::LeftDockWidgetArea, explorerBar_);

    // The path is set before the sheets are built, since both receive this registry and may read
    // from it.
    registry_.setDatabasePath(settings_.psFile);
    // One adapter, registryView_, serves whichever view is active: each call binds it anew, with
    // null when there is none, and then returns its address. A caller should ask again for every
    // operation, because a kept pointer would silently speak for another view after the next call.
    auto activeRegistryView = [this]() -> operation::RegistryView* {
        auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
        registryView_.bind(view);
        return view ? &registryView_ : nullptr;
    };
    registryTabs_ =
        createRegistrySheet(registry_, activeRegistryView, false, programFolder_,
                            [this](const std::string& name, const operation::ReferenceTableEntry& entry) {
                                return openRegistryReferenceTable(*this, name, entry);
                            });
    // A second sheet over the same registry and the same view source, for the floating page bar.
    // The two sheets have pages of their own, which is why refreshDirectoryPages has to go over
    // both.
    registryPages_ = createRegistrySheet(registry_, activeRegistryView, true);
    registryBar_ = new DockingBar(QStringLiteral("АРМ ПТС"), "RegistryBar", registryTabs_.sheet, true, this);
    registryBar_->setAllowedAreas(Qt::RightDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, registryBar_);

    registryPageBar_ = new DockingBar(QString(), "RegistryPageBar", registryPages_.sheet, true, this);
    registryPageBar_->setAllowedAreas(Qt::LeftDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, registryPageBar_);
    // The page bar is given a dock area first and then floated, so that it has a place to return
    // to. It stays hidden until showRegistryPage gives it a title and shows it.
    registryPageBar_->setFloating(true);
    const QRect screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    // Places the bar near the right edge of the primary screen. With a screen 1920 wide its left
    // edge comes to 1620, 50 pixels below the top.
    registryPageBar_->move(screen.width() - 300, 50);
    registryPageBar_->hide();

    navigator_ = new NavigatorBar([this] { return activeSchemeView(); });
    navigatorBar_ = new DockingBar(QStringLiteral("Навигатор"), "NavigatorBar", navigator_, false, this);
    addDockWidget(Qt::RightDockWidgetArea, navigatorBar_);
    navigatorBar_->setFloating(true);
    navigatorBar_->move(900, 100);

    protocol_ = new ProtocolBar;
    protocol_->setObjectName("ProtocolText");
    protocolLocator_ = std::make_unique<SchemeProtocolLocator>(*this);
    // Without an active scheme view the source returns null, and a double-click on a protocol line
    // has no locator to ask. The locator itself is made once and looks the view up at each use.
    protocol_->setLocatorSource([this]() -> ProtocolElementLocator* {
        return activeSchemeView() ? protocolLocator_.get() : nullptr;
    });
    protocol_->resize(600, 160);
    protocolBar_ = new DockingBar(QStringLiteral("Протокол"), "ProtocolBar", protocol_, false, this);
    addDockWidget(Qt::BottomDockWidgetArea, protocolBar_);
    protocolBar_->hide();
}

// Connects the actions with their work. Handlers look up the active view when they run and quietly
// do nothing without a suitable one, because the active window can change between connecting and
// clicking.
void MainFrame::connectCommands() {
    namespace c = command;
    // Connects to triggered, not toggled: updateCommandStates sets checks from code all the time
    // and must not start a command by doing so. A handler may take the new check state or no
    // argument. Calling this twice for one id would connect both handlers, and a click would run
    // the two of them.
    auto on = [this](int id, auto handler) {
        handled_.insert(id);
        connect(action(id), &QAction::triggered, this, handler);
    };
    on(c::fileOpen, [this] { openFile(); });
    on(c::fileNew, [this] { newDocument(); });
    on(c::fileSave, [this] { saveDocument(); });
    on(c::fileSaveAs, [this] { saveDocumentAs(); });
    on(c::converter, [this] { runConverter(); });
    on(c::templateRebuild, [this] { rebuildOnTemplate(); });
    // The id is captured by value, so the three commands share one method that tells them apart.
    // The same pattern serves the scheme tables below.
    for (int id : {c::referenceTables, c::geobaseTables, c::equipmentTables})
        on(id, [this, id] { openReferenceTable(id); });
    for (int id : {c::queryTables, c::resultTables, c::reportEditor})
        on(id, [this, id] { openSchemeTable(id); });
    on(c::fileClose, [this] { mdiArea_->closeActiveSubWindow(); });
    on(c::appExit, [this] { close(); });
    on(c::appAbout, [this] { AboutDialog(this).exec(); });
    // Changes the setting in memory and in the profile together, so the choice holds for this run
    // and for the next.
    on(c::fileLoad, [this](bool checked) {
        settings_.fileLoad = checked;
        profile_.writeInt(kSettingsSection, settingsKey::fileLoad, checked ? 1 : 0);
    });
    on(c::geobaseFiles, [this] { loadGeobaseFiles(); });
    on(c::mapObjectCard, [this] { showMapObjectCard(); });
    on(c::mapLayerList, [this] { showMapLayerList(); });
    on(c::geobaseSearch, [this] { searchGeobase(false); });
    on(c::geobaseSearchNext, [this] { searchGeobase(true); });
    on(c::geobaseLayerTables, [this] { openGeobaseLayerTable(); });
    on(c::heatChambers, [this] { exportHeatChambers(); });
    on(c::psDatabase, [this] { chooseDatabasePath(c::psDatabase); });
    on(c::passwordFile, [this] { chooseDatabasePath(c::passwordFile); });
    on(c::wmsSetting, [this] { editWmsAddress(); });
    on(c::registerUser, [this] { registerUser(); });
    on(c::userRights, [this] { editUserRights(); });
    on(c::changePassword, [this] { changeOwnPassword(); });
    on(c::schemeUsers, [this] { editSchemeUsers(); });
    on(c::plannedRun, [this] { runPlanned(); });
    on(c::actualRun, [this] { runActual(); });
    on(c::normativeLossRun, [this] { runNormativeLosses(); });
    on(c::actualLossRun, [this] { runActualLosses(); });
    // The export commands share this form: they take the active view as CPeltaView, and a table
    // window or an empty area makes the cast null and ends the command without a message.
    on(c::exportDxf, [this] {
        if (auto* sketch = qobject_cast<CPeltaView*>(activeSchemeView()))
            exportSchemeDxfCommand(*sketch, profile_, prompter_, this);
    });
    on(c::geobaseFittings, [this] {
        if (auto* sketch = qobject_cast<CPeltaView*>(activeSchemeView()))
            exportGeobaseFittingsCommand(*sketch, programFolder(), networkRegistry().databasePath(),
                                         prompter_, this);
    });
    on(c::exportShape, [this] {
        if (auto* sketch = qobject_cast<CPeltaView*>(activeSchemeView()))
            exportSchemeShapeCommand(*sketch, prompter_, this);
    });
    on(c::schemeText, [this] {
        if (auto* sketch = qobject_cast<CPeltaView*>(activeSchemeView()))
            writeSchemeTextCommand(*sketch, prompter_, this);
    });
    on(c::excelTables, [this] {
        if (auto* sketch = qobject_cast<CPeltaView*>(activeSchemeView()))
            exportExcelTablesCommand(*sketch, programFolder_, prompter_, this);
    });
    on(c::excelHeatLosses, [this] {
        if (auto* sketch = qobject_cast<CPeltaView*>(activeSchemeView()))
            exportHeatLossesCommand(*sketch, programFolder_, prompter_, this);
    });
    on(c::excelCoolingTime, [this] {
        if (auto* sketch = qobject_cast<CPeltaView*>(activeSchemeView()))
            exportCoolingTimeCommand(*sketch, programFolder_, prompter_);
    });
    on(c::analysisWorkbook, [this] { openAnalysisWorkbookCommand(profile_, prompter_); });
    on(c::measuredDataBase, [this] { runArchiveSettingsCommand(profile_, this); });
    on(c::opcServer, [this] { runOpcSettingsCommand(profile_, prompter_, this); });
    on(c::deviationsRun, [this] { runDeviations(); });
    // Printing and the gestures of the active scheme window: the canvas's own commands.
    for (const auto& [id, viewId] : {std::pair{c::filePrint, view::scrollcommand::print},
                                     {c::filePrintPreview, view::scrollcommand::printPreview},
                                     {c::filePrintSetup, view::scrollcommand::pageSetup},
                                     {c::printParameters, view::scrollcommand::printParameters},
                                     {c::printFragment, view::gesture::printFragment},
                                     {c::selectFragment, view::gesture::selectFragment},
                                     {c::measureDistance, view::gesture::measure}})
        on(id, [this, viewId = viewId] {
            // The canvas has an action of its own for each of these ids, and triggering that one
            // keeps its enabled state in force. The frame's action is just another button for it.
            if (SchemeViewBase* view = activeSchemeView())
                view->commandAction(viewId)->trigger();
        });
    on(c::piezometer, [this] {
        if (auto* sketch = qobject_cast<CPeltaView*>(activeSchemeView()))
            openPiezometer(*mdiArea_, sketch->document(), prompter_, sketch);
    });
    on(c::territoryView, [this] {
        if (auto* sketch = qobject_cast<CPeltaView*>(activeSchemeView()))
            openTerritoryView(*this, *mdiArea_, *sketch);
    });
    on(c::nextWindow, [this] { mdiArea_->activateNextSubWindow(); });
    on(c::previousWindow, [this] { mdiArea_->activatePreviousSubWindow(); });
    on(c::windowCascade, [this] { mdiArea_->cascadeSubWindows(); });
    on(c::windowTile, [this] { mdiArea_->tileSubWindows(); });
    on(c::zoomIn, [this] {
        if (SchemeViewBase* view = activeSchemeView())
            view->commandAction(view::scrollcommand::zoomIn)->trigger();
    });
    on(c::zoomOut, [this] {
        if (SchemeViewBase* view = activeSchemeView())
            view->commandAction(view::scrollcommand::zoomOut)->trigger();
    });
    // The mode goes to each open scheme window, not to the active one alone, so it does not seem
    // to change when the user switches windows.
    on(c::panMode, [this](bool checked) {
        for (QMdiSubWindow* window : mdiArea_->subWindowList())
            if (auto* view = qobject_cast<CPeltaView*>(window->widget()))
                view->setPanMode(checked);
    });
    on(c::viewStatusBar, [this](bool checked) { statusBar()->setVisible(checked); });
    // A command of this state belongs to the window in front: its own action with the same id is
    // found at the click and triggered. onSubWindowActivated and updateCommandStates mirror that
    // action's state into the frame's.
    for (const CommandInfo& info : commandTable())
        if (info.state == CommandState::ChildCommand)
            on(info.id, [this, id = info.id] {
                if (QAction* own = activeWindowCommand(id); own && own->isEnabled())
                    own->trigger();
            });
    // These commands are carried out by the scheme view itself. For showGeobase the switch is read
    // after runCommand has returned, so the test sees the state the command left, and files are
    // loaded just when the geobase ended up on.
    for (const CommandInfo& info : commandTable())
        if (info.state == CommandState::ViewCommand)
            on(info.id, [this, id = info.id] {
                if (auto* view = qobject_cast<CPeltaView*>(activeSchemeView())) {
                    view->runCommand(id);
                    // The geobase switched on loads the files of the profile's list.
                    if (id == c::showGeobase && view->switches().isGeobaza)
                        loadListedGeobaseFiles(*view);
                }
            });

    connectRunCommands();
    on(c::registryPage0, [this] { showRegistryPage(0); });
    on(c::registryPage1, [this] { showRegistryPage(1); });
    on(c::registryPage2, [this] { showRegistryPage(2); });
    // The loop index is both the position in kRoleCommand and the ToolbarRole value, so the
    // enumeration and the three role arrays must keep one order.
    for (std::size_t role = 0; role < roleShown_.size(); ++role)
        on(kRoleCommand[role],
           [this, role](bool checked) { toggleRole(static_cast<ToolbarRole>(role), checked); });

    // Bar toggles follow the bars, also when a bar's own close button hides it.
    const std::array<std::pair<int, DockingBar*>, 4> bars = {{{c::navigatorBar, navigatorBar_},
                                                              {c::explorerBar, explorerBar_},
                                                              {c::registryBar, registryBar_},
                                                              {c::protocolBar, protocolBar_}}};
    // Each toggle is tied to its bar in both directions. The handler side acts on triggered and
    // the other side calls setChecked, so the two connections do not set each other off in a
    // circle.
    for (const auto& [id, bar] : bars) {
        QAction* toggle = action(id);
        handled_.insert(id);
        DockingBar* dock = bar;
        connect(toggle, &QAction::triggered, dock, [dock](bool checked) { dock->setVisible(checked); });
        // The signal's own argument is not used: Qt also reports false when a bar merely lies
        // behind another in a tab group. isHidden stays false then, so the toggle remains checked
        // as long as the bar is open.
        connect(dock, &QDockWidget::visibilityChanged, toggle,
                [toggle, dock](bool) { toggle->setChecked(!dock->isHidden()); });
    }
}

// Both registry sheets list the same trunk lines, sections and networks in separate page objects.
// A change made through one has to be read again by both, or the other would go on showing the old
// rows.
void MainFrame::refreshDirectoryPages() {
    for (const RegistrySheet* sheet : {&registryPages_, &registryTabs_}) {
        sheet->lines->Refresh(0);
        sheet->sections->Refresh(0);
        sheet->networks->Refresh(0);
    }
}

// Chooses the page before the bar is shown, so the old page does not appear first. The title is
// set here because the bar was created without one, and raise brings it forward when it is already
// open under another window.
void MainFrame::showRegistryPage(int page) {
    registryPages_.pages->ShowPage(page);
    registryPageBar_->setWindowTitle(QStringLiteral("Построение тепловых сетей"));
    registryPageBar_->show();
    registryPageBar_->raise();
}

// The role's standard tool bar is shown or hidden whatever window is active, and the flag goes to
// the profile at once. arrangeToolbars reads the flag later, so the choice survives a change of
// window.
void MainFrame::toggleRole(ToolbarRole role, bool on) {
    const auto index = static_cast<std::size_t>(role);
    roleShown_[index] = on;
    toolbars_[kRoleToolbar[index]]->setVisible(on);
    profile_.writeInt(kSettingsSection, kRoleKeys[index], on ? 1 : 0);
}

// Each argument is the tool bar for one role, and a negative one switches the role off. Unlike
// arrangeToolbars, this changes the role flags for good: with scheme = -1 the scheme role is
// unchecked, 0 is written to its profile entry, and its bar stays away when a scheme window is
// activated later.
void MainFrame::setToolbars(int main, int scheme, int registry, int queries, int ps) {
    const std::array<int, 5> indices = {main, scheme, registry, queries, ps};
    for (std::size_t role = 0; role < indices.size(); ++role) {
        roleShown_[role] = indices[role] >= 0;
        action(kRoleCommand[role])->setChecked(roleShown_[role]);
        profile_.writeInt(kSettingsSection, kRoleKeys[role], roleShown_[role] ? 1 : 0);
    }
    arrangeToolbars(main, scheme, registry, queries, ps);
}

// Shows the given bars as far as their roles are on. The role flags are read but not changed, so
// passing -1 hides a bar for the moment and a later call with its index brings it back.
void MainFrame::arrangeToolbars(int main, int scheme, int registry, int queries, int ps) {
    const std::array<int, 5> indices = {main, scheme, registry, queries, ps};
    // This pass hides the bars that are not among the first four arguments. The ps bar is not
    // looked for here, so it is hidden too and returns in the second loop when its role is on.
    for (int index = 0; index < ToolbarCount; ++index)
        if (std::find(indices.begin(), indices.begin() + 4, index) == indices.begin() + 4)
            toolbars_[index]->hide();
    // An index outside 0..ToolbarCount-1 names no bar and is skipped; -1 is the usual way to leave
    // a role without one.
    for (std::size_t role = 0; role < indices.size(); ++role)
        if (indices[role] >= 0 && indices[role] < ToolbarCount)
            toolbars_[indices[role]]->setVisible(roleShown_[role]);
}

// Goes past the role flags: the one bar is shown and the others hidden, without a change to what
// the user chose. The next arrangeToolbars call restores that choice.
void MainFrame::showOnlyToolbar(int index) {
    for (int other = 0; other < ToolbarCount; ++other)
        toolbars_[other]->setVisible(other == index);
}

// A null view does not always mean that the last window is gone. While the area still lists
// windows the bars stay as they are, which avoids hiding and showing them again; an empty area
// keeps the main bar. A window that is not a scheme gets the table bar alone.
void MainFrame::updateToolbarsForView(QWidget* view) {
    if (!view) {
        if (mdiArea_->subWindowList().isEmpty())
            arrangeToolbars(MainToolbar, -1, -1, -1, -1);
        return;
    }
    if (qobject_cast<SchemeViewBase*>(view))
        arrangeToolbars(MainToolbar, SchemeToolbar, RegistryToolbar, QueriesToolbar, PsToolbar);
    else
        showOnlyToolbar(GridToolbar);
}

std::unique_ptr<view::CStatusProgress> MainFrame::startStatusProgress() {
    return std::make_unique<view::CStatusProgress>(statusBar());
}

// Uses currentSubWindow, not activeSubWindow: the current one remains known while the program is
// in the background. The result is null with no window and also when the window in front is
// something else, such as a table, so callers must test it.
SchemeViewBase* MainFrame::activeSchemeView() const {
    QMdiSubWindow* window = mdiArea_->currentSubWindow();
    return window ? qobject_cast<SchemeViewBase*>(window->widget()) : nullptr;
}

// Finds the action that the window in front offers for a frame command. It matches by object name,
// "command" and the number, so id 500 looks for "command500", or by an integer kept as the
// action's data. The first match is returned; null means the window does not know the command.
QAction* MainFrame::activeWindowCommand(int commandId) const {
    QMdiSubWindow* window = mdiArea_->currentSubWindow();
    if (!window || !window->widget())
        return nullptr;
    const QString name = QStringLiteral("command%1").arg(commandId);
    // The type of the data is checked before its value, since toInt would also turn a numeric
    // string, or something unreadable as 0, into a number and could match the wrong action.
    for (QAction* own : window->widget()->findChildren<QAction*>())
        if (own->objectName() == name ||
            (own->data().typeId() == QMetaType::Int && own->data().toInt() == commandId))
            return own;
    return nullptr;
}

// Brings everything that depends on the window in front up to date. It is the handler of the
// area's signal and is also called directly by the constructor and by addSchemeView, so it must
// accept null and being called twice for the same window.
void MainFrame::onSubWindowActivated(QMdiSubWindow* window) {
    QWidget* view = window ? window->widget() : nullptr;
    // The watches on the former window's actions are cut first. Otherwise a change in a window now
    // in the background would still enable or check the frame's commands.
    for (const QMetaObject::Connection& watch : childCommandWatch_)
        disconnect(watch);
    childCommandWatch_.clear();
    for (const CommandInfo& info : commandTable())
        if (info.state == CommandState::ChildCommand)
            if (QAction* own = activeWindowCommand(info.id))
                childCommandWatch_.push_back(connect(own, &QAction::changed, this, [this, id = info.id] {
                    // The action is looked up anew rather than captured. When the signal of a
                    // background window arrives late, or the action no longer exists, the frame's
                    // command takes the state of the window in front or is disabled.
                    QAction* own = activeWindowCommand(id);
                    action(id)->setEnabled(own && own->isEnabled());
                    if (own && action(id)->isCheckable())
                        action(id)->setChecked(own->isChecked());
                }));
    // The document's title joins the program's, as the frame's title style asks.
    setWindowTitle(window ? QStringLiteral("ОРТАН-07 - [%1]").arg(window->windowTitle())
                          : QStringLiteral("ОРТАН-07"));
    // Bars first, then command states; both look at the window in front. The panes follow: a
    // scheme window fills the scale at once, while any other window has panes 1 to 3 emptied so
    // that no old scale or position stays behind.
    updateToolbarsForView(view);
    updateCommandStates(qobject_cast<SchemeViewBase*>(view) != nullptr);
    if (auto* schemeView = qobject_cast<SchemeViewBase*>(view))
        pane(2)->setText(schemeView->scaleText());
    else
        for (int i = 1; i < 4; ++i)
            pane(i)->clear();
    navigator_->refresh();
    // A scheme may have a geobase of its own, so the explorer's geobase pages can change with the
    // window.
    showGeobaseLayers();
}

// Gives the text that updateCommandStates appends to a disabled command's tip; an enabled or
// unknown command gives an empty string. The causes are tried from the most lasting to the most
// passing: a command that is not built, one the window does not offer, the view's own refusal, and
// at last the advice to open a scheme.
QString MainFrame::disabledReason(int commandId) const {
    QAction* command = action(commandId);
    if (!command || command->isEnabled())
        return {};
    const std::string_view reason = notBuiltReason(commandId);
    if (!reason.empty())
        return qs(reason);
    // Two cases are told apart here: the window has the action but it is disabled, or the window
    // has no such action at all.
    if (findCommand(commandId) && findCommand(commandId)->state == CommandState::ChildCommand)
        return activeWindowCommand(commandId)
                   ? QStringLiteral("в окне ничего не выделено (на схеме: Вид > Выделить фрагмент)")
                   : QStringLiteral("текущее окно этого не делает");
    QString viewReason;
    if (auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
        view && !view->commandEnabled(commandId, &viewReason))
        return viewReason;
    return QStringLiteral("откройте расчетную схему");
}

// Goes over the command table and sets enabled, checked and tip for each row. The rules run in
// order and a later one may override an earlier one, so their sequence is part of the result.
// scheme tells whether a scheme window is in front; the finer questions go to the view.
void MainFrame::updateCommandStates(bool scheme) {
    for (const CommandInfo& info : commandTable()) {
        QAction* command = action(info.id);
        // Rows of this state depend on the flag alone, unless the geobase rule below narrows it
        // for a geobase command.
        if (info.state == CommandState::NeedsScheme)
            command->setEnabled(scheme);
        if (info.state == CommandState::ChildCommand) {
            QAction* own = activeWindowCommand(info.id);
            command->setEnabled(own && own->isEnabled());
            // A switch of the window shows the window's state.
            if (command->isCheckable())
                command->setChecked(own && own->isChecked());
        }
        // For geobase commands that the view does not run itself, its refusal still counts. With a
        // scheme in front and a refusing view the command is disabled; without a view there is
        // nobody to refuse, and a command that does not need a scheme stays enabled.
        if (info.state != CommandState::ViewCommand && CPeltaView::isGeobaseCommand(info.id)) {
            auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
            command->setEnabled((info.state != CommandState::NeedsScheme || scheme) &&
                                !(view && !view->commandEnabled(info.id)));
        }
        if (info.state == CommandState::ViewCommand) {
            auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
            command->setEnabled(scheme && view && view->commandEnabled(info.id));
            // The command is made checkable here, as it may not be a Toggle in the table. It has
            // to come before setChecked, which has no effect on an action that is not checkable.
            if (info.id == command::displayedInfo && view) {
                command->setCheckable(true);
                command->setChecked(view->switches().noInfoSwitch());
            }
            if (info.id == command::backgroundPicture && view)
                command->setChecked(view->switches().isPicture != 0);
            if (info.id == command::showGeobase && view)
                command->setChecked(view->switches().isGeobaza != 0);
            // Without a scheme the tool is unchecked. The tools' group permits that, because it is
            // optional.
            if (CPeltaView::isToolCommand(info.id))
                command->setChecked(scheme && view && view->toolCommandState(info.id).checked);
        }
        // The view has the last word on the check mark: when switchCommandState returns true, its
        // value replaces what was set above. The enabled value it also delivers is not used here.
        if (auto* view = qobject_cast<CPeltaView*>(activeSchemeView()); view && command->isCheckable()) {
            bool enabled = false, checked = false;
            if (view->switchCommandState(info.id, enabled, checked, nullptr))
                command->setChecked(checked);
        }
        // Must stay after the rules above, because disabledReason reads the enabled state they
        // have just set. The tip is rebuilt from the table's help text on each pass, so an old
        // reason does not remain and reasons do not pile up.
        const QString reason = disabledReason(info.id);
        const QString tip =
            reason.isEmpty() ? qs(info.help)
                             : qs(info.help) + QStringLiteral(" (недоступно: ") + reason + QLatin1Char(')');
        command->setStatusTip(tip);
        command->setToolTip(tip);
    }
}

// Puts a view into a sub-window and connects it with the panes, the navigator and the explorer. It
// returns the window after making it active, so on return activeSchemeView yields this view and
// the command states are those of this view.
QMdiSubWindow* MainFrame::addSchemeView(SchemeViewBase* view) {
    QMdiSubWindow* window = mdiArea_->addSubWindow(view);
    // Closing the window destroys it together with its view. fillSchemeTree relies on that: it
    // listens to the view's destroyed signal to clear the explorer's tree.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(commandIcon("file-open"));
    window->setWindowTitle(view->documentPath().isEmpty() ? QStringLiteral("Схема")
                                                          : QFileInfo(view->documentPath()).fileName());
    connect(view, &SchemeViewBase::viewChanged, navigator_, &NavigatorBar::refresh);
    view->attachProfile(profile_);
    // Text from a window in the background is dropped, since the panes belong to the window in
    // front. The index is checked because it comes from the view and there are just panes_.size()
    // panes.
    connect(view, &SchemeViewBase::statusPaneText, this, [this, view](int index, const QString& text) {
        if (view == activeSchemeView() && index >= 0 && index < static_cast<int>(panes_.size()))
            pane(index)->setText(text);
    });
    // The position is rounded to whole units: 1234.6 is shown as 1235. The navigator receives the
    // pointer's screen position, not the scheme coordinates.
    connect(view, &SchemeViewBase::cursorMoved, this, [this](double x, double y) {
        pane(3)->setText(QStringLiteral("X %1 Y %2").arg(x, 0, 'f', 0).arg(y, 0, 'f', 0));
        navigator_->trackCursor(QCursor::pos());
    });
    if (auto* sketch = qobject_cast<CPeltaView*>(view)) {
        SchemeDocument& document = sketch->document();
        window->setWindowTitle(document.caption());
        // The document's caption, or the view's title while it shows an inner scheme.
        const auto showTitle = [this, window, sketch, &document] {
            // A title suffix means that the view shows an inner scheme, and then the view's own
            // title is used. The sub-window gets the text in either case, the frame just when this
            // window is the current one.
            const QString caption =
                sketch->titleSuffix().isEmpty() ? document.caption() : sketch->frameTitle();
            window->setWindowTitle(caption);
            if (window == mdiArea_->currentSubWindow())
                setWindowTitle(QStringLiteral("ОРТАН-07 - [%1]").arg(caption));
        };
        connect(&document, &SchemeDocument::captionChanged, window, showTitle);
        connect(sketch, &CPeltaView::frameTitleChanged, window, showTitle);
        // The network may be loaded again while the window is open. The tree is then filled anew,
        // and a conversion bar that did not reach 100 is removed.
        connect(&document, &SchemeDocument::networkLoaded, this, [this, sketch] {
            conversionProgress_.reset();
            fillSchemeTree(sketch);
        });
        // The bar is made at the first report and taken away at 100, so a document that converts
        // nothing does not show one. The frame keeps a single bar, which the next report reuses.
        connect(&document, &SchemeDocument::progress, this, [this](int percent) {
            showMessage(QStringLiteral("Преобразование потребителей: %1%").arg(percent));
            if (!conversionProgress_)
                conversionProgress_ = startStatusProgress();
            conversionProgress_->SetPos(percent);
            if (percent >= 100)
                conversionProgress_.reset();
        });
        // A document opened before the view was made has sent its networkLoaded signal already, so
        // the tree is filled here once by hand. Without a model the call returns at once.
        fillSchemeTree(sketch);
    }
    window->showMaximized();
    mdiArea_->setActiveSubWindow(window);
    // Called directly so that the frame is up to date on return, whether or not the area has
    // signalled this activation.
    onSubWindowActivated(window);
    return window;
}

// Shows the network's branches in the explorer under the file's title, and arranges for that item
// to go with the last window of the title. Nothing happens while the document has no model.
void MainFrame::fillSchemeTree(CPeltaView* view) {
    SchemeTreePage* page = explorer_->schemePage();
    const model::CSchemeModel* network = view->document().model();
    if (!page || !network)
        return;
    // The title is the name up to the last dot: "City.north.mdb" gives "City.north". The same
    // expression is used when a window closes, and the two must agree or the item would not be
    // found.
    const QString title = QFileInfo(view->documentPath()).completeBaseName();
    std::vector<SchemeTreePage::Branch> branches;
    for (const model::SchemeTreeBranch& branch : network->SchemeTreeBranches()) {
        SchemeTreePage::Branch item{QString::fromStdString(branch.text), {}};
        for (const std::string& child : branch.children)
            item.children << QString::fromStdString(child);
        branches.push_back(std::move(item));
    }
    page->fillSchemeTree(title, branches);
    // The item goes with the last window of its file.
    QPointer<QTreeWidget> tree = page->tree();
    QPointer<MdiClientArea> area = mdiArea_;
    // Looked at once the window is gone: while it is being destroyed the
    // area still lists it though it is no longer a sub-window. A frame torn
    // down takes the page, and the queued look with it.
    connect(view, &QObject::destroyed, page, [area, tree, title, page] {
        // The check is queued on the page, so it runs after the destruction is complete, and Qt
        // drops it if the page goes first. Tree and area are held by QPointer because they too may
        // be gone by then.
        QMetaObject::invokeMethod(
            page,
            [area, tree, title] {
                if (!tree || !area)
                    return;
                for (QMdiSubWindow* window : area->subWindowList())
                    if (auto* other = qobject_cast<SchemeViewBase*>(window->widget());
                        other && QFileInfo(other->documentPath()).completeBaseName() == title)
                        return;
                // Reached when no remaining window has this title, so the item with its branches
                // can go.
                delete findTreeChild(tree, nullptr, title);
            },
            Qt::QueuedConnection);
    });
}

// Each document, opened or new, starts from this setup. The prompter and the profile are passed as
// pointers into the frame, so a document must not outlive it; the destructor sees to that by
// deleting the windows first. The user's rights are read from the session at this moment.
std::unique_ptr<SchemeDocument> MainFrame::makeDocument() {
    SchemeDocument::Setup setup;
    setup.prompter = &prompter_;
    setup.profile = &profile_;
    setup.user.administrator = session_.isAdministrator();
    setup.user.modeGroup = session_.hasModeGroupRight();
    setup.dialogParent = this;
    setup.templatePath = (programFolder_ / "Основная.mdb").string();
    setup.writeLockOptions = writeLockOptions_;
    setup.choosers = documentChoosers_;
    return std::make_unique<SchemeDocument>(std::move(setup));
}

// Takes over the document and builds the complete view around it. The order counts: the window
// comes first so that the view has a size, then the environment, then the maps that lie under the
// scheme. The view belongs to its sub-window; the returned pointer is for use, not for deletion.
CPeltaView* MainFrame::addDocumentView(std::unique_ptr<SchemeDocument> document) {
    auto* view = new CPeltaView(std::move(document));
    addSchemeView(view);
    CPeltaView::Environment environment;
    environment.profile = &profile_;
    environment.session = &session_;
    environment.prompter = &prompter_;
    environment.dataFolder = fs::userDataFolder("pelta").string();
    environment.editFileList = viewChoosers_.editFileList;
    environment.chooseScheme = viewChoosers_.chooseScheme;
    environment.choosePicture = viewChoosers_.choosePicture;
    environment.chooseRasterFolder = viewChoosers_.chooseRasterFolder;
    environment.passwordFile = settings_.passwordFile;
    // The tile service remains the frame's property and is shared by the views; the view gets a
    // plain pointer.
    environment.tiles = tileService_.get();
    connect(view, &CPeltaView::commandStatesChanged, this,
            [this] { updateCommandStates(activeSchemeView() != nullptr); });
    // The state signal is connected just before, so a change reported during the first update
    // already reaches the menus.
    view->OnInitialUpdate(environment);
    // Services without an own map come first. loadSchemeGeobase replaces them with services that
    // know the scheme's geobase, if it finds one, so a scheme without a geobase still has the
    // application map.
    view->setMapServices(makeMapServices(*view, nullptr));
    view->setRegistryMaps(&registryMaps_);
    loadSchemeGeobase(*view);
    // The map editor looks both maps up at each call: the geobase is reloaded with the scheme.
    DigitalMapEditor::Sources maps;
    // SchemeGeobase::of is asked at each call instead of keeping a pointer, and the editor must
    // expect null when the scheme has no geobase at that moment.
    maps.own = [view]() -> gismap::CDigitalMap* {
        SchemeGeobase* geobase = SchemeGeobase::of(view);
        return geobase ? &geobase->map : nullptr;
    };
    maps.map = [this] { return loadedApplicationMap(); };
    view->setMapEditor(std::make_unique<DigitalMapEditor>(std::move(maps)));
    // After a reopening the explorer must be filled again, because its pages would otherwise point
    // at layers of the geobase that was replaced.
    view->setGeobaseReopener([this, view](const std::function<bool()>& reopen) {
        reopenSchemeGeobase(*view, reopen);
        showGeobaseLayers();
    });
    // Live tags are offered just when the OPC session has a reader at this moment; otherwise the
    // view gets no source here.
    if (opcSession().reader())
        view->setTagSource(&opcTagSource());
    // Left to the end, because it reads the view's switches and redraws the view when files were
    // loaded.
    loadListedGeobaseFiles(*view);
    return view;
}

gismap::CDigitalMap::Folders MainFrame::mapFolders() const {
    return {programFolder_.string(), fs::userDataFolder("pelta").string()};
}

// Looks for map layers inside the scheme's own database. It needs an open database and a "geo.kls"
// in the program folder or the user's data folder; without either it leaves the view with the
// services it has.
void MainFrame::loadSchemeGeobase(CPeltaView& view) {
    const model::CSchemeModel* network = view.document().model();
    dao::Database* database = network && network->schemeDb ? network->schemeDb->GetDatabase() : nullptr;
    // The error code variant of exists is used so that an unreadable folder counts as a missing
    // file instead of throwing.
    std::error_code ec;
    if (!database || (!std::filesystem::exists(programFolder_ / "geo.kls", ec) &&
                      !std::filesystem::exists(fs::userDataFolder("pelta") / "geo.kls", ec)))
        return;
    // The object is handed to the view, and the rest of the frame reaches it through
    // SchemeGeobase::of. On both failing ways out it is deleted at once, so that call does not
    // find a geobase that is not usable.
    auto* geobase = new SchemeGeobase(mapFolders(), &view);
    if (!geobase->map.LoadSchemeGeobase(*database)) {
        showMessage(QString::fromStdString(geobase->map.lastError()));
        delete geobase;
        return;
    }
    // A scheme keeps a geobase of its own only when it holds a table of one
    // of the layers "geo.kls" describes; any other scheme has none.
    const auto& layers = geobase->map.classifier()->layers();
    if (std::none_of(layers.begin(), layers.end(),
                     [database](const auto& layer) { return database->tableExists(layer->name); })) {
        delete geobase;
        return;
    }
    // Reached when at least one described layer has a table in the scheme; now the view's services
    // are replaced by ones that include this map.
    view.setMapServices(makeMapServices(view, &geobase->map));
    showMessage(QStringLiteral("Геобаза схемы: %1").arg(mapSummary(geobase->map)));
}

// Builds the services through which a view reaches the maps. The own map is fixed at this point,
// while the application map is looked up at each call, because loadGeobaseFiles may create it long
// after the view was opened.
std::unique_ptr<SchemeMapServices> MainFrame::makeMapServices(CPeltaView& view, gismap::CDigitalMap* own) {
    DigitalMapServices::Sources sources;
    sources.own = own;
    sources.application = [this] { return applicationMap_.get(); };
    // symbolFont_ has two levels. The outer one is empty until the first request; the inner one
    // tells whether a font was found. A search without success is therefore remembered and not
    // repeated at every symbol drawn, and the caller gets null. The user's folder is given ahead
    // of the program folder.
    sources.symbols = [this]() -> const RasterSymbolFont* {
        if (!symbolFont_)
            symbolFont_ = loadRasterFont({fs::userDataFolder("pelta"), programFolder_});
        return *symbolFont_ ? &**symbolFont_ : nullptr;
    };
    sources.status = [&view](int pane, const QString& text) { view.statusText(pane, text.toStdString()); };
    sources.chooseSymbol = [this](QWidget* parent) { return chooseMapSymbol(parent); };
    return std::make_unique<DigitalMapServices>(std::move(sources));
}

// Chooses the map that the explorer's pages work on. A loaded application map goes before the
// geobase of the active scheme, and with neither the pages are emptied and their tabs hidden. It
// must be called after each change of map or window, since the pages keep what they were given.
void MainFrame::showGeobaseLayers() {
    GeobaseLayersPage* page = explorer_ ? explorer_->geobasePage() : nullptr;
    if (!page)
        return;
    // The geobase page is shown while a map is open; the address and complex
    // pages search the same map, each shown while its layer exists.
    const auto searchMap = [this](gismap::CDigitalMap* map, MapLayers* layers) {
        // Page 0 appears with a map that has layers. Page 2 is asked for readiness after SetMap,
        // because the answer depends on the map just set. Page 3 needs the layer of residential
        // complexes in the classifier.
        explorer_->ShowTab(0, layers && !layers->layers().empty());
        explorer_->addressPage()->SetMap(map);
        explorer_->ShowTab(2, explorer_->addressPage()->ready());
        ComplexSearchPage* complexes = explorer_->complexPage();
        complexes->SetMap(layers);
        explorer_->ShowTab(3, layers && layers->findLayer(kComplexLayerTable));
    };
    if (gismap::CDigitalMap* map = loadedApplicationMap()) {
        showMapLayers(*page, applicationLayers_.get());
        searchMap(map, applicationLayers_.get());
        return;
    }
    // No application map is loaded, so the active scheme's own geobase is taken. Both of its parts
    // are null together when the scheme has none.
    SchemeGeobase* geobase = SchemeGeobase::of(activeSchemeView());
    showMapLayers(*page, geobase ? &geobase->layers : nullptr);
    searchMap(geobase ? &geobase->map : nullptr, geobase ? &geobase->layers : nullptr);
}

// Two things are needed, a loaded application map and a card function given to the frame from
// outside. Each has its own message when it is missing, and the map is tested first because the
// user can do something about that one.
void MainFrame::showMapObjectCard() {
    gismap::CDigitalMap* map = loadedApplicationMap();
    if (!map) {
        prompter_.messageBox("Цифровая карта не загружена: сначала выберите её файлы (\"Файлы геобазы...\")",
                             "", prompt::Buttons::Ok, prompt::Icon::Information, prompt::Answer::Ok);
        return;
    }
    if (!mapObjectCard_) {
        prompter_.messageBox("Карточки объектов карты в этой программе недоступны", "", prompt::Buttons::Ok,
                             prompt::Icon::Warning, prompt::Answer::Ok);
        return;
    }
    mapObjectCard_(this, *map);
}

// The same two conditions as in showMapObjectCard, for one known record. True says that the card
// function was called; it does not tell whether the user changed something there.
bool MainFrame::showMapRecordCard(QWidget* parent, const std::string& layer, std::int32_t id, bool editable) {
    gismap::CDigitalMap* map = loadedApplicationMap();
    if (!map) {
        prompter_.messageBox("Цифровая карта не загружена: сначала выберите её файлы (\"Файлы геобазы...\")",
                             "", prompt::Buttons::Ok, prompt::Icon::Information, prompt::Answer::Ok);
        return false;
    }
    if (!mapRecordCard_) {
        prompter_.messageBox("Карточки объектов карты в этой программе недоступны", "", prompt::Buttons::Ok,
                             prompt::Icon::Warning, prompt::Answer::Ok);
        return false;
    }
    mapRecordCard_(parent, *map, layer, id, editable);
    return true;
}

// Writes the heat chambers of the map to a text file and returns true when the file was written.
// False covers a missing map or layer, a cancelled choice and a failed export; a cancelled choice
// is the one that brings no message.
bool MainFrame::exportHeatChambers() {
    SchemeGeobase* geobase = SchemeGeobase::of(activeSchemeView());
    // The application map has precedence. The scheme's geobase stands in when no application map
    // is loaded and the geobase itself reports that it is.
    gismap::CDigitalMap* map = loadedApplicationMap();
    if (!map && geobase && geobase->map.loaded())
        map = &geobase->map;
    if (!map) {
        prompter_.messageBox("Цифровая карта не загружена: сначала выберите её файлы (\"Файлы геобазы...\")",
                             "", prompt::Buttons::Ok, prompt::Icon::Information, prompt::Answer::Ok);
        return false;
    }
    if (!map->hasHeatChamberLayer()) {
        prompter_.messageBox("В карте нет слоя тепловых камер", "", prompt::Buttons::Ok,
                             prompt::Icon::Information, prompt::Answer::Ok);
        return false;
    }
    // An installed chooser takes the place of the file dialog completely. Both express cancelling
    // as an empty optional, which is why an empty dialog result is not stored.
    std::optional<QString> path;
    if (txt2Chooser_)
        path = txt2Chooser_();
    else if (const QString chosen = QFileDialog::getSaveFileName(
                 this, QStringLiteral("Тепловые камеры"), QString(), QStringLiteral("Txt2-файлы (*.txt2)"));
             !chosen.isEmpty())
        path = chosen;
    if (!path)
        return false;
    if (!map->exportHeatChambers(path->toStdString())) {
        prompter_.messageBox(map->lastError(), "", prompt::Buttons::Ok, prompt::Icon::Warning,
                             prompt::Answer::Ok);
        return false;
    }
    showMessage(QStringLiteral("Тепловые камеры записаны в %1").arg(*path));
    return true;
}

// Lets the user edit the list of map files and makes the application map match it. The result is
// the number of files read in this call, including those read again, so 0 can also mean that the
// list stayed as it was. While a composite is shown nothing is done.
int MainFrame::loadGeobaseFiles() {
    auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
    if (view && view->shownComposite())
        return 0;
    std::optional<QStringList> files;
    // The chooser or the dialog gives the complete new list, not additions to the old one. No
    // value means cancel and leaves the map alone, whereas an empty list takes all files off.
    if (mapFilesChooser_) {
        files = mapFilesChooser_();
    } else {
        // The set gives the dialog the present files without duplicates and in sorted order; its
        // edited content is taken over on OK alone.
        std::set<QString> listed(geobaseFiles_.begin(), geobaseFiles_.end());
        FileListDialog dialog(this, listed, 1);
        if (dialog.exec() == QDialog::Accepted)
            files = QStringList(listed.begin(), listed.end());
    }
    if (!files)
        return 0;
    // The map is made at the first need and kept from then on. The layer list refers to the map,
    // so it is created after it.
    if (!applicationMap_) {
        applicationMap_ = std::make_unique<gismap::CDigitalMap>(mapFolders());
        applicationLayers_ = std::make_unique<MapLayers>(*applicationMap_);
    }
    QStringList problems, kept;
    int loads = 0;
    // Loads one file and enters it in kept on success. A file that fails leaves its reasons in
    // problems and stays off the list, so the profile does not name it for the next start.
    const auto load = [&](const QString& file) {
        QStringList failures;
        if (loadMapFiles(*applicationMap_, {file}, failures) == 1) {
            ++loads;
            kept << file;
        }
        problems << failures;
    };
    // Listed files already loaded keep their place; a loaded file taken off
    // the list closes the map, and the ones kept are loaded again.
    for (const QString& file : *files)
        if (geobaseFiles_.contains(file) && !kept.contains(file))
            kept << file;
    // Example: A and B are loaded and the new list is B, C. B is kept, A is missing from the list,
    // so dropped is true; the map is closed, B is read again and then C. loads becomes 2 and the
    // profile receives the count 2 with B as entry 0 and C as entry 1.
    const bool dropped = std::any_of(geobaseFiles_.begin(), geobaseFiles_.end(),
                                     [&](const QString& file) { return !files->contains(file); });
    if (dropped) {
        applicationMap_->CloseMap();
        // std::exchange empties kept while handing out its content, so that load can enter the
        // files again. One that no longer loads falls off the list at this point.
        const QStringList again = std::exchange(kept, {});
        for (const QString& file : again)
            load(file);
    }
    // The files that were loaded before have been dealt with above. The test against kept also
    // stops a name that stands twice in the list from being loaded twice.
    for (const QString& file : *files)
        if (!file.isEmpty() && !geobaseFiles_.contains(file) && !kept.contains(file))
            load(file);
    geobaseFiles_ = kept;
    // The list is stored as a count and numbered entries. A shorter list may leave old entries
    // with higher numbers in the profile; loadListedGeobaseFiles reads up to the count and does
    // not see them, so the count must be written with the list.
    profile_.writeInt(kSettingsSection, "NGeobaza", static_cast<int>(kept.size()));
    for (qsizetype i = 0; i < kept.size(); ++i)
        profile_.writeString(kSettingsSection, "Geobaza " + std::to_string(i), kept[i].toStdString());
    profile_.writeInt(kSettingsSection, "IsGeobaza", kept.isEmpty() ? 0 : 1);
    // The view's switch follows the list: with no file left it goes off. The signal makes the
    // frame decide its commands again.
    if (view) {
        view->switches().isGeobaza = kept.isEmpty() ? 0 : 1;
        emit view->commandStatesChanged();
    }
    showGeobaseLayers();
    // A highlight kept for a scheme finds its object once the map is there.
    for (QMdiSubWindow* window : mdiArea_->subWindowList())
        if (auto* shown = qobject_cast<CPeltaView*>(window->widget()))
            shown->RestoreHighlight();
    if (view)
        view->redraw();
    // ShowTab makes the first tab current just when the shown set changes. When the geobase tab
    // was visible already it returns early, and setCurrentIndex brings it to the front. Tab 0 is
    // the geobase page here, since it comes first in page order.
    if (explorer_ && !kept.isEmpty()) {
        explorer_->ShowTab(0, true);
        explorer_->tabs()->setCurrentIndex(0);
        explorerBar_->show();
    }
    const QString summary = QStringLiteral("Цифровая карта: %1").arg(mapSummary(*applicationMap_));
    showMessage(summary);
    if (!problems.isEmpty())
        prompter_.messageBox(
            (problems.join(QStringLiteral("\n")) + QStringLiteral("\n\n") + summary).toStdString(),
            "ОРТАН-07", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
    return loads;
}

// Loads the profile's map files for a view whose geobase is switched on, and returns how many were
// read now. A second scheme usually gets 0, because files already in geobaseFiles_ are passed over
// and the map is shared. The profile is read but not written.
int MainFrame::loadListedGeobaseFiles(CPeltaView& view) {
    const int count = profile_.getInt(kSettingsSection, "NGeobaza", 0);
    if (!view.switches().isGeobaza || view.shownComposite() || count <= 0)
        return 0;
    if (!applicationMap_) {
        applicationMap_ = std::make_unique<gismap::CDigitalMap>(mapFolders());
        applicationLayers_ = std::make_unique<MapLayers>(*applicationMap_);
    }
    QStringList problems;
    int loads = 0;
    for (int i = 0; i < count; ++i) {
        const QString file =
            QString::fromStdString(profile_.getString(kSettingsSection, "Geobaza " + std::to_string(i), ""));
        if (file.isEmpty() || geobaseFiles_.contains(file))
            continue;
        // Just a file that loaded is added to geobaseFiles_. One that failed is therefore tried
        // again when the next scheme is opened, and reported again.
        if (loadMapFiles(*applicationMap_, {file}, problems) == 1) {
            ++loads;
            geobaseFiles_ << file;
        }
    }
    // Without a new file nothing on the screen has changed, and the costly redraw is spared.
    if (loads > 0) {
        showGeobaseLayers();
        view.RestoreHighlight();
        view.redraw();
        // The map's own commands were decided before it loaded.
        updateCommandStates(true);
    }
    if (!problems.isEmpty())
        prompter_.messageBox(problems.join(QStringLiteral("\n")).toStdString(), "ОРТАН-07",
                             prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
    return loads;
}

// While a scheme opens (seconds for a big one): the wait cursor, its name and
// a bar in the status bar, painted at once at every step.
class MainFrame::SchemeLoading {
public:
    // The cursor and the bar live as long as this object, so an opening that fails or returns
    // early still gives the normal cursor back.
    SchemeLoading(MainFrame& frame, QString fileName) : frame_(frame), fileName_(std::move(fileName)) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        bar_ = frame_.startStatusProgress();
        step(0);
    }
    // The bar is destroyed first, because the layouts activated afterwards must already be without
    // it. The cursor comes last; restoring it matches the one override made in the constructor.
    ~SchemeLoading() {
        bar_.reset();
        // The status bar is laid out without the bar now, not in a later pass that would resize the views again.
        frame_.statusBar()->layout()->activate();
        if (QLayout* layout = frame_.layout())
            layout->activate();
        QGuiApplication::restoreOverrideCursor();
    }
    // Not copyable, since a second object would restore the cursor twice for a single override.
    SchemeLoading(const SchemeLoading&) = delete;
    SchemeLoading& operator=(const SchemeLoading&) = delete;

    // Progress runs forward: a report at or below the bar's position is ignored, so repeated
    // reports cost no repaint. The signal goes out for the remaining steps, including the final
    // 100.
    void step(int percent) {
        if (percent <= bar_->position())
            return;
        // The bar goes at the end: set to it, it would repaint the window at
        // once, the new view at the height it has while the bar is there,
        // and the view would draw the whole scheme again when the bar goes.
        if (percent < 100)
            bar_->SetPos(percent);
        // The steps between may say something else there.
        frame_.showMessage(QStringLiteral("Загрузка схемы %1…").arg(fileName_));
        emit frame_.schemeLoading(fileName_, percent);
        // Painted now while the tables are read; the end comes with the view's own paint.
        if (frame_.isVisible() && percent < 100)
            frame_.statusBar()->repaint();
    }

private:
    MainFrame& frame_;
    QString fileName_;
    std::unique_ptr<view::CStatusProgress> bar_;
};

// Opens the file in a new window and returns whether that worked. quiet affects the test for a
// missing file and nothing else.
bool MainFrame::openDocument(const QString& path, bool quiet) {
    // A window of the last run whose file is gone is skipped without a word.
    if (quiet && !QFileInfo(path).isFile())
        return false;
    const QString fileName = QFileInfo(path).fileName();
    // The message is remembered before the loading display overwrites it, so that a failed opening
    // leaves the status bar as it was.
    const QString before = pane(0)->text();
    // Stays in scope until the function returns, so the wait cursor also covers the building of
    // the view after the tables are read.
    SchemeLoading loading(*this, fileName);
    std::unique_ptr<SchemeDocument> document = makeDocument();
    bool opened = false;
    {
        // The tables read make the first three quarters; the drawing the rest.
        const model::LoadProgressScope told([&loading](int percent) { loading.step(percent * 3 / 4); });
        // The percentages reported during the reading are scaled to three quarters in whole
        // numbers: 50 becomes 37 and 100 becomes 75. The block ends the reporting scope before the
        // view is built, so later reports do not come through it. The path is made absolute
        // because it is kept as the document's identity.
        opened = document->open(QFileInfo(path).absoluteFilePath().toStdString());
    }
    if (!opened) {
        showMessage(before);
        return false;
    }
    addDocumentView(std::move(document));
    // Sent after the view exists, since 100 tells listeners of the signal that the scheme is
    // ready, not just read.
    loading.step(100);
    showMessage(QStringLiteral("Открыта схема %1").arg(fileName));
    return true;
}

bool MainFrame::newDocument() {
    std::unique_ptr<SchemeDocument> document = makeDocument();
    if (!document->create())
        return false;
    addDocumentView(std::move(document));
    showMessage(QStringLiteral("Создана схема"));
    return true;
}

bool MainFrame::saveDocument() {
    auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
    return view && view->document().save();
}

bool MainFrame::saveDocumentAs() {
    auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
    if (!view || !view->document().saveAs())
        return false;
    showMessage(QStringLiteral("Схема сохранена в %1").arg(view->documentPath()));
    return true;
}

// Rewrites a database into a fresh copy of the template and returns the path of the new file, or
// an empty string when none was made. The source file is not the target, so it remains beside the
// result. Whether the user then opens the copy has no influence on the return value.
QString MainFrame::rebuildOnTemplate() {
    std::optional<QString> chosen;
    if (templateRebuildSource_)
        chosen = templateRebuildSource_();
    else if (const QString path =
                 QFileDialog::getOpenFileName(this, QStringLiteral("Привести к шаблону"), QString(),
                                              QStringLiteral("Исходные файлы(*.mdb)"));
             !path.isEmpty())
        chosen = path;
    if (!chosen || chosen->isEmpty())
        return {};
    // The result lies beside the source: "D:/data/City.mdb" becomes "D:/data/City_convert.mdb".
    const QFileInfo source(*chosen);
    const QString target =
        source.absolutePath() + QLatin1Char('/') + source.completeBaseName() + QStringLiteral("_convert.mdb");
    auto tell = [this](const QString& text, prompt::Icon icon) {
        prompter_.messageBox(text.toStdString(), "Привести к шаблону", prompt::Buttons::Ok, icon,
                             prompt::Answer::Ok);
    };
    // The new file replaces the old one by its name: a window on it would go on with the old file.
    const QString targetPath = QFileInfo(target).absoluteFilePath();
    // Both sides are compared as absolute paths, so a relative path to the same file is
    // recognised. An empty path belongs to a scheme not saved yet and matches nothing.
    auto same = [&](const QString& path) {
        return !path.isEmpty() && QFileInfo(path).absoluteFilePath() == targetPath;
    };
    // Scheme windows and table windows are both examined, because either can hold the target open.
    // The method ends here rather than closing the window for the user.
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        const auto* view = qobject_cast<SchemeViewBase*>(window->widget());
        const auto* table = qobject_cast<results::TableWindow*>(window->widget());
        if ((view && same(view->documentPath())) ||
            (table && same(QString::fromStdString(table->request().m_strDatabase)))) {
            tell(QStringLiteral("Файл %1 открыт в окне программы: закройте его окно").arg(target),
                 prompt::Icon::Warning);
            return {};
        }
    }
    // No is the default answer, and whatever is not Yes keeps the existing file.
    if (QFileInfo::exists(target) &&
        prompter_.messageBox(QStringLiteral("Файл %1 уже есть. Заменить его?").arg(target).toStdString(),
                             "Привести к шаблону", prompt::Buttons::YesNo, prompt::Icon::Question,
                             prompt::Answer::No) != prompt::Answer::Yes)
        return {};
    const model::DatabaseRebuild rebuild =
        model::createEmptyDatabaseCopy((programFolder_ / "основная.mdb").string(),
                                       source.absoluteFilePath().toStdString(), target.toStdString());
    if (!rebuild.rebuilt) {
        tell(QStringLiteral("База %1 не переписана: %2")
                 .arg(source.fileName(), QString::fromStdString(rebuild.error)),
             prompt::Icon::Warning);
        return {};
    }
    QString text = QStringLiteral("База переписана в файл %1").arg(target);
    // Tables that were not carried over do not make the rebuild fail; they are listed in the
    // closing question so that the user knows before opening the file.
    if (!rebuild.leftOut.empty()) {
        text += QStringLiteral("\nНе перенесены таблицы:");
        for (const std::string& table : rebuild.leftOut)
            text += QStringLiteral("\n") + QString::fromStdString(table);
    }
    text += QStringLiteral("\n\nОткрыть его?");
    if (prompter_.messageBox(text.toStdString(), "Привести к шаблону", prompt::Buttons::YesNo,
                             prompt::Icon::Information, prompt::Answer::No) == prompt::Answer::Yes)
        openDocument(target);
    return target;
}

// Only an item without children is accepted, so a branch that carries the same text is not
// selected. The first match in tree order wins, and without a match the selection stays.
void MainFrame::selectSchemeCode(const QString& code) {
    QTreeWidget* tree = explorer_->schemePage()->tree();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == code && (*it)->childCount() == 0) {
            tree->setCurrentItem(*it);
            return;
        }
}

// Runs the external converter on a project and opens the database it made. True means that the
// database was there afterwards and opened.
bool MainFrame::runConverter() {
    std::optional<std::pair<QString, QString>> files;
    if (converterFiles_) {
        files = converterFiles_();
    } else {
        const QString project = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть"), QString(),
                                                             QStringLiteral("MAG-файл (*.mag)"));
        // The second dialog starts in the project's folder. Cancelling it leaves the scheme name
        // empty, which is allowed: the converter is then started with the project alone.
        if (!project.isEmpty())
            files = {project,
                     QFileDialog::getOpenFileName(this, QStringLiteral("Открыть"), QFileInfo(project).path(),
                                                  QStringLiteral("Расчетная схема (*.cxe)"))};
    }
    if (!files || files->first.isEmpty())
        return false;
    const QFileInfo project(files->first);
    // The output name has no extension, and ".mdb" is added when the result is looked for.
    // "C:/work/net.mag" passes "C:/work/net" to the converter and expects "C:/work/net.mdb".
    const QString output = project.absolutePath() + QLatin1Char('/') + project.completeBaseName();
    RunRequest request;
    request.programFolder = programFolder_;
    request.programName = kConverterProgramName;
    request.kind = RunKind::Conversion;
    request.arguments = {output, project.absoluteFilePath()};
    if (!files->second.isEmpty())
        request.arguments << files->second;
    ConversionOutputDialog dialog(std::move(request), this);
    dialog.setMessagePresenter([this](const QString& message) {
        prompter_.messageBox(message.toStdString(), "Конвертор", prompt::Buttons::Ok,
                             prompt::Icon::Information, prompt::Answer::Ok);
    });
    dialog.exec();
    // The converter writes its database under the final name only when the whole conversion succeeded.
    const QString converted = output + QStringLiteral(".mdb");
    // The file's existence serves as the sign of success, so no exit code is needed here. The
    // order of the operands keeps openDocument from reporting a missing file.
    return QFileInfo(converted).isFile() && openDocument(converted);
}

namespace {
// The table the user picks among those of `database` that `keep` passes; none on cancel.
std::optional<std::string> chooseTable(QWidget* parent, dao::Database& database, const QString& caption,
                                       const std::function<bool(const std::string&)>& keep) {
    ChoiceDialog chooser(parent, ChoiceDialog::Plain, caption);
    for (const std::string& name : database.tableNames())
        if (keep(name))
            chooser.addItem(QString::fromStdString(name));
    // Confirming without a chosen row gives an empty text and counts as cancelling, so the caller
    // does not receive an empty table name.
    if (chooser.exec() != QDialog::Accepted || chooser.chosenText().isEmpty())
        return std::nullopt;
    return chooser.chosenText().toStdString();
}
} // namespace

// Three commands share this method; the id decides the file, the caption, the table filter and the
// kind of window. Null is returned when the user cancels or the database does not open.
QWidget* MainFrame::openReferenceTable(int commandId) {
    namespace c = command;
    const bool equipment = commandId == c::equipmentTables;
    const std::string file = commandId == c::referenceTables ? "Справочная.mdb"
                             : equipment                     ? "СтандОбор.mdb"
                                                             : "MapSprav.mdb";
    const char* caption =
        equipment ? "Выберите таблицу Стандартного оборудования" : "Выберите таблицу Справочной информации";
    const std::string path = (programFolder_ / file).string();
    std::string table;
    // The database is opened here just to list its tables, read-only, and goes out of scope with
    // this block. The table window later opens the file by its path.
    try {
        dao::Database reference;
        dao::OpenOptions options;
        options.readOnly = true;
        reference.open(path, options);
        const std::optional<std::string> chosen =
            chooseTable(this, reference, QString::fromUtf8(caption), [commandId](const std::string& name) {
                // In the reference database the tables meant for the user begin with a digit: "12
                // Pipes" would be offered and "MSysObjects" would not. The other two databases
                // show their full list.
                return commandId != c::referenceTables || (!name.empty() && name[0] >= '0' && name[0] <= '9');
            });
        if (!chosen)
            return nullptr;
        table = *chosen;
    } catch (const dao::DaoException& failure) {
        prompter_.messageBox(failure.description(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                             prompt::Answer::Ok);
        return nullptr;
    }
    results::TableOpenArguments arguments;
    arguments.database = path;
    arguments.table = table;
    arguments.kind = commandId == c::referenceTables ? results::TableKind::Reference
                     : equipment                     ? results::TableKind::StandardEquipment
                                                     : results::TableKind::Geobase;
    arguments.programFolder = programFolder_.string();
    // The request is filled from the arguments first; the read-only flag is set afterwards so that
    // the session's right decides over what the filling chose.
    results::TableWindowRequest request =
        results::fillTableWindowRequest(results::TableOpener::Request, arguments, nullptr);
    // The reference and catalogue data are shared by every scheme: only the administrator edits them.
    request.m_bReadOnly = !session_.isAdministrator();
    return openTableWindow(request);
}

// The return value is null in every case: the window, if one appears, is opened by the command
// that is called. A caller cannot tell from the result whether something was shown.
QWidget* MainFrame::openSchemeTable(int commandId) {
    auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
    model::CSchemeModel* network = view ? view->document().model() : nullptr;
    if (!network)
        return nullptr;
    dao::Database* scheme = view->document().document().database();
    if (!scheme)
        return nullptr;
    // In the registry mode the input tables are those of the selection.
    if (commandId == command::queryTables && view->menuMode() == kMenuModeRegistry &&
        openSelectionSourceTableCommand(*view, settings_.psFile, prompter_, this, loadedApplicationMap()))
        return nullptr;
    // The ordinary way, also taken when the registry command above returns false and so has not
    // dealt with the request.
    view->runCommand(commandId);
    return nullptr;
}

// Opens a table window and gives it the frame's surroundings: folders, databases and two
// callbacks. The environment is local to this call, while the callbacks capture the frame, in
// whose area the window lives.
results::TableWindow* MainFrame::openTableWindow(const results::TableWindowRequest& request,
                                                 const std::string& schemeDatabase) {
    results::TableWindowEnvironment environment;
    environment.programFolder = programFolder_.string();
    environment.psDatabase = settings_.psFile;
    environment.schemeDatabase = schemeDatabase;
    // A table window has no panes of its own, so its text needs the status bar; it is shown even
    // when the user had switched it off.
    environment.statusText = [this](const QString& text) {
        statusBar()->show();
        showMessage(text);
    };
    // Lets a table window start a frame command by number. An unknown number finds no action and
    // is ignored, and trigger respects the command's disabled state.
    environment.frameCommand = [this](int id) {
        if (QAction* command = action(id))
            command->trigger();
    };
    return results::OpenTableWindow(mdiArea_, request, environment);
}

// Selects the named node in the active scheme and moves the view to it. False means no scheme, no
// graph or no such node, and then the present selection is untouched, since the marks are cleared
// after the search has succeeded.
bool MainFrame::showNodeByName(const QString& name) {
    auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
    model::CSchemeModel* network = view ? view->document().model() : nullptr;
    if (!network || !network->graph)
        return false;
    // The graph's name lookup goes first. The walk over the nodes is the fallback, and among
    // several nodes with the same uzel it takes the first in the container's order.
    model::ElementRecord* node = network->graph->FindByName(name.toStdString());
    if (!node) {
        // The tree and the protocol name nodes by their uzel as well.
        for (auto& [key, record] : network->graph->nodes())
            if (record.key.uzel == name.toStdString()) {
                node = &record;
                break;
            }
    }
    if (!node)
        return false;
    // The marks of all nodes are cleared so that the one found is the single selected node; the
    // record is part of the graph, so setting its mark changes the scheme's own selection.
    for (auto& [key, record] : network->graph->nodes())
        record.selected = 0;
    node->selected = 1;
    view->centreOn(node->position.x, node->position.y);
    // The marks changed, not only the place: the network is drawn again.
    view->Redraw(true);
    return true;
}

void MainFrame::openFile() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть"), QString(),
                                                      QStringLiteral("Исходные файлы(*.mdb)"));
    if (!path.isEmpty())
        openDocument(path);
}

namespace {
// right and bottom are stored as left + width and top + height, not as QRect::right(), which is
// one less. A window at 100 with width 800 is stored as 100 and 900, and rectOf gets 800 back by
// subtraction. The rectangle passed in must be the one from before maximising, or the normal size
// would be lost.
WindowPlacement placementOf(const QWidget* window, const QRect& normal) {
    WindowPlacement placement;
    const bool maximised = window->isMaximized();
    placement.flags = maximised ? kRestoreToMaximized : 0;
    placement.showCommand = maximised ? kShowMaximized : kShowNormal;
    placement.left = normal.left();
    placement.top = normal.top();
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    return placement;
}

// The reverse of placementOf. A damaged entry can give a width or height of zero or less; the
// callers test for that before they use the rectangle.
QRect rectOf(const WindowPlacement& placement) {
    return QRect(static_cast<int>(placement.left), static_cast<int>(placement.top),
                 static_cast<int>(placement.right - placement.left),
                 static_cast<int>(placement.bottom - placement.top));
}
} // namespace

// Entry 0 is the frame, and the scheme windows follow from 1 without gaps, which matters because
// reopenSchemeWindows stops at the first missing number. Unsaved schemes have no path to reopen
// and are left out, as are table windows.
void MainFrame::savePlacements() {
    saveWindowPlacement(profile_, 0, "Main",
                        placementOf(this, normalGeometry().isValid() ? normalGeometry() : geometry()));
    // The current window last, so it gets the highest number and reopens last.
    std::vector<QMdiSubWindow*> schemeWindows;
    // The list comes in the order of activation, so reopening in the same order builds the windows
    // up as they lay.
    for (QMdiSubWindow* window : mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder)) {
        auto* view = qobject_cast<SchemeViewBase*>(window->widget());
        if (view && !view->documentPath().isEmpty())
            schemeWindows.push_back(window);
    }
    // Moves the current window to the end and keeps the order of the rest: A, B, C with B current
    // becomes A, C, B. A current window that is not a saved scheme is not found, and the order
    // stays.
    if (QMdiSubWindow* current = mdiArea_->currentSubWindow()) {
        auto found = std::find(schemeWindows.begin(), schemeWindows.end(), current);
        if (found != schemeWindows.end())
            std::rotate(found, found + 1, schemeWindows.end());
    }
    int entry = 1;
    for (QMdiSubWindow* window : schemeWindows) {
        const auto* view = qobject_cast<SchemeViewBase*>(window->widget());
        saveWindowPlacement(
            profile_, entry++, view->documentPath().toStdString(),
            placementOf(window, window->isMaximized() ? window->normalGeometry() : window->geometry()));
    }
    // The layout is binary and the profile holds text, hence Base64. The visibility of three bars
    // is saved separately, since restoreBarState lets it override the layout.
    profile_.writeString(kSettingsSection, settingsKey::barState, saveState().toBase64().toStdString());
    saveBarVisibility();
    profile_.sync();
}

// Asks isHidden rather than isVisible: a bar inside a frame that is itself not on screen counts as
// not visible, though the user left it open.
void MainFrame::saveBarVisibility() {
    profile_.writeInt(kSettingsSection, settingsKey::navigator, navigatorBar_->isHidden() ? 0 : 1);
    profile_.writeInt(kSettingsSection, settingsKey::leftBar, explorerBar_->isHidden() ? 0 : 1);
    profile_.writeInt(kSettingsSection, settingsKey::ptsBar, registryBar_->isHidden() ? 0 : 1);
}

void MainFrame::restoreBarState() {
    // A state that does not restore (damaged, from another layout) is ignored.
    const std::string text = profile_.getString(kSettingsSection, settingsKey::barState);
    // The decoder gives an empty array at the first invalid character. Such a state, or one that
    // Qt rejects, is removed from the profile so that it is not tried again at the next start.
    if (!text.empty()) {
        const QByteArray state =
            QByteArray::fromBase64(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
        if (state.isEmpty() || !restoreState(state))
            profile_.removeEntry(kSettingsSection, settingsKey::barState);
    }
    // These entries are applied after restoreState and decide over it. The default 0 means that a
    // profile without them starts with the three bars closed.
    navigatorBar_->setVisible(profile_.getInt(kSettingsSection, settingsKey::navigator, 0) != 0);
    explorerBar_->setVisible(profile_.getInt(kSettingsSection, settingsKey::leftBar, 0) != 0);
    registryBar_->setVisible(profile_.getInt(kSettingsSection, settingsKey::ptsBar, 0) != 0);
}

void MainFrame::restoreWindows() {
    restoreMainPlacement();
    reopenSchemeWindows();
}

// Applies the saved rectangle and remembers whether an entry was there at all. It must run before
// reopenSchemeWindows, which does nothing without that sign.
void MainFrame::restoreMainPlacement() {
    const std::optional<PlacementEntry> main = readWindowPlacement(profile_, 0);
    mainPlacementRead_ = main.has_value();
    if (main) {
        const QRect rect = rectOf(main->placement);
        if (rect.width() > 0 && rect.height() > 0)
            setGeometry(rect);
    }
}

// Opens the schemes of the last run in their saved order. The flag is cleared at once, so a second
// call does not open them twice.
void MainFrame::reopenSchemeWindows() {
    if (!mainPlacementRead_)
        return;
    mainPlacementRead_ = false;
    // Numbers are read until the first one missing, at most up to 255. A scheme that does not open
    // just skips its own number, and those after it still get their turn.
    for (int entry = 1; entry <= 255; ++entry) {
        const std::optional<PlacementEntry> child = readWindowPlacement(profile_, entry);
        if (!child)
            break;
        // A scheme that no longer opens is skipped without a word.
        if (!openDocument(QString::fromStdString(child->name), true))
            continue;
        // addSchemeView opens each window maximised, so those that were not are brought back to
        // normal size first and then placed. The reverse order would have showNormal put its own
        // rectangle over the saved one.
        if (QMdiSubWindow* window = mdiArea_->currentSubWindow();
            window && child->placement.flags != kRestoreToMaximized) {
            window->showNormal();
            const QRect rect = rectOf(child->placement);
            if (rect.width() > 0 && rect.height() > 0)
                window->setGeometry(rect);
        }
    }
    profile_.sync();
}

// The placements are saved before the windows are closed, because afterwards there would be none
// left to record. They are therefore also written when the user then refuses to close a scheme and
// the frame stays.
void MainFrame::closeEvent(QCloseEvent* event) {
    savePlacements();
    // Each scheme window asks "Закрыть схему?"; one the user keeps keeps the program.
    mdiArea_->closeAllSubWindows();
    // A window still in the list means that its closing was refused, so the whole close is called
    // off. Windows closed before that one stay closed.
    if (!mdiArea_->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    // A floating bar is a window of its own: it goes with the frame, or it would keep the program running.
    for (QDockWidget* bar : findChildren<QDockWidget*>())
        if (bar->isFloating())
            bar->hide();
    event->accept();
}

// Works on visibility and leaves the enabled state to updateCommandStates, so the two do not
// overwrite each other. Since the actions are shared, a command hidden here disappears from the
// menus and the tool bars together.
void MainFrame::applyRights() {
    for (const CommandInfo& info : commandTable())
        action(info.id)->setVisible(commandVisibleFor(info, session_.isAdministrator()));
}

void MainFrame::reportMissingLibrary(const QString& text) {
    // The message appears once per run; later calls, also with another text, are dropped. It goes
    // to the standard error stream as well, where it remains when the pane is overwritten.
    if (missingLibraryReported_)
        return;
    missingLibraryReported_ = true;
    showMessage(text);
    std::cerr << "pelta: " << text.toStdString() << '\n';
}

void MainFrame::showMessage(const QString& text) {
    pane(0)->setText(text);
}

// Serves two commands, the registry database and the password file. The administrator's right is
// asked for in the case of the password file alone, and before the file dialog opens.
void MainFrame::chooseDatabasePath(int commandId) {
    const bool passwordFile = commandId == command::passwordFile;
    if (passwordFile && !session_.isAdministrator()) {
        prompter_.messageBox("Вы не имеете функций администратора", "", prompt::Buttons::Ok,
                             prompt::Icon::Warning, prompt::Answer::Ok);
        return;
    }
    const QString current = QString::fromStdString(passwordFile ? settings_.passwordFile : settings_.psFile);
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), current,
                                     passwordFile ? QStringLiteral("Файл паролей (password.mdb Password.mdb)")
                                                  : QStringLiteral("База данных ПС (*.mdb)"));
    if (path.isEmpty())
        return;
    (passwordFile ? settings_.passwordFile : settings_.psFile) = path.toStdString();
    // The registry must know the new path before the views below read their names again, or they
    // would take them from the old database.
    if (!passwordFile)
        registry_.setDatabasePath(settings_.psFile);
    profile_.writeString(kSettingsSection, passwordFile ? settingsKey::passwordFile : settingsKey::psFile,
                         path.toStdString());
    if (!passwordFile) {
        // Open schemes take the registry names of the new database at once.
        for (CPeltaView* view : findChildren<CPeltaView*>()) {
            view->reloadRegistryNames();
            view->Redraw(true);
        }
        // Commands can depend on the registry database, so their states are decided again for the
        // window in front.
        updateCommandStates(activeSchemeView() != nullptr);
    }
}

// Cancelling changes nothing, while an empty text is accepted as a value. The setting, the profile
// and the running service are changed together, so the new address applies without a restart. The
// source state is reset after the address is set, so that what was noted about the old source does
// not carry over.
void MainFrame::editWmsAddress() {
    const std::optional<std::string> address =
        prompter_.inputText("Введите текст", "Исходный текст", settings_.wmsAddress);
    if (!address)
        return;
    settings_.wmsAddress = *address;
    profile_.writeString(kSettingsSection, settingsKey::wms, *address);
    tileService_->setWmsAddress(QString::fromStdString(*address));
    tileService_->resetTileSourceState();
}

namespace {
// Returns true when the command must stop. The user has been told by then, so the caller just
// returns.
bool refuseNonAdministrator(const UserSession& session, prompt::Prompter& prompter) {
    if (session.isAdministrator())
        return false;
    prompter.messageBox("Вы не имеете функций администратора", "", prompt::Buttons::Ok, prompt::Icon::Warning,
                        prompt::Answer::Ok);
    return true;
}

void reportFailure(prompt::Prompter& prompter, const PasswordFileError& failure) {
    prompter.messageBox(failure.what(), "", prompt::Buttons::Ok, prompt::Icon::Error, prompt::Answer::Ok);
}
} // namespace

// The rights chosen in the dialog are encoded into one word, the form in which the password file
// keeps them. The file object reports problems by exception, which becomes a message here.
void MainFrame::registerUser() {
    if (refuseNonAdministrator(session_, prompter_))
        return;
    UserRegisterDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        PasswordFile(settings_.passwordFile, passwordFileKey())
            .addUser(dialog.userName(), dialog.password(), encodeRights(dialog.rights()));
    } catch (const PasswordFileError& failure) {
        reportFailure(prompter_, failure);
    }
}

void MainFrame::editUserRights() {
    if (refuseNonAdministrator(session_, prompter_))
        return;
    const PasswordFile file(settings_.passwordFile, passwordFileKey());
    const UserTable users = file.loadUsers();
    std::vector<std::string> names;
    // The names are copied in the table's order and the chooser returns a position in that copy,
    // so the list must not be sorted or filtered between the two.
    for (const auto& [name, account] : users)
        names.push_back(name);
    // Both limits are checked because the number comes from the prompter and is used as an index
    // right after.
    const std::optional<int> chosen = prompter_.chooseItem("Выберите пользователя системы", names, 0);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(names.size()))
        return;
    const std::string& name = names[*chosen];
    UserRightsDialog dialog(name, users.at(name).rightsWord, this);
    auto* remove = new QPushButton(QStringLiteral("Удалить"), &dialog);
    // 157 is a result code agreed between this button and the test below. It has to differ from
    // QDialog's Rejected, 0, and Accepted, 1, or removing would be taken for saving.
    connect(remove, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(157); });
    dialog.layout()->addWidget(remove);
    const int result = dialog.exec();
    try {
        if (result == 157) {
            if (prompter_.messageBox("Удалить пользователя " + name, "", prompt::Buttons::YesNo,
                                     prompt::Icon::Question, prompt::Answer::No) == prompt::Answer::Yes)
                file.deleteUser(name);
        } else if (result == QDialog::Accepted) {
            // For the administrator's account the administrator right is set again whatever the
            // dialog returned, so it cannot be taken from that account by this way. The other
            // rights are stored as chosen.
            UserRights rights = dialog.rights();
            if (name == kAdministratorName)
                rights.administrator = true;
            file.setRights(name, encodeRights(rights));
        }
    } catch (const PasswordFileError& failure) {
        reportFailure(prompter_, failure);
    }
}

// Works on the account of the current session, looked up by name in the password file. The dialog
// receives the stored account, and the new password is written under the name as the table has it.
void MainFrame::changeOwnPassword() {
    const PasswordFile file(settings_.passwordFile, passwordFileKey());
    const UserTable users = file.loadUsers();
    const auto found = users.find(session_.userName());
    if (found == users.end())
        return; // the built-in administrator has no row to change
    ChangePasswordDialog dialog(found->second, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        file.setPassword(found->first, dialog.newPassword());
    } catch (const PasswordFileError& failure) {
        reportFailure(prompter_, failure);
    }
}

// Edits the user list kept inside the scheme file. The missing scheme is tested first and
// silently; the missing right brings a message.
void MainFrame::editSchemeUsers() {
    SchemeViewBase* view = activeSchemeView();
    if (!view)
        return;
    if (!session_.isAdministrator()) {
        prompter_.messageBox("Вы не имеете прав редактировать этот файл!", "", prompt::Buttons::Ok,
                             prompt::Icon::Warning, prompt::Answer::Ok);
        return;
    }
    try {
        // A workspace and database of its own are opened on the file for writing, apart from the
        // document's. The workspace is declared first, so it is destroyed after the database that
        // belongs to it. Both close when the dialog has finished.
        dao::Workspace workspace;
        dao::Database scheme(workspace);
        openShellDatabase(scheme, view->documentPath().toStdString(), OpenMode::ReadWrite);
        const PasswordFile passwordFile(settings_.passwordFile, passwordFileKey());
        SchemeUsersDialog(scheme, passwordFile, prompter_, view).exec();
    } catch (const dao::DaoException& failure) {
        prompter_.messageBox(failure.description(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                             prompt::Answer::Ok);
    }
}

namespace {
// The password the session keeps for the scheme at `path`; none for an
// unprotected scheme. Runs hand it to the child on its standard input.
std::optional<std::string> schemePassword(const QString& path) {
    // The password is looked up under a key made from the path, so callers must pass the same path
    // under which the scheme was opened.
    std::optional<std::string> password = dbaccess::sessionPasswords::find(
        dbaccess::sessionPasswordKey(path.toStdString(), dbaccess::programPolicy()));
    // An empty password is treated like none at all, so callers have a single case to test for.
    if (password && password->empty())
        return std::nullopt;
    return password;
}

// The heat-source codes of the scheme in the order of their rows; none when the table does not read.
std::vector<std::string> heatSourceCodes(dao::Database& scheme) {
    try {
        return readHeatSources(scheme);
    } catch (const dao::DaoException&) {
        return {};
    }
}
} // namespace

// Fills the part that the planned and the actual run have in common. It needs an active scheme
// view and does not test for one; its callers have obtained a view from beginViewRun before they
// get here. The protocol path and the password belong to that view's file.
RunRequest MainFrame::engineRequest(const QStringList& arguments) const {
    SchemeViewBase* view = activeSchemeView();
    RunRequest request;
    request.programFolder = programFolder_;
    request.programName = kEngineProgramName;
    request.arguments = arguments;
    request.protocolPath = ProtocolFile::pathForDocument(view->documentPath());
    request.password = schemePassword(view->documentPath());
    return request;
}

// Asks for the settings, puts up to two questions and starts the engine. Null from beginViewRun, a
// cancelled dialog or a refused question ends it before something has been started.
void MainFrame::runPlanned() {
    CPeltaView* view = beginViewRun(1);
    if (!view)
        return;
    PlannedCalcSettingsDialog dialog(profile_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const PlannedCalcSettings settings = dialog.settings();
    try {
        // The scheme is opened read-only for one question about its content. Database and
        // workspace go out of scope with the block, so this connection is closed before the engine
        // starts on the same file.
        dao::Workspace workspace;
        dao::Database scheme(workspace);
        openShellDatabase(scheme, view->documentPath().toStdString(), OpenMode::ReadOnly,
                          schemePassword(view->documentPath()).value_or(std::string()));
        if (plannedRunAsksAutomation(settings, scheme) &&
            prompter_.messageBox(kAutomatedSubstationQuestion, "", prompt::Buttons::OkCancel,
                                 prompt::Icon::Warning, prompt::Answer::Ok) != prompt::Answer::Ok)
            return;
    } catch (const dao::DaoException& failure) {
        prompter_.messageBox(failure.description(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                             prompt::Answer::Ok);
        return;
    }
    // The question appears just for settings that call for it; in the other cases mixing is false
    // without asking. An answer other than Yes also gives false.
    const bool mixing =
        plannedRunAsksMixing(settings) &&
        prompter_.messageBox("Сохранить коэффициенты смешения?", "", prompt::Buttons::YesNo,
                             prompt::Icon::Question, prompt::Answer::No) == prompt::Answer::Yes;
    const EngineTarget target{view->documentPath(), view->documentPath()};
    RunRequest request = engineRequest(plannedRunArguments(target, settings, mixing));
    // The header line is built from the same target, settings and mixing answer as the arguments,
    // so the protocol shows the run that was really started. A change to one call must be made to
    // the other.
    request.headerLines = {plannedRunText(programFolderText(), target, settings, mixing)};
    startViewRun(*view, {request});
}

// Like the planned run, but with a dialog that can open a second one for the source temperatures.
// The codes of the heat sources are read beforehand from the document's open database.
void MainFrame::runActual() {
    CPeltaView* view = beginViewRun(3);
    if (!view)
        return;
    ActualCalcSettingsDialog dialog(profile_, this);
    std::vector<std::string> sources;
    if (view->document().document().database())
        sources = heatSourceCodes(*view->document().document().database());
    // The codes are captured by value, so the editor does not depend on the local list or on the
    // database. False leaves the caller's temperatures as they were; they are replaced on OK
    // alone.
    dialog.setSourceTemperatureEditor([sources](QWidget* parent, SourceTemperatures& temperatures) {
        CSourceTemperatureDlg editor(sources, parent);
        if (editor.exec() != QDialog::Accepted)
            return false;
        temperatures = editor.result();
        return true;
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    const EngineTarget target{view->documentPath(), view->documentPath()};
    RunRequest request = engineRequest(actualRunArguments(target, dialog.settings()));
    request.headerLines = {actualRunText(programFolderText(), target, dialog.settings())};
    startViewRun(*view, {request});
}

// Prepares a run on a copy of the scheme: season and source are chosen, the additional schemes and
// the selection are added, and the calculation is started on the result. The tests at the top
// cover a missing view, model, graph or database together.
void MainFrame::runNormativeLosses() {
    CPeltaView* sketch = beginViewRun(256);
    model::CSchemeModel* model = sketch ? sketch->document().model() : nullptr;
    dao::Database* database = sketch ? sketch->document().document().database() : nullptr;
    if (!database || !model || !model->graph)
        return;
    auto tell = [this](const std::string& text) {
        prompter_.messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Information, prompt::Answer::Ok);
    };
    // The order of the two entries carries meaning: position 1 is translated to Summer below and
    // the other one to Heating.
    ChoiceDialog seasons(this, ChoiceDialog::Plain, QStringLiteral("Выберите сезон"));
    seasons.addItem(QStringLiteral("Отопительный"));
    seasons.addItem(QStringLiteral("Летний"));
    if (seasons.exec() != QDialog::Accepted || seasons.chosenIndex() < 0) {
        tell("Выберите сезон");
        return;
    }
    const std::vector<std::string> codes = heatSourceCodes(*database);
    if (codes.empty()) {
        tell("Отсутствуют источники");
        return;
    }
    ChoiceDialog sources(this, ChoiceDialog::Plain, QStringLiteral("Выберите источник"));
    for (const std::string& code : codes)
        sources.addItem(qs(code));
    // Cancelling the choice of source ends the command without a word, unlike the season dialog,
    // where cancelling and choosing nothing share one message.
    if (sources.exec() != QDialog::Accepted)
        return;
    if (sources.chosenIndex() < 0) {
        tell("Выберите источник");
        return;
    }

    NormativeLossInputs inputs;
    inputs.programFolder = programFolder_;
    // Two paths are passed: that of the database the document works on and that of the document
    // itself. They need not be the same file, and the password is looked up by the document's
    // path.
    inputs.workingDatabasePath = database->path();
    inputs.documentPath = sketch->documentPath();
    inputs.password = schemePassword(sketch->documentPath());
    inputs.source = sources.chosenText();
    inputs.season = seasons.chosenIndex() == 1 ? LossSeason::Summer : LossSeason::Heating;
    // Just additional schemes whose model is loaded take part. Each goes in with its own password,
    // an empty text standing for none.
    for (const auto& scheme : sketch->additionalSchemes())
        if (scheme && scheme->model)
            inputs.additionalSchemes.emplace_back(scheme->path,
                                                  schemePassword(qs(scheme->path)).value_or(std::string()));
    // The selection the run works on: the scheme's selected nodes, then each
    // additional scheme's (all of its nodes when none is selected).
    inputs.writeSelection = [sketch, model](dao::Database& copy) {
        // The first writer creates the table and the second adds to it, so the main scheme must
        // come first. After a failure written stays false and the remaining schemes are skipped,
        // which keeps the error text of the scheme that failed.
        std::string error;
        bool written = exchange::writeSelectedNodesTable(copy, *model->graph, error);
        for (const auto& scheme : sketch->additionalSchemes())
            if (written && scheme && scheme->model && scheme->model->graph)
                written = exchange::writeSelectedNodeKeys(copy, *scheme->model->graph, error);
        if (!written)
            throw HeatLossError("Таблица выделенных узлов не создается: " + error);
    };
    NormativeLossRun run;
    // Problems of the preparation arrive as exceptions of two kinds, the calculation's own and the
    // database's; both become a message, and nothing is started.
    try {
        run = prepareNormativeLossRun(inputs);
    } catch (const HeatLossError& failure) {
        prompter_.messageBox(failure.what(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                             prompt::Answer::Ok);
        return;
    } catch (const dao::DaoException& failure) {
        prompter_.messageBox(failure.description(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                             prompt::Answer::Ok);
        return;
    }
    // Errors from merging the additional schemes are a warning: the lines are shown in one message
    // and the run goes on.
    if (!run.mergeErrors.empty()) {
        std::string text;
        for (const std::string& line : run.mergeErrors)
            text += line + "\n";
        prompter_.messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
    }
    // The copy moves into a member because startViewRun's completion handler runs after this
    // method has returned and still reads from that file. The path is taken from the member, since
    // run.copy is empty after the move. The next normative run replaces the copy.
    normativeLossCopy_ = std::move(run.copy);
    const std::string copyPath = normativeLossCopy_->path();
    const std::optional<std::string> password = inputs.password;
    // The view may be closed while the calculation runs. The QPointer turns null then, and
    // finishHeatLossRun leaves out the export.
    QPointer<CPeltaView> view(sketch);
    startViewRun(*sketch, {std::move(run.request)}, {}, [this, view, copyPath, password](int exitCode) {
        finishHeatLossRun(exitCode, view, "OUT_Тепловые потери.lst2", copyPath, password);
    });
}

// The common end of both loss calculations. An exit code other than 0 stops with a reference to
// the protocol; otherwise success is reported and the tables are exported, provided the view still
// exists. The list name tells which calculation the results come from.
void MainFrame::finishHeatLossRun(int exitCode, QPointer<CPeltaView> view, const std::string& listName,
                                  const std::string& databasePath,
                                  const std::optional<std::string>& password) {
    if (exitCode != 0) {
        prompter_.messageBox("Расчет тепловых потерь не производится.\nСмотрите файл протокола", "",
                             prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
        return;
    }
    prompter_.messageBox("Расчет тепловых потерь закончен", "", prompt::Buttons::Ok,
                         prompt::Icon::Information, prompt::Answer::Ok);
    if (view)
        exportLossTablesCommand(*view, programFolder_, listName, databasePath, password, prompter_);
}

// The counterpart for the actual losses. The document's database is given to prepareActualLossRun
// directly, so there is no copy to keep alive until the run ends.
void MainFrame::runActualLosses() {
    CPeltaView* sketch = beginViewRun(257);
    dao::Database* database = sketch ? sketch->document().document().database() : nullptr;
    if (!database)
        return;
    QStringList sources;
    for (const std::string& code : heatSourceCodes(*database))
        sources << qs(code);
    ActualLossSettingsDialog dialog(sources, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The request is prepared inside the argument list of startViewRun, so a database error in the
    // preparation is caught here before a run has begun.
    try {
        QPointer<CPeltaView> view(sketch);
        startViewRun(*sketch,
                     {prepareActualLossRun(*database, programFolder_, sketch->documentPath(),
                                           schemePassword(sketch->documentPath()), dialog.settings())},
                     {}, [this, view](int exitCode) {
                         finishHeatLossRun(exitCode, view, "OUT_Тепловые потери фактические.lst2", {},
                                           std::nullopt);
                     });
    } catch (const dao::DaoException& failure) {
        prompter_.messageBox(failure.description(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                             prompt::Answer::Ok);
    }
}

} // namespace pelta::app
