/*
 * Drives a scrollable window on a network scheme: it takes over the network its document has
 * loaded, places the picture, answers commands and keeps additional schemes open read-only behind
 * the shown one. The network comes from the document's model or, for the inner scheme of a
 * composite node, from a model of the view's own; model() and graph() choose between them.
 * OnInitialUpdate must follow construction, because it passes in the environment and restores the
 * stored settings, and nothing is written back before it has run. The pair fitting_ and userMoved_
 * tells the code's own moves from the user's and so decides whether a resize fits the scheme
 * again.
 */
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/frame/schemeregistryservices.h"
#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/elementwindowhost.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "app/gui/schemeview/resultwindows.h"
#include "gis/map/digitalmap.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/selectiondialogs.h"
#include "app/shell/linestyletable.h"
#include "app/shell/userrights.h"
#include "dbaccess/dbfile.h"
#include "dbaccess/fileutils.h"
#include "dbaccess/shapegeometry.h"
#include "exchange/gui/dxfpainter.h"
#include "gis/core/gausskruger.h"
#include "gis/raster/gui/rastermap.h"
#include "gis/raster/rasterconvert.h"
#include "model/networktables.h"
#include "model/peltadoc.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "results/gui/profilefonts.h"
#include "view/glyphs/symboldrawing.h"
#include "view/gui/painterbackend.h"

namespace pelta::app {

namespace {

// In pixels, left free on each side when showAll fits the scheme; a window of 40 pixels or less in
// either direction is not fitted at all.
constexpr int kFitMargin = 20;
constexpr double kExtentMargin = 100.0; // 1 m on every side
// In screen pixels; statusTextsAt multiplies it by the scale, so the catch distance looks the same
// at every zoom.
constexpr int kHitPixels = 8;
constexpr int kSettleAfterPanMs = 700;

// Decodes UTF-8 and copies the text, so the result stays valid after the viewed buffer is changed
// or gone.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A class outside the node table, such as -1, gives an empty text instead of an index past the
// table.
std::string_view nodeClassName(int nodeClass) {
    const auto tables = model::nodeTableList();
    return nodeClass >= 0 && nodeClass < static_cast<int>(tables.size())
               ? std::string_view(tables[nodeClass].shortName)
               : std::string_view();
}

// Takes the index of a link's element table and guards it like nodeClassName: out of range gives
// an empty text.
std::string_view linkKindName(int elementIndex) {
    const auto tables = model::elementTableList();
    return elementIndex >= 0 && elementIndex < static_cast<int>(tables.size())
               ? std::string_view(tables[elementIndex].shortLabel)
               : std::string_view();
}

// Appends "<code> <name> <pipe>" of a node to a text being built.
void appendNode(std::string& text, const model::ElementRecord& node) {
    text += node.key.kod;
    text += ' ';
    text += node.key.uzel;
    text += ' ';
    text += model::pipeText(node.key.kind);
}

// Turns the placed nodes of a graph and the polylines starting at them.
void turnGraph(model::CNetworkGraph& graph, const dbaccess::SchemeRotation& rotation, bool back) {
    // A link is listed at both of its nodes, so its polyline is turned just from the node at end
    // 0; turning it from both ends would apply the angle twice. With back set, the same walk
    // applies the inverse turn.
    for (auto& [key, node] : graph.nodes()) {
        // A zero in either coordinate counts as not placed: a node at (0, 500) keeps its position,
        // and the polylines that start at it are not turned either.
        if (node.position.x == 0.0 || node.position.y == 0.0)
            continue;
        node.position = back ? rotation.unrotatePoint(node.position.x, node.position.y, node.position.z)
                             : rotation.rotatePoint(node.position.x, node.position.y, node.position.z);
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0) {
                if (back)
                    ref.link->shape.Unrotate(rotation);
                else
                    ref.link->shape.Rotate(rotation);
            }
    }
    // The nodes have moved under the spatial index, so searches by point would otherwise look in
    // the old places.
    graph.InvalidateSpatialIndex();
}

} // namespace

AdditionalScheme::AdditionalScheme() = default;
// Releases in the reverse of the order in openAdditional: the model reads through the cursor and
// the cursor stands on the database, so each must go before the one it uses.
AdditionalScheme::~AdditionalScheme() {
    if (model)
        model->FreeNetwork();
    model.reset();
    cursor.reset();
    database.reset();
}

// One static instance serves all views of the program, so a menu mode or map cache folder set
// through one view is what the others read next.
SchemeViewShared& CPeltaView::shared() {
    static SchemeViewShared values;
    return values;
}

// The delegated constructor runs on the document while the parameter still holds it, and ownership
// is taken over afterwards. A set owned_ also marks the view whose closing closes the document,
// see closeEvent.
CPeltaView::CPeltaView(std::unique_ptr<SchemeDocument> document, QWidget* parent)
    : CPeltaView(*document, parent) {
    owned_ = std::move(document);
}

CPeltaView::CPeltaView(SchemeDocument& shared, QWidget* parent) : SchemeViewBase(parent), document_(&shared) {
    construct();
}

CPeltaView::CPeltaView(SchemeDocument& shared, const model::ElementRecord& composite, QWidget* parent)
    : SchemeViewBase(parent), document_(&shared) {
    // Must be set before construct(): a document that is already loaded is taken over there, and
    // takeNetwork looks at shownComposite_ to decide between the inner scheme and the whole
    // network.
    shownComposite_ = composite;
    construct();
}

// Common part of the constructors. The tools, map services and raster must exist before the
// document's signals are connected and before takeNetwork runs, since that uses them straight
// away.
void CPeltaView::construct() {
    setMinimumSize(200, 150);
    settle_.setParent(this);
    settle_.setObjectName(QStringLiteral("settleAfterPan"));
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleAfterPanMs);
    // Single shot: it fires once, 700 ms after its last start, and Redraw stops it because a full
    // redraw already does its work.
    connect(&settle_, &QTimer::timeout, this, [this] { Redraw(false); });
    setContextMenuPolicy(Qt::DefaultContextMenu); // the right click shows the view's own menu
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The factor is 1 / 2.54, which turns dots per inch into dots per centimetre: 96 dpi gives
    // about 37.8.
    setResolutionFactor(viewport()->logicalDpiX() * 0.39370078740157477);
    map_ = std::make_unique<RecordingMapServices>();
    tools_ = std::make_unique<view::SchemeTools>(*this);
    registerObjectTools();
    registerRegistryTools();
    registerListTools();
    raster_ = std::make_unique<raster::RasterMap>();
    resultDialog_ = installedObjectResultDialog(); // null until the program installs its window
    trunkNameFont_ = results::toQFont({"Arial", -11});
    // Any zoom or scroll that the view did not make itself keeps the user's picture.
    connect(this, &view::CScroll::viewChanged, this, [this] {
        if (!fitting_)
            userMoved_ = true;
    });
    // A document may load again at any time while the view lives, for example when SetActiveScheme
    // opens another file, so the takeover is tied to the signal and not to construction.
    connect(document_, &SchemeDocument::networkLoaded, this, [this] { takeNetwork(); });
    connect(document_, &SchemeDocument::resultsLoaded, this, [this] { takeResults(); });
    // The blink of the current object's mark and the live values repaint the overlay only.
    connect(&blinkTimer_, &QTimer::timeout, this, &CPeltaView::OnBlinkTimer);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { DrawLiveValues(); });
    // A document loaded before this view was made has already sent its signal, so its network is
    // fetched by hand.
    if (document_->model())
        takeNetwork();
}

