#pragma once
// Reference pickers: CFromInfo picks one row of a reference table and hands
// back its key and shown values; CFromMinMax picks a number from a table of
// ranges (name, minimum, maximum) or from the roughness calculator; and
// CColumnChoose chooses and orders the columns of a table.
//
// Table and field names of the descriptors are checked against the schema
// and quoted before the SELECT runs: a name the table does not know leaves
// the grid empty and runs nothing.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/sectionvalues.h"
#include "platform/dao/sqltext.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace pelta::dialogs {

class CCoolEdit;

// The roughness calculator behind "Расчет" over the section values of the
// picker's request: the equivalent roughness it computed, or nothing when the
// user cancelled or it is not available.
using RoughnessCalculator =
    std::function<std::optional<double>(QWidget* parent, const SectionValues& section)>;
// Replaces the calculator (none: the stand-in, which says that it is not available).
void setRoughnessCalculator(RoughnessCalculator calculator);
std::optional<double> runRoughnessCalculator(QWidget* parent, const SectionValues& section = {});

// An ORDER BY list "name [ASC|DESC], ..." (a name in brackets may hold
// blanks) as its names and directions; nothing for any other text.
std::optional<std::vector<std::pair<std::string, std::string>>> parseOrderBy(std::string_view text);

class CFromInfo : public CDialogWitthHelp {
    Q_OBJECT
public:
    // `descriptor`: caption, table, key field, key to preselect, then shown
    // field and caption pairs; after OK the shown fields and the chosen values.
    CFromInfo(CDatabaseSet* databases, int databaseNumber, std::vector<std::string>* descriptor,
              int templateId, std::optional<HelpSource> help, QWidget* parent);
    // Replaces the order of the rows; false, with the order kept, for a text
    // that is not a list of column names each optionally followed by ASC or DESC.
    bool SetOrderBy(const std::string& order);
    // Reads the rows with `statement` (key, then the shown columns in request
    // order) in place of the one built from the request; none: no rows.
    void SetStatement(std::optional<dao::SqlText> statement);
    // Loads the grid and preselects the row (once; showing the dialog calls it).
    void start();

    const std::string& resultKey() const { return resultKey_; }
    QPushButton* okButton() const { return ok_; }
    void OnGridEnter(CEditGrid& grid, const GridCellInfo& cell) override;
    void accept() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();

    int databaseNumber_;
    std::vector<std::string>* descriptor_;
    std::optional<std::vector<std::pair<std::string, std::string>>> order_;
    bool statementGiven_ = false;
    std::optional<dao::SqlText> statement_;
    std::string resultKey_;
    bool started_ = false;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// The request of CFromMinMax.
struct MinMaxQuery {
    std::string value; // in: the current value; out: the chosen value
    std::string minCaption;
    std::string maxCaption;
    std::string nameCaption;
    int database = 0;
    std::string table;
    std::string nameField;
    std::string minField;
    std::string maxField;
    SectionValues section; // for the roughness calculator; zeros when the opener hands none
};

class CFromMinMax : public CDialogWitthHelp {
    Q_OBJECT
public:
    static constexpr int kRoughnessTemplate = 118;
    static constexpr int kCalculate = 197;

    CFromMinMax(CDatabaseSet* databases, int templateId, MinMaxQuery* query, std::optional<HelpSource> help,
                QWidget* parent);

    CCoolEdit* valueEdit() const { return value_; }
    QPushButton* calculateButton() const { return calculate_; }
    void OnGridEnter(CEditGrid& grid, const GridCellInfo& cell) override;
    void OnCalculate();
    void accept() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();

    MinMaxQuery* query_;
    QLabel* label_;
    CCoolEdit* value_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* calculate_;
};

// The columns a chooser starts with and, after "Далее >", ends with.
struct ColumnList {
    std::vector<std::string> texts;
    std::vector<int> data; // one per text
};

class CColumnChoose : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLeft = 161;
    static constexpr int kRight = 163;
    static constexpr int kMoveRight = 159;
    static constexpr int kMoveLeft = 91;

    CColumnChoose(ColumnList* columns, QWidget* parent);
    QListWidget* left() const { return left_; }
    QListWidget* right() const { return right_; }
    void moveRight() { move(left_, right_); }
    void moveLeft() { move(right_, left_); }
    void accept() override;

private:
    static void move(QListWidget* from, QListWidget* to);

    ColumnList* columns_;
    QListWidget* left_;
    QListWidget* right_;
};

// The building picker as a command of the real consumer's window menu. Once.
void registerPickerCommands();

} // namespace pelta::dialogs
