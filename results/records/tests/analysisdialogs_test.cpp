// The regime-parameter analysis dialog and the element data dialog over a
// small result database, help and user-unit databases.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include "dbaccess/dbfile.h"
#include "dbaccess/twips.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/prompter.h"
#include "results/gui/tablehelpdlg.h"
#include "results/records/editflexgrid.h"
#include "results/records/modeanalysisdlg.h"
#include "results/records/objectdatadlg.h"
#include "results/records/tests/analysisfixture.h"
#include "results/records/tests/recordsfixture.h"

namespace pelta::results {
namespace {

// Stands in for the user: each message box text is noted and answered with the answer passed in,
// and the other questions return no value. The vector belongs to the test and must outlive the
// prompter.
class QuietPrompter : public prompt::Prompter {
public:
    explicit QuietPrompter(std::vector<std::string>& texts) : texts_(texts) {}
    prompt::Answer messageBox(const std::string& text, const std::string&, prompt::Buttons, prompt::Icon,
                              prompt::Answer answer) override {
        texts_.push_back(text);
        return answer;
    }
    std::optional<std::string> inputText(const std::string&, const std::string&,
                                         const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> inputPassword(const std::string&) override { return std::nullopt; }
    std::optional<int> chooseItem(const std::string&, const std::vector<std::string>&, int) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }

private:
    std::vector<std::string>& texts_;
};

// Gives each test its own freshly written databases and a cursor already opened on the results
// file. A test first picks its table with open() and then builds dialogs on the cursor.
class AnalysisDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        testing::application();
        ASSERT_TRUE(cursor.OpenDatabase(fixture.results(), ""));
    }
    void open(const std::string& table) { ASSERT_TRUE(cursor.OpenRecordset(table, true, false)); }
    // Starts at row 1, so the header is not part of the compared texts.
    std::vector<std::string> column(const CEditFlexGrid& grid, int column) {
        std::vector<std::string> texts;
        for (int row = 1; row < grid.rowCount(); ++row)
            texts.push_back(grid.cellText(row, column).toStdString());
        return texts;
    }
    // Declared before the cursor and so destroyed after it: the temporary folder is removed only
    // when the cursor is gone.
    testing::AnalysisFixture fixture;
    dbaccess::CDbFile cursor;
};

// Of the fields of UT_OUT only a7 (Double, number 6) and n_pot (Long, number 7) get rows. The
// Integer fields sh and pr_videlen, the date, the texts and the counter key do not.
TEST_F(AnalysisDialogs, OnlyLongAndDoubleFieldsGetRowsWithTheUsersUnits) {
    open("UT_OUT");
    CModeAnalysisDlg dialog(nullptr, cursor, "Участки теплопроводов", "UT_OUT", 0, fixture.folder());
    const CEditFlexGrid& grid = *dialog.grid();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Участки теплопроводов"));
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(column(grid, 0), (std::vector<std::string>{"6", "7"}));
    // a7's stored unit "т/ч" gives way to the user's unit of its quantity; its bounds are typed in it.
    EXPECT_EQ(column(grid, 1), (std::vector<std::string>{"Расход сетевой воды", "Число потребителей"}));
    EXPECT_EQ(column(grid, 4), (std::vector<std::string>{"кг/с", ""}));
    EXPECT_EQ(grid.cellText(0, 2), QStringLiteral(">="));
    EXPECT_EQ(grid.cellText(0, 3), QStringLiteral("<="));
    // The dialog opens on the lower bound of the first field.
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_EQ(grid.currentColumn(), 2);
}

