// trelk itself from the runner, on a copy of the demo network, with and
// without a database password. The engine does not calculate a regime yet:
// it opens the database, says so and ends with 1.

#include "app/runs/childrun.h"
#include "app/runs/closingtext.h"
#include "app/runs/tests/runtestsupport.h"
#include "platform/dao/database.h"

#include <gtest/gtest.h>

using namespace pelta::app;
using namespace pelta::app::testing;

namespace {

const std::filesystem::path kDemo = std::filesystem::path(PELTA_PROGRAM_DIR) / "demo.mdb";
const std::string kPassword = "Пароль-сети 7";

class TrelkRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        if (!std::filesystem::exists(kDemo))
            GTEST_SKIP() << "no demo network in the program folder";
        std::filesystem::copy_file(kDemo, network());
        // The engine's profile goes to the test's folder, not the user's.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(data.file("config").string()));
    }
    std::filesystem::path network() const { return data.file("Демо сеть.mdb"); }

    RunRequest trelkRequest() const {
        RunRequest request;
        request.programFolder = PELTA_PROGRAM_DIR;
        request.programName = "trelk";
        request.arguments = {QString::fromStdString(network().string()),
                             "-f",
                             "Демо сеть.mdb",
                             "-iter",
                             "20",
                             "-dross",
                             "-Tn",
                             "-25"};
        request.protocolPath = QString::fromStdString(data.file("Демо сеть.pro").string());
        return request;
    }

    ProgramFolder data;
};

} // namespace

TEST_F(TrelkRunTest, RunOnTheDemoNetwork) {
    const CollectedRun run = runAndCollect(trelkRequest());
    ASSERT_TRUE(run.started) << run.errorText.toStdString();
    EXPECT_EQ(run.end, RunEnd::Exited);
    // The engine computes the fragments; the code it ends with decides the closing lines.
    EXPECT_GE(run.exitCode, 0);
    ASSERT_GE(run.lines.size(), 5);
    EXPECT_EQ(run.lines[0], "Обрабатывается файл");
    EXPECT_FALSE(run.lines.join('\n').contains("Не открывается база данных"));
    EXPECT_TRUE(run.lines.contains("фрагмент 1 из 2")) << run.lines.join('\n').toStdString();
    const QStringList closing = calculationClosingLines(run.exitCode);
    EXPECT_EQ(run.lines.mid(run.lines.size() - closing.size()), closing);
    EXPECT_EQ(fileText(data.file("Демо сеть.pro")).rfind("Обрабатывается файл\r\n", 0), 0u);
}

TEST_F(TrelkRunTest, PasswordProtectedCopyOpensWithThePasswordOnThePipeOnly) {
    {
        pelta::dao::Database db;
        db.open(network().string());
        db.newPassword("", kPassword);
        db.close();
    }
    // Without the password the database does not open.
    const CollectedRun refused = runAndCollect(trelkRequest());
    EXPECT_EQ(refused.exitCode, -1);
    EXPECT_TRUE(refused.lines.join('\n').contains("Не открывается база данных"))
        << refused.lines.join('\n').toStdString();

    RunRequest request = trelkRequest();
    request.password = kPassword;
    const CollectedRun run = runAndCollect(request);
    EXPECT_GE(run.exitCode, 0) << run.lines.join('\n').toStdString();
    EXPECT_FALSE(run.lines.join('\n').contains("Не открывается база данных"));
    EXPECT_FALSE(run.lines.join('\n').contains(QString::fromStdString(kPassword)));
    // What /proc shows of the child: its arguments and its environment.
    ASSERT_FALSE(run.commandLine.empty());
    ASSERT_FALSE(run.environment.empty());
    EXPECT_EQ(run.commandLine.back(), kPasswordOnStandardInputFlag);
    for (const auto& texts : {run.commandLine, run.environment})
        for (const std::string& text : texts)
            EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    EXPECT_EQ(fileText(data.file("Демо сеть.pro")).find(kPassword), std::string::npos);
}
