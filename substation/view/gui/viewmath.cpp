/*
 * Converts between client pixels and scheme units and steps the zoom of a block the caller owns.
 * The world runs from minus to plus its half size with y upwards, while client y runs downwards,
 * so the y formulas subtract where the x ones add. Fitting and zooming write the pixel size and
 * the visible size wrWidth x wrHeight, which the conversions and the projection then combine with
 * the pan.
 */
#include "substation/view/gui/viewmath.h"

#include <algorithm>
#include <cmath>

namespace pelta::substation {

// Twice the half size over the pixel size is the units per pixel. With a half size of 500 on 1000
// pixels, scrollX = -100 gives a pan of 100.
ViewPan panFromScroll(const SchemeScreenBlock& s, int scrollX, int scrollY) {
    ViewPan pan;
    if (s.width != 0)
        pan.x = -2.0 * scrollX * s.worldWidth2 / s.width;
    if (s.height != 0)
        pan.y = -2.0 * scrollY * s.worldHeight2 / s.height;
    return pan;
}

double ScreenToWorldX(const SchemeScreenBlock& s, ViewPan pan, int right, double x) {
    if (right <= 0 || s.wrWidth == 0)
        return 0;
    return x * s.wrWidth / right - s.worldWidth2 + pan.x;
}

double ScreenToWorldY(const SchemeScreenBlock& s, ViewPan pan, int bottom, double y) {
    if (bottom <= 0 || s.wrHeight == 0)
        return 0;
    return s.worldHeight2 - pan.y - y * s.wrHeight / bottom;
}

int WorldToScreenX(const SchemeScreenBlock& s, ViewPan pan, int right, double wx) {
    if (right <= 0 || s.wrWidth == 0)
        return 0;
    // Truncation goes towards 0, so a result of -0.5 also lands on pixel 0.
    return static_cast<int>(std::trunc((s.worldWidth2 - pan.x + wx) * right / s.wrWidth));
}

int WorldToScreenY(const SchemeScreenBlock& s, ViewPan pan, int bottom, double wy) {
    if (bottom <= 0 || s.wrHeight == 0)
        return 0;
    return static_cast<int>(std::trunc((s.worldHeight2 - pan.y - wy) * bottom / s.wrHeight));
}

bool ensureWorld(SchemeScreenBlock& s) {
    if (s.worldWidth2 > 0 && s.worldHeight2 > 0 && s.width > 0 && s.height > 0 && s.currentStep > 0)
        return false;
    s = SchemeScreenBlock{};
    s.worldWidth2 = s.worldHeight2 = 500;
    s.width = s.height = 1000;
    s.currentStep = s.originalStep = 1;
    s.wrWidth = s.wrHeight = 1000;
    s.wrTop = 1000;
    s.fore = {0, 0, 0};
    s.back = s.back2 = {255, 255, 255};
    s.anim = {0, 128, 0};
    s.cold = {0, 0, 255};
    s.hot = {255, 0, 0};
    return true;
}

void FitToClient(SchemeScreenBlock& s, int right, int bottom) {
    if (right <= 0 || bottom <= 0 || s.worldWidth2 <= 0 || s.worldHeight2 <= 0)
        return;
    // The smaller ratio lets both sides fit. A world of 1000 x 1000 in a client of 800 x 400 takes
    // 0.4, so it covers 400 x 400 pixels and wrWidth becomes 1000 * 800 / 400 = 2000.
    const double scale = std::min(right / (2.0 * s.worldWidth2), bottom / (2.0 * s.worldHeight2));
    s.width = std::max(1, static_cast<int>(std::trunc(s.worldWidth2 * scale * 2)));
    s.height = std::max(1, static_cast<int>(std::trunc(s.worldHeight2 * scale * 2)));
    s.wrWidth = 2.0 * s.worldWidth2 * right / s.width;
    s.wrHeight = 2.0 * s.worldHeight2 * bottom / s.height;
}

void ResizeToClient(SchemeScreenBlock& s, int right, int bottom) {
    if (right <= 0 || bottom <= 0 || s.width <= 0 || s.height <= 0)
        return;
    s.wrWidth = 2.0 * s.worldWidth2 * right / s.width;
    s.wrHeight = 2.0 * s.worldHeight2 * bottom / s.height;
    FitToClient(s, right, bottom);
}

int ZoomOutStep(const SchemeScreenBlock& s, std::vector<int>& history) {
    const int scale =
        history.empty() ? static_cast<int>(std::trunc(s.currentStep - 0.2 * s.originalStep)) : history.back();
    // Tested before the pop so that a refusal keeps the history. Scale 2 with an original of 1
    // gives trunc(1.8) = 1 and is refused.
    if (scale < 2)
        return -1;
    if (!history.empty())
        history.pop_back();
    return scale;
}

void ZoomAt(SchemeScreenBlock& s, int scale, double wx, double wy, int right, int bottom) {
    if (scale <= 0)
        return;
    s.wrLeft = wx;
    s.wrTop = wy;
    s.currentStep = scale;
    s.width = 2 * scale * s.worldWidth2;
    s.height = 2 * scale * s.worldHeight2;
    s.wrWidth = static_cast<double>(right) / scale;
    s.wrHeight = static_cast<double>(bottom) / scale;
    // Until here wrLeft and wrTop held the centre; y grows upwards, so the top edge lies half a
    // height above it.
    s.wrLeft -= s.wrWidth / 2;
    s.wrTop += s.wrHeight / 2;
}

bool ZoomInTo(SchemeScreenBlock& s, std::vector<int>& history, double w, double h, int right, int bottom) {
    if (!(w > 1 || h > 1) || right <= 0 || bottom <= 0)
        return false;
    // Rounding down keeps the whole width visible: 800 pixels for 150 units give scale 5, which
    // shows 160 units.
    const int scale = static_cast<int>(std::trunc(right / w));
    if (scale <= 0)
        return false;
    history.push_back(s.currentStep);
    s.currentStep = scale;
    s.width = 2 * scale * s.worldWidth2;
    s.height = 2 * scale * s.worldHeight2;
    s.wrWidth = static_cast<double>(right) / scale;
    s.wrHeight = static_cast<double>(bottom) / scale;
    return true;
}

OrthoBox projectionBox(const SchemeScreenBlock& s, ViewPan pan) {
    OrthoBox box;
    // The same origin as pixel (0, 0) in the ScreenToWorld functions, so the picture and the mouse
    // positions agree.
    box.left = pan.x - s.worldWidth2;
    box.right = box.left + s.wrWidth;
    box.top = s.worldHeight2 - pan.y;
    box.bottom = box.top - s.wrHeight;
    return box;
}

bool labelDragAllowed(int x, int y, int right, int bottom) {
    return x > 10 && y > 10 && x < right - 10 && y < bottom - 10;
}

} // namespace pelta::substation
