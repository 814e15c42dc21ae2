// The characteristics' view of the model lookups: the rows with every column,
// the rows of a new load, the norm query's diameters and the run's log.

#include "engine/calc/characteristics/pipeheatloss.h"
#include "engine/calc/characteristics/runcontextlog.h"
#include "engine/input/nodekey.h"
#include "engine/lookups/adapter/characteristiclookupsadapter.h"
#include "engine/lookups/tests/lookupfixture.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace pelta::engine::lookups {
namespace {

using testing::FixtureDatabase;
using testing::FixtureFolder;

// Fills one scheme database, loads it and reads the rows back through the adapter, then changes a
// row and loads again. The adapter is built once and has to serve both loads.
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

    // The lookups refer to the run, and the adapter to both, so they are declared in this order
    // and destroyed in reverse.
    CapturedRun run;
    ModelLookups lookups(run);
    lookups.loadReferenceObjects(scheme.db());
    // The temperature passed here is the t_or of the heat system row above.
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
    // The section count goes in as the integer 3 and comes back as a floating-point number.
    EXPECT_EQ(adapter.findTubularHeatExchanger(4)->kol_sekz, 3.0);
    EXPECT_EQ(adapter.findTubularHeatExchanger(4)->pr2_, "М");
    EXPECT_EQ(adapter.findPlateHeatExchanger(5)->kol_1_t, 7.0);
    EXPECT_EQ(adapter.findPlateHeatExchanger(5)->k1_pl, 2.5);
    // A consumer's key is formed from its kod and uzel columns with an empty pipe code; the tables
    // are not searched by kod alone.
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
    // Compares addresses: the adapter has to return the very record the lookups return for this
    // key.
    EXPECT_EQ(adapter.findConsumerByNode(realKey), lookups.findConsumerByNode(realKey));
    EXPECT_TRUE(adapter.hasGeneralConsumer(formatNodeName("K2", "У2", "")));
    // A valve's key is two node names joined: the first from kod_p and uzel_p, the second from
    // uzel with an empty kod. Both parts are needed to find the row.
    const std::string valveKey = formatNodeName("P1", "UP", "") + formatNodeName("", "KL", "");
    EXPECT_TRUE(adapter.hasThreeWayValve(valveKey));
    NetBranch branch;
    // The port is set through the adapter and read back from the lookups, which shows that the
    // write reaches the shared entry. Port 3 is the third element, ports[2].
    adapter.setThreeWayValvePort(valveKey, 3, &branch);
    ThreeWayValveEntry entry;
    ASSERT_TRUE(lookups.findThreeWayValve(valveKey, entry));
    EXPECT_EQ(entry.ports[2], &branch);

    // A new load: the copies follow the new rows.
    scheme.db().execute("UPDATE [Здание] SET [Tr_tv_co] = 18");
    // Changing the database alone does not alter the loaded rows; this load brings in the 18. The
    // building is then looked up afresh instead of through a pointer kept from before.
    lookups.loadReferenceObjects(scheme.db());
    EXPECT_EQ(adapter.findBuilding(2)->Tr_tv_co, 18.0);
}

