// The protocol bar and the conversion dialog on the offscreen platform: lines
// arrive queued from the reader, lastRunExitCode, the view's limit against
// the full protocol file, a real trelk run on the demo network, double-clicks
// on protocol lines, and the actual-loss settings dialog.

#include "app/runs/actuallosssettingsdialog.h"
#include "app/runs/conversionoutputdialog.h"
#include "app/runs/protocolbar.h"
#include "app/runs/tests/runtestsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

#include <fstream>

using namespace pelta::app;
using namespace pelta::app::testing;

namespace {

// The closing lines of a run that ended with errors or was stopped. Tests compare them with the
// tail of the view, so their order counts.
const QStringList kInterrupted = {"Расчет режима прерван.", "Обнаружены ошибки.", "Смотрите файл протокола"};

// Empty parts are kept: a blank line counts as an entry, and a text that ends in a line break
// gives an empty last entry.
QStringList viewLines(const ProtocolBar& bar) {
    return bar.text().split('\n');
}

// Takes off one final line end before splitting, so the last line is not followed by an empty
// entry. Just one pair is cut: "a\r\n\r\n" still gives "a" and "", which keeps a real blank line
// at the end visible.
QStringList fileLines(const std::filesystem::path& path) {
    QString text = QString::fromStdString(fileText(path));
    if (text.endsWith("\r\n"))
        text.chop(2);
    return text.split("\r\n");
}

// GoogleTest builds a new fixture object for each test, so every test has its own folder member
// and no protocol file is left over from another test.
class ProtocolBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A widget needs an existing QApplication, so this has to come before any bar or dialog is
        // made.
        ensureApplication<QApplication>();
        folder.addProgram("trelk");
    }
    // Runs the fake child in the bar to its end.
    void runToEnd(ProtocolBar& bar, RunRequest request) {
        // The spy is attached before the start, so a quick child cannot finish unseen. The ASSERT
        // macros leave this helper, not the calling test, which goes on after a failure here. The
        // 30 seconds are an upper limit, not a delay.
        QSignalSpy finished(&bar, &ProtocolBar::runFinished);
        ASSERT_TRUE(bar.startRun(std::move(request)));
        ASSERT_TRUE(finished.wait(30000));
        ASSERT_EQ(finished.count(), 1);
    }
    ProgramFolder folder;
};

// Stands in for the scheme view: it notes what it is asked for and finds just the nodes listed in
// existing. A false from showNode is what makes the bar try the next key; a link is always found.
struct RecordingLocator : ProtocolElementLocator {
    std::vector<ProtocolNodeKey> nodesAsked;
    std::vector<std::pair<ProtocolNodeKey, ProtocolNodeKey>> linksAsked;
    std::vector<ProtocolNodeKey> existing;
    bool showNode(const ProtocolNodeKey& key) override {
        nodesAsked.push_back(key);
        return std::find(existing.begin(), existing.end(), key) != existing.end();
    }
    bool showLink(const ProtocolNodeKey& first, const ProtocolNodeKey& second) override {
        linksAsked.emplace_back(first, second);
        return true;
    }
};

// Builds a key in fixed columns: kod padded to 5, a space, uzel padded to 25, a space, then the
// pipe letter, 33 characters in all. "К1" thus gets three spaces of padding. leftJustified does
// not cut longer text, which would shift the columns.
QString keyText(const QString& kod, const QString& uzel, QChar pipe) {
    return kod.leftJustified(5, u' ') + u' ' + uzel.leftJustified(25, u' ') + u' ' + pipe;
}

} // namespace

TEST_F(ProtocolBarTest, LinesAndLastRunExitCode) {
    ProtocolBar bar;
    struct Case {
        QString end;
        int code;
    };
    // One bar serves all cases, so each run must replace the code and text of the one before. An
    // exit with -1 and a death by signal both read as -1 and cannot be told apart.
    for (const auto& [end, code] : {Case{"exit:0", 0}, Case{"exit:2", 2}, Case{"exit:3", 3},
                                    Case{"exit:1", 1}, Case{"exit:-1", -1}, Case{"signal", -1}}) {
        // The doubled backslashes pass the escapes as text, and the fake child turns them into the
        // line end.
        RunRequest request = fakeRequest(folder, {"print:строка\\r\\n", end});
        request.protocolPath = QString::fromStdString(folder.file("Сеть.pro").string());
        runToEnd(bar, request);
        EXPECT_EQ(bar.lastRunExitCode(), code);
        EXPECT_FALSE(bar.isRunning());
        EXPECT_EQ(viewLines(bar).mid(0, 2), (QStringList{"строка", ""}));
        // Each case writes to the same path, so equality holds only if a new run starts the file
        // afresh as the view does.
        EXPECT_EQ(viewLines(bar), fileLines(folder.file("Сеть.pro")));
    }
    // The view still shows the last case, the signal: its printed line, a blank one, then the
    // closing lines.
    EXPECT_EQ(viewLines(bar).mid(2), kInterrupted);
}

