// The heat-loss norms mode on a small scheme: the written rows against a hand
// computation from the norm rows of the fixture, the shipped scripts' tables,
// the input checks and a failing script.

#include "engine/heatloss/heatlossmode.h"
#include "engine/heatloss/scriptrunner.h"
#include "engine/heatloss/tests/heatlossfixture.h"
#include "platform/dao/recordset.h"
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace pelta::engine::heatloss {
namespace {

using namespace testing;

// The norm of one fixture row, as the norm table's rule reads it: the medium
// temperature against the column temperatures (excess temperatures in band
// 1), then between the supply and return norms by the pipe's temperature.
double rowNorm(const NormRow& r, int band, bool overhead, bool supply, double t1, double t2, double tn,
               double tgr, bool longOperation) {
    // qp and qo serve below as the norms at the supply and the return column temperature. Long
    // operation switches both together, so the two ends of the last interpolation come from the
    // same set.
    const auto& qp = longOperation ? r.qpLong : r.qp;
    const auto& qo = longOperation ? r.qoLong : r.qo;
    // An overhead pipe is judged by its own water temperature. Other layings take the mean of both
    // pipes, since supply and return lie together: 90 and 50 give 70 for either pipe.
    double medium = overhead ? (supply ? t1 : t2) : (t1 + t2) / 2;
    if (band == 1)
        medium -= overhead ? tn : tgr;
    std::array<double, 4> column{};
    // The columns must be in the same terms as medium: the pipe's own column for overhead, the
    // mean with r.t2 otherwise, and in band 1 less the row's own reference temperature, not the
    // actual tn or tgr.
    for (int k = 0; k < 4; ++k)
        column[k] = (overhead ? r.t1[k] : (r.t1[k] + r.t2) / 2) - (band == 1 ? (overhead ? r.tn : r.tg) : 0);
    int k = 0;
    // k stops at 2 so that column[k + 1] exists. A medium below the first column or above the last
    // is therefore extended along the nearest interval. The columns have to rise from left to
    // right for the search to hold.
    while (k < 2 && column[k + 1] < medium)
        ++k;
    // With columns 65 and 90 and a medium of 75, f is 0.4. Outside the columns f falls below 0 or
    // exceeds 1. Two equal neighbouring columns would divide by zero.
    const double f = (medium - column[k]) / (column[k + 1] - column[k]);
    const double p = qp[k] + f * (qp[k + 1] - qp[k]);
    const double o = qo[k] + f * (qo[k + 1] - qo[k]);
    // For overhead pipes medium already is the pipe's own temperature, supply or return, so the
    // value from qp is final and qo plays no part.
    if (overhead)
        return p;
    // The supply temperature of the row closest to t1 is the upper end of the last interpolation.
    // The comparison is strict, so of two equally distant columns the earlier one stays.
    double nearest = r.t1[0];
    for (double c : r.t1)
        if (std::fabs(c - t1) < std::fabs(nearest - t1))
            nearest = c;
    const double x = supply ? t1 : t2;
    // A straight line through o at r.t2 and p at nearest. With r.t2 = 50, nearest = 90 and x = 70
    // the result lies halfway between o and p. nearest must differ from r.t2.
    return o + (x - r.t2) * (p - o) / (nearest - r.t2);
}

// The two fixture rows of band and laying, interpolated at the diameter.
double handNorm(int band, const char* laying, double diameter, bool supply, double t1, double t2, double tn,
                double tgr, bool longOperation) {
    std::vector<const NormRow*> rows;
    for (const NormRow& r : normRows())
        if (r.band == band && std::string(r.laying) == laying)
            rows.push_back(&r);
    // Interpolation needs exactly two rows. Any other count gives 0, which shows up as a failed
    // comparison wherever the calculated norm is not zero.
    if (rows.size() != 2)
        return 0.0;
    // The larger of d and dy is the row's diameter, so a row that leaves one of them at zero is
    // placed by the other.
    const double d0 = std::max(rows[0]->d, rows[0]->dy), d1 = std::max(rows[1]->d, rows[1]->dy);
    const bool overhead = std::string(laying) == "Н";
    // f is 0 at the first row and 1 at the second: between 50 and 100 a diameter of 80 gives 0.6.
    // Swapping the rows changes nothing, and a diameter outside them is extrapolated.
    const double f = (diameter - d0) / (d1 - d0);
    return (1 - f) * rowNorm(*rows[0], band, overhead, supply, t1, t2, tn, tgr, longOperation) +
           f * rowNorm(*rows[1], band, overhead, supply, t1, t2, tn, tgr, longOperation);
}

// Season means by hand: heating days Jan 31, Feb 28, Mar 31, Apr 15, Oct 16,
// Nov 30, Dec 31 (182 days); every heating month lies below t_vnew, so the
// graph gives the water temperatures.
constexpr double kTn = (31 * -10 + 28 * -8 + 31 * -3 + 15 * 5 + 16 * 6 + 30 * -2 + 31 * -7) / 182.0;
// Ground temperatures weighted by the same 182 days as the air: 535 / 182, about 2.94, beside an
// air mean of -733 / 182, about -4.03.
constexpr double kTgr = (31 * 2 + 28 * 1.5 + 31 * 1 + 15 * 3 + 16 * 7 + 30 * 5 + 31 * 3) / 182.0;
// The graph is read once at the season's mean air temperature; the monthly water temperatures are
// not averaged.
const double kT1 = graphSupply(kTn);
const double kT2 = graphReturn(kTn);

// The tolerance is relative above 1 and absolute below it: an expected 250 may differ by 0.00025,
// an expected 0.3 by 0.000001. A miss is recorded and the test goes on.
void expectNear(double actual, double expected, const std::string& what) {
    EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::fabs(expected))) << what;
}

