// Recreation of the result tables in a database, and a regime run through the
// entry with a stand-in for the stages.

#include "engine/driver/engineentry.h"
#include "engine/driver/engineoptions.h"
#include "engine/driver/protocol.h"
#include "engine/driver/resulttables.h"
#include "engine/driver/runflags.h"
#include "engine/driver/schemedatabase.h"
#include "engine/driver/stagedriver.h"
#include "engine/driver/tests/testdatabase.h"
#include "platform/dao/recordset.h"
#include "platform/profile/profile.h"

using namespace pelta::engine;
namespace dao = pelta::dao;

namespace {

class ResultTables : public ::testing::Test {
protected:
    void SetUp() override {
        PELTA_CREATE_DATABASE_OR_SKIP(path());
        db.open(path());
    }

    std::string path() const { return folder.file("Сеть.mdb"); }

    long rowCount(const char* table) {
        dao::Recordset rs(db);
        rs.open(std::string("SELECT * FROM [") + table + "]", dao::RecordsetType::Snapshot);
        return rs.recordCount();
    }

    void addRow(const char* table, const char* textColumn, const char* value) {
        dao::Recordset rs(db);
        rs.open(table);
        rs.addNew();
        rs.setValue(textColumn, dao::Variant(value));
        rs.update();
    }

    pelta::testing::TestFolder folder;
    dao::Database db;
};

} // namespace

TEST_F(ResultTables, CreatedAsTheLayoutsSay) {
    ASSERT_TRUE(recreateResultTables(db, true));
    for (const ResultTableLayout& layout : resultTableLayouts()) {
        ASSERT_TRUE(db.tableExists(layout.name)) << layout.name;
        const dao::TableDef def = db.tableDef(layout.name);
        ASSERT_EQ(def.fields.size(), layout.columns.size()) << layout.name;
        for (std::size_t i = 0; i < def.fields.size(); ++i) {
            const auto& f = def.fields[i];
            const auto& c = layout.columns[i];
            EXPECT_EQ(f.name, c.name) << layout.name;
            EXPECT_EQ(f.type, c.type) << layout.name << "." << c.name;
            if (c.type == dao::DataType::Text) {
                EXPECT_EQ(f.size, c.size) << layout.name << "." << c.name;
            }
            EXPECT_EQ(f.isAutoIncrement(), c.autoIncrement) << layout.name << "." << c.name;
        }
        const dao::IndexDef* key = def.index("PrimaryKey");
        EXPECT_EQ(key != nullptr, layout.hasNomer()) << layout.name;
        if (key) {
            EXPECT_TRUE(key->primary);
            ASSERT_EQ(key->fields.size(), 1u);
            EXPECT_EQ(key->fields[0].name, "nomer");
        }
        EXPECT_EQ(rowCount(layout.name), 0) << layout.name;
    }
}

TEST_F(ResultTables, OldLayoutIsReplacedAndDrOutKeptOutsideThrottling) {
    dao::TableDef old("UT_OUT");
    old.addField(dao::FieldDef::text("kod1", 5));
    old.addField(dao::FieldDef::text("stale", 10));
    db.createTable(old);
    addRow("UT_OUT", "stale", "x");
    ASSERT_TRUE(recreateTable(db, ResultTable::DrOut));
    addRow("DR_OUT", "kod", "К1");

    ASSERT_TRUE(recreateResultTables(db, false));
    const dao::TableDef ut = db.tableDef("UT_OUT");
    EXPECT_EQ(ut.field("stale"), nullptr);
    EXPECT_NE(ut.field("tzam"), nullptr);
    EXPECT_EQ(rowCount("UT_OUT"), 0);
    EXPECT_EQ(rowCount("DR_OUT"), 1); // a regime run leaves it

    ASSERT_TRUE(recreateResultTables(db, true));
    EXPECT_EQ(rowCount("DR_OUT"), 0);
}

TEST_F(ResultTables, NomerStartsAgainAndKeysDefaultToEmpty) {
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(recreateTable(db, ResultTable::UsOut));
        dao::Recordset rs(db);
        rs.open("US_OUT");
        for (int i = 0; i < 3; ++i) {
            rs.addNew();
            rs.setValue("pih", dao::Variant(1.0 * i));
            rs.update();
        }
        dao::Recordset check(db);
        check.open("SELECT * FROM [US_OUT] ORDER BY nomer", dao::RecordsetType::Snapshot);
        EXPECT_EQ(check.value("nomer").toLong(), 1) << run;
        EXPECT_EQ(check.value("kod").toText(), "");
        EXPECT_FALSE(check.value("kod").isNull());
        EXPECT_EQ(check.value("pr_p").toText(), "");
        EXPECT_TRUE(check.value("nomer_m").isNull());
    }
}

TEST_F(ResultTables, ATableThatCannotBeRecreatedIsReported) {
    ASSERT_TRUE(recreateTable(db, ResultTable::UtOut));
    addRow("UT_OUT", "sos", "старый");
    db.close();
    db.open(path(), dao::OpenOptions{false, true, {}}); // read-only
    ProtocolCapture capture;
    EXPECT_FALSE(recreateResultTables(db, false));
    EXPECT_EQ(capture.text().rfind("Не удалось пересоздать таблицу UT_OUT: ", 0), 0u) << capture.text();
    EXPECT_EQ(rowCount("UT_OUT"), 1); // nothing changed
    EXPECT_FALSE(db.tableExists("PT_OUT"));
}

