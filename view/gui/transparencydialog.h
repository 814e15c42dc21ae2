#pragma once
// Dialog 228 "Прозрачность": a track bar (control 14050) of the background
// layers' transparency in percent, 0 to 100.

#include <QDialog>

class QSlider;
class QLabel;

namespace pelta::view {

class TransparencyDialog : public QDialog {
    Q_OBJECT
public:
    TransparencyDialog(QWidget* parent, int percent);
    int percent() const;
    QSlider* trackBar() const { return trackBar_; }

private:
    QSlider* trackBar_;
    QLabel* value_;
};

} // namespace pelta::view
