#pragma once
// Design flows of a consumer (t/h) from its design loads (Gcal/h): by the
// specific flows of "Удельные расходы", or under -tg by the temperature graph
// of its heat source, then scaled by "Коэффициенты вариации". Messages and the
// fatal-error flag go to the context's log; the run goes on with the values
// computed so far. A temperature difference of zero never divides: the flow it
// would give is 0, with a protocol line naming the consumer when its load is not 0.

#include "engine/calc/consumers/consumerflowinputs.h"

#include <string>
#include <string_view>

namespace pelta::engine {

// Fills `flows` from a real consumer's row. useNodeTemps: take the supply
// node's temperature of the last thermal calculation; recordMixing: store the
// mixing coefficient. tOut is the run's outdoor temperature.
void computeRealConsumerFlows(ConsumerFlowContext& context, const RealConsumerRecord& record,
                              ConsumerDesignFlows& flows, bool useNodeTemps, bool recordMixing, double tOut);
void computeGeneralConsumerFlows(ConsumerFlowContext& context, const GeneralConsumerRecord& record,
                                 ConsumerDesignFlows& flows, bool useNodeTemps, bool recordMixing,
                                 double tOut);

// The temperature-graph method on flows pre-filled with the raw loads.
void computeRealConsumerGraphFlows(ConsumerFlowContext& context, const RealConsumerRecord& record,
                                   ConsumerDesignFlows& flows, bool useNodeTemps, bool recordMixing);
void computeGeneralConsumerGraphFlows(ConsumerFlowContext& context, const GeneralConsumerRecord& record,
                                      ConsumerDesignFlows& flows, bool useNodeTemps, bool recordMixing);

// Scales the flows by the variation row of kodkv; nothing when there is none.
void applyVariationCoefs(ConsumerFlowContext& context, std::string_view kodkv, ConsumerDesignFlows& flows);

// False, with a protocol line and the fatal-error flag, for a specific flow not above 0.
bool checkSpecificFlow(ConsumerFlowContext& context, double value);

// Outdoor temperature of the first row of the source's expanded graph (ascending
// outdoor temperature) whose t1 is not above tBreak; the last row's when none
// is; 0 for an empty graph.
double breakPointOutdoorTemp(const ConsumerFlowLookups& lookups, std::string_view source, double tBreak);

// "[%-*s %-*s %c]" with widths 5 and 25.
std::string bracketNodeNameWithPipe(std::string_view kod, std::string_view uzel, char32_t pipe);

// The two one-time warnings of a heating flow that the inlet's losses turn negative.
void warnInletHeatLossVsLoad(ConsumerFlowContext& context, std::string_view kod, std::string_view uzel);
void warnInletTempLossExceedsDrop(ConsumerFlowContext& context, std::string_view kod, std::string_view uzel);

} // namespace pelta::engine
