// pelta's exports with stand-in windows: the scheme page's layout and keys,
// the record editor on a fixture database (checked by dumps) and the OPC
// item choice.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/program/dialoglibrary.h"
#include "app/program/peltaexports.h"
#include "app/program/recordeditor.h"
#include "dbaccess/appservices.h"
#include "dbaccess/dbfile.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "platform/dao/database.h"

namespace pelta::app {
namespace {

namespace stdfs = std::filesystem;
using dialogs::testing::dumpDatabase;

QApplication& application() {
    // QApplication keeps a reference to argc and uses the argv array for its whole life, so these
    // must be static like the application itself.
    static int argc = 1;
    static char name[] = "app_program_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's input devices must not go after it at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A view that counts the keys it gets.
class KeyCountingView : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<int> keys;

protected:
    // The base class is not called: it would ignore the event, and Qt would then offer the key to
    // the parent widgets as well.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST(SchemeViewPage, FrameAndViewFollowThePageSize) {
    application();
    KeyCountingView* view = nullptr;
    // Only the address counts: the factory checks that the page hands on the very pointer it was
    // given.
    int document = 0;
    CSchemeViewPage page(nullptr, &document, nullptr, [&](void* doc, void*, QWidget* frame) -> QWidget* {
        EXPECT_EQ(doc, &document);
        view = new KeyCountingView(frame);
        return view;
    });
    EXPECT_EQ(page.templateId(), 1053);
    page.resize(500, 500);
    page.show();
    ASSERT_NE(view, nullptr);
    // The frame sits at (10, 10) and is 100 narrower and 30 lower than the page: 500x500 gives
    // 400x470, and 400x300 below gives 300x270.
    EXPECT_EQ(page.frame()->geometry(), QRect(10, 10, 400, 470));
    page.resize(400, 300);
    QApplication::processEvents();
    EXPECT_EQ(page.frame()->geometry(), QRect(10, 10, 300, 270));
    // The view loses another 6 each way inside the frame: 300 - 6 = 294 and 270 - 6 = 264. The
    // position is relative to the frame, its parent.
    EXPECT_EQ(view->geometry(), QRect(0, 0, 294, 264));
    EXPECT_EQ(view->objectName(), "PELTAVIEW");
    EXPECT_EQ(page.frame()->objectName(), "DbFrame");

    // Return, Enter and Tab must not arrive at the view even when sent straight to it; of these
    // five keys the final list holds just Left and Down, in the order sent.
    for (const int key :
         {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Tab), int(Qt::Key_Left), int(Qt::Key_Down)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
    }
    // Keys pressed while the page itself has the focus go to the view too.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&page, &up);
    EXPECT_EQ(view->keys, (std::vector<int>{Qt::Key_Left, Qt::Key_Down, Qt::Key_Up}));
}

TEST(SchemeViewPage, ANullDocumentGivesNoPage) {
    application();
    EXPECT_EQ(schemePageFor(nullptr, nullptr, nullptr), nullptr);
}

// Records what the record dialog was opened with; OK writes `name`.
class RecordingDialog : public RecordDialog {
public:
    // What run() returns. The tests treat 1 as OK; 0 and 2 are ends that editRecord hands back as
    // they are.
    int end = 1;
    std::string newName = "изменено";
    std::vector<int> modes;
    std::vector<std::string> names;
    int run(dbaccess::CDbFile& cursor, const std::string&, int mode, QWidget*) override {
        modes.push_back(mode);
        // Read before the new text is set, so the list holds the name as it was stored when the
        // dialog opened.
        names.push_back(cursor.GetFieldString("name"));
        // The field is changed whatever `end` is, so an unchanged database after a cancelled run
        // proves that editRecord dropped a pending change.
        cursor.SetFieldText(cursor.FindField("name"), newName);
        return end;
    }
};

// Gives each test a database file named after it, with two rows and a fixed user name for the
// stamp.
class RecordEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        const stdfs::path folder = stdfs::path(dialogs::testing::privateHome()) / "edit";
        stdfs::create_directories(folder);
        path_ =
            (folder / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".mdb"))
                .string();
        dao::Database::createDatabase(path_, dao::CreateOptions{{}, 1, true});
        dao::Database db;
        db.open(path_);
        // The inserts below fill just nomer and name, so operator and date_archives start as NULL
        // and a value there shows that a row was stamped.
        db.execute("CREATE TABLE [Теплообменник] (nomer LONG, name TEXT(20), "
                   "[operator] TEXT(20), date_archives DATETIME, CONSTRAINT PrimaryKey PRIMARY KEY(nomer))");
        db.execute("INSERT INTO [Теплообменник] (nomer, name) VALUES (4, \"второй\")");
        db.execute("INSERT INTO [Теплообменник] (nomer, name) VALUES (2, \"первый\")");
        // This is set through a free function and not on the fixture, so TearDown has to clear it
        // for the tests that follow.
        dbaccess::setCurrentUserNameSource([] { return std::string("инженер"); });
    }
    void TearDown() override { dbaccess::setCurrentUserNameSource({}); }
    std::string path_;
    RecordingDialog dialog_;
};

