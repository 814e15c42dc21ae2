#pragma once
// Plane hit test of a segment, used by the network model's section picks and
// the 3-D view.

namespace pelta::gis {

// True when (px, py) lies near the segment (x1, y1)–(x2, y2). A segment whose ends
// coincide is never near. For a segment taller than wide, py must lie within the
// segment's y range (ends included) and px strictly within `tolerance` of the
// segment's x at py; otherwise px must lie within the x range and py strictly within
// `tolerance` of the segment's y at px. The test is axis-wise, not a distance.
bool isPointNearSegment(double x1, double y1, double x2, double y2, double px, double py, double tolerance);

} // namespace pelta::gis
