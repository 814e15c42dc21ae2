/*
 * Connects the scheme view to two digital maps, the view's own geobase and the application's
 * geobase files, for painting, hit tests and editing. Painting turns a pass number into a map and
 * a drawing mode, then draws through a canvas made for that one pass. The explorer commands and
 * the object picker work on the single map that shownMap() picks. After a change they cancel
 * drawings under way and redraw the view, so the next paint shows the new state. The maps are
 * reached through the plain pointer and callbacks in sources_, where each may be absent.
 */
#include "app/gui/map/mapservices.h"

#include <QMessageBox>
#include <QStringList>

#include "app/gui/map/mappainter.h"
#include "app/gui/schemeview/elementwindowhost.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "app/shell/drawingresourcefiles.h"
#include "gis/gui/newlayerstyledialog.h"
#include "gis/gui/objectpickdialog.h"

namespace pelta::app {

DigitalMapServices::DigitalMapServices(Sources sources) : sources_(std::move(sources)) {}

// Only the view's own map is asked, even when the application's map is loaded. The qualified
// app::layerAt is needed because inside the class the plain name finds this method instead of the
// free function.
std::optional<std::string> DigitalMapServices::layerAt(double x, double y, double tolerance, int kind) {
    if (!sources_.own)
        return std::nullopt;
    return app::layerAt(*sources_.own, x, y, tolerance, kind);
}

std::string DigitalMapServices::buildingLayer() {
    if (!sources_.own)
        return {};
    return app::buildingLayer(*sources_.own);
}

// Both maps are cancelled because the passes of one paint may draw from either of them. The
// application callback may be unset or give null, and then only the own map is cancelled.
void DigitalMapServices::markForRefresh() {
    if (sources_.own)
        sources_.own->CancelDrawing();
    if (gismap::CDigitalMap* application = sources_.application ? sources_.application() : nullptr)
        application->CancelDrawing();
}

// The result may be null even for a known pass, when that map is absent. An unknown pass leaves
// `mode` untouched, so the caller must test the pointer before it uses the mode.
gismap::CDigitalMap* DigitalMapServices::mapOfPass(int pass, int& mode) const {
    gismap::CDigitalMap* application = sources_.application ? sources_.application() : nullptr;
    switch (pass) {
    case mappass::OwnBelow:
    case mappass::OwnAbove:
        mode = pass;
        return sources_.own;
    case mappass::GeobaseBelow:
        mode = pass;
        return application;
    case mappass::GeobasePoints:
    case mappass::GeobaseOriented:
    case mappass::GeobaseTexts:
        // These three passes carry the map's drawing mode offset by 100, which is taken off here.
        mode = pass - 100;
        return application;
    default:
        return nullptr;
    }
}

gismap::MapDrawView mapDrawView(const QPainter& painter, const MapDrawTransform& transform) {
    gismap::MapDrawView view;
    view.right = transform.width;
    view.bottom = transform.height;
    // A scale that is zero or negative falls back to 1, which keeps the divisions below defined.
    view.sx = view.sy = transform.unitsPerPixel > 0 ? transform.unitsPerPixel : 1.0;
    // The origin is handed over in pixels, not map units: an origin of 500 at 2 units per pixel
    // gives 250.
    view.originX = transform.originX / view.sx;
    view.originY = transform.originY / view.sy;
    view.ppc = gismap::pixelsPerCentimetre(painterDpi(painter));
    return view;
}

// Paints one pass, or nothing when its map is absent or not loaded. The painter's state is saved
// around the drawing, so pens, fonts and transforms set by the canvas do not reach later passes.
// Errors go to status pane 2 and skipped layers to pane 0.
void DigitalMapServices::drawPass(QPainter& painter, const MapDrawTransform& transform, int pass) {
    int mode = 0;
    gismap::CDigitalMap* map = mapOfPass(passId(transform, pass), mode);
    if (!map || !map->loaded())
        return;
    PainterMapCanvas canvas(painter, sources_.symbols ? sources_.symbols() : nullptr);
    painter.save();
    const bool drawn = map->Draw(canvas, mapDrawView(painter, transform), mode, 0, true);
    painter.restore();
    if (!sources_.status)
        return;
    if (!drawn)
        sources_.status(2, QString::fromStdString(map->drawError()));
    // Layers skipped while drawing: their lines once, not at every paint.
    if (!map->drawWarnings().empty() && map->drawWarnings() != shownWarnings_) {
        // Remembered so that the same list stays quiet at the next paint. A different non-empty
        // list is shown again, while an empty one leaves the memory as it is.
        shownWarnings_ = map->drawWarnings();
        QStringList lines;
        for (const std::string& line : shownWarnings_)
            lines << QString::fromStdString(line);
        sources_.status(0, lines.join(QStringLiteral("; ")));
    }
}

} // namespace pelta::app

