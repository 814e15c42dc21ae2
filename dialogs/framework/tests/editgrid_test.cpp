// The parameter grid and its drop-down: the list table, the editor kinds,
// the commit protocol with the page, read-only windows, widths and fonts,
// and input beyond the usual sizes.

#include "dialogs/framework/editgrid.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "dialogs/controls/calendar.h"
#include "dialogs/controls/editcall.h"
#include "dialogs/controls/editwnd.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/peltaimports.h"
#include "dialogs/framework/tests/gridfixture.h"

namespace pelta::dialogs {
namespace {

using testing::gridApplication;
using testing::GridFixture;
// Drives the parameter grid and its drop-down with key and mouse events, then checks what the page
// was told and what the cells show. With a GridFixture a test selects a row, opens its editor by
// Enter or a typed character and ends it by Enter or Esc; the fixture's page records the commits,
// editor kinds and actions, and its answer accepts or refuses a commit. The grid's own methods
// count rows from 1, with 0 for the header, while the Qt table counts them from 0, hence the "- 1"
// in calls to item and index. Some tests also change the shared session or host imports.
constexpr int V = CEditGrid::kValueColumn;

// Checks the table of lists by itself, without a grid: its bounds, the translation between paired
// lists, the filling of the visible box and copying.
TEST(ComboWindow, ListTableBoundsAndMapping) {
    gridApplication();
    CComboWindow combo;
    EXPECT_EQ(combo.listCount(), 0);
    combo.InitLists(0);
    EXPECT_EQ(combo.listCount(), 0);
    combo.InitLists(2);
    EXPECT_EQ(combo.listCount(), 402);
    // List 401 exists but has no items yet, so it is the item that is refused here; further down,
    // 402 and -1 are refused as lists.
    EXPECT_FALSE(combo.SetListItem(401, 0, "x"));
    combo.SetListSize(401, 0, "x"); // no items: ignored
    EXPECT_FALSE(combo.SetListItem(401, 0, "x"));
    combo.SetListSize(401, 1, "");
    EXPECT_TRUE(combo.SetListItem(401, 0, "x"));
    EXPECT_FALSE(combo.SetListItem(402, 0, "x"));
    EXPECT_FALSE(combo.SetListItem(-1, 0, "x"));
    std::string text = "keep";
    EXPECT_FALSE(combo.GetListItem(401, 1, text));
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(combo.listSize(500), 0);

    combo.SetListSize(0, 2, "");
    combo.SetListItem(0, 0, "1");
    combo.SetListItem(0, 1, "2");
    combo.SetListSize(1, 2, "");
    combo.SetListItem(1, 0, "один");
    combo.SetListItem(1, 1, "два");
    // Lists 0 and 1 pair up item by item, while list 2 is one item short; the cases below need
    // that difference.
    combo.SetListSize(2, 1, "только");
    struct Case {
        int target, source;
        std::string in, out;
    };
    // A text is looked up in the source list and replaced by the item at the same place in the
    // target: "2" is item 1 of list 0, and item 1 of list 1 is "два". Without a match or a partner
    // the text stays as it came in.
    const Case cases[] = {
        {1, 0, "2", "два"}, {0, 1, "один", "1"}, {1, 0, "3", "3"}, // not in the source list
        {2, 0, "2", "2"},                                          // the target is shorter
        {1, 900, "2", "2"},                                        // outside the table
    };
    for (const Case& c : cases) {
        std::string t = c.in;
        combo.MapListValue(c.target, c.source, t);
        EXPECT_EQ(t, c.out) << c.in;
    }
    std::string t = "один";
    // Here the pair (1, 0) works the other way round than in MapListValue: "один" is found in list
    // 1 and its partner "1" is taken from list 0.
    combo.MapListValueAt(1, 0, t);
    EXPECT_EQ(t, "1");

    // Lists of unequal length cannot fill it; the items shown before stay.
    ASSERT_TRUE(combo.FillForCell(1, 0));
    EXPECT_EQ(combo.count(), 2);
    EXPECT_FALSE(combo.FillForCell(2, 0));
    EXPECT_FALSE(combo.FillForCell(1, 402));
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("два"));
    // The failed fillings have not changed which codes list belongs to the items shown.
    EXPECT_EQ(combo.currentCodesList(), 0);

