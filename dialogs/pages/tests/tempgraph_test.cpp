// The temperature-graph pages: the writers' bytes, the schedule tables, the
// stored graph and its edits, the charts probed in images, the schedule
// window's checks and caption, and the heat-source page with its saving.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <cmath>
#include <filesystem>
#include <sqlite3.h>

#include "dialogs/consumers/tempschedulerun.h"
#include "dialogs/consumers/tests/scheduleinputs.h"
#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/pages/heatsourcepages.h"
#include "dialogs/pages/heatsourcewindow.h"
#include "dialogs/pages/tempgraphpages.h"
#include "dialogs/pages/tempgraphsource.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::dialogs::testing {
namespace {

using consumers::ScheduleKind;
using consumers::TempScheduleRecord;
namespace ci = consumers::testing;

// Stored graphs, computed schedules and their charts are tested on a scheme whose graph tables
// start empty. A page is placed in a window that records refresh flags, edits are sent to the page
// or its grid, and results are read back through a separate connection or compared as a whole
// dump. The calculation window and message boxes are replaced by a runner and a script, which
// keeps the saving path free of modal loops. The last tests use the full heat-source window, where
// a refresh or a new source code must reach the right pages.
constexpr const char* kNorm = "TN_График нормативных температур";
constexpr const char* kGraph = "TG_Развернутый температурный график";

// A heat-source window as the graph pages see it: it counts the refreshes.
class RecordingSourceWindow : public CMainPageDialog, public HeatSourceGraphWindow {
public:
    // No databases and key 0 are enough, as this window only holds a page. Its title matters: it
    // becomes the first line of the exported text.
    RecordingSourceWindow() : CMainPageDialog(nullptr, 0) { setWindowTitle(QStringLiteral("Окно")); }
    // Returns false for an empty capacity, so a caller can tell an absent value from a given one.
    bool GetNRaspTexts(std::string& value, std::string& caption, std::string& unit) override {
        value = capacity;
        caption = "Располагаемая мощность";
        unit = "Гкал/ч";
        return !capacity.empty();
    }
    // The flags are kept in order of arrival, so a test sees both how many refreshes came and
    // which: 2 after an edited value, 0 after a stored schedule.
    void RefreshGraphPages(int flag) override { refreshes.push_back(flag); }
    std::string capacity = "150";
    std::vector<int> refreshes;
};

// Fixture for the graph tests: source 41 with code И9 in system 1, whose outdoor temperatures run
// from 8 down to -26. TearDown undoes the hooks a test installs.
class TempGraphPages : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // Both graph tables are emptied first, so row counts and new codes depend only on what a
        // test inserts.
        execute({"DELETE FROM [" + std::string(kNorm) + "]", "DELETE FROM [" + std::string(kGraph) + "]",
                 "INSERT INTO [Источник тепла] (nomer, kod_ist, nomer_sys, n_rasp) VALUES (41, 'И9', 1, 150)",
                 "UPDATE [Система теплоснабжения] SET t_vnew = 8, t_or = -26"});
    }
    // The chooser, the opener and the runner are not members of the fixture and outlive a test,
    // and some of them hold references to a test's locals. They are cleared here, before the base
    // class takes the scheme down.
    void TearDown() override {
        setColumnChooser({});
        setDocumentOpener({});
        CTempGraph_HEATSOURCE::setWindowRunner({});
        prompter_.reset();
        PagesTest::TearDown();
    }
    // Stores a graph of the given kind under code 5. The rows go in as 8, -10, 0, out of order, so
    // a page that shows 8, 0, -10 must have sorted them.
    void storedGraph(const std::string& tip) {
        execute(
            {"INSERT INTO [" + std::string(kNorm) + "] (year, kod_ist, tip, kod_tg) VALUES ('2025', 'И9', '" +
                 tip + "', 5)",
             "INSERT INTO [" + std::string(kGraph) +
                 "] (kod_tg, tn, Q_otn, t1, t2, t3, tv, t_bn, tg) VALUES (5, 8, 0.3, 70, 40, 50, 71, 18, 60)",
             "INSERT INTO [" + std::string(kGraph) +
                 "] (kod_tg, tn, Q_otn, t1, t2, t3, tv, t_bn, tg) VALUES (5, -10, 0.6, 110, 55, 70, 111, 18, "
                 "60)",
             "INSERT INTO [" + std::string(kGraph) +
                 "] (kod_tg, tn, Q_otn, t1, t2, t3, tv, t_bn, tg) VALUES (5, 0, 0.4, 90, 50, 60, 91, 18, "
                 "60)"});
    }
    void expectBoxes(const std::vector<std::pair<prompt::Answer, std::string>>& boxes) {
        // The old prompter goes first. Plain assignment would make the new one while the old one
        // was still installed, and then destroy the old one after it.
        prompter_.reset();
        auto script = std::make_unique<prompt::ScriptedPrompter>(
            [](const std::string& problem) { ADD_FAILURE() << problem; });
        for (const auto& [answer, text] : boxes)
            script->expectMessageBox(answer, text);
        prompter_ = std::make_unique<prompt::ScopedPrompter>(std::move(script));
    }
    // Reads a graph through its own connection, in the order the rows were stored. An empty cell
    // becomes NAN, which compares unequal to any number, so a value that was not stored cannot
    // pass an EXPECT_EQ.
    std::vector<std::vector<double>> graphRows(int code) const {
        dao::Database db;
        db.open(scheme_);
        dao::Recordset rs(db);
        rs.open("SELECT tn, Q_otn, t1, t2, t3, tv, t_bn, tg FROM [" + std::string(kGraph) +
                "] WHERE kod_tg = " + std::to_string(code) + " ORDER BY rowid");
        std::vector<std::vector<double>> rows;
        for (; !rs.isEOF(); rs.moveNext()) {
            std::vector<double> row;
            for (int i = 0; i < 8; ++i)
                row.push_back(rs.value(i).isNullish() ? NAN : rs.value(i).toDouble());
            rows.push_back(row);
        }
        return rows;
    }
    // Keeps the script installed after expectBoxes returns, until the next call, a reset or
    // TearDown.
    std::unique_ptr<prompt::ScopedPrompter> prompter_;
};

