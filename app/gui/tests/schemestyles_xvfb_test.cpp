#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "app/gui/schemeview/schemerenderer.h"
#include "app/shell/colorranges.h"
#include "app/shell/schemehighlight.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "view/glyphs/symboldrawing.h"
#include "view/gui/painterbackend.h"

namespace pelta::app {
namespace {

using model::CNetworkGraph;
using model::ElementRecord;
using model::SectionLink;

ElementRecord* addNode(CNetworkGraph& graph, const std::string& name, double x, double y) {
    ElementRecord record(model::makeNodeKey("к", name, U' '));
    record.position = {x, y, 0};
    record.nodeClass = 0;
    return graph.InsertNode(record);
}

// A pipe section with separate supply and return rows, so both pipes stand
// apart by the style's offset.
SectionLink* addPipe(CNetworkGraph& graph, ElementRecord* a, ElementRecord* b, double diameter,
                     char32_t laying) {
    SectionLink* link = graph.GetOrAddLink(a, b, dbaccess::MapShape{}, true);
    link->elementIndex = 0;
    link->supplyRow = 1;
    link->returnRow = 2;
    link->supplyData.diametr = link->returnData.diametr = diameter;
    link->layingType = laying;
    return link;
}

// The run of pixels of `colour` through a pixel within 3 of (x, y), along a
// row (horizontal) or a column: its first and last coordinate, or {-1, -1}.
std::pair<int, int> runOf(const QImage& image, int x, int y, QRgb colour, bool horizontal) {
    const int limit = horizontal ? image.width() : image.height();
    auto at = [&](int i) {
        if (i < 0 || i >= limit)
            return false;
        const QRgb pixel = horizontal ? image.pixel(i, y) : image.pixel(x, i);
        return (pixel & 0xFFFFFF) == (colour & 0xFFFFFF);
    };
    const int centre = horizontal ? x : y;
    for (int step : {0, -1, 1, -2, 2, -3, 3}) {
        if (!at(centre + step))
            continue;
        int first = centre + step, last = centre + step;
        while (at(first - 1))
            --first;
        while (at(last + 1))
            ++last;
        return {first, last};
    }
    return {-1, -1};
}

// Five pipes drawn at one world unit a pixel and 1:37, where the symbol
// divisor M = (37 / 37) / (1500 / 1500) is 1 and the density 96 / 96 is 1, so
// a style's width w gives a pen of w pixels and its offset o puts each pipe o
// pixels off the axis: for a link drawn left to right the supply lies below
// (y + o) and the return above; downward, the supply lies left (x − o).
//  - distribution pipe (diameter 100, laying " "): width 2, offset 4;
//  - trunk pipe (diameter 500, laying "К"): width 6, offset 8;
//  - three distribution pipes whose supply takes the band of 5, 15 and 40
//    against the limits 10 and 30: red, green and blue; their return keeps
//    the style's colour.
TEST(SchemeStylePicture, PipesTakeTheirStylesWidthOffsetAndColourAndTheBandsColour) {
    testing::GuiFixture fixture;
    CNetworkGraph graph;
    SectionLink* distribution =
        addPipe(graph, addNode(graph, "A", 100, 100), addNode(graph, "B", 300, 100), 100, U' ');
    SectionLink* trunk =
        addPipe(graph, addNode(graph, "C", 500, 100), addNode(graph, "D", 500, 400), 500, U'К');
    const double values[] = {5, 15, 40};
    std::vector<SectionLink*> banded;
    for (int i = 0; i < 3; ++i) {
        const double y = 200 + 100 * i;
        banded.push_back(addPipe(graph, addNode(graph, "E" + std::to_string(i), 100, y),
                                 addNode(graph, "F" + std::to_string(i), 300, y), 100, U' '));
    }
    // A consumer alone, coloured by the band of 15.
    ElementRecord* consumer = addNode(graph, "P", 580, 300);
    consumer->nodeClass = 1;
    consumer->supplyRow = 1;
    ASSERT_EQ(linkSizeClass(*distribution, 0), 1);
    ASSERT_EQ(linkSizeClass(*trunk, 0), 0);

    LineStyleTable styles;
    styles.entries[LineStyleTable::entryIndex(LineClass::Distribution, Placement::Overground)] = {true, 2.0,
                                                                                                  4.0};
    styles.entries[LineStyleTable::entryIndex(LineClass::Trunk, Placement::Channel)] = {true, 6.0, 8.0};
    constexpr std::uint32_t distSupply = 0x0000C0, distReturn = 0xC0C000, trunkSupply = 0x008000,
                            trunkReturn = 0x800080;
    styles.colours[LineStyleTable::colourIndex(0, 0, 1, 0)] = distSupply;
    styles.colours[LineStyleTable::colourIndex(1, 0, 1, 0)] = distReturn;
    styles.colours[LineStyleTable::colourIndex(0, 0, 0, 0)] = trunkSupply;
    styles.colours[LineStyleTable::colourIndex(1, 0, 0, 0)] = trunkReturn;

    constexpr std::uint32_t red = 0xFF0000, green = 0x00C000, blue = 0x0000FF;
    const RangeGroup band{{10, 30, 0}, {red, green, blue}};
    SchemeColours colours;
    colours.reset(&graph);
    for (int i = 0; i < 3; ++i)
        colours.setLink(banded[static_cast<std::size_t>(i)], 0, rangeColour(band, values[i]));
    colours.setNode(consumer, rangeColour(band, 15));

    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        view::PainterBackend target(painter, 96);
        view::GlyphCanvas canvas;
        canvas.AttachDC(target);
        canvas.SetViewRect(0, 0, 640, 480);
        SchemeViewShared shared;
        SchemeViewSwitches switches;
        switches.isNaprDav = 0;
        switches.isPodp = 0;
        SchemeRenderer::Input input;
        input.graph = &graph;
        input.shared = &shared;
        input.switches = &switches;
        input.styles = &styles;
        input.colours = &colours;
        input.width = 640;
        input.height = 480;
        input.unitsPerPixel = 1;
        input.displayScale = 37;
        SchemeRenderer renderer(canvas, target, &painter, input);
        ASSERT_DOUBLE_EQ(renderer.symbolDivisor(), 1.0);
        renderer.drawNetwork();
    }
    QDir().mkpath(PICTURE_DIR);
    image.save(QStringLiteral(PICTURE_DIR "/schemestyles.png"));

