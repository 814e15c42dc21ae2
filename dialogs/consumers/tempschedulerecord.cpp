/*
 * Builds temperature schedule records and supplies the titles, codes, counts and texts by which
 * they are shown and stored. The make functions set kind and input together; a later run fills in
 * the result and the column count, and only then does columns() hand out views of the rows.
 * Functions that switch on the kind and functions that look at the variants describe the same
 * layouts separately, so a changed column or input row has to be carried through both.
 */
#include "dialogs/consumers/tempschedulerecord.h"

#include "platform/text/numtext.h"

#include <cmath>

namespace pelta::consumers {

namespace {

// Shared between the kinds so that one quantity reads the same in each; the views point at string
// literals and never dangle.
constexpr std::string_view kOutdoorTitle = "Температура наружного воздуха, Град.С";
constexpr std::string_view kRelativeLoadTitle = "Относительный расход тепла на отопление";
constexpr std::string_view kSupplyTitle = "Температура сетевой воды в подающем трубопроводе, Град.С";
constexpr std::string_view kReturnTitle = "Температура сетевой воды в обратном трубопроводе, Град.С";
constexpr std::string_view kMixedTitle =
    "Температура сетевой воды в трубопроводе после узла смешения, Град.С";
constexpr std::string_view kWindTitle = "Температура сетевой воды в трубопроводе с учетом ветра, Град.С";
constexpr std::string_view kIndoorTitle = "Температура внутри отапливаемых помещений, Град.С";
constexpr std::string_view kHotWaterTitle = "Температура горячей воды, Град.С";

std::string number(double value) {
    // Fifteen significant digits hide binary rounding noise: 0.1 reads "0.1" and 95.0 reads "95".
    return text::formatC("%.15g", value);
}

} // namespace

// The spans point into the result's own vectors: writing through them changes the record, and they
// dangle once the result is reset, as RunSchedule does at its start.
std::vector<std::span<double>> TempScheduleRecord::columns() {
    std::vector<std::span<double>> list;
    if (columnCount == 0 || !result) {
        return list;
    }
    const auto rows = static_cast<std::size_t>(resultRowCount());
    auto add = [&](std::vector<double>& values) {
        // A vector may hold one value more than the rows shown, so the span is cut to the row
        // count; the minimum keeps it inside a shorter vector.
        list.emplace_back(values.data(), std::min(rows, values.size()));
    };
    if (auto* heating = std::get_if<HeatingScheduleResult>(&*result)) {
        for (auto* values : {&heating->tn, &heating->Qrel, &heating->t1, &heating->t2, &heating->t3,
                             &heating->t1w, &heating->tv}) {
            add(*values);
        }
    } else if (auto* raised = std::get_if<RaisedScheduleResult>(&*result)) {
        for (auto* values :
             {&raised->tn, &raised->t1, &raised->t2, &raised->t1w, &raised->tv, &raised->tgv}) {
            add(*values);
        }
    } else if (auto* corrected = std::get_if<CorrectedScheduleResult>(&*result)) {
        // t3 stands before t2 here, unlike in the heating columns, to match the order of the mixed
        // and return titles.
        for (auto* values :
             {&corrected->tn, &corrected->t1, &corrected->t3, &corrected->t2, &corrected->t1w}) {
            add(*values);
        }
    }
    return list;
}

int TempScheduleRecord::resultRowCount() const {
    if (!result) {
        return 0;
    }
    return std::visit([](const auto& computed) { return computed.rowCount; }, *result);
}

TempScheduleRecord makeHeatingRecord(const HeatingScheduleInput& input) {
    TempScheduleRecord record;
    record.kind = ScheduleKind::Heating;
    record.input = input;
    return record;
}

TempScheduleRecord makeRaisedRecord(const RaisedScheduleInput& input) {
    TempScheduleRecord record;
    record.kind = ScheduleKind::Raised;
    record.input = input;
    return record;
}

TempScheduleRecord makeCorrectedRecord(const CorrectedScheduleInput& input) {
    TempScheduleRecord record;
    // Any variant other than 1 counts as lowered.
    record.kind = input.variant == 1 ? ScheduleKind::CorrectedRaised : ScheduleKind::CorrectedLowered;
    record.input = input;
    return record;
}

TempScheduleRecord makeUncutRecord(const TempScheduleRecord& record) {
    // Starting from a fresh record leaves the result and column count empty, so the copy needs its
    // own run before columns() gives rows.
    TempScheduleRecord uncut;
    uncut.kind = record.kind;
    uncut.input = record.input;
    std::visit(
        [](auto& input) {
            input.t1_2r = 0;
            input.t1_4r = 200.0;
            // The raised input has no t2_2r member; the compile-time test drops the assignment for
            // that type, which would not compile otherwise.
            if constexpr (!std::is_same_v<std::decay_t<decltype(input)>, RaisedScheduleInput>) {
                input.t2_2r = 0;
            }
        },
        uncut.input);
    return uncut;
}

int scheduleRowCount(double tn_1, double tn_5) {
    // Both end temperatures are rows, hence the 1: from 8 down to -26 gives 35, while 7.5 to -26
    // gives 34.5, cut to 34.
    return static_cast<int>(std::trunc(tn_1 - tn_5 + 1));
}

std::string_view scheduleKindText(ScheduleKind kind) {
    switch (kind) {
    case ScheduleKind::Heating:
        return "Отопительный";
    case ScheduleKind::Raised:
        return "Повышенный";
    case ScheduleKind::CorrectedRaised:
        return "Скорректированный повышенный";
    case ScheduleKind::CorrectedLowered:
        return "Скорректированный пониженный";
    }
    return {};
}

std::string_view scheduleKindCode(ScheduleKind kind) {
    switch (kind) {
    case ScheduleKind::Heating:
        return "О";
    case ScheduleKind::Raised:
        return "П";
    case ScheduleKind::CorrectedRaised:
        return "СВ";
    case ScheduleKind::CorrectedLowered:
        return "СН";
    }
    return {};
}

std::optional<ScheduleKind> scheduleKindFromCode(std::string_view code) {
    // Compares with scheduleKindCode, so each code is spelled in one place; the match is exact,
    // and a new kind is found only once it joins this list.
    for (auto kind : {ScheduleKind::Heating, ScheduleKind::Raised, ScheduleKind::CorrectedRaised,
                      ScheduleKind::CorrectedLowered}) {
        if (code == scheduleKindCode(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

// Has to equal the number of spans columns() adds and of titles for the same kind, since
// RunSchedule publishes it as the column count.
int scheduleColumnCount(ScheduleKind kind) {
    switch (kind) {
    case ScheduleKind::Heating:
        return 7;
    case ScheduleKind::Raised:
        return 6;
    case ScheduleKind::CorrectedRaised:
    case ScheduleKind::CorrectedLowered:
        return 5;
    }
    return 0;
}

std::vector<std::string_view> scheduleColumnTitles(ScheduleKind kind) {
    switch (kind) {
    case ScheduleKind::Heating:
        return {kOutdoorTitle, kRelativeLoadTitle, kSupplyTitle, kReturnTitle,
                kMixedTitle,   kWindTitle,         kIndoorTitle};
    case ScheduleKind::Raised:
        return {kOutdoorTitle, kSupplyTitle, kReturnTitle, kWindTitle, kIndoorTitle, kHotWaterTitle};
    case ScheduleKind::CorrectedRaised:
    case ScheduleKind::CorrectedLowered:
        return {kOutdoorTitle, kSupplyTitle, kMixedTitle, kReturnTitle, kWindTitle};
    }
    return {};
}

// Has to equal the length of inputTableValues: 3 header strings plus 14 numbers for heating, 3
// plus 17 for raised, and 3 + 16 + 1 + 4 for corrected.
int inputTableRowCount(ScheduleKind kind) {
    switch (kind) {
    case ScheduleKind::Heating:
        return 17;
    case ScheduleKind::Raised:
        return 20;
    case ScheduleKind::CorrectedRaised:
    case ScheduleKind::CorrectedLowered:
        return 24;
    }
    return 0;
}

int headerCount(ScheduleKind kind) {
    return kind == ScheduleKind::CorrectedRaised || kind == ScheduleKind::CorrectedLowered ? 4 : 3;
}

std::vector<std::string> inputTableValues(const TempScheduleRecord& record) {
    auto header = [&](std::size_t index) {
        return index < record.headers.size() ? record.headers[index] : std::string();
    };
    std::vector<std::string> values{header(0), header(1), header(2)};
    if (const auto* heating = std::get_if<HeatingScheduleInput>(&record.input)) {
        const auto& in = *heating;
        // The upper supply cut-off precedes the lower one here; the other two kinds list the lower
        // first.
        for (double value : {in.tn_1, in.tvn_r, in.t1_r, in.t2_r, in.t3_r, in.q_r, in.t1_4r, in.t1_2r,
                             in.t2_2r, in.tn_5, in.tvb_tr, in.sourceCapacity, in.uf, in.v}) {
            values.push_back(number(value));
        }
    } else if (const auto* raised = std::get_if<RaisedScheduleInput>(&record.input)) {
        const auto& in = *raised;
        for (double value :
             {in.tn_1, in.tvn_r, in.t1_r, in.t2_r, in.t3_r, in.q_r, in.q_gv, in.tn_5, in.t1_2r, in.t1_4r,
              in.tg_r, in.tx_r, in.tvb_tr, in.t_gv1, in.sourceCapacity, in.uf, in.v}) {
            values.push_back(number(value));
        }
    } else if (const auto* corrected = std::get_if<CorrectedScheduleInput>(&record.input)) {
        const auto& in = *corrected;
        for (double value : {in.tn_1, in.tvn_r, in.t1_r, in.t2_r, in.t3_r, in.q_r, in.q_gv, in.tn_5, in.t1_2r,
                             in.t1_4r, in.t2_2r, in.tg_r, in.tx_r, in.t2_gv, in.tvb_tr, in.sourceCapacity}) {
            values.push_back(number(value));
        }
        // The scheme's name is the 20th value, after 3 header strings and 16 numbers, which is why
        // the numbers are split into two loops.
        values.push_back(header(3));
        for (double value : {in.uf, in.v, in.g1, in.g2}) {
            values.push_back(number(value));
        }
    }
    return values;
}

} // namespace pelta::consumers
