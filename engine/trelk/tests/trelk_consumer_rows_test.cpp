// trelk's consumer rows as an engineer reads them after a throttling run and
// a regime run: PT_OUT of real consumers of each connection kind, of a
// generalised consumer and of a consumer modelled by its heat-substation
// scheme, with their heats, requirements, supply percentages and cooling
// times worked out by hand from the loads; RPP_OUT; the heat balance of the
// network read back from the result tables.

#include "engine/entry/tests/schemenetworks.h"
#include "engine/trelk/tests/trelkrun.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelta::engine::testing {
namespace {

// The rows of a query, each as column name → value (NULL columns left out).
using Row = std::map<std::string, dao::Variant>;
std::vector<Row> rowsOf(const std::string& path, const std::string& sql, const dao::Params& params = {}) {
    dao::Database db;
    db.open(path);
    dao::Recordset rs(db);
    rs.open(sql, params, dao::RecordsetType::Snapshot);
    std::vector<Row> rows;
    for (; !rs.isEOF(); rs.moveNext()) {
        Row& row = rows.emplace_back();
        for (int i = 0; i < rs.fieldCount(); ++i)
            if (!rs.value(i).isNull())
                row[rs.field(i).name] = rs.value(i);
    }
    return rows;
}

// A numeric column; 0 for an empty one, as the readers of PT_OUT take it.
double number(const Row& row, const char* column) {
    const auto it = row.find(column);
    return it == row.end() ? 0.0 : it->second.toDouble();
}
bool empty(const Row& row, const char* column) {
    return !row.contains(column);
}
std::string text(const Row& row, const char* column) {
    const auto it = row.find(column);
    return it == row.end() ? std::string() : it->second.toText();
}

Row ptOutRow(const std::string& path, const std::string& uzel) {
    const std::vector<Row> rows =
        rowsOf(path, "SELECT * FROM [PT_OUT] WHERE [kod] = '1' AND [uzel] = ?", dao::Params{uzel});
    EXPECT_EQ(rows.size(), 1u) << uzel;
    return rows.empty() ? Row{} : rows.front();
}

// A consumer of object 1 behind its own supply and return sections from A,
// with the template's specific flows, variation coefficients and design
// temperatures (kodtr "1": Tn_r = -25 °C) and an accumulation of 40 h.
void addConsumer(SchemeFixture& scheme, const std::string& uzel, std::vector<Cell> loads) {
    std::vector<Cell> cells{{"kod", "1"},       {"uzel", uzel},   {"sost", " "},     {"geodz", 100.0},
                            {"kodur", "1"},     {"kodtr", "1"},   {"kodkv", "1"},    {"Tr_tv_co", 18.0},
                            {"Tr_tv_cv", 16.0}, {"Tr_gvs", 60.0}, {"k_akkuml", 40.0}};
    cells.insert(cells.end(), loads.begin(), loads.end());
    scheme.row("Потребитель реальный", cells);
    scheme.section("A", uzel, " ", 100.0);
}

// Source И (heads 60 and 20 m above its ground of 100 m), a section to A and
// from A one consumer of each connection kind, a generalised consumer and a
// consumer with a differential-pressure regulator.
void buildConsumerKinds(SchemeFixture& scheme) {
    scheme.source("И", 100.0).node("A", 100.0).fixedHead("И", 60.0, 20.0);
    // The main: 500 m in an insulated channel, so it loses heat.
    scheme.row("Участок теплопровода", {{"kod1", "1"},
                                        {"uzel1", "И"},
                                        {"pr1", " "},
                                        {"kod2", "1"},
                                        {"uzel2", "A"},
                                        {"pr2", " "},
                                        {"diametr", 300.0},
                                        {"tol", 8.0},
                                        {"dlina", 500.0},
                                        {"scher", 0.5},
                                        {"name_typ", "К"},
                                        {"chanwidth", 0.8},
                                        {"chanheight", 1.1},
                                        {"kti", 1.0},
                                        {"kolwork", 1},
                                        {"kod_izol", 1},
                                        {"thickizol", 50.0},
                                        {"depth", 1.0}});
    scheme.row("Здание", {{"nomer_building", 7}, {"name_building", "Здание 7"}});
    addConsumer(scheme, "Прямое", {{"otoplz", 0.5}, {"name_building", "Дом 1"}});
    addConsumer(scheme, "Элеватор", {{"otoplz", 0.5}, {"uf", 2.2}, {"a7", 1.5}, {"nomer_building", 7}});
    addConsumer(scheme, "Независимое", {{"otopln", 0.5}});
    addConsumer(scheme, "ГВС", {{"otoplz", 0.5}, {"gvpr", 0.2}, {"gvs_max", 0.3}});
    addConsumer(scheme, "Регулятор", {{"otoplz", 0.3}, {"pr_avar_TP", "Д"}, {"p_per_PD", 1000.0}});
    scheme.row("Потребитель обобщенный", {{"kod", "1"},
                                          {"uzel", "Квартал"},
                                          {"sost", " "},
                                          {"geodz", 100.0},
                                          {"kodur", "1"},
                                          {"kodtr", "1"},
                                          {"kodkv", "1"},
                                          {"k_akkuml", 40.0},
                                          {"otopl_zco", 1.0},
                                          {"Tr_tv_co_zco", 18.0},
                                          {"Tr_tv_cv", 16.0}});
    scheme.section("A", "Квартал", " ", 150.0);
}

// Runs the engineer's two steps: throttling at -25 °C, then the regime at
// `tn`. The source keeps 140 °C, near the 150/70 graph the template's design
// temperatures are made for, so the buildings are warm.
void throttleThenRegime(SchemeFixture& scheme, double tn) {
    const TrelkRun throttling = runTrelk(scheme, {"-Tn", "-25", "-dross", "-dross_yes", "-Tist", "1", "150"});
    ASSERT_EQ(throttling.exitStatus, 0) << throttling.output;
    const TrelkRun regime = runTrelk(scheme, {"-Tn", std::to_string(tn), "-Tist", "1", "140"});
    ASSERT_EQ(regime.exitStatus, 0) << regime.output;
    EXPECT_EQ(regime.output.find("деление на ноль"), std::string::npos) << regime.output;
}

// Heating at tn scaled from its design load at Tn_r = -25 °C for an indoor 18 °C.
double heatingAt(double load, double tn) {
    return load * (18.0 - tn) / (18.0 + 25.0);
}

// The cooling rate of the reference rows at k_akkuml 40 h and 20 °C below
// zero: (18 + 20) / 40 °C per hour (the column t_20 of the row for 40).
constexpr double kCoolingRate = 38.0 / 40.0;

constexpr double kRelative = 2e-6; // rows hold 7 significant digits

void expectNear(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, kRelative * std::max(1.0, std::fabs(expected)) * 10) << what;
}

