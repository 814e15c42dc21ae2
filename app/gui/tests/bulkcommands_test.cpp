// The scheme view's bulk edits, display switches, work modes and hydrostatic
// zones, from the main window's commands on a small hand-built scheme.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QToolBar>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "dbaccess/appservices.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/schemewrite.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/daoexception.h"
#include "view/tools/schemetools.h"
#include "view/tools/toolids.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;
using Answer = prompt::Answer;
namespace c = command;

// Scheme 1: nodes A (1000, 1000), B (31000, 41000), C (31000, 1000); a real
// consumer R (31000, 51000) and a generalised consumer G (41000, 1000).
// Sections A–B (straight), A–C through (1000, 41000) and (31000, 41000),
// B–R and C–G. One drawing unit is a centimetre.
struct BulkScheme {
    // The constructor fills this database before any test opens it, because the frame reads its
    // document from the file behind db.path().
    model::testing::SchemeFixture db;
    BulkScheme() {
        db.addNode("Узел", "1", "A", " ", 1000, 1000);
        db.addNode("Узел", "1", "B", " ", 31000, 41000);
        db.addNode("Узел", "1", "C", " ", 31000, 1000);
        db.addNode("Потребитель реальный", "1", "R", " ", 31000, 51000);
        db.addNode("Потребитель обобщенный", "1", "G", " ", 41000, 1000);
        db.addElement("Участок теплопровода", "1", "A", " ", "B", " ", {}, 1.0, 0.1);
        // The text lists the section's inner points as x y pairs, (1000, 41000) then (31000,
        // 41000). The two end points come from the nodes and are not repeated in it.
        db.addElement("Участок теплопровода", "1", "A", " ", "C", " ", "1000 41000 31000 41000 ", 1.0, 0.1);
        db.addElement("Участок теплопровода", "1", "B", " ", "R", " ", {}, 1.0, 0.1);
        db.addElement("Участок теплопровода", "1", "C", " ", "G", " ", {}, 1.0, 0.1);
        db.exec("INSERT INTO [Расчетная схема] ([kod_rs], [name_rs]) VALUES ('1', 'Первая')");
    }
};

class BulkCommands : public ::testing::Test {
protected:
    // Setting the variable must come ahead of open(), as the frame works with the data folder from
    // then on. A fatal failure in here makes gtest skip the test body, so a body starts with a
    // live view that can edit.
    void SetUp() override {
        // Backups go into the user's data folder: the fixture's own.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((fixture.folder() / "data").string()));
        open();
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    // Builds a fresh frame on the scheme's file and takes its view. Tests call it again to make
    // the program reread rows they changed by SQL. Pointers and references got from the former
    // view or graph must not be used afterwards.
    void open() {
        // The old frame has to go first: a plain assignment would build the new one while the old
        // one still had the same file open.
        frame.reset();
        frame = fixture.makeFrame();
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.db.path())));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->CanEdit());
    }
    // Looks the record up by name at each call instead of keeping a pointer, since the graph may
    // be rebuilt by a command. The key is fixed to scheme code "1" and the common pipe, so after a
    // prefix or a code rename the old names no longer fit and tests build the key themselves.
    model::ElementRecord* node(const char* name) {
        return view->graph()->FindNode(model::makeNodeKey("1", name, model::kCommonPipe));
    }
    // Sets the flag directly on the records and clears nothing, so objects selected earlier are
    // not deselected by this call. The names must exist in scheme 1.
    void select(std::initializer_list<const char*> names) {
        for (const char* name : names)
            node(name)->selected = 1;
        QApplication::processEvents();
    }
    // Tests change switches and selection behind the view's back, so the signal is emitted by hand
    // to let the actions catch up before one is asked. An id that has no action is answered by the
    // view itself.
    bool enabled(int id) {
        emit view->commandStatesChanged();
        QAction* action = frame->action(id);
        return action ? action->isEnabled() : view->commandEnabled(id);
    }
    // Runs a command the way a user does, through its action. The dialogs open while it runs, so
    // the prompter's answers must be queued before the call, in the order in which they will be
    // asked.
    void trigger(int id) {
        QAction* action = frame->action(id);
        // A disabled QAction ignores trigger() silently. Without this check the test would go on
        // as if the command had run; with it the failure shows the frame's reason.
        ASSERT_TRUE(enabled(id)) << id << " " << frame->disabledReason(id).toStdString();
        action->trigger();
        QApplication::processEvents();
    }
    std::vector<std::string> column(const char* table, const char* name, const char* where = "") {
        return scheme.db.column(table, name, where);
    }
    // Reads only the first matching row. No match makes at(0) throw, and a text that does not
    // start with a number makes std::stod throw, so a missing value fails the test instead of
    // passing as zero.
    double number(const char* table, const char* name, const char* where) {
        return std::stod(column(table, name, where).at(0));
    }
    // Called after a group of expected dialogs to settle them before the next group is queued; on
    // failure the first recorded problem is printed.
    void finished() {
        EXPECT_TRUE(fixture.prompter().finished())
            << (fixture.prompter().problems().empty() ? "" : fixture.prompter().problems().front());
    }

    // Members are destroyed in reverse order: the frame closes first, while the scheme's database
    // and the fixture's folder, prompter and profile still exist. Keep the frame declared after
    // them.
    GuiFixture fixture;
    BulkScheme scheme;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;
};

