#pragma once
// Look-ups over reference rows that the calculation and the element windows
// share: the rows of an expanded temperature graph around an outdoor
// temperature, and the local heat-loss coefficient of a laying letter.

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>

namespace pelta::data {

// The graph rows whose tn equal floor(t) and ceil(t), and t's part of the
// step between them (0 at a whole degree).
template <class Row> struct GraphBracket {
    const Row* lower = nullptr;
    const Row* upper = nullptr;
    double fraction = 0.0;

    // A column interpolated between the two rows.
    double at(double Row::*column) const {
        return lower->*column + fraction * (upper->*column - lower->*column);
    }
};

// Which row stands below t: the row at floor(t) exactly (the calculation), or
// the first row whose tn is not below floor(t) (the element windows).
enum class GraphLowerRow { AtFloor, FirstFromFloor };

// Rows by tn. The upper row is the row at ceil(t) exactly; the fraction is
// t - floor(t) whichever row stands below. None when either row is missing
// (or t is not finite).
template <class Row>
std::optional<GraphBracket<Row>> graphBracket(const std::map<double, Row>& rows, double t,
                                              GraphLowerRow lowerRow = GraphLowerRow::AtFloor) {
    if (!std::isfinite(t))
        return std::nullopt;
    const double below = std::floor(t);
    auto lower = lowerRow == GraphLowerRow::AtFloor ? rows.find(below) : rows.lower_bound(below);
    auto upper = rows.find(std::ceil(t));
    if (lower == rows.end() || upper == rows.end())
        return std::nullopt;
    return GraphBracket<Row>{&lower->second, &upper->second, t - below};
}

// The row of a laying letter in the local loss table: "Б" 0, "К" and "П" 1,
// "Н" 2; none for another letter.
std::optional<std::size_t> localLossPosition(char32_t letter);

// The coefficient of a local loss row: beta_rasp below its diametr, beta_mag
// from it on.
inline double localLossCoefficient(double diametr, double betaMag, double betaRasp, double diameter) {
    return diameter < diametr ? betaRasp : betaMag;
}

} // namespace pelta::data
