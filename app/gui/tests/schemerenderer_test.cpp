/*
 * Drives the scheme renderer over networks built in memory and checks what comes out: the order of
 * the layers, the recorded drawing calls, colours, labels and, where a real painter is used, the
 * pixels. A typical test builds a graph with the helpers, hands it to a frame record that ties a
 * recording backend, a canvas, switches and input together, adjusts that input, and then asks for
 * a renderer and draws. Further tests compare the draw index and the kept bounds with plain walks
 * over the same graph, as built and after edits, so they depend on the graph telling both of its
 * changes. The random networks use fixed seeds, so a failure repeats with the same standard
 * library.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>

#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemerenderer.h"
#include "app/shell/schemehighlight.h"
#include "dbaccess/shapegeometry.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/sectionlink.h"
#include "view/core/recordingbackend.h"
#include "view/glyphs/symboldrawing.h"
#include "view/gui/painterbackend.h"
#include "guifixture.h"

namespace pelta::app {
namespace {

using model::CNetworkGraph;
using model::ElementRecord;
using model::SectionLink;

// The key is made of kod, name and a blank third part, so two nodes may share a kod as long as
// their names differ. The returned pointer is the graph's own record: the tests keep it while they
// add further nodes and links, and drop it once that node is removed. A position of (0, 0) makes
// an unplaced node.
ElementRecord* addNode(CNetworkGraph& graph, const std::string& kod, const std::string& name, double x,
                       double y, int nodeClass = 0) {
    ElementRecord record(model::makeNodeKey(kod, name, U' '));
    record.position = {x, y, 0};
    record.nodeClass = nodeClass;
    return graph.InsertNode(record);
}

// The points are the bends between the two ends, in world units and in order from a to b; with
// none the link is one straight segment. The record comes back from the graph, so a test can go on
// to change its rows, states or diameters before drawing.
SectionLink* addLink(CNetworkGraph& graph, ElementRecord* a, ElementRecord* b,
                     std::vector<std::pair<double, double>> points = {}) {
    dbaccess::MapShape shape;
    for (auto [x, y] : points)
        shape.AddPoint(x, y);
    SectionLink* link = graph.GetOrAddLink(a, b, shape, true);
    link->elementIndex = 0;
    // Both rows are set, so the link starts with a supply and a return pipe. Tests that want a
    // pipe absent put −1 in its row afterwards.
    link->supplyRow = 1;
    link->returnRow = 2;
    return link;
}

// A grid of `side` × `side` nodes 1000 units apart from (10000, 10000), each
// joined to its right and lower neighbour; every seventh link bends once.
void buildGrid(CNetworkGraph& graph, int side, double x0 = 10000, double y0 = 10000) {
    // Nodes are stored row by row, so the node in row r and column c is nodes[r × side + c] and is
    // named N followed by that number; in a grid of 4, N5 is row 1, column 1. The links are made
    // in a second pass because a link needs both of its end records.
    std::vector<ElementRecord*> nodes;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            nodes.push_back(addNode(graph, "к", "N" + std::to_string(r * side + c), x0 + c * 1000,
                                    y0 + r * 1000, (r + c) % 3));
    // Counts the links to the right neighbour alone; links down are always straight. A grid of 3
    // has 6 links to the right and so no bend, a grid of 4 has 12 and bends the seventh, N8 to N9,
    // and a grid of 14 has 182 with 26 bends.
    int n = 0;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            ElementRecord* a = nodes[static_cast<std::size_t>(r * side + c)];
            if (c + 1 < side) {
                ElementRecord* b = nodes[static_cast<std::size_t>(r * side + c + 1)];
                if (++n % 7 == 0)
                    addLink(graph, a, b, {{a->position.x + 500, a->position.y + 300}});
                else
                    addLink(graph, a, b);
            }
            if (r + 1 < side)
                addLink(graph, a, nodes[static_cast<std::size_t>((r + 1) * side + c)]);
        }
}

// A frame of world (0, 0)–(width, height) × unitsPerPixel on a recording backend.
struct Frame {
    // The input points at shared and switches of this same object, and the canvas is attached to
    // its target, so a frame has to stay where it was made: a copy would still point into the
    // first one.
    view::RecordingBackend target;
    view::GlyphCanvas canvas;
    SchemeViewShared shared;
    SchemeViewSwitches switches;
    SchemeRenderer::Input input;

    // With the defaults the 800 × 600 pixels cover world x from 9000 to 17000 and y from 9000 to
    // 15000. A world coordinate becomes (value − origin) / unitsPerPixel, so 10000 falls on pixel
    // (10000 − 9000) / 10 = 100, the first row and column of the default grid.
    explicit Frame(CNetworkGraph* graph, double originX = 9000, double originY = 9000,
                   double unitsPerPixel = 10) {
        canvas.AttachDC(target);
        canvas.SetViewRect(0, 0, 800, 600);
        input.graph = graph;
        input.shared = &shared;
        input.switches = &switches;
        input.originX = originX;
        input.originY = originY;
        input.unitsPerPixel = unitsPerPixel;
        input.width = 800;
        input.height = 600;
        // The scale that decides between symbols and plain lines is set apart from the pixel size,
        // so a test can cross the limit masPodp without changing which part of the world is seen.
        input.displayScale = unitsPerPixel;
        // A step of 0 leaves the grid layer out of the frame; tests that want it set a step of
        // their own.
        input.gridStep = 0;
    }
    // No painter is passed, since the drawing is recorded on the target. Tests change the input
    // first and call this afterwards.
    SchemeRenderer renderer() { return SchemeRenderer(canvas, target, nullptr, input); }
};

// The transparency weight w fades the background layers toward the background
// colour: each channel becomes (w × c + (255 − w) × background) / 255, worked
// by hand on white for a black and a red picture; 0 and 255 leave them.
TEST(SchemeRendering, TheTransparencyFadesTheBackgroundLayersTowardTheBackground) {
    struct Case {
        int weight;
        int black;    // each channel of the black picture
        int redGreen; // green and blue of the red one (red stays 255)
    };
    // Weight 128 turns black into (128 × 0 + 127 × 255) / 255 = 127, and weight 51 into 204. A
    // weight of 0 is the exception to the formula: it would give 255, the bare background, but the
    // layer is drawn unfaded instead.
    const Case cases[] = {{255, 0, 0}, {0, 0, 0}, {128, 127, 127}, {51, 204, 204}, {204, 51, 51}};
    for (const Case& c : cases) {
        QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // No graph is needed, because the test calls drawUnderlays alone and never reaches the
        // network.
        Frame frame(nullptr);
        frame.input.width = 40;
        frame.input.height = 20;
        frame.input.transparency = c.weight;
        frame.switches.isPicture = 1;
        frame.input.pictures = [](QPainter& p) {
            p.fillRect(QRect(0, 0, 20, 20), Qt::black);
            p.fillRect(QRect(20, 0, 20, 20), Qt::red);
        };
        SchemeRenderer renderer(frame.canvas, frame.target, &painter, frame.input);
        renderer.drawUnderlays();
        painter.end();
        // One sample from the middle of each half, away from the seam at x = 20. Black and the two
        // faded channels may be off by 1 for rounding; red on white is 255 in both, so that
        // channel has to be exact.
        const QColor black = image.pixelColor(5, 5), red = image.pixelColor(30, 5);
        EXPECT_NEAR(black.red(), c.black, 1) << c.weight;
        EXPECT_NEAR(black.green(), c.black, 1) << c.weight;
        EXPECT_NEAR(black.blue(), c.black, 1) << c.weight;
        EXPECT_EQ(red.red(), 255) << c.weight;
        EXPECT_NEAR(red.green(), c.redGreen, 1) << c.weight;
        EXPECT_NEAR(red.blue(), c.redGreen, 1) << c.weight;
    }
}

TEST(SchemeRendering, OneFrameDrawsItsLayersInOrderAndAFailingMapLeavesTheNetwork) {
    CNetworkGraph graph, behind;
    buildGrid(graph, 14);
    buildGrid(behind, 3);
    RecordingMapServices map;
    Frame frame(&graph);
    // The additional graph is drawn as a layer of its own before the active one, so the active
    // network lies on top where the two overlap.
    frame.input.additional = {&behind};
    frame.input.map = &map;
    // Callbacks that paint nothing are enough here: the trace names a layer when its turn comes,
    // whatever it puts on the picture.
    frame.input.tiles = [](QPainter&) {};
    frame.input.pictures = [](QPainter&) {};
    frame.switches.isPicture = 1;
    frame.input.gridStep = 100;
    SchemeRenderer renderer = frame.renderer();
    renderer.DrawSchemeContents();
    // Map pass −1 and geobase pass −2 lie under the network, the geobase passes 1, 6 and 33 over
    // the texts, and map pass 6 above those; the frame and the grid come last. Moving a layer in
    // the renderer changes what covers what, and shows up here.
    const std::vector<std::string> expected = {
        "underlays",        "map -1",       "tiles", "pictures",  "geobase -2",
        "graph additional", "graph active", "texts", "geobase 1", "geobase 6",
        "geobase 33",       "map 6",        "frame", "grid"};
    EXPECT_EQ(renderer.trace(), expected);
    // The flag tells the kinds apart, true for the geobase and false for the map. It is needed
    // because both have a pass 6, and the order must be the one in the trace.
    const std::vector<std::pair<bool, int>> passes = {{false, -1}, {true, -2}, {true, 1},
                                                      {true, 6},   {true, 33}, {false, 6}};
    EXPECT_EQ(map.passes, passes);

    // Menu mode 2 has no map passes; the geobase switch off has no geobase passes.
    Frame minimum(&graph);
    minimum.shared.menuMode = kMenuModeMinimum;
    minimum.switches.isGeobaza = 0;
    // The map services are supplied although no pass of theirs is expected, so their absence from
    // the trace comes from the mode and the switch, not from having no map.
    minimum.input.map = &map;
    SchemeRenderer second = minimum.renderer();
    second.DrawSchemeContents();
    EXPECT_EQ(second.trace(), (std::vector<std::string>{"underlays", "graph active", "texts", "frame"}));

    // Throws from the map passes and keeps the recording geobase passes. Nothing in the test
    // catches the error, so DrawSchemeContents has to hold it and go on to the network; the view
    // takes in about 8 columns and 6 rows of the grid, which with their links come to more than
    // 100 elements.
    struct FailingMap : RecordingMapServices {
        void drawPass(QPainter&, const MapDrawTransform&, int) override {
            throw std::runtime_error("broken");
        }
    } failing;
    Frame broken(&graph);
    broken.input.map = &failing;
    SchemeRenderer third = broken.renderer();
    third.DrawSchemeContents();
    EXPECT_GT(third.drawnElements(), 100u);
    EXPECT_GT(broken.target.primitives().size(), 100u);
}

// The grid spans 900000 to 902000 while the view ends at 17000, so no element is met. The extents
// still have to come from the whole graph, with a margin of 100 units on each side: 899900 at the
// left and 902100 at the bottom. The frame is switched off so that nothing else could be recorded.
TEST(SchemeRendering, AGraphOutsideTheViewDrawsNothingButSetsTheExtents) {
    CNetworkGraph graph;
    buildGrid(graph, 3, 900000, 900000);
    Frame frame(&graph);
    frame.input.frameShown = false;
    SchemeRenderer renderer = frame.renderer();
    renderer.drawNetwork();
    EXPECT_TRUE(frame.target.primitives().empty());
    ASSERT_TRUE(renderer.extentsSet());
    EXPECT_DOUBLE_EQ(renderer.extents().x1, 900000 - 100);
    EXPECT_DOUBLE_EQ(renderer.extents().y2, 902000 + 100);
}

TEST(SchemeRendering, FromTheNodeScaleLimitOnlyPlainLinkLinesAreDrawn) {
    CNetworkGraph graph;
    buildGrid(graph, 6);
    Frame frame(&graph);
    // Exactly at the limit, not above it: the limit itself already belongs to the plain lines, and
    // one unit less, as in the second frame below, brings the nodes back.
    frame.input.displayScale = frame.shared.masPodp;
    SchemeRenderer renderer = frame.renderer();
    renderer.drawNetwork();
    ASSERT_FALSE(frame.target.primitives().empty());
    for (const auto& primitive : frame.target.primitives()) {
        EXPECT_EQ(primitive.kind, view::RecordedPrimitive::Kind::Polyline) << primitive.describe();
        // The grid of 6 has bent links inside the view, so a link with a bend has to arrive as one
        // two-point line for each segment, not as a single line of three points.
        EXPECT_EQ(primitive.points.size(), 2u);
    }
    // Below the limit the nodes come with their glyphs.
    Frame closer(&graph);
    closer.input.displayScale = closer.shared.masPodp - 1;
    SchemeRenderer near = closer.renderer();
    near.drawNetwork();
    EXPECT_GT(closer.target.primitives().size(), frame.target.primitives().size());
}

TEST(SchemeRendering, NodeColoursFollowTheFlagsAndTheAutomationMarkWinsLast) {
    CNetworkGraph graph;
    ElementRecord* node = addNode(graph, "к", "A", 100, 100);
    // A node at (0, 0) counts as unplaced. It is joined to the other node only in the later cases,
    // as the neighbour that changes that node's colour.
    ElementRecord* far = addNode(graph, "к", "B", 0, 0);
    Frame frame(&graph);
    struct Case {
        int selected, switchedOff, highlight;
        char32_t automation;
        std::int32_t supplyRow;
        bool unplacedNeighbour;
        view::Colour colour;
    };
    // Colours are 0x00BBGGRR, so 0xFF0000 is blue and 0x0000FF red. Read as a ranking: switched
    // off beats highlighted (0x007F00 over 0x00FF00), and the automation mark beats everything,
    // even with the node switched off, highlighted, without a supply row and next to an unplaced
    // neighbour, as in the last case.
    const Case cases[] = {
        {0, 0, 0, U' ', 5, false, 0x000000},  {1, 0, 0, U' ', 5, false, 0xFF0000},
        {0, 0, 0, U' ', -1, false, 0x404040}, {1, 0, 0, U'А', 5, false, 0x0000FF},
        {0, 0, 1, U' ', 5, false, 0x00FF00},  {0, 1, 1, U' ', 5, false, 0x007F00},
        {0, 0, 0, U' ', 5, true, 0x007F00},   {0, 1, 1, U'А', -1, true, 0x0000FF},
    };
    SchemeRenderer renderer = frame.renderer();
    for (const Case& c : cases) {
        node->selected = static_cast<std::uint8_t>(c.selected);
        node->switchedOff = static_cast<std::uint8_t>(c.switchedOff);
        node->pr_avtomat = c.automation;
        node->supplyRow = c.supplyRow;
        // The link, once made, stays for the rest of the loop, so cases that expect no unplaced
        // neighbour have to stand before the first one that asks for it.
        if (c.unplacedNeighbour && !node->links)
            addLink(graph, node, far);
        EXPECT_EQ(renderer.nodeColour(*node, c.highlight), c.colour)
            << c.selected << c.switchedOff << c.highlight << c.supplyRow << c.unplacedNeighbour;
    }
}

TEST(SchemeRendering, ALinkWithTwoPointsCarriesItsLabelOnTheSecondSegment) {
    CNetworkGraph graph;
    ElementRecord* a = addNode(graph, "к", "A", 10000, 10000);
    ElementRecord* b = addNode(graph, "к", "B", 16000, 10000);
    // In pixels the link runs (100, 100), (300, 200), (500, 200), (700, 100). The outer segments
    // are about 224 pixels long and the middle one 200, so the label does not simply go to the
    // longest segment.
    addLink(graph, a, b, {{12000, 11000}, {14000, 11000}});
    Frame frame(&graph);
    // Both switches are needed for a label to be asked for: the general one for values and at
    // least one of the kinds of value.
    frame.switches.isPeltaInf = 1;
    frame.switches.isInfo[1] = 1;
    std::vector<std::array<double, 4>> labelled;
    frame.input.sectionLabel = [&](view::DrawingBackend&, const SectionLink&, double x1, double y1, double x2,
                                   double y2, std::vector<LivePlace>*) {
        labelled.push_back({x1, y1, x2, y2});
    };
    SchemeRenderer renderer = frame.renderer();
    renderer.drawNetwork();
    // One label for the whole link, not one for each of its three segments; the assertion also
    // guards the access to the first entry.
    ASSERT_EQ(labelled.size(), 1u);
    EXPECT_EQ(labelled[0], (std::array<double, 4>{300, 200, 500, 200}));
}

TEST(SchemeRendering, WithoutExtentsTheFrameHasItsOwnAndTheGridGoesBelowFivePixels) {
    CNetworkGraph empty;
    // The origin puts world (40000, −40000) on pixel (100, 100), and at 1 unit per pixel the
    // expected outline, 400 pixels a side, ends at world (40400, −39600). This square is what the
    // frame falls back to when the graph has no placed node to take extents from.
    Frame frame(&empty, 39900, -40100, 1);
    frame.input.gridStep = 5;
    SchemeRenderer renderer = frame.renderer();
    renderer.DrawSchemeContents();
    ASSERT_FALSE(frame.target.primitives().empty());
    // The empty graph draws nothing and the grid follows the frame, so the first primitive is the
    // outline.
    const auto& outline = frame.target.primitives().front();
    EXPECT_EQ(outline.pen.width, 3);
    EXPECT_EQ(outline.points,
              (std::vector<view::Pixel>{{100, 100}, {500, 100}, {500, 500}, {100, 500}, {100, 100}}));
    EXPECT_EQ(renderer.trace().back(), "grid");

    // A step of 5 units is 5 pixels at 1 unit per pixel and is still drawn. At 1.01 it is 4.95
    // pixels and at 1.5 about 3.3, so the grid is dropped and the frame becomes the last layer.
    for (double unitsPerPixel : {1.01, 1.5}) {
        Frame coarse(&empty, 39900, -40100, unitsPerPixel);
        coarse.input.gridStep = 5;
        SchemeRenderer r = coarse.renderer();
        r.DrawSchemeContents();
        EXPECT_EQ(r.trace().back(), "frame") << unitsPerPixel;
    }
}

TEST(SchemeRendering, RegistryModeHidesTheTwoCodesAndTheirLinksUnlessIsRezhim) {
    CNetworkGraph graph;
    ElementRecord* a = addNode(graph, "к", "A", 10000, 10000);
    ElementRecord* p1 = addNode(graph, "П1", "B", 11000, 10000);
    ElementRecord* p2 = addNode(graph, "П2", "C", 12000, 10000);
    ElementRecord* d = addNode(graph, "к", "D", 10000, 11000);
    addLink(graph, a, p1);
    addLink(graph, p2, d);
    addLink(graph, a, d);
    // With the switch on, the 4 nodes and 3 links are drawn, 7 elements. With it off, nodes B and
    // C go, and with them the links A–B and C–D, since a link is hidden when either end is; nodes
    // A and D and their own link make 3.
    for (int rezhim : {0, 1}) {
        Frame frame(&graph);
        frame.shared.menuMode = kMenuModeRegistry;
        frame.switches.isRezhim = rezhim;
        SchemeRenderer renderer = frame.renderer();
        EXPECT_EQ(renderer.IsNodeHidden(*p1), rezhim == 0);
        EXPECT_EQ(renderer.IsNodeHidden(*p2), rezhim == 0);
        EXPECT_FALSE(renderer.IsNodeHidden(*a));
        renderer.drawNetwork();
        EXPECT_EQ(renderer.drawnElements(), rezhim ? 7u : 3u) << rezhim;
    }
}

// A node's label is its name; in the registry work place it is its label text
// (podp), unless the names are asked for.
TEST(SchemeRendering, TheRegistryWorkPlaceLabelsNodesByTheirLabelText) {
    CNetworkGraph graph;
    ElementRecord* a = addNode(graph, "к", "A-17", 10000, 10000);
    ElementRecord* b = addNode(graph, "к", "B", 14000, 10000);
    addLink(graph, a, b);
    a->labelText = "ТК-5 ул. Садовая";
    struct Case {
        int menuMode, isPodp;
        std::string shown;
    };
    for (const Case& c : {Case{kMenuModeFull, 1, "A-17"}, Case{kMenuModeRegistry, 0, "ТК-5 ул. Садовая"},
                          Case{kMenuModeRegistry, 1, "A-17"}}) {
        // At 1 unit per pixel the font comes out tall enough for a label. The node then lies at
        // pixel (1000, 1000), outside the view, which does not matter because DrawNodeLabel is
        // called directly rather than through the choice of visible nodes.
        Frame frame(&graph, 9000, 9000, 1);
        frame.shared.menuMode = c.menuMode;
        frame.switches.isPodp = c.isPodp;
        SchemeRenderer renderer = frame.renderer();
        // The font has to be selected by hand before the label is drawn, since drawNetwork is not
        // called here. The height check after it stops the test if the font is too small for the
        // comparison to mean anything.
        renderer.SelectSchemeFont();
        ASSERT_GT(renderer.sampleHeight(), 4);
        renderer.DrawNodeLabel(*a);
        std::vector<std::string> texts;
        for (const view::RecordedPrimitive& p : frame.target.primitives())
            if (p.kind == view::RecordedPrimitive::Kind::Text)
                texts.push_back(p.text);
        EXPECT_EQ(texts, std::vector<std::string>{c.shown}) << c.menuMode << c.isPodp;
    }
}

// The index's answer is the full walk's: the same calls in the same order.
TEST(SchemeRendering, TheIndexDrawsWhatTheFullWalkDrawsInItsOrder) {
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        CNetworkGraph graph;
        std::uniform_real_distribution<double> place(10000, 60000);
        std::vector<ElementRecord*> nodes;
        for (int i = 0; i < 300; ++i)
            nodes.push_back(
                addNode(graph, "к", "R" + std::to_string(i), place(random), place(random), i % 6));
        std::uniform_int_distribution<std::size_t> pick(0, nodes.size() - 1);
        for (int i = 0; i < 500; ++i) {
            ElementRecord* a = nodes[pick(random)];
            ElementRecord* b = nodes[pick(random)];
            // A node is not joined to itself; such a draw is skipped, so a round has somewhat
            // fewer than 500 links.
            if (a != b)
                addLink(graph, a, b,
                        i % 5 ? std::vector<std::pair<double, double>>{}
                              : std::vector<std::pair<double, double>>{{place(random), place(random)}});
        }
        std::uniform_real_distribution<double> origin(0, 60000);
        for (int view = 0; view < 6; ++view) {
            const double x = origin(random), y = origin(random);
            // The views alternate between 40 units per pixel, a window of 32000 × 24000 units that
            // meets much of the network, and 5 units, a window of 4000 × 3000 with few hits.
            // Origins run up to 60000, so some windows reach past the network's edge.
            const double units = view % 2 ? 5 : 40;
            Frame indexed(&graph, x, y, units), walked(&graph, x, y, units);
            SchemeRenderer a = indexed.renderer();
            SchemeRenderer b = walked.renderer();
            b.setUseIndex(false);
            a.drawNetwork();
            b.drawNetwork();
            // The logs hold the calls in sequence, so an index that finds the right elements but
            // returns them in another order fails too. Order matters on the screen: what is drawn
            // later covers what came before.
            EXPECT_EQ(indexed.target.log(), walked.target.log()) << round << " " << view;
            EXPECT_EQ(a.drawnElements(), b.drawnElements());
        }
    }
}

// An index kept across many random edits answers as one built afresh after
// each edit: the same rectangles' nodes and links in the same order, the same
// bounds and placed count, the same recorded frame; and it was never rebuilt.
TEST(SchemeRendering, AnIndexFollowingEditsAnswersAsAFreshOne) {
    // The larger network gives queries of more than a thousand hits (their ordering by counting).
    struct Size {
        int nodes, links;
    };
    for (const Size size : {Size{200, 300}, Size{1100, 1900}}) {
        std::mt19937 random(11);
        CNetworkGraph graph;
        std::uniform_real_distribution<double> place(10000, 40000);
        std::vector<ElementRecord*> nodes;
        int named = 0;
        // The random number at the front of the name scatters new nodes over the key order instead
        // of appending them at its end, which the index has to follow when it inserts. The running
        // number at the end keeps the names distinct.
        auto newNode = [&](double x, double y) {
            nodes.push_back(addNode(graph, "к",
                                    "E" + std::to_string(random() % 100000) + "-" + std::to_string(named++), x, y,
                                    named % 6));
        };
        for (int i = 0; i < size.nodes; ++i)
            newNode(place(random), place(random));
        std::uniform_int_distribution<int> percent(0, 99);
        auto anyNode = [&] { return nodes[random() % nodes.size()]; };
        for (int i = 0; i < size.links; ++i) {
            ElementRecord* a = anyNode();
            ElementRecord* b = anyNode();
            if (a != b)
                addLink(graph, a, b,
                        i % 4 ? std::vector<std::pair<double, double>>{}
                              : std::vector<std::pair<double, double>>{{place(random), place(random)}});
        }
        // Owns the index between frames, keyed by the graph. The first drawing fills it; its frame
        // and renderer are gone by the time the edits begin, while the index lives on here.
        std::map<const CNetworkGraph*, std::unique_ptr<SchemeDrawIndex>> kept;
        {
            Frame first(&graph);
            SchemeRenderer r = first.renderer();
            r.setIndexCache(&kept);
            r.drawNetwork();
        }
        // A plain pointer into the cache, valid only while the entry is not replaced. That is
        // checked after the frames drawn further down.
        const SchemeDrawIndex* index = kept.at(&graph).get();
        // Tries up to 20 nodes for one that has a link and returns the first link in its list. If
        // none turns up it returns null and that edit changes nothing, but the comparisons still
        // run.
        auto linksOfAny = [&]() -> SectionLink* {
            for (int tries = 0; tries < 20; ++tries)
                if (ElementRecord* n = anyNode(); n->links)
                    return n->links.link;
            return nullptr;
        };
        for (int edit = 0; edit < 400; ++edit) {
            // The draw of 0 to 99 shares out the edits: 20 % nodes added, 12 % removed, 23 %
            // moved, 20 % links added, 10 % removed, 7 % reversed and 8 % reshaped. With 20 nodes
            // or fewer a removal falls through to a move, so the network cannot run empty.
            const int kind = percent(random);
            std::string what;
            if (kind < 20) {
                what = "node added";
                const bool unplaced = percent(random) < 15;
                newNode(unplaced ? 0 : place(random), unplaced ? 0 : place(random));
            } else if (kind < 32 && nodes.size() > 20) {
                what = "node removed";
                const std::size_t at = random() % nodes.size();
                graph.RemoveNode(nodes[at]->key);
                // The record is gone from the graph, so its pointer must leave the list as well,
                // or anyNode could hand it out again.
                nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (kind < 55) {
                what = "node moved";
                const int where = percent(random);
                // One move in ten takes the node to (0, 0), which unplaces it, and about three in
                // a hundred give it an x that is not a number. The index has to drop such a node
                // from its answers and take it back when a later move places it again.
                const double x = where < 10 ? 0 : where < 13 ? std::nan("") : place(random);
                graph.SetNodePosition(anyNode(), x, where < 10 ? 0 : place(random));
            } else if (kind < 75) {
                what = "link added";
                ElementRecord* a = anyNode();
                ElementRecord* b = anyNode();
                // Bends at y = 5000, and at 45000 when a link is reshaped, lie outside the band of
                // 10000 to 40000 that holds the placed nodes. They stretch the bounds, and the
                // bounds have to shrink again when the link goes or changes.
                if (a != b)
                    addLink(graph, a, b,
                            kind % 2 ? std::vector<std::pair<double, double>>{}
                                     : std::vector<std::pair<double, double>>{{place(random), 5000}});
            } else if (kind < 85) {
                what = "link removed";
                if (SectionLink* link = linksOfAny())
                    graph.unlinkAndFreeLink({link, 0});
            } else if (kind < 92) {
                what = "link reversed";
                if (SectionLink* link = linksOfAny())
                    graph.ReverseLink(link);
            } else {
                what = "link reshaped";
                if (SectionLink* link = linksOfAny())
                    graph.SetLinkPoints(link, {{place(random), 45000, 0}});
            }
            // A stale index is empty, so every comparison after this would fail for the same
            // reason; the test stops here and names the edit that caused it.
            ASSERT_FALSE(index->stale()) << edit << " " << what;
            // Built from the graph as it now stands, this is the reference for the kept index. The
            // checks just below tie the reference itself to the graph's own walks, so the two
            // indexes cannot agree on a common error in the bounds or the placed count.
            SchemeDrawIndex fresh(graph);
            // A fresh index finds the bounds and placed nodes as the graph's own walks do.
            const auto gb = graph.Bounds();
            EXPECT_TRUE(fresh.bounds().left == gb.left && fresh.bounds().top == gb.top &&
                        fresh.bounds().right == gb.right && fresh.bounds().bottom == gb.bottom)
                << edit << " " << what;
            EXPECT_EQ(fresh.placedNodes(), graph.CountPlacedNodes()) << edit << " " << what;
            EXPECT_EQ(index->nodeCount(), fresh.nodeCount()) << edit << " " << what;
            EXPECT_EQ(index->linkCount(), fresh.linkCount()) << edit << " " << what;
            EXPECT_EQ(index->placedNodes(), fresh.placedNodes()) << edit << " " << what;
            const auto kb = index->bounds(), fb = fresh.bounds();
            EXPECT_TRUE(kb.left == fb.left && kb.top == fb.top && kb.right == fb.right && kb.bottom == fb.bottom)
                << edit << " " << what;
            for (int q = 0; q < 3; ++q) {
                // The first rectangle runs a million units to the right and down and gives the
                // long answers; the other two are 8000 a side. Corners are drawn from 0 to 30000,
                // so rectangles begin both outside and inside the network.
                const double x = place(random) - 10000, y = place(random) - 10000, side = q == 0 ? 1e6 : 8000;
                std::vector<ElementRecord*> keptNodes, freshNodes;
                std::vector<SchemeDrawIndex::LinkEntry> keptLinks, freshLinks;
                index->nodesIn(x, y, x + side, y + side, keptNodes);
                fresh.nodesIn(x, y, x + side, y + side, freshNodes);
                index->linksIn(x, y, x + side, y + side, keptLinks);
                fresh.linksIn(x, y, x + side, y + side, freshLinks);
                EXPECT_EQ(keptNodes, freshNodes) << edit << " " << what;
                // The sizes have to agree before the loop reads both lists at the same position.
                // The entries are compared by their link, the part that says which element was
                // found.
                ASSERT_EQ(keptLinks.size(), freshLinks.size()) << edit << " " << what;
                for (std::size_t i = 0; i < keptLinks.size(); ++i)
                    EXPECT_EQ(keptLinks[i].link, freshLinks[i].link) << edit << " " << what << " " << i;
            }
            if (edit % 20 == 0) {
                // The frames drawn with the kept index, and by the full walk.
                Frame withKept(&graph, 9000, 9000, 40), walked(&graph, 9000, 9000, 40);
                SchemeRenderer a = withKept.renderer();
                a.setIndexCache(&kept);
                SchemeRenderer b = walked.renderer();
                b.setUseIndex(false);
                a.drawNetwork();
                b.drawNetwork();
                EXPECT_EQ(withKept.target.log(), walked.target.log()) << edit;
                // Had the renderer put another index in the cache, the plain pointer would refer
                // to a destroyed one, so the test must not go on.
                ASSERT_EQ(kept.at(&graph).get(), index) << "the kept index was replaced";
            }
        }
        // One build, from the first drawing: the edits were all followed in place. Without this
        // check an index that quietly rebuilt itself would pass every comparison above.
        EXPECT_EQ(index->builds(), 1);
    }
}

// The nodes and links a rectangle meets, found by the index and by a walk
// over the doubles, on clusters tighter than a float can tell apart, at
// scales up to beyond the float range, with rectangle edges on, just inside
// and just outside the nodes' coordinates: the same elements in the same
// order, as built and after nodes are moved and removed.
TEST(SchemeRendering, TheIndexMeetsWhatTheDoublesMeetWhereFloatsCannotTellThemApart) {
    struct Scale {
        double origin, step;
    };
    // A float near 7.3e6 moves in steps of 0.5, so nodes 0.01 apart fall on the same float; near
    // 4.1e12 its step is 262144 against 30000 here. The fourth cluster sits at the upper end of
    // the float range, the next two beyond it, and the last is close to zero with a spacing far
    // below a float's step there. As doubles the nodes stay distinct in every cluster.
    const Scale scales[] = {{7.3e6, 0.01},  {-7.3e6, 0.3},  {4.1e12, 3e4}, {3.4028234e38, 1e30},
                            {3.5e38, 1e31}, {1e300, 1e285}, {1e-30, 1e-45}};
    CNetworkGraph graph;
    std::vector<ElementRecord*> nodes;
    int named = 0;
    for (const Scale& scale : scales) {
        // Nine nodes make a 3 × 3 cluster, column i % 3 and row i / 3. The same expression gives
        // the rectangle edges later, so an edge meant to lie on a node matches its coordinate to
        // the last bit.
        for (int i = 0; i < 9; ++i)
            nodes.push_back(addNode(graph, "к", "F" + std::to_string(named++),
                                    scale.origin + (i % 3) * scale.step,
                                    scale.origin + (i / 3) * scale.step));
        const std::size_t first = nodes.size() - 9;
        // A chain through the cluster, then links that start at the later node and lead back four
        // places, so the first end is not always the node added first.
        for (std::size_t i = first; i + 1 < nodes.size(); ++i)
            addLink(graph, nodes[i], nodes[i + 1]);
        for (std::size_t i = first; i + 4 < nodes.size(); i += 2)
            addLink(graph, nodes[i + 4], nodes[i]);
    }
    // What the walk over the graph's doubles finds, in key order and each node's list.
    auto walked = [&](double left, double top, double right, double bottom,
                      std::vector<ElementRecord*>& inNodes, std::vector<SectionLink*>& inLinks) {
        // A coordinate of exactly 0, or one that is not finite, makes a node unplaced. The cluster
        // around 1e-30 is therefore placed, however close to zero it lies.
        auto placed = [](const ElementRecord& n) {
            return n.position.x != 0 && n.position.y != 0 && std::isfinite(n.position.x) &&
                   std::isfinite(n.position.y);
        };
        for (auto& [key, node] : graph.nodes()) {
            if (!placed(node))
                continue;
            if (node.position.x >= left && node.position.x <= right && node.position.y >= top &&
                node.position.y <= bottom)
                inNodes.push_back(&node);
            for (model::LinkRef ref : model::linksOf(&node)) {
                const auto& other = ref.link->end[1]->position;
                // A link is in the lists of both its ends; taking it from end 0 alone reports it
                // once, and at the place in the order where its first node stands.
                if (ref.end != 0 || other.x == 0 || !std::isfinite(other.x) || !std::isfinite(other.y))
                    continue;
                const auto& a = ref.link->end[0]->position;
                const auto& b = ref.link->end[1]->position;
                // A link is met when the box around its two ends touches the rectangle, edges
                // included, even if the line itself passes by. The ends suffice here because these
                // links have no bends.
                if (std::min(a.x, b.x) <= right && left <= std::max(a.x, b.x) &&
                    std::min(a.y, b.y) <= bottom && top <= std::max(a.y, b.y))
                    inLinks.push_back(ref.link);
            }
        }
    };
    SchemeDrawIndex index(graph);
    int checked = 0, found = 0;
    // Tries 18 rectangles on each of the 7 clusters, 126 in a call: 6 pairs of from and to, each
    // with three nudges. It reads the graph and the index as they are at that moment, so it can be
    // called again after the edits.
    auto check = [&](const char* stage) {
        for (const Scale& scale : scales)
            for (int from = 0; from < 3; ++from)
                for (int to = from; to < 3; ++to)
                    for (const int nudge : {-1, 0, 1}) {
                        // Edges on a cluster's coordinates, or one double inside or outside them.
                        auto at = [&](int k, bool low) {
                            const double v = scale.origin + k * scale.step;
                            // Outward is down for a low edge and up for a high one. Nudge −1
                            // widens the rectangle by one double, so the nodes on its edge stay
                            // in; nudge 1 narrows it by one, so they drop out. With from equal to
                            // to, nudge 1 even leaves left greater than right, and the index must
                            // still agree with the walk.
                            const double outward = low ? -HUGE_VAL : HUGE_VAL;
                            return nudge == 0 ? v : std::nextafter(v, nudge < 0 ? outward : -outward);
                        };
                        const double left = at(from, true), right = at(to, false);
                        // The rows are taken in the opposite sense to the columns: from 0 and to 1
                        // means columns 0 and 1 but rows 1 and 2. An index that mixed up x and y
                        // would be caught.
                        const double top = at(2 - to, true), bottom = at(2 - from, false);
                        std::vector<ElementRecord*> indexNodes, walkNodes;
                        std::vector<SchemeDrawIndex::LinkEntry> indexLinks;
                        std::vector<SectionLink*> walkLinks, indexLinkList;
                        index.nodesIn(left, top, right, bottom, indexNodes);
                        index.linksIn(left, top, right, bottom, indexLinks);
                        for (const auto& entry : indexLinks)
                            indexLinkList.push_back(entry.link);
                        walked(left, top, right, bottom, walkNodes, walkLinks);
                        ASSERT_EQ(indexNodes, walkNodes)
                            << stage << " " << scale.origin << " " << from << " " << to << " " << nudge;
                        ASSERT_EQ(indexLinkList, walkLinks)
                            << stage << " " << scale.origin << " " << from << " " << to << " " << nudge;
                        ++checked;
                        // Counts the rectangles that held a node. As built, 13 of the 18 on a
                        // cluster do; the final check asks for more than a third over both rounds,
                        // so that agreement on empty answers alone cannot pass.
                        found += !walkNodes.empty();
                    }
    };
    check("as built");
    // Moves within a cluster, out of the float range and back, and removals.
    for (std::size_t i = 0; i < nodes.size(); i += 4) {
        // The smallest possible move, one double to the right, which a float cannot show. Every
        // second such step also sends the next node to (1e39, 2e39), beyond the float range.
        graph.SetNodePosition(nodes[i], std::nextafter(nodes[i]->position.x, HUGE_VAL), nodes[i]->position.y);
        if (i % 8 == 0)
            graph.SetNodePosition(nodes[i + 1], 1e39, 2e39);
    }
    // Node 9 was one of those sent out; it returns to its cluster one row below where it began,
    // practically on top of node 12.
    graph.SetNodePosition(nodes[9], scales[1].origin, scales[1].origin + scales[1].step);
    graph.RemoveNode(nodes[10]->key);
    graph.RemoveNode(nodes[40]->key);
    // The index was built once before the edits and is not rebuilt, so the second round checks
    // what it made of the moves and removals.
    ASSERT_FALSE(index.stale());
    check("after the edits");
    EXPECT_GT(found, checked / 3);
}

// What the index cannot follow leaves it stale and empty at once; a destroyed
// graph is forgotten; the renderer builds a stale index again.
TEST(SchemeRendering, AnIndexGoesStaleOnChangesItCannotFollow) {
    for (int change = 0; change < 3; ++change) {
        CNetworkGraph graph;
        buildGrid(graph, 4);
        SchemeDrawIndex index(graph);
        ASSERT_EQ(index.nodeCount(), 16u);
        if (change == 0)
            graph.InvalidateSpatialIndex();
        else if (change == 1) {
            // Copied, because renaming takes this very entry out of the graph's map.
            const model::NodeKey first = graph.nodes().begin()->first;
            graph.RekeyNode(first, model::makeNodeKey("к", "Z", U' '));
        } else
            graph.Clear();
        EXPECT_TRUE(index.stale()) << change;
        EXPECT_EQ(index.nodeCount() + index.linkCount(), 0u) << change;
        std::map<const CNetworkGraph*, std::unique_ptr<SchemeDrawIndex>> cache;
        cache[&graph] = std::make_unique<SchemeDrawIndex>(graph);
        // Makes the cached index stale in each of the three rounds, so the drawing below meets a
        // stale entry even where the change above came before it was built.
        graph.InvalidateSpatialIndex();
        Frame frame(&graph);
        SchemeRenderer renderer = frame.renderer();
        renderer.setIndexCache(&cache);
        renderer.drawNetwork();
        // Looked up again through the cache, so it makes no difference whether the renderer
        // refilled the old index or put a new one in its place.
        EXPECT_FALSE(cache.at(&graph)->stale()) << change;
    }
    auto graph = std::make_unique<CNetworkGraph>();
    buildGrid(*graph, 3);
    SchemeDrawIndex index(*graph);
    // The graph goes first and the index outlives it, so the index has to let go of its pointer
    // now; its own destructor runs later with no graph left.
    graph.reset();
    EXPECT_TRUE(index.stale());
    EXPECT_EQ(index.graph(), nullptr);
}

// Compares exactly, with no tolerance: both sides pick their values from the same stored
// coordinates, so even a last-bit difference means that a change was not followed.
bool sameBounds(const model::DRect& a, const model::DRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The kept bounds answer as the graph's walk after each change the graph
// tells of, and without a change the graph is not walked again.
TEST(SchemeRendering, KeptBoundsFollowEveryChangeTheGraphTells) {
    CNetworkGraph graph;
    buildGrid(graph, 4);
    GraphBoundsMemo memo;
    ASSERT_TRUE(sameBounds(memo.of(graph), graph.Bounds()));
    // Asked twice without a change in between, the memo must have walked the graph once.
    memo.of(graph);
    ASSERT_EQ(memo.walks(), 1);
    // Looks the node up by name at each use instead of keeping pointers, since the steps below
    // remove and rename nodes. Names that no longer exist must not be asked for.
    auto nodeNamed = [&](const std::string& name) {
        return graph.FindNode(model::makeNodeKey("к", name, U' '));
    };
    // The steps run in order on one graph and build on each other: FAR is added, moved in, linked
    // and unlinked, and N0 is moved before it is removed. Clearing comes last because it takes
    // away the nodes the others look up.
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"a node added far out", [&] { addNode(graph, "к", "FAR", 90000, -5000); }},
        {"an unplaced node added", [&] { addNode(graph, "к", "NOWHERE", 0, 0); }},
        {"the far node moved in", [&] { graph.SetNodePosition(nodeNamed("FAR"), 12000, 12000); }},
        {"a corner node moved out", [&] { graph.SetNodePosition(nodeNamed("N0"), 1000, 2000); }},
        {"a link bent far out",
         [&] {
             // Bends the first link in N5's list; the bounds have to take in bends as well as
             // nodes.
             graph.SetLinkPoints(nodeNamed("N5")->links.link, {{70000, 70000, 0}});
         }},
        {"a link added with a point",
         [&] { addLink(graph, nodeNamed("N15"), nodeNamed("FAR"), {{-8000, 30000}}); }},
        {"that link removed", [&] { graph.unlinkAndFreeLink(nodeNamed("FAR")->links); }},
        {"the corner node removed",
         [&] {
             // The key is copied out first because it belongs to the record that is about to be
             // removed.
             const model::NodeKey key = nodeNamed("N0")->key;
             graph.RemoveNode(key);
         }},
        {"positions turned directly, then told",
         [&] {
             // Written straight into the records, past SetNodePosition, so the graph knows nothing
             // of it until InvalidateSpatialIndex is called. Without that call the memo would go
             // on giving the old bounds.
             for (auto& [key, node] : graph.nodes())
                 node.position.x = -node.position.x;
             graph.InvalidateSpatialIndex();
         }},
        {"a node renamed",
         [&] {
             const model::NodeKey key = nodeNamed("N7")->key;
             graph.RekeyNode(key, model::makeNodeKey("к", "M7", U' '));
         }},
        {"the graph cleared", [&] { graph.Clear(); }},
    };
    int walks = memo.walks();
    for (const auto& c : changes) {
        c.make();
        EXPECT_TRUE(sameBounds(memo.of(graph), graph.Bounds())) << c.change;
        EXPECT_TRUE(sameBounds(memo.of(graph), graph.Bounds())) << c.change;
        // Two questions after a change cost exactly one walk. That holds also for changes that
        // leave the bounds as they were, such as the unplaced node and the renaming.
        EXPECT_EQ(memo.walks(), ++walks) << c.change;
    }
    // Another graph is followed instead; a graph gone is forgotten.
    auto other = std::make_unique<CNetworkGraph>();
    buildGrid(*other, 2, 50000, 50000);
    EXPECT_TRUE(sameBounds(memo.of(*other), other->Bounds()));
    // The first graph changes while the memo follows the other one, and then the other is
    // destroyed. The next question must neither touch the destroyed graph nor return bounds kept
    // from before.
    addNode(graph, "к", "LATE", 3000, 3000);
    other.reset();
    EXPECT_TRUE(sameBounds(memo.of(graph), graph.Bounds()));
}

TEST(SchemeRendering, LiveValueTextsAndStates) {
    // The padding on each side fits (13 − n) / 2, rounded down, for n characters: 4 for "12.5", 6
    // for "?", none for 15. It counts characters, not bytes: "ПП" is 4 bytes long but gets the 5
    // blanks of a two-character text. Very long values are cut to 256 characters.
    EXPECT_EQ(paddedLiveValue("12.5"), "    12.5    ");
    EXPECT_EQ(paddedLiveValue("?"), "      ?      ");
    EXPECT_EQ(paddedLiveValue("123456789012345"), "123456789012345");
    EXPECT_EQ(view::characterCount(paddedLiveValue(std::string(10000, 'x'))), 256);
    EXPECT_EQ(view::characterCount(paddedLiveValue("ПП")), 2 + 2 * 5);
    // Only the exact texts "Off" and "0" count as closed; the comparison minds the case, so "off"
    // does not, and neither does an unknown or empty value.
    EXPECT_TRUE(liveValueCloses("Off"));
    EXPECT_TRUE(liveValueCloses("0"));
    for (const char* open : {"On", "1", "?", "off", ""})
        EXPECT_FALSE(liveValueCloses(open)) << open;
    // A value as large as 2e9 is shown as 0. A first row of −1 leaves out its value together with
    // the comma, so only the second remains.
    EXPECT_EQ(formatValuePair(1, 2, 10.5, 2e9), "10.5, 0");
    EXPECT_EQ(formatValuePair(-1, 2, 10.5, 3), "3");
    TableTagSource source;
    // A tag with no value yet answers "?" and is put in the queue; once a value is published under
    // its name, the same call returns it.
    EXPECT_EQ(source.GetTagValue("T1"), "?");
    EXPECT_EQ(source.queued.count("T1"), 1u);
    source.published["T1"] = "12.5";
    EXPECT_EQ(source.GetTagValue("T1"), "12.5");
}

TEST(SchemeRendering, DamagedCoordinatesAndFontsAreHeldInRange) {
    CNetworkGraph graph;
    ElementRecord* a = addNode(graph, "к", "A", 10000, 10000);
    // At 10 units per pixel this end would fall near pixel 1e11, far beyond a 32-bit integer, so
    // it has to be limited before the conversion. The node after it has an x that is not a number,
    // and both are also ends of links.
    ElementRecord* b = addNode(graph, "к", "B", 1e12, 1e12);
    ElementRecord* c = addNode(graph, "к", "C", std::nan(""), 10000);
    addLink(graph, a, b);
    addLink(graph, a, c);
    std::vector<std::pair<double, double>> many;
    // A hundred thousand bends packed into 1000 × 100 units, to check that a link of that size is
    // drawn through to the end.
    for (int i = 0; i < 100000; ++i)
        many.emplace_back(10000 + i % 1000, 10000 + i / 1000);
    ElementRecord* d = addNode(graph, "к", "D", 12000, 12000);
    addLink(graph, a, d, many);
    Frame frame(&graph);
    frame.shared.masPodp = -1;
    SchemeRenderer renderer = frame.renderer();
    renderer.DrawSchemeContents();
    for (const auto& primitive : frame.target.primitives())
        for (const view::Pixel& p : primitive.points) {
            // Ten million pixels either way is the limit that every recorded point must keep,
            // however far out its world position lies.
            EXPECT_LE(std::abs(p.x), 10000000);
            EXPECT_LE(std::abs(p.y), 10000000);
        }
    // MasPodp of 0 or less: links only.
    for (const auto& primitive : frame.target.primitives())
        EXPECT_NE(primitive.kind, view::RecordedPrimitive::Kind::Text);
    // A reference scale of 0 takes the default 1500.
    Frame zero(&graph);
    zero.shared.masPic = 0;
    zero.input.displayScale = 37 * 4;
    EXPECT_DOUBLE_EQ(zero.renderer().symbolDivisor(), 4.0);
}

// An orifice whose sizing found no positive diameter is drawn as the closed
// orifice: its glyph adds the diagonal (8, 8)–(−8, −8), at divisor 1 a
// polyline of 16 pixels each way about the segment's middle (200, 100);
// segments of 3 pixels or less keep the plain glyph.
TEST(SchemeRendering, AnOrificeWithoutAPositiveDiameterIsDrawnClosed) {
    struct Case {
        double diameter;
        double secondX; // world x of the second end (the first is 10000)
        bool closed;
    };
    // The last case puts the ends 30 units, 3 pixels, apart, so it keeps the plain glyph although
    // its diameter is 0. A negative diameter counts like 0.
    const Case cases[] = {{0, 12000, true}, {-3, 12000, true}, {12.5, 12000, false}, {0, 10030, false}};
    for (const Case& c : cases) {
        CNetworkGraph graph;
        ElementRecord* a = addNode(graph, "к", "A", 10000, 10000);
        ElementRecord* b = addNode(graph, "к", "B", c.secondX, 10000);
        SectionLink* link = addLink(graph, a, b);
        link->elementIndex = model::Orifice;
        // Without a return row one pipe is drawn, so a closed orifice yields one diagonal and not
        // two.
        link->returnRow = -1;
        link->supplyData.dru_home = c.diameter;
        Frame frame(&graph);
        frame.switches.isPodp = 0;
        SchemeRenderer renderer = frame.renderer();
        // The glyph's size on the screen depends on this divisor; the count below looks for lines
        // of 16 pixels, which holds only at 1.
        ASSERT_DOUBLE_EQ(renderer.symbolDivisor(), 1.0);
        renderer.DrawLink({link, 0}, 0);
        int diagonals = 0;
        for (const auto& primitive : frame.target.primitives())
            if (primitive.kind == view::RecordedPrimitive::Kind::Polyline && primitive.points.size() == 2) {
                const int dx = primitive.points[1].x - primitive.points[0].x;
                const int dy = primitive.points[1].y - primitive.points[0].y;
                // From (8, 8) to (−8, −8) is 16 each way. The signs are ignored, so the direction
                // in which the line is drawn does not matter.
                if (std::abs(dx) == 16 && std::abs(dy) == 16)
                    ++diagonals;
            }
        EXPECT_EQ(diagonals, c.closed ? 1 : 0) << c.diameter << " " << c.secondX;
    }
}

// With IsInfo13 the object code of the link's first node runs along a trunk
// pipe (size class 0) that has a supply row. "Font Pelta Mag" is Arial 10
// (world units): h = 10, so along 2000 units the step is 5h = 50 and the
// first copy sits at max((2000 − 40 × 50) / 2, 25) = 25: 40 copies, at
// 25, 75, ..., 1975. On the bent link the first 20 lie on the level segment
// (escapement 0) and 20 on the one going down the screen (−900). Its pixel
// height is 10 / (96 × 0.3937 × 10 × 0.002) = 13.2, drawn 13.
TEST(SchemeRendering, TheObjectCodeRunsAlongATrunkPipeWithIsInfo13) {
    struct Case {
        const char* what;
        int info13, peltaInf;
        double diameter;
        std::int32_t supplyRow;
        bool bent;
        int copies, level;
    };
    // The first two cases draw the code; each of the others changes one condition of the straight
    // case, the switch, the values, the diameter or the supply row, and expects no copy at all.
    const Case cases[] = {
        {"straight", 1, 1, 500, 1, false, 40, 40},        {"bent", 1, 1, 500, 1, true, 40, 20},
        {"switch off", 0, 1, 500, 1, false, 0, 0},        {"no values shown", 1, 0, 500, 1, false, 0, 0},
        {"distribution pipe", 1, 1, 100, 1, false, 0, 0}, {"no supply row", 1, 1, 500, -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        CNetworkGraph graph;
        ElementRecord* a = addNode(graph, "ТКА", "A", 10000, 10000);
        ElementRecord* b =
            c.bent ? addNode(graph, "ТКБ", "B", 11000, 11000) : addNode(graph, "ТКБ", "B", 12000, 10000);
        SectionLink* link = c.bent ? addLink(graph, a, b, {{11000, 10000}}) : addLink(graph, a, b);
        link->supplyRow = c.supplyRow;
        link->supplyData.diametr = link->returnData.diametr = c.diameter;
        Frame frame(&graph);
        frame.switches.isPodp = 0;
        frame.switches.isInfo[13] = c.info13;
        frame.switches.isPeltaInf = c.peltaInf;
        SchemeRenderer renderer = frame.renderer();
        renderer.drawNetwork();
        int copies = 0, level = 0, down = 0;
        for (const auto& primitive : frame.target.primitives()) {
            // The filter lets the codes of both ends through, so the comparison after it would
            // catch a copy of the second node's code.
            if (primitive.kind != view::RecordedPrimitive::Kind::Text || primitive.text.find("ТК") != 0)
                continue;
            ++copies;
            EXPECT_EQ(primitive.text, "ТКА") << c.what;
            EXPECT_EQ(primitive.font.height, 13) << c.what;
            level += primitive.font.escapement == 0;
            down += primitive.font.escapement == -900;
        }
        EXPECT_EQ(copies, c.copies) << c.what;
        EXPECT_EQ(level, c.level) << c.what;
        // Every copy has to be either level or turned by −900; one at another angle would leave
        // this sum short.
        EXPECT_EQ(down, c.copies - c.level) << c.what;
    }
}

// A link's own colour (a value band) is drawn, also while the link is
// selected, unless a side is closed: then the style's colour of the side's
// state stands. Colours as drawn (0x00BBGGRR): the band 0x123456 is 0x563412;
// the construction defaults give supply 0x00007F (state 0) and 0x808000
// (closed), return 0x7F0000 (state 0); a selected link without a colour is
// magenta.
TEST(SchemeRendering, ALinksOwnColourGivesWayToAClosedSide) {
    struct Case {
        bool banded;
        std::uint8_t supplyClosed, returnClosed, selected;
        int pipe;
        view::Colour colour;
    };
    // A closed return side takes the band from the supply pipe too, which falls back to its state
    // 0 colour (fourth case). In the last case the band was set for pipe 0, so pipe 1 keeps its
    // style colour.
    const Case cases[] = {
        {true, 0, 0, 0, 0, 0x563412}, {true, 0, 0, 1, 0, 0x563412},  {true, 1, 0, 0, 0, 0x808000},
        {true, 0, 1, 0, 0, 0x00007F}, {false, 0, 0, 1, 0, 0xFF00FF}, {false, 0, 0, 0, 1, 0x7F0000},
        {true, 0, 0, 0, 1, 0x7F0000},
    };
    for (const Case& c : cases) {
        CNetworkGraph graph;
        SectionLink* link =
            addLink(graph, addNode(graph, "к", "A", 10000, 10000), addNode(graph, "к", "B", 12000, 10000));
        link->supplyData.stateMark = c.supplyClosed;
        link->returnData.stateMark = c.returnClosed;
        link->selected = c.selected;
        SchemeColours colours;
        // The colours are tied to the graph before a link's colour is stored in them.
        colours.reset(&graph);
        if (c.banded)
            colours.setLink(link, 0, 0x123456);
        const LineStyleTable styles;
        Frame frame(&graph);
        frame.input.styles = &styles;
        frame.input.colours = &colours;
        SchemeRenderer renderer = frame.renderer();
        EXPECT_EQ(renderer.linkColour(*link, c.pipe, linkSizeClass(*link, 0)), c.colour)
            << c.banded << int(c.supplyClosed) << int(c.returnClosed) << int(c.selected) << c.pipe;
    }
}

// A frame without symbols draws its links from lines prepared apart (in runs
// on workers for a long list): the same calls in the same order as each link
// drawn as a symbol, on a recording backend and on a painter, for links of
// every kind the frame tells apart (pipes present, states, results, bands,
// bends with break markers and damaged points, steam and wide pipes, layings,
// hidden links and registry codes), views partly outside the network and patches.
TEST(SchemeRendering, PlainLinesPreparedApartDrawWhatTheSymbolsDraw) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> place(10000, 60000);
    std::uniform_int_distribution<int> any(0, 1 << 20);
    CNetworkGraph graph;
    std::vector<ElementRecord*> nodes;
    for (int i = 0; i < 400; ++i) {
        // The special codes are rare, every 37th and every 41st node; node 0 fits both and takes
        // the first.
        const std::string kod = i % 37 == 0 ? "пар" : i % 41 == 0 ? "П1" : "к";
        nodes.push_back(addNode(graph, kod, "R" + std::to_string(i), place(random), place(random), i % 6));
    }
    std::uniform_int_distribution<std::size_t> pick(0, nodes.size() - 1);
    const char32_t layings[] = {U'К', U'Н', U'Б', U'П', U'Х'};
    std::vector<SectionLink*> links;
    for (int i = 0; i < 1500; ++i) {
        ElementRecord* a = nodes[pick(random)];
        ElementRecord* b = nodes[pick(random)];
        if (a == b)
            continue;
        std::vector<std::pair<double, double>> bends;
        // Every fourth link gets 1 to 4 bends, as k counts down from a value of 0 to 3 and
        // includes 0.
        if (i % 4 == 0)
            for (int k = any(random) % 4; k >= 0; --k)
                bends.emplace_back(place(random), place(random));
        SectionLink* link = addLink(graph, a, b, bends);
        if (!link)
            continue;
        // One random number decides the link's properties through different bits and remainders,
        // so they mix in many combinations. The fields are written directly into the record, which
        // is done before the first frame draws the graph.
        const int bits = any(random);
        if (i % 9 == 0)
            link->shape.points.push_back(dbaccess::MapPoint{std::nan(""), 5, 0});
        if (i % 8 == 0 && !link->shape.points.empty())
            link->shape.points.insert(link->shape.points.begin(), dbaccess::breakMarker());
        link->supplyRow = bits & 1 ? -1 : 3;
        // In part of the links the return row equals the supply row, 3; the others have a row of
        // their own or none.
        link->returnRow = bits & 2 ? -1 : bits & 4 ? 3 : 4;
        link->supplyData.stateMark = (bits >> 3) % 11 == 0;
        link->returnData.stateMark = (bits >> 4) % 13 == 0;
        link->resultRowSupply = bits & 32 ? 7 : -1;
        link->resultRowReturn = bits & 64 ? 8 : -1;
        link->selected = (bits >> 7) % 17 == 0;
        link->hidden = (bits >> 8) % 19 == 0;
        link->supplyData.diametr = bits & 512 ? 500 : 100;
        link->layingType = layings[(bits >> 10) % 5];
        link->elementIndex = (bits >> 13) % 6;
        links.push_back(link);
    }
    SchemeColours colours;
    colours.reset(&graph);
    // Every fifth link has a colour, by turns on pipe 0 and pipe 1, so links with a band on one
    // pipe, the other or neither are all drawn.
    for (std::size_t i = 0; i < links.size(); i += 5)
        colours.setLink(links[i], static_cast<int>(i / 5 % 2), 0x102030u * (i % 7));
    // A width, offset and dash of its own for every group and laying.
    LineStyleTable styles;
    for (std::size_t i = 0; i < styles.entries.size(); ++i)
        styles.entries[i] = {i % 3 != 0, 8.0 * static_cast<double>(i + 1), static_cast<double>(i % 4)};
    struct View {
        double x, y, units;
        int menuMode, menu3, peltaInf;
        bool banded;
        std::vector<QRect> patch;
    };
    const View views[] = {
        {9000, 9000, 80, kMenuModeFull, 0, 1, true, {}},
        {30000, 25000, 30, kMenuModeFull, 3, 0, false, {}},
        {-5000, 40000, 60, kMenuModeRegistry, 0, 1, true, {}},
        {20000, 20000, 40, kMenuModeFull, 0, 1, true, {QRect(0, 0, 800, 20), QRect(780, 0, 20, 600)}},
        {9000, 9000, 80, kMenuModeRegistry, 3, 0, true, {QRect(100, 100, 50, 50)}},
    };
    for (std::size_t v = 0; v < std::size(views); ++v) {
        const View& view = views[v];
        auto setUp = [&](SchemeViewShared& shared, SchemeViewSwitches& switches, SchemeRenderer::Input& input) {
            // A nonzero menu3 puts mode 3 in place of the view's menuMode, so the registry rules
            // are set by menuMode in the third view alone.
            shared.menuMode = view.menu3 ? 3 : view.menuMode;
            switches.isPeltaInf = view.peltaInf;
            input.styles = &styles;
            input.colours = view.banded ? &colours : nullptr;
            // A low limit for every other view: symbols drawn small, lines of several widths.
            if (v % 2)
                shared.masPodp = 300;
            // One above the limit, whatever the limit is, so each view is drawn without symbols.
            // It has to follow the change of masPodp, and it replaces the scale the frame set for
            // itself.
            input.displayScale = shared.masPodp + 1;
            input.patch = view.patch;
        };
        // One by one as symbols, then prepared apart one run at a time and in runs of 7 links.
        std::vector<std::vector<std::string>> logs;
        std::vector<std::size_t> drawn;
        // Run 0 draws links as symbols and gives the reference at position 0. A run of 100000 is
        // longer than the list of at most 1500 links, so they stay together, while runs of 7 split
        // it many times and show whether the pieces are joined in the right order.
        for (std::size_t run : {std::size_t{0}, std::size_t{100000}, std::size_t{7}}) {
            Frame frame(&graph, view.x, view.y, view.units);
            setUp(frame.shared, frame.switches, frame.input);
            SchemeRenderer renderer = frame.renderer();
            renderer.setPlainLinkRun(run);
            renderer.drawNetwork();
            logs.push_back(frame.target.log());
            drawn.push_back(renderer.drawnElements());
        }
        // Guards against a view that meets next to nothing, where equal logs would mean little.
        EXPECT_GT(drawn[0], 20u) << v;
        EXPECT_EQ(logs[1], logs[0]) << v;
        EXPECT_EQ(logs[2], logs[0]) << v;
        EXPECT_EQ(drawn[1], drawn[0]) << v;
        EXPECT_EQ(drawn[2], drawn[0]) << v;
        // On a painter the lines go through the line batch.
        testing::application();
        std::vector<QImage> images;
        for (std::size_t run : {std::size_t{0}, std::size_t{7}}) {
            QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            // The frame record is bound to a recording backend, so the same input is put together
            // here by hand around a painter, and setUp then applies the view's settings as it did
            // above.
            view::PainterBackend target(painter, 96);
            view::GlyphCanvas canvas;
            canvas.AttachDC(target);
            canvas.SetViewRect(0, 0, 800, 600);
            SchemeViewShared shared;
            SchemeViewSwitches switches;
            SchemeRenderer::Input input;
            input.graph = &graph;
            input.shared = &shared;
            input.switches = &switches;
            input.originX = view.x;
            input.originY = view.y;
            input.unitsPerPixel = view.units;
            input.width = 800;
            input.height = 600;
            input.gridStep = 0;
            setUp(shared, switches, input);
            SchemeRenderer renderer(canvas, target, &painter, input);
            renderer.setPlainLinkRun(run);
            renderer.drawNetwork();
            // Ends the painting before the image is kept, so that all of it has reached the
            // pixels.
            painter.end();
            images.push_back(image);
        }
        // The pictures must be equal pixel for pixel, with no allowance, as both come from the
        // same machine and painter.
        EXPECT_TRUE(images[0] == images[1]) << v;
    }
}

} // namespace
} // namespace pelta::app
