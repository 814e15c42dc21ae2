/*
 * Paints a style sample into a recording backend and compares the recorded primitives, picked by
 * kind and turned into text, with literal expected lines. Each painting runs the same horizontal
 * pipe from (40,35) to (160,35) with a default style table, so only laying, node colour, node size
 * and font height differ. A fresh backend goes with each painting, which keeps the primitives of
 * one out of the lists of the next.
 */
#include "app/shell/stylesample.h"
#include "view/core/recordingbackend.h"

#include <gtest/gtest.h>

namespace pelta::app {
namespace {

// Keeps the recorded order, so the expected lists fix the drawing order within one kind but not
// how different kinds interleave.
std::vector<std::string> drawn(const view::RecordingBackend& backend, view::RecordedPrimitive::Kind kind) {
    std::vector<std::string> lines;
    for (const view::RecordedPrimitive& p : backend.primitives())
        if (p.kind == kind)
            lines.push_back(p.describe());
    return lines;
}

// Laying kind 1 is dashed by default: every pipe breaks at the middle 100 with a
// 10-pixel gap; offset trunc(1.5) = 1, width 1; the arrows' tips at each piece's
// middle, their bases 8 pixels back along the piece's direction.
TEST(StyleSample, DashedLayingDrawsFourPiecesAndFourArrows) {
    const LineStyleTable table;
    view::RecordingBackend backend;
    StyleSampleSettings settings;
    settings.laying = 1;
    paintStyleSample(backend, table, 40, 35, 160, 35, settings, {"Arial", 10});
    using Kind = view::RecordedPrimitive::Kind;
    // The middle is (40 + 160) / 2 = 100, so the pieces stop at 95 and resume at 105. One pipe
    // lies at y 35 - 1 = 34, the other at 36 with its ends swapped, yet its left piece still comes
    // first.
    EXPECT_EQ(drawn(backend, Kind::Polyline), (std::vector<std::string>{
                                                  "polyline 40,34 95,34 pen 7f0000 1",
                                                  "polyline 105,34 160,34 pen 7f0000 1",
                                                  "polyline 95,36 40,36 pen 00007f 1",
                                                  "polyline 160,36 105,36 pen 00007f 1",
                                              }));
    // Piece 40 to 95 has its middle at 67.5, cut to 67; the base is at 67 - 8 = 59, 3 pixels above
    // and below the line. On the opposite pipe the base is at 67 + 8 = 75, so the tip points left.
    EXPECT_EQ(drawn(backend, Kind::Polygon), (std::vector<std::string>{
                                                 "polygon 67,34 59,37 59,31 pen 7f0000 1 brush ff0000",
                                                 "polygon 132,34 124,37 124,31 pen 7f0000 1 brush ff0000",
                                                 "polygon 67,36 75,39 75,33 pen 00007f 1 brush 0000ff",
                                                 "polygon 132,36 140,39 140,33 pen 00007f 1 brush 0000ff",
                                             }));
    EXPECT_EQ(drawn(backend, Kind::Text),
              (std::vector<std::string>{"text 40,40 \"Узел\" font Arial 10 colour 000000 align top-centre",
                                        "text 160,42 \"Потребитель\" font Arial 10 colour 000000 align "
                                        "top-centre"}));
    // Solid (laying 0): one piece each way.
    view::RecordingBackend solid;
    settings.laying = 0;
    paintStyleSample(solid, table, 40, 35, 160, 35, settings, {"Arial", 10});
    EXPECT_EQ(drawn(solid, Kind::Polyline), (std::vector<std::string>{"polyline 40,34 160,34 pen 7f0000 1",
                                                                      "polyline 160,36 40,36 pen 00007f 1"}));
}

TEST(StyleSample, NodeColourAndSize) {
    const LineStyleTable table;
    StyleSampleSettings settings;
    settings.nodeColour = 0;
    settings.nodeSize = 2;
    view::RecordingBackend backend;
    paintStyleSample(backend, table, 40, 35, 160, 35, settings, {"Arial", 0});
    // Size 2 gives the node at x 40 a radius of 6: 34 to 46. The node at x 160 has the same inner
    // circle inside one of radius 10. Colour 0 leaves the first node without a brush.
    EXPECT_EQ(drawn(backend, view::RecordedPrimitive::Kind::Ellipse),
              (std::vector<std::string>{"ellipse box 34,29,46,41 pen 7f0000 1 brush none",
                                        "ellipse box 150,25,170,45 pen 7f0000 1 brush ffffff",
                                        "ellipse box 154,29,166,41 pen 7f0000 1 brush 7f0000"}));
    // A font height of 0 becomes 1.
    EXPECT_EQ(backend.primitives().back().font.height, 1);
    view::RecordingBackend coloured;
    // Green is the middle byte, so this value reads the same in RGB and BGR order.
    settings.nodeColour = 0x00FF00;
    settings.nodeSize = 1;
    paintStyleSample(coloured, table, 40, 35, 160, 35, settings, {"Arial", 10});
    // The first ellipse is the node at x 40; size 1 halves its radius to 3, hence 37 to 43.
    EXPECT_EQ(drawn(coloured, view::RecordedPrimitive::Kind::Ellipse).front(),
              "ellipse box 37,32,43,38 pen 7f0000 1 brush 00ff00");
}

} // namespace
} // namespace pelta::app