// Each case types bounds into the grid, accepts, and checks the query text, its parameters and the
// number of rows it finds. Bounds are joined with AND by row, the lower one before the upper.
TEST_F(AnalysisDialogs, FilledBoundsBecomeBoundConditionsInRowOrder) {
    open("UT_OUT");
    struct Case {
        const char* name;
        std::vector<std::pair<std::pair<int, int>, const char*>> bounds; // (row, column) -> text
        std::string sql;
        std::vector<double> values;
        // Expected row count, from a7 = 12.5, 11.25 and NULL. The bound 3.2 кг/с becomes 3.2 * 3.6
        // = 11.52, which only 11.25 meets; 10.8 to 12.6 takes both numbers. The NULL row meets no
        // comparison and is counted only without a bound. In the third case n_pot is 3 in both
        // filled rows, so n_pot <= 2 finds nothing.
        long rows;
    } cases[] = {
        {"no bound", {}, "SELECT * FROM [UT_OUT]", {}, 3},
        // a7 bounds are typed in кг/с and compared in т/ч: × 3.6.
        {"upper bound alone", {{{1, 3}, "3.2"}}, "SELECT * FROM [UT_OUT] WHERE [a7] <= ?", {11.52}, 1},
        {"lower on a, upper on b",
         {{{1, 2}, " 1 "}, {{2, 3}, "2"}},
         "SELECT * FROM [UT_OUT] WHERE [a7] >= ? AND [n_pot] <= ?",
         {3.6, 2},
         0},
        {"both bounds of one row",
         {{{1, 2}, "3"}, {{1, 3}, "3.5"}},
         "SELECT * FROM [UT_OUT] WHERE [a7] >= ? AND [a7] <= ?",
         {10.8, 12.6},
         2},
    };
    for (const Case& c : cases) {
        CModeAnalysisDlg dialog(nullptr, cursor, "Анализ", "UT_OUT", 0, fixture.folder());
        for (const auto& [cell, text] : c.bounds)
            dialog.grid()->setCellText(cell.first, cell.second, QString::fromUtf8(text));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
        const dao::SqlText query = analysisQuery("UT_OUT", dialog.conditions());
        EXPECT_EQ(query.text(), c.sql) << c.name;
        // The sizes must match before the loop indexes the parameters, so this check is fatal.
        ASSERT_EQ(query.params().size(), c.values.size()) << c.name;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_DOUBLE_EQ(query.params()[i].toDouble(), c.values[i]) << c.name;
        // The query is also run against the real table, which shows that the field names and the
        // converted parameters work there and not just in the text.
        dao::Recordset found(*cursor.GetDatabase());
        found.open(query, dao::RecordsetType::Snapshot, dao::ReadOnly);
        long count = 0;
        for (; !found.isEOF(); found.moveNext())
            ++count;
        EXPECT_EQ(count, c.rows) << c.name;
    }
}

