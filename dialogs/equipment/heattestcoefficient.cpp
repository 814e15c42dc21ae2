/*
 * Computes the heat-test coefficients of a pipe section from measured cooling and normative
 * losses. computeHeatTest() looks up the norms for both pipes, solves each pipe with
 * ktiSolveCoefficient(), then reports them singly above ground or averaged otherwise. The lookups
 * need the heat-loss tables loaded beforehand.
 */
#include "dialogs/equipment/heattestcoefficient.h"

#include <cmath>

#include "dialogs/reference/heatsupplytables.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr double kLargestCoefficient = 10;
constexpr double kTolerance = 0.00001;

// Linear in k: with beta 1, length 1000, norm 50, flow 10 and k 1 it gives 5. The flow must not be
// 0.
double expectedCooling(double k, double flow, double beta, double length, double normLoss) {
    return ((beta * length * normLoss * k * 1e-6) * 1000) / flow;
}

} // namespace

// Compares whole UTF-8 letters, two bytes each; substr() shortens itself for an empty text, which
// gives -1.
int layingIndex(std::string_view layingText) {
    for (int i = 0; i < 4; ++i) {
        const std::string_view letter = kLayingLetters[i];
        if (layingText.substr(0, letter.size()) == letter)
            return i;
    }
    return -1;
}

// The edges: 1989 gives 1, 1990 and 1997 give 2, 1998 and 2003 give 3, 2004 gives 4.
int normPeriod(int year) {
    if (year < 1990)
        return 1;
    if (year <= 1997)
        return 2;
    if (year <= 2003)
        return 3;
    return 4;
}

double ktiSolveCoefficient(double cooling, double flow, double beta, double length, double normLoss) {
    if (cooling == 0 || flow == 0)
        return 0;
    const auto c = [&](double k) { return expectedCooling(k, flow, beta, length, normLoss); };
    if (cooling < c(0))
        return 0;
    if (cooling > c(kLargestCoefficient))
        return kLargestCoefficient;
    // Halving 10 reaches the tolerance after 20 steps (about 0.0000095). This relies on c(k)
    // growing with k.
    double lo = 0;
    double hi = kLargestCoefficient;
    double mid = 0;
    do {
        mid = (hi + lo) * 0.5;
        if (c(mid) > cooling)
            hi = mid;
        else
            lo = mid;
    } while (hi - lo > kTolerance);
    return mid;
}

std::optional<HeatTestResult> computeHeatTest(const HeatTestValues& v) {
    if (v.laying < 0 || v.laying > 3)
        return std::nullopt;
    const std::string letter = kLayingLetters[v.laying];
    const double outer = v.innerDiameter + 2 * v.wall;
    NormHeatLossRequest request;
    request.normSet = normPeriod(v.year);
    request.laying = letter;
    request.diameter1 = v.nominalDiameter;
    request.diameter2 = outer;
    request.supply = v.supply;
    request.ret = v.ret;
    request.air = v.outdoor;
    request.ground = v.ground;
    request.over5000Hours = v.over5000Hours;
    request.pipe = "П";
    const double supplyNorm = lookupNormHeatLoss(request);
    request.pipe = "О";
    const double returnNorm = lookupNormHeatLoss(request);
    const double beta = lookupByLetter(letter, outer);

    HeatTestResult r;
    r.supplyCoefficient = ktiSolveCoefficient(v.supplyCooling, v.supplyFlow, beta, v.length, supplyNorm);
    r.returnCoefficient = ktiSolveCoefficient(v.returnCooling, v.returnFlow, beta, v.length, returnNorm);
    r.aboveGround = v.laying == kAboveGroundLaying;
    if (r.aboveGround) {
        const bool supply = v.pipe == 0;
        r.normLoss = supply ? supplyNorm : returnNorm;
        // This inverts expectedCooling(): 10 * 5 * 1000 / 1000 / 1 gives 50, the norm times k.
        r.actualLoss = supply ? v.supplyFlow * v.supplyCooling * 1000 / v.length / beta
                              : v.returnCooling * v.returnFlow * 1000 / v.length / beta;
    } else {
        const double k1 = r.supplyCoefficient;
        const double k2 = r.returnCoefficient;
        // 0.8 and 1.0 give 0.9; when one is 0 the sum is the other, so an untested pipe doesn't
        // halve the result.
        r.underground = k1 > 0 && k2 > 0 ? (k1 + k2) * 0.5 : k1 + k2;
        r.normLoss = (returnNorm + supplyNorm) * 0.5;
        // 500 is the factor 1000 halved, for the mean of two pipes.
        r.actualLoss =
            (v.returnCooling * v.returnFlow + v.supplyFlow * v.supplyCooling) * 500 / v.length / beta;
    }
    return r;
}

std::string heatTestNumberText(double value) {
    if (!std::isfinite(value))
        return "—";
    return text::formatC("%g", value);
}

} // namespace pelta::dialogs
