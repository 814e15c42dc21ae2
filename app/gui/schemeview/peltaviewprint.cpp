// The scheme view on paper and on the clipboard: the three layers of the
// window drawn in one pass at the page's origin and scale.

#include <QPainter>

#include "app/gui/schemeview/peltaview.h"
#include "view/gui/painterbackend.h"

namespace pelta::app {

void CPeltaView::DrawPrinted(QPainter& painter, const view::PagePlacement& page) {
    view::PainterBackend target(painter, page.logicalDpi);
    AttachDC(target);
    SetViewRect(page.viewRect.left, page.viewRect.top, page.viewRect.right, page.viewRect.bottom);
    const double u = page.unitsPerPixel;
    SchemeRenderer::Input input =
        renderInput(page.viewRect.right, page.viewRect.bottom, page.originX * u, page.originY * u, u);
    // The 1:N of the paper, not of the window.
    input.displayScale = u * page.logicalDpi / 2.54;
    SchemeRenderer renderer(*this, target, &painter, input);
    renderer.drawUnderlays();
    renderer.drawNetwork();
    // The frame runs round the whole scheme as the window found it, not round what this page holds.
    if (extentsSet_)
        renderer.setExtents(true, renderedExtents_);
    else
        renderer.setExtents(renderer.extentsSet(), renderer.extents());
    renderer.drawTop();
}

} // namespace pelta::app