// One wrong bound refuses the whole input: the valid 1 in row 1 gives no condition either. There
// is a single message, which names row 2 and the text typed, and the grid moves to that row.
TEST_F(AnalysisDialogs, ABoundThatIsNoNumberIsRefusedNamingItsRow) {
    open("UT_OUT");
    std::vector<std::string> told;
    // Declared after the vector it writes to, so the prompter is gone before the texts are.
    prompt::ScopedPrompter scope(std::make_unique<QuietPrompter>(told));
    CModeAnalysisDlg dialog(nullptr, cursor, "Анализ", "UT_OUT", 0, fixture.folder());
    dialog.grid()->setCellText(1, 2, QStringLiteral("1"));
    dialog.grid()->setCellText(2, 3, QStringLiteral("abc"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.conditions().empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Строка 2"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("abc"), std::string::npos) << told[0];
    EXPECT_EQ(dialog.grid()->currentRow(), 2);
}

TEST_F(AnalysisDialogs, ShiftF1ShowsTheHelpOfTheCurrentRowsField) {
    open("UT_OUT");
    CModeAnalysisDlg analysis(nullptr, cursor, "Анализ", "UT_OUT", 0, fixture.folder());
    analysis.grid()->setCurrentCell(2, 2);
    // Called directly, so the test covers finding the help text but not the key binding.
    analysis.showCurrentFieldHelp();
    ASSERT_NE(analysis.helpDialog(), nullptr);
    EXPECT_EQ(analysis.helpDialog()->textBox()->toPlainText(), QStringLiteral("Потребители"));

    CObjectDataDlg data(nullptr, cursor, "Участок", "UT_OUT", 1, 2, fixture.folder());
    // The row is found by the field number in column 0, as rows and fields need not match where
    // empty fields are skipped. The result -1 stops the test before a cell is selected.
    const int a7Row = [&] {
        for (int row = 1; row < data.grid()->rowCount(); ++row)
            if (data.grid()->cellText(row, 0) == QStringLiteral("6"))
                return row;
        return -1;
    }();
    ASSERT_GT(a7Row, 0);
    data.grid()->setCurrentCell(a7Row, 2);
    data.showCurrentFieldHelp();
    ASSERT_NE(data.helpDialog(), nullptr);
    EXPECT_EQ(data.helpDialog()->textBox()->toPlainText(),
              QStringLiteral("Расход воды в подающем трубопроводе"));
}

// Key 99 has no record, but a second key was asked for, so the grid keeps five columns and the
// return column stays blank. Seven rows remain: pr_videlen and kod_p are dropped although filled,
// and dt, sh and note are empty.
TEST_F(AnalysisDialogs, ASupplyRowWithoutAReturnRowKeepsBothValueColumns) {
    open("UT_OUT");
    CObjectDataDlg dialog(nullptr, cursor, "Участок", "UT_OUT", 1, 99, fixture.folder());
    const CEditFlexGrid& grid = *dialog.grid();
    ASSERT_EQ(grid.columnCount(), 5);
    // kod_p and pr_videlen are left out; the key's field number counts from 0.
    EXPECT_EQ(column(grid, 0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    // a7: 12.5 т/ч shown in кг/с, 12.5 / 3.6.
    EXPECT_EQ(column(grid, 2), (std::vector<std::string>{"П", "1", "A", "1", "B", "3.47222222222222", "3"}));
    EXPECT_EQ(column(grid, 3), (std::vector<std::string>(7, "")));
    EXPECT_EQ(grid.cellText(6, 1), QStringLiteral("Расход сетевой воды"));
    EXPECT_EQ(grid.cellText(6, 4), QStringLiteral("кг/с"));
    // The help table has no line for sos, so the field name serves as the caption.
    EXPECT_EQ(grid.cellText(1, 1), QStringLiteral("sos"));
    EXPECT_EQ(grid.cellText(0, 2), QStringLiteral("Значение"));
    // The header cell over the two value columns is merged into one.
    EXPECT_EQ(grid.columnSpan(0, 2), 2);
}

// Row 3 holds nothing but its key, and -1 asks for no second record, hence four columns.
TEST_F(AnalysisDialogs, ARecordWithEveryFieldEmptyGivesTheHeaderAlone) {
    open("UT_OUT");
    CObjectDataDlg dialog(nullptr, cursor, "Участок", "UT_OUT", 3, -1, fixture.folder());
    const CEditFlexGrid& grid = *dialog.grid();
    EXPECT_EQ(grid.columnCount(), 4);
    // The grid keeps as many rows as the table has fields, 13 here, instead of shrinking to the
    // header; the rows below it are blank and belong to no field.
    EXPECT_EQ(grid.rowCount(), cursor.GetFieldCount());
    for (int row = 1; row < grid.rowCount(); ++row)
        for (int column = 0; column < grid.columnCount(); ++column)
            EXPECT_TRUE(grid.cellText(row, column).isEmpty()) << row << " " << column;
    EXPECT_EQ(grid.cellText(0, 1), QStringLiteral("Наименование"));
    EXPECT_EQ(dialog.fieldOfRow(1), -1);
}

// In DR_OUT the number d = 0 counts as nothing to show, while mark holds the text "0" and keeps
// its row.
TEST_F(AnalysisDialogs, InDrOutANumericZeroHasNoRowAndATextZeroHasOne) {
    open("DR_OUT");
    CObjectDataDlg dialog(nullptr, cursor, "Дроссельные органы", "DR_OUT", 1, -1, fixture.folder());
    EXPECT_EQ(column(*dialog.grid(), 1), (std::vector<std::string>{"kod", "uzel", "mark"}));
    EXPECT_EQ(column(*dialog.grid(), 2), (std::vector<std::string>{"3", "Д1", "0"}));
}

TEST_F(AnalysisDialogs, CaptionsNameTheNodeOrBothEndsOfTheSection) {
    open("US_OUT");
    CObjectDataDlg node(nullptr, cursor, "Узел", "US_OUT", -1, 1, fixture.folder());
    EXPECT_FALSE(node.twoRecords()); // the given key takes the first place
    EXPECT_EQ(node.windowTitle(), QStringLiteral("Узел (2 У5) : Результат расчета"));
    // The first dialog still works on its own cursor, so the second table is opened through
    // another one.
    dbaccess::CDbFile sections;
    ASSERT_TRUE(sections.OpenDatabase(fixture.results(), ""));
    ASSERT_TRUE(sections.OpenRecordset("UT_OUT", true, false));
    CObjectDataDlg section(nullptr, sections, "Участок", "UT_OUT", 1, 2, fixture.folder());
    EXPECT_EQ(section.windowTitle(), QStringLiteral("Участок (1 A - 1 B) : Результат расчета"));
    // Each dialog keeps its own rows.
    EXPECT_EQ(node.fieldOfRow(3), 3);
    EXPECT_EQ(node.fieldOfRow(4), -1);
    EXPECT_EQ(section.fieldOfRow(7), 7);
}

// Each line holds number, caption, value and unit, without the header. The units are empty here,
// which leaves a tab right before the line end. The caption stays a7 because the fixture has a
// help table for UT_OUT only.
TEST_F(AnalysisDialogs, TheCopiedTextIsTabJoinedRowsEndedByCrLf) {
    open("US_OUT");
    CObjectDataDlg dialog(nullptr, cursor, "Узел", "US_OUT", 1, -1, fixture.folder());
    const QString expected = QStringLiteral("1\tkod\t2\t\r\n2\tuzel\tУ5\t\r\n3\ta7\t40.5\t\r\n");
    EXPECT_EQ(dialog.copiedText(), expected);
    dialog.copyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

// The cases fix the rule: the caption column gets the client width less 3700 twips with one value
// column or 5100 with two, but at least 400. So 10000 gives 6300 or 4900, 5600 with two gives 500,
// and 4000 with one would give 300 and is raised to 400.
TEST_F(AnalysisDialogs, OnResizeTheCaptionColumnTakesTheRestOfTheWidth) {
    struct Case {
        int client;
        bool two;
        int expected;
    } cases[] = {
        {10000, false, 6300}, {10000, true, 4900}, {4000, false, 400}, {5400, true, 400}, {5600, true, 500}};
    for (const Case& c : cases)
        EXPECT_EQ(CObjectDataDlg::captionColumnTwips(c.client, c.two), c.expected)
            << c.client << " " << c.two;
    open("UT_OUT");
    CObjectDataDlg dialog(nullptr, cursor, "Участок", "UT_OUT", 1, 2, fixture.folder());
    dialog.show();
    dialog.resize(900, 400);
    // Lets pending resize and layout events through before the widths are compared.
    QApplication::processEvents();
    const int dpi = dialog.logicalDpiX();
    // Pixels become twips at 1440 to the inch: 900 pixels at 96 dpi are 13500 twips, which leaves
    // 13500 - 5100 = 8400 for the captions, or 560 pixels.
    const int twips = CObjectDataDlg::captionColumnTwips(dialog.width() * 1440 / dpi, true);
    EXPECT_EQ(dialog.grid()->columnWidth(1), dbaccess::twipsToPixels(twips, dpi));
}

} // namespace
} // namespace pelta::results
