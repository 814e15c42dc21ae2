#pragma once
// Rounding, angles, paper sizes and colour blending.

#include <cstdint>

namespace pelta::dbaccess {

// `value` rounded to a multiple of `step` (half a step, in whole units, goes
// up; a negative value is shifted down one step first, so (-7, 5) gives -10);
// step 0 truncates toward zero.
int roundToStep(double value, int step);

// |value| < 0.01.
bool isNearZero(double value);

// Signed angle in radians, in [-pi, pi], from the direction vertex->first to
// vertex->second; 0 when either point is the vertex.
double angleBetween(double vertexX, double vertexY, double firstX, double firstY, double secondX,
                    double secondY);

// The paper fields of a printer's device mode.
struct PrinterPaper {
    int paperCode = 0;   // the Windows DMPAPER_ code, 0 for a custom size
    int paperWidth = 0;  // tenths of a millimetre
    int paperLength = 0; // tenths of a millimetre
    int orientation = 1; // 1 portrait, 2 landscape
};

// Width and height of the paper in tenths of a millimetre: the nominal size of
// the paper code (the device mode's own size for code 0); false and the
// device mode's size for an unknown code. Landscape swaps the two.
bool paperSizeOf(const PrinterPaper& paper, int& width, int& height);

// Colours are 0x00BBGGRR.
using ColourRef = std::uint32_t;

// The one conversion between a stored colour (0x00BBGGRR) and the code's
// 0xRRGGBB (QRgb without alpha), both ways; bits above 24 are dropped.
constexpr std::uint32_t swapRedBlue(std::uint32_t colour) {
    return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// Stores the transparency (0..255) and background for blendWithBackground.
void setBlendParams(int transparency, ColourRef background);
// Per channel (weight * colour + (255 - weight) * other) / 255 for a weight of
// 1..254; the colour unchanged for any other weight.
ColourRef blendColor(ColourRef colour, int weight, ColourRef other);
ColourRef blendWithBackground(ColourRef colour);

} // namespace pelta::dbaccess
