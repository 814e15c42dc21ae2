// The model lookups over a small scheme database made from the schema model:
// system, temperature graphs, sources, schemes, consumers, valves and the
// consumer updates of a thermal pass.

#include "engine/input/nodekey.h"
#include "engine/lookups/modellookups.h"
#include "engine/lookups/tests/lookupfixture.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace pelta::engine::lookups {
namespace {

using testing::FixtureDatabase;
using testing::FixtureFolder;

// Selects the schema model the test tables are copied from. The files on disk get names of their
// own, such as scheme.mdb, so this text is a key into the model and not a path.
constexpr const char* kScheme = "Основная.mdb";

// Members are built in the order declared and destroyed in reverse. The folder has to exist before
// the database file is created in it, and run before lookups, which is constructed from it. Tests
// change run.options and read run.protocolText directly, so options and messages pass between test
// and lookups through this one object.
struct SchemeFixture : ::testing::Test {
    FixtureFolder folder;
    FixtureDatabase scheme{folder,
                           "scheme.mdb",
                           kScheme,
                           {"Система теплоснабжения", "GT_Месячные температуры воздуха и грунта",
                            "TN_График нормативных температур", "TG_Развернутый температурный график",
                            "Источник тепла", "GO_Месячный график работы источника", "Расчетная схема",
                            "Коэффициенты вариации", "Удельные расходы", "Расчетные температуры", "Здание",
                            "Теплообменник пластинчатый", "Теплообменник трубчатый", "Потребитель реальный",
                            "Потребитель обобщенный", "Клапан трехходовой"}};
    CapturedRun run;
    ModelLookups lookups{run};

