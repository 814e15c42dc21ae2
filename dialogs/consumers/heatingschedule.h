#pragma once
// The heating schedule: for each whole degree from the end of the heating
// season down to the design outdoor temperature, the supply, return and mixed
// water temperatures that hold the required indoor temperature, limited by
// the supply and return cut-offs and by the source's capacity, with the
// supply corrected for wind.

#include "dialogs/consumers/schedulelaw.h"
#include "dialogs/consumers/tempschedulerecord.h"

namespace pelta::consumers {

// Fills `result` (its arrays sized row count + 1 and zero-filled first) for
// rows 0 … trunc(tn_1 − tn_5), row 0 the warmest. A loop that runs past its
// bound or an iterate that is not finite ends the computation as not
// converged at that row's outdoor temperature.
ScheduleOutcome ComputeHeatingSchedule(const HeatingScheduleInput& input, HeatingScheduleResult& result);

} // namespace pelta::consumers
