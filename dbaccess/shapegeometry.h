#pragma once
// Plane measures and queries on scheme points (centimetre units) that MapShape
// and the network model share.

#include "dbaccess/schemerotation.h"

namespace pelta::dbaccess {

// x of a break marker: a point at (kBreakMarker, kBreakMarker) separates two parts.
inline constexpr double kBreakMarker = 2147483647.0;
inline bool isBreakMarker(const MapPoint& p) {
    return p.x == kBreakMarker;
}
inline MapPoint breakMarker() {
    return {kBreakMarker, kBreakMarker, 0.0};
}

// Distance in metres between two scheme points: hypot × 0.01.
double distanceMetres(double x1, double y1, double x2, double y2);

// A point of geographic units (longitude × 1e7 as x, the negated Mercator
// ordinate in degrees × 1e7 as y) taken to the Gauss–Krüger plane of the zone
// of its longitude, in centimetres: (northing × 100, easting × 100, 0).
MapPoint geoToGaussKruger(double x, double y);

// Distance in metres; with `geographic` both points hold geographic units and
// are taken to the Gauss–Krüger plane first.
double pointDistance(const MapPoint& a, const MapPoint& b, bool geographic);

// Distance from P to the segment AB: the perpendicular distance to the line
// when both base angles of the triangle are acute, else the nearer end.
double pointSegmentDistance(double px, double py, double ax, double ay, double bx, double by);

// True when the segment crosses the horizontal line at height h (h is lowered
// by 1 when it equals an end's y); `x` receives the crossing.
bool intersectHorizontal(double x1, double y1, double x2, double y2, double h, double& x);

// Ascending order of doubles, for qsort.
int compareDoubles(const void* a, const void* b);

// Foot of the perpendicular from P on the infinite line AB (A when A = B).
MapPoint projectPointOnLine(double px, double py, const MapPoint& a, const MapPoint& b);

// |P − A| before A, |P − B| beyond B, otherwise the signed perpendicular
// distance (positive on the left of A→B).
double pointSegmentDistance2(double px, double py, const MapPoint& a, const MapPoint& b);

// Whether (px, py) lies beside the segment a–b along its main axis: for a
// segment taller than wide, py within the segment's y range and px closer
// than `tolerance` to the segment's x at py; else the same with x and y
// swapped. Range bounds count, the tolerance itself does not; a zero-length
// segment is never near.
bool isNearSegmentOnAxis(double px, double py, double ax, double ay, double bx, double by, double tolerance);

} // namespace pelta::dbaccess
