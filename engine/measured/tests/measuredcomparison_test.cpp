// The measured-data comparison on a fixture scheme (the shipped template with
// measured objects, calculation schemes, pump units and Tag rows for two
// moments) and a small network whose solution is set by hand.

#include "engine/calc/tests/characteristicfixture.h"
#include "engine/driver/resulttables.h"
#include "engine/input/heatnetwork.h"
#include "engine/input/nodekey.h"
#include "engine/load/tests/schemefixture.h"
#include "engine/measured/measuredcomparison.h"
#include "engine/run/runcontext.h"
#include "platform/dao/database.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include <unistd.h>

namespace pelta::engine {
namespace {

using testing::Cell;
using testing::FakeLookups;

// 2011-01-05 3:00:00 and a day later, local time.
CalendarTime localMoment(int day) {
    std::tm tm{};
    tm.tm_year = 111;
    tm.tm_mon = 0;
    tm.tm_mday = day;
    tm.tm_hour = 3;
    tm.tm_isdst = -1;
    return static_cast<CalendarTime>(std::mktime(&tm));
}

dao::Variant oleOf(int day) {
    return dao::Variant::date(dao::oleDateFromParts({2011, 1, day, 3, 0, 0}));
}

constexpr double kHeadToPressure = 0.09999724;

// The balance of the consumer at У1 and the two sections: heating 2.5 Gcal/h
// × 30, ventilation 0.4 × 20, draw-off 0.5 + 0.1 t/h, hot water 1.5 t/h.
constexpr double kLeakage = 0.0025 * (75.0 + 8.0 + 2.0 * std::numbers::pi);
constexpr double kMakeup = kLeakage + 0.6;
constexpr double kBalanceReturn = 1.5 + 8.0 + 75.0 - kLeakage - 0.6;

// The measured objects at node У1: row code and type.
const std::vector<std::pair<const char*, const char*>> kNodeTypes = {{"M1", "Магистраль"},
                                                                     {"U1", "Узел"},
                                                                     {"U2", "Узел подпитки"},
                                                                     {"C1", "ЦТРП"},
                                                                     {"P1", "Насосная станция"}};

class MeasuredComparison : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::path(scheme.file(""));
        std::ostringstream ignored;
        ASSERT_TRUE(recreateTable(scheme.db(), ResultTable::RasparOut, ignored));
        run.options.measuredTime = localMoment(5);
        run.options.outdoorTemperature = -25.0;

        // The template's TAG holds numbers; an exchange may bring texts.
        scheme.db().deleteTable("Tag");
        dao::TableDef tag("Tag");
        tag.addField("tag", dao::DataType::Text, 50);
        tag.addField("value", dao::DataType::Text, 50);
        tag.addField("date", dao::DataType::Date);
        scheme.db().createTable(tag);
        // The run's moment: T.G1 twice (the later row holds), a value that is
        // no number, one with more than six digits; T.P2 only a day later.
        tagRow("T.G1", "95", 5).tagRow("T.P1", "3.2", 5).tagRow("T.G1", "97", 5);
        tagRow("T.Q1", "1234.5678", 5).tagRow("T.bad", "abc", 5).tagRow("T.P2", "0.8", 6);

        scheme.db().execute("DELETE FROM [Расчетная схема]");
        row("Расчетная схема", {{"kod_rs", "1"}, {"name_rs", "Сеть"}, {"pc_object", 1}, {"kod_ist", "7"}});
        // A real consumer at У1 and the run's result row of it.
        row("Потребитель реальный", {{"kod", "1"},
                                     {"uzel", "У1"},
                                     {"pr", " "},
                                     {"otoplz", 2.0},
                                     {"otopln", 0.5},
                                     {"ventil", 0.4},
                                     {"gvpr", 0.3},
                                     {"a24", 30.0},
                                     {"a25", 20.0}});
        row("Источник тепла",
            {{"kod", "1"}, {"uzel", "И1"}, {"pr", " "}, {"kod_ist", "7"}, {"a24", 25.0}, {"a25", 15.0}});
        ASSERT_TRUE(recreateTable(scheme.db(), ResultTable::PtOut, ignored));
        row("PT_OUT", {{"kod", "1"}, {"uzel", "У1"}, {"pr", "П"}, {"Qtreb", 3.0}, {"Qfact", 2.9}});
        row("Насосный агрегат", {{"name_nas_stanzii", "НС-1"}, {"nomer_nas_agregata", 2}, {"pr1", "П"}});

