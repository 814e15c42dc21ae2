#include "engine/lookups/interpolation.h"

#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace pelta::engine::lookups {

namespace {

// From `at`, the position of the first point whose key is above x (the
// size when none is), moving point by point.
std::size_t settleAbove(const WaterCurve& curve, std::size_t at, double x) {
    const std::size_t size = curve.size();
    while (at > 0 && curve[at - 1].t > x)
        --at;
    while (at < size && !(curve[at].t > x))
        ++at;
    return at;
}

// The same from a guess as if the keys were evenly spaced.
std::size_t firstPointAbove(const WaterCurve& curve, double x) {
    const std::size_t size = curve.size();
    if (std::isnan(x))
        return size; // no key is above NaN
    const double first = curve.front().t;
    const double span = curve.back().t - first;
    const double guess = span > 0.0 ? (x - first) / span * static_cast<double>(size - 1) + 1.0 : 0.0;
    const std::size_t at =
        guess > 0.0 ? static_cast<std::size_t>(std::min(guess, static_cast<double>(size))) : 0;
    return settleAbove(curve, at, x);
}

// The curve at x between the point before `above` and `above`.
double waterCurveAt(const WaterCurve& curve, std::size_t above, double x, const ClampReport& report) {
    if (curve.empty()) {
        report(kWaterTable, text::formatC("таблица пуста, температура %g: взято 1", x));
        return 1.0;
    }
    if (above == curve.size()) {
        // At the last key the value is the row's own; above it the nearest row's.
        const WaterPoint& last = curve.back();
        if (x > last.t)
            report(kWaterTable, text::formatC("температура %g выше последней строки %g", x, last.t));
        return last.value;
    }
    const WaterPoint& point = curve[above];
    const WaterPoint previous = above == 0 ? WaterPoint{0.0, 1.0} : curve[above - 1];
    if (point.t == previous.t) { // below a first key of 0
        report(kWaterTable, text::formatC("температура %g ниже первой строки %g", x, point.t));
        return point.value;
    }
    return detail::waterCurveBetween(previous, point, x);
}

} // namespace

double interpolateWaterCurve(const WaterCurve& curve, double x, const ClampReport& report) {
    return waterCurveAt(curve, curve.empty() ? 0 : firstPointAbove(curve, x), x, report);
}

WaterCurveWalk::WaterCurveWalk(const WaterCurve& curve, const ClampReport& report)
    : curve_(curve), report_(report) {}

double WaterCurveWalk::searchedAt(double x) {
    if (!curve_.empty())
        above_ = started_ ? settleAbove(curve_, above_, x) : firstPointAbove(curve_, x);
    started_ = true;
    return waterCurveAt(curve_, above_, x, report_);
}

bool WaterCurveWalk::quietSearchedAt(double x, double& value) {
    if (curve_.empty())
        return false;
    const std::size_t above = started_ ? settleAbove(curve_, above_, x) : firstPointAbove(curve_, x);
    // What waterCurveAt reports: above the last key, below a first key of 0.
    if (above == curve_.size()) {
        if (x > curve_.back().t)
            return false;
    } else if (curve_[above].t == (above == 0 ? 0.0 : curve_[above - 1].t)) {
        return false;
    }
    above_ = above;
    started_ = true;
    value = waterCurveAt(curve_, above_, x, report_);
    return true;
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