    CComboWindow copy;
    // Copying from an empty table leaves an empty table; the second copy then takes over all 402
    // lists with their items.
    copy.CopyLists(CComboWindow());
    EXPECT_EQ(copy.listCount(), 0);
    copy.CopyLists(combo);
    EXPECT_EQ(copy.listCount(), 402);
    EXPECT_EQ(copy.listSize(401), 1);
}

TEST(EditGrid, ChoosingAnItemCommitsItsCodeAndShowsItsText) {
    GridFixture f;
    f.select(testing::RowCombo);
    QTest::keyClick(f.grid, Qt::Key_Return);
    ASSERT_EQ(f.grid->activeEditor(), f.combo);
    EXPECT_EQ(f.combo->count(), 3);
    // The box opens on the item of the cell's present code, so one step down reaches the third
    // item, whose code is "C".
    EXPECT_EQ(f.combo->currentIndex(), 1);
    QTest::keyClick(f.combo, Qt::Key_Down);
    QTest::keyClick(f.combo, Qt::Key_Return);
    ASSERT_EQ(f.page.commits.size(), 1u);
    EXPECT_EQ(f.page.commits[0].text, "C");
    EXPECT_EQ(f.page.kinds[0], EditorCombo);
    // The page receives the code while the cell shows the text. GetCellText takes the row first,
    // whereas GetCellEditor and SetCellEditor take the column first.
    EXPECT_EQ(f.grid->GetCellText(testing::RowCombo, V), "третий");

    // Delete then Enter: an empty value, shown as the empty code's text.
    QTest::keyClick(f.grid, Qt::Key_Return);
    QTest::keyClick(f.combo, Qt::Key_Delete);
    // No item is chosen now, and Enter commits that as an empty text.
    EXPECT_EQ(f.combo->currentIndex(), -1);
    QTest::keyClick(f.combo, Qt::Key_Return);
    ASSERT_EQ(f.page.commits.size(), 2u);
    EXPECT_EQ(f.page.commits[1].text, "");
    EXPECT_EQ(f.grid->GetCellText(testing::RowCombo, V), ""); // "" is no code of the list

    // In an integer field the empty value shows what "-1" stands for.
    f.select(testing::RowIntCombo);
    QTest::keyClick(f.grid, Qt::Key_Return);
    QTest::keyClick(f.combo, Qt::Key_Delete);
    QTest::keyClick(f.combo, Qt::Key_Return);
    ASSERT_EQ(f.page.commits.size(), 3u);
    EXPECT_EQ(f.page.commits[2].text, "");
    EXPECT_EQ(f.grid->GetCellText(testing::RowIntCombo, V), "нет");

    // Esc commits nothing.
    f.select(testing::RowCombo);
    QTest::keyClick(f.grid, Qt::Key_Return);
    QTest::keyClick(f.combo, Qt::Key_Up);
    QTest::keyClick(f.combo, Qt::Key_Escape);
    EXPECT_EQ(f.page.commits.size(), 3u);
}

TEST(EditGrid, TheDropDownListOpensInTheGridFont) {
    GridFixture f;
    f.grid->SetFontSizeKind(3);
    f.select(testing::RowCombo);
    QTest::keyClick(f.grid, Qt::Key_Return);
    ASSERT_EQ(f.grid->activeEditor(), f.combo);
    f.combo->showPopup();
    EXPECT_EQ(f.combo->font().pointSize(), 12);
    // The opened list is a widget of its own, so its font is checked apart from that of the closed
    // box. Size kind 3 means 12 points and kind 2 means 10.
    EXPECT_EQ(f.combo->view()->font().pointSize(), 12);
    f.combo->hidePopup();
    // A change after the list was made reaches it at once.
    f.grid->SetFontSizeKind(2);
    EXPECT_EQ(f.combo->view()->font().pointSize(), 10);
}

TEST(EditGrid, ARefusedCommitChangesNothing) {
    GridFixture f;
    // With the answer 0 the page refuses each commit. The commits still arrive and are counted,
    // but the cells must keep their old text and state.
    f.page.answer = 0;
    f.select(testing::RowCombo);
    QTest::keyClick(f.grid, Qt::Key_Return);
    QTest::keyClick(f.combo, Qt::Key_Up);
    QTest::keyClick(f.combo, Qt::Key_Return);
    EXPECT_EQ(f.page.commits.size(), 1u);
    EXPECT_EQ(f.grid->GetCellText(testing::RowCombo, V), "второй");
    f.select(testing::RowChecked);
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_EQ(f.page.commits.size(), 2u);
    EXPECT_EQ(f.grid->GetCellEditor(V, testing::RowChecked), EditorChecked);
    // The check state lies in the item's data under UserRole + 1, apart from the editor kind, so
    // both are checked for having stayed.
    EXPECT_TRUE(f.grid->item(testing::RowChecked - 1, V)->data(Qt::UserRole + 1).toBool());
    f.select(testing::RowNumber);
    QTest::keyClick(f.grid, Qt::Key_7);
    QTest::keyClick(f.grid->numberEdit(), Qt::Key_Return);
    // The typed 7 was refused, so the cell shows its earlier value again.
    EXPECT_EQ(f.grid->GetCellText(testing::RowNumber, V), "1.5");
}

TEST(EditGrid, DeclaringACheckCellOnlyShowsIt) {
    GridFixture f;
    // Setting a check kind goes through the same method as any other editor kind. It must draw the
    // box and store the state without telling the page, or merely filling the grid would write to
    // the database.
    f.grid->SetCellEditor(V, testing::RowText, EditorUnchecked);
    f.grid->SetCellEditor(V, testing::RowNumber, EditorChecked);
    EXPECT_TRUE(f.page.commits.empty());
    EXPECT_FALSE(f.grid->item(testing::RowText - 1, V)->data(Qt::UserRole + 1).toBool());
    EXPECT_TRUE(f.grid->item(testing::RowNumber - 1, V)->data(Qt::UserRole + 1).toBool());
    EXPECT_FALSE(f.grid->item(testing::RowText - 1, V)->data(Qt::DecorationRole).isNull());

    // Enter toggles through the page: "0", then "1".
    f.select(testing::RowChecked);
    // The cell starts checked, so the first Enter commits "0" and the second "1", which leaves it
    // checked again.
    QTest::keyClick(f.grid, Qt::Key_Return);
    QTest::keyClick(f.grid, Qt::Key_Return);
    ASSERT_EQ(f.page.commits.size(), 2u);
    EXPECT_EQ(f.page.commits[0].text, "0");
    // The kind passed with the first commit is still the one from before the change, although the
    // text is already "0".
    EXPECT_EQ(f.page.kinds[0], EditorChecked);
    EXPECT_EQ(f.page.commits[1].text, "1");
    EXPECT_EQ(f.grid->GetCellEditor(V, testing::RowChecked), EditorChecked);

    // Neither a locked cell nor a window that may not edit stores anything.
    f.grid->SetCellLocked(V, testing::RowChecked, true);
    QTest::keyClick(f.grid, Qt::Key_Return);
    // Unlocked again so that only the session's flag can hold back the next key and click.
    f.grid->SetCellLocked(V, testing::RowChecked, false);
    exportSession().isEdit = 0;
    QTest::keyClick(f.grid, Qt::Key_Return);
    // The mouse reaches the toggle by another way than the key does, so the ban on editing is
    // tried with both.
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {},
                      f.grid->visualRect(f.grid->model()->index(testing::RowChecked - 1, V)).center());
    EXPECT_EQ(f.page.commits.size(), 2u);
    EXPECT_EQ(f.grid->GetCellEditor(V, testing::RowChecked), EditorChecked);
}