        // The source: every kind of tag column.
        row(kMeasuredObjectTable, {{"kod_stroki", "S1"},
                                   {"typ", "Источник тепла"},
                                   {"kod", "1"},
                                   {"uzel", "И1"},
                                   {"G_pod_tag", "T.G1"},
                                   {"G_obr_fakt", 90.0},
                                   {"G_obr_tag", "t.g1"}, // another tag: letter case counts
                                   {"pP_fakt_tag", "T.P1"},
                                   {"pO_fakt", 1.1},
                                   {"pO_fakt_tag", "T.P2"}, // no value at the moment: Null
                                   {"tP_fakt", 128.0},      // no tag: kept
                                   {"tO_fakt_tag", "T.bad"},
                                   {"Qp_fakt_tag", "T.Q1"}});
        for (const auto& [code, type] : kNodeTypes)
            row(kMeasuredObjectTable, {{"kod_stroki", code},
                                       {"typ", type},
                                       {"kod", "1"},
                                       {"uzel", "У1"},
                                       {"G_pod_fakt", 99.0},
                                       {"pP_fakt", 3.0},
                                       {"pO_fakt", 0.4}});
        // Not in the network; a node of a parent element outside the fragment;
        // a pump station matched to no node; a row without a row code.
        row(kMeasuredObjectTable,
            {{"kod_stroki", "R1"}, {"typ", "РаспредСеть"}, {"kod", "2"}, {"uzel", "У9"}, {"pP_fakt", 2.0}});
        row(kMeasuredObjectTable, {{"kod_stroki", "V1"},
                                   {"typ", "Узел"},
                                   {"kod_p", "1"},
                                   {"uzel_p", "Ц1"},
                                   {"pr_p", " "},
                                   {"kod", "1"},
                                   {"uzel", "В1"},
                                   {"pP_fakt", 2.5}});
        row(kMeasuredObjectTable,
            {{"kod_stroki", "N1"}, {"typ", "НС по подаче"}, {"kod", "1"}, {"uzel", "И1"}});
        row(kMeasuredObjectTable, {{"typ", "Узел"}, {"kod", "1"}, {"uzel", "У1"}});

        buildNetwork();
        lookups.heatSystem = HeatSystemRecord{};
        lookups.graphs["7"][-25.0] = GraphTemperatures{150.0, 70.0, 0.0};
        // The run works on the file alone.
        scheme.db().close();
        run.schemeDatabase().open(scheme.path());
    }
    void TearDown() override { run.schemeDatabase().close(); }

    MeasuredComparison& row(const std::string& table, const std::vector<Cell>& cells) {
        scheme.row(table, cells);
        return *this;
    }
    MeasuredComparison& tagRow(const char* tag, const char* value, int day) {
        return row("Tag", {{"tag", tag}, {"value", value}, {"date", oleOf(day)}});
    }

