// trelk as a process on small scheme databases (copies of the shipped
// template with a few rows): the stops before the fragments, the fragment
// announcements, the options of the solve, and the exit code the run's flags
// compose.

#include "engine/entry/tests/schemenetworks.h"
#include "engine/input/nodekey.h"
#include "engine/trelk/tests/trelkrun.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace pelta::engine::testing {
namespace {

// The display name of a node of object 1.
std::string shown(const std::string& uzel, const char* pipe) {
    return nodeKeyDisplayName(formatNodeName("1", uzel, pipe));
}

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

void setHeatSystem(SchemeFixture& scheme, double tOr, double tVnew) {
    scheme.db().execute("UPDATE [Система теплоснабжения] SET [t_or] = ?, [t_vnew] = ?",
                        dao::Params{tOr, tVnew});
}

TEST(TrelkFragments, OneSourceAndOneConsumerAreSolvedWithTheThermalRegime) {
    SchemeFixture scheme;
    buildSourceAndConsumer(scheme);
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20"});
    // A fragment of more than two nodes is announced; no Newton failure and
    // no law mismatch; the thermal regime runs, so nothing is skipped.
    EXPECT_TRUE(contains(r.output, "фрагмент 1 из 1\n")) << r.output;
    EXPECT_FALSE(contains(r.output, "ошибка 65")) << r.output;
    EXPECT_FALSE(contains(r.output, "Предупреждение")) << r.output;
    EXPECT_FALSE(contains(r.output, "Фатальная ошибка")) << r.output;
    EXPECT_EQ(r.exitStatus, 0) << r.output;
}

TEST(TrelkFragments, ARegimeWithoutAnyConsumerResistanceFailsUntilAThrottlingRunStoresThem) {
    SchemeFixture scheme;
    buildSeriesNetwork(scheme);
    addRealConsumer(scheme, "Л");
    scheme.section("A", "Л");
    const std::string summary = "Ни у одного из 2 потребителей не задано сопротивление; сопротивления "
                                "записывает расчет с дросселированием (-dross -dross_yes)\n";
    const TrelkRun never = runTrelk(scheme, {"-Tn", "-20"});
    EXPECT_EQ(never.exitStatus, 1) << never.output;
    EXPECT_EQ(countOf(never.output, summary), 1) << never.output;
    // The line of each consumer stays.
    EXPECT_EQ(countOf(never.output, " не задано сопротивление\n"), 2) << never.output;

    const TrelkRun throttling = runTrelk(scheme, {"-Tn", "-20", "-dross", "-dross_yes"});
    EXPECT_EQ(throttling.exitStatus, 0) << throttling.output;
    const TrelkRun regime = runTrelk(scheme, {"-Tn", "-20"});
    EXPECT_EQ(regime.exitStatus, 0) << regime.output;
    EXPECT_FALSE(contains(regime.output, "не задано сопротивление")) << regime.output;
}

TEST(TrelkFragments, TwoConnectedFixedHeadNodesFormOneFragment) {
    SchemeFixture scheme;
    buildSourceAndConsumer(scheme);
    scheme.node("Б", 100.0).section("A", "Б").fixedHead("Б", 55.0, 25.0);
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20"});
    // One fragment, both fixed-head nodes named in node-map order.
    EXPECT_EQ(countOf(r.output, "фрагмент "), 1) << r.output;
    EXPECT_TRUE(contains(r.output, "фрагмент 1 из 1\nУзлов с заданным напором 2\n" + shown("Б", "О") + "\n" +
                                       shown("И", "О") + "\n"))
        << r.output;
    EXPECT_EQ(r.exitStatus, 0) << r.output;
}

TEST(TrelkFragments, FixedHeadNodeWithoutABranchStartsNoFragment) {
    SchemeFixture scheme;
    buildSourceAndConsumer(scheme);
    // A return head on a node that no element joins (no supply head, so no
    // virtual pump either): no branch.
    scheme.node("Одинокий", 90.0).fixedHead("Одинокий", 0.0, 20.0);
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20"});
    EXPECT_TRUE(contains(r.output, "фрагмент 1 из 1\n")) << r.output;
    EXPECT_FALSE(contains(r.output, "Одинокий")) << r.output;
    EXPECT_EQ(r.exitStatus, 0) << r.output;
}

TEST(TrelkFragments, StopsBeforeAnyFragment) {
    struct StopCase {
        const char* name;
        std::function<void(SchemeFixture&)> build;
        std::vector<std::string> options;
        std::string lines;
    };
    const StopCase cases[] = {
        {"no fixed-head node",
         [](SchemeFixture& s) { s.source("И", 100.0).node("A", 100.0).section("И", "A"); },
         {"-Tn", "-20"},
         "Нет узлов связанных с узлом с заданным напором\n"},
        {"below t_or",
         [](SchemeFixture& s) {
             buildSourceAndConsumer(s);
             setHeatSystem(s, -26.0, 8.0);
         },
         {"-Tn", "-40"},
         "Температура наружного воздуха должна быть от -26 до 8\nРасчет режима не производится\n"},
        {"no heat-supply system",
         [](SchemeFixture& s) {
             buildSourceAndConsumer(s);
             s.db().execute("DELETE FROM [Система теплоснабжения]");
         },
         {"-Tn", "-20"},
         "Не задана Система теплоснабжения\n"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture scheme;
        c.build(scheme);
        const TrelkRun r = runTrelk(scheme, c.options);
        // A run that computes nothing fails, and the result tables are not
        // recreated (the template has none).
        EXPECT_TRUE(r.output.ends_with(c.lines + "Фатальная ошибка\n")) << r.output;
        EXPECT_FALSE(contains(r.output, "фрагмент")) << r.output;
        EXPECT_EQ(r.exitStatus, 1) << r.output;
        dao::Database db;
        db.open(scheme.path());
        EXPECT_FALSE(db.tableExists("US_OUT"));
    }
}

TEST(TrelkFragments, SummerRunsOutsideTheHeatingRange) {
    SchemeFixture scheme;
    buildSourceAndConsumer(scheme);
    setHeatSystem(scheme, -26.0, 8.0);
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-40", "-leto"});
    EXPECT_FALSE(contains(r.output, "Температура наружного воздуха должна быть")) << r.output;
    EXPECT_TRUE(contains(r.output, "фрагмент 1 из 1\n")) << r.output;
}

TEST(TrelkFragments, AFatalLoadStopsTheRunWithExitCodeOne) {
    struct FatalCase {
        const char* name;
        std::function<void(SchemeFixture&)> add;
        std::string line;
    };
    const FatalCase cases[] = {
        {"a node whose object code has no calculation-scheme row",
         [](SchemeFixture& s) {
             s.row("Узел", {{"kod", "9"}, {"uzel", "Чужой"}, {"pr", " "}, {"geodz", 100.0}});
         },
         ""},
        {"two heat sources with one code", [](SchemeFixture& s) { s.source("Второй", 100.0, "1"); },
         "Несколько источников с кодом 1\n"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture scheme;
        buildSourceAndConsumer(scheme);
        c.add(scheme);
        const TrelkRun r = runTrelk(scheme, {"-Tn", "-20"});
        EXPECT_TRUE(contains(r.output, c.line + "Фатальная ошибка\n")) << r.output;
        EXPECT_FALSE(contains(r.output, "фрагмент")) << r.output;
        EXPECT_EQ(r.exitStatus, 1) << r.output;
    }
}

TEST(TrelkFragments, OneIterationOfTheRegulatorLoopStillSolves) {
    SchemeFixture scheme;
    buildSourceAndConsumer(scheme);
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20", "-iter", "1"});
    EXPECT_TRUE(contains(r.output, "фрагмент 1 из 1\n")) << r.output;
    EXPECT_FALSE(contains(r.output, "ошибка 65")) << r.output;
    EXPECT_EQ(r.exitStatus, 0) << r.output;
}

TEST(TrelkFragments, NonConvergenceIsReportedAndTold) {
    SchemeFixture scheme;
    buildSourceAndConsumer(scheme);
    // A given resistance of 1e290 on the consumer's 12.5 t/h: a head loss near
    // 1e292 m, whose rounding alone exceeds the tolerance, so Newton's steps
    // never settle.
    scheme.db().execute("UPDATE [Участок теплопровода] SET [sopr] = 1e290 WHERE [uzel1] = 'И'");
    // A throttling run: the consumer takes its design flow.
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20", "-dross"});
    EXPECT_TRUE(contains(r.output,
                         "Фрагмент от " + shown("И", "О") + ": нет сходимости итераций Ньютона (ошибка 65)"))
        << r.output;
    EXPECT_EQ(r.exitStatus, 4) << r.output;
}

TEST(TrelkFragments, AFatalFirstFragmentAndAGoodSecondOne) {
    SchemeFixture scheme;
    buildSourceAndConsumer(scheme);
    // A second network whose pipe resistance is no number a solve can use.
    scheme.source("Ж", 100.0, "2").node("Я", 100.0).fixedHead("Ж", 60.0, 20.0);
    scheme.row("Участок теплопровода", {{"kod1", "1"},
                                        {"uzel1", "Ж"},
                                        {"pr1", " "},
                                        {"kod2", "1"},
                                        {"uzel2", "Я"},
                                        {"pr2", " "},
                                        {"sopr", std::numeric_limits<double>::infinity()},
                                        {"diametr", 200.0},
                                        {"dlina", 100.0},
                                        {"scher", 0.5}});
    scheme.section("Я", "Ю");
    addRealConsumer(scheme, "Ю");
    scheme.db().execute("UPDATE [Потребитель реальный] SET [h] = 9 WHERE [uzel] = 'К'");
    scheme.db().execute("UPDATE [Потребитель реальный] SET [h] = 15 WHERE [uzel] = 'Ю'");
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20"});
    EXPECT_TRUE(contains(r.output, "фрагмент 1 из 2\n")) << r.output;
    EXPECT_TRUE(contains(r.output, "фрагмент 2 из 2\n")) << r.output;
    EXPECT_EQ(countOf(r.output, "Фатальная ошибка\n"), 1) << r.output;
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    // Each fragment has its ITOG2_OUT row with the height of its own consumer,
    // also the one whose solve failed (the height is design data).
    EXPECT_EQ(resultValue(scheme.path(), "SELECT COUNT(*) FROM [ITOG2_OUT]", {}), 2.0);
    EXPECT_EQ(resultValue(scheme.path(), "SELECT [h] FROM [ITOG2_OUT] WHERE [uzel] = 'Ж'", {}), 15.0);
    EXPECT_EQ(resultValue(scheme.path(), "SELECT [h] FROM [ITOG2_OUT] WHERE [uzel] = 'И'", {}), 9.0);
}

TEST(TrelkFragments, TheAutomatedVariantIsTriedOnlyWithAnAutomatedConsumerInService) {
    // The thermal inputs are complete, so where the automated variant is
    // tried it runs without the fallback line, and the run ends clean.
    const std::string fallback = "Невозможен расчет автоматических тепловых пунктов\n";
    struct AutomatedCase {
        const char* name;
        const char* pr_avtomat;
        const char* sost;
        int lines;
    };
    const AutomatedCase cases[] = {
        {"automated in service", "А", " ", 0},
        {"automated switched off", "А", "*", 0},
        {"not automated", " ", " ", 0},
    };
    for (const AutomatedCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture scheme;
        buildSourceAndConsumer(scheme);
        scheme.db().execute("UPDATE [Потребитель реальный] SET [pr_avtomat] = ?, [sost] = ?",
                            dao::Params{std::string(c.pr_avtomat), std::string(c.sost)});
        const TrelkRun r = runTrelk(scheme, {"-Tn", "-20"});
        EXPECT_EQ(countOf(r.output, fallback), c.lines) << r.output;
        EXPECT_TRUE(contains(r.output, "фрагмент 1 из 1\n")) << r.output;
        EXPECT_EQ(r.exitStatus & 1, 0) << r.output;
    }
}

// Source И (heads 60 and 20 m above its ground of 100 m), sections И-A and
// A-К with given resistances 0.01 and 0.02 on each pipe, consumer К of
// 1 Gcal/h = 12.5 t/h. By hand: supply heads 160 - 0.01·12.5² = 158.4375 at A
// and 158.4375 - 0.02·12.5² = 155.3125 at К; return heads 120 + 1.5625 =
// 121.5625 at A and 124.6875 at К; US_OUT holds them above the ground of 100 m.
TEST(TrelkResults, ASeriesNetworkAgreesWithTheHandComputation) {
    SchemeFixture scheme;
    buildSeriesNetwork(scheme);
    scheme.db().execute("UPDATE [Потребитель реальный] SET [h] = 9 WHERE [uzel] = 'К'");
    // The throttling run takes the consumer's design flow and stores its
    // resistance: (155.3125 - 124.6875) / 12.5² = 0.196, with the design flow.
    const TrelkRun throttling = runTrelk(scheme, {"-Tn", "-20", "-dross", "-dross_yes"});
    EXPECT_EQ(throttling.exitStatus, 0) << throttling.output;
    const auto stored = [&](const char* column) {
        return resultValue(
            scheme.path(),
            std::string("SELECT [") + column + "] FROM [Потребитель реальный] WHERE [uzel] = 'К'", {});
    };
    EXPECT_NEAR(stored("gsz"), 0.196, 1e-6);
    EXPECT_NEAR(stored("G_otoplz"), 12.5, 1e-6);
    // The regime through that resistance gives the same flow and heads.
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    const struct {
        const char* uzel;
        const char* pipe;
        double pih;
    } heads[] = {{"A", "П", 58.4375}, {"К", "П", 55.3125}, {"A", "О", 21.5625}, {"К", "О", 24.6875}};
    for (const auto& h : heads) {
        SCOPED_TRACE(std::string(h.uzel) + h.pipe);
        const double pih = resultValue(
            scheme.path(), "SELECT [pih] FROM [US_OUT] WHERE [kod] = '1' AND [uzel] = ? AND [pr] = ?",
            dao::Params{std::string(h.uzel), std::string(h.pipe)});
        EXPECT_NEAR(pih, h.pih, 5e-7 * h.pih);
    }
    // The thermal regime at -20 °C: the source gives t1 of the 95/70 graph (the
    // last one of its source), by hand 18 + 64.5·(38/43)^0.8 + 12.5·38/43 =
    // 87.47, stored rounded to 87.5. Along the supply pipe the water only
    // cools: at most by a pipe loss of 100 kcal/(h·m) over 200 m at 12.5 t/h.
    const auto temperature = [&](const char* uzel, const char* pipe) {
        return resultValue(scheme.path(),
                           "SELECT [t] FROM [US_OUT] WHERE [kod] = '1' AND [uzel] = ? AND [pr] = ?",
                           dao::Params{std::string(uzel), std::string(pipe)});
    };
    const double graphSupply = 18.0 + 64.5 * std::pow(38.0 / 43.0, 0.8) + 12.5 * 38.0 / 43.0;
    EXPECT_NEAR(graphSupply, 87.5, 0.05);
    const double tSource = temperature("И", "П");
    EXPECT_NEAR(tSource, 87.5, 1e-9);
    const double tA = temperature("A", "П");
    const double tK = temperature("К", "П");
    EXPECT_LE(tA, tSource);
    EXPECT_LE(tK, tA);
    EXPECT_GE(tK, tSource - 100.0 * 200.0 / 12.5e3);
    // The consumer takes its heat: its return leaves well below its supply,
    // and the return pipes carry it back to the source, cooling on the way.
    const double tReturnK = temperature("К", "О");
    const double tReturnA = temperature("A", "О");
    const double tReturnSource = temperature("И", "О");
    EXPECT_LT(tReturnK, tK - 10.0);
    EXPECT_LE(tReturnA, tReturnK);
    EXPECT_LE(tReturnSource, tReturnA);
    // One PT_OUT row for the consumer: the heads above its ground, their
    // difference 155.3125 - 124.6875 and the supply temperature.
    EXPECT_EQ(resultValue(scheme.path(), "SELECT COUNT(*) FROM [PT_OUT]", {}), 1.0);
    const auto consumerValue = [&](const char* column) {
        return resultValue(
            scheme.path(),
            std::string("SELECT [") + column + "] FROM [PT_OUT] WHERE [kod] = '1' AND [uzel] = 'К'", {});
    };
    EXPECT_NEAR(consumerValue("a21"), 55.3125, 1e-4);
    EXPECT_NEAR(consumerValue("a22"), 24.6875, 1e-4);
    EXPECT_NEAR(consumerValue("a23"), 30.625, 1e-4);
    EXPECT_NEAR(consumerValue("t1"), tK, 1e-9);
    EXPECT_NEAR(consumerValue("t2"), tReturnK, 1e-9);
    // Heat balance: what the source gives the water (12.5 t/h from its return
    // to its supply temperature) is what the consumer takes plus what the four
    // sections lose, all read back from the tables.
    const double sourceHeat = 12.5 * (tSource - tReturnSource) * 1e-3;
    const double consumerHeat = consumerValue("Qotz");
    EXPECT_NEAR(consumerHeat, 12.5 * (tK - tReturnK) * 1e-3, 1e-6);
    const double pipeLosses = resultValue(scheme.path(), "SELECT TOTAL([tpot]) FROM [UT_OUT]", {});
    EXPECT_NEAR(sourceHeat, consumerHeat + pipeLosses, 1e-3 * sourceHeat);
    // ITOG2_OUT of the fragment from И: the consumer's design heating load and
    // its height (not its head difference of 30.625 m).
    EXPECT_EQ(resultValue(scheme.path(), "SELECT COUNT(*) FROM [ITOG2_OUT]", {}), 1.0);
    EXPECT_EQ(resultValue(scheme.path(), "SELECT [otopl_zco] FROM [ITOG2_OUT] WHERE [uzel] = 'И'", {}), 1.0);
    EXPECT_EQ(resultValue(scheme.path(), "SELECT [h] FROM [ITOG2_OUT] WHERE [uzel] = 'И'", {}), 9.0);
    // ITOG_OUT of the run: one row for the scheme with the design heating load.
    EXPECT_EQ(resultValue(scheme.path(), "SELECT COUNT(*) FROM [ITOG_OUT]", {}), 1.0);
    EXPECT_EQ(resultValue(scheme.path(), "SELECT [n_otz] FROM [ITOG_OUT] WHERE [kodrs] = '1'", {}), 1.0);
    // The supply section from the source: 12.5 t/h, velocity 12.5·353.86/200² m/s,
    // water volume 200²·100·7.85e-7 m³.
    const auto sectionValue = [&](const char* column) {
        return resultValue(scheme.path(),
                           std::string("SELECT [") + column +
                               "] FROM [UT_OUT] WHERE [uzel1] = 'И' AND [uzel2] = 'A' AND [pr1] = 'П'",
                           {});
    };
    EXPECT_NEAR(sectionValue("a13"), 12.5, 5e-6 * 12.5); // six significant digits
    EXPECT_NEAR(sectionValue("a10"), 12.5 * 353.86 / 40000.0, 1e-6);
    EXPECT_NEAR(sectionValue("a9"), 40000.0 * 100.0 * 7.85e-7, 1e-6);
}

} // namespace
} // namespace pelta::engine::testing
