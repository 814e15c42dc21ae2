#pragma once
// What the element windows offer of the reference data: the first-window
// loading of the reference tables, the temperatures of a heat source's graph,
// and the scheme a real consumer's loads call for. Each is a command of its
// window class's menu.

#include <QDialog>

class QDoubleSpinBox;
class QLabel;

namespace pelta::dialogs {

// The supply, return and mixed-water temperature of a heat source's graph at
// an outdoor temperature the user enters.
class GraphTemperaturesDialog : public QDialog {
    Q_OBJECT
public:
    GraphTemperaturesDialog(std::string kodIst, QWidget* parent);
    QDoubleSpinBox* outdoor() const { return outdoor_; }
    QLabel* result() const { return result_; }
    void evaluate();

private:
    std::string kodIst_;
    QDoubleSpinBox* outdoor_;
    QLabel* result_;
};

// Registers the loading of the reference tables with the show workers and the
// commands with the windows' menus; once.
void registerReferenceData();

} // namespace pelta::dialogs