namespace {

// Runs `args` through the entry with `stages` installed; returns the exit code.
int runWith(const std::vector<std::string>& args, StageDriver stages, std::string* printed = nullptr) {
    resetEngineState();
    const StageDriver previous = installStageDriver(std::move(stages));
    ProtocolCapture capture;
    const int code = engineMain(args);
    installStageDriver(previous);
    if (printed)
        *printed = capture.text();
    resetEngineState();
    return code;
}

} // namespace

TEST_F(ResultTables, RegimeRunComposesTheExitCodeFromTheStages) {
    db.close();
    struct Case {
        bool fatal, skipped;
        int code;
    };
    const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
    for (const Case& c : cases) {
        bool called = false;
        const int code = runWith({"trelk", path(), "-Tn", "-20"}, [&](const StageRun& run) {
            called = true;
            EXPECT_EQ(run.mode, RunMode::Regime);
            EXPECT_EQ(run.outdoorTemperature, -20.0);
            ASSERT_NE(run.database, nullptr);
            EXPECT_TRUE(run.database->tableExists("PT_OUT"));
            EXPECT_FALSE(run.database->tableExists("DR_OUT"));
            if (c.fatal)
                setFatalError();
            if (c.skipped)
                setThermalSkipped();
        });
        EXPECT_TRUE(called);
        EXPECT_EQ(code, c.code);
    }
    // Throttling mode recreates DR_OUT too; the heat-loss mode leaves the tables.
    runWith({"trelk", path(), "-dross"},
            [](const StageRun& run) { EXPECT_TRUE(run.database->tableExists("DR_OUT")); });
    EXPECT_EQ(runWith({"trelk", path(), "-poteri", "ТЭЦ"},
                      [](const StageRun& run) {
                          EXPECT_EQ(run.mode, RunMode::HeatLoss);
                          setFatalError(); // not part of this mode's exit code
                      }),
              0);
    EXPECT_EQ(runWith({"trelk", path(), "-poteri", "ТЭЦ"}, [](const StageRun&) { setThermalError(); }), 3);
    // A failure escaping the stages is a fatal error with its reason.
    std::string printed;
    EXPECT_EQ(runWith(
                  {"trelk", path()}, [](const StageRun&) { throw dao::DaoException(3078, "нет таблицы X"); },
                  &printed),
              1);
    EXPECT_NE(printed.find("Ошибка: нет таблицы X\nФатальная ошибка\n"), std::string::npos) << printed;
}

TEST_F(ResultTables, WithoutTheStagesNothingIsWrittenOrReportedAsCalculated) {
    ASSERT_TRUE(recreateTable(db, ResultTable::UtOut));
    addRow("UT_OUT", "sos", "старый");
    db.close();
    std::string printed;
    EXPECT_EQ(runWith({"trelk", path()}, StageDriver{}, &printed), 1);
    EXPECT_NE(printed.find("Расчет режима не производится"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Фатальная ошибка\n"), std::string::npos);
    EXPECT_EQ(runWith({"trelk", path(), "-poteri", "ТЭЦ"}, StageDriver{}, &printed), 3);
    db.open(path());
    EXPECT_EQ(rowCount("UT_OUT"), 1);
    EXPECT_FALSE(db.tableExists("PT_OUT"));
}

TEST_F(ResultTables, DatabasesThatDoNotOpen) {
    db.close();
    PELTA_CREATE_DATABASE_OR_SKIP(folder.file("locked.mdb"), "секрет");
    {
        std::FILE* f = std::fopen(folder.file("text.mdb").c_str(), "w");
        std::fputs("это не база данных\n", f);
        std::fclose(f);
    }
    for (const std::string& p :
         {folder.file("missing.mdb"), folder.file("text.mdb"), folder.file("locked.mdb")}) {
        bool called = false;
        std::string printed;
        EXPECT_EQ(runWith(
                      {"trelk", p}, [&](const StageRun&) { called = true; }, &printed),
                  -1)
            << p;
        EXPECT_FALSE(called);
        EXPECT_NE(printed.find("Не открывается база данных " + p), std::string::npos) << printed;
        EXPECT_EQ(runWith({"trelk", p, "-poteri", "ТЭЦ"}, [&](const StageRun&) { called = true; }), -1) << p;
    }
    // The password stored in the profile under the path without extension:
    // a wrong one is forgotten, the right one opens.
    auto profile = pelta::profile::Profile::atFile(folder.file("trelk.ini"));
    const std::string section = folder.file("locked");
    EXPECT_EQ(profileSectionOfDatabase(folder.file("locked.mdb")), section);
    profile.writeString(section, "Password", "неверный");
    installPasswordStore(profilePasswordStore(profile));
    EXPECT_EQ(runWith({"trelk", folder.file("locked.mdb")}, [](const StageRun&) {}), -1);
    EXPECT_FALSE(profile.contains(section, "Password"));
    profile.writeString(section, "Password", "секрет");
    EXPECT_EQ(runWith({"trelk", folder.file("locked.mdb")}, [](const StageRun&) {}), 0);
    EXPECT_EQ(profile.getString(section, "Password"), "секрет");
    installPasswordStore({});
}
