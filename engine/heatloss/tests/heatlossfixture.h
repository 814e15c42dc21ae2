/*
 * Builds the database files and the run that tests of the heat-loss mode work on. The constants
 * and small tables are the input figures; the fill functions write them into the scheme and
 * reference files, and a test can work out its expected values from the same figures. Constructing
 * the fixture writes the files once, and each startRun opens the scheme in a new run and loads
 * fresh lookups. A statement that changes the scheme therefore goes before the startRun that must
 * see it; run and lookups are null until the first startRun.
 */
#pragma once
// A small scheme for the heat-loss mode: one source "ТЭЦ" with its graph and
// monthly schedule, a season from 15 October to 15 April, and three pipe
// sections of scheme "С1": buried (1985), in a channel (2010, working pipes)
// and overhead for both pipes (1995); a fourth inside a substation scheme.
// The reference tables hold two rows per norm band and laying the sections
// use, so every norm is an interpolation the test repeats by hand.

#include "engine/heatloss/heatlossinputs.h"
#include "engine/lookups/modellookups.h"
#include "engine/lookups/tests/lookupfixture.h"
#include "engine/run/runcontext.h"

#include <array>
#include <memory>
#include <string>

namespace pelta::engine::heatloss::testing {

using lookups::testing::FixtureDatabase;
using lookups::testing::FixtureFolder;
using Row = std::vector<std::pair<std::string, dao::Variant>>;

inline constexpr const char* kScheme = "Основная.mdb";
inline constexpr const char* kReference = "Справочная.mdb";

// Outdoor air and ground temperatures by month, the schedule's days and its
// planned supply and return temperatures.
inline constexpr std::array<double, 12> kAir = {-10, -8, -3, 5, 13, 17, 19, 17, 11, 6, -2, -7};
inline constexpr std::array<double, 12> kGround = {2, 1.5, 1, 3, 8, 12, 14, 13, 10, 7, 5, 3};
inline constexpr std::array<double, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Differs from the graph in each month, so a result shows which of the two was used: in January,
// at −10 °C, the graph gives 95 and the plan 110.
inline constexpr std::array<double, 12> kPlannedSupply = {110, 105, 95, 80, 70, 70, 70, 70, 70, 78, 92, 104};
// The summer value 42 differs from kSummerReturn, 40, while the summer supply is 70 in both, so
// only the return tells schedule and source apart.
inline constexpr std::array<double, 12> kPlannedReturn = {60, 58, 54, 48, 42, 42, 42, 42, 42, 47, 52, 57};
// The graph: t1 = 70 − 2.5·tn, t2 = 45 − tn at every integer tn from −15 to 10.
inline double graphSupply(double tn) {
    // Falls from 107.5 at −15 to 45 at 10. Being a straight line, it equals a linear interpolation
    // between the integer rows: 76.25 at −2.5, halfway between 77.5 and 75.
    return 70.0 - 2.5 * tn;
}
// Also linear, from 60 at −15 to 35 at 10. The months with air above 10 °C, May to September, lie
// past the last row of the table.
inline double graphReturn(double tn) {
    return 45.0 - tn;
}
inline constexpr double kVnew = 8.0;
inline constexpr double kSummerSupply = 70.0, kSummerReturn = 40.0;

// One row of the norm table as the fixture writes it.
struct NormRow {
    double d, dy;
    // A year category as yearCategory returns it, stored in the column named date.
    int band;
    const char* laying;
    // The same in all rows, as are tn and t2 below, so the norms vary only with diameter, band,
    // laying and t1.
    double tg;
    int tn;
    double t2;
    // The arrays run in parallel: qp[k], qo[k] and their long forms belong to t1[k]. The long ones
    // go to the columns ending in >5000 and are lower wherever the plain value is not 0, so a
    // mix-up shows in the result.
    std::array<double, 4> t1, qp, qo, qpLong, qoLong;
};

// The rows come in pairs around a section's diameter. The channel section's 150 is halfway between
// 100 and 200, so at t1 = 90 a linear qp is (27 + 40) / 2 = 33.5. The overhead section's 80 is
// three tenths of the way from 50 to 150, so at t1 = 75 it is 26 + 0.3 · 22 = 32.6.
inline const std::vector<NormRow>& normRows() {
    static const std::vector<NormRow> rows = {
        // band 1, channelless: keyed by the outer diameter (max(d, dy))
        {89,
         80,
         1,
         "Б",
         5,
         -5,
         50,
         {65, 90, 110, 150},
         {30, 40, 48, 60},
         {20, 22, 25, 28},
         {25, 34, 41, 52},
         {17, 19, 21, 24}},
        {133,
         125,
         1,
         "Б",
         5,
         -5,
         50,
         {65, 90, 110, 150},
         {40, 53, 62, 78},
         {26, 29, 33, 37},
         {34, 45, 53, 67},
         {22, 25, 28, 32}},
        // band 4, channel: keyed by the nominal diameter
        {0,
         100,
         4,
         "К",
         5,
         -5,
         50,
         {65, 90, 110, 150},
         {20, 27, 32, 40},
         {12, 14, 15, 17},
         {16, 22, 26, 33},
         {10, 11, 12, 14}},
        {0,
         200,
         4,
         "К",
         5,
         -5,
         50,
         {65, 90, 110, 150},
         {30, 40, 47, 58},
         {17, 19, 21, 24},
         {24, 32, 38, 47},
         {14, 15, 17, 19}},
        // band 2, overhead
        {0,
         50,
         2,
         "Н",
         5,
         -5,
         50,
         {50, 75, 100, 125},
         {18, 26, 33, 40},
         {0, 0, 0, 0},
         {15, 22, 28, 34},
         {0, 0, 0, 0}},
        {0,
         150,
         2,
         "Н",
         5,
         -5,
         50,
         {50, 75, 100, 125},
         {34, 48, 60, 72},
         {0, 0, 0, 0},
         {29, 41, 51, 61},
         {0, 0, 0, 0}},
    };
    return rows;
}

// "30_Коэффициенты местных тепловых потерь": rows Б, К, Н by position.
struct LocalLossRow {
    double diametr, beta_mag, beta_rasp;
};
inline constexpr std::array<LocalLossRow, 3> kLocalLoss = {
    {{150, 1.15, 1.2}, {150, 1.2, 1.25}, {150, 1.25, 1.3}}};
// "18_Физические свойства воды": temperature → density.
inline constexpr std::array<std::pair<double, double>, 4> kWater = {
    {{0, 0.9998}, {50, 0.988}, {100, 0.9584}, {150, 0.917}}};

// The pipe sections (all of scheme "С1" but the last, which lies inside a substation scheme).
struct SectionSpec {
    const char* uzel1;
    const char* uzel2;
    // Written to both pr1 and pr2. A blank code means both pipes, П only one.
    const char* pr1;
    const char* laying;
    double diametr, tol, diametr_usl, dlina;
    int kolwork;
    // The year gives the norm category: 1985 is 1, 2010 is 4, 1995 is 2. The substation section of
    // 2000 falls in 3, for which normRows has no row.
    const char* dateend;
    const char* kod_p;
};
inline const std::vector<SectionSpec>& sectionSpecs() {
    static const std::vector<SectionSpec> specs = {
        {"У1", "У2", "", "Б", 100, 4.5, 100, 120, 0, "1985-06-01", ""},
        {"У2", "У3", "", "К", 150, 4.5, 150, 80, 1, "2010-09-01", ""},
        {"У3", "У4", "", "Н", 82, 4, 80, 40, 0, "1995-05-01", ""},
        {"Т1", "Т2", "П", "К", 50, 3, 50, 10, 0, "2000-01-01", "С1"},
    };
    return specs;
}

inline Row sectionRow(const SectionSpec& s) {
    return {{"kod1", "С1"},
            {"uzel1", s.uzel1},
            {"pr1", s.pr1},
            {"kod2", "С1"},
            {"uzel2", s.uzel2},
            {"pr2", s.pr1},
            {"name_typ", s.laying},
            {"diametr", s.diametr},
            {"tol", s.tol},
            {"diametr_usl", s.diametr_usl},
            {"dlina", s.dlina},
            {"kolwork", s.kolwork},
            {"dateend", s.dateend},
            {"kod_p", s.kod_p},
            {"kti", 1.0}};
}

// The rows hang together by key: kod_ist ТЭЦ joins source, schedule, scheme and graph, and kod_tg
// 1 joins the graph to its rows. A key changed in one insert must change in the others.
inline void fillScheme(FixtureDatabase& db) {
    db.insert("Система теплоснабжения", {{"name_sys", "Город"},
                                         {"t_or", -26.0},
                                         {"t_vnew", kVnew},
                                         {"tx", 5.0},
                                         {"tg_god", 5.0},
                                         {"begin_year", "2014-10-15"},
                                         {"end_year", "2015-04-15"}});
    db.insert("Организация", {{"name", "Теплосеть"}, {"tip_owner", "ЕТО"}});
    Row temps, schedule{{"kod_ist", "ТЭЦ"}};
    // Months are columns numbered from 1, while the arrays count from 0: tn_long_1 takes kAir[0].
    // Each of the two tables gets one row holding all twelve months.
    for (int m = 1; m <= 12; ++m) {
        temps.emplace_back("tn_long_" + std::to_string(m), kAir[m - 1]);
        temps.emplace_back("tgr_long_" + std::to_string(m), kGround[m - 1]);
        schedule.emplace_back("length_" + std::to_string(m), kDays[m - 1]);
        schedule.emplace_back("t1_" + std::to_string(m), kPlannedSupply[m - 1]);
        schedule.emplace_back("t2_" + std::to_string(m), kPlannedReturn[m - 1]);
    }
    db.insert("GT_Месячные температуры воздуха и грунта", temps);
    db.insert("GO_Месячный график работы источника", schedule);
    db.insert(
        "Источник тепла",
        {{"name_ist", "ТЭЦ-1"}, {"kod_ist", "ТЭЦ"}, {"t1_leto", kSummerSupply}, {"t2_leto", kSummerReturn}});
    db.insert("Расчетная схема", {{"kod_rs", "С1"}, {"name_rs", "Сеть"}, {"kod_ist", "ТЭЦ"}});
    db.insert("TN_График нормативных температур", {{"kod_ist", "ТЭЦ"}, {"kod_tg", 1}});
    for (int tn = -15; tn <= 10; ++tn)
        db.insert("TG_Развернутый температурный график", {{"kod_tg", 1},
                                                          {"tn", double(tn)},
                                                          {"t1", graphSupply(tn)},
                                                          {"t2", graphReturn(tn)},
                                                          {"t3", graphReturn(tn)},
                                                          {"tv", graphSupply(tn)}});
    for (const SectionSpec& s : sectionSpecs())
        db.insert("Участок теплопровода", sectionRow(s));
    db.insert(
        "Потребитель реальный",
        {{"kod", "С1"}, {"uzel", "У4"}, {"otoplz", 0.5}, {"a24", 30.0}, {"ventil", 0.1}, {"a25", 10.0}});
}

inline void fillReference(FixtureDatabase& reference) {
    for (const NormRow& r : normRows()) {
        Row row = {{"d", r.d},   {"dy", r.dy}, {"date", r.band}, {"proklad", r.laying},
                   {"tg", r.tg}, {"tn", r.tn}, {"t2", r.t2}};
        for (int k = 0; k < 4; ++k) {
            const std::string n = std::to_string(k + 1);
            row.emplace_back("t1_" + n, r.t1[k]);
            row.emplace_back("qp_" + n, r.qp[k]);
            row.emplace_back("qo_" + n, r.qo[k]);
            row.emplace_back("qp_" + n + ">5000", r.qpLong[k]);
            row.emplace_back("qo_" + n + ">5000", r.qoLong[k]);
        }
        reference.insert("39_Нормы тепловых потерь", row);
    }
    // Must keep the order and length of kLocalLoss, which holds no names of its own.
    const char* names[] = {"Б", "К", "Н"};
    for (std::size_t i = 0; i < kLocalLoss.size(); ++i)
        reference.insert("30_Коэффициенты местных тепловых потерь", {{"pr", names[i]},
                                                                     {"diametr", kLocalLoss[i].diametr},
                                                                     {"beta_mag", kLocalLoss[i].beta_mag},
                                                                     {"beta_rasp", kLocalLoss[i].beta_rasp}});
    // A temperature between two rows needs interpolation: a linear one at 25 gives (0.9998 +
    // 0.988) / 2 = 0.9939.
    for (const auto& [t, ro] : kWater)
        reference.insert("18_Физические свойства воды", {{"t", t}, {"ro", ro}});
}

// Lists each table fillScheme writes to, so the two must be kept in step.
inline const std::initializer_list<std::string_view> kSchemeTables = {
    "Система теплоснабжения",
    "Организация",
    "GT_Месячные температуры воздуха и грунта",
    "GO_Месячный график работы источника",
    "Источник тепла",
    "Расчетная схема",
    "TN_График нормативных температур",
    "TG_Развернутый температурный график",
    "Участок теплопровода",
    "Потребитель реальный"};

// The fixture files, and a run over them with its lookups loaded.
class HeatLossFixture {
public:
    HeatLossFixture() {
        {
            // The inner block destroys this handle before any run opens the same file.
            FixtureDatabase scheme{folder, "Схема.mdb", kScheme, kSchemeTables};
            fillScheme(scheme);
        }
        // Stays open as a member, since each startRun loads from it. The tables 07_, 28_ and 44_
        // get no rows from fillReference.
        reference = std::make_unique<FixtureDatabase>(
            folder, "Справочная.mdb", kReference,
            std::initializer_list<std::string_view>{
                "18_Физические свойства воды", "07_Теплоизоляционный материал",
                "30_Коэффициенты местных тепловых потерь", "28_Коэффициенты расчета балансовой нагрузки ГВ",
                "39_Нормы тепловых потерь", "44_Темп падения температуры внутри зданий"});
        fillReference(*reference);
        auxiliary = std::make_unique<FixtureDatabase>(
            folder, "Вспомогат.mdb", "Вспомогат.mdb",
            std::initializer_list<std::string_view>{"B5_Структура оборудования схемы"});
    }

