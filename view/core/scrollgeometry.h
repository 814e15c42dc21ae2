#pragma once
// The arithmetic of a zoomable scroll view: the transform between client
// pixels and world units, the scale with its limits, zooming by steps, by a
// rectangle and by the wheel, and the scroll bars. A world coordinate is
// (pixel + origin) × scale on each axis; 1:N shown to the user is scale ×
// resolution factor.

#include <algorithm>
#include <optional>

#include "view/core/drawingbackend.h"

namespace pelta::view {

struct WorldPoint {
    double x = 0, y = 0;
};

struct WorldRect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The rectangle with x1 <= x2 and y1 <= y2.
inline WorldRect normalised(const WorldRect& r) {
    return {std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2)};
}

// One scroll bar as Windows keeps it: range, page and thumb position.
struct ScrollBarState {
    int minimum = 0, maximum = 30000, page = 0, position = 0;
    bool operator==(const ScrollBarState&) const = default;
};

inline constexpr int kScrollRange = 30000;

class ScrollGeometry {
public:
    enum class Axis { X, Y };

    virtual ~ScrollGeometry() = default;

    // The closest and the farthest 1:N allowed.
    virtual double GetMinScale() const { return 0.1; }
    virtual double GetMaxScale() const { return 1e8; }

    void setClientSize(int width, int height);
    int clientWidth() const { return clientWidth_; }
    int clientHeight() const { return clientHeight_; }
    double originX() const { return originX_; }
    double originY() const { return originY_; }
    void setOrigin(double x, double y);
    // World units per pixel.
    double scale() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    // Screen pixels per world unit at 1:1.
    double resolutionFactor() const { return factor_; }
    void setResolutionFactor(double factor);
    // N of the 1:N shown to the user.
    double displayScale() const { return scaleX_ * factor_; }

    WorldPoint ClientToWorld(double x, double y) const;
    // Truncated toward zero.
    Pixel WorldToClient(double x, double y) const;
    WorldRect ClientToWorldRect(const PixelRect& rect) const;
    PixelRect WorldToClientRect(const WorldRect& rect) const;

    // Sets the scale s (clamped to the limits; NaN counts as below them) with
    // origin values x, y given at the old scale; false, and nothing changed,
    // when the clamped 1:N is not positive.
    bool SetScale(double s, double x, double y);
    // Multiplies the scale by `factor` keeping the world point under pixel (x, y).
    bool zoomAbout(double factor, int x, int y);
    // × 2/3 and × 1.5 about the window centre.
    bool ZoomIn();
    bool ZoomOut();
    // Adds a wheel delta (120 a notch, a touchpad sends parts of it); each whole
    // notch zooms about (x, y) by 2/3 in or 1.5 out. True when the scale was set.
    bool wheel(int delta, int x, int y);
    // Fits a world rectangle, its minimum corner at the top left; false for an
    // empty rectangle or an empty window (the scale stays).
    bool ZoomToRect(double x1, double y1, double x2, double y2);
    // Fits the rectangle grown by a quarter on each side, never closer than
    // 1:500, and centres it in the window (a point keeps the scale it has);
    // at 1:500 the pixel of its centre is returned (where the pointer goes).
    std::optional<Pixel> ShowWorldRect(double x1, double y1, double x2, double y2);
    // Fits the scheme frame when there is one, else the world extents.
    bool ZoomToExtents();
    // Recentres on the point when it lies outside the window (`recentred` tells);
    // returns the point's pixel, where the pointer goes.
    Pixel EnsurePointVisible(double x, double y, bool* recentred = nullptr);
    // 1:1500 and the point brought into view.
    Pixel ZoomToPoint(double x, double y);
    // The point becomes the top left corner.
    void ScrollToWorld(double x, double y);
    // Moves the picture by (dx, dy) pixels: the origin moves the other way.
    void ScrollBy(int dx, int dy);

    void SetWorldExtents(double minX, double minY, double maxX, double maxY);
    WorldRect worldExtents() const { return extents_; }
    void setSchemeFrame(std::optional<WorldRect> frame) { schemeFrame_ = frame; }

    // The bar of an axis: range 0..30000, page and position in proportion to
    // the extents; an axis whose extents are equal shows a full page at 0.
    ScrollBarState scrollBar(Axis axis) const;
    // Pixels to scroll by so that the thumb of `axis` stands at `position`.
    int scrollDeltaForPosition(Axis axis, int position) const;

private:
    double extentSpan(Axis axis) const;

    WorldRect extents_;
    std::optional<WorldRect> schemeFrame_;
    double originX_ = 0, originY_ = 0;
    double scaleX_ = 1, scaleY_ = 1;
    double factor_ = 1;
    int clientWidth_ = 0, clientHeight_ = 0;
    int wheelRemainder_ = 0;
};

} // namespace pelta::view