namespace pelta::app {

namespace {

// The end code of an object card's "Таблица" button.
constexpr int kCardTableEnd = 2005;

// A view with the explorer's services redraws through them; another widget gets a plain update().
// A null view passes both tests and nothing happens.
void redrawView(QWidget* view) {
    if (auto* services = dynamic_cast<ExplorerViewServices*>(view))
        services->redraw();
    else if (view)
        view->update();
}

void tell(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QStringLiteral("Цифровая карта"), text);
}

} // namespace

gismap::CDigitalMap* DigitalMapServices::shownMap() const {
    gismap::CDigitalMap* application = sources_.application ? sources_.application() : nullptr;
    if (application && application->loaded())
        return application;
    return sources_.own && sources_.own->loaded() ? sources_.own : nullptr;
}

gisgui::StyleChoosers DigitalMapServices::styleChoosers() const {
    gisgui::StyleChoosers choosers;
    choosers.symbolLibrary = sources_.chooseSymbol;
    // The lambda keeps the raw font pointer, so the font must outlive the choosers and the dialog
    // that uses them. Without a font no preview function is set.
    if (const RasterSymbolFont* symbols = sources_.symbols ? sources_.symbols() : nullptr)
        choosers.symbolImage = [symbols](int symbol, QRgb colour) {
            // Symbol 0 has its preview taken from glyph 99; other numbers are used as they are.
            return symbolGlyphImage(*symbols, symbol == 0 ? 99 : symbol, colour);
        };
    return choosers;
}

// False means either that the layer was not found or that the dialog was not accepted. In the
// second case the classifier has still been saved and the view redrawn.
bool DigitalMapServices::editLayerStyle(QWidget* parent, const std::string& name) {
    gismap::CDigitalMap* map = shownMap();
    gismap::CMapLayer* layer = map && map->classifier() ? map->classifier()->FindLayer(name) : nullptr;
    if (!layer)
        return false;
    gisgui::LayerStyleDialog dialog(parent, *layer, styleChoosers());
    const bool saved = dialog.exec() == QDialog::Accepted;
    // Colours and the font are the layer's already, also after "Отменить".
    map->SaveClassifier();
    markForRefresh();
    redrawView(parent);
    return saved;
}

// The result tells whether a suitable sibling was found, not whether a layer was made: cancelling
// the dialog or failing to create the class also gives true. Only a sibling missing or without a
// database gives false.
bool DigitalMapServices::createMapLayer(QWidget* parent, const std::string& sibling) {
    gismap::CDigitalMap* map = shownMap();
    const gismap::CMapLayer* near =
        map && map->classifier() ? map->classifier()->FindLayer(sibling) : nullptr;
    if (!near || !near->database) {
        tell(parent, QStringLiteral("Новый слой создаётся рядом со слоем базы геоданных"));
        return false;
    }
    // The sibling lends its kind, priority, colours and width as starting values. The dialog edits
    // this local layer, so the map is unchanged until it is accepted.
    gismap::CMapLayer layer;
    layer.kind = near->kind;
    layer.priority = near->priority;
    layer.lineColor = near->lineColor;
    layer.fillColor = near->fillColor;
    layer.lineWidth = near->lineWidth;
    const std::string path = near->database->path;
    gisgui::NewLayerStyleDialog dialog(parent, layer, styleChoosers());
    if (dialog.exec() != QDialog::Accepted)
        return true;
    if (!map->CreateFeatureClass(path, layer)) {
        tell(parent, QString::fromStdString(map->lastError()));
        return true;
    }
    // The new layer keeps the style chosen for it.
    if (gismap::CMapLayer* made = map->classifier() ? map->classifier()->FindLayer(layer.name) : nullptr) {
        // The classifier's layer is a separate object from the local one, so the chosen values are
        // copied over before saving.
        made->lineColor = layer.lineColor;
        made->fillColor = layer.fillColor;
        made->priority = layer.priority;
        made->lineWidth = layer.lineWidth;
        map->SaveClassifier();
    }
    markForRefresh();
    redrawView(parent);
    return true;
}

bool DigitalMapServices::deleteMapLayer(QWidget* parent, const std::string& databasePath,
                                        const std::string& table) {
    gismap::CDigitalMap* map = shownMap();
    if (!map)
        return false;
    if (!map->DeleteFeatureClass(databasePath, table)) {
        tell(parent, QString::fromStdString(map->lastError()));
        return false;
    }
    markForRefresh();
    redrawView(parent);
    return true;
}

