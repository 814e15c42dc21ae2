/*
 * Edits, converts and measures the points of one drawn object. The points lie in one vector where
 * break markers separate the parts, and the measuring code walks it in two ways: ForEachSegment
 * yields open segments for lengths and positions along the line, while forEachPart yields index
 * ranges, from which a part can be closed to its own first point. GetChainageAt and
 * GetPointAtChainage work in fractions of GetLength, so they have to measure segments in the same
 * metres. Text written by FormatPoints is read back by ParsePoints.
 */
#include "dbaccess/mapshape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dbaccess {

namespace {

bool samePlace(const MapPoint& a, const MapPoint& b) {
    return a.x == b.x && a.y == b.y;
}

// Scans "%lg %lg" from `text` in the C locale; false unless both numbers are read.
bool scanPair(std::string_view text, double& x, double& y) {
    std::size_t used = 0;
    std::string_view rest = text::trimLeft(text);
    x = text::parseDouble(rest, &used);
    if (used == 0)
        return false;
    rest = text::trimLeft(rest.substr(used));
    y = text::parseDouble(rest, &used);
    return used > 0;
}

// Calls f(first, last) for each part: the index range [first, last) between markers.
template <typename F> void forEachPart(const std::vector<MapPoint>& points, F&& f) {
    std::size_t first = 0;
    for (std::size_t i = 0; i <= points.size(); ++i) {
        // The extra round at points.size() closes the last part. Points A, B, marker, C give the
        // calls (0, 2) and (3, 4); markers side by side give none, so f can rely on at least one
        // point.
        if (i == points.size() || isBreakMarker(points[i])) {
            if (i > first)
                f(first, i);
            first = i + 1;
        }
    }
}

} // namespace

const std::string& ShapeLabel::none() {
    static const std::string empty;
    return empty;
}

std::ostream& operator<<(std::ostream& out, const ShapeLabel& label) {
    return out << label.str();
}

template <typename F> void MapShape::ForEachSegment(F&& f) const {
    std::size_t index = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const MapPoint& a = points[i - 1];
        const MapPoint& b = points[i];
        // Points in the same place are passed over because callers divide by the segment's length;
        // the index counts only segments handed on.
        if (isBreakMarker(a) || isBreakMarker(b) || samePlace(a, b))
            continue;
        f(a, b, index++);
    }
}

void MapShape::SetPointAt(std::size_t n, double x, double y, double third) {
    if (n < points.size())
        points[n] = {x, y, third};
}

void MapShape::RemovePointAt(std::size_t n) {
    if (n < points.size())
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(n));
}

void MapShape::Reverse() {
    // Markers move with the points, so the order of the parts turns too: A, B, marker, C becomes
    // C, marker, B, A.
    std::reverse(points.begin(), points.end());
}

void MapShape::Offset(double dx, double dy) {
    // A marker is told by its coordinates, so shifting one could join the two parts it separates.
    for (MapPoint& p : points)
        if (!isBreakMarker(p)) {
            p.x += dx;
            p.y += dy;
        }
}

void MapShape::NegateY() {
    for (MapPoint& p : points)
        if (!isBreakMarker(p))
            p.y = -p.y;
}

void MapShape::Rotate(const SchemeRotation& rotation) {
    if (!rotation.isOn())
        return;
    for (MapPoint& p : points)
        if (!isBreakMarker(p))
            p = rotation.rotatePoint(p.x, p.y, p.z);
}

void MapShape::Unrotate(const SchemeRotation& rotation) {
    if (!rotation.isOn())
        return;
    for (MapPoint& p : points)
        if (!isBreakMarker(p))
            p = rotation.unrotatePoint(p.x, p.y, p.z);
}

std::string MapShape::FormatPoints(const SchemeRotation& rotation) const {
    std::string out;
    out.reserve(points.size() * 16);
    for (const MapPoint& p : points) {
        const MapPoint q = isBreakMarker(p) ? p : rotation.unrotatePoint(p.x, p.y, p.z);
        out += text::formatC("%.0lf %.0lf ", q.x, q.y);
    }
    return out;
}

