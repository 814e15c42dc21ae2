// The table window's commands under the offscreen platform: queries, show
// all and sorting on the window's rows, deleting rows, the calendar, column
// formats and visible columns, status and field help, select on scheme,
// copying, the workbook exports and printing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <clocale>
#include <filesystem>

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"
#include "platform/prompt/scriptedprompter.h"
#include "platform/text/numtext.h"
#include "results/gui/frozenpanes.h"
#include "results/gui/tabledialogs.h"
#include "results/gui/tablehelpdlg.h"
#include "results/gui/tablewindow.h"
#include "results/gui/tablewindowowner.h"
#include "results/tablerecordmodel.h"
#include "results/tests/tablefixture.h"

namespace pelta::results {
namespace {

namespace c = tablecommand;

// One application for the process: both test files of the program ask for it.
QApplication& application() {
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *running;
    // QApplication keeps references to argc and argv, so both are static like the object itself.
    static int argc = 1;
    static char name[] = "results_gui_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end: destroyed among the exit handlers, after Qt's own
    // thread storage, it would crash on windows a test left open.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// Runs `act` on the modal dialog that opens next, once it is shown.
template <typename Dialog> void onNextDialog(std::function<void(Dialog&)> act) {
    // The zero timer fires once an event loop runs, which here is the loop of the modal dialog. So
    // this must be called before the command that opens the dialog, and `act` has to accept or
    // reject it, or that command never returns.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // With an unexpected dialog on top, closing it lets the blocked command return, so the
        // test fails instead of hanging.
        if (!dialog) {
            ADD_FAILURE() << "no dialog";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        act(*dialog);
    });
}

// A prompter whose complaints become test failures. Tests add the message boxes they expect and
// then install it with ScopedPrompter for the length of a block.
std::unique_ptr<prompt::ScriptedPrompter> script() {
    return std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
}

// Reads one member of a zip archive, which is what an .xlsx file is, through Python's zipfile.
// When the interpreter or the member is missing nothing reaches standard output and the result is
// empty, so a caller should check for that before searching the text.
std::string fileEntry(const std::string& zip, const std::string& entry) {
    QProcess unzip;
    // The system's interpreter: no shims in between.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    unzip.start(
        python,
        {QStringLiteral("-c"),
         QStringLiteral("import sys,zipfile;sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2])."
                        "decode())"),
         QString::fromStdString(zip), QString::fromStdString(entry)});
    unzip.waitForFinished();
    return QString::fromUtf8(unzip.readAllStandardOutput()).toStdString();
}

// The cell texts of row `row` of a sheet's XML, by column letter.
std::map<std::string, std::string> sheetRow(const std::string& xml, int row) {
    std::map<std::string, std::string> cells;
    // The quote right after the row number keeps rows apart: for row 1 the pattern takes "A1" but
    // not "A11". The lazy group ends at the first closing cell tag.
    const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+)%1\"[^>]*>(.*?)</c>").arg(row));
    for (auto match = cell.globalMatch(QString::fromStdString(xml)); match.hasNext();) {
        const auto found = match.next();
        QString inner = found.captured(2);
        // Drops the tags nested in the cell and keeps the bare text, so numbers and strings
        // compare alike.
        inner.remove(QRegularExpression(QStringLiteral("<[^>]+>")));
        cells[found.captured(1).toStdString()] = inner.toStdString();
    }
    return cells;
}

// Stands in for the scheme view and logs the calls in order as short strings. It is a QObject that
// declares the interface, so qobject_cast can reach TableWindowOwner from a QObject pointer.
// Q_OBJECT in a .cpp file is also why the .moc file is included at the end.
class RecordingOwner : public QObject, public TableWindowOwner {
    Q_OBJECT
    Q_INTERFACES(pelta::results::TableWindowOwner)
public:
    void showTableElement(const std::string& table, long nomer) override {
        calls.push_back("element " + table + " " + std::to_string(nomer));
    }
    void showSchemePoint(double x, double y) override {
        calls.push_back("point " + text::formatC("%g %g", x, y));
    }
    void showKeyedElement(const SchemeKeyRecord& keys) override { calls.push_back("keys " + keys[3]); }
    void activateSchemeWindow() override { calls.push_back("activate"); }
    std::vector<std::string> calls;
};

