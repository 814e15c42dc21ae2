#pragma once
// Sizing of one real consumer's restricting orifices and elevator nozzle for
// the throttling-device pass: the consumer's checks, the back-pressure
// orifice, and the five stage routines chosen by the stage flag (a13). Every
// decision is explained through the run's message log; the devices go into
// the consumer's DR_OUT record.

#include "engine/calc/sizing/throttlinginputs.h"
#include "engine/calc/sizing/throttlingmessages.h"

#include <string>
#include <string_view>

namespace pelta::engine {

enum class SizingOutcome { Sized, Refused };
enum class StageOneVariant { One = 1, Six = 6 };

// Checks and sizes one consumer into `record`. Refused: the record is to be
// discarded (messages tell why, or a consumer without flows is skipped silently).
SizingOutcome sizeConsumerThrottling(const ThrottlingConsumer& consumer, const OpenDrawOffFlows& openFlows,
                                     const ThrottlingSurroundings& surroundings, const ThrottlingPtOut& ptOut,
                                     ThrottlingDrOutRow& record, MessageLog& messages,
                                     CharacteristicLog& errors);

// The DR_OUT label of a heat-substation scheme, or the scheme itself.
std::string cxemaLabel(std::string_view cxema);

// Stage routines; `messages` shows the consumer as StageInputs::kod and uzel.
void sizeStageOne(const StageInputs& in, ThrottlingDrOutRow& record, ThrottlingMessages& messages,
                  StageOneVariant variant);
void sizeStageTwo(const StageInputs& in, ThrottlingDrOutRow& record, ThrottlingMessages& messages);
void sizeStageThree(const StageInputs& in, ThrottlingDrOutRow& record, ThrottlingMessages& messages);
void sizeStageFour(const StageInputs& in, ThrottlingDrOutRow& record, ThrottlingMessages& messages);
void sizeStageFive(const StageInputs& in, ThrottlingDrOutRow& record, ThrottlingMessages& messages);

} // namespace pelta::engine
