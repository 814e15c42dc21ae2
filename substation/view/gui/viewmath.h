#pragma once
// The arithmetic of the scheme views, free of any window or context: the
// conversions between client pixels and scheme units, fitting the world into
// the client area, the zoom steps and the orthographic projection. The
// client area is `right` x `bottom` pixels with (0, 0) at its top left.

#include "substation/scheme/schemeblocks.h"

#include <vector>

namespace pelta::substation {

struct ViewPan {
    double x = 0;
    double y = 0;
};

// The pan that the scroll offsets give; 0 while the world has no pixel size.
ViewPan panFromScroll(const SchemeScreenBlock& s, int scrollX, int scrollY);

// Client pixels to scheme units and back; 0 for a client size or a visible
// world of zero.
double ScreenToWorldX(const SchemeScreenBlock& s, ViewPan pan, int right, double x);
double ScreenToWorldY(const SchemeScreenBlock& s, ViewPan pan, int bottom, double y);
int WorldToScreenX(const SchemeScreenBlock& s, ViewPan pan, int right, double wx);
int WorldToScreenY(const SchemeScreenBlock& s, ViewPan pan, int bottom, double wy);

// A block that names no world (no half size, no pixel size or a scale of 0)
// becomes the default world: a square of 1000 units, scale 1, black on white.
// True when it was replaced.
bool ensureWorld(SchemeScreenBlock& s);

// Fits the whole world into the client area with its aspect kept; the scale
// (`currentStep`) stays. Nothing for an empty client area.
void FitToClient(SchemeScreenBlock& s, int right, int bottom);

// The visible world after a resize, then refitted.
void ResizeToClient(SchemeScreenBlock& s, int right, int bottom);

// Zoom out: the last scale of the history (taken off it) or, with none,
// trunc(current - 0.2 x original). Below 2 the zoom is refused: -1, the
// history left as it was.
int ZoomOutStep(const SchemeScreenBlock& s, std::vector<int>& history);

// Takes `scale` with the world point (wx, wy) at the centre of the recorded
// visible rectangle.
void ZoomAt(SchemeScreenBlock& s, int scale, double wx, double wy, int right, int bottom);

// Zoom in to a measured rectangle of w x h scheme units: false (nothing
// changed) when neither exceeds 1 unit; otherwise the scale is pushed onto
// the history and the rectangle's width fills the client width.
bool ZoomInTo(SchemeScreenBlock& s, std::vector<int>& history, double w, double h, int right, int bottom);

struct OrthoBox {
    double left = 0, right = 0, bottom = 0, top = 0;
};
// The projection's box in scheme units.
OrthoBox projectionBox(const SchemeScreenBlock& s, ViewPan pan);

// Where a dragged label frame of the given pixel size may stand: the cursor
// must stay 10 pixels inside every edge; false leaves the frame where it is.
bool labelDragAllowed(int x, int y, int right, int bottom);

} // namespace pelta::substation
