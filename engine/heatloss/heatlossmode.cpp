/*
 * Calculates the normative heat losses of the scheme's pipe sections and stores them in the result
 * tables. runHeatLossScripts leads the work inside one transaction: it recreates the tables,
 * checks the inputs, forms the season's average temperatures, materialises the temperature
 * scripts, writes the loss tables and ends with the pot scripts. The averages feed the grouped
 * losses and each section's season value, while the monthly values use the monthly temperatures
 * and the source schedules directly. Each norm value is looked up through normLookup. Unsuitable
 * input sets the thermal-error flag and ends the mode early, and a database exception does the
 * same without a commit.
 */
#include "engine/heatloss/heatlossmode.h"

#include "engine/driver/enginerecordset.h"
#include "engine/driver/resulttables.h"
#include "engine/heatloss/heatlossinputs.h"
#include "engine/heatloss/scriptrunner.h"
#include "engine/lookups/modellookups.h"
#include "engine/run/runcontext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/utf8.h"

#include <cmath>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace pelta::engine::heatloss {

namespace {

// Laying codes in the order of UT_KTP_OUT rows, and the (laying, pipe) pairs of TEPLO_OUT.
constexpr std::array<char32_t, 3> kLocalLossLayings = {U'К', U'Б', U'Н'};
// The position matters: entry i gives q[i] in fillGroupLosses, which is then stored by fixed index
// from q_N_P to q_B_O. Reordering the pairs here alone would put values into the wrong columns.
constexpr std::array<std::pair<char32_t, char32_t>, 6> kTeploOutColumns = {
    {{U'Н', U'П'}, {U'Н', U'О'}, {U'К', U'П'}, {U'К', U'О'}, {U'Б', U'П'}, {U'Б', U'О'}}};

// Gathers the arguments into one query for the reference table. The year category goes in as the
// band, and secondDiameter as the outer diameter, whose content depends on the caller.
double normLookup(const lookups::ModelLookups& lookups, int category, char32_t laying, double nominalDiameter,
                  double secondDiameter, char32_t pipe, double t1, double t2, double tn, double tgr,
                  bool longOperation) {
    HeatLossNormQuery query;
    query.band = category;
    query.laying = laying;
    query.nominalDiameter = nominalDiameter;
    query.outerDiameter = secondDiameter;
    query.pipe = pipe;
    query.t1 = t1;
    query.t2 = t2;
    query.outdoorTemperature = tn;
    query.groundTemperature = tgr;
    query.longOperation = longOperation;
    return lookups.interpolateReferenceTable(query);
}

// The sections whose norms can be formed; the others get one protocol line each.
std::vector<const PipeSectionRow*> sectionsWithNormData(RunContext& run, const HeatLossInputs& inputs) {
    // The result points into inputs.sections, so that vector must stay alive and unchanged while
    // the list is in use. Later code dereferences `year` without a test and relies on this filter.
    std::vector<const PipeSectionRow*> usable;
    for (const PipeSectionRow& s : inputs.sections) {
        if (!s.year) {
            // The comparisons are negated so that NaN is refused together with zero and negative
            // diameters, because NaN > 0.0 is false.
            run.console() << s.displayName()
                          << " не задан год прокладки (dateend), нормативные потери участка не считаются\n";
        } else if (!(s.diametr > 0.0) || !(s.diametr_usl > 0.0) || !std::isfinite(s.outerDiameter())) {
            run.console() << s.displayName()
                          << " не задан диаметр участка, нормативные потери участка не считаются\n";
        } else {
            usable.push_back(&s);
        }
    }
    return usable;
}

// False for NaN as well as for infinity, which lets callers test a finished result once instead of
// each step that led to it.
bool allFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// AppendOnly opens the dynaset for new rows without fetching those already there. Each row then
// needs addNew, the field values and update, in that order; DAO drops a new row that never gets
// its update.
void openForAppend(EngineRecordset& rs, const char* table) {
    dao::SqlText q("SELECT * FROM ");
    q.table(table);
    rs.open(q, dao::RecordsetType::Dynaset, dao::AppendOnly);
}

// Every section with an outer diameter counts, with or without a year.
void writeLocalLossCoefficients(RunContext& run, const lookups::ModelLookups& lookups,
                                const std::vector<PipeSectionRow>& sections, dao::Database& db) {
    // The set removes repeated diameters and sorts them, so the rows come out by rising diameter.
    // Two distinct diameters give 2 x 3 = 6 rows, one for each laying code.
    std::set<double> diameters;
    for (const PipeSectionRow& s : sections)
        if (s.outerDiameter() > 0.0 && std::isfinite(s.outerDiameter()))
            diameters.insert(s.outerDiameter());
    EngineRecordset rs(db, run.console());
    openForAppend(rs, UtKtpOutTable::name);
    for (double d : diameters)
        for (char32_t laying : kLocalLossLayings) {
            UtKtpOutRecord row;
            row.diam = d;
            row.name_typ = laying;
            row.beta = lookups.lookupByCodeAndThreshold(laying, d);
            rs.addNew();
            writeUtKtpOutRecord(rs, false, row);
            rs.update();
        }
}

// One TEPLO_OUT group: the section's scheme code, diameters, flag of working pipes and year category.
using PipeGroup = std::tuple<std::string, double, double, int, int>;

// A template because the two record types share these field names without a common base in use
// here. All six laying and pipe pairs are looked up for every group, whatever laying its sections
// have.
template <class Record>
void fillGroupLosses(const lookups::ModelLookups& lookups, const PipeGroup& group, const SeasonAverages& a,
                     Record& row) {
    const auto& [kod, nominal, outer, kolwork, category] = group;
    row.kod = kod;
    row.diametr = outer;
    row.diametr_usl = nominal;
    row.y = static_cast<std::int16_t>(category);
    row.kolwork = static_cast<std::int16_t>(kolwork);
    // The working-pipe flag of the group selects the norm for long operation; any value other than
    // zero counts as set.
    std::array<double, 6> q{};
    for (std::size_t i = 0; i < kTeploOutColumns.size(); ++i)
        q[i] = normLookup(lookups, category, kTeploOutColumns[i].first, nominal, outer,
                          kTeploOutColumns[i].second, a.t1, a.t2, a.tn, a.tgr, kolwork != 0);
    row.q_N_P = q[0];
    row.q_N_O = q[1];
    row.q_K_P = q[2];
    row.q_K_O = q[3];
    row.q_B_P = q[4];
    row.q_B_O = q[5];
}

void writeTeploOut(RunContext& run, const lookups::ModelLookups& lookups,
                   const std::vector<const PipeSectionRow*>& sections, const SeasonAverages& a,
                   dao::Database& db) {
    // Sections that agree in scheme code, both diameters, kolwork and year category share one
    // group. Laid in 1985 and 1988 they fall together in category 1, while an otherwise equal
    // section of 1995 opens a second group. The tuple order also sets the row order, with the
    // scheme code first.
    std::set<PipeGroup> groups;
    for (const PipeSectionRow* s : sections)
        groups.emplace(s->kod1, s->diametr_usl, s->outerDiameter(), s->kolwork, yearCategory(*s->year));
    EngineRecordset teplo(db, run.console());
    openForAppend(teplo, TeploOutTable::name);
    EngineRecordset teploT(db, run.console());
    openForAppend(teploT, TeploTOutTable::name);
    for (const PipeGroup& group : groups) {
        TeploOutRecord row;
        fillGroupLosses(lookups, group, a, row);
        teplo.addNew();
        writeTeploOutRecord(teplo, false, row);
        teplo.update();
    }
    // Runs over the same groups again, so both tables hold the same losses in the same order; here
    // the four averages behind them are stored as well.
    for (const PipeGroup& group : groups) {
        TeploTOutRecord row;
        fillGroupLosses(lookups, group, a, row);
        row.t1 = a.t1;
        row.t2 = a.t2;
        row.tn = a.tn;
        row.tgr = a.tgr;
        teploT.addNew();
        writeTeploTOutRecord(teploT, false, row);
        teploT.update();
    }
}

// Writes one row per section and pipe, with the loss at the season averages in q and the losses of
// the twelve months in q01 to q12. `sections` must be the filtered list, since the year is
// dereferenced.
void writeSectionHeatLosses(RunContext& run, const lookups::ModelLookups& lookups,
                            const HeatLossInputs& inputs, const std::vector<const PipeSectionRow*>& sections,
                            const SeasonAverages& a, dao::Database& db) {
    EngineRecordset rs(db, run.console());
    openForAppend(rs, UtTeploOutTable::name);
    // The monthly losses use the first temperature row only, whereas the season averages run over
    // all rows.
    const MonthlyTemperatures* months =
        inputs.monthlyTemperatures.empty() ? nullptr : &inputs.monthlyTemperatures.front();
    for (const PipeSectionRow* s : sections) {
        if (!s->kod_p.empty())
            continue; // inside a heat-substation scheme
        const char32_t laying = text::firstCharacter(s->name_typ);
        const char32_t pr1 = text::firstCharacter(s->pr1);
        // A section of laying Н with a blank pr1 is split into a row for П and a row for О. Any
        // other section gives one row with its own pr1; if that is neither letter, sectionNormLoss
        // adds both pipes into that row.
        std::vector<char32_t> pipes;
        if (laying == U'Н' && pr1 == U' ')
            pipes = {U'П', U'О'};
        else
            pipes = {pr1};
        // The schedule is that of the source feeding the section's scheme, which need not be the
        // source chosen for the run. Its code is trimmed because the schedule codes were trimmed
        // on reading.
        const lookups::CalcSchemeRecord* scheme = lookups.findCalcScheme(s->kod1);
        const SourceSchedule* schedule =
            scheme ? inputs.scheduleOf(text::trimRight(scheme->kod_ist)) : nullptr;
        const int category = yearCategory(*s->year);
        for (char32_t pipe : pipes) {
            UtTeploOutRecord row;
            row.kod1 = s->kod1;
            row.uzel1 = s->uzel1;
            row.pr1 = pipe;
            row.kod2 = s->kod2;
            row.uzel2 = s->uzel2;
            row.pr2 = pipe;
            row.truba = static_cast<std::int16_t>(s->truba);
            row.diametr = s->diametr;
            row.tol = s->tol;
            row.diametr_usl = s->diametr_usl;
            row.dlina = s->dlina;
            row.name_calctpr = s->name_calctpr;
            row.name_typ = s->name_typ;
            row.kti = s->kti;
            row.kolwork = static_cast<std::int16_t>(s->kolwork);
            row.kod_owner = static_cast<std::int16_t>(s->kod_owner);
            row.year = static_cast<std::int16_t>(*s->year);
            row.q = sectionNormLoss(lookups, category, *s, a.tn, a.tgr, a.t1, a.t2, pipe);
            // Pointers to the twelve separate fields let the month index choose the target, so m =
            // 0 fills q01.
            std::array<double*, 12> monthly = {&row.q01, &row.q02, &row.q03, &row.q04, &row.q05, &row.q06,
                                               &row.q07, &row.q08, &row.q09, &row.q10, &row.q11, &row.q12};
            // A section whose scheme is not found still gets its row with the season loss, but no
            // source code and no monthly losses.
            if (scheme) {
                row.kod_ist = scheme->kod_ist;
                if (schedule && months)
                    for (int m = 0; m < 12; ++m)
                        *monthly[m] =
                            sectionNormLoss(lookups, category, *s, months->air[m], months->ground[m],
                                            schedule->supply[m], schedule->ret[m], pipe);
                else
                    run.console() << s->displayName() << " нет графика работы источника " << scheme->kod_ist
                                  << ": месячные потери участка не считаются\n";
            }
            // One undefined value drops the whole row, yet only for this pipe; the section's other
            // pipe is still tried.
            if (!allFinite({row.q, row.q01, row.q02, row.q03, row.q04, row.q05, row.q06, row.q07, row.q08,
                            row.q09, row.q10, row.q11, row.q12})) {
                run.console() << s->displayName() << " потери участка не определены, строка не записана\n";
                continue;
            }
            rs.addNew();
            writeUtTeploOutRecord(rs, false, row);
            rs.update();
        }
    }
}

// ro of every row of a temperature table at the mean of its t1A and t2A.
void writeWaterDensity(RunContext& run, const lookups::ModelLookups& lookups, dao::Database& db,
                       const char* table) {
    // A table that does not exist is passed over without a message, while one that lacks the
    // needed fields is reported.
    if (!db.tableExists(table))
        return;
    dao::SqlText q("SELECT * FROM ");
    q.table(table);
    dao::Recordset rs(db);
    rs.open(q);
    const int t1 = rs.fieldIndex("t1A");
    const int t2 = rs.fieldIndex("t2A");
    const int ro = rs.fieldIndex("ro");
    if (t1 < 0 || t2 < 0 || ro < 0) {
        run.console() << "В таблице " << table << " нет полей t1A, t2A и ro: плотность воды не записана\n";
        return;
    }
    for (; !rs.isEOF(); rs.moveNext()) {
        // Without both temperatures there is no mean, so ro keeps what it held.
        if (rs.value(t1).isNullish() || rs.value(t2).isNullish())
            continue;
        // For t1A = 70 and t2A = 50 the water property is taken at 60.
        const double mean = (rs.value(t1).toDouble() + rs.value(t2).toDouble()) / 2.0;
        // DAO accepts new field values only between edit and update, and update has to come before
        // moveNext or the change is lost.
        rs.edit();
        rs.setValue(ro, dao::Variant(lookups.waterPropertyAt(mean)));
        rs.update();
    }
}

} // namespace

