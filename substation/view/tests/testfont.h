#pragma once
// A font with fixed glyph metrics: every glyph advances 0.6 and rises 0.7,
// the blank advances 0.25 and the point 0.25 (rising 0.1); scale 2.4 as for
// a height of -12.

#include "substation/view/outlinefont.h"

namespace pelta::substation::testing {

inline OutlineFont fixedFont() {
    OutlineFont font;
    font.listBase = 1000;
    for (auto& m : font.metrics)
        m = {0.6, 0.7};
    font.metrics[' '] = {0.25, 0};
    font.metrics['.'] = {0.25, 0.1};
    font.lfHeight = -12;
    font.scaleX = font.scaleY = 2.4;
    font.scaleZ = 0;
    font.colour = {10, 20, 30};
    return font;
}

} // namespace pelta::substation::testing
