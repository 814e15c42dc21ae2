#pragma once
// PT_OUT and RPP_OUT rows of consumers as values: the result writer stores
// them column by column. An empty optional is a NULL column (the non-zero
// setters leave 0 empty, a division by zero leaves its field empty).

#include <array>
#include <optional>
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
    std::optional<double> Qotz, Qotn, dop12, dop13, dop17, dop18, dop19, dop20, Qsum_z, dop22, dop23, Gneob;
    std::optional<double> Qras_gv_z, Qotz_treb, Qotn_treb, Qvent_treb, Qgvz_treb, Qgvop_treb, Qgvoo_treb,
        Qrez_treb, Qtreb, Qfact, Q_obesp_min, Q_obesp_otopl_min, Q_obesp_gvs_min, tzam;
};

// The numeric columns of a PT_OUT row with their names, in the table's order.
struct PtOutColumn {
    const char* name;
    std::optional<double> PtOutRow::*field;
};
inline constexpr std::array<PtOutColumn, 60> ptOutNumericColumns = {
    PtOutColumn{"a4", &PtOutRow::a4},
    PtOutColumn{"a5", &PtOutRow::a5},
    PtOutColumn{"a6", &PtOutRow::a6},
    PtOutColumn{"a7", &PtOutRow::a7},
    PtOutColumn{"a8", &PtOutRow::a8},
    PtOutColumn{"a9", &PtOutRow::a9},
    PtOutColumn{"a10", &PtOutRow::a10},
    PtOutColumn{"a11", &PtOutRow::a11},
    PtOutColumn{"a12", &PtOutRow::a12},
    PtOutColumn{"a13", &PtOutRow::a13},
    PtOutColumn{"a14", &PtOutRow::a14},
    PtOutColumn{"a15", &PtOutRow::a15},
    PtOutColumn{"a16", &PtOutRow::a16},
    PtOutColumn{"a17", &PtOutRow::a17},
    PtOutColumn{"a18", &PtOutRow::a18},
    PtOutColumn{"a19", &PtOutRow::a19},
    PtOutColumn{"a20", &PtOutRow::a20},
    PtOutColumn{"a21", &PtOutRow::a21},
    PtOutColumn{"a22", &PtOutRow::a22},
    PtOutColumn{"a23", &PtOutRow::a23},
    PtOutColumn{"Gsm", &PtOutRow::Gsm},
    PtOutColumn{"Gm", &PtOutRow::Gm},
    PtOutColumn{"Gx", &PtOutRow::Gx},
    PtOutColumn{"Ggws", &PtOutRow::Ggws},
    PtOutColumn{"t1", &PtOutRow::t1},
    PtOutColumn{"t2", &PtOutRow::t2},
    PtOutColumn{"t01", &PtOutRow::t01},
    PtOutColumn{"t02", &PtOutRow::t02},
    PtOutColumn{"t03", &PtOutRow::t03},
    PtOutColumn{"t2co", &PtOutRow::t2co},
    PtOutColumn{"t2gws", &PtOutRow::t2gws},
    PtOutColumn{"tv", &PtOutRow::tv},
    PtOutColumn{"tg", &PtOutRow::tg},
    PtOutColumn{"dop8", &PtOutRow::dop8},
    PtOutColumn{"Qotz", &PtOutRow::Qotz},
    PtOutColumn{"Qotn", &PtOutRow::Qotn},
    PtOutColumn{"dop12", &PtOutRow::dop12},
    PtOutColumn{"dop13", &PtOutRow::dop13},
    PtOutColumn{"dop17", &PtOutRow::dop17},
    PtOutColumn{"dop18", &PtOutRow::dop18},
    PtOutColumn{"dop19", &PtOutRow::dop19},
    PtOutColumn{"dop20", &PtOutRow::dop20},
    PtOutColumn{"Qsum_z", &PtOutRow::Qsum_z},
    PtOutColumn{"dop22", &PtOutRow::dop22},
    PtOutColumn{"dop23", &PtOutRow::dop23},
    PtOutColumn{"Gneob", &PtOutRow::Gneob},
    PtOutColumn{"Qras_gv_z", &PtOutRow::Qras_gv_z},
    PtOutColumn{"Qotz_treb", &PtOutRow::Qotz_treb},
    PtOutColumn{"Qotn_treb", &PtOutRow::Qotn_treb},
    PtOutColumn{"Qvent_treb", &PtOutRow::Qvent_treb},
    PtOutColumn{"Qgvz_treb", &PtOutRow::Qgvz_treb},
    PtOutColumn{"Qgvop_treb", &PtOutRow::Qgvop_treb},
    PtOutColumn{"Qgvoo_treb", &PtOutRow::Qgvoo_treb},
    PtOutColumn{"Qrez_treb", &PtOutRow::Qrez_treb},
    PtOutColumn{"Qtreb", &PtOutRow::Qtreb},
    PtOutColumn{"Qfact", &PtOutRow::Qfact},
    PtOutColumn{"Q_obesp_min", &PtOutRow::Q_obesp_min},
    PtOutColumn{"Q_obesp_otopl_min", &PtOutRow::Q_obesp_otopl_min},
    PtOutColumn{"Q_obesp_gvs_min", &PtOutRow::Q_obesp_gvs_min},
    PtOutColumn{"tzam", &PtOutRow::tzam}};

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
