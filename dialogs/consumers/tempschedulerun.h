#pragma once
// One run of a temperature schedule: check the record's input, compute its
// rows and publish its columns.

#include "dialogs/consumers/raisedschedule.h"
#include "dialogs/consumers/tempschedulerecord.h"

#include <string>

namespace pelta::consumers {

enum class ScheduleRunStatus {
    Computed,      // rows computed and columns published
    NotComputed,   // a kind without computation, or an input of another kind
    InputRejected, // the message holds one line per failed check
    NotConverged,  // the message names the outdoor temperature where it stopped
    Cancelled,     // the cancel predicate stopped the raised schedule
};

struct ScheduleRun {
    ScheduleRunStatus status = ScheduleRunStatus::NotComputed;
    std::string message; // for the caller's message box; empty when nothing is to be said

    bool computed() const { return status == ScheduleRunStatus::Computed; }
};

// Replaces the record's result by a zero-filled one of its kind, checks the
// input and computes the rows. Only a computation that ends publishes the
// columns; any other answer leaves the record without result and columns.
ScheduleRun RunSchedule(TempScheduleRecord& record, const CancelPredicate& cancel = {});

} // namespace pelta::consumers
