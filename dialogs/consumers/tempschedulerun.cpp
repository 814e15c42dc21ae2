/*
 * Takes a record through one run: clear the old result, test that the input suits the kind, check
 * the values, compute, then publish. The rows are computed into a local result and moved into the
 * record only on success, so each early return leaves it without rows. The type of the input
 * selects the check and the computation.
 */
#include "dialogs/consumers/tempschedulerun.h"

#include "dialogs/consumers/correctedschedule.h"
#include "dialogs/consumers/heatingschedule.h"
#include "dialogs/consumers/tempschedulechecks.h"

namespace pelta::consumers {

namespace {

// The input alternative each kind computes from.
bool inputFitsKind(const TempScheduleRecord& record) {
    switch (record.kind) {
    case ScheduleKind::Heating:
        return std::holds_alternative<HeatingScheduleInput>(record.input);
    case ScheduleKind::Raised:
        return std::holds_alternative<RaisedScheduleInput>(record.input);
    case ScheduleKind::CorrectedRaised:
    case ScheduleKind::CorrectedLowered:
        return std::holds_alternative<CorrectedScheduleInput>(record.input);
    }
    return false;
}

} // namespace

ScheduleRun RunSchedule(TempScheduleRecord& record, const CancelPredicate& cancel) {
    // Clearing comes before any check, so a rejected input cannot leave an earlier run's rows
    // beside it; spans taken from columns() before end here.
    record.result.reset();
    record.columnCount = 0;
    ScheduleRun run;
    if (!inputFitsKind(record)) {
        return run;
    }
    std::string checkText;
    ScheduleOutcome outcome;
    ScheduleResult result;
    if (auto* heating = std::get_if<HeatingScheduleInput>(&record.input)) {
        if (!CheckHeatingInput(*heating, checkText)) {
            return {ScheduleRunStatus::InputRejected, checkText};
        }
        // emplace makes the variant hold the result type that belongs to this input and returns a
        // reference for the computation to fill.
        outcome = ComputeHeatingSchedule(*heating, result.emplace<HeatingScheduleResult>());
    } else if (auto* raised = std::get_if<RaisedScheduleInput>(&record.input)) {
        if (!CheckRaisedInput(*raised, checkText)) {
            return {ScheduleRunStatus::InputRejected, checkText};
        }
        outcome = ComputeRaisedSchedule(*raised, result.emplace<RaisedScheduleResult>(), cancel);
    } else if (auto* corrected = std::get_if<CorrectedScheduleInput>(&record.input)) {
        if (!CheckCorrectedInput(*corrected, checkText)) {
            return {ScheduleRunStatus::InputRejected, checkText};
        }
        // The computation gets the record's own input and sets its breakPointRow, so a run can
        // change the input too.
        outcome = ComputeCorrectedSchedule(*corrected, result.emplace<CorrectedScheduleResult>());
    }
    switch (outcome.status) {
    case ScheduleStatus::Computed:
        // Result and column count are set together because columns() returns nothing unless both
        // are present.
        record.result = std::move(result);
        record.columnCount = scheduleColumnCount(record.kind);
        return {ScheduleRunStatus::Computed, {}};
    case ScheduleStatus::Cancelled:
        return {ScheduleRunStatus::Cancelled, {}};
    case ScheduleStatus::NotConverged:
        return {ScheduleRunStatus::NotConverged, notConvergedLine(outcome.outdoorTemperature)};
    }
    return run;
}

} // namespace pelta::consumers