// A query result held in memory. names[i] belongs to element i of any row, an order that readTable
// sets up and at relies on.
struct TableRows {
    std::vector<std::vector<dao::Variant>> rows;
    std::vector<std::string> names;
    // Finds a value by column name; the first matching name wins. An unknown column throws with
    // the list of known names, and a row beyond the end throws from vector::at, so a wrong index
    // cannot read stray memory.
    dao::Variant at(std::size_t row, std::string_view column) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (text::equalNoCase(names[i], column)) // as Jet compares names
                return rows.at(row).at(i);
        std::string known;
        for (const std::string& n : names)
            known += " " + n;
        throw std::logic_error("no column " + std::string(column) + " among" + known);
    }
};

TableRows readTable(dao::Database& db, const std::string& sql) {
    TableRows t;
    dao::Recordset rs(db);
    rs.open(sql, dao::RecordsetType::Snapshot);
    // Names are taken before the row loop, so an empty result still has its columns and merely has
    // no rows.
    for (int i = 0; i < rs.fieldCount(); ++i)
        t.names.push_back(rs.field(i).name);
    for (; !rs.isEOF(); rs.moveNext()) {
        std::vector<dao::Variant> row;
        for (int i = 0; i < rs.fieldCount(); ++i)
            row.push_back(rs.value(i));
        t.rows.push_back(row);
    }
    return t;
}

// GoogleTest builds a new object of this class for each test, so the fixture and the changes made
// to its scheme are not carried from one test to the next.
class HeatLossMode : public ::testing::Test {
protected:
    // Needs fixture.startRun() first, because fixture.run is dereferenced here and in db(). Data
    // changes are made before startRun in these tests. Another folder can be passed to run altered
    // scripts.
    void run(const std::filesystem::path& programFolder = PELTA_PROGRAM_DIR) {
        runHeatLossScripts(*fixture.run, *fixture.lookups, programFolder);
    }
    dao::Database& db() { return fixture.run->schemeDatabase(); }
    HeatLossFixture fixture;
};

