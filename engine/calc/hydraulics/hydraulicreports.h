#pragma once
// Texts and values reported around a fragment's hydraulic solve: element
// counts, the incompatibility explanation, the pipe-section residual check,
// the calculation-scheme check of every node and the smallest supply-minus-
// return head at real consumers. Texts go to the run's protocol.

#include "engine/calc/hydraulics/hydraulicsolver.h"
#include "engine/calc/hydraulics/regulatorcontrol.h"

#include <functional>
#include <string_view>

namespace pelta::engine {

class RunContext;

// Element counts of the numbered fragment (option -char_sety); the four
// regime-only lines only when regimeMode is set.
void printElementCounts(RunContext& run, const HydraulicSolver& solver, bool regimeMode);

// Explanation printed when the final residual sum exceeds -eps; the single
// short line with option -a.
void printIncompatibleSystem(RunContext& run, bool fixedConsumerResistances);

// Pipe sections whose flow exceeds what their head difference allows.
void printResiduals(RunContext& run, const HydraulicSolver& solver, const double* x);

// Smallest supply-minus-return head at real consumers of the fragment; 1e10
// when none, NaN when a consumer's heads are not numbers.
double minConsumerHeadDifference(HydraulicSolver& solver, const double* x);

// Whether a "Расчетная схема" row with this object code exists.
using CalcSchemeExists = std::function<bool(std::string_view kod)>;

// Reports every node whose object code has no calculation-scheme row and sets
// the fatal-error flag; returns the number of such nodes.
int checkCalcSchemeRows(RunContext& run, const CHeatNetwork& network, const CalcSchemeExists& exists);

// The regulator loop's own lines: the restart cap when it was reached, and a
// non-finite solve, which is a failed solve (fatal error). Returns whether the
// unknowns may go on to the reports and tables.
bool reportRegulatorLoop(RunContext& run, const RegulatorLoopResult& loop);

} // namespace pelta::engine
