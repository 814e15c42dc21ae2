#pragma once
// What the three schedule computations share: the supply-temperature law of
// the radiators, its fixed-point inverse, the bounds on every loop and the
// outcome of a computation.

#include <initializer_list>
#include <string>

namespace pelta::consumers {

// Supply temperature that delivers the relative load `load` at the outdoor
// temperature `outdoor`: (Δt·Q^(−0.2) + c + D)·Q + tn, the power taken first
// and divided by.
double supplyForLoad(double load, double meanExcess, double c, double designSpan, double outdoor);

// One fixed-point step towards the load a supply temperature delivers at an
// indoor temperature: (t1 − tv)/(Δt·B^(−0.2) + c).
double loadStep(double supply, double indoor, double load, double meanExcess, double c);

// The wind-corrected supply held at the cut-offs: the lower one when
// `reference` lies at or below it, then at most the upper one.
double windSupplyWithinCutOffs(double windSupply, double reference, double lower, double upper);

// Passes of a fixed-point loop and of a stepwise supply adjustment before a
// row counts as not converging.
inline constexpr int kFixedPointPassLimit = 1000;
inline constexpr int kAdjustmentPassLimit = 20000;

// The load a supply delivers while the indoor temperature follows it:
// repeat { Bo = B; tv = tn + (tvt − tn)·Bo/Qref; B = (t1 − tv)/(Δt·Bo^(−0.2) + c) }
// until |Bo − B|/|Bo| ≤ tolerance, from `start`. Throws ScheduleDiverged on an
// iterate that is not finite or past kFixedPointPassLimit passes.
struct DeliveredLoad {
    double load = 0;     // B, the last iterate
    double previous = 0; // Bo, the iterate tv rests on
    double indoor = 0;   // tv
};
DeliveredLoad deliveredLoad(double supply, double start, double outdoor, double indoorTarget,
                            double referenceLoad, double meanExcess, double c, double tolerance);

enum class ScheduleStatus { Computed, Cancelled, NotConverged };

struct ScheduleOutcome {
    ScheduleStatus status = ScheduleStatus::Computed;
    double outdoorTemperature = 0; // the row where a loop did not converge
};

// The line of a computation that did not converge at `outdoor`.
std::string notConvergedLine(double outdoor);

// Thrown inside a computation when an iterate is not finite or a loop runs
// past its bound; each computation turns it into its outcome.
struct ScheduleDiverged {};

// Throws ScheduleDiverged unless every value is finite.
void requireFinite(std::initializer_list<double> values);
// Counts one pass of a loop; throws ScheduleDiverged past `limit` passes.
void countPass(int& passes, int limit);

} // namespace pelta::consumers