class TableCommandsTest : public ::testing::Test {
protected:
    // Qt's per-user data paths follow XDG_DATA_HOME, so it is set before a window is built. Each
    // test has its own fixture object and thus its own directory, and layouts or print defaults
    // saved by one test do not reach the next.
    void SetUp() override {
        application();
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
        // Ten pipes whose kod1 runs from 1 to 10 and whose dlina is 1.5 times kod1, so 1.5, 3, 4.5
        // up to 15. The bounds and sums expected below rest on this.
        database_ = fixture_.pipeDatabase("scheme.mdb", 10);
    }
    // A request for the pipe table with the same file as main and as reference database. The
    // columns in model order are nomer, name, dlina, kod1, uzel_p and sost, and the tests address
    // them by these indexes, 0 to 5.
    TableWindowRequest request(const std::string& sql = "SELECT * FROM [Участок теплопровода]") const {
        TableWindowRequest made;
        made.m_strTable = "Участок теплопровода";
        made.m_strDatabase = database_;
        made.m_strSQL = sql;
        made.m_strHelpDatabase = fixture_.path("none.mdb");
        made.m_nKind = TableKind::Reference; // no locks, no main-network filter
        made.m_strReferenceDatabase = database_;
        made.m_strReferenceHelpDatabase = fixture_.path("none.mdb");
        return made;
    }
    // The kod1 values in the order the model holds them now, so one comparison checks both which
    // rows are shown and how they are sorted.
    std::vector<long> kods(TableWindow& window) const {
        std::vector<long> shown;
        TableRecordModel* rows = window.model(0);
        for (int row = 0; row < rows->rowCount(); ++row)
            shown.push_back(rows->data(rows->index(row, 3)).toInt());
        return shown;
    }
    // Counts through a connection of its own, so the answer is what the file holds and not what a
    // window shows. `where` is appended directly to the table name, hence the leading space in the
    // caller's text.
    long rowsInTable(const std::string& where = "") const {
        dao::Database db;
        db.open(database_);
        dao::Recordset count(db);
        count.open("SELECT COUNT(*) FROM [Участок теплопровода]" + where, dao::RecordsetType::Snapshot);
        return count.value(0).toLong();
    }
    QTemporaryDir data_;
    testing::TableFixture fixture_;
    std::string database_;
};

TEST_F(TableCommandsTest, AQueryNarrowsTheWindowsRowsOrTheWholeTableOfAOneRecordWindow) {
    // The window's own SQL holds five rows, and the query on column 2, dlina, must work inside
    // them. With bounds 3 and 7 the lengths 3, 4.5 and 6 stay, while kod1 5 with 7.5 falls out.
    TableWindow window(request("SELECT * FROM [Участок теплопровода] WHERE [kod1] <= 5"), {});
    ASSERT_EQ(kods(window), (std::vector<long>{1, 2, 3, 4, 5}));
    std::string error;
    QueryInput bounds;
    bounds.lower = "3";
    bounds.upper = "7";
    ASSERT_TRUE(window.runQuery(2, bounds, error))
        << error; // dlina 3 … 7: kod1 2 … 4, within the window's rows
    EXPECT_EQ(kods(window), (std::vector<long>{2, 3, 4}));

    TableWindowRequest one = request("SELECT * FROM [Участок теплопровода] WHERE [kod1] <= 5");
    // A window opened on one record has no row set worth narrowing, so its query goes to the whole
    // table. The expected kod1 8 to 10 all lie outside the request's own condition of at most 5.
    one.m_nRecord = 2;
    TableWindow single(one, {});
    QueryInput above;
    // The lower bound is inclusive: kod1 8 has a length of exactly 12 and is kept.
    above.lower = "12";
    ASSERT_TRUE(single.runQuery(2, above, error)) << error;
    EXPECT_EQ(kods(single), (std::vector<long>{8, 9, 10}));

    // Text that is no number is refused and nothing is run; on a text column it is a plain value.
    for (const char* typed : {"1; DELETE FROM [Участок теплопровода]", "0 OR 1=1"}) {
        // Column 2 is numeric, so both texts must be refused before a statement is built from
        // them, with a message saying that the value is not a number.
        QueryInput bad;
        bad.lower = typed;
        error.clear();
        EXPECT_FALSE(window.runQuery(2, bad, error));
        EXPECT_NE(error.find("не является числом"), std::string::npos) << error;
        // Column 1 is text. The same strings are compared as ordinary values there, so the query
        // succeeds and matches no name.
        QueryInput literal;
        literal.equal = typed;
        ASSERT_TRUE(window.runQuery(1, literal, error)) << error;
        EXPECT_EQ(window.model(0)->rowCount(), 0);
    }
    // Counted in the file, this shows that the DELETE inside the typed text never ran.
    EXPECT_EQ(rowsInTable(), 10);
}