TEST_F(HeatLossMode, SeasonAveragesAndNormTablesAgainstTheHandComputation) {
    fixture.startRun();
    run();
    EXPECT_EQ(fixture.run->flags.heatLossExitCode(), 0) << fixture.run->protocolText;

    // The order by y lines the rows up with groups below, which are compared by index.
    const TableRows teploT = readTable(db(), "SELECT * FROM TEPLO_T_OUT ORDER BY y, diametr");
    // An assertion rather than an expectation: with fewer rows the indexed reads below would
    // throw.
    ASSERT_EQ(teploT.rows.size(), 4u) << fixture.run->protocolText;
    // One group per section (the substation section too): 1985 D 109, 1995 D 90, 2000 D 56, 2010 D 159.
    struct Group {
        int y;
        double outer, nominal;
        bool longOperation;
    };
    const Group groups[] = {
        {1, 109, 100, false}, {2, 90, 80, false}, {3, 56, 50, false}, {4, 159, 150, true}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Group& g = groups[i];
        const std::string what = "group y " + std::to_string(g.y);
        EXPECT_EQ(teploT.at(i, "y").toLong(), g.y) << what;
        expectNear(teploT.at(i, "tn").toDouble(), kTn, what + " tn");
        expectNear(teploT.at(i, "tgr").toDouble(), kTgr, what + " tgr");
        expectNear(teploT.at(i, "t1").toDouble(), kT1, what + " t1");
        expectNear(teploT.at(i, "t2").toDouble(), kT2, what + " t2");
        // The group of band 1 is looked up at its outer diameter, 109, the later ones at the
        // nominal one, 80 for D 90. The section table further down uses 100 for band 1, so the two
        // expectations are not interchangeable.
        const double d = g.y == 1 ? g.outer : g.nominal;
        const std::pair<const char*, const char*> columns[] = {
            {"q_N_P", "Н"}, {"q_N_O", "Н"}, {"q_K_P", "К"}, {"q_K_O", "К"}, {"q_B_P", "Б"}, {"q_B_O", "Б"}};
        for (const auto& [column, laying] : columns) {
            // The last letter of the column tells the pipe: P is the supply, O the return. The
            // laying cannot be derived the same way and stands beside the name.
            const bool supply = std::string(column).back() == 'P';
            expectNear(teploT.at(i, column).toDouble(),
                       handNorm(g.y, laying, d, supply, kT1, kT2, kTn, kTgr, g.longOperation),
                       what + " " + column);
        }
    }
    EXPECT_EQ(readTable(db(), "SELECT * FROM TEPLO_OUT").rows.size(), 4u);

    // UT_TEPLO_OUT: no substation section; the overhead one once per pipe.
    const TableRows sections = readTable(db(), "SELECT * FROM UT_TEPLO_OUT ORDER BY nomer");
    ASSERT_EQ(sections.rows.size(), 4u);
    struct Expected {
        const char* uzel1;
        const char* pr;
        int band;
        const char* laying;
        double diameter; // the inner diameter in band 1, else the nominal one
        bool longOperation;
        // Which pipes' norms are summed in the row. Both are set for a section written once; the
        // overhead section sets one in each of its two rows, so its loss is not counted twice.
        bool supply, ret;
    };
    const Expected expected[] = {
        {"У1", "", 1, "Б", 100, false, true, true},
        {"У2", "", 4, "К", 150, true, true, true},
        {"У3", "П", 2, "Н", 80, false, true, false},
        {"У3", "О", 2, "Н", 80, false, false, true},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const Expected& e = expected[i];
        const std::string what = std::string(e.uzel1) + " " + e.pr;
        EXPECT_EQ(sections.at(i, "uzel1").toText(), e.uzel1);
        // A section written once may hold null or an empty text in pr1; both count as no pipe
        // mark.
        EXPECT_EQ(sections.at(i, "pr1").isNull() ? "" : sections.at(i, "pr1").toText(), e.pr) << what;
        EXPECT_EQ(sections.at(i, "kod_ist").toText(), "ТЭЦ") << what;
        // One formula for the season and the months; only the four temperatures differ. The
        // diameter, band and norm set stay those of the section.
        auto loss = [&](double t1, double t2, double tn, double tgr) {
            return (e.supply ? handNorm(e.band, e.laying, e.diameter, true, t1, t2, tn, tgr, e.longOperation)
                             : 0) +
                   (e.ret ? handNorm(e.band, e.laying, e.diameter, false, t1, t2, tn, tgr, e.longOperation)
                          : 0);
        };
        expectNear(sections.at(i, "q").toDouble(), loss(kT1, kT2, kTn, kTgr), what + " q");
        // Months run from 1 while the arrays start at 0: m = 9 reads element 8 and column q09, m =
        // 10 reads element 9 and column q10. The water temperatures here are the planned ones, not
        // the graph's.
        for (int m = 1; m <= 12; ++m) {
            const std::string column = (m < 10 ? "q0" : "q") + std::to_string(m);
            expectNear(sections.at(i, column).toDouble(),
                       loss(kPlannedSupply[m - 1], kPlannedReturn[m - 1], kAir[m - 1], kGround[m - 1]),
                       what + " " + column);
        }
    }

    // UT_KTP_OUT: К, Б, Н per outer diameter; β of the diameter's side of 150.
    const TableRows ktp = readTable(db(), "SELECT * FROM UT_KTP_OUT");
    // Four outer diameters times three layings. Row 9 is thus the first row of the fourth
    // diameter, 159.
    ASSERT_EQ(ktp.rows.size(), 12u);
    EXPECT_EQ(ktp.at(0, "diam").toDouble(), 56.0);
    EXPECT_EQ(ktp.at(0, "name_typ").toText(), "К");
    EXPECT_EQ(ktp.at(1, "name_typ").toText(), "Б");
    EXPECT_EQ(ktp.at(2, "name_typ").toText(), "Н");
    // kLocalLoss lists the layings as Б, К, Н while the table writes К first, so row 0 goes with
    // entry 1. A diameter of 56 takes beta_rasp, and 159 takes beta_mag.
    EXPECT_EQ(ktp.at(0, "beta").toDouble(), kLocalLoss[1].beta_rasp);
    EXPECT_EQ(ktp.at(9, "diam").toDouble(), 159.0);
    EXPECT_EQ(ktp.at(9, "beta").toDouble(), kLocalLoss[1].beta_mag);
}

