#include "gis/map/mapobjectindex.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>

#include "gis/map/mapclassifier.h"

namespace pelta::gismap {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Entry = std::pair<Box, int>;
using Parameters = bgi::rstar<16>;

bool finite(const dbaccess::MapBounds& b) {
    return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
}

// The indexed box of an extent: a little wider, so that an extent read again
// from the exact shape (the table keeps it cut to whole units) stays inside.
dbaccess::MapBounds widened(const dbaccess::MapBounds& b) {
    const auto pad = [](double v) { return 1.0 + std::fabs(v) * 1e-9; };
    return {std::min(b.left, b.right) - pad(b.left), std::min(b.top, b.bottom) - pad(b.top),
            std::max(b.left, b.right) + pad(b.right), std::max(b.top, b.bottom) + pad(b.bottom)};
}

Box boxOf(const dbaccess::MapBounds& b) {
    return Box(Point(b.left, b.top), Point(b.right, b.bottom));
}

bool inside(const dbaccess::MapBounds& inner, const dbaccess::MapBounds& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

} // namespace

struct MapObjectIndex::Tree {
    bgi::rtree<Entry, Parameters> tree;
};

MapObjectIndex::MapObjectIndex(const std::vector<MapObject>& objects) : tree_(std::make_unique<Tree>()) {
    std::vector<Entry> entries;
    entries.reserve(objects.size());
    boxes_.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const dbaccess::MapBounds& e = objects[i].extent;
        if (!finite(e)) {
            boxes_.push_back({});
            unboxed_.push_back(static_cast<int>(i));
            continue;
        }
        boxes_.push_back(widened(e));
        entries.emplace_back(boxOf(boxes_.back()), static_cast<int>(i));
    }
    // The packing constructor bulk-loads, much faster than one insert at a time.
    tree_->tree = bgi::rtree<Entry, Parameters>(entries.begin(), entries.end());
}

MapObjectIndex::~MapObjectIndex() = default;

void MapObjectIndex::query(double left, double top, double right, double bottom,
                           std::vector<int>& out) const {
    out.clear();
    tree_->tree.query(
        bgi::intersects(Box(Point(left, top), Point(right, bottom))),
        boost::make_function_output_iterator([&](const Entry& entry) { out.push_back(entry.second); }));
    out.insert(out.end(), unboxed_.begin(), unboxed_.end());
    std::sort(out.begin(), out.end());
}

void MapObjectIndex::update(int position, const dbaccess::MapBounds& extent) {
    if (position < 0 || static_cast<std::size_t>(position) >= boxes_.size())
        return;
    const auto unboxed = std::find(unboxed_.begin(), unboxed_.end(), position);
    if (unboxed != unboxed_.end()) {
        if (!finite(extent))
            return;
        unboxed_.erase(unboxed);
    } else {
        if (finite(extent) && inside(extent, boxes_[position]))
            return;
        tree_->tree.remove(Entry(boxOf(boxes_[position]), position));
    }
    if (!finite(extent)) {
        unboxed_.push_back(position);
        return;
    }
    boxes_[position] = widened(extent);
    tree_->tree.insert(Entry(boxOf(boxes_[position]), position));
}

void MapObjectIndex::append(const dbaccess::MapBounds& extent) {
    const int position = static_cast<int>(boxes_.size());
    if (!finite(extent)) {
        boxes_.push_back({});
        unboxed_.push_back(position);
        return;
    }
    boxes_.push_back(widened(extent));
    tree_->tree.insert(Entry(boxOf(boxes_.back()), position));
}

void objectsNear(const std::vector<MapObject>& objects, const MapObjectIndex* index, double left, double top,
                 double right, double bottom, std::vector<int>& out) {
    if (index && index->size() == objects.size()) {
        index->query(left, top, right, bottom, out);
        return;
    }
    out.resize(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
        out[i] = static_cast<int>(i);
}

} // namespace pelta::gismap