    // Source И1 and node У1 on both pipes: 100 t/h out of the source's supply,
    // 98 back into its return, 2 drawn off at У1. Heads 80/40 m at ground 50 m,
    // 70/45 m at ground 40 m; temperatures 130/70 and 125/68 °C.
    void buildNetwork() {
        NetNode& sourceSupply = node("1", "И1", U'П', 50.0, 0);
        NetNode& sourceReturn = node("1", "И1", U'О', 50.0, 1);
        NetNode& supply = node("1", "У1", U'П', 40.0, 2);
        NetNode& back = node("1", "У1", U'О', 40.0, 3);
        NetNode& atmosphere = network.FindOrAddNode(atmosphereNodeKey());
        atmosphere.fragmentMark = -2;
        // Two sections of 200 mm and 100 m: 2π m³ of water.
        branch(sourceSupply, supply, 4, kBranchPipeSection, 100.0, 200.0);
        branch(back, sourceReturn, 5, kBranchPipeSection, 100.0, 200.0);
        branch(supply, back, 6, kBranchRealConsumer);
        branch(supply, atmosphere, 7, kBranchDrawOff);
        supply.kind = kNodeRealConsumer;
        ConsumerDesignFlows flows;
        flows.G_txop = 0.5;
        flows.G_utechp = 0.1;
        flows.G_gvpr = 1.5;
        lookups.flows[formatNodeName("1", "У1", U' ')] = flows;
        NetNode& outside =
            network.FindOrAddNode(formatNodeName("1", "Ц1", U' ') + formatNodeName("1", "В1", U'П'));
        outside.elevation = 10.0;
        unknowns = {80.0, 40.0, 70.0, 45.0, 100.0, 98.0, 98.0, 2.0};
        temperatures = {130.0, 70.0, 125.0, 68.0};
        (void)sourceSupply, (void)sourceReturn, (void)supply, (void)back;
    }
    NetNode& node(const char* kod, const char* uzel, char32_t pipe, double elevation, int headIndex) {
        NetNode& n = network.FindOrAddNode(formatNodeName(kod, uzel, pipe));
        n.elevation = elevation;
        n.headIndex = headIndex;
        n.fragmentMark = 0;
        return n;
    }
    void branch(NetNode& from, NetNode& to, int flowIndex, int kind, double length = 0.0,
                double diameter = 0.0) {
        NetBranch* b = network.AddBranch(from.Key(), to.Key(), true);
        b->kind = kind;
        b->flowIndex = flowIndex;
        b->figures().data1 = length;
        b->figures().data2 = diameter;
    }

    bool compare() {
        return writeMeasuredComparison(run, network, lookups, {unknowns, temperatures},
                                       run.options.outdoorTemperature, folder / "user");
    }

    // A column of the first RASPAR_OUT row with kod_stroki `code` (of the
    // `occurrence`-th such row).
    dao::Variant raspar(const char* code, const char* column, int occurrence = 0) {
        dao::Recordset rs(run.schemeDatabase());
        rs.open("SELECT * FROM [RASPAR_OUT] WHERE [kod_stroki] = ? ORDER BY [nomer]", dao::Params{code},
                dao::RecordsetType::Snapshot);
        for (int i = 0; i < occurrence; ++i)
            rs.moveNext();
        EXPECT_FALSE(rs.isEOF()) << code;
        return rs.isEOF() ? dao::Variant::null() : rs.value(column);
    }
    dao::Variant measured(const char* code, const char* column) {
        dao::Recordset rs(run.schemeDatabase());
        rs.open(std::string("SELECT * FROM [") + kMeasuredObjectTable + "] WHERE [kod_stroki] = ?",
                dao::Params{code}, dao::RecordsetType::Snapshot);
        return rs.value(column);
    }
    long count(dao::Database& db, const std::string& sql, const dao::Params& params = {}) {
        dao::Recordset rs(db);
        rs.open(sql, params, dao::RecordsetType::Snapshot);
        return rs.value(0).toLong();
    }

    testing::SchemeFixture scheme;
    std::filesystem::path folder;
    CapturedRun run;
    CHeatNetwork network;
    FakeLookups lookups;
    std::vector<double> unknowns, temperatures;
};

#define EXPECT_VALUE(expected, variant)                                                                      \
    do {                                                                                                     \
        const dao::Variant v_ = (variant);                                                                   \
        ASSERT_FALSE(v_.isNullish()) << #variant;                                                            \
        EXPECT_NEAR(v_.toDouble(), (expected), 5e-7 * std::fabs(expected)) << #variant;                      \
    } while (false)
