// The entry of trelk: command lines that start no run, databases that do not
// open, the exit code composed from the run's flags, and failures of a stage
// caught and turned into the exit code (the calculation linked in).

#include "dbaccess/appservices.h"
#include "engine/calc/tests/networkfixture.h"
#include "engine/driver/tests/testdatabase.h"
#include "engine/entry/engineentry.h"
#include "engine/entry/trelkpolicy.h"
#include "engine/run/engineexit.h"
#include "engine/run/runcontext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace pelta::engine;
namespace dao = pelta::dao;

TEST(EngineMain, NoArgumentsAndMissingValues) {
    struct Case {
        std::vector<std::string> args;
        std::string printed;
    };
    const Case cases[] = {
        {{"trelk"}, "Не заданы параметры\n"},
        {{"trelk", "a.mdb", "-GWS", "1", "-iter"},
         "Нагрузка ГВС - средненедельная\nНе задано значение параметра -iter\n"},
    };
    for (const Case& c : cases) {
        CapturedRun run;
        EXPECT_EQ(engineMain(c.args, run), -1);
        EXPECT_EQ(run.protocolText, c.printed);
    }
}

TEST(EngineStage, ExitCodeIsTheModesCompositionOfTheFlags) {
    auto fatalAndSkipped = [](RunContext& r) {
        r.setFatalError();
        r.setThermalSkipped();
    };
    CapturedRun regime, heatLoss;
    EXPECT_EQ(runStage(regime, RunMode::Regime, fatalAndSkipped), 3);
    // There the fatal flag marks a failed query script; a skipped thermal part does not count.
    EXPECT_EQ(runStage(heatLoss, RunMode::HeatLoss, fatalAndSkipped), 1);
    EXPECT_EQ(runStage(heatLoss, RunMode::HeatLoss, [](RunContext& r) { r.setThermalError(); }), 3);
}

TEST(EngineStage, FailuresEndTheRunWithTheirExitCode) {
    {
        // A failure the stage did not expect is a fatal error with its reason.
        CapturedRun run;
        EXPECT_EQ(runStage(run, RunMode::Regime,
                           [](RunContext&) { throw dao::DaoException(3078, "нет таблицы X"); }),
                  1);
        EXPECT_EQ(run.protocolText, "Ошибка: нет таблицы X\nФатальная ошибка\n");
    }
    {
        CapturedRun run;
        EXPECT_EQ(runStage(run, RunMode::HeatLoss, [](RunContext&) { throw std::runtime_error("сбой"); }), 3);
        EXPECT_EQ(run.protocolText, "Ошибка: сбой\n");
    }
    {
        // An exit passes any handler a stage has for ordinary failures.
        CapturedRun run;
        EXPECT_EQ(runStage(run, RunMode::Regime,
                           [](RunContext&) {
                               try {
                                   throw EngineExit{-1, "конец"};
                               } catch (const std::exception&) {
                                   ADD_FAILURE() << "caught as an ordinary failure";
                               }
                           }),
                  -1);
        EXPECT_EQ(run.protocolText, "конец\n");
    }
}

TEST(EngineStage, RowCountMismatchOfTheSolverExitsWithMinusOne) {
    using pelta::engine::testing::TestNetwork;
    CapturedRun run;
    const int code = runStage(run, RunMode::Regime, [](RunContext& r) {
        TestNetwork t;
        t.prepareRowCountMismatch();
        RegulatorControl control(*t.solver, hydraulicOptionsOf(r.options));
        control.solveWithRegulators(t.x.data());
        ADD_FAILURE() << "the solve went on";
    });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(run.protocolText, "\nошибка n = 5 i = 6\n");
    EXPECT_FALSE(run.isFatalError());
}

namespace {

class EngineEntry : public ::testing::Test {
protected:
    void SetUp() override {
        pelta::dbaccess::installProgramPolicy(trelkTablePolicy());
        pelta::dbaccess::sessionPasswords::clear();
        PELTA_CREATE_DATABASE_OR_SKIP(path());
    }
    void TearDown() override {
        pelta::dbaccess::sessionPasswords::clear();
        pelta::dbaccess::installProgramPolicy({});
    }

    std::string path() const { return folder.file("Сеть.mdb"); }

    int run(const std::vector<std::string>& args, std::string* printed = nullptr) {
        CapturedRun context;
        const int code = engineMain(args, context);
        if (printed)
            *printed = context.protocolText;
        return code;
    }

    pelta::testing::TestFolder folder;
};

} // namespace

// The result tables are recreated only once the checks let a run compute:
// a run that stops before (no reference data, no heat-supply system here)
// keeps the last results and fails.
TEST_F(EngineEntry, ARegimeRunThatComputesNothingKeepsTheLastResults) {
    {
        dao::Database db;
        db.open(path());
        dao::TableDef old("UT_OUT");
        old.addField(dao::FieldDef::text("sos", 10));
        db.createTable(old);
        dao::Recordset rs(db);
        rs.open("UT_OUT");
        rs.addNew();
        rs.setValue("sos", dao::Variant("старый"));
        rs.update();
    }
    std::string printed;
    EXPECT_EQ(run({"trelk", path(), "-dross"}, &printed), 1);
    EXPECT_EQ(printed.find("не подключена"), std::string::npos) << printed;
    EXPECT_EQ(run({"trelk", path(), "-poteri", "ТЭЦ"}, &printed), 3);
    EXPECT_NE(printed.find("Расчет тепловых потерь не производится"), std::string::npos) << printed;
    dao::Database db;
    db.open(path());
    EXPECT_FALSE(db.tableExists("PT_OUT"));
    dao::Recordset rs(db);
    rs.open("SELECT [sos] FROM [UT_OUT]", dao::RecordsetType::Snapshot);
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toText(), "старый");
}

TEST_F(EngineEntry, DatabasesThatDoNotOpen) {
    PELTA_CREATE_DATABASE_OR_SKIP(folder.file("locked.mdb"), "секрет");
    {
        std::FILE* f = std::fopen(folder.file("text.mdb").c_str(), "w");
        std::fputs("это не база данных\n", f);
        std::fclose(f);
    }
    for (const std::string& p :
         {folder.file("missing.mdb"), folder.file("text.mdb"), folder.file("locked.mdb")}) {
        std::string printed;
        EXPECT_EQ(run({"trelk", p}, &printed), -1) << p;
        EXPECT_NE(printed.find("Не открывается база данных " + p), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Расчет"), std::string::npos) << printed;
        EXPECT_EQ(run({"trelk", p, "-poteri", "ТЭЦ"}), -1) << p;
    }
    // The password kept for the session under the path without extension: a
    // wrong one is forgotten, the right one opens.
    namespace sessionPasswords = pelta::dbaccess::sessionPasswords;
    const std::string key = folder.file("locked");
    sessionPasswords::remember(key, "неверный");
    EXPECT_EQ(run({"trelk", folder.file("locked.mdb")}), -1);
    EXPECT_FALSE(sessionPasswords::find(key));
    sessionPasswords::remember(key, "секрет");
    EXPECT_EQ(run({"trelk", folder.file("locked.mdb")}), 1); // opens; no calculation linked in
    EXPECT_EQ(sessionPasswords::find(key).value_or(""), "секрет");
}
