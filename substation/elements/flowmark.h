#pragma once
// A flow mark: a small diamond that runs along a pipe's axis in the pipe's
// own frame (local z along the pipe, local y towards the viewer), zigzagging
// across it, and starts again at the pipe's start when it reaches the end.

#include "substation/view/drawsink.h"

#include <cstdint>

namespace pelta::substation {

class FlowMark {
public:
    // A mark of a pipe of `radius` over a path of `pathLength`, starting at
    // `start` (negative: behind the start, entering later).
    FlowMark(int radius, int pathLength, double start);

    // One animation frame: moves the mark and draws it while it is on the path.
    void StepAndDraw(DrawSink& sink);

    double position() const { return position_; }
    double lateral() const { return lateral_; }
    double step() const { return step_; }
    double size() const { return size_; }

private:
    double position_ = 0;
    double lateral_ = 0;
    std::uint8_t phase_ = 1;
    int radius_ = 0;
    int pathLength_ = 0;
    double size_ = 0;
    double step_ = 0;
};

} // namespace pelta::substation