// A window holding one stored-graph page.
struct GraphWindow {
    // The page is put into the recording window, so its edits arrive in window.refreshes and its
    // exports carry that window's title.
    explicit GraphWindow(CDatabaseSet* set) {
        page = new CMain_TempGraph2(set, "2025", "И9", 41);
        window.AddPages(nullptr, nullptr, nullptr, {{page, QStringLiteral("Ввод графика")}});
    }
    RecordingSourceWindow window;
    CMain_TempGraph2* page;
};

TEST_F(TempGraphPages, StoredGraphRowsColumnsAndEdits) {
    storedGraph("П");
    GraphWindow w(&set());
    CEditGrid& grid = *w.page->grid();
    // One title row and the three stored rows.
    ASSERT_EQ(grid.Rows(), 4);
    EXPECT_EQ(grid.GetCellText(1, 0), "8");
    EXPECT_EQ(grid.GetCellText(2, 0), "0");
    EXPECT_EQ(grid.GetCellText(3, 0), "-10");
    EXPECT_EQ(grid.columnCount(), 6);
    EXPECT_EQ(grid.GetCellText(0, 5), "Температура горячей воды, Град.С");
    EXPECT_EQ(grid.GetCellText(3, 5), "60");
    // The with-wind column under "П" is column 3; the row reads -10.7, its key is -10.
    grid.SetCellText(3, 0, "-10.7");
    // The column comes first here and the row second, the reverse of GetCellText. The return value
    // 1 means the value was stored, 0 that it was refused.
    EXPECT_EQ(w.page->OnCellEdited(3, 3, "12.3456789"), 1);
    EXPECT_EQ(w.window.refreshes, std::vector<int>{2});
    dao::Database db;
    db.open(scheme_);
    dao::Recordset rs(db);
    rs.open("SELECT tv FROM [" + std::string(kGraph) + "] WHERE kod_tg = 5 AND tn = -10");
    // The full number is kept, not one rounded to what the grid shows.
    EXPECT_EQ(rs.value(0).toDouble(), 12.3456789);
    // Column 0 is the key: refused, nothing written.
    const std::string before = dump();
    EXPECT_EQ(w.page->OnCellEdited(0, 1, "9"), 0);
    EXPECT_EQ(dump(), before);
    // A read-only window writes nothing.
    exportSession().isEdit = 0;
    EXPECT_EQ(w.page->OnCellEdited(3, 3, "1"), 0);
    EXPECT_EQ(dump(), before);
    exportSession().isEdit = 1;

    // The kind decides the columns: 6 for П as checked above, 7 for О, and 5 for СВ and for an
    // empty kind.
    for (const auto& [tip, columns] :
         std::vector<std::pair<std::string, int>>{{"О", 7}, {"СВ", 5}, {"", 5}}) {
        execute({"UPDATE [" + std::string(kNorm) + "] SET tip = '" + tip + "'"});
        // The kind was changed in the file behind the page, so the page must read it again.
        w.page->Reload();
        EXPECT_EQ(w.page->grid()->columnCount(), columns) << tip;
    }
}

TEST_F(TempGraphPages, StoredGraphWithoutCodeIsEmpty) {
    execute({"INSERT INTO [" + std::string(kNorm) + "] (year, kod_ist, tip) VALUES ('2025', 'И9', 'О')"});
    GraphWindow w(&set());
    // Without a graph code there is nothing to look up, and only the title row remains.
    EXPECT_EQ(w.page->grid()->Rows(), 1);
    EXPECT_FALSE(w.page->graphCode());
    CGraph_TempGraph2 chart(&set(), "2025", "И9", 41);
    EXPECT_TRUE(chart.xLabels().empty());
    const QImage image = chart.chartImage();
    // The axis is drawn even with no points: x = 75 is its left edge.
    EXPECT_EQ(image.pixelColor(75, 150), QColor(Qt::black));
}

TEST_F(TempGraphPages, WritersBytesChoiceAndFiles) {
    execute({"INSERT INTO [" + std::string(kNorm) +
                 "] (year, kod_ist, tip, kod_tg) VALUES ('2025', 'И9', 'О', 5)",
             "INSERT INTO [" + std::string(kGraph) + "] (kod_tg, tn, Q_otn, t1) VALUES (5, 8, 0.25, 70)",
             "INSERT INTO [" + std::string(kGraph) + "] (kod_tg, tn, Q_otn, t1) VALUES (5, -10, 0.5, 110)"});
    GraphWindow w(&set());
    // The choice: column 2, then column 0.
    setColumnChooser([](ColumnList& columns, QWidget*) {
        // texts and data run side by side, so both are reordered together; data holds the column
        // numbers that are written out.
        columns.texts = {columns.texts[2], columns.texts[0]};
        columns.data = {2, 0};
        return true;
    });
    std::string text;
    ASSERT_EQ(w.page->WriteSpreadsheetText(text), 1);
    const std::string supply = "Температура сетевой воды в подающем трубопроводе, Град.С";
    const std::string outdoor = "Температура наружного воздуха, Град.С";
    // The title line ends in a full stop and a lone carriage return, while the rows end in both
    // characters. The chosen order holds for titles and values alike: 70 before 8.
    EXPECT_EQ(text, "Окно.\r" + supply + "\t" + outdoor + "\r\n70\t8\r\n110\t-10\r\n");
    ASSERT_EQ(w.page->WriteHtml(text), 1);
    // This page's HTML stops at its last row, with no closing tags; the input list of the schedule
    // window does write them.
    EXPECT_TRUE(text.ends_with("<tr><td>110</td><td>-10</td></tr>")) << text;

    // Names choose their writers by extension in any case.
    const std::string folder = folder_ + "/out";
    std::filesystem::create_directories(folder);
    for (const auto& [name, html] : std::vector<std::pair<std::string, bool>>{
             {"a.html", true}, {"b.HTM", true}, {"c.xls", false}, {"d.XLS", false}}) {
        const QString path = QString::fromStdString(folder + "/" + name);
        ASSERT_TRUE(w.page->SaveToFile(path, html ? 0 : 1)) << name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The first bytes tell the two writers apart: the HTML tag, or the window title of the
        // tab-separated text.
        EXPECT_EQ(bytes.startsWith("<html>"), html) << name;
        EXPECT_EQ(bytes.startsWith("Окно.\r"), !html) << name;
    }

    // Cancelling the choice: no file, nothing on the clipboard.
    setColumnChooser([](ColumnList&, QWidget*) { return false; });
    const QString cancelled = QString::fromStdString(folder + "/cancelled.xls");
    EXPECT_FALSE(w.page->SaveToFile(cancelled, 0));
    EXPECT_FALSE(QFile::exists(cancelled));
    // The clipboard is filled first, so an untouched clipboard can be told from one that was
    // emptied.
    QApplication::clipboard()->setText(QStringLiteral("прежнее"));
    w.page->OnCopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("прежнее"));

    // Print: the HTML in the private folder, handed to the opener.
    setColumnChooser({});
    // This chooser accepts the list as offered, so the columns keep their order and the printed
    // page contains 110.
    setColumnChooser([](ColumnList&, QWidget*) { return true; });
    QString opened;
    // The path is only noted and no program is started; returning true reports the document as
    // opened.
    setDocumentOpener([&opened](const QString& path) {
        opened = path;
        return true;
    });
    const QString printed = w.page->PrintToFile();
    EXPECT_EQ(opened, printed);
    EXPECT_TRUE(printed.endsWith(QStringLiteral("/Temp.htm")));
    EXPECT_FALSE(printed.startsWith(QStringLiteral("/tmp/Temp.htm")));
    QFile file(printed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<td>110</td>"));
}

