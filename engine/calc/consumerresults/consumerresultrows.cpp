/*
 * Provides the list of numeric row columns and the bookkeeping for fields that a division could
 * not fill. EmptyFieldNotes gathers field names while a row is built, and report prints them in
 * one line at the end.
 */
#include "engine/calc/consumerresults/consumerresultrows.h"

#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"

#include <cmath>

#include "data/resulttables.def"

namespace pelta::engine {

namespace {

// The layout's column kind picks the macro that follows: Double yields a name and a member
// pointer, the other kinds expand to nothing. A new kind in the layout needs its own macro here.
#define PELTA_PT_OUT_COLUMN(T, column, kind, size) PELTA_PT_OUT_COLUMN_##kind(column)
#define PELTA_PT_OUT_COLUMN_Double(column) PtOutColumn{#column, &PtOutRow::column},
#define PELTA_PT_OUT_COLUMN_Counter(column)
#define PELTA_PT_OUT_COLUMN_KeyText(column)
#define PELTA_PT_OUT_COLUMN_KeyChar(column)
#define PELTA_PT_OUT_COLUMN_Text(column)
#define PELTA_PT_OUT_COLUMN_Long(column)
#define PELTA_PT_OUT_COLUMN_Bool(column)
const PtOutColumn numericColumns[] = {PELTA_COLUMNS_PtOut(PELTA_PT_OUT_COLUMN, PtOut)};
#undef PELTA_PT_OUT_COLUMN

} // namespace

std::span<const PtOutColumn> ptOutNumericColumns() {
    return numericColumns;
}

std::optional<double> EmptyFieldNotes::divide(double numerator, double denominator, const char* field) {
    const double quotient = denominator != 0.0 ? numerator / denominator : 0.0;
    // A zero numerator does not help: 0 / 0 is noted and left empty too.
    if (denominator == 0.0 || !std::isfinite(quotient)) {
        note(field);
        return std::nullopt;
    }
    return quotient;
}

void EmptyFieldNotes::note(std::string_view field) {
    if (!names_.empty())
        names_ += ' ';
    names_ += field;
}

void EmptyFieldNotes::emptyNonFinite(PtOutRow& row) {
    for (const PtOutColumn& column : ptOutNumericColumns()) {
        std::optional<double>& field = row.*column.field;
        // Fields that are already empty are skipped, so a name noted by divide is not added again
        // here.
        if (field && !std::isfinite(*field)) {
            field.reset();
            note(column.name);
        }
    }
}

void EmptyFieldNotes::report(RunContext& run, std::string_view kod, std::string_view uzel) const {
    if (!names_.empty())
        run.console() << "Потребитель " << bracketNodeName(kod, uzel)
                      << ": деление на ноль, поля не заполнены: " << names_ << "\n";
}

} // namespace pelta::engine
