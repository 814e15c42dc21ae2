#pragma once
// Where a user reaches the pump charts: the list of the standard pump
// catalogue with the chart of the chosen pump, and the commands that the
// window of a "Насосный агрегат" element offers (the chart of its pump, the
// recalculated characteristic, the impeller trimming, the catalogue).

#include <QDialog>
#include <vector>

#include "dialogs/pumps/pumpcatalogue.h"

class QTableWidget;

namespace pelta::dao {
class Database;
}

namespace pelta::dialogs {
class CDatabaseSet;
}

namespace pelta::dialogs::pumps {

// The catalogue's pumps; "График" shows the chart of the chosen one.
class PumpCatalogueWindow : public QDialog {
    Q_OBJECT
public:
    PumpCatalogueWindow(dao::Database& catalogue, QWidget* parent);
    QTableWidget* table() const { return table_; }
    // The record of the chosen row; nullopt when none is chosen.
    std::optional<PumpDataRecord> chosenRecord();
    void showChart();

private:
    dao::Database& catalogue_;
    std::vector<CataloguePump> pumps_;
    QTableWidget* table_;
};

// Runs one chart of element `key` of the set: 0 the catalogue chart, 1 the
// recalculation (its six fits are written into the element row on
// "Принять"), 2 the trimming (the trimmed diameter goes to d_zad on
// "Принять"). Problems are shown as messages.
enum class PumpChartKind { Catalogue = 0, Recalculation = 1, Trimming = 2 };
void runElementChart(QWidget* parent, CDatabaseSet& databases, int key, PumpChartKind kind);

// Adds the pump commands to the window of "Насосный агрегат" (once).
void registerPumpWindowCommands();

} // namespace pelta::dialogs::pumps
