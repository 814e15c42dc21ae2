// trelk as a process on a nested scheme: -save_po stores the inner scheme's
// totals into the generalised consumer that stands for it in the enclosing
// network (-mn), or leaves the enclosing file as it was.

#include "engine/entry/tests/schemenetworks.h"
#include "engine/trelk/tests/trelkrun.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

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
