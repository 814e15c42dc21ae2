// The element windows and the calculation read the same temperature graph
// between the rows at floor(t) and ceil(t). Where floor(t) has no row, the
// calculation reads nothing and the windows take the first row above it.

#include <gtest/gtest.h>

#include <optional>

#include "dialogs/reference/heatsupplytables.h"
#include "dialogs/reference/referencedata.h"
#include "engine/lookups/modellookups.h"
#include "engine/lookups/tests/lookupfixture.h"
#include "engine/run/runcontext.h"

namespace pelta::dialogs {
namespace {

using engine::lookups::testing::FixtureDatabase;
using engine::lookups::testing::FixtureFolder;

TEST(GraphLookup, WindowsAndCalculationAgreeBetweenRows) {
    FixtureFolder folder;
    FixtureDatabase scheme{folder,
                           "scheme.mdb",
                           "Основная.mdb",
                           {"Система теплоснабжения", "GT_Месячные температуры воздуха и грунта",
                            "TN_График нормативных температур", "TG_Развернутый температурный график",
                            "Источник тепла", "GO_Месячный график работы источника", "Расчетная схема",
                            "Коэффициенты вариации", "Удельные расходы", "Расчетные температуры", "Здание",
                            "Теплообменник пластинчатый", "Теплообменник трубчатый", "Потребитель реальный",
                            "Потребитель обобщенный", "Клапан трехходовой"}};
    scheme.insert("Система теплоснабжения", {{"t_or", -25.0}, {"t_vnew", 8.0}});
    scheme.insert("Источник тепла", {{"kod_ist", "И1"}, {"t1_leto", 65.0}, {"t2_leto", 40.0}});
    scheme.insert("TN_График нормативных температур", {{"kod_ist", "И1"}, {"kod_tg", 1}});
    // Whole degrees -11, -10, -8, -7 and a half-degree row -10.5; no row for -9.
    const double rows[][4] = {
        {-11, 105, 60, 80}, {-10.5, 104, 59.5, 79.5}, {-10, 103, 59, 79}, {-8, 95, 55, 70}, {-7, 93, 54, 68}};
    for (const auto& r : rows)
        scheme.insert("TG_Развернутый температурный график",
                      {{"kod_tg", 1}, {"tn", r[0]}, {"t1", r[1]}, {"t2", r[2]}, {"t3", r[3]}, {"tv", r[1]}});

    engine::CapturedRun run;
    engine::lookups::ModelLookups lookups{run};
    lookups.loadReferenceObjects(scheme.db());
    resetHeatSupplyTables();
    setLibraryPaths("Источник тепла", folder.path().string(), (folder.path() / "scheme.mdb").string());
    loadSystemTemperatures();

    struct Case {
        const char* what;
        double t;
        std::optional<double> supply; // worked out from the rows above
        bool engineReads = true;      // the calculation reads the same rows
    };
    const Case cases[] = {
        {"rows -11 and -10, past the half-degree row", -10.4, 103.8}, // 105 + 0.6 (103 - 105)
        {"rows -8 and -7", -7.5, 94.0},                               // 95 + 0.5 (93 - 95)
        {"a whole degree: its row twice", -10, 103.0},
        // floor -9 has no row: the windows take row -8 from below and above (95 + 0.5 (95 - 95)).
        {"no row at floor(t), one at ceil(t)", -8.5, 95.0, false},
        {"no row at ceil(t)", -6.5, std::nullopt},
    };
    for (const Case& c : cases) {
        double supply = -1, ret = -1, mixed = -1;
        const int ok = evaluateSystemTemperatures("И1", c.t, supply, ret, mixed, false);
        const auto engine = lookups.graphTemperaturesAt4("И1", c.t);
        ASSERT_EQ(ok == 1, c.supply.has_value()) << c.what;
        ASSERT_EQ(engine.has_value(), c.supply.has_value() && c.engineReads) << c.what;
        if (!c.supply)
            continue;
        EXPECT_NEAR(supply, *c.supply, 1e-12) << c.what;
        if (!c.engineReads)
            continue;
        EXPECT_EQ(supply, engine->t1) << c.what;
        EXPECT_EQ(ret, engine->t2) << c.what;
        EXPECT_EQ(mixed, engine->t3) << c.what;
    }
}

} // namespace
} // namespace pelta::dialogs
