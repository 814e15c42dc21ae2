/*
 * Reads climate, system, heat source, temperature graph and heat loss tables into one shared
 * in-memory set and answers lookups from it. The load functions fill the set and must run before
 * the lookups, which never open a database themselves. Supply, return and mixed temperatures come
 * from the summer values or from a graph, depending on the outdoor temperature. Insulation norms
 * and local loss coefficients come from a separate library file and are loaded on their own. When
 * data is absent, the lookups return 0 or fall back to fixed temperatures.
 */
#include "dialogs/reference/heatsupplytables.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "data/columnbinder.h"
#include "data/heatlossnorms.h"
#include "data/referencelookups.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

namespace {

// Summer and fixed temperatures when nothing else gives them.
constexpr double kDefaultTemperature = 70.0;
// The heating limit of a system record without a design temperature.
constexpr double kDefaultHeatingLimit = 8.0;

const std::string kReturnPipe = "О";
const std::string kSupplyPipe = "П";

// Graphs are found in two steps: normGraphs leads from a heat source to a kod_tg, and
// expandedGraphs from that to rows ordered by tn. Norms are nested by date, laying letter and
// diameter.
struct HeatSupplyTables {
    SystemRecord system;
    MonthlyClimateRecord climate;
    std::map<std::string, HeatSourceRow> heatSources;
    std::map<std::string, NormGraphRecord> normGraphs;
    std::map<std::int32_t, std::map<double, ExpandedGraphRecord>> expandedGraphs;
    std::array<std::optional<LocalLossCoefRecord>, 3> localLoss; // "Б", "К", "Н"
    std::map<std::int32_t, std::map<std::string, std::map<double, data::HeatLossNormRow>>> norms;
};

HeatSupplyTables& tables() {
    // Created at the first call and shared by all functions here, so each load changes what later
    // lookups see.
    static HeatSupplyTables t;
    return t;
}

// The first character of a text, as text.
std::string firstLetter(std::string_view text) {
    // An empty text stays empty, whereas letterCode turns it into a blank; the map keys use this
    // form and the norm rows the other.
    if (text.empty())
        return {};
    std::string out;
    text::appendUtf8(out, text::firstCharacter(text));
    return out;
}

// A letter as the norm rows key it: the first character; a blank for none.
char32_t letterCode(std::string_view text) {
    return text.empty() ? U' ' : text::firstCharacter(text);
}

data::HeatLossNormRow normRow(const HeatLossNormRecord& record) {
    data::HeatLossNormRow row;
    row.d = record.d;
    row.dy = record.dy;
    row.date = record.date;
    row.laying = letterCode(record.proklad);
    row.tg = record.tg;
    row.tn = record.tn;
    row.t2 = record.t2;
    // Supply and return values alternate in the record: column k takes elements 2k and 2k + 1, so
    // the last one, k = 3, takes 6 and 7.
    for (std::size_t k = 0; k < 4; ++k) {
        row.t1[k] = record.t1[k];
        row.qp[k] = record.q[2 * k];
        row.qo[k] = record.q[2 * k + 1];
        row.qpLong[k] = record.q5000[2 * k];
        row.qoLong[k] = record.q5000[2 * k + 1];
    }
    return row;
}

data::HeatLossNormQuery normQuery(const NormHeatLossRequest& request) {
    data::HeatLossNormQuery query;
    query.band = request.normSet;
    query.laying = letterCode(request.laying);
    query.nominalDiameter = request.diameter1;
    query.outerDiameter = request.diameter2;
    // Only a whole "П" or "О" names a pipe; any other text reads as neither.
    query.pipe = request.pipe == kSupplyPipe ? U'П' : request.pipe == kReturnPipe ? U'О' : U' ';
    query.t1 = request.supply;
    query.t2 = request.ret;
    query.outdoorTemperature = request.air;
    query.groundTemperature = request.ground;
    query.longOperation = request.over5000Hours;
    return query;
}

// The windows show a clamped norm without a message.
const data::ClampReport& ignoreClamp() {
    // Kept static because the function returns a reference, which must stay valid after the call.
    static const data::ClampReport report = [](std::string_view, std::string_view) {};
    return report;
}

void loadSystemAndClimate(HeatSupplyTables& t, dao::Database& db, data::ColumnBinder& binder) {
    forEachRow(
        db, kSystemTable, [&](const dao::Recordset& rs) { bindSystemRecord(binder, rs, t.system); }, 1);
    forEachRow(
        db, kMonthlyClimateTable,
        [&](const dao::Recordset& rs) { bindMonthlyClimateRecord(binder, rs, t.climate); }, 1);
}

// The row of `table` whose `keyField` is `key`, through `bind`; false when there is none.
template <typename Bind>
bool bindKeyedRow(dao::Database& db, std::string_view table, std::string_view keyField, std::int32_t key,
                  Bind bind) {
    // A DAO error counts as "no row", even one thrown while binding, so the caller goes on with
    // its other tables.
    try {
        dao::SqlText select("SELECT * FROM ");
        select.table(table).sql(" WHERE ").field(keyField).sql(" = ").value(dao::Variant(key));
        dao::Recordset rs(db);
        rs.open(select, dao::RecordsetType::Snapshot);
        if (rs.isEOF())
            return false;
        bind(rs);
        return true;
    } catch (const dao::DaoException&) {
        return false;
    }
}

void loadHeatSources(HeatSupplyTables& t, dao::Database& db, data::ColumnBinder& binder) {
    forEachRow(db, kHeatSourceTable, [&](const dao::Recordset& rs) {
        HeatSourceRow row;
        bindHeatSourceRow(binder, rs, row);
        // The key is read before the move takes effect, because std::move alone changes nothing
        // and the contents only leave the row in the assignment. If a key repeats, the last row
        // read wins.
        t.heatSources[row.kod_ist] = std::move(row);
    });
}

void loadGraphs(HeatSupplyTables& t, dao::Database& db, data::ColumnBinder& binder) {
    forEachRow(db, kNormGraphTable, [&](const dao::Recordset& rs) {
        NormGraphRecord row;
        bindNormGraphRecord(binder, rs, row);
        t.normGraphs[row.kod_ist] = std::move(row);
    });
    forEachRow(db, kExpandedGraphTable, [&](const dao::Recordset& rs) {
        ExpandedGraphRecord row;
        bindExpandedGraphRecord(binder, rs, row);
        // Keying by tn keeps the rows in ascending order of temperature, whatever their order in
        // the table.
        t.expandedGraphs[row.kod_tg][row.tn] = row;
    });
}

void clearGraphs(HeatSupplyTables& t) {
    t.heatSources.clear();
    t.normGraphs.clear();
    t.expandedGraphs.clear();
}

} // namespace

