/*
 * Runs a heat-source window from request to close against databases built on the spot, with no
 * user at the screen. The window and the dialog opened from its menu are both modal, so the checks
 * run in zero-delay timers that their event loops fire. The timer callbacks copy what they see
 * into local strings, and the expectations on those strings follow once the outer call has
 * returned. Library tables, window classes, message sink and export session are shared state, set
 * up before the run.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <filesystem>

#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/tests/onefieldwindow.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/reference/heatsupplytables.h"
#include "dialogs/reference/referencedata.h"
#include "dialogs/reference/referencewindows.h"
#include "dialogs/reference/tests/referencefixture.h"

namespace pelta::dialogs {
namespace {

// Qt allows one application object per process and keeps references to argc and argv, so all of
// them are static. The object is created on the first call and is not deleted at exit.
QApplication& application() {
    static int argc = 1;
    static char name[] = "dialogs_reference_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Creates the picture folder on demand, since saving an image does not create missing folders.
std::string picture(const char* name) {
    std::filesystem::create_directories(PICTURE_DIR);
    return std::string(PICTURE_DIR) + "/" + name;
}

// A heat-source window with a page of its summer supply temperature and
// the commands of its class.
class SourceWindow : public testing::OneFieldWindow {
public:
    explicit SourceWindow(const WindowRequest& request)
        : OneFieldWindow(request, "Источник тепла", "t1_leto", true) {}
};

// Matches the exact text, ellipsis character included, and gives null when no action has it, so
// callers must check the result.
QAction* menuAction(CMainPageDialog* window, const QString& text) {
    for (QAction* action : window->windowMenu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The first element window loads the reference tables: its page shows the
// user's unit for a help row without one, and the heat source's command on
// the window menu shows the temperatures of its graph.
TEST(ReferenceWindows, TheHeatSourceWindowShowsHelpUnitsAndTheGraphTemperatures) {
    application();
    // These resets come before the window opens, so that tables loaded earlier in the process do
    // not stand in for the files written below.
    resetLibraryTables();
    resetHeatSupplyTables();
    exportSession().reset();
    testing::Folder folder;
    testing::makeDatabase(folder.file("Единицы.mdb"),
                          {"CREATE TABLE [ЕдиницыПользователя] (Velichina TEXT(50), KodVelichini LONG, "
                           "Stand_Razmer TEXT(15))",
                           "INSERT INTO [ЕдиницыПользователя] VALUES ('Температура', 1, 'град. C')"});
    // The unit of this help row is NULL, so the "град. C" expected later can only come from the
    // user's unit for the same quantity, 'Температура'.
    testing::makeDatabase(
        folder.file("Help_Основная.mdb"),
        {"CREATE TABLE [Help_Источник тепла] (English TEXT(50), Help TEXT(130), Velichina "
         "TEXT(50), Stand_Razmer TEXT(15))",
         "INSERT INTO [Help_Источник тепла] VALUES ('T1_LETO', 'Подача летом', 'Температура', "
         "NULL)"});
    const std::string scheme = folder.file("scheme.mdb");
    // The rows form a chain: source 4 has code И1, И1 leads to graph 1, and graph 1 has points at
    // -11 and -10, which enclose the outdoor temperature tried below.
    testing::makeDatabase(
        scheme,
        {"CREATE TABLE [Источник тепла] (nomer LONG, kod_ist TEXT(5), t1_leto DOUBLE, t2_leto DOUBLE)",
         "INSERT INTO [Источник тепла] VALUES (4, 'И1', 75, 40)",
         "CREATE TABLE [Система теплоснабжения] (nomer_sys LONG, t_or DOUBLE, t_vnew DOUBLE)",
         "INSERT INTO [Система теплоснабжения] VALUES (1, -25, 8)",
         "CREATE TABLE [TN_График нормативных температур] (kod_ist TEXT(5), kod_tg LONG)",
         "INSERT INTO [TN_График нормативных температур] VALUES ('И1', 1)",
         "CREATE TABLE [TG_Развернутый температурный график] (kod_tg LONG, tn DOUBLE, t1 DOUBLE, "
         "t2 DOUBLE, t3 DOUBLE)",
         "INSERT INTO [TG_Развернутый температурный график] VALUES (1, -11, 105, 60, 80)",
         "INSERT INTO [TG_Развернутый температурный график] VALUES (1, -10, 103, 59, 79)"});
    windowClasses().clear();
    windowClasses().registerClass("CHeatSourceMain",
                                  [](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
                                      return std::make_unique<DialogWindowRun<SourceWindow>>(request);
                                  });
    registerReferenceData();
    std::vector<std::string> messages;
    setMessageSink([&](const std::string& text) { messages.push_back(text); });

    QString unit, help, result;
    // Queued before the window exists: the timer fires only when an event loop runs, and that is
    // the loop of the modal window opened by showObjectFromName further down.
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<CMainPageDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        auto* page = window->findChild<testing::OneFieldPage*>(QStringLiteral("oneFieldPage"));
        ASSERT_NE(page, nullptr);
        unit = QString::fromStdString(page->grid()->GetCellText(testing::OneFieldPage::kFieldRow, 3));
        help = QString::fromStdString(page->grid()->GetCellText(testing::OneFieldPage::kFieldRow, 1));
        window->grab().save(QString::fromStdString(picture("strova-heat-source-units.png")));
        QAction* command = menuAction(window, QStringLiteral("Температуры по графику…"));
        ASSERT_NE(command, nullptr);
        // Must be queued before trigger(), which does not return until the dialog is closed; the
        // nested loop of the dialog then runs this callback.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<GraphTemperaturesDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // -10.4 lies 0.6 of the way from the point at -11 to the one at -10, hence the weight
            // 0.6 in the expected result.
            dialog->outdoor()->setValue(-10.4);
            result = dialog->result()->text();
            dialog->grab().save(QString::fromStdString(picture("strova-graph-temperatures.png")));
            dialog->reject();
        });
        command->trigger();
        // Reached after the inner dialog was rejected. It ends the outer modal loop, and its code
        // is the value showObjectFromName returns.
        window->done(kEndCancel);
    });
    // The record is chosen by this key, which matches nomer 4 in the scheme.
    int key = 4;
    EXPECT_EQ(showObjectFromName("Источник тепла", folder.base().c_str(), scheme.c_str(), &key, 0, nullptr),
              kEndCancel);
    EXPECT_EQ(unit, QStringLiteral("град. C"));
    EXPECT_EQ(help, QStringLiteral("Подача летом"));
    // 105 + 0.6 (103 - 105), 60 - 0.6, 80 - 0.6.
    EXPECT_EQ(result, QStringLiteral("Подача 103.80 °C, обратка 59.40 °C, после смешения 79.40 °C"));
    EXPECT_EQ(getDatabasePath(), scheme);
    EXPECT_TRUE(messages.empty());
    windowClasses().clear();
    // The sink refers to the local messages vector, so it has to be replaced before the test
    // returns.
    setMessageSink({});
    exportSession().reset();
}

} // namespace
} // namespace pelta::dialogs
