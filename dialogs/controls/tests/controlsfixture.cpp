/*
 * Gives the editor tests one shared application, a grid that logs calls, and a wait for window
 * activation. Call application() before creating a widget, as Qt requires.
 */
#include "dialogs/controls/tests/controlsfixture.h"

#include <QApplication>
#include <QTest>

namespace pelta::dialogs::testing {

QApplication& application() {
    // Static because QApplication keeps using argc and argv throughout its life.
    static int argc = 1;
    static char name[] = "dialogs_controls_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

RecordingGrid::RecordingGrid() {
    setFocusPolicy(Qt::StrongFocus);
    resize(400, 300);
}

void RecordingGrid::CommitEditorText(const std::string& text, const std::string& code) {
    commits.push_back(code.empty() ? text : text + "|" + code);
}

bool showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace pelta::dialogs::testing