// After a completed closeEvent of the owning view initialised_ is false and nothing is written
// again; a view destroyed without that still stores its settings here.
CPeltaView::~CPeltaView() {
    writeSettings();
    additional_.clear();
}

// Stores the switches in the program's profile, and the picture path, scale and origin under the
// path of the shown file. A document without a path gets just the first part, as there is no
// section to put the rest in.
void CPeltaView::writeSettings() {
    // A view on an inner scheme writes nothing back.
    if (!initialised_ || shownComposite_ || !environment_.profile)
        return;
    writeSchemeViewSettings(*environment_.profile, shared(), switches_);
    const std::string path = document_->path().toStdString();
    if (path.empty())
        return;
    databaseValues_.picture = picturePath_;
    // Stored as scale times the display's resolution factor, so that it does not depend on the
    // display. A scale of 2 at factor 37.8 is stored as 75.6, and a display with factor 75.6 reads
    // it back as scale 1.
    databaseValues_.mas = scale() * transform().resolutionFactor();
    databaseValues_.originX = transform().originX();
    databaseValues_.originY = transform().originY();
    writeDatabaseValues(*environment_.profile, path, databaseValues_);
}

// Works once; later calls return at once. The scheme is shown and fitted first, then the stored
// place replaces that fit, and initialised_ is set near the end, so that the steps before it
// neither save a network view in ShowScheme nor write settings back.
void CPeltaView::OnInitialUpdate(const Environment& environment) {
    if (initialised_)
        return;
    environment_ = environment;
    const bool rightful = environment_.session && environment_.session->isAdminOrModeGroup();
    shared().menuMode = defaultMenuMode(rightful);
    // Chosen by the shared mode here and again in SetMenuMode, which ends this method and may
    // lower the mode.
    menuResource_ = shared().menuMode == kMenuModeFull ? 112 : 115;
    ShowScheme(shownComposite());
    profile::Profile* profile = environment_.profile;
    if (profile)
        shared().mapCacheFolder = mapCacheFolder(*profile, environment_.dataFolder);
    switches_.isGeobaza = 1;
    LoadAdditionalSchemes();
    const std::string path = document_->path().toStdString();
    if (profile) {
        if (!path.empty() && !shownComposite_) {
            SchemeDatabaseValues current;
            current.mas = scale() * transform().resolutionFactor();
            current.originX = transform().originX();
            current.originY = transform().originY();
            databaseValues_ = readDatabaseValues(*profile, path, current);
            const double s = databaseValues_.mas / transform().resolutionFactor();
            // Only a stored scale moves the picture. Without one the fit made by ShowScheme stays,
            // and userMoved_ is left alone, so resizing goes on fitting the scheme.
            if (profile->contains(databaseSection(path), "mas")) {
                // The old value is kept and put back, not simply cleared, because these sections
                // nest: takeNetwork raises the flag and calls showAll, which raises it again and
                // must leave it up for its caller.
                const bool wasFitting = std::exchange(fitting_, true);
                SetScale(s, 0, 0);
                // The transform keeps its origin in pixels, while ScrollToWorld wants world units,
                // hence the factor: origin 500 at scale 2 is world 1000.
                ScrollToWorld(databaseValues_.originX * s, databaseValues_.originY * s);
                fitting_ = wasFitting;
                // Set by hand, since the guard above hid the move from viewChanged; otherwise the
                // next resize would fit the whole scheme over the restored place.
                userMoved_ = true;
            }
            picturePath_ = databaseValues_.picture;
        }
        readSchemeViewSettings(*profile, rightful, shared(), switches_);
        // The raster plans of the stored folder, when it is there.
        const QString plans =
            raster::rasterFolder(QString::fromStdString(profile->getString("Settings", "BMP")));
        if (QFileInfo(plans).isDir())
            for (const QString& line : raster_->loadIndex(plans))
                message(line);
        // Comes after the raster plans on purpose: a raster picture clears the plans just indexed
        // and takes their place, while a DXF drawing is laid over them.
        if (switches_.isPicture && !picturePath_.empty())
            LoadBackgroundPicture(picturePath_);
    }
    // The colour and the refresh period are applied after the settings have been read; without a
    // profile the initial values of the switches are used.
    setBackgroundColour(static_cast<view::Colour>(switches_.backgroundColour));
    blinkTimer_.start(250);
    refreshTimer_.start(switches_.timeoutSeconds * 1000);
    initialised_ = true;
    int mode = shared().menuMode;
    // Full mode is lowered where editing is refused, for example on a read-only document, so that
    // the menu does not offer changes that commandEnabled would turn down.
    if (mode == kMenuModeFull && !CanEdit())
        mode = kMenuModeMinimum;
    SetMenuMode(mode);
}

// Keeps the places that hold the mode in step: the shared value, the shown model, the menu
// resource and the element windows. A model loaded later gets the mode from takeNetwork.
void CPeltaView::SetMenuMode(int mode) {
    shared().menuMode = mode;
    if (model())
        model()->menuMode = static_cast<model::MenuMode>(mode);
    menuResource_ = mode == kMenuModeFull ? 112 : 115;
    // The element windows may edit only in the editing mode.
    if (ElementWindowHost* host = elementWindowHost()) {
        host->setEditAllowed(CanEdit());
        host->restoreEditPermission();
    }
    emit commandStatesChanged();
}

QString CPeltaView::documentPath() const {
    return document_->path();
}

// The inner model wins while it exists. Null is possible before the document has loaded anything,
// so callers test the result.
model::CSchemeModel* CPeltaView::model() const {
    return innerModel_ ? innerModel_.get() : document_->model();
}

model::CNetworkGraph* CPeltaView::graph() const {
    model::CSchemeModel* network = model();
    return network ? network->graph : nullptr;
}

// The shown graph comes first, then those of the additional schemes, with missing ones left out.
// The pointers are not owned and hold only until a scheme is loaded again or unloaded, so the list
// should not be kept.
std::vector<model::CNetworkGraph*> CPeltaView::allGraphs() const {
    std::vector<model::CNetworkGraph*> graphs;
    if (model::CNetworkGraph* own = graph())
        graphs.push_back(own);
    for (const auto& scheme : additional_)
        if (scheme->model && scheme->model->graph)
            graphs.push_back(scheme->model->graph);
    return graphs;
}

