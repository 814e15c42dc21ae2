// The reference tables of "Справочная.mdb", the structure graphs of
// "Вспомогат.mdb", the temperature graphs of the scheme database, and the
// lookups over them.

#include "data/referencelookups.h"
#include "engine/driver/fieldaccess.h"
#include "engine/input/nodekey.h"
#include "engine/lookups/interpolation.h"
#include "engine/lookups/modellookups.h"
#include "engine/lookups/referencefields.h"
#include "engine/lookups/tablereader.h"
#include "engine/run/runcontext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/fs/folders.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <sstream>

namespace pelta::engine::lookups {

namespace {

// Reads a reference table with every column of `fields`; a table that cannot
// be opened or lacks one of them is reported and fatal, and nothing is read.
template <class OnRow>
void readReferenceTable(RunContext& run, dao::Database& db, const FieldList& fields, OnRow onRow) {
    EngineRecordset rs(db, run.console());
    // Opening comes before the column lookup because fields.columns needs the open table to
    // resolve the names into column indexes.
    if (!reopenRecordset(&rs, fields.tableName(), true)) {
        run.protocol().write("Нет таблицы " + fields.tableName() + "\n");
        run.setFatalError();
        return;
    }
    const std::vector<int>& columns = fields.columns(rs);
    // All columns are checked before the first row is read, so a table lacking one never reaches
    // onRow. The index i is shared with fieldNames(), which is how the missing column gets its
    // name in the message.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == -1) {
            run.protocol().write("Нет поля " + fields.fieldNames()[i] + " в таблице " + fields.tableName() +
                                 "\n");
            run.setFatalError();
            return;
        }
    }
    // An exception part way through leaves the rows already given to onRow in the caller's map, so
    // after it the fatal flag, not an empty map, tells that the table is incomplete.
    try {
        for (; !rs.isEOF(); rs.moveNext())
            onRow(rs, columns);
    } catch (const dao::DaoException& e) {
        run.protocol().write("Ошибка чтения таблицы " + fields.tableName() + ": " + e.description() + "\n");
        run.setFatalError();
    }
}

// `position` counts within the table's field list, not within the database table; `columns`
// translates it. The value starts at 0, so a read that stores nothing yields 0. longAt and textAt
// work the same way, with 0 and the empty string.
double doubleAt(EngineRecordset& rs, const std::vector<int>& columns, int position) {
    double value = 0.0;
    getFieldDouble(rs, columns[static_cast<std::size_t>(position)], value);
    return value;
}

int longAt(EngineRecordset& rs, const std::vector<int>& columns, int position) {
    std::int32_t value = 0;
    getFieldLong(rs, columns[static_cast<std::size_t>(position)], value);
    return value;
}

std::string textAt(EngineRecordset& rs, const std::vector<int>& columns, int position) {
    std::string value;
    getFieldText(rs, columns[static_cast<std::size_t>(position)], value);
    return value;
}

} // namespace

void ModelLookups::loadReferenceData(const std::filesystem::path& folder) {
    auto open = [&](dao::Database& db, const char* name) {
        // The search ignores case because the file on disk may be spelled differently from the
        // constant. Without a match the plain joined path is still tried, and its failure ends in
        // the same handler.
        const auto path = fs::findNoCase(folder, name);
        try {
            dao::OpenOptions options;
            options.readOnly = true;
            db.open(path ? path->string() : (folder / name).string(), options);
        } catch (const dao::DaoException&) {
            // Every table of it is then reported as missing.
        }
    };
    // Both databases are local to this call, so everything the lookups keep has to be copied out
    // of them while the overload below runs.
    dao::Database reference;
    dao::Database auxiliary;
    open(reference, kReferenceDatabaseName);
    open(auxiliary, kAuxiliaryDatabaseName);
    loadReferenceData(reference, auxiliary);
}

