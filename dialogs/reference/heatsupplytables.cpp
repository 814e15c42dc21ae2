#include "dialogs/reference/heatsupplytables.h"

#include <cmath>
#include <vector>

#include "data/columnbinder.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

namespace {

// Summer and fixed temperatures when nothing else gives them.
constexpr double kDefaultTemperature = 70.0;
// The heating limit of a system record without a design temperature.
constexpr double kDefaultHeatingLimit = 8.0;
// A distance never taken when looking for the nearest supply point.
constexpr double kFarDistance = 1000.0;

const std::string kAboveGround = "Н";
const std::string kReturnPipe = "О";
const std::string kSupplyPipe = "П";

struct HeatSupplyTables {
    SystemRecord system;
    MonthlyClimateRecord climate;
    std::map<std::string, HeatSourceRow> heatSources;
    std::map<std::string, NormGraphRecord> normGraphs;
    std::map<std::int32_t, std::map<double, ExpandedGraphRecord>> expandedGraphs;
    std::map<std::string, LocalLossCoefRecord> localLoss;
    std::map<std::int32_t, std::map<std::string, std::map<double, HeatLossNormRecord>>> norms;
};

HeatSupplyTables& tables() {
    static HeatSupplyTables t;
    return t;
}

// The first character of a text, as text.
std::string firstLetter(std::string_view text) {
    if (text.empty())
        return {};
    std::string out;
    text::appendUtf8(out, text::firstCharacter(text));
    return out;
}

void loadSystemAndClimate(HeatSupplyTables& t, dao::Database& db, data::ColumnBinder& binder) {
    forEachRow(
        db, kSystemTable, [&](const dao::Recordset& rs) { bindSystemRecord(binder, rs, t.system); }, 1);
    forEachRow(
        db, kMonthlyClimateTable,
        [&](const dao::Recordset& rs) { bindMonthlyClimateRecord(binder, rs, t.climate); }, 1);
}

} // namespace

void loadSystemTemperatures() {
    HeatSupplyTables& t = tables();
    t.heatSources.clear();
    t.normGraphs.clear();
    t.expandedGraphs.clear();
    dao::Database db;
    if (!openForReading(db, getDatabasePath()))
        return;
    data::ColumnBinder binder(data::BindMode::Model, &db);
    forEachRow(db, kHeatSourceTable, [&](const dao::Recordset& rs) {
        HeatSourceRow row;
        bindHeatSourceRow(binder, rs, row);
        t.heatSources[row.kod_ist] = std::move(row);
    });
    loadSystemAndClimate(t, db, binder);
    forEachRow(db, kNormGraphTable, [&](const dao::Recordset& rs) {
        NormGraphRecord row;
        bindNormGraphRecord(binder, rs, row);
        t.normGraphs[row.kod_ist] = std::move(row);
    });
    forEachRow(db, kExpandedGraphTable, [&](const dao::Recordset& rs) {
        ExpandedGraphRecord row;
        bindExpandedGraphRecord(binder, rs, row);
        t.expandedGraphs[row.kod_tg][row.tn] = row;
    });
}

void loadKtiSystemData() {
    loadSystemTemperatures();
}

const double* getSystemTemperatureTable() {
    return tables().climate.months;
}

const SystemRecord& systemRecord() {
    return tables().system;
}

int evaluateSystemTemperatures(std::string_view kodIst, double t, double& supply, double& ret, double& mixed,
                               bool fixed) {
    if (fixed) {
        supply = ret = mixed = kDefaultTemperature;
        return 1;
    }
    if (!std::isfinite(t))
        return 0;
    const HeatSupplyTables& tab = tables();
    const double limit = tab.system.t_or != 0 ? tab.system.t_vnew : kDefaultHeatingLimit;
    if (t > limit) {
        auto source = tab.heatSources.find(std::string(kodIst));
        if (source == tab.heatSources.end()) {
            supply = ret = mixed = kDefaultTemperature;
        } else {
            supply = source->second.t1_leto;
            ret = mixed = source->second.t2_leto;
        }
        return 1;
    }
    auto norm = tab.normGraphs.find(std::string(kodIst));
    if (norm == tab.normGraphs.end())
        return 0;
    auto graph = tab.expandedGraphs.find(norm->second.kod_tg);
    if (graph == tab.expandedGraphs.end())
        return 0;
    const double below = std::floor(t);
    auto lower = graph->second.lower_bound(below);
    auto upper = graph->second.find(std::ceil(t));
    if (lower == graph->second.end() || upper == graph->second.end())
        return 0;
    const double k = t - below;
    const ExpandedGraphRecord& a = lower->second;
    const ExpandedGraphRecord& b = upper->second;
    supply = a.t1 + k * (b.t1 - a.t1);
    ret = a.t2 + k * (b.t2 - a.t2);
    mixed = a.t3 + k * (b.t3 - a.t3);
    return 1;
}

