// The element window's field page: values shown as the value texts give
// them, drop-downs from the kind's lookup lists, the date calendar, writes
// kept in the window's transaction; and the load progress window.

#include "dialogs/framework/elementfieldspage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "dialogs/controls/editcall.h"
#include "dialogs/controls/editwnd.h"
#include "dialogs/framework/calendarplacement.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/progresswindow.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/standinwindow.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/framework/windowclasses.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::dialogs {
namespace {

namespace stdfs = std::filesystem;

// Qt allows one QApplication per process, so the first call makes it and later calls hand back the
// same one. argc and argv are static because QApplication keeps referring to them, and the object
// itself is never deleted.
QApplication& application() {
    static int argc = 1;
    static char name[] = "dialogs_framework_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The position stays within 0 and 100: 130 ends as 100 and -3 as 0. Step adds to the position, so
// 0 + 10 gives 10, and a negative step changes nothing.
TEST(ProgressWindow, PositionIsClampedAndShown) {
    application();
    ProgressWindow window;
    window.SetPos(130);
    EXPECT_EQ(window.pos(), 100);
    EXPECT_EQ(window.text(), QStringLiteral("Загрузка...  100%"));
    window.SetPos(-3);
    EXPECT_EQ(window.pos(), 0);
    window.Step(10);
    window.Step(-5);
    EXPECT_EQ(window.pos(), 10);
    EXPECT_EQ(window.text(), QStringLiteral("Загрузка...  10%"));
}

// popupRect centres the popup over the cell by adding half the difference of the sizes to the
// cell's corner, then moves it back inside the client area. No case changes the popup's size.
TEST(CalendarPlacement, CentredOverTheCellAndKeptInside) {
    const QRect client(0, 0, 400, 300);
    const QSize popup(200, 150);
    struct Case {
        int x, y, w, h;
        QRect expected;
    };
    // In the second case 0 - 75 and 0 - 65 are both raised to 0. In the third, 380 - 90 = 290 is
    // lowered to 400 - 200 = 200, and 290 - 70 = 220 to 300 - 150 = 150.
    const Case cases[] = {
        {150, 100, 100, 21, {100, 35, 200, 150}}, // (100 - 200) * 0.5 = -50, (21 - 150) * 0.5 = -64.5
        {0, 0, 50, 20, {0, 0, 200, 150}},
        {380, 290, 20, 10, {200, 150, 200, 150}},
        {151, 101, 101, 23, {101, 37, 200, 150}}, // 101.5 and 37.5 truncated
    };
    for (const Case& c : cases)
        EXPECT_EQ(popupRect(popup, c.x, c.y, c.w, c.h, client), c.expected) << c.x;
}

// The three refused texts are a day that February does not have, an empty text and a date without
// a year.
TEST(CalendarPlacement, ATextThatIsNoDateSelectsToday) {
    application();
    QCalendarWidget calendar;
    for (const char* text : {"31.02.2004", "", "5.3"}) {
        // A date other than today is selected first, so a call that changed nothing would fail the
        // check.
        calendar.setSelectedDate(QDate(2000, 1, 1));
        SetCalendarFromText(&calendar, text, 11);
        EXPECT_EQ(calendar.selectedDate(), QDate::currentDate()) << text;
    }
    // 29 February exists in 2004, a leap year, and a month of one digit is accepted. The last
    // argument can be read back from the calendar's editorKind property.
    SetCalendarFromText(&calendar, "29.2.2004", 12);
    EXPECT_EQ(calendar.selectedDate(), QDate(2004, 2, 29));
    EXPECT_EQ(calendar.property("editorKind").toInt(), 12);
}

// A note longer than a line edit holds.
std::string longNote() {
    // The default limit of a QLineEdit is 32767 characters, so 40000 is past it.
    return std::string(40000, 'n');
}

// Gives each test a new scheme database with one row of "Узел" and a lookup list beside it. The
// tests open the window through showObjectFromName and read the row back with stored() once the
// window has ended.
class FieldsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        base_ = stdfs::path(testing::privateHome()) / "fieldspage";
        // Files of an earlier run go first, so that the table is created in an empty database and
        // each test starts from the same row.
        stdfs::remove_all(base_);
        stdfs::create_directories(base_ / "tabs");
        scheme_ = (base_ / "scheme.mdb").string();
        dao::Database::createDatabase(scheme_);
        // This connection is local to SetUp and is gone before a test lets the window open the
        // same file.
        dao::Database db;
        db.open(scheme_);
        db.execute(
            "CREATE TABLE [Узел] (nomer LONG, kod TEXT(20), vid TEXT(2), dat DATETIME, h SINGLE, prim MEMO)");
        // The date literal has the month first: #3/5/2004# is 5 March, which the grid shows as
        // 5.3.2004.
        db.execute("INSERT INTO [Узел] VALUES (1, \"к\", \"B\", #3/5/2004#, 0.1, \"примечание\")");
        // The list holds pairs of code and text in the order C, A, B. The drop-down is expected in
        // the order of the codes, so A with "первый" comes at index 0 and C with "третий" at index
        // 2.
        std::ofstream(base_ / "tabs" / "Узел.tab") << "L2\nvid\n3\nC\nтретий\nA\nпервый\nB\nвторой\n";
        windowClasses().clear();
        registerStandInWindows(windowClasses());
        // The sink holds a pointer to this fixture, so TearDown has to replace it before the
        // fixture is destroyed.
        setMessageSink([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        windowClasses().clear();
        setMessageSink({});
        exportSession().reset();
    }
    // Reads through a connection of its own, so after the window has ended it shows what was
    // really committed and not what the grid displays. The row with nomer 1 must exist.
    std::string stored(const char* field) {
        dao::Database db;
        db.open(scheme_);
        dao::Recordset rs(db);
        rs.open(std::string("SELECT ") + field + " FROM [Узел] WHERE nomer = 1");
        return rs.value(0).toText();
    }
    // Finds the row by its field name, so the tests do not depend on the order of the rows. The
    // result is -1 when no row has the field.
    int rowOf(ElementFieldsPage& page, const std::string& field) {
        for (int row = 0; row < page.grid()->rowCount(); ++row)
            if (page.fieldOf(row) == field)
                return row;
        return -1;
    }

    // The field page of the open element window, made the current tab.
    static ElementFieldsPage* showFieldsPage(QDialog* dialog) {
        // A null dialog or a missing page comes back as null, and the ASSERT_NE of the caller then
        // stops the test body.
        if (!dialog)
            return nullptr;
        auto* pages = dialog->findChild<QTabWidget*>(QStringLiteral("pages"));
        auto* page = dialog->findChild<ElementFieldsPage*>(QStringLiteral("fieldsPage"));
        if (pages && page)
            pages->setCurrentWidget(page);
        return page;
    }

    stdfs::path base_;
    std::string scheme_;
    std::vector<std::string> messages_;
};

// Edits one lookup field, one number and one date in a single window, ends it with OK and checks
// that all three reached the table.
TEST_F(FieldsPageTest, EditsInTheStandInWindowCommitWithOk) {
    const std::string picture = std::string(PICTURE_DIR) + "/strova-fields-page.png";
    stdfs::create_directories(PICTURE_DIR);
    bool checked = false;
    // The timer is started before the window exists. showObjectFromName blocks in the modal loop,
    // and that loop runs this function with the window already active.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ElementFieldsPage* page = showFieldsPage(dialog);
        ASSERT_NE(page, nullptr);
        CEditGrid* grid = page->grid();
        const int h = rowOf(*page, "h");
        const int vid = rowOf(*page, "vid");
        const int dat = rowOf(*page, "dat");
        ASSERT_GE(h, 0);
        // The field is a SINGLE. The nearest single value to 0.1, written with 15 significant
        // digits, is 0.100000001490116.
        EXPECT_EQ(grid->item(h, ElementFieldsPage::kValueColumn)->text(),
                  QStringLiteral("0.100000001490116"));
        EXPECT_EQ(grid->item(dat, ElementFieldsPage::kValueColumn)->text(), QStringLiteral("5.3.2004"));

        // The lookup field opens the drop-down over its cell, showing its text.
        EXPECT_EQ(grid->item(vid, ElementFieldsPage::kValueColumn)->text(), QStringLiteral("второй"));
        page->editValue(vid);
        CComboWindow* combo = page->dropDown();
        ASSERT_TRUE(combo->isVisible());
        ASSERT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("первый"));
        EXPECT_EQ(combo->currentText(), QStringLiteral("второй"));
        // Index 2 is the entry with code C. After Enter the cell shows the entry's text, while the
        // table receives the code.
        combo->setCurrentIndex(2);
        QTest::keyClick(combo, Qt::Key_Return);
        EXPECT_EQ(grid->item(vid, ElementFieldsPage::kValueColumn)->text(), QStringLiteral("третий"));

        // A text that is no number is refused and the value stays; a number is written.
        page->editValue(h);
        grid->CommitEditorText("abc", {});
        // The refusal is reported through the message sink exactly once.
        EXPECT_EQ(messages_.size(), 1u);
        EXPECT_EQ(grid->item(h, ElementFieldsPage::kValueColumn)->text(),
                  QStringLiteral("0.100000001490116"));
        grid->CommitEditorText("2.5", {});

        dialog->resize(640, 480);
        dialog->grab().save(
            QString::fromStdString(std::string(PICTURE_DIR) + "/strova-fields-page-lookup.png"));
        page->openCalendar(dat);
        QCalendarWidget* calendar = page->calendar();
        ASSERT_NE(calendar, nullptr);
        EXPECT_TRUE(calendar->isVisible());
        EXPECT_EQ(calendar->selectedDate(), QDate(2004, 3, 5));
        EXPECT_TRUE(grid->viewport()->rect().contains(calendar->geometry()));
        // Opening the calendar again on the same row must keep the same object, because the click
        // below goes through the pointer taken after the first opening.
        page->openCalendar(dat);
        dialog->grab().save(QString::fromStdString(picture));
        // The signal is emitted directly in place of a mouse click on a day. The chosen date is
        // written to the cell at once.
        emit calendar->clicked(QDate(2005, 12, 31));
        EXPECT_EQ(grid->item(dat, ElementFieldsPage::kValueColumn)->text(), QStringLiteral("31.12.2005"));
        // A failed ASSERT leaves only this function, not the test around it. The flag shows that
        // the function ran to its end.
        checked = true;
        dialog->done(kEndOk);
    });
    int key = 1;
    const std::string base = base_.string() + "/";
    EXPECT_EQ(showObjectFromName("Узел", base.c_str(), scheme_.c_str(), &key, 0, nullptr), kEndOk);
    EXPECT_TRUE(checked);
    // The lookup field holds the code, not the text shown in the grid, and the date comes back
    // with a time of midnight.
    EXPECT_EQ(stored("vid"), "C");
    EXPECT_EQ(stored("h"), "2.5");
    EXPECT_EQ(stored("dat"), "2005-12-31 00:00:00");
}

