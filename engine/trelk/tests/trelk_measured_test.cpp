// trelk as a process on a scheme with measured objects: every solved fragment
// is compared with the values of the run's moment, RASPAR_OUT holds the
// comparison and the analysis database in the user's data folder the moment.

#include "engine/entry/tests/schemenetworks.h"
#include "engine/trelk/tests/trelkrun.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace pelta::engine::testing {
namespace {

// Pressure (kgf/cm²) of one metre of water column.
constexpr double kHeadToPressure = 0.09999724;
const char* const kMeasuredObjects = "Объекты с измеряемыми параметрами";
const char* const kMoment = "2011-1-5 3:0:0";

dao::Variant momentOf(int day) {
    return dao::Variant::date(dao::oleDateFromParts({2011, 1, day, 3, 0, 0}));
}

// The series network of 12.5 t/h (heads by hand in trelk_fragment_test: at
// the source 60/20 m above ground, at A 58.4375/21.5625 m) with a source row,
// a node row at A and a pump-station row, and the moment's tags.
void buildMeasuredNetwork(SchemeFixture& scheme) {
    buildSeriesNetwork(scheme, 0.196);
    scheme.row(kMeasuredObjects, {{"kod_stroki", "S1"},
                                  {"typ", "Источник тепла"},
                                  {"kod", "1"},
                                  {"uzel", "И"},
                                  {"pP_fakt_tag", "T.P1"},
                                  {"pO_fakt_tag", "T.P2"}});
    scheme.row(kMeasuredObjects, {{"kod_stroki", "A1"},
                                  {"typ", "Узел"},
                                  {"kod", "1"},
                                  {"uzel", "A"},
                                  {"G_pod_tag", "T.G1"},
                                  {"pP_fakt_tag", "T.P3"},
                                  {"pO_fakt", 2.0}});
    scheme.row(kMeasuredObjects,
               {{"kod_stroki", "N1"}, {"typ", "НС по подаче"}, {"kod", "1"}, {"uzel", "A"}});
    scheme.db().execute("DELETE FROM [Tag]");
    for (const auto& [tag, value] : {std::pair{"T.P1", 5.5}, {"T.P2", 2.1}, {"T.G1", 12.0}, {"T.P3", 5.8}})
        scheme.row("Tag", {{"tag", tag}, {"value", value}, {"date", momentOf(5)}});
    // A value of another moment stays out.
    scheme.row("Tag", {{"tag", "T.G1"}, {"value", 99.0}, {"date", momentOf(6)}});
}

double rasparValue(SchemeFixture& scheme, const char* code, const char* column) {
    return resultValue(scheme.path(),
                       std::string("SELECT [") + column + "] FROM [RASPAR_OUT] WHERE [kod_stroki] = ?",
                       dao::Params{std::string(code)});
}

long countOf(const std::string& path, const std::string& sql, const dao::Params& params = {}) {
    dao::Database db;
    db.open(path);
    dao::Recordset rs(db);
    rs.open(sql, params, dao::RecordsetType::Snapshot);
    return rs.value(0).toLong();
}

TEST(TrelkMeasured, ARegimeFillsRasparOutAndTheAnalysisBaseForTheMoment) {
    SchemeFixture scheme;
    buildMeasuredNetwork(scheme);
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20", "-time", kMoment});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_FALSE(contains(r.output, "Tag")) << r.output;

    // The source: heads given, pressures by hand; measured from the tags.
    const double sourceSupply = 60.0 * kHeadToPressure, sourceReturn = 20.0 * kHeadToPressure;
    EXPECT_NEAR(rasparValue(scheme, "S1", "pP"), sourceSupply, 5e-7 * sourceSupply);
    EXPECT_NEAR(rasparValue(scheme, "S1", "pO"), sourceReturn, 5e-7 * sourceReturn);
    EXPECT_NEAR(rasparValue(scheme, "S1", "pP_fakt"), 5.5, 1e-12);
    EXPECT_NEAR(rasparValue(scheme, "S1", "deltaP_fakt"), 3.4, 1e-6);
    EXPECT_NEAR(rasparValue(scheme, "S1", "pP_pod_otkl"), sourceSupply - 5.5, 1e-6);
    EXPECT_NEAR(rasparValue(scheme, "S1", "deltaP_otkl"), sourceSupply - sourceReturn - 3.4, 1e-6);
    // The supply temperature of the 95/70 graph at -20 °C (by hand in trelk_fragment_test).
    EXPECT_NEAR(rasparValue(scheme, "S1", "tP"), 87.5, 1e-9);
    // Node A: 12.5 t/h through it on both pipes, nothing made up.
    const double nodeSupply = 58.4375 * kHeadToPressure;
    EXPECT_NEAR(rasparValue(scheme, "A1", "pP"), nodeSupply, 5e-7 * nodeSupply);
    EXPECT_NEAR(rasparValue(scheme, "A1", "pP_pod_otkl"), nodeSupply - 5.8, 1e-6);
    EXPECT_NEAR(rasparValue(scheme, "A1", "G"), 12.5, 1e-6);
    EXPECT_NEAR(rasparValue(scheme, "A1", "G_obr"), 12.5, 1e-6);
    EXPECT_NEAR(rasparValue(scheme, "A1", "G_pod_fakt"), 12.0, 1e-12);
    EXPECT_NEAR(rasparValue(scheme, "A1", "G_pod_otkl"), 0.5, 1e-6);
    EXPECT_NEAR(rasparValue(scheme, "A1", "Gpodp_otkl"), -12.0, 1e-6);
    // The pump-station row: no node, the measured differences written as 0.
    EXPECT_EQ(countOf(scheme.path(), "SELECT COUNT(*) FROM [RASPAR_OUT] WHERE [kod_stroki] = 'N1' AND "
                                     "[pP] IS NULL AND [G] IS NULL"),
              1);
    EXPECT_NEAR(rasparValue(scheme, "N1", "deltaP_fakt"), 0.0, 1e-12);

    // The analysis database holds the run's moment, marked current.
    const std::filesystem::path analysis =
        std::filesystem::path(scheme.file("data")) / "Orvest LTD" / "trelk" / "База анализа работы.mdb";
    ASSERT_TRUE(std::filesystem::exists(analysis));
    EXPECT_EQ(countOf(analysis.string(),
                      "SELECT COUNT(*) FROM [Base] WHERE [Дата] = ? AND [current] = 1 AND "
                      "[planov] = 0 AND [Темпер_воздуха] = -20",
                      dao::Params{momentOf(5)}),
              3);

    // -no_current: the moment's rows again, without the mark.
    const TrelkRun again = runTrelk(scheme, {"-Tn", "-20", "-time", kMoment, "-no_current"});
    ASSERT_EQ(again.exitStatus, 0) << again.output;
    EXPECT_EQ(countOf(analysis.string(), "SELECT COUNT(*) FROM [Base] WHERE [Дата] = ? AND [current] IS NULL",
                      dao::Params{momentOf(5)}),
              3);
    EXPECT_EQ(countOf(analysis.string(), "SELECT COUNT(*) FROM [Base]"), 3);
}

TEST(TrelkMeasured, AMomentWithoutTagsSaysSoOnceAndWritesTheRegime) {
    struct Case {
        const char* name;
        const char* sql;
        const char* line;
    };
    const Case cases[] = {
        {"no Tag table", "DROP TABLE [Tag]",
         "Нет таблицы Tag: измеренные значения на 2011-01-05 3:00:00 не загружены\n"},
        {"no row of the moment", "DELETE FROM [Tag] WHERE [value] <> 99",
         "В таблице Tag нет значений на 2011-01-05 3:00:00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture scheme;
        buildMeasuredNetwork(scheme);
        scheme.db().execute(c.sql);
        const TrelkRun r = runTrelk(scheme, {"-Tn", "-20", "-time", kMoment});
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        EXPECT_TRUE(contains(r.output, c.line)) << r.output;
        EXPECT_EQ(r.output.find(c.line), r.output.rfind(c.line)) << r.output;
        // The regime is written; the tagged values are cleared.
        EXPECT_NEAR(
            resultValue(scheme.path(), "SELECT [pih] FROM [US_OUT] WHERE [uzel] = 'A' AND [pr] = 'П'"),
            58.4375, 1e-5);
        EXPECT_NEAR(rasparValue(scheme, "A1", "G"), 12.5, 1e-6);
        EXPECT_EQ(countOf(scheme.path(), "SELECT COUNT(*) FROM [RASPAR_OUT] WHERE [kod_stroki] = 'A1' AND "
                                         "[G_pod_fakt] IS NULL AND [pO_fakt] = 2"),
                  1);
    }
}

// An analysis database left by an earlier run is kept up to date by a run of
// a scheme whose measured objects are gone, over every fragment: its Base
// holds this run's copy of RASPAR_OUT (the earlier moment's rows replaced,
// the run's outdoor temperature) and the scheme's pump units.
TEST(TrelkMeasured, AnAnalysisBaseIsKeptUpToDateByARunOfTwoFragmentsWithoutMeasuredObjects) {
    SchemeFixture scheme;
    buildMeasuredNetwork(scheme);
    scheme.source("И2", 100.0, "2").fixedHead("И2", 55.0, 20.0).node("Б", 100.0);
    scheme.section("И2", "Б").section("Б", "К3");
    addRealConsumer(scheme, "К3", 0.8);
    scheme.db().execute("UPDATE [Потребитель реальный] SET [gsz] = 0.3 WHERE [uzel] = 'К3'");
    ASSERT_EQ(runTrelk(scheme, {"-Tn", "-20", "-time", kMoment}).exitStatus, 0);
    const std::string analysis =
        (std::filesystem::path(scheme.file("data")) / "Orvest LTD" / "trelk" / "База анализа работы.mdb").string();
    const long earlier = countOf(scheme.path(), "SELECT COUNT(*) FROM [RASPAR_OUT]");
    ASSERT_GT(earlier, 0);
    ASSERT_EQ(countOf(analysis, "SELECT COUNT(*) FROM [Base] WHERE [Темпер_воздуха] = -20"), earlier);
    {
        dao::Database db;
        db.open(scheme.path());
        db.execute(std::string("DELETE FROM [") + kMeasuredObjects + "]");
    }
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-25"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "фрагмент 2 из 2\n")) << r.output;
    EXPECT_FALSE(contains(r.output, "База анализа работы")) << r.output;

    const long raspar = countOf(scheme.path(), "SELECT COUNT(*) FROM [RASPAR_OUT]");
    EXPECT_EQ(countOf(analysis, "SELECT COUNT(*) FROM [Base]"), raspar);
    EXPECT_EQ(countOf(analysis, "SELECT COUNT(*) FROM [Base] WHERE [current] = 1 AND [Темпер_воздуха] = -25"),
              raspar);
    EXPECT_EQ(countOf(analysis, "SELECT COUNT(*) FROM [Насосный агрегат]"),
              countOf(scheme.path(), "SELECT COUNT(*) FROM [Насосный агрегат]"));
}

TEST(TrelkMeasured, ASchemeWithoutMeasuredObjectsCreatesNoAnalysisBase) {
    SchemeFixture scheme;
    buildSeriesNetwork(scheme, 0.196);
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20", "-time", kMoment});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(scheme.file("data")) / "Orvest LTD" / "trelk" /
                                         "База анализа работы.mdb"));
    EXPECT_EQ(countOf(scheme.path(), "SELECT COUNT(*) FROM [RASPAR_OUT]"), 0);
}

} // namespace
} // namespace pelta::engine::testing
