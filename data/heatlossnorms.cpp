/*
 * Computes a heat loss norm in two interpolations: within a row by water temperature, then between
 * two rows by diameter. A row is first prepared as a set of column temperatures, then read at the
 * query, and the reading is turned into the norm of one pipe. Cases that would divide by zero are
 * settled during the reading, which records them so that they can be reported separately. The
 * bracket keeps pointers into the caller's rows, so these must outlive it.
 */
#include "data/heatlossnorms.h"

#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace pelta::data {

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

namespace {

// What one row gives at a query: the supply and return norms of the
// interval the medium temperature falls in, and the supply column nearest
// to the query's t1 (not read for laying "Н"), with what had to be clamped.
struct RowReading {
    double qP = 0.0;
    double qO = 0.0;
    double nearest = 0.0;
    int interval = 0;
    bool equalColumns = false;
    bool nearColumn = false;
    bool clamped = false; // something to report
};

// Reads without reporting, so supplyAndReturnAt can use one reading for both pipes. The query's
// pipe matters only for an open row.
RowReading readRow(const HeatLossNormBracket::Columns& c, const HeatLossNormQuery& query) {
    const HeatLossNormRow& row = *c.row;
    RowReading r;
    // An open row uses the pipe's own temperature, any other the mean of both: 90 and 50 give 70.
    // In band 1 the surroundings are subtracted, so ground at 5 leaves 65.
    double medium = c.open ? (query.pipe == U'О' ? query.t2 : query.t1) : (query.t1 + query.t2) / 2.0;
    if (c.excess)
        medium -= c.open ? query.outdoorTemperature : query.groundTemperature;

    const int k = detail::columnInterval(c, medium);
    r.interval = k;
    // The left column's norms stand when both ends of the interval have the same temperature,
    // where interpolation would divide by zero.
    r.qP = (*c.qp)[k];
    r.qO = (*c.qo)[k];
    if (c.temperatures[k + 1] == c.temperatures[k])
        r.equalColumns = true;
    else
        detail::intervalNorms(c, k, medium, r.qP, r.qO);
    r.clamped = r.equalColumns;
    if (c.open)
        return r;

    // The column temperature nearest to the query's supply temperature.
    r.nearest = row.t1[0];
    r.nearColumn = detail::nearestSupplyColumn(row, query.t1, r.nearest);
    // A nearest column equal to the row's return temperature would make the divisor in rowNorm
    // zero, so it counts as a clamp.
    r.clamped = r.clamped || !r.nearColumn || r.nearest == row.t2;
    return r;
}

void reportClamps(const HeatLossNormBracket::Columns& c, const HeatLossNormQuery& query, const RowReading& r,
                  const ClampReport& report) {
    const HeatLossNormRow& row = *c.row;
    // The interval is counted from 0, hence +1 and +2 to name its two columns from 1.
    if (r.equalColumns)
        report(kHeatLossNormTable,
               text::formatC("равные температуры столбцов %d и %d (", r.interval + 1, r.interval + 2) +
                   rowText(row) + ")");
    if (c.open)
        return;
    if (!r.nearColumn)
        report(kHeatLossNormTable,
               text::formatC("нет столбца ближе 1000 к температуре %g (", query.t1) + rowText(row) + ")");
    if (r.nearest == row.t2)
        report(kHeatLossNormTable,
               text::formatC("температура столбца %g равна обратной (", r.nearest) + rowText(row) + ")");
}

void reportRow(const HeatLossNormBracket::Columns& c, const HeatLossNormQuery& query, const RowReading& r,
               const ClampReport& report) {
    if (r.clamped)
        reportClamps(c, query, r, report);
}

// The row's norm for the supply pipe or any other.
double rowNorm(const HeatLossNormBracket::Columns& c, const HeatLossNormQuery& query, const RowReading& r,
               bool supply) {
    if (c.open)
        return r.qP;
    const HeatLossNormRow& row = *c.row;
    if (r.nearest == row.t2)
        return supply ? r.qP : r.qO;
    const double x = supply ? query.t1 : query.t2;
    // A straight line through qO at the row's t2 and qP at the nearest supply column. With t2 50,
    // nearest 90, qO 20 and qP 40, a pipe at 70 gets 20 + 20 * 20 / 40 = 30.
    return r.qO + (x - row.t2) * (r.qP - r.qO) / (r.nearest - row.t2);
}

double normOfRow(const HeatLossNormBracket::Columns& c, const HeatLossNormQuery& query,
                 const ClampReport& report) {
    const RowReading r = readRow(c, query);
    reportRow(c, query, r, report);
    return rowNorm(c, query, r, query.pipe == U'П');
}

} // namespace