void loadSystemTemperatures() {
    // The maps are emptied before the database is opened, so a failed opening leaves no graphs of
    // an earlier load behind.
    HeatSupplyTables& t = tables();
    clearGraphs(t);
    dao::Database db;
    if (!openForReading(db, getDatabasePath()))
        return;
    data::ColumnBinder binder(data::BindMode::Model, &db);
    loadHeatSources(t, db, binder);
    loadSystemAndClimate(t, db, binder);
    loadGraphs(t, db, binder);
}

bool loadSystemTemperatures(std::int32_t systemKey) {
    HeatSupplyTables& t = tables();
    clearGraphs(t);
    // Both records are reset first, so a key without a row leaves defaults and not the values of
    // the system loaded before.
    t.system = SystemRecord();
    t.climate = MonthlyClimateRecord();
    dao::Database db;
    if (!openForReading(db, getDatabasePath()))
        return false;
    data::ColumnBinder binder(data::BindMode::Model, &db);
    loadHeatSources(t, db, binder);
    bindKeyedRow(db, kSystemTable, "nomer_sys", systemKey,
                 [&](const dao::Recordset& rs) { bindSystemRecord(binder, rs, t.system); });
    // Only the climate row decides the result; a missing system row does not change it. Sources
    // and graphs are loaded for all systems, whatever the key.
    const bool climate =
        bindKeyedRow(db, kMonthlyClimateTable, "nomer", systemKey,
                     [&](const dao::Recordset& rs) { bindMonthlyClimateRecord(binder, rs, t.climate); });
    loadGraphs(t, db, binder);
    return climate;
}

void loadKtiSystemData() {
    loadSystemTemperatures();
}

const double* getSystemTemperatureTable() {
    return tables().climate.months;
}

// Refers to the shared record itself, so a later load or reset changes what the caller sees
// through it.
const SystemRecord& systemRecord() {
    return tables().system;
}

