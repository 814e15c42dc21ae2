#pragma once
// "Стиль линии": widths, dashes and colours of the scheme's pipelines by line
// class, state and placement, the point-object size and the node colour. The
// style table is the scheme view's and is changed in place (Cancel keeps the
// changes made so far); OK writes Settings/ring and Settings/color_uzel.

#include "app/shell/linestyletable.h"

#include <QColor>
#include <QDialog>

#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

namespace pelta::app {

// Draws a sample of the chosen style (the scheme view's colour-sample window
// takes its place once it exists).
class LineStylePreview : public QWidget {
    Q_OBJECT
public:
    explicit LineStylePreview(const LineStyleTable& table, QWidget* parent = nullptr);
    LineClass lineClass = LineClass::Distribution;
    LineState state = LineState::Loaded;
    Placement placement = Placement::Overground;
    QColor nodeColour = Qt::white;
    double pointObjectSize = 1.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const LineStyleTable& table_;
};

// Chooses a colour starting from `current`; an invalid colour when cancelled.
using ColourChooser = std::function<QColor(QWidget* parent, const QColor& current)>;

class LineStyleDialog : public QDialog {
    Q_OBJECT
public:
    LineStyleDialog(LineStyleTable& table, profile::Profile& profile, QWidget* parent = nullptr);

    // Set by the caller before the dialog runs.
    void setNodeColour(const QColor& colour);
    QColor nodeColour() const { return nodeColour_; }
    double pointObjectSize() const { return pointObjectSize_; }
    void setColourChooser(ColourChooser chooser) { chooseColour_ = std::move(chooser); }

    QWidget* control(int id) const;
    LineStylePreview* preview() const { return preview_; }

    void accept() override;

private:
    bool takeValues();
    void loadStyle();
    void styleEdited();
    void selectionChanged();
    void chooseCellColour(ColourButton button);
    void applyPreset(const LineStyleTable& preset);

    LineStyleTable& table_;
    profile::Profile& profile_;
    QColor nodeColour_ = Qt::white;
    double pointObjectSize_ = 1.0;
    ColourChooser chooseColour_;
    LineStylePreview* preview_;
    std::map<int, QWidget*> controls_;
    bool busy_ = false;
};

} // namespace pelta::app