// The value editors a user meets: the numeric edit cleans what is typed into
// a number field, the edit with "..." takes a text, both commit on Enter.
TEST_F(FieldsPageTest, TypedValuesGoThroughTheEditors) {
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ElementFieldsPage* page = showFieldsPage(dialog);
        ASSERT_NE(page, nullptr);
        CEditGrid* grid = page->grid();
        const int h = rowOf(*page, "h");
        const int kod = rowOf(*page, "kod");

        // A typed character on the value opens the numeric edit with it.
        grid->setCurrentCell(h, ElementFieldsPage::kValueColumn);
        // The key goes to the grid, not to an editor. The grid opens the numeric edit and the
        // character becomes the start of the new value.
        QTest::keyClick(grid, Qt::Key_1);
        CEditWnd* number = page->numberEdit();
        ASSERT_TRUE(number->isVisible());
        EXPECT_EQ(number->GetMode(), MaskMode::Real);
        // Together with the 1 that opened the edit the input is "1,2x5". The comma turns into a
        // point and the x is dropped, which leaves 1.25.
        QTest::keyClicks(number, ",2x5");
        EXPECT_EQ(number->text(), QStringLiteral("1.25"));
        dialog->resize(640, 480);
        dialog->grab().save(
            QString::fromStdString(std::string(PICTURE_DIR) + "/strova-fields-number-edit.png"));
        QTest::keyClick(number, Qt::Key_Return);
        EXPECT_FALSE(number->isVisible());
        EXPECT_EQ(grid->item(h, ElementFieldsPage::kValueColumn)->text(), QStringLiteral("1.25"));

        // Esc leaves the value as it is.
        page->editValue(h);
        // Opened without a starting text, the edit selects the whole old value, so the typed 9
        // would replace it. Esc throws that away.
        EXPECT_EQ(number->selectedText(), QStringLiteral("1.25"));
        QTest::keyClicks(number, "9");
        QTest::keyClick(number, Qt::Key_Escape);
        EXPECT_EQ(grid->item(h, ElementFieldsPage::kValueColumn)->text(), QStringLiteral("1.25"));

        // A text field opens the edit with the call button, limited to the field's size.
        page->editValue(kod, QStringLiteral("x"));
        CEditCall* text = page->textEdit();
        ASSERT_TRUE(text->isVisible());
        // The limit comes from the column, declared as TEXT(20).
        EXPECT_EQ(text->edit()->maxLength(), 20);
        QTest::keyClicks(text->edit(), "y,z");
        dialog->grab().save(
            QString::fromStdString(std::string(PICTURE_DIR) + "/strova-fields-call-edit.png"));
        QTest::keyClick(text->edit(), Qt::Key_Return);
        // The starting text x replaced the old value, and the comma stays because a text field
        // does not get the number cleaning.
        EXPECT_EQ(grid->item(kod, ElementFieldsPage::kValueColumn)->text(), QStringLiteral("xy,z"));

        checked = true;
        dialog->done(kEndOk);
    });
    int key = 1;
    // The folder is passed without a closing slash here and with one in the first window test;
    // both forms have to work.
    EXPECT_EQ(showObjectFromName("Узел", base_.c_str(), scheme_.c_str(), &key, 0, nullptr), kEndOk);
    EXPECT_TRUE(checked);
    // 1.25 has an exact single value, so it reads back without the extra digits that 0.1 gets.
    EXPECT_EQ(stored("h"), "1.25");
    EXPECT_EQ(stored("kod"), "xy,z");
}