TEST_F(TableCommandsTest, TheTotalsRowIsWrittenOnceHoweverOftenTheQueryRuns) {
    {
        dao::Database db;
        db.open(database_);
        // A stored append query named after the table adds the totals row. Its condition on kod1
        // leaves out an earlier totals row, which is inserted without a kod1, so a total is not
        // summed into the next one.
        db.createQueryDef(
            {"Итог Участок теплопровода",
             "INSERT INTO [Участок теплопровода] ( name, dlina ) SELECT 'итого:', Sum([dlina]) FROM "
             "[Участок теплопровода] WHERE [kod1] > 0 ;"});
    }
    TableWindow window(request(), {});
    QueryInput input;
    input.upper = "4.5";
    std::string error;
    // The second run meets the totals row the first one wrote to the table. It has to replace that
    // row, not add another.
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(window.runQuery(2, input, error)) << error;
    EXPECT_EQ(rowsInTable(" WHERE [name] = 'итого:'"), 1);
    TableRecordModel* rows = window.model(0);
    // Three pipes up to 4.5 and the totals row. The total of 9 is itself above the upper bound and
    // must still be shown.
    ASSERT_EQ(rows->rowCount(), 4);
    int totals = 0;
    for (int row = 0; row < rows->rowCount(); ++row)
        if (rows->data(rows->index(row, 1)).toString() == "итого:") {
            ++totals;
            // The sum covers just the rows the query kept, 9, although the stored query by itself
            // would add up the ten pipes to 82.5.
            EXPECT_DOUBLE_EQ(rows->data(rows->index(row, 2)).toDouble(), 1.5 + 3.0 + 4.5);
        }
    EXPECT_EQ(totals, 1);
}

TEST_F(TableCommandsTest, ShowAllAndQueriesKeepWidthsAndHiddenColumns) {
    TableWindow window(request("SELECT * FROM [Участок теплопровода] WHERE [kod1] <= 3"), {});
    QTableView* grid = window.grid(0);
    // A width and a hidden column set by hand. Reloading the rows must not reset them, which is
    // checked again after each kind of reload.
    grid->setColumnWidth(2, 333);
    grid->setColumnHidden(5, true);
    // Showing all records stays inside the window's own SQL, three of the ten rows, and the action
    // stays checked. Only toggleShowAllLayers lifts that limit, which brings ten rows and clears
    // the check.
    window.ShowAllRecords();
    EXPECT_EQ(window.model(0)->rowCount(), 3);
    EXPECT_TRUE(window.action(c::showLayers)->isChecked());
    window.toggleShowAllLayers();
    EXPECT_EQ(window.model(0)->rowCount(), 10);
    EXPECT_FALSE(window.action(c::showLayers)->isChecked());
    EXPECT_EQ(grid->columnWidth(2), 333);
    EXPECT_TRUE(grid->isColumnHidden(5));
    // The query narrows the window's own rows whatever show-all showed.
    QueryInput input;
    input.equal = "2";
    std::string error;
    ASSERT_TRUE(window.runQuery(3, input, error)) << error;
    EXPECT_EQ(kods(window), std::vector<long>{2});
    EXPECT_EQ(grid->columnWidth(2), 333);
    EXPECT_TRUE(grid->isColumnHidden(5));
}