// Without the right to edit, inside an inner scheme, or with nothing selected
// where the command needs a selection: disabled, and run anyway it asks
// nothing and leaves every byte of the file as it was.
TEST_F(BulkCommands, RefusedPreconditionsLeaveTheFileByteIdentical) {
    const std::vector<int> everyCommand = {
        c::setLengths, c::prefixNodeNames, c::setGeodeticMarks, c::realToGeneral, c::renameSchemeCode,
        c::repairFile, c::correctedLoads,  c::shiftScheme,      c::editUndo,      c::switchSeason};
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<int> commands;
    };
    // The lambdas capture this and not the pointer's value, so they use the view that open() has
    // just made for the case being run.
    const Case cases[] = {
        {"no edit right", [&] { view->SetMenuMode(kMenuModeMinimum); }, everyCommand},
        {"inner scheme shown",
         [&] { view->ShowScheme(node("R")); },
         {c::setLengths, c::prefixNodeNames, c::setGeodeticMarks, c::realToGeneral, c::renameSchemeCode,
          c::repairFile, c::correctedLoads, c::shiftScheme}},
        {"nothing selected", [] {}, {c::setGeodeticMarks, c::correctedLoads}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A new frame for each case keeps the mode or the inner scheme of one case out of the
        // next.
        open();
        // Taken after opening, so whatever opening itself may write is not counted, and before
        // arrange(), so a write caused by the arrangement is. The bytes also show a rewrite that
        // leaves the rows equal.
        const std::string bytes = scheme.db.fileBytes();
        const std::string rows = scheme.db.dump();
        test.arrange();
        for (const int id : test.commands) {
            QString why;
            EXPECT_FALSE(enabled(id)) << id;
            // The view is asked directly as well, because the action's state alone would not show
            // that a reason is given for the refusal.
            EXPECT_FALSE(view->commandEnabled(id, &why)) << id;
            EXPECT_FALSE(why.isEmpty()) << id;
            // runCommand goes past the disabled action, which tests the refusal inside the command
            // and not just the greyed menu entry.
            view->runCommand(id);
            QApplication::processEvents();
        }
        // No answer was queued for the case, so this checks that the refused commands opened no
        // dialog.
        finished();
        EXPECT_EQ(scheme.db.fileBytes(), bytes);
        EXPECT_EQ(scheme.db.dump(), rows);
        // The next pass begins with open(), which requires the edit right, so the full mode is put
        // back before the frame goes.
        view->SetMenuMode(kMenuModeFull);
        frame.reset();
    }
}

// 13986 is there only over the geobase or in geographic coordinates.
TEST_F(BulkCommands, LengthsNeedTheGeobaseOrGeographicCoordinates) {
    // Both conditions are switched off first. The geographic world then stays off, so the second
    // check shows that the geobase alone is enough.
    view->switches().isGeobaza = 0;
    view->setGeographicWorld(false);
    EXPECT_FALSE(enabled(c::setLengths));
    view->switches().isGeobaza = 1;
    EXPECT_TRUE(enabled(c::setLengths));
}

// Each section's length is its polyline's Euclidean length in centimetres × 0.01.
TEST_F(BulkCommands, LengthsFromCoordinatesAreThePolylinesLengths) {
    // The expected texts are fragments of the real messages, and the answers are used up in this
    // order: the general question first, the warning about all lengths second.
    fixture.prompter()
        .expectMessageBox(Answer::Yes, "Выполнить операцию?")
        .expectMessageBox(Answer::Yes, "длины всех участков будут изменены");
    trigger(c::setLengths);
    finished();
    const double ab = std::hypot(30000.0, 40000.0) * 0.01;  // 500
    // The straight line from A to C would give 30000 × 0.01 = 300, so 1100 can only come from a
    // length that follows the two inner points.
    const double ac = (40000.0 + 30000.0 + 40000.0) * 0.01; // 1100
    const double br = 10000.0 * 0.01, cg = 10000.0 * 0.01;  // 100, 100
    // The four sections end in four different nodes, so uzel2 alone picks out one row.
    EXPECT_DOUBLE_EQ(number("Участок теплопровода", "dlina", "[uzel2] = 'B'"), ab);
    EXPECT_DOUBLE_EQ(number("Участок теплопровода", "dlina", "[uzel2] = 'C'"), ac);
    EXPECT_DOUBLE_EQ(number("Участок теплопровода", "dlina", "[uzel2] = 'R'"), br);
    EXPECT_DOUBLE_EQ(number("Участок теплопровода", "dlina", "[uzel2] = 'G'"), cg);
    // The second question answered No changes nothing.
    scheme.db.exec("UPDATE [Участок теплопровода] SET [dlina] = 1");
    // Taken after all lengths were set to 1. Compared with the computed lengths, a run that
    // wrongly wrote them again would leave the same rows and go unnoticed.
    const std::string rows = scheme.db.dump();
    fixture.prompter()
        .expectMessageBox(Answer::Yes, "Выполнить операцию?")
        .expectMessageBox(Answer::No, "длины всех участков");
    trigger(c::setLengths);
    finished();
    EXPECT_EQ(scheme.db.dump(), rows);
}

