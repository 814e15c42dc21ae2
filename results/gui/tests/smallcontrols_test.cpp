/*
 * Feeds synthesized key and mouse events to the small controls and checks what they emit, show and
 * hide. The fixture makes sure a QApplication exists before a test body builds its first widget.
 * Events go out synchronously, so a test can read the control's state on the line after sending
 * one. Signals are caught by lambdas that write into locals of the test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "results/gui/smallcontrols.h"

namespace pelta::results {
namespace {

QApplication& application() {
    // Qt permits one application object per process, so an instance that is already running is
    // reused.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *running;
    // QApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "results_gui_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

class SmallControls : public ::testing::Test {
protected:
    SmallControls() { application(); }
};

// Sends the press alone, without a release. sendEvent returns after the widget has handled it.
void press(QWidget* widget, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST_F(SmallControls, DatePickerConfirmsWithEnterAndSendsNothingOnEscape) {
    QWidget parent;
    parent.resize(600, 400);
    DatePickCtrl picker(&parent);
    std::vector<std::pair<int, long>> sent;
    QObject::connect(&picker, &DatePickCtrl::dateConfirmed,
                     [&](int value, long day) { sent.emplace_back(value, day); });
    parent.show();
    // Day, month and two-digit year: "5.3.15" is read as 5 March 2015. The 7 comes back as the
    // first value of dateConfirmed.
    picker.SetDate(QStringLiteral("5.3.15"), 7);
    EXPECT_EQ(picker.selectedDate(), QDate(2015, 3, 5));
    picker.ShowAt(10, 10);
    press(&picker, Qt::Key_Escape);
    EXPECT_TRUE(picker.isHidden());
    EXPECT_TRUE(sent.empty());
    picker.ShowAt(10, 10);
    press(&picker, Qt::Key_Return);
    EXPECT_TRUE(picker.isHidden());
    ASSERT_EQ(sent.size(), 1u);
    // The day travels as a count from 30 December 1899: 1 January 2015 is 42005, and 63 days later
    // is 42068.
    EXPECT_EQ(sent[0], (std::pair<int, long>{7, 42068}));
    picker.SetDate(QStringLiteral("без точек"), 8);
    EXPECT_EQ(picker.selectedDate(), QDate(2015, 3, 5)); // unchanged
}

TEST_F(SmallControls, DatePickerNearTheRightEdgeOpensToTheLeft) {
    QWidget parent;
    parent.resize(400, 300);
    DatePickCtrl picker(&parent);
    parent.show();
    // Only 20 by 10 pixels remain right of and below this point, so the picker has to shift to end
    // at the parent's edges.
    picker.ShowAt(380, 290);
    EXPECT_EQ(picker.geometry().right(), parent.rect().right());
    EXPECT_EQ(picker.geometry().bottom(), parent.rect().bottom());
    EXPECT_GE(picker.geometry().left(), 0);
    picker.ShowAt(-20, 5);
    EXPECT_EQ(picker.geometry().left(), 0);
}

TEST_F(SmallControls, HyperlinkSplitsItsTextAndTurnsGreyWhenItFails) {
    // Line breaks separate caption, address and tooltip.
    HyperlinkStatic link(QStringLiteral("Сайт\nhttps://example.invalid/\nОткрыть сайт"));
    EXPECT_EQ(link.text(), "Сайт");
    EXPECT_EQ(link.link(), "https://example.invalid/");
    EXPECT_EQ(link.toolTip(), "Открыть сайт");
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // The opener stands in for really opening the address, so the test decides the outcome.
    link.setOpener([](const QString&) { return false; });
    link.open();
    EXPECT_EQ(link.state(), 2);
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_EQ(link.cursor().shape(), Qt::ForbiddenCursor);
    // A failure is not final: the next successful open moves the state from 2 to 1.
    link.setOpener([](const QString&) { return true; });
    link.open();
    EXPECT_EQ(link.state(), 1);
    // A single line serves as the address too and leaves the tooltip empty.
    HyperlinkStatic plain(QStringLiteral("/tmp/readme.txt"));
    EXPECT_EQ(plain.link(), "/tmp/readme.txt");
    EXPECT_TRUE(plain.toolTip().isEmpty());
}

TEST_F(SmallControls, PickListSelectsWithTheRightButton) {
    PickListBox list;
    list.addItems({QStringLiteral("А"), QStringLiteral("Б")});
    list.resize(200, 100);
    list.show();
    PickListBox* picked = nullptr;
    QObject::connect(&list, &PickListBox::rightPicked, [&](PickListBox* from) { picked = from; });
    const QPoint at = list.visualItemRect(list.item(1)).center();
    // Item views get their mouse events through the viewport, so position and receiver are the
    // viewport's.
    QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &release);
    EXPECT_EQ(picked, &list);
    EXPECT_EQ(list.currentRow(), 1);
}

TEST_F(SmallControls, CellEditorEscapeEmptiesAndHides) {
    QWidget grid;
    CellEdit edit(&grid);
    grid.show();
    edit.setText(QStringLiteral("12.5"));
    press(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), "12.5"); // Enter keeps the text for the grid
    press(&edit, Qt::Key_Escape);
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_TRUE(edit.isHidden());
    CellCombo combo(&grid);
    combo.addItems({QStringLiteral("П"), QStringLiteral("О")});
    combo.setCurrentIndex(1);
    press(&combo, Qt::Key_Escape);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_TRUE(combo.isHidden());
}

} // namespace
} // namespace pelta::results
