#pragma once
// The scheme view: one network database shown as a scheme on the canvas. It
// reads and writes its display settings in the profile, shows the network or
// the inner scheme of a composite node, keeps the additional schemes drawn
// behind the active one, answers the edit permissions, names the node or
// line under the mouse in the status bar, turns the drawing about a centre
// and serves the explorer's requests. It owns its document, or shows one that
// another view owns (the scheme page of an element window).

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QTransform>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/gui/frame/explorerpages.h"
#include "app/gui/map/addresspage.h"
#include "app/gui/map/mapdrawpass.h"
#include "app/gui/schemeview/livetagsource.h"
#include "app/gui/schemeview/peltaviewtables.h"
#include "app/gui/schemeview/schemerenderer.h"
#include "app/gui/schemeview/schemeview.h"
#include "app/runs/protocolbar.h"
#include "app/shell/colorranges.h"
#include "app/shell/commandtable.h"
#include "app/shell/schemehighlight.h"
#include "app/shell/schemelocate.h"
#include "app/shell/schemeviewsettings.h"
#include "dbaccess/fontprofile.h"
#include "model/elementrecord.h"
#include "operation/noderegistry.h"
#include "results/gui/tablewindowowner.h"
#include "view/tools/schemetools.h"

class QMenu;
class QMdiSubWindow;

namespace pelta::dao {
class Database;
class SqlText;
} // namespace pelta::dao
namespace pelta::dbaccess {
class CDbFile;
}
namespace pelta::model {
struct SectionLink;
class CSchemeModel;
class CNetworkGraph;
} // namespace pelta::model
namespace pelta::prompt {
class Prompter;
}
namespace pelta::operation {
struct RegistryPickState;
}
namespace pelta::exchange {
class DxfBackground;
}
namespace pelta::raster {
class RasterMap;
}
namespace pelta::results {
struct TableWindowRequest;
}
namespace pelta::tiles {
class TileService;
class TileFetcher;
} // namespace pelta::tiles

