#pragma once
// "Классификатор" for a layer about to be created: its name, priority, line
// width and object type. Its colour buttons open the colour dialog and store
// the colour into the layer at once, as the style dialog's do.

#include <QDialog>

#include "gis/gui/layerstyledialog.h"

class QComboBox;
class QLineEdit;

namespace pelta::gisgui {

class NewLayerStyleDialog : public QDialog {
    Q_OBJECT
public:
    NewLayerStyleDialog(QWidget* parent, gismap::CMapLayer& layer, StyleChoosers choosers = {});

    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* priorityEdit() const { return priority_; }
    QLineEdit* widthEdit() const { return width_; }
    QComboBox* typeList() const { return type_; }
    ColourSwatch* lineSwatch() const { return lineSwatch_; }
    ColourSwatch* fillSwatch() const { return fillSwatch_; }

    void chooseLineColour();
    void chooseFillColour();
    // "Сохранить".
    void accept() override;

private:
    gismap::CMapLayer& layer_;
    StyleChoosers choosers_;
    int kindAtStart_;
    QLineEdit* name_;
    QLineEdit* priority_;
    QLineEdit* width_;
    QComboBox* type_;
    ColourSwatch* lineSwatch_;
    ColourSwatch* fillSwatch_;
};

} // namespace pelta::gisgui
