#pragma once
// The element window that stands in for a kind's own window until that one
// is built: it shows what the window was opened with (class, kind, key,
// result table, help database, edit permission, map pages, scheme page) and
// ends with any of the element window's end codes. What it was opened with
// is also kept in its properties, for the hosts' tests.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "dialogs/framework/windowclasses.h"

class QLabel;

namespace pelta::dialogs {

class CCoolTabCtrl;

class StandInElementWindow : public QDialog {
    Q_OBJECT
public:
    explicit StandInElementWindow(const WindowRequest& request);

    int resultKey() const { return key_; }
    // The help window with the help of the current page's current row.
    void showPageHelp();

private:
    void addRecordPage(const WindowRequest& request);

    int key_;
    void addPage(QWidget* page, const QString& caption);

    CCoolTabCtrl* pages_;
    QLabel* opcItem_;
};

// A command that the stand-in of a window class offers as a button until the
// class's own window is built; it runs with the stand-in as its parent.
using StandInCommand = std::function<void(QWidget* window, const WindowRequest& request)>;
void addStandInCommand(const std::string& windowClass, const QString& caption, StandInCommand command);

// Registers the stand-in for every window class that has no window yet.
void registerStandInWindows(WindowClasses& classes);

} // namespace pelta::dialogs