TEST_F(ProtocolBarTest, TheViewStopsAt300000CharactersTheFileDoesNot) {
    ProtocolBar bar;
    // 1300 lines of 255 characters and a line end make 332800, more than the view may hold.
    RunRequest request = fakeRequest(folder, {"lines:1300:255"});
    request.protocolPath = QString::fromStdString(folder.file("Сеть.pro").string());
    runToEnd(bar, request);
    // The added 1 stands for the line end of the last line, which text() does not return.
    EXPECT_LE(bar.text().size() + 1, ProtocolBar::kViewCharacterLimit);
    // 1171 lines of 255 characters fit; the rest do not, while the short
    // lines after them still find room.
    const QStringList shown = viewLines(bar);
    // 300000 / 256 is 1171 in whole numbers, and 2 more are the blank and the closing line. The
    // 1171 lines take 299776, which leaves 224: too little for another long line, enough for the
    // two short ones.
    ASSERT_EQ(shown.size(), 300000 / 256 + 2);
    EXPECT_EQ(shown.mid(shown.size() - 2), (QStringList{"", "Расчет закончен"}));
    const QStringList file = fileLines(folder.file("Сеть.pro"));
    // The file keeps all 1300 lines and the same two closing ones, so the limit must be applied to
    // the view alone.
    ASSERT_EQ(file.size(), 1300 + 2);
    EXPECT_EQ(file.back(), "Расчет закончен");
    EXPECT_EQ(bar.lastRunExitCode(), 0);
}

TEST_F(ProtocolBarTest, CancelStopsTheShownRun) {
    ProtocolBar bar;
    QSignalSpy finished(&bar, &ProtocolBar::runFinished);
    // The child would sleep 20 seconds while the wait below allows 10, so a finish in time must
    // come from the cancel.
    ASSERT_TRUE(bar.startRun(fakeRequest(folder, {"print:идет\\n", "sleep:20000"})));
    // Waiting for the first line makes sure the child is running and its output is being read
    // before it is cancelled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.text().startsWith("идет"); }, 10000));
    bar.cancelRun();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(bar.lastRunExitCode(), -1);
    // Takes the last three lines, so whatever was shown before them does not matter.
    EXPECT_EQ(viewLines(bar).mid(viewLines(bar).size() - 3), kInterrupted);
}

