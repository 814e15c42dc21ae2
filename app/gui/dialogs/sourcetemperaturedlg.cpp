/*
 * Shows a table of source codes with an editable temperature beside each, and turns it into a map
 * from code to number on OK. The constructor creates the rows; accept() reads them back by column
 * position, so the column order matters to both. The map is empty until accept() has run.
 */
#include "app/gui/dialogs/sourcetemperaturedlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pelta::app {

CSourceTemperatureDlg::CSourceTemperatureDlg(const std::vector<std::string>& sourceCodes, QWidget* parent)
    : QDialog(parent), table_(new QTableWidget(static_cast<int>(sourceCodes.size()), 3, this)) {
    setObjectName(QStringLiteral("CSourceTemperatureDlg"));
    setWindowTitle(QStringLiteral("Укажите температуры на выходе  источников"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Источник"), QStringLiteral("Температура"), QString()});
    table_->verticalHeader()->hide();
    for (int row = 0; row < static_cast<int>(sourceCodes.size()); ++row) {
        auto* code = new QTableWidgetItem(QString::fromStdString(sourceCodes[row]));
        // The code is read back as the map key in accept(), so the user must not be able to change
        // it.
        code->setFlags(code->flags() & ~Qt::ItemIsEditable);
        table_->setItem(row, 0, code);
        table_->setItem(row, 1, new QTableWidgetItem(QStringLiteral("150")));
        auto* unit = new QTableWidgetItem(QStringLiteral("°C"));
        unit->setFlags(unit->flags() & ~Qt::ItemIsEditable);
        table_->setItem(row, 2, unit);
    }
    table_->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отменить"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(360, 260);
}

void CSourceTemperatureDlg::accept() {
    // Starts afresh, so that a repeated OK keeps no value of an earlier one.
    result_.clear();
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QTableWidgetItem* value = table_->item(row, 1);
        // QString's number parsing is the C locale's, whatever the user's.
        bool number = false;
        // " 95.5 " gives 95.5, while "95,5" with a comma does not parse and is stored as 0, as is
        // an absent cell.
        const double temperature = value ? value->text().trimmed().toDouble(&number) : 0.0;
        // Rows with the same code share one key, and the lowest of them wins.
        result_[table_->item(row, 0)->text().toStdString()] = number ? temperature : 0.0;
    }
    QDialog::accept();
}

} // namespace pelta::app