TEST(TrelkConsumerRows, RealConsumersOfEachConnectionKind) {
    SchemeFixture scheme;
    buildConsumerKinds(scheme);
    const double tn = -20.0;
    throttleThenRegime(scheme, tn);

    struct Case {
        const char* uzel;
        double dependent, independent; // design heating loads, Gcal/h
        double hotWater;               // gvpr · gvs_max: the "расчетная" closed hot-water load
        const char* building;
        double requiredHead; // Gneob by hand
    };
    const Case cases[] = {
        {"Прямое", 0.5, 0.0, 0.0, "Дом 1", 6.0},
        // 1.4 · (1 + 2.2)² · a7 of 1.5 m
        {"Элеватор", 0.5, 0.0, 0.0, "Здание 7", 1.4 * 3.2 * 3.2 * 1.5},
        {"Независимое", 0.0, 0.5, 0.0, "", 10.0},
        {"ГВС", 0.5, 0.0, 0.2 * 0.3, "", 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uzel);
        const Row row = ptOutRow(scheme.path(), c.uzel);
        const double t1 = number(row, "t1"), t2 = number(row, "t2");
        const double flow = number(row, "a15");
        EXPECT_GT(flow, 0.0);
        EXPECT_GT(t1, t2 + 10.0);
        // The heat of the closed systems is the circulation's own enthalpy drop.
        EXPECT_NEAR(number(row, "Qsum_z"), flow * (t1 - t2) / 1000.0, 1e-4 * number(row, "Qsum_z"));
        EXPECT_DOUBLE_EQ(number(row, "Qfact"), number(row, "Qsum_z"));
        EXPECT_NEAR(number(row, "Qotz") + number(row, "Qotn") + number(row, "dop17"), number(row, "Qsum_z"),
                    2e-6);
        EXPECT_EQ(text(row, "a3"), c.building);
        expectNear(number(row, "Gneob"), c.requiredHead, "Gneob");

        // Requirements at -20 °C: heating scaled by (18 + 20) / (18 + 25), hot water by its mode.
        const double heating = heatingAt(c.dependent, tn) + heatingAt(c.independent, tn);
        expectNear(number(row, "Qotz_treb"), heatingAt(c.dependent, tn), "Qotz_treb");
        expectNear(number(row, "Qotn_treb"), heatingAt(c.independent, tn), "Qotn_treb");
        expectNear(number(row, "Qgvz_treb"), c.hotWater, "Qgvz_treb");
        expectNear(number(row, "Qras_gv_z"), c.hotWater, "Qras_gv_z");
        expectNear(number(row, "Qtreb"), heating + c.hotWater, "Qtreb");

        // Supply percentages from the row's own heats over the requirements.
        expectNear(number(row, "Q_obesp_min"), number(row, "Qfact") * 100.0 / (heating + c.hotWater),
                   "Q_obesp_min");
        expectNear(number(row, "Q_obesp_otopl_min"),
                   (number(row, "Qotz") + number(row, "Qotn")) * 100.0 / heating, "Q_obesp_otopl_min");
        if (c.hotWater > 0.0) {
            EXPECT_GT(number(row, "dop17"), 0.0);
            expectNear(number(row, "Q_obesp_gvs_min"), number(row, "dop17") * 100.0 / c.hotWater,
                       "Q_obesp_gvs_min");
        } else {
            EXPECT_TRUE(empty(row, "Q_obesp_gvs_min"));
        }
        // Cooling to 8 °C from the indoor temperature at the reference rate.
        EXPECT_GT(number(row, "tv"), 8.0);
        expectNear(number(row, "tzam"), (number(row, "tv") - 8.0) / kCoolingRate, "tzam");
    }
}

