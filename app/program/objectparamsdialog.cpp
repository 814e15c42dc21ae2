/*
 * Shows one object's parameters at a chosen moment of the process archive in a read-only grid,
 * with copying and help on a row's field. The constructor sizes the grid from the table's columns;
 * Fill() then asks for the moment and writes the rows, and the dialog is run only if it returned
 * true. Fill() also notes in rowColumns_ which table column each row shows, and the field help
 * depends on that.
 */
#include "app/program/objectparamsdialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/gui/dialogs/momentdialog.h"
#include "app/runs/archivetemperatures.h"
#include "dbaccess/twips.h"
#include "model/objectparams.h"
#include "platform/archive/processarchive.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/fs/folders.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "results/gui/tablehelpdlg.h"
#include "results/records/editflexgrid.h"

namespace pelta::app {

namespace {

// The object's kod and uzel, for the caption.
std::pair<std::string, std::string> objectKey(dao::Database& scheme, const std::string& table, long key) {
    // No record and a database error both give two empty strings. The caption is extended only
    // when uzel is not empty, so it then stays the plain title.
    try {
        dao::Recordset rs(scheme);
        rs.open("SELECT [kod], [uzel] FROM " + dao::bracketName(table) + " WHERE [nomer] = ?",
                dao::Params{dao::Variant(static_cast<std::int64_t>(key))}, dao::RecordsetType::Snapshot,
                dao::ReadOnly);
        if (!rs.isEOF())
            return {rs.value(0).isNullish() ? "" : rs.value(0).toText(),
                    rs.value(1).isNullish() ? "" : rs.value(1).toText()};
    } catch (const dao::DaoException&) {
    }
    return {};
}

// Counts the columns through a query whose condition is never true, so no records are read; a
// database error counts as 0.
int tableColumnCount(dao::Database& scheme, const std::string& table) {
    try {
        dao::Recordset rs(scheme);
        rs.open("SELECT * FROM " + dao::bracketName(table) + " WHERE 1 = 0", dao::RecordsetType::Snapshot,
                dao::ReadOnly);
        return rs.fieldCount();
    } catch (const dao::DaoException&) {
        return 0;
    }
}

} // namespace

CObjectParamsDlg::CObjectParamsDlg(QWidget* parent, dao::Database& scheme, const std::string& table,
                                   const QString& title, long firstKey, long secondKey, Sources sources)
    : QDialog(parent), scheme_(scheme), table_(table), firstKey_(firstKey), secondKey_(secondKey),
      sources_(std::move(sources)), grid_(new results::CEditFlexGrid(this)), copyAction_(new QAction(this)) {
    // -1 stands for no key. A lone key is moved to the front, so (-1, 7) becomes (7, -1), and from
    // here on secondKey_ alone tells whether there are two.
    if (firstKey_ == -1)
        std::swap(firstKey_, secondKey_);
    const bool twoKeys = secondKey_ != -1;
    QString caption = title;
    const auto [kod, uzel] = objectKey(scheme_, table_, firstKey_);
    if (!uzel.empty())
        caption += QStringLiteral(" (%1 %2) ").arg(QString::fromStdString(kod), QString::fromStdString(uzel));
    setWindowTitle(caption);
    resize(720, 420); // the template's 475 x 249 dialog units

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
    grid_->setObjectName(QStringLiteral("c1216"));
    // A first column above the last makes the editable range empty.
    grid_->firstEditableColumn = 1;
    grid_->lastEditableColumn = 0; // read-only
    // Row 0 holds the headings, so a table of 12 columns leaves rows 1 to 11 for parameters. The
    // minimum of 1 keeps the heading row when the count came back as 0.
    grid_->setRowCount(std::max(tableColumnCount(scheme_, table_), 1));
    grid_->setColumnCount(twoKeys ? 5 : 4);
    const QStringList headers = twoKeys ? QStringList{"№", "Наименование", "Значение", "Значение", "Ед.изм."}
                                        : QStringList{"№", "Наименование", "Значение", "Ед.изм."};
    for (int c = 0; c < headers.size(); ++c)
        grid_->setCellText(0, c, headers[c]);
    // Joins the headings of the two value columns, 2 and 3, into one cell.
    if (twoKeys)
        grid_->setSpan(0, 2, 1, 2);
    grid_->setColumnWidthTwips(0, 500);
    grid_->setColumnWidthTwips(1, twoKeys ? 5500 : 6300);
    for (int c = 2; c < grid_->columnCount(); ++c)
        grid_->setColumnWidthTwips(c, 1200);
    // The loop has given the unit column 1200 as well; this sets its own width, 850 at index 4
    // with two keys.
    grid_->setColumnWidthTwips(grid_->columnCount() - 1, twoKeys ? 850 : 1200);
    grid_->applyGridColours();
    grid_->markFixedCells();
    grid_->setCurrentCell(1, 2);

    copyAction_->setText(QStringLiteral("Копировать"));
    copyAction_->setShortcut(QKeySequence::Copy);
    addAction(copyAction_);
    connect(copyAction_, &QAction::triggered, this, &CObjectParamsDlg::OnCopy);
    auto* help = new QAction(this);
    help->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    addAction(help);
    connect(help, &QAction::triggered, this, &CObjectParamsDlg::OnFieldHelp);
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The grid's context menu is built from the grid's own actions, so the action is added here
    // too; adding it to the dialog serves the shortcut.
    grid_->addAction(copyAction_);
}

// False means that there is no archive or that no moment was chosen; the grid then keeps only its
// headings.
bool CObjectParamsDlg::Fill() {
    if (!sources_.archive)
        return false;
    // A chooseMoment set in the sources takes the place of the moment dialog.
    const std::optional<std::int64_t> moment =
        sources_.chooseMoment ? sources_.chooseMoment(this) : askMoment(this);
    if (!moment)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<model::ObjectParamRow> rows =
        model::objectParamRows(scheme_, table_, firstKey_, *sources_.archive, *moment, sources_.helpDatabase,
                               sources_.unitsDatabase);
    QApplication::restoreOverrideCursor();
    // Indexed by grid row; -1 marks the headings and the rows without a parameter, which
    // OnFieldHelp() passes over.
    rowColumns_.assign(static_cast<std::size_t>(grid_->rowCount()), -1);
    int row = 1;
    for (const model::ObjectParamRow& r : rows) {
        // The grid does not grow here: parameters beyond its last row are left out.
        if (row >= grid_->rowCount())
            break;
        rowColumns_[static_cast<std::size_t>(row)] = r.column;
        grid_->setCellText(row, 0, QString::number(r.column));
        grid_->setCellText(row, 1, QString::fromStdString(r.name));
        grid_->setCellText(row, 2, QString::fromStdString(r.value));
        // Counted from the end because the unit's column depends on the layout: 3 with one key, 4
        // with two.
        grid_->setCellText(row, grid_->columnCount() - 1, QString::fromStdString(r.unit));
        grid_->item(row, 1)->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        // item() is null for a cell that holds no item, hence the check before aligning.
        for (int c = 2; c < grid_->columnCount(); ++c)
            if (QTableWidgetItem* cell = grid_->item(row, c))
                cell->setTextAlignment(Qt::AlignCenter);
        ++row;
    }
    grid_->markFixedCells();
    return true;
}

// Takes the whole grid below the headings, whatever is selected; rows without a parameter are
// passed on as empty cells.
std::string CObjectParamsDlg::copyText() const {
    std::vector<std::vector<std::string>> rows;
    for (int r = 1; r < grid_->rowCount(); ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < grid_->columnCount(); ++c)
            cells.push_back(grid_->cellText(r, c).toStdString());
        rows.push_back(std::move(cells));
    }
    return model::tabSeparatedText(rows);
}

