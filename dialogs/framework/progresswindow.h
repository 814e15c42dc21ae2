#pragma once
// The load progress of an element window while it builds its pages: a small
// modeless window with a bar and the text "Загрузка...  N%".

#include <QDialog>

class QLabel;
class QProgressBar;

namespace pelta::dialogs {

class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 145;

    explicit ProgressWindow(QWidget* parent = nullptr);

    // Sets the bar to `percent`, kept within 0..100, and shows it in the text.
    void SetPos(int percent);
    // Moves the bar on by `delta`; a negative delta leaves it where it is.
    void Step(int delta);
    int pos() const;
    QString text() const;

private:
    QProgressBar* bar_;
    QLabel* label_;
};

} // namespace pelta::dialogs