#define EXPECT_NULL(variant) EXPECT_TRUE((variant).isNullish()) << #variant

TEST(MeasuredMoment, TextHasNoLeadingZeroInTheHour) {
    EXPECT_EQ(formatTimeText(localMoment(5)), "2011-01-05 3:00:00");
}

TEST_F(MeasuredComparison, TagImportTakesTheMomentsLaterRowsAndNullsTagsWithoutValue) {
    ASSERT_TRUE(compare());
    EXPECT_VALUE(97.0, measured("S1", "G_pod_fakt")); // the later of two rows
    EXPECT_NULL(measured("S1", "G_obr_fakt"));        // "t.g1" is not "T.G1"
    EXPECT_VALUE(3.2, measured("S1", "pP_fakt"));
    EXPECT_NULL(measured("S1", "pO_fakt"));                          // its tag has a value a day later only
    EXPECT_VALUE(128.0, measured("S1", "tP_fakt"));                  // no tag: kept
    EXPECT_VALUE(0.0, measured("S1", "tO_fakt"));                    // "abc" counts as 0
    EXPECT_DOUBLE_EQ(measured("S1", "Qp_fakt").toDouble(), 1234.57); // six digits
    EXPECT_NE(run.protocolText.find("T.bad"), std::string::npos) << run.protocolText;
    EXPECT_EQ(run.protocolText.find("T.G1"), std::string::npos);
}

TEST_F(MeasuredComparison, TagValuesThatAreNoFiniteNumberCountAsZero) {
    dao::Database& db = run.schemeDatabase();
    for (const char* tag : {"T.nan", "T.inf"})
        db.execute("INSERT INTO [Tag] ([tag], [value], [date]) VALUES (?, ?, ?)",
                   dao::Params{dao::Variant(std::string(tag)),
                               dao::Variant(std::string(tag) == "T.nan" ? "nan" : "-inf"), oleOf(5)});
    db.execute(std::string("INSERT INTO [") + kMeasuredObjectTable +
               "] ([kod_stroki], [typ], [kod], [uzel], [G_pod_tag], [pP_fakt_tag]) "
               "VALUES ('X1', 'Узел', '1', 'У1', 'T.nan', 'T.inf')");
    ASSERT_TRUE(compare());
    EXPECT_VALUE(0.0, measured("X1", "G_pod_fakt"));
    EXPECT_VALUE(0.0, measured("X1", "pP_fakt"));
    EXPECT_NE(run.protocolText.find("T.nan"), std::string::npos) << run.protocolText;
    EXPECT_NE(run.protocolText.find("T.inf"), std::string::npos) << run.protocolText;
}