// Code 0 selects winter and any other code summer, the same split as in seasonAverageTemperatures;
// the two must stay in step.
std::string potFolder(int seasonCode) {
    return seasonCode == 0 ? "excel/pot/zima" : "excel/pot/leto";
}

// The first two limits are exclusive and the last is inclusive: 1989 gives 1, 1990 and 1997 give
// 2, 1998 and 2003 give 3, and 2004 gives 4.
int yearCategory(int year) {
    if (year < 1990)
        return 1;
    if (year < 1998)
        return 2;
    if (year <= 2003)
        return 3;
    return 4;
}

// Forms day-weighted means over the months of the chosen season. Two winter months with 31 and 16
// heating days at -10 and 5 degrees give (-310 + 80) / 47, about -4.9. An empty result means the
// reason has been printed and the thermal-error flag set.
std::optional<SeasonAverages> seasonAverageTemperatures(RunContext& run, const lookups::ModelLookups& lookups,
                                                        const HeatLossInputs& inputs,
                                                        std::string_view source) {
    const SourceSchedule* schedule = inputs.scheduleOf(source);
    const lookups::HeatSystemRecord* system = lookups.getHeatSystem();
    const lookups::HeatSourceRecord* heatSource = lookups.findHeatSource(source);
    const bool winter = run.options.seasonCode == 0;
    auto refuse = [&](const std::string& reason) -> std::optional<SeasonAverages> {
        run.console() << reason << "\n";
        run.setThermalError();
        return std::nullopt;
    };
    if (schedule == nullptr)
        return refuse("Нет графика работы источника " + std::string(source));
    double sumTn = 0.0, sumTgr = 0.0, sumT1 = 0.0, sumT2 = 0.0, sumWeights = 0.0;
    for (const MonthlyTemperatures& row : inputs.monthlyTemperatures)
        for (int m = 1; m <= 12; ++m) {
            const double days = std::trunc(schedule->days[m - 1]);
            const double heating = heatingDays(inputs.season, m, days);
            // Winter counts the heating days and summer the rest of the month: an October of 31
            // days with the season starting on the 15th weighs 16 in winter and 15 in summer.
            const double weight = winter ? heating : days - heating;
            // Skipping such a month comes before the temperature lookup, so a gap in the graph
            // outside the season does not refuse the calculation.
            if (weight == 0.0)
                continue;
            const double tn = row.air[m - 1];
            double t1 = 0.0, t2 = 0.0;
            // Above t_vnew the source's summer temperatures apply, at or below it the graph.
            // Without a heat system record there is no limit, and the graph serves every month.
            if (system != nullptr && tn > system->t_vnew) {
                if (heatSource == nullptr)
                    return refuse("Нет источника тепла " + std::string(source) + ": нет летних температур");
                t1 = heatSource->t1_leto;
                t2 = heatSource->t2_leto;
            } else if (const auto graph = lookups.graphTemperaturesAt(source, tn)) {
                t1 = graph->t1;
                t2 = graph->t2;
            } else {
                std::ostringstream reason;
                // The classic locale keeps the decimal point in the message whatever global locale
                // is set.
                reason.imbue(std::locale::classic());
                reason << "Нет температур графика источника " << source
                       << " при температуре наружного воздуха " << tn;
                return refuse(reason.str());
            }
            sumTn += weight * tn;
            sumTgr += weight * row.ground[m - 1];
            sumT1 += weight * t1;
            sumT2 += weight * t2;
            sumWeights += weight;
        }
    // This guards the division below, and it also catches an empty temperature table.
    if (sumWeights == 0.0)
        return refuse("У источника " + std::string(source) + " нет дней работы в " +
                      (winter ? "отопительном" : "неотопительном") + " сезоне");
    SeasonAverages a{sumTn / sumWeights, sumTgr / sumWeights, sumT1 / sumWeights, sumT2 / sumWeights};
    // In summer the supply and return means are replaced by the source's fixed summer values, so
    // only the air and ground temperatures remain weighted averages.
    if (!winter) {
        if (heatSource == nullptr)
            return refuse("Нет источника тепла " + std::string(source) + ": нет летних температур");
        a.t1 = heatSource->t1_leto;
        a.t2 = heatSource->t2_leto;
    }
    if (!allFinite({a.tn, a.tgr, a.t1, a.t2}))
        return refuse("Средние температуры сезона не определены");
    return a;
}