TEST(TrelkConsumerRows, GeneralisedConsumerAndRegulatorRows) {
    SchemeFixture scheme;
    buildConsumerKinds(scheme);
    const double tn = -20.0;
    throttleThenRegime(scheme, tn);

    const Row row = ptOutRow(scheme.path(), "Квартал");
    const double t1 = number(row, "t1"), t2 = number(row, "t2");
    const double flow = number(row, "a15");
    EXPECT_GT(flow, 0.0);
    EXPECT_GT(t1, t2 + 10.0);
    EXPECT_TRUE(empty(row, "a3"));
    EXPECT_NEAR(number(row, "Qotz"), flow * (t1 - t2) / 1000.0, 1e-4 * number(row, "Qotz"));
    EXPECT_DOUBLE_EQ(number(row, "Qfact"), number(row, "Qotz"));
    expectNear(number(row, "Qotz_treb"), heatingAt(1.0, tn), "Qotz_treb");
    expectNear(number(row, "Qtreb"), heatingAt(1.0, tn), "Qtreb");
    expectNear(number(row, "Q_obesp_min"), number(row, "Qfact") * 100.0 / heatingAt(1.0, tn), "Q_obesp_min");
    // A generalised consumer cools from its design indoor temperature.
    expectNear(number(row, "tzam"), (18.0 - 8.0) / kCoolingRate, "tzam");

    // The regulator cannot hold 1000 m; the others have no regulator.
    const std::vector<Row> regulators = rowsOf(scheme.path(), "SELECT * FROM [RPP_OUT]");
    ASSERT_EQ(regulators.size(), 1u);
    EXPECT_EQ(text(regulators[0], "uzel"), "Регулятор");
    EXPECT_EQ(text(regulators[0], "polozhenie"), "Открыт");
    // Its own PT_OUT row carries its heat like any other.
    const Row regulated = ptOutRow(scheme.path(), "Регулятор");
    EXPECT_GT(number(regulated, "t1"), number(regulated, "t2"));
    EXPECT_GT(number(regulated, "Qfact"), 0.0);
}

