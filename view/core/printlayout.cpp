/*
 * Works out how a world area goes onto paper, from the space left between the margins to the
 * position of one sheet. The usable area feeds both the proposed scale and the page grid, and the
 * finished job is then placed sheet by sheet through a page index. No state is kept between calls.
 * A usable area has to be valid before it sets a grid, because the page count divides by its
 * sides.
 */
#include "view/core/printlayout.h"

#include <algorithm>
#include <cmath>

#include "platform/text/numtext.h"

namespace pelta::view {

namespace {

// a × b / c rounded, as Windows' MulDiv does.
int mulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

} // namespace

UsableArea usableArea(int paperWidth, int paperHeight, const PrintMargins& margins) {
    return {paperWidth * 10 - margins.right - margins.left, paperHeight * 10 - margins.bottom - margins.top};
}

bool landscapeFor(const WorldRect& rect) {
    return std::abs(rect.x2 - rect.x1) > std::abs(rect.y2 - rect.y1);
}

// A world centimetre is 1000 hundredths of a millimetre, so 19000 cm across a usable width of
// 19000 gives 1:1000. The larger ratio wins so that both axes fit. The 0 for an unusable area must
// not reach printJob, which divides by the scale.
double proposedScale(const WorldRect& rect, const UsableArea& usable) {
    if (!usable.valid())
        return 0;
    return std::max(std::abs(rect.x2 - rect.x1) * 1000.0 / usable.width,
                    std::abs(rect.y2 - rect.y1) * 1000.0 / usable.height);
}

std::optional<double> parsePrintScale(const std::string& text) {
    const std::optional<double> value = text::parseWholeDouble(text);
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

PrintJob printJob(const WorldRect& rect, double chosenScale, const UsableArea& usable) {
    PrintJob job;
    job.rect = normalised(rect);
    job.scale = chosenScale * 1.05;
    const auto count = [&](double span, int usableSize) {
        // The 1.05 inside job.scale cancels against 1050, so sheets are counted at the chosen
        // scale although they are drawn smaller.
        const double units = std::trunc(span * 1050.0 / job.scale);
        // Taking off 5 forgives a slight excess: with 19000 usable, 19004 units still make one
        // page and 19005 make two.
        return static_cast<int>((units - 5) / usableSize) + 1;
    };
    job.across = std::max(count(job.rect.x2 - job.rect.x1, usable.width), 1);
    job.down = std::max(count(job.rect.y2 - job.rect.y1, usable.height), 1);
    return job;
}

PagePlacement placePage(const PrintTarget& target, const PrintMargins& margins, const PrintJob& job,
                        int index) {
    PagePlacement page;
    const int d = std::min(target.dpiX, target.dpiY);
    page.logicalDpi = d;
    page.deviceScaleX = static_cast<double>(target.dpiX) / d;
    page.deviceScaleY = static_cast<double>(target.dpiY) / d;
    const PixelRect& r = target.pageRect;
    // The printable area and the unprintable border on each side, in logical units.
    const int pw = (r.right - r.left) * d / target.dpiX;
    const int ph = (r.bottom - r.top) * d / target.dpiY;
    const int bx = (target.paperWidth * d / 254 - pw) / 2;
    const int by = (target.paperHeight * d / 254 - ph) / 2;
    // An inch is 2540 hundredths of a millimetre, so a margin of 1000 at 600 dpi becomes 236
    // units.
    const int mL = margins.left * d / 2540, mT = margins.top * d / 2540;
    const int mR = margins.right * d / 2540, mB = margins.bottom * d / 2540;
    // The border already keeps that much of the margin.
    const int e = std::min(mL, bx), f = std::min(mT, by);
    page.insetLeft = mL - e;
    page.insetRight = mR - e;
    page.insetTop = mT - f;
    page.insetBottom = mB - f;
    page.viewRect = {mulDiv(r.left, d, target.dpiX) + page.insetLeft,
                     mulDiv(r.top, d, target.dpiY) + page.insetTop,
                     mulDiv(r.right, d, target.dpiX) - page.insetRight,
                     mulDiv(r.bottom, d, target.dpiY) - page.insetBottom};
    // Sheets run across first, then down: with three across, index 5 is column 2, row 1.
    page.column = index % std::max(job.across, 1);
    page.row = index / std::max(job.across, 1);
    page.unitsPerPixel = job.scale * 2.54 / d;
    const int width = page.viewRect.right - page.viewRect.left;
    const int height = page.viewRect.bottom - page.viewRect.top;
    // In column 0 the logical x equal to insetLeft maps to job.rect.x1, and each further column
    // starts one view width later.
    page.originX =
        job.rect.x1 / page.unitsPerPixel - page.insetLeft + static_cast<double>(width) * page.column;
    page.originY = job.rect.y1 / page.unitsPerPixel - page.insetTop + static_cast<double>(height) * page.row;
    return page;
}

} // namespace pelta::view
