/*
 * Shows a profile as a table and writes it, with or without a picture, into a copy of a workbook
 * template. ShowProfile of the window hands the profile to the model, which keeps its own copy,
 * and then merges the header captions. From there the view, the text copy and the merging all read
 * their cells through cellText, so they agree on every text. The workbook export bypasses the
 * cells and works from the profile itself. Export functions answer with an empty string on success
 * and with the reason otherwise.
 */
#include "view/piezo/gui/piezotablewindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>

#include "exchange/excelexport.h"
#include "exchange/excelsink.h"
#include "platform/fs/folders.h"
#include "view/piezo/piezotable.h"

namespace pelta::piezo {

// Row heights of the header rows: 800 and 1600 twips.
constexpr int kHeaderHeight0 = 800 * 96 / 1440;
// Integer division drops the fraction: 1600 * 96 / 1440 gives 106 pixels, and 800 twips give 53.
// The product has to come first, since 96 / 1440 alone is 0.
constexpr int kHeaderHeight1 = 1600 * 96 / 1440;

std::string exportPiezoWorkbook(const PiezoProfile& profile, bool doubleGraph, int firstRow,
                                const std::vector<unsigned char>& picture, const std::string& outputFolder,
                                const std::function<void(const std::string&)>& viewer,
                                const std::filesystem::path& programFolder) {
    const std::string name = piezoWorkbookName(doubleGraph);
    const auto templatePath = fs::findNoCase(programFolder, "excel/xls/" + name);
    if (!templatePath)
        return "Шаблон excel/xls/" + name + " не найден в папке программы";
    exchange::CExcelAutomation link;
    // The stamp goes into the file name, so the time is written with hyphens: Windows allows no
    // colon there.
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")).toStdString();
    // A copy of the template with the rows put in below its header rows.
    link.Open(exchange::excelOutputPath(outputFolder, name, stamp).string(), templatePath->string());
    if (!link.usable())
        return link.lastError;
    writePiezoRows(link, profile, doubleGraph, firstRow);
    // An empty picture skips the paste altogether, which is how the table window exports its rows
    // alone.
    if (!picture.empty() && !link.PasteClipboard(1, 1, 2, picture, std::string()))
        return link.lastError;
    // With an error code the call does not throw. Its result is not looked at; the outcome
    // reported to the caller is that of Release below.
    std::error_code ignored;
    std::filesystem::create_directories(outputFolder, ignored);
    link.viewer = viewer;
    if (!link.Release())
        return link.lastError;
    return {};
}

// Model ---------------------------------------------------------------------

void PiezoTableModel::ShowProfile(PiezoProfile profile, bool doubleGraph) {
    beginResetModel();
    profile_ = std::move(profile);
    double_ = doubleGraph;
    // The row number alone identifies the cached texts, so they must be dropped here: row 2 of the
    // old profile would otherwise be shown as row 2 of the new one.
    cachedRow_ = -1;
    endResetModel();
}

// Header rows, column 0 and columns past kPiezoRowCells are asked for singly; other cells come
// from a cached row, rebuilt when the row changes. Data rows go in pairs after the two headers:
// row 4 is (4 - 2) / 2 = section 1, even, so supply; row 5 is also section 1, odd, so return.
std::string PiezoTableModel::cellText(int row, int column) const {
    if (row < 2 || column < 1 || column > kPiezoRowCells)
        return piezoTableCell(profile_, double_, row, column);
    if (row != cachedRow_) {
        const auto section = static_cast<std::size_t>((row - 2) / 2);
        cached_ =
            FillFromGraph(section, row % 2 == 0 ? model::kSupplyPipe : model::kReturnPipe, double_, profile_);
        cachedRow_ = row;
    }
    // The cached row starts at table column 1, hence the shift by one.
    return cached_[static_cast<std::size_t>(column - 1)];
}

int PiezoTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so Qt expects 0 for a valid parent.
    return parent.isValid() ? 0 : piezoTableRows(profile_.points.size());
}

int PiezoTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kPiezoTableColumns;
}

QVariant PiezoTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(cellText(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole)
        return index.row() < 2 || index.column() <= 6 ? QVariant(Qt::AlignCenter)
                                                      : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::BackgroundRole && (index.row() < 2 || index.column() == 0))
        return QGuiApplication::palette().button();
    return {};
}

// Window --------------------------------------------------------------------

PiezoTableWindow::PiezoTableWindow(QWidget* parent) : QTableView(parent), model_(new PiezoTableModel(this)) {
    setObjectName(QStringLiteral("PiezoTable"));
    setWindowTitle(QStringLiteral("Пьезометрический график: таблица"));
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setWordWrap(true);
    setColumnWidth(0, 12);
    for (int c = 1; c < kPiezoTableColumns; ++c)
        setColumnWidth(c, c == 2 || c == 5 ? 110 : 80);
    auto add = [this](int id, const QString& text, const QString& tip, const QKeySequence& keys,
                      auto handler) {
        auto* action = new QAction(text, this);
        action->setData(id);
        action->setToolTip(tip);
        action->setShortcut(keys);
        // The shortcut works only while the focus is in this window, so several open tables do not
        // compete for the copy key.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    add(piezotablecommand::copy, QStringLiteral("Копировать"),
        QStringLiteral("Сохранить выделение в буфере обмена\nКопировать"), QKeySequence::Copy,
        [this] { CopyText(); });
    add(piezotablecommand::exportWorkbook, QStringLiteral("Экспорт в MS Excel"), QString(), QKeySequence(),
        [this] {
            // The folder and the callbacks are read when the action runs, so the owner may set
            // them after construction.
            const std::string failure = ExportWorkbook(workbookFolder);
            if (!failure.empty() && failed)
                failed(failure);
        });
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void PiezoTableWindow::ShowProfile(const PiezoProfile& profile, bool doubleGraph) {
    model_->ShowProfile(profile, doubleGraph);
    spanHeaders();
}

void PiezoTableWindow::spanHeaders() {
    // Starts from no spans, so that showing another profile does not add to the spans of the last
    // one.
    clearSpans();
    if (model_->rowCount() < 2)
        return;
    // Equal neighbouring captions of row 0 become one cell.
    int start = 1;
    // Runs one step past the last column so that the final run is closed too. With captions A, A,
    // B in columns 1 to 3, the change at c = 3 spans two cells from column 1. Empty captions are
    // never merged.
    for (int c = 2; c <= kPiezoTableColumns; ++c) {
        const bool same = c < kPiezoTableColumns && model_->cellText(0, c) == model_->cellText(0, start) &&
                          !model_->cellText(0, start).empty();
        if (same)
            continue;
        // A run of one cell needs no span, and Qt warns when asked for one.
        if (c - start > 1)
            setSpan(0, start, 1, c - start);
        start = c;
    }
    setRowHeight(0, kHeaderHeight0);
    setRowHeight(1, kHeaderHeight1);
}

std::string PiezoTableWindow::tableText() const {
    return piezoTableText(model_->rowCount(), model_->columnCount(),
                          [this](int r, int c) { return model_->cellText(r, c); });
}

void PiezoTableWindow::CopyText() {
    // Override cursors are stacked, so this call needs its matching restore below.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::clipboard()->setText(QString::fromStdString(tableText()));
    QGuiApplication::restoreOverrideCursor();
}

std::string PiezoTableWindow::ExportWorkbook(const std::string& outputFolder,
                                             const std::filesystem::path& programFolder) {
    return exportPiezoWorkbook(model_->profile(), model_->doubleGraph(), kTableExportRow, {}, outputFolder,
                               viewer, programFolder);
}

} // namespace pelta::piezo
