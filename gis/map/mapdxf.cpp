// The digital map in the scheme's DXF export: the layers' table entries and
// the objects within the scheme's extent, in metres with y up.

#include "gis/map/mapdxf.h"

#include <algorithm>
#include <exception>

#include "dbaccess/fileutils.h"
#include "dbaccess/shapegeometry.h"
#include "gis/map/openlayer.h"
#include "platform/text/utf8.h"

namespace pelta::gismap {

namespace {

// Writes the visible map layers into a DXF drawing, first as layer table entries and then as
// polylines and texts. WriteDxfEntities walks the kinds in the order of this array, then
// priorities 0 to 10, and hands each layer to the writer for its storage. Objects are picked by
// extent in map coordinates, and points are scaled and flipped only on output. Table entries and
// entities get their names from the same conversion, so they must stay in step.
constexpr int kDxfKinds[] = {KindArea, KindLine, KindOrientedPoint, KindPoint, 4};
constexpr std::size_t kAnnotationLimit = 255;

// Touching edges count as meeting. Both rectangles are in map coordinates with top not above
// bottom in value.
bool meets(const dbaccess::MapBounds& a, const dbaccess::MapBounds& b) {
    return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

bool isPointKind(int kind) {
    return kind == KindPoint || kind == KindOrientedPoint;
}

// Whether the layer's objects can go out as polylines under its own name.
bool writesPolylines(const CMapLayer& layer) {
    // Shapefile layers pass even when classed as points, because their writer takes the kind from
    // each record and may still meet lines or areas.
    if (layer.kind == KindLine2 || layer.kind == KindText)
        return false;
    return layer.isShapefile || !isPointKind(layer.kind);
}

// Field `name` (any case) of the shapefile's table, 0-based; -1 when absent.
int shapeField(const exchange::CShapeReader& shapes, std::string_view name) {
    // The reader counts fields from 1 but the record's values from 0, so the third field is
    // returned as 2.
    for (int i = 1; i <= shapes.fieldCount(); ++i)
        if (text::equalNoCase(shapes.GetFieldName(i), name))
            return i - 1;
    return -1;
}

} // namespace

// A polyline is begun only at the first real point after a marker, so leading or doubled markers
// leave no empty polyline behind.
void writeShapePolylines(exchange::DxfOutput& out, std::string_view name, const dbaccess::MapShape& shape,
                         double divisor) {
    bool open = false;
    for (const dbaccess::MapPoint& p : shape.points) {
        if (dbaccess::isBreakMarker(p)) {
            if (open)
                exchange::dxfWriteSeqEnd(out, name);
            open = false;
            continue;
        }
        if (!open)
            exchange::dxfWritePolylineBegin(out, 0, 0.0, 0.0, name);
        open = true;
        // With divisor 100 the point (12500, 3000) is written as (125, -30).
        exchange::dxfWriteVertex(out, p.x / divisor, -p.y / divisor, 0.0, 0.0, 0.0, name);
    }
    // The last part usually has no marker after it and must be closed here.
    if (open)
        exchange::dxfWriteSeqEnd(out, name);
}

void CDigitalMap::WriteDxfLayers(std::vector<exchange::DxfLayerEntry>& layers) {
    if (!classifier_)
        return;
    // Names are compared without case, as DXF layer names are. An entry already in the list,
    // including one from the caller, keeps its colour.
    const auto add = [&](std::string name, int colour) {
        const bool present = std::any_of(layers.begin(), layers.end(), [&](const exchange::DxfLayerEntry& l) {
            return text::equalNoCase(l.name, name);
        });
        if (!present && !name.empty())
            layers.push_back({std::move(name), colour});
    };
    for (const auto& owned : classifier_->layers()) {
        const CMapLayer& layer = *owned;
        if (!layer.visible)
            continue;
        const int colour = exchange::nearestAciColor(layer.lineColor);
        // The source's name is entered for each visible layer, but the layer's own name only if
        // polylines may be written under it.
        add(dbaccess::getFileTitleUnderscored(layer.GetSourceName()), colour);
        if (writesPolylines(layer))
            add(dbaccess::getFileTitleUnderscored(layer.name), colour);
    }
}

void CDigitalMap::WriteDxfEntities(exchange::DxfOutput& out, const dbaccess::MapBounds& rect) {
    if (!classifier_)
        return;
    for (const int kind : kDxfKinds)
        for (int priority = 0; priority <= 10; ++priority)
            for (const auto& owned : classifier_->layers()) {
                CMapLayer& layer = *owned;
                // The kind tested is the classifier's, even for shapefiles, whose records may hold
                // another one.
                if (layer.priority != priority || !layer.visible || layer.kind != kind)
                    continue;
                if (layer.isShapefile)
                    writeShapefileLayerDxf(out, layer, rect);
                else
                    writeDatabaseLayerDxf(out, layer, rect);
            }
}

void CDigitalMap::writeDatabaseLayerDxf(exchange::DxfOutput& out, CMapLayer& layer,
                                        const dbaccess::MapBounds& rect) {
    // Point objects of a map database write nothing.
    if (isPointKind(layer.kind))
        return;
    // A layer that does not open is left out of the export without an error.
    if (!OpenLayer(layer.name) || currentLayer_ != &layer)
        return;
    const std::string name = dbaccess::getFileTitleUnderscored(layer.name);
    const int count = static_cast<int>(layer.objects.size());
    for (int n = 1; n <= count; ++n) {
        const dbaccess::MapBounds& e = layer.objects[n - 1].extent;
        if ((e.right - e.left == 0 && e.bottom - e.top == 0) || !meets(e, rect))
            continue;
        dbaccess::MapShape shape;
        // A failure concerns this object alone and the next one is tried, unlike in a shapefile,
        // where a failed read ends the layer.
        try {
            if (!GetObjectShape(n, shape))
                continue;
        } catch (const std::exception&) {
            continue;
        }
        if (shape.points.size() > 1)
            writeShapePolylines(out, name, shape, 100.0);
    }
}

void CDigitalMap::writeShapefileLayerDxf(exchange::DxfOutput& out, CMapLayer& layer,
                                         const dbaccess::MapBounds& rect) {
    if (!OpenLayer(layer.name) || currentLayer_ != &layer || !open_ || !open_->shapes)
        return;
    const std::string name = dbaccess::getFileTitleUnderscored(layer.name);
    // The reader moves with GotoObject, so its shape type and values belong to the record reached
    // last and must be taken after that call.
    const exchange::CShapeReader& shapes = *open_->shapes;
    const int textField = shapeField(shapes, "TEXTSTRING");
    const int sizeField = shapeField(shapes, "TEXT_SIZE");
    const int angleField = shapeField(shapes, "TEXT_ANGLE");
    // A missing column or a short record gives 0.
    const auto number = [&](int field) {
        const auto& values = shapes.values();
        return field >= 0 && static_cast<std::size_t>(field) < values.size() ? values[field].toDouble() : 0.0;
    };
    const int count = static_cast<int>(layer.objects.size());
    for (int n = 1; n <= count; ++n) {
        // Empty extents are not rejected here, since they are normal for the point records that
        // carry texts.
        if (!meets(layer.objects[n - 1].extent, rect))
            continue;
        dbaccess::MapShape shape;
        try {
            if (!GotoObject(n) || !ReadObjectShape(shape))
                return;
        } catch (const std::exception&) {
            return;
        }
        try {
            const int type = shapes.shapeType() % 10;
            const int kind = type == 3   ? KindLine
                             : type == 5 ? KindArea
                             : type == 6 ? KindOrientedPoint
                                         : KindPoint;
            // Lines, areas and oriented points go out as polylines; the rest of the loop handles
            // point records as texts.
            if (kind != KindPoint) {
                if (shape.points.size() > 1)
                    writeShapePolylines(out, name, shape, 100.0);
                continue;
            }
            if (textField < 0 || static_cast<std::size_t>(textField) >= shapes.values().size() ||
                shape.points.empty())
                continue;
            // Table fields are padded with spaces, so the right side is trimmed first; a blank
            // field then becomes empty and is skipped.
            std::string annotation = text::cutChars(
                std::string(text::trimRight(shapes.values()[textField].toText())), kAnnotationLimit);
            if (annotation.empty())
                continue;
            // Must be counted before the text is cut at its first line feed below.
            const double lines =
                1.0 + static_cast<double>(std::count(annotation.begin(), annotation.end(), '\n'));
            // The size covers the whole block of lines: 12 over three lines gives 4, and half of
            // that, 2, is written. A missing size stays 0.
            double height = number(sizeField);
            if (height != 0.0)
                height /= lines;
            height *= 0.5;
            // Only the first line of the annotation is written.
            if (const std::size_t feed = annotation.find('\n'); feed != std::string::npos)
                annotation.resize(feed);
            const dbaccess::MapPoint& at = shape.points.front();
            exchange::dxfWriteText(out, at.x / 100.0, -at.y / 100.0, annotation, number(angleField), height,
                                   0);
        } catch (const std::exception&) {
            continue;
        }
    }
}

} // namespace pelta::gismap
