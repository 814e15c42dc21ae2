#pragma once
// The interpolations over the loaded reference tables, free of the run: each
// takes the loaded rows and a report that is called where the rule would
// divide by zero or read outside its table; the value returned then is the
// one of the nearest row.

#include "engine/lookups/modellookups.h"

#include <array>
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

// The curve walked from the point (0, 1): linear between the last point not
// above `x` and the first point above it. At or above the last key, or where
// the two points share a key, the nearest point's value.
double interpolateWaterCurve(const std::map<double, double>& curve, double x, const ClampReport& report);

// The norm of one row of "39_Нормы тепловых потерь" for the query.
double heatLossNormAt(const HeatLossNormRow& row, const HeatLossNormQuery& query, const ClampReport& report);

// The norm for a pipe between the rows bracketing its diameter (keys
// max(d, dy)); beyond the last key the last pair extrapolates. One row: its
// norm.
double interpolateHeatLossRows(const std::map<double, HeatLossNormRow>& rows, const HeatLossNormQuery& query,
                               const ClampReport& report);

// A cooling curve over the keys 0, 10, 20, 30, linear, extended beyond both ends.
double coolingCurveAt(const std::array<double, 4>& values, double x);

// The cooling table at (k, x): linear in k between the curves bracketing it;
// 0 with fewer than two curves or k above the last key.
double interpolateCoolingTable(const std::map<double, std::array<double, 4>>& curves, double k, double x);

} // namespace pelta::engine::lookups
