#include "engine/calc/consumerresults/consumerresultrows.h"

#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"

#include <cmath>

namespace pelta::engine {

std::optional<double> EmptyFieldNotes::divide(double numerator, double denominator, const char* field) {
    const double quotient = denominator != 0.0 ? numerator / denominator : 0.0;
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
    for (const PtOutColumn& column : ptOutNumericColumns) {
        std::optional<double>& field = row.*column.field;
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
