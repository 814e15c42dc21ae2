// The scheme view around a calculation run (the inner scheme kept by its key,
// the reload when the child has ended) and its inner-scheme and display
// switch commands.

#include <QColorDialog>
#include <QFileInfo>

#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/elementwindowhost.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "platform/prompt/prompter.h"

namespace pelta::app {

namespace {

// Puts red in the low byte, green in bits 8 to 15 and blue in bits 16 to 23, so rgb(0, 0, 127)
// gives 0x7F0000. The arguments are not masked: each must lie in 0..255, or it spills into the
// next channel.
constexpr unsigned rgb(unsigned red, unsigned green, unsigned blue) {
    return red | (green << 8) | (blue << 16);
}

} // namespace

// The array is built on the first call and shared by later ones. Its order is the slot order of
// the colour dialog: runSwitchCommand puts element i into custom slot i, so the size must stay at
// the 16 that its loop counts to.
const std::array<unsigned, 16>& CPeltaView::backgroundCustomColours() {
    static const std::array<unsigned, 16> colours = {
        rgb(0, 0, 0),       rgb(0, 0, 127),   rgb(0, 127, 0),   rgb(0, 127, 127),
        rgb(127, 0, 0),     rgb(127, 0, 127), rgb(127, 127, 0), rgb(191, 191, 191),
        rgb(127, 127, 127), rgb(0, 0, 255),   rgb(0, 255, 0),   rgb(0, 255, 255),
        rgb(255, 0, 0),     rgb(255, 0, 255), rgb(255, 255, 0), rgb(255, 255, 255)};
    return colours;
}

// Comes before the run, as ReloadAfterRun prefers the key saved here to the one shown later. The
// key is cleared first, so a key from an earlier run does not survive when the whole network is
// shown now. The current node and link are let go because the run may end with their graph being
// replaced.
void CPeltaView::PrepareRun() {
    savedInnerKey_.reset();
    if (shownComposite_)
        savedInnerKey_ = shownComposite_->key;
    currentNode_ = nullptr;
    currentLink_ = nullptr;
}

// Looks the key up in the network just loaded, since a record pointer from before the reload would
// be dangling. With no key, no network, or a node that the run removed, it does nothing and the
// inner scheme is not reopened.
void CPeltaView::showInnerSchemeAgain(const std::optional<model::NodeKey>& key) {
    model::CSchemeModel* network = document_->model();
    if (!key || !network || !network->graph)
        return;
    if (model::ElementRecord* found = network->graph->FindNode(*key))
        ShowScheme(found);
}

// Clears what the view holds into the graph: the tools' objects, the current pair, the buffer, the
// inner model and the draw index. It has to run before the document replaces the graph. The
// returned key is the one thing that outlives the reset.
std::optional<model::NodeKey> CPeltaView::dropGraphPointers() {
    tools_->forgetObjects();
    currentNode_ = nullptr;
    currentLink_ = nullptr;
    currentBuffer_.reset();
    std::optional<model::NodeKey> inner;
    // Copied before shownComposite_ is reset below, because the key lives inside that record.
    if (shownComposite_)
        inner = shownComposite_->key;
    innerModel_.reset();
    shownComposite_.reset();
    drawIndex_.clear();
    return inner;
}

// Returns true when the document was opened again, false when the view was left without a scheme.
// The scheme is marked modified only on success.
bool CPeltaView::ReloadAfterRun(bool networkWritten) {
    // Every pointer into the old graph goes before the graph does; a run that
    // wrote results alone leaves the network, its pointers and its draw index
    // (an inner scheme shown is read again with its network, as it was found).
    std::optional<model::NodeKey> inner;
    bool reopened = false;
    // A full reload is needed when any one of four things holds: the network was written, no model
    // is loaded, an inner scheme is shown, or PrepareRun saved a key. A run that wrote results
    // alone while the whole network is shown takes the cheaper branch.
    if (networkWritten || !document_->model() || shownComposite_ || savedInnerKey_) {
        const std::optional<model::NodeKey> shown = dropGraphPointers();
        // The key saved before the run wins; the scheme shown at this moment is only the fallback.
        inner = savedInnerKey_ ? savedInnerKey_ : shown;
        reopened = document_->reload();
    } else {
        // The graph is kept here, so the pointers are dropped only if reading the results fails.
        // Both failing branches then reach the code below in the same state.
        reopened = document_->reloadResults();
        if (!reopened)
            dropGraphPointers();
    }
    // Set before the outcome is tested, so it is on after a failed reload too. It is the switch
    // that showInformation toggles.
    switches_.isPeltaInf = 1;
    if (!reopened) {
        ShowScheme(nullptr);
        tell("База данных схемы \"" + documentPath().toStdString() +
             "\" не открывается после расчета: схема не показана.");
        emit commandStatesChanged();
        return false;
    }
    // The inner scheme comes back before graph() is asked for, because showing it may change which
    // graph the view works on.
    showInnerSchemeAgain(inner);
    if (model::CNetworkGraph* shown = graph())
        shown->ClearMarks();
    invalidateNetworkLayer();
    Redraw(true);
    markModified();
    emit commandStatesChanged();
    return true;
}

// Follows new results while the graph stays the same, so the selection and the draw index are left
// alone, unlike in ReloadAfterRun.
void CPeltaView::takeResults() {
    // An inner scheme of the view's own reads its part of the results through the new cursor.
    if (innerModel_ && document_->model()) {
        // The cursor must be handed over before ReloadResults, which would otherwise read through
        // the old one.
        innerModel_->schemeDb = document_->model()->schemeDb;
        innerModel_->ReloadResults();
    }
    // As after a load: colours found from the old results go.
    colours_.reset(nullptr);
    invalidateNetworkLayer();
    Redraw(true);
}

// The return value tells whether the command belongs to this group, not whether it is enabled. For
// an unknown id it is false and enabled, checked and reason keep what the caller put there.
bool CPeltaView::switchCommandState(int commandId, bool& enabled, bool& checked, QString* reason) const {
    if (isTileCommand(commandId))
        return tileCommandState(commandId, enabled, checked, reason);
    if (isBulkCommand(commandId))
        return bulkCommandState(commandId, enabled, checked, reason);
    if (isWorkModeCommand(commandId))
        return workModeCommandState(commandId, enabled, checked, reason);
    // Fills both flags and returns true, so a case can return it directly. The reason is written
    // only for a disabled command, and only if the caller asked for one.
    auto state = [&](bool on, bool check, const char* why) {
        enabled = on;
        checked = check;
        if (reason && !on)
            *reason = QString::fromUtf8(why);
        return true;
    };
    namespace c = viewcommand;
    switch (commandId) {
    case c::innerSchemeTool:
        return state(!shownComposite_, toolCommandState(commandId).checked, "показана внутренняя схема узла");
    case c::returnFromInner:
        return state(shownComposite_.has_value(), false, "показана вся сеть");
    case c::convertedNode:
        return state(CanEdit() && graph() && graph()->AnyUnplaced(), tools_->currentTool() == commandId,
                     "нужно право изменять схему и узел без координат");
    case c::showInformation:
        return state(true, switches_.isPeltaInf != 0, "");
    case c::velmoSwitch:
        return state(true, switches_.isVelmo != 0, "");
    case c::geodesicMarks:
        // SchemeGeobase::of takes a non-const view, hence the cast in this const method.
        return state(SchemeGeobase::of(const_cast<CPeltaView*>(this)) != nullptr, switches_.isGeoGeodez != 0,
                     "геобаза схемы не загружена");
    case c::mainObjects:
        return state(true, mainObjectsShown_, "");
    case c::backgroundColour:
        return state(true, false, "");
    case c::systemObjects: {
        const ElementWindowHost* host = elementWindowHost();
        // The order of the tests matters: a null host ends the expression before it is used.
        return state(host && host->canShowUnvisual() && !documentPath().isEmpty(), false,
                     "библиотека окон объектов не загружена");
    }
    case c::saveConsumerScheme:
        return state(CanEdit() && shownComposite_.has_value(), false,
                     "нужно право изменять схему и показанная внутренняя схема потребителя");
    case c::fullAccess:
        return state(true, menuMode() == kMenuModeFull, "");
    case c::minimumAccess:
        return state(true, menuMode() == kMenuModeMinimum, "");
    case c::boundaryAct:
        // Checked while the geobase is shown.
        enabled = boundaryActEnabled(reason);
        checked = switches_.isGeobaza != 0;
        return true;
    default:
        return false;
    }
}

// Returns true when the id was handled, even if nothing changed, as when the colour dialog is
// cancelled. Some ids known to switchCommandState, such as returnFromInner or fullAccess, have no
// case here and return false, so the caller must run them elsewhere.
bool CPeltaView::runSwitchCommand(int commandId) {
    if (isTileCommand(commandId)) {
        runTileCommand(commandId);
        return true;
    }
    if (isBulkCommand(commandId)) {
        runBulkCommand(commandId);
        return true;
    }
    if (isWorkModeCommand(commandId)) {
        runWorkModeCommand(commandId);
        return true;
    }
    namespace c = viewcommand;
    // The switches are ints used as flags: zero becomes 1 and any other value becomes 0. The
    // redraw is optional because isVelmo changes without one.
    auto toggled = [this](int& value, bool redraw) {
        value = value ? 0 : 1;
        if (redraw) {
            invalidateNetworkLayer();
            Redraw(true);
        }
        emit commandStatesChanged();
        return true;
    };
    switch (commandId) {
    case c::showInformation:
        return toggled(switches_.isPeltaInf, true);
    case c::velmoSwitch:
        return toggled(switches_.isVelmo, false);
    case c::geodesicMarks:
        // Marked first, so the mark is already set when toggled() redraws.
        map_->markForRefresh();
        return toggled(switches_.isGeoGeodez, true);
    case c::boundaryAct:
        BeginBoundaryAct();
        emit commandStatesChanged();
        return true;
    case c::mainObjects:
        mainObjectsShown_ = !mainObjectsShown_;
        invalidateNetworkLayer();
        Redraw(true);
        emit commandStatesChanged();
        return true;
    case c::backgroundColour: {
        const auto current = static_cast<unsigned>(switches_.backgroundColour);
        std::optional<unsigned> chosen;
        // A chooser that has been set takes the place of the dialog. It gets and returns the
        // packed form of rgb(), and an empty result leaves the background as it is.
        if (colourChooser_) {
            chosen = colourChooser_(current);
        } else {
            for (int i = 0; i < 16; ++i) {
                const unsigned c = backgroundCustomColours()[i];
                // Unpacks what rgb() packed: 0x7F0000 gives red 0, green 0, blue 127. The custom
                // slots must be filled before getColor opens the dialog.
                QColorDialog::setCustomColor(i, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
            }
            const QColor colour =
                QColorDialog::getColor(QColor(current & 0xFF, (current >> 8) & 0xFF, (current >> 16) & 0xFF),
                                       this, QStringLiteral("Цвет фона"));
            // Qt returns an invalid colour when the dialog is cancelled; chosen then stays empty
            // and nothing below is changed.
            if (colour.isValid())
                chosen = rgb(colour.red(), colour.green(), colour.blue());
        }
        if (chosen) {
            switches_.backgroundColour = static_cast<int>(*chosen);
            setBackgroundColour(static_cast<view::Colour>(*chosen));
            Redraw(true);
        }
        return true;
    }
    case c::systemObjects: {
        ElementWindowHost* host = elementWindowHost();
        if (!host)
            return true;
        {
            // The inner braces end this scope object before the tables are read again below.
            ElementWindowScope scope(*host, this, CanEdit());
            host->showUnvisual(documentPath().toStdString());
        }
        // The window may have changed the schemes, the sources and the special nodes.
        if (model::CSchemeModel* network = document_->model()) {
            network->LoadSchemesAndSources();
            network->LoadSpecialNodes(shownComposite_ ? &*shownComposite_ : nullptr);
        }
        markModified();
        Redraw(true);
        return true;
    }
    case c::saveConsumerScheme:
        if (CanEdit() && model())
            model()->SaveConsumerScheme();
        return true;
    default:
        return false;
    }
}

} // namespace pelta::app