    auto rgb = [](std::uint32_t c) { return qRgb((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); };
    // Across the middle of each pipe: the run of the pipe's colour, its
    // length the width in pixels and its middle the offset from the axis.
    struct Case {
        const char* what;
        int x, y;
        bool horizontal; // the run is searched along a row (for the vertical pipe)
        std::uint32_t colour;
        int width;
        double middle;
    };
    const Case cases[] = {
        {"distribution supply", 200, 104, false, distSupply, 2, 104},
        {"distribution return", 200, 96, false, distReturn, 2, 96},
        {"trunk supply", 492, 250, true, trunkSupply, 6, 492},
        {"trunk return", 508, 250, true, trunkReturn, 6, 508},
        {"band below the first limit", 200, 204, false, red, 2, 204},
        {"band between the limits", 200, 304, false, green, 2, 304},
        {"band above the second limit", 200, 404, false, blue, 2, 404},
        {"banded pipe's return", 200, 296, false, distReturn, 2, 296},
    };
    for (const Case& c : cases) {
        const auto [first, last] = runOf(image, c.x, c.y, rgb(c.colour), c.horizontal);
        ASSERT_GE(first, 0) << c.what;
        EXPECT_EQ(last - first + 1, c.width) << c.what;
        EXPECT_NEAR((first + last) / 2.0, c.middle, 1.0) << c.what;
    }
    // The axis between the two pipes stays blank.
    EXPECT_EQ(image.pixel(200, 100) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(500, 250) & 0xFFFFFF, 0xFFFFFFu);
    // The consumer keeps its symbol's colour (black ring and centre dot) and
    // carries a halo of radius 15 in its own colour: outline green, inside
    // the pale tint (30 × c + 225 × 255) / 255 per channel: (225, 247, 225).
    EXPECT_EQ(image.pixel(580, 300) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(image.pixel(583, 300) & 0xFFFFFF, 0xFFFFFFu); // inside the ring of radius 5
    EXPECT_EQ(image.pixel(590, 300) & 0xFFFFFF, qRgb(225, 247, 225) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(580, 290) & 0xFFFFFF, qRgb(225, 247, 225) & 0xFFFFFF);
    EXPECT_GT(testing::pixelsOf(image, 595, 300, rgb(green), 1), 0);
    EXPECT_EQ(testing::pixelsOf(image, 580, 300, rgb(green), 4), 0);
    EXPECT_EQ(image.pixel(600, 300) & 0xFFFFFF, 0xFFFFFFu);
    // No band reaches a pipe it was not given to.
    for (const std::uint32_t colour : {red, green, blue}) {
        EXPECT_EQ(testing::pixelsOf(image, 200, 104, rgb(colour), 3), 0);
        EXPECT_EQ(testing::pixelsOf(image, 492, 250, rgb(colour), 3), 0);
    }
}

} // namespace
} // namespace pelta::app
