#pragma once
// The dialogs of printing a scroll view: dialog 112 "Печать" (the 1:N of the
// pages over the area it keeps, "Всю схему") and dialog 248
// "Выберите параметры печати" (the sheet and scale of a print fragment).

#include <QDialog>
#include <optional>

#include "view/core/interaction.h"
#include "view/core/scrollgeometry.h"

#include <array>
#include <string>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace pelta::view {

class PrintScaleDialog : public QDialog {
    Q_OBJECT
public:
    // The area to print, the world extents "Всю схему" takes and the 1:N to edit.
    PrintScaleDialog(QWidget* parent, const WorldRect& rect, const WorldRect& extents, double scale);
    WorldRect rect() const { return rect_; }
    double scale() const { return scale_; }
    QComboBox* scaleList() const { return scaleList_; }
    // The hidden, disabled edits of the area in metres: -y2, -y1 ("X"), x1, x2 ("Y").
    QLineEdit* areaEdit(int index) const { return areaEdits_[static_cast<std::size_t>(index)]; }

public slots:
    // Reads the area back from its edits and the 1:N from the list.
    void accept() override;
    // "Всю схему": the area becomes the world extents.
    void wholeScheme();

private:
    void showArea();

    WorldRect rect_;
    std::array<QLineEdit*, 4> areaEdits_{};
    std::array<std::string, 4> shownArea_; // the texts the edits were given
    WorldRect extents_;
    double scale_;
    QComboBox* scaleList_;
};

class PrintFragmentDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrintFragmentDialog(QWidget* parent);
    // The choice after OK.
    PrintFragmentChoice choice() const { return choice_; }
    QComboBox* sheetList() const { return sheets_; }
    QComboBox* scaleList() const { return scales_; }
    QRadioButton* landscape() const { return landscape_; }

public slots:
    void accept() override;

private:
    QRadioButton* portrait_;
    QRadioButton* landscape_;
    QComboBox* sheets_;
    QComboBox* scales_;
    PrintFragmentChoice choice_;
};

// Dialog 248; none when cancelled.
std::optional<PrintFragmentChoice> choosePrintFragment(QWidget* parent);

} // namespace pelta::view
