/*
 * Drives the choice and text-input dialogs as a user would and checks what they hand back to a
 * caller. A choice test adds rows, shows the dialog, moves the current row or presses a button,
 * and then reads the result code, the chosen index and the chosen text. With a filter, the list
 * widget counts shown rows while the chosen index counts all added items, so the filter tests keep
 * the two apart. The password prompt blocks its caller, so it is answered from a timer queued
 * beforehand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/dialogs/textinputdialog.h"
#include "guifixture.h"

namespace pelta::app {
namespace {

class ChoiceDialogTest : public ::testing::Test {
protected:
    // GoogleTest builds the fixture anew before each test body, so the application object is there
    // before the first widget; Qt cannot construct widgets without one.
    ChoiceDialogTest() { testing::application(); }
};

TEST_F(ChoiceDialogTest, LowerCaseCyrillicFilterKeepsMatchesAndSelectsTheFirst) {
    ChoiceDialog dialog(nullptr, ChoiceDialog::Filtered, QStringLiteral("Выберите источник"));
    // Items 1, 3 and 4 hold the word in three different casings, so the match must fold Cyrillic
    // case, not ASCII alone.
    for (const char* item : {"ТЭЦ-2", "Котельная Северная", "Узел 5", "котельная южная", "КОТЕЛЬНАЯ №3"})
        dialog.addItem(QString::fromUtf8(item));
    dialog.show();
    EXPECT_TRUE(dialog.filterEdit()->isVisible());
    EXPECT_EQ(dialog.windowTitle(), "Выберите источник");
    dialog.filterEdit()->setText(QStringLiteral("котельная"));
    EXPECT_EQ(testing::shownRows(dialog.list()),
              (QStringList{"Котельная Северная", "котельная южная", "КОТЕЛЬНАЯ №3"}));
    // Filtering also makes the first match current, without a click in the list.
    EXPECT_EQ(dialog.list()->currentRow(), 0);
    testing::savePicture(dialog, "choice-filtered");
    // The second shown row is item 3 of the full list, not 1.
    dialog.list()->setCurrentRow(1);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenIndex(), 3);
    EXPECT_EQ(dialog.chosenText(), "котельная южная");
}

TEST_F(ChoiceDialogTest, PrefixedNameKeepsItsOwnIndex) {
    ChoiceDialog dialog(nullptr, ChoiceDialog::Filtered);
    // Both names begin with the text typed below and the longer one comes first, so a lookup by
    // prefix would land on the wrong item. The values differ too, 120 against the default 0, so
    // findCurrent() tells which was taken.
    dialog.addItem(QStringLiteral("Узел 12"), 120);
    dialog.addItem(QStringLiteral("Узел 1"));
    dialog.show();
    dialog.filterEdit()->setText(QStringLiteral("узел 1"));
    dialog.list()->setCurrentRow(1);
    dialog.accept();
    EXPECT_EQ(dialog.chosenText(), "Узел 1");
    // The older rule (first item beginning with the text) would give 0.
    EXPECT_EQ(dialog.items().firstBeginningWith("Узел 1"), 0);
    EXPECT_EQ(dialog.chosenIndex(), 1);
    EXPECT_EQ(dialog.findCurrent(), 0); // added with value 0
}

// The list-only layout has no buttons over its list: Enter on a row chooses it.
TEST_F(ChoiceDialogTest, ListOnlyIsChosenFromItsListAlone) {
    ChoiceDialog dialog(nullptr, ChoiceDialog::ListOnly, QStringLiteral("Выберите тип"));
    for (const char* item : {"Узел", "Потребитель", "Насос"})
        dialog.addItem(QString::fromUtf8(item));
    dialog.show();
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        EXPECT_FALSE(button->isVisible()) << button->text().toStdString();
    testing::savePicture(dialog, "choice-list-only");
    dialog.list()->setCurrentRow(1);
    // Emitted by hand in place of the Enter key. The test never calls accept(), so the Accepted
    // result has to come from the dialog's answer to this signal.
    emit dialog.list()->itemActivated(dialog.list()->currentItem());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenText(), "Потребитель");
}

TEST_F(ChoiceDialogTest, DoubleClickEndsAsOk) {
    // The first and the last row, each tried in two dialogs filled alike: one ends by accept(),
    // the other by a double click, and both must report the same choice.
    for (int clicked : {0, 2}) {
        ChoiceDialog byOk(nullptr, ChoiceDialog::Plain);
        ChoiceDialog byDoubleClick(nullptr, ChoiceDialog::Plain);
        for (ChoiceDialog* dialog : {&byOk, &byDoubleClick}) {
            for (const char* item : {"Первый", "Второй", "Третий"})
                dialog->addItem(QString::fromUtf8(item), 10);
            dialog->show();
            dialog->list()->setCurrentRow(clicked);
        }
        EXPECT_FALSE(byOk.filterEdit()->isVisible());
        byOk.accept();
        emit byDoubleClick.list()->itemDoubleClicked(byDoubleClick.list()->item(clicked));
        EXPECT_EQ(byDoubleClick.result(), QDialog::Accepted);
        EXPECT_EQ(byDoubleClick.chosenIndex(), byOk.chosenIndex());
        EXPECT_EQ(byDoubleClick.chosenText(), byOk.chosenText());
        // The three rows share the value 10, so this proves only that the value comes back; the
        // index and text above tell the rows apart.
        EXPECT_EQ(byDoubleClick.findCurrent(), 10);
    }
}

TEST_F(ChoiceDialogTest, OkWithNothingSelectedAndPreselection) {
    ChoiceDialog empty(nullptr, ChoiceDialog::Plain);
    empty.addItem(QStringLiteral("А"));
    empty.show();
    // With no row current, accept() leaves index -1 and an empty text, so a caller has to check
    // the index before using it.
    empty.accept();
    EXPECT_EQ(empty.chosenIndex(), -1);
    EXPECT_TRUE(empty.chosenText().isEmpty());

    ChoiceDialog preselected(nullptr, ChoiceDialog::Plain);
    for (const char* item : {"А", "Б", "В"})
        preselected.addItem(QString::fromUtf8(item));
    // Set before show(): showing the dialog must not reset the preselected row.
    preselected.setChosenIndex(2);
    preselected.show();
    EXPECT_EQ(preselected.list()->currentRow(), 2);
}

TEST_F(ChoiceDialogTest, ExtraButtonsEndWithTheirIds) {
    ChoiceDialog dialog(nullptr, ChoiceDialog::DeleteAccess);
    dialog.addItem(QStringLiteral("Иванов"));
    dialog.addItem(QStringLiteral("Петров"));
    dialog.show();
    dialog.list()->setCurrentRow(1);
    testing::savePicture(dialog, "choice-delete-access");
    // Extra buttons are found by object name, "c" followed by the id. The click ends the dialog
    // with that id as its result instead of Accepted, so callers must compare with 1284; the
    // chosen row is still reported.
    dialog.findChild<QPushButton*>("c1284")->click();
    EXPECT_EQ(dialog.result(), 1284);
    EXPECT_EQ(dialog.chosenText(), "Петров");
    EXPECT_EQ(dialog.chosenIndex(), 1);
}

TEST_F(ChoiceDialogTest, CopyTakesOnlyTheShownRows) {
    ChoiceDialog dialog(nullptr, ChoiceDialog::Lengths);
    // Added in descending order on purpose, so that the copied text shows the sorting.
    for (const char* row : {"219\t100.5\t0", "108\t40\t40"})
        dialog.addItem(QString::fromUtf8(row));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Длины теплопроводов");
    testing::savePicture(dialog, "choice-lengths");
    // Copied rows keep their inner tabs, and each ends with CR LF, the last one included.
    dialog.findChild<QPushButton*>("c1289")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "108\t40\t40\r\n219\t100.5\t0\r\n"); // the list is sorted
}

TEST_F(ChoiceDialogTest, PasswordPromptHidesTheTextAndCancelGivesNothing) {
    std::optional<QString> typed;
    // Has to be queued before askPassword(), which returns only once the dialog is closed; the
    // timer then fires inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TextInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->windowTitle().isEmpty());
        EXPECT_EQ(dialog->prompt()->text(), "Введите пароль");
        EXPECT_EQ(dialog->edit()->echoMode(), QLineEdit::Password);
        dialog->edit()->setText(QStringLiteral("тайна"));
        testing::savePicture(*dialog, "password-prompt");
        dialog->accept();
    });
    typed = askPassword(nullptr);
    EXPECT_EQ(typed, QStringLiteral("тайна"));

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TextInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Text typed before a cancel must be dropped: the result is nullopt, which differs from an
        // optional holding an empty string.
        dialog->edit()->setText(QStringLiteral("x"));
        dialog->reject();
    });
    EXPECT_EQ(askPassword(nullptr), std::nullopt);
}

TEST_F(ChoiceDialogTest, TextInputTakesTheTextOnOk) {
    TextInputDialog dialog(nullptr, QStringLiteral("Префикс"), QStringLiteral("Введите префикс"),
                           QStringLiteral("ТК-"));
    EXPECT_EQ(dialog.edit()->echoMode(), QLineEdit::Normal);
    dialog.edit()->setText(QStringLiteral("ТК-5"));
    testing::savePicture(dialog, "text-input");
    // Editing alone does not change inputText(); the edit's text is taken over when the dialog is
    // accepted.
    EXPECT_EQ(dialog.inputText(), "ТК-"); // until OK
    dialog.accept();
    EXPECT_EQ(dialog.inputText(), "ТК-5");
}

} // namespace
} // namespace pelta::app