void CObjectParamsDlg::OnCopy() {
    QApplication::clipboard()->setText(QString::fromStdString(copyText()));
}

void CObjectParamsDlg::OnFieldHelp() {
    const int row = grid_->currentRow();
    // currentRow() is -1 without a current cell, and rowColumns_ is still empty before Fill(), so
    // both bounds are checked before the lookup.
    if (row < 0 || static_cast<std::size_t>(row) >= rowColumns_.size() || rowColumns_[row] < 0)
        return;
    try {
        dao::Recordset rs(scheme_);
        rs.open("SELECT * FROM " + dao::bracketName(table_) + " WHERE 1 = 0", dao::RecordsetType::Snapshot,
                dao::ReadOnly);
        // The stored number counts the table's fields from 0; the empty query above is opened just
        // to turn it into a field name.
        if (rowColumns_[row] < rs.fieldCount())
            results::showFieldHelpText(table_, rs.field(rowColumns_[row]).name, this,
                                       sources_.programFolder.string());
    } catch (const dao::DaoException&) {
    }
}

void CObjectParamsDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Converts pixels to twips, 1440 to the inch, and gives the name column what the others leave.
    // The 3300 cover 500 + 1200 + 1200 and 400 to spare. At 96 dpi a width of 960 pixels is 14400
    // twips, which leaves 11100, or 10300 with a second key.
    const int twips =
        event->size().width() * 1440 / std::max(logicalDpiX(), 1) - 3300 - (secondKey_ != -1 ? 800 : 0);
    // At 96 dpi a width of 220 pixels already comes to 0; the column then keeps its last width.
    if (twips > 0)
        grid_->setColumnWidthTwips(1, twips);
}

void showObjectParams(QWidget* parent, dao::Database& scheme, const std::string& table, long key,
                      const profile::Profile& profile, prompt::Prompter& prompter) {
    // Declared before the dialog and so destroyed after it, since the sources hold only a pointer
    // to it.
    archive::ProcessArchive archive;
    // A failed opening is reported but does not end the call: the pointer handed on is not null,
    // so Fill() still asks for a moment.
    if (!openSettingsArchive(archive, profile))
        prompter.messageBox(archive.openError() + "\n" + archive.connectionText(), "", prompt::Buttons::Ok,
                            prompt::Icon::Error, prompt::Answer::Ok);
    CObjectParamsDlg::Sources sources;
    sources.archive = &archive;
    sources.programFolder = fs::programFolder();
    sources.helpDatabase = sources.programFolder / "Help_Основная.mdb";
    sources.unitsDatabase =
        fs::locateDataFile("pelta", "Единицы.mdb").value_or(sources.programFolder / "Единицы.mdb");
    // The second key -1 selects the layout with one value column.
    CObjectParamsDlg dialog(parent, scheme, table, QString::fromStdString(table), key, -1,
                            std::move(sources));
    if (!dialog.Fill())
        return;
    dialog.exec();
}

} // namespace pelta::app
