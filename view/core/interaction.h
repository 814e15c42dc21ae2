#pragma once
// The mouse gestures of a scroll view without widgets: one integer state
// drives rubber rectangles, point-by-point polylines and polygons, vertex
// editing, the rectangle given by its diagonal, measuring, panning, moving a
// fragment, the rotate gesture, placing a print fragment and the delayed
// click of the properties tool. The widget hands it presses, releases, moves,
// double clicks and key commands in pixels; the machine answers through the
// host's slots and describes the XOR overlay to paint.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/mapshape.h"
#include "dbaccess/shapegeometry.h"
#include "view/core/recordingbackend.h"
#include "view/core/scrollgeometry.h"

namespace pelta::prompt {
class Prompter;
}

namespace pelta::view {

// Command ids of the gestures.
namespace gesture {
inline constexpr int stepBack = 15315;      // Esc
inline constexpr int deleteVertex = 15313;  // Delete
inline constexpr int clickAtCursor = 15330; // Enter
inline constexpr int rightClickAtCursor = 15316;
inline constexpr int measure = 15317;
inline constexpr int selectFragment = 15231;
inline constexpr int printFragment = 15369;
inline constexpr int copyFragment = 57634;
inline constexpr int propertiesTool = 12777;
inline constexpr int zoomBoxTool = 12794;
inline constexpr int zoomBoxTool2 = 15314;
inline constexpr int panTool = 12786;
inline constexpr int polygonFragmentTool = 12803;
} // namespace gesture

// The states of the gesture machine.
namespace istate {
inline constexpr int idle = 0;
inline constexpr int zoomRect = 1;
inline constexpr int polylineArmed = 2;
inline constexpr int polyline = 3;
inline constexpr int panArmed = 6;
inline constexpr int panning = 7;
inline constexpr int draggingFragment = 8;
inline constexpr int fragmentArmed = 9;
inline constexpr int fragmentRect = 10;
inline constexpr int polygonShown = 11;
inline constexpr int vertexMoving = 12;
inline constexpr int cornerMoving = 13;
inline constexpr int measureArmed = 14;
inline constexpr int measuring = 15;
inline constexpr int diagonalRect = 16;
inline constexpr int areaArmed = 17;
inline constexpr int area = 18;
inline constexpr int polygonArmed = 21;
inline constexpr int polygon = 22;
inline constexpr int moveArmed = 25;
inline constexpr int lineInsertion = 28;
inline constexpr int elementInsertion = 30;
inline constexpr int rotateCentre = 33;
inline constexpr int rotateFirst = 34;
inline constexpr int rotateSecond = 35;
inline constexpr int printFragment = 36;
} // namespace istate

// The two other corners of the rectangle whose diagonal runs from p1 to p2
// and whose sides stand in `ratio`, on opposite sides of the diagonal; none
// when the ends coincide. Sides: p1–q1, q1–p2, p2–q2, q2–p1.
std::optional<std::array<WorldPoint, 2>> rectangleFromDiagonal(WorldPoint p1, WorldPoint p2, double ratio);

// The segment test of vertex insertion, kept with the shape geometry.
using dbaccess::isNearSegmentOnAxis;

// The print fragment's sheet: names, sizes in millimetres (portrait).
struct SheetSize {
    const char* name;
    int width, height;
};
inline constexpr std::array<SheetSize, 5> kSheetSizes{
    {{"A4", 210, 297}, {"A3", 297, 420}, {"A2", 420, 594}, {"A1", 594, 840}, {"A0", 840, 1188}}};

// What the print fragment dialog answers.
struct PrintFragmentChoice {
    int scale = 1000;     // 1:N
    int paperWidth = 210; // millimetres, already turned for landscape
    int paperHeight = 297;
};

// What the gestures need of the view.
class InteractionHost {
public:
    virtual ~InteractionHost() = default;
    virtual const ScrollGeometry& geometry() const = 0;
    virtual int gridStep() const { return 0; }
    virtual bool geographicWorld() const { return false; }
    virtual prompt::Prompter& gesturePrompter();
    // The pointer in client pixels now (Enter and F2 act there).
    virtual Pixel pointerPixel() const { return {}; }

