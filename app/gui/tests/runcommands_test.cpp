// Runs started from the scheme view with a stand-in trelk: the closing lines,
// one reload per child (of the results alone after a run that wrote nothing
// else), the inner scheme found again by its key, the view
// after its database went away, a second start refused, the automated
// substation question, the deviations series; and the menu-mode commands.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>

#include <fstream>
#include <iterator>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/dialogs/momentdialog.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/runs/calcsettingsdialogs.h"
#include "app/runs/closingtext.h"
#include "app/runs/protocolbar.h"
#include "app/shell/commandtable.h"
#include "app/shell/shellsettings.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/peltadoc.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "platform/fs/tempfolder.h"

namespace pelta::app {
namespace {

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The steps the stand-in trelk takes, whatever its arguments.
class FakeSteps {
public:
    explicit FakeSteps(const QString& steps) { qputenv("FAKECHILD_STEPS", steps.toUtf8()); }
    ~FakeSteps() { qunsetenv("FAKECHILD_STEPS"); }
};

class ViewRuns : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(FAKECHILD_PROGRAM, programs.path() / "trelk");
        scheme = fixture.copyOfBuilt("demo.mdb");
        frame = std::make_unique<MainFrame>(fixture.profile(), fixture.session(), fixture.settings(),
                                            programs.path(), fixture.prompter());
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.string())));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        ASSERT_NE(view, nullptr);
    }
    // "Фактический..." accepted as it opens.
    void startActualRun() {
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<ActualCalcSettingsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->accept();
        });
        frame->action(command::actualRun)->trigger();
    }
    void waitForTheView() {
        for (int i = 0; i < 800 && view->runActive(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(10);
        }
        QApplication::processEvents();
    }
    QStringList protocolLines() const { return frame->protocolView()->text().split('\n'); }

    testing::GuiFixture fixture;
    fs::TempFolder programs{"pelta-view-runs"};
    std::filesystem::path scheme;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;
};

// The run's end: its closing lines, one reload, the information shown, the
// current node forgotten, the run kind kept.
TEST_F(ViewRuns, EachExitEndsWithItsLinesAndOneReload) {
    struct Case {
        const char* steps;
        int code;
    };
    for (const Case c : {Case{"print:Обрабатывается файл\n|exit:0", 0}, Case{"exit:2", 2}, Case{"exit:3", 3},
                         Case{"exit:1", 1}, Case{"signal", kRunInterrupted}}) {
        FakeSteps steps(QString::fromUtf8(c.steps));
        view->switches().isPeltaInf = 0;
        // The actual run writes results alone: they are read again, the network kept.
        int reloads = 0, networkReloads = 0;
        const model::CNetworkGraph* held = view->graph();
        const QMetaObject::Connection counting =
            QObject::connect(&view->document(), &SchemeDocument::resultsLoaded, [&reloads] { ++reloads; });
        const QMetaObject::Connection countingNetwork = QObject::connect(
            &view->document(), &SchemeDocument::networkLoaded, [&networkReloads] { ++networkReloads; });
        startActualRun();
        EXPECT_TRUE(view->runActive()) << c.steps;
        waitForTheView();
        QApplication::processEvents();
        ASSERT_FALSE(view->runActive()) << c.steps;
        QObject::disconnect(counting);
        QObject::disconnect(countingNetwork);
        EXPECT_EQ(reloads, 1) << c.steps;
        EXPECT_EQ(networkReloads, 0) << c.steps;
        EXPECT_EQ(view->graph(), held) << c.steps;
        const QStringList closing = calculationClosingLines(c.code);
        EXPECT_EQ(protocolLines().mid(protocolLines().size() - closing.size()), closing) << c.steps;
        // The protocol begins with the command text of the run.
        EXPECT_TRUE(protocolLines().front().contains(QStringLiteral("trelk\" \"")));
        EXPECT_TRUE(protocolLines().front().contains(QStringLiteral("  -iter 20 -Tn")));
        EXPECT_EQ(view->switches().isPeltaInf, 1);
        EXPECT_EQ(view->runKind(), 3);
        EXPECT_NE(view->graph(), nullptr);
        EXPECT_EQ(view->currentNode(), nullptr);
    }
}

// The inner scheme of a node comes back after the reload; a node deleted
// meanwhile gives the whole network.
TEST_F(ViewRuns, TheInnerSchemeIsFoundAgainByItsKey) {
    FakeSteps steps(QStringLiteral("exit:0"));
    const model::ElementRecord* consumer = nullptr;
    for (const auto& [key, node] : view->graph()->nodes())
        if (node.nodeClass == 1 && node.supplyRow > 0) {
            consumer = &node;
            break;
        }
    ASSERT_NE(consumer, nullptr);
    const model::NodeKey key = consumer->key;
    const int row = consumer->supplyRow;
    const int returnRow = consumer->returnRow;
    view->ShowSchemeOfKey(key);
    ASSERT_NE(view->shownComposite(), nullptr);
    startActualRun();
    waitForTheView();
    ASSERT_NE(view->shownComposite(), nullptr);
    EXPECT_EQ(view->shownComposite()->key, key);
    EXPECT_TRUE(view->frameTitle().contains(QString::fromStdString(key.uzel).trimmed()));

    {
        dao::Database other;
        other.open(scheme.string());
        other.execute("DELETE FROM [Потребитель реальный] WHERE nomer IN (?, ?)",
                      {dao::Variant(row), dao::Variant(returnRow)});
    }
    startActualRun();
    waitForTheView();
    EXPECT_EQ(view->shownComposite(), nullptr);
    ASSERT_NE(view->graph(), nullptr);
    EXPECT_EQ(view->graph()->FindNode(key), nullptr);
}

