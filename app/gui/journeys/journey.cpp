/*
 * Drives the real program the way a user does, with mouse and key input, from a test that runs on
 * a thread of its own. The program lives on the main thread; a step posts its input there, waits
 * until that thread takes events again and then lets the test go on, even if the input has opened
 * a modal window that is still running. Looks at the screen go the same way but are waited for to
 * their end. Failures are thrown as JourneyFailure, carried back to the test's thread and reported
 * by run(), which also copies the scheme, starts the thread, takes leftover windows down and
 * destroys the program. SchemeCheck reads the scheme file apart from the program, so that a test
 * can compare what was stored.
 */
#include "app/gui/journeys/journey.h"
#include "app/gui/journeys/journeymain.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemeview.h"
#include "app/program/peltaprogram.h"
#include "app/shell/shellsettings.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "platform/fs/folders.h"
#include "platform/fs/tempfolder.h"

namespace pelta::journey {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// --- Texts as the user reads them ----------------------------------------------------

// A command's or button's text without its mnemonic, shortcut and trailing dots.
QString plainText(QString text) {
    // The shortcut goes first, since the dots stand before the tab. "Save && &Close...\tCtrl+S"
    // becomes "Save && &Close...", then "Save & Close..." and at last "Save & Close".
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        text.truncate(tab);
    // A doubled ampersand is a real one and is parked as a control character while the single
    // mnemonic marks are removed; without this step both would vanish.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    text = text.trimmed();
    if (text.endsWith(QStringLiteral("...")))
        text.chop(3);
    else if (text.endsWith(QChar(0x2026)))
        text.chop(1);
    // Trimmed a second time, because a text such as "Open ..." keeps a blank when its dots are
    // cut.
    return text.trimmed();
}

bool sameText(const QString& shown, const QString& wanted) {
    // Both sides are reduced, so a test may write a text with or without dots and mnemonic. A real
    // ampersand has to be doubled in the wanted text as well.
    return plainText(shown) == plainText(wanted);
}

QString quoted(const QString& text) {
    return QStringLiteral("«%1»").arg(text);
}

[[noreturn]] void fail(const QString& what) {
    // Ends the current step. Thrown on the program's thread, it is caught by runThere or by the
    // input posted in act, because an exception must not travel through Qt's event loop, and is
    // thrown again on the journey's thread.
    throw JourneyFailure(what.toStdString());
}

// --- What is on screen (the program's thread) ------------------------------------------

QString widgetName(const QWidget* widget) {
    if (!widget)
        return QStringLiteral("(none)");
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(widget->objectName());
    if (!widget->windowTitle().isEmpty() && widget->isWindow())
        name += QStringLiteral(" %1").arg(quoted(widget->windowTitle()));
    return name;
}

QString boxText(const QMessageBox* box) {
    QString text = box->text();
    if (!box->informativeText().isEmpty())
        text += QLatin1Char('\n') + box->informativeText();
    return text;
}

QList<QMessageBox*> shownBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
            boxes << box;
    return boxes;
}

// The window the user works in now: an open modal window, else the active one.
QWidget* workingWindow() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QString screenText() {
    // Reads live widgets and so has to run on the program's thread. Failure messages carry this
    // text, so it lists what a wrong step would need to be understood: boxes with their buttons,
    // menus with disabled items marked, tabs, and the active, modal and focused widgets.
    QStringList lines;
    lines << QStringLiteral("windows on screen:");
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QString line = QStringLiteral("  ") + widgetName(top);
        if (auto* box = qobject_cast<QMessageBox*>(top)) {
            QStringList buttons;
            for (QAbstractButton* button : box->buttons())
                buttons << quoted(plainText(button->text()));
            line += QStringLiteral(" text ") + quoted(boxText(box)) + QStringLiteral(" buttons ") +
                    buttons.join(QStringLiteral(", "));
        }
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            QStringList items;
            for (QAction* action : menu->actions())
                if (action->isVisible() && !action->isSeparator())
                    items << quoted(plainText(action->text())) +
                                 (action->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
            line += QStringLiteral(" items ") + items.join(QStringLiteral(", "));
        }
        lines << line;
    }
    if (QWidget* window = workingWindow()) {
        for (QTabBar* bar : window->findChildren<QTabBar*>()) {
            if (!bar->isVisible())
                continue;
            QStringList tabs;
            for (int i = 0; i < bar->count(); ++i)
                tabs << quoted(bar->tabText(i)) +
                            (i == bar->currentIndex() ? QStringLiteral(" (shown)") : QString());
            lines << QStringLiteral("  tabs ") + tabs.join(QStringLiteral(", "));
        }
    }
    lines << QStringLiteral("active window: ") + widgetName(QApplication::activeWindow());
    lines << QStringLiteral("modal window: ") + widgetName(QApplication::activeModalWidget());
    lines << QStringLiteral("keyboard focus: ") + widgetName(QApplication::focusWidget());
    return lines.join(QLatin1Char('\n'));
}

template <typename T> QList<T*> shownChildren(QWidget* window) {
    QList<T*> shown;
    if (!window)
        return shown;
    // findChildren also descends into dialogs owned by the window. Comparing window() drops their
    // widgets, so a button of another dialog is not pressed by mistake.
    for (T* child : window->findChildren<T*>())
        if (child->isVisible() && child->window() == window)
            shown << child;
    return shown;
}

// --- The mouse and the keys, through the window system --------------------------------

QWindow* windowOf(QWidget* widget) {
    QWidget* top = widget->window();
    // A widget gets its window handle when it is first put on screen; without one there is nothing
    // to send mouse input to.
    if (!top->windowHandle())
        fail(QStringLiteral("%1 has no window on screen").arg(widgetName(top)));
    return top->windowHandle();
}

enum class Click { Single, Double, Right };

void clickAt(QWidget* widget, QPoint local, Click click) {
    // The input goes to the top-level window and not to the widget, so that a popup or a covering
    // widget receives it as it would from a real mouse. The point is translated for this: (30, 10)
    // in a button placed at (100, 40) becomes (130, 50). `widget` itself must be visible.
    if (!widget->isVisible())
        fail(QStringLiteral("%1 is not on screen").arg(widgetName(widget)));
    QWindow* window = windowOf(widget);
    const QPoint at = widget->mapTo(widget->window(), local);
    // The pointer moves there first, so that hover and enter handling comes before the press.
    QTest::mouseMove(window, at);
    switch (click) {
    case Click::Single:
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        break;
    case Click::Double:
        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
        break;
    case Click::Right: {
        // The press opens a context menu and runs it before it returns; the
        // user lets the button go while the menu is up, so the release is
        // queued to come in the menu's loop (or right after, without one).
        // Left for after the menu, it would leave the button held down for
        // every window the menu's command opens.
        QPointer<QWindow> still(window);
        QMetaObject::invokeMethod(
            qApp,
            [still, at] {
                if (still)
                    QTest::mouseRelease(still, Qt::RightButton, Qt::NoModifier, at);
            },
            Qt::QueuedConnection);
        QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, at);
        break;
    }
    }
}

// Where keys go: an open popup menu, else the focus widget.
QWidget* keyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::focusWidget();
}

