#pragma once
// An R-tree over the extents of one layer's objects, so that a hit test on a
// mouse move looks at the few objects near the point instead of every object
// of a large layer. The index only narrows the candidates: the caller still
// tests each one's present extent and shape.
//
// The map keeps it in step with the layer: an extent that grows past its
// indexed box is indexed again, an appended object is added, and any other
// change of the object list drops the index, which is built again on demand.

#include <cstddef>
#include <memory>
#include <vector>

#include "dbaccess/mapshape.h"

namespace pelta::gismap {

struct MapObject;

class MapObjectIndex {
public:
    // Layers with fewer objects are scanned; an index would not pay off.
    static constexpr std::size_t kSmallLayer = 64;

    explicit MapObjectIndex(const std::vector<MapObject>& objects);
    ~MapObjectIndex();
    MapObjectIndex(const MapObjectIndex&) = delete;
    MapObjectIndex& operator=(const MapObjectIndex&) = delete;

    // How many objects the index covers (0-based positions 0..size-1).
    std::size_t size() const { return boxes_.size(); }
    // Positions (0-based, ascending) of the objects whose indexed box meets the
    // rectangle [left, right] × [top, bottom], boundaries included.
    void query(double left, double top, double right, double bottom, std::vector<int>& out) const;
    // Object `position` has the extent `extent` now.
    void update(int position, const dbaccess::MapBounds& extent);
    // Object `position` (== size()) was appended with `extent`.
    void append(const dbaccess::MapBounds& extent);

private:
    struct Tree;
    std::unique_ptr<Tree> tree_;
    std::vector<dbaccess::MapBounds> boxes_; // as indexed; NaN-free
    std::vector<int> unboxed_;               // objects whose extent is not finite: always candidates
};

// A uniform grid over the extents of one layer's objects, for the drawing of
// a zoomed-in view: built in a few linear passes (cheaper than the R-tree) and
// answering a rectangle with the objects of the cells it covers. Each object
// sits in the cell of its top-left corner; cells are at least as large as
// nearly every object, and the few larger objects are always candidates. Like
// the R-tree it only narrows the candidates.
class MapObjectGrid {
public:
    explicit MapObjectGrid(const std::vector<MapObject>& objects);

    std::size_t size() const { return cellOf_.size(); }
    // Positions (0-based, ascending) of the objects that may meet the
    // rectangle; false (and `out` empty) when the rectangle covers so much of
    // the grid, or so many objects, that a scan of every object is cheaper.
    bool query(double left, double top, double right, double bottom, std::vector<int>& out) const;
    void update(int position, const dbaccess::MapBounds& extent);
    void append(const dbaccess::MapBounds& extent);

private:
    int column(double x) const;
    int row(double y) const;
    double originX_ = 0, originY_ = 0, cellWidth_ = 1, cellHeight_ = 1;
    int columns_ = 1, rows_ = 1;
    std::vector<int> start_;  // per cell, into items_; one more at the end
    std::vector<int> items_;  // object positions, ascending within a cell
    std::vector<int> cellOf_; // per object its cell, -1 when always a candidate
    std::vector<int> always_; // larger objects, moved ones and appended ones; ascending
};

// Positions (0-based, ascending) of the objects of `objects` that may meet the
// rectangle: through `index` when given and current, else every position.
void objectsNear(const std::vector<MapObject>& objects, const MapObjectIndex* index, double left, double top,
                 double right, double bottom, std::vector<int>& out);

} // namespace pelta::gismap