TEST(EditGrid, LookupFieldsTakeListPairsFrom200) {
    GridFixture f;
    ExportSession& session = exportSession();
    session.lookupKind = "T";
    // The session holds the lists by kind and then by field name; the grid looks a field up here
    // when its row is declared.
    dbaccess::LookupLists& lists = session.lookupLists["T"];
    constexpr int kFields = 30;
    for (int i = 0; i < kFields; ++i)
        lists["f" + std::to_string(i)] = {{"1", "один"}, {"2", "два"}};
    // One row more than there are fields, for the header.
    f.grid->SetSize(4, kFields + 1);
    // The fields take these six kinds in turn, and the rows checked below must have become
    // drop-downs whatever kind they were declared with.
    const int kinds[] = {0, 3, 5, 8, 11, 16};
    for (int i = 0; i < kFields; ++i)
        f.grid->AddFieldRow(V, i + 1, kinds[i % 6], "f" + std::to_string(i), 0);
    f.grid->AddFieldRow(V, 1, 5, "unknown", 0); // not a lookup field: a plain edit
    EXPECT_EQ(f.grid->GetCellEditor(V, 1), 5);
    struct Case {
        int row, codes, texts;
    };
    // Each lookup field takes two lists, codes and then texts, so row r starts at 200 + 2 * (r -
    // 1): row 2 at 202, row 29 at 256 and row 30 at 258. Declaring row 1 anew as a plain field
    // moved none of them. List numbers above 255 must come through whole.
    for (const Case& c : {Case{2, 202, 203}, Case{29, 256, 257}, Case{30, 258, 259}}) {
        EXPECT_EQ(f.grid->GetCellEditor(V, c.row), EditorCombo) << c.row;
        EXPECT_EQ(f.grid->GetCellCodesList(V, c.row), c.codes) << c.row;
        EXPECT_EQ(f.grid->GetCellTextsList(V, c.row), c.texts) << c.row;
    }
    EXPECT_EQ(f.grid->nextLookupList(), 260);
    EXPECT_TRUE(f.page.commits.empty()); // the kind-8 field became a drop-down, nothing stored
    std::string code = "2";
    // The code is replaced in place by the text beside it in the pair of lists.
    f.grid->ShowLookupText(V, 30, code);
    EXPECT_EQ(code, "два");
    std::string item;
    ASSERT_TRUE(f.combo->GetListItem(258, 0, item));
    EXPECT_EQ(item, "1");
}