// Runs whenever the document has a new network, and on construction for one already loaded.
// Objects and colours of the former graph are dropped before anything looks at the new one; then
// the index, the current object and the shown composite are carried over.
void CPeltaView::takeNetwork() {
    tools_->forgetObjects();
    colours_.reset(nullptr);
    // An inner scheme read through the document's old cursor goes with it.
    if (!document_->model())
        innerModel_.reset();
    // The draw index built while the document read the results serves the first frame.
    if (model::CSchemeModel* network = document_->model())
        if (std::unique_ptr<SchemeDrawIndex> index = document_->takeDrawIndex(network->graph)) {
            // Its build walked the graph as a bounds walk does: the view's extent needs no other.
            if (index->asBuilt())
                boundsMemo_.know(*network->graph, index->bounds());
            drawIndex_[network->graph] = std::move(index);
        }
    // The current object is found again by its key in the new graph.
    refindCurrentObject();
    // The loader made a new model: the shown composite is found again by its key.
    if (shownComposite_ && document_->model())
        ShowScheme(&*shownComposite_);
    else if (model()) {
        // The new extents may move the view, and that must not count as a move by the user. The
        // scheme is fitted again only if the user has not moved the picture, so a reload keeps the
        // place being worked on.
        const bool wasFitting = std::exchange(fitting_, true);
        double left = 0, top = 0, right = 0, bottom = 0;
        if (extent(left, top, right, bottom))
            SetWorldExtents(left, top, right, bottom);
        if (!userMoved_)
            showAll();
        fitting_ = wasFitting;
    }
    // The loader's model does not know the mode chosen in the view, so it is handed over after
    // each load.
    if (model())
        model()->menuMode = static_cast<model::MenuMode>(shared().menuMode);
    SetFrameTitle(QFileInfo(documentPath()).fileName());
    Redraw(true);
}

// Returns false, leaving the four values untouched, when there is no graph, no node, or the bounds
// come out inverted. Otherwise the margin is added on each side: bounds of 0 to 500 become -100 to
// 600.
bool CPeltaView::extent(double& left, double& top, double& right, double& bottom) const {
    const model::CNetworkGraph* shown = graph();
    if (!shown || shown->nodes().empty())
        return false;
    const model::DRect bounds = boundsMemo_.of(*shown);
    if (bounds.left > bounds.right || bounds.top > bounds.bottom)
        return false;
    left = bounds.left - kExtentMargin;
    top = bounds.top - kExtentMargin;
    right = bounds.right + kExtentMargin;
    bottom = bounds.bottom + kExtentMargin;
    return true;
}

// Null shows the whole network, a record shows the inner scheme of that node. The order matters:
// the old place is saved while the old model is still shown, the model is changed next, and then
// extents, names and picture follow from the new model.
void CPeltaView::ShowScheme(const model::ElementRecord* composite) {
    tools_->forgetObjects();
    colours_.reset(nullptr);
    // Saved only while the whole network is shown, so going from one inner scheme to the next
    // keeps the network's place for ReturnToNetwork.
    if (!shownComposite_ && initialised_)
        savedNetworkView_ = SavedView{scale(), transform().originX(), transform().originY()};
    titleSuffix_.clear();
    if (composite && composite->nodeClass >= 0)
        titleSuffix_ = QStringLiteral(" (%1 %2 %3)")
                           .arg(qs(nodeClassName(composite->nodeClass)), qs(composite->key.kod),
                                qs(composite->key.uzel));
    // Copied before the member is replaced, because the caller may pass a pointer to
    // shownComposite_ itself, as takeNetwork does.
    std::optional<model::ElementRecord> copy;
    if (composite)
        copy = *composite;
    shownComposite_ = std::move(copy);
    // An inner scheme is read into a model of the view's own, so that the
    // document's model (which other views of the document show) keeps the
    // whole network; the document has just read that, and it is not read twice.
    innerModel_.reset();
    // If the document has no model yet, the composite is only remembered; takeNetwork calls this
    // method again once the network has arrived.
    if (shownComposite_ && document_->model()) {
        const model::CSchemeModel& network = *document_->model();
        innerModel_ = std::make_unique<model::CSchemeModel>();
        // The cursor and the prompter are borrowed from the document's model, not owned, so the
        // inner model must not outlive the document's cursor. They are set before LoadNetwork,
        // which reads through them.
        innerModel_->schemeDb = network.schemeDb;
        innerModel_->prompter = network.prompter;
        innerModel_->writeLockOptions = network.writeLockOptions;
        innerModel_->menuMode = network.menuMode;
        innerModel_->LoadNetwork(&*shownComposite_);
    }
    model::CSchemeModel* network = model();
    SetFrameTitle(QFileInfo(documentPath()).fileName() + titleSuffix_);
    const bool wasFitting = std::exchange(fitting_, true);
    double left = 0, top = 0, right = 0, bottom = 0;
    if (extent(left, top, right, bottom)) {
        SetWorldExtents(left, top, right, bottom);
        showAll();
    } else {
        // With nothing to measure, the view still gets a fixed area of 400 by 400 units at scale
        // 1, so that coordinates can be converted in an empty scheme.
        SetWorldExtents(40000.0, -40000.0, 40400.0, -39600.0);
        SetScale(1.0, 0, 0);
        ScrollToWorld(32000.0, 32000.0);
    }
    fitting_ = wasFitting;
    // An inner model made above has no registry path yet, so the names are loaded after it exists
    // and before the redraw that shows them.
    reloadRegistryNames();
    Redraw(true);
}

// Both models receive the path of the registry database, but the names are loaded just for the one
// that is shown. Called again after the additional schemes are loaded.
void CPeltaView::reloadRegistryNames() {
    const std::string psPath = registryServices().psPath();
    for (model::CSchemeModel* scheme : {document_->model(), innerModel_.get()})
        if (scheme)
            scheme->psDatabasePath = psPath;
    if (model::CSchemeModel* network = model())
        network->LoadGeobaseNames();
}

// The record is built from the key and lives only for this call, which is enough because
// ShowScheme makes its own copy.
void CPeltaView::ShowSchemeOfKey(const model::NodeKey& key) {
    const model::ElementRecord record(key);
    ShowScheme(&record);
}

void CPeltaView::ReturnToNetwork() {
    // Copied first, because ShowScheme overwrites the saved place if the whole network is already
    // shown, and applied last, because ShowScheme fits the scheme to the window.
    const std::optional<SavedView> saved = savedNetworkView_;
    ShowScheme(nullptr);
    if (saved) {
        const bool wasFitting = std::exchange(fitting_, true);
        SetScale(saved->scale, 0, 0);
        // The saved origin is in pixels of the saved scale, so it is multiplied by that scale to
        // give a world point, as in OnInitialUpdate.
        ScrollToWorld(saved->originX * saved->scale, saved->originY * saved->scale);
        fitting_ = wasFitting;
    }
}

// Permissions and title -----------------------------------------------------

bool CPeltaView::IsSchemeReadOnly() const {
    return document_->isReadOnly();
}

bool CPeltaView::CanEdit() const {
    return app::canEdit(IsSchemeReadOnly(), shared().menuMode);
}

bool CPeltaView::CanEditInRegistry() const {
    return app::canEditInRegistry(IsSchemeReadOnly(), shared().menuMode);
}

// Without a session no table right is granted.
bool CPeltaView::HasTableRight(const std::string& table) const {
    return environment_.session && app::hasTableRight(table, *environment_.session);
}

// Appends the kind of file right to the text and keeps the result, so the title must be set again
// after the document has been opened with another right.
void CPeltaView::SetFrameTitle(const QString& text) {
    const model::CPeltaDoc& doc = document_->document();
    frameTitle_ = text + QLatin1Char(' ') + qs(model::fileKindTitle(doc.fileRight()));
    emit frameTitleChanged(frameTitle_);
}

void CPeltaView::markModified() {
    document_->markModified();
}

