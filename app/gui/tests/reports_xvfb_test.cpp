/*
 * Checks report dialogs and HTML report pages, partly on values filled in by hand and partly on
 * the demo scheme opened in a main frame. The fixture replaces the page opener with one that
 * collects paths, and a test that meets a dialog behind a command installs a runner that reads and
 * closes it. Both hooks are set through free functions and outlast a test object, so teardown
 * clears them. Pictures are saved for the eye, while the assertions go by cell texts, list rows,
 * plain text and file contents.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMenuBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <cmath>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/exports/consumptiontotalsdialog.h"
#include "app/gui/exports/reportdialogs.h"
#include "app/gui/exports/reportpages.h"
#include "app/gui/schemeview/peltaview.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/text/numtext.h"
#include "reports/lengthreports.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

// Pages and dialogs of one test, and the user's data folder in the fixture.
class ReportsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(fixture.folder().string()));
        // The callback captures this fixture, so leaving it installed after the test would let a
        // later report write into a destroyed list.
        setReportPageOpener([this](const QString& path) {
            pages << path;
            return true;
        });
    }
    void TearDown() override {
        setReportPageOpener({});
        setReportDialogRunner({});
    }
    // Gives null both when the document does not open and when the active view is of another type,
    // so callers assert on the result. The view belongs to the frame passed in and must not be
    // used after it.
    CPeltaView* openDemo(MainFrame& frame) {
        const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
        if (!frame.openDocument(QString::fromStdString(demo)))
            return nullptr;
        return qobject_cast<CPeltaView*>(frame.activeSchemeView());
    }
    // A file that cannot be opened gives an empty array, the same as an empty file. A comparison
    // of two results needs a check of the content beside it.
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    GuiFixture fixture;
    QStringList pages;
};

TEST_F(ReportsFixture, ConsumptionTotalsDialog) {
    // The braces set all entries to zero, so totals not assigned below appear as "0", as row 7
    // shows.
    reports::ConsumptionTotals all{}, selected{};
    all[1] = 2.25;
    all[22] = 4;
    selected[1] = 1.5;
    ConsumptionTotalsDialog dialog(nullptr, all, selected,
                                   QStringLiteral("Итоговые значения параметров теплопотребления"));
    testing::savePicture(dialog, "consumption_totals_224");
    QTableWidget* grid = dialog.grid();
    // Row 0 holds the headings, which leaves 14 rows of totals. Rows do not follow the array index
    // throughout: entry 1 is in row 1, but entry 22 is in row 14.
    ASSERT_EQ(grid->rowCount(), 15);
    ASSERT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Параметры"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("Выделенные"));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("2.25"));
    EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("1.5"));
    EXPECT_EQ(grid->item(14, 1)->text(), QStringLiteral("Расход в закрытых системах, т/ч"));
    EXPECT_EQ(grid->item(14, 2)->text(), QStringLiteral("4"));
    EXPECT_EQ(grid->item(7, 2)->text(), QStringLiteral("0"));
}

TEST_F(ReportsFixture, SizeListOfTheDemoFromTheMenu) {
    auto frame = fixture.makeFrame();
    CPeltaView* view = openDemo(*frame);
    ASSERT_NE(view, nullptr);
    QMenu* reportsMenu = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->text() == QStringLiteral("От&четы"))
            reportsMenu = top->menu();
    ASSERT_NE(reportsMenu, nullptr);
    QStringList rows;
    // The runner must be in place before the command is triggered. It copies the rows out while
    // the dialog exists, and the reference cast throws if a dialog of another type arrives.
    setReportDialogRunner([&](QDialog& dialog) {
        auto& list = dynamic_cast<ChoiceDialog&>(dialog);
        testing::savePicture(dialog, "pipe_sizes_5043");
        rows = testing::shownRows(list.list());
        dialog.close();
    });
    frame->action(command::pipeLengthsBySize)->trigger();
    ASSERT_FALSE(rows.isEmpty());
    // Nothing selected: every pipe of the scheme, the total worked out here.
    double supply = 0, ret = 0;
    for (const auto& [key, node] : view->graph()->nodes())
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0) {
                // A link is met from both of its nodes, so counting it at end 0 alone adds it
                // once. Row -1 means that the pipe is absent, and its length is then left out.
                supply += ref.link->supplyRow != -1 ? ref.link->supplyData.dlina : 0;
                ret += ref.link->returnRow != -1 ? ref.link->returnData.dlina : 0;
            }
    // The list adds by size, here by link: the rounded sums may differ by the last unit.
    const QStringList total = rows.last().split('\t');
    ASSERT_EQ(total.size(), 4);
    EXPECT_EQ(total[0], QStringLiteral("Всего"));
    // Column 2 holds the supply length and column 3 the return length; the cells are trimmed
    // before conversion.
    EXPECT_NEAR(total[2].trimmed().toDouble(), supply, 1.0);
    EXPECT_NEAR(total[3].trimmed().toDouble(), ret, 1.0);
    // Without this check, a demo with no lengths would pass by comparing zero with zero.
    EXPECT_GT(supply, 0);
}

TEST_F(ReportsFixture, LengthPageInATextBrowser) {
    model::CNetworkGraph graph;
    // Nodes are put straight into the graph and marked selected, as the links below are, so the
    // report can be tried without a scheme database.
    auto node = [&](const char* uzel) {
        model::ElementRecord record(model::makeNodeKey("1", uzel, " "));
        record.selected = 1;
        return graph.InsertNode(record);
    };
    model::ElementRecord *a = node("A"), *b = node("B"), *c = node("C");
    auto link = [&](model::ElementRecord* from, model::ElementRecord* to, double d, double length) {
        model::SectionLink* l = graph.GetOrAddLink(from, to, {}, true);
        // No database row stands behind the number; a value other than -1 marks both pipes as
        // present.
        l->supplyRow = l->returnRow = 1;
        l->supplyData.diametr_usl = l->returnData.diametr_usl = d;
        l->supplyData.dlina = l->returnData.dlina = length;
        l->selected = 1;
    };
    // Two diameters give the report two sizes to tell apart: 120 of size 100 and 80 of size 200,
    // on supply and return alike.
    link(a, b, 100, 120);
    link(b, c, 200, 80);
    reports::LengthReport report;
    report.addSectionLengths(graph, "Иванов И.И.", "Участок <b>&", 1);
    const std::string page = reports::htmlHeader(reports::kTrunkLengthTitle) + report.writeLengthTables();
    QTextBrowser browser;
    browser.resize(640, 320);
    browser.setHtml(QString::fromStdString(page));
    testing::savePicture(browser, "trunk_section_lengths");
    // The section name contains markup characters. It comes back whole from the plain text only if
    // the report escaped it; a raw <b> would be taken as a tag and vanish.
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Участок <b>&")));
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Всего по системе")));
}

TEST_F(ReportsFixture, PassportFromBothMenuItems) {
    auto frame = fixture.makeFrame();
    CPeltaView* view = openDemo(*frame);
    ASSERT_NE(view, nullptr);
    model::CNetworkGraph& graph = *view->graph();
    // Clearing the marks gives the command an empty selection, which must end in the message and
    // add no page.
    graph.ClearMarks();
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Распредсеть не выбрана");
    frame->action(command::distributionNetworkPassport)->trigger();
    // front() is evaluated only if the check fails, because gtest does not evaluate the streamed
    // message otherwise.
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_TRUE(pages.isEmpty());
    // A path of the demo: a node, its first neighbour and that one's next.
    model::ElementRecord* first = &graph.nodes().begin()->second;
    model::ElementRecord* previous = nullptr;
    // Each step marks a node, a link and the node beyond it. Three full steps therefore mark three
    // links and, without a loop, four nodes; a dead end stops the walk sooner.
    for (int step = 0; step < 3 && first; ++step) {
        first->selected = 1;
        model::ElementRecord* next = nullptr;
        for (model::LinkRef ref : model::linksOf(first))
            if (ref.other() != previous && ref.other() != first) {
                ref.link->selected = 1;
                next = ref.other();
                break;
            }
        if (next)
            next->selected = 1;
        previous = first;
        first = next;
    }
    frame->action(command::distributionNetworkPassport)->trigger();
    // The second menu item is a separate action with its own caption, so it is looked up by object
    // name.
    QAction* twin = frame->findChild<QAction*>(QStringLiteral("command15715twin"));
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->text(), QStringLiteral("Паспорт МС"));
    twin->trigger();
    ASSERT_EQ(pages.size(), 2);
    // Different paths show that the second page did not overwrite the first, so comparing their
    // contents below compares two files.
    EXPECT_NE(pages[0], pages[1]);
    const QByteArray page = contents(pages[0]);
    // This also keeps the equality below from passing on two unreadable files, which would both
    // read as empty.
    EXPECT_TRUE(page.contains("Приложение Б"));
    EXPECT_EQ(page, contents(pages[1]));
    QTextBrowser browser;
    browser.resize(800, 600);
    browser.setHtml(QString::fromUtf8(page));
    testing::savePicture(browser, "distribution_passport");
}

} // namespace
} // namespace pelta::app
