/*
 * Shared numerics of the schedules: a direct law from load to supply, its inverse by repeated
 * steps, and guards that end a runaway loop by throwing.
 */
#include "dialogs/consumers/schedulelaw.h"

#include "platform/text/numtext.h"

#include <cmath>

namespace pelta::consumers {

double supplyForLoad(double load, double meanExcess, double c, double designSpan, double outdoor) {
    // At load 1 with meanExcess 64.5, c 67.5, span 44 and -26 outside this gives 150. A zero or
    // negative load yields NaN, which requireFinite catches in the row computations.
    return (meanExcess / std::pow(load, 0.2) + c + designSpan) * load + outdoor;
}

double loadStep(double supply, double indoor, double load, double meanExcess, double c) {
    return (supply - indoor) / (meanExcess / std::pow(load, 0.2) + c);
}

DeliveredLoad deliveredLoad(double supply, double start, double outdoor, double indoorTarget,
                            double referenceLoad, double meanExcess, double c, double tolerance) {
    DeliveredLoad result;
    result.load = start;
    int passes = 0;
    // The loop runs at least once, so previous and indoor are set on return. The negated test
    // treats a NaN change as not converged.
    do {
        countPass(passes, kFixedPointPassLimit);
        result.previous = result.load;
        result.indoor = outdoor + (indoorTarget - outdoor) * result.previous / referenceLoad;
        result.load = loadStep(supply, result.indoor, result.previous, meanExcess, c);
        requireFinite({result.load, result.indoor});
    } while (!(std::fabs(result.previous - result.load) / std::fabs(result.previous) <= tolerance));
    return result;
}

double windSupplyWithinCutOffs(double windSupply, double reference, double lower, double upper) {
    // The test looks at the uncorrected supply: a row already at the lower cut-off gets no wind
    // correction.
    if (reference <= lower) {
        windSupply = lower;
    }
    if (windSupply > upper) {
        windSupply = upper;
    }
    return windSupply;
}

std::string notConvergedLine(double outdoor) {
    return text::formatC("Расчет графика не сошелся при температуре наружного воздуха %g", outdoor) + "\n";
}

void requireFinite(std::initializer_list<double> values) {
    for (double value : values) {
        if (!std::isfinite(value)) {
            throw ScheduleDiverged{};
        }
    }
}

void countPass(int& passes, int limit) {
    // The caller's counter must start at 0; exactly limit passes are allowed.
    if (++passes > limit) {
        throw ScheduleDiverged{};
    }
}

} // namespace pelta::consumers
