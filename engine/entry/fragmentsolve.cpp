/*
 * Solves one fragment at a time: it starts the unknowns from an initial guess, runs the hydraulic
 * passes the variant asks for, then computes the thermal regime and writes the rows. The variants
 * differ in whether thermal steps inside a loop feed changed consumers into the next hydraulic
 * pass. All steps work on one solution vector, which each pass starts from and overwrites. A solve
 * that did not converge or proved incompatible is reported and still goes on to the writing step,
 * while a failed regulator loop ends the fragment with no value.
 */
#include "engine/entry/fragmentsolve.h"

#include "engine/calc/hydraulics/hydraulicreports.h"
#include "engine/run/runcontext.h"
#include "platform/text/numtext.h"

#include <algorithm>
#include <cmath>

namespace pelta::engine {

namespace {

// Passes of the variants with a thermal step inside the loop.
constexpr int kThermalLoopPasses = 5;
// Below this head loss (m) the rounding of the heads decides the mismatch.
constexpr double kSmallestComparedHeadLoss = 1e-9;
// The numeric routines' code of a failed linear step.
constexpr int kNewtonSingular = kNewtonStepFailed;
// Pipe-loss column of the thermal regime at the run's outdoor temperature.
constexpr int kRunOutdoorLossColumn = 2;

} // namespace

// Assembles the residuals at x itself, which is why it needs a mutable solver; callers that
// already hold them use the other overload and save an assembly.
BranchLawCheck checkBranchLaws(HydraulicSolver& solver, const std::vector<double>& x, double flowTolerance) {
    const int n = solver.unknownCount();
    std::vector<double> residual(n, 0.0);
    solver.assembleHydraulicSystem(n, x.data(), residual.data());
    return checkBranchLaws(solver, x, residual, flowTolerance);
}

// The branch flows come first in x, in the order of flowBranches(), so index k serves the flow,
// its kind and its residual row alike; heads are found through headIndex, which is negative for an
// end without a head unknown.
BranchLawCheck checkBranchLaws(const HydraulicSolver& solver, const std::vector<double>& x,
                               const std::vector<double>& residual, double flowTolerance) {
    BranchLawCheck check;
    const std::vector<NetBranch*>& branches = solver.flowBranches();
    const std::vector<int>& kinds = solver.flowKinds();
    for (std::size_t k = 0; k < branches.size(); ++k) {
        if (kinds[k] == kBranchControlValve)
            continue; // a fixed head drop, no law of the flow
        const NetBranch* branch = branches[k];
        if (branch->end1->headIndex < 0 || branch->end2->headIndex < 0)
            continue;
        // The balance rows settle flows only to the tolerance: a smaller one
        // is no flow the law could be checked on.
        if (std::fabs(x[k]) < flowTolerance)
            continue;
        // The row is -(Δh - law).
        const double headLoss = x[branch->end1->headIndex] - x[branch->end2->headIndex];
        // The law is recovered from the row instead of being evaluated again. With a head loss of
        // 10 m and a residual of -0.5 the law is 9.5 m, the scale 10 and the mismatch 0.05, above
        // the 0.01 tolerance.
        const double law = headLoss + residual[k];
        const double scale = std::max(std::fabs(headLoss), std::fabs(law));
        if (scale < kSmallestComparedHeadLoss)
            continue;
        const double mismatch = std::fabs(residual[k]) / scale;
        // Written as a negation so that a NaN mismatch is skipped as well; it would otherwise be
        // counted without ever becoming the worst branch.
        if (!(mismatch > kBranchLawTolerance))
            continue;
        ++check.mismatchedBranches;
        if (mismatch > check.worstMismatch) {
            check.worstMismatch = mismatch;
            check.worstBranch = branch;
        }
    }
    return check;
}

// control_ is built from options_, so options_ has to stay declared before it in the class.
FragmentSolve::FragmentSolve(RunContext& run, HydraulicSolver& solver, ThermalStep& thermal,
                             ResultWriter& writer, ThreeWayValveLookup valves)
    : run_(run), solver_(solver), thermal_(thermal), writer_(writer),
      options_(hydraulicOptionsOf(run.options)), control_(solver, options_, std::move(valves)) {}

void FragmentSolve::reportNewtonError(int errorCode) {
    const char* what =
        errorCode == kNewtonSingular ? "вырожденная система уравнений" : "нет сходимости итераций Ньютона";
    run_.console() << "Фрагмент от " << startNodeName_ << ": " << what << " (ошибка " << errorCode
                   << "), результаты записаны без сходимости\n";
    run_.flags.solveErrorFlag = 4;
}

void FragmentSolve::reportIncompatible() {
    run_.console() << "Фрагмент от " << startNodeName_
                   << ": система несовместна, результаты записаны без решения\n";
    run_.flags.solveErrorFlag = 4;
}

// A tested pass sets incompatible_ afresh, so the last one decides; an untested pass leaves it
// alone and prints no law warning.
bool FragmentSolve::hydraulicPass(bool incompatibilityTest) {
    const RegulatorLoopResult loop = control_.solveWithRegulators(x_.data());
    // The rows written belong to the last solve; an earlier one that did not
    // converge was followed by further solves from where it ended.
    lastNewtonError_ = loop.lastErrorCode;
    if (!reportRegulatorLoop(run_, loop))
        return false;
    const int n = solver_.unknownCount();
    // One assembly at the solution serves the law check and the residual test.
    std::vector<double> residual(n, 0.0);
    solver_.assembleHydraulicSystem(n, x_.data(), residual.data());
    const BranchLawCheck laws = checkBranchLaws(solver_, x_, residual, options_.eps);
    if (incompatibilityTest) {
        double sum = 0.0;
        for (const double r : residual)
            sum += std::fabs(r);
        // The absolute residuals of all rows are summed, so many small ones can exceed the
        // tolerance together: 200 rows of 0.001 give 0.2.
        incompatible_ = sum > options_.eps;
        if (incompatible_)
            printIncompatibleSystem(run_, options_.fixedConsumerResistances);
        if (laws.mismatchedBranches > 0)
            run_.console() << "Предупреждение: фрагмент от " << startNodeName_ << ": потери напора "
                           << laws.mismatchedBranches
                           << " ветвей расходятся с их характеристикой более чем на "
                           << text::formatC("%g", kBranchLawTolerance * 100.0) << "%, наибольшее расхождение "
                           << text::formatC("%.3g", laws.worstMismatch * 100.0) << "% у "
                           << branchDisplayName(BranchLink(const_cast<NetBranch*>(laws.worstBranch), false))
                           << "\n";
    }
    // Has to follow both checks, which read x as the solver left it, without the held flows.
    solver_.addBranchValuesToVector(n, x_.data());
    return true;
}

SolvedFragment FragmentSolve::solvedFragment() {
    return {solver_,       x_,        nodeValues_, branchValues_,
            temperatures_, heatLoss_, totals_,     run_.options.outdoorTemperature,
            startNodeName_};
}

// Without usable thermal inputs the hydraulic results are still written and the run is marked as
// thermally skipped. If the inputs pass but the regime is not computed, writeOnlyWhenComputed
// decides whether anything is written.
void FragmentSolve::thermalAndWrite(bool writeOnlyWhenComputed) {
    SolvedFragment fragment = solvedFragment();
    const double outdoor = run_.options.outdoorTemperature;
    thermal_.postProcessNodeHeads(fragment);
    if (!thermal_.checkThermalInputs(outdoor)) {
        writer_.writeRegimeResults(fragment, false);
        run_.setThermalSkipped();
        return;
    }
    const bool computed = thermal_.runThermalRegime(fragment, outdoor, false, kRunOutdoorLossColumn);
    if (writeOnlyWhenComputed && !computed)
        return;
    writer_.writeRegimeResults(fragment, computed);
    thermal_.printHeatBalance(fragment);
}

// The object is reused between fragments, so the error state, totals and vectors are reset before
// anything is solved.
std::optional<double> FragmentSolve::solve(FragmentVariant variant, const std::string& startNodeName,
                                           double designOutdoorTemperature) {
    startNodeName_ = startNodeName;
    lastNewtonError_ = 0;
    incompatible_ = false;
    totals_ = HeatBalanceTotals{};
    if (!solver_.fragmentIsSolvable())
        return std::nullopt;
    if (run_.options.printElementCounts != 0)
        printElementCounts(run_, solver_, options_.regimeMode);
    const int n = solver_.unknownCount();
    solver_.sizeSystem();
    x_.assign(n, 0.0);
    // Two values for each node unknown: 30 of them give 60 entries.
    nodeValues_.assign(2 * static_cast<std::size_t>(solver_.nodeUnknownCount()), 0.0);
    branchValues_.assign(solver_.branchUnknownCount(), 0.0);
    solver_.initialGuess(n, x_.data());
    temperatures_.clear();
    heatLoss_.clear();
    SolvedFragment fragment = solvedFragment();
    const double outdoor = run_.options.outdoorTemperature;

    switch (variant) {
    case FragmentVariant::Throttling:
    case FragmentVariant::Regime:
        if (!hydraulicPass(true))
            return std::nullopt;
        break;
    case FragmentVariant::ThrottlingHeatLoss:
        for (int pass = 1; pass <= kThermalLoopPasses; ++pass) {
            // Consumer flows still change between passes, so only the fifth pass is tested and may
            // print warnings.
            if (!hydraulicPass(pass == kThermalLoopPasses))
                return std::nullopt;
            if (!thermal_.checkThermalInputs(designOutdoorTemperature)) {
                run_.console() << "Невозможен учет теплопотерь\n";
                run_.setFatalError();
                return std::nullopt;
            }
            // The regime at the design temperature comes before the consumer flows are updated,
            // and the one at the run's outdoor temperature before the automated consumers are; the
            // next pass solves with both updates.
            thermal_.runThermalRegime(fragment, designOutdoorTemperature, false, run_.options.trtp);
            thermal_.updateConsumerFlows(fragment, outdoor);
            thermal_.runThermalRegime(fragment, outdoor, true, kRunOutdoorLossColumn);
            thermal_.updateAutomatedConsumers(fragment, outdoor);
        }
        break;
    case FragmentVariant::RegimeAutomated:
        for (int pass = 1; pass <= kThermalLoopPasses; ++pass) {
            if (!hydraulicPass(true))
                return std::nullopt;
            thermal_.runThermalRegime(fragment, outdoor, true, kRunOutdoorLossColumn);
            thermal_.updateAutomatedConsumers(fragment, outdoor);
        }
        break;
    }
    // Both reports set the same error flag; a Newton failure takes precedence, so a fragment gets
    // one of the two lines.
    if (lastNewtonError_ == kNewtonNoConvergence || lastNewtonError_ == kNewtonSingular)
        reportNewtonError(lastNewtonError_);
    else if (incompatible_)
        reportIncompatible();

    const bool throttling =
        variant == FragmentVariant::Throttling || variant == FragmentVariant::ThrottlingHeatLoss;
    thermalAndWrite(throttling);
    printResiduals(run_, solver_, x_.data());
    return minConsumerHeadDifference(solver_, x_.data());
}

} // namespace pelta::engine