TEST(EditGrid, TypedCharacterAndEnterOpenTheEdit) {
    GridFixture f;
    f.select(testing::RowNumber);
    QTest::keyClick(f.grid, Qt::Key_7);
    CEditWnd* edit = f.grid->numberEdit();
    ASSERT_TRUE(edit->isVisible());
    // A typed character replaces the cell's text, so the edit holds "7" and not "1.57", with the
    // cursor behind it ready for more.
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
    EXPECT_EQ(edit->cursorPosition(), 1);
    EXPECT_EQ(edit->GetMode(), MaskMode::Real);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(f.page.enters, 1);
    // Arrow keys stay inside the open edit.
    QTest::keyClick(f.grid, Qt::Key_Down);
    EXPECT_EQ(f.grid->currentRow(), testing::RowNumber - 1);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(f.page.commits.size(), 1u);
    EXPECT_EQ(f.page.commits[0].text, "7");
    EXPECT_EQ(f.page.commits[0].fieldName, "h");
    EXPECT_EQ(f.page.commits[0].row, testing::RowNumber);
    EXPECT_EQ(f.page.commits[0].column, V);
    EXPECT_EQ(f.grid->GetCellText(testing::RowNumber, V), "7");

    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_TRUE(edit->isVisible());
    // Opened by Enter, the edit keeps the text and selects it all, so the next key would replace
    // it.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("7"));
    EXPECT_EQ(f.page.opens, 1);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(f.page.commits.size(), 1u);

    // The text cell: the edit with "..." limited to the field's size; "..." posts the action.
    f.select(testing::RowText);
    QTest::keyClick(f.grid, Qt::Key_X);
    CEditCall* call = f.grid->callEdit();
    ASSERT_TRUE(call->isVisible());
    EXPECT_EQ(call->edit()->text(), QStringLiteral("x"));
    // The length limit comes from the size of the field, so a text the database would refuse as
    // too long cannot be typed.
    EXPECT_EQ(call->edit()->maxLength(), 20);
    // The grid's current cell may move on while the editor is open (the focus
    // passing through the window): "..." still asks for its own cell's action.
    f.grid->setCurrentCell(testing::RowText - 1, V + 1);
    call->button()->click();
    // The action is posted, not called, so the page sees it only once the events are processed.
    EXPECT_TRUE(f.page.actions.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.page.actions, std::vector<int>{5});
}

TEST(EditGrid, AnEditEndedInTheActiveWindowCommitsToItsOwnCell) {
    // The editor hides while it has the focus, and the focus moves on through
    // the grid: the value still belongs to the cell it was typed into.
    struct Case {
        testing::FixtureRow row;
        const char* field;
    };
    for (const Case& c : {Case{testing::RowNumber, "h"}, Case{testing::RowText, "kod"}}) {
        // Each case gets its own window, so focus and commits from the first cannot reach the
        // second.
        GridFixture f;
        f.host->activateWindow();
        // The application has a focus widget only while its window is active; without this wait
        // the focus checks would prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.host.get()));
        f.select(c.row);
        f.grid->setFocus();
        QTest::keyClick(f.grid, Qt::Key_9);
        // The editor is taken from the focus and not from the grid, so the key goes where a user's
        // key would go.
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, f.grid) << c.field;
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_EQ(f.page.commits.size(), 1u) << c.field;
        EXPECT_EQ(f.page.commits[0].fieldName, c.field);
        EXPECT_EQ(f.page.commits[0].column, V);
        EXPECT_EQ(f.page.commits[0].text, "9");
        EXPECT_EQ(f.grid->GetCellText(c.row, V), "9");
        // After the commit the current cell is still the edited one, and the focus is back on the
        // grid for the next key.
        EXPECT_EQ(f.grid->currentColumn(), V) << c.field;
        EXPECT_EQ(QApplication::focusWidget(), f.grid) << c.field;
    }
}

