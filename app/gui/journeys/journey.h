#pragma once
// Journeys: pelta driven as a user drives it.
//
// A journey is a test that starts the real program in the test process
// (PeltaProgram, as main() starts it, with the real libStrova.so loaded from
// the program folder) on a program folder and a scheme of its own, and works
// its main window only as a user can:
// - menu and toolbar commands found by their visible texts, the menu opened
//   and the item clicked (a hidden or disabled command cannot be run);
// - key presses sent to the widget that has the keyboard focus;
// - mouse clicks sent through the window system to the point of a widget
//   (the button with a text, a table cell, a point of the scheme), so focus,
//   popups and context menus behave as on a screen;
// - windows and message boxes answered by their buttons' texts.
// Every message box, from pelta or from the dialog library, must appear on
// screen and be answered by the journey: one that is up when any other step
// runs fails the journey with its text.
//
// The body of a journey runs on a thread of its own; each step is carried
// out on the program's thread and waits a bounded time for the program to
// take input again, so a step that opens a modal window returns while the
// window is up. A step that meets something unexpected (a window, a box, no
// focus, a hang) throws JourneyFailure with what is on screen; run() reports
// it as the test's failure and takes every window down. The executable's
// main (journeymain.h) runs each test in a child process from a program
// folder of its own and reports a crash or a hang of that child.
//
//   TEST(Journeys, TypedDiameterIsStored) {
//       journey::run([](journey::User& user) {
//           user.startPelta();
//           user.doubleClickScheme(point);
//           user.waitForWindow("Участок");
//           user.clickCell("Диаметр условный");
//           user.type("150");
//           user.key(Qt::Key_Return);
//           user.press("OK");
//           EXPECT_EQ(journey::SchemeCheck(user.scheme()).row(...).at("diametr_usl"), "150");
//       });
//   }

#include <QString>
#include <QStringList>
#include <QtCore/qnamespace.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace pelta::app {
class MainFrame;
class CPeltaView;
} // namespace pelta::app

namespace pelta::journey {

// What a step met instead of what it expected, with what was on screen.
class JourneyFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long a step waits for the program by default.
inline constexpr std::chrono::seconds kStepWait{30};

// A point of the scheme in world units (centimetres, y down).
struct SchemePoint {
    double x = 0;
    double y = 0;
};

struct JourneySetup {
    // The file of the program folder the journey's scheme is copied from.
    std::string scheme = "demo.mdb";
};

class User {
public:
    ~User();
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    // --- The program ---------------------------------------------------------------
    // Starts pelta with the journey's scheme on its command line and logs in as
    // the administrator in the login window, as a user types it; returns once
    // the main window shows the scheme and waits for input (within `wait` of
    // the login, a large scheme's opening included).
    void startPelta(std::chrono::seconds wait = std::chrono::seconds(90));
    // The journey's own scheme file and program folder.
    const std::filesystem::path& scheme() const;
    const std::filesystem::path& programFolder() const;

    // --- Commands ------------------------------------------------------------------
    // Opens the main menu `path[0]` with a click, then each submenu, and clicks
    // the last item. Texts compare without "&", a shortcut or a trailing
    // "..."/"…". Fails when an item is missing, hidden or disabled.
    void menu(const QStringList& path);
    // Whether the item is enabled when the user opens the menus to it; the
    // menus are closed again with Esc.
    bool menuItemEnabled(const QStringList& path);
    // Clicks the visible toolbar button whose command has this text or tip.
    void toolButton(const QString& text);
    // Clicks `path` in the popup menu that is open (a context menu), each
    // submenu on the way opened by a click.
    void chooseFromMenu(const QStringList& path);

    // --- Keys and the mouse --------------------------------------------------------
    // Keys to the widget that has the keyboard focus.
    void type(const QString& text);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Clicks on a point of the active scheme window's view (it must be on screen).
    void clickScheme(SchemePoint point);
    void doubleClickScheme(SchemePoint point);
    void rightClickScheme(SchemePoint point);
    // Turns the mouse wheel over a point of the scheme by `notches` (away
    // from the user: positive), as a user zooms in to an element.
    void wheelScheme(SchemePoint point, int notches);
    // Clicks the enabled button (push, tool, check or radio) with this text in
    // the active window; the program may take `wait` to take input again.
    void press(const QString& buttonText, std::chrono::seconds wait = kStepWait);
    // Clicks into the field labelled `label` in the active window, selects its
    // text and types `text`.
    void fill(const QString& label, const QString& text);
    // Clicks the tab with this text in the active window.
    void chooseTab(const QString& text);
    // Clicks the cell of the table row whose name column holds `rowName`, in
    // the column headed `column`, in the active window (the table scrolled to
    // it first, as a user scrolls).
    void clickCell(const QString& rowName, const QString& column = QStringLiteral("Значение"));
    // The text the cell shows.
    QString cellText(const QString& rowName, const QString& column = QStringLiteral("Значение"));
    // The texts of the items of the list (a list view, not a table) shown in
    // the active window, and whether the one with this text is checked.
    QStringList listItems();
    bool listItemChecked(const QString& itemText);
    // Clicks the item with this text in the list (a list or tree view) shown
    // in the active window, scrolled to it first.
    void clickListItem(const QString& itemText);
    // Whether the item with this text is in the shown list of a combo box
    // open now (the drop-down of a cell), and clicks it.
    void chooseFromList(const QString& itemText);