void ModelLookups::loadReferenceData(dao::Database& reference, dao::Database& auxiliary) {
    // Raised before any map is emptied: pointers handed out under an earlier count may dangle from
    // here on.
    ++loadGeneration_;
    // The map sorts the points by temperature and lets a later row replace an earlier one of equal
    // temperature, which gives waterCurve_ the ascending, distinct order its type asks for
    // whatever the order of the table.
    std::map<double, double> water;
    readReferenceTable(run_, reference, waterFields(), [&](EngineRecordset& rs, const std::vector<int>& c) {
        water.insert_or_assign(doubleAt(rs, c, 0), doubleAt(rs, c, 1));
    });
    waterCurve_.clear();
    for (const auto& [t, value] : water)
        waterCurve_.push_back({t, value});

    // Cleared before reading, so a failed read leaves no materials of an earlier load. Of two rows
    // with one code the later one stays.
    insulation_.clear();
    readReferenceTable(run_, reference, insulationFields(),
                       [&](EngineRecordset& rs, const std::vector<int>& c) {
                           insulation_.insert_or_assign(
                               longAt(rs, c, 0), InsulationMaterial{doubleAt(rs, c, 1), doubleAt(rs, c, 2)});
                       });

    // Rows by position: "Б", "К", "Н".
    localLoss_ = {};
    // Counts the rows read, including those past the third, which are not stored. The laying comes
    // from this position alone, so the row order of the table carries meaning.
    std::size_t position = 0;
    bool localLossRead = false;
    readReferenceTable(run_, reference, localLossFields(),
                       [&](EngineRecordset& rs, const std::vector<int>& c) {
                           localLossRead = true;
                           if (position < localLoss_.size())
                               localLoss_[position] =
                                   LocalLossRow{doubleAt(rs, c, 0), doubleAt(rs, c, 1), doubleAt(rs, c, 2)};
                           ++position;
                       });
    static constexpr const char* kLayingOfRow[] = {"Б", "К", "Н"};
    // Starts at the first position without a row: after two rows `position` is 2, and one line
    // names row 3, laying "Н". When no row was read at all the loop is skipped, since a table that
    // failed to open has already been reported.
    for (std::size_t row = position; localLossRead && row < localLoss_.size(); ++row) {
        run_.protocol().write(std::string("Таблица \"") + kLocalLossTable + "\": нет строки " +
                              std::to_string(row + 1) + " (прокладка " + kLayingOfRow[row] + ")\n");
        // A missing row is not fatal: the run goes on, and lookupByCodeAndThreshold gives 0 for
        // that laying.
        run_.setThermalError();
    }

    dhwBalance_ = {};
    bool balanceRead = false;
    readReferenceTable(
        run_, reference, dhwBalanceFields(), [&](EngineRecordset& rs, const std::vector<int>& c) {
            // Only the first row counts. The callback cannot stop the reading loop, so it ignores
            // the rows that follow.
            if (balanceRead)
                return;
            balanceRead = true;
            dhwBalance_ = DhwBalanceCoefs{doubleAt(rs, c, 0), doubleAt(rs, c, 1), doubleAt(rs, c, 2),
                                          doubleAt(rs, c, 3), doubleAt(rs, c, 4)};
        });

    heatLossNorms_.clear();
    readReferenceTable(
        run_, reference, heatLossNormFields(), [&](EngineRecordset& rs, const std::vector<int>& c) {
            HeatLossNormRow row;
            row.d = doubleAt(rs, c, kNormD);
            row.dy = doubleAt(rs, c, kNormDy);
            row.date = longAt(rs, c, kNormDate);
            // Only the first character of the text is kept, and it becomes the second key of
            // heatLossNorms_; heatLossNormRows must be asked with the same character.
            row.laying = text::firstCharacter(textAt(rs, c, kNormProklad));
            row.tg = doubleAt(rs, c, kNormTg);
            row.tn = longAt(rs, c, kNormTn);
            row.t2 = doubleAt(rs, c, kNormT2);
            // The four t1 columns are adjacent, while the norms alternate between qp and qo: for k
            // = 2 they come from kNormQ + 4 and kNormQ + 5. The long set has the same layout from
            // kNormQLong, so the order of the field list must match this arithmetic.
            for (int k = 0; k < 4; ++k) {
                row.t1[k] = doubleAt(rs, c, kNormT1 + k);
                row.qp[k] = doubleAt(rs, c, kNormQ + 2 * k);
                row.qo[k] = doubleAt(rs, c, kNormQ + 2 * k + 1);
                row.qpLong[k] = doubleAt(rs, c, kNormQLong + 2 * k);
                row.qoLong[k] = doubleAt(rs, c, kNormQLong + 2 * k + 1);
            }
            // The key is the larger of the two diameters: d = 57 with dy = 50 is filed under 57. A
            // later row with the same date, laying and key replaces the earlier one.
            heatLossNorms_[row.date][row.laying].insert_or_assign(std::max(row.d, row.dy), row);
        });

    coolingCurves_.clear();
    readReferenceTable(run_, reference, coolingFields(), [&](EngineRecordset& rs, const std::vector<int>& c) {
        // The code is read as an integer but stored as a double, so that interpolateCurve can
        // search the same map with a fractional accumulation.
        coolingCurves_.insert_or_assign(static_cast<double>(longAt(rs, c, 0)),
                                        std::array<double, 4>{doubleAt(rs, c, 1), doubleAt(rs, c, 2),
                                                              doubleAt(rs, c, 3), doubleAt(rs, c, 4)});
    });

    readReferenceTable(
        run_, auxiliary, structureFields(), [&](EngineRecordset& rs, const std::vector<int>& c) {
            const std::string scheme = textAt(rs, c, 0);
            const int elementCode = longAt(rs, c, 1);
            // Each end of the element takes two columns, 2 and 3 for the first and 4 and 5 for the
            // second; formatNodeName joins each pair into a node key with an empty first part.
            const std::string uzel1 = textAt(rs, c, 2);
            const std::string uzel2 = textAt(rs, c, 4);
            // A scheme branch keeps its element's code in 16 bits.
            if (elementCode < std::numeric_limits<std::int16_t>::min() ||
                elementCode > std::numeric_limits<std::int16_t>::max()) {
                // The check stands before the graph is fetched, so a refused row adds no node. A
                // code of 40000, for instance, exceeds 32767 and would not survive 16 bits.
                run_.protocol().write(std::string("Таблица \"") + kStructureTable + "\", схема " + scheme +
                                      ": код оборудования " + std::to_string(elementCode) +
                                      " вне допустимых пределов, строка не учитывается\n");
                return;
            }
            CHeatNetwork& graph = run_.registry.structureGraph(scheme);
            // An empty node name means that the element has no such end. FindOrAddNode lets rows
            // naming the same node meet in it, which is what joins separate rows into one graph.
            NetNode* a =
                uzel1.empty() ? nullptr : &graph.FindOrAddNode(formatNodeName("", uzel1, textAt(rs, c, 3)));
            NetNode* b =
                uzel2.empty() ? nullptr : &graph.FindOrAddNode(formatNodeName("", uzel2, textAt(rs, c, 5)));
            // An element with only its first end is a property of that node, so its code goes on
            // the node and no branch is made.
            if (b == nullptr && a != nullptr)
                graph.setElementCode(*a, elementCode);
            // A branch needs two different ends. Rows with code 18 still add their nodes but get
            // no branch between them.
            if (a != nullptr && b != nullptr && a != b && elementCode != 18) {
                if (NetBranch* branch = graph.AddBranch(a->Key(), b->Key(), true))
                    branch->setElementCode(elementCode);
            }
        });
}