// The same command runs twice on the same scheme, first with a failure planted in the model and
// then without it. The second run starts from the untouched names, which is why the results are PA
// and not PPA.
TEST_F(BulkCommands, PrefixGoesBeforeEveryNodeNameAndAFailureHalfWayWritesNothing) {
    // A write failing at its second statement: nothing of it stays.
    view->model()->beforeStatement = [](int count, const dao::SqlText&) {
        // The hook runs before a statement, so at count 2 the first one has already been executed.
        // Equal dumps afterwards therefore prove a rollback, not just that nothing had begun.
        if (count == 2)
            throw dao::DaoException(3000, "disk gone");
    };
    const std::string rows = scheme.db.dump();
    fixture.prompter()
        .expectText(std::string("P"), "префикс")
        .expectMessageBox(Answer::Yes, "все имена узлов будут изменены")
        .expectMessageBox(Answer::Ok, "disk gone");
    trigger(c::prefixNodeNames);
    finished();
    EXPECT_EQ(scheme.db.dump(), rows);

    // The hook would break the second run at the same place, so it is removed first.
    view->model()->beforeStatement = nullptr;
    fixture.prompter()
        .expectText(std::string("P"), "префикс")
        .expectMessageBox(Answer::Yes, "все имена узлов будут изменены");
    trigger(c::prefixNodeNames);
    finished();
    EXPECT_EQ(column("Узел", "uzel"), (std::vector<std::string>{"PA", "PB", "PC"}));
    // The sections refer to their nodes by name, so the ends must be renamed together with the
    // nodes; A starts two sections and thus appears twice.
    EXPECT_EQ(column("Участок теплопровода", "uzel1"), (std::vector<std::string>{"PA", "PA", "PB", "PC"}));
    // The graph in memory must know the new names too, not only the file.
    ASSERT_NE(view->graph()->FindNode(model::makeNodeKey("1", "PA", model::kCommonPipe)), nullptr);
    // Every renamed row carries the edit stamp: who renamed it and when.
    const std::string user = dbaccess::currentUserName();
    // With an empty name the comparisons below could hold for rows that were never stamped.
    ASSERT_FALSE(user.empty());
    // Three node rows and four section rows are expected, all with the current user. The
    // consumers' tables are not looked at here.
    EXPECT_EQ(column("Узел", "operator"), (std::vector<std::string>(3, user)));
    EXPECT_EQ(column("Участок теплопровода", "operator"), (std::vector<std::string>(4, user)));
    for (const char* table : {"Узел", "Участок теплопровода"})
        for (const std::string& date : column(table, "date_archives"))
            EXPECT_NE(date, "<null>") << table;
}

// The typed mark as a number: C notation and a decimal comma alike, shown
// "%g"; a text that is no number is refused; the area's entry is reset even
// on Cancel; no mark is infinite or not a number.
TEST_F(BulkCommands, MarksOfTheSelectedNodesAreTheTypedNumber) {
    // B is the control: its mark is kept as text now and must be the same after A and R have been
    // changed.
    const std::vector<std::string> geodzOfB = column("Узел", "geodz", "[uzel] = 'B'");
    // A and R live in different tables, so the command has to write to consumers as well as to
    // plain nodes.
    select({"A", "R"});
    fixture.prompter()
        .expectText(std::string("12,5"), "Введите геодезическую отметку")
        .expectMessageBox(Answer::Yes, "будут установлены в 12.5\n");
    trigger(c::setGeodeticMarks);
    finished();
    // One input and one confirmation for two selected objects: the mark is asked once for the
    // whole selection.
    EXPECT_EQ(fixture.prompter().asked().size(), 2u);
    EXPECT_DOUBLE_EQ(number("Узел", "geodz", "[uzel] = 'A'"), 12.5);
    // The typed mark goes into h as well as geodz.
    EXPECT_DOUBLE_EQ(number("Узел", "h", "[uzel] = 'A'"), 12.5);
    EXPECT_DOUBLE_EQ(number("Потребитель реальный", "geodz", "[uzel] = 'R'"), 12.5);
    EXPECT_EQ(column("Узел", "geodz", "[uzel] = 'B'"), geodzOfB); // not selected

    select({"B"});
    fixture.prompter()
        .expectText(std::string("7.25"), "Введите геодезическую отметку")
        .expectMessageBox(Answer::Yes, "установлены в 7.25\n");
    trigger(c::setGeodeticMarks);
    finished();
    EXPECT_DOUBLE_EQ(number("Узел", "geodz", "[uzel] = 'B'"), 7.25);

    select({"C"});
    const std::string rows = scheme.db.dump();
    // "nan" and "inf" are numbers to the C conversion functions, and 1e999 overflows a double to
    // infinity, so a test for leftover characters alone would let all three through. One message
    // per text, and the dump below shows that none of them was written.
    for (const std::string typed : {"abc", "nan", "inf", "1e999"}) {
        fixture.prompter()
            .expectText(typed, "Введите геодезическую отметку")
            .expectMessageBox(Answer::Ok, "\"" + typed + "\" не число");
        trigger(c::setGeodeticMarks);
    }
    // Arms the polygon selection so that there is a state to reset. The std::nullopt that follows
    // plays Cancel in the text dialog, and the tool must be idle even so.
    view->tools().OnToolCommand(view::tool::selectPolygon);
    fixture.prompter().expectText(std::nullopt, "Введите геодезическую отметку");
    trigger(c::setGeodeticMarks);
    finished();
    EXPECT_EQ(scheme.db.dump(), rows);
    EXPECT_EQ(view->tools().state().mouseState, view::MouseState::Idle);
}