    // --- Windows -------------------------------------------------------------------
    // Waits until the active window's title holds `titlePart`.
    void waitForWindow(const QString& titlePart, std::chrono::seconds wait = kStepWait);
    // Waits until no window but the main window is open and it is active.
    void waitForMainWindow(std::chrono::seconds wait = kStepWait);
    // After an element window opened by a double click: the map's objects
    // under the point, when the scheme has a map and they are offered next,
    // are declined; then waits for the main window alone.
    void backToScheme();
    // The title of the active window.
    QString activeWindowTitle();
    // Waits for a message box whose text holds `textPart` and clicks its
    // button `button`; returns the box's whole text.
    QString answer(const QString& textPart, const QString& button, std::chrono::seconds wait = kStepWait);
    // Waits until `condition` (run on the program's thread) holds; a message
    // box that comes up meanwhile fails the journey.
    void waitUntil(const QString& what, const std::function<bool()>& condition,
                   std::chrono::seconds wait = kStepWait);
    // Runs `look` on the program's thread and returns its result (to read
    // what the screen shows; it must not change anything).
    template <typename Look> auto look(Look look) -> decltype(look()) {
        decltype(look()) result{};
        onProgramThread(QStringLiteral("look"), [&] { result = look(); });
        return result;
    }
    // The screen (or under the offscreen platform the windows) as a PNG under
    // the pictures folder; returns the file.
    std::filesystem::path grab(const QString& name);
    // What is on screen now: windows, titles, boxes' texts, the focus.
    QString describeScreen();

    // The harness's own state.
    struct Impl;

private:
    friend void run(const std::function<void(User&)>& body, const JourneySetup& setup);
    explicit User(std::unique_ptr<Impl> impl);
    // Runs `work` on the program's thread and waits for it (a look or a check).
    void onProgramThread(const QString& what, const std::function<void()>& work);
    // Runs one input of the user on the program's thread; returns once the
    // program takes input again, also when the input opened a modal window.
    // Unless the input answers a message box, a box on screen fails it.
    void act(const QString& what, std::function<void()> input, bool answersBox = false,
             std::chrono::seconds wait = kStepWait);
    // Clicks a main menu's title (through the bar's extension when the bar
    // has no room for it) and waits for the menu; clicks a submenu's item of
    // the open menu and waits for the submenu.
    void openMainMenu(const QString& name);
    void openSubmenu(const QString& name);
    std::unique_ptr<Impl> d_;
};

// Runs a journey: `body` on a thread of its own, the program on the test's
// thread. Failures of the steps are the test's failures; afterwards every
// window is taken down and the program ends.
void run(const std::function<void(User&)>& body, const JourneySetup& setup = {});

// For a look (User::look) only: pelta's main window and the view of its
// active scheme window; null when there is none.
app::MainFrame* mainWindowOnScreen();
app::CPeltaView* activeSchemeViewOnScreen();

// A second connection to a scheme database, read-only, opened for each read
// so it sees what the program has committed.
class SchemeCheck {
public:
    using Row = std::map<std::string, std::string>;
    explicit SchemeCheck(std::filesystem::path scheme);
    // Every field of the row of `table` whose `keyField` equals `key`, as text
    // (a null is "<null>"); fails when there is no such row.
    Row row(const std::string& table, const std::string& keyField, long key) const;
    // The rows of a SELECT statement, its "?" bound to `parameters` in turn.
    std::vector<Row> rows(const std::string& select, const std::vector<std::string>& parameters = {}) const;
    // The point of node `uzel` (its x and y).
    SchemePoint nodePoint(const std::string& uzel) const;
    // The middle between the end nodes (uzel1, uzel2) of a link's row.
    SchemePoint linkMiddle(const Row& link) const;
    // The fields whose texts differ between two reads of a row.
    static std::vector<std::string> changedFields(const Row& before, const Row& after);

private:
    std::filesystem::path scheme_;
};

} // namespace pelta::journey