// A generalised consumer with heating and a parallel hot-water group without
// heating of its own: the heating keeps its flow and is reported as heating,
// the hot water as hot water, and together they are the water's heat.
TEST(TrelkConsumerRows, GeneralisedConsumersHeatingStaysHeatingBesideItsHotWater) {
    SchemeFixture scheme;
    scheme.source("И", 100.0).node("A", 100.0).fixedHead("И", 60.0, 20.0);
    scheme.section("И", "A", " ", 200.0);
    scheme.row("Потребитель обобщенный", {{"kod", "1"},
                                          {"uzel", "Квартал"},
                                          {"sost", " "},
                                          {"geodz", 100.0},
                                          {"kodur", "1"},
                                          {"kodtr", "1"},
                                          {"kodkv", "1"},
                                          {"k_akkuml", 40.0},
                                          {"otopl_zco", 1.0},
                                          {"Tr_tv_co_zco", 18.0},
                                          {"Tr_tv_cv", 16.0},
                                          {"gv_pr", 0.2},
                                          {"gvs_max_pr", 2.0},
                                          {"Tr_gvs_pr", 60.0},
                                          {"Tr_tv_co_pr", 18.0}});
    scheme.section("A", "Квартал", " ", 150.0);
    const double tn = -20.0;
    throttleThenRegime(scheme, tn);

    const Row row = ptOutRow(scheme.path(), "Квартал");
    const double t1 = number(row, "t1"), t2 = number(row, "t2");
    const double flow = number(row, "a15");
    EXPECT_GT(flow, 0.0);
    EXPECT_GT(t1, t2 + 10.0);
    // Heating near its requirement at a flow sized for it, not 0.
    expectNear(number(row, "Qotz_treb"), heatingAt(1.0, tn), "Qotz_treb");
    EXPECT_NEAR(number(row, "Qotz"), heatingAt(1.0, tn), 0.1 * heatingAt(1.0, tn));
    EXPECT_GT(number(row, "dop17"), 0.0);
    EXPECT_LT(number(row, "dop17"), number(row, "Qotz"));
    EXPECT_NEAR(number(row, "Qotz") + number(row, "dop17"), flow * (t1 - t2) / 1000.0,
                1e-4 * number(row, "Qsum_z"));
}

TEST(TrelkConsumerRows, TheSourceGivesWhatTheConsumersTakeAndThePipesLose) {
    SchemeFixture scheme;
    buildConsumerKinds(scheme);
    throttleThenRegime(scheme, -20.0);
    const std::string& path = scheme.path();
    const auto value = [&](const std::string& sql) {
        const std::vector<Row> rows = rowsOf(path, sql);
        return rows.empty() ? std::nan("") : number(rows.front(), "v");
    };
    // The water leaves the source on its supply pipe and comes back on its return.
    const double supplyFlow = value("SELECT [a13] AS v FROM [UT_OUT] WHERE [uzel1] = 'И' AND [pr1] = 'П'");
    const double returnFlow = -value("SELECT [a13] AS v FROM [UT_OUT] WHERE [uzel1] = 'И' AND [pr1] = 'О'");
    const double supplyT = value("SELECT [t] AS v FROM [US_OUT] WHERE [uzel] = 'И' AND [pr] = 'П'");
    const double returnT = value("SELECT [t] AS v FROM [US_OUT] WHERE [uzel] = 'И' AND [pr] = 'О'");
    EXPECT_NEAR(supplyFlow, returnFlow, 1e-5 * supplyFlow);
    const double sourceHeat = (supplyFlow * supplyT - returnFlow * returnT) / 1000.0;
    const double consumers = value("SELECT TOTAL([Qfact]) AS v FROM [PT_OUT]");
    const double losses = value("SELECT TOTAL([tpot]) AS v FROM [UT_OUT]");
    EXPECT_GT(losses, 0.0);
    EXPECT_NEAR(consumers + losses, sourceHeat, 1e-3 * sourceHeat);
}

// The throttling run stores a generalised consumer's resistance and heads as
// a real one's: the available head over its design circulation squared.
TEST(TrelkConsumerRows, ThrottlingStoresTheGeneralisedConsumersResistance) {
    SchemeFixture scheme;
    buildConsumerKinds(scheme);
    const TrelkRun throttling = runTrelk(scheme, {"-Tn", "-25", "-dross", "-dross_yes"});
    ASSERT_EQ(throttling.exitStatus, 0) << throttling.output;
    const Row row = ptOutRow(scheme.path(), "Квартал");
    const std::vector<Row> stored = rowsOf(scheme.path(), "SELECT * FROM [Потребитель обобщенный]");
    ASSERT_EQ(stored.size(), 1u);
    const double designFlow = number(stored[0], "G_otoplz");
    EXPECT_GT(designFlow, 0.0);
    expectNear(number(stored[0], "gsz"), number(row, "a23") / (designFlow * designFlow), "gsz");
    expectNear(number(stored[0], "pP"), number(row, "a21"), "pP");
    expectNear(number(stored[0], "pO"), number(row, "a22"), "pO");
}