TEST_F(RecordEditorTest, TheModeIsElevenForExactlyTheHeatExchanger) {
    dialog_.end = 2;
    EXPECT_EQ(editRecord(path_.c_str(), "Теплообменник", 2, dialog_, nullptr), 2);
    EXPECT_EQ(editRecord(path_.c_str(), "теплообменник", 2, dialog_, nullptr), 2);
    // The lower-case name still finds the table, since the dialog ran and its 2 came back, but the
    // mode comparison is case-sensitive: 11 for the exact name, 0 for the other.
    EXPECT_EQ(dialog_.modes, (std::vector<int>{11, 0}));
    // A longer name with the same beginning gets 0 too, so the whole name has to match.
    EXPECT_EQ(recordDialogMode("Теплообменник трубчатый"), 0);
}

TEST_F(RecordEditorTest, OkWritesAndStampsCancelLeavesTheDatabase) {
    const std::string before = dumpDatabase(path_);
    dialog_.end = 0; // QDialog::Rejected
    EXPECT_EQ(editRecord(path_.c_str(), "Теплообменник", 4, dialog_, nullptr), 0);
    EXPECT_EQ(dumpDatabase(path_), before);
    dialog_.end = 1;
    EXPECT_EQ(editRecord(path_.c_str(), "Теплообменник", 4, dialog_, nullptr), 1);
    // The second run still reads the old name, which shows again that the cancelled one stored
    // nothing.
    EXPECT_EQ(dialog_.names.back(), "второй");
    const std::string after = dumpDatabase(path_);
    // The text searched for stops at the bar before the date, because the time of the stamp
    // differs from run to run.
    EXPECT_NE(after.find("Теплообменник|4|изменено|инженер|"), std::string::npos) << after;
    // The neighbouring row keeps both NULLs: the stamp goes to the edited row alone.
    EXPECT_NE(after.find("Теплообменник|2|первый|NULL|NULL"), std::string::npos) << after;
}

TEST_F(RecordEditorTest, KeyMinusOneEditsTheFirstRecordAndAKeyOfNoRowNothing) {
    std::string first; // the first record as the table holds it
    {
        // The rows went in as 4, 2 while their keys sort as 2, 4, so the test asks the table which
        // comes first instead of assuming it. The inner block ends this cursor before editRecord
        // opens the file.
        dbaccess::CDbFile cursor;
        cursor.OpenDatabase(path_, "");
        cursor.OpenRecordset("Теплообменник");
        ASSERT_EQ(cursor.MoveTo(1), 1);
        first = cursor.GetFieldString("name");
    }
    EXPECT_EQ(editRecord(path_.c_str(), "Теплообменник", -1, dialog_, nullptr), 1);
    ASSERT_EQ(dialog_.names.size(), 1u);
    EXPECT_EQ(dialog_.names[0], first);
    // Taken after the successful edit above, as the baseline for the four refused calls below.
    const std::string before = dumpDatabase(path_);
    EXPECT_EQ(editRecord(path_.c_str(), "Теплообменник", 99, dialog_, nullptr), 0);
    EXPECT_EQ(editRecord(path_.c_str(), "Нет такой", 2, dialog_, nullptr), 0);
    EXPECT_EQ(editRecord(nullptr, "Теплообменник", 2, dialog_, nullptr), 0);
    EXPECT_EQ(editRecord((path_ + ".нет").c_str(), "Теплообменник", 2, dialog_, nullptr), 0);
    // A cancelled dialog also ends with 0, so the results alone prove little; the count staying at
    // 1 shows that none of the four calls ran the dialog.
    EXPECT_EQ(dialog_.names.size(), 1u);
    EXPECT_EQ(dumpDatabase(path_), before);
    // Trying to open a missing file must not create it.
    EXPECT_FALSE(stdfs::exists(path_ + ".нет"));
}

