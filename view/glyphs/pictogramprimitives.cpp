/*
 * Turns editor shapes into a flat glyph program and back, and finds the shape under a pixel.
 * pictogramValues writes a colour operation, a drawing code and glyph-unit operands for a shape;
 * parsePictogram walks a program's operations, carries the current colours along and rebuilds
 * shapes in editor pixels. Writing truncates to whole glyph units, so a point between grid nodes
 * loses its remainder. Nothing is kept between calls, and list order is drawing order, which the
 * hit test reads from the back.
 */
#include "view/glyphs/pictogramprimitives.h"

#include <algorithm>
#include <cmath>

#include "gis/core/segmentgeometry.h"

namespace pelta::view {

namespace {

// Reach of the hit test in editor pixels, half a grid step.
constexpr double kTolerance = 6;
// Glyph units beyond which a loaded coordinate is held (far outside the canvas).
constexpr int kUnitLimit = 100000;

double distance(Pixel a, Pixel b) {
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

bool insidePolygon(const std::vector<Pixel>& points, Pixel at) {
    bool inside = false;
    // j starts at the last point, so the closing edge is tested without the first point being
    // repeated.
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const Pixel& a = points[i];
        const Pixel& b = points[j];
        // Even-odd rule: an edge crossing the row of `at` to its right flips the result. The first
        // condition skips horizontal edges, so the divisor is not zero, and counts a vertex shared
        // by two edges once.
        if ((a.y > at.y) != (b.y > at.y) && at.x < double(b.x - a.x) * (at.y - a.y) / double(b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// At the limit the later multiplication by 12 gives 1200000, well within int.
int held(std::int32_t value) {
    return std::clamp<std::int32_t>(value, -kUnitLimit, kUnitLimit);
}

} // namespace

// Truncation toward zero makes the zero cell nearly twice as wide as the others: pixels 241 to 263
// give 0, 264 gives 1 and 240 gives -1.
int pictogramUnitX(int px) {
    return static_cast<int>(std::trunc((px - kPictogramOriginX) / double(kPictogramStep)));
}

int pictogramUnitY(int py) {
    return static_cast<int>(std::trunc((kPictogramOriginY - py) / double(kPictogramStep)));
}

Pixel pictogramPixel(int x, int y) {
    return {kPictogramOriginX + kPictogramStep * x, kPictogramOriginY - kPictogramStep * y};
}

// The ring point may lie in any direction: centre (252, 288) and ring point (282, 328) are 50
// pixels apart, and 50 / 12 truncates to 4. Without a ring point the radius is 0.
int pictogramRadius(const PictogramPrimitive& circle) {
    if (circle.points.size() < 2)
        return 0;
    return static_cast<int>(std::trunc(distance(circle.points[0], circle.points[1]) / kPictogramStep));
}

// Centre (100, 100) and start (130, 140) give r = 50 and the corners (50, 50) and (150, 150). The
// end is stored as clicked and need not lie on the circle.
std::array<Pixel, 4> arcFromClicks(Pixel centre, Pixel start, Pixel end) {
    const int r = static_cast<int>(std::trunc(distance(centre, start)));
    return {Pixel{centre.x - r, centre.y - r}, Pixel{centre.x + r, centre.y + r}, start, end};
}

std::vector<std::int32_t> pictogramValues(const std::vector<PictogramPrimitive>& primitives) {
    std::vector<std::int32_t> values;
    auto point = [&](Pixel p) {
        values.push_back(kStartX + pictogramUnitX(p.x));
        values.push_back(kStartY + pictogramUnitY(p.y));
    };
    for (const PictogramPrimitive& primitive : primitives) {
        // Written before the kind is checked, so a case that yields no shape must take exactly
        // these three values off again.
        values.insert(values.end(), {kGlyphColour, primitive.pen, primitive.brush});
        switch (primitive.kind) {
        case kPictogramPolyline:
        case kPictogramPolygon:
            values.push_back(primitive.kind == kPictogramPolygon ? kGlyphPolygon : kGlyphPolyline);
            for (const Pixel& p : primitive.points)
                point(p);
            values.push_back(kGlyphListEnd);
            break;
        case kPictogramCircle:
        case kPictogramDisc:
            values.push_back(primitive.kind == kPictogramDisc ? kGlyphDisc : kGlyphRing);
            point(primitive.points.empty() ? Pixel{kPictogramOriginX, kPictogramOriginY}
                                           : primitive.points[0]);
            values.push_back(pictogramRadius(primitive));
            break;
        case kPictogramArc: {
            if (primitive.points.size() < 4) {
                values.resize(values.size() - 3);
                break;
            }
            values.push_back(kGlyphArc);
            const Pixel a = primitive.points[0], b = primitive.points[1];
            // The program stores centre and radius instead of corners: (228, 264) and (276, 312)
            // give the centre (252, 288), unit (0, 0), and the radius 48 / 2 / 12 = 2.
            point({(a.x + b.x) / 2, (a.y + b.y) / 2});
            values.push_back(static_cast<int>(std::trunc(std::abs(b.x - a.x) / 2.0 / kPictogramStep)));
            point(primitive.points[2]);
            point(primitive.points[3]);
            break;
        }
        default:
            values.resize(values.size() - 3);
            break;
        }
    }
    values.push_back(kGlyphEnd);
    return values;
}

std::vector<PictogramPrimitive> parsePictogram(const GlyphProgram& program) {
    std::vector<PictogramPrimitive> primitives;
    // Colours in force until the first colour operation; each such operation changes them for the
    // shapes after it.
    std::int32_t pen = 'c', brush = 'c';
    auto pixel = [](std::int32_t x, std::int32_t y) {
        // With both ends at 0, divisor 1 and direction (1, 0), the result is a plain offset in
        // glyph units. Its y is negated below because pictogramPixel flips y itself.
        const GlyphPoint offset = resolveGlyphPoint(x, y, 0, 0, 0, 0, 1, 1, 0);
        return pictogramPixel(held(static_cast<std::int32_t>(offset.x)),
                              held(static_cast<std::int32_t>(-offset.y)));
    };
    for (const GlyphOperation& operation : program.operations()) {
        const auto v = program.operands(operation);
        PictogramPrimitive primitive{0, pen, brush, {}};
        switch (operation.code) {
        case kGlyphColour:
            pen = v[0];
            brush = v[1];
            continue;
        case kGlyphPolyline:
        case kGlyphPolygon:
            primitive.kind = operation.code == kGlyphPolygon ? kPictogramPolygon : kPictogramPolyline;
            for (std::size_t i = 0; i + 1 < v.size(); i += 2)
                primitive.points.push_back(pixel(v[i], v[i + 1]));
            break;
        case kGlyphRing:
        case kGlyphDisc: {
            primitive.kind = operation.code == kGlyphDisc ? kPictogramDisc : kPictogramCircle;
            const Pixel centre = pixel(v[0], v[1]);
            // The ring point goes straight to the right of the centre, so pictogramRadius reads
            // the same value back: 3 units become 36 pixels, and 36 / 12 = 3.
            primitive.points = {centre, {centre.x + kPictogramStep * held(v[2]), centre.y}};
            break;
        }
        case kGlyphArc: {
            primitive.kind = kPictogramArc;
            const Pixel centre = pixel(v[0], v[1]);
            const int r = kPictogramStep * held(v[2]);
            primitive.points = {{centre.x - r, centre.y - r},
                                {centre.x + r, centre.y + r},
                                pixel(v[3], v[4]),
                                pixel(v[5], v[6])};
            break;
        }
        default:
            // Skips the push_back below, so other operations leave no empty shape in the list.
            continue;
        }
        primitives.push_back(std::move(primitive));
    }
    return primitives;
}

int pictogramPrimitiveAt(const std::vector<PictogramPrimitive>& primitives, Pixel at) {
    for (int i = static_cast<int>(primitives.size()) - 1; i >= 0; --i) {
        const PictogramPrimitive& p = primitives[static_cast<std::size_t>(i)];
        if (p.points.empty())
            continue;
        switch (p.kind) {
        case kPictogramCircle:
            // Hit on the line itself, from either side: a radius of 24 accepts distances from 18
            // to 30. A disc is hit over its whole interior, with no margin.
            if (p.points.size() >= 2 &&
                std::abs(distance(at, p.points[0]) - distance(p.points[0], p.points[1])) <= kTolerance)
                return i;
            break;
        case kPictogramArc:
            if (p.points.size() >= 2) {
                // Centre and radius come from the corners, as in pictogramValues; the start and
                // end points do not enter this test.
                const Pixel centre{(p.points[0].x + p.points[1].x) / 2, (p.points[0].y + p.points[1].y) / 2};
                const double radius = std::abs(p.points[1].x - p.points[0].x) / 2.0;
                if (std::abs(distance(at, centre) - radius) <= kTolerance)
                    return i;
            }
            break;
        case kPictogramDisc:
            if (p.points.size() >= 2 && distance(at, p.points[0]) <= distance(p.points[0], p.points[1]))
                return i;
            break;
        case kPictogramPolygon:
            if (p.points.size() >= 3 && insidePolygon(p.points, at))
                return i;
            break;
        default:
            // The segments are tested without a closing edge, and a line of one point has no
            // segment to hit.
            for (std::size_t k = 0; k + 1 < p.points.size(); ++k)
                if (gis::isPointNearSegment(p.points[k].x, p.points[k].y, p.points[k + 1].x,
                                            p.points[k + 1].y, at.x, at.y, kTolerance))
                    return i;
            break;
        }
    }
    return -1;
}

} // namespace pelta::view
