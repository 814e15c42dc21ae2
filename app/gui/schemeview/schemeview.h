#pragma once
// What the shell needs of a scheme window's view: its geometry for the
// navigator, scrolling to a world point, and a drawing of the whole scheme at
// any scale. Every scheme view is a scroll view of the canvas, whose transform,
// zoom and scroll commands and signals (viewChanged, cursorMoved) it shares.
// The scheme view proper implements it; until then a sketch view stands in.

#include <QString>

#include "app/shell/navigatorgeometry.h"
#include "view/gui/scroll.h"

class QPainter;

namespace pelta::app {

class SchemeViewBase : public view::CScroll {
    Q_OBJECT
public:
    using view::CScroll::CScroll;

    // Extent, origin, scale and client size: the canvas's own.
    virtual ViewGeometry viewGeometry() const;
    // Makes world point (x, y) the view's top left corner and redraws at once.
    virtual void scrollToWorld(double x, double y);
    // Draws the whole scheme with world point (worldLeft, worldTop) at the
    // painter's origin and `unitsPerPixel` world units per pixel.
    virtual void renderOverview(QPainter& painter, double worldLeft, double worldTop,
                                double unitsPerPixel) = 0;
    // A page or a copy: the scheme drawn as the overview draws it, at the page's origin and scale.
    void DrawPrinted(QPainter& painter, const view::PagePlacement& page) override;
    // The database path of the view's document; empty for a view without one.
    virtual QString documentPath() const = 0;
};

} // namespace pelta::app
