#pragma once
// The PT_OUT and RPP_OUT rows of a solved fragment's consumers, real and
// generalised: heads, flows, the consumer regimes at the node temperatures
// when the thermal regime was computed (or the solved elements of a heat
// substation modelled by its scheme), the heat each consumer requires, its
// cooling time, and the write-back of computed values into the consumer
// tables. Records come from the run's model lookups; every row goes through
// the run's writers, inside their transaction.

#include "engine/calc/consumerresults/consumerresults.h"
#include "engine/calc/consumerresults/consumerwriteback.h"
#include "engine/calc/consumerresults/schemeconsumerrow.h"
#include "engine/calc/sizing/loadtotals.h"
#include "engine/calc/thermal/thermalinputs.h"
#include "engine/entry/fragmentsteps.h"
#include "engine/lookups/adapter/thermallookupsadapter.h"
#include "engine/lookups/compacttext.h"
#include "engine/results/consumerrequirements.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::engine {

class ResultRowWriter;
struct ConsumerFragmentSolution;

class ConsumerRowsStep {
public:
    // All outlive the step; the network is the run's registry network. The
    // load's device results link a two-stage hot-water heater to its first stage.
    ConsumerRowsStep(RunContext& run, const lookups::ModelLookups& model,
                     const DeviceCharacteristicResults* deviceResults = nullptr);

    // One PT_OUT row per consumer of the fragment found in the lookups (real
    // ones first, then the generalised ones), then the RPP_OUT rows of those
    // with a differential-pressure regulator or an automated substation.
    void write(ResultRowWriter& ptOut, ResultRowWriter& rppOut, SolvedFragment& fragment,
               bool thermalComputed);

    // After the last fragment: the resistances, design flows and mixing
    // coefficients of the consumers of every fragment that was not fatal go
    // back into their rows (under -dross_yes or -save_uf_new), in one pass.
    // A consumer a -dross_yes run could not size keeps its row as it was; the
    // run says how many and why and counts as partly computed. Returns the
    // number of consumer rows written.
    int writeBackComputedValues();

    // The flows of the rows written so far, one per consumer (the last row
    // wins), handed to `take` in the byte order of their keys.
    void forEachLoadRow(const std::function<void(const PtOutLoadRow&)>& take) const;

private:
    // Keeps the flows of a consumer's row for forEachLoadRow().
    void keepLoadRow(const NetNode& supply, const PtOutRow& row);

    // What a real consumer's row reads besides the network.
    void fillRealInputs(ConsumerResultInputs& inputs, const lookups::RealConsumerRecord& record,
                        double outdoorTemperature);
    void fillGeneralInputs(ConsumerResultInputs& inputs, const lookups::GeneralConsumerRecord& record,
                           double outdoorTemperature);
    // The requirements `requirements` gives at the design temperatures of
    // kodtr (none without them) and the cooling rate of the accumulation.
    void fillDesignInputs(
        ConsumerResultInputs& inputs, std::string_view kodtr, double accumulation, double outdoorTemperature,
        const std::function<ConsumerRequirements(const DesignTemperatures&, const RequirementSettings&)>&
            requirements);
    // The row of a consumer modelled by its heat-substation scheme; none when
    // it is not (or the thermal regime did not run).
    std::optional<PtOutRow> schemeRow(const lookups::RealConsumerRecord& record,
                                      const ConsumerResultInputs& inputs,
                                      const ConsumerFragmentSolution& solution, double outdoorTemperature);
    // The scheme's elements as the scheme row reads them, with their regimes run.
    SchemeConsumerInputs schemeInputs(const lookups::RealConsumerRecord& record,
                                      const DesignTempsRecord& design, const ConsumerResultInputs& inputs,
                                      CHeatNetwork& scheme, CHeatNetwork& structure,
                                      const ConsumerFragmentSolution& solution, double outdoorTemperature);

    RunContext& run_;
    const lookups::ModelLookups& model_;
    lookups::ThermalLookupsAdapter lookups_;
    // The consumer regimes of the rows run in their own context.
    ThermalContext thermal_;
    // Kept for the run: the head-message count (its rows are not kept: see loadRows_).
    ConsumerAnalysisState consumers_;
    // The flows of the PT_OUT rows by supply node, the last row of a node
    // kept: in the order first kept, found by the node's number in the run's
    // network (which outlives this step); forEachLoadRow() sorts them by key.
    struct KeptLoadRow {
        const NetNode* supply = nullptr;
        lookups::CompactText kod;
        double a4 = 0.0, a5 = 0.0, a6 = 0.0, a7 = 0.0, a8 = 0.0, a9 = 0.0, a10 = 0.0, a11 = 0.0, a12 = 0.0,
               a13 = 0.0;
    };
    std::vector<KeptLoadRow> loadRows_;
    std::vector<std::uint32_t> loadRowOfNode_; // place in loadRows_ by NetNode::number
    lookups::TextArena loadRowTexts_;          // their codes
    // The consumers of the fragments that were not fatal.
    std::vector<ConsumerWriteBackEntry> realWriteBack_, generalWriteBack_;
    // Consumers of those fragments a throttling run could not size, left out
    // of the write-back: with a negative available head, without supply.
    struct UnsizedCount {
        int negativeHead = 0;
        int noSupply = 0;
    };
    UnsizedCount unsized_;
};

} // namespace pelta::engine