void sendKey(QWidget* target, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
    // The press may delete its target, for example when Enter closes a dialog; the release is then
    // left out.
    QPointer<QWidget> still(target);
    QTest::sendKeyEvent(QTest::Press, target, key, text, modifiers);
    if (!still)
        return;
    // The press may have moved the focus (Enter in a dialog); the release goes where the press went.
    QTest::sendKeyEvent(QTest::Release, target, key, text, modifiers);
}

Qt::Key keyOfCharacter(QChar character) {
    if (character == QLatin1Char(' '))
        return Qt::Key_Space;
    // Qt's codes for Latin letters are those of the capitals, so 'a' gives Key_A. For other
    // letters the code is their Unicode value, and an edit field goes by the text sent along with
    // the key.
    return static_cast<Qt::Key>(character.toUpper().unicode());
}

// --- Menus ---------------------------------------------------------------------------------

QAction* findAction(const QList<QAction*>& actions, const QString& text) {
    // The first match wins, hidden and disabled items included; callers test for these themselves
    // so that they can say what is wrong.
    for (QAction* action : actions)
        if (!action->isSeparator() && sameText(action->text(), text))
            return action;
    return nullptr;
}

QMenu* shownPopupMenu() {
    // Null as well when the open popup is no menu, such as the list of a combo box.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

} // namespace

// The folder of the test's scratch files.
static stdfs::path testFolder() {
    const char* folder = std::getenv("TEST_TMPDIR");
    return folder ? stdfs::path(folder) : stdfs::path();
}

// --- The journey's state -----------------------------------------------------------------

struct User::Impl {
    JourneySetup setup;
    // Declared ahead of `program`, so it is destroyed after it and the scratch scheme outlives the
    // program working on it.
    fs::TempFolder folder{"journey", testFolder()};
    stdfs::path scheme;
    stdfs::path programFolder;
    // Reached from closures through a raw Impl pointer, because the program is made in a step and
    // looked at by later ones. It is null until startPelta has run.
    std::unique_ptr<app::PeltaProgram> program; // made and destroyed on the program's thread
    int steps = 0;

