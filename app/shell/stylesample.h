#pragma once
// The sample of the line styles and colours that the line style dialog shows:
// a node and a consumer joined by a supply and a return pipe, each piece with
// its flow arrow, drawn through the drawing interface in a 240 × 160 window.

#include <string>

#include "app/shell/linestyletable.h"
#include "view/core/drawingbackend.h"

namespace pelta::app {

inline constexpr int kStyleSampleWidth = 240;
inline constexpr int kStyleSampleHeight = 160;

// What the sample shows; colours are 0xRRGGBB.
struct StyleSampleSettings {
    int group = 1;  // style group 0..2
    int state = 0;  // link state 0..2
    int laying = 0; // laying kind 0..3
    int role = 0;   // colour role 0..1
    double nodeSize = 1.0;
    std::uint32_t nodeColour = 0xFFFFFF; // 0: the node is an unfilled circle
};

// The font of a profile section ("Font Pelta"), else 10-point Arial; a height of 0 is 1.
view::FontSpec profileFont(profile::Profile* profile, const std::string& section);

// A line from (x1, y1) to (x2, y2) in `line` of `width` pixels with a filled
// arrow whose tip is at the middle, its base 8 pixels back along the direction.
void drawArrowLine(view::DrawingBackend& dc, int x1, int y1, int x2, int y2, view::Colour line,
                   view::Colour fill, int width);
// A circle with a one-pixel pen; filled unless `fill` is 0.
void drawSampleRing(view::DrawingBackend& dc, int x, int y, int radius, view::Colour pen, view::Colour fill);
// Pipes from the node at (x1, y1) to the consumer at (x2, y2), both samples and their names in `font`.
void paintStyleSample(view::DrawingBackend& dc, const LineStyleTable& table, int x1, int y1, int x2, int y2,
                      const StyleSampleSettings& settings, const view::FontSpec& font);
// The whole window: its frame and the sample between (40, 35) and (160, 35).
void paintStyleWindow(view::DrawingBackend& dc, const LineStyleTable& table,
                      const StyleSampleSettings& settings, const view::FontSpec& font);

} // namespace pelta::app
