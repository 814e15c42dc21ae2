// trelk as pelta starts it for a normative heat-loss run: the fixture scheme,
// the shipped reference data and scripts of the program folder.

#include "engine/heatloss/tests/heatlossfixture.h"
#include "platform/dao/recordset.h"
#include "testsupport/processrun.h"

#include <gtest/gtest.h>

namespace pelta::engine::heatloss {
namespace {

using namespace testing;

// Runs trelk as a child process against a scheme database built in a fresh folder, then checks the
// exit status, the printed text and the row counts of the tables. The constructor fills the scheme
// before the test body starts, trelk() runs the program on it, and rows() opens the same file
// afterwards to see what the run left there. The folder also holds the config directory handed to
// the program.
class TrelkHeatLoss : public ::testing::Test {
protected:
    TrelkHeatLoss() {
        // A local on purpose: the fixture's database object is gone before trelk opens the file.
        FixtureDatabase scheme{folder, "Схема.mdb", kScheme, kSchemeTables};
        fillScheme(scheme);
    }
    std::string schemePath() const { return (folder.path() / "Схема.mdb").string(); }
    pelta::testing::ProcessResult trelk(const std::vector<std::string>& options) {
        std::vector<std::string> args = {schemePath(), "-f", schemePath()};
        args.insert(args.end(), options.begin(), options.end());
        return pelta::testing::runProcess(
            TRELK_PROGRAM, args,
            {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + (folder.path() / "config").string()});
    }
    long rows(const std::string& table) {
        dao::Database db;
        dao::OpenOptions options;
        options.readOnly = true;
        db.open(schemePath(), options);
        dao::Recordset rs(db);
        rs.open("SELECT * FROM [" + table + "]", dao::RecordsetType::Snapshot);
        return rs.recordCount();
    }
    FixtureFolder folder;
};

TEST_F(TrelkHeatLoss, NormativeRunWritesTheTables) {
    const auto r = trelk({"-poteri", "ТЭЦ", "-sezon", "0"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    // Takes the first line with its newline. Without any newline, npos + 1 wraps to 0, the text is
    // empty and the check fails.
    EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1), "Обрабатывается файл\n");
    EXPECT_EQ(r.output.find("Скрипт"), std::string::npos) << r.output;
    EXPECT_EQ(rows("UT_TEPLO_OUT"), 4);
    EXPECT_EQ(rows("TEPLO_OUT"), 4);
    EXPECT_EQ(rows("TEMP_PROD_OUT"), 12);
    EXPECT_EQ(rows("POT_ЧАСОВЫЕ СРЕДНЕМЕСЯЧНЫЕ ТЕПЛОВЫЕ ПОТЕРИ"), 12);
}

TEST_F(TrelkHeatLoss, ARefusedInputEndsWithThree) {
    {
        // The inner block destroys this database object before trelk starts.
        dao::Database db;
        db.open(schemePath());
        db.execute("INSERT INTO [Организация] (name) VALUES ('Подрядчик')");
    }
    const auto r = trelk({"-poteri", "ТЭЦ", "-sezon", "0"});
    EXPECT_EQ(r.exitStatus, 3);
    EXPECT_NE(r.output.find("\nВ организации Подрядчик не указана категория организации\n"),
              std::string::npos)
        << r.output;
    // A refused run must leave no result rows behind.
    EXPECT_EQ(rows("TEPLO_OUT"), 0);
}

} // namespace
} // namespace pelta::engine::heatloss
