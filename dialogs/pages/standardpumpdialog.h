#pragma once
// CStandard_NASOS, "Насос :  " and the type: the standard pump catalogue
// "NC_Насос стандартный" one type at a time. The points grid shows the ten
// characteristic points, the parameter grid the pump's parameters with
// their descriptions and units from the help table; "График" charts the
// points (empty cells as zeros, not fitted), "Помощь" shows the help of the
// focused cell's field, "Далее" hands back the type and nine nominal values.
// Nothing is written to the catalogue. A type the catalogue lacks shows the
// row with nomer 1; a row that cannot be read leaves the grids and the
// caption as they were.

#include <optional>
#include <string>

#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/pages/pumpdialogs.h"
#include "dialogs/pumps/pumpcurves.h"

class QComboBox;
class QLabel;

namespace pelta::dialogs {

class CComboWindow;

class CStandard_NASOS : public CDaoDialog, public GridPage {
    Q_OBJECT
public:
    static constexpr int kTemplate = 78;
    static constexpr int kTypes = 154;
    static constexpr int kPointsGrid = 93;
    static constexpr int kParameterGrid = 90;
    static constexpr int kChart = 121;
    static constexpr int kHelp = 88;

    CStandard_NASOS(CDatabaseSet* databases, std::string type, QWidget* parent = nullptr);

    QComboBox* typeList() const { return types_; }
    CEditGrid* pointsGrid() const { return points_; }
    CEditGrid* parameterGrid() const { return parameters_; }
    QPushButton* helpButton() const { return help_; }
    QPushButton* chartButton() const { return chart_; }
    int catalogueKey() const { return key_; }
    const std::string& type() const { return type_; }
    const std::string& name() const { return name_; }
    // After "Далее".
    const StandardPumpChoice& choice() const { return choice_; }

    // Fills the type list and shows the row of the current key.
    void FillTypes();
    void Refresh();
    // A new type chosen in the list.
    void OnTypeChosen(int index);
    // The record "График" charts.
    pumps::PumpDataRecord chartRecord() const;
    void OnChart();
    // The field "Помощь" explains: the focused cell's, else tip_nas.
    std::string helpField() const;
    void OnHelp();
    void accept() override;

    int OnGridCommit(CEditGrid&, int, const GridCellInfo&) override { return 0; }
    void OnGridEnter(CEditGrid& grid, const GridCellInfo& cell) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupGrids();
    std::string unitOf(const std::string& field);
    void clearFocusedCell();

    std::string type_;
    std::string name_;
    int key_ = 1;
    QComboBox* types_;
    CEditGrid* points_;
    CEditGrid* parameters_;
    CComboWindow* pointsCombo_;
    CComboWindow* parametersCombo_;
    QPushButton* chart_;
    QPushButton* help_;
    CEditGrid* focusedGrid_ = nullptr;
    int focusedColumn_ = -1;
    int focusedRow_ = -1;
    StandardPumpChoice choice_;
};

// The parameter rows of the catalogue dialog, rows 1-16.
const std::array<const char*, 16>& standardPumpParameterFields();

} // namespace pelta::dialogs