// The loop takes a pipe unless the other one was asked for: П adds only the П norm, О only the О
// norm, and any other character, such as a blank, adds both.
double sectionNormLoss(const lookups::ModelLookups& lookups, int category, const PipeSectionRow& section,
                       double tn, double tgr, double t1, double t2, char32_t pipe) {
    const char32_t laying = text::firstCharacter(section.name_typ);
    double q = 0.0;
    for (char32_t one : {U'П', U'О'})
        if (pipe != (one == U'П' ? U'О' : U'П'))
            q += normLookup(lookups, category, laying, section.diametr_usl, section.diametr, one, t1, t2, tn,
                            tgr, section.kolwork != 0);
    return q;
}

// A database exception leaves the try block before the transaction commits, and the run gets the
// thermal-error flag. Failed scripts are milder: the count is reported after the commit and sets
// the fatal-error flag, with the tables kept.
void runHeatLossScripts(RunContext& run, const lookups::ModelLookups& lookups,
                        const std::filesystem::path& programFolder) {
    dao::Database& db = run.schemeDatabase();
    const std::string source = run.options.heatLossSource.value_or("");
    int failedScripts = 0;
    try {
        dao::Transaction transaction(db.workspace());
        if (!recreateHeatLossTables(db, run.console())) {
            run.setThermalError();
            return;
        }
        const HeatLossInputs inputs = checkHeatLossInputs(run, db, source);
        // The commit on this early exit keeps the recreated tables, so results of an earlier run
        // do not remain beside a refused calculation. The exit for missing averages does the same.
        if (run.hasThermalError()) {
            transaction.commit();
            return;
        }
        const std::optional<SeasonAverages> averages =
            seasonAverageTemperatures(run, lookups, inputs, source);
        if (!averages) {
            transaction.commit();
            return;
        }
        ScriptRunner scripts(run, db);
        const std::filesystem::path sqlFolder = programFolder / kScriptFolder;
        // Each script's table has to be filled before its water density can be written, so the two
        // steps alternate. TEMP_IST_OUT is left out of the density step.
        for (const auto& [file, table] : kTemperatureScripts) {
            scripts.materialiseScript(sqlFolder, file, table);
            if (std::string_view(table) != "TEMP_IST_OUT")
                writeWaterDensity(run, lookups, db, table);
        }
        // The pointers refer to `inputs`, which lives to the end of this block and is not changed
        // after this point.
        const std::vector<const PipeSectionRow*> sections = sectionsWithNormData(run, inputs);
        writeLocalLossCoefficients(run, lookups, inputs.sections, db);
        writeTeploOut(run, lookups, sections, *averages, db);
        writeSectionHeatLosses(run, lookups, inputs, sections, *averages, db);
        const std::filesystem::path pot = programFolder / potFolder(run.options.seasonCode);
        for (const char* file : kPotScripts)
            scripts.runPotScript(pot, file, source);
        transaction.commit();
        // The count is copied out because `scripts` ends with the try block.
        failedScripts = scripts.failures();
    } catch (const dao::DaoException& e) {
        run.console() << "Ошибка базы данных: " << e.what()
                      << "\nРасчет тепловых потерь прерван, таблицы схемы остались прежними\n";
        run.setThermalError();
        return;
    }
    if (failedScripts > 0) {
        run.console() << "Не выполнено скриптов: " << failedScripts << "\n";
        run.setFatalError();
    }
}

} // namespace pelta::engine::heatloss