// A scheme file gone before the reload: an empty view and the reason, no crash.
TEST_F(ViewRuns, ASchemeThatDoesNotReopenLeavesAnEmptyView) {
    FakeSteps steps(QStringLiteral("sleep:300|exit:0"));
    startActualRun();
    ASSERT_TRUE(view->runActive());
    std::filesystem::remove(scheme);
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "файла нет");
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "не открывается после расчета");
    waitForTheView();
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_EQ(view->model(), nullptr);
    EXPECT_EQ(view->graph(), nullptr);
    view->Redraw(true);
    view->viewport()->grab();
    EXPECT_FALSE(view->commandEnabled(command::returnFromInner));
}

// While a child of the view runs, a second start is refused before its dialog.
TEST_F(ViewRuns, ASecondStartWhileTheChildRunsIsRefused) {
    FakeSteps steps(QStringLiteral("sleep:800|exit:0"));
    startActualRun();
    ASSERT_TRUE(view->runActive());
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "еще выполняется");
    frame->action(command::plannedRun)->trigger(); // no dialog: none is accepted
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    waitForTheView();
    EXPECT_EQ(view->runKind(), 3);
}

// A planned run that sizes throttling devices on a scheme with an automated
// substation asks first; Cancel starts nothing.
TEST_F(ViewRuns, CancelAtTheAutomatedSubstationQuestionStartsNothing) {
    FakeSteps steps(QStringLiteral("exit:0"));
    view->document().document().database()->execute(
        "UPDATE [Потребитель реальный] SET pr_avtomat = 'А' WHERE nomer IN (SELECT nomer FROM [Потребитель "
        "реальный] LIMIT 2)");
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<PlannedCalcSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
    fixture.prompter().expectMessageBox(prompt::Answer::Cancel, "автоматизированных тепловых пунктов");
    frame->action(command::plannedRun)->trigger();
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_FALSE(view->runActive());
    EXPECT_TRUE(frame->lastRunRequest().arguments.isEmpty());
    EXPECT_EQ(view->runKind(), 1);
}

// The 24-hour series without its archive: the archive's message, then one
// run per hour on one protocol, ending with the series' line.
TEST_F(ViewRuns, TheDeviationsSeriesRunsItsHoursOnOneProtocol) {
    FakeSteps steps(QStringLiteral("print:час\n|exit:0"));
    fixture.profile().writeString("Settings", "server", PELTA_PROGRAM_DIR);
    fixture.profile().writeString("Settings", "project", "no-such-archive.db");
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<DeviationSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept(); // "Расчет за 24 часа" on yesterday
    });
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "no-such-archive.db");
    frame->action(command::deviationsRun)->trigger();
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    ASSERT_TRUE(view->runActive());
    waitForTheView();
    const QStringList lines = protocolLines();
    EXPECT_EQ(lines.back(), "Анализирующий расчет за 24 часа закончен");
    const QStringList commands = lines.filter(QStringLiteral(" -time \""));
    ASSERT_GE(commands.size(), 1);
    EXPECT_EQ(commands.size(), lines.filter(QStringLiteral("час")).size() - lines.filter("Час ").size() - 1);
    EXPECT_TRUE(commands.front().contains(QStringLiteral(" 20:00:00\"")));
    for (const QString& command : commands)
        EXPECT_TRUE(command.endsWith(QStringLiteral(" -no_current"))) << command.toStdString(); // blanks go
    EXPECT_EQ(view->runKind(), 2);
}

// A chosen moment whose outdoor temperature the archive does not hold: the
// message naming the tag, no run.
TEST_F(ViewRuns, AMomentWithoutItsTemperatureIsNotRun) {
    fixture.profile().writeString("Settings", "server", PELTA_PROGRAM_DIR);
    fixture.profile().writeString("Settings", "project", "demo-archive.db");
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<DeviationSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTimer::singleShot(0, [] {
            auto* timeDialog = qobject_cast<CEnterTimeDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(timeDialog, nullptr);
            timeDialog->datePicker()->setDate(QDate(2001, 1, 1));
            timeDialog->timePicker()->setTime(QTime(3, 0, 0));
            timeDialog->accept();
        });
        qobject_cast<QPushButton*>(dialog->control(1340))->click();
    });
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "parametri\\temp_vozdyha2");
    const std::string before = bytesOf(scheme);
    frame->action(command::deviationsRun)->trigger();
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_FALSE(view->runActive());
    EXPECT_TRUE(frame->lastRunRequest().arguments.isEmpty());
}

