// The load progress window and the placement of the date calendar over its cell.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>

#include "dialogs/framework/calendarplacement.h"
#include "dialogs/framework/progresswindow.h"

namespace pelta::dialogs {
namespace {

// QApplication keeps a reference to argc and uses argv for its whole life, so both are static. The
// object is made on the first call and handed back on later ones, since a process may hold just
// one.
QApplication& application() {
    static int argc = 1;
    static char name[] = "dialogs_framework_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Both ends are clamped: 130 gives 100 and -3 gives 0. Step(10) moves from 0 to 10, and the
// negative step after it leaves the position there instead of moving back to 5.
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

TEST(CalendarPlacement, CentredOverTheCellAndKeptInside) {
    const QRect client(0, 0, 400, 300);
    const QSize popup(200, 150);
    struct Case {
        int x, y, w, h;
        QRect expected;
    };
    // In the third case x is 380 + (20 - 200) * 0.5 = 290, pulled back to 400 - 200 = 200 so that
    // the popup ends at the client's right edge.
    const Case cases[] = {
        {150, 100, 100, 21, {100, 35, 200, 150}}, // (100 - 200) * 0.5 = -50, (21 - 150) * 0.5 = -64.5
        {0, 0, 50, 20, {0, 0, 200, 150}},
        {380, 290, 20, 10, {200, 150, 200, 150}},
        {151, 101, 101, 23, {101, 37, 200, 150}}, // 101.5 and 37.5 truncated
    };
    for (const Case& c : cases)
        EXPECT_EQ(popupRect(popup, c.x, c.y, c.w, c.h, client), c.expected) << c.x;
}

TEST(CalendarPlacement, ATextThatIsNoDateSelectsToday) {
    application();
    QCalendarWidget calendar;
    for (const char* text : {"31.02.2004", "", "5.3"}) {
        // A fixed other date first, so that today can only come from the call under test.
        calendar.setSelectedDate(QDate(2000, 1, 1));
        SetCalendarFromText(&calendar, text, 11);
        EXPECT_EQ(calendar.selectedDate(), QDate::currentDate()) << text;
    }
    SetCalendarFromText(&calendar, "29.2.2004", 12);
    EXPECT_EQ(calendar.selectedDate(), QDate(2004, 2, 29));
    EXPECT_EQ(calendar.property("editorKind").toInt(), 12);
}

} // namespace
} // namespace pelta::dialogs
