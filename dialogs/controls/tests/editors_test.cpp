// The grid's in-place editors: what reaches the grid on Enter, Esc, the
// call button, a right click, and the calendar's keys and month buttons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include "dialogs/controls/calendar.h"
#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/editcall.h"
#include "dialogs/controls/editwnd.h"
#include "dialogs/controls/tests/controlsfixture.h"

namespace pelta::dialogs {
namespace {

using testing::application;
using testing::RecordingGrid;
using testing::showActive;

// The tests run their editors on this recording grid and read back what it noted in commits,
// actions and altActions.
class EditorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        // Keyboard focus needs an active window; when activation fails, the fatal assertion in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(showActive(grid_));
    }
    // Opens the editor as a cell would: text first, then geometry, show and focus. The event loop
    // runs last so that pending focus events are handled before a test types.
    template <class Editor> void open(Editor& editor, const char* cellText) {
        editor.startEdit(QString::fromUtf8(cellText), {});
        editor.setGeometry(10, 10, 200, 22);
        editor.show();
        editor.setFocus();
        QApplication::processEvents();
    }

    // Members are built in declaration order before SetUp runs, so this one must stay above grid_:
    // a QWidget can't be constructed without a QApplication.
    bool applicationReady_ = (application(), true);
    RecordingGrid grid_;
};

TEST_F(EditorsTest, EditWndEnterCommitsOnceEscNothing) {
    CEditWnd edit(&grid_, &grid_);
    edit.SetMode(MaskMode::Real, true, 1000);
    open(edit, "2.5");
    // The typed text replaces the opened "2.5" instead of extending it, and the comma turns into a
    // point, hence "7.25" in the commit.
    QTest::keyClicks(&edit, "7,25");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_FALSE(edit.isVisible());
    EXPECT_TRUE(grid_.hasFocus());
    ASSERT_EQ(grid_.commits, std::vector<std::string>{"7.25"});
    // Focus moving about afterwards commits nothing more.
    grid_.clearFocus();
    grid_.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(grid_.commits.size(), 1u);

    open(edit, "2.5");
    QTest::keyClicks(&edit, "9");
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_FALSE(edit.isVisible());
    EXPECT_TRUE(grid_.hasFocus());
    EXPECT_EQ(grid_.commits.size(), 1u);
    EXPECT_EQ(edit.text(), QStringLiteral("9")); // nothing restored either
}

TEST_F(EditorsTest, EditWndCommitsWhenTheFocusLeaves) {
    CEditWnd edit(&grid_, &grid_);
    edit.SetMode(MaskMode::Integer, false, 1000);
    open(edit, "4");
    // Losing focus commits the normalized number, so "007" reaches the grid as "7".
    edit.setText(QStringLiteral("007"));
    grid_.setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(edit.isVisible());
    EXPECT_EQ(grid_.commits, std::vector<std::string>{"7"});
}

TEST_F(EditorsTest, EditCallButtonPostsTheActions) {
    CEditCall call(&grid_, &grid_);
    call.edit()->SetMode(MaskMode::Real, false, 1000);
    open(call, "1.5");
    // Focus given to the composite editor must end up in its inner edit, or the first keystrokes
    // would be lost.
    EXPECT_TRUE(call.edit()->hasFocus());
    EXPECT_EQ(call.button()->width(), CEditCall::kButtonWidth);
    // Tab moves between the edit and the button; Enter on the button is the action.
    QTest::keyClick(call.edit(), Qt::Key_Tab);
    EXPECT_TRUE(call.button()->hasFocus());
    EXPECT_TRUE(call.isVisible());
    QTest::keyClick(call.button(), Qt::Key_Return);
    EXPECT_FALSE(call.isVisible());
    EXPECT_EQ(grid_.actions, 1);
    EXPECT_TRUE(grid_.commits.empty());

    open(call, "1.5");
    QTest::mouseClick(call.edit(), Qt::RightButton);
    EXPECT_EQ(grid_.altActions, 1);
    QTest::mouseClick(call.button(), Qt::RightButton);
    EXPECT_EQ(grid_.altActions, 2);
    EXPECT_TRUE(call.isVisible());
    EXPECT_TRUE(grid_.commits.empty());
    // The editor is still visible after the right clicks, so this reopens it in place. Typing "2"
    // must again replace "1.5"; the commit is "2", not "1.52".
    open(call, "1.5");
    QTest::keyClicks(call.edit(), "2");
    QTest::keyClick(call.edit(), Qt::Key_Enter);
    EXPECT_EQ(grid_.commits, std::vector<std::string>{"2"});
    EXPECT_EQ(grid_.actions, 1);

    open(call, "1.5");
    QTest::mouseClick(call.button(), Qt::LeftButton);
    EXPECT_EQ(grid_.actions, 2);
    EXPECT_EQ(grid_.commits.size(), 1u);
}