TEST_F(MeasuredComparison, SourceRowHoldsCalculatedMeasuredAndDeviations) {
    ASSERT_TRUE(compare());
    const double pP = 30.0 * kHeadToPressure, pO = -10.0 * kHeadToPressure;
    EXPECT_DOUBLE_EQ(raspar("S1", "pP").toDouble(), 2.999917);
    EXPECT_VALUE(pO, raspar("S1", "pO"));
    EXPECT_VALUE(130.0, raspar("S1", "tP"));
    EXPECT_VALUE(70.0, raspar("S1", "tO"));
    EXPECT_VALUE(97.0, raspar("S1", "G_pod_fakt"));
    EXPECT_NULL(raspar("S1", "G_obr_fakt"));
    EXPECT_VALUE(3.2, raspar("S1", "deltaP_fakt"));
    EXPECT_VALUE(128.0, raspar("S1", "deltaT_fakt"));
    EXPECT_NULL(raspar("S1", "tO_fakt"));
    EXPECT_VALUE(1234.57, raspar("S1", "Q_fakt"));
    EXPECT_VALUE(pP - pO, raspar("S1", "deltaP"));
    EXPECT_VALUE(pP - pO - 3.2, raspar("S1", "deltaP_otkl"));
    EXPECT_VALUE(pP - 3.2, raspar("S1", "pP_pod_otkl"));
    EXPECT_VALUE(2.0, raspar("S1", "tP_pod_otkl"));
    EXPECT_VALUE(pO, raspar("S1", "pO_obr_otkl"));
    EXPECT_VALUE(70.0, raspar("S1", "tO_obr_otkl"));
    // Scheme values and the source's flows: 100 out, 98 in, so 2 made up.
    EXPECT_EQ(raspar("S1", "kod_ist").toText(), "7");
    EXPECT_EQ(raspar("S1", "name_object").toText(), "7");
    EXPECT_VALUE(150.0, raspar("S1", "t1ras"));
    EXPECT_VALUE(70.0, raspar("S1", "t2ras"));
    // The source's group: its loads and the balance flows, the node's flows
    // over them where they are not 0, and the make-up of the source last.
    EXPECT_VALUE(3.2, raspar("S1", "Q"));
    EXPECT_VALUE(2.5, raspar("S1", "Qot"));
    EXPECT_VALUE(0.4, raspar("S1", "Qvent"));
    EXPECT_VALUE(0.3, raspar("S1", "Qgvs"));
    EXPECT_NULL(raspar("S1", "poteri"));
    EXPECT_VALUE(0.6, raspar("S1", "Ggvs"));
    EXPECT_VALUE(kLeakage, raspar("S1", "Gutech"));
    EXPECT_VALUE(2.9, raspar("S1", "Q_fact_rasch"));
    EXPECT_VALUE(3.0, raspar("S1", "Q_treb"));
    EXPECT_VALUE(2.9 - 1234.57, raspar("S1", "Q_otkl_fact_rasch"));
    EXPECT_VALUE(3.0 - 1234.57, raspar("S1", "Q_otkl_treb"));
    EXPECT_VALUE(100.0, raspar("S1", "G"));
    EXPECT_VALUE(kBalanceReturn, raspar("S1", "G_obr"));
    EXPECT_VALUE(kMakeup, raspar("S1", "Gpodp"));
    EXPECT_VALUE(3.0, raspar("S1", "G_pod_otkl"));
    EXPECT_VALUE(kBalanceReturn, raspar("S1", "G_obr_otkl"));
    EXPECT_VALUE(kMakeup - 97.0, raspar("S1", "Gpodp_otkl"));
    EXPECT_DOUBLE_EQ(raspar("S1", "date").toDate(), oleOf(5).toDate());
}

TEST_F(MeasuredComparison, NodeTypesGetTheirNodesFlowsAndPressures) {
    ASSERT_TRUE(compare());
    const double pP = 30.0 * kHeadToPressure, pO = 5.0 * kHeadToPressure;
    for (const auto& [code, type] : kNodeTypes) {
        SCOPED_TRACE(type);
        EXPECT_EQ(raspar(code, "typ").toText(), type);
        EXPECT_EQ(raspar(code, "name_object").toText(), "У1");
        EXPECT_VALUE(pP, raspar(code, "pP"));
        EXPECT_VALUE(125.0, raspar(code, "tP"));
        EXPECT_VALUE(pP - pO, raspar(code, "deltaP"));
        EXPECT_VALUE(pP - pO - 2.6, raspar(code, "deltaP_otkl"));
        EXPECT_VALUE(pO - 0.4, raspar(code, "pO_obr_otkl"));
        EXPECT_VALUE(100.0, raspar(code, "G")); // 98 on to the return, 2 drawn off
        EXPECT_VALUE(98.0, raspar(code, "G_obr"));
        if (std::string_view(code) == "M1") {
            // The trunk main's group: no loads, the balance's make-up kept
            // where the node gives 0.
            EXPECT_NULL(raspar(code, "Q"));
            EXPECT_VALUE(kMakeup, raspar(code, "Gpodp"));
            EXPECT_VALUE(0.6, raspar(code, "Ggvs"));
            EXPECT_VALUE(3.0, raspar(code, "Q_otkl_treb"));
        } else {
            EXPECT_NULL(raspar(code, "Gpodp")); // what enters leaves
            EXPECT_NULL(raspar(code, "Ggvs"));
        }
        EXPECT_VALUE(1.0, raspar(code, "G_pod_otkl"));
        EXPECT_VALUE(-99.0, raspar(code, "Gpodp_otkl"));
        EXPECT_EQ(raspar(code, "kod_ist").toText(), "7");
    }
}