// A window with a computed heating schedule (150/70 °C, -26 … 8 °C).
struct ScheduleWindow {
    // The headers are set before the uncut copy is made, so that both records carry them. The name
    // with <b>& is there to test escaping in the HTML export.
    explicit ScheduleWindow(TempScheduleRecord r) : real(std::move(r)) {
        real.inputNames = {"Сезон", "Код источника тепла", "Наименование"};
        real.headers = {"2025", "И9", "График <b>&"};
        uncut = consumers::makeUncutRecord(real);
        window = std::make_unique<CTempGraph>(&real, &uncut);
    }
    TempScheduleRecord real;
    TempScheduleRecord uncut;
    // Points at the two records above, so it is declared last and destroyed first; a copied or
    // moved struct would leave it pointing at the old ones.
    std::unique_ptr<CTempGraph> window;
};

TEST_F(TempGraphPages, ScheduleWindowTablesAndInputs) {
    ScheduleWindow s(consumers::makeHeatingRecord(ci::heatingInput()));
    ASSERT_TRUE(s.window->ok());
    EXPECT_EQ(s.window->windowTitle().toStdString(), "Температурный график : График <b>& ( Отопительный )");
    CEditGrid& table = *s.window->tablePage()->grid();
    EXPECT_EQ(table.columnCount(), 7);
    EXPECT_EQ(table.Rows(), 36); // 35 rows from 8 to -26 and the titles
    // Row 35 is -26 °C: relative heat 1 (two decimals), supply 150 (one).
    EXPECT_EQ(table.GetCellText(35, 0), "-26");
    EXPECT_EQ(table.GetCellText(35, 1), "1");
    EXPECT_EQ(table.GetCellText(35, 2), "150");
    // Relative heat at 8 °C: (18 - 8) / (18 + 26) = 0.2273 -> 0.23 with two decimals.
    EXPECT_EQ(table.GetCellText(1, 1), "0.23");
    // An edit changes the record's array only.
    EXPECT_EQ(s.window->tablePage()->OnCellEdited(2, 35, "151.5"), 1);
    // Row 35 of the grid is index 34 of the array, because grid row 0 holds the titles.
    EXPECT_EQ(s.real.columns()[2][34], 151.5);

    // The input list: whole, escaped, ending as the page does.
    CIsh_TempGraph& inputs = *s.window->inputPage();
    // The title row and 17 inputs; the three given headers come first, so the name is on row 3.
    EXPECT_EQ(inputs.grid()->Rows(), 18);
    EXPECT_EQ(inputs.grid()->GetCellText(3, 2), "График <b>&");
    std::string html;
    ASSERT_EQ(inputs.WriteHtml(html), 1);
    EXPECT_TRUE(html.ends_with("</table>\r</body>\r</html>"));
    // The angle brackets and the ampersand must be escaped here, while the tab-separated text
    // below keeps them as typed.
    EXPECT_NE(html.find("<td>График &lt;b&gt;&amp;</td>"), std::string::npos);
    std::string sheet;
    ASSERT_EQ(inputs.WriteSpreadsheetText(sheet), 1);
    EXPECT_TRUE(sheet.starts_with("Температурный график : График <b>& ( Отопительный ).\r№"));
}

TEST_F(TempGraphPages, LongTableExportsWhole) {
    CMainPageDialog holder(nullptr, 0);
    auto* page = new CMain_TempGraph;
    holder.AddPages(nullptr, nullptr, nullptr, {{page, QStringLiteral("x")}});
    // Two columns and 501 rows, the first of them for titles; only column 0 is filled, with 1 to
    // 500.
    page->grid()->SetupGrid(2, 501, nullptr, nullptr, 2, nullptr);
    for (int r = 1; r <= 500; ++r)
        page->grid()->SetCell(0, r, std::to_string(r), 0);
    setColumnChooser([](ColumnList&, QWidget*) { return true; });
    std::string text;
    ASSERT_EQ(page->WriteSpreadsheetText(text), 1);
    // The title line ends in a carriage return alone and adds nothing here, so 501 is the row of
    // titles and 500 rows of values.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 501);
    // The second column is empty, yet its tab is still written, so rows keep the same number of
    // fields.
    EXPECT_TRUE(text.ends_with("\r\n500\t\r\n"));
}