// A note longer than the edit holds opens read-only, and Enter writes none of it back.
TEST_F(FieldsPageTest, ALongNoteIsNotCutByTheEdit) {
    {
        // The inner block ends this connection before the window opens the database.
        dao::Database db;
        db.open(scheme_);
        db.execute("UPDATE [Узел] SET prim = \"" + longNote() + "\" WHERE nomer = 1");
    }
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ElementFieldsPage* page = showFieldsPage(dialog);
        ASSERT_NE(page, nullptr);
        // Even a starting text, which would replace the value in an editable field, must not make
        // the long note editable or get into it.
        page->editValue(rowOf(*page, "prim"), QStringLiteral("x"));
        CEditCall* text = page->textEdit();
        EXPECT_TRUE(text->edit()->isReadOnly());
        QTest::keyClick(text->edit(), Qt::Key_Return);
        dialog->done(kEndOk);
    });
    int key = 1;
    EXPECT_EQ(showObjectFromName("Узел", base_.c_str(), scheme_.c_str(), &key, 0, nullptr), kEndOk);
    // The whole text is compared, so a note cut at the edit's limit would fail here.
    EXPECT_EQ(stored("prim"), longNote());
}

// The edit is written while the window is open, but ending with Cancel must undo it, so the table
// still holds the old code.
TEST_F(FieldsPageTest, CancelKeepsTheRow) {
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* page = dialog->findChild<ElementFieldsPage*>(QStringLiteral("fieldsPage"));
        ASSERT_NE(page, nullptr);
        page->grid()->setCurrentCell(rowOf(*page, "kod"), ElementFieldsPage::kValueColumn);
        // The text has both kinds of quotation mark, which would break a statement that put it
        // between quotes unchanged.
        page->grid()->CommitEditorText("н\"'", {});
        dialog->done(kEndCancel);
    });
    int key = 1;
    EXPECT_EQ(showObjectFromName("Узел", base_.c_str(), scheme_.c_str(), &key, 0, nullptr), kEndCancel);
    EXPECT_EQ(stored("kod"), "к");
}

} // namespace
} // namespace pelta::dialogs