TEST_F(EditorsTest, EditCallSplitGivesTheButtonAFifthOfNarrowCells) {
    // The expected values fit a button of 24 pixels that shrinks to a fifth when that is less.
    // Both rules meet at 120, where 120 - 24 and 120 * 4 / 5 give 96; 33 * 4 / 5 is 26.4, cut to
    // 26.
    EXPECT_EQ(CEditCall::splitAt(200), 176);
    EXPECT_EQ(CEditCall::splitAt(120), 96);
    EXPECT_EQ(CEditCall::splitAt(100), 80);
    EXPECT_EQ(CEditCall::splitAt(33), 26);
}

TEST_F(EditorsTest, CalendarEnterCommitsTheDayEscNothing) {
    CCalendar calendar(&grid_, &grid_);
    calendar.setSelectedDate(QDate(2004, 3, 5));
    calendar.setGeometry(0, 0, calendar.minimumSizeHint().width(), calendar.minimumSizeHint().height());
    calendar.show();
    calendar.setFocus();
    QApplication::processEvents();
    // Focus set on the calendar lands on a child widget, so keys have to be sent to whatever holds
    // the focus, not to the calendar itself.
    QWidget* days = QApplication::focusWidget();
    ASSERT_TRUE(days && calendar.isAncestorOf(days));

    // The month buttons keep it open and commit nothing.
    auto* next = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(calendar.isVisible());
    EXPECT_TRUE(grid_.commits.empty());
    EXPECT_EQ(calendar.monthShown(), 4);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(calendar.isVisible());
    EXPECT_TRUE(grid_.commits.empty());

    // The month button moved the page to April, so the date is set again. Right then goes from 5
    // to 6 March, and the commit has no leading zeros: "6.3.2004".
    calendar.setSelectedDate(QDate(2004, 3, 5));
    calendar.show();
    calendar.setFocus();
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(calendar.isVisible());
    EXPECT_EQ(grid_.commits, std::vector<std::string>{"6.3.2004"});
    EXPECT_TRUE(grid_.hasFocus());
}

TEST_F(EditorsTest, CalendarCommitsWhenTheFocusLeaves) {
    CCalendar calendar(&grid_, &grid_);
    calendar.setSelectedDate(QDate(2005, 12, 31));
    calendar.show();
    calendar.setFocus();
    QApplication::processEvents();
    grid_.setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(calendar.isVisible());
    EXPECT_EQ(grid_.commits, std::vector<std::string>{"31.12.2005"});
}

TEST(CoolTabCtrl, RefusesTabsOutsideItsLimits) {
    application();
    CCoolTabCtrl tabs;
    // 99 Cyrillic letters take 198 bytes in UTF-8, so accepting them here and refusing 100 Latin
    // ones below shows that the limit counts characters.
    EXPECT_TRUE(tabs.InsertItem(0, QString(99, QChar(0x0416)), new QWidget));
    QWidget refused;
    EXPECT_FALSE(tabs.InsertItem(1, QString(100, QLatin1Char('a')), &refused));
    EXPECT_FALSE(tabs.InsertItem(100, QStringLiteral("a"), &refused));
    EXPECT_FALSE(tabs.InsertItem(-1, QStringLiteral("a"), &refused));
    // Inserting at 0 pushes the first tab to index 1. The count of 2 also proves that the three
    // refused calls added nothing.
    EXPECT_TRUE(tabs.InsertItem(0, QStringLiteral("Основные"), new QWidget));
    EXPECT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.caption(0), QStringLiteral("Основные"));
    EXPECT_EQ(tabs.caption(1), QString(99, QChar(0x0416)));
}

} // namespace
} // namespace pelta::dialogs
