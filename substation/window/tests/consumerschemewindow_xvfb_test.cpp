// The consumer's heat-substation window reached from the real-consumer
// element window, with the shipped auxiliary database and scheme 1.

#include "substation/window/consumerschemewindow.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/standinwindow.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/reference/consumerschemeobjects.h"
#include "dialogs/reference/referencedata.h"
#include "dialogs/reference/referencewindows.h"
#include "dialogs/reference/tests/referencefixture.h"
#include "platform/fs/folders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>

#include <sqlite3.h>

namespace pelta::substation {
namespace {

// QApplication keeps references to argc and argv, so they have to last as long as it does, hence
// the statics. Only one application may exist per process: the first call creates it, later calls
// return the same one, and it is never deleted.
QApplication& application() {
    static int argc = 1;
    static char name[] = "substation_window_xvfb_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Compares the whole caption, the ellipsis character included, and returns the first match or
// null.
QPushButton* buttonWithText(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// showObjectFromName blocks in a modal loop, so the test acts from two nested timers: the outer
// one finds the element window and presses its command, the inner one works in the scheme window
// which that command opens.
TEST(ConsumerSchemeWindow, TheRealConsumerWindowOpensTheSubstationSchemeWithItsEquipment) {
    application();
    dialogs::resetLibraryTables();
    dialogs::exportSession().reset();
    dialogs::testing::Folder folder;
    folder.copyShipped("Вспомогат.mdb");
    const std::string scheme = folder.copyShipped("Основная.mdb");
    dialogs::testing::execute(scheme,
                              "INSERT INTO [Потребитель реальный] (nomer, kod, uzel, pr, cxema, sost) VALUES "
                              "(31, '1', 'П1', ' ', '1', ' ')");
    // The shipped scheme 1 as the program's own file (the tests run beside no "Схемы" folder).
    const std::filesystem::path schemes = fs::makeUserDataFolder("Strova") / "Схемы";
    std::filesystem::create_directories(schemes);
    std::filesystem::copy_file(std::filesystem::path(SCHEME_DIR) / "1.con", schemes / "1.con",
                               std::filesystem::copy_options::overwrite_existing);
    // Read in binary so that the comparison at the end is byte for byte.
    const std::string shipped = [&] {
        std::ifstream in(schemes / "1.con", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    dialogs::windowClasses().clear();
    dialogs::registerStandInWindows(dialogs::windowClasses());
    dialogs::registerReferenceData();
    registerSubstationWindows();
    std::vector<std::string> messages;
    dialogs::setMessageSink([&](const std::string& text) { messages.push_back(text); });

    // An ASSERT inside a timer leaves only that lambda. The findings are therefore copied out, and
    // their starting values fail the checks below if a timer stopped early.
    int treeItems = 0, listItems = 0, selectedBattery = 0;
    bool loaded = false;
    QTimer::singleShot(0, [&] {
        auto* element = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(element, nullptr);
        QPushButton* command = buttonWithText(element, QStringLiteral("Схема теплового пункта…"));
        ASSERT_NE(command, nullptr);
        // Queued before click(), because the click does not return until the scheme window has
        // closed; the timer fires inside that window's own event loop.
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<ConsumerSchemeWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            ASSERT_NE(window->view(), nullptr);
            loaded = window->view()->loadedWhole();
            // The equipment page is built before the calculated one, so its tree and list come
            // first among the children.
            auto* tree = window->findChildren<QTreeWidget*>().at(0);
            treeItems = tree->topLevelItemCount() ? tree->topLevelItem(0)->childCount() : 0;
            auto* list = window->findChildren<EquipmentIconList*>().at(0);
            listItems = list->count();
            // Focusing the radiators' object selects their element on the drawing.
            for (int i = 0; i < list->count(); ++i)
                if (EntryPtr entry = list->entryAt(i);
                    entry && entry->kindName == "Радиаторы системы отопления")
                    list->setCurrentRow(i);
            if (const CTempl* battery = window->view()->GetDocument()->GetElement(KindBattery, 0))
                selectedBattery = battery->selected();
            window->findChild<QCheckBox*>(QStringLiteral("showInstruments"))->setChecked(true);
            // The inlet valve switched by the host: a kept change.
            const auto* valve = dynamic_cast<const CDescreetDevice*>(
                window->view()->GetDocument()->GetElement(KindVentil, 0));
            ASSERT_NE(valve, nullptr);
            const CommonData common = valve->GetCommonData();
            // Asks for the opposite of the present state, so that a real change happens whichever
            // way the valve stands in the scheme.
            window->view()->SetElementState(valve->switchOn() ? 0 : 1, common.userNumber, common.userString);
            QTest::qWait(300);
            window->grab().save(PICTURE_DIR "/consumer_scheme_window.png");
            // Ends the inner exec(). The window is then destroyed as the command's handler
            // returns, and the changed scheme is written at that point.
            window->reject();
        });
        command->click();
        // Reached only after the scheme window is gone. The code given here is what
        // showObjectFromName is expected to return.
        element->done(dialogs::kEndCancel);
    });
    int key = 31;
    EXPECT_EQ(dialogs::showObjectFromName("Потребитель реальный", folder.base().c_str(), scheme.c_str(), &key,
                                          0, nullptr),
              dialogs::kEndCancel);
    EXPECT_TRUE(loaded);
    // Lower bounds rather than exact counts, so equipment added to the scheme does not break the
    // test.
    EXPECT_GT(treeItems, 2);
    EXPECT_GT(listItems, 5);
    EXPECT_EQ(selectedBattery, 1);
    EXPECT_TRUE(messages.empty());
    // A valve was switched: the consumer's own copy is written beside the
    // scheme file, which stays as it was.
    std::ifstream in(schemes / "1.con", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), shipped);
    int own = 0;
    // Each comparison adds 0 or 1, counting the .con files other than the scheme itself. Just one
    // is expected, since one consumer was changed.
    for (const auto& entry : std::filesystem::directory_iterator(schemes))
        own += entry.path().filename() != "1.con" && entry.path().extension() == ".con";
    EXPECT_EQ(own, 1);
}

// A change of the scheme number the database refuses: false, and the stored
// number, the objects, the consumer and the tree stay as they were.
TEST(ConsumerSchemeWindow, ARefusedSchemeChangeLeavesTheNumberAndTheObjects) {
    application();
    dialogs::resetLibraryTables();
    dialogs::testing::Folder folder;
    folder.copyShipped("Вспомогат.mdb");
    const std::string scheme = folder.copyShipped("Основная.mdb");
    dialogs::testing::execute(scheme,
                              "INSERT INTO [Потребитель реальный] (nomer, kod, uzel, pr, cxema, sost) "
                              "VALUES (31, '1', 'П1', ' ', '1', ' ')");
    dialogs::loadLibraryTables("Потребитель реальный", folder.base(), scheme);
    // The consumer's rows of one equipment table stand for all its objects. The fixed order lets
    // two readings be compared as plain vectors.
    const auto owned = [&] {
        return dialogs::testing::rows(scheme, "SELECT nomer FROM [Задвижка] WHERE kod_p = '1' AND uzel_p = "
                                              "'П1' ORDER BY nomer");
    };
    {
        // Gives the consumer the objects of scheme "1" through a set that is closed again before
        // owned() reads the file.
        dialogs::CDatabaseSet set;
        set.Open("window", folder.base(), scheme);
        std::vector<std::string> created;
        dialogs::createSchemeObjects(set.database(dialogs::SchemeDatabase), "1", "П1", "1", created);
        set.Close();
    }
    const std::vector<std::string> before = owned();
    // With no rows at the start, the later comparison with before would hold even if nothing had
    // been protected.
    ASSERT_FALSE(before.empty());
    const auto sqlite = [&](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(scheme.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    // Refuses only updates of cxema, so the change breaks at the moment the new number is stored
    // and everything else done with it has to be undone.
    sqlite("CREATE TRIGGER refuse BEFORE UPDATE OF cxema ON [Потребитель реальный] "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::vector<std::string> messages;
    dialogs::setMessageSink([&](const std::string& text) { messages.push_back(text); });
    // Filled by hand with the values of the inserted row, as readConsumer would return them.
    ConsumerKey consumer;
    consumer.nomer = 31;
    consumer.kod = "1";
    consumer.uzel = "П1";
    consumer.pr = " ";
    consumer.cxema = "1";
    // The change to scheme "2" answered OK: its result, then the window's number
    // and its tree's, then the stored number.
    const auto change = [&] {
        std::vector<std::string> seen;
        dialogs::CDatabaseSet set;
        set.Open("window", folder.base(), scheme);
        {
            // The inner block destroys the window before set.Close(), because the window keeps a
            // plain pointer to the set.
            ConsumerSchemeWindow window(&set, consumer, true);
            // changeScheme asks its question in a modal box that blocks the call; the timer fires
            // inside that box's loop and presses OK. Without an active box it does nothing.
            QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Ok)->click();
            });
            seen.push_back(window.changeScheme("2") ? "changed" : "kept");
            seen.push_back(window.consumer().cxema);
            seen.push_back(window.equipmentTree().schemeNumber());
        }
        set.Close();
        // Read after the set is closed, so this shows what was really stored and not just what the
        // window believes.
        for (const std::string& stored :
             dialogs::testing::rows(scheme, "SELECT cxema FROM [Потребитель реальный] WHERE nomer = 31"))
            seen.push_back(stored);
        return seen;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(change(), (V{"kept", "1", "1", "1"}));
    // The single message is the database's refusal; notes about the objects are shown only after a
    // successful change.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(owned(), before);

    // Allowed, the number and the new scheme's objects are stored.
    sqlite("DROP TRIGGER refuse");
    // The window works on its own copy, so consumer still says "1" and the same call is again a
    // real change to "2".
    EXPECT_EQ(change(), (V{"changed", "2", "2", "2"}));
    EXPECT_NE(owned(), before);
    // The sink refers to the local messages vector, so it is removed before that vector goes out
    // of scope.
    dialogs::setMessageSink({});
}

} // namespace
} // namespace pelta::substation
