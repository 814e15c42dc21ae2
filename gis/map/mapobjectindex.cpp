/*
 * Finds which objects of a layer may meet a rectangle, by an R-tree of slightly widened boxes or
 * by a uniform grid filled with a counting sort. Both know an object only by its position in the
 * list, so update() and append() have to follow the list in step. Objects that cannot be placed go
 * to a side list that joins the candidates, which costs time but loses no hit. A moved object is
 * left where it sits as long as queries would still find it there. objectsNear() falls back to
 * every position when the index does not fit the list.
 */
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
    // One unit plus a billionth of the coordinate: 5,000,000 is padded by 1.005. The relative part
    // keeps the margin meaningful for very large coordinates.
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

// Keeps the Boost types out of the header, which only declares this struct.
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
            // An empty box holds the place, so that boxes_[i] remains object i and size() counts
            // each object.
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

// Defined here because unique_ptr needs the complete Tree to destroy it.
MapObjectIndex::~MapObjectIndex() = default;

// The edges are taken as given, so left <= right and top <= bottom are expected. A position is
// either in the tree or in unboxed_, not in both, so the merged list needs sorting but no removal
// of duplicates.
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
        // An indexed box larger than the extent only yields a spare candidate, so small moves cost
        // nothing. An extent of 10..20 is indexed as about 9..21: 9.5..20.5 stays, while 8..20 is
        // indexed again as about 7..21.
        if (finite(extent) && inside(extent, boxes_[position]))
            return;
        // The tree removes by equal value, so boxes_ has to hold exactly the box that was
        // inserted.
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

namespace {

// Orders the edges without padding; the grid takes up its slack in the range of cells that query()
// visits.
dbaccess::MapBounds normalised(const dbaccess::MapBounds& b) {
    return {std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
            std::max(b.top, b.bottom)};
}

} // namespace

// Works in passes: the common bounds, a first cell size, the growth of the cells, then the sorting
// of objects into them. An object left at -1 in cellOf_ is in always_.
MapObjectGrid::MapObjectGrid(const std::vector<MapObject>& objects) : cellOf_(objects.size(), -1) {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::size_t finiteCount = 0;
    for (const MapObject& object : objects) {
        if (!finite(object.extent))
            continue;
        const dbaccess::MapBounds b = normalised(object.extent);
        // The first finite extent sets the bounds, so that the zeros above do not pull a distant
        // layer's grid to the origin.
        if (finiteCount++ == 0) {
            minX = b.left, minY = b.top, maxX = b.right, maxY = b.bottom;
            continue;
        }
        minX = std::min(minX, b.left), minY = std::min(minY, b.top);
        maxX = std::max(maxX, b.right), maxY = std::max(maxY, b.bottom);
    }
    originX_ = minX;
    originY_ = minY;
    // At least 1, so that an empty layer or a single point does not lead to a division by zero.
    const double width = std::max(maxX - minX, 1.0), height = std::max(maxY - minY, 1.0);
    if (!std::isfinite(width * height)) {
        // Spans beyond doubles: one cell, and every query a scan.
        start_.assign(2, 0);
        for (std::size_t i = 0; i < objects.size(); ++i)
            always_.push_back(static_cast<int>(i));
        return;
    }
    // About two objects a cell to begin with.
    const double cells = std::max(1.0, static_cast<double>(finiteCount) / 2);
    // Aims at square cells. 800 objects over 1000 × 500 ask for 400 cells with a side of about
    // 35.4, which gives 28 columns and 14 rows.
    const double side = std::sqrt(width * height / cells);
    // The upper limit holds back long thin layers: 800 objects over 1,000,000 × 1 would ask for
    // 20,000 columns of side 50 and get 400.
    const auto divide = [](double span, double cell, double most) {
        return static_cast<int>(std::clamp(std::floor(span / cell), 1.0, most));
    };
    columns_ = divide(width, side, cells);
    rows_ = divide(height, side, std::max(1.0, std::floor(cells / columns_)));
    cellWidth_ = width / columns_;
    cellHeight_ = height / rows_;
    // Cells grow by powers of two until all but 1/64 of the objects fit in one.
    constexpr int kClasses = 48;
    // Counts objects by the doublings a cell needs to hold them: with cells 35.7 wide and high, an
    // object 100 wide and 20 high falls into class 2. The last class also takes those that do not
    // fit after 48 doublings.
    std::vector<std::size_t> classes(kClasses + 1, 0);
    for (const MapObject& object : objects) {
        if (!finite(object.extent))
            continue;
        const dbaccess::MapBounds b = normalised(object.extent);
        int k = 0;
        for (double w = cellWidth_, h = cellHeight_;
             k < kClasses && (b.right - b.left > w || b.bottom - b.top > h); w *= 2, h *= 2)
            ++k;
        ++classes[k];
    }
    int grow = 0;
    // Of 800 objects 788 must fit. Below 64 the division gives 0, so all of them must, unless the
    // classes run out first.
    for (std::size_t fitted = classes[0]; grow < kClasses && fitted < finiteCount - finiteCount / 64;)
        fitted += classes[++grow];
    if (grow > 0) {
        const double factor = std::ldexp(1.0, grow);
        // Rounding the count down makes the cells no smaller than asked, apart from a single cell,
        // which spans the whole layer anyway.
        columns_ = divide(width, cellWidth_ * factor, columns_);
        rows_ = divide(height, cellHeight_ * factor, rows_);
        cellWidth_ = width / columns_;
        cellHeight_ = height / rows_;
    }
    // Counting sort of the fitting objects into their cells, in object order.
    start_.assign(static_cast<std::size_t>(columns_) * rows_ + 1, 0);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const dbaccess::MapBounds& e = objects[i].extent;
        if (!finite(e)) {
            always_.push_back(static_cast<int>(i));
            continue;
        }
        const dbaccess::MapBounds b = normalised(e);
        if (b.right - b.left > cellWidth_ || b.bottom - b.top > cellHeight_) {
            always_.push_back(static_cast<int>(i));
            continue;
        }
        // Clamped because an edge lying on the far border of the grid computes to one cell past
        // the last.
        const int cell =
            std::clamp(row(b.top), 0, rows_ - 1) * columns_ + std::clamp(column(b.left), 0, columns_ - 1);
        cellOf_[i] = cell;
        // Counted one place ahead, so that the running sum leaves each cell's first index in its
        // own place: counts 2, 0, 3 become 0, 2, 2, 5, and cell 2 owns items_[2] to items_[4].
        ++start_[static_cast<std::size_t>(cell) + 1];
    }
    for (std::size_t c = 1; c < start_.size(); ++c)
        start_[c] += start_[c - 1];
    items_.resize(static_cast<std::size_t>(start_.back()));
    // A copy to advance while filling, as start_ must keep the beginnings for query().
    std::vector<int> next(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (cellOf_[i] >= 0)
            items_[static_cast<std::size_t>(next[static_cast<std::size_t>(cellOf_[i])]++)] =
                static_cast<int>(i);
}

