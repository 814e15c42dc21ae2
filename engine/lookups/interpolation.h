#pragma once
// The interpolations over the loaded reference tables, free of the run: each
// takes the loaded rows and a report that is called where the rule would
// divide by zero or read outside its table; the value returned then is the
// one of the nearest row.

#include "engine/lookups/modellookups.h"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string_view>

namespace pelta::engine::lookups {

inline constexpr const char* kWaterTable = "18_Физические свойства воды";
inline constexpr const char* kInsulationTable = "07_Теплоизоляционный материал";
inline constexpr const char* kLocalLossTable = "30_Коэффициенты местных тепловых потерь";
inline constexpr const char* kDhwBalanceTable = "28_Коэффициенты расчета балансовой нагрузки ГВ";
inline constexpr const char* kHeatLossNormTable = "39_Нормы тепловых потерь";
inline constexpr const char* kCoolingTable = "44_Темп падения температуры внутри зданий";
inline constexpr const char* kStructureTable = "B5_Структура оборудования схемы";

// The curve from the point (0, 1): linear between the last point not above
// `x` and the first point above it. At or above the last key, or where the
// two points share a key, the nearest point's value.
double interpolateWaterCurve(const WaterCurve& curve, double x, const ClampReport& report);

namespace detail {
// The curve at x on the segment from `previous` to `point` (their keys differ).
inline double waterCurveBetween(const WaterPoint& previous, const WaterPoint& point, double x) {
    const double f = (x - previous.t) / (point.t - previous.t);
    return (1.0 - f) * previous.value + f * point.value;
}
} // namespace detail

// Readings of the curve at temperatures close to each other (the cooling of
// a pipe, degree by degree): each is interpolateWaterCurve's, with its
// search started from the last reading's point.
class WaterCurveWalk {
public:
    // Both outlive the walk.
    WaterCurveWalk(const WaterCurve& curve, const ClampReport& report);
    WaterCurveWalk(WaterCurve&& curve, const ClampReport& report) = delete;
    WaterCurveWalk(const WaterCurve& curve, ClampReport&& report) = delete;
    double at(double x) {
        double value = 0.0;
        return onSameSegment(x, value) ? value : searchedAt(x);
    }
    // The same reading where it has nothing to report; false, with the walk
    // as it was, where `at` would report.
    bool quietAt(double x, double& value) { return onSameSegment(x, value) || quietSearchedAt(x, value); }

private:
    // The next reading between the same two points: nothing to search or report.
    bool onSameSegment(double x, double& value) const {
        if (!started_ || above_ == 0 || above_ >= curve_.size())
            return false;
        const WaterPoint& point = curve_[above_];
        const WaterPoint& previous = curve_[above_ - 1];
        if (!(previous.t <= x && x < point.t))
            return false;
        value = detail::waterCurveBetween(previous, point, x);
        return true;
    }
    double searchedAt(double x);
    bool quietSearchedAt(double x, double& value);

    const WaterCurve& curve_;
    const ClampReport& report_;
    std::size_t above_ = 0; // the first point above the last reading
    bool started_ = false;
};

// The norm of one row of "39_Нормы тепловых потерь" for the query.
double heatLossNormAt(const HeatLossNormRow& row, const HeatLossNormQuery& query, const ClampReport& report);

// The norms of the supply ("П") and of the return ("О") pipe at one pair of
// water temperatures.
struct SupplyReturnNorms {
    double supply = 0.0;
    double returnPipe = 0.0;
};

// The rows of "39_Нормы тепловых потерь" a pipe's norm reads, resolved once
// for the band, laying, diameters and operation of a query: the rows
// bracketing its diameter (keys max(d, dy); beyond the last key the last
// pair extrapolates; one row: its norm), their factor, and each row's
// column temperatures. Read at a query that differs from the one it was made
// for only in the pipe and the temperatures, it gives the same value in the
// same operations, with the same reports.
class HeatLossNormBracket {
public:
    // No rows: every norm 0.
    HeatLossNormBracket() = default;
    HeatLossNormBracket(const std::map<double, HeatLossNormRow>& rows, const HeatLossNormQuery& query);

    double normAt(const HeatLossNormQuery& query, const ClampReport& report) const;
    // Both pipes' norms (the query's pipe is not read), reported as normAt
    // for the supply pipe and then for the return pipe reports.
    SupplyReturnNorms supplyAndReturnAt(const HeatLossNormQuery& query, const ClampReport& report) const;
    // The same at water temperatures t1 and t2 where no reading has anything
    // to report (two rows, pipes in the soil or a channel, no clamp): the
    // same values by the same operations, without the query. False, with
    // `norms` untouched, where supplyAndReturnAt has to be asked.
    bool quietSupplyAndReturnAt(double t1, double t2, double groundTemperature,
                                SupplyReturnNorms& norms) const;

