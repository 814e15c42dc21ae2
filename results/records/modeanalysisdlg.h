#pragma once
// "Анализ": the numeric (Long and Double) fields of a result table as rows of
// caption, lower bound, upper bound and unit. OK hands back the filled bounds
// as conditions in row order; a bound that is no number is refused, naming
// its row. Shift+F1 shows the help of the current row's field.

#include <QDialog>

#include <string>
#include <vector>

#include "results/fieldunits.h"

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::results {

class CEditFlexGrid;
class CTableHelpDlg;

class CModeAnalysisDlg : public QDialog {
    Q_OBJECT
public:
    // `cursor` is open on the result table `table`; captions and help come
    // from the databases of `programFolder`. Fields before the second (and
    // before `fieldOffset` + 2) get no row.
    CModeAnalysisDlg(QWidget* parent, dbaccess::CDbFile& cursor, const std::string& caption,
                     const std::string& table, int fieldOffset, const std::string& programFolder);

    CEditFlexGrid* grid() const { return grid_; }
    // The conditions of the last OK, in row order.
    const std::vector<AnalysisCondition>& conditions() const { return conditions_; }
    // The field shown in grid row `row`; empty for the header and past the end.
    std::string fieldOfRow(int row) const;

    void showCurrentFieldHelp();
    CTableHelpDlg* helpDialog() const { return helpDialog_; }
    void accept() override;

private:
    void fillGrid(dbaccess::CDbFile& cursor, int fieldOffset);

    std::string table_;
    std::string programFolder_;
    CEditFlexGrid* grid_;
    std::vector<std::string> rowFields_;                                  // grid row - 1 -> field name
    std::vector<std::optional<dialogs::UserUnitConversion>> conversions_; // likewise: the row's unit
    std::vector<AnalysisCondition> conditions_;
    CTableHelpDlg* helpDialog_ = nullptr;
};

} // namespace pelta::results