// The first and the last day of the season both count: 15 to 31 October is 16 days, 1 to 15 April
// is 15. The other cases are months wholly inside or wholly outside the season.
TEST(HeatingDays, WinterDaysAndTheirComplement) {
    const HeatingSeason season; // 15 October to 15 April
    // month, days, heating days
    const std::array<std::array<double, 3>, 6> cases = {
        {{10, 31, 16}, {4, 30, 15}, {5, 31, 0}, {9, 30, 0}, {11, 30, 30}, {1, 31, 31}}};
    for (const auto& [month, days, heating] : cases)
        EXPECT_EQ(heatingDays(season, int(month), days), heating) << month;
}

TEST_F(HeatLossMode, SummerAveragesOverTheOtherDays) {
    // The second argument of 1 selects the summer run; the other tests leave it out and get winter
    // averages.
    fixture.startRun("ТЭЦ", 1);
    run();
    ASSERT_EQ(fixture.run->flags.heatLossExitCode(), 0) << fixture.run->protocolText;
    // April 15 and October 15 days, May to September whole; the water at the summer temperatures.
    const double tn = (15 * 5 + 31 * 13 + 30 * 17 + 31 * 19 + 31 * 17 + 30 * 11 + 15 * 6) / 183.0;
    // The weights add up to 183, the rest of a 365-day year after the 182 heating days. The ground
    // mean is 1895 / 183, about 10.36, and the air mean above 2524 / 183, about 13.79.
    const double tgr = (15 * 3 + 31 * 8 + 30 * 12 + 31 * 14 + 31 * 13 + 30 * 10 + 15 * 7) / 183.0;
    const TableRows teploT = readTable(db(), "SELECT * FROM TEPLO_T_OUT");
    ASSERT_FALSE(teploT.rows.empty());
    // One row is enough here: the averages belong to the season and not to the group, as the
    // winter test expects the same four values in all groups.
    expectNear(teploT.at(0, "tn").toDouble(), tn, "tn");
    expectNear(teploT.at(0, "tgr").toDouble(), tgr, "tgr");
    expectNear(teploT.at(0, "t1").toDouble(), kSummerSupply, "t1");
    expectNear(teploT.at(0, "t2").toDouble(), kSummerReturn, "t2");
    // A failing script leaves a message beginning with this word in the protocol, so its absence
    // means that no script was reported.
    EXPECT_EQ(fixture.run->protocolText.find("Скрипт"), std::string::npos) << fixture.run->protocolText;
    EXPECT_TRUE(db().tableExists("POT_ЧАСОВЫЕ СРЕДНЕМЕСЯЧНЫЕ ТЕПЛОВЫЕ ПОТЕРИ"));
}

