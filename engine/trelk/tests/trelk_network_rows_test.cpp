// trelk's consumer rows on whole generated networks, as an engineer takes a
// new one: a throttling run that stores the consumers' resistances, then the
// regime. Every consumer in service gets its row with its heat, and the heat
// the sources give the water is what the consumers take plus what the pipes
// lose, read back from the result tables.

#include "engine/load/tests/schemefixture.h"
#include "engine/trelk/tests/trelkrun.h"
#include "platform/dao/recordset.h"
#include "tools/netgen/netgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace pelta::engine::testing {
namespace {

class NetworkRows : public ::testing::Test {
protected:
    void SetUp() override {
        scheme_.db().close();
        path_ = scheme_.path();
        std::filesystem::remove(path_);
    }

    // Throttling at -25 °C, then the regime at -25 °C; both succeed.
    void throttleThenRegime() {
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"-Tn", "-25", "-dross", "-dross_yes"},
              std::vector<std::string>{"-Tn", "-25"}}) {
            const TrelkRun r = runTrelk(scheme_, options);
            ASSERT_EQ(r.exitStatus, 0) << r.output;
            EXPECT_EQ(r.output.find("деление на ноль"), std::string::npos) << r.output;
        }
    }

    double value(const std::string& sql, const dao::Params& params = {}) {
        dao::Database db;
        db.open(path_);
        dao::Recordset rs(db);
        rs.open(sql, params, dao::RecordsetType::Snapshot);
        return rs.isEOF() || rs.value(0).isNull() ? 0.0 : rs.value(0).toDouble();
    }

    // Consumers in service (real and generalised) without a PT_OUT row whose
    // supply is warmer than its return and whose heat is positive; `where`
    // narrows them.
    std::vector<std::string> consumersWithoutHeat(const std::string& where) {
        std::vector<std::string> missing;
        dao::Database db;
        db.open(path_);
        for (const std::string table : {"Потребитель реальный", "Потребитель обобщенный"}) {
            dao::Recordset rs(db);
            rs.open("SELECT [uzel] FROM [" + table + "] AS c WHERE [sost] <> '*' " + where +
                        " AND NOT EXISTS (SELECT 1 FROM [PT_OUT] AS p WHERE p.[kod] = c.[kod] AND "
                        "p.[uzel] = c.[uzel] AND p.[t1] > p.[t2] AND p.[Qfact] > 0)",
                    dao::RecordsetType::Snapshot);
            for (; !rs.isEOF(); rs.moveNext())
                missing.push_back(rs.value(0).toText());
        }
        return missing;
    }

    // Net flow (t/h) leaving node (uzel, pipe) over the pipe sections and gate
    // valves, the branches sources and fixed-head nodes stand on.
    double netOutflow(const std::string& uzel, const std::string& pipe) {
        const dao::Params p{uzel, pipe};
        return value("SELECT TOTAL([a13]) FROM [UT_OUT] WHERE [uzel1] = ? AND [pr1] = ? AND [kod_p] = ''",
                     p) -
               value("SELECT TOTAL([a13]) FROM [UT_OUT] WHERE [uzel2] = ? AND [pr2] = ? AND [kod_p] = ''",
                     p) +
               value("SELECT TOTAL([a9]) FROM [ZD_OUT] WHERE [uzel1] = ? AND [pr1] = ? AND [kod_p] = ''", p) -
               value("SELECT TOTAL([a9]) FROM [ZD_OUT] WHERE [uzel2] = ? AND [pr2] = ? AND [kod_p] = ''", p);
    }
    double temperature(const std::string& uzel, const std::string& pipe) {
        return value("SELECT [t] FROM [US_OUT] WHERE [uzel] = ? AND [pr] = ? AND [kod_p] = ''",
                     dao::Params{uzel, pipe});
    }

    // Heat (Gcal/h) the water takes where it enters the network: at each
    // source and each fixed-head node, the flow it sends out on each pipe
    // times that pipe's temperature (the water a node feeds in enters at the
    // node's temperature, the water it takes back leaves at it).
    double heatGivenToTheWater() {
        std::vector<std::string> nodes;
        {
            dao::Database db;
            db.open(path_);
            for (const char* sql :
                 {"SELECT [uzel] FROM [Источник тепла]", "SELECT [uzel] FROM [Узел с заданным напором]"}) {
                dao::Recordset rs(db);
                rs.open(sql, dao::RecordsetType::Snapshot);
                for (; !rs.isEOF(); rs.moveNext())
                    if (std::find(nodes.begin(), nodes.end(), rs.value(0).toText()) == nodes.end())
                        nodes.push_back(rs.value(0).toText());
            }
        }
        double heat = 0.0;
        for (const std::string& uzel : nodes)
            for (const char* pipe : {"П", "О"})
                heat += netOutflow(uzel, pipe) * temperature(uzel, pipe) / 1000.0;
        return heat;
    }

    SchemeFixture scheme_;
    std::string path_;
};

