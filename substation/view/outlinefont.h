#pragma once
// The outline font of the scheme's three-dimensional texts as the drawing
// routines see it: the display lists of the 256 code-page-1251 bytes, their
// metrics and the font settings of the scheme.

#include "substation/view/drawsink.h"

#include <array>

namespace pelta::substation {

struct GlyphMetric {
    double cellIncX = 0; // advance of the glyph
    double originY = 0;  // top of the glyph above the base line
};

struct OutlineFont {
    unsigned listBase = 0;
    std::array<GlyphMetric, 256> metrics{};
    int lfHeight = -12;
    double scaleX = 2.4;
    double scaleY = 2.4;
    double scaleZ = 0;
    Rgb colour{};
};

} // namespace pelta::substation