TEST_F(ProtocolBarTest, AMissingProgramStartsNothingAndSaysWhy) {
    // A second folder without trelk is needed, because SetUp has already put the program into the
    // fixture's own.
    ProgramFolder empty;
    ProtocolBar bar;
    QSignalSpy finished(&bar, &ProtocolBar::runFinished);
    EXPECT_FALSE(bar.startRun(fakeRequest(empty, {})));
    EXPECT_TRUE(bar.text().contains("trelk"));
    // Lets the event loop run, so that a queued runFinished would still arrive and be counted.
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(ProtocolBarTest, ANewRunReplacesTheShownOneWhichEndsOnItsOwn) {
    ProtocolBar bar;
    std::vector<int> reloads; // what each run's requester was told, in order
    // The pause keeps this run alive while the second one starts, and the line printed after it
    // shows whether the first run was left to end by itself. The code 3 tells its callback from
    // the other run's 0.
    RunRequest slow =
        fakeRequest(folder, {"print:первый\\n", "sleep:400", "print:конец первого\\n", "exit:3"});
    // Each run gets its own protocol, so the lines of two children running at once can be checked
    // apart.
    slow.protocolPath = QString::fromStdString(folder.file("a.pro").string());
    QSignalSpy finished(&bar, &ProtocolBar::runFinished);
    ASSERT_TRUE(bar.startRun(slow, [&](int code) { reloads.push_back(code); }));
    RunRequest fast = fakeRequest(folder, {"print:второй\\n"});
    fast.protocolPath = QString::fromStdString(folder.file("b.pro").string());
    ASSERT_TRUE(bar.startRun(fast, [&](int code) { reloads.push_back(code); }));
    ASSERT_TRUE(finished.wait(30000));
    // runFinished comes for the shown run; the replaced one may still be asleep, so its callback
    // is waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads.size() == 2; }, 10000));
    EXPECT_EQ(reloads, (std::vector<int>{0, 3}));
    // The replaced run still tells its requester, but it emits no runFinished and must not
    // overwrite the shown run's code, text or closing line.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(bar.lastRunExitCode(), 0);
    EXPECT_EQ(viewLines(bar), (QStringList{"второй", "", "Расчет закончен"}));
    // The output after the pause reaches the first run's file although the view has moved on. Code
    // 3 has closing lines of its own, different from kInterrupted.
    EXPECT_EQ(fileLines(folder.file("a.pro")),
              (QStringList{"первый", "конец первого", "", "Расчет тепловых потерь не производится.",
                           "Смотрите файл протокола"}));
}

TEST_F(ProtocolBarTest, RealTrelkRunOnTheDemoNetwork) {
    const std::filesystem::path demo = std::filesystem::path(PELTA_PROGRAM_DIR) / "demo.mdb";
    if (!std::filesystem::exists(demo))
        GTEST_SKIP() << "no demo network in the program folder";
    const std::filesystem::path network = folder.file("demo.mdb");
    // The run works on a copy in the test folder, so the demo file in the program folder stays as
    // it is.
    std::filesystem::copy_file(demo, network);
    // Points the child's configuration folder into the test folder, since a child inherits the
    // environment. The variable is not reset here, so it stays set for later tests in this
    // process.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder.file("config").string()));
    RunRequest request;
    // The real program folder, not the fixture's, which holds the fake trelk.
    request.programFolder = PELTA_PROGRAM_DIR;
    request.programName = "trelk";
    request.arguments = {QString::fromStdString(network.string()),
                         "-f",
                         QString::fromStdString(network.string()),
                         "-iter",
                         "20",
                         "-dross",
                         "-Tn",
                         "-40",
                         "-tp_metod",
                         "0",
                         "-trtp",
                         "0"};
    request.protocolPath = ProtocolFile::pathForDocument(QString::fromStdString(network.string()));
    ProtocolBar bar;
    runToEnd(bar, request);
    // -40 lies below the demo's design temperature -32: the run computes nothing and fails.
    EXPECT_EQ(bar.lastRunExitCode(), 1);
    const QStringList lines = viewLines(bar);
    EXPECT_EQ(lines.value(0), "Обрабатывается файл");
    // Compares the last six lines, so what the program writes in between may vary.
    EXPECT_EQ(lines.mid(lines.size() - 6),
              (QStringList{"Расчет режима не производится", "Фатальная ошибка", "", "Расчет режима прерван.",
                           "Обнаружены ошибки.", "Смотрите файл протокола"}));
    EXPECT_EQ(lines, fileLines(folder.file("demo.pro")));
}

TEST_F(ProtocolBarTest, DoubleClickOnALineFindsItsElement) {
    // The two keys differ in node and in pipe letter, so a mix-up of the first and second end of
    // the link would show.
    const QString supply = keyText("К1", "ТК-12", u'П');
    const QString other = keyText("К1", "ТК-13", u'О');
    const std::filesystem::path protocol = folder.file("Сеть.pro");
    {
        // Binary mode keeps "\r\n" as written on every platform, and the inner scope closes the
        // stream, so the whole file is on disk before loadFile reads it.
        std::ofstream out(protocol, std::ios::binary);
        out << "Обрабатывается файл  \r\n"
            << ("Давление в узле [" + supply + "] ниже нуля\r\n").toStdString()
            << ("Участок [" + supply + "] - [" + other + "] закрыт\r\n").toStdString() << "без ключа\r\n";
    }
    ProtocolBar bar;
    // The size and show give the editor a layout, which the click positions below are worked out
    // from.
    bar.resize(900, 300);
    bar.show();
    bar.loadFile(QString::fromStdString(protocol.string()));
    // The file has two spaces after this text and the view has none: trailing spaces are dropped
    // on loading.
    EXPECT_EQ(viewLines(bar).value(0), "Обрабатывается файл");
    RecordingLocator locator;
    locator.existing = {{"К1", "ТК-12", u' '}}; // only the common node exists
    // The source is a function, so the bar can ask for the current view at each click. It returns
    // the address of a local declared after the bar, which is therefore destroyed first; the bar
    // must not ask for it after that.
    bar.setLocatorSource([&] { return &locator; });

    auto* edit = bar.findChild<QPlainTextEdit*>();
    ASSERT_NE(edit, nullptr);
    // Clicks on a line by its number from 0. The point is moved 20 pixels right of the line's
    // start to land on text, and the event goes to the viewport, which takes the mouse for a
    // scrolling editor.
    const auto clickLine = [&](int blockNumber) {
        QTextCursor cursor(edit->document()->findBlockByNumber(blockNumber));
        const QRect rect = edit->cursorRect(cursor);
        QTest::mouseDClick(edit->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(20, 0));
    };
    clickLine(1);
    // The key with its own pipe letter is tried first. It is not in existing, so the same node is
    // asked for again with a blank as its pipe, which is found.
    ASSERT_EQ(locator.nodesAsked.size(), 2u); // the supply node, then the common one
    EXPECT_EQ(locator.nodesAsked[0], (ProtocolNodeKey{"К1", "ТК-12", u'П'}));
    EXPECT_EQ(locator.nodesAsked[1], (ProtocolNodeKey{"К1", "ТК-12", u' '}));
    // Two keys in one line mean a link: showLink is asked once, and no node is asked for, as the
    // unchanged count of 2 below confirms.
    clickLine(2);
    ASSERT_EQ(locator.linksAsked.size(), 1u);
    EXPECT_EQ(locator.linksAsked[0].second, (ProtocolNodeKey{"К1", "ТК-13", u'О'}));
    clickLine(3);
    EXPECT_EQ(locator.nodesAsked.size(), 2u);
    EXPECT_EQ(locator.linksAsked.size(), 1u);

    // No active scheme view: nothing happens.
    bar.setLocatorSource([] { return nullptr; });
    // The text holds a well-formed key, so the false comes from the null locator and not from the
    // line.
    EXPECT_FALSE(bar.locateLine("[" + supply + "]"));
}

TEST_F(ProtocolBarTest, AMissingProtocolFileLeavesTheViewEmpty) {
    ProtocolBar bar;
    bar.loadFile(QString::fromStdString(folder.file("нет.pro").string()));
    EXPECT_TRUE(bar.text().isEmpty());
}

TEST_F(ProtocolBarTest, ConversionDialogEndsWithItsMessage) {
    folder.addProgram("pelta3cnv");
    struct Case {
        QString end;
        QString message;
    };
    const Case cases[] = {
        {"exit:0", "Конвертация закончена"},
        {"exit:1", "Расчет режима прерван.\nОбнаружены ошибки.\nСмотрите файл протокола"},
        {"exit:2", "Расчет режима прерван.\nОбнаружены ошибки.\nСмотрите файл протокола"},
    };
    for (const Case& c : cases) {
        RunRequest request = fakeRequest(folder, {"print:Таблица Узел\\n", c.end});
        request.programName = "pelta3cnv";
        ConversionOutputDialog dialog(request);
        QString shown;
        // The constructor has already started the program, but its end is handled in the event
        // loop. Setting the presenter and the spy before the wait is therefore early enough.
        dialog.setMessagePresenter([&](const QString& message) { shown = message; });
        QSignalSpy finished(&dialog, &ConversionOutputDialog::conversionFinished);
        ASSERT_TRUE(dialog.started());
        ASSERT_TRUE(finished.wait(30000));
        // Codes 1 and 2 give the same text; the dialog's message does not tell them apart.
        EXPECT_EQ(shown, c.message);
        EXPECT_EQ(dialog.text(), "Таблица Узел\n"); // no closing lines in the conversion's output
    }
}

TEST_F(ProtocolBarTest, ActualLossDialogStartsWithTheSeasonAndGivesTheMonth) {
    ActualLossSettingsDialog dialog({"Т2", "Т1"});
    EXPECT_TRUE(dialog.seasonPeriod()->isChecked());
    EXPECT_FALSE(dialog.monthList()->isEnabled());
    EXPECT_TRUE(dialog.summer()->isEnabled());
    // The sources were handed over as "Т2", "Т1". No source is picked in this test, so "Т1" in the
    // settings below is simply the first item after sorting.
    EXPECT_EQ(dialog.sourceList()->itemText(0), "Т1"); // sorted
    dialog.monthPeriod()->setChecked(true);
    EXPECT_TRUE(dialog.monthList()->isEnabled());
    EXPECT_FALSE(dialog.summer()->isEnabled());
    EXPECT_EQ(dialog.monthList()->currentText(), "Январь");
    // The list index goes into the settings unchanged: 11 is December here and is written as
    // -month 11.
    dialog.monthList()->setCurrentIndex(11);
    EXPECT_EQ(dialog.monthList()->currentText(), "Декабрь");
    const ActualLossSettings settings = dialog.settings();
    EXPECT_EQ(actualLossArguments("/д/Сеть.mdb", "", settings),
              (QStringList{"/д/Сеть.mdb", "-f", "Pelta1.mdb", "-poteri", "Т1", "-fakt", "-month", "11"}));
}

// A series on one protocol: each run starts after the one before, whatever
// its exit code; the closing line ends it; the follow-up comes once.
TEST_F(ProtocolBarTest, SeriesRunsInOrderOnOneProtocolAndEndsWithItsLine) {
    ProtocolBar bar;
    const std::filesystem::path protocol = folder.file("series.pro");
    std::vector<RunRequest> requests;
    // The middle run ends with 2 on purpose: the third must still start.
    for (const QStringList& steps :
         {QStringList{"print:час 1\n", "exit:0"}, QStringList{"print:час 2\n", "exit:2"},
          QStringList{"print:час 3\n", "exit:0"}}) {
        RunRequest request = fakeRequest(folder, steps);
        request.protocolPath = QString::fromStdString(protocol.string());
        requests.push_back(request);
    }
    // Set on the first request alone, and expected as the very first line of the common protocol,
    // ahead of the output of the runs.
    requests[0].headerLines = {QStringLiteral("\"trelk\" \"a.mdb\" -f \"a.mdb\"")};
    std::vector<int> followUps;
    QSignalSpy finished(&bar, &ProtocolBar::runFinished);
    ASSERT_TRUE(bar.startSeries(requests, QStringLiteral("Анализирующий расчет за 24 часа закончен"),
                                [&followUps](int code) { followUps.push_back(code); }));
    ASSERT_TRUE(finished.wait(30000));
    // Gives a second runFinished or follow-up time to arrive before they are counted.
    QTest::qWait(100);
    EXPECT_EQ(finished.count(), 1);
    // The follow-up gets 0, the code of the last run; the 2 of the middle one is not passed on.
    EXPECT_EQ(followUps, std::vector<int>{0});
    const QStringList lines = fileLines(protocol);
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines.front(), "\"trelk\" \"a.mdb\" -f \"a.mdb\"");
    // The space in the filter matters: the closing line has "часа", which "час " does not match,
    // so just the three printed lines remain.
    EXPECT_EQ(lines.filter("час ").join('|'), "час 1|час 2|час 3");
    EXPECT_LT(lines.indexOf("час 1"), lines.indexOf("час 2"));
    EXPECT_LT(lines.indexOf("час 2"), lines.indexOf("час 3"));
    EXPECT_EQ(lines.back(), "Анализирующий расчет за 24 часа закончен");
    EXPECT_EQ(viewLines(bar).back(), "Анализирующий расчет за 24 часа закончен");
}