void ModelLookups::loadTemperatureGraphs(dao::Database& db) {
    ++loadGeneration_;
    // The heat system must be loaded first. Without it the method leaves the earlier graphs, rows
    // and refusals as they were, although the load count has already risen.
    if (getHeatSystem() == nullptr)
        return;
    std::ostream& protocol = run_.console();
    tempGraphs_.clear();
    refusedGraphSources_.clear();
    const std::string graphTable = "Таблица " + TempGraphTable::fields().tableName() + ", запись kod_ist ";
    // Graph rows know only their kod_tg, not the sources using it, so refused graphs are gathered
    // here and turned into sources once both tables are read.
    std::set<int> refusedGraphs;
    forEachRow(db, protocol, TempGraphTable::fields(), [&](EngineRecordset& rs) {
        TempGraphRecord record;
        readTempGraphRecord(rs, record);
        const std::string row = graphTable + record.kod_ist;
        if (tempGraphs_.contains(record.kod_ist))
            protocol << row << ": второй график источника, берется последний\n";
        // Equal temperatures are refused too, as they leave no drop between supply and return. The
        // record is stored all the same, so findTempGraph still finds it; callers learn of the
        // refusal from refusedGraphSources.
        if (record.t1_r <= record.t2_r) {
            protocol << row << ": расчетная температура в подающем трубопроводе " << record.t1_r
                     << " не выше, чем в обратном " << record.t2_r << ", источник не рассчитывается\n";
            // The code is copied here while the record is still whole; the next statement moves
            // the record into the map.
            refusedGraphSources_.push_back(record.kod_ist);
        }
        tempGraphs_.insert_or_assign(record.kod_ist, std::move(record));
        return true;
    });
    graphRows_.clear();
    const std::string rowTable = "Таблица " + GraphRowTable::fields().tableName() + ", запись kod_tg ";
    forEachRow(db, protocol, GraphRowTable::fields(), [&](EngineRecordset& rs) {
        GraphRowRecord record;
        readGraphRowRecord(rs, record);
        std::ostringstream row;
        row << rowTable << record.kod_tg << " tn " << record.tn;
        // A NaN key compares false with every other key and would break the ordering of the map,
        // so such a row is dropped before it can be stored or can refuse its graph. Infinities are
        // dropped as well.
        if (!std::isfinite(record.tn)) {
            protocol << row.str() << ": температура наружного воздуха не число, запись не читается\n";
            return true;
        }
        if (record.t1 <= record.t2) {
            protocol << row.str() << ": температура в подающем трубопроводе " << record.t1
                     << " не выше, чем в обратном " << record.t2 << ", источники графика не рассчитываются\n";
            // One bad row refuses the whole graph, whatever its outdoor temperature. The branch
            // below, a supply colder than the outdoor air, only prints a line.
            refusedGraphs.insert(record.kod_tg);
        } else if (record.t1 < record.tn) {
            protocol << row.str() << ": температура в подающем трубопроводе " << record.t1
                     << " ниже температуры наружного воздуха\n";
        }
        // insert_or_assign returns false in `second` when it replaced a row. Since the inner map
        // is created only together with a row, findGraphRows never returns an empty one.
        if (!graphRows_[record.kod_tg].insert_or_assign(record.tn, record).second)
            protocol << row.str() << ": вторая запись для той же температуры, берется последняя\n";
        return true;
    });
    // One graph may serve several sources, so each source is compared with the refused set. The
    // search keeps out a source already refused for its own design temperatures.
    for (const auto& [kodIst, graph] : tempGraphs_)
        if (refusedGraphs.contains(graph.kod_tg) &&
            std::find(refusedGraphSources_.begin(), refusedGraphSources_.end(), kodIst) ==
                refusedGraphSources_.end())
            refusedGraphSources_.push_back(kodIst);
}