TEST_F(HeatLossMode, ShippedScriptsOnTheFixture) {
    fixture.startRun();
    run();
    ASSERT_EQ(fixture.run->flags.heatLossExitCode(), 0) << fixture.run->protocolText;
    EXPECT_EQ(fixture.run->protocolText.find("Скрипт"), std::string::npos) << fixture.run->protocolText;
    for (const char* file : kPotScripts) {
        // The output table is named after the script file without its extension. Cutting at the
        // last dot keeps earlier dots, and the brackets in the query allow names with blanks.
        const std::string table = std::string(file).substr(0, std::string(file).rfind('.'));
        EXPECT_FALSE(readTable(db(), "SELECT * FROM [" + table + "]").rows.empty()) << table;
    }

    // TEMP_PROD_OUT: ro at the mean of the month's planned temperatures (January: 85 between 50 and 100).
    const TableRows prod = readTable(db(), "SELECT * FROM TEMP_PROD_OUT WHERE mes = 1");
    ASSERT_EQ(prod.rows.size(), 1u);
    // 85 lies 0.7 of the way from 50 to 100, which gives 0.988 - 0.7 * 0.0296 = 0.96728.
    expectNear(prod.at(0, "ro").toDouble(), 0.988 + (85.0 - 50.0) / 50.0 * (0.9584 - 0.988), "ro");

    // Material characteristic: the channel section counts both pipes, 2·0.159·80 m².
    const TableRows material =
        readTable(db(), "SELECT * FROM [POT_Материальная характеристика] WHERE name_typ = 'К'");
    ASSERT_EQ(material.rows.size(), 1u);
    // The outer diameter in metres times the length of both pipes, 25.44 in all. The length below
    // is likewise doubled, 2 * 80 = 160.
    expectNear(material.at(0, "M").toDouble(), 2 * 0.159 * 80, "M");
    expectNear(material.at(0, "L").toDouble(), 160, "L");

    // Mean annual losses through the insulation, q·L·β·1e-6, of a buried (1985), a channel (2010) and
    // an overhead (1995) section: β below 150 mm beta_rasp, from 150 mm beta_mag of the laying's row.
    const TableRows yearly =
        readTable(db(), "SELECT * FROM [POT_Среднегодовые потери через изоляцию] ORDER BY uzel1, pr1");
    ASSERT_EQ(yearly.rows.size(), 4u);
    struct Yearly {
        int band;
        const char* laying;
        double diameter, length, beta;
        bool longOperation, supply, ret;
    };
    // In the order of uzel1, pr1, so the return pipe of the overhead section comes before its
    // supply, the reverse of the section table in the first test.
    const Yearly cases[] = {
        {1, "Б", 100, 120, kLocalLoss[0].beta_rasp, false, true, true},
        {4, "К", 150, 80, kLocalLoss[1].beta_mag, true, true, true},
        {2, "Н", 80, 40, kLocalLoss[2].beta_rasp, false, false, true}, // pr1 "О" sorts before "П"
        {2, "Н", 80, 40, kLocalLoss[2].beta_rasp, false, true, false},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const Yearly& c = cases[i];
        // The same seasonal norm as q in the section table, summed over the pipes the row stands
        // for. Length and β are applied only afterwards.
        const double q =
            (c.supply ? handNorm(c.band, c.laying, c.diameter, true, kT1, kT2, kTn, kTgr, c.longOperation)
                      : 0) +
            (c.ret ? handNorm(c.band, c.laying, c.diameter, false, kT1, kT2, kTn, kTgr, c.longOperation) : 0);
        expectNear(yearly.at(i, "Q_god").toDouble(), q * c.length * c.beta * 1e-6,
                   std::string("Q_god ") + c.laying);
    }

    // Network water: the pipes' volume (both pipes of the buried and channel sections, one each overhead).
    const double volume =
        3.141592653589793 / 4 * (2 * 0.1 * 0.1 * 120 + 2 * 0.15 * 0.15 * 80 + 2 * 0.082 * 0.082 * 40);
    const TableRows psv = readTable(db(), "SELECT * FROM [POT_МесПСВ]");
    ASSERT_EQ(psv.rows.size(), 1u);
    expectNear(psv.at(0, "V").toDouble(), volume, "V");
    // The volume is about 5.135, and January has 24 * 31 = 744 hours: 5.135 * 0.0025 * 744 is
    // about 9.55.
    expectNear(psv.at(0, "psv01").toDouble(), volume * 0.0025 * 24 * 31, "psv01");
    const TableRows hourly = readTable(db(), "SELECT * FROM [POT_ЧАСОВЫЕ СРЕДНЕМЕСЯЧНЫЕ ТЕПЛОВЫЕ ПОТЕРИ]");
    EXPECT_EQ(hourly.rows.size(), 12u);
}

