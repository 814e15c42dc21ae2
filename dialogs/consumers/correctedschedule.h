#pragma once
// The corrected schedules ("СВ" raised, "СН" lowered) of networks whose hot
// water is drawn from the network water: supply and return are corrected so
// that the radiators keep the mean temperature of the plain heating schedule
// while part of the water is drawn off by the chosen draw scheme.

#include "dialogs/consumers/schedulelaw.h"
#include "dialogs/consumers/tempschedulerecord.h"

namespace pelta::consumers {

// Fills `result` for rows 0 … n (n the input's row count; the last an extra
// row at the break point of the switching scheme), sets the input's
// break-point row and moves the extra row in after it. The result's row count
// becomes n + 1 when the extra row lies inside the season. Not converged on an
// iterate that is not finite or a loop past its bound.
ScheduleOutcome ComputeCorrectedSchedule(CorrectedScheduleInput& input, CorrectedScheduleResult& result);

} // namespace pelta::consumers