std::string MapShape::FormatPointsRaw() const {
    std::string out;
    for (const MapPoint& p : points) {
        if (isBreakMarker(p))
            break;
        // Negating a y of 0 gives negative zero, which would print as "-0"; adding 0.0 makes it
        // plain zero.
        out += text::formatC("%.0lf %.0lf ", p.x, -p.y + 0.0);
    }
    return out;
}

void MapShape::ParsePoints(std::string_view text, const SchemeRotation& rotation) {
    points.clear();
    if (text.empty())
        return;
    constexpr std::size_t kPairLimit = 256;
    double previousX = 1e20;
    double previousY = 1e20;
    bool afterX = false; // a blank has ended the x of the pair being read
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i - start >= kPairLimit)
            return; // a pair this long is not coordinate text
        if (text[i] != ' ')
            continue;
        // The first blank ends x, the second ends the pair: in "100 200 300 400 " the pairs close
        // at positions 7 and 15.
        if (!afterX) {
            afterX = true;
            continue;
        }
        afterX = false;
        double x = 0.0;
        double y = 0.0;
        // The comparison uses the pair as written, before the turn. A marker also becomes the
        // previous pair, so the same point on both sides of a break is kept.
        if (scanPair(text.substr(start, i - start), x, y) && (x != previousX || y != previousY)) {
            if (x == kBreakMarker && y == kBreakMarker)
                points.push_back(breakMarker());
            else
                points.push_back(rotation.rotatePoint(x, y, 0.0));
            previousX = x;
            previousY = y;
        }
        start = i + 1;
    }
}

MapBounds MapShape::GetBounds() const {
    MapBounds b{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const MapPoint& p : points) {
        if (isBreakMarker(p))
            continue;
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

double MapShape::GetLength() const {
    double sum = 0.0;
    ForEachSegment(
        [&](const MapPoint& a, const MapPoint& b, std::size_t) { sum += std::hypot(a.x - b.x, a.y - b.y); });
    // Centimetres to metres: points 300 and 400 units apart in x and y measure 500, so 5 m.
    return sum * 0.01;
}

double MapShape::GetLengthGeo(bool geographic) const {
    double sum = 0.0;
    ForEachSegment(
        [&](const MapPoint& a, const MapPoint& b, std::size_t) { sum += pointDistance(a, b, geographic); });
    return sum;
}

double MapShape::DistanceTo(double px, double py, int kindCode) const {
    double best = 1e30;
    auto measure = [&](const MapPoint& a, const MapPoint& b) {
        best = std::min(best, pointSegmentDistance(px, py, a.x, a.y, b.x, b.y));
    };
    forEachPart(points, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first + 1; i < last; ++i)
            measure(points[i - 1], points[i]);
        // The kind comes from the argument, not from the shape's own field. With two points the
        // closing side would be the segment already measured.
        if (kindCode == Area && last - first > 2)
            measure(points[last - 1], points[first]);
    });
    return best;
}

bool MapShape::Contains(double px, double py) const {
    bool inside = false;
    forEachPart(points, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first, j = last - 1; i < last; j = i++) {
            const MapPoint& a = points[i];
            const MapPoint& b = points[j];
            // Only a side with one end above py and the other not counts, so a level side never
            // reaches the division. `inside` carries on over the parts: a point within an outer
            // ring and its hole flips twice and ends outside.
            if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
    });
    return inside;
}

MapPoint MapShape::FindNearestSegment(double px, double py, MapPoint& a, MapPoint& b) const {
    double best = 1e20;
    bool found = false;
    ForEachSegment([&](const MapPoint& s, const MapPoint& e, std::size_t) {
        const double d = std::fabs(pointSegmentDistance2(px, py, s, e));
        if (d < best) {
            best = d;
            a = s;
            b = e;
            found = true;
        }
    });
    return found ? projectPointOnLine(px, py, a, b) : MapPoint{};
}