TEST(EditGrid, AReadOnlyWindowOpensEditorsForViewing) {
    GridFixture f;
    exportSession().isEdit = 0;
    f.select(testing::RowNumber);
    QTest::keyClick(f.grid, Qt::Key_7);
    EXPECT_TRUE(f.grid->numberEdit()->isVisible());
    EXPECT_TRUE(f.grid->numberEdit()->isReadOnly());
    // The character that opened the edit is dropped: a read-only edit shows the stored value, not
    // "7".
    EXPECT_EQ(f.grid->numberEdit()->text(), QStringLiteral("1.5"));
    QTest::keyClick(f.grid->numberEdit(), Qt::Key_Return);
    EXPECT_TRUE(f.page.commits.empty()); // the same text: nothing to commit

    f.select(testing::RowCombo);
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_EQ(f.grid->activeEditor(), f.combo);
    // The drop-down opens but is disabled, so the choice can be seen and not changed.
    EXPECT_FALSE(f.combo->isEnabled());

    // A text cell with "...": its dialog may still be opened for viewing,
    // but its text takes no typing.
    f.select(testing::RowText);
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_TRUE(f.grid->callEdit()->isVisible());
    EXPECT_TRUE(f.grid->callEdit()->edit()->isReadOnly());
    f.grid->callEdit()->button()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.page.actions, std::vector<int>{5});
    EXPECT_TRUE(f.page.commits.empty());

    // A locked cell opens nothing.
    f.grid->SetCellLocked(V, testing::RowNumber, true);
    f.select(testing::RowNumber);
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_EQ(f.grid->activeEditor(), nullptr);
}

// The host's chooser is a plain function without arguments, so each step of the test sets its
// answer through this variable.
const char* opcChoice = "";
const char* chooseOpc() {
    return opcChoice;
}

TEST(EditGrid, OpcCellStoresTheHostsItemInTheValueColumnOnly) {
    GridFixture f;
    // The imports are shared by the whole process, so they are copied here and put back at the end
    // of the test.
    const PeltaImports saved = peltaImports();
    peltaImports().OpcVar = &chooseOpc;
    opcChoice = "Сервер.Тег1";
    // Column 1 gets the same editor kind, yet Enter there must commit nothing: a chosen item
    // belongs in the value column.
    f.grid->SetCellEditor(1, testing::RowOpc, EditorOpcItem);
    f.select(testing::RowOpc, 1);
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_TRUE(f.page.commits.empty());

    f.select(testing::RowOpc);
    QTest::keyClick(f.grid, Qt::Key_Return);
    ASSERT_EQ(f.page.commits.size(), 1u);
    EXPECT_EQ(f.page.commits[0].text, "Сервер.Тег1");
    EXPECT_EQ(f.page.kinds[0], EditorOpcItem);
    EXPECT_EQ(f.grid->GetCellText(testing::RowOpc, V), "Сервер.Тег1");
    // An empty answer is committed like any other and clears the cell, whereas a missing chooser,
    // tried below, commits nothing.
    opcChoice = ""; // cancelled
    QTest::keyClick(f.grid, Qt::Key_Return);
    ASSERT_EQ(f.page.commits.size(), 2u);
    EXPECT_EQ(f.page.commits[1].text, "");
    EXPECT_EQ(f.grid->GetCellText(testing::RowOpc, V), "");
    // A host without the chooser leaves the stored tag.
    peltaImports().OpcVar = nullptr;
    f.grid->SetCellText(testing::RowOpc, V, "Сервер.Тег2");
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_EQ(f.page.commits.size(), 2u);
    EXPECT_EQ(f.grid->GetCellText(testing::RowOpc, V), "Сервер.Тег2");
    peltaImports() = saved;
}

TEST(EditGrid, ANullDateCellBecomesADateAndShowsTheCalendar) {
    GridFixture f;
    f.select(testing::RowDate);
    EXPECT_EQ(f.grid->GetCellValueKind(V, testing::RowDate), 1);
    QTest::keyClick(f.grid, Qt::Key_Return);
    // The value kind changes from 1 to 7 as soon as the cell is opened, before a date is chosen or
    // committed.
    EXPECT_EQ(f.grid->GetCellValueKind(V, testing::RowDate), 7);
    ASSERT_TRUE(f.grid->calendar()->isVisible());
    EXPECT_EQ(f.grid->calendar()->selectedDate(), QDate(2004, 3, 5));
    // Emitting the calendar's signal stands for the user's click. The date goes to the page and
    // the cell as day.month.year.
    emit f.grid->calendar()->clicked(QDate(2005, 12, 31));
    ASSERT_EQ(f.page.commits.size(), 1u);
    EXPECT_EQ(f.page.commits[0].text, "31.12.2005");
    EXPECT_EQ(f.grid->GetCellText(testing::RowDate, V), "31.12.2005");
}