TEST_F(HeatLossMode, InputChecksBlockTheModeWithTheirTexts) {
    struct Case {
        const char* what;
        std::string change;
        std::string message;
    };
    // A message is searched for as one piece. The last case therefore also requires its three
    // lines to follow each other directly and in this order.
    const Case cases[] = {
        {"no season start", "UPDATE [Система теплоснабжения] SET begin_year = NULL",
         "Не задана дата начала отопительного сезона\n"},
        {"season order",
         "UPDATE [Система теплоснабжения] SET begin_year = #2015-04-15#, end_year = #2015-10-15#",
         "В свойствах \"Системы теплоснабжения\" задайте дату начала отопительного сезона позже даты его "
         "окончания\n"},
        {"organisation", "INSERT INTO [Организация] (name) VALUES ('Подрядчик')",
         "В организации Подрядчик не указана категория организации\n"},
        {"air temperatures",
         "UPDATE [GT_Месячные температуры воздуха и грунта] SET tn_long_1 = 0, tn_long_2 = 0, tn_long_3 = 0, "
         "tn_long_4 = 0, tn_long_5 = 0, tn_long_6 = 0, tn_long_7 = 0, tn_long_8 = 0, tn_long_9 = 0, "
         "tn_long_10 = 0, tn_long_11 = 0, tn_long_12 = 0",
         "Не заданы ожидаемые среднемесячные температуры наружного воздуха\n"},
        {"schedule of another source", "UPDATE [GO_Месячный график работы источника] SET kod_ist = 'ТЭЦ2'",
         "В источнике тепла ТЭЦ на закладке \"График работы\" не заданы значения в графе \"Планируемая "
         "среднемесячная температура в подающем трубопроводе\"\n"
         "В источнике тепла ТЭЦ на закладке \"График работы\" не заданы значения в графе \"Планируемая "
         "среднемесячная температура в обратном трубопроводе\"\n"
         "На ТЭЦ не заданы продолжительность работы\n"},
    };
    for (const Case& c : cases) {
        // A fixture of its own for each case, since a change stays in the scheme and would trigger
        // its message in the cases after it. The helpers run() and db() work on the member fixture
        // and cannot be used here.
        HeatLossFixture local;
        local.change(c.change);
        local.startRun();
        runHeatLossScripts(*local.run, *local.lookups, PELTA_PROGRAM_DIR);
        EXPECT_NE(local.run->protocolText.find(c.message), std::string::npos) << c.what << "\n"
                                                                              << local.run->protocolText;
        // A blocked run ends with 3, while a failed script gives 1 and mere warnings 0.
        EXPECT_EQ(local.run->flags.heatLossExitCode(), 3) << c.what;
        EXPECT_TRUE(readTable(local.run->schemeDatabase(), "SELECT * FROM TEPLO_OUT").rows.empty()) << c.what;
        // Together with the empty TEPLO_OUT this shows that the checks stop the mode before
        // results are written.
        EXPECT_FALSE(local.run->schemeDatabase().tableExists("TEMP_PROD_OUT")) << c.what;
    }
}