// A network as the demo's, with every branch entered without regulators.
TEST_F(NetworkRows, EveryConsumerTakesItsHeatAndTheBalanceCloses) {
    netgen::Options options;
    options.consumers = 400;
    options.sources = 2;
    options.seed = 20240601;
    options.boosterDistance = 600;
    options.regulatedShare = 0.0;
    const std::string programDir = PELTA_PROGRAM_DIR;
    netgen::writeSchemeDatabase(programDir + "/Основная.mdb", path_,
                                netgen::generateNetwork(options, netgen::loadReferenceData(programDir)));
    throttleThenRegime();

    EXPECT_EQ(value("SELECT COUNT(*) FROM [PT_OUT]"), 400.0);
    EXPECT_EQ(consumersWithoutHeat(""), std::vector<std::string>{});
    const double sources = heatGivenToTheWater();
    const double consumers = value("SELECT TOTAL([Qfact]) FROM [PT_OUT]");
    const double losses = value("SELECT TOTAL([tpot]) FROM [UT_OUT]");
    EXPECT_GT(losses, 0.0);
    EXPECT_NEAR(consumers + losses, sources, 1e-3 * sources)
        << "consumers " << consumers << " losses " << losses << " sources " << sources;
}

// The bundled demo, regulated branches and boosters included: every consumer
// in service takes its heat, and the heat balance closes within 0.1%.
TEST_F(NetworkRows, TheDemoNetworkTakesItsHeatAndTheBalanceCloses) {
    const std::string demo = std::string(PELTA_PROGRAM_DIR) + "/demo.mdb";
    if (!std::filesystem::exists(demo))
        GTEST_SKIP() << "no demo network at " << demo;
    std::filesystem::copy_file(demo, path_);
    throttleThenRegime();
    const double consumerCount = value("SELECT COUNT(*) FROM [Потребитель реальный]") +
                                 value("SELECT COUNT(*) FROM [Потребитель обобщенный]");
    EXPECT_EQ(value("SELECT COUNT(*) FROM [PT_OUT]"), consumerCount);
    EXPECT_EQ(consumersWithoutHeat(""), std::vector<std::string>{});
    EXPECT_GT(value("SELECT COUNT(*) FROM [PT_OUT] WHERE [Qtreb] > 0 AND [Q_obesp_min] > 0"), 300.0);
    const double sources = heatGivenToTheWater();
    const double consumers = value("SELECT TOTAL([Qfact]) FROM [PT_OUT]");
    const double losses = value("SELECT TOTAL([tpot]) FROM [UT_OUT]");
    EXPECT_GT(losses, 0.0);
    EXPECT_NEAR(consumers + losses, sources, 1e-3 * sources)
        << "consumers " << consumers << " losses " << losses << " sources " << sources;
}

// Two real consumers placed on the demo and joined to a street, neither
// given its connection scheme: "Новый" as the node tool leaves it (its key
// and its place alone) is named and left out by each run, which computes
// the rest and says it is partly computed, its row kept as it was; "Старый",
// with its codes and its heating load, is computed by its load as before.
TEST_F(NetworkRows, AConsumerPlacedAndNeverConfiguredIsNamedAndLeftOut) {
    const std::string demo = std::string(PELTA_PROGRAM_DIR) + "/demo.mdb";
    if (!std::filesystem::exists(demo))
        GTEST_SKIP() << "no demo network at " << demo;
    std::filesystem::copy_file(demo, path_);
    {
        dao::Database db;
        db.open(path_);
        db.execute("INSERT INTO [Потребитель реальный] (kod, uzel, pr, x, y) VALUES ('1', 'Новый', ' ', "
                   "52750, 6500)");
        db.execute("INSERT INTO [Потребитель реальный] (kod, uzel, pr, x, y, kodur, kodtr, kodkv, otoplz) "
                   "VALUES ('1', 'Старый', ' ', 52750, 8000, '1', '1', '1', 0.2)");
        for (const char* uzel : {"Новый", "Старый"})
            db.execute(
                "INSERT INTO [Участок теплопровода] (kod1, uzel1, pr1, kod2, uzel2, pr2, dlina, diametr, "
                "diametr_usl) VALUES ('1', 'Р3-8', ' ', '1', ?, ' ', 15, 51, 50)",
                dao::Params{std::string(uzel)});
    }
    const double consumerCount = value("SELECT COUNT(*) FROM [Потребитель реальный]") +
                                 value("SELECT COUNT(*) FROM [Потребитель обобщенный]");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-Tn", "-25", "-dross", "-dross_yes"},
          std::vector<std::string>{"-Tn", "-25"}}) {
        const TrelkRun r = runTrelk(scheme_, options);
        // Partly computed: the run's flag 8, neither success nor a fatal error.
        EXPECT_EQ(r.exitStatus, 8) << r.output;
        EXPECT_NE(
            r.output.find("Для потребителя [1     Новый                    ] не заданы схема присоединения, "
                          "коды и нагрузки. Потребитель не рассчитывается"),
            std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("Старый                   ] не заданы схема"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Фатальная ошибка"), std::string::npos) << r.output;
        EXPECT_EQ(value("SELECT COUNT(*) FROM [PT_OUT] WHERE [uzel] = 'Новый'"), 0.0);
        EXPECT_EQ(value("SELECT COUNT(*) FROM [PT_OUT]"), consumerCount - 1);
        EXPECT_EQ(consumersWithoutHeat("AND [uzel] <> 'Новый'"), std::vector<std::string>{});
        EXPECT_EQ(value("SELECT COUNT(*) FROM [Потребитель реальный] WHERE [uzel] = 'Новый' AND "
                        "[G_otoplz] IS NULL AND [pP] IS NULL"),
                  1.0);
    }
}

} // namespace
} // namespace pelta::engine::testing