TEST(EditGrid, ActionsArePostedAfterTheEvent) {
    GridFixture f;
    f.select(testing::RowAction);
    QTest::keyClick(f.grid, Qt::Key_Return);
    // Nothing may run inside the key event itself; the page gets the action when the event loop
    // turns.
    EXPECT_TRUE(f.page.actions.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(f.page.actions.size(), 1u);
    EXPECT_EQ(f.page.actions[0], 7);
    // The second action of the cell is posted in the same way and carries the same number, 7.
    f.grid->PostCellAltAction();
    EXPECT_TRUE(f.page.altActions.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.page.altActions, std::vector<int>{7});
}

TEST(EditGrid, FittedWidthsInTwips) {
    const std::vector<std::string> headers = {"№", "Наименование", "Значение", "Ед.изм."};
    struct Case {
        std::vector<std::string> headers;
        std::vector<int> measured, widths;
    };
    // "№" and "Ед.изм." are held to 800, the other columns to 7800, and no column falls below 400.
    // "Значение" takes what is left of 10000, but at least 1800. In the first case the others add
    // up to 500 + 7800 + 600 = 8900, which leaves 1100, so it gets 1800; in the last they come to
    // 1200, so it gets 8800. The space before "№" in the third does not lift its limit.
    const Case cases[] = {
        {headers, {500, 9000, 300, 600}, {500, 7800, 1800, 600}},
        {headers, {400, 2000, 5000, 900}, {400, 2000, 6800, 800}},                  // 10000 - 3200
        {{" №", "Наименование ", "Прочее"}, {1000, 8000, 9000}, {800, 7800, 7800}}, // no value column
        {headers, {100, 100, 100, 100}, {400, 400, 8800, 400}},                     // at least 400
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitColumnWidths(c.headers, c.measured), c.widths) << c.measured[1];
}

TEST(EditGrid, ColumnWidthsFontsAndTheContextMenu) {
    GridFixture f;
    const int value = f.grid->ColWidth(V);
    int others = 0;
    for (int c : {0, 1, 3})
        others += f.grid->ColWidth(c);
    // The same rule as in the fitted widths, now read back from a filled grid.
    EXPECT_EQ(value, std::max(1800, 10000 - others));
    // Widths are kept in twips, 1440 to the inch, and turned into pixels for Qt: 1800 twips at 96
    // dots per inch are 120 pixels.
    EXPECT_EQ(f.grid->columnWidth(V), value * f.grid->logicalDpiX() / 1440);
    EXPECT_EQ(f.grid->font().pointSize(), 8);
    // A wider text measures wider, a larger font too.
    EXPECT_GT(f.grid->MeasureText("Наименование"), f.grid->MeasureText("№"));
    const int small = f.grid->MeasureText("Наименование");

    QMenu* menu = f.grid->contextMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Шрифт"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Единицы измерения"));
    EXPECT_FALSE(actions[1]->isEnabled());
    const QList<QAction*> sizes = actions[0]->menu()->actions();
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_EQ(sizes[2]->text(), QStringLiteral("Крупный"));
    sizes[2]->trigger();
    EXPECT_EQ(f.grid->fontSizeKind(), 3);
    EXPECT_EQ(f.grid->font().pointSize(), 12);
    EXPECT_GT(f.grid->MeasureText("Наименование"), small);

    f.page.canUnits = 1;
    // The menu is asked for again because whether units can be changed is read from the page when
    // the menu is made.
    menu = f.grid->contextMenu();
    ASSERT_TRUE(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger();
    EXPECT_EQ(f.page.units, 1);

    QFont logFont(QStringLiteral("DejaVu Serif"), 20);
    logFont.setItalic(true);
    // With size kind 0 the given font decides the size, here 20 points. With kind 2 set further
    // down, the kind's 10 points win over it.
    f.grid->SetFontSizeKind(0);
    f.grid->ApplyLogFont(logFont);
    EXPECT_EQ(f.grid->font().pointSize(), 20);
    EXPECT_TRUE(f.grid->font().italic());
    f.grid->SetFontSizeKind(2);
    f.grid->ApplyLogFont(logFont);
    EXPECT_EQ(f.grid->font().pointSize(), 10);
}