TEST_F(TableCommandsTest, SortingTwiceAlternatesAndAMemoColumnIsNotSorted) {
    TableWindow window(request(), {});
    QTableView* grid = window.grid(0);
    // SortByColumn takes its column from the current cell. Since dlina grows with kod1, the first
    // kod1 shown tells the direction: 1 for ascending, 10 for descending.
    grid->setCurrentIndex(window.model(0)->index(0, 2));
    window.SortByColumn();
    EXPECT_EQ(kods(window).front(), 1);
    grid->setCurrentIndex(window.model(0)->index(0, 2));
    window.SortByColumn();
    EXPECT_EQ(kods(window).front(), 10);
    // No cell is set anew here, so the third sort relies on the current column outlasting the
    // second.
    window.SortByColumn();
    EXPECT_EQ(kods(window).front(), 1);

    const std::string journal = fixture_.path("journal.mdb");
    dao::Database::createDatabase(journal);
    {
        dao::Database db;
        db.open(journal);
        dao::TableDef table("Журнал");
        table.addField(dao::FieldDef::counter("nomer"));
        table.addField(dao::FieldDef::memo("note"));
        table.addField("day", dao::DataType::Date);
        db.createTable(table);
        // The texts go in against alphabetical order. If the memo column were sorted, the second
        // record would move to row 0.
        db.execute("INSERT INTO [Журнал] ([note], [day]) VALUES ('б', 45000)");
        db.execute("INSERT INTO [Журнал] ([note], [day]) VALUES ('а', 45001)");
    }
    // With empty SQL the rows come from the table named in the request, read from the reference
    // database.
    TableWindowRequest memo = request("");
    memo.m_strTable = "Журнал";
    memo.m_strReferenceDatabase = journal;
    memo.m_bFullEdit = true;
    TableWindow notes(memo, {});
    notes.grid(0)->setCurrentIndex(notes.model(0)->index(0, 1));
    notes.SortByColumn();
    // An empty sort text shows that no order was applied, and the first inserted record is still
    // on top.
    EXPECT_EQ(notes.model(0)->sortText(), "");
    EXPECT_EQ(notes.model(0)->data(notes.model(0)->index(0, 1)).toString(), "б");

    // The calendar of a date column comes and goes, the menu's check follows.
    notes.grid(0)->setCurrentIndex(notes.model(0)->index(0, 2));
    // Moving to the date column is enough to enable the action; no explicit update is called.
    // Going back to the memo column at the end disables it again.
    EXPECT_TRUE(notes.action(c::calendar)->isEnabled());
    EXPECT_FALSE(notes.action(c::calendar)->isChecked());
    notes.toggleCalendar();
    EXPECT_TRUE(notes.hasCalendar(0, 2));
    EXPECT_TRUE(notes.action(c::calendar)->isChecked());
    notes.toggleCalendar();
    EXPECT_FALSE(notes.hasCalendar(0, 2));
    EXPECT_FALSE(notes.action(c::calendar)->isChecked());
    notes.grid(0)->setCurrentIndex(notes.model(0)->index(0, 1));
    EXPECT_FALSE(notes.action(c::calendar)->isEnabled());
}

