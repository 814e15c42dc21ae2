#pragma once
// What the stage driver hands a solved fragment to: the thermal step (input
// check, thermal regime, consumer updates, heat balance) and the result
// writer (the fragment's rows, ITOG2_OUT, the network-wide rows, ITOG_OUT).
// The driver owns the hydraulic solve; both sides see the solve through
// SolvedFragment. The defaults never claim work they did not do: the thermal
// step refuses its inputs (the run's thermal-skip flag tells the caller) and
// the writer writes nothing.

#include "engine/calc/hydraulics/hydraulicsolver.h"
#include "engine/calc/thermal/heatbalance.h"

#include <optional>
#include <string>
#include <vector>

namespace pelta::engine {

// One fragment after its hydraulic solve.
struct SolvedFragment {
    HydraulicSolver& solver;
    std::vector<double>& x;            // flows, heads, fixed-head inflows
    std::vector<double>& nodeValues;   // two per node unknown, zero at the start
    std::vector<double>& branchValues; // one per branch unknown, zero at the start
    // Filled by the thermal step when its regime was computed, read by the
    // writer; empty otherwise.
    std::vector<double>& temperatures; // °C by head index
    std::vector<double>& heatLoss;     // Gcal/h by flow index
    // The fragment's heat-balance sums: the writers add, the report prints.
    HeatBalanceTotals& totals;
    double outdoorTemperature = 0.0;
    std::string startNodeName; // display name of the node the fragment grew from
};

class ThermalStep {
public:
    virtual ~ThermalStep() = default;
    // Before each fragment: clears the fragment's heat-balance totals.
    virtual void beginFragment() {}
    // Whether the thermal inputs are complete at that outdoor temperature;
    // prints the reasons when they are not.
    virtual bool checkThermalInputs(double outdoorTemperature) = 0;
    // The consumer nodes' values from their branches, with the fragment's totals.
    virtual void postProcessNodeHeads(SolvedFragment&) {}
    // The thermal regime; true when it was computed. noPipeLosses: no pipe
    // heat losses; lossColumn: the -trtp choice of the pipe loss column.
    virtual bool runThermalRegime(SolvedFragment&, double outdoorTemperature, bool noPipeLosses,
                                  int lossColumn) = 0;
    // Throttling with heat losses: consumer flows at the node temperatures.
    virtual void updateConsumerFlows(SolvedFragment&, double /*outdoorTemperature*/) {}
    // Automated substations at the temperatures of their supply nodes.
    virtual void updateAutomatedConsumers(SolvedFragment&, double /*outdoorTemperature*/) {}
    virtual void printHeatBalance(SolvedFragment&) {}
};

// No thermal part in this build: every check refuses, so each fragment gets
// its hydraulic results and the run's thermal-skip flag.
class SkippedThermalStep : public ThermalStep {
public:
    bool checkThermalInputs(double) override { return false; }
    bool runThermalRegime(SolvedFragment&, double, bool, int) override { return false; }
};

class ResultWriter {
public:
    virtual ~ResultWriter() = default;
    // The rows of a solved fragment; thermalComputed: temperatures and heat
    // losses are valid.
    virtual void writeRegimeResults(SolvedFragment&, bool /*thermalComputed*/) {}
    // ITOG2_OUT of the current fragment; no value when the fragment was not solved.
    virtual void writeItog2Out(std::optional<double> /*smallestHeadDifference*/) {}
    // After the last fragment: check valves and the rows no fragment wrote.
    virtual void writeCheckValveAndPipeResults() {}
    // -dross_yes, -save_uf_new: the computed values back into the input
    // tables (consumers, regulating bypasses); only for a run that converged.
    // The number of rows written.
    virtual int writeBackComputedValues() { return 0; }
    virtual void writeItogOut() {}
    // The end of a run that got this far: makes every row written visible.
    virtual void finish() {}
    // After the run's results are committed to the scheme: writes into other databases.
    virtual void afterCommit() {}
};

} // namespace pelta::engine
