#pragma once
// Plane geometry of a segment: the hit test of the network model's section
// picks and the 3-D view, and the clipping of the drawing views.

namespace pelta::gis {

// True when (px, py) lies near the segment (x1, y1)–(x2, y2). A segment whose ends
// coincide is never near. For a segment taller than wide, py must lie within the
// segment's y range (ends included) and px strictly within `tolerance` of the
// segment's x at py; otherwise px must lie within the x range and py strictly within
// `tolerance` of the segment's y at px. The test is axis-wise, not a distance.
bool isPointNearSegment(double x1, double y1, double x2, double y2, double px, double py, double tolerance);

// Clips the segment (x1, y1)–(x2, y2) to the closed rectangle xmin..xmax ×
// ymin..ymax by the parametric method: false when no part of it lies inside
// (touching the border counts as inside); otherwise true with each end that lay
// outside moved onto the border where the segment crosses it.
bool clipSegmentToRect(int xmin, int ymin, int xmax, int ymax, double& x1, double& y1, double& x2,
                       double& y2);

} // namespace pelta::gis