// Real consumers become generalised; "Отменить" puts the file back as it was
// before, and is there only after a bulk command of the session.
TEST_F(BulkCommands, RealToGeneralIsUndoneFromTheBackup) {
    // No bulk command has run yet, so there is no backup to return to.
    EXPECT_FALSE(enabled(c::editUndo));
    const std::string before = scheme.db.dump();
    fixture.prompter()
        .expectMessageBox(Answer::Yes, "ВНИМАНИЕ!!!")
        .expectMessageBox(Answer::Yes, "повторная попытка");
    trigger(c::realToGeneral);
    finished();
    EXPECT_TRUE(column("Потребитель реальный", "uzel").empty());
    // R leaves one table and appears in the other under its own name, beside the G that was there
    // from the start.
    EXPECT_EQ(column("Потребитель обобщенный", "uzel"), (std::vector<std::string>{"G", "R"}));
    ASSERT_FALSE(view->undoBackup().empty());
    EXPECT_TRUE(std::filesystem::exists(view->undoBackup()));
    // Three steps up from the backup file: it lies two folders below the one named here, inside
    // the data folder that SetUp pointed to the fixture.
    EXPECT_EQ(std::filesystem::path(view->undoBackup()).parent_path().parent_path().parent_path().filename(),
              "Orvest LTD");

    fixture.prompter().expectMessageBox(Answer::Yes, "Вернуть схему");
    trigger(c::editUndo);
    finished();
    // The dump covers the file; the next check shows that the graph in memory was brought back as
    // well.
    EXPECT_EQ(scheme.db.dump(), before);
    EXPECT_EQ(node("R")->nodeClass, model::RealConsumer);
    // The undo can be used once: after it the command is off again until another bulk command
    // makes a backup.
    EXPECT_FALSE(enabled(c::editUndo));
}

TEST_F(BulkCommands, SchemeCodesAreRenamedAndEmptyCodesChangeNothing) {
    const std::string rows = scheme.db.dump();
    // The chooser captures this pair by reference, so changing it between the runs changes what
    // the "dialog" returns next.
    std::pair<std::string, std::string> typed{"", "7"};
    std::set<QString> offered;
    // Stands in for the dialog that asks for the two codes. It also records the codes offered,
    // which must be those present in the scheme, here just "1".
    view->setCodeRenameChooser([&](const std::set<QString>& codes) {
        offered = codes;
        return std::optional{typed};
    });
    fixture.prompter().expectMessageBox(Answer::Ok, "Старый код должен быть заполнен");
    trigger(c::renameSchemeCode);
    typed = {"1", ""};
    fixture.prompter().expectMessageBox(Answer::Ok, "Новый код должен быть заполнен");
    trigger(c::renameSchemeCode);
    finished();
    // Checked after two refused runs: the codes were offered although nothing was renamed.
    EXPECT_EQ(offered, (std::set<QString>{QStringLiteral("1")}));
    EXPECT_EQ(scheme.db.dump(), rows);

    typed = {"1", "7"};
    fixture.prompter().expectMessageBox(Answer::Yes, "все коды расчетных схем 1 будут изменены на 7");
    trigger(c::renameSchemeCode);
    finished();
    EXPECT_EQ(column("Узел", "kod"), (std::vector<std::string>{"7", "7", "7"}));
    // The sections hold a scheme code for an end node too. Left at 1, it would point to nodes that
    // are now filed under 7.
    EXPECT_EQ(column("Участок теплопровода", "kod2"), (std::vector<std::string>{"7", "7", "7", "7"}));
    // The table has two rows, the one BulkScheme inserts and one more, and both must take the new
    // code.
    EXPECT_EQ(column("Расчетная схема", "kod_rs"), (std::vector<std::string>{"7", "7"}));
    // Looked up with an explicit key, because node() searches under code "1".
    EXPECT_NE(view->graph()->FindNode(model::makeNodeKey("7", "A", model::kCommonPipe)), nullptr);
}