void CPeltaView::ensurePointVisible(double x, double y) {
    EnsurePointVisible(x, y);
    viewport()->update();
}

// A prompter given in the environment takes precedence over the program's common one.
prompt::Prompter& CPeltaView::prompter() const {
    return environment_.prompter ? *environment_.prompter : prompt::prompter();
}

void CPeltaView::tell(const std::string& text) const {
    prompter().messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
}

// Additional schemes ---------------------------------------------------------

std::unique_ptr<AdditionalScheme> CPeltaView::openAdditional(const std::string& path) const {
    // Builds database, cursor and model in this order, each on top of the one before. Returns null
    // if the file cannot be opened or is not a network file; in both cases the destructor of the
    // half-built scheme closes what was opened.
    auto scheme = std::make_unique<AdditionalScheme>();
    scheme->path = path;
    try {
        scheme->database = std::make_unique<dao::Database>();
        dao::OpenOptions options;
        // Opened for reading at both levels, the database here and the cursor below, as the scheme
        // is only shown behind the active one.
        options.readOnly = true;
        scheme->database->open(path, options);
        if (!model::CPeltaDoc::IsNetworkFile(*scheme->database))
            return nullptr;
    } catch (const dao::DaoException&) {
        return nullptr; // skipped; it stays listed
    }
    scheme->cursor = std::make_unique<dbaccess::CDbFile>(*scheme->database);
    scheme->cursor->SetReadOnly(true);
    scheme->model = std::make_unique<model::CSchemeModel>();
    scheme->model->schemeDb = scheme->cursor.get();
    scheme->model->prompter = environment_.prompter;
    scheme->model->menuMode = model::MenuMode::Viewing;
    // The shown network may already be turned. The additional scheme takes over the same angle and
    // centre, and its freshly read nodes are turned below, so that the two drawings lie on each
    // other correctly.
    if (model::CSchemeModel* own = model())
        scheme->model->rotation = own->rotation;
    scheme->model->LoadNetwork(nullptr);
    if (scheme->model->rotation.isOn() && scheme->model->graph)
        turnGraph(*scheme->model->graph, scheme->model->rotation, false);
    return scheme;
}

// Only adds what is listed and not yet loaded, so it can be called repeatedly. It does nothing on
// an inner scheme, without a profile or for a document without a path, under which the list is
// stored.
void CPeltaView::LoadAdditionalSchemes() {
    const std::string own = documentPath().toStdString();
    if (shownComposite_ || !environment_.profile || own.empty())
        return;
    const std::vector<std::string> listed = readAdditionalSchemes(*environment_.profile, own);
    for (const std::string& path : listed) {
        // The active file may stand in its own list; loading it as well would draw the same
        // network twice.
        if (sameFile(path, own))
            continue;
        const bool loaded = std::any_of(additional_.begin(), additional_.end(),
                                        [&](const auto& scheme) { return sameFile(scheme->path, path); });
        if (loaded)
            continue;
        // A file that fails to open is left out here but stays in the stored list, so the next
        // call tries it again.
        if (std::unique_ptr<AdditionalScheme> scheme = openAdditional(path))
            additional_.push_back(std::move(scheme));
    }
    reloadRegistryNames();
}

// Drops the schemes that are no longer in the stored list. Without a profile or a path the list is
// empty, and all of them go.
void CPeltaView::UnloadAdditionalSchemes() {
    const std::string own = documentPath().toStdString();
    const std::vector<std::string> listed = environment_.profile && !own.empty()
                                                ? readAdditionalSchemes(*environment_.profile, own)
                                                : std::vector<std::string>{};
    std::erase_if(additional_, [&](const auto& scheme) {
        return std::none_of(listed.begin(), listed.end(),
                            [&](const std::string& path) { return sameFile(path, scheme->path); });
    });
}

