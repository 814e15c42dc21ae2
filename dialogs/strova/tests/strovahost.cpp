/*
 * Plays the host program for the tests: it makes the one QApplication, loads the library once and
 * hands out its functions. A window opened by the library blocks the calling test in a modal loop,
 * so answerWindow works from a timer that records what the window shows and then closes it. Scheme
 * databases and a copy of the program folder are put under the private home, where the windows can
 * write to them.
 */
#include "dialogs/strova/tests/strovahost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <filesystem>

#include "dialogs/framework/tests/testenvironment.h"
#include "platform/dao/database.h"

namespace pelta::dialogs::testing {

namespace {

QApplication& application() {
    // Static, because QApplication keeps references to argc and argv, which must live as long as
    // it does.
    static int argc = 1;
    static char name[] = "strova_host";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's input devices must not go after it at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// EXPECT only reports a missing name and lets the test go on, so a test must assert a pointer
// before it calls through it.
template <typename Function> void resolve(QLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.resolve(name));
    EXPECT_NE(function, nullptr) << name;
}

} // namespace

QString strovaPath() {
    return QStringLiteral(PELTA_PROGRAM_DIR "/libStrova.so");
}

const StrovaFunctions& strova() {
    // The application comes before the library, whose windows cannot be created without one.
    application();
    static QLibrary library(strovaPath());
    static StrovaFunctions functions;
    static bool loaded = false;
    if (!loaded) {
        // Set before the load is tried, so a failure is reported once and later calls return
        // whatever the first one resolved.
        loaded = true;
        EXPECT_TRUE(library.load()) << library.errorString().toStdString();
        resolve(library, "ShowObjectFromName", functions.ShowObjectFromName);
        resolve(library, "ShowOut", functions.ShowOut);
        resolve(library, "InitAddTable", functions.InitAddTable);
        resolve(library, "AddTable", functions.AddTable);
        resolve(library, "setHelp", functions.setHelp);
        resolve(library, "ShowCXEMA", functions.ShowCXEMA);
        resolve(library, "ShowUnvisual", functions.ShowUnvisual);
        resolve(library, "setIsEdit", functions.setIsEdit);
    }
    return functions;
}

WindowSeen answerWindow(const std::function<int()>& call, int end, int& result, bool chooseOpc) {
    application();
    WindowSeen seen;
    // The call below blocks this thread, so the timer can fire only inside the event loop of the
    // window it opens.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal)
            return;
        // Tested first, because a QMessageBox is a QDialog too and would otherwise be recorded as
        // the element window.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.messages << box->text();
            box->accept();
            return;
        }
        // The recorded class name doubles as the sign that a window was seen; a later dialog must
        // not overwrite the record.
        if (!seen.windowClass.isEmpty())
            return;
        seen.windowClass = modal->property("windowClass").toString();
        seen.workspaceName = modal->property("workspaceName").toString();
        seen.resultTable = modal->property("resultTable").toString();
        seen.helpDatabase = modal->property("helpDatabase").toInt();
        seen.mapPages = modal->property("mapPages").toInt();
        seen.hasSchemePage = modal->property("hasSchemePage").toBool();
        if (auto* pages = modal->findChild<QTabWidget*>(QStringLiteral("pages")))
            for (int index = 0; index < pages->count(); ++index)
                seen.tabs << pages->tabText(index);
        if (auto* opc = modal->findChild<QPushButton*>(QStringLiteral("opcButton"))) {
            seen.opcEnabled = opc->isEnabled();
            // The label is read after the click, so it shows the item the click chose.
            if (opc->isEnabled())
                opc->click();
            seen.opcItem = modal->findChild<QLabel*>(QStringLiteral("opcItem"))->text();
        }
        for (auto* grid : modal->findChildren<QTableView*>()) {
            if (!chooseOpc)
                break;
            QAbstractItemModel* cells = grid->model();
            for (int row = 0; row < cells->rowCount(); ++row)
                if (cells->index(row, 1).data().toString() == QStringLiteral("Тег OPC")) {
                    // The key goes to the grid's current cell, so the value cell in column 2 must
                    // be made current before Enter is sent.
                    grid->setCurrentIndex(cells->index(row, 2));
                    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    // sendEvent returns after the key was handled, so the next line reads the new
                    // text.
                    QApplication::sendEvent(grid, &enter);
                    seen.opcCell = cells->index(row, 2).data().toString();
                }
        }
        // Ends the modal loop and lets the blocked call return. It comes last, as everything above
        // reads the window while it is open.
        modal->done(end);
    });
    poll.start();
    result = call();
    poll.stop();
    return seen;
}

// The scheme starts with a single table without rows; a test that needs another table adds it.
std::string fixtureScheme(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(privateHome()) / "schemes";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    dao::Database::createDatabase(path, dao::CreateOptions{{}, 1, true});
    dao::Database db;
    db.open(path);
    db.execute("CREATE TABLE [Узел] (nomer LONG, name TEXT(50))");
    return path;
}

std::string baseFolder() {
    // A private copy of the program folder's databases and folders: the
    // windows write to them, and test processes run side by side.
    static const std::string folder = [] {
        namespace fs = std::filesystem;
        // Runs once per process. copy_file without an overwrite option throws when the target
        // exists, so the private home must not hold an earlier copy.
        const fs::path copy = fs::path(privateHome()) / "base";
        fs::create_directories(copy);
        // Libraries and executables are left out: libStrova.so fails the test of the extension, a
        // program the test of the owner's execute bit.
        for (const fs::directory_entry& entry : fs::directory_iterator(PELTA_PROGRAM_DIR)) {
            const fs::path name = entry.path().filename();
            if (entry.is_directory())
                fs::copy(entry.path(), copy / name, fs::copy_options::recursive);
            else if (entry.is_regular_file() && name.extension() != ".so" &&
                     (fs::status(entry.path()).permissions() & fs::perms::owner_exec) == fs::perms::none)
                fs::copy_file(entry.path(), copy / name);
        }
        // Ends in a slash, so a file name can be appended directly.
        return copy.string() + "/";
    }();
    return folder;
}

} // namespace pelta::dialogs::testing