// A node of a scheme network: (uzel, pr) inside consumer `owner`.
using SchemeNode = std::pair<const char*, const char*>;

// The nodes of the scheme network of consumer `owner`.
void addSchemeNodes(SchemeFixture& scheme, const std::string& owner,
                    std::initializer_list<SchemeNode> nodes) {
    for (const auto& [uzel, pr] : nodes)
        scheme.row("Узел", {{"kod", "1"},
                            {"uzel", uzel},
                            {"pr", pr},
                            {"kod_p", "1"},
                            {"uzel_p", owner},
                            {"pr_p", " "},
                            {"geodz", 100.0}});
}

// An element of `table` between two nodes of the scheme network of `owner`.
void addSchemeElement(SchemeFixture& scheme, const std::string& owner, const char* table, SchemeNode from,
                      SchemeNode to, std::vector<Cell> more = {}) {
    std::vector<Cell> cells{{"kod_p", "1"}, {"uzel_p", owner},     {"pr_p", " "},
                            {"kod1", "1"},  {"uzel1", from.first}, {"pr1", from.second},
                            {"kod2", "1"},  {"uzel2", to.first},   {"pr2", to.second}};
    cells.insert(cells.end(), more.begin(), more.end());
    scheme.row(table, cells);
}

// An open steel gate valve of 80 mm.
const std::vector<Cell> kGate{{"name_zd", "С"}, {"diametr", 80.0}, {"otn_kv", 1.0}, {"proz_kv", 100.0}};
const std::vector<Cell> kElevator{
    {"nomer_elv", 1}, {"du_elevat", 4.7}, {"pr_elevat", "Р"}, {"d_chamber", 15.0}};

// A consumer whose heat substation is its scheme network: an elevator of the
// scheme "1" between the scheme's connection nodes, so its supply and return
// nodes are joined by the elevator alone.
TEST(TrelkConsumerRows, ConsumerModelledByItsScheme) {
    SchemeFixture scheme;
    scheme.source("И", 100.0).node("A", 100.0).fixedHead("И", 60.0, 20.0);
    scheme.section("И", "A", " ", 200.0);
    addConsumer(scheme, "Схема", {{"otoplz", 0.5}, {"uf", 2.2}, {"cxema", "1"}, {"name_building", "Дом"}});
    addSchemeNodes(scheme, "Схема", {{"Т1", "П"}, {"Т2", "О"}});
    addSchemeElement(scheme, "Схема", "Элеватор", {"Т1", "П"}, {"Т2", "О"}, kElevator);
    throttleThenRegime(scheme, -20.0);

    const Row row = ptOutRow(scheme.path(), "Схема");
    const double t1 = number(row, "t1"), t2 = number(row, "t2");
    EXPECT_GT(t1, t2 + 10.0);
    EXPECT_EQ(text(row, "a3"), "Дом");
    // The heat of the scheme is the elevator's enthalpy drop between the
    // consumer's nodes, read from its own result row.
    const std::vector<Row> elevator =
        rowsOf(scheme.path(), "SELECT [ras] FROM [ANY_OUT] WHERE [uzel_p] = 'Схема'");
    ASSERT_EQ(elevator.size(), 1u);
    const double flow = std::fabs(number(elevator[0], "ras"));
    EXPECT_GT(flow, 0.0);
    EXPECT_NEAR(number(row, "Qfact"), flow * (t1 - t2) / 1000.0, 1e-4 * number(row, "Qfact"));
    EXPECT_DOUBLE_EQ(number(row, "Qsum_z"), number(row, "Qfact"));
    expectNear(number(row, "Qtreb"), heatingAt(0.5, -20.0), "Qtreb");
    expectNear(number(row, "Q_obesp_min"), number(row, "Qfact") * 100.0 / heatingAt(0.5, -20.0),
               "Q_obesp_min");
}

