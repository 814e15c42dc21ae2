#pragma once
// One fragment of a regime or throttling run: the four variants (throttling,
// throttling with the heat-loss step, regime, regime with automated heat
// substations), each an outer loop of regulator and check-valve states around
// the Newton solve, then the thermal step and the result writer.
//
// Besides the plain run it reports what a caller must know about the
// numbers written: a Newton solve that did not converge or met a singular
// system (a protocol line naming the fragment, the run's solve-error flag;
// the results are written all the same), and branches whose head loss does
// not follow their law at the final flows (one warning line).

#include "engine/calc/hydraulics/regulatorcontrol.h"
#include "engine/entry/fragmentsteps.h"

#include <optional>
#include <string>

namespace pelta::engine {

class RunContext;

enum class FragmentVariant {
    Throttling,         // -dross
    ThrottlingHeatLoss, // -dross -tg without -no_teplopoter
    Regime,
    RegimeAutomated, // automated heat substations in service, heating season
};

// Relative mismatch between a branch's head loss and its law above which the
// fragment gets a warning line.
inline constexpr double kBranchLawTolerance = 0.01;

// The worst branch of a law check: |Δh − law| / max(|Δh|, |law|).
struct BranchLawCheck {
    int mismatchedBranches = 0;
    double worstMismatch = 0.0;
    const NetBranch* worstBranch = nullptr;
};

// Compares every branch row of the numbered fragment with its law at x
// (before the held flows are added back). Rows whose law is no head loss
// (control valves), branches whose flow is below flowTolerance (t/h, the
// solve's -eps) and head losses below a nanometre are left out.
BranchLawCheck checkBranchLaws(HydraulicSolver& solver, const std::vector<double>& x, double flowTolerance);
// The same with the residuals r = -f(x) already assembled at x.
BranchLawCheck checkBranchLaws(const HydraulicSolver& solver, const std::vector<double>& x,
                               const std::vector<double>& residual, double flowTolerance);

class FragmentSolve {
public:
    FragmentSolve(RunContext& run, HydraulicSolver& solver, ThermalStep& thermal, ResultWriter& writer,
                  ThreeWayValveLookup valves);

    // Runs the variant on the numbered fragment. Returns the fragment's
    // smallest consumer head difference, or nothing when the fragment had
    // nothing to solve (nothing written) or its solve failed.
    // designOutdoorTemperature: t_or of the heat-supply system.
    std::optional<double> solve(FragmentVariant variant, const std::string& startNodeName,
                                double designOutdoorTemperature);

private:
    // Steps 5 to 7 of a variant: the regulator loop, the incompatibility
    // test, the law check, the held flows added back. False when the solve
    // met a non-finite number (a fatal error; nothing may be written).
    bool hydraulicPass(bool incompatibilityTest);
    void reportNewtonError(int errorCode);
    void reportIncompatible();
    // The thermal part and the writers of the plain variants.
    void thermalAndWrite(bool writeOnlyWhenComputed);

    RunContext& run_;
    HydraulicSolver& solver_;
    ThermalStep& thermal_;
    ResultWriter& writer_;
    HydraulicOptions options_;
    RegulatorControl control_;
    // The view the thermal step and the writer get.
    SolvedFragment solvedFragment();

    std::vector<double> x_, nodeValues_, branchValues_, temperatures_, heatLoss_;
    HeatBalanceTotals totals_;
    std::string startNodeName_;
    int lastNewtonError_ = 0; // of the last solve of the fragment
    // The last tested solve left residuals above the tolerance: the network
    // cannot carry what it was given.
    bool incompatible_ = false;
};

} // namespace pelta::engine
