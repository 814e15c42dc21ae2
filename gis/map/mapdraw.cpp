// Drawing of the digital map: the passes by geometry kind and priority, the
// culling by the objects' extents, tiny objects as one pixel, the styles of
// the classifier and the labels.

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "dbaccess/numberutils.h"
#include "gis/map/digitalmap.h"
#include "gis/map/mapobjectindex.h"
#include "gis/map/openlayer.h"
#include "platform/text/numtext.h"

namespace pelta::gismap {

namespace {

// Paints the map onto a canvas in passes by geometry kind and, within a pass, by rising layer
// priority, so later layers cover earlier ones. Draw sets up the view, the text scale and the
// tiny-object threshold, drawPass picks the layers of one pass, and the layer functions cull
// objects by extent before reading shapes. drawShape paints geometry first and then the label. The
// steps share canvas_, view_, threshold_ and currentLayer_, which must be set before an object is
// drawn. The constant is the fill colour that stands for no fill.
constexpr std::uint32_t kNoFill = 0xFFFFFF;

// The comparisons are inclusive, so rectangles that only touch still meet: a right edge of 100 and
// a left edge of 100 count as an overlap.
bool meets(const dbaccess::MapBounds& a, const dbaccess::MapBounds& b) {
    return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

// The world rectangle of the view's client rectangle.
dbaccess::MapBounds visibleRect(const MapDrawView& v) {
    // Pixels are shifted by the origin first and scaled afterwards: pixel 0 with origin 200 and sx
    // 50 lies at world x 10000.
    return {(v.left + v.originX) * v.sx, (v.top + v.originY) * v.sy, (v.right + v.originX) * v.sx,
            (v.bottom + v.originY) * v.sy};
}

// Reads the layer's present fill, which drawPass blanks during the outline pass; a tiny filled
// area then takes its line colour.
bool isAreaWithFill(const CMapLayer& layer) {
    return layer.kind == KindArea && layer.fillColor != kNoFill;
}

} // namespace

// A mode of 0 or more draws that one kind; a negative mode draws the full sequence, and -2 leaves
// out points and texts. The result is false only when an exception ended the passes. A layer that
// cannot be opened only adds a warning.
bool CDigitalMap::Draw(MapCanvas& canvas, const MapDrawView& view, int mode, int selectedOnly, bool labels) {
    drawCancelled_ = false;
    drawError_.clear();
    drawWarnings_.clear();
    if (!classifier_)
        return true;
    canvas_ = &canvas;
    view_ = view;
    // Must be set before canvas.begin, which receives view_. Font heights are divided by it: ppc
    // 40 and sx 50 give 4, so a height of 12 becomes 3.
    view_.textScale = view.ppc * view.sx * 0.002;
    // Five pixels in world units, with sx truncated first: 50.9 gives 250. Below sx 1 the
    // threshold is 0 and no object counts as tiny.
    threshold_ = 5 * static_cast<int>(view.sx);
    canvas.begin(view_);
    try {
        if (mode >= 0) {
            drawPass(mode, true, labels, selectedOnly);
        } else {
            // Fills go down first and without labels, so that lines stay visible above them. The
            // third pass returns to the filled areas for their outlines and labels.
            drawPass(KindArea, true, false, selectedOnly);
            drawPass(KindLine, true, labels, selectedOnly);
            drawPass(KindArea, false, labels, selectedOnly);
            if (!view.beyondSymbolLimit() && mode != -2) {
                drawPass(KindPoint, true, labels, selectedOnly);
                drawPass(KindOrientedPoint, true, labels, selectedOnly);
                drawPass(KindText, true, labels, selectedOnly);
            }
        }
    } catch (const std::exception&) {
        // The remaining passes are dropped, but what is already painted stays on the canvas.
        drawError_ = "Испорченный файл";
    }
    canvas_ = nullptr;
    return drawError_.empty();
}

// Layers are drawn from priority 0 up to 10; a layer with a priority outside that range is not
// drawn.
void CDigitalMap::drawPass(int kind, bool fillPass, bool labels, int selectedOnly) {
    if (kind == 99)
        return;
    for (int priority = 0; priority <= 10; ++priority)
        for (const auto& owned : classifier_->layers()) {
            CMapLayer& layer = *owned;
            const std::uint32_t fill = layer.fillColor;
            // An area without fill counts as a line in the fill passes. It is skipped in the
            // KindArea pass, drawn in the KindLine pass, and passed over in the outline pass
            // because it has been drawn already.
            int counted = layer.kind;
            if (fillPass) {
                if (layer.kind == KindArea && fill == kNoFill)
                    counted = KindLine;
            } else {
                if (layer.kind == KindArea && fill == kNoFill)
                    continue;
                // The shared layer itself is changed, so that everything called below sees an area
                // without fill.
                layer.fillColor = kNoFill;
            }
            // Puts the fill back on each way out of the iteration, including the continue below
            // and an exception from drawing. Without it the layer would lose its fill for later
            // passes.
            struct Restore {
                CMapLayer& layer;
                std::uint32_t fill;
                ~Restore() { layer.fillColor = fill; }
            } restore{layer, fill};
            if (layer.priority != priority || !layer.visible || counted != kind)
                continue;
            // Counted per layer, so that many unreadable objects give one warning with their
            // number.
            unreadShapes_ = 0;
            if (layer.isShapefile)
                drawShapefileLayer(layer, labels, selectedOnly);
            else
                drawDatabaseLayer(layer, labels, selectedOnly);
            if (unreadShapes_ > 0)
                drawWarnings_.push_back(
                    text::formatC("Слой %s: не прочитано объектов: %d", layer.name.c_str(), unreadShapes_));
        }
}

// The pixel sits at the left top corner of the extent, so the shape need not be read.
void CDigitalMap::drawTinyObject(const CMapLayer& layer, const dbaccess::MapBounds& extent) {
    const std::uint32_t colour = isAreaWithFill(layer) ? layer.fillColor : layer.lineColor;
    canvas_->DrawPixel(view_.pixelX(extent.left), view_.pixelY(extent.top),
                       dbaccess::blendWithBackground(colour));
}

void CDigitalMap::drawDatabaseLayer(CMapLayer& layer, bool labels, int selectedOnly) {
    const dbaccess::MapBounds visible = visibleRect(view_);
    currentLayer_ = &layer;
    const int t = threshold_;
    // When the layer is open already, its rows are at hand and the counting and batching below are
    // skipped.
    bool opened = open_ && open_->layer == &layer;
    const int count = static_cast<int>(layer.objects.size());
    // A zoomed-in view walks only the objects of the grid cells it covers.
    std::vector<int> candidates;
    bool culled = false;
    if (useObjectIndex_ && layer.objects.size() >= MapObjectIndex::kSmallLayer) {
        // A different size means objects were added or removed, so the grid is rebuilt. Changed
        // extents of existing objects reach it through noteExtentChanged.
        if (!layer.drawGrid || layer.drawGrid->size() != layer.objects.size())
            layer.drawGrid = std::make_unique<MapObjectGrid>(layer.objects);
        culled = layer.drawGrid->query(visible.left, visible.top, visible.right, visible.bottom, candidates);
    }
    const int steps = culled ? static_cast<int>(candidates.size()) : count;
    const auto objectAt = [&](int step) {
        // The grid gives positions from 0, while object numbers start at 1.
        return culled ? candidates[static_cast<std::size_t>(step)] + 1 : step + 1;
    };
    // Repeats the extent tests of the drawing loop. The two must agree, or the batches would miss
    // rows that the loop then asks for. Tiny objects are left out because one pixel needs no row.
    const auto drawnFully = [&](const MapObject& object) {
        const dbaccess::MapBounds& e = object.extent;
        const bool point = layer.kind == KindPoint || layer.kind == KindOrientedPoint;
        if ((e.right - e.left == 0 && e.bottom - e.top == 0 && !point) || !meets(e, visible))
            return false;
        return point || layer.kind == KindText || e.right - e.left >= t || e.bottom - e.top >= t;
    };
    // A few uncached objects of a large table are read row by row; many, by one walk of the table.
    int uncached = 0;
    if (!opened)
        for (int step = 0; step < steps; ++step) {
            const int n = objectAt(step);
            if (drawnFully(layer.objects[n - 1]) && (!layer.objects[n - 1].shapeCached || !IsLabelCached(n)))
                ++uncached;
        }
    // Row by row pays only below one object in 64: of 6400 objects, 99 uncached ones are read in
    // batches, while 100 cause the whole table to be opened.
    const bool rowByRow = uncached > 0 && uncached * 64 < count;
    // Those few rows come in batches, one query each.
    constexpr std::size_t kRowBatch = 512;
    std::vector<int> batch;
    int batchEnd = -1; // the last step the open batch covers
    // Collects the next objects that need a row, starting at a step and stopping at 512 of them or
    // at the end of the walk.
    const auto openBatch = [&](int from) {
        batch.clear();
        int step = from;
        for (; step < steps && batch.size() < kRowBatch; ++step) {
            const int n = objectAt(step);
            if (drawnFully(layer.objects[n - 1]) && (!layer.objects[n - 1].shapeCached || !IsLabelCached(n)))
                batch.push_back(n);
        }
        // The last step examined, not the last object number. If the batch fills at step 600,
        // batchEnd is 600 and step 601 opens the next one.
        batchEnd = step - 1;
        // Only a layer that cannot be queried at all ends here; missing rows are unread objects.
        return OpenObjectRows(layer, batch) || (open_ && open_->layer == &layer);
    };
    for (int step = 0; step < steps && !drawCancelled_; ++step) {
        const int n = objectAt(step);
        const MapObject& object = layer.objects[n - 1];
        const dbaccess::MapBounds& e = object.extent;
        const bool point = layer.kind == KindPoint || layer.kind == KindOrientedPoint;
        // An empty extent is normal for a point, but gives nothing to draw for other kinds.
        if (e.right - e.left == 0 && e.bottom - e.top == 0 && !point)
            continue;
        if (!meets(e, visible))
            continue;
        // Both sides must be below the threshold: with 250, an object of 200 by 100 becomes a
        // pixel, while one of 300 by 10 is drawn in full.
        if (!point && layer.kind != KindText && e.right - e.left < t && e.bottom - e.top < t) {
            // Tiny lines of a layer whose labels run along the line do not even get a pixel.
            if (layer.alongLineFieldIndex >= 0 && (layer.kind == KindLine || layer.kind == KindLine2))
                continue;
            if (selectedOnly && !object.selected)
                continue;
            drawTinyObject(layer, e);
            continue;
        }
        // The row is needed if either the shape or the label is missing from the cache.
        if (rowByRow && (!object.shapeCached || !IsLabelCached(n))) {
            if (step > batchEnd && !openBatch(step)) {
                drawWarnings_.push_back("Слой " + layer.name + " не открывается: " + lastError_);
                closeLayer();
                currentLayer_ = &layer;
                return;
            }
            if (!open_ || open_->layer != &layer || !GotoObject(n)) {
                ++unreadShapes_;
                continue;
            }
        } else if (!opened && (!object.shapeCached || !IsLabelCached(n))) {
            // Opened at the first object that needs it, so a view with everything cached touches
            // no table. The pointer check rejects another layer found under the same name.
            if (!OpenLayer(layer.name) || currentLayer_ != &layer) {
                drawWarnings_.push_back("Слой " + layer.name + " не открывается: " + lastError_);
                return;
            }
            opened = true;
        }
        drawObject(n, false, labels, selectedOnly);
    }
    if (rowByRow) {
        // Only some rows were open. Left open, the layer would pass the test at the top of the
        // next call as fully opened.
        closeLayer();
        currentLayer_ = &layer;
    }
}

void CDigitalMap::drawShapefileLayer(CMapLayer& layer, bool labels, int selectedOnly) {
    const dbaccess::MapBounds visible = visibleRect(view_);
    if (!OpenLayer(layer.name) || currentLayer_ != &layer) {
        drawWarnings_.push_back("Слой " + layer.name + " не открывается: " + lastError_);
        return;
    }
    // Points are accepted up to 1000 pixels outside the view; lines and areas must meet the view
    // itself.
    const double growX = 1000 * view_.sx;
    const double growY = static_cast<int>(1000 * view_.sy);
    const dbaccess::MapBounds expanded{visible.left - growX, visible.top - growY, visible.right + growX,
                                       visible.bottom + growY};
    const int t = threshold_;
    // The kind of a record is known only after reading it, so the tests before the read use the
    // kind of the last record read, starting with area.
    int running = KindArea;
    const int count = static_cast<int>(layer.objects.size());
    for (int n = 1; n <= count && !drawCancelled_; ++n) {
        const MapObject& object = layer.objects[n - 1];
        const dbaccess::MapBounds& e = object.extent;
        // An empty extent shows a point without reading the record.
        if (e.right - e.left == 0 && e.bottom - e.top == 0)
            running = KindPoint;
        if (running == KindPoint) {
            if (!meets(e, expanded))
                continue;
        } else if (!meets(e, visible)) {
            continue;
        }
        if (running != KindPoint && running != KindOrientedPoint && e.right - e.left < t &&
            e.bottom - e.top < t) {
            drawTinyObject(layer, e);
            continue;
        }
        dbaccess::MapShape shape;
        if (!GotoObject(n) || !ReadObjectShape(shape)) {
            // A damaged record ends the layer; the records after it are not tried.
            drawWarnings_.push_back(text::formatC("Слой %s: запись %d повреждена", layer.name.c_str(), n));
            return;
        }
        // Shapefile types with Z or M values are the plain type plus 10 or 20, so 13 and 23 both
        // come out as 3, a line.
        const int type = open_->shapes->shapeType() % 10;
        running = type == 3 ? KindLine : type == 5 ? KindArea : type == 6 ? KindOrientedPoint : KindPoint;
        shape.kind = static_cast<std::uint8_t>(running == KindOrientedPoint ? KindPoint : running);
        drawShape(n, shape, false, object.selected != 0, labels);
    }
}

// Needs currentLayer_ set and a number from 1. A shape with its own label text is drawn as that
// text alone, and only when labels are on.
void CDigitalMap::drawObject(int n, bool highlight, bool labels, int selectedOnly) {
    if (drawCancelled_ || !currentLayer_)
        return;
    const MapObject& object = currentLayer_->objects[n - 1];
    if (selectedOnly && !object.selected)
        return;
    dbaccess::MapShape shape;
    if (!GetObjectShape(n, shape)) {
        ++unreadShapes_;
        return;
    }
    if (shape.label.empty()) {
        // When only selected objects are drawn, they appear in their ordinary style.
        drawShape(n, shape, selectedOnly == 1 ? false : object.selected != 0, highlight, labels);
        return;
    }
    if (!labels)
        return;
    MapLabel label;
    label.text = shape.label;
    const CMapLayer& layer = *currentLayer_;
    const MapLabelFont font{&layer, layer.font.height / view_.textScale, layer.textColor};
    canvas_->DrawTextAlongSegment(shape, label, font);
}

void CDigitalMap::drawShape(int n, const dbaccess::MapShape& shape, bool selected, bool highlight,
                            bool labels) {
    const CMapLayer& layer = *currentLayer_;
    std::uint32_t fill = layer.fillColor;
    // An object's own colour replaces a fill but does not create one; otherwise the outline pass
    // would fill areas again over the lines.
    if (shape.colourFlag && fill != kNoFill)
        fill = shape.colour;
    const int kind = layer.kind;
    if (kind == KindPoint) {
        canvas_->DrawLayerObjectStyle1(shape, highlight, layer.lineColor, layer.lineWidth);
    } else if (kind == KindOrientedPoint) {
        canvas_->DrawLayerObjectStyle6(shape, highlight, layer.lineColor, layer.lineWidth);
    } else {
        const dbaccess::MapBounds b = shape.GetBounds();
        // Measures the shape read, not the stored extent. Text objects skip the size test of the
        // layer loop and may become a pixel here.
        if (b.right - b.left >= threshold_ || b.bottom - b.top >= threshold_)
            canvas_->DrawLayerObject(shape, kind, selected, highlight, layer.lineColor, fill, layer.lineWidth,
                                     layer.dashed);
        else
            drawTinyObject(layer, b);
    }
    if (highlight || !labels)
        return;
    if (!((layer.labelOn && layer.labelFieldIndex >= 0) || layer.textFieldIndex >= 0))
        return;
    const double h = layer.font.height / view_.textScale;
    const MapLabelFont font{&layer, h,
                            view_.colouredText ? dbaccess::blendWithBackground(layer.textColor) : 0u};
    MapLabel label;
    GetObjectLabelCached(n, label);
    if (!(label.scale > 0))
        label.scale = 1;
    // Comes before the height test, so labels along a line are drawn at small heights too.
    if (layer.alongLineFieldIndex >= 0) {
        canvas_->DrawLayerLabelAlongObject(shape, label, font);
        return;
    }
    const bool point = kind == KindPoint || kind == KindOrientedPoint;
    // Labels of height 2 or less are dropped, except those from a text field or on points with
    // labels on. A height of 12 at text scale 6 gives exactly 2, so a line's label is dropped.
    if (!(std::abs(h) > 2 || layer.textFieldIndex >= 0 ||
          (point && layer.labelOn && layer.labelFieldIndex >= 0)))
        return;
    if (point)
        canvas_->DrawLayerLabelPlain(shape, label, font);
    else if (kind == KindLine || kind == KindLine2) {
        if (shape.points.size() <= 2)
            canvas_->DrawTextAlongSegment(shape, label, font);
        else
            canvas_->DrawLayerMultiLineLabel(shape, label, font);
    } else if (kind == KindArea) {
        canvas_->DrawLayerLabel(shape, label, 3, font);
    }
}

} // namespace pelta::gismap