// A normative heat-loss run that ends non-zero says only that it was not
// made; the view reloads all the same and keeps the run's kind.
TEST_F(ViewRuns, ANormativeLossRunEndingNonZeroSaysOnlySo) {
    FakeSteps steps(QStringLiteral("exit:3"));
    const auto chooseFirst = [] {
        auto* dialog = qobject_cast<ChoiceDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->show();
        QApplication::processEvents();
        ASSERT_GT(dialog->list()->count(), 0);
        dialog->list()->setCurrentRow(0);
        dialog->list()->item(0)->setSelected(true);
        dialog->accept();
    };
    QTimer::singleShot(0, [chooseFirst] {
        chooseFirst();
        QTimer::singleShot(0, chooseFirst);
    });
    fixture.prompter().expectMessageBox(prompt::Answer::Ok,
                                        "Расчет тепловых потерь не производится.\nСмотрите файл протокола");
    frame->action(command::normativeLossRun)->trigger();
    ASSERT_TRUE(view->runActive());
    waitForTheView();
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_EQ(view->runKind(), 256);
    EXPECT_NE(view->graph(), nullptr);
}

// "Просмотр схемы" never asks; "Ввод схемы" for a user without rights is refused.
TEST_F(ViewRuns, MinimumAccessAlwaysAndFullAccessByRights) {
    frame->action(command::minimumAccess)->trigger();
    EXPECT_EQ(view->menuMode(), kMenuModeMinimum);
    EXPECT_FALSE(view->CanEdit());
    EXPECT_TRUE(frame->action(command::minimumAccess)->isChecked());
    EXPECT_FALSE(frame->action(command::fullAccess)->isChecked());
    EXPECT_TRUE(frame->toolbar(SchemeToolbar)->isHidden());
    frame->action(command::fullAccess)->trigger();
    EXPECT_EQ(view->menuMode(), kMenuModeFull);
    EXPECT_TRUE(view->CanEdit());
    EXPECT_TRUE(frame->action(command::fullAccess)->isChecked());

    fixture.session().logIn("Гость", 1); // neither administrator nor mode group
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Гость не имеет прав на редактирование");
    frame->action(command::minimumAccess)->trigger();
    frame->action(command::fullAccess)->trigger();
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_EQ(view->menuMode(), kMenuModeMinimum);
}

// The administrator on a mode-group file (opened read-only): "сделать копию"
// No keeps the mode; Yes moves the document to the copy, and what is saved
// later goes to the copy only.
TEST(MenuModes, ACopyOfAReadOnlySchemeTakesTheLaterSaves) {
    testing::GuiFixture fixture;
    const std::filesystem::path original = fixture.copyOfBuilt("demo.mdb");
    {
        dao::Database scheme;
        scheme.open(original.string());
        scheme.execute("UPDATE users SET [right] = 0");
    }
    const std::filesystem::path copy = fixture.folder() / "копия.mdb";
    auto frame = fixture.makeFrame();
    frame->setDocumentChoosers(
        {[&copy](const std::string&) -> std::optional<std::string> { return copy.string(); }, {}});
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "только для чтения");
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(original.string())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->IsSchemeReadOnly());
    EXPECT_EQ(view->menuMode(), kMenuModeMinimum);
    const std::string before = bytesOf(original);

    // A user without mode rights is refused on a read-only file too and keeps the mode.
    fixture.session().logIn("Гость", 1);
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Гость не имеет прав на редактирование");
    frame->action(command::fullAccess)->trigger();
    EXPECT_EQ(view->menuMode(), kMenuModeMinimum);
    fixture.session().logIn(kAdministratorName, 0);

    fixture.prompter().expectMessageBox(prompt::Answer::No, "Файл только для чтения, сделать копию?");
    frame->action(command::fullAccess)->trigger();
    EXPECT_EQ(view->menuMode(), kMenuModeMinimum);
    EXPECT_FALSE(std::filesystem::exists(copy));

    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Файл только для чтения, сделать копию?");
    frame->action(command::fullAccess)->trigger();
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_EQ(view->menuMode(), kMenuModeFull);
    EXPECT_EQ(view->documentPath(), QString::fromStdString(copy.string()));
    EXPECT_FALSE(view->IsSchemeReadOnly());
    EXPECT_TRUE(view->CanEdit());
    ASSERT_NE(view->graph(), nullptr);
    EXPECT_FALSE(view->graph()->nodes().empty());

    view->document().document().database()->execute("UPDATE [Потребитель реальный] SET [pr_avtomat] = 'А'");
    view->markModified();
    EXPECT_TRUE(frame->saveDocument());
    EXPECT_EQ(bytesOf(original), before);
    dao::Database saved;
    saved.open(copy.string());
    EXPECT_TRUE(saved.tableExists("Потребитель реальный"));
}

} // namespace
} // namespace pelta::app