TEST_F(TempGraphPages, ScheduleWindowChecks) {
    {
        // Cut-offs the wrong way round pass the uncut schedule and fail the real one.
        consumers::HeatingScheduleInput in = ci::heatingInput();
        // The lower cut-off of 120 lies above the upper one of 100. The uncut schedule does not
        // use them, so the refusal must come from the real one.
        in.t1_2r = 120;
        in.t1_4r = 100;
        ScheduleWindow s(consumers::makeHeatingRecord(in));
        EXPECT_FALSE(s.window->ok());
        // Two schedules are computed for the window, but the user gets a single message.
        EXPECT_EQ(messages_.size(), 1u);
        EXPECT_FALSE(s.window->chartPage());
    }
    messages_.clear();
    {
        consumers::HeatingScheduleInput in = ci::heatingInput();
        // Both outdoor temperatures are 0 and one row is asked for, so there is no range to spread
        // a schedule over; again one message.
        in.tn_5 = 0;
        in.tn_1 = 0;
        in.rowCount = 1;
        ScheduleWindow s(consumers::makeHeatingRecord(in));
        EXPECT_FALSE(s.window->ok());
        EXPECT_EQ(messages_.size(), 1u);
    }
    // A raised schedule has no mixing curve: its box is hidden, and index 2 stays invisible in
    // both sets of curves.
    ScheduleWindow raised(consumers::makeRaisedRecord(ci::raisedInput()));
    ASSERT_TRUE(raised.window->ok());
    EXPECT_EQ(raised.window->windowTitle().toStdString(),
              "Температурный график : График <b>& ( Повышенный )");
    EXPECT_EQ(raised.window->tablePage()->grid()->columnCount(), 6);
    CGraph_TempGraph& chart = *raised.window->chartPage();
    EXPECT_FALSE(chart.mixingAvailable());
    EXPECT_TRUE(chart.lineBox(2)->isHidden());
    EXPECT_FALSE(chart.set(0)[2].visible);
    EXPECT_FALSE(chart.set(1)[2].visible);
}