TEST_F(HeatLossMode, WarningsAndSectionsWithoutDataGoOnWithoutARow) {
    // Three separate gaps: a section without a laying year, one without a diameter and consumers
    // with a24 at zero. None may stop the run; the first two cost the sections their rows.
    fixture.change("UPDATE [Участок теплопровода] SET dateend = NULL WHERE uzel1 = 'У1'");
    fixture.change("UPDATE [Участок теплопровода] SET diametr = 0 WHERE uzel1 = 'У2'");
    fixture.change("UPDATE [Потребитель реальный] SET a24 = 0");
    fixture.startRun();
    run();
    const std::string& protocol = fixture.run->protocolText;
    // Node names are padded with blanks in the protocol and the search is exact, so the blanks in
    // the literal matter.
    EXPECT_NE(protocol.find("[С1    У2                       ] - [С1    У3                       ] не задан "
                            "внутреннй диаметр\n"),
              std::string::npos)
        << protocol;
    EXPECT_NE(
        protocol.find("[С1    У1                       ] - [С1    У2                       ] не задан год "
                      "прокладки"),
        std::string::npos);
    EXPECT_NE(
        protocol.find("[С1    У4                       ] не задан Удельный объем воды в системе отопления\n"),
        std::string::npos);
    EXPECT_EQ(fixture.run->flags.heatLossExitCode(), 0);
    const TableRows sections = readTable(db(), "SELECT * FROM UT_TEPLO_OUT");
    // β rows for every outer diameter, the section without a year included (109, 9, 90, 56 mm).
    EXPECT_EQ(readTable(db(), "SELECT * FROM UT_KTP_OUT").rows.size(), 12u);
    ASSERT_EQ(sections.rows.size(), 2u); // the overhead section's two pipes
    // All floating-point columns are checked, whatever their names, so an infinity or NaN
    // spreading from the missing data is caught wherever it ends up.
    for (const auto& row : sections.rows)
        for (const dao::Variant& v : row)
            if (v.kind() == dao::Variant::Kind::Double) {
                EXPECT_TRUE(std::isfinite(v.toDouble()));
            }
}

TEST_F(HeatLossMode, AFailingScriptIsReportedAndTheOthersRun) {
    // A copy of the shipped scripts with one broken statement.
    const std::filesystem::path program = fixture.folder.path() / "program";
    std::filesystem::create_directories(program);
    // The scripts are copied into the fixture's folder, so the shipped ones stay as they are when
    // one is overwritten.
    std::filesystem::copy(std::filesystem::path(PELTA_PROGRAM_DIR) / "excel", program / "excel",
                          std::filesystem::copy_options::recursive);
    std::ofstream(program / "excel/pot/zima/POT_Нагрузки.txt", std::ios::trunc)
        << "# broken\nSELECT nonsense_column\nFROM [Потребитель реальный]\n";
    fixture.startRun();
    run(program);
    const std::string& protocol = fixture.run->protocolText;
    EXPECT_NE(protocol.find("Скрипт POT_Нагрузки.txt, строка 2: "), std::string::npos) << protocol;
    EXPECT_EQ(fixture.run->flags.heatLossExitCode(), 1);
    EXPECT_FALSE(db().tableExists("POT_Нагрузки"));
    EXPECT_TRUE(db().tableExists("POT_МесПСВ"));
    // The loss rows are kept: a script failure costs only that script's table, unlike a database
    // failure, which undoes the run.
    EXPECT_FALSE(readTable(db(), "SELECT * FROM UT_TEPLO_OUT").rows.empty());
}