// Heating through an elevator and the radiators behind it: the elevator mixes
// the supply with the system's return in the consumer's ratio u, so
// the water between them stands at (t2 · u + t1) / (u + 1); the radiators take
// the heat down to t2. The row counts the system once.
TEST(TrelkConsumerRows, ElevatorMixesAndTheRadiatorsBehindItTakeTheHeat) {
    SchemeFixture scheme;
    scheme.source("И", 100.0).node("A", 100.0).fixedHead("И", 60.0, 20.0);
    scheme.section("И", "A", " ", 200.0);
    addConsumer(scheme, "Эл", {{"otoplz", 0.5}, {"uf", 2.2}, {"a7", 1.5}, {"cxema", "1"}});
    addSchemeNodes(scheme, "Эл", {{"Т1", "П"}, {"Т2", "О"}, {"4", "П"}});
    addSchemeElement(scheme, "Эл", "Элеватор", {"Т1", "П"}, {"4", "П"}, kElevator);
    addSchemeElement(scheme, "Эл", "Радиаторы системы отопления", {"4", "П"}, {"Т2", "О"});
    throttleThenRegime(scheme, -20.0);

    const Row row = ptOutRow(scheme.path(), "Эл");
    const double t1 = number(row, "t1"), t2 = number(row, "t2");
    EXPECT_GT(t1, t2 + 10.0);
    const std::vector<Row> mid = rowsOf(
        scheme.path(), "SELECT [t] FROM [US_OUT] WHERE [uzel] = '4' AND [pr] = 'П' AND [uzel_p] = 'Эл'");
    ASSERT_EQ(mid.size(), 1u);
    // The coefficient as the throttling run left it in the consumer's row.
    const std::vector<Row> consumer =
        rowsOf(scheme.path(), "SELECT [uf] FROM [Потребитель реальный] WHERE [uzel] = 'Эл'");
    ASSERT_EQ(consumer.size(), 1u);
    const double u = number(consumer[0], "uf");
    EXPECT_GT(u, 0.0);
    const double mixed = (t2 * u + t1) / (u + 1.0);
    EXPECT_NEAR(number(mid[0], "t"), mixed, 0.01);
    EXPECT_NEAR(number(row, "t03"), mixed, 0.01);
    // One system: its flow counted once, its heat the water's whole drop.
    const std::vector<Row> elevator =
        rowsOf(scheme.path(), "SELECT [ras] FROM [ANY_OUT] WHERE [uzel_p] = 'Эл'");
    ASSERT_FALSE(elevator.empty());
    const double flow = std::fabs(number(elevator[0], "ras"));
    expectNear(number(row, "a4"), flow, "a4");
    expectNear(number(row, "a15"), flow, "a15");
    EXPECT_NEAR(number(row, "Qotz"), flow * (t1 - t2) / 1000.0, 1e-4 * number(row, "Qotz"));
    EXPECT_NEAR(number(row, "Qfact"), flow * (t1 - t2) / 1000.0, 1e-4 * number(row, "Qfact"));
    EXPECT_NEAR(number(row, "Gsm"), (u + 1.0) * flow, 1e-4 * number(row, "Gsm"));
}

// An air heater of the scheme "5" between its nodes 1П and 2О, joined to the
// consumer's supply and return through gate valves: the row takes the air
// heater's flow as ventilation and circulation and its heat as ventilation
// heat.
TEST(TrelkConsumerRows, AirHeaterOfAScheme) {
    SchemeFixture scheme;
    scheme.source("И", 100.0).node("A", 100.0).fixedHead("И", 60.0, 20.0);
    scheme.section("И", "A", " ", 200.0);
    addConsumer(scheme, "Вент", {{"ventil", 0.3}, {"a8", 2.0}, {"cxema", "5"}});
    addSchemeNodes(scheme, "Вент", {{"Т1", "П"}, {"Т2", "О"}, {"1", "П"}, {"2", "О"}});
    addSchemeElement(scheme, "Вент", "Задвижка", {"Т1", "П"}, {"1", "П"}, kGate);
    addSchemeElement(scheme, "Вент", "Калориферная установка", {"1", "П"}, {"2", "О"}, {{"sost", " "}});
    addSchemeElement(scheme, "Вент", "Задвижка", {"2", "О"}, {"Т2", "О"}, kGate);
    throttleThenRegime(scheme, -20.0);

    const Row row = ptOutRow(scheme.path(), "Вент");
    const double t1 = number(row, "t1"), t2 = number(row, "t2");
    const double flow = number(row, "a6");
    EXPECT_GT(flow, 0.0);
    EXPECT_GT(t1, t2 + 10.0);
    expectNear(number(row, "a15"), flow, "a15");
    EXPECT_GT(number(row, "dop8"), 0.0); // air after the heater
    // The scheme's heat is the air heater's enthalpy drop, which its regime gives as ventilation heat.
    EXPECT_NEAR(number(row, "Qsum_z"), flow * (t1 - t2) / 1000.0, 1e-4 * number(row, "Qsum_z"));
    EXPECT_NEAR(number(row, "dop12"), number(row, "Qsum_z"), 1e-4 * number(row, "Qsum_z"));
    // Ventilation at -20 °C scaled from -14 °C (Tn_r_v) for 16 °C inside.
    const double ventilation = 0.3 * (16.0 + 20.0) / (16.0 + 14.0);
    expectNear(number(row, "Qvent_treb"), ventilation, "Qvent_treb");
    expectNear(number(row, "Q_obesp_otopl_min"), number(row, "dop12") * 100.0 / ventilation,
               "Q_obesp_otopl_min");
}