namespace pelta::app {

class SchemeDocument;
class UserSession;
class ElementWindowHost;
class SchemeMapEditor;
class SchemeRegistryServices;
struct ContextMenu;
struct ContextMenuItem;
struct ContextMenuFacts;
struct ContextMenuState;
struct MapObjectRef;

// The result dialog of one object: its rows of a result table. The result
// views install the real one; until then the view says it is missing.
class ObjectResultDialog {
public:
    virtual ~ObjectResultDialog() = default;
    virtual void show(QWidget* parent, const std::string& database, const std::string& caption,
                      const std::string& table, int supplyRow, int returnRow) = 0;
};

// Command ids of the scheme view: the main window's.
namespace viewcommand = command;

// The digital map and the scheme geobase as the view asks them; the map
// subsystem installs the real ones. The stand-in records the calls.
class SchemeMapServices {
public:
    virtual ~SchemeMapServices() = default;
    // The layer name of the object of `kind` under the point, if any.
    virtual std::optional<std::string> layerAt(double x, double y, double tolerance, int kind) = 0;
    // The drawing of the map is stale.
    virtual void markForRefresh() = 0;
    // The building layer for the address search; empty: none.
    virtual std::string buildingLayer() = 0;
    // Draws one pass of the map or the geobase (transform.source) on the painter.
    virtual void drawPass(QPainter& painter, const MapDrawTransform& transform, int pass) {
        (void)painter;
        (void)transform;
        (void)pass;
    }
    // The style dialog of a layer of the shown map; true after its "Сохранить".
    virtual bool editLayerStyle(QWidget* parent, const std::string& layer) {
        (void)parent;
        (void)layer;
        return false;
    }
    // The new-layer dialog for a layer beside `sibling`; true when the layer was made.
    virtual bool createMapLayer(QWidget* parent, const std::string& sibling) {
        (void)parent;
        (void)sibling;
        return false;
    }
    // Deletes the table of a layer from its database (and its index and catalogue rows); false
    // (told) when it fails.
    virtual bool deleteMapLayer(QWidget* parent, const std::string& databasePath, const std::string& table) {
        (void)parent;
        (void)databasePath;
        (void)table;
        return false;
    }
    // The map the address search works on; null: none.
    virtual gismap::CDigitalMap* addressMap() { return nullptr; }
    // The view's part of the picker's actions on the object chosen: for
    // "Редактировать" (QDialog::Accepted) whether the card may change the
    // object; "Удалить", "Передвинуть", "Надпись" and "Техническое условие"
    // (their end codes) it carries out. True when allowed.
    using PickedObjectAction = std::function<bool(int action, const MapObjectRef& object)>;
    // The picker's check box "Надпись": the labels of the chosen object's layer on or off; true when
    // switched.
    using PickedLabelSwitch = std::function<bool(const std::string& layer, std::int32_t id, bool on)>;
    // The picker over the map objects at a point; "Редактировать" opens the
    // object's card, the other actions go to `act`, the label box to
    // `labels` (shown only with one). True when any was found.
    virtual bool pickObjectsAt(QWidget* view, double x, double y, double tolerance,
                               const PickedObjectAction& act, const PickedLabelSwitch& labels) {
        (void)view;
        (void)x;
        (void)y;
        (void)tolerance;
        (void)act;
        (void)labels;
        return false;
    }
};

class RecordingMapServices : public SchemeMapServices {
public:
    std::optional<std::string> layerAt(double, double, double, int) override {
        ++lookups;
        return std::nullopt;
    }
    void markForRefresh() override { ++refreshes; }
    std::string buildingLayer() override { return {}; }
    void drawPass(QPainter&, const MapDrawTransform& transform, int pass) override {
        passes.emplace_back(transform.source == MapDrawTransform::Source::Geobase, pass);
    }
    int lookups = 0;
    int refreshes = 0;
    std::vector<std::pair<bool, int>> passes; // (geobase, pass) in the order drawn
};

// A scheme shown behind the active one, open read-only.
struct AdditionalScheme {
    AdditionalScheme();
    ~AdditionalScheme();
    std::string path;
    std::unique_ptr<dao::Database> database;
    std::unique_ptr<dbaccess::CDbFile> cursor;
    std::unique_ptr<model::CSchemeModel> model;
};

// The extent of a graph's selection: its selected nodes with x ≠ 0 and the
// drawn points of the selected links at them (left ≤ right, top ≤ bottom);
// none when no point is taken.
std::optional<dbaccess::MapBounds> getGraphSelectionExtents(model::CNetworkGraph& graph);

// A live value's text laid out once as the painter backend lays it out.
struct LiveText {
    QFont font;
    QString text;
    QPoint baseline; // where the text's baseline starts
    QColor colour;
};

class CPeltaView : public SchemeViewBase,
                   public ExplorerViewServices,
                   public AddressView,
                   public view::ToolHost,
                   public ProtocolElementLocator,
                   public results::TableWindowOwner {
    Q_OBJECT
    Q_INTERFACES(pelta::results::TableWindowOwner)
public:
    // What the view reads its settings from and asks its rights of.
    struct Environment {
        profile::Profile* profile = nullptr; // null: nothing read or written
        const UserSession* session = nullptr;
        prompt::Prompter* prompter = nullptr; // null: the process's
        std::string dataFolder;               // default map-cache folder
        // Picks the file list of the additional schemes (tests); empty: the dialog.
        std::function<bool(std::set<QString>& files)> editFileList;
        // Chooses the active scheme among paths (tests); empty: the dialog.
        std::function<std::optional<QString>(const QStringList& paths)> chooseScheme;
        // Picks the background picture file (tests); empty: the dialog.
        std::function<std::optional<QString>()> choosePicture;
        // Picks the raster-plan folder starting at the given one (tests); empty: the dialog.
        std::function<std::optional<QString>(const QString& start)> chooseRasterFolder;
        std::string passwordFile;            // the user list of the changed-objects command
        tiles::TileService* tiles = nullptr; // the web map's shared state; null: no web map
    };

    CPeltaView(std::unique_ptr<SchemeDocument> document, QWidget* parent = nullptr);
    // A second view of a document that stays open after this view closes.
    CPeltaView(SchemeDocument& shared, QWidget* parent = nullptr);
    // A view opened on the inner scheme of `composite` (a host's element window).
    CPeltaView(SchemeDocument& shared, const model::ElementRecord& composite, QWidget* parent);
    // Writes the settings back unless an inner scheme is shown.
    ~CPeltaView() override;

    // Settings, the shown scheme, the additional schemes, the timers and the menu mode, once.
    void OnInitialUpdate(const Environment& environment);

    // The values every scheme view of the process shares.
    static SchemeViewShared& shared();
    const SchemeViewSwitches& switches() const { return switches_; }
    SchemeViewSwitches& switches() { return switches_; }
    const SchemeDatabaseValues& databaseValues() const { return databaseValues_; }

    void renderOverview(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) override;
    // A printed page or a copy: the underlays, the network and the frame at the page's scale
    // (peltaviewprint.cpp).
    void DrawPrinted(QPainter& painter, const view::PagePlacement& page) override;
    QString documentPath() const override;

    SchemeDocument& document() const { return *document_; }
    model::CSchemeModel* model() const;
    model::CNetworkGraph* graph() const;
    // The whole scheme in the window, centred.
    void showAll();
    // Puts world point (x, y) in the middle of the window.
    void centreOn(double x, double y);
    // Arms the canvas's pan tool, or puts the view back to idle.
    void setPanMode(bool on);
    double GetMinScale() const override { return 1.0; }

    // The network (none) or the inner scheme of a composite node.
    void ShowScheme(const model::ElementRecord* composite);
    void ShowSchemeOfKey(const model::NodeKey& key);
    // Back to the network at the scale and origin it had.
    void ReturnToNetwork();
    // Takes the PS database the registry works on and gives the shown
    // elements their registry names and kinds again.
    void reloadRegistryNames();
    const model::ElementRecord* shownComposite() const {
        return shownComposite_ ? &*shownComposite_ : nullptr;
    }
    QString titleSuffix() const { return titleSuffix_; }

    // A table window on `table` of the scheme database (kind 0 source and
    // result tables, 4 geobase), read-only unless the view can edit; its tab
    // "Выделенные" when rows of the table are selected on the scheme (where
    // the view may edit; elsewhere those marked in pr_videlen). A record
    // of -1 is none. The window, or null (tablewindowopeners.cpp).
    QWidget* OpenTableWindow(const std::string& table, const std::string& sql, int record, int kind,
                             int unused, bool fullEdit, bool helpBySourceTable);
    // TableWindowOwner (peltaviewtableowner.cpp): the element of a table by key
    // (its inner scheme shown first), a point, the link, node or named node of
    // a key record; each then brings the scheme's window forward.
    void showTableElement(const std::string& table, long nomer) override;
    void showSchemePoint(double x, double y) override;
    void showKeyedElement(const results::SchemeKeyRecord& keys) override;
    void activateSchemeWindow() override;
    // Where the view's table-window requests go instead of the main window
    // (tests record them); empty: the main window's table windows.
    using TableWindowOpener = std::function<void(const results::TableWindowRequest&)>;
    void setTableWindowOpener(TableWindowOpener opener) { tableWindowOpener_ = std::move(opener); }

    // The objects under the mouse (peltaviewobjects.cpp): their element
    // windows through the dialog library, their results and tables.
    bool ShowObjectProperties(const dbaccess::MapPoint& point);
    void openElementWindowAt(const dbaccess::MapPoint& point) override;
    void openElementWindowOf(const view::ObjectHit& hit);
    bool finishMapShape(int toolId, const std::vector<dbaccess::MapPoint>& points) override;
    // Runs `work` (a click of a tool, a command) with the dialog library's
    // element windows installed in the shown models, opened over this view
    // with its edit permission: a node or line placed opens its window.
    void withElementWindows(const std::function<void()>& work);
    // The window of `node` (else `link`) of `scheme`, its end code followed up.
    int ShowElementWindowFor(model::CSchemeModel& scheme, model::ElementRecord* node,
                             model::SectionLink* link);
    bool ShowTableRecordWindow(const std::string& table, int key);
    bool ShowObjectResult(const dbaccess::MapPoint& point);
    void OpenObjectTableAt(const dbaccess::MapPoint& point);
    // The card of a row of the scheme's own geobase (the card's help), editable
    // with the edit and the layer's right; true when the card was shown.
    bool OpenGeobaseRecordWindow(const MapObjectRef& object);
    // The geobase tools (peltaviewgeobasetools.cpp): the area of the digital
    // map at the point copied into the own geobase's layer "Здание"; the card
    // of the map's area or line at the point. Each says why it refuses.
    bool CopyBuildingFromGeobase(const dbaccess::MapPoint& point);
    bool OpenGeobaseCard(const dbaccess::MapPoint& point);
    bool applicationMapLoaded() const;
    // The keys (nomer) of the rows of `table` whose node or line is selected
    // in the shown graph, read without writing; none when the table has no
    // key columns to match or cannot be read.
    std::optional<std::vector<std::int32_t>> SelectedRowKeys(const std::string& table);
    void setResultDialog(std::unique_ptr<ObjectResultDialog> dialog);
    // The closed state and the labels of objects (peltaviewswitches.cpp).
    void ToggleObjectState(model::ElementRecord* node);
    void ToggleLinkState(model::SectionLink* link);
    void ToggleObjectLabel(model::ElementRecord* node, model::SectionLink* link);
    // The two telemetry tags of a node or link (peltaviewopc.cpp): the tag
    // dialog, and the tags written into the element's rows.
    void EditOpcTags(model::ElementRecord* node, model::SectionLink* link);
    bool StoreOpcTags(model::ElementRecord* node, model::SectionLink* link, const std::string& tag1,
                      const std::string& tag2);
    static bool OpcConnected();
    void SetAllLabels(bool show);
    // The special rows and inner schemes of a node (peltaviewspecialrows.cpp).
    void OpenSpecialRow(int commandId, model::ElementRecord* node);
    void OpenOrCreateInnerScheme(model::ElementRecord* node);
    void DeleteInnerScheme(model::ElementRecord* node);
    void DeleteMeterRow(model::ElementRecord* node);
    void CreateMixingNodeSchemes();
    void DeleteMixingNodeSchemes();
    // Deletes the shown inner scheme's rows and writes its default scheme anew, in one write.
    void RebuildShownInnerScheme();
    // The polygon of the polygon tool, closed and shown for editing; null while there is none.
    const dbaccess::MapShape* closedPolygon() const;
    // Selects the nodes inside the closed polygon and, on the user's Yes, moves
    // them into the inner scheme of a new node; the network is read again.
    bool MoveIntoInnerScheme();
    // The masters' districts and the consumer list over the digital map (peltaviewgis.cpp).
    static bool isGisCommand(int commandId);
    bool gisCommandEnabled(int commandId, QString* reason) const;
    void runGisCommand(int commandId);
    // Where the consumer list or the imported network goes; empty: ask. Tests set it.
    void setGisCommandPath(const QString& path) { gisCommandPath_ = path; }
    // The node the view's object commands act on: the last one under the right button.
    model::ElementRecord* commandNode();
    model::SectionLink* commandLink();

    // A read-only table window on `table` of another database (the scratch
    // database of the selection, the PS database) with `sql`; null when none opens.
    QWidget* OpenDatabaseTableWindow(const std::string& database, const std::string& table,
                                     const std::string& sql);
    // A read-only map table window on layer table `table` of `database` with
    // `sql` and the map help database, on the row of key `record` (-1: none);
    // null when none opens.
    QWidget* OpenMapTableWindow(const std::string& database, const std::string& table, const std::string& sql,
                                int record = -1);

    // Scheme-file commands (peltaviewresultcommands.cpp): other scheme files
    // merged into this one, the node results saved under a name, a result
    // table analysed by bounds (its rows listed and their sections marked).
    static bool isSchemeFileCommand(int commandId);
    bool schemeFileCommandEnabled(int commandId, QString* reason) const;
    void runSchemeFileCommand(int commandId);
    void MergeSchemes();
    void SaveResult();
    void AnalyseMode();
    // The merged files and the analysed table instead of the dialogs (tests).
    void setMergeFileChooser(std::function<QStringList()> chooser) { mergeFileChooser_ = std::move(chooser); }
    void setAnalysisTableChooser(std::function<std::optional<std::size_t>()> chooser) {
        analysisTableChooser_ = std::move(chooser);
    }
    // Opens the view's geobase again around `reopen` (which reopens the
    // document); unset, the geobase is reloaded in place afterwards.
    using GeobaseReopener = std::function<void(const std::function<bool()>& reopen)>;
    void setGeobaseReopener(GeobaseReopener reopener) { geobaseReopener_ = std::move(reopener); }

    // Bulk edits of the scheme database and the season switch
    // (peltaviewbulkcommands.cpp): each asks first, is refused without the
    // edit right or inside an inner scheme, writes a backup copy of the
    // database that "Отменить" puts back, and reloads or redraws after.
    static bool isBulkCommand(int commandId);
    bool bulkCommandState(int commandId, bool& enabled, bool& checked, QString* reason) const;
    void runBulkCommand(int commandId);
    bool summerSeason() const { return summerSeason_; }
    // The backup of the last bulk command of this session; empty: none.
    const std::string& undoBackup() const { return undoBackup_; }
    // The old and the new code of "Переименовать коды РС" instead of the dialog (tests).
    using CodeRenameChooser =
        std::function<std::optional<std::pair<std::string, std::string>>(const std::set<QString>& codes)>;
    void setCodeRenameChooser(CodeRenameChooser chooser) { codeRenameChooser_ = std::move(chooser); }
    // Display switches, scales, work modes, the tool commands with a chosen
    // object and the hydrostatic zones (peltaviewworkmodes.cpp).
    static bool isWorkModeCommand(int commandId);
    bool workModeCommandState(int commandId, bool& enabled, bool& checked, QString* reason) const;
    void runWorkModeCommand(int commandId);
    void HydrostaticZones();
    // The repair-object kind chosen for tool 15233 (-1: none).
    int repairObjectKind() const { return repairObjectKind_; }
    // 14059: the layer of the scheme geobase chosen for the objects the tool adds.
    void chooseAdditionalObjectLayer();
    const std::string& pendingLayer() const { return pendingLayer_; }
    // Tables, queries, node search and Esc (peltaviewtables.cpp): the node
    // search by name, the input and result tables of the shown scheme, any
    // table, the user's queries whose rows select nodes and sections, and
    // every mark cleared (true when something was marked).
    static bool isTableCommand(int commandId);
    bool tableCommandEnabled(int commandId, QString* reason) const;
    void runTableCommand(int commandId);
    void FindNodeByChoice();
    void OpenInputTable(bool allObjects);
    void OpenAnyTable();
    void OpenResultTable(int reportFlag);
    // The analysis reports over RASPAR_OUT, chosen by name.
    void OpenAnalysisTable();
    // The air and ground temperatures of the scheme's heating year (October to September).
    void ShowAirTemperatures();
    void CreateQuery();
    void RunQueryFile();
    void SaveQuery();
    void SelectUserQueryResult(const std::string& name, const std::string& text);
    bool ClearAllMarks();
    // The query texts, the composer and the stand-ins for the dialogs (tests).
    TableCommandState& tableCommandState();

    // Permissions.
    bool IsSchemeReadOnly() const;
    bool CanEdit() const;
    bool CanEditInRegistry() const;
    bool HasTableRight(const std::string& table) const;
    // Stores the menu mode (full 1, minimum 2, registry 4) and shows its command set.
    void SetMenuMode(int mode);
    // The mode asked by a command (menumodes.cpp): mode 1 on a read-only
    // scheme is refused, or offered on a copy, by the user's rights and the
    // file's right; true when the mode is now `mode`.
    bool ChangeMenuMode(int mode);
    // What ChangeMenuMode(mode) does first, by the user's and the file's rights.
    MenuModeStep NextMenuModeStep(int mode) const;
    // "сделать копию": the document moves to a copy the user names, the
    // network (and the shown inner scheme) is read from it; false when
    // cancelled or failed.
    bool MoveSchemeToCopy();

    // Calculation runs (peltaviewruns.cpp) ------------------------------------
    // The kind of the last run started from the view: 1 planned, 2 deviations,
    // 3 actual, 256 normative and 257 actual heat losses; 0 before any.
    int runKind() const { return runKind_; }
    void setRunKind(int kind) { runKind_ = kind; }
    // A child started from the view has not ended yet.
    bool runActive() const { return runActive_; }
    void setRunActive(bool active) { runActive_ = active; }
    // Before a child starts: the key of the shown inner scheme is kept and
    // the current node and link are forgotten (nothing is redrawn).
    void PrepareRun();
    const std::optional<model::NodeKey>& savedInnerKey() const { return savedInnerKey_; }
    // After the child has ended: the database is opened again and, when the run
    // wrote the network's tables or an inner scheme is shown, the network read
    // afresh with the inner scheme found again by its key (the whole network
    // when it is gone); otherwise only the results read onto the network held. Then information shown, marks
    // cleared, the document marked modified. False when the database does not
    // open: the view then shows no network and has said why.
    bool ReloadAfterRun(bool networkWritten = true);
    // The view's own switch commands (peltaviewruns.cpp); false for another id.
    bool runSwitchCommand(int commandId);
    bool switchCommandState(int commandId, bool& enabled, bool& checked, QString* reason) const;
    // "Цвет фона": the colour dialog's custom colours, in order.
    static const std::array<unsigned, 16>& backgroundCustomColours();
    // Stand-in for the colour dialog (tests); empty: the dialog.
    using ColourChooser = std::function<std::optional<unsigned>(unsigned current)>;
    void setColourChooser(ColourChooser chooser) { colourChooser_ = std::move(chooser); }
    // The switch of the main objects of the scheme (not kept in the profile).
    bool mainObjectsShown() const { return mainObjectsShown_; }
    int menuMode() const { return shared().menuMode; }
    // The caption of the view's frame: "<text> <file kind>".
    void SetFrameTitle(const QString& text);
    QString frameTitle() const { return frameTitle_; }

    // Additional schemes.
    void LoadAdditionalSchemes();
    void UnloadAdditionalSchemes();
    bool SetActiveScheme(const QString& fileTitle);
    const std::vector<std::unique_ptr<AdditionalScheme>>& additionalSchemes() const { return additional_; }
    void editAdditionalSchemes();
    void chooseActiveScheme();

    // Rotation of the drawing about a centre (radians; 0 turns it back).
    // False when a second angle is asked while one is in force.
    bool SetRotation(double angle, double centreX, double centreY);
    void rotateBack();
    double rotationAngle() const;

    void Redraw(bool erase = true) override;
    void RedrawMoved() override;
    bool ShowNodeByName(const std::string& name);
    void MarkNodesByCode(const std::string& code, int mode);

    // The status texts for world point (x, y): pane 1 and pane 3.
    std::pair<QString, QString> statusTextsAt(double x, double y);

    // Loads the background picture by its extension: a DXF drawing, or a
    // picture converted into a raster plan. A file that cannot be read is
    // reported and leaves no picture.
    void LoadBackgroundPicture(const std::string& path);
    bool pictureLoaded() const { return pictureLoaded_; }
    const std::string& picturePath() const { return picturePath_; }
    // "Файл графической подложки...": the file dialog, then the picture, shown.
    void chooseBackgroundPicture();
    // "Каталог подложек": the raster-plan folder, kept in the profile, and its plans.
    void chooseRasterFolder();
    // "Поиск растрового плана": the plans by file name; the chosen one's centre
    // (turned with the scheme when it is turned) is brought into view.
    void findRasterPlan();
    // The raster plans drawn under the scheme (the catalogue's or the converted picture).
    const raster::RasterMap& rasterMap() const { return *raster_; }
    // The turn of the scheme applied to the background on a frame whose pixel
    // (0, 0) is world (originX, originY): identity while the scheme is not turned.
    QTransform backgroundTurn(double originX, double originY, double unitsPerPixel) const;
    // Font commands: the font of labels, of texts, of trunk-line names.
    void chooseFont(int commandId);
    void showDisplayedInfo();
    void addressSearch();
    // "Стиль линии": the shared line styles, the point-object size and the node colour.
    void chooseLineStyle();
    // The colour-range dialog of pipe sections (15251) or consumers (15264).
    void chooseColourRanges(int commandId);
    // Whether the links' parameter boxes are drawn at this zoom.
    bool sectionLabelsShown() const;
    // The font of the parameter boxes ("Font Pelta").
    view::FontSpec sectionLabelFont() const;
    // The parameter box of a link whose ends are drawn at (x1, y1) and (x2, y2), in `font`
    // (sectionLabelFont); false when none. Given `live` (a telemetry reader runs), a link with a
    // label text gets a blank last line and the live value of that tag goes into `live` there.
    bool DrawSectionLabels(view::DrawingBackend& target, const model::SectionLink& link,
                           const view::FontSpec& font, double x1, double y1, double x2, double y2,
                           std::vector<LivePlace>* live = nullptr);

    // Lists, orders and the attributes of the selected fragment (peltaviewlists.cpp).
    static bool isListCommand(int commandId);
    bool listCommandEnabled(int commandId, QString* reason) const;
    void runListCommand(int commandId);
    void OnFindCity();
    bool SetCityAt(const dbaccess::MapPoint& point);
    void NumberSectionsAlongFlow();
    void InvertSelection();
    // The selection's extent over the shown graph and every additional scheme;
    // the view zoomed to it (all schemes, or the shown graph alone); false, the
    // view as it was, when nothing is selected.
    std::optional<dbaccess::MapBounds> getSelectionExtents();
    bool ShowSelectionExtents();
    bool ShowSelection();
    void ExportPipelineLengths();
    void DeleteTemperatureGraphs();
    void SortSectionsAlongFlow();
    void SelectChangedObjects();
    // Selects the nodes and links of the rows `query` finds in `table` of the
    // scheme database; false, nothing selected, when the query fails.
    bool SelectQueryResult(const std::string& table, const dao::SqlText& query);
    // Where SelectQueryResult's work goes instead (tests record it); empty: the view's own.
    using QuerySelector = std::function<bool(const std::string& table, const dao::SqlText& query)>;
    void setQuerySelector(QuerySelector selector) { querySelector_ = std::move(selector); }
    // The changed-objects choice (table, user, first day "yyyy-mm-dd") instead of the dialog (tests).
    struct ChangedObjectsChoice {
        std::string table, user, sinceIso;
    };
    using ChangedObjectsChooser = std::function<std::optional<ChangedObjectsChoice>(
        const std::vector<std::string>& users, const std::vector<std::string>& tables)>;
    void setChangedObjectsChooser(ChangedObjectsChooser chooser) {
        changedObjectsChooser_ = std::move(chooser);
    }
    // Network reports (peltaviewreports.cpp).
    static bool isReportCommand(int commandId);
    bool reportCommandEnabled(int commandId, QString* reason) const;
    void runReportCommand(int commandId);
    // The page file the last HTML report was written to.
    const QString& lastReportPath() const { return lastReportPath_; }
    // The context menu and its commands (peltaviewmenucommands.cpp): the menu
    // a right click at world point `at` shows, as data (the hit becomes the
    // current object); a command of it, false when it is refused.
    ContextMenu contextMenuAt(dbaccess::MapPoint at);
    bool contextCommandEnabled(int commandId, QString* reason = nullptr) const;
    bool runContextCommand(int commandId);
    ContextMenuState& menuState();
    // The map the geobase commands edit (not owned; null: none).
    void setMapEditor(SchemeMapEditor* editor);
    // The same, owned by the view.
    void setMapEditor(std::unique_ptr<SchemeMapEditor> editor);
    bool CreateNodeAtPoint();
    bool MergeSupplyAndReturn(model::LinkRef link);
    bool SetLinkLength(model::LinkRef link);
    bool ShowThrottlingResult(model::ElementRecord* node);
    bool TurnMapObject(const MapObjectRef& object);
    bool DeleteGeobaseObject(const MapObjectRef& object);
    bool SwitchMapLabels();
    // The labels of map layer `layer` on or off (the classifier saved), for an
    // object id of 0 or more, with the right on the layer's table.
    bool SetGeobaseObjectValue(const std::string& layer, std::int32_t id, bool value);
    bool CopyToTechnicalCondition(const MapObjectRef& object, const std::string& target);
    // The commands of the geobase files and raster plans, disabled inside an inner scheme.
    static bool isGeobaseCommand(int commandId);
    // Those that also need the geobase drawn: the scheme drawn in detail.
    static bool needsDetailedScheme(int commandId);
    bool drawsInDetail() const;
    // The picker's action `action` (an end code of the picker) on `object`,
    // allowed with the right on the layer's table (see PickedObjectAction).
    bool actOnPickedObject(int action, const MapObjectRef& object);
    bool HighlightMapObject(const MapObjectRef& object);
    void DropHighlight();
    void RestoreHighlight();
    const dbaccess::MapShape& highlightedOutline();
    bool PasteActCopy(std::int32_t source, const dbaccess::MapPoint& at);
    // The oriented symbols of the valve layers along the nearest links; the number turned.
    int AlignValves();
    // The alignment after the user's confirmation; -1 when not confirmed.
    int OnAlignValves();
    bool alignValvesEnabled(QString* reason) const;
    bool SnapToMap();
    // The mouse moves the points of a map object (tool 15298), or the corners
    // of its label's box (tool 15353); a double click or Enter writes them.
    bool BeginMoveGeobaseObject(const MapObjectRef& object);
    // The card of an object of the application's map, editable with the right on its layer.
    bool ShowMapObjectCard(const std::string& layer, std::int32_t id);
    bool BeginEditGeobaseShape(const MapObjectRef& object);

    // Locating elements (peltaviewlocate.cpp) ------------------------------------
    // Shows and makes current one element of a table by its key: a map object
    // of a visible bound layer of that name, else the row of the scheme
    // table, switching to the inner scheme that holds it first.
    void ShowElement(const std::string& table, long key);
    // The object of a visible layer bound to a database; 1 when the layer is one (shown or not), else 0.
    int ShowMapObject(const std::string& layer, long key);
    // The three locating requests as another window sends them: each ends by
    // activating the next window of the MDI area. Table windows ask through
    // results::TableWindowOwner, which brings the scheme's own window forward.
    void showElement(const std::string& table, long key);
    void showPoint(double x, double y);
    void findElement(const SchemeFindRequest& request);
    // ProtocolElementLocator
    bool showNode(const ProtocolNodeKey& key) override;
    bool showLink(const ProtocolNodeKey& first, const ProtocolNodeKey& second) override;
    // "Найти здание...": a building of "Здание" by its address; "Адресный поиск": the address page.
    void OnFindBuilding();
    void OnAddressSearch();
    // Arms the pick tool (15292) with `value`; 0 keeps the current tool.
    bool SetPickTool(int value);
    int pendingPickValue() const { return pickValue_; }
    // Arms the pick tool with a layer of the digital map: each click adds an
    // object of that layer (a point; an oriented symbol along the link clicked).
    bool SetPickTool(const std::string& layer);
    const std::string& pendingPickLayer() const { return pickLayer_; }
    // A click of the pick tool at `at` (snapped) over `link` (may be none); true when an object was added.
    bool PickIntoLayer(const dbaccess::MapPoint& at, model::LinkRef link);
    // The geometry kind of the pick tool's layer in the digital map; 0 when there is none.
    int pickLayerKind() const;
    // `shape` added to `layer` of the digital map, with the right on its table; the map redrawn.
    bool AddToMapLayer(const std::string& layer, const dbaccess::MapShape& shape);
    // "Акт раздела": the pick tool into the layer "АКТ".
    bool BeginBoundaryAct();
    bool boundaryActEnabled(QString* reason) const;
    // The blink of the current object: the mark drawn in the phase of the
    // clock's quarter second, the same in every view.
    void OnBlinkTimer();
    static int blinkPhase();
    int markPhase() const { return markPhase_; }
    // Selects what lies inside `area`; true when anything is selected.
    bool SelectInsidePolygon(dbaccess::MapShape& area);
    // Moves the placed nodes inside `area` by (dx, dy) and the intermediate
    // points of the links they start; false when the view may not edit.
    bool MoveFragmentInside(const dbaccess::MapShape& area, double dx, double dy);
    // Whether the printer named is a colour device (no printer or no answer: not).
    static bool getPrinterDriverCaps(const QString& printerName);

    // Choosers of the search and highlight commands (tests replace them); empty: the dialogs.
    struct Choice {
        int code = 0; // QDialog::Accepted, Rejected, or an extra button's id
        int index = -1;
        QString text;
    };
    using ItemChooser =
        std::function<Choice(int templateId, const QString& caption, const QStringList& items)>;
    void setItemChooser(ItemChooser chooser) { itemChooser_ = std::move(chooser); }
    // Runs "Укажите адрес" of "Найти здание..." (tests script it); empty: the modal dialog.
    using AddressDialogRunner = std::function<int(CAddressDlg& dialog)>;
    void setAddressDialogRunner(AddressDialogRunner runner) { addressDialogRunner_ = std::move(runner); }
    using RangeChooser =
        std::function<std::optional<std::pair<std::string, RangeGroups>>(RangeDialogKind kind)>;
    void setRangeChooser(RangeChooser chooser) { rangeChooser_ = std::move(chooser); }
    // The registry's maps of scheme codes (not owned; null: the registry is not loaded).
    void setRegistryMaps(RegistrySchemeMaps* maps) { registryMaps_ = maps; }
    // The registry work place (peltaviewregistry.cpp): the registry rows of the
    // current node, its defining nodes, pipelines between chambers and
    // distribution networks. Every write needs CanEditInRegistry.
    static bool isRegistryCommand(int commandId);
    bool registryCommandEnabled(int commandId, QString* reason) const;
    void runRegistryCommand(int commandId);
    operation::RegistryPickState& registryPick();
    const operation::RegistryPickState& registryPick() const;
    SchemeRegistryServices& registryServices();
    void setRegistryServices(std::shared_ptr<SchemeRegistryServices> services) {
        registryServices_ = std::move(services);
    }
    // Picks an item of a registry popup (tests); empty: the menu at the pointer.
    using PopupChooser = std::function<int(const std::vector<ContextMenuItem>& items)>;
    void setPopupChooser(PopupChooser chooser) { popupChooser_ = std::move(chooser); }
    // The registry pages arm a pick tool: 12810 for defining nodes, 15615 and
    // 15631 for a distribution network's connection and last node.
    void beginRegistryPick(int tool);
    // The geobase object of a node on the map the view shows; empty without one.
    operation::GeobaseLookup geobaseLookup();
    void SetRegistryKind(int kind);
    void ChangeRegistryKind(int kind);
    void RemoveFromHeatSystem(model::ElementRecord* node);
    int showRegistryCard(model::ElementRecord* node);
    void SetTrunkLineDefiningNodes(model::ElementRecord* node);
    void ShowPipeline(model::SectionLink* link, char32_t pipe);
    void ShowPipelineOfLink(model::SectionLink* link);
    // The first trunk line of "Магистрали" whose path holds the link's first
    // node, selected, and its route sections shown as "Трубы"; a message when
    // no trunk line holds it.
    void ShowTrunkLineOfLink(model::SectionLink* link);
    void SetPipelineEndNode(model::ElementRecord* node);
    void SetDistribNetConnectionNode(model::ElementRecord* node);
    void SetDistribNetLastNode(model::ElementRecord* node);
    void PickNodeAcrossSchemes(model::ElementRecord* node);
    void ShowCustomerAccounts(model::ElementRecord* node);
    void OpenTableForNode(model::ElementRecord* node);
    void RefreshRegistryPages();
    // The search and highlight commands (peltaviewsearches.cpp, peltaviewhighlight.cpp).
    static bool isSearchCommand(int commandId);
    bool searchCommandEnabled(int commandId, QString* reason) const;
    void runSearchCommand(int commandId);
    Choice chooseItem(int templateId, const QString& caption, const QStringList& items);
    void ColourByValue(bool pipes);
    // The value bands' colours of the shown graph (gone when another graph is shown or read).
    const SchemeColours& colours() const { return colours_; }
    bool highlightCommandEnabled(int commandId, QString* reason) const;
    void runHighlightCommand(int commandId);

    // Whether a command of the view works now; the reason when it does not.
    bool commandEnabled(int commandId, QString* reason = nullptr) const;
    void runCommand(int commandId);

    // The editing tools: the current tool, the entry in progress, the clicks.
    view::SchemeTools& tools() { return *tools_; }
    // True for a command that chooses a tool of the view.
    static bool isToolCommand(int commandId);
    // Enabled and checked state of a tool command now.
    view::CommandState toolCommandState(int commandId) const;

    // ToolHost
    model::CSchemeModel* schemeModel() override { return model(); }
    std::vector<model::CNetworkGraph*> behindGraphs() override;
    prompt::Prompter& toolPrompter() override { return prompter(); }
    bool canEdit() const override { return CanEdit(); }
    bool canEditInRegistry() const override { return CanEditInRegistry(); }
    view::ViewState viewState() const override;
    double unitsPerDevicePixel() const override { return scale(); }
    double unitsPerPixel() const override { return scale(); }
    int gridStep() const override { return settings().gridStep; }
    void redrawNetwork() override { invalidateNetworkLayer(); }
    void setCurrentObject(const model::ElementRecord* node, const model::SectionLink* link) override;
    void overlayChanged() override;
    void setToolCursor(int toolId) override { SetToolCursor(toolId); }
    void returnToNetwork() override { ReturnToNetwork(); }
    void showInnerScheme(const model::ElementRecord& composite) override { ShowScheme(&composite); }
    void statusText(int pane, const std::string& text) override {
        emit statusPaneText(pane, QString::fromStdString(text));
    }
    // Tool 12797: the measured-object window of the node (measuredobjectwindow.cpp).
    bool showMeasuredObject(const model::ElementRecord& node) override;

    // Stand-ins of the map services until the map subsystem installs its own.
    void setMapServices(std::unique_ptr<SchemeMapServices> services);
    SchemeMapServices& mapServices() { return *map_; }
    // World coordinates in geographic units (web-map background): the mouse
    // position is read out in Gauss–Krüger metres in status pane 3.
    void setGeographicWorld(bool on) { geographicWorld_ = on; }
    // The web map under the scheme (peltaviewtiles.cpp): the source (a command
    // id, 14125 none), its commands, and the fetcher of this view.
    int mapSource() const { return mapSource_; }
    static bool isTileCommand(int commandId);
    bool tileCommandState(int commandId, bool& enabled, bool& checked, QString* reason) const;
    void runTileCommand(int commandId);
    // Switches the source, asking for the internet connection once and setting WMS up.
    void OnMapSource(int source);
    tiles::TileFetcher* tileFetcher() const { return tileFetcher_; }
    // The menu set shown: 112 full, 115 otherwise.
    int menuResource() const { return menuResource_; }
    const QFont& trunkNameFont() const { return trunkNameFont_; }

    // ExplorerViewServices
    bool hasTableRight(const std::string& table) override { return HasTableRight(table); }
    void markModified() override;
    void redraw() override { Redraw(true); }
    void markNodesByCode(const QString& code, int state) override {
        MarkNodesByCode(code.toStdString(), state);
    }
    void showNodeByName(const QString& name) override { ShowNodeByName(name.toStdString()); }
    void setActiveScheme(const QString& fileTitle) override { SetActiveScheme(fileTitle); }
    void ensurePointVisible(double x, double y) override;
    // AddressView
    void showWorldRect(double x1, double y1, double x2, double y2) override { ShowWorldRect(x1, y1, x2, y2); }
    void repaintMarks() override {
        map_->markForRefresh();
        Redraw(true);
    }
    void setPickTool(MapLayerEntry&) override { mapUnavailable(); }
    // The map table window on the layer's table in its map database.
    void openGeobaseTable(MapLayerEntry& layer) override;
    void deleteLayerObject(MapLayerEntry& layer) override { DeleteMapLayer(layer); }
    // Deletes a layer with its table after two confirmations; false without
    // the right or when a question was not answered Yes.
    bool DeleteMapLayer(MapLayerEntry& layer);
    void createMapLayer(const QString& sibling) override;
    bool editLayerStyle(MapLayerEntry& layer) override;
    void message(const QString& text) override { emit statusPaneText(0, text); }

    // Rendering (peltaviewrender.cpp) -------------------------------------------
    // The frame's input for a device of `width` × `height` pixels with world
    // point (originX, originY) at its top left, `unitsPerPixel` world units a pixel.
    SchemeRenderer::Input renderInput(int width, int height, double originX, double originY,
                                      double unitsPerPixel) const;
    // One frame in one pass on `target` (painter: the target's, for the map and pictures; may be null).
    void DrawSchemeContents(view::DrawingBackend& target, QPainter* painter);
    // The window's frame composed from the layer images (rendered when stale), without the overlay.
    // `area`: the pixels being painted, the picture copied there alone (null: all of it).
    void composeLayers(QPainter& painter, int width, int height, const QRegion* area = nullptr);
    // How often each layer image was rendered.
    struct LayerRenders {
        int underlays = 0, network = 0, top = 0, overlay = 0;
        int panPatches = 0; // frames drawn as the last one moved, with the uncovered strips drawn
    };
    const LayerRenders& layerRenders() const { return layerRenders_; }
    // Walks of the shown graph made for the view's extent so far.
    int boundsWalks() const { return boundsMemo_.walks(); }
    // The draw index kept for a graph (null: none yet).
    const SchemeDrawIndex* drawIndexOf(const model::CNetworkGraph* graph) const {
        const auto it = drawIndex_.find(graph);
        return it == drawIndex_.end() ? nullptr : it->second.get();
    }
    // An edit: the network image (and the active graph's draw index) go.
    void invalidateNetworkLayer();
    // The live-value places of the last network image.
    const std::vector<LivePlace>& livePlaces() const { return livePlaces_; }
    // The telemetry reader (null: none; not owned).
    void setTagSource(LiveTagSource* source) { tagSource_ = source; }
    // The live values of the last frame's places, drawn into the overlay; returns
    // the pixels painted again (those of the values that changed).
    QRegion DrawLiveValues();
    // The overlay drawn over the layers at every paint: the current object (with
    // the highlight phase), the live values, the tool overlay.
    // `area`: the pixels being painted; live values wholly outside it are skipped (null: all).
    void drawOverlay(view::DrawingBackend& target, const QRegion* area = nullptr);
    // The pixels the current object's highlighted mark may touch (empty: no mark).
    QRegion currentMarkRegion();
    // Current object ------------------------------------------------------------
    void SetCurrentNode(model::ElementRecord* node);
    void ClearCurrentNode();
    void SetCurrentLink(model::SectionLink* link);
    void ClearCurrentLink();
    // Neither a node nor a link is current any more.
    void forgetCurrentObject();
    // After the graph changed (a deletion, a move, a reload): the current node
    // and link found again by their keys in the graphs shown, or let go. Only
    // the keys are read, never the old records.
    void refindCurrentObject();
    model::ElementRecord* currentNode() const { return currentNode_; }
    model::SectionLink* currentLink() const { return currentLink_; }
    const std::optional<model::ElementRecord>& currentObjectBuffer() const { return currentBuffer_; }
    // Draws the current object's mark in the overlay: phase 1 highlighted, 0 erased.
    void DrawCurrentObjectMark(int phase);
    bool IsNodeHidden(const model::ElementRecord& node) const;
    bool IsLinkHidden(const model::SectionLink& link) const;
    // The IsDop switch as the last frame read it.
    bool isAdditionalSchemesShown() const { return additionalShown_; }

signals:
    // The state of a view command may have changed.
    void commandStatesChanged();
    // The frame caption changed.
    void frameTitleChanged(const QString& title);
    // The context menu is about to be shown (tests read it).
    void contextMenuShown(QMenu* menu);

protected:
    void Draw(view::DrawingBackend& target) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void OnToolPoint(view::WorldPoint point) override;
    void MoveFragment(double dx, double dy) override;
    void OnToolPolygonSelect() override;
    void OnRotate(double centreX, double centreY, double angle) override;
    prompt::Prompter& scrollPrompter() override { return prompter(); }
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void construct();
    bool runContextCommandWithWindows(int commandId);
    // The dialog library's element windows set in the shown models; null without the library.
    ElementWindowHost* installElementWindows();
    // The gesture a tool runs in the scroll view's machine: the polygon and
    // area entry, the fragment move over a closed polygon, the rotation.
    void enterToolGesture(int toolId, bool polygonWasShown);
    void draw(view::DrawingBackend& target, double worldLeft, double worldTop, double unitsPerPixel,
              bool detailed);
    // The background picture under everything, when shown.
    void drawBackground(view::DrawingBackend& target, double worldLeft, double worldTop,
                        double unitsPerPixel);
    // The line being entered with its rubber band, or the outline of a shape being edited.
    void drawToolOverlay(view::DrawingBackend& target);
    // The symbol number of the oriented symbol being placed (its second point
    // follows the pointer); none for any other entry.
    std::optional<int> enteredSymbol();
    void drawEnteredSymbol(view::DrawingBackend& target, int symbol, view::Pixel from, view::Pixel to);
    void drawGraph(view::DrawingBackend& target, const model::CNetworkGraph& graph, double worldLeft,
                   double worldTop, double unitsPerPixel, bool detailed, bool behind);
    // The world extents of the shown graph, grown by 100 on every side; none for an empty graph.
    bool extent(double& left, double& top, double& right, double& bottom) const;
    void takeNetwork();
    // The document read its results again onto the same network.
    void takeResults();
    void writeSettings();
    prompt::Prompter& prompter() const;
    std::string helpDatabasePath() const;
    void tell(const std::string& text) const;
    // A report's line for the protocol bar, and a page written and opened.
    void reportProblem(const std::string& line);
    void showReportPage(const std::string& title, const std::string& page);
    void mapUnavailable() { message(QStringLiteral("Слои цифровой карты ещё не входят в программу")); }
    std::vector<model::CNetworkGraph*> allGraphs() const;
    std::unique_ptr<AdditionalScheme> openAdditional(const std::string& path) const;

    std::unique_ptr<SchemeDocument> owned_;           // null for a shared document
    std::unique_ptr<model::CSchemeModel> innerModel_; // the shown inner scheme; null for the network
    SchemeDocument* document_ = nullptr;
    Environment environment_;
    bool initialised_ = false;
    bool userMoved_ = false; // zoomed or scrolled since the window opened
    bool fitting_ = false;   // the view itself is fitting the scheme
    bool geographicWorld_ = false;
    int mapSource_ = 14125;
    bool tileRefresh_ = false;
    tiles::TileFetcher* tileFetcher_ = nullptr; // a child: stopped with the view
    QTimer tileRepaint_;                        // gathers the tiles that arrive into one repaint
    // Draws the web map's tiles of a frame and wakes the fetcher.
    void drawTiles(QPainter& painter, int width, int height, double originX, double originY,
                   double unitsPerPixel);
    SchemeViewSwitches switches_;
    SchemeDatabaseValues databaseValues_;
    std::optional<model::ElementRecord> shownComposite_;
    struct SavedView {
        double scale = 0;
        double originX = 0;
        double originY = 0;
    };
    std::optional<SavedView> savedNetworkView_;
    QString titleSuffix_;
    QString frameTitle_;
    std::vector<std::unique_ptr<AdditionalScheme>> additional_;
    std::unique_ptr<SchemeMapServices> map_;
    QString gisCommandPath_;
    int menuResource_ = 112;
    QTimer blinkTimer_;
    QTimer refreshTimer_;
    std::string picturePath_;
    bool pictureLoaded_ = false;
    std::unique_ptr<exchange::DxfBackground> dxfBackground_;
    std::unique_ptr<raster::RasterMap> raster_;
    bool rasterIsPicture_ = false; // the raster map holds the converted picture, not a catalogue
    QFont trunkNameFont_;
    std::unique_ptr<view::SchemeTools> tools_;
    TableWindowOpener tableWindowOpener_;
    std::unique_ptr<ObjectResultDialog> resultDialog_;
    dbaccess::MapPoint commandPoint_; // the last right click
    std::shared_ptr<ContextMenuState> menuState_;
    std::unique_ptr<SchemeMapEditor> ownedMapEditor_;
    void registerObjectTools();
    void registerListTools();
    QuerySelector querySelector_;
    ChangedObjectsChooser changedObjectsChooser_;
    // The object commands of the menus and the context menu; false for another id.
    bool runObjectCommand(int commandId);
    // Layer images of the window, each with the view it was drawn for.
    struct LayerKey {
        double originX = 0, originY = 0, unitsPerPixel = 0;
        int width = 0, height = 0;
        bool operator==(const LayerKey&) const = default;
    };
    struct Layer {
        QImage image;
        std::optional<LayerKey> key;
    };
    Layer underlayLayer_, networkLayer_, topLayer_;
    // The view and the pixels of the current object's mark as last drawn.
    std::optional<std::pair<LayerKey, QRegion>> markShown_;
    // After strips were drawn into a moved picture, a whole frame once the view rests:
    // dashes, arrows and symbols laid out on segments clipped to the old window
    // do not meet the new ones exactly at the strips' edges.
    QTimer settle_;
    // The whole-pixel move from the layers' view to `key`, when only the origin changed.
    std::optional<QPoint> panShift(const LayerKey& key) const;
    // The current object drawn highlighted when the mark's phase is on.
    void drawCurrentMark(view::CBgi& bgi, view::DrawingBackend& target);
    QImage composed_; // the three over the background
    LayerRenders layerRenders_;
    bool extentsSet_ = false;
    view::WorldRect renderedExtents_;
    bool additionalShown_ = false;
    std::map<const model::CNetworkGraph*, std::unique_ptr<SchemeDrawIndex>> drawIndex_;
    mutable GraphBoundsMemo boundsMemo_; // the shown graph's bounds for extent()
    std::vector<LivePlace> livePlaces_;
    // What each live place shows: the value it was drawn from, its primitives and
    // the pixels each may touch. A tick draws again only the places whose value changed.
    struct LiveShown {
        bool drawn = false;
        std::string value;
        std::vector<view::RecordedPrimitive> primitives;
        std::vector<QRect> touched;
        std::vector<std::optional<LiveText>> texts; // of the unturned texts
    };
    std::vector<LiveShown> liveShown_;
    unsigned livePlacesGeneration_ = 0; // counts the network renders that replace the places
    LivePlacesWatch liveWatch_{[this] {
        livePlaces_.clear();
        liveShown_.clear();
        liveTextShown_.reset();
        ++livePlacesGeneration_;
    }};
    std::optional<bool> liveTextShown_; // the frame's font is tall enough for values (unknown: not set up)
    LiveTagSource* tagSource_ = nullptr;
    model::ElementRecord* currentNode_ = nullptr;
    model::SectionLink* currentLink_ = nullptr;
    // What the current node and link are found again by after the graph changed.
    struct CurrentLinkKey {
        model::NodeKey first, second; // its ends A and B
        std::int32_t supplyRow = -1, returnRow = -1;
    };
    std::optional<model::NodeKey> currentNodeKey_;
    std::optional<CurrentLinkKey> currentLinkKey_;
    int runKind_ = 0;
    bool runActive_ = false;
    std::optional<model::NodeKey> savedInnerKey_;
    bool mainObjectsShown_ = false;
    ColourChooser colourChooser_;
    // Drops every pointer into the graph and the shown inner scheme before
    // the model goes; the key of that inner scheme, if one was shown.
    std::optional<model::NodeKey> dropGraphPointers();
    // The shown inner scheme found again by `key` in the network just read
    // (the whole network when the node is gone).
    void showInnerSchemeAgain(const std::optional<model::NodeKey>& key);
    std::optional<model::ElementRecord> currentBuffer_;
    std::function<QStringList()> mergeFileChooser_;
    GeobaseReopener geobaseReopener_;
    std::function<std::optional<std::size_t>()> analysisTableChooser_;
    // The table commands' texts and stand-ins; made on first use.
    std::shared_ptr<TableCommandState> tableCommands_;
    TableChoiceAnswer askTableChoice(const TableChoice& choice);
    std::optional<QString> askQueryFile(bool save);
    std::string subnetRequest(const std::string& table) const;
    void OpenQueryTableWindow(const std::string& name, const std::string& text);
    int markPhase_ = 0;
    int pickValue_ = 0;
    std::string pickLayer_; // the map layer of the pick tool
    bool summerSeason_ = false;
    std::string undoBackup_;
    CodeRenameChooser codeRenameChooser_;
    int repairObjectKind_ = -1;
    std::string pendingLayer_;
    // Writes the backup copy a bulk command starts with; false (told) when it cannot.
    bool backupBeforeBulk();
    // Deletes the second graph, reads the whole network again and redraws.
    void reloadNetwork();
    ItemChooser itemChooser_;
    RangeChooser rangeChooser_;
    AddressDialogRunner addressDialogRunner_;
    RegistrySchemeMaps* registryMaps_ = nullptr;
    QString lastReportPath_;
    std::shared_ptr<operation::RegistryPickState> registryPick_;
    std::shared_ptr<SchemeRegistryServices> registryServices_;
    PopupChooser popupChooser_;
    void registerRegistryTools();
    // A registry popup at the pointer; the id chosen, 0 for none.
    int popupRegistryMenu(const std::vector<ContextMenuItem>& items);
    void popupKindMenu(int base);
    bool registryWriteAllowed() const;
    // The registry node menu's facts of `node`; whether a pipeline joins the chambers around a link.
    void registryMenuFacts(model::ElementRecord& node, ContextMenuFacts& facts);
    bool pipelineJoinsChambers(model::SectionLink& link);
    SchemeColours colours_;
    // The database of the scheme shown; null when none is open.
    dao::Database* schemeDatabase() const;
    // The MDI subwindow that holds the view; null when it has none.
    QMdiSubWindow* ownSubWindow() const;
    // After a locating request: the next window of the MDI area becomes active.
    void activateNextWindow();
    // The link (uzel1 first), else the node, else the named node of a request, shown.
    void locate(const SchemeFindRequest& request);
    // Brings a node into view and makes it current.
    void showNodeCurrent(model::ElementRecord* node);
    void showLinkBetween(model::ElementRecord* a, model::ElementRecord* b);
};

// The statement as text with its values written in (texts in double quotes,
// a quote doubled; numbers as they are), for the table window, which takes text.
std::string inlineSql(const dao::SqlText& statement);

} // namespace pelta::app