TEST_F(HeatLossMode, ASourceNameWithQuotesIsAValueOfTheStatement) {
    const std::string source = "Т'Э\"Ц";
    // Inside a single-quoted literal the apostrophe is doubled and the double quote stands as it
    // is, so the stored name equals source.
    fixture.change("UPDATE [Расчетная схема] SET kod_ist = 'Т''Э\"Ц'");
    fixture.startRun(source);
    const std::filesystem::path folder = fixture.folder.path() / "pot";
    std::filesystem::create_directories(folder);
    // The marker as a value, inside a '...' and inside a "..." literal.
    std::ofstream(folder / "POT_Схемы.txt")
        << "# schemes of the source\nSELECT kod_rs, '$IST$' AS quoted, \"$IST$\" AS doubleQuoted\n"
           "FROM [Расчетная схема]\nWHERE kod_ist = $IST$\n";
    // The runner is called directly with one script, without the mode around it, so only the
    // handling of the marker is tested.
    ScriptRunner scripts(*fixture.run, db());
    ASSERT_TRUE(scripts.runPotScript(folder, "POT_Схемы.txt", source)) << fixture.run->protocolText;
    const TableRows rows = readTable(db(), "SELECT * FROM [POT_Схемы]");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.at(0, "kod_rs").toText(), "С1");
    EXPECT_EQ(rows.at(0, "quoted").toText(), source);
    EXPECT_EQ(rows.at(0, "doubleQuoted").toText(), source);
    // The statement changed nothing: the scheme row is as it was.
    EXPECT_EQ(readTable(db(), "SELECT * FROM [Расчетная схема]").at(0, "kod_ist").toText(), source);
}

} // namespace
} // namespace pelta::engine::heatloss

namespace pelta::engine::heatloss {
namespace {

TEST_F(HeatLossMode, ADatabaseFailureRollsTheWholeRunBack) {
    // A complete first run leaves four section rows, the state that the second run has to restore.
    fixture.startRun();
    run();
    ASSERT_EQ(fixture.run->flags.heatLossExitCode(), 0) << fixture.run->protocolText;
    ASSERT_EQ(readTable(db(), "SELECT * FROM UT_TEPLO_OUT").rows.size(), 4u);

    // The density cannot be stored in a one-character column: the layer refuses in mid-run.
    const std::filesystem::path program = fixture.folder.path() / "program";
    std::filesystem::create_directories(program);
    std::filesystem::copy(std::filesystem::path(PELTA_PROGRAM_DIR) / "excel", program / "excel",
                          std::filesystem::copy_options::recursive);
    // ro takes the text type of pr1 from this select, while the two temperatures are plain
    // numbers, so the density is the value that fails.
    std::ofstream(program / "excel/sql/Температуры Полные 3.sql", std::ios::trunc)
        << "SELECT pr1 AS ro, 60 AS t1A, 40 AS t2A FROM [Участок теплопровода]\n";
    // Marks the second run: section rows written by it would carry a length of 1, so old and new
    // rows can be told apart below.
    fixture.change("UPDATE [Участок теплопровода] SET dlina = 1");
    fixture.startRun();
    run(program);
    EXPECT_EQ(fixture.run->flags.heatLossExitCode(), 3);
    EXPECT_NE(fixture.run->protocolText.find("Ошибка базы данных: "), std::string::npos);
    EXPECT_NE(
        fixture.run->protocolText.find("Расчет тепловых потерь прерван, таблицы схемы остались прежними\n"),
        std::string::npos)
        << fixture.run->protocolText;
    const TableRows sections = readTable(db(), "SELECT * FROM UT_TEPLO_OUT");
    // The count alone would also fit rows rewritten by the second run; the length checked next
    // decides whose they are.
    ASSERT_EQ(sections.rows.size(), 4u);
    EXPECT_NE(sections.at(0, "dlina").toDouble(), 1.0); // the first run's rows
}

} // namespace
} // namespace pelta::engine::heatloss
