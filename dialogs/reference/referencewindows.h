#pragma once
// What the element windows offer of the reference data until the kinds' own
// pages are built: the first-window loading of the reference tables, the
// temperatures of a heat source's graph, the normative heat losses of a pipe
// section, and a real consumer's internal scheme and the scheme its loads call
// for. Each is a command of the stand-in window of its class.

#include <QDialog>

class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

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

// The normative heat loss of both pipes and the local loss coefficient for a
// laying, diameter and temperatures the user enters.
class NormHeatLossDialog : public QDialog {
    Q_OBJECT
public:
    NormHeatLossDialog(double diameter, QWidget* parent);
    QLabel* result() const { return result_; }
    void evaluate();

private:
    QSpinBox* normSet_;
    QComboBox* laying_;
    QDoubleSpinBox* diameter_;
    QDoubleSpinBox* supply_;
    QDoubleSpinBox* return_;
    QDoubleSpinBox* air_;
    QDoubleSpinBox* ground_;
    QCheckBox* over5000_;
    QLabel* result_;
};

// Registers the loading of the reference tables with the show workers and the
// commands with the stand-in windows; once.
void registerReferenceData();

} // namespace pelta::dialogs
