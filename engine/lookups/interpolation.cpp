#include "engine/lookups/interpolation.h"

#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <cmath>
#include <iterator>

namespace pelta::engine::lookups {

namespace {

std::string layingText(char32_t laying) {
    std::string text;
    text::appendUtf8(text, laying);
    return text;
}

std::string rowText(const HeatLossNormRow& row) {
    return text::formatC("год %d, прокладка ", row.date) + layingText(row.laying) +
           text::formatC(", диаметр %g", std::max(row.d, row.dy));
}

} // namespace

double interpolateWaterCurve(const std::map<double, double>& curve, double x, const ClampReport& report) {
    if (curve.empty()) {
        report(kWaterTable, text::formatC("таблица пуста, температура %g: взято 1", x));
        return 1.0;
    }
    double previousKey = 0.0;
    double previousValue = 1.0;
    for (const auto& [key, value] : curve) {
        if (key > x) {
            if (key == previousKey) { // below a first key of 0
                report(kWaterTable, text::formatC("температура %g ниже первой строки %g", x, key));
                return value;
            }
            const double f = (x - previousKey) / (key - previousKey);
            return (1.0 - f) * previousValue + f * value;
        }
        previousKey = key;
        previousValue = value;
    }
    // At the last key the value is the row's own; above it the nearest row's.
    if (x > previousKey)
        report(kWaterTable, text::formatC("температура %g выше последней строки %g", x, previousKey));
    return previousValue;
}

double heatLossNormAt(const HeatLossNormRow& row, const HeatLossNormQuery& query, const ClampReport& report) {
    const std::array<double, 4>& qp = query.longOperation ? row.qpLong : row.qp;
    const std::array<double, 4>& qo = query.longOperation ? row.qoLong : row.qo;
    const bool open = query.laying == U'Н';
    const bool excess = query.band == 1;

    double medium = open ? (query.pipe == U'О' ? query.t2 : query.t1) : (query.t1 + query.t2) / 2.0;
    if (excess)
        medium -= open ? query.outdoorTemperature : query.groundTemperature;

    int n = 4;
    if (row.t1[2] == row.t1[3])
        n = 3;
    if (row.t1[1] == row.t1[2])
        n = 2;

    std::array<double, 4> columns{};
    for (int k = 0; k < 4; ++k) {
        columns[k] = open ? row.t1[k] : (row.t1[k] + row.t2) / 2.0;
        if (excess)
            columns[k] -= open ? row.tn : row.tg;
    }
    int k = 0;
    while (k < n - 2 && columns[k + 1] < medium)
        ++k;
    double qP = qp[k];
    double qO = qo[k];
    if (columns[k + 1] == columns[k]) {
        report(kHeatLossNormTable,
               text::formatC("равные температуры столбцов %d и %d (", k + 1, k + 2) + rowText(row) + ")");
    } else {
        const double f = (medium - columns[k]) / (columns[k + 1] - columns[k]);
        qP = (1.0 - f) * qp[k] + f * qp[k + 1];
        qO = (1.0 - f) * qo[k] + f * qo[k + 1];
    }
    if (open)
        return qP;

    // The column temperature nearest to the query's supply temperature.
    double nearest = row.t1[0];
    double distance = 1000.0;
    bool found = false;
    for (int c = 0; c < 4; ++c) {
        if (std::fabs(row.t1[c] - query.t1) < distance) {
            distance = std::fabs(row.t1[c] - query.t1);
            nearest = row.t1[c];
            found = true;
        }
    }
    if (!found)
        report(kHeatLossNormTable,
               text::formatC("нет столбца ближе 1000 к температуре %g (", query.t1) + rowText(row) + ")");
    const bool supply = query.pipe == U'П';
    if (nearest == row.t2) {
        report(kHeatLossNormTable,
               text::formatC("температура столбца %g равна обратной (", nearest) + rowText(row) + ")");
        return supply ? qP : qO;
    }
    const double x = supply ? query.t1 : query.t2;
    return qO + (x - row.t2) * (qP - qO) / (nearest - row.t2);
}

double interpolateHeatLossRows(const std::map<double, HeatLossNormRow>& rows, const HeatLossNormQuery& query,
                               const ClampReport& report) {
    if (rows.empty())
        return 0.0;
    const double d = query.band == 1 ? query.outerDiameter : query.nominalDiameter;
    if (rows.size() == 1) {
        const HeatLossNormRow& only = rows.begin()->second;
        report(kHeatLossNormTable, text::formatC("диаметр %g: одна строка (", d) + rowText(only) + ")");
        return heatLossNormAt(only, query, report);
    }
    auto lower = rows.begin();
    auto upper = std::next(lower);
    while (d > upper->first && std::next(upper) != rows.end()) {
        lower = upper;
        ++upper;
    }
    const double f = (d - lower->first) / (upper->first - lower->first);
    return f * heatLossNormAt(upper->second, query, report) +
           (1.0 - f) * heatLossNormAt(lower->second, query, report);
}

double coolingCurveAt(const std::array<double, 4>& values, double x) {
    int k = 0;
    while (k < 2 && x > 10.0 * (k + 1))
        ++k;
    const double f = (x - 10.0 * k) / 10.0;
    return (1.0 - f) * values[k] + f * values[k + 1];
}

double interpolateCoolingTable(const std::map<double, std::array<double, 4>>& curves, double k, double x) {
    if (curves.size() < 2)
        return 0.0;
    auto lower = curves.begin();
    auto upper = std::next(lower);
    while (k > upper->first) {
        lower = upper;
        ++upper;
        if (upper == curves.end())
            return 0.0;
    }
    const double f = (k - lower->first) / (upper->first - lower->first);
    return (1.0 - f) * coolingCurveAt(lower->second, x) + f * coolingCurveAt(upper->second, x);
}

} // namespace pelta::engine::lookups