TEST_F(TempGraphPages, ChartLayoutLabelsAndCurves) {
    ScheduleWindow s(consumers::makeHeatingRecord(ci::heatingInput()));
    CGraph_TempGraph& chart = *s.window->chartPage();
    // With no wind the wind curves lie on the supply curves: hidden here.
    chart.set(0)[3].visible = false;
    chart.set(1)[3].visible = false;
    // 8 °C at the left edge, -26 °C at the right; labels every 40 pixels.
    EXPECT_EQ(chart.mapPoint(8, 0), QPoint(75, 278));
    // The 34 degrees from 8 to -26 span 540 pixels, so the right edge is 75 + 540 = 615.
    EXPECT_EQ(chart.mapPoint(-26, 150).x(), 615);
    // 278 - 150 * 238 / 200 = 99.5, truncated.
    EXPECT_EQ(chart.mapPoint(-26, 150).y(), 99);
    const std::vector<std::string> xs = chart.xLabels();
    // Labels at 0, 40, 80 and so on up to 520 fit into 540 pixels, which makes 14.
    ASSERT_EQ(xs.size(), 14u);
    EXPECT_EQ(xs[0], "   8");
    // 8 - 40 * 34 / 540 = 5.48 -> 5; 8 - 520 * 34 / 540 = -24.74 -> -25.
    EXPECT_EQ(xs[1], "   5");
    EXPECT_EQ(xs[13], " -25");
    // The figures match a step of 14 pixels with 200 degrees over 238 pixels: 14 * 200 / 238 =
    // 11.76 gives 12, and 42 * 200 / 238 = 35.3 gives 35.
    const std::vector<std::string> ys = chart.yLabels();
    EXPECT_EQ((std::vector<std::string>(ys.begin(), ys.begin() + 5)),
              (std::vector<std::string>{"   0", "  12", "  24", "  35", "  47"}));

    const QImage image = chart.chartImage();
    EXPECT_EQ(image.pixelColor(660, 60), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(75, 150), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(300, 278), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(135, 101), QColor(180, 180, 180));
    bool red = false;
    // The supply curve ends at (615, 99). A few pixels around that point are searched, since the
    // exact pixels of a drawn line depend on the painter.
    for (int dx = -2; dx <= 0; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            red = red || image.pixelColor(615 + dx, 99 + dy) == QColor(255, 0, 0);
    EXPECT_TRUE(red);

    EXPECT_EQ(TempChartBase::printFactor(4800, 6000, false), 7);
    EXPECT_EQ(TempChartBase::printFactor(4800, 3000, true), 10);
}

TEST_F(TempGraphPages, ChartBoxesAndReadOut) {
    ScheduleWindow s(consumers::makeHeatingRecord(ci::heatingInput()));
    CGraph_TempGraph& chart = *s.window->chartPage();
    // Writes the visible flags as eight digits: the first four are the lines of set 0, the last
    // four those of set 1.
    auto visible = [&chart] {
        std::string v;
        for (int set = 0; set < 2; ++set)
            for (int k = 0; k < 4; ++k)
                v += chart.set(set)[static_cast<std::size_t>(k)].visible ? '1' : '0';
        return v;
    };
    struct Click {
        QCheckBox* box;
        const char* visible;
        bool quality;
        bool norm;
    };
    // The clicks build on one another, so the order of the rows matters. In the third, the return
    // line goes off while set 1 is hidden; when set 1 comes back in the fourth, that line stays
    // off there too.
    const Click clicks[] = {
        {chart.lineBox(0), "01110111", true, true},  // supply off in both sets
        {chart.setBox(1), "01110000", true, false},  // "Нормативный" off
        {chart.lineBox(1), "00110000", true, false}, // return off in "Качественный" only
        {chart.setBox(1), "00110011", true, true},   // back on for the checked lines
        {chart.lineBox(0), "10111011", true, true},
    };
    for (const Click& c : clicks) {
        c.box->click();
        EXPECT_EQ(visible(), c.visible) << c.box->text().toStdString();
        // The box of a set follows only its own clicks: switching single lines off does not
        // uncheck it.
        EXPECT_EQ(chart.setBox(0)->isChecked(), c.quality);
        EXPECT_EQ(chart.setBox(1)->isChecked(), c.norm);
    }

    chart.resize(811, 310);
    chart.screenImage();
    // The picture without a cross-hair, kept to compare with the one during the drag and the one
    // after it.
    const QImage before = chart.screenImage();
    // (345, 159): X = -26 + 270 * 34 / 540 = -9, Y = 119 * 200 / 238 = 100.
    chart.pressAt(QPoint(345, 159));
    EXPECT_EQ(chart.readoutX(), "    -9");
    EXPECT_EQ(chart.readoutY(), "   100");
    chart.moveTo(QPoint(400, 200));
    // In this chart the cross-hair follows the drag; the stored chart further down does not do so.
    EXPECT_EQ(chart.crosshair(), QPoint(400, 200));
    EXPECT_NE(chart.screenImage(), before);
    chart.releaseAt(QPoint(400, 200));
    EXPECT_TRUE(chart.readoutX().empty());
    // An equal picture means that the release removed the cross-hair completely and cleared the
    // read-out.
    EXPECT_EQ(chart.screenImage(), before);
}

TEST_F(TempGraphPages, StoredChartMixingRule) {
    storedGraph("О");
    {
        CGraph_TempGraph2 chart(&set(), "2025", "И9", 41);
        EXPECT_TRUE(chart.mixingAvailable());
        EXPECT_EQ(chart.series()[0].count(), 3);
    }
    // The row at 8 °C keeps t3 = 50, so a rule that looked at the first row would still find
    // mixing.
    execute({"UPDATE [" + std::string(kGraph) + "] SET t3 = 0 WHERE tn <> 8"});
    // The first row read still has t3 = 50; the rule looks from the second row on.
    dao::Database db;
    db.open(scheme_);
    dao::Recordset rs(db);
    // There is no ORDER BY on purpose: this confirms that the row with t3 = 50 is the first one
    // read, on which the case rests.
    rs.open("SELECT tn FROM [" + std::string(kGraph) + "] WHERE kod_tg = 5");
    ASSERT_EQ(rs.value(0).toDouble(), 8);
    CGraph_TempGraph2 chart(&set(), "2025", "И9", 41);
    EXPECT_FALSE(chart.mixingAvailable());
    EXPECT_TRUE(chart.lineBox(2)->isHidden());
    EXPECT_FALSE(chart.series()[2].visible);
}

// --- The heat-source page ----------------------------------------------------------------

struct SourceWindow {
    // The page is keyed by season and source code, and the season 2025 is the one its inputs are
    // stored under.
    SourceWindow(CDatabaseSet* set) {
        page = new CTempGraph_HEATSOURCE(set, "2025", "И9");
        window.AddPages(nullptr, nullptr, nullptr, {{page, QStringLiteral("Расчет графика температур")}});
    }
    RecordingSourceWindow window;
    CTempGraph_HEATSOURCE* page;
};

// Looks the row up by field name, so the tests do not depend on where a field stands on the page.
int rowOf(CTempGraph_HEATSOURCE& page, const std::string& field) {
    return page.grid()->FindFieldRow(field, 2);
}

// Commits as the cell editor does. The current cell is counted without the titles, hence the row
// less one.
void commitField(CTempGraph_HEATSOURCE& page, const std::string& field, const std::string& text) {
    page.grid()->setCurrentCell(rowOf(page, field) - 1, 2);
    page.grid()->CommitEditorText(text, {});
}

TEST_F(TempGraphPages, SourcePageKindsAndMixingRatio) {
    SourceWindow w(&set());
    CTempGraph_HEATSOURCE& page = *w.page;
    EXPECT_EQ(page.grid()->Rows(), 27);
    const std::vector<std::string> optional = {"q_gv", "tg_r", "tx_r", "t2_gv", "pr", "g1", "g2", "t_gv1"};
    // One digit per field in the order of the list above, 1 for locked: the first is q_gv and the
    // last t_gv1.
    auto locked = [&page, &optional] {
        std::string v;
        for (const std::string& f : optional)
            v += page.grid()->IsCellLocked(2, rowOf(page, f)) ? '1' : '0';
        return v;
    };
    page.ApplyKindRows("О");
    EXPECT_EQ(locked(), "11111111");
    page.ApplyKindRows("СВ");
    EXPECT_EQ(locked(), "00000001");
    page.ApplyKindRows("П");
    // П locks t2_gv, pr, g1 and g2 and leaves the other four open; СВ above locks t_gv1 alone.
    EXPECT_EQ(locked(), "00011110");

    commitField(page, "t1_r", "150");
    commitField(page, "t2_r", "70");
    commitField(page, "t3_r", "95");
    // (150 - 95) / (95 - 70) = 2.2
    EXPECT_EQ(page.grid()->GetTextByName("uf", 2), "2.2");
    // With t3_r equal to t2_r the divisor 70 - 70 is zero, so no new ratio is computed and the old
    // 2.2 stays.
    commitField(page, "t3_r", "70");
    EXPECT_EQ(page.grid()->GetTextByName("uf", 2), "2.2");
}

TEST_F(TempGraphPages, EmptyKindComputesNothing) {
    SourceWindow w(&set());
    int runs = 0;
    // The runner stands in for the modal window. Counting its calls shows that without a kind no
    // schedule window is opened and no refresh is sent.
    CTempGraph_HEATSOURCE::setWindowRunner([&runs](CTempGraph&) {
        ++runs;
        return 1;
    });
    w.page->OnCalculate();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(w.window.refreshes.empty());
}

// Fills the page with the 150/70 inputs of the given kind.
void fillInputs(TempGraphPages*, CTempGraph_HEATSOURCE& page, const std::string& tip) {
    // The kind goes in first, since it decides which rows are open.
    page.grid()->setCurrentCell(rowOf(page, "tip") - 1, 2);
    // The first text is only what the cell shows; the kind itself is the second argument.
    page.grid()->CommitEditorText("вид " + tip, tip);
    const std::pair<const char*, const char*> values[] = {
        {"tvn_r", "18"}, {"tvb_tr", "18"}, {"t1_r", "150"}, {"t2_r", "70"},   {"t3_r", "95"},
        {"q_r", "100"},  {"q_gv", "20"},   {"t1_2r", "0"},  {"t1_4r", "200"}, {"t2_2r", "0"},
        {"tg_r", "60"},  {"tx_r", "5"},    {"t_gv1", "10"}, {"g1", "0.6"},    {"g2", "0.3"},
        {"t2_gv", "50"}, {"uf", "0"},      {"v", "0"},      {"name", "Зима"}};
    // The order of the list matters: uf comes after the three temperatures, whose commits compute
    // it as 2.2, and so the 0 is what remains.
    for (const auto& [field, text] : values)
        commitField(page, field, text);
}

TEST_F(TempGraphPages, SavingEachKindStoresTheComputedRows) {
    for (const std::string tip : {"О", "П", "СВ", "СН"}) {
        SCOPED_TRACE(tip);
        // One row under code 3 fixes the largest code, so the new graph gets 4 in each of the four
        // rounds.
        execute({"DELETE FROM [" + std::string(kNorm) + "]", "DELETE FROM [" + std::string(kGraph) + "]",
                 "INSERT INTO [" + std::string(kGraph) + "] (kod_tg, tn) VALUES (3, 1)"});
        SourceWindow w(&set());
        // The system's temperatures came into the page's row: 8 and -26 in the shipped scheme.
        fillInputs(this, *w.page, tip);
        TempScheduleRecord saved;
        // The record is copied while the window is alive, so the stored rows can be compared with
        // it after OnCalculate returns.
        CTempGraph_HEATSOURCE::setWindowRunner([&saved](CTempGraph& window) {
            saved = *window.current();
            return 1;
        });
        expectBoxes({{prompt::Answer::Ok, "Сохранить результат расчета?"}});
        w.page->OnCalculate();
        for (const std::string& m : messages_)
            ADD_FAILURE() << m;
        ASSERT_TRUE(saved.result);
        // One refresh with flag 0, the one that also reloads the graph input page.
        EXPECT_EQ(w.window.refreshes, std::vector<int>{0});
        // A new code one above the largest (3), the placeholder gone.
        std::string code;
        w.page->ReadTextField(code, "kod_tg");
        EXPECT_EQ(code, "4");
        const auto rows = graphRows(4);
        // Equal counts are required before the loop, as it indexes the result arrays by stored
        // row.
        ASSERT_EQ(static_cast<int>(rows.size()), saved.resultRowCount());
        const auto columns = saved.columns();
        // Rows come back in the order they were stored, the computation's.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& r = rows[i];
            if (tip == "О") {
                // std::get throws if the record holds another kind's result, so a wrong
                // calculation cannot pass unnoticed.
                const auto& h = std::get<consumers::HeatingScheduleResult>(*saved.result);
                EXPECT_EQ(r[0], h.tn[i]);
                EXPECT_EQ(r[1], h.Qrel[i]);
                EXPECT_EQ(r[4], h.t3[i]);
                // The names do not line up: index 5 is the column tv and takes the array t1w,
                // while the array tv goes to index 6, the column t_bn.
                EXPECT_EQ(r[5], h.t1w[i]);
                EXPECT_EQ(r[6], h.tv[i]);
            } else if (tip == "П") {
                const auto& h = std::get<consumers::RaisedScheduleResult>(*saved.result);
                EXPECT_EQ(r[2], h.t1[i]);
                EXPECT_EQ(r[5], h.t1w[i]);
                EXPECT_EQ(r[6], h.tv[i]);
                EXPECT_EQ(r[7], h.tgv[i]);
            } else {
                // СВ and СН share this result type, so one branch serves both.
                const auto& h = std::get<consumers::CorrectedScheduleResult>(*saved.result);
                EXPECT_EQ(r[4], h.t3[i]);
                EXPECT_EQ(r[5], h.t1w[i]);
                EXPECT_EQ(r[6], h.tv[i]);
            }
        }
        // Saving again replaces the rows under the same code.
        expectBoxes({{prompt::Answer::Ok, "Сохранить результат расчета?"}});
        // The page already has code 4, so this save must replace that graph. Adding to it would
        // double the row count checked next.
        w.page->OnCalculate();
        EXPECT_EQ(graphRows(4).size(), rows.size());
        prompter_.reset();
    }
}

