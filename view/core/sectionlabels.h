#pragma once
// The parameter labels of links: a framed box beside a link's middle listing
// its values one line each ("q=13.0; 3.0"), supply in dark red and return in
// dark blue, joined to the link by a leader line. The value texts also serve
// the DXF export of the scheme.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/labeltext.h"
#include "view/core/drawingbackend.h"

namespace pelta::view {

inline constexpr Colour kLabelSupplyColour = 0x00007F; // dark red
inline constexpr Colour kLabelReturnColour = 0x7F0000; // dark blue
inline constexpr int kMaxLabelLines = 256;
// The blank last line where the live value of the link's tag is drawn.
inline const std::string kLiveValuePlaceholder(16, ' ');

// The value texts, the same the DXF export prints.
using dbaccess::formatLabelNumber;
using dbaccess::formatLabelValues;

// What a link's label shows, as the network model holds it.
struct LinkLabelData {
    struct Pipe {
        double flow = 0, dlina = 0, diametr = 0, a9 = 0, a10 = 0, a14 = 0, tzam = 0;
    };
    long supplyKey = -1; // record keys; -1 when the link has no such row
    long returnKey = -1;
    bool pipeSection = false;
    bool hasLength = false;   // the element table has a column dlina
    bool hasDiameter = false; // ... and diametr
    bool liveValue = false;   // a label text and a running OPC reader
    Pipe supply, back;
};

// The label lines in their order (q, l, d, v, w, p, z, the live placeholder)
// by the view's switches IsInfo0..IsInfo19 (index i is IsInfo<i>, item i of
// "Отображаемая информация": 1 flows, 2 lengths, 3 diameters, 4 volumes,
// 7 velocities, 8 specific losses, 12 freezing times); at most 256.
std::vector<std::string> sectionLabelLines(const LinkLabelData& link, const std::array<int, 20>& isInfo);

// The box of n lines of widest W and tallest H pixels beside the link from
// (x1, y1) to (x2, y2): margin m = H / 5, box W' = W + m by H' = H n + m, half
// margin h; the corners before ordering (left/top is where the leader line
// ends). None when H is 4 or less or the link is shorter than a pixel.
struct SectionLabelBox {
    int m = 0, boxWidth = 0, boxHeight = 0, half = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    Pixel middle; // the leader line's start
};
std::optional<SectionLabelBox> sectionLabelBox(int widest, int tallest, int lines, double x1, double y1,
                                               double x2, double y2);

// A live value to draw over a label's blank last line.
struct LiveValueEntry {
    std::string tag;
    Pixel at;
    bool operator==(const LiveValueEntry&) const = default;
};

// One label line at (x, y), top-left aligned: the letter and "=" in black,
// then the supply part in dark red and the return part in dark blue.
void drawLabelLine(DrawingBackend& target, int x, int y, const std::string& text);

// Draws the box of `lines` in `font` beside the link (pixels); queues the live
// value of `liveTag` (when not empty) into `liveValues`. False when nothing
// was drawn beyond the measuring.
bool drawSectionLabelBox(DrawingBackend& target, const std::vector<std::string>& lines, const FontSpec& font,
                         Colour background, double x1, double y1, double x2, double y2,
                         const std::string& liveTag = {}, std::vector<LiveValueEntry>* liveValues = nullptr);

} // namespace pelta::view
