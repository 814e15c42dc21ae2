#pragma once
// The window of pelta's grid record dialogs: the editable grid and the
// buttons "Удалить", OK, "Отменить", "Схема", "Элеватор" and "Трубчатый",
// placed as in the dialogs' common template (431 x 258 dialog units of an
// 8-point font), and Shift+F1 for the help of the current row.

#include <QDialog>

class QPushButton;

namespace pelta::results {

class CEditFlexGrid;

class RecordGridDialog : public QDialog {
    Q_OBJECT
public:
    explicit RecordGridDialog(QWidget* parent);

    CEditFlexGrid* grid() const { return grid_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* schemeButton() const { return schemeButton_; }
    QPushButton* elevatorButton() const { return elevatorButton_; }
    QPushButton* tubeButton() const { return tubeButton_; }

    // The help of the field in the grid's current row (Shift+F1).
    virtual void showCurrentFieldHelp() {}

private:
    CEditFlexGrid* grid_;
    QPushButton* deleteButton_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QPushButton* schemeButton_;
    QPushButton* elevatorButton_;
    QPushButton* tubeButton_;
};

} // namespace pelta::results
