// The reference data of a system designed for another outdoor temperature
// than the template's: the correction of heating characteristics and the
// temperature graphs made for it.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"

namespace pelta::netgen {

namespace {

// Gives the cell of row i in the named column as text, whatever its kind. A Null cell and a column
// with no cell in the row both give an empty string, so callers cannot tell them apart.
std::string textOf(const TableRows& rows, std::size_t i, std::string_view column) {
    const int position = rows.model().columnIndex(column);
    for (const TableRows::Cell& cell : rows.row(i)) {
        if (cell.column != position)
            continue;
        switch (cell.kind) {
        case TableRows::Kind::Text:
            return std::string(cell.text);
        case TableRows::Kind::Integer:
            return std::to_string(cell.integer);
        case TableRows::Kind::Double:
            // Fifteen significant digits keep a decimal such as 0.1 as "0.1", without the binary
            // tail that seventeen would show.
            return text::formatC("%.15g", cell.number);
        case TableRows::Kind::Null:
            break;
        }
    }
    return {};
}

// Goes through textOf, so numbers stored as text count too; an empty or unreadable cell gives the
// fallback.
double numberOf(const TableRows& rows, std::size_t i, std::string_view column, double fallback) {
    const std::string value = textOf(rows, i, column);
    const std::optional<double> number = text::parseWholeDouble(value);
    return number ? *number : fallback;
}

// Rounds to the nearest multiple of step: 64.27 with step 0.1 becomes 64.3.
double rounded(double value, double step) {
    return std::round(value / step) * step;
}

} // namespace

// Interpolates linearly between neighbouring points, which must be sorted by rising temperature.
// Outside the table the nearest end value holds, and an empty table gives the neutral factor 1.
// With (-30, 1) and (-20, 1.1), t = -25 gives 1 + 0.1 * 5 / 10 = 1.05.
double heatingCorrectionAt(const std::vector<std::pair<double, double>>& corrections, double t) {
    if (corrections.empty())
        return 1;
    if (t <= corrections.front().first)
        return corrections.front().second;
    if (t >= corrections.back().first)
        return corrections.back().second;
    for (std::size_t i = 1; i < corrections.size(); ++i)
        if (t <= corrections[i].first) {
            const auto [t0, a0] = corrections[i - 1];
            const auto [t1, a1] = corrections[i];
            return t1 == t0 ? a1 : a0 + (a1 - a0) * (t - t0) / (t1 - t0);
        }
    return corrections.back().second;
}

// Adds one row per whole degree from start down to the design temperature. With supply 150, back
// 70, mixed 95 and indoor 18, dt is 64.5 and halfMixing 12.5; at full load (q = 1) radiator is
// 82.5, which returns t1 = 150, t2 = 70 and t3 = 95. start must not exceed indoor, since a
// negative q has no real power 0.8.
void appendExpandedGraph(TableRows& rows, const std::string& graph, double supply, double back, double mixed,
                         double indoor, int start, double outdoor) {
    // Equal temperatures would divide by zero in q; the negated form also refuses NaN.
    if (!(indoor > outdoor))
        throw std::invalid_argument("a design outdoor temperature of " + text::formatC("%g", outdoor) +
                                    " °C is not below the indoor " + text::formatC("%g", indoor) + " °C");
    const double dt = (mixed + back) / 2 - indoor;
    const double halfMixing = (mixed - back) / 2;
    // An outdoor of -30.5 ends with the row for -30, the last whole degree not below it.
    for (int tn = start; tn >= std::ceil(outdoor) - 1e-9; --tn) {
        const double q = std::min(1.0, (indoor - tn) / (indoor - outdoor));
        const double radiator = indoor + dt * std::pow(q, 0.8);
        rows.add()
            .text("kod_tg", graph)
            .number("tn", tn)
            .number("Q_otn", rounded(q, 1e-4))
            .number("t1", rounded(std::max(70.0, radiator + (supply - back - halfMixing) * q), 0.1))
            .number("t2", rounded(radiator - halfMixing * q, 0.1))
            .number("t3", rounded(radiator + halfMixing * q, 0.1))
            .number("tv", indoor);
    }
}

// Rewrites the reference data in place: the correction is looked up anew, each normative graph
// gets the new design temperature, and the expanded graphs are rebuilt from all of them.
void useDesignOutdoor(ReferenceData& reference, double outdoor) {
    reference.designOutdoor = outdoor;
    reference.heatingCorrection = heatingCorrectionAt(reference.heatingCorrections, outdoor);
    TableRows& normative = reference.normativeGraphs;
    // Collected apart under the same table name and moved in after the loop, so rows for the
    // former temperature do not mix with the new ones.
    TableRows expanded(reference.expandedGraphs.name());
    for (std::size_t i = 0; i < normative.size(); ++i) {
        normative.setText(i, "tn_5", text::formatC("%g", outdoor));
        normative.setText(i, "tip", "О");
        const std::string graph = textOf(normative, i, "kod_tg");
        // A graph without a code has nothing to link expanded rows to; its own row is updated all
        // the same.
        if (graph.empty())
            continue;
        const double supply = numberOf(normative, i, "t1_r", 150);
        const double back = numberOf(normative, i, "t2_r", 70);
        // Without t3_r the supply temperature stands in, which means no mixing: for 150 and 70,
        // halfMixing is 40 and t3 follows the same formula as t1.
        appendExpandedGraph(expanded, graph, supply, back, numberOf(normative, i, "t3_r", supply),
                            numberOf(normative, i, "tvn_r", 18),
                            static_cast<int>(std::lround(numberOf(normative, i, "tn_1", 8))), outdoor);
    }
    reference.expandedGraphs = std::move(expanded);
}

} // namespace pelta::netgen
