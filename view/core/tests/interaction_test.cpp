/*
 * Drives ScrollInteraction with presses, moves, releases and commands, and checks its state, its
 * shape, its overlay and the calls it makes to its host. FakeView is that host: it uses a real
 * ScrollGeometry at a fixed scale, records what it is told and gives prepared answers for the
 * grid, the pointer and the print dialog. Events are given in pixels and results are expected in
 * world units, ten to a pixel. Two tests need no view and check the geometry helpers against
 * numbers worked out by hand.
 */
#include "view/core/interaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dbaccess/numberutils.h"
#include "platform/prompt/scriptedprompter.h"
#include "view/core/bgi.h"

namespace pelta::view {
namespace {

// A view of 800 × 600 pixels at 10 world units a pixel, origin 0: world = pixel × 10.
class FakeView : public InteractionHost {
public:
    FakeView() {
        geometry_.setClientSize(800, 600);
        geometry_.SetScale(10, 0, 0);
        geometry_.setResolutionFactor(96 / 2.54); // vertices picked within 8 × 10 / 37.8 = 2.1 m
    }
    const ScrollGeometry& geometry() const override { return geometry_; }
    int gridStep() const override { return grid; }
    Pixel pointerPixel() const override { return pointer; }
    void OnToolPoint(WorldPoint p) override { toolPoints.push_back(p); }
    void Redraw(bool) override { ++redraws; }
    void EndPan(int dx, int dy) override { pans.push_back({dx, dy}); }
    void MoveFragment(double dx, double dy) override { moved.push_back({dx, dy}); }
    void SetRotation(double x, double y, double angle) override {
        centre = {x, y};
        rotation = angle;
    }
    void OnToolPolygonDone() override { ++polygonsDone; }
    // No clock runs: a nonzero value means a click is waiting, and the test calls the timeout
    // itself.
    void startDelayedClick(int ms) override { timerMs = ms; }
    void stopDelayedClick() override { timerMs = 0; }
    std::optional<PrintFragmentChoice> askPrintFragment() override { return fragmentChoice; }
    void statusText(int pane, const std::string& text) override {
        // Only the first pane is kept, so texts for other panes cannot overwrite the one a test
        // reads.
        if (pane == 0)
            status = text;
    }

    // Public so that a test can move the origin before it sends events.
    ScrollGeometry geometry_;
    int grid = 0;
    Pixel pointer;
    std::vector<WorldPoint> toolPoints;
    int redraws = 0;
    std::vector<Pixel> pans;
    std::vector<WorldPoint> moved;
    WorldPoint centre;
    double rotation = 0;
    int polygonsDone = 0;
    int timerMs = 0;
    // Left empty, it acts as a dialog the user cancelled.
    std::optional<PrintFragmentChoice> fragmentChoice;
    std::string status;
};

struct Gestures : ::testing::Test {
    FakeView view;
    // Declared after the view because members are built in this order and the machine needs its
    // host.
    ScrollInteraction machine{view};

