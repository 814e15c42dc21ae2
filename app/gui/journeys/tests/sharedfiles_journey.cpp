// Two users of one program folder: while the first holds an element window
// open, the shared reference files stay free for others to read and write,
// and a second pelta opens the same kind of window with its drawing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/gui/journeys/journey.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"
#include "platform/fs/folders.h"

namespace pelta::journey {
namespace {

namespace stdfs = std::filesystem;

// The real consumer "П1" of the demo: its window shows its connection scheme.
constexpr const char* kConsumerNode = "П1";
constexpr const char* kConsumerWindow = "Реальный потребитель";
// Set for the second pelta, which runs SecondUserOpensTheSameWindow alone.
constexpr const char* kSecondUserMark = "PELTA_JOURNEY_SECOND_USER";

// Opens the real consumer's window by a double click on its node.
void openConsumerWindow(User& user) {
    const SchemeCheck scheme(user.scheme());
    const SchemePoint point = scheme.nodePoint(kConsumerNode);
    user.wheelScheme(point, 5);
    user.doubleClickScheme(point);
    user.waitForWindow(kConsumerWindow);
}

// The window shows the drawing of its connection scheme.
void expectDrawing(User& user) {
    const bool drawn = user.look([] {
        QWidget* window = QApplication::activeModalWidget();
        QWidget* view = window ? window->findChild<QWidget*>(QStringLiteral("Hi")) : nullptr;
        return view != nullptr && view->isVisible() && view->width() > 0 && view->height() > 0;
    });
    EXPECT_TRUE(drawn) << "the window shows no drawing of its connection scheme\n"
                       << user.describeScreen().toStdString();
}

// A second user writes to a shared file of the program folder: a table made
// and dropped in one transaction, as short as a write can be.
std::string writeFromSecondConnection(const stdfs::path& file) {
    try {
        dao::Workspace workspace;
        dao::Database db(workspace);
        db.open(file.string());
        dao::DatabaseTransaction step(db);
        db.execute("CREATE TABLE [Проба второго пользователя] ([x] LONG)");
        db.execute("DROP TABLE [Проба второго пользователя]");
        step.commit();
    } catch (const dao::DaoException& e) {
        return e.description();
    }
    return {};
}

TEST(SharedFilesJourney, AnOpenElementWindowLocksNobodyOutOfTheProgramFolder) {
    if (std::getenv(kSecondUserMark))
        GTEST_SKIP() << "the first user's journey";
    run([](User& user) {
        user.startPelta();
        openConsumerWindow(user);
        expectDrawing(user);

        // A second pelta on the same program folder, a user of its own.
        const stdfs::path self = stdfs::read_symlink("/proc/self/exe");
        const stdfs::path home = user.scheme().parent_path() / "second-home";
        for (const char* folder : {".config", ".local/share", ".cache"})
            stdfs::create_directories(home / folder);
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromUtf8(kSecondUserMark), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           QString::fromStdString((home / ".config").string()));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           QString::fromStdString((home / ".local/share").string()));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                           QString::fromStdString((home / ".cache").string()));
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QString::fromStdString(self.string()),
                     {QStringLiteral("--gtest_filter=SharedFilesJourney.SecondUserOpensTheSameWindow")});
        ASSERT_TRUE(second.waitForStarted(30000));
        const bool ended = second.waitForFinished(600000);
        const QString output = QString::fromLocal8Bit(second.readAll());
        std::cerr << "the second pelta:\n" << output.toStdString() << std::endl;
        EXPECT_TRUE(ended && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0);
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test")));

        for (const char* name : {"Справочная.mdb", "Вспомогат.mdb", "СтандОбор.mdb"}) {
            const std::optional<stdfs::path> file = fs::findNoCase(user.programFolder(), name);
            ASSERT_TRUE(file) << name;
            EXPECT_EQ(writeFromSecondConnection(*file), "") << name;
        }

        user.press("Отмена");
        user.backToScheme();
    });
}

// Run by the journey above as the second user, while the first holds the
// consumer's window open.
TEST(SharedFilesJourney, SecondUserOpensTheSameWindow) {
    if (!std::getenv(kSecondUserMark))
        GTEST_SKIP() << "run by AnOpenElementWindowLocksNobodyOutOfTheProgramFolder as the second user";
    run([](User& user) {
        user.startPelta();
        openConsumerWindow(user);
        expectDrawing(user);
        user.grab(QStringLiteral("second-user-consumer-window"));
        user.press("Отмена");
        user.backToScheme();
    });
}

} // namespace
} // namespace pelta::journey
