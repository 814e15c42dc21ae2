#pragma once
// PT_OUT and RPP_OUT rows of consumers as values: the result writer stores
// them column by column. An empty optional is a NULL column (the non-zero
// setters leave 0 empty, a division by zero leaves its field empty).

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelta::engine {

// One PT_OUT row; members are named as the table's columns.
struct PtOutRow {
    std::string kod, uzel, pr;
    std::optional<std::string> a3;
    std::optional<double> a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21,
        a22, a23;
    std::optional<double> Gsm, Gm, Gx, Ggws, t1, t2, t01, t02, t03, t2co, t2gws, tv, tg, dop8;
    std::optional<double> dop9, dop14, dop15, dop16; // not written by the consumer rows
    std::optional<double> Qotz, Qotn, dop12, dop13, dop17, dop18, dop19, dop20, Qsum_z, dop22, dop23, Gneob;
    std::optional<double> Qras_gv_z, Qotz_treb, Qotn_treb, Qvent_treb, Qgvz_treb, Qgvop_treb, Qgvoo_treb,
        Qrez_treb, Qtreb, Qfact, Q_obesp_min, Q_obesp_otopl_min, Q_obesp_gvs_min, tzam;
};

// The numeric columns of a PT_OUT row with their names, in the table's order
// (taken from the result-table layout, so a column the layout gains and the
// row lacks does not compile).
struct PtOutColumn {
    const char* name;
    std::optional<double> PtOutRow::*field;
};
std::span<const PtOutColumn> ptOutNumericColumns();

class RunContext;

// Fields of one consumer's row left empty for a zero divisor (or a value that
// is not finite), reported in one protocol line naming the consumer.
class EmptyFieldNotes {
public:
    // numerator / denominator, or none (noted) when the quotient is not finite.
    std::optional<double> divide(double numerator, double denominator, const char* field);
    void note(std::string_view field);
    // Empties and notes every column of `row` that holds a non-finite value.
    void emptyNonFinite(PtOutRow& row);
    // "Потребитель [kod uzel]: деление на ноль, поля не заполнены: a4 a18\n" when any was noted.
    void report(RunContext& run, std::string_view kod, std::string_view uzel) const;

private:
    std::string names_;
};

// One RPP_OUT row: `polozhenie` is "Рабочий" or "Открыт", empty when a node was missing.
struct RppOutRow {
    std::string kod, uzel;
    std::optional<std::string> polozhenie;
};

// Stores `value` unless it is 0 (the engine's non-zero setters).
inline void setNonZero(std::optional<double>& field, double value) {
    if (value != 0.0)
        field = value;
    else
        field.reset();
}

} // namespace pelta::engine