    // Press and release fall on the same pixel, so the pair counts as a click and not as a drag.
    void click(int x, int y) { machine.leftPress({x, y}), machine.leftRelease({x, y}); }
    // A shape of world points shown for editing in state 11.
    void editShape(std::initializer_list<WorldPoint> points, int kind) {
        machine.shape().kind = static_cast<std::uint8_t>(kind);
        for (const WorldPoint& p : points)
            machine.shape().AddPoint(p.x, p.y);
        // The state is set last, so editing starts with the kind and all points already in place.
        machine.setState(istate::polygonShown);
    }
};

TEST(DiagonalRectangle, CornersWorkedByHand) {
    struct Case {
        double ratio;
        WorldPoint q1, q2;
    };
    // Ends (0, 0) and (100, 0): r = 100 / √(e² + 1), a = (e²r² − r² + m²) / 2m, h = √(e²r² − a²).
    // e = 1: r² = 5000, a = 50, h = 50. e = 2: r² = 2000, a = 80, h = 40.
    const Case cases[] = {{1.0, {50, -50}, {50, 50}}, {2.0, {80, -40}, {20, 40}}};
    for (const Case& c : cases) {
        // The second corner is the first one mirrored through the middle of the diagonal, (50, 0):
        // for e = 2, (80, -40) gives (20, 40). The sides from (80, -40) to the two ends are about
        // 89.4 and 44.7 long, which is the ratio 2.
        const auto corners = rectangleFromDiagonal({0, 0}, {100, 0}, c.ratio);
        ASSERT_TRUE(corners) << c.ratio;
        EXPECT_NEAR((*corners)[0].x, c.q1.x, 1e-9) << c.ratio;
        EXPECT_NEAR((*corners)[0].y, c.q1.y, 1e-9) << c.ratio;
        EXPECT_NEAR((*corners)[1].x, c.q2.x, 1e-9) << c.ratio;
        EXPECT_NEAR((*corners)[1].y, c.q2.y, 1e-9) << c.ratio;
    }
    // Equal ends give m = 0, and the formula divides by 2m, so there is no rectangle to return.
    EXPECT_FALSE(rectangleFromDiagonal({7, 7}, {7, 7}, 1.0));
    // A ratio of 0 makes a flat rectangle: h² rounds to a hair below 0 and is taken as 0.
    const auto flat = rectangleFromDiagonal({0, 0}, {3, 7}, 0.0);
    ASSERT_TRUE(flat);
    EXPECT_FALSE(std::isnan((*flat)[0].x));
}

TEST(NearSegmentOnAxis, BoundsInclusiveToleranceExclusive) {
    struct Case {
        double px, py;
        bool near;
    };
    // Wide segment (0, 0)–(100, 0), tolerance 9.
    const Case wide[] = {{50, 8.99, true}, {50, 9, false}, {0, 5, true}, {100, -5, true}, {100.01, 0, false}};
    // The last case lies on the line itself but 0.01 past its end: the tolerance applies across
    // the segment, not along it.
    for (const Case& c : wide)
        EXPECT_EQ(isNearSegmentOnAxis(c.px, c.py, 0, 0, 100, 0, 9), c.near) << c.px << ' ' << c.py;
    // Tall segment (0, 0)–(10, 100): x at y = 50 is 5.
    EXPECT_TRUE(isNearSegmentOnAxis(13, 50, 0, 0, 10, 100, 9));
    // The line's x is 5 here, so 14 is exactly 9 away and falls on the excluded limit, while 13 is
    // 8 away.
    EXPECT_FALSE(isNearSegmentOnAxis(14, 50, 0, 0, 10, 100, 9));
    EXPECT_FALSE(isNearSegmentOnAxis(5, 101, 0, 0, 10, 100, 9));
    // A segment without length is near nothing, although the point is only about 4.2 from it.
    EXPECT_FALSE(isNearSegmentOnAxis(0, 0, 3, 3, 3, 3, 9));
}

TEST_F(Gestures, EscAfterFirstPolylinePointLeavesAnEmptyIdleView) {
    machine.setState(istate::polylineArmed);
    click(10, 10);
    ASSERT_EQ(machine.state(), istate::polyline);
    // Stepping back over the only point leaves nothing to continue from, so the entry ends instead
    // of waiting with an empty shape.
    machine.command(gesture::stepBack);
    EXPECT_EQ(machine.state(), istate::idle);
    EXPECT_EQ(machine.shape().GetPointCount(), 0u);
}

TEST_F(Gestures, EscAfterThreePointsRemovesTheThirdAndDrawsTheRubberLineFromTheSecond) {
    machine.setState(istate::polylineArmed);
    click(10, 10);
    click(50, 10);
    click(50, 40);
    // The pointer has to be moved off the last click, so that the rubber line has an end of its
    // own to look for.
    machine.move({70, 70});
    machine.command(gesture::stepBack);
    EXPECT_EQ(machine.state(), istate::polyline);
    ASSERT_EQ(machine.shape().GetPointCount(), 2u);
    // The anchor is in world units: pixel (50, 10) becomes (500, 100).
    EXPECT_EQ(machine.anchor().x, 500);
    EXPECT_EQ(machine.anchor().y, 100);
    // The rubber line runs from the second point (50, 10) to the pointer.
    bool rubber = false;
    // The overlay may hold other primitives as well, so the line is searched for by its points and
    // then checked for mode and colour.
    for (const RecordedPrimitive& p : machine.overlay())
        if (p.kind == RecordedPrimitive::Kind::Polyline && p.points == std::vector<Pixel>{{50, 10}, {70, 70}})
            rubber = p.xorMode && p.pen.colour == kOverlayGrey;
    EXPECT_TRUE(rubber);
}

TEST_F(Gestures, PolylinePointsSnapToTheGrid) {
    // Each coordinate goes to the nearest multiple of the step: 130 falls to 100 and 270 rises to
    // 300.
    view.grid = 100;
    machine.setState(istate::polylineArmed);
    click(13, 27); // world (130, 270)
    EXPECT_EQ(machine.shape().points[0].x, 100);
    EXPECT_EQ(machine.shape().points[0].y, 300);
}

TEST_F(Gestures, VertexPickingAndInsertion) {
    // A press on a vertex picks it up and leaves 4 points. A press near an edge inserts a vertex
    // between the edge's ends and picks that up: index 1 on the edge from 0 to 1, index 4 on the
    // closing edge from 3 back to 0. The index is -1 when nothing was hit.
    struct Case {
        const char* what;
        Pixel click;
        int state;
        int vertex;
        std::size_t points;
    };
    // Square (0, 0)–(1000, 1000) world, 100 pixels a side; the edge tolerance is 9 pixels.
    const Case cases[] = {
        {"exactly on a vertex", {100, 0}, istate::vertexMoving, 1, 4},
        {"5 pixels beside the top edge", {50, 5}, istate::vertexMoving, 1, 5},
        {"5 pixels beside the closing edge", {-5, 50}, istate::vertexMoving, 4, 5},
        {"far away", {50, 50}, istate::polygonShown, -1, 4},
    };
    for (const Case& c : cases) {
        // Each case gets its own view and machine, because a press near an edge changes the shape.
        FakeView v;
        ScrollInteraction m(v);
        // Only a closed kind has the edge from the last point to the first that the third case
        // presses.
        m.shape().kind = dbaccess::MapShape::Area;
        for (const WorldPoint& p : {WorldPoint{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}})
            m.shape().AddPoint(p.x, p.y);
        m.setState(istate::polygonShown);
        m.leftPress(c.click);
        EXPECT_EQ(m.state(), c.state) << c.what;
        EXPECT_EQ(m.vertexIndex(), c.vertex) << c.what;
        EXPECT_EQ(m.shape().GetPointCount(), c.points) << c.what;
    }
}

TEST_F(Gestures, AMovedVertexLandsWhereClicked) {
    editShape({{0, 0}, {1000, 0}, {1000, 1000}}, dbaccess::MapShape::Line);
    // The first press picks vertex 1 up and the second puts it down; no button is held in between.
    machine.leftPress({100, 0});
    machine.leftPress({120, 30});
    EXPECT_EQ(machine.state(), istate::polygonShown);
    EXPECT_EQ(machine.shape().points[1].x, 1200);
    EXPECT_EQ(machine.shape().points[1].y, 300);
}

TEST_F(Gestures, DeleteOfTheFirstVertexOfAnOpenLineDrawsNoClosingEdge) {
    // The points are those of a square, but the kind is an open line, so no edge joins the last to
    // the first.
    editShape({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, dbaccess::MapShape::Line);
    machine.leftPress({0, 0});
    ASSERT_EQ(machine.vertexIndex(), 0);
    machine.command(gesture::deleteVertex);
    EXPECT_EQ(machine.state(), istate::polygonShown);
    ASSERT_EQ(machine.shape().GetPointCount(), 3u);
    EXPECT_EQ(machine.shape().points[0].x, 1000);
    // The open line is drawn from (100, 0) to (0, 100) without a closing edge back.
    for (const RecordedPrimitive& p : machine.overlay()) {
        // Two-point lines and five-point outlines are passed over. If the three remaining points
        // were closed, the polyline would have four points and would fail the comparison.
        if (p.kind == RecordedPrimitive::Kind::Polyline && p.points.size() > 2 && p.points.size() != 5) {
            EXPECT_EQ(p.points, (std::vector<Pixel>{{100, 0}, {100, 100}, {0, 100}}));
        }
    }
}

TEST_F(Gestures, DeleteNeedsAMovedVertexOfMoreThanTwoPoints) {
    // Two points are the least a line can have, so the delete command below is ignored and the
    // vertex stays picked up.
    editShape({{0, 0}, {1000, 0}}, dbaccess::MapShape::Line);
    machine.leftPress({0, 0});
    ASSERT_EQ(machine.state(), istate::vertexMoving);
    machine.command(gesture::deleteVertex);
    EXPECT_EQ(machine.shape().GetPointCount(), 2u);
    EXPECT_EQ(machine.state(), istate::vertexMoving);
}

TEST_F(Gestures, PropertiesToolWaitsForTheDoubleClickTime) {
    machine.setCurrentTool(gesture::propertiesTool);
    // A double click: press, release, then the double click cancels the waiting press.
    click(10, 10);
    // The press only starts the wait and the release does not cancel it; the tool has not acted
    // yet.
    EXPECT_EQ(view.timerMs, 400);
    machine.doubleClick();
    // The fake sets 0 when told to stop, so this shows that the double click cancelled the wait.
    EXPECT_EQ(view.timerMs, 0);
    machine.delayedClickTimeout(); // a late tick does nothing
    EXPECT_TRUE(view.toolPoints.empty());
    // A single click runs when the time is up.
    click(20, 30);
    // Still nothing after the release: the point reaches the tool only with the timeout, at the
    // pressed position.
    EXPECT_TRUE(view.toolPoints.empty());
    machine.delayedClickTimeout();
    ASSERT_EQ(view.toolPoints.size(), 1u);
    EXPECT_EQ(view.toolPoints[0].x, 200);
    EXPECT_EQ(view.toolPoints[0].y, 300);
}

TEST_F(Gestures, MiddleButtonPanReturnsToPolygonEntry) {
    machine.setState(istate::polygonArmed);
    click(10, 10);
    ASSERT_EQ(machine.state(), istate::polygon);
    // The middle button interrupts a polygon that already has one point; that point must outlive
    // the pan.
    machine.middlePress({100, 100});
    EXPECT_EQ(machine.state(), istate::panning);
    // The shift is measured from the press: 130 - 100 = 30 and 80 - 100 = -20.
    machine.move({130, 80});
    EXPECT_EQ(machine.dragShift(), (Pixel{30, -20}));
    machine.middleRelease({130, 80});
    // The release returns to the interrupted state, not to idle, and passes the shift to the host
    // once.
    EXPECT_EQ(machine.state(), istate::polygon);
    ASSERT_EQ(view.pans.size(), 1u);
    EXPECT_EQ(view.pans[0], (Pixel{30, -20}));
    EXPECT_EQ(machine.shape().GetPointCount(), 1u);
}

TEST_F(Gestures, FragmentMoveAsksAndClearsTheShapeEitherWay) {
    for (const prompt::Answer answer : {prompt::Answer::No, prompt::Answer::Yes}) {
        FakeView v;
        ScrollInteraction m(v);
        // The callback fails the test when the scripted prompter reports something the script did
        // not expect.
        auto script =
            std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
        // The expected question is added before the script is moved into the scoped prompter,
        // since the pointer is empty afterwards.
        script->expectMessageBox(answer, "Передвинуть фрагмент?");
        prompt::ScopedPrompter scoped(std::move(script));
        m.shape().AddPoint(0, 0);
        m.shape().AddPoint(100, 0);
        m.shape().AddPoint(100, 100);
        m.setState(istate::moveArmed);
        m.leftPress({10, 10});
        EXPECT_EQ(m.state(), istate::draggingFragment);
        m.move({25, 40});
        m.leftRelease({25, 40});
        EXPECT_EQ(m.state(), istate::idle);
        EXPECT_EQ(m.shape().GetPointCount(), 0u);
        // The view is redrawn once whichever answer was given, as the dragged outline has to
        // disappear in both cases.
        EXPECT_EQ(v.redraws, 1);
        if (answer == prompt::Answer::Yes) {
            ASSERT_EQ(v.moved.size(), 1u);
            // The distance is the drag in world units: (25 - 10) × 10 = 150 and (40 - 10) × 10 =
            // 300.
            EXPECT_EQ(v.moved[0].x, 150);
            EXPECT_EQ(v.moved[0].y, 300);
        } else {
            EXPECT_TRUE(v.moved.empty());
        }
    }
}

TEST_F(Gestures, A3LandscapePrintFragmentAtOneToThousand) {
    // Scale 1:1000 and a sheet of 420 by 297 millimetres. On the ground that is 420 by 297 metres,
    // or 42000 by 29700 world units of a centimetre.
    view.fragmentChoice = PrintFragmentChoice{1000, 420, 297};
    view.pointer = {30, 40};
    machine.command(gesture::printFragment);
    EXPECT_EQ(machine.state(), istate::printFragment);
    // The corner comes from this press and not from the pointer position set above: pixel (12, 34)
    // gives (120, 340).
    machine.leftPress({12, 34});
    EXPECT_EQ(machine.state(), istate::idle);
    EXPECT_TRUE(machine.fragmentSelected());
    EXPECT_TRUE(machine.printFragmentFixed());
    const WorldRect f = machine.fragment();
    EXPECT_EQ(f.x1, 120);
    EXPECT_EQ(f.y1, 340);
    EXPECT_DOUBLE_EQ(f.x2 - f.x1, 42000);
    EXPECT_DOUBLE_EQ(f.y2 - f.y1, 29700);
    // Esc takes the fragment and its fixed scale away.
    machine.command(gesture::stepBack);
    EXPECT_FALSE(machine.fragmentSelected());
    EXPECT_FALSE(machine.printFragmentFixed());
}

TEST_F(Gestures, CancelledPrintFragmentDialogChangesNothing) {
    // No choice was prepared, so the dialog counts as cancelled and the command must not leave the
    // idle state.
    machine.command(gesture::printFragment);
    EXPECT_EQ(machine.state(), istate::idle);
}

TEST_F(Gestures, EnterAfterGoToCoordinatesActsAtTheTypedPoint) {
    view.pointer = {10, 10};
    // A waiting typed point takes precedence over the pointer, and its fractions arrive unrounded
    // because the grid is off.
    machine.setPendingPoint({123.4, 567.8});
    machine.command(gesture::clickAtCursor);
    ASSERT_EQ(view.toolPoints.size(), 1u);
    EXPECT_EQ(view.toolPoints[0].x, 123.4);
    EXPECT_EQ(view.toolPoints[0].y, 567.8);
    EXPECT_FALSE(machine.pendingPoint());
    machine.command(gesture::clickAtCursor);
    // The typed point serves once; the second command falls back to the pointer at pixel (10, 10),
    // world 100.
    EXPECT_EQ(view.toolPoints[1].x, 100);
}

TEST_F(Gestures, RotateGestureGivesTheSignedAngleAndTheToolBecomesProperties) {
    view.geometry_.setOrigin(-400, -300); // world (0, 0) at pixel (400, 300)
    machine.setState(istate::rotateCentre);
    machine.leftPress({400, 300}); // centre (0, 0)
    machine.leftPress({410, 300}); // first direction (100, 0)
    // The pointer is moved to the target direction before the press that finishes the gesture, as
    // a real mouse would do.
    machine.move({400, 310});
    machine.leftPress({400, 310}); // pointer (0, 100)
    EXPECT_EQ(machine.state(), istate::idle);
    EXPECT_EQ(view.centre.x, 0);
    EXPECT_EQ(view.centre.y, 0);
    EXPECT_DOUBLE_EQ(view.rotation, dbaccess::angleBetween(0, 0, 100, 0, 0, 100));
    // The second check does not rely on the helper: turning from (100, 0) to (0, 100) is a quarter
    // turn, and it counts as positive.
    EXPECT_NEAR(view.rotation, std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(machine.currentTool(), gesture::propertiesTool);
}

TEST_F(Gestures, RubberRectangleZoomsAndFragmentSelectionKeepsTheCorners) {
    machine.command(gesture::selectFragment);
    machine.leftPress({10, 20});
    machine.move({60, 80});
    EXPECT_EQ(machine.state(), istate::fragmentRect);
    // The release fixes the opposite corner, so the fragment ends at 60 × 10 = 600 and 80 × 10 =
    // 800.
    machine.leftRelease({60, 80});
    EXPECT_TRUE(machine.fragmentSelected());
    EXPECT_EQ(machine.fragment().x2, 600);
    EXPECT_EQ(machine.fragment().y2, 800);
    // Esc with no shape only clears.
    machine.command(gesture::stepBack);
    EXPECT_EQ(machine.state(), istate::idle);
    EXPECT_FALSE(machine.fragmentSelected());
}

TEST_F(Gestures, MeasuringShowsBothLengths) {
    machine.command(gesture::measure);
    click(0, 0);
    click(30, 40);           // 500 world units = 5 m
    machine.move({30, 100}); // 600 more
    // The first number sums the clicked segments, √(300² + 400²) = 500 units or 5 m; the second is
    // the piece from the last click to the pointer, 60 pixels or 6 m.
    EXPECT_EQ(view.status, "  Полная длина 5.00, Длина 6.00");
    // The double click ends the measuring and discards its points, so no shape is left to edit.
    machine.doubleClick();
    EXPECT_EQ(machine.state(), istate::idle);
    EXPECT_EQ(machine.shape().GetPointCount(), 0u);
}

TEST_F(Gestures, PolygonFragmentClosesOnDoubleClick) {
    machine.setState(istate::polygonArmed);
    click(0, 0);
    click(100, 0);
    click(100, 100);
    machine.doubleClick();
    EXPECT_EQ(machine.state(), istate::polygonShown);
    EXPECT_EQ(machine.currentTool(), gesture::polygonFragmentTool);
    // Three clicks end up as four points once the double click has closed the outline.
    EXPECT_EQ(machine.shape().GetPointCount(), 4u);
    // With that tool a second double click does not end the editing.
    machine.doubleClick();
    // The host would be told that the polygon is done if the double click had ended the editing;
    // the count shows it was not.
    EXPECT_EQ(view.polygonsDone, 0);
}

} // namespace
} // namespace pelta::view
