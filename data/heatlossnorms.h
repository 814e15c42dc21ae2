#pragma once
// The normative heat losses of "39_Нормы тепловых потерь": one row's norm at
// a pair of water temperatures, and the norm between the rows bracketing a
// diameter. The calculation and the element windows read the norms through
// these. Where a rule would divide by zero or read outside the table, the
// value of the nearest row or column is taken and `report` is called.

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string_view>

namespace pelta::data {

inline constexpr const char* kHeatLossNormTable = "39_Нормы тепловых потерь";

// Called where a look-up clamps, with the table's name and a text naming the value.
using ClampReport = std::function<void(std::string_view table, std::string_view what)>;

// One row of "39_Нормы тепловых потерь"; index k of the arrays is column k+1.
struct HeatLossNormRow {
    double d = 0.0;
    double dy = 0.0;
    int date = 0;                   // norm band (outer key)
    char32_t laying = U' ';         // first character of proklad
    double tg = 0.0;                // ground temperature of the norms
    int tn = 0;                     // outdoor temperature of the norms
    double t2 = 0.0;                // return temperature
    std::array<double, 4> t1{};     // supply temperatures of the columns
    std::array<double, 4> qp{};     // supply-pipe norms
    std::array<double, 4> qo{};     // return-pipe norms
    std::array<double, 4> qpLong{}; // the same for more than 5000 hours a year
    std::array<double, 4> qoLong{};
};

// One question to the heat-loss norm table "39_Нормы тепловых потерь".
struct HeatLossNormQuery {
    int band = 0;           // norm band of the section's year (1 to 4); band 1 reads excess temperatures
    char32_t laying = U'К'; // laying code
    double nominalDiameter = 0.0;
    double outerDiameter = 0.0;
    char32_t pipe = U'П'; // pipe character of the section's first end
    double t1 = 0.0;      // the two water temperatures the norm is read at
    double t2 = 0.0;
    double outdoorTemperature = 0.0;
    double groundTemperature = 0.0; // mean annual ground temperature of the system
    bool longOperation = false;     // working pipes (kolwork not 0)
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

} // namespace pelta::data