TEST_F(TempGraphPages, CancelAndFailureLeaveTheGraph) {
    SourceWindow w(&set());
    fillInputs(this, *w.page, "О");
    // The runner closes the window at once with 1, the result that leads on to the question about
    // saving.
    CTempGraph_HEATSOURCE::setWindowRunner([](CTempGraph&) { return 1; });
    expectBoxes({{prompt::Answer::Cancel, "Сохранить результат расчета?"}});
    // Taken after the inputs were filled in, because those commits are themselves stored.
    const std::string before = dump();
    w.page->OnCalculate();
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(w.window.refreshes.empty());

    // The tenth INSERT is refused: everything stays, one message.
    execute({"INSERT INTO [" + std::string(kGraph) + "] (kod_tg, tn) VALUES (9, 1)",
             "UPDATE [" + std::string(kNorm) + "] SET kod_tg = 9"});
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(scheme_.c_str(), &handle), SQLITE_OK);
    // The count is taken before each insert: with nine rows under code 9 the next one is aborted.
    // A save thus fails halfway, with some of its rows already written.
    const std::string trigger = "CREATE TRIGGER tenth BEFORE INSERT ON \"" + std::string(kGraph) +
                                "\" WHEN (SELECT COUNT(*) FROM \"" + std::string(kGraph) +
                                "\" WHERE kod_tg = 9) >= 9 BEGIN SELECT RAISE(ABORT, 'refused'); END";
    EXPECT_EQ(sqlite3_exec(handle, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(handle);
    // Closed before the page saves; the trigger stays in the file and acts on the page's own
    // connection.
    sqlite3_close(handle);
    const std::string stored = dump();
    messages_.clear();
    expectBoxes({{prompt::Answer::Ok, "Сохранить результат расчета?"}});
    w.page->OnCalculate();
    EXPECT_EQ(messages_.size(), 1u);
    // The dump is unchanged, so the nine new rows were rolled back and the earlier row under code
    // 9 is still there.
    EXPECT_EQ(dump(), stored);
}

TEST_F(TempGraphPages, ReadOnlyWindowChangesNothing) {
    // Two seasons of one source, so that a write to the wrong season would show.
    execute({"INSERT INTO [" + std::string(kNorm) + "] (year, kod_ist, tip) VALUES ('2025', 'И9', 'О')",
             "INSERT INTO [" + std::string(kNorm) + "] (year, kod_ist, tip) VALUES ('2024', 'И9', 'О')"});
    exportSession().isEdit = 0;
    const std::string before = dump();
    {
        // Merely opening the page fills in the system's temperatures when edits are allowed; here
        // it must leave the file alone and still show its rows.
        SourceWindow w(&set());
        EXPECT_EQ(w.page->grid()->Rows(), 27);
    }
    EXPECT_EQ(dump(), before);
    // With edits allowed only the page's own season takes the system's temperatures.
    exportSession().isEdit = 1;
    { SourceWindow w(&set()); }
    // The last argument looks the row up by year instead of the usual key. Season 2024 stays
    // empty, while 2025 has received its value.
    EXPECT_EQ(stored(kNorm, "tn_1", 2024, "year"), "");
    EXPECT_NE(stored(kNorm, "tn_1", 2025, "year"), "");
}

} // namespace
} // namespace pelta::dialogs::testing

