#pragma once
// The scroll view of the tests: a fixed scene of labelled squares, the paint
// rectangles it was asked to draw, and the points its clicks gave.

#include <QApplication>
#include <QRect>
#include <vector>

#include "view/gui/scroll.h"

namespace pelta::view::testing {

// The one QApplication of a test program.
QApplication& application();
// Lets queued events and paints run.
void settle();

class SquaresView : public CScroll {
public:
    explicit SquaresView(QWidget* parent = nullptr);

    // Squares of 100 world units every 200 along x and y, numbered from 1, in
    // `squareColour`, over the world 0..2000 × 0..1000.
    Colour squareColour = 0xC08040;
    std::vector<QRect> paintedRects;
    std::vector<WorldPoint> toolPoints;

protected:
    void Draw(DrawingBackend& target) override;
    void OnToolPoint(WorldPoint point) override { toolPoints.push_back(point); }
};

} // namespace pelta::view::testing