// Answers from its fields instead of opening windows, and counts the item prompts so that a test
// can tell how far the choice went.
class ScriptedOpcChooser : public OpcChooser {
public:
    bool connected = false;
    bool connectAnswer = true;
    // Without a value this plays a cancelled item prompt.
    std::optional<QString> item;
    int itemDialogs = 0;
    bool isConnected() const override { return connected; }
    // The assignment is intended: the answer is returned and also remembered, so an accepted
    // connection holds for later calls.
    bool connectServer(QWidget*) override { return connected = connectAnswer; }
    std::optional<QString> chooseItem(QWidget*) override {
        ++itemDialogs;
        return item;
    }
};

TEST(OpcVar, CancelGivesAnEmptyText) {
    ScriptedOpcChooser chooser;
    chooser.connectAnswer = false;
    EXPECT_EQ(chooseOpcItem(chooser, nullptr), "");
    // Both ways of giving up return an empty text, so the counter tells them apart: 0 prompts when
    // the server is refused, 1 when the item is cancelled.
    EXPECT_EQ(chooser.itemDialogs, 0);
    chooser.connectAnswer = true;
    EXPECT_EQ(chooseOpcItem(chooser, nullptr), "");
    EXPECT_EQ(chooser.itemDialogs, 1);
    chooser.item = QStringLiteral("Канал.Т1");
    EXPECT_EQ(chooseOpcItem(chooser, nullptr), "Канал.Т1");

    // The exported form keeps the text until the next call.
    auto own = std::make_unique<ScriptedOpcChooser>();
    own->connected = true;
    own->item = QStringLiteral("Канал.Т2");
    // Ownership moves to exportWindows() on the next line; this pointer is for changing the script
    // and is valid until opcChooser is reset.
    ScriptedOpcChooser* installed = own.get();
    exportWindows().opcChooser = std::move(own);
    EXPECT_STREQ(chosenOpcItem(), "Канал.Т2");
    installed->item.reset();
    EXPECT_STREQ(chosenOpcItem(), "");
    exportWindows().opcChooser.reset();
    // With no chooser installed the answer is an empty C string and not null, which EXPECT_STREQ
    // would tell apart.
    EXPECT_STREQ(chosenOpcItem(), "");
}

} // namespace
} // namespace pelta::app