    // A row with the columns the query's band, laying and operation read.
    struct Columns {
        const HeatLossNormRow* row = nullptr;
        const std::array<double, 4>* qp = nullptr;
        const std::array<double, 4>* qo = nullptr;
        std::array<double, 4> temperatures{}; // the column temperatures T_k
        int count = 4;                        // columns in use
        bool open = false;                    // laying "Н": one pipe in the air
        bool excess = false;                  // band 1: temperatures above the surroundings
    };

    static Columns columnsOf(const HeatLossNormRow& row, const HeatLossNormQuery& query);

private:
    void reportSingleRow(const ClampReport& report) const;
    double blend(double upperNorm, double lowerNorm) const {
        return factor_ * upperNorm + (1.0 - factor_) * lowerNorm;
    }

    int rowCount_ = 0; // 0, 1 (lower_ only) or 2
    double diameter_ = 0.0;
    double factor_ = 0.0; // of the upper row
    Columns lower_;
    Columns upper_;
};

namespace detail {

// The interval [T_k, T_k+1] of a row's columns that the medium temperature
// falls in (the first or the last one beyond the columns).
inline int columnInterval(const HeatLossNormBracket::Columns& c, double medium) {
    int k = 0;
    while (k < c.count - 2 && c.temperatures[k + 1] < medium)
        ++k;
    return k;
}

// The supply and return norms at the medium temperature within interval k
// (its column temperatures differ).
inline void intervalNorms(const HeatLossNormBracket::Columns& c, int k, double medium, double& qP,
                          double& qO) {
    const std::array<double, 4>& columns = c.temperatures;
    const std::array<double, 4>& qp = *c.qp;
    const std::array<double, 4>& qo = *c.qo;
    const double f = (medium - columns[k]) / (columns[k + 1] - columns[k]);
    qP = (1.0 - f) * qp[k] + f * qp[k + 1];
    qO = (1.0 - f) * qo[k] + f * qo[k + 1];
}

// The supply column temperature nearest to t1 into `nearest`; false when
// none lies closer than 1000.
inline bool nearestSupplyColumn(const HeatLossNormRow& row, double t1, double& nearest) {
    bool found = false;
    double distance = 1000.0;
    for (int column = 0; column < 4; ++column) {
        if (std::fabs(row.t1[column] - t1) < distance) {
            distance = std::fabs(row.t1[column] - t1);
            nearest = row.t1[column];
            found = true;
        }
    }
    return found;
}

// One row's reading where nothing is clamped: the norms of the interval the
// medium temperature falls in and the supply column nearest to t1.
struct QuietRowReading {
    double qP = 0.0;
    double qO = 0.0;
    double nearest = 0.0;
};

inline bool quietReadRow(const HeatLossNormBracket::Columns& c, double t1, double medium,
                         QuietRowReading& r) {
    const int k = columnInterval(c, medium);
    if (c.temperatures[k + 1] == c.temperatures[k])
        return false;
    intervalNorms(c, k, medium, r.qP, r.qO);
    return nearestSupplyColumn(*c.row, t1, r.nearest) && r.nearest != c.row->t2;
}

inline double quietRowNorm(const HeatLossNormBracket::Columns& c, const QuietRowReading& r, double x) {
    const double t2 = c.row->t2;
    return r.qO + (x - t2) * (r.qP - r.qO) / (r.nearest - t2);
}

} // namespace detail

inline bool HeatLossNormBracket::quietSupplyAndReturnAt(double t1, double t2, double groundTemperature,
                                                        SupplyReturnNorms& norms) const {
    if (rowCount_ != 2 || lower_.open)
        return false;
    double medium = (t1 + t2) / 2.0;
    if (lower_.excess)
        medium -= groundTemperature;
    detail::QuietRowReading upper, lower;
    if (!detail::quietReadRow(upper_, t1, medium, upper) || !detail::quietReadRow(lower_, t1, medium, lower))
        return false;
    norms.supply = blend(detail::quietRowNorm(upper_, upper, t1), detail::quietRowNorm(lower_, lower, t1));
    norms.returnPipe =
        blend(detail::quietRowNorm(upper_, upper, t2), detail::quietRowNorm(lower_, lower, t2));
    return true;
}

// The norm for a pipe between the rows bracketing its diameter (HeatLossNormBracket).
double interpolateHeatLossRows(const std::map<double, HeatLossNormRow>& rows, const HeatLossNormQuery& query,
                               const ClampReport& report);

// A cooling curve over the keys 0, 10, 20, 30, linear, extended beyond both ends.
double coolingCurveAt(const std::array<double, 4>& values, double x);

// The cooling table at (k, x): linear in k between the curves bracketing it;
// 0 with fewer than two curves or k above the last key.
double interpolateCoolingTable(const std::map<double, std::array<double, 4>>& curves, double k, double x);

} // namespace pelta::engine::lookups