// The first press arms the tool; the points picked (a move by (100, 200)),
// the second press asks and moves the scheme.
TEST_F(BulkCommands, ShiftHappensOnTheSecondPressAfterThePointsArePicked) {
    const std::string rows = scheme.db.dump();
    fixture.prompter().expectMessageBox(Answer::Ok, "Выберите 1 точку откуда нужно передвинуть");
    trigger(c::shiftScheme);
    finished();
    EXPECT_EQ(view->tools().currentTool(), view::tool::shiftScheme);
    // One point only: pressed again, the tool starts over and waits.
    fixture.prompter().expectMessageBox(Answer::Ok, "Выберите 1 точку куда нужно передвинуть");
    // With the first point taken the tool asks for the point to move to, which is the message
    // queued just above.
    view->tools().OnToolPoint({0, 0, 0});
    fixture.prompter().expectMessageBox(Answer::Ok, "Выберите 1 точку откуда нужно передвинуть");
    trigger(c::shiftScheme);
    finished();
    EXPECT_TRUE(view->tools().shiftPoints.empty());
    EXPECT_EQ(scheme.db.dump(), rows);

    // Points alternate between from and to. The three pairs, (0, 0) to (100, 200), (1000, 0) to
    // (1100, 200) and (0, 1000) to (100, 1200), all move by (100, 200), so the result is a pure
    // shift without turning or stretching.
    const double points[6][2] = {{0, 0}, {100, 200}, {1000, 0}, {1100, 200}, {0, 1000}, {100, 1200}};
    // The first five points are answered by a request for the next one. The sixth completes the
    // set and brings the question instead, so it is given separately below.
    for (int i = 0; i < 5; ++i) {
        fixture.prompter().expectMessageBox(Answer::Ok, "точку");
        view->tools().OnToolPoint({points[i][0], points[i][1], 0});
    }
    // The tool's own question at the sixth point: No.
    fixture.prompter().expectMessageBox(Answer::No, "При выполнении этой операции");
    view->tools().OnToolPoint({points[5][0], points[5][1], 0});
    finished();
    EXPECT_EQ(scheme.db.dump(), rows);
    fixture.prompter().expectMessageBox(Answer::Yes, "При выполнении этой операции");
    // The No kept the six points, so this press asks straight away and needs no new picking.
    trigger(c::shiftScheme);
    finished();
    // A was at (1000, 1000): 1000 + 100 = 1100 and 1000 + 200 = 1200. The values are compared as
    // text, so a rounding remainder in the file would fail here.
    EXPECT_EQ(column("Узел", "x", "[uzel] = 'A'"), (std::vector<std::string>{"1100"}));
    EXPECT_EQ(column("Узел", "y", "[uzel] = 'A'"), (std::vector<std::string>{"1200"}));
    EXPECT_EQ(column("Узел", "x", "[uzel] = 'B'"), (std::vector<std::string>{"31100"}));
    // Once the scheme has moved, the tool gives way to the properties tool.
    EXPECT_EQ(view->tools().currentTool(), view::tool::objectProperties);
    EXPECT_DOUBLE_EQ(node("A")->position.x, 1100.0);
}

// The season switch asks with the season it goes to and needs the edit right.
TEST_F(BulkCommands, SeasonSwitchAsksAndFlips) {
    // The command runs three times, answered No, Yes, Yes: the flag first stays as it was, then
    // flips, then flips back. The state is read after each run, while the dialogs are settled once
    // at the end.
    EXPECT_FALSE(view->summerSeason());
    fixture.prompter().expectMessageBox(Answer::No, "Переключить все потребители на зимний режим");
    view->runCommand(c::switchSeason);
    EXPECT_FALSE(view->summerSeason());
    fixture.prompter().expectMessageBox(Answer::Yes, "Переключить все потребители на зимний режим");
    view->runCommand(c::switchSeason);
    EXPECT_TRUE(view->summerSeason());
    fixture.prompter().expectMessageBox(Answer::Yes, "Переключить все потребители на летний режим");
    view->runCommand(c::switchSeason);
    EXPECT_FALSE(view->summerSeason());
    finished();
}

