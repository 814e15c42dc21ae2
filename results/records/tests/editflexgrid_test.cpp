/*
 * Drives a real grid widget with synthetic Qt key and mouse events, then reads back the cells, the
 * current cell and the two editors laid over the grid. Cell texts spell their own row and column,
 * so a write to the wrong cell shows at once. The first key goes to the grid and may open an
 * editor; later keys go to that editor until a commit writes its value into the cell and hides it.
 * The tests therefore end an edit with CommitCellEdit before they start the next one.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <functional>
#include <vector>

#include "results/gui/smallcontrols.h"
#include "results/records/editflexgrid.h"
#include "results/records/tests/recordsfixture.h"

namespace pelta::results {
namespace {

// The members are public because the lambdas in KeyCase reach them through an EditFlexGridTest
// reference, which protected access would forbid even inside a derived test class.
class EditFlexGridTest : public ::testing::Test {
public:
    // Forty rows in a widget 200 pixels high give the vertical scroll bar a range, without which
    // the scroll case could not move to 3.
    EditFlexGridTest() {
        grid.setRowCount(40);
        grid.setColumnCount(4);
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < 4; ++column)
                grid.setCellText(row, column, QStringLiteral("r%1c%2").arg(row).arg(column));
        grid.resize(400, 200);
        grid.show();
        grid.setCurrentCell(1, 2);
    }

    // Keys go where the user's would: to the open editor, else to the grid.
    QWidget* keyTarget() {
        // isHidden reports the editor's own hidden state, so the answer does not depend on whether
        // the parent window is on screen.
        if (!grid.textEditor()->isHidden())
            return grid.textEditor();
        if (!grid.listEditor()->isHidden())
            return grid.listEditor();
        return &grid;
    }
    // The target is looked up anew for each key. sendEvent delivers at once, so when "xy" is typed
    // the grid has already opened the editor for "x" by the time "y" looks for its target.
    void key(int code, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(keyTarget(), &press);
    }
    // Each letter is sent with the code Key_A, and the text alone tells them apart: "ж" arrives as
    // Key_A with the text "ж". Other characters go as Key_Space.
    void type(const QString& text) {
        for (QChar c : text)
            key(c.isLetter() ? Qt::Key_A : Qt::Key_Space, QString(c));
    }
    // visualRect gives viewport coordinates, so the event must go to the viewport and not to the
    // grid itself. The cell has to be scrolled into view for the point to hit it.
    void clickCell(int row, int column, QEvent::Type type = QEvent::MouseButtonPress) {
        const QPoint at = grid.visualRect(grid.model()->index(row, column)).center();
        QMouseEvent event(type, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &event);
    }
    QString editorText() const { return grid.textEditor()->text(); }
    bool editorOpen() const { return !grid.textEditor()->isHidden(); }

    // Members are built in declaration order, and a QWidget may not be constructed before the
    // QApplication exists.
    QApplication& app = testing::application(); // before the grid
    CEditFlexGrid grid;
};

// The expected values describe the state right after `keys` has run, before the loop's own closing
// commit.
struct KeyCase {
    const char* name;
    int column;
    std::function<void(EditFlexGridTest&)> keys;
    bool editorOpen;
    QString editorText;
    QString selected; // the editor's selected text
    QString cellR1C2; // the text of cell (1, 2) afterwards
};

// Typing starts from an empty editor, so "a" gives "a" and not "r1c2a", while Enter and a double
// click load the cell's text with all of it selected. Column 1 is not editable, so a letter there
// opens nothing.
TEST_F(EditFlexGridTest, KeySequencesOpenTheEditorAsTheRulesSay) {
    const std::vector<KeyCase> cases = {
        {"a letter in column 2", 2, [](EditFlexGridTest& t) { t.type(QStringLiteral("a")); }, true, "a", "",
         "r1c2"},
        {"a Cyrillic letter", 2, [](EditFlexGridTest& t) { t.type(QStringLiteral("ж")); }, true, "ж", "",
         "r1c2"},
        {"a letter in column 1", 1, [](EditFlexGridTest& t) { t.type(QStringLiteral("a")); }, false, "", "",
         "r1c2"},
        {"Backspace", 2, [](EditFlexGridTest& t) { t.key(Qt::Key_Backspace); }, true, "", "", "r1c2"},
        {"Enter", 2, [](EditFlexGridTest& t) { t.key(Qt::Key_Return, QStringLiteral("\r")); }, true, "r1c2",
         "r1c2", "r1c2"},
        {"a double click", 2, [](EditFlexGridTest& t) { t.clickCell(1, 2, QEvent::MouseButtonDblClick); },
         true, "r1c2", "r1c2", "r1c2"},
        {"typing then commit", 2,
         [](EditFlexGridTest& t) {
             t.type(QStringLiteral("xy"));
             t.grid.CommitCellEdit();
         },
         false, "", "", "xy"},
        {"commit twice", 2,
         [](EditFlexGridTest& t) {
             t.type(QStringLiteral("xy"));
             t.grid.CommitCellEdit();
             // The first commit has closed the editor. This marker text would be overwritten with
             // "xy" if the second commit still wrote something.
             t.grid.setCellText(1, 2, QStringLiteral("kept"));
             t.grid.CommitCellEdit();
         },
         false, "", "", "kept"},
        {"a vertical scroll while editing", 2,
         [](EditFlexGridTest& t) {
             t.type(QStringLiteral("xy"));
             // Scrolling drops the edit instead of saving it: the commit that follows finds
             // nothing to write, and the cell keeps "r1c2".
             t.grid.verticalScrollBar()->setValue(3);
             t.grid.CommitCellEdit();
         },
         false, "", "", "r1c2"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one grid, and the commit at the end of the previous round may have
        // written into this cell: "a" after the first case, an empty text after Backspace.
        grid.setCellText(1, 2, QStringLiteral("r1c2"));
        grid.verticalScrollBar()->setValue(0);
        grid.setCurrentCell(1, c.column);
        c.keys(*this);
        EXPECT_EQ(editorOpen(), c.editorOpen);
        EXPECT_EQ(editorText(), c.editorText);
        EXPECT_EQ(grid.textEditor()->selectedText(), c.selected);
        EXPECT_EQ(grid.cellText(1, 2), c.cellR1C2);
        // The neighbouring cell shows that the letter typed in column 1 was not written there
        // either.
        EXPECT_EQ(grid.cellText(1, 1), QStringLiteral("r1c1"));
        // Closes an editor the case left open; otherwise the next case's keys would go to it and
        // not to the grid.
        grid.CommitCellEdit();
    }
}

// The text belongs to the cell where the editor was opened. A press on (3, 2) first stores "new"
// in (1, 2), then moves the current cell, so the new current cell must not receive it.
TEST_F(EditFlexGridTest, AnOpenEditorIsBoundToItsCellWhenTheMouseMovesTheCurrentCell) {
    grid.setCurrentCell(1, 2);
    type(QStringLiteral("new"));
    clickCell(3, 2);
    EXPECT_EQ(grid.currentRow(), 3);
    EXPECT_EQ(grid.cellText(1, 2), QStringLiteral("new"));
    EXPECT_EQ(grid.cellText(3, 2), QStringLiteral("r3c2"));
    EXPECT_FALSE(editorOpen());
    // With the editor closed, a further commit must not carry "new" into row 3.
    grid.CommitCellEdit();
    EXPECT_EQ(grid.cellText(3, 2), QStringLiteral("r3c2"));
}

TEST_F(EditFlexGridTest, LeftAndRightStopAtTheEdgesOfOneEditableColumn) {
    grid.setCurrentCell(2, 2);
    key(Qt::Key_Left);
    EXPECT_EQ(grid.currentColumn(), 2);
    key(Qt::Key_Right);
    EXPECT_EQ(grid.currentColumn(), 2);
    type(QStringLiteral("ab"));
    // The cursor stands between "a" and "b". The keys now go to the editor, where Left followed by
    // Right ends at 1 again.
    grid.textEditor()->setCursorPosition(1);
    key(Qt::Key_Left);
    key(Qt::Key_Right);
    EXPECT_EQ(grid.textEditor()->cursorPosition(), 1);
    grid.CommitCellEdit();
    // Outside the editable columns the grid moves as usual.
    grid.setCurrentCell(2, 1);
    key(Qt::Key_Left);
    EXPECT_EQ(grid.currentColumn(), 0);
    // Two editable columns: Right moves from the first, stops at the last.
    grid.lastEditableColumn = 3;
    grid.setCurrentCell(2, 2);
    key(Qt::Key_Right);
    EXPECT_EQ(grid.currentColumn(), 3);
    key(Qt::Key_Right);
    EXPECT_EQ(grid.currentColumn(), 3);
}

// The index passed to SetColumnEditable selects a row, offset by one: index 1 flags row 2. Rows 1
// and 3 still open the line editor, which pins that offset.
TEST_F(EditFlexGridTest, AFlaggedRowOpensTheListFiveCellsTallTwoPixelsAboveTheCell) {
    grid.SetEditableColumns(3);
    grid.SetColumnEditable(1, 1);
    grid.setCurrentCell(2, 2);
    type(QStringLiteral("a"));
    ASSERT_FALSE(grid.listEditor()->isHidden());
    EXPECT_TRUE(grid.textEditor()->isHidden());
    QStringList items;
    for (int i = 0; i < grid.listEditor()->count(); ++i)
        items << grid.listEditor()->itemText(i);
    EXPECT_EQ(items, (QStringList{"qqqq1", "qqqq2", "qqqq3", "qqqq4"}));
    const QRect cell = grid.visualRect(grid.model()->index(2, 2));
    // For a cell at y 60 and 30 high, the list would start at y 58 and be 150 high.
    EXPECT_EQ(grid.listEditor()->geometry(), QRect(cell.x(), cell.y() - 2, cell.width(), cell.height() * 5));
    // The index counts from zero, so 2 picks the third item, "qqqq3".
    grid.listEditor()->setCurrentIndex(2);
    grid.CommitCellEdit();
    EXPECT_EQ(grid.cellText(2, 2), QStringLiteral("qqqq3"));
    EXPECT_TRUE(grid.listEditor()->isHidden());
    for (int row : {1, 3}) {
        grid.setCurrentCell(row, 2);
        type(QStringLiteral("a"));
        EXPECT_FALSE(grid.textEditor()->isHidden()) << row;
        grid.CommitCellEdit();
    }
}

// The array has three entries, so 7 and -1 both fall outside it. The loop also covers row 4, whose
// index 3 would lie just past the end.
TEST_F(EditFlexGridTest, FlagsOutsideTheArrayChangeNothing) {
    grid.SetEditableColumns(3);
    grid.SetColumnEditable(7, 1);
    grid.SetColumnEditable(-1, 1);
    for (int row = 1; row <= 4; ++row) {
        grid.setCurrentCell(row, 2);
        type(QStringLiteral("a"));
        EXPECT_FALSE(grid.textEditor()->isHidden()) << row;
        EXPECT_TRUE(grid.listEditor()->isHidden()) << row;
        grid.CommitCellEdit();
    }
}

} // namespace
} // namespace pelta::results
