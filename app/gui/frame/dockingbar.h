#pragma once
// A docking bar of the main frame: a dock window around a property sheet or
// a dialog that keeps its own size for the horizontal, vertical and floating
// states (with a minimum of 32) and gives it back whenever it docks again.

#include <QDockWidget>

#include "app/shell/dockingbarsizes.h"

class QMainWindow;

namespace pelta::app {

class DockingBar : public QDockWidget {
    Q_OBJECT
public:
    // Hosts `content`, sized as a property sheet of its height (`asSheet`) or as a dialog.
    DockingBar(const QString& title, const QString& objectName, QWidget* content, bool asSheet,
               QMainWindow* frame);

    const DockingBarSizes& sizes() const { return sizes_; }
    DockSide dockSide() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the bar the size remembered for its present state.
    void applySize();

    QMainWindow* frame_;
    DockingBarSizes sizes_;
    bool applying_ = false;
};

} // namespace pelta::app
