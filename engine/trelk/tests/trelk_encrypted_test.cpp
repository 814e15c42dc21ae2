// trelk on a scheme encrypted with its password: with the password on its
// pipe it runs as on the plain scheme (the same tables, every value to the
// bit, after each run of an engineer's sequence) and the scheme stays
// encrypted; without it, with a wrong one, or with a page changed, it refuses
// and the file stays byte for byte as it was.

#include "engine/trelk/tests/trelkrun.h"
#include "platform/dao/databaseinternals.h"
#include "testsupport/tabledump.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pelta::engine::testing {
namespace {

const std::string kPassword = "Ключ сети 'демо'";

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// As runTrelk, with `input` on trelk's standard input.
TrelkRun runTrelkWithInput(SchemeFixture& scheme, std::vector<std::string> options,
                           const std::string& input) {
    scheme.db().close();
    options.insert(options.begin(), scheme.path());
    const auto r =
        pelta::testing::runProcessWithInput(TRELK_PROGRAM, options, input,
                                            {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + scheme.file("config"),
                                             "XDG_DATA_HOME=" + scheme.file("data")});
    return {r.output, r.exitStatus};
}

class EncryptedScheme : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string demo = demoNetworkPath();
        if (demo.empty())
            GTEST_SKIP() << "no demo network in the program folder";
        copyNetworkInto(plain_, demo);
        copyNetworkInto(encrypted_, demo);
        encrypted_.db().open(encrypted_.path());
        encrypted_.db().newPassword("", kPassword);
        encrypted_.db().close();
    }
    SchemeFixture plain_, encrypted_;
};

TEST_F(EncryptedScheme, RunsWithThePasswordOnItsPipeAsOnThePlainScheme) {
    const std::vector<std::vector<std::string>> steps = {
        {"-Tn", "-25", "-dross", "-dross_yes"},
        {"-Tn", "-25"},
        {"-Tn", "-25", "-leto"},
    };
    for (const std::vector<std::string>& step : steps) {
        std::vector<std::string> withPassword = step;
        withPassword.push_back("-password_stdin");
        const TrelkRun a = runTrelk(plain_, step);
        const TrelkRun b = runTrelkWithInput(encrypted_, withPassword, kPassword + "\n");
        const std::string stepText = ::testing::PrintToString(step);
        EXPECT_EQ(a.exitStatus, b.exitStatus) << stepText << "\n" << b.output;
        EXPECT_FALSE(contains(b.output, "Не открывается база данных")) << b.output;
        EXPECT_FALSE(contains(b.output, kPassword));
        const auto plainTables = pelta::testing::tableDumps(plain_.path());
        // A step that wrote nothing would compare nothing.
        ASSERT_TRUE(plainTables.count("UT_OUT")) << stepText;
        EXPECT_GT(std::count(plainTables.at("UT_OUT").begin(), plainTables.at("UT_OUT").end(), '\n'), 10);
        EXPECT_EQ(pelta::testing::differingTables(plainTables,
                                                  pelta::testing::tableDumps(encrypted_.path(), kPassword)),
                  std::vector<std::string>{})
            << stepText;
        // The scheme the runs wrote into is still encrypted: none of its texts shows.
        const std::string bytes = fileBytes(encrypted_.path());
        EXPECT_NE(bytes.compare(0, 15, "SQLite format 3"), 0);
        EXPECT_EQ(bytes.find("UT_OUT"), std::string::npos);
        EXPECT_EQ(bytes.find("Участок теплопровода"), std::string::npos);
    }
}

TEST_F(EncryptedScheme, RefusesWithoutTheRightPasswordOrWithAChangedPage) {
    // A byte changed in the middle of the pipe sections' first page, as a
    // disk or an editor would change it.
    const std::string changed = plain_.file("changed.mdb");
    {
        dao::Database db;
        db.open(encrypted_.path(), dao::OpenOptions{false, true, kPassword});
        dao::Recordset rs(db);
        rs.open("SELECT rootpage FROM sqlite_master WHERE name = 'Участок теплопровода'",
                dao::RecordsetType::Snapshot);
        const long page = rs.value(0).toLong();
        std::string bytes = fileBytes(encrypted_.path());
        const std::size_t at = static_cast<std::size_t>(page - 1) * 4096 + 2048;
        ASSERT_LT(at, bytes.size());
        bytes[at] = static_cast<char>(bytes[at] ^ 0x04);
        std::ofstream(changed, std::ios::binary) << bytes;
    }
    struct Case {
        const char* what;
        std::string path;
        std::string input; // empty: no -password_stdin
        const char* message;
    };
    const Case cases[] = {
        {"no password", encrypted_.path(), "", "Недопустимый пароль"},
        {"wrong password", encrypted_.path(), "ключ сети 'демо'\n", "Недопустимый пароль"},
        {"empty password", encrypted_.path(), "\n", "Недопустимый пароль"},
        {"a changed page", changed, kPassword + "\n", "База данных повреждена"},
    };
    for (const Case& c : cases) {
        const std::string before = fileBytes(c.path);
        SchemeFixture& scheme = c.path == changed ? plain_ : encrypted_;
        scheme.db().close();
        std::vector<std::string> args = {c.path, "-Tn", "-25", "-dross", "-dross_yes"};
        if (!c.input.empty())
            args.push_back("-password_stdin");
        const auto r = pelta::testing::runProcessWithInput(TRELK_PROGRAM, args, c.input,
                                                           {"LC_ALL=ru_RU.UTF-8",
                                                            "XDG_CONFIG_HOME=" + scheme.file("config"),
                                                            "XDG_DATA_HOME=" + scheme.file("data")});
        EXPECT_NE(r.exitStatus, 0) << c.what << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << c.what << "\n" << r.output;
        EXPECT_TRUE(fileBytes(c.path) == before) << c.what << ": the file was changed";
    }
}

} // namespace
} // namespace pelta::engine::testing
