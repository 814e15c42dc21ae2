/*
 * Drives a scrollable, zoomable view the way a user would, through menu commands, mouse, wheel and
 * key events and scroll bars, then checks the resulting transform, settings and overlay. The
 * numbers rest on one relation: world = (client pixel + origin) × scale, so a larger scale shows
 * more world per pixel. Events go through sendEvent, which returns only after they are handled, so
 * state can be checked on the next line. Text prompts are answered from a script queued
 * beforehand, and the modal transparency dialog by a timer that fires inside its own event loop.
 * The status bar progress test at the end stands apart from the view.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>

#include "platform/fs/tempfolder.h"
#include "platform/profile/profile.h"
#include "platform/prompt/scriptedprompter.h"
#include "scrolltestview.h"
#include "view/gui/statusprogress.h"
#include "view/gui/transparencydialog.h"

namespace pelta::view {
namespace {

using testing::application;
using testing::settle;
using testing::SquaresView;

// A shown 400 × 300 view at scale 3 with origin (10, 20): the top left is world (30, 60).
class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        view.resize(400, 300);
        view.show();
        settle();
        // A fatal failure here makes gtest skip the test body, so no test runs on a wrong scale.
        // The scale is set before scrolling because the origin follows from both: 30 / 3 = 10 and
        // 60 / 3 = 20.
        ASSERT_TRUE(view.SetScale(3, 0, 0));
        view.ScrollToWorld(30, 60);
    }
    // Problems the prompter reports become non-fatal failures of the running test. The caller
    // queues its expectations before handing the prompter to a ScopedPrompter.
    std::unique_ptr<prompt::ScriptedPrompter> script() {
        return std::make_unique<prompt::ScriptedPrompter>(
            [](const std::string& problem) { ADD_FAILURE() << problem; });
    }
    // Members are built in declaration order, and Qt cannot construct a widget before the
    // QApplication exists, so this must stay above the view.
    QApplication& app = application(); // before the view
    SquaresView view;
};

TEST_F(ScrollViewTest, CommandsWithTheirShortcuts) {
    struct Case {
        int id;
        const char* text;
        QKeySequence shortcut;
    };
    // An empty QKeySequence asserts that the command has no shortcut. KeypadModifier is part of
    // the comparison, so a plus on the main key row would not match.
    const Case cases[] = {
        {15328, "Увеличить", QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)},
        {15326, "Уменьшить", QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)},
        {15324, "Отобразить всю схему", QKeySequence(Qt::Key_F3)},
        {15325, "Масштаб...", QKeySequence(Qt::CTRL | Qt::Key_F3)},
        {12786, "Перемещение", QKeySequence(Qt::Key_M)},
        {15321, "Координаты...", QKeySequence(Qt::Key_F9)},
        {15332, "Полосы прокрутки", QKeySequence()},
        {15312, "Сетка", QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk)},
        {15391, "Рамка схемы", QKeySequence()},
        {14105, "Прозрачность", QKeySequence()},
    };
    for (const Case& c : cases) {
        QAction* action = view.commandAction(c.id);
        // Fatal, because the checks below dereference the action.
        ASSERT_TRUE(action) << c.id;
        EXPECT_EQ(action->text(), QString::fromUtf8(c.text)) << c.id;
        EXPECT_EQ(action->shortcut(), c.shortcut) << c.id;
        // Qt offers an action's shortcut only through the widgets it was added to, so a correct
        // key sequence alone would not make the key work.
        EXPECT_TRUE(view.actions().contains(action)) << c.id;
    }
}

// The new scale must be applied about the client's top left corner. At 1:500 world (30, 60) needs
// the origin (0.06, 0.12), so the 1e-9 tolerance also proves that the origin is not rounded to
// whole pixels.
TEST_F(ScrollViewTest, TypedScaleKeepsTheTopLeftPoint) {
    std::vector<std::pair<int, QString>> status;
    QObject::connect(&view, &CScroll::statusPaneText, [&status](int pane, const QString& text) {
        status.push_back({pane, text});
    });
    {
        auto prompter = script();
        // Five answers for five triggers, used up in order: one valid scale, three that must
        // change nothing, and one out of range.
        prompter->expectText("500", "Масштаб 1:N")
            .expectText("", "Масштаб 1:N")
            .expectText("пятьсот", "Масштаб 1:N")
            .expectText(std::nullopt, "Масштаб 1:N")
            .expectText("-7", "Масштаб 1:N");
        prompt::ScopedPrompter scoped(std::move(prompter));
        QAction* typed = view.commandAction(15325);
        typed->trigger();
        EXPECT_DOUBLE_EQ(view.scale(), 500);
        EXPECT_NEAR(view.transform().ClientToWorld(0, 0).x, 30, 1e-9);
        EXPECT_NEAR(view.transform().ClientToWorld(0, 0).y, 60, 1e-9);
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status.back().first, 2);
        EXPECT_EQ(status.back().second, QStringLiteral("1:500"));
        for (int i = 0; i < 3; ++i) { // empty, not a number, cancelled: the scale stays
            typed->trigger();
            EXPECT_DOUBLE_EQ(view.scale(), 500);
        }
        typed->trigger(); // a negative scale clamps to the closest allowed
        EXPECT_DOUBLE_EQ(view.scale(), 0.1);
    }
    // Checked after the prompts are over: no paint buffer may stay behind once the modal input has
    // closed.
    EXPECT_EQ(view.paintBufferDepth(), 0);
}

// A typed point waits in the view and replaces the position of the next click, once only.
TEST_F(ScrollViewTest, GoToCoordinatesFeedsTheNextClick) {
    {
        auto prompter = script();
        prompter->expectText("100.5 200.25", "Координаты").expectText("север", "Координаты");
        prompt::ScopedPrompter scoped(std::move(prompter));
        view.commandAction(15321)->trigger();
        ASSERT_TRUE(view.pendingPoint());
        // The first number typed becomes y, negated, and the second becomes x, both times 100:
        // 200.25 gives x = 20025 and 100.5 gives y = -10050.
        EXPECT_DOUBLE_EQ(view.pendingPoint()->x, 20025);
        EXPECT_DOUBLE_EQ(view.pendingPoint()->y, -10050);
        // The point is brought into view.
        const Pixel at = view.transform().WorldToClient(20025, -10050);
        // The viewport is measured rather than assumed to be 400 × 300. Both coordinates divide
        // evenly by the scale 3 (6675 and -3350), so the point falls on a whole pixel.
        EXPECT_EQ(at, (Pixel{view.viewport()->width() / 2, view.viewport()->height() / 2}));
        // Text that does not read as two numbers changes nothing.
        view.commandAction(15321)->trigger();
        ASSERT_TRUE(view.pendingPoint());
    }
    auto click = [&](QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &press);
    };
    // Both clicks hit the same pixel, so only the pending point can make their results differ. The
    // first one consumes it and the second reports the world point under the pointer.
    click({7, 9});
    click({7, 9});
    ASSERT_EQ(view.toolPoints.size(), 2u);
    EXPECT_DOUBLE_EQ(view.toolPoints[0].x, 20025);
    EXPECT_DOUBLE_EQ(view.toolPoints[0].y, -10050);
    const WorldPoint pointer = view.transform().ClientToWorld(7, 9);
    EXPECT_DOUBLE_EQ(view.toolPoints[1].x, pointer.x);
    EXPECT_DOUBLE_EQ(view.toolPoints[1].y, pointer.y);
    EXPECT_FALSE(view.pendingPoint());
}

// Zooming must hold the world point under the pointer still. Pixel (100, 50) is world (330, 210)
// at scale 3; at scale 2 the origin has to become (65, 55) to keep it there.
TEST_F(ScrollViewTest, WheelNotchesAboutThePointer) {
    const WorldPoint before = view.transform().ClientToWorld(100, 50);
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(100, 50), view.viewport()->mapToGlobal(QPointF(100, 50)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    };
    // A wheel notch is 120 units. Half a notch is remembered without zooming, and the second half
    // completes it and steps the scale from 3 to 2.
    wheel(60);
    EXPECT_DOUBLE_EQ(view.scale(), 3);
    wheel(60);
    EXPECT_DOUBLE_EQ(view.scale(), 2);
    wheel(-120);
    EXPECT_DOUBLE_EQ(view.scale(), 3);
    const WorldPoint after = view.transform().ClientToWorld(100, 50);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}

TEST_F(ScrollViewTest, GridAndFrameSwitchesAndSettings) {
    fs::TempFolder folder("view-gui");
    auto profile = profile::Profile::atFile((folder.path() / "pelta.ini").string());
    profile.writeInt("Settings", "dX", 5);
    profile.writeInt("Settings", "Transp", 128);
    // Unreadable margins count as four zeros, and that is what the profile holds at the end.
    profile.writeString("Settings", "Margin", "junk");
    {
        // The inner scope destroys this view before the profile is read below, so settings saved
        // as late as its destruction are covered too.
        SquaresView own;
        own.attachProfile(profile);
        own.commandAction(15312)->trigger();
        EXPECT_EQ(own.settings().gridStep, 0);
        own.commandAction(15312)->trigger();
        // Switching the grid back on gives the step 10, not the 5 that was stored before it was
        // switched off.
        EXPECT_EQ(own.settings().gridStep, 10);
        EXPECT_TRUE(own.commandAction(15391)->isChecked());
        own.commandAction(15391)->trigger();
        EXPECT_FALSE(own.settings().frameShown);

        // "Прозрачность" shows 128 as 50 % and OK stores 127.
        int shown = -1;
        // trigger() blocks while the modal dialog is open, so the timer is set first and fires
        // from the dialog's event loop. If no such dialog is active, shown stays -1 and the check
        // after the trigger fails.
        QTimer::singleShot(0, [&shown] {
            auto* dialog = qobject_cast<TransparencyDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = dialog->trackBar()->value();
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Прозрачность"));
            dialog->accept();
        });
        own.commandAction(14105)->trigger();
        EXPECT_EQ(shown, 50);
        // Whole percents lose precision: 128 of 255 is about 50.2 %, shown as 50, and 50 % of 255
        // is 127.5, stored as 127. Accepting the dialog untouched therefore still changes the
        // value.
        EXPECT_EQ(own.settings().transparency, 127);
        EXPECT_EQ(own.paintBufferDepth(), 0);
    }
    EXPECT_EQ(profile.getInt("Settings", "dX"), 10);
    EXPECT_EQ(profile.getInt("Settings", "Ramka"), 0);
    EXPECT_EQ(profile.getInt("Settings", "Transp"), 127);
    EXPECT_EQ(profile.getString("Settings", "Margin"), "0 0 0 0");
}

// The same XOR rectangle drawn a second time cancels the first, so the overlay must drop the entry
// instead of holding two.
TEST_F(ScrollViewTest, XorOverlayDrawnTwiceIsGone) {
    {
        CBgi::ClientDrawing drawing = view.BeginClientDraw();
        ASSERT_TRUE(drawing);
        // Only one client drawing may be open at a time; a second request comes back empty. The
        // braces end each drawing before the next begins.
        EXPECT_FALSE(view.BeginClientDraw());
        view.SelectPen(*drawing, kOverlayGrey, 1);
        view.DrawXorRect(*drawing, 10, 10, 50, 40);
    }
    ASSERT_EQ(view.overlay().size(), 1u);
    EXPECT_TRUE(view.overlay()[0].xorMode);
    {
        CBgi::ClientDrawing drawing = view.BeginClientDraw();
        view.SelectPen(*drawing, kOverlayGrey, 1);
        view.DrawXorRect(*drawing, 10, 10, 50, 40);
    }
    EXPECT_TRUE(view.overlay().empty());
}

TEST_F(ScrollViewTest, PanToolDragsThePicture) {
    view.commandAction(12786)->trigger();
    EXPECT_EQ(view.interactionState(), ScrollState::PanArmed);
    EXPECT_EQ(view.cursorId(), kPanCursor);
    const double originX = view.transform().originX();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    };
    send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    EXPECT_EQ(view.interactionState(), ScrollState::Panning);
    send(QEvent::MouseMove, {130, 90}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {130, 90}, Qt::NoButton);
    // Dragging 30 pixels to the right lowers the origin by 30, so the picture follows the pointer.
    EXPECT_DOUBLE_EQ(view.transform().originX(), originX - 30);
    // Releasing the button ends the drag but not the tool, which stays ready for another. The
    // press must not reach the drawing tool as a point either.
    EXPECT_EQ(view.interactionState(), ScrollState::PanArmed);
    EXPECT_TRUE(view.toolPoints.empty());
}

TEST_F(ScrollViewTest, ScrollBarsAndArrowKeysMoveByTheirSteps) {
    // Bar values are in world units here, the origin times the scale, so 30 on the bar is 10
    // pixels of origin.
    view.SetWorldExtents(0, 0, 30000, 30000); // 3 thumb steps a pixel at scale 3
    QScrollBar* across = view.horizontalScrollBar();
    QScrollBar* down = view.verticalScrollBar();
    EXPECT_EQ(across->value(), 30); // origin 10 × 3
    EXPECT_EQ(across->pageStep(), view.viewport()->width() * 3);

    across->triggerAction(QAbstractSlider::SliderSingleStepAdd); // the picture moves 160 pixels left
    EXPECT_DOUBLE_EQ(view.transform().originX(), 170);
    EXPECT_EQ(across->value(), 510);
    // A page action moves the picture by the same 160 pixels as a single step, not by pageStep. It
    // also takes the origin to -140, beyond the extents' edge at 0.
    down->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_DOUBLE_EQ(view.transform().originY(), 20 - 160);
    across->setSliderPosition(3000); // dragging the thumb
    // 3000 on the bar divided by the scale 3 is an origin of 1000.
    EXPECT_DOUBLE_EQ(view.transform().originX(), 1000);
    EXPECT_EQ(across->value(), 3000);

    auto key = [&](Qt::Key which) {
        QKeyEvent press(QEvent::KeyPress, which, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
    };
    key(Qt::Key_Left);
    EXPECT_DOUBLE_EQ(view.transform().originX(), 1000 - 160);
    key(Qt::Key_Down);
    EXPECT_DOUBLE_EQ(view.transform().originY(), 20 - 160 + 160);

    // With Shift the arrows move the pointer a pixel, kept inside the window.
    auto pointer = [&] { return view.viewport()->mapFromGlobal(QCursor::pos()); };
    // Starts on the top row, so that Shift+Up has nowhere to go and shows the clamping.
    view.SetCursorToClientPoint(10, 0);
    auto shifted = [&](Qt::Key which) {
        QKeyEvent press(QEvent::KeyPress, which, Qt::ShiftModifier);
        QApplication::sendEvent(&view, &press);
    };
    shifted(Qt::Key_Right);
    EXPECT_EQ(pointer(), QPoint(11, 0));
    shifted(Qt::Key_Up);
    EXPECT_EQ(pointer(), QPoint(11, 0));
    shifted(Qt::Key_Down);
    EXPECT_EQ(pointer(), QPoint(11, 1));
    EXPECT_DOUBLE_EQ(view.transform().originX(), 1000 - 160); // the picture stays
}

TEST(StatusProgress, SendsOnlyChanges) {
    application();
    QStatusBar bar;
    bar.addWidget(new QWidget);
    {
        CStatusProgress progress(&bar);
        EXPECT_EQ(progress.bar()->parentWidget(), &bar);
        EXPECT_EQ(progress.bar()->size(), QSize(300, 18));
        EXPECT_EQ(progress.bar()->minimum(), 0);
        EXPECT_EQ(progress.bar()->maximum(), 100);
        EXPECT_EQ(progress.bar()->value(), 0);
        progress.SetPos(10);
        progress.SetPos(10);
        progress.SetPos(55);
        // Three calls but two updates: the repeated 10 is dropped, while 10 and 55 go through.
        EXPECT_EQ(progress.sentCount(), 2);
        EXPECT_EQ(progress.bar()->value(), 55);
    }
    // No event loop runs after the scope ends, so the progress bar must be deleted at once with
    // its owner and not later.
    EXPECT_TRUE(bar.findChildren<QProgressBar*>().isEmpty());
}

} // namespace
} // namespace pelta::view