// A run of the series that cannot start stops it: no closing line, and the
// follow-up still comes once for the runs that ended.
TEST_F(ProtocolBarTest, SeriesStopsAtARunThatCannotStart) {
    ProtocolBar bar;
    const std::filesystem::path protocol = folder.file("stop.pro");
    RunRequest first = fakeRequest(folder, {"print:первый\n", "exit:0"});
    first.protocolPath = QString::fromStdString(protocol.string());
    // Copied from the first request, so it differs in the program name alone and the failure to
    // start can have no other cause.
    RunRequest missing = first;
    missing.programName = "no-such-engine";
    RunRequest third = fakeRequest(folder, {"print:третий\n", "exit:0"});
    third.protocolPath = first.protocolPath;
    std::vector<int> followUps;
    QSignalSpy finished(&bar, &ProtocolBar::runFinished);
    ASSERT_TRUE(bar.startSeries({first, missing, third}, QStringLiteral("конец"),
                                [&followUps](int code) { followUps.push_back(code); }));
    ASSERT_TRUE(finished.wait(30000));
    QTest::qWait(300);
    // One entry with the first run's 0: the run that could not start adds no code of its own.
    EXPECT_EQ(followUps, std::vector<int>{0});
    const QString text = bar.text();
    EXPECT_TRUE(text.contains("первый"));
    // The reason for the stop names the program and appears in the view after the output of the
    // run that did end.
    EXPECT_TRUE(text.contains("no-such-engine"));
    EXPECT_FALSE(text.contains("третий"));
    EXPECT_FALSE(text.contains("конец"));
    // A series whose first run cannot start runs nothing and tells nothing after.
    EXPECT_FALSE(bar.startSeries({missing, first}, QStringLiteral("конец"),
                                 [&followUps](int code) { followUps.push_back(code); }));
    QTest::qWait(300);
    // Still the single entry from the first series, so the refused one called nothing back.
    EXPECT_EQ(followUps.size(), 1u);
}

