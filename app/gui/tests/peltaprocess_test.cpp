// pelta itself as a process on a copy of the demo: the editing claim beside
// the file, a second pelta on it, and a calculation run while it is held.
// Prompts go to standard error (the console prompter of an unattended start),
// where the test reads them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/shell/shellsettings.h"
#include "app/shell/userrights.h"
#include "model/schemelockfile.h"
#include "platform/fs/tempfolder.h"

namespace pelta::app {
namespace {

namespace stdfs = std::filesystem;

class PeltaProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::copy_file(stdfs::path(PELTA_PROGRAM_DIR) / "demo.mdb", demo());
        environment_ = QProcessEnvironment::systemEnvironment();
        // The programs' profiles go to the test's folder, not the user's.
        environment_.insert("HOME", QString::fromStdString(folder_.path().string()));
        environment_.insert("XDG_CONFIG_HOME", QString::fromStdString((folder_.path() / "config").string()));
        environment_.insert("XDG_DATA_HOME", QString::fromStdString((folder_.path() / "data").string()));
        environment_.insert("QT_QPA_PLATFORM", "offscreen");
    }
    stdfs::path demo() const { return folder_.path() / "demo.mdb"; }

    // Starts pelta logged in as the administrator with `arguments` before the scheme.
    std::unique_ptr<QProcess> startPelta(const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment_);
        QStringList all{"--user", QString::fromStdString(kAdministratorName), "--password-stdin"};
        all << arguments << QString::fromStdString(demo().string());
        process->start(QString::fromStdString((stdfs::path(PELTA_PROGRAM_DIR) / "pelta").string()), all);
        if (process->waitForStarted(10000)) {
            process->write(QByteArray::fromStdString(builtInAdministratorPassword() + "\n"));
            process->waitForBytesWritten(10000); // nothing else runs the process's event loop here
            process->closeWriteChannel();
        }
        return process;
    }

    // The claim holder of the demo's lock file once it names process `pid`; empty after the wait.
    std::string waitForClaimOf(qint64 pid) {
        const std::string mark = "(процесс " + std::to_string(pid);
        for (int i = 0; i < 300; ++i) {
            model::SchemeLockFile lockFile;
            if (stdfs::exists(demo().string() + ".lck") && lockFile.Open(demo().string())) {
                const std::string holder = lockFile.ClaimHolder();
                if (holder.find(mark) != std::string::npos)
                    return holder;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    fs::TempFolder folder_{"pelta-process-test"};
    QProcessEnvironment environment_;
};

TEST_F(PeltaProcessTest, TheEditorsClaimKeepsASecondPeltaReadOnlyAndLetsARunWrite) {
    std::unique_ptr<QProcess> editor = startPelta({"--exit-after", "60000"});
    ASSERT_TRUE(editor->waitForStarted(10000));
    const std::string holder = waitForClaimOf(editor->processId());
    ASSERT_FALSE(holder.empty()) << editor->readAllStandardError().toStdString();
    EXPECT_NE(holder.find("пользователь "), std::string::npos) << holder;

    // A second pelta opens the same file read-only and says who edits it.
    std::unique_ptr<QProcess> second =
        startPelta({"--screenshot", QString::fromStdString((folder_.path() / "second.png").string())});
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitCode(), 0);
    const std::string told = second->readAllStandardError().toStdString();
    EXPECT_NE(told.find("сейчас редактирует " + holder), std::string::npos) << told;
    EXPECT_NE(told.find("только для чтения"), std::string::npos) << told;

    // A calculation run writes between the editor's writes: the claim does not stop it.
    QProcess trelk;
    trelk.setProcessEnvironment(environment_);
    trelk.start(QString::fromStdString((stdfs::path(PELTA_PROGRAM_DIR) / "trelk").string()),
                {QString::fromStdString(demo().string()), "-f", "demo.mdb", "-iter", "20", "-Tn", "-25"});
    ASSERT_TRUE(trelk.waitForFinished(120000));
    const QString output =
        QString::fromLocal8Bit(trelk.readAllStandardOutput() + trelk.readAllStandardError());
    EXPECT_GE(trelk.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("Не открывается база данных")) << output.toStdString();

    // The editor still holds its claim; once it ends, the claim is free.
    model::SchemeLockFile lockFile;
    ASSERT_TRUE(lockFile.Open(demo().string()));
    EXPECT_FALSE(lockFile.Claim("тест"));
    editor->kill();
    ASSERT_TRUE(editor->waitForFinished(10000));
    EXPECT_TRUE(lockFile.Claim("тест"));
}

TEST_F(PeltaProcessTest, TheReferenceDatabaseIsRefused) {
    stdfs::remove(demo());
    stdfs::copy_file(stdfs::path(PELTA_PROGRAM_DIR) / "Справочная.mdb", demo());
    std::unique_ptr<QProcess> pelta =
        startPelta({"--screenshot", QString::fromStdString((folder_.path() / "refused.png").string())});
    ASSERT_TRUE(pelta->waitForFinished(60000));
    const std::string told = pelta->readAllStandardError().toStdString();
    EXPECT_NE(told.find("Это не файл гидравлики!!!"), std::string::npos) << told;
}

// A view of the scheme named as one of its tables that calls a Jet function
// (one that would build 10^18 blanks) runs no Jet function when pelta opens
// the scheme: the statement over it is refused, pelta finds the file's
// structure wrong and says so. Such a view used to end pelta by a C++
// exception thrown through SQLite (exit 134).
TEST_F(PeltaProcessTest, AViewOfTheSchemeCannotCallTheJetFunctions) {
    {
        // As another program could change the file: a stand-in for the
        // collation of the text columns (byte order), no Jet function.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(demo().c_str(), &db), SQLITE_OK);
        sqlite3_create_collation(
            db, "JETNOCASE", SQLITE_UTF8, nullptr, [](void*, int n1, const void* a, int n2, const void* b) {
                const int c = std::memcmp(a, b, static_cast<std::size_t>(std::min(n1, n2)));
                return c != 0 ? c : n1 - n2;
            });
        ASSERT_EQ(sqlite3_exec(db,
                               "ALTER TABLE \"Узел\" RENAME TO \"Узел_t\"; CREATE VIEW \"Узел\" AS SELECT * "
                               "FROM \"Узел_t\" WHERE length(jet_space(1e18)) > 0",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    std::unique_ptr<QProcess> pelta =
        startPelta({"--screenshot", QString::fromStdString((folder_.path() / "view.png").string())});
    ASSERT_TRUE(pelta->waitForFinished(60000));
    const std::string told = pelta->readAllStandardError().toStdString();
    EXPECT_EQ(pelta->exitStatus(), QProcess::NormalExit) << told;
    EXPECT_EQ(pelta->exitCode(), 0) << told;
    EXPECT_NE(told.find("Структура файла неправильная"), std::string::npos) << told;
}

} // namespace
} // namespace pelta::app