// Collects the objects near the point, lets the user choose one and carries out the chosen action.
// False means no map or nothing found, and no dialog was shown; true means the picker ran, even if
// nothing was chosen.
bool DigitalMapServices::pickObjectsAt(QWidget* view, double x, double y, double tolerance,
                                       const PickedObjectAction& act, const PickedLabelSwitch& labels) {
    gismap::CDigitalMap* map = shownMap();
    if (!map)
        return false;
    // The highlight: the object drawn as selected until the next one is chosen.
    gismap::CMapLayer* marked = nullptr;
    int markedIndex = 0;
    // IndexOfObject counts from 1 and gives 0 for none, so index 1 is objects[0]. The upper bound
    // is tested as well, because the list may have become shorter since the object was marked.
    const auto unmark = [&] {
        if (marked && markedIndex > 0 && static_cast<std::size_t>(markedIndex) <= marked->objects.size())
            marked->objects[static_cast<std::size_t>(markedIndex - 1)].selected = 0;
        marked = nullptr;
        markForRefresh();
        redrawView(view);
    };
    gisgui::ObjectPickDialog::Highlighter highlighter;
    highlighter.show = [&](const gismap::CMapLayer& layer, std::int32_t id) {
        // The picker hands out a const layer, but the highlight is a flag on the layer's own
        // object, so constness is cast away to set it.
        marked = const_cast<gismap::CMapLayer*>(&layer);
        markedIndex = marked->IndexOfObject(id);
        if (markedIndex > 0)
            marked->objects[static_cast<std::size_t>(markedIndex - 1)].selected = 1;
        markForRefresh();
        redrawView(view);
    };
    highlighter.clear = unmark;
    gisgui::ObjectPickDialog picker(view, highlighter);
    if (labels)
        picker.setLabelSwitch(labels);
    if (!map->CollectObjectsAt(
            [&](gismap::CMapLayer& layer, std::int32_t id) { picker.AddObject(layer, id); }, x, y, 0,
            tolerance))
        return false;
    // Without an action callback nobody could carry these four commands out, so they are disabled
    // with a reason; showing the card stays possible.
    if (!act)
        for (int action : {gisgui::ObjectPickDialog::Delete, gisgui::ObjectPickDialog::Move,
                           gisgui::ObjectPickDialog::Label, gisgui::ObjectPickDialog::TechnicalCondition})
            picker.setUnavailable(action, QStringLiteral("Изменение объектов карты недоступно"));
    const int code = picker.exec();
    const std::string layerName = picker.chosenLayer();
    const std::int32_t id = picker.chosenObject();
    gismap::CMapLayer* layer = map->classifier() ? map->classifier()->FindLayer(layerName) : nullptr;
    if (!layer || id <= 0)
        return true;
    if (code == QDialog::Accepted) {
        if (layer->isShapefile || !layer->database) {
            tell(view,
                 QStringLiteral("Запись объекта слоя shape показывает команда \"Свойства объекта...\""));
            return true;
        }
        ElementWindowHost* host = elementWindowHost();
        if (!host) {
            tell(view, QStringLiteral("Окна объектов недоступны: библиотека Strova не загружена"));
            return true;
        }
        model::ElementWindowRequest request;
        request.table = layer->name;
        request.databasePath = layer->database->path;
        request.row = id;
        // The card may change the object only with the right the view checks.
        const MapObjectRef object{layer->name, id, layer->kind, map == sources_.own};
        int end = 0;
        {
            // `act` is asked here whether the card may change the object; with no callback the
            // answer is false. The inner block ends the scope before the object's cached data is
            // touched.
            ElementWindowScope scope(*host, view, act && act(QDialog::Accepted, object));
            end = host->showGeobaseObjectCard(request);
        }
        // The window may have changed the record.
        if (const int n = layer->IndexOfObject(id)) {
            // Marks the cached shape and label code as stale, since the card may have altered the
            // record they came from.
            layer->objects[static_cast<std::size_t>(n - 1)].shapeCached = 0;
            if (layer->objects[static_cast<std::size_t>(n - 1)].cache)
                layer->objects[static_cast<std::size_t>(n - 1)].cache->labelCode = -1;
        }
        // The card's "Таблица": the layer's table window on the object's row.
        auto* scheme = qobject_cast<CPeltaView*>(view);
        // The name is put between square brackets in the SQL text, so a name that itself contains
        // a bracket opens no table window.
        if (end == kCardTableEnd && scheme && layer->name.find_first_of("[]") == std::string::npos)
            scheme->OpenMapTableWindow(layer->database->path, layer->name,
                                       "SELECT * FROM [" + layer->name + "]", id);
    } else if (act && (code == gisgui::ObjectPickDialog::Delete || code == gisgui::ObjectPickDialog::Move ||
                       code == gisgui::ObjectPickDialog::Label ||
                       code == gisgui::ObjectPickDialog::TechnicalCondition)) {
        act(code, MapObjectRef{layer->name, id, layer->kind, map == sources_.own});
    }
    markForRefresh();
    redrawView(view);
    return true;
}

} // namespace pelta::app