TEST(EditGrid, TheWheelMovesTheTopRowByOne) {
    GridFixture f;
    f.grid->SetSize(4, 200);
    for (int r = 1; r < 200; ++r)
        f.grid->SetCell(1, r, "строка " + std::to_string(r), 0);
    // Lets the table finish its layout, so that the scroll bar has its range before it is read.
    QCoreApplication::processEvents();
    f.grid->scrollToTop();
    QScrollBar* bar = f.grid->verticalScrollBar();
    // Without a range to scroll, the checks that the bar stands at 0 would pass for the wrong
    // reason.
    ASSERT_GT(bar->maximum(), 0);
    // Sends one wheel event to the middle of the visible area. A notch is 120 units, negative
    // towards the user, which moves down the rows.
    const auto turn = [&](int delta) {
        const QPoint at = f.grid->viewport()->rect().center();
        QWheelEvent wheel(at, f.grid->viewport()->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f.grid->viewport(), &wheel);
    };
    turn(-360); // three notches: still one row
    EXPECT_EQ(bar->value(), 1);
    turn(-120);
    EXPECT_EQ(bar->value(), 2);
    turn(120);
    turn(120);
    turn(120);
    // Three turns up from row 2: the third finds the bar at the top already and must leave it
    // there.
    EXPECT_EQ(bar->value(), 0);
}

TEST(EditGrid, EnableFieldRowLocksAndGreys) {
    GridFixture f;
    // Switching a field off locks its value cell but not column 0, and greys the name in column 1.
    f.grid->EnableFieldRow("h", false, false);
    EXPECT_FALSE(f.grid->IsCellLocked(0, testing::RowNumber));
    EXPECT_TRUE(f.grid->IsCellLocked(V, testing::RowNumber));
    const QColor fixed = gridColour(f.grid->colours().backColorFixed, f.grid->palette());
    EXPECT_EQ(f.grid->item(testing::RowNumber - 1, 1)->foreground().color(), fixed);
    f.select(testing::RowNumber);
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_EQ(f.grid->activeEditor(), nullptr);
    f.grid->EnableFieldRow("h", true, true);
    EXPECT_FALSE(f.grid->IsCellLocked(V, testing::RowNumber));
    // Switching it on again removes the cell's own colour instead of setting another, so the
    // grid's normal text colour applies.
    EXPECT_FALSE(f.grid->item(testing::RowNumber - 1, 1)->data(Qt::ForegroundRole).isValid());
    f.grid->EnableFieldRow("nothing", false, true); // no such row: nothing
}

// The alignment the delegate paints by, through the model: SetCell's 0-8
// by rows of three (left, centre, right; top, middle, bottom across), left
// and middle outside; a declared field row and a cell made for its text
// alone are top left, the header centred.
TEST(EditGrid, CellAlignmentsReachTheModel) {
    gridApplication();
    CEditGrid grid;
    grid.SetupGrid(4, 14, nullptr, nullptr, 1, nullptr);
    // Asks the model and not the item, because that is where the delegate gets the alignment when
    // it paints.
    const auto alignment = [&grid](int row, int column) {
        return grid.model()->index(row - 1, column).data(Qt::TextAlignmentRole).toInt();
    };
    const int L = Qt::AlignLeft, H = Qt::AlignHCenter, R = Qt::AlignRight;
    const int T = Qt::AlignTop, M = Qt::AlignVCenter, B = Qt::AlignBottom;
    // The whole part of the code divided by 3 picks left, centre or right, and the remainder top,
    // middle or bottom: 5 gives 1 and 2, so centre and bottom. The last two entries stand for 9
    // and -1, outside the range.
    const int expected[] = {L | T, L | M, L | B, H | T, H | M, H | B, R | T, R | M, R | B, L | M, L | M};
    const int given[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1};
    for (int i = 0; i < 11; ++i) {
        grid.SetCell(1, i + 1, "новая", given[i]); // a new cell
        // Centred first so that the next call really has to change the alignment of a cell that
        // already exists.
        grid.SetCell(3, i + 1, "x", 4);            // an existing cell realigned
        grid.SetCell(3, i + 1, "x", given[i]);
        EXPECT_EQ(alignment(i + 1, 1), expected[i]) << given[i];
        EXPECT_EQ(alignment(i + 1, 3), expected[i]) << given[i];
    }
    grid.AddFieldRow(1, 5, 5, "f", 0); // centred before
    EXPECT_EQ(alignment(5, 1), L | T);
    grid.SetCellText(12, 2, "текст");
    EXPECT_EQ(alignment(12, 2), L | T);
    // A copy of the item must carry the alignment too; clone hands over a new item, which the
    // pointer here owns and deletes.
    EXPECT_EQ(std::unique_ptr<QTableWidgetItem>(grid.item(11, 2)->clone())->textAlignment(), L | T);
    grid.SetColumnHeader(2, "Значение");
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), H | M);
}