    // The results of the gestures.
    virtual void OnToolPoint(WorldPoint) {}
    virtual void OnToolRect(WorldPoint) {}
    virtual void OnRightPress(Pixel) {}
    virtual void ZoomToRect(double, double, double, double) {}
    virtual void Redraw(bool /*erase*/) {}
    // The picture moved by (dx, dy) pixels: the origin moves back by them.
    virtual void EndPan(int, int) {}
    // The fragment moved by (dx, dy) world units.
    virtual void MoveFragment(double, double) {}
    virtual void SetRotation(double /*centreX*/, double /*centreY*/, double /*angle*/) {}
    virtual void OnToolPolylineDone() {}
    virtual void OnToolPolygonDone() {}
    virtual void OnToolPolygonSelect() {}
    virtual void SetToolCursor(int) {}
    virtual void statusText(int, const std::string&) {}
    // The picture under a pan or a fragment move is taken, and let go.
    virtual void beginPanPicture() {}
    virtual void endPanPicture() {}
    // The overlay or the shifted picture changed: paint again.
    virtual void overlayChanged() {}
    // The single-shot timer of the delayed click.
    virtual void startDelayedClick(int /*milliseconds*/) {}
    virtual void stopDelayedClick() {}
    virtual int doubleClickInterval() const { return 400; }
    // The print fragment dialog; none when cancelled.
    virtual std::optional<PrintFragmentChoice> askPrintFragment() { return std::nullopt; }
    // The element symbol from a to c in state 30.
    virtual void DrawElementSymbol(DrawingBackend&, Pixel, Pixel) {}
};

class ScrollInteraction {
public:
    explicit ScrollInteraction(InteractionHost& host) : host_(host) {}

    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    int savedState() const { return savedState_; }
    int currentTool() const { return tool_; }
    void setCurrentTool(int tool) { tool_ = tool; }
    dbaccess::MapShape& shape() { return shape_; }
    const dbaccess::MapShape& shape() const { return shape_; }
    int vertexIndex() const { return vertex_; }
    void setRectangleRatio(double ratio) { ratio_ = ratio; }
    WorldPoint anchor() const { return anchor_; }
    WorldPoint current() const { return current_; }
    WorldPoint second() const { return second_; }
    // The selected fragment: anchor to corner.
    bool fragmentSelected() const { return fragmentSelected_; }
    WorldRect fragment() const { return {anchor_.x, anchor_.y, corner_.x, corner_.y}; }
    void clearFragment();
    bool printFragmentFixed() const { return printFixed_; }
    int printFragmentScale() const { return printScale_; }
    void setPendingPoint(WorldPoint point) { pending_ = point; }
    const std::optional<WorldPoint>& pendingPoint() const { return pending_; }
    bool delayedClickPending() const { return delayed_.has_value(); }
    // The shift of the dragged picture in pixels (states 7 and 8).
    Pixel dragShift() const;

    // Mouse input in client pixels.
    void leftPress(Pixel at);
    void leftRelease(Pixel at);
    void move(Pixel at);
    void middlePress(Pixel at);
    void middleRelease(Pixel at);
    void doubleClick();
    void delayedClickTimeout();
    // A key command of the view (the ids of `gesture`); false for another id.
    bool command(int id);
    void OnStepBack();
    void OnDeleteVertex();

    // The overlay of the present state (the fragment, the tracked shape, the
    // rubber figure), drawn in XOR grey.
    void DrawTracking(DrawingBackend& target) const;
    std::vector<RecordedPrimitive> overlay() const;

private:
    void doLeftPress(Pixel at);
    WorldPoint pointOf(Pixel at);
    WorldPoint snapped(WorldPoint point) const;
    void append(WorldPoint point);
    void pickOrInsertVertex(WorldPoint point);
    void pickRectangleCorner(WorldPoint point);
    void finishInteraction();
    void changed() { host_.overlayChanged(); }
    Pixel toPixel(WorldPoint point) const;
    Pixel toPixel(const dbaccess::MapPoint& point) const { return toPixel(WorldPoint{point.x, point.y}); }
    double pickTolerance() const;

    InteractionHost& host_;
    int state_ = istate::idle;
    int savedState_ = istate::idle;
    int tool_ = 0;
    dbaccess::MapShape shape_;
    int vertex_ = -1;
    double ratio_ = 1.0;
    WorldPoint anchor_, current_, second_, corner_;
    bool fragmentSelected_ = false;
    bool printFixed_ = false;
    int printScale_ = 0;
    int paperWidth_ = 0, paperHeight_ = 0;
    std::optional<WorldPoint> pending_;
    std::optional<Pixel> delayed_;
};

} // namespace pelta::view
