#pragma once
// Dialog 224: the totals of heat consumption of all consumers and of the
// selected ones, one row per load or flow, read only.

#include <QDialog>

#include "reports/networktotals.h"

class QTableWidget;

namespace pelta::app {

class ConsumptionTotalsDialog : public QDialog {
public:
    ConsumptionTotalsDialog(QWidget* parent, const reports::ConsumptionTotals& all,
                            const reports::ConsumptionTotals& selected, const QString& caption);
    // The grid: a header row and one row per shown total; columns number, text, all, selected.
    QTableWidget* grid() const { return grid_; }

private:
    QTableWidget* grid_;
};

} // namespace pelta::app
