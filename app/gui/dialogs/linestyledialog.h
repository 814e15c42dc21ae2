#pragma once
// "Стиль линии": widths, dashes and colours of the scheme's pipelines by line
// class, state and placement, the point-object size and the node colour. The
// style table is the scheme view's and is changed in place (Cancel keeps the
// changes made so far); OK writes Settings/ring and Settings/color_uzel.

#include "app/shell/linestyletable.h"
#include "app/shell/stylesample.h"

#include <QColor>
#include <QDialog>

#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

namespace pelta::app {

// The sample of the chosen style (control 1282): 240 × 160 pixels, a node and
// a consumer joined by the supply and the return pipe with their arrows.
class CColorsWindow : public QWidget {
    Q_OBJECT
public:
    // The names are written in "Font Pelta" of `profile` when it has one, else 10-point Arial.
    CColorsWindow(const LineStyleTable& table, profile::Profile* profile, QWidget* parent = nullptr);
    int group = 1;
    int state = 0;
    int laying = 0;
    QColor nodeColour = Qt::white;
    double nodeSize = 1.0;

    // What is painted now.
    StyleSampleSettings settings() const;
    view::FontSpec font() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const LineStyleTable& table_;
    profile::Profile* profile_;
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
    CColorsWindow* preview() const { return preview_; }

    void accept() override;

private:
    LineClass lineClass() const { return static_cast<LineClass>(preview_->group); }
    Placement placement() const { return static_cast<Placement>(preview_->laying); }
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
    CColorsWindow* preview_;
    std::map<int, QWidget*> controls_;
    bool busy_ = false;
};

} // namespace pelta::app
