/*
 * Loads the scheme tables that the heat-loss calculation needs and reports what is not filled in.
 * checkHeatLossInputs calls one check per table; each goes through forEachRow, which hands the
 * rows to a lambda and turns a database exception into false. Four of the checks also fill a part
 * of HeatLossInputs, while the organisation and consumer checks leave only messages behind, the
 * former with the thermal-error flag. The calculation later asks the result for a source's
 * schedule through scheduleOf and splits months into heating and other days with heatingDays.
 */
#include "engine/heatloss/heatlossinputs.h"

#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/text/utf8.h"

#include <functional>

namespace pelta::engine::heatloss {

namespace {

constexpr const char* kHeatSystemTable = "Система теплоснабжения";
constexpr const char* kOrganisationTable = "Организация";
constexpr const char* kMonthlyTable = "GT_Месячные температуры воздуха и грунта";
constexpr const char* kScheduleTable = "GO_Месячный график работы источника";
constexpr const char* kPipeSectionTable = "Участок теплопровода";
constexpr const char* kRealConsumerTable = "Потребитель реальный";

// The rows of one table in one pass; false when the table cannot be read.
bool forEachRow(dao::Database& db, std::string_view table,
                const std::function<void(const dao::Recordset&)>& row) {
    // Only a DaoException becomes false, whether it comes from the query or from the callback;
    // other exceptions pass through. Rows handed over before the failure stay with the caller, so
    // false can go together with partly filled data.
    try {
        dao::SqlText q("SELECT * FROM ");
        q.table(table);
        dao::Recordset rs(db);
        rs.open(q, dao::RecordsetType::ForwardOnly);
        for (; !rs.isEOF(); rs.moveNext())
            row(rs);
        return true;
    } catch (const dao::DaoException&) {
        return false;
    }
}

// An absent column gives the shared default Variant, so callers need not test for the column. It
// is static because the function returns a reference, which must stay valid after the return.
const dao::Variant& valueOf(const dao::Recordset& rs, std::string_view column) {
    static const dao::Variant none;
    const int index = rs.fieldIndex(column);
    return index < 0 ? none : rs.value(index);
}

double number(const dao::Recordset& rs, std::string_view column) {
    return valueOf(rs, column).toDouble();
}

// Trailing blanks are cut here, so codes from different tables compare equal even when one of them
// is padded.
std::string textOf(const dao::Recordset& rs, std::string_view column) {
    return std::string(text::trimRight(valueOf(rs, column).toText()));
}

// The month is added without a leading zero: "t1_" and 3 give "t1_3".
std::string monthColumn(std::string_view prefix, int month) {
    return std::string(prefix) + std::to_string(month);
}

// Day and month of a date column; nullopt when it holds no date.
std::optional<dao::DateTimeParts> dateOf(const dao::Recordset& rs, std::string_view column) {
    const dao::Variant& v = valueOf(rs, column);
    if (v.isNullish())
        return std::nullopt;
    // Text that does not parse as a date ends here as "no date" and never reaches toDate.
    if (v.kind() == dao::Variant::Kind::Text && !dao::oleDateFromText(v.textRef()))
        return std::nullopt;
    return dao::partsFromOleDate(v.toDate());
}

// With several rows the last one decides. When no row is read, the season keeps the defaults of
// HeatingSeason, 15 October to 15 April, and no error is raised.
void checkHeatingSeason(RunContext& run, dao::Database& db, HeatingSeason& season) {
    std::optional<dao::DateTimeParts> start, end;
    bool anyRow = false;
    forEachRow(db, kHeatSystemTable, [&](const dao::Recordset& rs) {
        anyRow = true;
        start = dateOf(rs, "begin_year");
        end = dateOf(rs, "end_year");
    });
    if (!anyRow)
        return;
    bool failed = false;
    if (!start || start->month == 0) {
        run.console() << "Не задана дата начала отопительного сезона\n";
        failed = true;
    }
    if (!end || end->month == 0) {
        run.console() << "Не задана дата конца отопительного сезона\n";
        failed = true;
    }
    // The season must run over a new year. From 15.10.2015 to 15.04.2016 passes, as 10 < 4 and
    // 2015 >= 2016 are both false; from 10.01.2016 to 15.04.2016 is refused. Testing `failed`
    // first keeps the empty optionals from being dereferenced.
    if (!failed && (start->month < end->month || start->year >= end->year)) {
        run.console() << "В свойствах \"Системы теплоснабжения\" задайте дату начала отопительного сезона "
                         "позже даты его окончания\n";
        failed = true;
    }
    if (failed) {
        run.setThermalError();
        return;
    }
    season = {start->day, start->month, end->day, end->month};
}

void checkOrganisationCategories(RunContext& run, dao::Database& db) {
    forEachRow(db, kOrganisationTable, [&](const dao::Recordset& rs) {
        if (textOf(rs, "tip_owner").empty()) {
            run.console() << "В организации " << textOf(rs, "name") << " не указана категория организации\n";
            run.setThermalError();
        }
    });
}

// Zero counts as "not filled in", but one non-zero month in any row is enough for its quantity to
// pass. An empty or unreadable table leaves both flags false and so blocks the mode.
void checkMonthlyTemperatures(RunContext& run, dao::Database& db, std::vector<MonthlyTemperatures>& rows) {
    bool anyAir = false, anyGround = false;
    forEachRow(db, kMonthlyTable, [&](const dao::Recordset& rs) {
        MonthlyTemperatures row;
        for (int m = 1; m <= 12; ++m) {
            // Column names count months from 1 and the arrays from 0, so tn_long_1 goes to air[0].
            row.air[m - 1] = number(rs, monthColumn("tn_long_", m));
            row.ground[m - 1] = number(rs, monthColumn("tgr_long_", m));
            anyAir = anyAir || row.air[m - 1] != 0.0;
            anyGround = anyGround || row.ground[m - 1] != 0.0;
        }
        rows.push_back(row);
    });
    if (!anyAir)
        run.console() << "Не заданы ожидаемые среднемесячные температуры наружного воздуха\n";
    if (!anyGround)
        run.console() << "Не заданы ожидаемые среднемесячные температуры грунта\n";
    if (!anyAir || !anyGround)
        run.setThermalError();
}

// Schedules of all sources are kept, because a pipe section may belong to a scheme fed by another
// source; only the rows of `source` are checked.
void checkSourceSchedule(RunContext& run, dao::Database& db, std::string_view source,
                         HeatLossInputs& inputs) {
    bool anySupply = false, anyReturn = false, anyDays = false;
    forEachRow(db, kScheduleTable, [&](const dao::Recordset& rs) {
        const std::string kod = textOf(rs, "kod_ist");
        SourceSchedule row;
        for (int m = 1; m <= 12; ++m) {
            const dao::Variant& days = valueOf(rs, monthColumn("length_", m));
            // An empty length is remembered apart from its number, so a month entered with 0 days
            // still counts as set, unlike a temperature of 0.
            row.daysSet[m - 1] = !days.isNullish();
            row.days[m - 1] = days.toDouble();
            row.supply[m - 1] = number(rs, monthColumn("t1_", m));
            row.ret[m - 1] = number(rs, monthColumn("t2_", m));
        }
        if (kod == source) {
            for (int m = 0; m < 12; ++m) {
                anySupply = anySupply || row.supply[m] != 0.0;
                anyReturn = anyReturn || row.ret[m] != 0.0;
                anyDays = anyDays || row.daysSet[m];
            }
        }
        // A later row replaces the earlier one of the same code, which keeps each code in the list
        // once. The return leaves only the lambda, and reading goes on with the next row.
        for (auto& [code, schedule] : inputs.schedules)
            if (code == kod) {
                schedule = row;
                return;
            }
        inputs.schedules.emplace_back(kod, row);
    });
    const std::string code(source);
    if (!anySupply)
        run.console() << "В источнике тепла " << code
                      << " на закладке \"График работы\" не заданы значения в графе \"Планируемая "
                         "среднемесячная температура в подающем трубопроводе\"\n";
    if (!anyReturn)
        run.console() << "В источнике тепла " << code
                      << " на закладке \"График работы\" не заданы значения в графе \"Планируемая "
                         "среднемесячная температура в обратном трубопроводе\"\n";
    if (!anyDays)
        run.console() << "На " << code << " не заданы продолжительность работы\n";
    if (!anySupply || !anyReturn || !anyDays)
        run.setThermalError();
}

// A section with missing data is reported but still stored; sectionsWithNormData later decides
// which sections can be calculated.
void checkPipeSectionData(RunContext& run, dao::Database& db, std::vector<PipeSectionRow>& sections) {
    const bool read = forEachRow(db, kPipeSectionTable, [&](const dao::Recordset& rs) {
        PipeSectionRow s;
        s.kod_p = textOf(rs, "kod_p");
        s.kod1 = textOf(rs, "kod1");
        s.uzel1 = textOf(rs, "uzel1");
        s.pr1 = textOf(rs, "pr1");
        s.kod2 = textOf(rs, "kod2");
        s.uzel2 = textOf(rs, "uzel2");
        s.pr2 = textOf(rs, "pr2");
        s.name_calctpr = textOf(rs, "name_calctpr");
        s.name_typ = textOf(rs, "name_typ");
        s.truba = static_cast<int>(valueOf(rs, "truba").toInt64());
        s.kolwork = static_cast<int>(valueOf(rs, "kolwork").toInt64());
        s.kod_owner = static_cast<int>(valueOf(rs, "kod_owner").toInt64());
        s.diametr = number(rs, "diametr");
        s.tol = number(rs, "tol");
        s.diametr_usl = number(rs, "diametr_usl");
        s.dlina = number(rs, "dlina");
        s.kti = number(rs, "kti");
        // The year stays empty without a usable date, and that later excludes the section from the
        // norm losses.
        if (const auto date = dateOf(rs, "dateend"))
            s.year = date->year;
        // The name has to be formed before the section is moved into the vector, since the move
        // may empty its strings.
        const std::string name = s.displayName();
        if (s.diametr == 0.0)
            run.console() << name << " не задан внутреннй диаметр\n";
        if (s.tol == 0.0)
            run.console() << name << " не задана толщина стенки трубы\n";
        if (s.dlina == 0.0)
            run.console() << name << " не задана длина участка теплопровода\n";
        sections.push_back(std::move(s));
    });
    if (!read)
        run.console() << "Не читается таблица \"" << kPipeSectionTable
                      << "\": нормативные потери не считаются\n";
}

// A specific water volume is asked for only where a matching load exists: a24 for otoplz or
// otopln, a25 for ventil or kondiz.
void checkConsumerWaterVolumes(RunContext& run, dao::Database& db) {
    const bool contractual = run.options.useContractualLoads != 0;
    forEachRow(db, kRealConsumerTable, [&](const dao::Recordset& rs) {
        auto load = [&](const char* column) {
            // With contractual loads the same quantity is read from the column with the prefix
            // "f_", so "otoplz" becomes "f_otoplz".
            return number(rs, contractual ? "f_" + std::string(column) : std::string(column));
        };
        const std::string name = bracketNodeName(textOf(rs, "kod"), textOf(rs, "uzel"));
        if ((load("otoplz") != 0.0 || load("otopln") != 0.0) && number(rs, "a24") == 0.0)
            run.console() << name << " не задан Удельный объем воды в системе отопления\n";
        if ((load("ventil") != 0.0 || load("kondiz") != 0.0) && number(rs, "a25") == 0.0)
            run.console() << name << " не задан Удельный объем воды в системе вентиляция\n";
    });
}

} // namespace

std::string PipeSectionRow::displayName() const {
    return bracketNodeName(kod1, uzel1) + " - " + bracketNodeName(kod2, uzel2);
}

// The comparison is exact and the stored codes are trimmed, so the caller passes a trimmed code.
// The pointer leads into `schedules` and holds only while that vector is unchanged; null means the
// source has no schedule.
const SourceSchedule* HeatLossInputs::scheduleOf(std::string_view kodIst) const {
    for (const auto& [code, schedule] : schedules)
        if (code == kodIst)
            return &schedule;
    return nullptr;
}

// A failed check does not stop the following ones, so one run shows the user everything that has
// to be filled in. The caller has to look at the thermal-error flag before using the result.
HeatLossInputs checkHeatLossInputs(RunContext& run, dao::Database& db, std::string_view source) {
    HeatLossInputs inputs;
    checkHeatingSeason(run, db, inputs.season);
    checkOrganisationCategories(run, db);
    checkMonthlyTemperatures(run, db, inputs.monthlyTemperatures);
    checkSourceSchedule(run, db, source, inputs);
    checkPipeSectionData(run, db, inputs.sections);
    checkConsumerWaterVolumes(run, db);
    return inputs;
}

// With the default season and full months, April gives 15, July lies strictly between the end and
// start months and gives 0, October gives 31 - 15 = 16, and January keeps its 31 days.
double heatingDays(const HeatingSeason& season, int month, double days) {
    if (month == season.endMonth)
        return season.endDay;
    if (season.endMonth < month && month < season.startMonth)
        return 0.0;
    if (month == season.startMonth)
        return days - season.startDay;
    return days;
}

} // namespace pelta::engine::heatloss
