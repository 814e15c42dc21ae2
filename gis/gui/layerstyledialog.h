#pragma once
// "Классификатор": the style of one layer of the digital map. Colours and the
// font go into the layer as soon as their own dialogs end with OK (also when
// this dialog is cancelled later); the other settings only on "Сохранить",
// after the width (0..250) and the priority (0..10) are checked.

#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace pelta::gismap {
class CMapLayer;
}

namespace pelta::gisgui {

// The ranges "Сохранить" checks.
inline constexpr int kMaxLayerPriority = 10;
inline constexpr int kMaxLineWidth = 250;

// The layer names whose label list offers the consumer loads ("Нагрузки").
bool isTechnicalConditionLayer(const std::string& name);

// The dialogs this one opens; an empty member takes the platform's dialog.
struct StyleChoosers {
    std::function<std::optional<QColor>(QWidget* parent, const QColor& start)> colour;
    std::function<std::optional<QFont>(QWidget* parent, const QFont& start)> font;
    // The symbol library: 100 + n picks symbol n, 100 or less picks none.
    std::function<int(QWidget* parent)> symbolLibrary;
    // Symbol n in a colour, for the preview; empty: the number is shown.
    std::function<QImage(int symbol, QRgb colour)> symbolImage;
    // The framework's range message.
    std::function<void(QWidget* parent, const QString& text)> rangeMessage;
};

// A colour swatch: a frame filled with one colour.
class ColourSwatch : public QWidget {
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget* parent = nullptr);
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

class LayerStyleDialog : public QDialog {
    Q_OBJECT
public:
    LayerStyleDialog(QWidget* parent, gismap::CMapLayer& layer, StyleChoosers choosers = {});

    QLineEdit* priorityEdit() const { return priority_; }
    QLineEdit* widthEdit() const { return width_; }
    QPushButton* symbolButton() const { return symbol_; }
    QComboBox* labelColumns() const { return labelColumns_; }
    QCheckBox* labelBox() const { return labelOn_; }
    QCheckBox* frameBox() const { return frame_; }
    QCheckBox* dashedBox() const { return dashed_; }
    ColourSwatch* lineSwatch() const { return lineSwatch_; }
    ColourSwatch* fillSwatch() const { return fillSwatch_; }
    int symbolNumber() const { return symbolNumber_; }

    void chooseLineColour();
    void chooseFillColour();
    void chooseFont();
    void chooseSymbol();
    // "Сохранить".
    void accept() override;

private:
    void fillLabelColumns();
    void updateVisibility();
    void showSymbol();

    gismap::CMapLayer& layer_;
    StyleChoosers choosers_;
    int symbolNumber_ = 0;
    QLineEdit* name_;
    QLineEdit* priority_;
    QSpinBox* prioritySpin_;
    QLabel* widthLabel_;
    QLineEdit* width_;
    QSpinBox* widthSpin_;
    QPushButton* symbol_;
    QCheckBox* labelOn_;
    QComboBox* labelColumns_;
    QComboBox* labelKind_;
    QCheckBox* frame_;
    QCheckBox* dashed_;
    QPushButton* lineColour_;
    QPushButton* fillColour_;
    ColourSwatch* lineSwatch_;
    ColourSwatch* fillSwatch_;
};

// The colour dialog's answer, the font dialog's, the range message: the platform's.
std::optional<QColor> askColour(const StyleChoosers& choosers, QWidget* parent, const QColor& start);
void showRangeMessage(const StyleChoosers& choosers, QWidget* parent, const QString& text);
// The text of a whole number in 0..maximum, else none.
std::optional<int> parseWholeInRange(const QString& text, int maximum);
// The text of a real number in 0..maximum, else none.
std::optional<double> parseRealInRange(const QString& text, double maximum);
// "Введите число от 0 до <maximum>.": the range message.
QString rangeText(int maximum, bool whole);
// A number edit named after its control id, and the spin beside it whose
// arrows step the edit's number within 0..10.
QLineEdit* numberEdit(QWidget* parent, int id, const QString& text);
QSpinBox* spinFor(QWidget* parent, int id, QLineEdit* edit);

} // namespace pelta::gisgui
