/*
 * Builds the whole dialog in its constructor: a fixed grid of 15 rows and 4 columns whose row 0
 * holds the captions and whose further rows follow reports::consumptionRows(). Each entry of that
 * list gives a text and an index, and the same index picks the value from both sets of totals, so
 * the two columns stay comparable. The totals are only read during construction and need not
 * outlive it.
 */
#include "app/gui/exports/consumptiontotalsdialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/text/numtext.h"

namespace pelta::app {

namespace {

QTableWidgetItem* cell(const QString& text, bool header = false) {
    auto* item = new QTableWidgetItem(text);
    // Enabled without the selectable and editable flags makes the cell read only.
    item->setFlags(Qt::ItemIsEnabled);
    if (header) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    return item;
}

QString number(double value) {
    // %g keeps six significant digits, so 1234567 is shown as 1.23457e+06.
    return QString::fromStdString(text::formatC("%g", value));
}

} // namespace

ConsumptionTotalsDialog::ConsumptionTotalsDialog(QWidget* parent, const reports::ConsumptionTotals& all,
                                                 const reports::ConsumptionTotals& selected,
                                                 const QString& caption)
    : QDialog(parent), grid_(new QTableWidget(15, 4, this)) {
    setObjectName(QStringLiteral("d224"));
    setWindowTitle(caption);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    // The widths of the form, twips at 96 dots per inch.
    const int widths[] = {500, 5800, 1200, 1350};
    // 1440 twips per inch over 96 dots gives 15 twips a pixel; the integer division makes the
    // columns 33, 386, 80 and 90 pixels wide.
    for (int column = 0; column < 4; ++column)
        grid_->setColumnWidth(column, widths[column] / 15);
    grid_->setItem(0, 0, cell(QString(), true));
    grid_->setItem(0, 1, cell(QStringLiteral("Параметры"), true));
    grid_->setItem(0, 2, cell(QStringLiteral("Общие"), true));
    grid_->setItem(0, 3, cell(QStringLiteral("Выделенные"), true));
    int row = 1;
    // The grid has room for 14 entries below the header; a longer list needs a larger row count in
    // the constructor.
    for (const reports::ConsumptionRow& shown : reports::consumptionRows()) {
        grid_->setItem(row, 0, cell(QString::number(row)));
        grid_->setItem(row, 1, cell(QString::fromUtf8(shown.text)));
        grid_->setItem(row, 2, cell(number(all[shown.index])));
        grid_->setItem(row, 3, cell(number(selected[shown.index])));
        ++row;
    }
    // Has to precede the height sum below, which reads the resized rows.
    grid_->resizeRowsToContents();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(buttons);
    int width = 0;
    for (const int w : widths)
        width += w / 15;
    int height = 0;
    for (int r = 0; r < grid_->rowCount(); ++r)
        height += grid_->rowHeight(r);
    grid_->setMinimumSize(width + 4, height + 4);
}

} // namespace pelta::app