// The whole scheme "1": heating through an elevator and radiators, and a
// hot-water heater (its second stage) between the scheme's supply and return.
TEST(TrelkConsumerRows, HotWaterHeaterOfAScheme) {
    SchemeFixture scheme;
    scheme.source("И", 100.0).node("A", 100.0).fixedHead("И", 60.0, 20.0);
    scheme.section("И", "A", " ", 200.0);
    addConsumer(scheme, "ГВ",
                {{"otoplz", 0.5},
                 {"uf", 2.2},
                 {"a7", 1.5},
                 {"gvpr", 0.2},
                 {"gvs_max", 0.3},
                 {"a23", 3.0},
                 {"cxema", "1"}});
    addSchemeNodes(scheme, "ГВ", {{"Т1", "П"}, {"Т2", "О"}, {"1", "П"}, {"3", "П"}, {"4", "П"}, {"2", "О"}});
    addSchemeElement(scheme, "ГВ", "Задвижка", {"Т1", "П"}, {"1", "П"}, kGate);
    addSchemeElement(scheme, "ГВ", "Задвижка", {"1", "П"}, {"3", "П"}, kGate);
    addSchemeElement(scheme, "ГВ", "Элеватор", {"3", "П"}, {"4", "П"}, kElevator);
    addSchemeElement(scheme, "ГВ", "Радиаторы системы отопления", {"4", "П"}, {"2", "О"});
    addSchemeElement(scheme, "ГВ", "Теплообменник", {"1", "П"}, {"2", "О"});
    addSchemeElement(scheme, "ГВ", "Задвижка", {"2", "О"}, {"Т2", "О"}, kGate);
    throttleThenRegime(scheme, -20.0);

    const Row row = ptOutRow(scheme.path(), "ГВ");
    const double t1 = number(row, "t1"), t2 = number(row, "t2");
    EXPECT_GT(t1, t2 + 10.0);
    // The heater's flow is the consumer's hot-water flow and its circulation.
    const double heaterFlow = number(row, "a11");
    EXPECT_GT(heaterFlow, 0.0);
    expectNear(number(row, "Ggws"), heaterFlow, "Ggws");
    expectNear(number(row, "a15"), heaterFlow, "a15");
    // Heated water leaves warmer than the cold water and the heating water cooler than it came.
    EXPECT_GT(number(row, "tg"), 5.0);
    EXPECT_LT(number(row, "t2gws"), t1);
    expectNear(number(row, "dop17"), (number(row, "tg") - 5.0) * number(row, "Gx") * 0.001, "dop17");
    // The scheme's heat is the enthalpy drop of all the water from the
    // consumer's supply to its return: the flow through its inlet valve.
    const std::vector<Row> inlet =
        rowsOf(scheme.path(), "SELECT [a9] FROM [ZD_OUT] WHERE [uzel_p] = 'ГВ' AND [uzel1] = 'Т1'");
    ASSERT_FALSE(inlet.empty());
    const double flow = std::fabs(number(inlet[0], "a9"));
    EXPECT_GT(flow, heaterFlow);
    EXPECT_NEAR(number(row, "Qfact"), flow * (t1 - t2) / 1000.0, 1e-3 * number(row, "Qfact"));
}

} // namespace
} // namespace pelta::engine::testing