void CPeltaView::editAdditionalSchemes() {
    const std::string own = documentPath().toStdString();
    if (!environment_.profile || own.empty())
        return;
    // A set, so a file listed twice appears once; the dialog or the environment's function changes
    // it in place.
    std::set<QString> files;
    for (const std::string& path : readAdditionalSchemes(*environment_.profile, own))
        files.insert(QString::fromStdString(path));
    bool accepted = false;
    if (environment_.editFileList) {
        accepted = environment_.editFileList(files);
    } else {
        view::CScroll::FrozenPicture frozen(*this);
        FileListDialog dialog(this, files, 0);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return;
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(file.toStdString());
    // Stored before the two calls below, since both read the list from the profile. If A and B
    // were listed and the user leaves B and C, the first call drops A, the second opens C, and B
    // stays open without being read again.
    writeAdditionalSchemes(*environment_.profile, own, paths);
    UnloadAdditionalSchemes();
    LoadAdditionalSchemes();
    Redraw(true);
}

// Swaps the document's file with one of the additional schemes, found by file title; the first
// match is taken. Returns false if the title is not found or the swap had to be undone.
bool CPeltaView::SetActiveScheme(const QString& fileTitle) {
    const auto found = std::find_if(additional_.begin(), additional_.end(), [&](const auto& scheme) {
        return QString::fromStdString(dbaccess::getFileTitle(scheme->path)) == fileTitle;
    });
    if (found == additional_.end())
        return false;
    // Both paths are copied now: the scheme that holds one is destroyed, and the document that
    // gives the other opens a new file.
    const std::string newPath = (*found)->path;
    const std::string oldPath = documentPath().toStdString();
    const bool wasWritable = !document_->isReadOnly();
    // The document reopens the chosen file with its claim and write lock; the
    // old file is then shown behind it, read-only.
    std::unique_ptr<AdditionalScheme> chosen = std::move(*found);
    additional_.erase(found);
    // Closes the read-only database of the chosen file before the document opens it with its claim
    // and write lock, so the view's own handle is not in the way.
    chosen.reset();
    const bool opened = document_->open(newPath);
    // Success means more than opening: if the former file could be written and the new one cannot,
    // the swap is undone too. A document that was read-only before may move to another read-only
    // file.
    if (!opened || (wasWritable && document_->isReadOnly())) {
        // Fetched before the old file is opened again, because that replaces the document's state
        // and with it the reason.
        const std::string why = opened ? document_->document().readOnlyReason() : std::string();
        document_->open(oldPath);
        if (std::unique_ptr<AdditionalScheme> back = openAdditional(newPath))
            additional_.push_back(std::move(back));
        tell("Не удалось сделать активной схему \"" + newPath + "\"" + (why.empty() ? "" : ": " + why));
        Redraw(true);
        return false;
    }
    // The document has left the old file by now, so it can be opened read-only behind the new one.
    // It goes to the end of the list, not to the place of the chosen scheme.
    if (std::unique_ptr<AdditionalScheme> previous = openAdditional(oldPath))
        additional_.push_back(std::move(previous));
    SetFrameTitle(fileTitle);
    Redraw(true);
    emit commandStatesChanged();
    return true;
}

void CPeltaView::chooseActiveScheme() {
    QStringList paths;
    for (const auto& scheme : additional_)
        paths << QString::fromStdString(scheme->path);
    std::optional<QString> chosen;
    if (environment_.chooseScheme) {
        chosen = environment_.chooseScheme(paths);
    } else {
        view::CScroll::FrozenPicture frozen(*this);
        ChoiceDialog dialog(this, ChoiceDialog::Wide,
                            QStringLiteral("Выберите файл активной расчетной схемы"));
        for (const QString& path : paths)
            dialog.addItem(path);
        if (dialog.exec() == QDialog::Accepted && !dialog.chosenText().isEmpty())
            chosen = dialog.chosenText();
    }
    // A path was offered, but SetActiveScheme compares file titles, so the choice is reduced to
    // its title first. Cancelling or an empty choice leaves the schemes as they are.
    if (chosen)
        SetActiveScheme(QString::fromStdString(dbaccess::getFileTitle(chosen->toStdString())));
}

// Rotation, marks, redraw --------------------------------------------------------

double CPeltaView::rotationAngle() const {
    const model::CSchemeModel* network = model();
    return network ? network->rotation.angle() : 0.0;
}

// Turns the shown network and the additional ones about the same centre, so that they stay
// aligned. Angle 0 turns them back and ignores the centre. Returns false without a network or when
// the drawing is already turned; the caller must turn back first.
bool CPeltaView::SetRotation(double angle, double centreX, double centreY) {
    model::CSchemeModel* network = model();
    if (!network)
        return false;
    std::vector<model::CSchemeModel*> models{network};
    for (const auto& scheme : additional_)
        if (scheme->model)
            models.push_back(scheme->model.get());
    if (angle != 0.0) {
        // Turning a turned drawing would need the stored coordinates of both turns.
        if (network->rotation.isOn())
            return false;
        for (model::CSchemeModel* each : models) {
            // The angle has to be set before turnGraph, which turns the nodes with this very
            // object.
            each->rotation.setSchemeRotation(centreX, centreY, angle);
            if (each->graph)
                turnGraph(*each->graph, each->rotation, false);
        }
    } else {
        for (model::CSchemeModel* each : models) {
            if (!each->rotation.isOn())
                continue;
            // The reverse order of turning: the nodes need the old angle to return to their
            // places, so it is cleared only afterwards.
            if (each->graph)
                turnGraph(*each->graph, each->rotation, true);
            each->rotation.setSchemeRotation(0.0, 0.0, 0.0);
        }
    }
    Redraw(true);
    emit commandStatesChanged();
    return true;
}

void CPeltaView::rotateBack() {
    if (rotationAngle() == 0.0)
        return;
    cancelTool();
    SetRotation(0.0, 0.0, 0.0);
}

void CPeltaView::Redraw(bool erase) {
    // This redraw does what the waiting timer would do, so a second one is not needed.
    settle_.stop();
    map_->markForRefresh();
    // Any change of the picture: every layer is drawn again. The draw indexes stay:
    // each follows its graph's changes itself (a change it cannot follow, or the
    // graph going, makes it build again), so a zoom or a scroll indexes nothing.
    underlayLayer_.key.reset();
    networkLayer_.key.reset();
    topLayer_.key.reset();
    SchemeViewBase::Redraw(erase);
}

void CPeltaView::RedrawMoved() {
    // The layer images move with the view: the next frame draws only the strips it uncovers.
    map_->markForRefresh();
    SchemeViewBase::Redraw(true);
}

// Searches the shown graph only. FindByName is tried first; if it fails, the first node whose name
// is exactly the text is taken. A found node becomes the only selected node and is centred, while
// marks on links are not changed.
bool CPeltaView::ShowNodeByName(const std::string& name) {
    model::CNetworkGraph* shown = graph();
    if (!shown)
        return false;
    model::ElementRecord* node = shown->FindByName(name);
    if (!node)
        for (auto& [key, record] : shown->nodes())
            if (record.key.uzel == name) {
                node = &record;
                break;
            }
    if (!node)
        return false;
    for (auto& [key, record] : shown->nodes())
        record.selected = 0;
    node->selected = 1;
    centreOn(node->position.x, node->position.y);
    Redraw(true);
    return true;
}

// Works on all graphs, also those behind the shown one. Mode 0 clears the nodes of the code and
// their links, mode 1 marks both, and any other mode, such as 2, marks the nodes and clears the
// links.
void CPeltaView::MarkNodesByCode(const std::string& code, int mode) {
    for (model::CNetworkGraph* each : allGraphs())
        for (auto& [key, node] : each->nodes()) {
            if (node.key.kod != code)
                continue;
            node.selected = mode != 0 ? 1 : 0;
            for (model::LinkRef ref : model::linksOf(&node))
                ref.link->selected = mode == 1 ? 1 : 0;
        }
    Redraw(true);
}

// Status texts ------------------------------------------------------------------

std::pair<QString, QString> CPeltaView::statusTextsAt(double x, double y) {
    // The scale is world units per pixel: 8 pixels at scale 50 catch objects within 400 units.
    const double tolerance = kHitPixels * scale();
    std::optional<std::string> mapObject;
    // Order of the answers: if this lookup finds nothing, a hit of the second one ends the search
    // at once; then come nodes, then the object found here, and links only if there was none.
    if (switches_.isGeobaza)
        mapObject = map_->layerAt(x, y, tolerance, 3);
    if (!mapObject)
        if (std::optional<std::string> layer = map_->layerAt(x, y, tolerance, 6))
            return {QString::fromStdString(*layer), {}};
    // The shown scheme first, then those behind it; no list is built per move.
    const auto firstOfGraphs = [this](auto&& test) {
        if (model::CNetworkGraph* own = graph())
            if (auto found = test(*own))
                return found;
        for (const auto& scheme : additional_)
            if (scheme->model && scheme->model->graph)
                if (auto found = test(*scheme->model->graph))
                    return found;
        // Nothing found in any graph: an empty value of the type the test returns, which is a null
        // pointer for nodes and an empty reference for links.
        return decltype(test(std::declval<model::CNetworkGraph&>())){};
    };
    // A hidden node counts as a miss for its graph, and the search goes on in the next graph, not
    // to the second nearest node of the same one.
    const model::ElementRecord* node = firstOfGraphs([&](model::CNetworkGraph& each) {
        model::ElementRecord* near = each.NearestNode(x, y, tolerance);
        return near && !near->hidden ? near : nullptr;
    });
    // One buffer kept between moves: the text is built without a temporary per part.
    thread_local std::string text;
    // The buffer keeps the text of the former move, so it must be emptied; its memory is reused.
    // The returned string is a copy and does not change with it.
    text.clear();
    if (node) {
        text += nodeClassName(node->nodeClass);
        text += ' ';
        appendNode(text, *node);
        return {qs(text), {}};
    }
    // Both ends are required because the text names both: link kind, then code, name and pipe of
    // one node, a dash, and the same for the other.
    if (!mapObject) {
        const model::LinkRef link = firstOfGraphs([&](model::CNetworkGraph& each) {
            const model::LinkRef near = each.LinkNearPoint(x, y, tolerance);
            return near && !near.link->hidden && near.node() && near.other() ? near : model::LinkRef{};
        });
        if (link) {
            text += linkKindName(link.link->elementIndex);
            text += ' ';
            appendNode(text, *link.node());
            text += " - ";
            appendNode(text, *link.other());
            return {qs(text), {}};
        }
    }
    if (mapObject)
        return {QString::fromStdString(*mapObject), {}};
    return {QString(), QString()};
}

// Pane 1 is sent on each move, even when empty, so that the text of an object just left
// disappears. Without a text of its own, pane 3 receives the Gauss-Krüger readout if the world is
// geographic.
void CPeltaView::mouseMoveEvent(QMouseEvent* event) {
    const view::WorldPoint at = transform().ClientToWorld(event->position().x(), event->position().y());
    const auto [pane1, pane3] = statusTextsAt(at.x, at.y);
    emit statusPaneText(1, pane1);
    if (!pane3.isEmpty())
        emit statusPaneText(3, pane3);
    else if (geographicWorld_)
        emit statusPaneText(3, QString::fromStdString(gis::gaussKrugerReadout(at.x, at.y)));
    tools_->OnToolMove({at.x, at.y, 0.0});
    SchemeViewBase::mouseMoveEvent(event);
}

// Background picture, fonts, dialogs ---------------------------------------------

void CPeltaView::LoadBackgroundPicture(const std::string& path) {
    // The picture replaces the last picture; a DXF drawing lies over the
    // raster plans of the catalogue, a raster picture takes their place.
    if (rasterIsPicture_)
        raster_->clear();
    // The old state is cleared before anything is read, so after a failure no picture counts as
    // loaded. The new path is kept all the same, and switching the picture on later tries it
    // again.
    rasterIsPicture_ = false;
    dxfBackground_.reset();
    pictureLoaded_ = false;
    picturePath_ = path;
    const QString file = QString::fromStdString(path);
    // The suffix is compared in lower case, so PLAN.DXF is taken as a drawing too.
    if (QFileInfo(file).suffix().toLower() == QLatin1String("dxf")) {
        auto background = std::make_unique<exchange::DxfBackground>();
        std::string error;
        if (!background->load(path, error)) {
            tell(error);
            return;
        }
        dxfBackground_ = std::move(background);
    } else if (raster::isConvertiblePicture(path)) {
        // The raster object holds either the catalogue's plans or one picture, so the plans go
        // first; rasterIsPicture_ records which of the two it holds after a successful load.
        raster_->clear();
        QString error;
        if (!raster_->loadBackgroundPicture(file, error)) {
            tell(error.toStdString());
            return;
        }
        rasterIsPicture_ = true;
    } else {
        tell("Файл " + path + " не читается как подложка: ожидается JPEG, TIFF, GIF, BMP или DXF");
        return;
    }
    pictureLoaded_ = true;
    Redraw(true);
}

void CPeltaView::chooseBackgroundPicture() {
    std::optional<QString> chosen;
    if (environment_.choosePicture) {
        chosen = environment_.choosePicture();
    } else {
        view::CScroll::FrozenPicture frozen(*this);
        const QString path = QFileDialog::getOpenFileName(
            this, QString(), QString::fromStdString(picturePath_),
            QStringLiteral("Картинки (*.jpg *.jpeg *.gif *.tif *.tiff *.bmp *.dxf)"), nullptr,
            QFileDialog::DontResolveSymlinks);
        if (!path.isEmpty())
            chosen = path;
    }
    if (!chosen)
        return;
    LoadBackgroundPicture(chosen->toStdString());
    // Choosing a file also switches the picture on, so it does not stay hidden by an earlier
    // setting.
    switches_.isPicture = 1;
    Redraw(true);
    emit commandStatesChanged();
}

void CPeltaView::chooseRasterFolder() {
    profile::Profile* profile = environment_.profile;
    const QString stored = profile ? QString::fromStdString(profile->getString("Settings", "BMP", "BMP"))
                                   : QStringLiteral("BMP");
    const QString start = raster::rasterFolder(stored);
    std::optional<QString> chosen;
    if (environment_.chooseRasterFolder) {
        chosen = environment_.chooseRasterFolder(start);
    } else {
        view::CScroll::FrozenPicture frozen(*this);
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), start);
        if (!folder.isEmpty())
            chosen = folder;
    }
    if (!chosen)
        return;
    // The folder is stored as chosen; rasterFolder resolves it when it is used, both here and at
    // the next start.
    if (profile)
        profile->writeString("Settings", "BMP", chosen->toStdString());
    // The raster object is emptied whether it held plans or a picture, so the picture flag is
    // cleared with it.
    raster_->clear();
    rasterIsPicture_ = false;
    const QStringList skipped = raster_->loadIndex(raster::rasterFolder(*chosen));
    if (!skipped.isEmpty())
        message(skipped.join(QLatin1Char(' ')));
    Redraw(true);
    emit commandStatesChanged();
}

