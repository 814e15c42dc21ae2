/*
 * Sets up a small heat supply scheme for adapter tests: the rows go into a temporary database, and
 * the model lookups load from it. Rows refer to one another by code, so source, calculation
 * scheme, temperature graph and consumers form one connected set. A test may add or change rows
 * afterwards, but the lookups see them only after another load. A separate helper checks the
 * coefficients of the shipped reference data and does not use this scheme.
 */
#pragma once
// A scheme database with one row or a few of every table the thermal and
// consumer-flow adapters reach, loaded into model lookups; what the shipped
// reference data holds.

#include "engine/input/nodekey.h"
#include "engine/lookups/modellookups.h"
#include "engine/lookups/tests/lookupfixture.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

namespace pelta::engine::lookups::testing {

struct SchemeLookupsFixture : ::testing::Test {
    // The order of the members matters: the database is created in the folder and the lookups
    // refer to the run, so each follows what it needs and is destroyed before it.
    FixtureFolder folder;
    FixtureDatabase scheme{folder,
                           "scheme.mdb",
                           "Основная.mdb",
                           {"Система теплоснабжения", "TN_График нормативных температур",
                            "TG_Развернутый температурный график", "Источник тепла", "Расчетная схема",
                            "Удельные расходы", "Расчетные температуры", "Теплообменник трубчатый",
                            "Потребитель реальный", "Потребитель обобщенный"}};
    CapturedRun run;
    ModelLookups lookups{run};

    void SetUp() override {
        scheme.insert("Система теплоснабжения", {{"t_or", -26.0}, {"t_vr", -15.0}, {"t_vnew", 8.0}});
        scheme.insert("Источник тепла",
                      {{"kod", "1"}, {"uzel", "ТЭЦ"}, {"kod_ist", "И1"}, {"t1_leto", 65.0}});
        scheme.insert("Расчетная схема", {{"kod_rs", "1"}, {"kod_ist", "И1"}});
        // The kod_tg of 3 ties this graph to the rows written by graphRow, which uses the same
        // number.
        scheme.insert("TN_График нормативных температур",
                      {{"kod_ist", "И1"}, {"kod_tg", 3}, {"tip", "П"}, {"t1_2r", 75.0}});
        // The two coldest rows are one degree apart, so a temperature between them can be
        // interpolated: at -25.25, t1 is 127 + 0.25 * 3 = 127.75. Nothing lies between 0 and 8,
        // which leaves 4 without neighbouring rows.
        graphRow(-26, 130, 70, 95, 128);
        graphRow(-25, 127, 68.5, 93, 125);
        graphRow(0, 90, 50, 60, 88);
        graphRow(8, 70, 40, 50, 69);
        scheme.insert("Удельные расходы", {{"kodur", "U1"}, {"otoplz", 20.0}, {"gvpr", 9.0}});
        scheme.insert("Расчетные температуры",
                      {{"kodtr", "1"}, {"Tx", 5.0}, {"T1_isl_2stup", 70.0}, {"T2_isl_2stup_ps", 30.0}});
        scheme.insert("Теплообменник трубчатый", {{"nomer", 4}, {"pr1_", "В"}, {"kol_sekz", 3}});
        scheme.insert("Потребитель реальный", {{"kod", "1"},
                                               {"uzel", "Дом"},
                                               {"kodtr", "1"},
                                               {"kodur", "U1"},
                                               {"otoplz", 0.5},
                                               {"gvs_max", 2.4},
                                               {"Tr_gvs", 55.0},
                                               {"pr_avtomat", "А"},
                                               {"gsz", 1.5},
                                               {"a17", "О"}});
        scheme.insert("Потребитель обобщенный", {{"kod", "1"},
                                                 {"uzel", "Квартал"},
                                                 {"kodtr", "1"},
                                                 {"gv_ps", 0.3},
                                                 {"otopl_ps", 0.5},
                                                 {"gvs_max_ps", 2.0},
                                                 {"Tr_gvs_ps", 58.0},
                                                 {"Tr_tv_co_ps", 20.0},
                                                 {"cx_co_ps", "Н"},
                                                 {"uf_zco_ps", 2.2},
                                                 {"gv_pr", 0.1}});
        load();
    }
    void graphRow(double tn, double t1, double t2, double t3, double tv) {
        scheme.insert("TG_Развернутый температурный график",
                      {{"kod_tg", 3}, {"tn", tn}, {"t1", t1}, {"t2", t2}, {"t3", t3}, {"tv", tv}});
    }
    // Can be called again after a test has changed the scheme. The -26 repeats the t_or of the
    // heat system row.
    void load() {
        lookups.loadReferenceObjects(scheme.db());
        lookups.loadConsumers(scheme.db(), -26, nullptr);
    }

    // All three keys share the kod "1", so the node name tells them apart. The source's key also
    // carries a pipe code, while the consumers' have none.
    static std::string realKey() { return formatNodeName("1", "Дом", ""); }
    static std::string generalKey() { return formatNodeName("1", "Квартал", ""); }
    static std::string sourceKey() { return formatNodeName("1", "ТЭЦ", U'П'); }
};

// The coefficients of the shipped "28_Коэффициенты расчета балансовой нагрузки ГВ": 1.15, 1.1, 1.25,
// empty, 1.
inline void expectShippedBalanceCoefs(const DhwBalanceCoefs& k) {
    EXPECT_EQ(k.pr, 1.15);
    EXPECT_EQ(k.sm, 1.1);
    EXPECT_EQ(k.ps, 1.25);
    // The empty field of the table reads as zero, not as a neutral factor of 1.
    EXPECT_EQ(k.pw, 0.0);
    EXPECT_EQ(k.o, 1.0);
}

} // namespace pelta::engine::lookups::testing