// --- lookups ---

double ModelLookups::waterPropertyAt(double temperature) const {
    return interpolateWaterCurve(waterCurve_, temperature, clampReport());
}

std::optional<InsulationMaterial> ModelLookups::findInsulationMaterial(int kodIzol) const {
    auto it = insulation_.find(kodIzol);
    if (it == insulation_.end())
        return std::nullopt;
    // Returned by value, so unlike the pointers of the other lookups it remains usable after the
    // next load.
    return it->second;
}

double ModelLookups::lookupByCodeAndThreshold(char32_t laying, double diameter) const {
    // The position has to follow the same row order as the load, because localLoss_ holds no
    // laying code to check against.
    const std::optional<std::size_t> position = data::localLossPosition(laying);
    if (!position)
        return 0.0;
    const std::optional<LocalLossRow>& row = localLoss_[*position];
    if (!row)
        return 0.0;
    return data::localLossCoefficient(row->diametr, row->beta_mag, row->beta_rasp, diameter);
}

const std::map<double, HeatLossNormRow>* ModelLookups::heatLossNormRows(int band, char32_t laying) const {
    auto bandRows = heatLossNorms_.find(band);
    if (bandRows == heatLossNorms_.end())
        return nullptr;
    auto layingRows = bandRows->second.find(laying);
    // The pointer leads into heatLossNorms_ itself and holds until the reference data is loaded
    // again.
    return layingRows == bandRows->second.end() ? nullptr : &layingRows->second;
}

double ModelLookups::interpolateReferenceTable(const HeatLossNormQuery& query) const {
    const std::map<double, HeatLossNormRow>* rows = heatLossNormRows(query.band, query.laying);
    // A missing band or laying gives 0 without a protocol line; the clamp report is passed on only
    // where there are rows to interpolate.
    return rows != nullptr ? interpolateHeatLossRows(*rows, query, clampReport()) : 0.0;
}

double ModelLookups::interpolateCurve(double accumulation, double x) const {
    // Takes no clamp report, unlike the water and heat-loss lookups.
    return interpolateCoolingTable(coolingCurves_, accumulation, x);
}