    std::string schemePath() const { return (folder.path() / "Схема.mdb").string(); }

    // Opens the scheme into a new run for the source and loads its lookups.
    void startRun(const std::string& source = "ТЭЦ", int seasonCode = 0) {
        // The lookups were built on the old run, so they must go before it is replaced.
        lookups.reset();
        run = std::make_unique<CapturedRun>();
        run->options.heatLossSource = source;
        run->options.seasonCode = seasonCode;
        run->schemeDatabase().open(schemePath());
        lookups = std::make_unique<lookups::ModelLookups>(*run);
        lookups->loadReferenceData(reference->db(), auxiliary->db());
        lookups->loadReferenceObjects(run->schemeDatabase());
    }

    // Runs a statement on the scheme file outside any run (a changed input).
    void change(const std::string& sql) {
        dao::Database db;
        db.open(schemePath());
        db.execute(sql);
    }

    // Declared first so that it is destroyed last, after the databases whose files lie in it.
    FixtureFolder folder;
    std::unique_ptr<FixtureDatabase> reference;
    std::unique_ptr<FixtureDatabase> auxiliary;
    std::unique_ptr<CapturedRun> run;
    // Declared after run and so destroyed before it, because it was built on that run.
    std::unique_ptr<lookups::ModelLookups> lookups;
};

} // namespace pelta::engine::heatloss::testing