TEST_F(MeasuredComparison, TrunkMainsAreBalancedOverTrunkMainSchemesOnly) {
    // The nodes' scheme as a distribution network: the trunk main at У1 has
    // no group, a distribution network there has it.
    run.schemeDatabase().execute("UPDATE [Расчетная схема] SET [pc_object] = 2");
    run.schemeDatabase().execute(
        std::string("INSERT INTO [") + kMeasuredObjectTable +
        "] ([kod_stroki], [typ], [kod], [uzel]) VALUES ('D1', 'РаспредСеть', '1', 'У1')");
    ASSERT_TRUE(compare());
    EXPECT_NULL(raspar("M1", "Gpodp"));
    EXPECT_NULL(raspar("M1", "Ggvs"));
    EXPECT_VALUE(kMakeup, raspar("D1", "Gpodp"));
    EXPECT_VALUE(kLeakage, raspar("D1", "Gutech"));
    EXPECT_NULL(raspar("D1", "Q"));
}

TEST_F(MeasuredComparison, MissingOutsideAndPumpStationRowsGetNoCalculatedValues) {
    ASSERT_TRUE(compare());
    // Not in the network: measured values and name only.
    EXPECT_EQ(raspar("R1", "name_object").toText(), "У9");
    EXPECT_NULL(raspar("R1", "pP"));
    EXPECT_NULL(raspar("R1", "pP_pod_otkl"));
    EXPECT_NULL(raspar("R1", "G"));
    EXPECT_NULL(raspar("R1", "kod_ist"));
    EXPECT_VALUE(2.0, raspar("R1", "deltaP_fakt"));
    // Found under its owner's key but outside the fragment: calculated 0.
    EXPECT_NULL(raspar("V1", "pP"));
    EXPECT_VALUE(-2.5, raspar("V1", "pP_pod_otkl"));
    // A pump station on the supply: no node values, the plain setters write 0.
    EXPECT_NULL(raspar("N1", "pP"));
    EXPECT_NULL(raspar("N1", "name_object"));
    EXPECT_NULL(raspar("N1", "G"));
    EXPECT_NULL(raspar("N1", "tP_pod_otkl"));
    EXPECT_VALUE(0.0, raspar("N1", "deltaP_fakt"));
    EXPECT_VALUE(0.0, raspar("N1", "deltaT_fakt"));
    EXPECT_VALUE(150.0, raspar("N1", "t1ras"));
    EXPECT_EQ(count(run.schemeDatabase(), "SELECT COUNT(*) FROM [RASPAR_OUT]"), 10);
}