    // Gives the system record and its monthly temperatures one row each. t_vnew 8 is the bound the
    // supply temperature cases depend on: up to 8 the graph answers, above it the source's summer
    // temperature does.
    void system() {
        scheme.insert("Система теплоснабжения", {{"t_or", -25.0}, {"t_vnew", 8.0}, {"tg_god", 5.0}});
        scheme.insert("GT_Месячные температуры воздуха и грунта",
                      {{"tn_long_1", -10.0}, {"tgr_long_1", 2.0}});
    }
    void source(const char* kodIst, double t1Leto) {
        scheme.insert("Источник тепла", {{"kod_ist", kodIst}, {"t1_leto", t1Leto}});
    }
    void graphRow(int kodTg, double tn, double t1, double t2, double t3, double tv) {
        scheme.insert("TG_Развернутый температурный график",
                      {{"kod_tg", kodTg}, {"tn", tn}, {"t1", t1}, {"t2", t2}, {"t3", t3}, {"tv", tv}});
    }
    // И1 gets a graph and И2 does not, though both have a summer temperature. The rows stand at
    // -26, -25, 0 and 8 with gaps between, so the cases can hit a pair of neighbouring rows, a
    // single row or a missing one. tv differs from t1 in each row, so a result shows which of the
    // two columns was read.
    void graphs() {
        source("И1", 65.0);
        source("И2", 60.0);
        scheme.insert("TN_График нормативных температур", {{"kod_ist", "И1"}, {"kod_tg", 1}, {"tip", "П"}});
        graphRow(1, -26, 130, 70, 95, 128);
        graphRow(1, -25, 127, 68.5, 93, 125);
        graphRow(1, 0, 90, 50, 60, 88);
        graphRow(1, 8, 70, 40, 50, 69);
    }
};

// The graph rows are in the database here, so the null graph and the 0.0 come from the missing
// system record and not from missing data. A single load without a system writes the message
// twice.
TEST_F(SchemeFixture, WithoutASystemNothingOfTheGraphsIsRead) {
    graphs();
    lookups.loadReferenceObjects(scheme.db());
    EXPECT_EQ(lookups.getHeatSystem(), nullptr);
    EXPECT_EQ(run.protocolText, "Не задана система теплоснабжения\nНе задана система теплоснабжения\n");
    EXPECT_EQ(lookups.findTempGraph("И1"), nullptr);
    EXPECT_EQ(lookups.supplyTemperatureAt("И1", -25), 0.0);
}

TEST_F(SchemeFixture, ASystemNotReadAgainKeepsTheEarlierRecord) {
    system();
    lookups.loadHeatSystem(scheme.db());
    // This database has the system table without rows and lacks the monthly temperature table
    // altogether. The second load must therefore report the missing system and leave both earlier
    // records as they were: t_or stays -25 and tn_long_1 stays -10.
    FixtureDatabase empty{folder, "empty.mdb", kScheme, {"Система теплоснабжения"}};
    lookups.loadHeatSystem(empty.db());
    EXPECT_EQ(run.protocolText, "Не задана система теплоснабжения\nНе задана система теплоснабжения\n");
    ASSERT_NE(lookups.getHeatSystem(), nullptr);
    EXPECT_EQ(lookups.getHeatSystem()->t_or, -25.0);
    EXPECT_EQ(lookups.getMonthlyTemps().tn_long_1, -10.0);
}

TEST_F(SchemeFixture, SupplyTemperatureBetweenTheFloorAndCeilRowsAndTheSummerRules) {
    system();
    graphs();
    lookups.loadReferenceObjects(scheme.db());
    ASSERT_NE(lookups.getHeatSystem(), nullptr);
    EXPECT_EQ(lookups.getMonthlyTemps().tn_long_1, -10.0);
    ASSERT_NE(lookups.findTempGraph("И1"), nullptr);
    EXPECT_EQ(lookups.findTempGraph("И1")->tip, "П");

    struct Case {
        const char* what;
        const char* kodIst;
        double tn;
        int season;
        int wind;
        double expected;
    };
    // The value is interpolated between the rows at the whole degrees on both sides of tn, and a
    // missing row gives 0 instead of the nearest row. At -0.5 the graph has row 0 but none at -1,
    // so the result is 0 and not 90. A whole tn makes both sides the same row. At 8 the graph
    // still applies, while 10 lies above t_vnew and takes 65 from the source. И2 has a source row
    // but no graph, which gives 0.
    const Case cases[] = {
        {"fraction: rows -26 and -25", "И1", -25.5, 0, 0, 128.5}, // 130 + 0.5 · (127 - 130)
        {"integer: row -25 twice", "И1", -25, 0, 0, 127},
        {"-veter reads tv", "И1", -25.5, 0, 1, 126.5}, // 128 + 0.5 · (125 - 128)
        {"the top row at t_vnew", "И1", 8, 0, 0, 70},
        {"no floor row", "И1", -27.5, 0, 0, 0},
        {"no ceil row", "И1", -0.5, 0, 0, 0},
        {"above t_vnew: t1_leto", "И1", 10, 0, 0, 65},
        {"summer mode: t1_leto", "И1", -25.5, 1, 0, 65},
        {"summer mode, no source: 70", "И9", -25.5, 1, 0, 70},
        {"no graph of the source", "И2", -25, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The options change while the loaded data stays, so season and wind have to be read at
        // the time of the lookup. A lookup that fixed them during the load would fail from the
        // first wind case on.
        run.options.seasonCode = c.season;
        run.options.useWind = c.wind;
        EXPECT_DOUBLE_EQ(lookups.supplyTemperatureAt(c.kodIst, c.tn), c.expected) << c.what;
    }

    run.options.seasonCode = 0;
    run.options.useWind = 0;
    // This form returns t1 and tv side by side, so the wind option need not be set to see 126.5 in
    // tv.
    const std::optional<GraphTemperatures4> four = lookups.graphTemperaturesAt4("И1", -25.5);
    ASSERT_TRUE(four);
    EXPECT_DOUBLE_EQ(four->t1, 128.5);
    EXPECT_DOUBLE_EQ(four->t2, 69.25); // 70 + 0.5 · (68.5 - 70)
    EXPECT_DOUBLE_EQ(four->t3, 94.0);
    EXPECT_DOUBLE_EQ(four->tv, 126.5);
    // The form without tv has one place for the supply temperature, and with wind on it holds the
    // interpolated tv, 126.5 instead of 128.5. The return temperature t2 is the same either way.
    run.options.useWind = 1;
    const std::optional<GraphTemperatures> three = lookups.graphTemperaturesAt("И1", -25.5);
    ASSERT_TRUE(three);
    EXPECT_DOUBLE_EQ(three->t1, 126.5); // tv with -veter
    EXPECT_DOUBLE_EQ(three->t2, 69.25);
    // A missing row or graph gives an empty optional here, where supplyTemperatureAt answers 0.0,
    // so these callers can tell "no value" from a temperature of zero.
    EXPECT_FALSE(lookups.graphTemperaturesAt("И1", -27.5));
    EXPECT_FALSE(lookups.graphTemperaturesAt4("И2", -25));
    // Summer mode takes precedence over the graph and over the wind option, which is still on: t1,
    // t2 and tv become the source's t1_leto, although rows for -25.5 exist.
    run.options.seasonCode = 1;
    const std::optional<GraphTemperatures4> summer = lookups.graphTemperaturesAt4("И1", -25.5);
    ASSERT_TRUE(summer);
    EXPECT_EQ(summer->t1, 65.0);
    EXPECT_EQ(summer->t2, 65.0);
    EXPECT_EQ(summer->tv, 65.0);
}

// The row order carries the test. И2 stands before the repeated И1 and is loaded; И3 stands after
// it and is not. The schedule for И3 is still found, so reading schedules neither stops at the
// fatal error nor depends on the source having been loaded.
TEST_F(SchemeFixture, ADuplicateSourceIsFatalAndStopsTheSourcesButNotTheSchedules) {
    system();
    source("И1", 65);
    source("И2", 66);
    source("И1", 67);
    source("И3", 68);
    scheme.insert("GO_Месячный график работы источника", {{"kod_ist", "И3"}, {"t1_1", 120.0}});
    lookups.loadReferenceObjects(scheme.db());
    EXPECT_NE(run.protocolText.find("Несколько источников с кодом И1\n"), std::string::npos)
        << run.protocolText;
    EXPECT_TRUE(run.isFatalError());
    ASSERT_NE(lookups.findHeatSource("И1"), nullptr);
    EXPECT_EQ(lookups.findHeatSource("И1")->t1_leto, 65.0); // the first row stays
    EXPECT_NE(lookups.findHeatSource("И2"), nullptr);
    EXPECT_EQ(lookups.findHeatSource("И3"), nullptr);
    ASSERT_NE(lookups.findSourceSchedule("И3"), nullptr);
    EXPECT_EQ(lookups.findSourceSchedule("И3")->t1_1, 120.0);
}

TEST_F(SchemeFixture, SchemesNamingNoSourceAreThermalErrorsAndLaterRowsWin) {
    system();
    source("И1", 65);
    scheme.insert("Расчетная схема", {{"kod_rs", "С1"}, {"kod_ist", "И1"}});
    // An empty source code is accepted without a message. The error is kept for a code that is
    // given but matches no source, as С3 with И9 below.
    scheme.insert("Расчетная схема", {{"kod_rs", "С2"}, {"kod_ist", ""}});
    lookups.loadReferenceObjects(scheme.db());
    EXPECT_EQ(run.protocolText, "");
    EXPECT_FALSE(run.hasThermalError());

    // These rows are added after a clean first load, so the one message expected after the second
    // load can come from С3 alone. Loading again through the same lookups object also has to pick
    // up the new rows.
    scheme.insert("Расчетная схема", {{"kod_rs", "С3"}, {"kod_ist", "И9"}});
    scheme.insert("Расчетные температуры", {{"kodtr", "Т1"}, {"Tx", 5.0}});
    // Т1 is given twice with different values, and the later row replaces the earlier one, so Tx
    // reads 15 and not 5. Repeated source codes are treated otherwise: there the first row stays
    // and the error is fatal.
    scheme.insert("Расчетные температуры", {{"kodtr", "Т1"}, {"Tx", 15.0}});
    scheme.insert("Удельные расходы", {{"kodur", "У1"}, {"otoplz", 1.5}});
    scheme.insert("Коэффициенты вариации", {{"kodkv", "В1"}, {"cher", 0.5}});
    // Building numbers go in as 12, 7, 3, so a lookup that relied on the table being sorted by
    // number would miss some of them.
    scheme.insert("Здание", {{"nomer_building", 12}, {"Tr_tv_co", 21.0}});
    scheme.insert("Здание", {{"nomer_building", 7}, {"Tr_tv_co", 20.0}});
    scheme.insert("Здание", {{"nomer_building", 3}, {"Tr_tv_co", 19.0}});
    scheme.insert("Теплообменник пластинчатый", {{"nomer", 3}, {"k1_pl", 2.5}});
    scheme.insert("Теплообменник трубчатый", {{"nomer", 4}, {"l_tr", 4.0}});
    lookups.loadReferenceObjects(scheme.db());
    EXPECT_EQ(run.protocolText, "Не задан источник И9 в расчетной схеме С3\n");
    EXPECT_TRUE(run.hasThermalError());
    EXPECT_FALSE(run.isFatalError());
    ASSERT_NE(lookups.findCalcScheme("С1"), nullptr);
    EXPECT_EQ(lookups.findCalcScheme("С1")->kod_ist, "И1");
    ASSERT_NE(lookups.findDesignTemps("Т1"), nullptr);
    EXPECT_EQ(lookups.findDesignTemps("Т1")->Tx, 15.0);
    EXPECT_EQ(lookups.findSpecificFlows("У1")->otoplz, 1.5);
    EXPECT_EQ(lookups.findVariationCoefs("В1")->cher, 0.5);
    EXPECT_EQ(lookups.findBuilding(7)->Tr_tv_co, 20.0);
    EXPECT_EQ(lookups.findPlateHeatExchanger(3)->k1_pl, 2.5);
    EXPECT_EQ(lookups.findTubularHeatExchanger(4)->l_tr, 4.0);
    EXPECT_EQ(lookups.findBuilding(3)->Tr_tv_co, 19.0);
    EXPECT_EQ(lookups.findBuilding(12)->Tr_tv_co, 21.0);
    // The absent numbers probe both ends and a gap: 0 and 2 lie below the smallest number 3, 8
    // lies between 7 and 12, and 13 lies above the largest. A search that returned the nearest
    // entry instead of an exact match would fail here.
    for (const int absent : {0, 2, 8, 13})
        EXPECT_EQ(lookups.findBuilding(absent), nullptr) << absent;
    EXPECT_EQ(lookups.findCalcScheme("С9"), nullptr);
}

// A building keeps its name and heating design temperature; the row is still
// read whole, so text in a number column the lookups do not keep leaves it out.
TEST_F(SchemeFixture, BuildingsKeepNameAndDesignTemperatureOfRowsReadWhole) {
    scheme.insert("Здание", {{"nomer_building", 12},
                             {"name_building", "Школа № 5, корпус 2 со спортивным залом"},
                             {"Tr_tv_co", 21.5}});
    scheme.insert("Здание", {{"nomer_building", 7}, {"name_building", "Дом"}, {"Tr_tv_co", 20.0}});
    // The name is left out here, and it has to read back as an empty text while the building
    // itself is still found.
    scheme.insert("Здание", {{"nomer_building", 9}, {"Tr_tv_co", 18.0}});
    scheme.insert("Здание", {{"nomer_building", 5}, {"name_building", "Склад"}, {"h", 3.0}});
    // The column checks would refuse text in a number column, so they are off for this one UPDATE
    // and back on straight after.
    scheme.db().execute("PRAGMA ignore_check_constraints = ON");
    // Column h is not part of what a building record is checked for, yet the bad value has to cost
    // building 5 its place: the lookup gives null, and the message names field h.
    scheme.db().execute("UPDATE [Здание] SET [h] = 'high' WHERE [nomer_building] = 5");
    scheme.db().execute("PRAGMA ignore_check_constraints = OFF");
    lookups.loadReferenceObjects(scheme.db());
    struct Case {
        int nomer;
        const char* name;
        double Tr_tv_co;
    };
    for (const Case& c : {Case{12, "Школа № 5, корпус 2 со спортивным залом", 21.5}, Case{7, "Дом", 20.0},
                          Case{9, "", 18.0}}) {
        const BuildingRecord* building = lookups.findBuilding(c.nomer);
        ASSERT_NE(building, nullptr) << c.nomer;
        EXPECT_EQ(building->nomer_building, c.nomer);
        EXPECT_EQ(building->name_building.view(), c.name) << c.nomer;
        EXPECT_EQ(building->Tr_tv_co, c.Tr_tv_co) << c.nomer;
    }
    EXPECT_EQ(lookups.findBuilding(5), nullptr);
    // The two texts are joined because the test requires that the message be written, not which of
    // the two receives it.
    EXPECT_NE((run.protocolText + run.errorText).find("в поле h не число"), std::string::npos)
        << run.protocolText << run.errorText;
}

// --- consumers ---

class RecordingCalculator : public ConsumerFlowCalculator {
public:
    ConsumerDesignFlows result;
    int calls = 0;
    int lastMode = -1;
    // -1 marks "not called yet" and also "called through the design temperature method", which has
    // neither a mode nor a node temperature flag. The counter tells the two apart.
    int lastUseNodeTemps = -1;
    double lastSupplyTemperature = 0.0;

    void computeRealConsumerFlows(const RealConsumerRecord&, ConsumerDesignFlows& flows, int mode,
                                  int useNodeTemps, double) override {
        record(flows, mode, useNodeTemps);
    }
    void computeGeneralConsumerFlows(const GeneralConsumerRecord&, ConsumerDesignFlows& flows, int mode,
                                     int useNodeTemps, double) override {
        record(flows, mode, useNodeTemps);
    }
    void computeConsumerDesignTemps(const RealConsumerRecord&, ConsumerDesignFlows& flows, double,
                                    double supplyTemperature) override {
        lastSupplyTemperature = supplyTemperature;
        record(flows, -1, -1);
    }

private:
    void record(ConsumerDesignFlows& flows, int mode, int useNodeTemps) {
        // The whole structure is replaced, so a field left unset in result also loses the value
        // the load had put there.
        flows = result;
        ++calls;
        lastMode = mode;
        lastUseNodeTemps = useNodeTemps;
    }
};

// Adds one real and one generalised consumer to the scheme. The keys are formed with an empty
// third part, which is how the lookups address a consumer; the network nodes in the update tests
// use the same code and node name with П or О as the third part.
struct ConsumerFixture : SchemeFixture {
    const std::string realKey = formatNodeName("K1", "У1", "");
    const std::string generalKey = formatNodeName("K2", "У2", "");

    // sost goes into the real consumer's row. The default empty text leaves the consumer
    // connected; "*" is what the disconnected test passes. The contractual columns differ from the
    // base ones, with f_otoplz 0 against otoplz 1, so replacing a load with zero can be told from
    // leaving it alone.
    void consumers(const char* sost = "") {
        scheme.insert("Потребитель реальный", {{"sost", sost},
                                               {"kod", "K1"},
                                               {"uzel", "У1"},
                                               {"otoplz", 1.0},
                                               {"f_otoplz", 0.0},
                                               {"otopln", 2.0},
                                               {"f_otopln", 3.0},
                                               {"dolja_vent", 0.5},
                                               {"gvpw", 4.0},
                                               {"f_gvpw", 6.0},
                                               {"G_otoplz", 10.0},
                                               {"G_otopln", 5.0},
                                               {"G_ventil", 2.0},
                                               {"G_kondiz", 1.0},
                                               {"G_gvop", 0.5},
                                               {"G_rez", 0.2},
                                               {"G_gvpr", 3.0},
                                               {"utechp", 0.1},
                                               {"utecho", 0.2}});
        // The loads are picked so the shares come out uneven: otopl_zco 1 and otopl_pr 0.5 divide
        // one heating flow, and otopl_sm, marked independent, has the other to itself. f_gv_oo is
        // 0 against gv_oo 3 for the same reason as in the real consumer.
        scheme.insert("Потребитель обобщенный", {{"kod", "K2"},
                                                 {"uzel", "У2"},
                                                 {"otopl_zco", 1.0},
                                                 {"f_otopl_zco", 2.0},
                                                 {"otopl_pr", 0.5},
                                                 {"otopl_sm", 1.0},
                                                 {"cx_co_sm", "Независимая"},
                                                 {"gv_oo", 3.0},
                                                 {"f_gv_oo", 0.0},
                                                 {"G_otoplz", 2.0},
                                                 {"G_otopln", 1.0},
                                                 {"G_gvpr", 1.0},
                                                 {"G_gvsm", 3.0}});
    }
};

TEST_F(ConsumerFixture, ContractualLoadsReplaceTheBaseLoadsOnlyWithIsDop) {
    consumers();
    // No calculator is passed: with the regime flag left as the run sets it, the flows come from
    // the stored columns.
    lookups.loadConsumers(scheme.db(), -25, nullptr);
    const RealConsumerRecord* real = lookups.findRealConsumer(realKey);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->otoplz, 1.0);
    EXPECT_EQ(real->otopln, 2.0);
    EXPECT_EQ(lookups.findGeneralConsumer(generalKey)->otopl_zco, 1.0);

    run.options.useContractualLoads = 1;
    // The replacement is made while the rows are read, so a changed option shows after another
    // load. The records are looked up again afterwards instead of using the pointer from before
    // the reload.
    lookups.loadConsumers(scheme.db(), -25, nullptr);
    real = lookups.findRealConsumer(realKey);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->otoplz, 0.0); // f_otoplz 0 whatever the base value
    EXPECT_EQ(real->otopln, 3.0);
    EXPECT_EQ(real->gvpw, 6.0);
    EXPECT_EQ(real->dolja_vent, 0.5); // not replaced
    const GeneralConsumerRecord* general = lookups.findGeneralConsumer(generalKey);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->otopl_zco, 2.0);
    EXPECT_EQ(general->gv_oo, 0.0);
    // The model load registers the consumer keys, once; the lookups do not.
    EXPECT_FALSE(run.registry.isRealConsumerKey(realKey));
    EXPECT_FALSE(run.registry.isGeneralConsumerKey(generalKey));
}