double MapShape::GetChainageAt(double px, double py) const {
    const double total = GetLength();
    if (total <= 0.0)
        return 0.0;
    double best = 1e20;
    double along = 0.0;
    double walked = 0.0;
    ForEachSegment([&](const MapPoint& s, const MapPoint& e, std::size_t) {
        const double length = distanceMetres(s.x, s.y, e.x, e.y);
        const double d = std::fabs(pointSegmentDistance2(px, py, s, e));
        if (d < best) {
            best = d;
            const MapPoint foot = projectPointOnLine(px, py, s, e);
            // The foot may lie on the line beyond an end: keep it on the segment.
            const double dx = e.x - s.x;
            const double dy = e.y - s.y;
            // Gives the foot as a fraction of the segment: from (0, 0) to (100, 0), a foot at x =
            // 130 gives 1.3, held to 1.
            const double t =
                std::clamp(((foot.x - s.x) * dx + (foot.y - s.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            along = walked + t * length;
        }
        walked += length;
    });
    return along / total;
}

MapPoint MapShape::GetPointAtChainage(double fraction) const {
    const double target = GetLength() * fraction;
    double walked = 0.0;
    bool done = false;
    bool any = false;
    MapPoint result{};
    ForEachSegment([&](const MapPoint& s, const MapPoint& e, std::size_t) {
        if (done)
            return;
        any = true;
        const double length = distanceMetres(s.x, s.y, e.x, e.y);
        // Segments of 4 m and 6 m with fraction 0.7 make the target 7: the first ends at 4, the
        // second at 10, so t is (7 − 4) / 6 = 0.5. The strict test leaves a target at the line's
        // end to the code after the walk.
        if (walked + length > target) {
            const double t = (target - walked) / length;
            result = {s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t, 0.0};
            done = true;
        }
        walked += length;
    });
    if (!done && any && fraction <= 1.0) {
        // The end of the line itself (rounding may leave the sum just short).
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            if (!isBreakMarker(*it))
                return {it->x, it->y, 0.0};
    }
    return result;
}

void MapShape::GetMiddleSegment(MapPoint& a, MapPoint& b) const {
    const double half = GetLength() / 2.0;
    double walked = 0.0;
    bool done = false;
    ForEachSegment([&](const MapPoint& s, const MapPoint& e, std::size_t) {
        if (done)
            return;
        walked += distanceMetres(s.x, s.y, e.x, e.y);
        // With two equal segments the first one already reaches the half and is taken.
        if (walked >= half) {
            a = s;
            b = e;
            done = true;
        }
    });
    // Ordering by x applies only to a found segment; otherwise the caller's values stay as they
    // are.
    if (done && a.x > b.x)
        std::swap(a, b);
}

MapPoint MapShape::GetLabelPoint() const {
    std::size_t real = 0;
    for (const MapPoint& p : points)
        real += isBreakMarker(p) ? 0 : 1;
    if (real == 0)
        return {};
    if (real <= 2)
        return GetFirstPoint();
    const MapBounds bounds = GetBounds();
    const double h = (bounds.top + bounds.bottom) / 2.0;
    std::vector<double> crossings;
    forEachPart(points, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first, j = last - 1; i < last; j = i++) {
            // A part of one point has no side to cross.
            if (i == j)
                continue;
            double x = 0.0;
            if (intersectHorizontal(points[j].x, points[j].y, points[i].x, points[i].y, h, x))
                crossings.push_back(x);
        }
    });
    if (crossings.empty())
        return {std::trunc((bounds.left + bounds.right) / 2.0), h, 0.0};
    if (crossings.size() < 2)
        return {crossings.back(), h, 0.0};
    // Once sorted, the crossings pair up into inside spans, and holes fall between the pairs.
    // Crossings 0, 100, 150 and 400 give spans of 100 and 250, so the label goes to x = 275.
    std::qsort(crossings.data(), crossings.size(), sizeof(double), compareDoubles);
    double widest = -1.0;
    double x = 0.0;
    // An unpaired last crossing is left out; the strict test below keeps the first of equal spans.
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const double span = crossings[i + 1] - crossings[i];
        if (span > widest) {
            widest = span;
            x = std::trunc((crossings[i] + crossings[i + 1]) / 2.0);
        }
    }
    return {x, h, 0.0};
}

} // namespace pelta::dbaccess
