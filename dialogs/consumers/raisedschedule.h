#pragma once
// The raised schedule: the heating schedule lifted so that the network also
// covers the average hot-water load through two-stage water heaters. The
// supply is raised by δ1 and the return lowered by δ2, δ1 + δ2 being the
// balance drop of the hot-water load; a source short of capacity lowers the
// indoor temperature instead.

#include "dialogs/consumers/schedulelaw.h"
#include "dialogs/consumers/tempschedulerecord.h"

#include <functional>

namespace pelta::consumers {

// Asked before each row; true stops the computation.
using CancelPredicate = std::function<bool()>;

// Fills `result` (arrays sized row count + 1, zero-filled first) for rows
// 0 … tn_1 − tn_5, row 0 at tn_1. Cancelled when `cancel` answers true;
// not converged on an iterate that is not finite or a loop past its bound.
ScheduleOutcome ComputeRaisedSchedule(const RaisedScheduleInput& input, RaisedScheduleResult& result,
                                      const CancelPredicate& cancel = {});

} // namespace pelta::consumers
