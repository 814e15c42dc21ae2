#pragma once
// The result page "Результат расчета" of an element window (COutDialog):
// every column of one or two calculation-result records with its caption,
// values and unit, values converted into the user's units; and the load
// summary of a scheme's consumers (CNagrSum).

#include <array>
#include <map>
#include <string>
#include <vector>

#include "dialogs/framework/autocreatedialog.h"
#include "dialogs/reference/unitsandresults.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace pelta::dao {
class Database;
}

namespace pelta::dialogs {

class CEditGrid;

class COutDialog : public CAutoCreateDialog {
    Q_OBJECT
public:
    static constexpr int kPtOutTemplate = 275;
    static constexpr int kOtherTemplate = 272;

    // `results` holds the result table (none: an empty page). The help and
    // unit databases are those of the library's base folder.
    COutDialog(QWidget* parent, dao::Database* results, std::string table, std::string helpBase, int firstKey,
               int secondKey);

    // The help of the current row: the long help (the column name when the
    // help table has none) and the topic. Always true.
    bool GetRowHelp(std::string& help, std::string& topic);

    CEditGrid* grid() const { return grid_; }
    const ResultPageData& data() const { return data_; }
    // The result column a grid row shows; 0 for none.
    int rowColumn(int gridRow) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fill(dao::Database* results);

    std::string table_;
    std::string helpBase_;
    int firstKey_;
    int secondKey_;
    ResultHelpFiles files_;
    ResultPageData data_;
    std::vector<std::string> columns_;
    std::map<int, int> rowMap_; // grid row -> result column position, this page's own
    CEditGrid* grid_;
    QLabel* label_;
    QListWidget* list_;
};

// "Суммарная расчетная нагрузка по системе".
class CNagrSum : public CAutoCreateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 164;
    static constexpr std::array<int, 5> kChecks = {113, 144, 146, 182, 183};
    static constexpr std::array<int, 5> kSums = {339, 340, 341, 342, 343};
    static constexpr int kTotal = 105;

    // The sums of the scheme database (by default the one the library opened last).
    explicit CNagrSum(QWidget* parent, const std::string& schemePath = {});

    // The total shown.
    double total() const { return total_; }
    QCheckBox* check(int group) const { return checks_[static_cast<std::size_t>(group)]; }
    QLineEdit* sum(int group) const { return sums_[static_cast<std::size_t>(group)]; }
    QLineEdit* totalEdit() const { return totalEdit_; }
    void Recompute();

private:
    std::array<QCheckBox*, 5> checks_{};
    std::array<QLineEdit*, 5> sums_{};
    QLineEdit* totalEdit_;
    double total_ = 0;
};

} // namespace pelta::dialogs