void CPeltaView::findRasterPlan() {
    // The converted picture is listed under its own file's name, not its temporary file's.
    const QString temporary = QFileInfo(raster_->pictureFile()).fileName();
    const QString picture = QFileInfo(QString::fromStdString(picturePath_)).fileName();
    // Only the wording of the list changes. The callback below answers with the original name at
    // the chosen index, because that is the name findPlan knows.
    const auto shown = [&](const QString& name) {
        return rasterIsPicture_ && !temporary.isEmpty() && name == temporary ? picture : name;
    };
    const std::optional<QPointF> centre =
        raster_->findPlan([&](const QStringList& names) -> std::optional<QString> {
            QStringList items;
            for (const QString& name : names)
                items << shown(name);
            const Choice choice =
                chooseItem(ChoiceDialog::Filtered, QStringLiteral("Поиск растрового плана"), items);
            if (choice.code != QDialog::Accepted || choice.index < 0 || choice.index >= names.size())
                return std::nullopt;
            return names[choice.index];
        });
    if (!centre)
        return;
    // The plans lie under the scheme as it is turned.
    const model::CSchemeModel* network = model();
    // The catalogue holds unturned coordinates, so the centre is turned like the nodes before the
    // view goes there.
    const dbaccess::MapPoint at = network ? network->rotation.rotatePoint(centre->x(), centre->y())
                                          : dbaccess::MapPoint{centre->x(), centre->y(), 0.0};
    // A centre of exactly (0, 0) is taken as no position, and the view stays where it is.
    if (at.x == 0.0 && at.y == 0.0)
        return;
    ensurePointVisible(at.x, at.y);
}

// Reads the stored font of the command, lets the user change it and writes it back. An id outside
// the table below does nothing.
void CPeltaView::chooseFont(int commandId) {
    struct FontCommand {
        int id;
        const char* section;
        int points;
    };
    static const FontCommand commands[] = {{viewcommand::labelFont, "Font Pelta", 10},
                                           {viewcommand::textFont, "Font Pelta 2", 10},
                                           {viewcommand::trunkNameFont, "Font Pelta Mag", 8}};
    const auto command = std::find_if(std::begin(commands), std::end(commands),
                                      [commandId](const FontCommand& c) { return c.id == commandId; });
    if (command == std::end(commands))
        return;
    dbaccess::FontDescription font;
    font.faceName = "Arial";
    // Points become pixels through the screen's dpi: 10 points at 96 dpi give 13.3, rounded to a
    // height of -13, and 8 points give -11.
    font.height = -static_cast<int>(std::lround(command->points * logicalDpiY() / 72.0));
    font.charSet = 1;
    // The font dialog does not return this colour, so the value read from the profile is carried
    // through and written back unchanged.
    dbaccess::ColourRef colour = 0;
    if (environment_.profile)
        dbaccess::readFontProfile(*environment_.profile, command->section, font, colour);
    bool accepted = false;
    QFont chosen;
    {
        view::CScroll::FrozenPicture frozen(*this);
        chosen = QFontDialog::getFont(&accepted, results::toQFont(font), this);
    }
    if (!accepted)
        return;
    if (environment_.profile)
        dbaccess::writeFontProfile(*environment_.profile, command->section,
                                   results::toFontDescription(chosen), colour);
    // The view holds this font in a member, so it has to be replaced here; for the other two
    // commands the choice goes to the profile alone.
    if (commandId == viewcommand::trunkNameFont)
        trunkNameFont_ = chosen;
    Redraw(true);
}