// Cell numbers kept within a few cells of the grid, so that far values neither
// overflow nor pass the checks of update().
int MapObjectGrid::column(double x) const {
    return static_cast<int>(std::clamp(std::floor((x - originX_) / cellWidth_), -3.0, columns_ + 3.0));
}

int MapObjectGrid::row(double y) const {
    return static_cast<int>(std::clamp(std::floor((y - originY_) / cellHeight_), -3.0, rows_ + 3.0));
}

bool MapObjectGrid::query(double left, double top, double right, double bottom, std::vector<int>& out) const {
    out.clear();
    // NaN cannot be turned into a cell number, so the caller is told to scan.
    if (std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom))
        return false;
    // An object sits in the cell of its top-left corner and reaches less than
    // two cells further (rounding included): look two cells back, one ahead.
    const int c0 = std::max(0, column(std::min(left, right)) - 2);
    const int c1 = std::min(columns_ - 1, column(std::max(left, right)) + 1);
    const int r0 = std::max(0, row(std::min(top, bottom)) - 2);
    const int r1 = std::min(rows_ - 1, row(std::max(top, bottom)) + 1);
    const double covered = c1 < c0 || r1 < r0 ? 0.0 : double(c1 - c0 + 1) * double(r1 - r0 + 1);
    // More than a quarter of the cells counts as too much: with 28 × 14 cells the limit is 98.
    if (covered * 4 > double(columns_) * rows_)
        return false;
    // Cells are numbered row by row, so the covered part of a row is one unbroken run of items_. A
    // rectangle beside the grid can give c0 > c1, which must not reach the insertion.
    for (int r = r0; r <= r1 && c0 <= c1; ++r) {
        const std::size_t first = static_cast<std::size_t>(r) * columns_ + c0;
        out.insert(out.end(), items_.begin() + start_[first], items_.begin() + start_[first + (c1 - c0) + 1]);
    }
    out.insert(out.end(), always_.begin(), always_.end());
    // Objects crowded into the cells covered: the scan costs less than the sort.
    if (out.size() * 4 > cellOf_.size()) {
        out.clear();
        return false;
    }
    std::sort(out.begin(), out.end());
    // update() moves an object to always_ without taking it out of items_, so a moved object can
    // turn up twice.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

void MapObjectGrid::update(int position, const dbaccess::MapBounds& extent) {
    if (position < 0 || static_cast<std::size_t>(position) >= cellOf_.size() || cellOf_[position] < 0)
        return;
    const int cell = cellOf_[position], c = cell % columns_, r = cell / columns_;
    if (finite(extent)) {
        // Still found by every query that meets it from where it sits.
        const dbaccess::MapBounds b = normalised(extent);
        // Mirrors the reach of query(), which looks two cells back and one ahead. An object filed
        // in column 5 may therefore cover columns 4 to 7: a query ending in 4 looks on to 5, and
        // one starting in 7 looks back to 5.
        if (column(b.left) >= c - 1 && column(b.right) <= c + 2 && row(b.top) >= r - 1 &&
            row(b.bottom) <= r + 2)
            return;
    }
    cellOf_[position] = -1;
    // Inserted in place to keep always_ ascending; an extent that is no longer finite ends up here
    // too.
    always_.insert(std::lower_bound(always_.begin(), always_.end(), position), position);
}

// The extent is not needed, as an appended object is always a candidate. Many of them lengthen the
// answers until query() prefers a scan.
void MapObjectGrid::append(const dbaccess::MapBounds&) {
    always_.push_back(static_cast<int>(cellOf_.size()));
    cellOf_.push_back(-1);
}

void objectsNear(const std::vector<MapObject>& objects, const MapObjectIndex* index, double left, double top,
                 double right, double bottom, std::vector<int>& out) {
    // A different size means the index was built for another state of the list, so its positions
    // cannot be relied on.
    if (index && index->size() == objects.size()) {
        index->query(left, top, right, bottom, out);
        return;
    }
    out.resize(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
        out[i] = static_cast<int>(i);
}

} // namespace pelta::gismap
