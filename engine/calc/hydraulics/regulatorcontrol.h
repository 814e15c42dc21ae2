#pragma once
// Regulators, check valves and three-way valves between Newton solves: the
// three state updates and the loop that every fragment driver runs around the
// solve.

#include "engine/calc/hydraulics/hydraulicsolver.h"
#include "engine/run/engineoptions.h"

#include <functional>
#include <string>

namespace pelta::engine {

struct HydraulicOptions {
    double eps = 0.001;                    // -eps: both Newton tolerances
    int iterationLimit = 20;               // -iter: passes of the regulator loop
    bool regimeMode = true;                // false with -dross
    bool fixedConsumerResistances = false; // -a
    int newtonIterations = 15;
};

// The run's -eps, -iter, -dross and -a.
HydraulicOptions hydraulicOptionsOf(const EngineOptions& options);

// A three-way valve as its record and the registrations of its inner scheme.
struct ThreeWayValveState {
    double u = 0.0;     // mixing coefficient
    double kv_s = 0.0;  // valve capacity
    double Gmax = 0.0;  // flow at full opening (t/h)
    BranchLink slot1;   // gate valve between two supply-pipe nodes
    BranchLink slot2;   // gate valve from the return pipe to the supply pipe
    BranchLink slot3;   // gate valve whose first node is "НС"
    bool slot4 = false; // inner plain node "НС" registered
};
// Valve registered at a node key with a blank pipe character, or null.
using ThreeWayValveLookup = std::function<ThreeWayValveState*(const std::string&)>;

// How far c lies outside [a, b]: a - c, c - b, or 0.
double distanceOutsideBand(double a, double b, double c);
// hImpulse - max(h1, h2) when hImpulse is above both, else min(h1, h2) - hImpulse.
double differentialHead(double h1, double h2, double hImpulse);

struct RegulatorLoopResult {
    // Newton solves of the loop; a solve that could only repeat the one
    // before (same solution, same coefficients) is not made but counted.
    int solves = 0;
    int repeatedPasses = 0; // passes not made, as they would repeat the one before
    int restarts = 0;
    int lastErrorCode = 0;
    // The worst Newton error code of the loop (a first solve that ended with
    // 65 stays visible after later ones converged).
    int worstErrorCode = 0;
    // The restart cap: switchable elements at the start plus one.
    int restartCap = 0;
    bool capped = false;
    // A solve met a non-finite number; the loop stopped there.
    bool notFinite() const { return worstErrorCode == kNewtonNotFinite; }
};

// Values a regulator update wrote over different ones: a setting (what the
// solve reads) or only the history of the settings.
struct RegulatorChanges {
    bool setting = false;
    bool history = false;
};

class RegulatorControl {
public:
    RegulatorControl(HydraulicSolver& solver, const HydraulicOptions& options,
                     ThreeWayValveLookup valves = {});

    // 1 when every pressure regulator is settled, else 0.
    int adjustPressureRegulators(int pass, const double* x);
    int adjustDiffPressureRegulators(int pass, const double* x);
    // Non-zero when a flow regulator switched or a check valve closed.
    int updateFlowRegulatorsAndCheckValves(double* x);

    // The loop: passes of solve and pressure-regulator settling, a last solve,
    // and a restart while the flow-regulator and check-valve update changes
    // something. Every restart is a permanent change (a flow regulator fixed
    // at a limit, a check valve closed), so a sound network restarts at most
    // once per switchable element; the loop is capped at that count plus one.
    // A non-finite solve ends the loop at once.
    RegulatorLoopResult solveWithRegulators(double* x);

private:
    void adjustThreeWayValves(const double* x);
    // Whether the solve took no Newton step (its start met the tolerance), so
    // that x is as it was. `sameCoefficients`: nothing the assembly reads
    // changed since the last solve, which read it all.
    bool solveOnce(double* x, RegulatorLoopResult& result, bool sameCoefficients);
    // A solve that would find x as the last one did, counted as made.
    static void countRepeatedSolve(RegulatorLoopResult& result);
    // Flow regulators and flow-holding bypasses not yet fixed, and open check valves.
    int switchableBranchCount() const;

    HydraulicSolver& solver_;
    HydraulicOptions options_;
    ThreeWayValveLookup valves_;
    // What the last adjustPressureRegulators() or
    // adjustDiffPressureRegulators() wrote that differs from what was held.
    RegulatorChanges lastChanges_;
};

} // namespace pelta::engine
