#pragma once
// CUTP_Tube_Sandard, "Стандарт труб : " and the standard's name: the pipes
// of one standard from "TP_Трубы стандартные" (the standard a bound value),
// one row each; the row whose inner diameter reads exactly as the caller's
// text is preselected. OK takes the current row's nominal, outer and inner
// diameter, wall thickness and code; on the heading row the inner diameter
// is -1 and on an empty row 0, both "nothing chosen" for the caller. The
// diameter calculator it owns is only an aid: its result selects no row.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/pages/pipecalc.h"

class QLineEdit;

namespace pelta::dialogs {

class CComboWindow;
class CCoolButton;
class CUTP_diam_rasch;

class CUTP_Tube_Sandard : public CDaoDialog, public GridPage {
    Q_OBJECT
public:
    static constexpr int kTemplate = 102;
    static constexpr int kGrid = 90;
    static constexpr int kDropDown = 96;
    static constexpr int kCalculate = 94;
    static constexpr int kCalculated = 339;

    CUTP_Tube_Sandard(CDatabaseSet* databases, std::string standard, std::string innerText,
                      QWidget* parent = nullptr);
    ~CUTP_Tube_Sandard() override;

    CEditGrid* grid() const { return grid_; }
    CCoolButton* okButton() const { return ok_; }
    CCoolButton* calculateButton() const { return calculate_; }
    QLineEdit* calculatedEdit() const { return calculated_; }
    CUTP_diam_rasch* diameterDialog() const { return diameterDialog_.get(); }

    // The results after OK.
    double nominal() const { return nominal_; }
    double outer() const { return outer_; }
    double inner() const { return inner_; }
    double wall() const { return wall_; }
    long code() const { return code_; }
    // The catalogue row taken by OK; none on the heading or an empty row.
    const std::optional<StandardPipeRow>& chosen() const { return chosen_; }

    // Fills the grid, preselects the caller's pipe (once; showing calls it).
    void start();
    // Opens the diameter calculator (button 94).
    void OnCalculate();
    void accept() override;

    void OnGridEnter(CEditGrid& grid, const GridCellInfo& cell) override;
    int OnGridCommit(CEditGrid&, int, const GridCellInfo&) override { return 0; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillTable();

    std::string standard_;
    std::string innerText_;
    std::unique_ptr<CUTP_diam_rasch> diameterDialog_;
    std::vector<StandardPipeRow> rows_;
    CEditGrid* grid_;
    CComboWindow* combo_;
    CCoolButton* calculate_;
    CCoolButton* ok_;
    QLineEdit* calculated_;
    bool started_ = false;
    double nominal_ = 0;
    double outer_ = 0;
    double inner_ = 0;
    double wall_ = 0;
    long code_ = 0;
    std::optional<StandardPipeRow> chosen_;
};

} // namespace pelta::dialogs
