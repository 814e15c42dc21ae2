#pragma once
// A consumer in the hydraulic network: its inlet node on the supply pipe and
// its outlet node on the return pipe, either with fixed external flows (flow
// mode) or joined by a branch of its resistance, with branches of the open
// draw-off to the atmosphere (resistance mode). Both nodes also get the
// consumer's design heat load and draw-off loads for the thermal calculation.

#include "engine/calc/consumers/consumerflowinputs.h"

namespace pelta::engine {

// How the model load enters a consumer into the equations.
enum class ConsumerLinkMode : int {
    Flows = 0,       // fixed external flows from the design flows
    Resistances = 1, // the stored resistances; only the leaks stay fixed flows
};

// A consumer's design loads (Gcal/h): the heat its supply node carries and
// what its draw-offs take from each pipe; none for a consumer switched off.
struct ConsumerLoads {
    double heat = 0.0, supplyDrawOff = 0.0, returnDrawOff = 0.0;
    double total() const { return heat + supplyDrawOff + returnDrawOff; }
};
ConsumerLoads consumerLoads(const RealConsumerRecord& record, bool summer);
ConsumerLoads consumerLoads(const GeneralConsumerRecord& record);

// The entries of the model load; they forward to the link functions below.
void addRealConsumerBranch(ConsumerFlowContext& context, const RealConsumerRecord& record,
                           ConsumerLinkMode mode, bool useNodeTemps, double tOut);
void addGeneralConsumerBranch(ConsumerFlowContext& context, const GeneralConsumerRecord& record,
                              ConsumerLinkMode mode, bool useNodeTemps, double tOut);

// Sets the consumer's two nodes in the context's network (created when
// missing) and, in resistance mode, adds its branches (an existing branch
// between the same nodes is reused). The atmosphere node is created when a
// draw-off branch needs it and the run has none yet. The context's registry
// and its network must be set.
void linkRealConsumerBranch(ConsumerFlowContext& context, const RealConsumerRecord& record,
                            ConsumerLinkMode mode, bool useNodeTemps, double tOut);
void linkGeneralConsumerBranch(ConsumerFlowContext& context, const GeneralConsumerRecord& record,
                               ConsumerLinkMode mode, bool useNodeTemps, double tOut);

} // namespace pelta::engine
