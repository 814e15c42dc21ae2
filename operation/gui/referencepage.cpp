/*
 * Shows the reference tables read from the program folder as a list and passes the record of a
 * chosen row to the host's callback, which alone decides whether a table opens.
 */
#include "operation/gui/referencepage.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace pelta::operation {

CReferencePage::CReferencePage(std::filesystem::path programFolder, OpenTable openTable, QWidget* parent)
    : QWidget(parent), programFolder_(std::move(programFolder)), openTable_(std::move(openTable)),
      list_(new QListWidget(this)) {
    setObjectName("ReferencePage");
    setWindowTitle(QStringLiteral("Справочники"));
    list_->setObjectName("ReferenceList");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(list_);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { OnSelChange(row); });
    Reload();
}

void CReferencePage::Reload() {
    // Replacing the rows may change the current row; with the signals blocked this does not reach
    // OnSelChange and open a table.
    const QSignalBlocker block(list_);
    list_->clear();
    references_ = readReferenceList(programFolder_);
    for (const std::string& name : references_.names)
        list_->addItem(QString::fromStdString(name));
}

bool CReferencePage::OnSelChange(int row) {
    if (row < 0 || row >= list_->count())
        return false;
    const std::string name = list_->item(row)->text().toStdString();
    // The lookup goes by the row's text, so two rows with the same name would open the same
    // record.
    const auto entry = references_.entries.find(name);
    if (name.empty() || entry == references_.entries.end() || !openTable_)
        return false;
    return openTable_(name, entry->second);
}

} // namespace pelta::operation