int evaluateSystemTemperatures(std::string_view kodIst, double t, double& supply, double& ret, double& mixed,
                               bool fixed) {
    // Returns 1 when the three temperatures are set and 0 when they are left as the caller had
    // them. The fixed case comes first, so it succeeds even when t is not a finite number.
    if (fixed) {
        supply = ret = mixed = kDefaultTemperature;
        return 1;
    }
    if (!std::isfinite(t))
        return 0;
    const HeatSupplyTables& tab = tables();
    // t_or = 0 marks a record without a design temperature, and the limit is then 8. The
    // comparison below is strict: t = 8 still uses the graph, t = 8.5 the summer values.
    const double limit = tab.system.t_or != 0 ? tab.system.t_vnew : kDefaultHeatingLimit;
    if (t > limit) {
        auto source = tab.heatSources.find(std::string(kodIst));
        // Above the limit an unknown heat source still gets 70 for all three temperatures; at or
        // below it, a source without a graph makes the function return 0.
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
    const auto bracket = data::graphBracket(graph->second, t, data::GraphLowerRow::FirstFromFloor);
    if (!bracket)
        return 0;
    supply = bracket->at(&ExpandedGraphRecord::t1);
    ret = bracket->at(&ExpandedGraphRecord::t2);
    mixed = bracket->at(&ExpandedGraphRecord::t3);
    return 1;
}

void loadInsulationTables() {
    HeatSupplyTables& t = tables();
    // Cleared before opening, so without the library file the lookups return 0 instead of values
    // from an earlier load.
    t.localLoss = {};
    t.norms.clear();
    dao::Database db;
    if (!openForReading(db, libraryFilePath(getBaseFolder(), "Справочная.mdb")))
        return;
    data::ColumnBinder binder(data::BindMode::Model, &db);
    std::size_t position = 0;
    forEachRow(
        db, kLocalLossCoefTable,
        [&](const dao::Recordset& rs) {
            LocalLossCoefRecord row;
            bindLocalLossCoefRecord(binder, rs, row);
            // Records are stored in the order they are read, and lookupByLetter picks them by the
            // letter's position, so the table's row order matters. position must stay below 3, the
            // size of the array.
            t.localLoss[position++] = std::move(row);
        },
        3);
    forEachRow(db, kHeatLossNormTable, [&](const dao::Recordset& rs) {
        HeatLossNormRecord row;
        bindHeatLossNormRecord(binder, rs, row);
        // The larger of the two diameters is the key; rows with the same date, letter and key
        // replace each other, and the last one stays.
        const double key = std::max(row.d, row.dy);
        t.norms[row.date][firstLetter(row.proklad)][key] = normRow(row);
    });
}

double lookupByLetter(std::string_view letter, double diameter) {
    // Accepts exactly one character, however many bytes it takes in UTF-8: "К" passes with two
    // bytes, while "Ка" gives 0.
    if (letter.empty() || firstLetter(letter).size() != letter.size())
        return 0;
    const std::optional<std::size_t> position = data::localLossPosition(text::firstCharacter(letter));
    if (!position)
        return 0;
    const std::optional<LocalLossCoefRecord>& row = tables().localLoss[*position];
    if (!row)
        return 0;
    return data::localLossCoefficient(row->diametr, row->beta_mag, row->beta_rasp, diameter);
}

double normRowHeatLoss(const HeatLossNormRecord& row, const NormHeatLossRequest& request) {
    // Works on the row passed in and does not touch the shared tables, so nothing has to be loaded
    // first.
    return data::heatLossNormAt(normRow(row), normQuery(request), ignoreClamp());
}

double lookupNormHeatLoss(const NormHeatLossRequest& request) {
    const auto& norms = tables().norms;
    auto set = norms.find(request.normSet);
    if (set == norms.end())
        return 0;
    // The laying text is compared whole with one-letter keys, so a longer word finds nothing and
    // gives 0. An empty text finds the rows stored without a letter.
    auto letter = set->second.find(request.laying);
    if (letter == set->second.end() || letter->second.empty())
        return 0;
    return data::interpolateHeatLossRows(letter->second, normQuery(request), ignoreClamp());
}

void resetHeatSupplyTables() {
    // Assigns into the same static object, so references from systemRecord stay valid and show a
    // default record afterwards.
    tables() = HeatSupplyTables();
}

} // namespace pelta::dialogs