// The rows as a -dross_yes load keeps them for its throttling pass: table
// order (here not the key order), each record with its own "otv", the
// contractual loads of -is_dop in place.
struct KeptRow {
    std::string uzel, otv;
    double otopln;
    // Compares member by member, which lets a test compare the whole list, order included, in one
    // expectation.
    bool operator==(const KeptRow&) const = default;
};

// Collects what the lookups offer. forEachRealConsumerRow returns false when nothing was kept, and
// this becomes nullopt, which differs from an empty list: the caller then has to read the table
// itself. The texts are stored as strings of their own, so the result does not depend on the
// lookups after the walk.
std::optional<std::vector<KeptRow>> keptRows(const ModelLookups& lookups) {
    std::vector<KeptRow> rows;
    if (!lookups.forEachRealConsumerRow(
            [&](const RealConsumerRecord& r, const RealConsumerThrottlingRecord&, CompactText otv) {
                rows.push_back({r.uzel.str(), otv.str(), r.otopln});
            }))
        return std::nullopt;
    return rows;
}

struct KeptRowsFixture : ConsumerFixture {
    // The code is K1 in each row, so uzel alone decides the key, and passing the same uzel twice
    // produces a repeated key.
    void real(const char* uzel, const char* otv, double otopln, double f_otopln) {
        scheme.insert(
            "Потребитель реальный",
            {{"kod", "K1"}, {"uzel", uzel}, {"otv", otv}, {"otopln", otopln}, {"f_otopln", f_otopln}});
    }
    // Runs `sql` past the column checks, as another program could write the file.
    void executeUnchecked(const std::string& sql) {
        const std::string path = (folder.path() / "scheme.mdb").string();
        // The file is edited through a second, plain SQLite connection, so the fixture's own one
        // is closed first and opened again at the end. Callers go on using scheme.db() as before.
        scheme.db().close();
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        const std::string edit = "PRAGMA ignore_check_constraints = ON;" + sql;
        // A failed statement is recorded without leaving the function, so the raw connection is
        // still closed and the fixture's database opened again.
        EXPECT_EQ(sqlite3_exec(raw, edit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(raw);
        sqlite3_close(raw);
        scheme.db().open(path);
    }
};

TEST_F(KeptRowsFixture, ADrossYesLoadKeepsTheRowsInTableOrderWithTheirOtvAndContractualLoads) {
    // У3, У1, У2 is deliberately not sorted: a walk over a container ordered by key would give У1
    // first and fail the comparison.
    real("У3", "Отдел 3", 1.0, 11.0);
    real("У1", "", 2.0, 12.0);
    real("У2", "Отдел 2", 3.0, 13.0);
    run.options.drossYes = 1;
    lookups.loadConsumers(scheme.db(), -25, nullptr);
    const std::vector<KeptRow> base = {{"У3", "Отдел 3", 1.0}, {"У1", "", 2.0}, {"У2", "Отдел 2", 3.0}};
    EXPECT_EQ(keptRows(lookups), base);

    // The second load has to replace the kept rows, not add to them: three rows are expected
    // again, with otopln now 11, 12 and 13 from f_otopln and the otv texts unchanged.
    run.options.useContractualLoads = 1;
    lookups.loadConsumers(scheme.db(), -25, nullptr);
    const std::vector<KeptRow> contractual = {
        {"У3", "Отдел 3", 11.0}, {"У1", "", 12.0}, {"У2", "Отдел 2", 13.0}};
    EXPECT_EQ(keptRows(lookups), contractual);
}

// The columns only the throttling pass reads are kept beside each row, not
// in the record: each row offers its own, as the table holds them.
TEST_F(KeptRowsFixture, ADrossYesLoadKeepsEachRowsThrottlingColumns) {
    struct Row {
        const char* uzel;
        double a9, a14, a15, a24, a25;
        std::int32_t a12, a18, a19;
        const char *a13, *pr_shaibi;
    };
    // The rows differ in their columns so that one row's values offered with another would show.
    // They include negative numbers, zeros, 300, which does not fit in a byte, and a text of one
    // space, which must not be trimmed to the empty text found in other rows.
    const Row rows[] = {{"У3", 1.5, 2.5, 3.5, 4.5, 5.5, 1, 2, 3, "Д", "Н"},
                        {"У1", -1.0, 0.0, 7.25, 8.0, 9.0, -4, 0, 300, "", " "},
                        {"У2", 0.0, 11.0, 0.0, 0.0, 12.5, 0, 7, 0, "x", ""}};
    for (const Row& r : rows)
        scheme.insert("Потребитель реальный", {{"kod", "K1"},
                                               {"uzel", r.uzel},
                                               {"otv", "Отдел"},
                                               {"a9", r.a9},
                                               {"a14", r.a14},
                                               {"a15", r.a15},
                                               {"a24", r.a24},
                                               {"a25", r.a25},
                                               {"a12", r.a12},
                                               {"a18", r.a18},
                                               {"a19", r.a19},
                                               {"a13", r.a13},
                                               {"pr_shaibi", r.pr_shaibi}});
    run.options.drossYes = 1;
    lookups.loadConsumers(scheme.db(), -25, nullptr);
    std::size_t at = 0;
    ASSERT_TRUE(lookups.forEachRealConsumerRow(
        [&](const RealConsumerRecord& record, const RealConsumerThrottlingRecord& t, CompactText otv) {
            // This leaves the lambda, not the test, and keeps a surplus row from reading past the
            // end of rows. The walk itself goes on.
            ASSERT_LT(at, std::size(rows));
            const Row& r = rows[at++];
            SCOPED_TRACE(r.uzel);
            EXPECT_EQ(record.uzel.view(), r.uzel);
            EXPECT_EQ(otv.view(), "Отдел");
            EXPECT_EQ(t.a9, r.a9);
            EXPECT_EQ(t.a14, r.a14);
            EXPECT_EQ(t.a15, r.a15);
            EXPECT_EQ(t.a24, r.a24);
            EXPECT_EQ(t.a25, r.a25);
            EXPECT_EQ(t.a12, r.a12);
            EXPECT_EQ(t.a18, r.a18);
            EXPECT_EQ(t.a19, r.a19);
            EXPECT_EQ(t.a13.view(), r.a13);
            EXPECT_EQ(t.pr_shaibi.view(), r.pr_shaibi);
        }));
    // Without this check a walk that offered no rows, or stopped early, would pass, because the
    // comparisons inside the lambda would simply not run.
    EXPECT_EQ(at, std::size(rows));
}

// Where the load did not keep every row as the table holds it, nothing is
// offered: the throttling pass reads the table again.
TEST_F(KeptRowsFixture, RowsNotAllKeptAreNotOffered) {
    struct Case {
        const char* what;
        bool dross;
        const char* second;    // uzel of the second row
        const char* unchecked; // SQL run past the column checks; none: nullptr
        bool kept;
    };
    // One flawed row withdraws the whole list, the good first row included. The second row is the
    // one spoilt: it is inserted last, so it has the largest rowid. The null character is put in
    // with char(0) because it would end the SQL text early if written directly.
    const Case cases[] = {
        {"every row kept", true, "У2", nullptr, true},
        {"a run without -dross_yes", false, "У2", nullptr, false},
        {"a key given twice", true, "У1", nullptr, false},
        {"a row refused for text in a number column", true, "У2",
         "UPDATE \"Потребитель реальный\" SET otopln = 'много' "
         "WHERE rowid = (SELECT max(rowid) FROM \"Потребитель реальный\")",
         false},
        {"an otv holding a null character", true, "У2",
         "UPDATE \"Потребитель реальный\" SET otv = 'a' || char(0) || 'b' "
         "WHERE rowid = (SELECT max(rowid) FROM \"Потребитель реальный\")",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is refilled for each case but the lookups object is shared. The first case
        // keeps its rows, so the refusals after it also show that a load drops what an earlier one
        // had kept.
        scheme.db().execute("DELETE FROM [Потребитель реальный]");
        real("У1", "Отдел 1", 1.0, 0.0);
        real(c.second, "Отдел 2", 2.0, 0.0);
        if (c.unchecked != nullptr)
            executeUnchecked(c.unchecked);
        run.options.drossYes = c.dross ? 1 : 0;
        lookups.loadConsumers(scheme.db(), -25, nullptr);
        EXPECT_EQ(keptRows(lookups).has_value(), c.kept);
    }
}

// A generalised consumer's texts are kept apart from the row read: they read
// back whole after every load, an empty column as an empty text.
TEST_F(ConsumerFixture, GeneralConsumerTextsReadBackAfterEveryLoad) {
    consumers();
    // The second pass would expose texts that still pointed into storage of the first load, or
    // that were appended to it.
    for (int load = 0; load < 2; ++load) {
        lookups.loadConsumers(scheme.db(), -25, nullptr);
        const GeneralConsumerRecord* general = lookups.findGeneralConsumer(generalKey);
        ASSERT_NE(general, nullptr) << load;
        EXPECT_EQ(general->kod.view(), "K2") << load;
        EXPECT_EQ(general->uzel.view(), "У2") << load;
        EXPECT_EQ(general->cx_co_sm.view(), "Независимая") << load;
        // cx_co_pr is not among the inserted columns, so it stands for a column without a value.
        EXPECT_TRUE(general->cx_co_pr.empty()) << load;
        EXPECT_EQ(general->otopl_sm, 1.0) << load;
    }
}

// Flows stored under a key the load did not give keep their own copy of the
// key; a loaded key is updated in place; a new load starts from the table
// again, the record's texts read back whole.
TEST_F(ConsumerFixture, StoredFlowsKeepTheirKeyUntilTheNextLoad) {
    consumers();
    lookups.loadConsumers(scheme.db(), -25, nullptr);
    ConsumerDesignFlows flows;
    flows.G_otoplz = 42.0;
    {
        // The key is built in a local string that is overwritten and then destroyed. If the
        // lookups held a reference to the caller's text, the search under newKey below would fail.
        std::string gone = formatNodeName("K9", "У9", "");
        lookups.storeConsumerFlows(gone, flows);
        gone.assign(gone.size(), 'x'); // the caller's text changes, then goes
    }
    // Built afresh from the same parts, so the search goes by the content of the key and not by
    // the string used for storing.
    const std::string newKey = formatNodeName("K9", "У9", "");
    ASSERT_NE(lookups.findConsumerByNode(newKey), nullptr);
    EXPECT_EQ(lookups.findConsumerByNode(newKey)->G_otoplz, 42.0);
    flows.G_otoplz = 7.0;
    lookups.storeConsumerFlows(realKey, flows);
    EXPECT_EQ(lookups.findConsumerByNode(realKey)->G_otoplz, 7.0);
    // Storing flows under an unknown key adds an entry to the flows alone. The list of real
    // consumers still holds the one row that was loaded.
    EXPECT_EQ(lookups.realConsumers().size(), 1u);

    lookups.loadConsumers(scheme.db(), -25, nullptr);
    // The reload discards both changes: the entry for K9 is gone, and the 7 stored under the real
    // consumer's key gives way to the 10 of its G_otoplz column.
    EXPECT_EQ(lookups.findConsumerByNode(newKey), nullptr);
    ASSERT_NE(lookups.findConsumerByNode(realKey), nullptr);
    EXPECT_EQ(lookups.findConsumerByNode(realKey)->G_otoplz, 10.0); // the stored column again
    const RealConsumerRecord* real = lookups.findRealConsumer(realKey);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->kod, "K1");
    EXPECT_EQ(real->uzel, "У1");
    EXPECT_TRUE(real->sost.empty());
    ASSERT_EQ(lookups.realConsumers().size(), 1u);
    EXPECT_EQ(lookups.realConsumers().begin()->first, realKey);
}

TEST_F(ConsumerFixture, RegimeFlowsAreTheStoredColumnsAndSummerZeroesHeating) {
    consumers();
    // One lookups object serves both seasons, so the summer load also has to clear the heating
    // flows left by the winter load before it.
    for (int season : {0, 1}) {
        run.options.seasonCode = season;
        lookups.loadConsumers(scheme.db(), -25, nullptr);
        const bool summer = season != 0;
        const ConsumerDesignFlows* real = lookups.findConsumerByNode(realKey);
        ASSERT_NE(real, nullptr);
        EXPECT_EQ(real->G_otoplz, summer ? 0.0 : 10.0);
        EXPECT_EQ(real->G_otopln, summer ? 0.0 : 5.0);
        EXPECT_EQ(real->G_ventil, summer ? 0.0 : 2.0);
        EXPECT_EQ(real->G_kondiz, summer ? 0.0 : 1.0);
        // These flows are the same in both seasons. Summer zeroes the four columns above and
        // leaves hot water, recirculation and leakage as stored.
        EXPECT_EQ(real->G_gvop, 0.5);
        EXPECT_EQ(real->G_rez, 0.2);
        EXPECT_EQ(real->G_gvpr, 3.0);
        EXPECT_EQ(real->G_utechp, 0.1);
        EXPECT_EQ(real->G_utecho, 0.2);
        // Generalised: the heating flow through a group's heater is the
        // group's share of its connection's heating load. Dependent: 1 of
        // otopl_zco and 0.5 of group pr take G_otoplz 2, so pr takes
        // 0.5 · 2 / 1.5; independent: group sm alone takes G_otopln 1. The
        // groups' hot-water flows (G_gvpr 1, G_gvsm 3) share out nothing.
        const ConsumerDesignFlows* general = lookups.findConsumerByNode(generalKey);
        ASSERT_NE(general, nullptr);
        // Worked out: 0.5 · 2 / (1 + 0.5) = 2/3. In summer the heating flow being shared is zero,
        // so the shares are zero too, whatever the loads.
        EXPECT_DOUBLE_EQ(general->G_heatPr, summer ? 0.0 : 2.0 / 3.0);
        EXPECT_DOUBLE_EQ(general->G_heatSm, summer ? 0.0 : 1.0);
        // Groups ps and pw have no heating load in the fixture, so their share is zero in winter
        // as well.
        EXPECT_EQ(general->G_heatPs, 0.0);
        EXPECT_EQ(general->G_heatPw, 0.0);
    }
}

TEST_F(ConsumerFixture, ThrottlingRunsComputeTheFlows) {
    consumers();
    // With the regime flag at 0 the load asks the calculator instead of taking the stored columns,
    // which is why one is passed here. Two calls are expected, one for each consumer, and 42 has
    // to replace the stored G_otoplz of 10 and 2.
    run.options.regimeFlag = 0;
    RecordingCalculator calculator;
    calculator.result.G_otoplz = 42.0;
    lookups.loadConsumers(scheme.db(), -25, &calculator);
    EXPECT_EQ(calculator.calls, 2);
    EXPECT_EQ(calculator.lastMode, 0);
    EXPECT_EQ(calculator.lastUseNodeTemps, 0);
    EXPECT_EQ(lookups.findConsumerByNode(realKey)->G_otoplz, 42.0);
    EXPECT_EQ(lookups.findConsumerByNode(generalKey)->G_otoplz, 42.0);
}

TEST_F(ConsumerFixture, ThreeWayValvePorts) {
    scheme.insert("Клапан трехходовой",
                  {{"kod_p", "P1"}, {"uzel_p", "UP"}, {"uzel", "KL"}, {"kv_s", 16.0}, {"Gmax", 3.0}});
    lookups.loadConsumers(scheme.db(), -25, nullptr);
    // A valve's key is two formatted names joined: the node given by kod_p and uzel_p, then the
    // valve's own uzel with an empty code. The order matters, as the lookup compares the joined
    // text.
    const std::string key = formatNodeName("P1", "UP", "") + formatNodeName("", "KL", "");
    ThreeWayValveEntry entry;
    ASSERT_TRUE(lookups.findThreeWayValve(key, entry));
    EXPECT_EQ(entry.record.kv_s, 16.0);
    EXPECT_EQ(entry.ports[0], nullptr);
    EXPECT_EQ(entry.innerNode, nullptr);

    NetBranch branch;
    NetNode node;
    // Ports are numbered from 1 while the array starts at 0, so port 2 lands in ports[1]. Port 5
    // is ignored without touching the others.
    lookups.setThreeWayValvePort(key, 2, &branch);
    lookups.setThreeWayValvePort(key, 5, &branch); // no such port
    lookups.setThreeWayValveNode(key, &node);
    lookups.setThreeWayValvePort("nobody", 1, &branch);
    // The entry is fetched again because the setters change what the lookups hold; the test does
    // not expect the entry filled earlier to follow.
    ASSERT_TRUE(lookups.findThreeWayValve(key, entry));
    EXPECT_EQ(entry.ports[0], nullptr);
    EXPECT_EQ(entry.ports[1], &branch);
    EXPECT_EQ(entry.ports[2], nullptr);
    EXPECT_EQ(entry.innerNode, &node);
    EXPECT_TRUE(lookups.hasThreeWayValve(key));
    // Setting a port for an unknown key must not create a valve under it.
    EXPECT_FALSE(lookups.findThreeWayValve("nobody", entry));
}

// --- updates of a thermal pass ---

struct UpdateFixture : ConsumerFixture {
    CHeatNetwork network;
    NetNode* supply = nullptr;
    NetNode* returnNode = nullptr;
    RecordingCalculator calculator;
    // The one non-zero entry sits at index 3. A wrong offset or index would read 0 instead of 95.
    const std::vector<double> solution{0, 0, 0, 95.0, 0};

    // The consumers are loaded before the calculator's result is filled in and without passing the
    // calculator, so the stored flows, G_otoplz 10 among them, are in place until an update
    // replaces them. sost has to be given here because the row is written before the load.
    void build(const char* sost = "") {
        consumers(sost);
        lookups.loadConsumers(scheme.db(), -25, nullptr);
        supply = &network.FindOrAddNode(formatNodeName("K1", "У1", "П"));
        // The pointer to the supply node is kept across this second insertion, so the tests rely
        // on the network not moving a node when another is added.
        returnNode = &network.FindOrAddNode(formatNodeName("K1", "У1", "О"));
        for (NetNode* node : {supply, returnNode}) {
            node->kind = kNodeRealConsumer;
            node->fragmentMark = 0;
        }
        supply->headIndex = 5; // offset 2: solution[3]
        // The sixteen flows are the numbers 1 to 16, no two alike, so leaving out a term or
        // counting it in the wrong sum changes the expected totals.
        ConsumerDesignFlows& f = calculator.result;
        f.G_otoplz = 1, f.G_otopln = 2, f.G_ventil = 3, f.G_kondiz = 4, f.G_txz = 5, f.G_gvpr = 6,
        f.G_gvsm = 7;
        f.G_gvps = 8, f.G_gvpw = 9, f.G_rez = 10, f.G_gvop = 11, f.G_txop = 12, f.G_utechp = 13,
        f.G_txoo = 14;
        f.G_gvoo = 15, f.G_utecho = 16;
    }
};

TEST_F(UpdateFixture, ConsumerFlowsSetTheTwoNodes) {
    build();
    // 2 is the offset subtracted from headIndex, -25 the outdoor temperature as in the load, and
    // the 1 arrives at the calculator as its mode. The second update below passes 0 there and
    // finds 0 recorded.
    lookups.updateConsumerFlows(network, solution, 2, -25, 1, calculator);
    EXPECT_EQ(calculator.calls, 1);
    EXPECT_EQ(calculator.lastMode, 1);
    EXPECT_EQ(calculator.lastUseNodeTemps, 1);
    // The temperature is taken from the solution and written to the node, which had not been given
    // one before.
    EXPECT_EQ(network.temperature(*supply), 95.0);
    // A = 1+2+3+4+5+6+7+8+9 + rez 10 (gvop > 0) = 55; B = 13 + 12 + 11 = 36; C = 16 + 14 + 15 = 45.
    EXPECT_EQ(supply->extFlow, 91.0);
    // The supply node's main flow is A + B = 55 + 36 = 91, while its second flow holds B by
    // itself.
    EXPECT_EQ(network.extFlow2(*supply), 36.0);
    // The recirculation of 10 that was added to the supply side leaves with the opposite sign on
    // the return side. The second flow there is C.
    EXPECT_EQ(returnNode->extFlow, -10.0);
    EXPECT_EQ(network.extFlow2(*returnNode), 45.0);
    // The update also writes the computed flows back to the lookups: the 10 from the table has
    // become 1.
    EXPECT_EQ(lookups.findConsumerByNode(realKey)->G_otoplz, 1.0);

    // Without open draw-off the recirculation does not count: A = 45, B = 25.
    calculator.result.G_gvop = 0;
    lookups.updateConsumerFlows(network, solution, 2, -25, 0, calculator);
    EXPECT_EQ(calculator.lastMode, 0);
    EXPECT_EQ(supply->extFlow, 70.0);
    EXPECT_EQ(network.extFlow2(*supply), 25.0);
    EXPECT_EQ(returnNode->extFlow, 0.0);
}

TEST_F(UpdateFixture, ADisconnectedConsumerKeepsTheFlowsOfTheLoad) {
    // The "*" in sost makes both kinds of update pass the consumer over: the calculator is not
    // called, the loaded 10 stays, and the node's flow is left at 0.
    build("*");
    lookups.updateConsumerFlows(network, solution, 2, -25, 1, calculator);
    lookups.updateAutomatedConsumers(network, solution, 2, -25, calculator);
    EXPECT_EQ(calculator.calls, 0);
    EXPECT_EQ(lookups.findConsumerByNode(realKey)->G_otoplz, 10.0);
    EXPECT_EQ(supply->extFlow, 0.0);
}

TEST_F(UpdateFixture, AutomatedConsumersUseTheirNodeTemperature) {
    build();
    // The node gets 80 so that it differs from the 95 in the solution; the checks below then show
    // which of the two was used.
    network.setTemperature(*supply, 80.0);
    lookups.updateAutomatedConsumers(network, solution, 2, -25, calculator);
    EXPECT_EQ(calculator.calls, 0); // not automated
    // The flag is looked at on each update, so switching it on between two calls is enough and no
    // reload is needed.
    supply->automated = 1;
    lookups.updateAutomatedConsumers(network, solution, 2, -25, calculator);
    EXPECT_EQ(calculator.calls, 1);
    // The calculator receives the temperature from the solution, 95, and not the 80 stored in the
    // node. Unlike updateConsumerFlows, this update leaves the node's temperature alone.
    EXPECT_EQ(calculator.lastSupplyTemperature, 95.0);
    EXPECT_EQ(network.temperature(*supply), 80.0); // unchanged
    // The flows are summed as in the other update: 55 + 36 = 91.
    EXPECT_EQ(supply->extFlow, 91.0);
}

} // namespace
} // namespace pelta::engine::lookups
