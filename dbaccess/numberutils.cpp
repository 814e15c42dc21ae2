#include "dbaccess/numberutils.h"

#include <atomic>
#include <cmath>
#include <numbers>
#include <utility>

namespace pelta::dbaccess {

int roundToStep(double value, int step) {
    if (step == 0)
        return static_cast<int>(value);
    double shifted = value + step / 2;
    if (value < 0)
        shifted -= step;
    const int b = static_cast<int>(shifted);
    return step * (b / step);
}

bool isNearZero(double value) {
    return std::fabs(value) < 0.01;
}

double angleBetween(double vertexX, double vertexY, double firstX, double firstY, double secondX,
                    double secondY) {
    if ((firstX == vertexX && firstY == vertexY) || (secondX == vertexX && secondY == vertexY))
        return 0.0;
    double a =
        std::atan2(secondY - vertexY, secondX - vertexX) - std::atan2(firstY - vertexY, firstX - vertexX);
    if (a > std::numbers::pi)
        a -= 2 * std::numbers::pi;
    else if (a < -std::numbers::pi)
        a += 2 * std::numbers::pi;
    return a;
}

namespace {

struct PaperSize {
    int width;
    int height;
};

// Nominal sizes of the Windows paper codes 1..68, tenths of a millimetre.
constexpr PaperSize paperSizes[68] = {
    {2159, 2794},  // 1 Letter
    {2159, 2794},  // 2 Letter Small
    {2794, 4318},  // 3 Tabloid
    {4318, 2794},  // 4 Ledger
    {2159, 3556},  // 5 Legal
    {1397, 2159},  // 6 Statement
    {1842, 2667},  // 7 Executive
    {2970, 4200},  // 8 A3
    {2100, 2970},  // 9 A4
    {2100, 2970},  // 10 A4 Small
    {1480, 2100},  // 11 A5
    {2500, 3540},  // 12 B4 (JIS)
    {1820, 2570},  // 13 B5 (JIS)
    {2159, 3302},  // 14 Folio
    {2150, 2750},  // 15 Quarto
    {2540, 3556},  // 16 10x14 in
    {2794, 4318},  // 17 11x17 in
    {2159, 2794},  // 18 Note
    {984, 2254},   // 19 Envelope #9
    {1048, 2413},  // 20 Envelope #10
    {1143, 2635},  // 21 Envelope #11
    {1207, 2794},  // 22 Envelope #12
    {1270, 2921},  // 23 Envelope #14
    {4318, 5588},  // 24 C sheet
    {5588, 8636},  // 25 D sheet
    {8636, 11176}, // 26 E sheet
    {1100, 2200},  // 27 Envelope DL
    {1620, 2290},  // 28 Envelope C5
    {3240, 4580},  // 29 Envelope C3
    {2290, 3240},  // 30 Envelope C4
    {1140, 1620},  // 31 Envelope C6
    {1140, 2290},  // 32 Envelope C65
    {2500, 3530},  // 33 Envelope B4
    {1760, 2500},  // 34 Envelope B5
    {1760, 1250},  // 35 Envelope B6
    {1100, 2300},  // 36 Envelope Italy
    {984, 1905},   // 37 Envelope Monarch
    {921, 1651},   // 38 Envelope 6 3/4
    {3778, 2794},  // 39 US Std Fanfold
    {2159, 3048},  // 40 German Std Fanfold
    {2159, 3302},  // 41 German Legal Fanfold
    {2500, 3530},  // 42 B4 (ISO)
    {1000, 1480},  // 43 Japanese Postcard
    {2286, 2794},  // 44 9x11 in
    {2540, 2794},  // 45 10x11 in
    {3810, 2794},  // 46 15x11 in
    {2200, 2200},  // 47 Envelope Invite
    {0, 0},        // 48 reserved
    {0, 0},        // 49 reserved
    {2413, 3048},  // 50 Letter Extra
    {2413, 3810},  // 51 Legal Extra
    {2969, 4572},  // 52 Tabloid Extra
    {2355, 3223},  // 53 A4 Extra
    {2159, 2794},  // 54 Letter Transverse
    {2100, 2970},  // 55 A4 Transverse
    {2413, 3048},  // 56 Letter Extra Transverse
    {2270, 3560},  // 57 SuperA/A4
    {3050, 4870},  // 58 SuperB/A3
    {2159, 3223},  // 59 Letter Plus
    {2100, 3300},  // 60 A4 Plus
    {1480, 2100},  // 61 A5 Transverse
    {1820, 2570},  // 62 B5 (JIS) Transverse
    {3220, 4450},  // 63 A3 Extra
    {1740, 2350},  // 64 A5 Extra
    {2010, 2760},  // 65 B5 (ISO) Extra
    {4200, 5940},  // 66 A2
    {2970, 4200},  // 67 A3 Transverse
    {3220, 4450},  // 68 A3 Extra Transverse
};

std::atomic<int> blendTransparency{0};
std::atomic<ColourRef> blendBackground{0};

} // namespace

bool paperSizeOf(const PrinterPaper& paper, int& width, int& height) {
    width = paper.paperWidth;
    height = paper.paperLength;
    const int code = paper.paperCode;
    if (code == 0) {
    } else if (code >= 1 && code <= 68) {
        width = paperSizes[code - 1].width;
        height = paperSizes[code - 1].height;
    } else if (code == 122 || code == 132 || code == 190 || code == 271 || code == 621) {
        width = 5920;
        height = 8400;
    } else if (code == 131 || code == 186 || code == 191 || code == 270 || code == 622) {
        width = 8400;
        height = 11840;
    } else if (code == 272) {
        width = 4200;
        height = 5920;
    } else if (code == 273) {
        width = 2960;
        height = 4200;
    } else {
        return false;
    }
    if (paper.orientation == 2)
        std::swap(width, height);
    return true;
}

void setBlendParams(int transparency, ColourRef background) {
    blendTransparency = transparency;
    blendBackground = background;
}

ColourRef blendColor(ColourRef colour, int weight, ColourRef other) {
    if (weight < 1 || weight > 254)
        return colour;
    ColourRef out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned a = (colour >> shift) & 0xFFu;
        const unsigned b = (other >> shift) & 0xFFu;
        const unsigned w = static_cast<unsigned>(weight);
        out |= ((w * a + (255u - w) * b) / 255u) << shift;
    }
    return out;
}

ColourRef blendWithBackground(ColourRef colour) {
    return blendColor(colour, blendTransparency, blendBackground);
}

} // namespace pelta::dbaccess
