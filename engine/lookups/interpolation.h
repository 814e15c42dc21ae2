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
inline constexpr const char* kHeatLossNormTable = data::kHeatLossNormTable;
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

// The heat-loss norms (data/heatlossnorms.h).
using data::heatLossNormAt;
using data::HeatLossNormBracket;
using data::interpolateHeatLossRows;
using data::SupplyReturnNorms;

// A cooling curve over the keys 0, 10, 20, 30, linear, extended beyond both ends.
double coolingCurveAt(const std::array<double, 4>& values, double x);

// The cooling table at (k, x): linear in k between the curves bracketing it;
// 0 with fewer than two curves or k above the last key.
double interpolateCoolingTable(const std::map<double, std::array<double, 4>>& curves, double k, double x);

} // namespace pelta::engine::lookups