void CPeltaView::showDisplayedInfo() {
    // The dialog edits a copy, so cancelling leaves the switches as they were. On acceptance the
    // copy back stops at the shorter of the two lists, and the display of information is switched
    // on as a whole.
    std::vector<int> flags(switches_.isInfo.begin(), switches_.isInfo.end());
    view::CScroll::FrozenPicture frozen(*this);
    DisplayedInfoDialog dialog(this, DisplayedInfoDialog::SchemeView, flags);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (std::size_t i = 0; i < switches_.isInfo.size() && i < flags.size(); ++i)
        switches_.isInfo[i] = flags[i];
    switches_.isPeltaInf = 1;
    Redraw(true);
    emit commandStatesChanged();
}

// Needs an address map with a building layer and otherwise only reports that. The view moves when
// the dialog was accepted with a positive id, that is, with a building found.
void CPeltaView::addressSearch() {
    gismap::CDigitalMap* map = map_->addressMap();
    gismap::CMapLayer* layer = map ? findBuildingLayer(*map) : nullptr;
    if (!layer) {
        message(QStringLiteral("В геобазе нет слоя зданий"));
        return;
    }
    view::CScroll::FrozenPicture frozen(*this);
    CAddressFindDlg dialog(this, *map, layer->name, this);
    if (dialog.exec() == QDialog::Accepted && dialog.foundId > 0)
        ensurePointVisible(dialog.foundPoint.x, dialog.foundPoint.y);
}

// A null argument is ignored, because Redraw and the status texts use map_ without testing it.
void CPeltaView::setMapServices(std::unique_ptr<SchemeMapServices> services) {
    if (services)
        map_ = std::move(services);
}

// The commands refused while an inner scheme is shown. A new geobase command must be added here,
// and also to needsDetailedScheme if it needs a visible map.
bool CPeltaView::isGeobaseCommand(int commandId) {
    switch (commandId) {
    case command::copyBuilding:
    case command::geobaseInfo:
    case command::addressSearch:
    case command::geobaseFiles:
    case command::showGeobase:
    case command::geobaseSearch:
    case command::geobaseSearchNext:
    case command::geobaseLayerTables:
    case command::mapLayerList:
    case command::backgroundCatalogue:
    case command::rasterPlanSearch:
        return true;
    default:
        return false;
    }
}

// A subset of isGeobaseCommand. Choosing the geobase files, switching the geobase and choosing the
// background catalogue are left out, since they must work before anything is loaded or visible.
bool CPeltaView::needsDetailedScheme(int commandId) {
    switch (commandId) {
    case command::copyBuilding:
    case command::geobaseInfo:
    case command::addressSearch:
    case command::geobaseSearch:
    case command::geobaseSearchNext:
    case command::geobaseLayerTables:
    case command::mapLayerList:
    case command::rasterPlanSearch:
        return true;
    default:
        return false;
    }
}

// The lookup takes a non-const view, hence the cast. Without a model the answer is false;
// otherwise the model decides, knowing whether a digital map is loaded.
bool CPeltaView::drawsInDetail() const {
    const SchemeGeobase* geobase = SchemeGeobase::of(const_cast<CPeltaView*>(this));
    return model() && model()->IsDetailed(geobase && geobase->map.loaded());
}

// Checks run from general to special and the first one that applies decides: geobase conditions,
// switch commands, the command families, then the view's own commands. The reason is filled only
// on refusal and may be null if the caller does not want it.
bool CPeltaView::commandEnabled(int commandId, QString* reason) const {
    // Returns false so that a condition can be joined with it by ||: the reason is written only if
    // the condition fails.
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = QString::fromUtf8(why);
        return false;
    };
    // The geobase and the raster plans lie under the whole network only.
    if (isGeobaseCommand(commandId) && shownComposite_)
        return refuse("геобаза лежит под схемой сети, а не под внутренней схемой узла");
    if (needsDetailedScheme(commandId) && !drawsInDetail())
        return refuse("схема нарисована без подробностей, геобаза под ней не показывается");
    if (needsDetailedScheme(commandId) && commandId != command::rasterPlanSearch && !switches_.isGeobaza)
        return refuse("геобаза не показывается (включите \"Показать геобазу\")");
    // The raster plans have a rule of their own for what is loaded.
    if (needsDetailedScheme(commandId) && commandId != command::rasterPlanSearch &&
        !(map_ && map_->addressMap()))
        return refuse("геобаза не загружена: ни файлов геобазы, ни геобазы схемы");
    // The geobase tools work on the digital map; the copy writes the scheme.
    if ((commandId == command::copyBuilding || commandId == command::geobaseInfo) && !applicationMapLoaded())
        return refuse("цифровая карта не загружена: сначала выберите её файлы (\"Файлы геобазы...\")");
    if (commandId == command::copyBuilding && !CanEdit())
        return refuse("нет права изменять схему в этом режиме");
    bool enabled = false, checked = false;
    // The return value says whether the command is a switch at all; whether it may run is in
    // enabled.
    if (switchCommandState(commandId, enabled, checked, reason))
        return enabled;
    if (isToolCommand(commandId))
        return toolCommandState(commandId).enabled || refuse("нет права изменять схему в этом режиме");
    if (isListCommand(commandId))
        return listCommandEnabled(commandId, reason);
    if (isGisCommand(commandId))
        return gisCommandEnabled(commandId, reason);
    if (isReportCommand(commandId))
        return reportCommandEnabled(commandId, reason);
    if (isSchemeFileCommand(commandId))
        return schemeFileCommandEnabled(commandId, reason);
    if (isSearchCommand(commandId))
        return searchCommandEnabled(commandId, reason);
    if (isTableCommand(commandId))
        return tableCommandEnabled(commandId, reason);
    if (isRegistryCommand(commandId))
        return registryCommandEnabled(commandId, reason);
    switch (commandId) {
    case viewcommand::rotationBack:
        return rotationAngle() != 0.0 || refuse("схема не повернута");
    case viewcommand::additionalSchemes:
        return (!shownComposite_ && !documentPath().isEmpty()) ||
               refuse("дополнительные схемы показываются на схеме сети из файла");
    case viewcommand::activeScheme:
        return !additional_.empty() || refuse("дополнительные схемы не загружены");
    case viewcommand::lineStyle:
    case viewcommand::colourPipesByValue:
    case viewcommand::colourConsumersByValue:
        return environment_.profile != nullptr || refuse("настройки программы не открыты");
    case viewcommand::backgroundPicture:
        // Also enabled without a path while the switch is on, so that it can always be turned off.
        return !picturePath_.empty() || switches_.isPicture || refuse("файл подложки не выбран");
    case viewcommand::rasterPlanSearch:
        if (shownComposite_)
            return refuse("растровые планы лежат под схемой сети, а не под внутренней схемой узла");
        return !raster_->index().empty() || refuse("растровые планы не загружены (Каталог подложек)");
    case viewcommand::showHiddenNames:
    case viewcommand::hideHiddenNames:
        return CanEdit() || refuse("нет права изменять схему в этом режиме");
    case viewcommand::createMixingSchemes:
    case viewcommand::deleteMixingSchemes:
        return (CanEdit() && !shownComposite_) ||
               refuse("нужно право изменять схему, и схема сети, а не внутренняя схема узла");
    case viewcommand::rebuildInnerScheme:
        return (CanEdit() && shownComposite_) ||
               refuse("нужно право изменять схему и показанная внутренняя схема узла");
    case viewcommand::alignValves:
        return alignValvesEnabled(reason);
    // Commands without a rule here are allowed; in runCommand, those without a case go on to
    // runObjectCommand.
    default:
        return true;
    }
}

