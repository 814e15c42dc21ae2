#pragma once
// The in-memory geometry of one drawn object: a point, a polyline or an area
// (possibly of several parts separated by break markers), with a label, an
// integer attribute and an optional fill colour. Points are scheme units of
// one centimetre.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/schemerotation.h"
#include "dbaccess/shapegeometry.h"

namespace pelta::dbaccess {

// Bounds in scheme units (doubles): smallest x and y, largest x and y.
struct MapBounds {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    bool operator==(const MapBounds&) const = default;
};

// A shape's label: most shapes have none, so an empty label is a null
// pointer and a text is kept apart. Reads as a const std::string.
class ShapeLabel {
public:
    ShapeLabel() = default;
    ShapeLabel(const ShapeLabel& other) { *this = other.str(); }
    ShapeLabel(ShapeLabel&&) noexcept = default;
    ShapeLabel& operator=(const ShapeLabel& other) { return this == &other ? *this : (*this = other.str()); }
    ShapeLabel& operator=(ShapeLabel&&) noexcept = default;
    ShapeLabel& operator=(std::string text) {
        if (text.empty())
            text_.reset();
        else if (text_)
            *text_ = std::move(text);
        else
            text_ = std::make_unique<std::string>(std::move(text));
        return *this;
    }

    const std::string& str() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return str(); }
    bool empty() const { return !text_; }
    std::size_t size() const { return str().size(); }
    void clear() { text_.reset(); }
    friend bool operator==(const ShapeLabel& a, std::string_view b) { return std::string_view(a.str()) == b; }
    friend std::ostream& operator<<(std::ostream& out, const ShapeLabel& label);

private:
    static const std::string& none();
    std::unique_ptr<std::string> text_;
};

class MapShape {
public:
    enum Kind : std::uint8_t { Point = 1, Line = 2, Area = 3 };

    std::vector<MapPoint> points;
    ShapeLabel label;
    std::int32_t attribute = 0;
    std::uint32_t colour = 0;    // RGB
    std::uint8_t kind = Line;    // 1 point, 2 line, 3 area; other codes are the callers' own
    std::uint8_t colourFlag = 0; // 1 when colour is set

    std::uint32_t GetPointCount() const { return static_cast<std::uint32_t>(points.size()); }
    void RemoveAll() { points.clear(); }
    void AddPoint(double x, double y, double third = 0.0) { points.push_back({x, y, third}); }
    void AddBreak() { points.push_back(breakMarker()); }

    // Copies of a point; all zeros when the shape has too few points.
    MapPoint GetFirstPoint() const { return GetPointAt(0); }
    MapPoint GetSecondPoint() const { return GetPointAt(1); }
    MapPoint GetLastPoint() const { return points.empty() ? MapPoint{} : points.back(); }
    MapPoint GetPointAt(std::size_t n) const { return n < points.size() ? points[n] : MapPoint{}; }
    // Nothing when n is out of range.
    void SetPointAt(std::size_t n, double x, double y, double third = 0.0);
    void RemovePointAt(std::size_t n);
    void Reverse();
    // These skip break markers.
    void Offset(double dx, double dy);
    void NegateY();
    void Rotate(const SchemeRotation& rotation);
    void Unrotate(const SchemeRotation& rotation);

    // Coordinate text: "%.0lf %.0lf " of every point turned back by `rotation`
    // (break markers are written as they are).
    std::string FormatPoints(const SchemeRotation& rotation) const;
    // "%.0lf %.0lf " of x and −y of every point before the first break marker.
    std::string FormatPointsRaw() const;
    // Replaces the points by the pairs of a coordinate text: a pair counts only
    // with its closing blank, a pair equal to the one before it is dropped,
    // every pair but a break marker is turned by `rotation`.
    void ParsePoints(std::string_view text, const SchemeRotation& rotation);

    // Bounds over all points but break markers; an empty shape gives the
    // inverted extreme rectangle (DBL_MAX, DBL_MAX, −DBL_MAX, −DBL_MAX).
    MapBounds GetBounds() const;
    // Length in metres of the segments of every part.
    double GetLength() const;
    // As GetLength; with `geographic` the points hold geographic units and each
    // segment is measured on the Gauss–Krüger plane.
    double GetLengthGeo(bool geographic) const;

    // Smallest distance from the point to the segments of each part; for an
    // area (kind 3) each part is closed back to its first point. 1e30 without segments.
    double DistanceTo(double px, double py, int kind) const;
    bool IsNear(double px, double py, double tolerance, int kind) const {
        return DistanceTo(px, py, kind) < tolerance;
    }
    // Even-odd rule; each part is a ring closed to its own first point, so
    // inner parts are holes.
    bool Contains(double px, double py) const;

    // Foot of the perpendicular from the point on the nearest segment (ties keep
    // the earlier one), with that segment's ends. Zeros when there is no segment.
    MapPoint FindNearestSegment(double px, double py, MapPoint& a, MapPoint& b) const;
    // Fraction of the length from the start to the foot on the nearest segment.
    double GetChainageAt(double px, double py) const;
    // The point at that fraction of the length; the last point for 1, (0, 0)
    // for a shape without segments or a fraction beyond 1.
    MapPoint GetPointAtChainage(double fraction) const;
    // The segment holding the middle of the length, its ends ordered by x.
    void GetMiddleSegment(MapPoint& a, MapPoint& b) const;
    // Label point: the first point for one or two points; otherwise the middle
    // of the widest inside span at mid-height.
    MapPoint GetLabelPoint() const;

private:
    // Calls f(a, b, segmentIndex) for every segment of distinct consecutive
    // points that does not touch a break marker.
    template <typename F> void ForEachSegment(F&& f) const;
};
// Every link of a loaded network holds one.
static_assert(sizeof(MapShape) <= 48, "a shape grew");

} // namespace pelta::dbaccess