CHeatNetwork* ModelLookups::findNetworkByName(std::string_view schemeNumber) const {
    return run_.registry.findNetworkByName(schemeNumber);
}

const TempGraphRecord* ModelLookups::findTempGraph(std::string_view kodIst) const {
    auto it = tempGraphs_.find(kodIst);
    return it == tempGraphs_.end() ? nullptr : &it->second;
}

const std::map<double, GraphRowRecord>* ModelLookups::findGraphRows(int kodTg) const {
    auto it = graphRows_.find(kodTg);
    return it == graphRows_.end() ? nullptr : &it->second;
}

std::optional<double> ModelLookups::summerSupplyTemperature(std::string_view kodIst,
                                                            double outdoorTemperature) const {
    const HeatSystemRecord* system = getHeatSystem();
    // A nonzero seasonCode means summer at any temperature. Otherwise a loaded system is needed
    // and the limit itself still belongs to winter: with t_vnew = 8, an outdoor 8 gives nullopt
    // and 8.5 gives the summer temperature.
    if (run_.options.seasonCode == 0 && (system == nullptr || outdoorTemperature <= system->t_vnew))
        return std::nullopt;
    const HeatSourceRecord* source = findHeatSource(kodIst);
    // An unknown source gets 70, so once summer rules hold there is a value for any kod_ist.
    return source != nullptr ? source->t1_leto : 70.0;
}

std::optional<GraphTemperatures4> ModelLookups::graphAt(std::string_view kodIst,
                                                        double outdoorTemperature) const {
    // Two steps: the source leads to its graph record, whose kod_tg leads to the rows. A break at
    // either step gives nullopt, which the public methods turn into their own answer.
    const TempGraphRecord* graph = findTempGraph(kodIst);
    if (graph == nullptr)
        return std::nullopt;
    const std::map<double, GraphRowRecord>* rows = findGraphRows(graph->kod_tg);
    if (rows == nullptr)
        return std::nullopt;
    const auto bracket = data::graphBracket(*rows, outdoorTemperature);
    if (!bracket)
        return std::nullopt;
    // All four values are taken from the same bracket, so they belong to the same pair of rows and
    // the same outdoor temperature.
    return GraphTemperatures4{bracket->at(&GraphRowRecord::t1), bracket->at(&GraphRowRecord::t2),
                              bracket->at(&GraphRowRecord::t3), bracket->at(&GraphRowRecord::tv)};
}

double ModelLookups::supplyTemperatureAt(std::string_view kodIst, double outdoorTemperature) const {
    // Summer is tested first, so a source without a graph still gets its summer temperature; the
    // graph is not consulted at all in that case.
    if (const std::optional<double> summer = summerSupplyTemperature(kodIst, outdoorTemperature))
        return *summer;
    const std::optional<GraphTemperatures4> values = graphAt(kodIst, outdoorTemperature);
    if (!values)
        return 0.0;
    // With useWind the tv column stands in for t1 as the supply temperature.
    return run_.options.useWind ? values->tv : values->t1;
}

std::optional<GraphTemperatures> ModelLookups::graphTemperaturesAt(std::string_view kodIst,
                                                                   double outdoorTemperature) const {
    // Summer gives one temperature for all three values, so the difference between supply and
    // return is 0 and must not be used as a divisor.
    if (const std::optional<double> summer = summerSupplyTemperature(kodIst, outdoorTemperature))
        return GraphTemperatures{*summer, *summer, *summer};
    const std::optional<GraphTemperatures4> values = graphAt(kodIst, outdoorTemperature);
    if (!values)
        return std::nullopt;
    // Only the supply depends on useWind; t2 and t3 come from the graph either way.
    return GraphTemperatures{run_.options.useWind ? values->tv : values->t1, values->t2, values->t3};
}

std::optional<GraphTemperatures4> ModelLookups::graphTemperaturesAt4(std::string_view kodIst,
                                                                     double outdoorTemperature) const {
    if (const std::optional<double> summer = summerSupplyTemperature(kodIst, outdoorTemperature))
        return GraphTemperatures4{*summer, *summer, *summer, *summer};
    // No choice by useWind is made here: t1 and tv are both returned, and the caller picks between
    // them.
    return graphAt(kodIst, outdoorTemperature);
}

} // namespace pelta::engine::lookups
