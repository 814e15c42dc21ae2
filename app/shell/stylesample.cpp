/*
 * Paints the preview of a line style: pipes with flow arrows, the node and consumer rings, and
 * their captions. The window painter draws the frame and calls the sample painter, which takes
 * offsets, widths and colours from the style table and passes them to the line and ring helpers.
 * Each helper restores the pen and brush it selects, so the pieces do not affect each other. Later
 * pieces cover earlier ones, which makes the drawing order part of the picture.
 */
#include "app/shell/stylesample.h"

#include <cmath>

#include "dbaccess/fontprofile.h"
#include "dbaccess/numberutils.h"

namespace pelta::app {

namespace {

constexpr view::Colour kDarkRed = 0x00007F; // stored colour

view::Colour drawn(std::uint32_t rgb) {
    return dbaccess::swapRedBlue(rgb);
}

} // namespace

// The defaults are filled in before the profile is read, so a null profile simply leaves them in
// place. The colour that the reader also delivers is not passed on.
view::FontSpec profileFont(profile::Profile* profile, const std::string& section) {
    dbaccess::FontDescription face;
    face.faceName = "Arial";
    face.height = 10;
    dbaccess::ColourRef colour = 0;
    if (profile)
        dbaccess::readFontProfileIfSet(*profile, section, face, colour);
    view::FontSpec font;
    font.face = face.faceName;
    font.height = face.height == 0 ? 1 : face.height;
    // A weight of 0 or less becomes 400, the normal weight.
    font.weight = face.weight > 0 ? face.weight : 400;
    font.italic = face.italic != 0;
    return font;
}

void drawArrowLine(view::DrawingBackend& dc, int x1, int y1, int x2, int y2, view::Colour line,
                   view::Colour fill, int width) {
    dc.selectPen({line, width});
    const view::Pixel piece[] = {{x1, y1}, {x2, y2}};
    dc.polyline(piece);
    const int middle = (x1 + x2) / 2;
    // The base lies behind the tip as seen from the start: from 40 to 160 the tip is at 100 and
    // the base at 92, from 160 to 40 the base is at 108. Only x decides the direction and the
    // arrow sits at y1, which suits horizontal lines.
    const int back = x2 >= x1 ? middle - 8 : middle + 8;
    dc.selectBrush({fill, false});
    const view::Pixel arrow[] = {{middle, y1}, {back, y1 + 3}, {back, y1 - 3}};
    dc.polygon(arrow);
    dc.restoreBrush();
    dc.restorePen();
}

void drawSampleRing(view::DrawingBackend& dc, int x, int y, int radius, view::Colour pen, view::Colour fill) {
    dc.selectPen({pen, 1});
    dc.selectBrush({fill, fill == 0});
    dc.ellipse({x - radius, y - radius, x + radius, y + radius});
    dc.restoreBrush();
    dc.restorePen();
}

void paintStyleSample(view::DrawingBackend& dc, const LineStyleTable& table, int x1, int y1, int x2, int y2,
                      const StyleSampleSettings& s, const view::FontSpec& font) {
    // Whether the pipe is one piece depends on the laying in group 0, whichever group is chosen;
    // offset and width come from the chosen group.
    const bool solid = table.style(0, s.laying).solid;
    const LineStyleEntry& entry = table.style(s.group, s.laying);
    const int o = static_cast<int>(std::trunc(entry.offset));
    const int w = static_cast<int>(std::trunc(entry.width));
    const view::Colour supply = drawn(table.colour(LineStyleTable::kSupply, s.state, s.group, s.role));
    // The arrow fill is read with the arrow state in place of the link state, so it stays the same
    // when the state changes.
    const view::Colour supplyFill =
        drawn(table.colour(LineStyleTable::kSupply, LineStyleTable::kArrowState, s.group, s.role));
    const view::Colour back = drawn(table.colour(LineStyleTable::kReturn, s.state, s.group, s.role));
    const view::Colour backFill =
        drawn(table.colour(LineStyleTable::kReturn, LineStyleTable::kArrowState, s.group, s.role));
    if (solid) {
        drawArrowLine(dc, x1, y1 - o, x2, y2 - o, supply, supplyFill, w);
        // The ends are swapped so that the return arrow points from the consumer back to the node.
        drawArrowLine(dc, x2, y2 + o, x1, y1 + o, back, backFill, w);
    } else {
        // A broken pipe leaves a gap of 10 pixels: between 40 and 160 the pieces run 40 to 95 and
        // 105 to 160, each with its own arrow.
        const int m = (x1 + x2) / 2;
        drawArrowLine(dc, x1, y1 - o, m - 5, y2 - o, supply, supplyFill, w);
        drawArrowLine(dc, m + 5, y1 - o, x2, y2 - o, supply, supplyFill, w);
        drawArrowLine(dc, m - 5, y2 + o, x1, y1 + o, back, backFill, w);
        drawArrowLine(dc, x2, y2 + o, m + 5, y1 + o, back, backFill, w);
    }
    drawSampleRing(dc, x1, y1, static_cast<int>(std::trunc(3 * s.nodeSize)), kDarkRed, drawn(s.nodeColour));
    view::FontSpec face = font;
    if (face.height == 0)
        face.height = 1;
    dc.selectFont(face);
    dc.setTextColour(0);
    dc.setTextAlign(view::TextAlign::TopCentre);
    dc.text({x1, y1 + 5}, "Узел");
    // The larger white disc must come first, or it would cover the dark one; a node size of 1.0
    // gives radii 5 and 3.
    drawSampleRing(dc, x2, y2, static_cast<int>(std::trunc(5 * s.nodeSize)), kDarkRed, 0xFFFFFF);
    drawSampleRing(dc, x2, y2, static_cast<int>(std::trunc(3 * s.nodeSize)), kDarkRed, kDarkRed);
    dc.text({x2, y2 + 7}, "Потребитель");
    dc.setTextAlign(view::TextAlign::TopLeft);
    dc.restoreFont();
}

void paintStyleWindow(view::DrawingBackend& dc, const LineStyleTable& table,
                      const StyleSampleSettings& settings, const view::FontSpec& font) {
    // Pen and brush are restored first because the frame selects none of its own.
    dc.restorePen();
    dc.restoreBrush();
    const view::Pixel frame[] = {
        {0, 0}, {kStyleSampleWidth, 0}, {kStyleSampleWidth, kStyleSampleHeight}, {0, kStyleSampleHeight}};
    dc.polygon(frame);
    paintStyleSample(dc, table, 40, 35, 160, 35, settings, font);
}

} // namespace pelta::app
