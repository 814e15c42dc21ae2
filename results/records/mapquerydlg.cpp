/*
 * Shows one grid row per column name and reads the filled value cells back as field conditions.
 * The constructor puts column i in grid row i + 1, below the header row, and conditions() relies
 * on that pairing to get from a row back to its name in columns_. accept() stores the open cell
 * edit before the grid is read. askMapConditions runs this cycle modally in mode -1 and tells a
 * cancel (no value) from an OK with nothing filled in (an empty vector).
 */
#include "results/records/mapquerydlg.h"

#include <QPushButton>

#include "results/records/editflexgrid.h"

namespace pelta::results {

CMapQueryDlg::CMapQueryDlg(QWidget* parent, const std::vector<std::string>& columns, const QString& caption,
                           int mode, const std::vector<std::string>& values)
    : RecordGridDialog(parent), columns_(columns), caption_(caption), mode_(mode) {
    setObjectName(QStringLiteral("CMapQueryDlg"));
    setWindowTitle(caption);
    for (QPushButton* button : {elevatorButton(), tubeButton(), deleteButton(), schemeButton()})
        button->hide();
    deleteButton()->setEnabled(false);
    schemeButton()->setEnabled(false);
    CEditFlexGrid& table = *grid();
    table.firstEditableColumn = 2;
    table.lastEditableColumn = 2;
    table.setColumnCount(3);
    table.setRowCount(static_cast<int>(columns.size()) + 1);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        table.setCellText(row, 0, QString::asprintf("%d", row));
        table.setCellText(row, 1, QString::fromStdString(columns[i]));
        // A values list shorter than the column list is allowed: the remaining rows start empty.
        table.setCellText(row, 2,
                          mode != -1 && i < values.size() ? QString::fromStdString(values[i]) : QString());
    }
    const int widths[] = {500, 3200, 5200};
    for (int column = 0; column < 3; ++column)
        table.setColumnWidthTwips(column, widths[column]);
    table.applyGridColours();
    table.markFixedCells();
    if (!columns.empty())
        table.setCurrentCell(1, 2);
}

std::vector<gismap::FieldCondition> CMapQueryDlg::conditions() const {
    std::vector<gismap::FieldCondition> found;
    const CEditFlexGrid& table = *grid();
    // Row r belongs to columns_[r - 1]. With columns A, B, C and "7" typed in row 2 only, the
    // result is the single condition {B, "7"}. The text is not trimmed, so a lone space counts as
    // a value.
    for (int row = 1; row < table.rowCount() && static_cast<std::size_t>(row) <= columns_.size(); ++row) {
        const QString value = table.cellText(row, 2);
        if (!value.isEmpty())
            found.push_back({columns_[static_cast<std::size_t>(row - 1)], value.toStdString()});
    }
    return found;
}

void CMapQueryDlg::accept() {
    grid()->CommitCellEdit();
    if (mode_ == -1)
        caption_ = QString::fromStdString(gismap::conditionText(conditions()));
    RecordGridDialog::accept();
}

std::optional<std::vector<gismap::FieldCondition>> askMapConditions(QWidget* parent, const std::string& table,
                                                                    const std::vector<std::string>& columns) {
    CMapQueryDlg dialog(parent, columns, QString::fromStdString(table), -1);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.conditions();
}

} // namespace pelta::results