TEST_F(ProtocolBarTest, TheViewFollowsTheLastLineUnlessTheUserScrollsUpAndShowsTheEndOfTheRun) {
    ProtocolBar bar;
    // Small enough that 200 lines cannot fit, so there is something to scroll.
    bar.resize(400, 120);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    auto* edit = bar.findChild<QPlainTextEdit*>();
    QScrollBar* scroll = edit->verticalScrollBar();
    // Gives the text of the line at the foot of the visible part, by asking which block lies 4
    // pixels above the lower edge. It shows what the user sees, which a scroll value alone does
    // not.
    const auto footLine = [&] {
        return edit->cursorForPosition(QPoint(4, edit->viewport()->height() - 4)).block().text();
    };
    struct Case {
        const char* what;
        bool scrollUp; // the user turns the wheel up while the run goes on
    };
    for (const Case& c : {Case{"left alone", false}, Case{"scrolled up meanwhile", true}}) {
        SCOPED_TRACE(c.what);
        QSignalSpy finished(&bar, &ProtocolBar::runFinished);
        // Two batches of lines, each followed by a marker and a pause of 1.5 seconds. The pauses
        // leave time to check the view, and to scroll, before more text comes.
        ASSERT_TRUE(bar.startRun(
            fakeRequest(folder, {"lines:200:20", "print:первая часть\\n", "sleep:1500", "lines:200:20",
                                 "print:вторая часть\\n", "sleep:1500", "exit:0"})));
        // Both cases print the same markers in one bar, so this wait relies on startRun having
        // emptied the view of the run before.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar.text().contains("первая часть"); }, 10000));
        QTest::qWait(50);
        EXPECT_GT(scroll->maximum(), 0);
        EXPECT_EQ(footLine(), "первая часть");
        int reading = -1;
        if (c.scrollUp) {
            // As the wheel turns: the bar moves by the user's action.
            QWheelEvent wheel(QPointF(20, 20), edit->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                              QPoint(0, 120 * 100), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // The wheel event carries 120 * 100, a hundred notches of 120 up, far enough to leave
            // the last line. It goes to the viewport, as a real one would.
            QApplication::sendEvent(edit->viewport(), &wheel);
            reading = scroll->value();
            ASSERT_LT(reading, scroll->maximum());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar.text().contains("вторая часть"); }, 10000));
        QTest::qWait(50);
        if (c.scrollUp) {
            // New lines are added below, so an unchanged value means the same text stays in front
            // of the user, while the maximum grows past it.
            EXPECT_EQ(scroll->value(), reading); // still where the user reads
            EXPECT_LT(scroll->value(), scroll->maximum());
        } else {
            EXPECT_EQ(scroll->value(), scroll->maximum());
            EXPECT_EQ(footLine(), "вторая часть");
        }
        ASSERT_TRUE(finished.wait(30000));
        QTest::qWait(50);
        // The run's end shows its closing line either way.
        EXPECT_EQ(scroll->value(), scroll->maximum());
        EXPECT_EQ(footLine(), "Расчет закончен");
    }
}
