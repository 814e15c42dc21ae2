/*
 * Moves a small diamond-shaped mark along a path by one step per call and draws it, starting again
 * at 0 near the end.
 */
#include "substation/elements/flowmark.h"

namespace pelta::substation {

FlowMark::FlowMark(int radius, int pathLength, double start)
    : position_(start), radius_(radius), pathLength_(pathLength), size_(0.15 * radius),
      // An integer quotient: 0.1 for every radius above 1, 1.1 for radius 1.
      step_((radius > 0 ? 1 / radius : 0) + 0.1) {}

void FlowMark::StepAndDraw(DrawSink& s) {
    if (pathLength_ - step_ > position_) {
        position_ += step_;
        // The mark swings to either side in turn: with radius 10, size_ is 1.5 and lateral_ is 0.6
        // or -0.6.
        lateral_ = (0.5 - phase_) * size_ * 0.8;
        phase_ = phase_ ? 0 : 1;
    } else {
        position_ = 0;
    }
    // A negative start delays the mark, which moves unseen until it reaches the path.
    if (position_ < 0)
        return;
    const double m = size_, p = position_, l = lateral_;
    s.normal(0, 1, 0);
    s.begin(Primitive::LineStrip);
    s.vertex(l - m, 0.1, p);
    s.vertex(l, 0.1, p - m);
    s.vertex(l + m, 0.1, p);
    s.vertex(l, 0.1, p + m);
    s.vertex(l - m, 0.1, p);
    s.end();
}

} // namespace pelta::substation
