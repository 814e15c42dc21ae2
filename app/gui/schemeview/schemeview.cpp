/*
 * Copies the scroll transform's state into a plain geometry record and turns scroll and print
 * requests into calls on the canvas and on the subclass's renderOverview().
 */
#include "app/gui/schemeview/schemeview.h"

#include <QPainter>

namespace pelta::app {

ViewGeometry SchemeViewBase::viewGeometry() const {
    const view::WorldRect extents = transform().worldExtents();
    ViewGeometry geometry;
    geometry.x1 = extents.x1;
    geometry.y1 = extents.y1;
    geometry.x2 = extents.x2;
    geometry.y2 = extents.y2;
    geometry.originX = transform().originX();
    geometry.originY = transform().originY();
    geometry.scaleX = transform().scale();
    geometry.scaleY = transform().scaleY();
    geometry.clientWidth = transform().clientWidth();
    geometry.clientHeight = transform().clientHeight();
    return geometry;
}

void SchemeViewBase::scrollToWorld(double x, double y) {
    ScrollToWorld(x, y);
    viewport()->repaint();
}

void SchemeViewBase::DrawPrinted(QPainter& painter, const view::PagePlacement& page) {
    // The page origin is in pixels while renderOverview() takes world units, so an origin of 200
    // at 0.5 units per pixel becomes world 100.
    renderOverview(painter, page.originX * page.unitsPerPixel, page.originY * page.unitsPerPixel,
                   page.unitsPerPixel);
}

} // namespace pelta::app
