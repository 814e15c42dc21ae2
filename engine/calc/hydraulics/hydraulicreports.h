#pragma once
// Texts and values reported around a fragment's hydraulic solve: element
// counts, the incompatibility explanation, the pipe-section residual check,
// the calculation-scheme check of every node and the smallest supply-minus-
// return head at real consumers. Texts go through the engine's output sink.

#include "engine/calc/hydraulics/hydraulicsolver.h"

#include <functional>
#include <string_view>

namespace pelta::engine {

// Element counts of the numbered fragment (option -char_sety); the four
// regime-only lines only when regimeMode is set.
void printElementCounts(const HydraulicSolver& solver, bool regimeMode);

// Explanation printed when the final residual sum exceeds -eps; the single
// short line with option -a.
void printIncompatibleSystem(bool fixedConsumerResistances);

// Pipe sections whose flow exceeds what their head difference allows.
void printResiduals(const HydraulicSolver& solver, const double* x);

// Smallest supply-minus-return head at real consumers of the fragment; 1e10 when none.
double minConsumerHeadDifference(HydraulicSolver& solver, const double* x);

// Whether a "Расчетная схема" row with this object code exists.
using CalcSchemeExists = std::function<bool(std::string_view kod)>;

// Reports every node whose object code has no calculation-scheme row and sets
// the fatal-error flag; returns the number of such nodes.
int checkCalcSchemeRows(const CHeatNetwork& network, const CalcSchemeExists& exists);

} // namespace pelta::engine