// Switches as a table: what each command turns, and what it turns with it.
TEST_F(BulkCommands, DisplaySwitchesTurnTheirValuesAndSurviveReopening) {
    // A reference into the view, good only until frame.reset() further down; hence the copy taken
    // before that.
    SchemeViewSwitches& s = view->switches();
    s.isPodp = 1;
    s.isPodpPO = 1;
    s.isPodpRes = 0;
    // The switches were written directly, which tells the actions nothing, so their check marks
    // are refreshed by hand.
    emit view->commandStatesChanged();
    EXPECT_TRUE(frame->action(c::nodeNamesScheme)->isChecked());
    EXPECT_FALSE(frame->action(c::nodeNamesNetwork)->isChecked());
    trigger(c::nodeNamesNetwork);
    // The two node name commands share one value and exclude each other: 1 checks the scheme's, 0
    // the network's.
    EXPECT_EQ(s.isPodp, 0);
    EXPECT_FALSE(frame->action(c::nodeNamesScheme)->isChecked());
    EXPECT_TRUE(frame->action(c::nodeNamesNetwork)->isChecked());
    // "#" names on: node names on, registry labels off.
    trigger(c::registryLabels);
    EXPECT_EQ(s.isPodpPO, 0);
    // Turned back on deliberately, so that the "#" names below have something to switch off.
    trigger(c::registryLabels);
    EXPECT_EQ(s.isPodpPO, 1);
    trigger(c::hashNames);
    EXPECT_EQ(s.isPodpRes, 1);
    // isPodp was 0 since the network names were chosen, so the 1 here is the work of the "#"
    // command.
    EXPECT_EQ(s.isPodp, 1);
    EXPECT_EQ(s.isPodpPO, 0);
    // Pairs a command with the value it turns. Three values belong to the view, but isMas sits in
    // the data shared by all scheme views.
    const struct {
        int id;
        int* value;
    } toggles[] = {{c::auxiliarySections, &s.isRezhim},
                   {c::meters, &s.isPribor},
                   {c::flowDistribution, &s.isNaprDav},
                   {c::keepProportions, &CPeltaView::shared().isMas}};
    for (const auto& toggle : toggles) {
        // The starting value is read and not assumed, so the loop holds whichever way a switch
        // begins.
        const int before = *toggle.value;
        trigger(toggle.id);
        EXPECT_EQ(*toggle.value, before ? 0 : 1) << toggle.id;
        EXPECT_EQ(frame->action(toggle.id)->isChecked(), *toggle.value != 0) << toggle.id;
    }
    // Scales below 10 fall back to their defaults.
    fixture.prompter()
        .expectText(std::string("5"), "Введите стандартный масштаб")
        .expectText(std::string("5"), "Введите масштаб откл.надписей")
        .expectText(std::string("2500"), "Введите стандартный масштаб")
        .expectText(std::string("x"), "Введите масштаб откл.надписей")
        .expectMessageBox(Answer::Ok, "не число");
    trigger(c::nominalScale);
    // The typed 5 is below 10, so the scales become 1500 and 5000. In the second round 2500 is
    // accepted, while "x" is refused with a message and leaves the label scale at 5000.
    EXPECT_DOUBLE_EQ(CPeltaView::shared().masPic, 1500.0);
    trigger(c::labelScale);
    EXPECT_DOUBLE_EQ(CPeltaView::shared().masPodp, 5000.0);
    trigger(c::nominalScale);
    trigger(c::labelScale);
    finished();
    EXPECT_DOUBLE_EQ(CPeltaView::shared().masPic, 2500.0);
    EXPECT_DOUBLE_EQ(CPeltaView::shared().masPodp, 5000.0);

    // Closed and opened again: the profile gives every switch back.
    const SchemeViewSwitches kept = view->switches();
    const int isMas = CPeltaView::shared().isMas;
    frame.reset();
    // The shared values are static and outlive the frame. Without this reset they would still be
    // in memory, and the checks below would pass even if nothing had been saved.
    CPeltaView::shared() = SchemeViewShared{};
    open();
    const SchemeViewSwitches& again = view->switches();
    EXPECT_EQ(again.isPodp, kept.isPodp);
    EXPECT_EQ(again.isPodpPO, kept.isPodpPO);
    EXPECT_EQ(again.isPodpRes, kept.isPodpRes);
    EXPECT_EQ(again.isRezhim, kept.isRezhim);
    EXPECT_EQ(again.isPribor, kept.isPribor);
    EXPECT_EQ(again.isNaprDav, kept.isNaprDav);
    EXPECT_EQ(CPeltaView::shared().isMas, isMas);
    // 2500 differs from the fallback 1500, so it must have been read back.
    EXPECT_DOUBLE_EQ(CPeltaView::shared().masPic, 2500.0);
}

TEST_F(BulkCommands, WorkplacesSetTheirModesAndToolbars) {
    // Qt reports a toolbar as visible only while its window is shown, so the isVisible() checks
    // need this.
    frame->show();
    trigger(c::workplacePts);
    EXPECT_EQ(view->menuMode(), 3);
    // The registry's own work place edits the registry, not the scheme.
    EXPECT_TRUE(view->CanEditInRegistry());
    EXPECT_FALSE(view->CanEdit());
    EXPECT_TRUE(frame->toolbar(RegistryToolbar)->isVisible());
    EXPECT_FALSE(frame->toolbar(SchemeToolbar)->isVisible());
    EXPECT_FALSE(frame->toolbar(PsToolbar)->isVisible());
    EXPECT_TRUE(frame->action(c::workplacePts)->isChecked());
    trigger(c::workplacePs);
    EXPECT_EQ(view->menuMode(), 4);
    EXPECT_TRUE(view->CanEditInRegistry());
    EXPECT_TRUE(frame->toolbar(RegistryToolbar)->isVisible());
    // This work place adds its own toolbar beside the registry's, whereas the previous one kept it
    // hidden.
    EXPECT_TRUE(frame->toolbar(PsToolbar)->isVisible());
    EXPECT_FALSE(frame->toolbar(MainToolbar)->isVisible());
    view->SetMenuMode(kMenuModeFull);
}

