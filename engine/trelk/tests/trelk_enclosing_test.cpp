// trelk as a process on a nested scheme: -save_po stores the inner scheme's
// totals into the generalised consumer that stands for it in the enclosing
// network (-mn), or leaves the enclosing file as it was.

#include "engine/entry/tests/schemenetworks.h"
#include "engine/trelk/tests/trelkrun.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace pelta::engine::testing {
namespace {

// The inner scheme: the series network of consumer К (1 Gcal/h of dependent
// heating, no hot water) and consumer Л behind A (heating 0.5 + 0.2 Gcal/h
// with 0.3 Gcal/h of hot water at the pr group, ventilation 0.1); its
// fixed-head node names the enclosing network's consumer 2 ОП1.
void buildInnerScheme(SchemeFixture& inner) {
    buildSeriesNetwork(inner, 0.196);
    inner.section("A", "Л");
    inner.row("Потребитель реальный", {{"kod", "1"},
                                       {"uzel", "Л"},
                                       {"sost", " "},
                                       {"geodz", 100.0},
                                       {"kodur", "1"},
                                       {"kodtr", "1"},
                                       {"kodkv", "1"},
                                       {"otoplz", 0.5},
                                       {"otopln", 0.2},
                                       {"gvpr", 0.3},
                                       {"ventil", 0.1},
                                       {"gsz", 0.4}});
    inner.db().execute("UPDATE [Узел с заданным напором] SET [kod_m] = '2', [uzel_m] = 'ОП1'");
}

// The enclosing network: a copy of the template with consumer 2 ОП1 holding
// loads of an earlier store.
void buildEnclosing(SchemeFixture& enclosing, bool withConsumer = true) {
    if (withConsumer)
        enclosing.row("Потребитель обобщенный", {{"kod", "2"},
                                                 {"uzel", "ОП1"},
                                                 {"ventil_cv", 9.0},
                                                 {"otopl_zco", 9.0},
                                                 {"gv_op", 5.0},
                                                 {"p_min", 9.0}});
    enclosing.db().close();
}

double enclosingValue(SchemeFixture& enclosing, const char* column) {
    return resultValue(enclosing.path(),
                       std::string("SELECT [") + column +
                           "] FROM [Потребитель обобщенный] WHERE [kod] = '2' AND [uzel] = 'ОП1'");
}

TEST(TrelkEnclosing, SavePoStoresTheInnerTotalsIntoTheEnclosingConsumer) {
    SchemeFixture inner, enclosing;
    buildInnerScheme(inner);
    buildEnclosing(enclosing);
    const TrelkRun r = runTrelk(inner, {"-Tn", "-20", "-save_po", "-mn", enclosing.path()});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Сохраняются данные в потребителе 2 ОП1\n")) << r.output;
    // By hand: К has no hot water, so its heating counts as otopl_zco; Л's
    // first hot-water share is gvpr, so its 0.5 + 0.2 count in otopl_pr.
    const struct {
        const char* column;
        double value;
    } expected[] = {{"otopl_zco", 1.0}, {"otopl_nco", 0.0}, {"otopl_pr", 0.7}, {"gv_pr", 0.3},
                    {"ventil_cv", 0.1}, {"gv_op", 0.0},     {"gv_sm", 0.0},    {"otopl_sm", 0.0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.column);
        EXPECT_NEAR(enclosingValue(enclosing, e.column), e.value, 1e-7);
    }
    // The smallest head difference of the consumers: a head, not the 9 stored before.
    const double pMin = enclosingValue(enclosing, "p_min");
    EXPECT_GT(pMin, 0.0);
    EXPECT_LT(pMin, 40.0);
}

// Two heating-only consumers in parallel behind A: К through A-К (0.02 on
// each pipe) with its resistance 0.196, Л 12 m tall through A-Л (0.03 on each
// pipe) with 0.4, К 27 m tall. By hand, with heads 60 and 20 m at the source
// and 0.01 on each pipe of И-A: the head difference at A is
// HA = 40 / (1 + 0.02·c²), c = 1/√(0.04 + 0.196) + 1/√(0.06 + 0.4); a
// consumer takes HA·s/(2·s_pipe + s) of it, and К's 0.196/0.236 is the smaller
// share. The enclosing consumer's h is the taller height, 27 m; ITOG2_OUT has
// the same h.
TEST(TrelkEnclosing, SavePoStoresTheTallestHeightAndTheSmallestHeadDifference) {
    SchemeFixture inner, enclosing;
    buildSeriesNetwork(inner, 0.196);
    inner.row("Участок теплопровода", {{"kod1", "1"},
                                       {"uzel1", "A"},
                                       {"pr1", " "},
                                       {"kod2", "1"},
                                       {"uzel2", "Л"},
                                       {"pr2", " "},
                                       {"sopr", 0.03},
                                       {"diametr", 200.0},
                                       {"dlina", 100.0},
                                       {"scher", 0.5}});
    addRealConsumer(inner, "Л", 0.5);
    inner.db().execute("UPDATE [Потребитель реальный] SET [h] = 27 WHERE [uzel] = 'К'");
    inner.db().execute("UPDATE [Потребитель реальный] SET [h] = 12, [gsz] = 0.4 WHERE [uzel] = 'Л'");
    inner.db().execute("UPDATE [Узел с заданным напором] SET [kod_m] = '2', [uzel_m] = 'ОП1'");
    buildEnclosing(enclosing);
    const TrelkRun r = runTrelk(inner, {"-Tn", "-20", "-save_po", "-mn", enclosing.path()});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const double c = 1.0 / std::sqrt(0.04 + 0.196) + 1.0 / std::sqrt(0.06 + 0.4);
    const double headAtA = 40.0 / (1.0 + 0.02 * c * c);
    const double smallest = std::min(headAtA * 0.196 / 0.236, headAtA * 0.4 / 0.46);
    EXPECT_NEAR(smallest, 26.585, 5e-3);
    EXPECT_NEAR(enclosingValue(enclosing, "p_min"), smallest, 1e-5 * smallest);
    EXPECT_EQ(enclosingValue(enclosing, "h"), 27.0);
    EXPECT_EQ(resultValue(inner.path(), "SELECT [h] FROM [ITOG2_OUT]"), 27.0);
    EXPECT_NEAR(enclosingValue(enclosing, "otopl_zco"), 1.5, 1e-7);
}

TEST(TrelkEnclosing, ARefusedStoreLeavesTheEnclosingFileAsItWasAndFails) {
    struct Case {
        const char* name;
        bool withConsumer;
        bool locked;
        std::string line;
    };
    const Case cases[] = {
        {"no consumer row", false, false, "нет обобщенного потребителя 2 ОП1"},
        {"locked by another user", true, true, "Ошибка записи таблицы Потребитель обобщенный"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture inner, enclosing;
        buildInnerScheme(inner);
        buildEnclosing(enclosing, c.withConsumer);
        const std::string before = enclosing.bytes();
        dao::Database holder;
        std::optional<dao::DatabaseTransaction> lock;
        if (c.locked) {
            holder.open(enclosing.path());
            lock.emplace(holder);
        }
        const TrelkRun r = runTrelk(inner, {"-Tn", "-20", "-save_po", "-mn", enclosing.path()});
        lock.reset();
        holder.close();
        EXPECT_NE(r.exitStatus, 0) << r.output;
        EXPECT_TRUE(contains(r.output, c.line)) << r.output;
        EXPECT_EQ(enclosing.bytes(), before);
        // The inner scheme's own results are written.
        EXPECT_NEAR(resultValue(inner.path(), "SELECT [otopl_pr] FROM [ITOG2_OUT]"), 0.7, 1e-7);
    }
}

TEST(TrelkEnclosing, SavePoWithoutAnEnclosingNetworkFails) {
    SchemeFixture inner;
    buildInnerScheme(inner);
    const TrelkRun r = runTrelk(inner, {"-Tn", "-20", "-save_po"});
    EXPECT_NE(r.exitStatus, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Параметр -save_po задан без -mn")) << r.output;
}

} // namespace
} // namespace pelta::engine::testing
