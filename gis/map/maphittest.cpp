// The hit tests, the vertex snap and the routing along map lines of the
// digital map.

#include <cmath>

#include "dbaccess/shapegeometry.h"
#include "gis/map/digitalmap.h"
#include "gis/map/mapobjectindex.h"
#include "gis/map/openlayer.h"
#include "model/pointgraph.h"

namespace pelta::gismap {

using dbaccess::MapBounds;
using dbaccess::MapPoint;
using dbaccess::MapShape;

namespace {

// Finds map objects near a point, snaps to their vertices and routes along their lines. Most
// searches go through scanVisible, which walks the passes in this order, layers from the highest
// priority down, and hands each readable candidate to a visitor that decides on a hit. Candidates
// come from a lazily built index, are checked against their grown extent, and only then have their
// shape read. Reading shapes moves currentLayer_ and may change the open layer, so callers must
// not rely on either after a scan. Object numbers start at 1, positions in the candidate lists at
// 0.
constexpr int kPasses[] = {KindPoint, KindOrientedPoint, KindLine, KindArea, 4, 5};
// Scans run downwards from here, the reverse of drawing, so the layer painted on top within a pass
// is met first.
constexpr int kTopPriority = 10;

// With an extent from 100 to 200 and a growth of 10, x 205 is inside and x 211 is not. The edges
// themselves count as inside.
bool inGrownExtent(const MapBounds& e, double x, double y, double growX, double growY) {
    return x >= e.left - growX && x <= e.right + growX && y >= e.top - growY && y <= e.bottom + growY;
}

// Metric distance × 100: scheme units between the point and the shape's first point.
double distanceToFirstPoint(const MapShape& shape, double x, double y) {
    const MapPoint p = shape.GetFirstPoint();
    return dbaccess::distanceMetres(x, y, p.x, p.y) * 100.0;
}

} // namespace

// Takes the layer itself instead of searching by name. Whatever layer was open before is closed,
// and this one stays current even if opening fails.
bool CDigitalMap::openLayerDirect(CMapLayer& layer) {
    closeLayer();
    currentLayer_ = &layer;
    return openRows(layer, nullptr);
}

// To be called after an extent has changed. The index and the grid are rebuilt only when the
// number of objects differs, so a moved object would otherwise be looked for at its old place.
// Numbers out of range are ignored.
void CDigitalMap::noteExtentChanged(CMapLayer& layer, int n) {
    if (layer.objectIndex && n >= 1 && static_cast<std::size_t>(n) <= layer.objects.size())
        layer.objectIndex->update(n - 1, layer.objects[n - 1].extent);
    if (layer.drawGrid && n >= 1 && static_cast<std::size_t>(n) <= layer.objects.size())
        layer.drawGrid->update(n - 1, layer.objects[n - 1].extent);
}

void CDigitalMap::candidatesNear(CMapLayer& layer, double left, double top, double right, double bottom,
                                 std::vector<int>& out) {
    // Built at the first search of a large enough layer, and again when its size no longer matches
    // the objects.
    if (useObjectIndex_ && layer.objects.size() >= MapObjectIndex::kSmallLayer &&
        (!layer.objectIndex || layer.objectIndex->size() != layer.objects.size()))
        layer.objectIndex = std::make_unique<MapObjectIndex>(layer.objects);
    objectsNear(layer.objects, useObjectIndex_ ? layer.objectIndex.get() : nullptr, left, top, right, bottom,
                out);
}

// Makes the shape available at the least cost: a cached one needs no table, a shapefile is opened
// whole, and a database layer reads one row. False means that this candidate is to be skipped.
bool CDigitalMap::readCandidateShape(CMapLayer& layer, int n, bool& wholeTried, MapShape& out) {
    // GetObjectShape takes no layer and works on the current one, so this comes first even for
    // cached shapes.
    currentLayer_ = &layer;
    if (!layer.objects[n - 1].shapeCached) {
        if (layer.isShapefile) {
            // The flag lasts for one layer's candidates, so a shapefile that fails to open is
            // tried once and not again for each candidate.
            if (!wholeTried && !(open_ && open_->layer == &layer && open_->shapes)) {
                wholeTried = true;
                openLayerDirect(layer);
            }
            if (!open_ || open_->layer != &layer)
                return false;
        } else if (!OpenObjectRow(layer, n)) {
            return false;
        }
    }
    return GetObjectShape(n, out);
}

// Calls visit(layer, pass, n, shape) for every candidate of the visible-layer
// scan whose shape could be read; visit returns true to end the scan. Tables
// are read only for shapes not cached yet, one row each.
template <typename Visit>
void CDigitalMap::scanVisible(double x, double y, double growX, double growY, bool areasAsLines,
                              const std::function<bool(int pass)>& stopBefore, Visit&& visit) {
    // Both buffers are reused throughout the scan, so a visitor must copy what it wants to keep of
    // the shape.
    std::vector<int> candidates;
    MapShape shape;
    for (const int pass : kPasses) {
        // Asked once before each pass, never between layers; a null function lets the scan run
        // through.
        if (stopBefore && stopBefore(pass))
            return;
        for (int priority = kTopPriority; priority >= 0; --priority)
            for (const auto& owned : classifier_->layers()) {
                CMapLayer& layer = *owned;
                if (layer.priority != priority || !layer.visible)
                    continue;
                // With areasAsLines an area comes up twice, in the line pass for its boundary and
                // in the area pass for its interior.
                if (layer.kind != pass && !(layer.kind == KindArea && pass == KindLine && areasAsLines))
                    continue;
                candidatesNear(layer, x - growX, y - growY, x + growX, y + growY, candidates);
                bool wholeTried = false;
                for (const int position : candidates) {
                    // The index may offer more than the exact box, and this test settles it before
                    // a shape is read.
                    if (!inGrownExtent(layer.objects[position].extent, x, y, growX, growY))
                        continue;
                    if (!readCandidateShape(layer, position + 1, wholeTried, shape))
                        continue;
                    if (visit(layer, pass, position + 1, shape))
                        return;
                }
            }
    }
}

std::int32_t CDigitalMap::FindObjectAt(double x, double y, double, double tolerance, int type,
                                       std::string& layerNameOut) {
    // Zero is the answer for nothing found, and layerNameOut is then left as it was.
    if (!loaded_ || !classifier_)
        return 0;
    double best = 1e30;
    CMapLayer* bestLayer = nullptr;
    std::int32_t bestId = 0;
    const auto stopBefore = [&](int pass) {
        // A point closer than the tolerance beats lines and areas whatever their distance: with
        // tolerance 300, a point at 120 wins over a line at 5, which is never measured.
        return (pass == KindLine || pass == KindArea) && best < tolerance;
    };
    // The vertical growth loses its fraction, so a tolerance of 2.7 reaches 2.7 sideways but 2 up
    // and down.
    scanVisible(x, y, tolerance, std::trunc(tolerance), type != KindOrientedPoint, stopBefore,
                [&](CMapLayer& layer, int pass, int n, const MapShape& shape) {
                    double d = 0;
                    if (pass == KindPoint || pass == KindOrientedPoint)
                        d = distanceToFirstPoint(shape, x, y);
                    else if (pass == KindLine || pass == KindArea)
                        d = shape.DistanceTo(x, y, pass);
                    else
                        return false;
                    // Being strict, this keeps the first of two equal distances, which within a
                    // pass is the one of higher priority.
                    if (d < best) {
                        best = d;
                        bestLayer = &layer;
                        bestId = layer.objects[n - 1].objectId;
                    }
                    // A point deep inside an area may be far from its boundary. It then counts as
                    // lying exactly at the tolerance: with 300 and a boundary 5000 away, best
                    // becomes 300. Later areas around the point no longer replace it, but an
                    // object measured closer does.
                    if (pass == KindArea && type == KindArea && best > tolerance && layer.kind == KindArea &&
                        shape.Contains(x, y)) {
                        best = tolerance;
                        bestLayer = &layer;
                        bestId = layer.objects[n - 1].objectId;
                    }
                    return false;
                });
    // Equality must pass, because a hit inside an area is recorded at exactly the tolerance.
    if (!bestLayer || best > tolerance)
        return 0;
    // The scan leaves the last layer it read as current, so the winner is set again.
    currentLayer_ = bestLayer;
    layerNameOut = bestLayer->name;
    return bestId;
}

std::int32_t CDigitalMap::FindObjectAtPoint(const MapPoint& point, double tolerance, int type,
                                            std::string& layerNameOut) {
    return FindObjectAt(point.x, point.y, point.z, tolerance, type, layerNameOut);
}

std::int32_t CDigitalMap::FindAreaOrLineAt(const MapPoint& point, double tolerance,
                                           std::string& layerNameOut) {
    // The type only switches on the interior test, so this first search can also return a point or
    // a line.
    if (const std::int32_t id = FindObjectAtPoint(point, tolerance, KindArea, layerNameOut))
        return id;
    return FindObjectAtPoint(point, tolerance, KindLine, layerNameOut);
}

// Returns the first hit in scan order, not the nearest, and ends the scan there. layerOut is
// written only on a hit.
std::int32_t CDigitalMap::FindObjectAtEx(double x, double y, double, double tolerance, int type,
                                         CMapLayer*& layerOut) {
    if (!loaded_ || !classifier_)
        return 0;
    std::int32_t found = 0;
    scanVisible(x, y, tolerance, std::trunc(tolerance), true, nullptr,
                [&](CMapLayer& layer, int pass, int n, const MapShape& shape) {
                    bool hit = false;
                    // The extent test already passed is enough for a point, so the reach is a
                    // square: with tolerance 300, an offset of 290 both ways hits although it is
                    // about 410 away.
                    if (layer.kind == KindPoint)
                        hit = true;
                    else if (pass == KindOrientedPoint)
                        hit = shape.IsNear(x, y, tolerance, KindLine);
                    else if (pass == KindLine)
                        hit = shape.IsNear(x, y, tolerance, layer.kind);
                    else if (pass == KindArea)
                        hit = type == KindArea && layer.kind == KindArea && shape.Contains(x, y);
                    if (!hit)
                        return false;
                    found = layer.objects[n - 1].objectId;
                    layerOut = &layer;
                    return true;
                });
    return found;
}

// Reports hits in scan order and does not stop at the first. The sink can be called twice for one
// area, by its boundary and by its interior.
bool CDigitalMap::CollectObjectsAt(const ObjectSink& sink, double x, double y, double, double tolerance) {
    if (!loaded_ || !classifier_)
        return false;
    bool any = false;
    scanVisible(x, y, tolerance, std::trunc(tolerance), true, nullptr,
                [&](CMapLayer& layer, int pass, int n, const MapShape& shape) {
                    bool hit = false;
                    if (layer.kind == KindPoint)
                        hit = true;
                    else if (pass == KindOrientedPoint)
                        hit = distanceToFirstPoint(shape, x, y) < tolerance;
                    else if (pass == KindLine)
                        hit = shape.IsNear(x, y, tolerance, layer.kind);
                    else if (pass == KindArea)
                        hit = shape.Contains(x, y);
                    if (hit) {
                        any = true;
                        sink(layer, layer.objects[n - 1].objectId);
                    }
                    return false;
                });
    return any;
}

std::int32_t CDigitalMap::FindObjectInLayer(double x, double y, double, double tolerance, int wantedKind,
                                            std::string_view layerName) {
    if (!loaded_ || !classifier_)
        return 0;
    // Selected as SelectLayer would select it, without a second search by name.
    CMapLayer* layer = classifier_->FindLayer(layerName);
    if (!layer)
        return 0;
    return FindObjectInLayer(x, y, 0, tolerance, wantedKind, *layer);
}

// Searches the given layer even if it is hidden, and leaves it current whether or not something is
// found. The first hit in candidate order is returned, not the nearest.
std::int32_t CDigitalMap::FindObjectInLayer(double x, double y, double, double tolerance, int wantedKind,
                                            CMapLayer& found) {
    if (!loaded_ || !classifier_)
        return 0;
    CMapLayer* layer = &found;
    currentLayer_ = layer;
    const double growY = std::trunc(tolerance);
    // Kept between calls: a run of tests allocates nothing.
    thread_local std::vector<int> candidates;
    thread_local MapShape shape;
    candidatesNear(*layer, x - tolerance, y - growY, x + tolerance, y + growY, candidates);
    bool wholeTried = false;
    for (const int position : candidates) {
        if (!inGrownExtent(layer->objects[position].extent, x, y, tolerance, growY))
            continue;
        if (!readCandidateShape(*layer, position + 1, wholeTried, shape))
            continue;
        const std::int32_t id = layer->objects[position].objectId;
        switch (layer->kind) {
        // Both point kinds hit by their grown extent alone.
        case KindPoint:
        case KindOrientedPoint:
            return id;
        case KindLine:
            if (shape.IsNear(x, y, tolerance, KindLine))
                return id;
            break;
        case KindArea:
            // An area is hit only by its interior and only when areas are wanted; nearness to its
            // boundary does not count.
            if (wantedKind == KindArea && shape.Contains(x, y))
                return id;
            break;
        default:
            break;
        }
    }
    return 0;
}

// Snaps to vertices, not to places along a segment: between (100, 100) and (900, 100), the point
// (500, 110) is equally far from both ends and gets the one met first. With nothing in reach, the
// result is a default point.
MapPoint CDigitalMap::PointOnObjectAt(double x, double y, double) {
    if (!loaded_ || !classifier_)
        return {};
    // Limits how far away an object's extent may be, not the vertex. The nearest vertex of a long
    // line passing close by is accepted at a greater distance.
    constexpr double kReach = 1000;
    double best = 1e10; // metres
    MapPoint result{};
    scanVisible(x, y, kReach, kReach, true, nullptr, [&](CMapLayer&, int pass, int, const MapShape& shape) {
        // Break markers separate parts and are not places on the map, so they must not win.
        const auto consider = [&](const MapPoint& p) {
            if (dbaccess::isBreakMarker(p))
                return;
            const double d = dbaccess::distanceMetres(x, y, p.x, p.y);
            if (d < best) {
                best = d;
                result = p;
            }
        };
        if (pass == KindPoint || pass == KindOrientedPoint) {
            if (!shape.points.empty())
                consider(shape.points.front());
        } else {
            for (const MapPoint& p : shape.points)
                consider(p);
        }
        return false;
    });
    return result;
}

void CDigitalMap::RouteAlongMapLines(const MapPoint& from, const MapPoint& to, const MapShape& shape,
                                     std::vector<MapPoint>& pathOut) {
    if (!loaded_ || !classifier_)
        return;
    // The search region covers the given shape and both ends of the route; without a shape it
    // starts from the first end alone.
    MapBounds region = shape.points.empty() ? MapBounds{from.x, from.y, from.x, from.y} : shape.GetBounds();
    for (const MapPoint& p : {from, to}) {
        region.left = std::min(region.left, p.x);
        region.top = std::min(region.top, p.y);
        region.right = std::max(region.right, p.x);
        region.bottom = std::max(region.bottom, p.y);
    }
    constexpr double kMargin = 100;
    model::CPointGraph graph;
    std::vector<int> candidates;
    MapShape objectShape;
    for (int priority = kTopPriority; priority >= 0; --priority)
        for (const auto& owned : classifier_->layers()) {
            CMapLayer& layer = *owned;
            if (layer.priority != priority || !layer.visible ||
                (layer.kind != KindLine && layer.kind != KindArea))
                continue;
            candidatesNear(layer, region.left - kMargin, region.top - kMargin, region.right + kMargin,
                           region.bottom + kMargin, candidates);
            bool wholeTried = false;
            for (const int position : candidates) {
                const MapBounds& e = layer.objects[position].extent;
                // Keeps objects within 100 units of the region, even if they only touch that
                // margin.
                if (e.right + kMargin < region.left || e.left - kMargin > region.right ||
                    e.bottom + kMargin < region.top || e.top - kMargin > region.bottom)
                    continue;
                if (!readCandidateShape(layer, position + 1, wholeTried, objectShape))
                    continue;
                // A break marker ends a part: the next part starts unlinked.
                const model::GraphPoint* previous = nullptr;
                // Only neighbouring vertices of one part are linked: A, B, C, marker, D, E gives
                // A-B, B-C and D-E. Lines that cross without a common vertex are therefore not
                // joined.
                for (const MapPoint& p : objectShape.points) {
                    if (dbaccess::isBreakMarker(p)) {
                        previous = nullptr;
                        continue;
                    }
                    const model::GraphPoint* point = graph.GetOrAddPoint(p.x, p.y, p.z);
                    if (previous)
                        graph.Connect(previous, point, false);
                    previous = point;
                }
            }
        }
    model::GraphPoint* start = graph.FindPoint(from.x, from.y, from.z);
    model::GraphPoint* target = graph.FindPoint(to.x, to.y, to.z);
    // Both ends must be points of the graph. Otherwise there is no route and pathOut keeps what it
    // held.
    if (!start || !target)
        return;
    graph.ClearMarks();
    graph.HopPath(start, target);
    graph.TracePath(start, target, pathOut);
}

// Covers hidden layers too. True means that at least one object had been selected.
bool CDigitalMap::ClearSelection() {
    if (!classifier_)
        return false;
    bool any = false;
    for (const auto& layer : classifier_->layers())
        for (MapObject& object : layer->objects)
            if (object.selected) {
                object.selected = 0;
                any = true;
            }
    return any;
}

} // namespace pelta::gismap
