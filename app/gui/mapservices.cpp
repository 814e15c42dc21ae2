/*
 * Serves the view's requests to the digital maps: finding layers, stopping drawing and painting
 * one pass. For a pass, drawPass() gets the map and its mode from mapOfPass(), converts the
 * transform with mapDrawView(), draws through a painter canvas and sends problems to the status
 * callback. The scheme's own map is held as a pointer, while the application's is asked for at
 * each use; either may be null.
 */
#include "app/gui/mapservices.h"

#include <QStringList>

#include "app/gui/mappainter.h"
#include "app/shell/drawingresourcefiles.h"

namespace pelta::app {

DigitalMapServices::DigitalMapServices(Sources sources) : sources_(std::move(sources)) {}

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

// Both maps are told to cancel, since either may take part in the view's painting.
void DigitalMapServices::markForRefresh() {
    if (sources_.own)
        sources_.own->CancelDrawing();
    if (gismap::CDigitalMap* application = sources_.application ? sources_.application() : nullptr)
        application->CancelDrawing();
}

// `mode` is set only for the passes listed; for others the result is null, and the caller must
// test it before using the mode.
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
        // These pass ids lie 100 above the modes that Draw() takes.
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
    // A scale of zero or less becomes 1, which keeps the divisions below valid.
    view.sx = view.sy = transform.unitsPerPixel > 0 ? transform.unitsPerPixel : 1.0;
    // The view's origin is in pixels, not world units: a world x of 1000 at 2 units per pixel
    // gives 500.
    view.originX = transform.originX / view.sx;
    view.originY = transform.originY / view.sy;
    view.ppc = gismap::pixelsPerCentimetre(painterDpi(painter));
    return view;
}

void DigitalMapServices::drawPass(QPainter& painter, const MapDrawTransform& transform, int pass) {
    int mode = 0;
    gismap::CDigitalMap* map = mapOfPass(passId(transform, pass), mode);
    if (!map || !map->loaded())
        return;
    PainterMapCanvas canvas(painter, sources_.symbols ? sources_.symbols() : nullptr);
    // Saved and restored around Draw(), so the pen, clip or transform set while drawing does not
    // leak into later painting.
    painter.save();
    const bool drawn = map->Draw(canvas, mapDrawView(painter, transform), mode, 0, true);
    painter.restore();
    if (!sources_.status)
        return;
    if (!drawn)
        sources_.status(2, QString::fromStdString(map->drawError()));
    // Layers skipped while drawing: their lines once, not at every paint.
    if (!map->drawWarnings().empty() && map->drawWarnings() != shownWarnings_) {
        // Remembering the list keeps the same warnings from being sent at each repaint. A pass
        // without warnings does not clear it, so the same list coming back later stays silent.
        shownWarnings_ = map->drawWarnings();
        QStringList lines;
        for (const std::string& line : shownWarnings_)
            lines << QString::fromStdString(line);
        sources_.status(0, lines.join(QStringLiteral("; ")));
    }
}

} // namespace pelta::app