TEST_F(MeasuredComparison, AnalysisBaseIsCreatedAndHoldsEachMomentOnce) {
    const std::filesystem::path path = folder / "user" / kAnalysisBaseFileName;
    ASSERT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(compare());
    ASSERT_TRUE(std::filesystem::exists(path));
    dao::OpenOptions readOnly;
    readOnly.readOnly = true;
    dao::Database analysis;
    analysis.open(path.string(), readOnly);
    // Every row with a row code; current 1, planov 0, the outdoor temperature.
    EXPECT_EQ(count(analysis, "SELECT COUNT(*) FROM [Base]"), 9);
    EXPECT_EQ(count(analysis, "SELECT COUNT(*) FROM [Base] WHERE [current] = 1 AND [planov] = 0 AND "
                              "[Темпер_воздуха] = -25 AND [Скор_ветра] IS NULL"),
              9);
    EXPECT_EQ(count(analysis, "SELECT COUNT(*) FROM [Base] WHERE [kod_stroki] = 'S1' AND [G] = 100 AND "
                              "[kod_ist] = '7'"),
              1);
    EXPECT_EQ(count(analysis, "SELECT COUNT(*) FROM [Насосный агрегат] WHERE [name_nas_stanzii] = 'НС-1'"),
              1);
    analysis.close();

    // A second fragment of the same run: its rows join RASPAR_OUT, and Base
    // holds the whole table once.
    ASSERT_TRUE(compare());
    analysis.open(path.string(), readOnly);
    EXPECT_EQ(count(analysis, "SELECT COUNT(*) FROM [Base]"), 18);
    EXPECT_EQ(count(analysis, "SELECT COUNT(*) FROM [Насосный агрегат]"), 1);
    analysis.close();

    // Runs without the current mark append their moments.
    run.options.noCurrent = 1;
    run.options.regimeFlag = 0;
    run.options.useWind = 1;
    run.options.windSpeed = 4.0;
    std::ostringstream ignored;
    ASSERT_TRUE(recreateTable(run.schemeDatabase(), ResultTable::RasparOut, ignored));
    ASSERT_TRUE(compare());
    run.options.measuredTime = localMoment(6);
    ASSERT_TRUE(recreateTable(run.schemeDatabase(), ResultTable::RasparOut, ignored));
    ASSERT_TRUE(compare());
    analysis.open(path.string(), readOnly);
    EXPECT_EQ(count(analysis, "SELECT COUNT(*) FROM [Base]"), 18);
    EXPECT_EQ(count(analysis, "SELECT COUNT(*) FROM [Base] WHERE [current] IS NULL AND [planov] = 1 AND "
                              "[Скор_ветра] = 4"),
              18);
    EXPECT_EQ(count(analysis, "SELECT COUNT(*) FROM [Base] WHERE [Дата] = ?", dao::Params{oleOf(6)}), 9);
    // The second moment's tags: T.P2 now has a value, T.G1 none.
    EXPECT_VALUE(0.8, measured("S1", "pO_fakt"));
    EXPECT_NULL(measured("S1", "G_pod_fakt"));
}

TEST_F(MeasuredComparison, UnwritableUserFolderGivesALineAndKeepsTheRegimeResults) {
    // A folder that cannot be made (its parent is a file), and a database name
    // taken by a folder.
    std::ofstream(folder / "file") << "x";
    std::vector<std::filesystem::path> folders = {folder / "file" / "user", folder / "taken"};
    std::filesystem::create_directories(folder / "taken" / kAnalysisBaseFileName);
    // A read-only folder (the super-user writes into any).
    if (geteuid() != 0) {
        std::filesystem::create_directories(folder / "readonly");
        std::filesystem::permissions(folder / "readonly",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        folders.push_back(folder / "readonly");
    }
    for (const auto& userFolder : folders) {
        SCOPED_TRACE(userFolder.string());
        run.protocolText.clear();
        ASSERT_TRUE(
            writeMeasuredComparison(run, network, lookups, {unknowns, temperatures}, -25.0, userFolder));
        EXPECT_NE(run.protocolText.find("База анализа работы"), std::string::npos) << run.protocolText;
        EXPECT_VALUE(100.0, raspar("S1", "G"));
    }
}

TEST_F(MeasuredComparison, WithoutRasparOutNothingIsWrittenBeyondTheTagImport) {
    run.schemeDatabase().deleteTable("RASPAR_OUT");
    EXPECT_FALSE(compare());
    EXPECT_VALUE(97.0, measured("S1", "G_pod_fakt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "user" / kAnalysisBaseFileName));
}

} // namespace
} // namespace pelta::engine