// All five repair objects are offered; the one chosen arms the tool.
TEST_F(BulkCommands, RepairToolOffersFiveObjects) {
    QStringList offered;
    view->setItemChooser([&](int templateId, const QString& caption, const QStringList& items) {
        EXPECT_EQ(templateId, 106);
        EXPECT_EQ(caption, QStringLiteral("Установка узла и его типа"));
        offered = items;
        // Row 4 counted from zero is the fifth object. value(4) gives an empty string for a
        // shorter list, so a missing item fails the comparison below instead of stopping the
        // program.
        return CPeltaView::Choice{QDialog::Accepted, 4, items.value(4)};
    });
    trigger(c::repairObject);
    EXPECT_EQ(offered, (QStringList{"Воздушник", "Дренаж", "Компенсатор", "Неподвижная опора",
                                    "Спусковое устройство"}));
    // The chosen row number itself is kept as the kind of object.
    EXPECT_EQ(view->repairObjectKind(), 4);
    EXPECT_EQ(view->tools().currentTool(), view::tool::accidentMark);
}

// The zones by hand: A–B–C connected, D apart (lower, and ignored). Highest
// top: C 40 + 30 = 70 → full head 75; lowest mark: A and B both 10, A first
// in key order; the band of 60 m around A's 10 takes A (10), B (10 + 45 =
// 55) and not C (40 + 30 = 70, |10 − 70| = 60).
TEST_F(BulkCommands, HydrostaticZonesNameTheHeadsAndSelectTheLowerZone) {
    // D gets no section, so it is a separate part of the network. The row goes straight into the
    // file, hence the reopening below.
    scheme.db.exec("INSERT INTO [Узел] ([kod], [uzel], [pr], [x], [y]) VALUES ('1', 'D', ' ', 9000, 9000)");
    frame.reset();
    open();
    // The marks are set on the records in memory and not in the file, so this must follow open().
    // D, with top 1 + 100 = 101 and mark 1, would win both the highest top and the lowest mark if
    // it were counted.
    const struct {
        const char* name;
        double geodz, hz;
    } marks[] = {{"A", 10, 0}, {"B", 10, 45}, {"C", 40, 30}, {"R", 20, 5}, {"G", 30, 20}, {"D", 1, 100}};
    for (const auto& m : marks) {
        ASSERT_NE(node(m.name), nullptr) << m.name;
        node(m.name)->geodz = m.geodz;
        node(m.name)->hz = m.hz;
    }
    // The full head is 70 + 5 = 75, and the piezometric one is that less the lowest mark, 75 − 10
    // = 65.
    fixture.prompter().expectMessageBox(
        Answer::Ok, "Полный статический напор 75 м.\nПьезометрический статический напор 65 м.\n"
                    "Минимальная геодезическая отметка верха трубы 10 м. у узла 1 A\n"
                    "Объекты нижней зоны окрашены зеленым цветом");
    trigger(c::hydrostaticZones);
    finished();
    // R: |10 − 25| < 60, reached through B; G: |10 − 50| < 60 but only through C.
    const std::vector<std::pair<const char*, int>> zone = {{"A", 1}, {"B", 1}, {"C", 0},
                                                           {"R", 1}, {"G", 0}, {"D", 0}};
    for (const auto& [name, selected] : zone)
        EXPECT_EQ(node(name)->selected, selected) << name;
    // A section belongs to the zone when both its ends do: A–B is selected, while A–C ends in C,
    // which is outside.
    EXPECT_EQ(model::CNetworkGraph::findLink(node("A"), node("B")).link->selected, 1);
    EXPECT_EQ(model::CNetworkGraph::findLink(node("A"), node("C")).link->selected, 0);
}

// The command stays enabled on an empty scheme, as trigger() requires, and answers with a message
// instead of computing heads from nothing.
TEST_F(BulkCommands, HydrostaticZonesOfAnEmptySchemeSayThereAreNoNodes) {
    scheme.db.exec("DELETE FROM [Участок теплопровода]");
    for (const char* table : {"Узел", "Потребитель реальный", "Потребитель обобщенный"})
        scheme.db.exec(std::string("DELETE FROM [") + table + "]");
    frame.reset();
    open();
    fixture.prompter().expectMessageBox(Answer::Ok, "Нет узлов");
    trigger(c::hydrostaticZones);
    finished();
}

// A file that is no scheme database is skipped, said at the end, and the
// scheme stays as it was.
TEST_F(BulkCommands, MergeSkipsAFileThatIsNoSchemeAndSaysSo) {
    const std::filesystem::path junk = fixture.folder() / "junk.mdb";
    {
        // The inner block closes the stream, so the text is on disk before the merge opens the
        // file.
        std::ofstream out(junk);
        out << "not a database";
    }
    const std::string rows = scheme.db.dump();
    // Stands in for the file dialog and offers only the junk file, so nothing is there to be
    // merged and the rows must stay equal.
    view->setMergeFileChooser([&] { return QStringList{QString::fromStdString(junk.string())}; });
    fixture.prompter()
        .expectMessageBox(Answer::Yes, "Объединить файлы?")
        .expectMessageBox(Answer::Ok, "")
        .expectMessageBox(Answer::Ok, "Не объединены файлы:\n" + junk.string());
    trigger(c::mergeSchemes);
    finished();
    EXPECT_EQ(scheme.db.dump(), rows);
}

