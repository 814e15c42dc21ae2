#pragma once
// A window with a grid stand-in for the editors' tests: it records what the
// editors tell the grid.

#include <QWidget>
#include <string>
#include <vector>

#include "dialogs/controls/editorgrid.h"

class QApplication;

namespace pelta::dialogs::testing {

QApplication& application();

class RecordingGrid : public QWidget, public EditorGrid {
public:
    RecordingGrid();
    void CommitEditorText(const std::string& text, const std::string& code) override;
    void PostCellAction() override { ++actions; }
    void PostCellAltAction() override { ++altActions; }
    QWidget* gridWidget() override { return this; }

    std::vector<std::string> commits;
    int actions = 0;
    int altActions = 0;
};

// Shows `window` and waits until it is the active window.
bool showActive(QWidget& window);

} // namespace pelta::dialogs::testing
