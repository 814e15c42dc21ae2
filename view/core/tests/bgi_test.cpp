/*
 * Checks how CBgi selects, restores and releases its pens, brushes and fonts, and what its
 * primitives send to a target. RecordedView stands in for a window: it hands out a
 * RecordingBackend, keeps the one given back and notes cursor changes. A test either attaches a
 * target of its own or opens a direct drawing through a guard object, then compares the recorded
 * texts. The order of log entries is part of what is tested, since restoring has to come before
 * the release.
 */
#include "view/core/bgi.h"

#include <gtest/gtest.h>

#include "view/core/recordingbackend.h"

namespace pelta::view {
namespace {

// A drawing base whose direct drawings are recorded; a released target is kept
// for the test to read.
class RecordedView : public CBgi {
public:
    // Read when a direct drawing is opened, so a change affects only drawings opened later.
    double targetDpi = 96;
    // Owns the target after the guard has ended, so its log can still be read.
    std::unique_ptr<DrawingBackend> released;
    std::vector<std::pair<bool, int>> cursorsShown;

protected:
    std::unique_ptr<DrawingBackend> createClientTarget(PixelRect& clientRect) override {
        clientRect = {0, 0, 640, 480};
        return std::make_unique<RecordingBackend>(targetDpi);
    }
    void releaseClientTarget(std::unique_ptr<DrawingBackend> target) override {
        // The cast holds because createClientTarget makes nothing but recording targets.
        auto* recording = static_cast<RecordingBackend*>(target.get());
        recording->selectFont({"released", 1}); // marks the log: the target was released here
        released = std::move(target);
    }
    void applyViewCursor(bool fromModule, int cursorId) override {
        cursorsShown.push_back({fromModule, cursorId});
    }
};

const RecordingBackend& recorded(const std::unique_ptr<DrawingBackend>& target) {
    return static_cast<const RecordingBackend&>(*target);
}

// The process-wide blend is reset after each test.
class DrawingBase : public ::testing::Test {
protected:
    // Weight 0 leaves colours as they are, so a blend set by one test does not tint the next
    // one's.
    void TearDown() override { dbaccess::setBlendParams(0, 0xFFFFFF); }
};

TEST_F(DrawingBase, PenWidthsFollowTheDensity) {
    RecordedView view;
    // The density scale is taken against 96 dpi, so this target gives 1.9.
    RecordingBackend target(96 * 1.9);
    view.AttachDC(target);
    EXPECT_DOUBLE_EQ(view.densityScale(), 1.9);
    view.SelectPen(target, 0x0000FF, 2);
    EXPECT_EQ(target.currentPen(), (PenSpec{0x0000FF, 2})); // 2 × trunc(1.9)
    // Here the width is multiplied before truncation, so 2.0 comes out as 3 where SelectPen, which
    // truncates the factor first, gives 2.
    view.SelectPenScaled(target, 0x00FF00, 2.0);
    EXPECT_EQ(target.currentPen(), (PenSpec{0x00FF00, 3})); // trunc(3.8)
    EXPECT_EQ(view.currentColour(), 0x00FF00u);
    // Red is the low byte of a colour while the log prints red first, so 0x123456 appears there as
    // 563412.
    view.SelectPenColor(target, 0x123456);
    EXPECT_EQ(target.currentPen().width, 1);

    // Each new pen puts the target's own back before it is selected.
    EXPECT_EQ(target.log(), (std::vector<std::string>{"pen ff0000 2", "restore pen", "pen 00ff00 3",
                                                      "restore pen", "pen 563412 1"}));
}

TEST_F(DrawingBase, SecondDirectDrawingGetsNull) {
    RecordedView view;
    // The guard lives to the end of the test and keeps the drawing open for the checks below.
    CBgi::ClientDrawing first = view.BeginClientDraw();
    ASSERT_TRUE(first);
    EXPECT_EQ(view.viewRect(), (PixelRect{0, 0, 640, 480}));
    view.SelectPen(*first, 0x0000FF, 1);
    {
        // The inner scope ends the refused guard early, so the checks after it show that its
        // destructor left the first drawing alone.
        CBgi::ClientDrawing second = view.BeginClientDraw();
        EXPECT_FALSE(second);
    } // a null guard ends nothing
    EXPECT_TRUE(view.drawingOpen());
    ASSERT_TRUE(view.ownedPen());
    // Drawing still works with the pen selected earlier, which proves that neither pen nor target
    // was lost.
    view.DrawLine(*first, 1, 2, 3, 4);
    const auto& log = static_cast<const RecordingBackend&>(*first).log();
    EXPECT_EQ(log.back(), "polyline 1,2 3,4 pen ff0000 1");
    // The target comes back only when the first guard ends, and that one is still alive.
    EXPECT_FALSE(view.released);
}

TEST_F(DrawingBase, EndRestoresBeforeItFrees) {
    RecordedView view;
    {
        // Leaving this scope is what ends the drawing; no explicit call is made.
        CBgi::ClientDrawing drawing = view.BeginClientDraw();
        ASSERT_TRUE(drawing);
        view.SelectPen(*drawing, 0x0000FF, 1);
        view.SelectBrush(*drawing, 0x00FF00);
        view.SelectFont(*drawing, {"Arial", 10});
        view.DrawRect(*drawing, 0, 0, 5, 5);
    }
    EXPECT_FALSE(view.drawingOpen());
    EXPECT_FALSE(view.ownedPen());
    EXPECT_FALSE(view.ownedBrush());
    EXPECT_FALSE(view.ownedFont());
    // The marker font stands last in the log below, so pen, brush and font were all restored while
    // the target was still held.
    ASSERT_TRUE(view.released);
    EXPECT_EQ(recorded(view.released).log(),
              (std::vector<std::string>{"pen ff0000 1", "brush 00ff00", "font Arial 10",
                                        "polyline 0,0 5,0 5,5 0,5 0,0 pen ff0000 1", "restore pen",
                                        "restore brush", "restore font", "font released 1"}));
    // A new drawing can be opened afterwards.
    EXPECT_TRUE(view.BeginClientDraw());
}

TEST_F(DrawingBase, ViewCursorChangesOnlyOnADifferentCursor) {
    RecordedView view;
    EXPECT_EQ(view.SetViewCursor(true, kPanCursor), 1);
    EXPECT_EQ(view.SetViewCursor(true, kPanCursor), 0);
    // The module flag belongs to the cursor's identity: the same id with another flag counts as a
    // change and returns 1.
    EXPECT_EQ(view.SetViewCursor(false, kPanCursor), 1);
    EXPECT_EQ(view.SetViewCursor(false, kCrossCursor), 1);
    // Four calls leave three entries, as the repeated cursor was not applied again.
    EXPECT_EQ(view.cursorsShown, (std::vector<std::pair<bool, int>>{
                                     {true, kPanCursor}, {false, kPanCursor}, {false, kCrossCursor}}));
}

TEST_F(DrawingBase, ColoursPassTheBackgroundBlend) {
    // Colour 0x0040C0 (red 192, green 64, blue 0) over grey 128, per channel
    // (w × colour + (255 − w) × 128) / 255 in integers; weights 0 and 255 leave it.
    struct Case {
        int weight;
        Colour expected;
    };
    const Case cases[] = {
        {0, 0x0040C0},
        {255, 0x0040C0},
        // red (128 × 192 + 127 × 128) / 255 = 40832 / 255 = 160; green 24448 / 255 = 95; blue 16256 / 255 =
        // 63
        {128, 0x3F5FA0},
    };
    for (const Case& c : cases) {
        // The blend is process-wide and has to be set before the pen and brush are selected,
        // because their colours are mixed at that moment.
        dbaccess::setBlendParams(c.weight, 0x808080);
        RecordedView view;
        RecordingBackend target;
        view.AttachDC(target);
        view.SelectPen(target, 0x0040C0, 1);
        view.SelectBrush(target, 0x0040C0);
        EXPECT_EQ(target.currentPen().colour, c.expected) << "weight " << c.weight;
        EXPECT_EQ(target.currentBrush().colour, c.expected) << "weight " << c.weight;
        // The view remembers the colour asked for, not the blended one sent to the target.
        EXPECT_EQ(view.currentColour(), 0x0040C0u);
    }
}

TEST_F(DrawingBase, PrimitivesInDevicePixels) {
    RecordedView view;
    RecordingBackend target;
    view.AttachDC(target);
    view.SelectPen(target, 0x000000, 1);
    view.SelectBrush(target, 0xFFFFFF);
    view.FillRectPolygon(target, 1, 2, 3, 4);
    // The last two numbers are half axes: 10 ± 3 across and 10 ± 2 down give the box 7,8,13,12.
    view.DrawEllipse(target, 10, 10, 3, 2);
    // A circle is recorded as an arc whose start and end coincide, and without a brush, so it
    // stays unfilled.
    view.DrawCircle(target, 10, 10, 3, 3);
    view.DrawPixel(target, 5, 6, 0x0000FF);
    // Clipped to −10..10 and truncated toward zero: −4.5 → −4, not −5.
    view.DrawClippedLine(target, -4.5, -2.5, 4.5, -2.5, -10, -10, 10, 10);
    view.DrawClippedLine(target, -30, 5.7, 30, 5.7, -10, -10, 10, 10);
    view.DrawClippedLine(target, 20, 0, 30, 0, -10, -10, 10, 10); // outside: nothing
    view.DrawXorRect(target, 0, 0, 2, 2);
    // The exclusive-or mode must end with the rectangle, or the text drawn next would be recorded
    // with it.
    EXPECT_FALSE(target.xorMode());
    view.SelectFont(target, {"Arial", 20});
    // Cyrillic letters take two bytes each in UTF-8, so this text has more bytes than the 7
    // characters its width is worked out from.
    view.DrawTextAt(target, 7, 8, "Узел 12");
    std::vector<std::string> lines;
    for (const RecordedPrimitive& primitive : target.primitives())
        lines.push_back(primitive.describe());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "polygon 1,2 3,2 3,4 1,4 1,2 pen 000000 1 brush ffffff",
                         "ellipse box 7,8,13,12 pen 000000 1 brush ffffff",
                         "arc box 7,7,13,13 7,0 7,0 pen 000000 1",
                         "pixel 5,6 colour ff0000",
                         "polyline -4,-2 4,-2 pen 000000 1",
                         "polyline -10,5 10,5 pen 000000 1",
                         "polyline 0,0 2,0 2,2 0,2 0,0 pen 000000 1 xor",
                         "text 7,8 \"Узел 12\" font Arial 20 colour 000000",
                     }));
    // Fixed metrics: 7 characters × 20 / 2.
    EXPECT_EQ(target.textExtent("Узел 12").width, 70);
    EXPECT_EQ(target.textExtent("Узел 12").height, 20);
}

} // namespace
} // namespace pelta::view