namespace pelta::app {
namespace {

// The page "Схема" as an element window shows it, with the sketch of the demo scheme.
TEST(SchemeViewPage, PictureOfThePageInAWindow) {
    application();
    const std::string shipped = std::string(PELTA_PROGRAM_DIR) + "/demo.mdb";
    ASSERT_TRUE(stdfs::exists(shipped));
    // A private copy: opening a scheme claims it for editing.
    const std::string demo = (stdfs::path(dialogs::testing::privateHome()) / "page-demo.mdb").string();
    stdfs::copy_file(shipped, demo, stdfs::copy_options::overwrite_existing);
    // Declared before the window, so it is destroyed after it: the view inside the window refers
    // to this scheme.
    SchemeDocument scheme(SchemeDocument::Setup{});
    ASSERT_TRUE(scheme.open(demo));
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget(&window);
    layout->addWidget(tabs);
    tabs->addTab(new QWidget, QStringLiteral("Основные"));
    int document = 0;
    auto* page =
        new CSchemeViewPage(nullptr, &document, nullptr, [&](void*, void*, QWidget* frame) -> QWidget* {
            return new CPeltaView(scheme, frame);
        });
    tabs->addTab(page, QStringLiteral("Схема"));
    // The page is the second tab, so it has to be made current, or the window would show the first
    // tab and the page would stay hidden.
    tabs->setCurrentWidget(page);
    window.resize(640, 480);
    window.show();
    QApplication::processEvents();
    ASSERT_NE(page->view(), nullptr);
    // The insets of frame and view add up: 100 + 6 = 106 in width and 30 + 6 = 36 in height. They
    // are taken from the page's real size, which depends on the tabs and the window's layout.
    EXPECT_EQ(page->view()->size(), QSize(page->width() - 106, page->height() - 36));
    stdfs::create_directories(PICTURE_DIR);
    EXPECT_TRUE(window.grab().save(QStringLiteral(PICTURE_DIR "/pelta-scheme-page.png")));
}

} // namespace
} // namespace pelta::app

namespace pelta::app {
namespace {

// pelta's binding of the dialog library: the scheme model's element window
// opens through it with the request's result context.
TEST(DialogLibrary, BindsTheLibraryAndOpensElementWindowsThroughIt) {
    application();
    DialogLibrary broken;
    const stdfs::path notALibrary = stdfs::path(dialogs::testing::privateHome()) / "libStrova.so";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before load() reads it.
    std::ofstream(notALibrary) << "not a library";
    EXPECT_FALSE(broken.load(notALibrary));
    EXPECT_FALSE(broken.isLoaded());
    EXPECT_FALSE(broken.errorString().isEmpty());
    const auto without = makeElementWindowHost(broken, PELTA_PROGRAM_DIR);
    // A host over a library that failed to load answers as if the user had cancelled.
    EXPECT_EQ(without->showElementWindow({}), model::kWindowCancelled);

    DialogLibrary library;
    ASSERT_TRUE(library.load(stdfs::path(PELTA_PROGRAM_DIR) / "libStrova.so"))
        << library.errorString().toStdString();
    const std::string scheme = (stdfs::path(dialogs::testing::privateHome()) / "windows.mdb").string();
    // No tables are created: the window is expected to open on a bare database, though row 7 does
    // not exist.
    dao::Database::createDatabase(scheme, dao::CreateOptions{{}, 1, true});
    const auto host = makeElementWindowHost(library, PELTA_PROGRAM_DIR);
    ElementWindowHost& windows = *host;
    QString windowClass, resultTable;
    int helpDatabase = 0;
    QTimer poll;
    // showElementWindow blocks until its modal dialog ends, so the timer works from inside that
    // event loop: it notes the dialog's properties and closes it with 1, the end code expected
    // below. It keeps running for the second window.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            windowClass = modal->property("windowClass").toString();
            resultTable = modal->property("resultTable").toString();
            helpDatabase = modal->property("helpDatabase").toInt();
            modal->done(1);
        }
    });
    poll.start(10);
    model::ElementWindowRequest request;
    request.table = "Задвижка";
    request.databasePath = scheme;
    request.row = 7;
    request.resultTable = "ZD_OUT";
    EXPECT_EQ(windows.showElementWindow(request), 1);
    EXPECT_EQ(windowClass, "CZadvMain");
    EXPECT_EQ(resultTable, "ZD_OUT");
    EXPECT_EQ(helpDatabase, 1);
    EXPECT_EQ(windows.lastKey(), 7);
    EXPECT_EQ(windows.showGeobaseObjectCard(request), 1);
    // The same request shown as a card drops its result table and takes help database 4 instead of
    // 1.
    EXPECT_EQ(resultTable, "");
    EXPECT_EQ(helpDatabase, 4);
}

} // namespace
} // namespace pelta::app