    // Runs `work` on the program's thread; false when it had not started
    // there by `deadline` (it then never runs).
    bool runThere(const std::function<void()>& work, Clock::time_point deadline) {
        // A call goes from Waiting to Running to Done, or from Waiting to Abandoned. Leaving
        // Waiting happens under the mutex, so either the program's thread starts the work or the
        // caller gives it up, not both.
        enum class Stage { Waiting, Running, Done, Abandoned };
        struct Call {
            std::mutex mutex;
            std::condition_variable changed;
            Stage stage = Stage::Waiting;
            std::exception_ptr failure;
        };
        // Shared by both sides, because a call given up here still sits in the program's event
        // queue and looks at its stage when its turn comes.
        auto call = std::make_shared<Call>();
        QMetaObject::invokeMethod(
            qApp,
            [work, call] {
                {
                    std::lock_guard lock(call->mutex);
                    if (call->stage == Stage::Abandoned)
                        return;
                    call->stage = Stage::Running;
                }
                // The work runs without the lock and its exception is kept, to be thrown again on
                // the thread that asked for it.
                std::exception_ptr failure;
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
                std::lock_guard lock(call->mutex);
                call->failure = failure;
                call->stage = Stage::Done;
                call->changed.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(call->mutex);
        // The start of the work sends no notification. This wait ends when the work is done, or at
        // the deadline, where the condition is tested once more and a stage of Running counts as
        // started.
        if (!call->changed.wait_until(lock, deadline, [&] { return call->stage != Stage::Waiting; })) {
            call->stage = Stage::Abandoned;
            return false;
        }
        // Once started, `work` (which may refer to the caller's variables) is waited for.
        if (!call->changed.wait_until(lock, deadline + kStepWait,
                                      [&] { return call->stage == Stage::Done; })) {
            // Throwing is no way out here: it would unwind variables that the running work may
            // still use. The process ends at once, without destructors.
            std::cerr << "journey: a look at the screen did not end; ending the test" << std::endl;
            std::_Exit(1);
        }
        if (call->failure)
            std::rethrow_exception(call->failure);
        return true;
    }

    [[noreturn]] void hang(const QString& what) {
        // The program's thread does not take events: nothing can be asked of it any more.
        fail(QStringLiteral("%1: the program did not take input again within the wait (busy or hung)")
                 .arg(what));
    }

    // Waits until the program's thread takes events again a few times in a
    // row: the step's input and what it posted are done, or a window of its
    // own runs its loop.
    void settle(const QString& what, std::chrono::seconds wait = kStepWait) {
        // One empty call going through is not enough, because the input may post further events.
        // At least three calls must pass and at least 60 ms go by; with a quick program and pauses
        // of 15 ms that makes about four calls. All of them share one deadline, and passing it
        // counts as a hang.
        const Clock::time_point deadline = Clock::now() + wait;
        const Clock::time_point earliest = Clock::now() + std::chrono::milliseconds(60);
        for (int quiet = 0; quiet < 3 || Clock::now() < earliest; ++quiet) {
            if (!runThere([] {}, deadline))
                hang(what);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }

    void log(const QString& what) {
        // Flushed with each step, so that the last line names the step at work if the process is
        // ended by force.
        std::cerr << "journey step " << ++steps << ": " << what.toStdString() << std::endl;
    }
};

User::User(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
User::~User() = default;

void User::onProgramThread(const QString& what, const std::function<void()>& work) {
    // Waits until the work is done, so it may use the caller's variables. It is meant for looks
    // and short checks: work that opens a modal window would not return in time and would end the
    // whole test in runThere. Input that may open a window goes through act instead.
    if (!d_->runThere(work, Clock::now() + kStepWait))
        d_->hang(what);
}

namespace {

// There is no window manager under the offscreen platform or a bare X
// server: when a window closes, none is active. As a window manager does, the
// open modal window, or else the main window, gets the activation back.
void activateAsWindowManager(app::MainFrame* frame) {
    // Does nothing while a window is active or a popup is open, so it does not take the activation
    // away from where the user works.
    if (QApplication::activeWindow() || QApplication::activePopupWidget())
        return;
    QWidget* next = QApplication::activeModalWidget();
    if (!next)
        next = frame;
    if (next && next->isVisible())
        next->activateWindow();
}

// A message box on screen stops every step but answering it.
void refuseOpenBox(const QString& step) {
    const QList<QMessageBox*> boxes = shownBoxes();
    if (boxes.isEmpty())
        return;
    QMessageBox* box = boxes.front();
    fail(QStringLiteral("%1: an unexpected message box %2 says %3\n%4")
             .arg(step, quoted(box->windowTitle()), quoted(boxText(box)), screenText()));
}

} // namespace

void User::act(const QString& what, std::function<void()> input, bool answersBox, std::chrono::seconds wait) {
    // A step has three parts: a check for an unexpected box, which is waited for; the input, which
    // is posted and not waited for, since it may run a modal window's loop for many steps; and
    // settle, which tells when the program takes events again.
    d_->log(what);
    Impl* impl = d_.get();
    onProgramThread(what, [&] {
        // Done ahead of the input, because a window closed by the step before may have left none
        // active, and keys would then have no target.
        activateAsWindowManager(impl->program ? impl->program->mainFrame() : nullptr);
        if (!answersBox)
            refuseOpenBox(what);
    });
    struct Outcome {
        std::mutex mutex;
        std::string failure;
        bool returned = false;
        bool stepOver = false;
    };
    // Shared, because the input may return long after this method has: pressing a button that
    // opens a dialog returns when a later step closes that dialog.
    auto outcome = std::make_shared<Outcome>();
    QMetaObject::invokeMethod(
        qApp,
        [input = std::move(input), outcome, what] {
            std::string failure;
            try {
                // Standard exceptions are turned into text here, since this closure is called from
                // Qt's event loop and nothing waits for it to be rethrown.
                input();
            } catch (const JourneyFailure& e) {
                failure = e.what();
            } catch (const std::exception& e) {
                failure = std::string("the program threw: ") + e.what();
            }
            std::lock_guard lock(outcome->mutex);
            outcome->failure = failure;
            outcome->returned = true;
            // The input opened a window that closed after the step went on.
            if (outcome->stepOver && !failure.empty())
                ADD_FAILURE() << what.toStdString() << ": " << failure;
        },
        Qt::QueuedConnection);
    d_->settle(what, wait);
    std::lock_guard lock(outcome->mutex);
    // Set under the same mutex under which the input stores its outcome, so a failure is reported
    // once: thrown below if the input has returned, or added to the test by the input itself if it
    // returns later.
    outcome->stepOver = true;
    if (outcome->returned && !outcome->failure.empty())
        throw JourneyFailure(outcome->failure);
}

// --- The program ---------------------------------------------------------------------------

const stdfs::path& User::scheme() const {
    return d_->scheme;
}

const stdfs::path& User::programFolder() const {
    return d_->programFolder;
}

void User::startPelta(std::chrono::seconds wait) {
    const std::string file = d_->scheme.string();
    Impl* impl = d_.get();
    act(QStringLiteral("start pelta on %1").arg(QString::fromStdString(file)), [=] {
        // If the start runs windows of its own, this step settles while it is still under way; a
        // false result that comes later is then reported by act as a late failure.
        impl->program = std::make_unique<app::PeltaProgram>(app::ProgramStart{file, std::nullopt});
        if (!impl->program->start())
            fail(QStringLiteral("pelta ended its start"));
    });
    waitForWindow(QStringLiteral("Вход в систему"));
    fill(QStringLiteral("Пользователь:"), QString::fromUtf8(app::kAdministratorName));
    fill(QStringLiteral("Пароль:"), QString::fromStdString(app::builtInAdministratorPassword()));
    // The scheme opens before the click returns.
    press(QStringLiteral("OK"), wait);
    // An open scheme alone is not enough: a modal window left over or an inactive frame would take
    // the input of the next step. `wait` counts twice, once for the press and once more for this
    // wait.
    waitUntil(
        QStringLiteral("the main window with the scheme"),
        [impl] {
            app::MainFrame* frame = impl->program ? impl->program->mainFrame() : nullptr;
            return frame && frame->isVisible() && frame->activeSchemeView() &&
                   !QApplication::activeModalWidget() && QApplication::activeWindow() == frame;
        },
        wait);
}

// --- Commands ------------------------------------------------------------------------------

namespace {

void clickMenuItem(QAction* item, const QString& name) {
    // The item must belong to the innermost open menu. Its place is asked from that menu, and an
    // action of another menu would have no place there.
    QMenu* menu = shownPopupMenu();
    if (!menu || !menu->actions().contains(item))
        fail(QStringLiteral("the menu holding %1 is not open").arg(quoted(name)));
    if (!item->isEnabled())
        fail(QStringLiteral("the menu item %1 is disabled\n%2").arg(quoted(name), screenText()));
    // A menu taller than the screen scrolls: the user turns the wheel over
    // it until the item is clear of the scroll arrows (at either end of the
    // menu its arrow is gone).
    const int arrow = menu->style()->pixelMetric(QStyle::PM_MenuScrollerHeight, nullptr, menu);
    // The strip in which the item can be clicked without hitting a scroll arrow. With a menu 600
    // pixels high and arrows of 10, it covers the rows from 10 to 589.
    const QRect clear = menu->rect().adjusted(0, arrow, 0, -arrow);
    // An item whose lower edge is at 620 lies below that strip, so the wheel turns by -120 and the
    // menu scrolls down; one above the strip gets +120. The loop also ends when a turn moves
    // nothing, which happens at the end of the menu.
    for (int turn = 0; turn < 200 && !clear.contains(menu->actionGeometry(item)); ++turn) {
        const QRect was = menu->actionGeometry(item);
        const QPoint at = menu->rect().center();
        QWheelEvent wheel(at, menu->mapToGlobal(at), QPoint(),
                          QPoint(0, was.bottom() > clear.bottom() ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(menu, &wheel);
        if (menu->actionGeometry(item) == was)
            break;
    }
    // Measured against the whole menu and not the clear strip, since the first or last item may
    // rest where the arrow was.
    if (!menu->rect().contains(menu->actionGeometry(item)))
        fail(QStringLiteral("the menu item %1 cannot be scrolled into sight\n%2")
                 .arg(quoted(name), screenText()));
    clickAt(menu, menu->actionGeometry(item).center(), Click::Single);
}

// The open popup menu holding an item `name`.
QAction* itemOfShownMenu(const QString& name) {
    // Throws instead of returning null, so callers can use the item at once. It may still be
    // disabled, which clickMenuItem tests.
    QMenu* menu = shownPopupMenu();
    if (!menu)
        fail(QStringLiteral("no menu is open to choose %1 from\n%2").arg(quoted(name), screenText()));
    QAction* item = findAction(menu->actions(), name);
    if (!item || !item->isVisible())
        fail(QStringLiteral("the menu has no item %1\n%2").arg(quoted(name), screenText()));
    return item;
}

} // namespace

void User::openMainMenu(const QString& name) {
    Impl* impl = d_.get();
    // Set on the program's thread and read here after the step. It is shared because clicking the
    // extension button may not return before its menu closes, when this method could already have
    // ended.
    auto extension = std::make_shared<bool>(false);
    act(QStringLiteral("open the main menu %1").arg(quoted(name)), [=] {
        app::MainFrame* frame = impl->program ? impl->program->mainFrame() : nullptr;
        if (!frame)
            fail(QStringLiteral("pelta's main window is not up"));
        if (QWidget* modal = QApplication::activeModalWidget())
            fail(QStringLiteral("the main menu cannot be reached: the window %1 is open\n%2")
                     .arg(widgetName(modal), screenText()));
        QMenuBar* bar = frame->menuBar();
        QAction* top = findAction(bar->actions(), name);
        if (!top || !top->isVisible() || !top->menu())
            fail(QStringLiteral("the main menu has no %1").arg(quoted(name)));
        // A menu the bar has no room for is behind its extension button.
        auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        const QRect place = bar->actionGeometry(top);
        // Four things must hold for a direct click: the item has a place, it lies inside the bar,
        // no child widget covers its centre, and it ends left of a visible extension button.
        // Otherwise the item is chosen from the extension's menu.
        const bool shown = !place.isEmpty() && bar->rect().contains(place) && !bar->childAt(place.center()) &&
                           (!more || !more->isVisible() || place.right() < more->x());
        if (shown) {
            clickAt(bar, place.center(), Click::Single);
            return;
        }
        if (!more || !more->isVisible())
            fail(QStringLiteral("the main menu %1 is not on screen").arg(quoted(name)));
        *extension = true; // the click runs the extension's menu in a loop of its own
        clickAt(more, more->rect().center(), Click::Single);
    });
    if (*extension) {
        waitUntil(QStringLiteral("the menu bar's extension"), [] { return shownPopupMenu() != nullptr; });
        act(QStringLiteral("open %1 in the menu bar's extension").arg(quoted(name)),
            [=] { clickMenuItem(itemOfShownMenu(name), name); });
    }
    // Compares the title of the popup with the wanted name, so the extension's menu, which is a
    // popup as well, does not pass for the menu asked for.
    waitUntil(QStringLiteral("the menu %1").arg(quoted(name)), [=] {
        QMenu* menu = shownPopupMenu();
        return menu && menu->menuAction() && sameText(menu->menuAction()->text(), name);
    });
}

void User::openSubmenu(const QString& name) {
    act(QStringLiteral("open the submenu %1").arg(quoted(name)), [=] {
        QAction* item = itemOfShownMenu(name);
        // Tested before the click, because clicking an item without a submenu would run its
        // command.
        if (!item->menu())
            fail(QStringLiteral("%1 opens no submenu").arg(quoted(name)));
        clickMenuItem(item, name);
    });
    waitUntil(QStringLiteral("the submenu %1").arg(quoted(name)), [=] {
        QMenu* menu = shownPopupMenu();
        return menu && menu->menuAction() && sameText(menu->menuAction()->text(), name);
    });
}

void User::menu(const QStringList& path) {
    // For the path A, B, C this opens A in the menu bar, then the submenu B, and chooses C. The
    // path needs at least two texts, as the last one is looked for inside an open menu.
    openMainMenu(path.front());
    for (int i = 1; i + 1 < path.size(); ++i)
        openSubmenu(path[i]);
    chooseFromMenu({path.back()});
}

bool User::menuItemEnabled(const QStringList& path) {
    openMainMenu(path.front());
    for (int i = 1; i + 1 < path.size(); ++i)
        openSubmenu(path[i]);
    // The item is looked at and not clicked, so the menus stay open and have to be closed below
    // for the next step.
    const QString last = path.back();
    const bool enabled = look([last] { return itemOfShownMenu(last)->isEnabled(); });
    // Esc closes one menu at a time.
    for (int i = 0; i < path.size() + 1; ++i) {
        if (!look([] { return QApplication::activePopupWidget() != nullptr; }))
            break;
        key(Qt::Key_Escape);
    }
    return enabled;
}

void User::toolButton(const QString& text) {
    Impl* impl = d_.get();
    act(QStringLiteral("tool button %1").arg(text), [=] {
        app::MainFrame* frame = impl->program ? impl->program->mainFrame() : nullptr;
        if (!frame)
            fail(QStringLiteral("pelta's main window is not up"));
        // Searches the visible toolbars for a visible button whose action has this text or tool
        // tip. Buttons without a default action are passed over, and the first match decides: if
        // it is disabled the step fails and no further button is tried.
        for (QToolBar* bar : frame->findChildren<QToolBar*>()) {
            if (!bar->isVisible())
                continue;
            for (QToolButton* button : bar->findChildren<QToolButton*>()) {
                QAction* action = button->defaultAction();
                if (!button->isVisible() || !action)
                    continue;
                if (!sameText(action->text(), text) && !sameText(action->toolTip(), text))
                    continue;
                if (!button->isEnabled())
                    fail(QStringLiteral("the tool button %1 is disabled").arg(quoted(text)));
                clickAt(button, button->rect().center(), Click::Single);
                return;
            }
        }
        fail(QStringLiteral("no toolbar shows a button %1").arg(quoted(text)));
    });
}

void User::chooseFromMenu(const QStringList& path) {
    // Starts from a menu that is already open, such as a context menu after a right click. Texts
    // before the last one are opened as submenus.
    for (int i = 0; i + 1 < path.size(); ++i)
        openSubmenu(path[i]);
    const QString last = path.back();
    act(QStringLiteral("choose %1 from the menu").arg(quoted(last)),
        [=] { clickMenuItem(itemOfShownMenu(last), last); });
}

// --- Keys and the mouse -------------------------------------------------------------------

void User::type(const QString& text) {
    act(QStringLiteral("type %1").arg(quoted(text)), [=] {
        for (const QChar character : text) {
            // The target is asked for again with each character, since typing may move the focus
            // or open a popup. Capitals are sent without Shift; the character itself travels as
            // the event's text.
            QWidget* target = keyTarget();
            if (!target)
                fail(QStringLiteral("no widget has the keyboard focus to type %1 into\n%2")
                         .arg(quoted(text), screenText()));
            sendKey(target, keyOfCharacter(character), QString(character), Qt::NoModifier);
        }
    });
}

void User::key(int key, Qt::KeyboardModifiers modifiers) {
    const QString name = QKeySequence(key | modifiers).toString();
    act(QStringLiteral("key %1").arg(name), [=] {
        QWidget* target = keyTarget();
        if (!target)
            fail(QStringLiteral("no widget has the keyboard focus for the key %1\n%2")
                     .arg(name, screenText()));
        // Enter, Tab and Escape carry the control character a keyboard would send with them. Other
        // keys go without text, so letters belong in type().
        QString text;
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            text = QStringLiteral("\r");
        else if (key == Qt::Key_Tab)
            text = QStringLiteral("\t");
        else if (key == Qt::Key_Escape)
            text = QString(QChar(0x1b));
        sendKey(target, static_cast<Qt::Key>(key), text, modifiers);
    });
}

namespace {

// The viewport pixel of a scheme point in the active scheme window; fails when
// it is off screen or something covers it.
std::pair<QWidget*, QPoint> schemePixel(app::MainFrame* frame, SchemePoint point) {
    // Turns a point in scheme coordinates into a pixel of the active view with the zoom and scroll
    // of this moment. It is called inside the step's input for that reason; a pixel worked out
    // earlier could be stale.
    if (!frame)
        fail(QStringLiteral("pelta's main window is not up"));
    app::SchemeViewBase* view = frame->activeSchemeView();
    if (!view)
        fail(QStringLiteral("no scheme window is active"));
    QWidget* viewport = view->viewport();
    const view::Pixel pixel = view->transform().WorldToClient(point.x, point.y);
    const QPoint at(pixel.x, pixel.y);
    if (!viewport->rect().contains(at))
        fail(QStringLiteral("the scheme point (%1, %2) is at pixel (%3, %4), outside the view of %5 × %6")
                 .arg(point.x)
                 .arg(point.y)
                 .arg(at.x())
                 .arg(at.y())
                 .arg(viewport->width())
                 .arg(viewport->height()));
    // childAt gives the innermost visible widget at that place. Anything but the viewport, for
    // example a bar lying over the scheme, would take the click in its stead, so the step fails
    // and names it.
    QWidget* top = viewport->window();
    QWidget* under = top->childAt(viewport->mapTo(top, at));
    if (under != viewport)
        fail(QStringLiteral("the scheme point (%1, %2) is covered by %3")
                 .arg(point.x)
                 .arg(point.y)
                 .arg(widgetName(under)));
    return {viewport, at};
}

} // namespace

void User::clickScheme(SchemePoint point) {
    Impl* impl = d_.get();
    act(QStringLiteral("click the scheme at (%1, %2)").arg(point.x).arg(point.y), [=] {
        const auto [viewport, at] = schemePixel(impl->program ? impl->program->mainFrame() : nullptr, point);
        clickAt(viewport, at, Click::Single);
    });
}

void User::doubleClickScheme(SchemePoint point) {
    Impl* impl = d_.get();
    act(QStringLiteral("double-click the scheme at (%1, %2)").arg(point.x).arg(point.y), [=] {
        const auto [viewport, at] = schemePixel(impl->program ? impl->program->mainFrame() : nullptr, point);
        clickAt(viewport, at, Click::Double);
    });
}

void User::rightClickScheme(SchemePoint point) {
    Impl* impl = d_.get();
    act(QStringLiteral("right-click the scheme at (%1, %2)").arg(point.x).arg(point.y), [=] {
        const auto [viewport, at] = schemePixel(impl->program ? impl->program->mainFrame() : nullptr, point);
        clickAt(viewport, at, Click::Right);
    });
}

void User::wheelScheme(SchemePoint point, int notches) {
    Impl* impl = d_.get();
    act(QStringLiteral("turn the wheel by %1 over the scheme at (%2, %3)")
            .arg(notches)
            .arg(point.x)
            .arg(point.y),
        [=] {
            // The pixel is worked out afresh for each notch, because a turn may zoom or scroll the
            // view and move the point. If the point leaves the view, the step fails in the middle.
            // A positive count sends +120 per notch, a negative one -120, and zero does nothing.
            for (int i = 0; i < std::abs(notches); ++i) {
                const auto [viewport, at] =
                    schemePixel(impl->program ? impl->program->mainFrame() : nullptr, point);
                const QPoint global = viewport->mapToGlobal(at);
                QWheelEvent wheel(at, global, QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                // Delivered straight to the viewport, unlike clicks, which go through the window
                // system; schemePixel has already made sure that nothing covers the point.
                QApplication::sendEvent(viewport, &wheel);
            }
        });
}

void User::press(const QString& buttonText, std::chrono::seconds wait) {
    act(
        QStringLiteral("press %1").arg(quoted(buttonText)),
        [=] {
            QWidget* window = workingWindow();
            if (!window)
                fail(QStringLiteral("no window is active to press %1 in").arg(quoted(buttonText)));
            // Just buttons of the window the user works in are considered, which is the modal one
            // if there is any. The first with this text decides, and if it is disabled the step
            // fails.
            for (QAbstractButton* button : shownChildren<QAbstractButton>(window)) {
                if (!sameText(button->text(), buttonText))
                    continue;
                if (!button->isEnabled())
                    fail(QStringLiteral("the button %1 is disabled").arg(quoted(buttonText)));
                clickAt(button, button->rect().center(), Click::Single);
                return;
            }
            fail(QStringLiteral("the window %1 has no button %2\n%3")
                     .arg(widgetName(window), quoted(buttonText), screenText()));
        },
        false, wait);
}

namespace {

// The widget right of a label without a buddy in the grid it stands in.
QWidget* fieldBeside(QLabel* caption) {
    QWidget* parent = caption->parentWidget();
    if (!parent)
        return nullptr;
    // Tries the grids of the parent first. A caption in column 0 spanning two columns has its
    // field looked for in column 2. An empty cell there leads on to the next grid and at last to
    // the search by position.
    for (QGridLayout* grid : parent->findChildren<QGridLayout*>()) {
        const int index = grid->indexOf(caption);
        if (index < 0)
            continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        if (QLayoutItem* beside = grid->itemAtPosition(row, column + columnSpan))
            return beside->widget();
    }
    // A form placed by hand: the nearest field to the right on the caption's line.
    const QRect line = caption->geometry();
    QWidget* nearest = nullptr;
    for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Labels, hidden widgets and widgets that take no focus cannot be the field a user would
        // type into.
        if (other == caption || !other->isVisible() || qobject_cast<QLabel*>(other) ||
            other->focusPolicy() == Qt::NoFocus)
            continue;
        const QRect place = other->geometry();
        // The field must begin right of the caption and cross the middle of its line. For a
        // caption from x 10 to 90 with its centre at y 30, fields from y 18 to 42 at x 100 and x
        // 250 both fit, and the one at 100 is taken as the nearest.
        if (place.left() < line.right() || place.bottom() < line.center().y() ||
            place.top() > line.center().y())
            continue;
        if (!nearest || place.left() < nearest->geometry().left())
            nearest = other;
    }
    return nearest;
}

} // namespace

void User::fill(const QString& label, const QString& text) {
    // The step's text is printed to the log, so a value for a password label is replaced there.
    const bool secret = label.contains(QStringLiteral("Пароль"), Qt::CaseInsensitive);
    act(QStringLiteral("fill %1 with %2")
            .arg(quoted(label), secret ? QStringLiteral("(a password)") : quoted(text)),
        [=] {
            QWidget* window = workingWindow();
            QWidget* field = nullptr;
            // There is no early exit, so among several labels with the same text the last one
            // counts. The label's buddy is preferred to the field found by position.
            for (QLabel* caption : shownChildren<QLabel>(window))
                if (sameText(caption->text(), label))
                    field = caption->buddy() ? caption->buddy() : fieldBeside(caption);
            if (!field)
                fail(QStringLiteral("the window %1 has no field %2\n%3")
                         .arg(widgetName(window), quoted(label), screenText()));
            // An editable combo box takes its text in an inner line edit, so the click goes there.
            QWidget* editor = field;
            if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
                editor = combo->lineEdit();
            clickAt(editor, editor->rect().center(), Click::Single);
            QWidget* focus = QApplication::focusWidget();
            // The focus may rest on the inner editor, on the field around it or on the editor's
            // focus proxy. Elsewhere the typed text would land in a wrong field, so the step
            // stops.
            if (focus != editor && focus != field && editor->focusProxy() != focus)
                fail(QStringLiteral("the field %1 did not take the focus\n%2")
                         .arg(quoted(label), screenText()));
            // Selects the old content so that the first character replaces it. With an empty
            // `text` nothing is typed and the old content stays.
            sendKey(focus, Qt::Key_A, QString(), Qt::ControlModifier);
            for (const QChar character : text)
                sendKey(QApplication::focusWidget(), keyOfCharacter(character), QString(character),
                        Qt::NoModifier);
        });
}

void User::chooseTab(const QString& text) {
    act(QStringLiteral("tab %1").arg(quoted(text)), [=] {
        QWidget* window = workingWindow();
        // Looks at the visible tab bars of the working window, and clicks the first tab with this
        // text.
        for (QTabBar* bar : shownChildren<QTabBar>(window))
            for (int i = 0; i < bar->count(); ++i)
                if (sameText(bar->tabText(i), text)) {
                    clickAt(bar, bar->tabRect(i).center(), Click::Single);
                    return;
                }
        fail(QStringLiteral("the window %1 has no tab %2\n%3")
                 .arg(widgetName(window), quoted(text), screenText()));
    });
}

namespace {

// The place of a found cell; the table pointer is good just within the closure that looked it up,
// since the program may close the window afterwards.
struct CellPlace {
    QTableWidget* table = nullptr;
    int row = -1;
    int column = -1;
};

// The column whose header reads `header`, -1 when none.
int columnHeaded(const QTableWidget* table, const QString& header) {
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem* item = table->horizontalHeaderItem(c);
        if (item && plainText(item->text()) == plainText(header))
            return c;
    }
    return -1;
}

// Finds a cell as a reader does, by the name of its row and the heading of its column, in the
// first table that has both. On failure the message holds the contents of the tables shown, so
// that a misspelt name can be seen.
CellPlace findCell(const QString& rowName, const QString& column) {
    QWidget* window = workingWindow();
    for (QTableWidget* table : shownChildren<QTableWidget>(window)) {
        const int valueColumn = columnHeaded(table, column);
        if (valueColumn < 0)
            continue;
        // The row's name stands in another column than the one wanted (but
        // for the name column itself).
        for (const bool inWanted : {false, true})
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c) {
                    const QTableWidgetItem* item = table->item(r, c);
                    if ((c == valueColumn) == inWanted && item && item->text().trimmed() == rowName)
                        return {table, r, valueColumn};
                }
    }
    QStringList shown;
    for (QTableWidget* table : shownChildren<QTableWidget>(window)) {
        QStringList headers, rows;
        for (int c = 0; c < table->columnCount(); ++c)
            if (const QTableWidgetItem* item = table->horizontalHeaderItem(c))
                headers << item->text();
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
            rows << cells.join(QStringLiteral(" | "));
        }
        shown << QStringLiteral("table [%1]:\n    %2")
                     .arg(headers.join(QStringLiteral(" | ")), rows.join(QStringLiteral("\n    ")));
    }
    fail(QStringLiteral("no table of the window %1 has a row %2 with a column %3\n%4\n%5")
             .arg(widgetName(window), quoted(rowName), quoted(column), shown.join(QLatin1Char('\n')),
                  screenText()));
}

} // namespace

void User::clickCell(const QString& rowName, const QString& column) {
    act(QStringLiteral("click the cell %1 of %2").arg(quoted(column), quoted(rowName)), [=] {
        const CellPlace place = findCell(rowName, column);
        const QModelIndex index = place.table->model()->index(place.row, place.column);
        // Has to come before visualRect, which gives the cell's place in the viewport as it is
        // scrolled at that moment.
        place.table->scrollTo(index);
        clickAt(place.table->viewport(), place.table->visualRect(index).center(), Click::Single);
    });
}

QString User::cellText(const QString& rowName, const QString& column) {
    return look([&] {
        const CellPlace place = findCell(rowName, column);
        const QTableWidgetItem* item = place.table->item(place.row, place.column);
        // A cell without an item reads as empty text, the same as a cell with an empty one.
        return item ? item->text() : QString();
    });
}

namespace {

// The list (a list view) shown in the active window.
QListView* shownList() {
    QWidget* window = workingWindow();
    for (QListView* list : shownChildren<QListView>(window))
        if (list->model())
            return list;
    fail(QStringLiteral("the window %1 shows no list\n%2").arg(widgetName(window), screenText()));
}

QModelIndex listItem(QListView* list, const QString& itemText) {
    const QAbstractItemModel* model = list->model();
    // Walks the rows under the view's root in the column the view displays, so a list showing a
    // part of a larger model is read as it looks on screen.
    for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
        const QModelIndex index = model->index(r, list->modelColumn(), list->rootIndex());
        if (plainText(index.data().toString()) == plainText(itemText))
            return index;
    }
    fail(QStringLiteral("the list has no item %1\n%2").arg(quoted(itemText), screenText()));
}

} // namespace

QStringList User::listItems() {
    return look([] {
        QListView* list = shownList();
        QStringList texts;
        for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
            texts << list->model()->index(r, list->modelColumn(), list->rootIndex()).data().toString();
        return texts;
    });
}

bool User::listItemChecked(const QString& itemText) {
    return look(
        [&] { return listItem(shownList(), itemText).data(Qt::CheckStateRole).toInt() == Qt::Checked; });
}

void User::clickListItem(const QString& itemText) {
    act(QStringLiteral("click the item %1 of the list").arg(quoted(itemText)), [=] {
        QWidget* window = workingWindow();
        if (!window)
            fail(QStringLiteral("no window is active to choose %1 in").arg(quoted(itemText)));
        for (QAbstractItemView* list : shownChildren<QAbstractItemView>(window)) {
            // Tables have clickCell for this; lists and trees are served here.
            if (qobject_cast<QTableView*>(list))
                continue;
            // Finds items at any depth of a tree, starting from the first row. Unlike the other
            // list steps it compares the whole text as it stands, without removing mnemonics or
            // dots.
            const QModelIndexList found =
                list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, itemText, 1,
                                     Qt::MatchExactly | Qt::MatchRecursive);
            if (found.isEmpty())
                continue;
            // Brings the item into view, which in a tree also opens its collapsed parents; its
            // rectangle is asked for after that.
            list->scrollTo(found.front());
            clickAt(list->viewport(), list->visualRect(found.front()).center(), Click::Single);
            return;
        }
        fail(QStringLiteral("no list of the window %1 has an item %2\n%3")
                 .arg(widgetName(window), quoted(itemText), screenText()));
    });
}

void User::chooseFromList(const QString& itemText) {
    act(QStringLiteral("choose %1 from the list").arg(quoted(itemText)), [=] {
        QWidget* focus = QApplication::focusWidget();
        QComboBox* combo = qobject_cast<QComboBox*>(focus);
        // In an editable combo box the focus rests on the inner line edit, whose parent is the
        // box. An earlier step must have put the focus there.
        if (!combo && focus)
            combo = qobject_cast<QComboBox*>(focus->parentWidget());
        if (!combo)
            fail(QStringLiteral("no list has the focus to choose %1 from\n%2")
                     .arg(quoted(itemText), screenText()));
        const int index = combo->findText(itemText, Qt::MatchExactly);
        if (index < 0)
            fail(QStringLiteral("the list has no item %1").arg(quoted(itemText)));
        // The user opens the list and clicks the item.
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        // The position found by the combo box is a row of its model, so it also addresses the item
        // in the popup's list.
        const QModelIndex item = list->model()->index(index, combo->modelColumn());
        list->scrollTo(item);
        clickAt(list->viewport(), list->visualRect(item).center(), Click::Single);
    });
}

// --- Windows -------------------------------------------------------------------------------

void User::waitUntil(const QString& what, const std::function<bool()>& condition, std::chrono::seconds wait) {
    d_->log(QStringLiteral("wait for %1").arg(what));
    // Looks at the condition on the program's thread every 50 ms. The time is tested after a look,
    // so the condition is tried at least once even with a wait of zero. A message box that the
    // condition does not ask for ends the wait at once instead of letting it run out.
    const Clock::time_point deadline = Clock::now() + wait;
    while (true) {
        bool holds = false;
        QString seen;
        if (!d_->runThere(
                [&] {
                    activateAsWindowManager(d_->program ? d_->program->mainFrame() : nullptr);
                    holds = condition();
                    if (!holds)
                        refuseOpenBox(QStringLiteral("waiting for ") + what);
                },
                std::max(Clock::now() + kStepWait, deadline)))
            d_->hang(QStringLiteral("waiting for ") + what);
        if (holds)
            break;
        if (Clock::now() >= deadline) {
            const QString screen = describeScreen();
            fail(QStringLiteral("%1 did not come within %2 s\n%3").arg(what).arg(wait.count()).arg(screen));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The condition may hold while the program is still at work, so the next step starts after it
    // has calmed down.
    d_->settle(what);
}

void User::waitForWindow(const QString& titlePart, std::chrono::seconds wait) {
    waitUntil(
        QStringLiteral("the window %1").arg(quoted(titlePart)),
        [titlePart] {
            const QWidget* window = workingWindow();
            // The title needs to contain the text just in part, and the window must be the one the
            // user works in, not merely one that is open.
            return window && window->windowTitle().contains(titlePart) && window->isVisible();
        },
        wait);
}

void User::waitForMainWindow(std::chrono::seconds wait) {
    Impl* impl = d_.get();
    waitUntil(
        QStringLiteral("the main window alone"),
        [impl] {
            app::MainFrame* frame = impl->program ? impl->program->mainFrame() : nullptr;
            // The main window counts as alone when no modal window or popup is open and it is the
            // active one, so the next input will reach it.
            return frame && !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
                   QApplication::activeWindow() == frame;
        },
        wait);
}

void User::backToScheme() {
    static const QString kMapObjects = QStringLiteral("Выберите объект для редактирования");
    Impl* impl = d_.get();
    // Which of the two comes depends on the scheme, so the wait accepts either and the title is
    // read afterwards. The window with the map's objects is cancelled, and the main window is then
    // waited for as usual.
    waitUntil(QStringLiteral("the main window or the map's objects"), [impl] {
        app::MainFrame* frame = impl->program ? impl->program->mainFrame() : nullptr;
        const QWidget* window = workingWindow();
        return (window && window->isVisible() && window->windowTitle().contains(kMapObjects)) ||
               (frame && !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
                QApplication::activeWindow() == frame);
    });
    if (activeWindowTitle().contains(kMapObjects))
        press(QStringLiteral("Отменить"));
    waitForMainWindow();
}

QString User::activeWindowTitle() {
    return look([] {
        const QWidget* window = workingWindow();
        return window ? window->windowTitle() : QString();
    });
}

QString User::answer(const QString& textPart, const QString& button, std::chrono::seconds wait) {
    d_->log(QStringLiteral("answer %1 to %2").arg(quoted(button), quoted(textPart)));
    // Has a waiting loop of its own, because waitUntil fails as soon as a message box is on
    // screen, which is the very thing awaited here. The text is kept from this look, as the box is
    // gone after the press.
    const Clock::time_point deadline = Clock::now() + wait;
    QString text;
    while (true) {
        bool shown = false;
        onProgramThread(QStringLiteral("look for a message box"), [&] {
            for (QMessageBox* box : shownBoxes())
                if (boxText(box).contains(textPart)) {
                    shown = true;
                    text = boxText(box);
                    return;
                }
            // Another box stands in the way.
            if (!shownBoxes().isEmpty())
                fail(QStringLiteral("a message box %1 came where %2 was awaited\n%3")
                         .arg(quoted(boxText(shownBoxes().front())), quoted(textPart), screenText()));
        });
        if (shown)
            break;
        if (Clock::now() >= deadline)
            fail(QStringLiteral("no message box %1 came within %2 s\n%3")
                     .arg(quoted(textPart))
                     .arg(wait.count())
                     .arg(describeScreen()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    act(
        QStringLiteral("press %1 in the message box").arg(quoted(button)),
        [=] {
            // The box is looked up again and not remembered from the loop above, since a pointer
            // to it may not outlive the time between two calls to the program's thread.
            for (QMessageBox* box : shownBoxes()) {
                if (!boxText(box).contains(textPart))
                    continue;
                for (QAbstractButton* candidate : box->buttons())
                    if (sameText(candidate->text(), button)) {
                        clickAt(candidate, candidate->rect().center(), Click::Single);
                        return;
                    }
                fail(QStringLiteral("the message box %1 has no button %2\n%3")
                         .arg(quoted(boxText(box)), quoted(button), screenText()));
            }
        },
        true);
    return text;
}

std::filesystem::path User::grab(const QString& name) {
    const stdfs::path folder = stdfs::path(JOURNEY_PICTURE_DIR);
    stdfs::create_directories(folder);
    const stdfs::path file = folder / (name.toStdString() + ".png");
    d_->log(QStringLiteral("grab the screen to %1").arg(QString::fromStdString(file.string())));
    bool saved = false;
    onProgramThread(QStringLiteral("grab the screen"), [&] {
        QPixmap picture;
        // The whole screen is tried first, which also shows popups and several windows. Where the
        // platform gives no such picture, the working window draws itself.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            picture = screen->grabWindow(0);
        if (picture.isNull())
            if (QWidget* window = workingWindow())
                picture = window->grab();
        saved = !picture.isNull() && picture.save(QString::fromStdString(file.string()));
    });
    if (!saved)
        fail(
            QStringLiteral("the screen could not be saved to %1").arg(QString::fromStdString(file.string())));
    return file;
}

QString User::describeScreen() {
    QString text;
    // Returns a plain remark instead of failing, because it is used to word failures that are
    // already under way. The five seconds bound how long such a message may be held up.
    if (!d_->runThere([&] { text = screenText(); }, Clock::now() + std::chrono::seconds(5)))
        return QStringLiteral("(the program does not answer)");
    return text;
}

// --- Running a journey ---------------------------------------------------------------------

namespace {

// Takes every popup, box and modal window down, innermost first; true when none is left.
bool takeWindowsDown(User::Impl& impl) {
    // Takes down one window per look, since each close lets a nested event loop return and may
    // bring up the window below or a new one. A window that does not let itself be closed is tried
    // again until the 30 seconds are over.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        bool open = false;
        if (!impl.runThere(
                [&] {
                    if (QWidget* popup = QApplication::activePopupWidget()) {
                        popup->close();
                        open = true;
                    } else if (QWidget* modal = QApplication::activeModalWidget()) {
                        // Rejecting makes a dialog's exec() return as if cancelled, so the
                        // program's code behind it goes on without accepting anything.
                        if (auto* dialog = qobject_cast<QDialog*>(modal))
                            dialog->reject();
                        else
                            modal->close();
                        open = true;
                    }
                },
                deadline))
            return false;
        if (!open)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
}

std::filesystem::path journeyScheme(const JourneySetup& setup, const stdfs::path& folder) {
    // A second pelta of a journey works on the first one's scheme.
    if (const char* shared = std::getenv("PELTA_JOURNEY_SCHEME"); shared && *shared)
        return shared;
    const std::optional<stdfs::path> source = fs::findNoCase(fs::programFolder(), setup.scheme);
    if (!source)
        fail(QStringLiteral("the program folder has no %1").arg(QString::fromStdString(setup.scheme)));
    const stdfs::path scheme = folder / source->filename();
    // The journey works on a copy in the scratch folder and leaves the scheme of the program
    // folder unchanged.
    stdfs::copy_file(*source, scheme);
    // A read-only source may give a read-only copy, which the program could not store into.
    stdfs::permissions(scheme, stdfs::perms::owner_write, stdfs::perm_options::add);
    return scheme;
}

} // namespace

void run(const std::function<void(User&)>& body, const JourneySetup& setup) {
    ASSERT_NE(qApp, nullptr) << "journeys run under the journey main (journeymain.h)";
    const char* build = PELTA_PROGRAM_DIR;
    // With an error code, a build folder that does not exist on this machine compares as different
    // instead of throwing.
    std::error_code error;
    ASSERT_FALSE(stdfs::equivalent(fs::programFolder(), build, error))
        << "journeys run from a program folder of their own, never from " << build;
    // Otherwise closing the program's last window could end the event loop while the journey is
    // still running.
    QApplication::setQuitOnLastWindowClosed(false);

    auto impl = std::make_unique<User::Impl>();
    impl->setup = setup;
    impl->programFolder = fs::programFolder();
    // Done before the thread starts, so a missing scheme ends the test here with nothing to take
    // down.
    try {
        impl->scheme = journeyScheme(setup, impl->folder.path());
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    User user(std::move(impl));
    User::Impl& state = *user.d_;

    QEventLoop loop;
    // Set by the program's thread when its loop has returned and polled by the journey's thread,
    // hence atomic.
    std::atomic<bool> loopLeft{false};
    // The body may block and sleep between steps, so it gets a thread of its own, and the thread
    // that owns the widgets stays free to run events. Exceptions are caught inside, because one
    // leaving the thread would end the process.
    std::thread journey([&] {
        try {
            body(user);
            // The journey ends with nothing left to answer.
            user.onProgramThread(QStringLiteral("the end"),
                                 [] { refuseOpenBox(QStringLiteral("at the end")); });
        } catch (const JourneyFailure& e) {
            ADD_FAILURE() << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the journey threw: " << e.what();
        }
        // Done after a failure as well: an open modal window runs a nested loop, and the outer
        // loop could not return while it lasts.
        if (!takeWindowsDown(state)) {
            std::cerr << "journey: the program's windows cannot be taken down; ending the test\n"
                      << user.describeScreen().toStdString() << std::endl;
            std::_Exit(1);
        }
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        // The program's thread leaves the loop once every nested loop has ended.
        for (int i = 0; i < 600 && !loopLeft; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!loopLeft) {
            std::cerr << "journey: the program does not return to its main loop; ending the test"
                      << std::endl;
            std::_Exit(1);
        }
    });
    loop.exec();
    loopLeft = true;
    // The order matters: the thread is joined first, as it uses `user` and `state`, and the
    // program is then destroyed on the thread that made it.
    journey.join();
    state.program.reset();
    // No event loop runs any more, so deletions that widgets have put off are carried out by hand
    // before the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

app::MainFrame* mainWindowOnScreen() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<app::MainFrame*>(top); frame && frame->isVisible())
            return frame;
    return nullptr;
}

app::CPeltaView* activeSchemeViewOnScreen() {
    app::MainFrame* frame = mainWindowOnScreen();
    // Null without a visible main window, and also when the active scheme view is of another
    // class.
    return frame ? qobject_cast<app::CPeltaView*>(frame->activeSchemeView()) : nullptr;
}

// --- The scheme, read apart ----------------------------------------------------------------

SchemeCheck::SchemeCheck(std::filesystem::path scheme) : scheme_(std::move(scheme)) {}

std::vector<SchemeCheck::Row> SchemeCheck::rows(const std::string& select,
                                                const std::vector<std::string>& parameters) const {
    // Opens the file anew for each query and read-only, so a test sees what the program has stored
    // by then and cannot change it. The parameters fill the question marks of `select` in their
    // order.
    dao::Workspace workspace;
    dao::Database database(workspace);
    dao::OpenOptions options;
    options.readOnly = true;
    database.open(scheme_.string(), options);
    dao::Recordset records(database);
    dao::Params params;
    for (const std::string& parameter : parameters)
        params.emplace_back(parameter);
    records.open(select, params, dao::RecordsetType::Snapshot);
    std::vector<Row> rows;
    for (; !records.isEOF(); records.moveNext()) {
        Row row;
        for (int i = 0; i < records.fieldCount(); ++i) {
            const dao::Variant& value = records.value(i);
            // Null gets a text of its own, so a field changing from null to an empty string shows
            // up as a change.
            row[records.field(i).name] = value.isNull() ? std::string("<null>") : value.toText();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

SchemeCheck::Row SchemeCheck::row(const std::string& table, const std::string& keyField, long key) const {
    // The table and field names go into the query as they are, so they must be plain names from
    // the test. Exactly one row is expected; none or several end the journey with the count.
    const std::vector<Row> found =
        rows("SELECT * FROM [" + table + "] WHERE [" + keyField + "] = " + std::to_string(key));
    if (found.size() != 1)
        throw JourneyFailure("the scheme has " + std::to_string(found.size()) + " rows of \"" + table +
                             "\" with " + keyField + " = " + std::to_string(key));
    return found.front();
}

SchemePoint SchemeCheck::linkMiddle(const Row& link) const {
    const SchemePoint a = nodePoint(link.at("uzel1"));
    const SchemePoint b = nodePoint(link.at("uzel2"));
    // The middle of the straight line between the two end nodes: ends at (0, 10) and (20, 30) give
    // (10, 20).
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

SchemePoint SchemeCheck::nodePoint(const std::string& uzel) const {
    // The tables of the nodes drawn on the network (a node of an inner scheme has an owner).
    static const char* const nodeTables[] = {"Узел",
                                             "Потребитель реальный",
                                             "Потребитель обобщенный",
                                             "Источник тепла",
                                             "Насосная станция",
                                             "Узел подпитки",
                                             "Узел присоединения",
                                             "Узел с заданным напором",
                                             "ЦТП"};
    // The kind of a node is not known from its key, so the tables are tried in turn and the first
    // with a row wins. The coordinates must be filled, as std::stod throws on the text that stands
    // for null.
    for (const char* table : nodeTables) {
        const std::vector<Row> found = rows(std::string("SELECT x, y FROM [") + table +
                                                "] WHERE uzel = ? AND (uzel_p IS NULL OR uzel_p = '')",
                                            {uzel});
        if (!found.empty())
            return {std::stod(found.front().at("x")), std::stod(found.front().at("y"))};
    }
    throw JourneyFailure("the scheme has no node \"" + uzel + "\" on the network");
}

std::vector<std::string> SchemeCheck::changedFields(const Row& before, const Row& after) {
    std::vector<std::string> changed;
    // Goes by the fields of `after`. With a=1, b=2 before and a=1, b=3, c=4 after, the result
    // holds b and c; a field that exists just in `before` is not reported.
    for (const auto& [field, text] : after) {
        const auto was = before.find(field);
        if (was == before.end() || was->second != text)
            changed.push_back(field);
    }
    return changed;
}

testing::ProgramEntry programEntryOf(const std::filesystem::path& path) {
    static const std::set<std::string> programs = {"pelta", "trelk", "pelta3cnv", "libStrova.so"};
    // Tested ahead of the permissions, since these files may be executable too and would then be
    // left out with the tools.
    if (programs.count(path.filename().string()))
        return testing::ProgramEntry::HardLink;
    std::error_code error;
    const std::filesystem::perms perms = std::filesystem::status(path, error).permissions();
    // A path whose status cannot be read is no regular file here and falls through to Copy, as
    // folders and plain data files do.
    if (std::filesystem::is_regular_file(path, error) &&
        (perms & std::filesystem::perms::owner_exec) != std::filesystem::perms::none)
        return testing::ProgramEntry::Leave; // benchmarks and tools
    return testing::ProgramEntry::Copy;
}

} // namespace pelta::journey