TEST(EditGrid, CellsOutsideTheGridAreIgnored) {
    GridFixture f;
    // One column past the last, one before the first, one row past the last and one negative row.
    // Writing there must do nothing, and reading must give 255, an empty text or an empty record.
    // The cast makes the four pairs one type, as the list needs.
    for (const auto& [c, r] :
         {std::pair{4, 1}, std::pair{-1, 1}, std::pair{V, int(testing::RowCount)}, std::pair{V, -2}}) {
        f.grid->SetCellEditor(c, r, 5);
        f.grid->SetCellFieldName(c, r, "x");
        f.grid->SetCellExtra(c, r, UnitValueRecord{"1", "м", 2.0, 5});
        f.grid->SetCell(c, r, "x", 0);
        EXPECT_EQ(f.grid->GetCellEditor(c, r), 255);
        EXPECT_EQ(f.grid->GetCellValueKind(c, r), 255);
        EXPECT_EQ(f.grid->GetCellFieldName(c, r), "");
        EXPECT_EQ(f.grid->GetCellExtra(c, r), UnitValueRecord{});
        EXPECT_EQ(f.grid->GetCellText(r, c), "");
    }
    EXPECT_EQ(f.grid->FindFieldRow("h", 9), -1);
    EXPECT_EQ(f.grid->FindFieldRow("nothing", V), -1);
    EXPECT_EQ(f.grid->GetTextByName("h", V), "1.5");
    EXPECT_DOUBLE_EQ(f.grid->GetNumberByName("h", V), 1.5);
    EXPECT_EQ(f.grid->GetTextByNameAt("h", V, 3), "м");
    f.grid->SetTextByName("kod", V, "новый");
    EXPECT_EQ(f.grid->GetCellText(testing::RowText, V), "новый");
    // Sizes below the minimum are raised to it: one column, and the header row alone.
    f.grid->SetSize(0, -5);
    EXPECT_EQ(f.grid->columnCount(), 1);
    EXPECT_EQ(f.grid->Rows(), 1);
}

TEST(EditGrid, LargeInput) {
    GridFixture f;
    // A text longer than the edit holds opens for viewing and is never cut.
    const std::string longText(100000, 'z');
    f.grid->SetCellText(testing::RowText, V, longText);
    f.grid->SetCellText(testing::RowNumber, V, std::string(100000, '1'));
    for (int row : {int(testing::RowText), int(testing::RowNumber)}) {
        f.select(row);
        QTest::keyClick(f.grid, Qt::Key_Return);
        QWidget* editor = f.grid->activeEditor();
        ASSERT_NE(editor, nullptr);
        // The text row's edit sits inside the control with the button, while the number row's is
        // the editor itself; the casts bring both to their common base.
        CMaskEdit* edit = row == testing::RowText ? static_cast<CMaskEdit*>(f.grid->callEdit()->edit())
                                                  : static_cast<CMaskEdit*>(f.grid->numberEdit());
        EXPECT_TRUE(edit->isReadOnly()) << row;
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Enter in a read-only edit commits nothing, so a shortened text can never replace the long
    // one in the cell.
    EXPECT_TRUE(f.page.commits.empty());
    EXPECT_EQ(f.grid->GetCellText(testing::RowText, V), longText);

    // A lookup list of 10^4 items and a page of 10^4 rows.
    ExportSession& session = exportSession();
    session.lookupKind = "T";
    dbaccess::LookupList& big = session.lookupLists["T"]["big"];
    // The codes all have six digits, so they sort alike as text and as numbers: the last item,
    // 9999, has the code 109999.
    for (int i = 0; i < 10000; ++i)
        big[std::to_string(100000 + i)] = "пункт " + std::to_string(i);
    f.grid->SetSize(4, 10001);
    for (int r = 1; r <= 10000; ++r) {
        f.grid->SetCell(0, r, std::to_string(r), 0);
        f.grid->AddFieldRow(V, r, 5, "f" + std::to_string(r), 0);
        f.grid->SetCell(V, r, std::to_string(r), 0);
    }
    // The last row is declared anew with the large lookup field, so its plain edit becomes a
    // drop-down.
    f.grid->AddFieldRow(V, 10000, 5, "big", 0);
    f.grid->AutoFitColumns();
    // The Qt call counts from 0, so 9999 is the grid's row 10000.
    f.grid->setCurrentCell(9999, V);
    QTest::keyClick(f.grid, Qt::Key_Return);
    ASSERT_EQ(f.grid->activeEditor(), f.combo);
    EXPECT_EQ(f.combo->count(), 10000);
    f.combo->setCurrentIndex(9999);
    QTest::keyClick(f.combo, Qt::Key_Return);
    ASSERT_EQ(f.page.commits.size(), 1u);
    EXPECT_EQ(f.page.commits[0].text, "109999");
    EXPECT_EQ(f.grid->GetCellText(10000, V), "пункт 9999");
}

} // namespace
} // namespace pelta::dialogs