namespace pelta::dialogs::testing {
namespace {

TEST_F(TempGraphPages, StoredChartEqualOutdoorTemperaturesAndReadOut) {
    execute(
        {"INSERT INTO [" + std::string(kNorm) +
             "] (year, kod_ist, tip, kod_tg) VALUES ('2025', 'И9', 'О', 5)",
         "INSERT INTO [" + std::string(kGraph) + "] (kod_tg, tn, t1, t2, t3) VALUES (5, -5, 90, 50, 60)",
         "INSERT INTO [" + std::string(kGraph) + "] (kod_tg, tn, t1, t2, t3) VALUES (5, -5, 100, 55, 65)"});
    CGraph_TempGraph2 chart(&set(), "2025", "И9", 41);
    // Both rows have tn = -5, so the range of X is zero and the scale is 0 instead of the result
    // of a division by zero.
    EXPECT_EQ(chart.kx(), 0);
    // All at one outdoor temperature: the middle of the X axis, (75 + 615) / 2.
    EXPECT_EQ(chart.mapPoint(-5, 100).x(), 345);
    // The second chart shows the press point's values only.
    chart.pressAt(QPoint(345, 159));
    // Kept to show that the later move leaves the read-out alone.
    const std::string pressed = chart.readoutY();
    EXPECT_EQ(pressed, "   100"); // (278 - 159) * 200 / 238 = 100
    chart.moveTo(QPoint(400, 200));
    EXPECT_EQ(chart.readoutY(), pressed);
    // The point (-1, -1) means no cross-hair: this chart draws none while dragging.
    EXPECT_EQ(chart.crosshair(), QPoint(-1, -1));
    chart.releaseAt(QPoint(400, 200));
    EXPECT_TRUE(chart.readoutY().empty());
}

// The heat-source window: its tabs, the pages its key change re-keys and the
// graph pages its refresh reloads.
TEST_F(TempGraphPages, HeatSourceWindowTabsAndRegistration) {
    // The graph pages are tabs of the window, not a command of its menu.
    for (const auto& [caption, command] : windowCommands("CHeatSourceMain"))
        EXPECT_NE(caption, QStringLiteral("Температурный график…"));
    // Made through the registry by class name, as the program opens it, and not by calling the
    // constructor.
    std::unique_ptr<ElementWindow> run =
        windowClasses().create(WindowRequest{"CHeatSourceMain", "Источник тепла", &set(), 41, nullptr});
    ASSERT_TRUE(run);
    auto* made = dynamic_cast<DialogWindowRun<CHeatSourceMain>*>(run.get());
    ASSERT_NE(made, nullptr);

    CHeatSourceMain& window = made->window();
    {
        // The commands registered for its class are on the window menu.
        static const bool registered = [] {
            // Commands stay registered for the whole process; the static above makes sure that a
            // repeated run of this test does not add the same one twice.
            addWindowCommand("CHeatSourceMain", QStringLiteral("Команда окна…"),
                             [](QWidget*, const WindowRequest&) {});
            return true;
        }();
        EXPECT_TRUE(registered);
        // A second window, made after the registration; the first one was created before it.
        CHeatSourceMain withCommands(&set(), 41);
        QStringList captions;
        for (const QAction* action : withCommands.windowMenu()->actions())
            captions << action->text();
        for (const auto& [caption, command] : windowCommands("CHeatSourceMain"))
            EXPECT_TRUE(captions.contains(caption)) << caption.toStdString();
        EXPECT_TRUE(captions.contains(QStringLiteral("Команда окна…")));
    }
    // Tab order is part of the window's contract: this list and the list of pages below are
    // matched by index.
    const char* labels[] = {
        "Основные",         "График работы", "Расчет графика температур", "Ввод графика", "График",
        "Точка излома ГВС", "Здание",        "Характерные точки",         "Архив"};
    // Further tabs may follow, but the first nine are fixed.
    ASSERT_GE(window.tabs()->count(), 9);
    for (int tab = 0; tab < 9; ++tab)
        EXPECT_EQ(window.tabs()->tabText(tab).toStdString(), labels[tab]) << tab;
    const QWidget* pages[] = {window.mainPage(),       window.workGraphPage(),  window.schedulePage(),
                              window.graphInputPage(), window.chartPage(),      window.breakPointPage(),
                              window.buildingPage(),   window.charPointsPage(), window.passportPage()};
    for (int tab = 0; tab < 9; ++tab)
        EXPECT_EQ(window.tabs()->widget(tab), pages[tab]) << tab;
    EXPECT_EQ(window.passportPage()->objectName(), QStringLiteral("CArchive_HEATSOURCE"));
    // The two-key pages start on the season of the source's system, not an empty one.
    EXPECT_EQ(window.workGraphPage()->firstKey() + "|" + window.workGraphPage()->secondKey(), "2025|И9");
    EXPECT_EQ(window.schedulePage()->firstKey() + "|" + window.schedulePage()->secondKey(), "2025|И9");
    EXPECT_EQ(window.breakPointPage()->firstKey(), "2025");
    std::string value, caption, unit;
    // The value 150 is the n_rasp that SetUp stored for source 41.
    ASSERT_TRUE(window.GetNRaspTexts(value, caption, unit));
    EXPECT_EQ(value, "150");
    EXPECT_FALSE(caption.empty());
}

TEST_F(TempGraphPages, HeatSourceCodeChangeReKeysTwoPagesOnly) {
    CHeatSourceMain window(&set(), 41);
    CMainDlg_HEATSOURCE& main = *window.mainPage();
    // Counts the 2025 rows of a source code in either table. The count shows both that a row was
    // made and that it was not made twice.
    auto rowsOf = [this](const std::string& table, const std::string& code) {
        dao::Database db;
        db.open(scheme_);
        dao::Recordset rs(db);
        rs.open("SELECT COUNT(*) FROM [" + table + "] WHERE year = '2025' AND kod_ist = ?",
                {dao::Variant(code)});
        return static_cast<int>(rs.value(0).toDouble());
    };
    // The commit on the main page starts the chain: the code is stored, then the window gives the
    // schedule and calculation pages their new second key.
    commit(main, main.rowOf("kod_ist"), "И8");
    EXPECT_EQ(stored("Источник тепла", "kod_ist", 41), "И8");
    EXPECT_EQ(window.workGraphPage()->secondKey(), "И8");
    EXPECT_EQ(window.schedulePage()->secondKey(), "И8");
    // No row existed for И8, so re-keying appended one to each table.
    EXPECT_EQ(rowsOf("GO_Месячный график работы источника", "И8"), 1);
    EXPECT_EQ(rowsOf(kNorm, "И8"), 1);
    // The break point, the graph input and the chart keep the code they were made with.
    EXPECT_EQ(window.breakPointPage()->secondKey(), "И9");
    // Back to the old code: the rows are found, not made again.
    commit(main, main.rowOf("kod_ist"), "И9");
    EXPECT_EQ(window.schedulePage()->secondKey(), "И9");
    EXPECT_EQ(rowsOf(kNorm, "И9"), 1);
    EXPECT_EQ(rowsOf("GO_Месячный график работы источника", "И9"), 1);

    // A read-only window re-keys nothing and appends nothing.
    exportSession().isEdit = 0;
    const std::string before = dump();
    // Called directly, without a commit, so that the window's own check of the edit flag is what
    // is tested.
    EXPECT_EQ(window.OnKeysChanged(main), 0);
    EXPECT_EQ(dump(), before);
    exportSession().isEdit = 1;
}

TEST_F(TempGraphPages, HeatSourceCharacteristicPointsInOneRow) {
    // The five values differ, so a value shown in or written to the wrong column would be noticed.
    execute({"UPDATE [Источник тепла] SET G1n_ist_1 = 10, G1n_ist_2 = 20, G1n_ist_3 = 30, G1n_ist_4 = 40, "
             "G1n_ist_5 = 50 WHERE nomer = 41"});
    CHeatSourceMain window(&set(), 41);
    auto* page = qobject_cast<CCharPoints_HEATSOURCE*>(window.charPointsPage());
    ASSERT_NE(page, nullptr);
    CEditGrid& grid = *page->grid();
    // The title row and one row of values; the five points take columns 2 to 6.
    ASSERT_EQ(grid.Rows(), 2);
    ASSERT_EQ(grid.columnCount(), 8);
    // Point n stands in column n + 1: point 3, with the value 30, is in column 4.
    for (int point = 1; point <= 5; ++point) {
        EXPECT_EQ(grid.GetCellText(1, point + 1), std::to_string(point * 10)) << point;
        EXPECT_EQ(grid.GetCellText(0, point + 1), "    " + std::to_string(point) + "   ");
    }
    // The caption of the row is G1n_ist_1's.
    EXPECT_FALSE(grid.GetCellText(1, 1).empty());
    EXPECT_EQ(grid.GetCellText(1, 1), grid.GetTextByNameAt("G1n_ist_1", 2, 1));
    // A value goes to its own point, stored as typed.
    grid.setCurrentCell(0, 4);
    // The current cell (0, 4) is grid row 1, column 4, hence point 3. The neighbour G1n_ist_2 is
    // checked below to still hold 20.
    grid.CommitEditorText("35.5", {});
    EXPECT_EQ(stored("Источник тепла", "G1n_ist_3", 41), "35.5");
    EXPECT_EQ(stored("Источник тепла", "G1n_ist_2", 41), "20");
    // Read-only: nothing stored.
    exportSession().isEdit = 0;
    const std::string before = dump();
    grid.setCurrentCell(0, 5);
    grid.CommitEditorText("99", {});
    EXPECT_EQ(dump(), before);
    exportSession().isEdit = 1;
}

TEST_F(TempGraphPages, HeatSourceRefreshReloadsTheGraphPages) {
    storedGraph("О");
    CHeatSourceMain window(&set(), 41);
    // Both pages start from the three stored rows: the grid counts its title row as well, the
    // chart only points.
    ASSERT_EQ(window.graphInputPage()->grid()->Rows(), 4);
    ASSERT_EQ(window.chartPage()->series()[0].count(), 3);
    // The fourth row is written straight to the file, so the pages can learn of it only through a
    // refresh.
    execute(
        {"INSERT INTO [" + std::string(kGraph) +
         "] (kod_tg, tn, Q_otn, t1, t2, t3, tv, t_bn, tg) VALUES (5, -20, 0.8, 130, 65, 80, 131, 18, 60)"});
    // An edited value (flag 2) reloads the chart only.
    window.RefreshGraphPages(2);
    EXPECT_EQ(window.chartPage()->series()[0].count(), 4);
    // The input page is the one where the edit was made, so it is left as it is after flag 2 and
    // still shows three rows and the titles.
    EXPECT_EQ(window.graphInputPage()->grid()->Rows(), 4);
    // A stored schedule (flag 0) reloads the input as well.
    window.RefreshGraphPages(0);
    EXPECT_EQ(window.graphInputPage()->grid()->Rows(), 5);
    EXPECT_EQ(window.chartPage()->series()[0].count(), 4);
}

} // namespace
} // namespace pelta::dialogs::testing
