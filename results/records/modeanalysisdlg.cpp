/*
 * Lets the user set lower and upper bounds for the numeric fields of a table and turns them into
 * analysis conditions. The constructor fills the grid from the cursor once; after that the dialog
 * works from rowFields_ and conversions_, two parallel vectors in which index k describes grid row
 * k + 1. accept() walks them together with the grid cells, converts each bound to the stored unit
 * and closes the dialog when no bound is refused. The help shortcut uses the same row mapping
 * through fieldOfRow.
 */
#include "results/records/modeanalysisdlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

#include "dbaccess/dbfile.h"
#include "platform/dao/variant.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "results/gui/tablehelpdlg.h"
#include "results/records/editflexgrid.h"

namespace pelta::results {

namespace {

constexpr int kColumns = 5;

// A field of a type other than these two gets no row, and so can never yield a condition.
bool numeric(int type) {
    return type == static_cast<int>(dao::DataType::Long) || type == static_cast<int>(dao::DataType::Double);
}

} // namespace

CModeAnalysisDlg::CModeAnalysisDlg(QWidget* parent, dbaccess::CDbFile& cursor, const std::string& caption,
                                   const std::string& table, int fieldOffset,
                                   const std::string& programFolder)
    : QDialog(parent), table_(table), programFolder_(programFolder), grid_(new CEditFlexGrid(this)) {
    setObjectName(QStringLiteral("CModeAnalysisDlg"));
    setWindowTitle(QString::fromStdString(caption));
    grid_->setObjectName(QStringLiteral("grid"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // Push buttons in a QDialog are auto-default, so the focused one would take over the Enter
    // key; this turns that off for both buttons.
    for (QAbstractButton* button : buttons->buttons())
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CModeAnalysisDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(buttons);
    auto* help = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { showCurrentFieldHelp(); });
    fillGrid(cursor, fieldOffset);
    resize(760, 420);
}

void CModeAnalysisDlg::fillGrid(dbaccess::CDbFile& cursor, int fieldOffset) {
    CEditFlexGrid& table = *grid_;
    table.firstEditableColumn = 2;
    table.lastEditableColumn = 3;
    const int fieldCount = cursor.GetFieldCount();
    rowFields_.clear();
    std::vector<int> numbers;
    // Field numbers start at 1 here and the first field is left out. An offset of 0 starts at
    // field 2 and an offset of 3 at field 5; a negative offset counts as 0.
    for (int n = 2 + std::max(fieldOffset, 0); n <= fieldCount; ++n)
        if (numeric(cursor.GetFieldType(n))) {
            rowFields_.push_back(cursor.GetFieldName(n));
            numbers.push_back(n);
        }
    // The captions are read by the same index as rowFields_ below, so there must be one per field,
    // in the same order.
    const std::vector<FieldUnitCaption> captions = userUnitCaptions(programFolder_, table_, rowFields_);
    conversions_.clear();
    for (const FieldUnitCaption& caption : captions)
        conversions_.push_back(caption.conversion);
    table.setColumnCount(kColumns);
    // One row more than the fields, for the header. When no field is numeric, the grid gets as
    // many rows as the table has fields, at least one; the rows below the header stay blank, and
    // accept() and fieldOfRow() ignore them because rowFields_ is empty.
    table.setRowCount(rowFields_.empty() ? std::max(fieldCount, 1) : static_cast<int>(rowFields_.size()) + 1);
    for (std::size_t k = 0; k < rowFields_.size(); ++k) {
        const int row = static_cast<int>(k) + 1;
        // The number shown is one less than the field number, so field 2 appears as 1. Fields
        // skipped as not numeric leave gaps in this numbering.
        table.setCellText(row, 0, QString::number(numbers[k] - 1));
        table.setCellText(row, 1, QString::fromStdString(captions[k].caption));
        table.setCellText(row, 2, QString());
        table.setCellText(row, 3, QString());
        table.setCellText(row, 4, QString::fromStdString(captions[k].unit));
        table.item(row, 2)->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        table.item(row, 3)->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    const char* headers[kColumns] = {"№", "Наименование", ">=", "<=", "Ед.изм."};
    const int widths[kColumns] = {500, 5900, 1000, 1000, 1000};
    for (int column = 0; column < kColumns; ++column) {
        table.setCellText(0, column, QString::fromUtf8(headers[column]));
        table.setColumnWidthTwips(column, widths[column]);
    }
    table.applyGridColours();
    table.markFixedCells();
    if (table.rowCount() > 1)
        table.setCurrentCell(1, 2);
}

std::string CModeAnalysisDlg::fieldOfRow(int row) const {
    return row >= 1 && static_cast<std::size_t>(row) <= rowFields_.size()
               ? rowFields_[static_cast<std::size_t>(row) - 1]
               : std::string();
}

// Conditions gather in a local vector and replace conditions_ only after each filled bound has
// parsed. A refused bound therefore leaves the dialog open and the earlier result untouched.
void CModeAnalysisDlg::accept() {
    grid_->CommitCellEdit();
    std::vector<AnalysisCondition> conditions;
    for (std::size_t k = 0; k < rowFields_.size(); ++k) {
        const int row = static_cast<int>(k) + 1;
        // The lower bound is taken before the upper one. A row with 10 and 20 gives two
        // conditions, >= 10 and then <= 20; a blank cell gives none, which leaves that side open.
        for (const auto& [column, op] : {std::pair{2, ">="}, std::pair{3, "<="}}) {
            const std::string bound = grid_->cellText(row, column).trimmed().toStdString();
            if (bound.empty())
                continue;
            const std::optional<double> value = text::parseWholeDouble(bound);
            // The whole text has to be a number, and infinity and NaN are refused too, since
            // neither makes a usable bound.
            if (!value || !std::isfinite(*value)) {
                prompt::prompter().messageBox(
                    "Строка " + std::to_string(row) + " (" + grid_->cellText(row, 1).toStdString() + "): \"" +
                        bound + "\" не является числом",
                    "pelta", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
                // The selection returns to the refused cell so that the user can correct it at
                // once.
                grid_->setCurrentCell(row, column);
                return;
            }
            // The bound is typed in the shown unit; the table holds the stored one.
            const std::optional<dialogs::UserUnitConversion>& conversion = conversions_[k];
            conditions.push_back({rowFields_[k], op, conversion ? conversion->toStored(*value) : *value});
        }
    }
    conditions_ = std::move(conditions);
    QDialog::accept();
}

// The header row and the blank rows of a table without numeric fields have no field name, so the
// shortcut does nothing there.
void CModeAnalysisDlg::showCurrentFieldHelp() {
    const std::string field = fieldOfRow(grid_->currentRow());
    if (!field.empty())
        showFieldHelpText(table_, field, this, programFolder_, &helpDialog_);
}

} // namespace pelta::results