// Stores the addresses of the row and its norm arrays, not copies, so the row must stay in place
// while the result is used.
HeatLossNormBracket::Columns HeatLossNormBracket::columnsOf(const HeatLossNormRow& row,
                                                            const HeatLossNormQuery& query) {
    Columns c;
    c.row = &row;
    c.qp = query.longOperation ? &row.qpLong : &row.qp;
    c.qo = query.longOperation ? &row.qoLong : &row.qo;
    c.open = query.laying == U'Н';
    c.excess = query.band == 1;
    // Equal supply temperatures at the end mark unused columns: 90, 110, 130, 130 leaves three,
    // and 90, 110, 110, 110 leaves two, as the second test overrides the first. At least two
    // remain, which columnInterval needs.
    if (row.t1[2] == row.t1[3])
        c.count = 3;
    if (row.t1[1] == row.t1[2])
        c.count = 2;
    for (int k = 0; k < 4; ++k) {
        // The columns are transformed exactly as readRow transforms the medium temperature; the
        // two must change together or they would no longer be comparable.
        c.temperatures[k] = c.open ? row.t1[k] : (row.t1[k] + row.t2) / 2.0;
        if (c.excess)
            c.temperatures[k] -= c.open ? row.tn : row.tg;
    }
    return c;
}

double heatLossNormAt(const HeatLossNormRow& row, const HeatLossNormQuery& query, const ClampReport& report) {
    return normOfRow(HeatLossNormBracket::columnsOf(row, query), query, report);
}

HeatLossNormBracket::HeatLossNormBracket(const std::map<double, HeatLossNormRow>& rows,
                                         const HeatLossNormQuery& query) {
    if (rows.empty())
        return;
    // Band 1 is looked up by outer diameter, the others by nominal diameter.
    diameter_ = query.band == 1 ? query.outerDiameter : query.nominalDiameter;
    if (rows.size() == 1) {
        rowCount_ = 1;
        lower_ = columnsOf(rows.begin()->second, query);
        return;
    }
    auto lower = rows.begin();
    auto upper = std::next(lower);
    // Stops at the last pair, so larger diameters extrapolate. With keys 100, 150 and 200,
    // diameter 170 takes 150 and 200 with factor 0.4, and 250 takes the same pair with factor 2.
    // Diameter 80 stays on the first pair with factor -0.4.
    while (diameter_ > upper->first && std::next(upper) != rows.end()) {
        lower = upper;
        ++upper;
    }
    rowCount_ = 2;
    // Map keys are distinct, so the divisor is not zero.
    factor_ = (diameter_ - lower->first) / (upper->first - lower->first);
    lower_ = columnsOf(lower->second, query);
    upper_ = columnsOf(upper->second, query);
}

double HeatLossNormBracket::normAt(const HeatLossNormQuery& query, const ClampReport& report) const {
    if (rowCount_ == 0)
        return 0.0;
    if (rowCount_ == 1) {
        reportSingleRow(report);
        return normOfRow(lower_, query, report);
    }
    // The upper row is read first, which sets the order of the reports; supplyAndReturnAt repeats
    // that order.
    const double upperNorm = normOfRow(upper_, query, report);
    const double lowerNorm = normOfRow(lower_, query, report);
    return blend(upperNorm, lowerNorm);
}

void HeatLossNormBracket::reportSingleRow(const ClampReport& report) const {
    report(kHeatLossNormTable,
           text::formatC("диаметр %g: одна строка (", diameter_) + rowText(*lower_.row) + ")");
}

SupplyReturnNorms HeatLossNormBracket::supplyAndReturnAt(const HeatLossNormQuery& query,
                                                         const ClampReport& report) const {
    if (rowCount_ == 0)
        return {};
    // Above ground each pipe reads its own temperature.
    if (lower_.open) {
        // The caller's query is const, so the pipe is switched in a copy, and each normAt call
        // reports for itself.
        HeatLossNormQuery pipe = query;
        pipe.pipe = U'П';
        const double supply = normAt(pipe, report);
        pipe.pipe = U'О';
        return {supply, normAt(pipe, report)};
    }

    // Otherwise the pipe only picks the end of one reading of each row.
    const bool both = rowCount_ == 2;
    const RowReading lowerReading = readRow(lower_, query);
    const RowReading upperReading = both ? readRow(upper_, query) : RowReading{};
    // Two passes repeat the reports that two normAt calls would make, one per pipe. With two rows
    // and no clamp the loop is skipped; a single row is reported on each pass regardless.
    for (int pass = 0; pass < 2 && (!both || upperReading.clamped || lowerReading.clamped); ++pass) {
        if (both)
            reportRow(upper_, query, upperReading, report);
        else
            reportSingleRow(report);
        reportRow(lower_, query, lowerReading, report);
    }
    // Only the end of the line picked in rowNorm differs between the pipes; the readings are
    // shared.
    auto norm = [&](bool isSupply) {
        if (!both)
            return rowNorm(lower_, query, lowerReading, isSupply);
        const double upperNorm = rowNorm(upper_, query, upperReading, isSupply);
        const double lowerNorm = rowNorm(lower_, query, lowerReading, isSupply);
        return blend(upperNorm, lowerNorm);
    };
    return {norm(true), norm(false)};
}

// Builds the bracket for this one call; a caller that asks repeatedly with the same diameters,
// band, laying and operation can keep a HeatLossNormBracket instead.
double interpolateHeatLossRows(const std::map<double, HeatLossNormRow>& rows, const HeatLossNormQuery& query,
                               const ClampReport& report) {
    return HeatLossNormBracket(rows, query).normAt(query, report);
}

} // namespace pelta::data
