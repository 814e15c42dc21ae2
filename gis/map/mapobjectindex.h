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

// Positions (0-based, ascending) of the objects of `objects` that may meet the
// rectangle: through `index` when given and current, else every position.
void objectsNear(const std::vector<MapObject>& objects, const MapObjectIndex* index, double left, double top,
                 double right, double bottom, std::vector<int>& out);

} // namespace pelta::gismap