// Gives the query a nominal and an outer diameter that lead to different norms, so the result
// tells which of the two was read.
TEST(CharacteristicLookupsAdapter, TheNormQueryKeepsItsDiametersApart) {
    FixtureFolder folder;
    FixtureDatabase reference{folder, "Справочная.mdb", "Справочная.mdb", {"39_Нормы тепловых потерь"}};
    // The four temperature columns of a row carry the same q, so interpolating over temperature
    // changes nothing and the result depends on the diameter alone.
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
    // The outer diameter 82.5 lies halfway between 57 and 108: (82.5 - 57) / 51 = 0.5, which gives
    // 10 + 0.5 * (20 - 10) = 15. Reading the nominal 50 against dy would give 10.
    norm(57, 50, 10);
    norm(108, 100, 20);
    // Loading reference data takes both databases, so the auxiliary one is created although its
    // table stays empty.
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

// The same bits: NaN and the sign of zero count.
::testing::AssertionResult sameBits(double general, double resolved) {
    // A plain == would take 0.0 and -0.0 as equal and would fail a NaN against itself, so the bit
    // patterns are compared.
    if (std::bit_cast<std::uint64_t>(general) == std::bit_cast<std::uint64_t>(resolved))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "general " << general << ", resolved " << resolved;
}

// A section's norms read through its rows resolved once are the general
// lookup's, bit for bit and with the same protocol lines: every band and
// laying of the shipped norm table over a spread of diameters and water
// temperatures, and a table whose rows clamp (two equal column
// temperatures, a supply column at the return temperature, a laying of one
// diameter row).
TEST(CharacteristicLookupsAdapter, ASectionsResolvedNormsReadAsTheGeneralLookup) {
    // The scheme supplies only the heat system row, which both rounds below load in addition to
    // their norm table.
    FixtureFolder folder;
    FixtureDatabase scheme{folder, "scheme.mdb", "Основная.mdb", {"Система теплоснабжения"}};
    scheme.insert("Система теплоснабжения", {{"t_or", -25.0}, {"tn_god", -3.0}, {"tg_god", 5.0}});
    FixtureDatabase clamping{folder, "Справочная.mdb", "Справочная.mdb", {"39_Нормы тепловых потерь"}};
    // Each row gets four column sets, each from its own formula, so a value taken from the wrong
    // set shows up as a difference. For d = 100 and k = 1, qp is 20, qo is 9, and the >5000
    // columns hold about 16.33 and 7.
    auto norm = [&](int band, const char* laying, double d, std::array<double, 4> t1, double t2) {
        std::vector<std::pair<std::string, dao::Variant>> row{
            {"d", d},   {"dy", d},       {"date", band},  {"proklad", laying}, {"t2", t2},     {"tg", 5.0},
            {"tn", -5}, {"t1_1", t1[0]}, {"t1_2", t1[1]}, {"t1_3", t1[2]},     {"t1_4", t1[3]}};
        for (int k = 1; k <= 4; ++k) {
            row.emplace_back("qp_" + std::to_string(k), d / 10.0 + 10.0 * k);
            row.emplace_back("qo_" + std::to_string(k), d / 20.0 + 4.0 * k);
            row.emplace_back("qp_" + std::to_string(k) + ">5000", d / 12.0 + 8.0 * k);
            row.emplace_back("qo_" + std::to_string(k) + ">5000", d / 25.0 + 3.0 * k);
        }
        clamping.insert("39_Нормы тепловых потерь", row);
    };
    norm(2, "Канальная", 50, {90, 90, 110, 130}, 50);  // equal first columns
    norm(2, "Канальная", 100, {65, 90, 110, 130}, 65); // a supply column at t2
    norm(2, "Канальная", 200, {65, 90, 110, 110}, 50);
    // With a single diameter row there is no second row to interpolate towards, whatever diameter
    // the section has.
    norm(3, "Бесканальная", 100, {65, 90, 110, 130}, 50); // one row
    norm(1, "Надземная", 100, {50, 50, 100, 150}, 40);    // equal columns above ground
    norm(1, "Надземная", 300, {50, 100, 150, 150}, 40);
    FixtureDatabase auxiliary{folder, "Вспомогат.mdb", "Вспомогат.mdb", {"B5_Структура оборудования схемы"}};

    // Each round gets its own run and lookups, so the protocol text and the loaded rows of one
    // table do not reach the other.
    for (const bool shipped : {true, false}) {
        CapturedRun run;
        ModelLookups lookups(run);
        if (shipped)
            lookups.loadReferenceData(PELTA_PROGRAM_DIR);
        else
            lookups.loadReferenceData(clamping.db(), auxiliary.db());
        // Loading the reference data does not bring a heat system, so it is loaded separately,
        // before anything is read through the adapter.
        lookups.loadHeatSystem(scheme.db());
        CharacteristicLookupsAdapter adapter(lookups, run);
        ASSERT_NE(adapter.getHeatSystem(), nullptr);

        // The protocol lines a call adds.
        auto linesOf = [&](auto call) {
            // The run's protocol grows at its end, so the text past the earlier length is what
            // this call wrote. Slicing it per call lets two readings be compared although they
            // share one run.
            const std::size_t before = run.protocolText.size();
            call();
            return run.protocolText.substr(before);
        };
        // Counts the single-pipe readings for which the general lookup wrote any line; the check
        // at the end of the round rests on it.
        int clamped = 0;
        // The loops build 4 * 5 * 8 * 2 = 320 sections for each table. With 18 temperature pairs
        // and three pipe codes, that makes 17280 single-pipe comparisons a round.
        for (const int year : {1985, 1995, 2000, 2010}) {
            for (const char32_t laying : {U'Б', U'К', U'Н', U'П', U'Х'}) {
                // The diameters run well past both ends of the clamping table, whose rows lie
                // between 50 and 300.
                for (const double d : {10.0, 25.0, 57.0, 100.0, 159.0, 400.0, 1400.0, 2000.0}) {
                    for (const int working : {0, 1}) {
                        NetBranch branch;
                        branch.figures().year = year;
                        setLayingCode(branch, laying);
                        branch.figures().data2 = d;       // inner diameter
                        // Kept different from the inner diameter, 90 against 100 for example, so
                        // that a path reading the wrong one gives another norm.
                        branch.figures().data3 = d * 0.9; // nominal diameter
                        branch.figures().data4 = 4.5;     // wall
                        branch.flag92 = working;
                        // Built once for the section, ahead of the temperature loops, and reused
                        // for all 18 pairs. The branch must be fully set by now, and the outdoor
                        // temperature must be the one passed to the general lookup below.
                        const SectionHeatLossNorm section(adapter, branch, -25.0);
                        // The pairs include a first temperature below the second, such as 40 and
                        // 70, and two equal ones, 5 and 5, so the agreement is also checked where
                        // the usual order does not hold.
                        for (const double ta : {150.0, 95.3, 65.0, 40.0, 5.0, -5.0}) {
                            for (const double tb : {70.0, 42.1, 5.0}) {
                                SCOPED_TRACE(::testing::Message()
                                             << (shipped ? "shipped" : "clamping") << " year " << year
                                             << " laying " << static_cast<int>(laying) << " d " << d
                                             << " working " << working << " at " << ta << ", " << tb);
                                for (const char32_t pipe : {U'П', U'О', U' '}) {
                                    double general = 0.0, resolved = 0.0;
                                    // The general lookup runs first and sets the expected value
                                    // and lines; the resolved reading follows with the same
                                    // arguments.
                                    const std::string generalLines = linesOf([&] {
                                        general = normHeatLossByYear(adapter, branch, -25.0, ta, tb, pipe);
                                    });
                                    const std::string resolvedLines =
                                        linesOf([&] { resolved = section.at(ta, tb, pipe); });
                                    EXPECT_TRUE(sameBits(general, resolved)) << static_cast<int>(pipe);
                                    // Equal values are not enough: a clamp has to be reported in
                                    // the same words by both paths.
                                    EXPECT_EQ(generalLines, resolvedLines);
                                    clamped += generalLines.empty() ? 0 : 1;
                                }
                                double supply = 0.0, returnPipe = 0.0;
                                // Both calls go into one capture, so the expected text is the
                                // supply's lines followed by the return's. The combined reading
                                // has to keep that order as well as both values.
                                const std::string generalLines = linesOf([&] {
                                    supply = normHeatLossByYear(adapter, branch, -25.0, ta, tb, U'П');
                                    returnPipe = normHeatLossByYear(adapter, branch, -25.0, ta, tb, U'О');
                                });
                                lookups::SupplyReturnNorms pair;
                                const std::string resolvedLines =
                                    linesOf([&] { pair = section.supplyAndReturnAt(ta, tb); });
                                EXPECT_TRUE(sameBits(supply, pair.supply));
                                EXPECT_TRUE(sameBits(returnPipe, pair.returnPipe));
                                EXPECT_EQ(generalLines, resolvedLines);
                            }
                        }
                    }
                }
            }
        }
        // The clamping table clamps, the shipped one does not.
        EXPECT_EQ(clamped > 0, !shipped) << clamped;
    }
}

// Checks that the log writes straight into the run it was given and that its two error flags are
// separate.
TEST(RunContextLog, WritesTheProtocolAndSetsTheFlags) {
    CapturedRun run;
    RunContextLog log(run);
    // The text arrives unchanged, with the line break supplied by the caller.
    log.protocol("строка\n");
    log.setThermalError();
    EXPECT_EQ(run.protocolText, "строка\n");
    EXPECT_TRUE(run.hasThermalError());
    // Must be checked before setFatalError below: it shows that a thermal error alone does not
    // make the run fatal.
    EXPECT_FALSE(run.isFatalError());
    log.setFatalError();
    EXPECT_TRUE(run.isFatalError());
}

} // namespace
} // namespace pelta::engine::lookups
