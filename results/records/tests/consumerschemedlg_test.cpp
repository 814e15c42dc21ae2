/*
 * Drives the record editor over a small scheme database, from building its rows to storing,
 * refusing and deleting. Each test opens a cursor on one record in Edit and hands it to the
 * dialog; accept() puts changed texts into the record, and the test itself calls Update. The
 * cursor is then released before the table is read back directly. Attached records open as child
 * dialogs, which a runner function answers in place of a user.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>

#include <memory>

#include "dbaccess/dbfile.h"
#include "platform/prompt/scriptedprompter.h"
#include "results/gui/smallcontrols.h"
#include "results/records/consumerschemedlg.h"
#include "results/records/editflexgrid.h"
#include "results/records/tests/recordsfixture.h"
#include "results/tests/tablefixture.h"

namespace pelta::results {
namespace {

class RecordDialogTest : public ::testing::Test {
protected:
    // The application object has to exist before any widget is made, so it comes first.
    RecordDialogTest() {
        testing::application();
        database = testing::writeSchemeDatabase(fixture.path("scheme.mdb"));
    }

    // A cursor on record `key` of `table`, in Edit.
    std::unique_ptr<dbaccess::CDbFile> open(const std::string& table, int key) {
        auto cursor = std::make_unique<dbaccess::CDbFile>();
        EXPECT_TRUE(cursor->OpenDatabase(database, ""));
        EXPECT_TRUE(cursor->OpenRecordset(table, false, false));
        EXPECT_TRUE(cursor->FindByKey(key));
        EXPECT_TRUE(cursor->Edit());
        return cursor;
    }

    // Counts from row 0, so the expected lists begin with the header text.
    QStringList column(const CEditFlexGrid& grid, int column) {
        QStringList texts;
        for (int row = 0; row < grid.rowCount(); ++row)
            texts << grid.cellText(row, column);
        return texts;
    }

    results::testing::TableFixture fixture;
    std::string database;
};

TEST_F(RecordDialogTest, RowsSkipTheKeyAndTheGeometryColumnsAndTakeCaptionsFromTheHelpTable) {
    // Only kod and q have help lines; uzel and name therefore keep their field names as captions.
    fixture.helpDatabase("Help_Основная.mdb", "Потребитель реальный",
                         {{"kod", "", "Код узла", "", "", ""}, {"q", "", "Нагрузка", "", "Гкал/ч", ""}});
    auto cursor = open("Потребитель реальный", 1);
    CConsumerSchemeDlg dialog(nullptr, *cursor, "Потребитель реальный", 0, fixture.path(""));
    const CEditFlexGrid& grid = *dialog.grid();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Потребитель реальный"));
    EXPECT_EQ(column(grid, 0), (QStringList{"№", "1", "2", "3", "4"}));
    EXPECT_EQ(column(grid, 1), (QStringList{"Наименование", "Код узла", "uzel", "name", "Нагрузка"}));
    EXPECT_EQ(column(grid, 2), (QStringList{"Значение", "К1", "У1", "Дом 1", "0.5"}));
    EXPECT_EQ(column(grid, 3), (QStringList{"Ед.изм.", "", "", "", "Гкал/ч"}));
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_EQ(grid.currentColumn(), 2);
    // The dialog is not shown here, so isVisible() would be false for every button; isHidden()
    // tells whether the button itself was hidden.
    EXPECT_FALSE(dialog.elevatorButton()->isHidden());
    EXPECT_FALSE(dialog.tubeButton()->isHidden());
    EXPECT_TRUE(dialog.schemeButton()->isHidden());
    EXPECT_TRUE(dialog.deleteButton()->isHidden());
}

TEST_F(RecordDialogTest, WithoutAHelpDatabaseFieldNamesAndEmptyUnits) {
    // The folder does not exist, and the dialog must still open with plain field names.
    auto cursor = open("Узел", 1);
    CConsumerSchemeDlg dialog(nullptr, *cursor, "Узел", 0, fixture.path("nowhere"));
    EXPECT_EQ(column(*dialog.grid(), 1), (QStringList{"Наименование", "name", "h", "dlina"}));
    EXPECT_EQ(column(*dialog.grid(), 3), (QStringList{"Ед.изм.", "", "", ""}));
    EXPECT_TRUE(dialog.elevatorButton()->isHidden());
}

TEST_F(RecordDialogTest, OkStoresOnlyChangedFieldsEachIntoItsOwnField) {
    {
        auto cursor = open("Узел", 1);
        CConsumerSchemeDlg dialog(nullptr, *cursor, "Узел", 0, fixture.path(""));
        // Accepting without a change succeeds and writes no field at all.
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.writtenFields(), 0);
    }
    auto cursor = open("Узел", 1);
    CConsumerSchemeDlg dialog(nullptr, *cursor, "Узел", 0, fixture.path(""));
    // X1 lies between the key and name: each text must still reach its own field.
    dialog.grid()->setCellText(1, 2, QStringLiteral("Узел 9"));
    dialog.grid()->setCellText(2, 2, QStringLiteral("4.5"));
    dialog.accept();
    EXPECT_EQ(dialog.writtenFields(), 2);
    ASSERT_TRUE(cursor->Update());
    cursor.reset();
    // X1 and dlina keep their old 5 and 40, which shows that only the two edited fields were
    // written.
    EXPECT_EQ(testing::rowTexts(database, "SELECT [X1], [name], [h], [dlina] FROM [Узел]"),
              (std::vector<std::string>{"5", "Узел 9", "4.5", "40"}));
}

// Typing 7 on the current cell opens the editor, and Enter inside it must both take over the text
// and accept the dialog. The events are sent directly, so each is handled before the next line
// runs.
TEST_F(RecordDialogTest, EnterInTheOpenEditorReachesOkWhichTakesTheTypedText) {
    auto cursor = open("Узел", 1);
    CConsumerSchemeDlg dialog(nullptr, *cursor, "Узел", 0, fixture.path(""));
    dialog.show();
    dialog.grid()->setCurrentCell(2, 2);
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    QApplication::sendEvent(dialog.grid(), &digit);
    ASSERT_FALSE(dialog.grid()->textEditor()->isHidden());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(dialog.grid()->textEditor(), &enter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.writtenFields(), 1);
    ASSERT_TRUE(cursor->Update());
    cursor.reset();
    EXPECT_EQ(testing::rowTexts(database, "SELECT [h] FROM [Узел]"), (std::vector<std::string>{"7"}));
}

// All fields are checked before any is stored: the valid new name in row 1 is not written while
// the text in row 3 is no number for dlina.
TEST_F(RecordDialogTest, ARefusedValueKeepsTheDialogOpenAndStoresNothing) {
    auto script = std::make_unique<prompt::ScriptedPrompter>();
    // The boxes are expected in this order, one for each refused accept(): first dlina, then name.
    script->expectMessageBox(prompt::Answer::Ok, "dlina");
    script->expectMessageBox(prompt::Answer::Ok, "name");
    // Taken before the move, so the script can still be asked for problems once the scoped
    // prompter owns it.
    prompt::ScriptedPrompter& prompts = *script;
    prompt::ScopedPrompter scoped(std::move(script));
    auto cursor = open("Узел", 1);
    CConsumerSchemeDlg dialog(nullptr, *cursor, "Узел", 0, fixture.path(""));
    dialog.grid()->setCellText(1, 2, QStringLiteral("Другое"));
    dialog.grid()->setCellText(3, 2, QStringLiteral("сорок"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.writtenFields(), 0);
    // name holds 20 characters: 21 Cyrillic letters are refused, 20 are not.
    dialog.grid()->setCellText(3, 2, QStringLiteral("41"));
    dialog.grid()->setCellText(1, 2, QString(21, QChar(0x0416)));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Twenty Cyrillic letters take 40 bytes in UTF-8 and still fit, so the limit counts
    // characters.
    dialog.grid()->setCellText(1, 2, QString(20, QChar(0x0416)));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(cursor->Update());
    cursor.reset();
    EXPECT_EQ(testing::rowTexts(database, "SELECT [name], [dlina] FROM [Узел]"),
              (std::vector<std::string>{QString(20, QChar(0x0416)).toStdString(), "41"}));
    // A box that differed from the script would be listed here.
    EXPECT_TRUE(prompts.problems().empty());
}

TEST_F(RecordDialogTest, TheElevatorOfAConsumerWithoutOneIsANewRowWithItsKeysAndCancelStoresNothing) {
    auto cursor = open("Потребитель реальный", 1);
    CConsumerSchemeDlg dialog(nullptr, *cursor, "Потребитель реальный", 0, fixture.path(""));
    QStringList shownKeys;
    bool deleteShown = false;
    // The runner gets the child dialog ready built and returns its result, so no modal loop has to
    // be run.
    dialog.setDialogRunner([&](CConsumerSchemeDlg& child) {
        shownKeys = {child.grid()->cellText(1, 2), child.grid()->cellText(2, 2)};
        deleteShown = !child.deleteButton()->isHidden() && child.deleteButton()->isEnabled();
        return int(QDialog::Rejected);
    });
    dialog.showConsumerScheme("Элеватор");
    EXPECT_EQ(shownKeys, (QStringList{"К1", "У1"}));
    EXPECT_TRUE(deleteShown);
    // The one row is the elevator of the other consumer; the cancelled child has added none.
    EXPECT_EQ(testing::countRows(database, "SELECT * FROM [Элеватор]"), 1);

    dialog.setDialogRunner([](CConsumerSchemeDlg& child) {
        child.grid()->setCellText(3, 2, QStringLiteral("8.5"));
        child.accept();
        return child.result();
    });
    // No Update is called for the child's record here, so showConsumerScheme stores it by itself
    // once the child is accepted. The keys К1 and У1 come from the consumer's record.
    dialog.showConsumerScheme("Элеватор");
    EXPECT_EQ(testing::rowTexts(database, "SELECT [kod], [uzel], [dc] FROM [Элеватор] WHERE [kod] = 'К1'"),
              (std::vector<std::string>{"К1", "У1", "8.5"}));
    // An attached table that does not exist: nothing happens.
    dialog.setDialogRunner([](CConsumerSchemeDlg&) -> int {
        ADD_FAILURE() << "no dialog without the table";
        return 0;
    });
    dialog.showConsumerScheme("Теплообменник трубчатый");
}

// The second consumer has the only elevator, with 12.5 in its third row. Clicking delete removes
// that record alone, and both consumers stay.
TEST_F(RecordDialogTest, DeleteInTheElevatorsDialogDeletesItsRow) {
    auto cursor = open("Потребитель реальный", 2);
    CConsumerSchemeDlg dialog(nullptr, *cursor, "Потребитель реальный", 0, fixture.path(""));
    dialog.setDialogRunner([](CConsumerSchemeDlg& child) {
        EXPECT_EQ(child.grid()->cellText(3, 2), QStringLiteral("12.5"));
        child.deleteButton()->click();
        return child.result();
    });
    dialog.showConsumerScheme("Элеватор");
    EXPECT_EQ(testing::countRows(database, "SELECT * FROM [Элеватор]"), 0);
    EXPECT_EQ(testing::countRows(database, "SELECT * FROM [Потребитель реальный]"), 2);
}

// The same cursor on Узел serves all the dialogs, so the table name passed in is what decides
// about the buttons. Теплообменник is listed to show that the name must match as a whole and not
// just its beginning.
TEST_F(RecordDialogTest, DeleteShowsOnlyForTheFiveTablesAndSchemeNever) {
    const std::pair<const char*, bool> tables[] = {{"Элеватор", true},
                                                   {"Теплообменник трубчатый", true},
                                                   {"Узел с заданным напором", true},
                                                   {"Узел подпитки", true},
                                                   {"Водоразборный прибор", true},
                                                   {"Узел", false},
                                                   {"Потребитель реальный", false},
                                                   {"Теплообменник", false}};
    auto cursor = open("Узел", 1);
    for (const auto& [table, shown] : tables) {
        CConsumerSchemeDlg dialog(nullptr, *cursor, table, 0, fixture.path(""));
        EXPECT_EQ(!dialog.deleteButton()->isHidden(), shown) << table;
        EXPECT_EQ(dialog.deleteButton()->isEnabled(), shown) << table;
        EXPECT_TRUE(dialog.schemeButton()->isHidden()) << table;
    }
}

} // namespace
} // namespace pelta::results