TEST_F(BulkCommands, IntegritySaysWhetherTheStructureIsTheTemplates) {
    fixture.prompter().expectMessageBox(Answer::Ok, "Все нормально");
    trigger(c::checkIntegrity);
    finished();
    // The table is removed directly from the file the frame has open, so the second check must
    // look at the real structure again and name what differs.
    scheme.db.db().deleteTable("Опора");
    fixture.prompter().expectMessageBox(Answer::Ok, "Ошибка\nСтруктура таблиц отличается от шаблона:\nОпора");
    trigger(c::checkIntegrity);
    finished();
}

// With IsDop on and R selected: R's zero corrected loads take the design
// values, its non-zero one stays; G (not selected) keeps its zero.
TEST_F(BulkCommands, CorrectedLoadsOfTheSelectedConsumersTakeTheDesignValues) {
    // One row holds the three cases: heating 0 takes 120, ventilation 25 stays although the design
    // value is 30, and the hot water's NULL counts as zero and takes 8.
    scheme.db.exec("UPDATE [Потребитель реальный] SET [otoplz] = 120, [f_otoplz] = 0, [ventil] = 30, "
                   "[f_ventil] = 25, [gvop] = 8, [f_gvop] = NULL");
    scheme.db.exec("UPDATE [Потребитель обобщенный] SET [otopl_zco] = 50, [f_otopl_zco] = 0");
    view->viewport()->grab(); // the frame reads IsDop: off
    EXPECT_FALSE(enabled(c::correctedLoads));
    fixture.profile().writeInt("Settings", "IsDop", 1);
    // Reopened so that the new setting is read. This also builds new records, so R has to be
    // selected after it, not before.
    open();
    select({"R"});
    // Painting is what picks up IsDop, so the view is drawn once more before the command is tried.
    view->viewport()->grab();
    fixture.prompter().expectMessageBox(Answer::Yes, "Скорректированных нагрузок");
    trigger(c::correctedLoads);
    finished();
    EXPECT_DOUBLE_EQ(number("Потребитель реальный", "f_otoplz", "[uzel] = 'R'"), 120.0);
    EXPECT_DOUBLE_EQ(number("Потребитель реальный", "f_ventil", "[uzel] = 'R'"), 25.0);
    EXPECT_DOUBLE_EQ(number("Потребитель реальный", "f_gvop", "[uzel] = 'R'"), 8.0);
    EXPECT_DOUBLE_EQ(number("Потребитель обобщенный", "f_otopl_zco", "[uzel] = 'G'"), 0.0);
}

// The fittings' geodatabase export needs a shown map: without one it says so before asking for a file.
TEST_F(BulkCommands, GeobaseFittingsWithoutAMapSaySo) {
    // The command is enabled without a map; the refusal comes from the command itself as a
    // message.
    EXPECT_TRUE(enabled(c::geobaseFittings));
    fixture.prompter().expectMessageBox(Answer::Ok, "Цифровая карта не загружена");
    trigger(c::geobaseFittings);
    finished();
}

// Deleting a layer asks twice; only two Yes delete its table.
TEST_F(BulkCommands, DeletingAMapLayerAsksTwice) {
    // Records the path and table of a requested deletion and reports success, so no map file is
    // touched.
    struct Deletions : RecordingMapServices {
        bool deleteMapLayer(QWidget*, const std::string& path, const std::string& table) override {
            deleted.emplace_back(path, table);
            return true;
        }
        std::vector<std::pair<std::string, std::string>> deleted;
    };
    auto owned = std::make_unique<Deletions>();
    // Ownership passes to the view in the next line, so this plain pointer is kept to read the
    // record; it must not be used after the view drops its services.
    Deletions* services = owned.get();
    view->setMapServices(std::move(owned));
    MapLayerEntry layer{"Колодцы", "", true, 1, "/maps/city.mdb", "Колодцы"};
    fixture.prompter()
        .expectMessageBox(Answer::Yes, "Удалить Колодцы из /maps/city.mdb?")
        .expectMessageBox(Answer::No, "Еще раз подтвердить удаление");
    // The second question answered No returns false, and the map services are not called at all.
    EXPECT_FALSE(view->DeleteMapLayer(layer));
    EXPECT_TRUE(services->deleted.empty());
    fixture.prompter()
        .expectMessageBox(Answer::Yes, "Подтвердить удаление")
        .expectMessageBox(Answer::Yes, "Еще раз подтвердить удаление");
    EXPECT_TRUE(view->DeleteMapLayer(layer));
    finished();
    // Exactly one entry, made by the round with two Yes; its table name is the layer's last field,
    // and the path is the file it was read from.
    EXPECT_EQ(services->deleted,
              (std::vector<std::pair<std::string, std::string>>{{"/maps/city.mdb", "Колодцы"}}));
}

} // namespace
} // namespace pelta::app
