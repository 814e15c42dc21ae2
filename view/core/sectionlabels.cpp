/*
 * Builds the text lines of a link's label, places a box for them beside the link and draws it. The
 * drawing function selects the font, measures the lines and passes the largest width and height to
 * the placement, which may return the corners in reverse order. Leader, fill, texts and frame are
 * then drawn in that order, since later drawing covers earlier. The live value is not drawn here:
 * only its position is queued for the caller.
 */
#include "view/core/sectionlabels.h"

#include <algorithm>
#include <cmath>

namespace pelta::view {

namespace {

int truncated(double value) {
    return static_cast<int>(std::trunc(value));
}

} // namespace

std::vector<std::string> sectionLabelLines(const LinkLabelData& link, const std::array<int, 20>& isInfo) {
    std::vector<std::string> lines;
    // The member pointer reads the same quantity from the supply and the return pipe, so one call
    // describes one line. A line that formats to nothing is dropped and takes up no room.
    auto add = [&](int switchNumber, bool condition, char letter, double LinkLabelData::Pipe::*field,
                   bool absolute = false) {
        if (!isInfo[static_cast<std::size_t>(switchNumber)] || !condition)
            return;
        double supply = link.supply.*field;
        double back = link.back.*field;
        if (absolute) {
            // Flows are shown by size only, so -13 prints like 13.
            supply = std::fabs(supply);
            back = std::fabs(back);
        }
        std::string line = formatLabelValues(letter, link.supplyKey, link.returnKey, supply, back);
        if (!line.empty() && lines.size() < static_cast<std::size_t>(kMaxLabelLines))
            lines.push_back(std::move(line));
    };
    // A flow counts only when its pipe has a row, and by its shown value, so one that is shown as
    // 0 does not bring up the line. One such pipe is enough.
    const bool flowShown = (link.supplyKey != -1 && dbaccess::shownLabelValue(link.supply.flow) != 0) ||
                           (link.returnKey != -1 && dbaccess::shownLabelValue(link.back.flow) != 0);
    using Pipe = LinkLabelData::Pipe;
    add(1, flowShown, 'q', &Pipe::flow, true);
    add(2, link.hasLength, 'l', &Pipe::dlina);
    add(3, link.hasDiameter, 'd', &Pipe::diametr);
    add(4, link.pipeSection, 'v', &Pipe::a9);
    add(7, link.pipeSection, 'w', &Pipe::a10);
    add(8, link.pipeSection, 'p', &Pipe::a14);
    add(12, link.pipeSection, 'z', &Pipe::tzam);
    // The placeholder has to stay last, because the drawing function looks for it in the last
    // line.
    if (link.liveValue && lines.size() < static_cast<std::size_t>(kMaxLabelLines))
        lines.push_back(kLiveValuePlaceholder);
    return lines;
}

std::optional<SectionLabelBox> sectionLabelBox(int widest, int tallest, int lines, double x1, double y1,
                                               double x2, double y2) {
    // From 5 pixels up the margin below is at least 1; under that the integer division would give
    // 0.
    if (tallest <= 4)
        return std::nullopt;
    SectionLabelBox box;
    box.m = tallest / 5;
    box.boxWidth = widest + box.m;
    box.boxHeight = tallest * lines + box.m;
    box.half = box.m / 2;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double length = std::hypot(dx, dy);
    // Written as a negation so that a NaN length is refused too; it also protects the divisions
    // below.
    if (!(length >= 1))
        return std::nullopt;
    // The link's direction scaled to four margins. Turned by a right angle to (ay, -ax), it moves
    // the box off the link. With m = 3, a link from (0, 0) to (30, 40) gives ax = 7.2 and ay =
    // 9.6, so left = trunc(15 + 9.6 - 1) = 23 and top = trunc(20 - 7.2 - 1) = 11.
    const double ax = 4.0 * box.m * dx / length;
    const double ay = 4.0 * box.m * dy / length;
    // The signs make the box grow away from the link. In the same example sy is -1, so bottom = 11
    // - 35 + 1 = -23, above top.
    const int sx = ay > 0 ? 1 : -1;
    const int sy = ax >= 0 ? -1 : 1;
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    box.left = truncated(cx + ay - box.half);
    box.right = box.left + sx * box.boxWidth + box.half;
    box.top = truncated(cy - ax - box.half);
    box.bottom = box.top + sy * box.boxHeight + box.half;
    // Beside a vertical link the box is centred on the link's middle height; a horizontal link
    // gets the same treatment across its width.
    if (x1 == x2) {
        box.top = truncated(cy - box.boxHeight / 2);
        box.bottom = truncated(cy + box.boxHeight / 2);
    }
    if (y1 == y2) {
        box.left = truncated(cx - box.boxWidth / 2);
        box.right = truncated(cx + box.boxWidth / 2);
    }
    box.middle = {truncated(cx), truncated(cy)};
    return box;
}

void drawLabelLine(DrawingBackend& target, int x, int y, const std::string& text) {
    target.setTextAlign(TextAlign::TopLeft);
    const std::string head = text.substr(0, 2);
    target.setTextColour(0x000000);
    target.text({x + 1, y}, head);
    x += target.textExtent(head).width + 1;
    const std::string rest = text.size() > 2 ? text.substr(2) : std::string();
    if (rest.empty())
        return;
    // The semicolon's place tells which pipes have a value: none means a single black text, first
    // means return only, last means supply only, and in between means both.
    const std::size_t semicolon = rest.find(';');
    if (semicolon == std::string::npos) {
        target.setTextColour(0x000000);
        target.text({x, y}, rest);
    } else if (semicolon == 0) {
        target.setTextColour(kLabelReturnColour);
        target.text({x, y}, rest.substr(1));
    } else if (semicolon + 1 == rest.size()) {
        target.setTextColour(kLabelSupplyColour);
        target.text({x, y}, rest.substr(0, semicolon));
    } else {
        // The supply part keeps its semicolon, so its measured width puts the return part right
        // behind it.
        const std::string supply = rest.substr(0, semicolon + 1);
        target.setTextColour(kLabelSupplyColour);
        target.text({x, y}, supply);
        target.setTextColour(kLabelReturnColour);
        target.text({x + target.textExtent(supply).width, y}, rest.substr(semicolon + 1));
    }
}

bool drawSectionLabelBox(DrawingBackend& target, const std::vector<std::string>& lines, const FontSpec& font,
                         Colour background, double x1, double y1, double x2, double y2,
                         const std::string& liveTag, std::vector<LiveValueEntry>* liveValues) {
    if (lines.empty())
        return false;
    target.selectFont(font);
    int widest = 0;
    int tallest = 0;
    for (const std::string& line : lines) {
        const TextExtent extent = target.textExtent(line);
        widest = std::max(widest, extent.width);
        tallest = std::max(tallest, extent.height);
    }
    const int count = static_cast<int>(lines.size());
    const std::optional<SectionLabelBox> found = sectionLabelBox(widest, tallest, count, x1, y1, x2, y2);
    // The font was already selected for measuring, so it is put back here; pen and brush are still
    // untouched.
    if (!found) {
        target.restoreFont();
        return false;
    }
    SectionLabelBox box = *found;
    target.selectPen({0x000000, 0});
    // The leader needs the corner as placed, next to the link, so it is drawn before the swaps
    // below reorder the corners.
    const Pixel leader[] = {box.middle, {box.left, box.top}};
    target.polyline(leader);
    target.selectPen({background, 0});
    target.selectBrush({background, false});
    const Pixel fill[] = {
        {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    target.polygon(fill);
    // Text rows run down from the upper left corner, which is known only once the corners are in
    // order.
    if (box.left > box.right)
        std::swap(box.left, box.right);
    if (box.top > box.bottom)
        std::swap(box.top, box.bottom);
    for (int i = 0; i < count; ++i)
        drawLabelLine(target, box.left + box.half, box.top + box.half + i * tallest, lines[i]);
    // The queued point is the middle of the last row across and the top of that row down.
    if (!liveTag.empty() && liveValues && lines.back() == kLiveValuePlaceholder)
        liveValues->push_back(
            {liveTag, {box.left + box.half + widest / 2, box.top + box.half + tallest * (count - 1)}});
    target.selectPen({0x000000, 0});
    const Pixel frame[] = {{box.left, box.top},
                           {box.right + box.m, box.top},
                           {box.right + box.m, box.bottom},
                           {box.left, box.bottom},
                           {box.left, box.top}};
    target.polyline(frame);
    target.restorePen();
    target.restoreBrush();
    target.restoreFont();
    return true;
}

} // namespace pelta::view