void loadInsulationTables() {
    HeatSupplyTables& t = tables();
    t.localLoss.clear();
    t.norms.clear();
    dao::Database db;
    if (!openForReading(db, libraryFilePath(getBaseFolder(), "Справочная.mdb")))
        return;
    data::ColumnBinder binder(data::BindMode::Model, &db);
    const std::string letters[] = {"Б", "К", "Н"};
    int position = 0;
    forEachRow(
        db, kLocalLossCoefTable,
        [&](const dao::Recordset& rs) {
            LocalLossCoefRecord row;
            bindLocalLossCoefRecord(binder, rs, row);
            t.localLoss[letters[position++]] = std::move(row);
        },
        3);
    forEachRow(db, kHeatLossNormTable, [&](const dao::Recordset& rs) {
        HeatLossNormRecord row;
        bindHeatLossNormRecord(binder, rs, row);
        const double key = std::max(row.d, row.dy);
        t.norms[row.date][firstLetter(row.proklad)][key] = row;
    });
}

double lookupByLetter(std::string_view letter, double diameter) {
    const std::string key = letter == kSupplyPipe ? std::string("К") : std::string(letter);
    const auto& rows = tables().localLoss;
    auto it = rows.find(key);
    if (it == rows.end())
        return 0;
    return diameter >= it->second.diametr ? it->second.beta_mag : it->second.beta_rasp;
}

double normRowHeatLoss(const HeatLossNormRecord& row, const NormHeatLossRequest& request) {
    const bool above = request.laying == kAboveGround;
    double m = above ? (request.pipe == kReturnPipe ? request.ret : request.supply)
                     : (request.supply + request.ret) / 2;
    if (request.normSet == 1)
        m -= above ? request.air : request.ground;
    const int count = row.t1[1] == row.t1[2] ? 2 : row.t1[2] == row.t1[3] ? 3 : 4;
    double points[4];
    for (int k = 0; k < count; ++k) {
        points[k] = above ? row.t1[k] : (row.t1[k] + row.t2) / 2;
        if (request.normSet == 1)
            points[k] -= above ? row.tn : row.tg;
    }
    int i = 0;
    while (i < count - 2 && points[i + 1] < m)
        ++i;
    const double span = points[i + 1] - points[i];
    const double v = span != 0 ? (m - points[i]) / span : 0.0;
    const double* q = request.over5000Hours ? row.q5000 : row.q;
    const double qp = (1 - v) * q[2 * i] + v * q[2 * (i + 1)];
    const double qo = (1 - v) * q[2 * i + 1] + v * q[2 * (i + 1) + 1];
    if (above)
        return qp;
    double g = 0;
    double nearest = kFarDistance;
    for (int k = 0; k < 4; ++k) {
        const double distance = std::fabs(row.t1[k] - request.supply);
        if (distance < nearest) {
            nearest = distance;
            g = row.t1[k];
        }
    }
    const double x = request.pipe == kSupplyPipe ? request.supply : request.ret;
    if (g == row.t2)
        return qo;
    return qo + (qp - qo) * (x - row.t2) / (g - row.t2);
}

double lookupNormHeatLoss(const NormHeatLossRequest& request) {
    const auto& norms = tables().norms;
    auto set = norms.find(request.normSet);
    if (set == norms.end())
        return 0;
    auto letter = set->second.find(request.laying);
    if (letter == set->second.end() || letter->second.empty())
        return 0;
    const auto& rows = letter->second;
    const double diameter = request.normSet == 1 ? request.diameter2 : request.diameter1;
    if (rows.size() == 1)
        return normRowHeatLoss(rows.begin()->second, request);
    auto upper = std::next(rows.begin());
    while (upper != rows.end() && upper->first < diameter)
        ++upper;
    if (upper == rows.end())
        --upper;
    auto lower = std::prev(upper);
    const double lowerLoss = normRowHeatLoss(lower->second, request);
    const double span = upper->first - lower->first;
    if (span == 0)
        return lowerLoss;
    const double j = (diameter - lower->first) / span;
    return j * normRowHeatLoss(upper->second, request) + (1 - j) * lowerLoss;
}

void resetHeatSupplyTables() {
    tables() = HeatSupplyTables();
}

} // namespace pelta::dialogs
