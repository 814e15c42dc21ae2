// The main window's commands over the digital map: the layer list
// "Классификатор...", the search of map objects by field values and its next
// match. They work on the geobase files when loaded, else on the geobase of
// the active scheme window.

#include <QMessageBox>

#include "app/gui/dialogs/drawingresourcedialogs.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/map/geobasemap.h"
#include "app/gui/map/mapservices.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/selectiondialogs.h"
#include "app/shell/drawingresourcefiles.h"
#include "gis/gui/layerstyledialog.h"
#include "gis/map/digitalmap.h"
#include "platform/fs/folders.h"
#include "platform/prompt/prompter.h"

namespace pelta::app {

namespace {

// The search's questions through the windows: the layer chooser, the
// condition grid the program installed, and message boxes.
class WindowSearchPrompts : public gismap::MapSearchPrompts {
public:
    // Keeps references to the layers and the conditions dialog, so the object must not outlive
    // them; searchGeobase() makes one on the stack for a single search.
    WindowSearchPrompts(QWidget* parent, MapLayers& layers, const MainFrame::MapConditionsDialog& conditions)
        : parent_(parent), layers_(layers), conditions_(conditions) {}

    // The dialog works on entries, the search on map layers, so the chosen entry is turned back
    // into a layer by its name. Null means that the user cancelled, chose nothing, or the name was
    // not found.
    gismap::CMapLayer* chooseLayer(gismap::CDigitalMap& map) override {
        layers_.refresh();
        TablesListDialog dialog(parent_, layers_, QStringLiteral("Список видов объектов"), -1);
        if (dialog.exec() != QDialog::Accepted || !dialog.chosenLayer())
            return nullptr;
        return map.classifier() ? map.classifier()->FindLayer(dialog.chosenLayer()->name) : nullptr;
    }
    std::optional<std::vector<gismap::FieldCondition>>
    askConditions(const std::string& table, const std::vector<std::string>& columns) override {
        // The condition grid is installed from outside and may be absent; the user is then told,
        // and the empty optional gives the search no conditions.
        if (!conditions_) {
            tell("Окно условий поиска недоступно в этой программе");
            return std::nullopt;
        }
        return conditions_(parent_, table, columns);
    }
    void tell(const std::string& text) override {
        QMessageBox::information(parent_, QStringLiteral("Поиск объектов геобазы"),
                                 QString::fromStdString(text));
    }

private:
    QWidget* parent_;
    MapLayers& layers_;
    const MainFrame::MapConditionsDialog& conditions_;
};

} // namespace

// The application's map wins when both maps are loaded; the scheme's geobase is only the fallback.
// Null comes back after the user has been told, so callers just return without a message of their
// own.
MapLayers* MainFrame::shownMapLayers() {
    SchemeGeobase* geobase = SchemeGeobase::of(activeSchemeView());
    if (loadedApplicationMap())
        return applicationLayers_.get();
    if (geobase && geobase->map.loaded())
        return &geobase->layers;
    prompter_.messageBox("Цифровая карта не загружена: сначала выберите её файлы (\"Файлы геобазы...\")", "",
                         prompt::Buttons::Ok, prompt::Icon::Information, prompt::Answer::Ok);
    return nullptr;
}

void MainFrame::showMapLayerList() {
    MapLayers* layers = shownMapLayers();
    if (!layers)
        return;
    layers->refresh();
    gismap::CDigitalMap& map = layers->map();
    auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
    // Runs for the layer at `position` in the classifier while the list dialog is open; the result
    // tells the dialog whether the style was saved.
    LayerListDialog dialog(this, *layers, [&](QWidget* parent, std::size_t position) {
        gismap::CMapLayer* layer = map.classifier() ? map.classifier()->GetLayer(position) : nullptr;
        if (!layer)
            return false;
        // The style dialog edits a copy, so the map's layer stays unchanged until the outcome is
        // known.
        gismap::CMapLayer copy(*layer);
        gisgui::StyleChoosers choosers;
        choosers.symbolLibrary = [this](QWidget* owner) { return chooseMapSymbol(owner); };
        const bool saved = gisgui::LayerStyleDialog(parent, copy, choosers).exec() == QDialog::Accepted;
        // Colours and the font are kept also after "Отменить"; the rest only after "Сохранить".
        if (saved) {
            map.classifier()->SetLayer(position, copy);
        } else {
            layer->lineColor = copy.lineColor;
            layer->fillColor = copy.fillColor;
            layer->font = copy.font;
        }
        // The entries hold copies of the layer's fields and are rebuilt to match the edit.
        layers->refresh();
        return saved;
    });
    // The view may be null, since the application's map can be listed with no scheme open.
    if (dialog.exec() == QDialog::Accepted && view) {
        view->mapServices().markForRefresh();
        view->redraw();
    }
    // Done after a cancel too, because refresh() has replaced the entries that the explorer's page
    // was filled from.
    showGeobaseLayers();
}

// Starts a search, or with `next` goes on with the pending one. Nothing happens while the active
// view shows a composite.
void MainFrame::searchGeobase(bool next) {
    if (auto* view = qobject_cast<CPeltaView*>(activeSchemeView()); view && view->shownComposite())
        return;
    MapLayers* layers = shownMapLayers();
    if (!layers)
        return;
    gismap::CDigitalMap& map = layers->map();
    // Checked before the prompts are made, so that "next" without a started search ends in a
    // message and not in a new search.
    if (next && !map.HasPendingSearch()) {
        showMessage(QStringLiteral("Нет начатого поиска объектов геобазы"));
        return;
    }
    WindowSearchPrompts prompts(this, *layers, mapConditionsDialog_);
    const dbaccess::MapPoint found = next ? map.FindNext(prompts) : map.SearchObjects(prompts);
    // The point (0, 0) stands for "nothing to show". Both coordinates must be zero: a match at (0,
    // 5) is still brought into view.
    if (found.x == 0 && found.y == 0)
        return;
    if (auto* view = qobject_cast<CPeltaView*>(activeSchemeView()))
        view->ensurePointVisible(found.x, found.y);
}

// Needs an active scheme view that allows the command, since the view opens the table, even when
// the layers come from the application's map.
void MainFrame::openGeobaseLayerTable() {
    auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
    if (!view || !view->commandEnabled(command::geobaseLayerTables))
        return;
    MapLayers* layers = shownMapLayers();
    if (!layers)
        return;
    layers->refresh();
    TablesListDialog dialog(this, *layers,
                            QStringLiteral("Выберите таблицу объектов геобазы с исходной информацией"), -1);
    if (dialog.exec() != QDialog::Accepted || !dialog.chosenLayer())
        return;
    // The entry is owned by `layers`, so no refresh() may come between the choice and this call.
    view->openGeobaseTable(*dialog.chosenLayer());
}

// Loads the symbol font on first use and keeps it for later calls. The result is the dialog's own
// exec() value, passed on unchanged to the style dialog.
int MainFrame::chooseMapSymbol(QWidget* parent) {
    const ResourceFolders folders{fs::userDataFolder("pelta"), programFolder_};
    // Two levels are kept apart: the outer one tells whether loading was tried, the inner one
    // whether it gave a font. After a failure a default font takes its place, so the dereference
    // below holds and loading is not tried again.
    if (!symbolFont_)
        symbolFont_ = loadRasterFont(folders);
    if (!*symbolFont_)
        *symbolFont_ = RasterSymbolFont{};
    SymbolLibraryDialog dialog(folders, **symbolFont_, parent);
    return dialog.exec();
}

} // namespace pelta::app
