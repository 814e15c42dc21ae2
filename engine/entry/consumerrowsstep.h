#pragma once
// The PT_OUT rows of a solved fragment's consumers: heads, flows and, when the
// thermal regime was computed, the consumer regimes at the node temperatures.

#include "engine/calc/consumerresults/consumerresults.h"
#include "engine/calc/sizing/loadtotals.h"
#include "engine/calc/thermal/thermalinputs.h"
#include "engine/entry/fragmentsteps.h"
#include "engine/lookups/adapter/thermallookupsadapter.h"

namespace pelta::engine {

class ResultRowWriter;

class ConsumerRowsStep {
public:
    // Both outlive the step; the network is the run's registry network.
    ConsumerRowsStep(RunContext& run, const lookups::ModelLookups& model);

    // One PT_OUT row per real consumer of the fragment found in the lookups.
    void write(ResultRowWriter& ptOut, SolvedFragment& fragment, bool thermalComputed);

    // The flows of the rows written so far, one per consumer (the last row wins).
    std::vector<PtOutLoadRow> loadRows() const;

private:
    // Under -dross_yes, once per run before the first row: the computed values
    // of every consumer row are cleared, inside the writer's transaction (which
    // the PT_OUT row writer has begun), so a failed run changes none of them.
    void clearComputedValues();

    RunContext& run_;
    lookups::ThermalLookupsAdapter lookups_;
    // The consumer regimes of the rows run in their own context.
    ThermalContext thermal_;
    // Kept for the run: the head-message count and the rows by supply node.
    ConsumerAnalysisState consumers_;
    bool cleared_ = false;
};

} // namespace pelta::engine
