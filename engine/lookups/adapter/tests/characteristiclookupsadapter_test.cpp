// The characteristics' view of the model lookups: the rows with every column,
// the rows of a new load, the norm query's diameters and the run's log.

#include "engine/calc/characteristics/runcontextlog.h"
#include "engine/input/nodekey.h"
#include "engine/lookups/adapter/characteristiclookupsadapter.h"
#include "engine/lookups/tests/lookupfixture.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

namespace pelta::engine::lookups {
namespace {

using testing::FixtureDatabase;
using testing::FixtureFolder;

TEST(CharacteristicLookupsAdapter, ConvertsRowsAndDropsThemOnANewLoad) {
    FixtureFolder folder;
    FixtureDatabase scheme{folder,
                           "scheme.mdb",
                           "Основная.mdb",
                           {"Система теплоснабжения", "Расчетная схема", "Здание", "Теплообменник трубчатый",
                            "Теплообменник пластинчатый", "Потребитель реальный", "Потребитель обобщенный",
                            "Клапан трехходовой"}};
    scheme.insert("Система теплоснабжения", {{"t_or", -25.0}, {"tn_god", -3.0}, {"tg_god", 5.0}});
    scheme.insert("Расчетная схема", {{"kod_rs", "С1"}, {"kod_ist", "И1"}});
    scheme.insert("Здание", {{"nomer_building", 2}, {"Tr_tv_co", 20.0}});
    scheme.insert("Теплообменник трубчатый", {{"nomer", 4}, {"kol_sekz", 3}, {"pr2_", "М"}, {"l_tr", 4.0}});
    scheme.insert("Теплообменник пластинчатый", {{"nomer", 5}, {"kol_1_t", 7}, {"k1_pl", 2.5}});
    scheme.insert("Потребитель реальный", {{"kod", "K1"},
                                           {"uzel", "У1"},
                                           {"cxema", "1"},
                                           {"otoplz", 1.5},
                                           {"kodur", "U1"},
                                           {"gvs_max", 2.4},
                                           {"gsz", 3.5},
                                           {"gsop", 0.7},
                                           {"rez", 10.0},
                                           {"pr_avar_TP", "3"}});
    scheme.insert("Потребитель обобщенный", {{"kod", "K2"}, {"uzel", "У2"}});
    scheme.insert("Клапан трехходовой", {{"kod_p", "P1"}, {"uzel_p", "UP"}, {"uzel", "KL"}});

    CapturedRun run;
    ModelLookups lookups(run);
    lookups.loadReferenceObjects(scheme.db());
    lookups.loadConsumers(scheme.db(), -25, nullptr);
    CharacteristicLookupsAdapter adapter(lookups, run);

    ASSERT_NE(adapter.getHeatSystem(), nullptr);
    EXPECT_EQ(adapter.getHeatSystem()->tn_god, -3.0);
    EXPECT_EQ(adapter.getHeatSystem()->tg_god, 5.0);
    ASSERT_NE(adapter.findCalcScheme("С1"), nullptr);
    EXPECT_EQ(adapter.findCalcScheme("С1")->kod_ist, "И1");
    EXPECT_EQ(adapter.findCalcScheme("С1"), adapter.findCalcScheme("С1")); // one copy
    EXPECT_EQ(adapter.findCalcScheme("С2"), nullptr);
    EXPECT_EQ(adapter.findBuilding(2)->Tr_tv_co, 20.0);
    EXPECT_EQ(adapter.findTubularHeatExchanger(4)->kol_sekz, 3.0);
    EXPECT_EQ(adapter.findTubularHeatExchanger(4)->pr2_, "М");
    EXPECT_EQ(adapter.findPlateHeatExchanger(5)->kol_1_t, 7.0);
    EXPECT_EQ(adapter.findPlateHeatExchanger(5)->k1_pl, 2.5);
    const std::string realKey = formatNodeName("K1", "У1", "");
    ASSERT_NE(adapter.findRealConsumer(realKey), nullptr);
    EXPECT_EQ(adapter.findRealConsumer(realKey)->otoplz, 1.5);
    EXPECT_EQ(adapter.findRealConsumer(realKey)->cxema, "1");
    // The flow and branch columns as well.
    EXPECT_EQ(adapter.findRealConsumer(realKey)->kodur, "U1");
    EXPECT_EQ(adapter.findRealConsumer(realKey)->gvs_max, 2.4);
    EXPECT_EQ(adapter.findRealConsumer(realKey)->gsz, 3.5);
    EXPECT_EQ(adapter.findRealConsumer(realKey)->gsop, 0.7);
    EXPECT_EQ(adapter.findRealConsumer(realKey)->rez, 10.0);
    EXPECT_EQ(adapter.findRealConsumer(realKey)->pr_avar_TP, "3");
    EXPECT_EQ(adapter.findConsumerByNode(realKey), lookups.findConsumerByNode(realKey));
    EXPECT_TRUE(adapter.hasGeneralConsumer(formatNodeName("K2", "У2", "")));
    const std::string valveKey = formatNodeName("P1", "UP", "") + formatNodeName("", "KL", "");
    EXPECT_TRUE(adapter.hasThreeWayValve(valveKey));
    NetBranch branch;
    adapter.setThreeWayValvePort(valveKey, 3, &branch);
    ThreeWayValveEntry entry;
    ASSERT_TRUE(lookups.findThreeWayValve(valveKey, entry));
    EXPECT_EQ(entry.ports[2], &branch);

    // A new load: the copies follow the new rows.
    scheme.db().execute("UPDATE [Здание] SET [Tr_tv_co] = 18");
    lookups.loadReferenceObjects(scheme.db());
    EXPECT_EQ(adapter.findBuilding(2)->Tr_tv_co, 18.0);
}

TEST(CharacteristicLookupsAdapter, TheNormQueryKeepsItsDiametersApart) {
    FixtureFolder folder;
    FixtureDatabase reference{folder, "Справочная.mdb", "Справочная.mdb", {"39_Нормы тепловых потерь"}};
    auto norm = [&](double d, double dy, double q) {
        std::vector<std::pair<std::string, dao::Variant>> row{
            {"d", d},       {"dy", dy},      {"date", 1},     {"proklad", "Надземная"}, {"t2", 50.0},
            {"t1_1", 50.0}, {"t1_2", 100.0}, {"t1_3", 150.0}, {"t1_4", 150.0}};
        for (int k = 1; k <= 4; ++k) {
            row.emplace_back("qp_" + std::to_string(k), q);
            row.emplace_back("qo_" + std::to_string(k), q);
        }
        reference.insert("39_Нормы тепловых потерь", row);
    };
    norm(57, 50, 10);
    norm(108, 100, 20);
    FixtureDatabase auxiliary{folder, "Вспомогат.mdb", "Вспомогат.mdb", {"B5_Структура оборудования схемы"}};
    CapturedRun run;
    ModelLookups lookups(run);
    lookups.loadReferenceData(reference.db(), auxiliary.db());
    CharacteristicLookupsAdapter adapter(lookups, run);

    HeatLossNormQuery query;
    query.band = 1; // band 1 reads the outer diameter
    query.laying = U'Н';
    query.nominalDiameter = 50;
    query.outerDiameter = 82.5;
    query.t1 = 100;
    query.t2 = 50;
    EXPECT_NEAR(adapter.interpolateReferenceTable(query), 15.0, 1e-12);
}

TEST(RunContextLog, WritesTheProtocolAndSetsTheFlags) {
    CapturedRun run;
    RunContextLog log(run);
    log.protocol("строка\n");
    log.setThermalError();
    EXPECT_EQ(run.protocolText, "строка\n");
    EXPECT_TRUE(run.hasThermalError());
    EXPECT_FALSE(run.isFatalError());
    log.setFatalError();
    EXPECT_TRUE(run.isFatalError());
}

} // namespace
} // namespace pelta::engine::lookups
