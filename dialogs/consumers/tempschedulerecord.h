#pragma once
// A heat source's temperature schedule: the inputs of one of four kinds, the
// computed rows, the columns shown and stored, and the texts of the input
// table. Temperatures in °C; loads and the source capacity in one load unit.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelta::consumers {

// The kind number; the stored code of `tip` is "О", "П", "СВ" or "СН".
enum class ScheduleKind { Heating = 0, Raised = 1, CorrectedRaised = 2, CorrectedLowered = 3 };

// Where the hot water of a corrected schedule is drawn from (the stored `pr`).
enum class DrawScheme { Switching = 0, FromSupply = 1, FromReturn = 2, FromBoth = 3 };

struct HeatingScheduleInput {
    int rowCount = 0; // trunc(tn_1 - tn_5 + 1)
    double tn_5 = 0;  // design outdoor temperature
    double tvn_r = 0; // design indoor air temperature
    double t1_r = 0;  // design supply, return and after-mixing water temperatures
    double t2_r = 0;
    double t3_r = 0;
    double q_r = 0;   // design heating load
    double t1_2r = 0; // lower and upper cut-off of the supply temperature
    double t1_4r = 0;
    double t2_2r = 0;  // lower cut-off of the return temperature
    double tn_1 = 0;   // outdoor temperature at the end of the heating season
    double uf = 0;     // mixing ratio of the consumers' mixing units
    double v = 0;      // wind speed, m/s
    double tvb_tr = 0; // required indoor air temperature
    double sourceCapacity = 100.0;

    bool operator==(const HeatingScheduleInput&) const = default;
};

// Arrays of row count + 1 values, zero-filled.
struct HeatingScheduleResult {
    int rowCount = 0;
    std::vector<double> tn, t1, t2, t3, Qrel, t1w;
    double deficit = 0; // source shortage in per cent of the coldest short row
    std::vector<double> tv;
};

struct RaisedScheduleInput {
    double rowCount = 0; // tn_1 - tn_5 + 1, not truncated
    double tn_5 = 0;
    double tvn_r = 0;
    double t1_r = 0;
    double t2_r = 0;
    double t3_r = 0;
    double q_r = 0;
    double q_gv = 0; // average hourly hot-water load
    double tn_1 = 0;
    double t1_2r = 0;
    double t1_4r = 0;
    double tg_r = 0; // hot-water temperature at the draw-off points
    double tx_r = 0; // cold-water temperature
    double tvb_tr = 0;
    double t_gv1 = 0; // temperature shortfall of the first heater stage
    double sourceCapacity = 100.0;
    double uf = 0; // 0 derives the mixing ratio from the design temperatures
    double v = 0;

    bool operator==(const RaisedScheduleInput&) const = default;
};

struct RaisedScheduleResult {
    int rowCount = 0;
    std::vector<double> tn, t1, t2, t1h, t2h, t1w, tv, tgv; // t1h, t2h: the plain heating schedule
    double deficit = 0;
};

struct CorrectedScheduleInput {
    int rowCount = 0;      // n = trunc(tn_1 - tn_5 + 1)
    int variant = 1;       // 1 for "СВ", 0 for "СН"
    int breakPointRow = 0; // set by the computation
    double tn_5 = 0;
    double tvn_r = 0;
    double t1_r = 0;
    double t2_r = 0;
    double t3_r = 0;
    double sourceCapacity = 100.0;
    double q_r = 0;
    double q_gv = 0;
    double t1_2r = 0;
    double t1_4r = 0;
    double t2_2r = 0;
    double tn_1 = 0;
    double uf = 0;
    double v = 0;
    double g1 = 0; // hydraulic stability of the supply pipe
    double g2 = 0; // second draw coefficient
    DrawScheme drawScheme = DrawScheme::Switching;
    double t2_gv = 0; // return temperature at which the draw switches to the return pipe
    double tx_r = 0;
    double tvb_tr = 0;
    double tg_r = 0;

    bool operator==(const CorrectedScheduleInput&) const = default;
};

// Arrays of row count + 1 values: rows 0 … n, the last the extra row of the
// break point.
struct CorrectedScheduleResult {
    int rowCount = 0;
    std::vector<double> tn, t1, t2, t3, t1w, t1c, t2c; // t1c, t2c: the plain heating schedule
    double deficit = 0;
    std::vector<double> tv, td; // td: temperature of the water drawn for hot water
};

using ScheduleInput = std::variant<HeatingScheduleInput, RaisedScheduleInput, CorrectedScheduleInput>;
using ScheduleResult = std::variant<HeatingScheduleResult, RaisedScheduleResult, CorrectedScheduleResult>;

// One computed schedule: its kind, its input, and after a successful run its
// result with the published columns. The input-table names and units and the
// header strings (season, heat-source code, schedule name, and for the
// corrected kinds the name of the draw-scheme row) come from the page.
struct TempScheduleRecord {
    ScheduleKind kind = ScheduleKind::Heating;
    ScheduleInput input;
    std::optional<ScheduleResult> result;
    int columnCount = 0; // 0 until a run publishes the columns
    std::vector<std::string> inputNames;
    std::vector<std::string> inputUnits;
    std::vector<std::string> headers;

    // The published columns in the kind's order (empty before a successful
    // run); each spans the result's row count.
    std::vector<std::span<double>> columns();
    int resultRowCount() const;
};

TempScheduleRecord makeHeatingRecord(const HeatingScheduleInput& input);
TempScheduleRecord makeRaisedRecord(const RaisedScheduleInput& input);
// Kind "СВ" for variant 1, "СН" for variant 0.
TempScheduleRecord makeCorrectedRecord(const CorrectedScheduleInput& input);

// The same inputs without cut-offs (t1_2r = 0, t1_4r = 200, t2_2r = 0) and
// without input-table texts, for the normative curves.
TempScheduleRecord makeUncutRecord(const TempScheduleRecord& record);

// trunc(tn_1 - tn_5 + 1): the row count the page gives the heating and
// corrected inputs.
int scheduleRowCount(double tn_1, double tn_5);

// "Отопительный", "Повышенный", "Скорректированный повышенный", "Скорректированный пониженный".
std::string_view scheduleKindText(ScheduleKind kind);
// The stored `tip` code: "О", "П", "СВ", "СН"; nullopt for another text.
std::optional<ScheduleKind> scheduleKindFromCode(std::string_view code);
std::string_view scheduleKindCode(ScheduleKind kind);

// 7 heating, 6 raised, 5 corrected.
int scheduleColumnCount(ScheduleKind kind);
// Titles of the result columns, in column order.
std::vector<std::string_view> scheduleColumnTitles(ScheduleKind kind);
// 17 heating, 20 raised, 24 corrected.
int inputTableRowCount(ScheduleKind kind);
// 3 heating and raised, 4 corrected.
int headerCount(ScheduleKind kind);

// The value column of the input table, one text per input row: the season,
// the heat-source code and the name from the header strings, then the inputs
// in the table's order ("%.15g"), for the corrected kinds with the draw
// scheme's name (header string 3) in its row. Missing header strings read
// as empty.
std::vector<std::string> inputTableValues(const TempScheduleRecord& record);

} // namespace pelta::consumers