TEST_F(TableCommandsTest, RowsAreDeletedOnlyInAFullEditWindowAndOnlyOnYes) {
    {
        // This window lacks full edit, so the only thing that may appear is the refusal, which is
        // answered with Ok.
        TableWindow window(request(), {});
        window.grid(0)->setCurrentIndex(window.model(0)->index(0, 1));
        auto answers = script();
        answers->expectMessageBox(prompt::Answer::Ok, "Удаление невозможно");
        prompt::ScopedPrompter scoped(std::move(answers));
        window.deleteSelectedRows();
    }
    TableWindowRequest full = request();
    full.m_bFullEdit = true;
    TableWindow window(full, {});
    // The selection spans rows 0 to 2 over two columns, six cells in all. A row selected through
    // several cells must still be deleted once.
    window.grid(0)->selectionModel()->select(
        QItemSelection(window.model(0)->index(0, 0), window.model(0)->index(2, 1)),
        QItemSelectionModel::ClearAndSelect);
    {
        auto answers = script();
        // The script holds a single answer for three selected rows, so one question covers the
        // whole deletion. No must leave the file untouched.
        answers->expectMessageBox(prompt::Answer::No, "Удалить строку");
        prompt::ScopedPrompter scoped(std::move(answers));
        window.deleteSelectedRows();
    }
    EXPECT_EQ(rowsInTable(), 10);
    {
        auto answers = script();
        answers->expectMessageBox(prompt::Answer::Yes, "Удалить строку");
        prompt::ScopedPrompter scoped(std::move(answers));
        window.deleteSelectedRows();
    }
    // The file and the window are checked separately: three records are gone from the table, and
    // the grid has dropped the same ones.
    EXPECT_EQ(rowsInTable(), 7);
    EXPECT_EQ(kods(window), (std::vector<long>{4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(TableCommandsTest, ColumnFormatsNeedWholeColumnsAndUndoAsOneStep) {
    TableWindow window(request(), {});
    QTableView* grid = window.grid(0);
    // Only a current cell, no whole column selected, so the command must end with this message and
    // without a format dialog.
    grid->setCurrentIndex(window.model(0)->index(1, 1));
    {
        auto answers = script();
        answers->expectMessageBox(prompt::Answer::Ok, "Нельзя изменить формат одной ячейки");
        prompt::ScopedPrompter scoped(std::move(answers));
        window.formatColumns();
    }
    CellFormat bold;
    // Starting from the grid's own font makes the weight the only difference.
    bold.font = grid->font();
    bold.font.setBold(true);
    bold.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // Columns 1 and 2 are name and dlina. columnFormat looks them up by field name and gives null
    // for a field without a format.
    window.applyColumnFormat({1, 2}, bold);
    ASSERT_NE(window.columnFormat("name"), nullptr);
    EXPECT_TRUE(window.columnFormat("dlina")->font.bold());
    // A single undo has to clear both columns, which proves that they were pushed as one step.
    window.undoStack()->undo();
    EXPECT_EQ(window.columnFormat("name"), nullptr);
    EXPECT_EQ(window.columnFormat("dlina"), nullptr);
    // The format must be back in place before the layout is saved, or there would be nothing to
    // find in the second window.
    window.undoStack()->redo();
    // Formats stay with the table's layout.
    ASSERT_TRUE(window.saveLayout());
    // The first window is still open, so the format can only have come from the explicit save, not
    // from anything done on closing.
    TableWindow again(request(), {});
    ASSERT_NE(again.columnFormat("dlina"), nullptr);
    EXPECT_TRUE(again.columnFormat("dlina")->font.bold());
    EXPECT_EQ(again.columnFormat("dlina")->alignment, Qt::AlignRight | Qt::AlignVCenter);
}

TEST_F(TableCommandsTest, TheVisibleColumnsDialogHidesUntickedColumnsAndCancelKeepsAll) {
    TableWindow window(request(), {});
    // Registered before chooseVisibleColumns, which blocks until the dialog is closed.
    onNextDialog<CColumnsDlg>([](CColumnsDlg& dialog) {
        // One blank row stands before the six columns, so a dialog row is the model column plus
        // one: row 3 is dlina, column 2.
        EXPECT_EQ(dialog.grid()->rowCount(), 7);
        EXPECT_EQ(dialog.grid()->item(0, 0)->text(), " ");
        EXPECT_EQ(dialog.grid()->item(3, 0)->text(), "dlina");
        // The tick is removed and the dialog then rejected, so the column must stay visible. The
        // second round makes the same change and accepts it.
        dialog.grid()->item(3, 0)->setCheckState(Qt::Unchecked);
        dialog.reject();
    });
    window.chooseVisibleColumns();
    EXPECT_FALSE(window.grid(0)->isColumnHidden(2));
    onNextDialog<CColumnsDlg>([](CColumnsDlg& dialog) {
        dialog.grid()->item(3, 0)->setCheckState(Qt::Unchecked);
        dialog.accept();
    });
    window.chooseVisibleColumns();
    EXPECT_TRUE(window.grid(0)->isColumnHidden(2));
    EXPECT_FALSE(window.grid(0)->isColumnHidden(1));
}

TEST_F(TableCommandsTest, StatusHelpOfAColumnWithHelpShowsAfterAColumnWithout) {
    TableWindowRequest helped = request();
    // A window of kind Scheme takes its help from m_strHelpDatabase, whereas a Reference window
    // uses m_strReferenceHelpDatabase.
    helped.m_nKind = TableKind::Scheme;
    // A help row holds the field, its caption, the status text, the long help and the unit. Only
    // name and dlina get one here.
    helped.m_strHelpDatabase =
        fixture_.helpDatabase("help.mdb", "Участок теплопровода",
                              {{"name", "Наименование участка", "Имя участка по схеме", "", "", ""},
                               {"dlina", "Длина участка", "", "Длина;по оси трубы", "м", ""}});
    std::vector<QString> shown;
    TableWindowEnvironment environment;
    environment.statusText = [&shown](const QString& text) { shown.push_back(text); };
    TableWindow window(helped, environment);
    QTableView* grid = window.grid(0);
    // The heading is the caption and the unit joined by a comma.
    EXPECT_EQ(window.model(0)->headerData(2, Qt::Horizontal).toString(), "Длина участка, м");
    // Forgets whatever the window sent while opening, so the comparison below sees just the two
    // moves.
    shown.clear();
    grid->setCurrentIndex(window.model(0)->index(0, 3)); // kod1: no help row
    grid->setCurrentIndex(window.model(0)->index(0, 1));
    // A field without help sends "-1", and that must not stop the next column's text from coming
    // through.
    EXPECT_EQ(shown, (std::vector<QString>{"-1", "Имя участка по схеме"}));

    // Field help looks the caption up without its unit.
    grid->setCurrentIndex(window.model(0)->index(0, 2));
    onNextDialog<CTableHelpDlg>([](CTableHelpDlg& dialog) {
        // The semicolon in the stored help text becomes a line break in the dialog.
        EXPECT_EQ(dialog.textBox()->toPlainText(), "Длина\nпо оси трубы");
        dialog.reject();
    });
    window.showCurrentFieldHelp();
    grid->setCurrentIndex(window.model(0)->index(0, 3));
    onNextDialog<CTableHelpDlg>([](CTableHelpDlg& dialog) {
        EXPECT_EQ(dialog.textBox()->toPlainText(), "-1");
        dialog.reject();
    });
    window.showCurrentFieldHelp();
}

TEST_F(TableCommandsTest, SelectOnSchemeTellsTheOwnerWhileItIsOpen) {
    // Held by a plain pointer because the test deletes it while the window is still open.
    auto* owner = new RecordingOwner;
    TableWindowRequest owned = request();
    owned.m_pOwnerView = owner;
    TableWindow window(owned, {});
    EXPECT_TRUE(window.action(c::selectOnScheme)->isEnabled());
    // Row 4 is the fifth record, so the owner is asked for nomer 5.
    window.grid(0)->setCurrentIndex(window.model(0)->index(4, 1));
    window.selectOnScheme();
    window.goToScheme();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"element Участок теплопровода 5", "activate"}));
    // From here on the window outlives its owner. The commands are called again and must do
    // nothing instead of reaching through a stale pointer; the log is gone with the owner, so
    // returning normally is the check.
    delete owner;
    window.selectOnScheme();
    window.goToScheme();
    // Deleting the owner alone is not expected to refresh the actions, so the update is asked for
    // before they are read.
    window.updateCommands();
    EXPECT_FALSE(window.action(c::selectOnScheme)->isEnabled());
    EXPECT_FALSE(window.action(c::goToScheme)->isEnabled());
}

TEST_F(TableCommandsTest, CopyWritesADecimalCommaAndLeavesTheLocale) {
    for (const char* locale : {"ru_RU.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        // The Russian locale writes decimals with a comma and C with a point. The copied text must
        // be the same under both. If the locale is not installed, setlocale returns null and
        // leaves the current one in force.
        std::setlocale(LC_ALL, locale);
        text::pinNumericLocale();
        TableWindow window(request(), {});
        window.grid(0)->selectionModel()->select(
            QItemSelection(window.model(0)->index(0, 1), window.model(0)->index(1, 2)),
            QItemSelectionModel::ClearAndSelect);
        // Cells are parted by tabs and rows by line breaks, with none after the last row. A length
        // of 1.5 is copied as "1,5", while 3 has no fraction at all.
        EXPECT_EQ(window.selectionText(), "Участок 1\t1,5\nУчасток 2\t3");
        // With a null name setlocale only reports the setting, so this proves that copying did not
        // switch the numeric locale to get its comma.
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST_F(TableCommandsTest, TheWorkbookHoldsTheShownColumnsInTheirShownOrder) {
    TableWindowRequest helped = request();
    helped.m_strReferenceHelpDatabase = fixture_.helpDatabase("help.mdb", "Участок теплопровода",
                                                              {{"dlina", "Длина участка", "", "", "м", ""}});
    std::vector<std::string> opened;
    TableWindowEnvironment environment;
    // Records the path instead of starting a program on the finished workbook.
    environment.workbookViewer = [&opened](const std::string& path) { opened.push_back(path); };
    TableWindow window(helped, environment);
    QTableView* grid = window.grid(0);
    grid->setColumnHidden(5, true);                                                     // sost
    // moveSection works on visual positions, so the logical column 3 is translated first.
    grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(3), 0); // kod1 first
    const std::string book = fixture_.path("Участки.xlsx");
    ASSERT_TRUE(window.exportToWorkbook(book));
    EXPECT_EQ(opened, std::vector<std::string>{book});
    const std::string sheet = fileEntry(book, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.empty());
    // Five headings for six columns, as sost is hidden. kod1 leads because it was moved, and dlina
    // shows its caption with the unit.
    EXPECT_EQ(sheetRow(sheet, 1),
              (std::map<std::string, std::string>{
                  {"A", "kod1"}, {"B", "nomer"}, {"C", "name"}, {"D", "Длина участка, м"}, {"E", "uzel_p"}}));
    // Row 1 is the heading, so record n sits in sheet row n + 1: the first in row 2, the tenth in
    // row 11, and row 12 is empty.
    const auto second = sheetRow(sheet, 2);
    EXPECT_EQ(second.at("A"), "1");
    // The sheet stores the number with a point, unlike the text copied to the clipboard.
    EXPECT_EQ(second.at("D"), "1.5");
    EXPECT_EQ(second.count("F"), 0u);
    // Numbers are number cells (no type attribute), texts are strings.
    EXPECT_TRUE(QString::fromStdString(sheet).contains(
        QRegularExpression(QStringLiteral("<c r=\"D2\"( s=\"\\d+\")?>"))));
    EXPECT_TRUE(
        QString::fromStdString(sheet).contains(QRegularExpression(QStringLiteral("<c r=\"C2\"[^>]*t=\""))));
    EXPECT_TRUE(QString::fromStdString(sheet).contains(
        QRegularExpression(QStringLiteral("<row r=\"1\"[^>]*ht=\"80\""))));
    const std::string styles = fileEntry(book, "xl/styles.xml");
    EXPECT_NE(styles.find("wrapText=\"1\""), std::string::npos);
    EXPECT_NE(styles.find("style=\"thin\""), std::string::npos);
    EXPECT_EQ(sheetRow(sheet, 11).at("A"), "10");
    EXPECT_EQ(sheetRow(sheet, 12).size(), 0u);

    // The report: the rows from row 19, no heading.
    const std::string report = fixture_.path("Режимы.xlsx");
    ASSERT_TRUE(window.exportToReport(report));
    const std::string rows = fileEntry(report, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheetRow(rows, 1).empty());
    // Ten records from row 19 end in row 28.
    EXPECT_EQ(sheetRow(rows, 19).at("A"), "1");
    EXPECT_EQ(sheetRow(rows, 28).at("A"), "10");

    // A workbook that cannot be written says so and leaves no file.
    const std::string nowhere = fixture_.path("нет/папки/книга.xlsx");
    auto answers = script();
    answers->expectMessageBox(prompt::Answer::Ok, "не записана");
    prompt::ScopedPrompter scoped(std::move(answers));
    EXPECT_FALSE(window.exportToWorkbook(nowhere));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // The ".part" name beside the target must not be left behind either.
    EXPECT_FALSE(std::filesystem::exists(nowhere + ".part"));
}

TEST_F(TableCommandsTest, PrintedPagesCarryHeaderAndFooterAndGoAcrossWhenWide) {
    TableWindow window(request(), {});
    window.setWindowTitle(QStringLiteral("Участки сети"));
    // Prints the window to a PDF and reads the text back page by page with pdftotext, which has to
    // be installed: without it the extracted text is empty and the checks fail. Returns the number
    // of pages that print reported.
    auto pagesOf = [this, &window](const char* name) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const std::string file = fixture_.path(name);
        printer.setOutputFileName(QString::fromStdString(file));
        const int pages = window.print(printer);
        // Pages are counted from 1, as the -f and -l options expect. Both get the same number, so
        // one page is read at a time.
        for (int page = 1; page <= pages; ++page) {
            QProcess text;
            text.start(QStringLiteral("pdftotext"),
                       {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                        QString::number(page), QString::fromStdString(file), QStringLiteral("-")});
            text.waitForFinished();
            const QString printed = QString::fromUtf8(text.readAllStandardOutput());
            EXPECT_TRUE(printed.contains("Орвест")) << page;
            EXPECT_TRUE(printed.contains("ОРТАН05")) << page;
            EXPECT_TRUE(printed.contains("Участки сети")) << page;
        }
        return pages;
    };
    EXPECT_EQ(pagesOf("narrow.pdf"), 1);
    // Six columns of 500 pixels make the table 3000 wide, too much for one sheet, so it must
    // continue on further pages across.
    for (int column = 0; column < 6; ++column)
        window.grid(0)->setColumnWidth(column, 500);
    EXPECT_GE(pagesOf("wide.pdf"), 3);
}

// The header and footer of one table become everyone's only when the dialog's
// "save as default" is ticked; a table with a layout of its own keeps its texts.
TEST_F(TableCommandsTest, HeaderTextsSavedAsDefaultStartTablesWithoutALayoutOfTheirOwn) {
    // Queues the dialog's answers and then opens it, in that order because editHeaderFooter
    // blocks. The first line edit is the left header text, and the only check box is "save as
    // default".
    const auto editHeader = [](TableWindow& window, const char* left, bool asDefault) {
        onNextDialog<CHeaderFooterDlg>([left, asDefault](CHeaderFooterDlg& dialog) {
            dialog.findChildren<QLineEdit*>().at(0)->setText(QString::fromUtf8(left));
            dialog.findChild<QCheckBox*>()->setChecked(asDefault);
            dialog.accept();
        });
        window.editHeaderFooter();
    };
    // Applies the stored defaults to an empty layout, which shows what a table without a layout of
    // its own would start with.
    const auto fresh = [] {
        TableLayout layout;
        applyPrintDefaults(layout);
        return layout.printHeaderLeft;
    };
    {
        TableWindow window(request(), {});
        editHeader(window, "Только здесь", false);
        EXPECT_EQ(window.layout().printHeaderLeft, "Только здесь");
    }
    // The change was kept for that table alone, so the defaults still give the initial text.
    EXPECT_EQ(fresh(), "Орвест");
    {
        TableWindow window(request(), {});
        editHeader(window, "Теплосеть", true);
    }
    EXPECT_EQ(fresh(), "Теплосеть");
    // A table without a layout file starts with the defaults; one with its own keeps it.
    std::filesystem::remove(layoutFileToWrite("Участок теплопровода"));
    EXPECT_EQ(TableWindow(request(), {}).layout().printHeaderLeft, "Теплосеть");
    TableLayout own;
    own.printHeaderLeft = "Своя";
    std::string error;
    // Written before the window is built, since the layout is read on opening.
    ASSERT_TRUE(writeTableLayout(layoutFileToWrite("Участок теплопровода"), own, error)) << error;
    EXPECT_EQ(TableWindow(request(), {}).layout().printHeaderLeft, "Своя");
}

TEST_F(TableCommandsTest, FreezingMovesTheChosenColumnsFirstAndKeepsThemInAPane) {
    TableWindow window(request(), {});
    window.resize(800, 400);
    // isVisible is true only when the parent window is shown as well, so the pane checks need a
    // shown window.
    window.show();
    QTableView* grid = window.grid(0);
    // The current cell chooses the column to freeze, here dlina.
    grid->setCurrentIndex(window.model(0)->index(0, 2));
    window.freezeColumns();
    // logicalIndex(0) names the model column in the first visual place. The model's own column
    // order does not change.
    EXPECT_EQ(grid->horizontalHeader()->logicalIndex(0), 2);
    ASSERT_NE(window.frozenPanes(0)->columnPane(), nullptr);
    EXPECT_TRUE(window.frozenPanes(0)->columnPane()->isVisible());
    EXPECT_EQ(window.frozenPanes(0)->columnPane()->width(), grid->columnWidth(2));
    EXPECT_TRUE(window.action(c::unfreezeColumn)->isEnabled());
    window.unfreezeColumns();
    // The pane is hidden, not destroyed, so it can still be asked after unfreezing.
    EXPECT_FALSE(window.frozenPanes(0)->columnPane()->isVisible());
}

// Rows and columns frozen together: the corner holds the frozen rows' cells
// of the frozen columns, also when the grid is scrolled down; it goes with
// either freeze.
TEST_F(TableCommandsTest, RowsAndColumnsFrozenTogetherKeepTheirCornerInPlace) {
    TableWindow window(request(), {});
    // Kept low on purpose: ten rows do not fit into 160 pixels, which leaves the grid something to
    // scroll.
    window.resize(500, 160);
    window.show();
    QTableView* grid = window.grid(0);
    ASSERT_GT(window.model(0)->rowCount(), 2);
    grid->setCurrentIndex(window.model(0)->index(1, 2));
    window.freezeColumns();
    // The cell is set again after the columns have moved, so that freezing rows starts from row 1
    // for certain.
    grid->setCurrentIndex(window.model(0)->index(1, 2));
    window.freezeRows();
    FrozenPanes* panes = window.frozenPanes(0);
    ASSERT_NE(panes->cornerPane(), nullptr);
    EXPECT_TRUE(panes->cornerPane()->isVisible());
    // Scrolling to the end takes the grid away from the frozen row; the corner must neither move
    // nor change its cells.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QTableView* corner = panes->cornerPane();
    // The corner takes its left edge and width from the column pane, its top edge and height from
    // the row pane.
    EXPECT_EQ(corner->geometry().topLeft(), QPoint(panes->columnPane()->x(), panes->rowPane()->y()));
    EXPECT_EQ(corner->size(), QSize(panes->columnPane()->width(), panes->rowPane()->height()));
    // Its top-left cell is the frozen row's cell of the frozen column, whatever the scroll.
    EXPECT_EQ(corner->indexAt(QPoint(2, 2)), window.model(0)->index(1, 2));
    // The columns are still frozen at this point, yet the corner has to go, since it needs both
    // freezes.
    window.unfreezeRows();
    EXPECT_FALSE(corner->isVisible());
}

} // namespace
} // namespace pelta::results

#include "tablecommands_test.moc"
