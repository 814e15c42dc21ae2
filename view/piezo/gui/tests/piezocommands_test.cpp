/*
 * Drives the graph's commands against a small scheme database, with the surrounding program
 * replaced by a host that records what it is asked and gives prepared answers. Each test gets a
 * loaded model and a view with its commands installed, then triggers an action, sends a key or
 * calls the view directly. It then checks the view's switches, the database, the host's records or
 * the written workbooks. The view owns the host, so the fixture's plain pointer to it is good only
 * while that view lives. Workbooks are read back by a Python script that returns their cells and
 * pictures as JSON.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <deque>
#include <filesystem>

#include "model/networkgraph.h"
#include "model/savedresults.h"
#include "model/schememodel.h"
#include "platform/profile/profile.h"
#include "testsupport/processrun.h"
#include "view/piezo/gui/piezohost.h"
#include "view/piezo/gui/piezotablewindow.h"
#include "view/piezo/gui/piezoview.h"
#include "view/piezo/gui/piezowindow.h"
#include "view/piezo/piezotable.h"
#include "view/piezo/tests/piezoscheme.h"

namespace pelta::piezo {
namespace {

// QApplication keeps references to argc and argv, so they have to outlive it and cannot be locals
// of the function that creates it.
int argc = 1;
char name[] = "view_piezo_gui_tests";
char* argv[] = {name, nullptr};

// Created on the first call and never deleted, so all tests of the process share one application
// and no widget outlives it.
QApplication& app() {
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Typed texts and answers come from queues; everything asked is kept.
class ScriptedPrompter : public model::testing::RecordingPrompter {
public:
    std::optional<std::string> inputText(const std::string& prompt, const std::string& caption,
                                         const std::string&) override {
        // The question is recorded before the queue is looked at, so a test can check it even when
        // no answer was prepared.
        inputs.push_back(caption + "|" + prompt);
        // An empty queue answers like a dismissed dialog. That differs from a queued empty string,
        // which is a confirmed but empty name.
        if (typed.empty())
            return std::nullopt;
        std::optional<std::string> next = typed.front();
        typed.pop_front();
        return next;
    }
    std::deque<std::optional<std::string>> typed;
    std::vector<std::string> inputs;
};

// A recording stand-in of the program around the graph.
class RecordingHost : public PiezoHost {
public:
    prompt::Prompter& prompter() override { return prompts; }
    // Gives the same prepared choice on every call until the test changes it, and keeps the list
    // of names it was offered.
    SavedResultChoice chooseSavedResult(const std::vector<std::string>& names) override {
        offered.push_back(names);
        return choice;
    }
    // Overwrites the caller's rows with the prepared ones and reports acceptance, as if the user
    // had pressed OK.
    bool editInfoRows(std::array<bool, 5>& rows) override {
        rows = infoRows;
        return true;
    }
    std::optional<std::pair<QFont, QColor>> chooseFont(const QFont&, QColor) override { return std::nullopt; }
    // Stores the pointer without taking ownership, so a test that opens a table window has to
    // delete it.
    void showWindow(QWidget* window) override { windows.push_back(window); }
    bool chooseDirection() override {
        ++directionLists;
        return true;
    }
    bool showSectionInScheme(const model::NodeKey& from, const model::NodeKey& to) override {
        shownSections.emplace_back(from.uzel, to.uzel);
        return true;
    }
    void showWorkbook(const std::string& path) override { workbooks.push_back(path); }

    ScriptedPrompter prompts;
    SavedResultChoice choice;
    std::array<bool, 5> infoRows{true, false, true, false, true};
    std::vector<std::vector<std::string>> offered;
    std::vector<QWidget*> windows;
    int directionLists = 0;
    std::vector<std::pair<std::string, std::string>> shownSections;
    std::vector<std::string> workbooks;
};

// Members are destroyed in reverse order: the view with its host first, then the model it reads,
// then the database below both. Keep the declarations in this order.
class PiezoCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        testing::fillPiezoScheme(f);
        // No view exists yet, so host() returns its static fallback here. The model keeps that
        // prompter for the whole test, and its messages do not reach host_->prompts.
        model.prompter = &host().prompts;
        ASSERT_TRUE(testing::loadPiezoDirection(f, model));
        makeView();
    }
    // Also called in mid-test to replace a destroyed view; it brings a fresh host, so earlier
    // records and prepared answers are gone.
    void makeView() {
        view = std::make_unique<PiezoView>([this] { return &model; });
        auto recording = std::make_unique<RecordingHost>();
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
        host_ = recording.get();
        view->setHost(std::move(recording));
        installPiezoCommands(*view);
        view->resize(900, 500);
    }
    // The fallback is one object for the whole process, so what it records carries over from test
    // to test.
    RecordingHost& host() {
        static RecordingHost early; // the model's prompter before the view exists
        return host_ ? *host_ : early;
    }
    // Delivers the press straight to the view and returns when it is handled. The view needs
    // neither focus nor to be shown.
    void key(int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &press);
    }
    std::vector<std::string> directionRows(const std::string& name) {
        return f.column("Направления", "uzel", "[name] = ?", {dao::Variant(name)});
    }
    model::testing::SchemeFixture f;
    model::CSchemeModel model;
    std::unique_ptr<PiezoView> view;
    RecordingHost* host_ = nullptr;
};

TEST_F(PiezoCommandsTest, ZoomAndSectionNavigationStayInBounds) {
    PiezoSwitches& s = view->switches();
    view->ZoomOut();
    EXPECT_EQ(s.zoom, 1);
    // Twelve steps from 1 would give 13, so ending at 10 shows the upper bound at work.
    for (int i = 0; i < 12; ++i)
        view->ZoomIn();
    EXPECT_EQ(s.zoom, 10);
    // Scrolled away from the start first, so that the zero after the reset proves the position was
    // reset along with the zoom.
    view->horizontalScrollBar()->setValue(300);
    piezoAction(*view, piezocommand::zoomReset)->trigger();
    EXPECT_EQ(s.zoom, 1);
    EXPECT_EQ(view->scrollX(), 0);

    // N points make N - 1 sections, numbered from 0, so the last one is N - 2: with 8 points it is
    // section 6.
    const int last = static_cast<int>(view->profile().points.size()) - 2;
    // The last section must lie beyond 1, where the Right key stops below; otherwise the End key
    // would have nothing to prove.
    ASSERT_GT(last, 1);
    key(Qt::Key_Left);
    EXPECT_EQ(s.currentSection, 0);
    key(Qt::Key_Right);
    EXPECT_EQ(s.currentSection, 1);
    key(Qt::Key_End);
    EXPECT_EQ(s.currentSection, last);
    key(Qt::Key_Right);
    EXPECT_EQ(s.currentSection, last);
    key(Qt::Key_Left);
    EXPECT_EQ(s.currentSection, last - 1);
    key(Qt::Key_Home);
    EXPECT_EQ(s.currentSection, 0);
    EXPECT_EQ(view->scrollX(), 0);
}

TEST_F(PiezoCommandsTest, SwitchesAreCheckableActionsAndInfoRowsPersist) {
    for (int id : {piezocommand::heads, piezocommand::marks, piezocommand::buildings,
                   piezocommand::staticHead, piezocommand::supply, piezocommand::returns}) {
        QAction* action = piezoAction(*view, id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_TRUE(action->isChecked()) << id;
    }
    // The measured values are the one switch of the seven that starts switched off.
    EXPECT_FALSE(piezoAction(*view, piezocommand::measured)->isChecked());
    piezoAction(*view, piezocommand::marks)->trigger();
    EXPECT_FALSE(view->switches().marks);

    QTemporaryDir folder;
    const std::string ini = folder.filePath(QStringLiteral("pelta.ini")).toStdString();
    {
        profile::Profile settings = profile::Profile::atFile(ini);
        view->useSettings(settings);
        // The ini file does not exist yet, so this is the state without stored values: all five
        // rows shown.
        EXPECT_EQ(view->switches().infoRows, (std::array<bool, 5>{true, true, true, true, true}));
        piezoAction(*view, piezocommand::infoRows)->trigger(); // the host answers 1 0 1 0 1
        // The host dies with the view, so host_ must not be used from here until makeView() sets
        // it again.
        view.reset();                                          // written on destroy
        // The default of 7 tells a missing key from a stored 0 or 1. Keys count from 0 like the
        // array: P1 is the second answer, false, and P4 the fifth, true.
        EXPECT_EQ(settings.getInt("Settings", "IsInfoP1", 7), 0);
        EXPECT_EQ(settings.getInt("Settings", "IsInfoP4", 7), 1);
        // Flushed to disk so that the second profile, which opens the same file, reads the new
        // values.
        settings.sync();
    }
    profile::Profile again = profile::Profile::atFile(ini);
    // A new view has all rows on again, so the pattern checked below can only have come from the
    // file.
    makeView();
    view->useSettings(again);
    EXPECT_EQ(view->switches().infoRows, (std::array<bool, 5>{true, false, true, false, true}));
    view.reset(); // before the profile it writes to
}

TEST_F(PiezoCommandsTest, SaveDirectionAsksAndReplaces) {
    RecordingHost& h = *host_;
    // An empty name is refused with the prompt's own text.
    h.prompts.typed = {std::string()};
    // The queue holds one empty string: the dialog was confirmed without a name, which brings a
    // message and saves nothing under it.
    view->SaveDirection();
    EXPECT_EQ(h.prompts.inputs.back(), "Введите название направления|Название направления");
    ASSERT_EQ(h.prompts.messages.size(), 1u);
    EXPECT_EQ(h.prompts.messages.back(), "Введите название направления");

    h.prompts.typed = {std::string("Север")};
    view->SaveDirection();
    // The expected rows are the node names of the shown path in order, so the comparison covers
    // sequence as well as content.
    std::vector<std::string> path;
    for (const model::NodeKey& key : view->profile().path)
        path.push_back(key.uzel);
    EXPECT_EQ(directionRows("Север"), path);
    // Still the one message from the empty name: a new name is saved without a question.
    EXPECT_EQ(h.prompts.messages.size(), 1u);

    // An existing name: Cancel keeps its rows, OK replaces them all.
    f.exec("INSERT INTO [Направления] ([name], [kod], [uzel]) VALUES ('Север', '1', 'лишний')");
    // The extra row makes the stored direction differ from the path, so keeping it and replacing
    // it give different results. The earlier answer was used up, so the name is queued again.
    h.prompts.typed = {std::string("Север")};
    h.prompts.messageAnswer = prompt::Answer::Cancel;
    view->SaveDirection();
    EXPECT_EQ(h.prompts.messages.back(), "Направление Север уже существует\nУдалить его?");
    // The path plus the stray row: nothing was deleted and nothing was added.
    EXPECT_EQ(directionRows("Север").size(), path.size() + 1);
    h.prompts.typed = {std::string("Север")};
    h.prompts.messageAnswer = prompt::Answer::Ok;
    view->SaveDirection();
    EXPECT_EQ(directionRows("Север"), path);
}

TEST_F(PiezoCommandsTest, DoubleGraphFromASavedResult) {
    RecordingHost& h = *host_;
    // With no saved results the command ends in a message and the host is not asked to choose.
    view->ToggleDoubleGraph();
    EXPECT_EQ(h.prompts.messages.back(), "Нет сохраненных расчетов");
    EXPECT_TRUE(h.offered.empty());

    // A second calculation: supply heads 5 m higher, saved under "" and "B".
    testing::writeHeads(f, 5.0);
    ASSERT_TRUE(model::saveResultTables(f.db(), "", nullptr));
    ASSERT_TRUE(model::saveResultTables(f.db(), "B", nullptr));
    // A table whose name resembles those of saved results but is not one; the list checked below
    // must not contain it.
    f.addTable("US_OUTX1", {{"pih", "DOUBLE"}});
    // Puts the current heads back, so that the saved ones differ from them by exactly 5 m.
    testing::writeHeads(f, 0.0);

    // Delete, asked first; Cancel keeps the table.
    h.choice = {SavedResultChoice::End::Delete, 1};
    h.prompts.messageAnswer = prompt::Answer::Cancel;
    view->ToggleDoubleGraph();
    ASSERT_EQ(h.offered.size(), 1u);
    std::vector<std::string> offered = h.offered.back();
    // Sorted because the test does not rely on the order in which the results are offered. The
    // name to delete is therefore read from the unsorted list.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"", "B"}));
    const std::string deleted = h.offered.back()[1];
    EXPECT_EQ(h.prompts.messages.back(), "Удалить расчет " + deleted + "?");
    EXPECT_TRUE(f.db().tableExists("US_OUT_" + deleted));
    h.prompts.messageAnswer = prompt::Answer::Ok;
    // The choice is still Delete at index 1; only the answer to the confirmation has changed.
    view->ToggleDoubleGraph();
    EXPECT_FALSE(f.db().tableExists("US_OUT_" + deleted));
    EXPECT_FALSE(view->switches().doubleGraph);

    // Chosen: the saved heads by node, the model's graph as it was.
    const std::size_t nodes = model.graph->nodes().size();
    h.choice = {SavedResultChoice::End::Chosen, 0};
    view->ToggleDoubleGraph();
    ASSERT_TRUE(view->switches().doubleGraph);
    EXPECT_EQ(model.graph->nodes().size(), nodes);
    ASSERT_TRUE(view->savedHeads());
    const PiezoProfile& p = view->profile();
    ASSERT_GE(p.points.size(), 2u);
    EXPECT_EQ(p.points[1].key.uzel, "У1");
    // Current supply head 58 plus the 5 m of the saved calculation gives 63. The return head stays
    // at 21 because only the supply was raised.
    EXPECT_DOUBLE_EQ(p.points[1].savedSupplyHead, 58 + 5.0);
    EXPECT_DOUBLE_EQ(p.points[1].savedReturnHead, 21);
    EXPECT_DOUBLE_EQ(p.points[1].secondSupplyHeadIn, 58 + 5.0);

    // While shown, the command only switches it off.
    const std::size_t asked = h.offered.size();
    // The switch was set by a direct call, so the action's mark is still clear. Triggering sets
    // the mark, the view switches the graph off, and the second slot clears the mark to match.
    piezoAction(*view, piezocommand::doubleGraph)->trigger();
    EXPECT_FALSE(view->switches().doubleGraph);
    EXPECT_FALSE(piezoAction(*view, piezocommand::doubleGraph)->isChecked());
    EXPECT_EQ(h.offered.size(), asked);
}

TEST_F(PiezoCommandsTest, TableWindowIsASnapshotWithSpannedHeaders) {
    PiezoTableWindow* table = view->OpenTable();
    ASSERT_NE(table, nullptr);
    std::unique_ptr<PiezoTableWindow> owned(table);
    ASSERT_EQ(host_->windows.size(), 1u);
    const std::size_t points = view->profile().points.size();
    // Two header rows plus a supply and a return row per section: 4 points make 3 sections, and 2
    // + 2 * 3 = 8 rows, twice the points.
    EXPECT_EQ(table->model()->rowCount(), static_cast<int>(2 * points));
    EXPECT_EQ(table->model()->columnCount(), 19);
    // Row 0: "Начальный узел участка" over columns 1 to 3, the losses over 10 to 13.
    EXPECT_EQ(table->columnSpan(0, 1), 3);
    EXPECT_EQ(table->columnSpan(0, 4), 3);
    EXPECT_EQ(table->columnSpan(0, 8), 2);
    EXPECT_EQ(table->columnSpan(0, 10), 4);
    EXPECT_EQ(table->columnSpan(0, 7), 1);
    // Rows 0 and 1 are headers, so row 2 is the first section's supply row and row 3 its return
    // row.
    EXPECT_EQ(table->model()->index(2, 2).data().toString(), QStringLiteral("ИСТ"));
    EXPECT_EQ(table->model()->index(3, 3).data().toString(), QStringLiteral("О"));

    // A snapshot: a later change of the graph's switches leaves it.
    view->switches().doubleGraph = true;
    EXPECT_FALSE(table->tableModel()->doubleGraph());

    table->CopyText();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Код расчетной схемы\t")));
    // One line break fewer than there are rows: breaks separate the rows and none follows the
    // last.
    EXPECT_EQ(copied.count(QStringLiteral("\r\n")), static_cast<int>(2 * points) - 1);
}

// A failed script fails the test with its output. Output that is not JSON gives an empty object,
// so later lookups yield empty values and their checks fail.
QJsonObject probe(const std::string& path) {
    const pelta::testing::ProcessResult r = pelta::testing::runProcess(
        "/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/xlsxprobe.py", path});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).object();
}

TEST_F(PiezoCommandsTest, WorkbooksOfTheGraphAndTheTable) {
    QTemporaryDir out;
    QTemporaryDir noTemplates;
    // The second folder holds no template, so the export has to return an error text and give the
    // host nothing to open.
    EXPECT_NE(view->ExportWorkbook(out.path().toStdString(), noTemplates.path().toStdString()), "");
    EXPECT_TRUE(host_->workbooks.empty());

    ASSERT_EQ(view->ExportWorkbook(out.path().toStdString(), PELTA_PROGRAM_DIR), "");
    ASSERT_EQ(host_->workbooks.size(), 1u);
    const QJsonObject graphBook = probe(host_->workbooks.back());
    const std::size_t sections = view->profile().sectionCount();
    const QJsonObject sheet = graphBook["cells"].toObject()["Лист1"].toObject();
    EXPECT_EQ(sheet["B15"].toObject()["value"].toString(), QStringLiteral("ИСТ"));
    // The shipped template's header rows come with their style.
    const QJsonObject header = sheet["H14"].toObject();
    EXPECT_EQ(header["value"].toString(), QStringLiteral("В начальном узле"));
    EXPECT_TRUE(header["bordered"].toBool());
    EXPECT_TRUE(header["wrapped"].toBool());
    EXPECT_EQ(header["height"].toDouble(), 80.0);
    // Rows start at 15 and each section takes two: 3 sections fill rows 15 to 20, so A20 exists
    // and A21 does not.
    EXPECT_TRUE(sheet.contains(QStringLiteral("A%1").arg(15 + 2 * sections - 1)));
    EXPECT_FALSE(sheet.contains(QStringLiteral("A%1").arg(15 + 2 * sections)));
    EXPECT_EQ(graphBook["images"].toObject()["Лист2"].toInt(), 1);

    std::unique_ptr<PiezoTableWindow> table(view->OpenTable());
    ASSERT_EQ(table->ExportWorkbook(out.path().toStdString(), PELTA_PROGRAM_DIR), "");
    ASSERT_EQ(host_->workbooks.size(), 2u);
    const QJsonObject tableSheet = probe(host_->workbooks.back())["cells"].toObject()["Лист1"].toObject();
    // The table's own export starts one row lower than the graph's, at row 16.
    EXPECT_EQ(tableSheet["B16"].toObject()["value"].toString(), QStringLiteral("ИСТ"));
    EXPECT_FALSE(tableSheet.contains(QStringLiteral("B15")));
}

// A template of one's own in the program folder: its sheets, texts and
// styles stay; the rows go in from row 15, the graph onto its second sheet.
TEST_F(PiezoCommandsTest, TheGraphsWorkbookFillsTheGivenTemplate) {
    QTemporaryDir program;
    QTemporaryDir out;
    // The export looks for its template in this subfolder of the program folder, so it has to be
    // created first.
    const std::string folder = program.filePath("excel/xls").toStdString();
    std::filesystem::create_directories(folder);
    // Writes over the same file each time. Python passes the path as argv[1] and the number of
    // sheets as argv[2]. A failed ASSERT leaves just this lambda, not the test.
    const auto makeTemplate = [&](const char* sheets) {
        const pelta::testing::ProcessResult made = pelta::testing::runProcess(
            "/usr/bin/python3",
            {"-c",
             "import sys, openpyxl\nfrom openpyxl.styles import Font\nb = openpyxl.Workbook()\ns = b.active\n"
             "s.title = 'График'\ns['A1'] = 'Своя шапка'\ns['B14'] = 'Узел'\ns['B14'].font = "
             "Font(bold=True)\n"
             "if sys.argv[2] == '2': b.create_sheet('Рисунок')\nb.save(sys.argv[1])",
             folder + "/PZ1.xlsx", sheets});
        ASSERT_EQ(made.exitStatus, 0) << made.output;
    };
    makeTemplate("2");
    ASSERT_EQ(view->ExportWorkbook(out.path().toStdString(), program.path().toStdString()), "");
    ASSERT_EQ(host_->workbooks.size(), 1u);
    const QJsonObject book = probe(host_->workbooks.back());
    // The sheets have other names than in the shipped template, so this also shows that they are
    // found by position and not by name.
    const QJsonObject sheet = book["cells"].toObject()["График"].toObject();
    EXPECT_EQ(sheet["A1"].toObject()["value"].toString(), QStringLiteral("Своя шапка"));
    EXPECT_EQ(sheet["B14"].toObject()["value"].toString(), QStringLiteral("Узел"));
    EXPECT_TRUE(sheet["B14"].toObject()["bold"].toBool());
    EXPECT_EQ(sheet["B15"].toObject()["value"].toString(), QStringLiteral("ИСТ"));
    EXPECT_EQ(book["images"].toObject()["Рисунок"].toInt(), 1);
    EXPECT_EQ(book["images"].toObject()["График"].toInt(), 0);

    // A template without a second sheet has no place for the graph: a message, no file.
    makeTemplate("1");
    const std::string message = view->ExportWorkbook(out.path().toStdString(), program.path().toStdString());
    EXPECT_NE(message.find("нет листа 2"), std::string::npos) << message;
    // Still the book from the first export: the host was given no second one, and the folder holds
    // no half-written file.
    EXPECT_EQ(host_->workbooks.size(), 1u);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(PiezoCommandsTest, DirectionListAndSectionGoToTheOwner) {
    piezoAction(*view, piezocommand::directions)->trigger();
    EXPECT_EQ(host_->directionLists, 1);
    // Moves from section 0 to section 1, which runs from point 1 to point 2, hence the pair У1 and
    // У2 below.
    key(Qt::Key_Right);
    piezoAction(*view, piezocommand::showSection)->trigger();
    ASSERT_EQ(host_->shownSections.size(), 1u);
    EXPECT_EQ(host_->shownSections[0], std::make_pair(std::string("У1"), std::string("У2")));
}

} // namespace
} // namespace pelta::piezo