// Tests the permission itself, so a caller that did not ask commandEnabled cannot start a refused
// command. The families are then tried in turn, and the first that knows the command ends the
// call.
void CPeltaView::runCommand(int commandId) {
    if (!commandEnabled(commandId))
        return;
    // The bulk and work-mode commands that arm a tool ask or choose first.
    if ((!isToolCommand(commandId) || isBulkCommand(commandId) || isWorkModeCommand(commandId)) &&
        runSwitchCommand(commandId))
        return;
    if (isToolCommand(commandId)) {
        // Read before a running gesture is cancelled and the new tool starts, so that
        // enterToolGesture learns whether a polygon was there before the command.
        const bool polygonWasShown = closedPolygon() != nullptr;
        if (interactionState() != view::ScrollState::Idle)
            cancelTool();
        tools_->OnToolCommand(commandId);
        enterToolGesture(commandId, polygonWasShown);
        emit commandStatesChanged();
        return;
    }
    if (isListCommand(commandId))
        return runListCommand(commandId);
    if (isReportCommand(commandId))
        return runReportCommand(commandId);
    if (isSchemeFileCommand(commandId))
        return runSchemeFileCommand(commandId);
    if (isSearchCommand(commandId))
        return runSearchCommand(commandId);
    if (isTableCommand(commandId))
        return runTableCommand(commandId);
    if (isRegistryCommand(commandId))
        return runRegistryCommand(commandId);
    switch (commandId) {
    case viewcommand::alignValves:
        OnAlignValves();
        break;
    case viewcommand::displayedInfo:
        showDisplayedInfo();
        break;
    case viewcommand::lineStyle:
        chooseLineStyle();
        break;
    case viewcommand::colourPipesByValue:
    case viewcommand::colourConsumersByValue:
        chooseColourRanges(commandId);
        break;
    case viewcommand::labelFont:
    case viewcommand::textFont:
    case viewcommand::trunkNameFont:
        chooseFont(commandId);
        break;
    case viewcommand::additionalSchemes:
        editAdditionalSchemes();
        break;
    case viewcommand::activeScheme:
        chooseActiveScheme();
        break;
    case viewcommand::rotationBack:
        rotateBack();
        break;
    case viewcommand::refreshLabels:
    case viewcommand::redrawScheme:
        Redraw(true);
        break;
    case viewcommand::addressSearch:
        addressSearch();
        break;
    case viewcommand::backgroundFile:
        chooseBackgroundPicture();
        break;
    case viewcommand::backgroundCatalogue:
        chooseRasterFolder();
        break;
    case viewcommand::rasterPlanSearch:
        findRasterPlan();
        break;
    case viewcommand::showGeobase:
        switches_.isGeobaza = !switches_.isGeobaza;
        Redraw(true);
        emit commandStatesChanged();
        break;
    case viewcommand::backgroundPicture:
        switches_.isPicture = !switches_.isPicture;
        // The file is read when it is first needed: a picture that was switched off at the start
        // is loaded here, and one already loaded is just shown again.
        if (switches_.isPicture && !pictureLoaded_ && !picturePath_.empty())
            LoadBackgroundPicture(picturePath_);
        Redraw(true);
        emit commandStatesChanged();
        break;
    default:
        runObjectCommand(commandId);
        break;
    }
}

// Drawing ---------------------------------------------------------------------

void CPeltaView::showAll() {
    // Fits the extent into the window less its margins and centres it. Does nothing if the window
    // is too small or the scheme has no extent, so early calls before the window has its size do
    // no harm.
    const int width = transform().clientWidth();
    const int height = transform().clientHeight();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (width <= 2 * kFitMargin || height <= 2 * kFitMargin || !extent(minX, minY, maxX, maxY))
        return;
    const bool wasFitting = std::exchange(fitting_, true);
    // Kept at 1 or more, so that the scale below cannot become zero.
    const double spanX = std::max(maxX - minX, 1.0);
    const double spanY = std::max(maxY - minY, 1.0);
    // The larger ratio wins, so both directions fit. For a window of 1040 by 540 and a span of
    // 10000 by 2500 the ratios are 10 and 5, and at scale 10 the height takes up only 250 pixels.
    const double s = std::max(spanX / (width - 2 * kFitMargin), spanY / (height - 2 * kFitMargin));
    if (SetScale(s, 0, 0))
        ScrollToWorld((minX + maxX) / 2 - width * scale() / 2, (minY + maxY) / 2 - height * scale() / 2);
    fitting_ = wasFitting;
}

void CPeltaView::centreOn(double x, double y) {
    // ScrollToWorld takes the corner of the window, so half the window in world units is
    // subtracted: x 5000 in a window 800 wide at scale 2 gives 4200.
    ScrollToWorld(x - transform().clientWidth() * scale() / 2, y - transform().clientHeight() * scale() / 2);
}

void CPeltaView::setPanMode(bool on) {
    // Goes through the command's own action, so switching by code takes the same path as the
    // user's click.
    if (on)
        commandAction(view::scrollcommand::panTool)->trigger();
    else
        cancelTool();
}

void CPeltaView::resizeEvent(QResizeEvent* event) {
    // Raised before the base class is called, since its handling of the new size may move the
    // view, and that would otherwise count as a move by the user.
    const bool wasFitting = std::exchange(fitting_, true);
    SchemeViewBase::resizeEvent(event);
    // Until the user moves the picture, the whole scheme stays in the window.
    if (!userMoved_)
        showAll();
    fitting_ = wasFitting;
}

void CPeltaView::closeEvent(QCloseEvent* event) {
    // "Закрыть схему?" decides; the file closes with its editing claim.
    // A shared document stays with the view that owns it.
    if (!owned_) {
        event->accept();
        return;
    }
    // A refusal keeps the window and the file open, with nothing written or released yet.
    if (!document_->mayClose()) {
        event->ignore();
        return;
    }
    // Must come before the document is closed, because the values are stored under the document's
    // path.
    writeSettings();
    initialised_ = false; // written once
    additional_.clear();
    document_->close();
    event->accept();
}

} // namespace pelta::app
