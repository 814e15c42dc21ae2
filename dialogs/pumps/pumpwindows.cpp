/*
 * Links pump records read from the databases to the modal chart dialogs, reached either from the
 * list of catalogue pumps or from a command on an element's window. Both routes build a
 * PumpDataRecord, pass its address to a chart and block in exec(), so the record on the stack
 * outlives the chart. For an element, an accepted recalculation or trimming is written back to its
 * row in the scheme database, while the catalogue chart writes nothing. A DaoException is caught
 * inside the command that met it and shown as a message. The commands exist only after
 * registerPumpWindowCommands has run.
 */
#include "dialogs/pumps/pumpwindows.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialogs/controls/coolstyle.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/pumps/pumpcharts.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/sqltext.h"

namespace pelta::dialogs::pumps {

namespace {

// fromStdString decodes UTF-8, so texts have to arrive in that encoding or Cyrillic names come out
// garbled.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr const char* kPumpWindowClass = "CNasosMain";

} // namespace

// The pump list is read once, in the initialiser, and table row i shows pumps_[i]. chosenRecord
// relies on that match, so letting the user sort the table would make it pick another pump.
PumpCatalogueWindow::PumpCatalogueWindow(dao::Database& catalogue, QWidget* parent)
    : QDialog(parent), catalogue_(catalogue), pumps_(cataloguePumps(catalogue)) {
    setObjectName(QStringLiteral("PumpCatalogueWindow"));
    setWindowTitle(QStringLiteral("Насосы стандартные"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(static_cast<int>(pumps_.size()), 2, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Тип насоса"), QStringLiteral("Наименование")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < static_cast<int>(pumps_.size()); ++row) {
        table_->setItem(row, 0, new QTableWidgetItem(qs(pumps_[row].type)));
        table_->setItem(row, 1, new QTableWidgetItem(qs(pumps_[row].name)));
    }
    table_->resizeColumnsToContents();
    layout->addWidget(table_);
    auto* buttons = new QHBoxLayout;
    auto* chart = new QPushButton(QStringLiteral("График"), this);
    chart->setObjectName(QStringLiteral("chart"));
    // Nothing is selected yet; the selection handler below switches the button on and off.
    chart->setEnabled(false);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(chart);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this, chart] { chart->setEnabled(!table_->selectedItems().isEmpty()); });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { showChart(); });
    connect(chart, &QPushButton::clicked, this, &PumpCatalogueWindow::showChart);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    applyCoolLook(*this);
    resize(420, 360);
}

// The current row can remain set after the selection is cleared, so both are checked before the
// row indexes pumps_. The lookup goes by type alone; the name plays no part in it.
std::optional<PumpDataRecord> PumpCatalogueWindow::chosenRecord() {
    const int row = table_->currentRow();
    if (row < 0 || row >= static_cast<int>(pumps_.size()) || table_->selectedItems().isEmpty())
        return std::nullopt;
    return catalogueRecord(catalogue_, pumps_[row].type);
}

void PumpCatalogueWindow::showChart() {
    try {
        const std::optional<PumpDataRecord> record = chosenRecord();
        if (!record)
            return;
        // The chart gets a pointer into the optional, which is declared before it and so is
        // destroyed after it.
        CGraph chart(&*record, this);
        chart.exec();
    } catch (const dao::DaoException& error) {
        showChartMessage(this, QString::fromStdString(error.what()));
    }
}

// Reads the element's record first and opens a chart only if there is one; otherwise elementRecord
// has put the reason into `message`. Both databases are fetched inside the try, so a DaoException
// from that step is reported like one from the later write.
void runElementChart(QWidget* parent, CDatabaseSet& databases, int key, PumpChartKind kind) {
    try {
        dao::Database& scheme = databases.database(SchemeDatabase);
        std::string message;
        const std::optional<PumpDataRecord> record =
            elementRecord(scheme, key, databases.database(StandardEquipmentDatabase), message);
        if (!record) {
            showChartMessage(parent, qs(message));
            return;
        }
        switch (kind) {
        case PumpChartKind::Catalogue: {
            CGraph chart(&*record, parent);
            chart.exec();
            break;
        }
        case PumpChartKind::Recalculation: {
            CGraphApr chart(&*record, parent);
            // Closing the dialog in any other way leaves the stored fits as they were.
            if (chart.exec() == QDialog::Accepted)
                storeApproximation(scheme, key, chart.fits());
            break;
        }
        case PumpChartKind::Trimming: {
            CGraphR chart(&*record, parent);
            // The parameters bind in the order of the question marks, diameter first and row key
            // second. The table name is joined into the text because a parameter can stand only
            // for a value.
            if (chart.exec() == QDialog::Accepted)
                scheme.execute(std::string("UPDATE [") + kPumpTable + "] SET [d_zad] = ? WHERE [nomer] = ?",
                               dao::Params{chart.trimmedDiameter(), key});
            break;
        }
        }
    } catch (const dao::DaoException& error) {
        showChartMessage(parent, QString::fromStdString(error.what()));
    }
}

void registerPumpWindowCommands() {
    static bool registered = false;
    if (registered)
        return;
    // Set before the commands are added, so a second call returns early and the menu entries are
    // not doubled.
    registered = true;
    // Makes the handler for one chart kind. `kind` is captured by value because the handler runs
    // long after this call has returned. A request without databases is ignored without a message.
    auto chart = [](PumpChartKind kind) {
        return [kind](QWidget* window, const WindowRequest& request) {
            if (request.databases)
                runElementChart(window, *request.databases, request.key, kind);
        };
    };
    addWindowCommand(kPumpWindowClass, QStringLiteral("График насоса…"), chart(PumpChartKind::Catalogue));
    addWindowCommand(kPumpWindowClass, QStringLiteral("Пересчет характеристик…"),
                     chart(PumpChartKind::Recalculation));
    addWindowCommand(kPumpWindowClass, QStringLiteral("Обточка рабочего колеса…"),
                     chart(PumpChartKind::Trimming));
    addWindowCommand(kPumpWindowClass, QStringLiteral("Насосы стандартные…"),
                     [](QWidget* window, const WindowRequest& request) {
                         if (!request.databases)
                             return;
                         // The window's constructor already queries the catalogue, so construction
                         // has to stand inside the try as well.
                         try {
                             PumpCatalogueWindow list(request.databases->database(StandardEquipmentDatabase),
                                                      window);
                             list.exec();
                         } catch (const dao::DaoException& error) {
                             showChartMessage(window, QString::fromStdString(error.what()));
                         }
                     });
}

} // namespace pelta::dialogs::pumps
