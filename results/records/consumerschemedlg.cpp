/*
 * Shows one database record as rows of a grid and stores the edited values back into the cursor it
 * was given. The constructor fills the grid, and rowFields_ then ties grid rows to field numbers
 * for OK and for the field help. OK commits the open cell editor, hands the rows to
 * writeChangedFields and closes only when no error comes back; writing the record is left to
 * whoever opened the dialog. For a real consumer the same class is opened again on a child cursor,
 * and there showConsumerScheme is that caller and writes or deletes the row.
 */
#include "results/records/consumerschemedlg.h"

#include <QPushButton>

#include <filesystem>

#include "dbaccess/dbfile.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/sqltext.h"
#include "platform/prompt/prompter.h"
#include "results/gui/tablehelpdlg.h"
#include "results/recordfields.h"
#include "results/records/editflexgrid.h"
#include "results/tablehelp.h"

namespace pelta::results {

namespace {

const std::string kConsumer = "Потребитель реальный";
const std::string kElevator = "Элеватор";
const std::string kTubeExchanger = "Теплообменник трубчатый";

// Decides for which tables the delete button is shown and enabled. The real consumer's table is
// not among them, so its own dialog offers no deletion, while those of its elevator and tube
// exchanger do.
bool deletesRows(const std::string& table) {
    for (const char* name : {"Элеватор", "Теплообменник трубчатый", "Узел с заданным напором",
                             "Узел подпитки", "Водоразборный прибор"})
        if (table == name)
            return true;
    return false;
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

void warn(const std::string& text) {
    prompt::prompter().messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
}

} // namespace

CConsumerSchemeDlg::CConsumerSchemeDlg(QWidget* parent, dbaccess::CDbFile& cursor, const std::string& table,
                                       int lastFieldBefore, const std::string& programFolder)
    : RecordGridDialog(parent), cursor_(cursor), table_(table), programFolder_(programFolder) {
    setObjectName(QStringLiteral("CConsumerSchemeDlg"));
    setWindowTitle(qt(table));
    fillGrid(lastFieldBefore);
    schemeButton()->hide();
    schemeButton()->setEnabled(false);
    const bool consumer = table == kConsumer;
    elevatorButton()->setVisible(consumer);
    tubeButton()->setVisible(consumer);
    deleteButton()->setVisible(deletesRows(table));
    deleteButton()->setEnabled(deletesRows(table));
    connect(elevatorButton(), &QPushButton::clicked, this, [this] { showConsumerScheme(kElevator); });
    connect(tubeButton(), &QPushButton::clicked, this, [this] { showConsumerScheme(kTubeExchanger); });
    // done() bypasses accept(), so the cell texts are not stored into the cursor when the record
    // is to be deleted.
    connect(deleteButton(), &QPushButton::clicked, this, [this] { done(kDeleteResult); });
}

// Entry 0 of rowFields_ is a dummy for the header, so grid row and index agree. With shown fields
// 1, 2, 3 the list becomes 0, 2, 3: three grid rows, of which row 1 holds field 2. The names and
// captions below follow the same index.
void CConsumerSchemeDlg::fillGrid(int lastFieldBefore) {
    CEditFlexGrid& table = *grid();
    const std::vector<int> shown = shownRecordFields(cursor_, lastFieldBefore);
    // The first shown field (normally the key) sits under the header row.
    rowFields_.assign(1, 0);
    for (std::size_t k = 1; k < shown.size(); ++k)
        rowFields_.push_back(shown[k]);
    table.setColumnCount(4);
    table.setRowCount(static_cast<int>(std::max<std::size_t>(rowFields_.size(), 1)));
    std::vector<std::string> names;
    for (int field : rowFields_)
        names.push_back(field ? cursor_.GetFieldName(field) : std::string());
    std::string sourceTable;
    if (cursor_.GetFieldCount() > 0)
        cursor_.GetFieldSourceTable(1, sourceTable);
    // A cursor without fields, or one whose first field names no source table, falls back to the
    // dialog's own table name for the captions.
    if (sourceTable.empty())
        sourceTable = table_;
    const std::string helpDatabase =
        (std::filesystem::path(programFolder_) / std::filesystem::path(u8"Help_Основная.mdb")).string();
    const std::vector<RecordCaption> captions = recordCaptions(helpDatabase, sourceTable, names);
    for (std::size_t row = 1; row < rowFields_.size(); ++row) {
        const int r = static_cast<int>(row);
        table.setCellText(r, 0, QString::number(r));
        table.setCellText(r, 1, qt(captions[row].caption.empty() ? names[row] : captions[row].caption));
        table.setCellText(r, 2, qt(cursor_.GetFieldString(rowFields_[row])));
        table.setCellText(r, 3, qt(captions[row].unit));
        table.item(r, 2)->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    const char* headers[] = {"№", "Наименование", "Значение", "Ед.изм."};
    for (int column = 0; column < 4; ++column)
        table.setCellText(0, column, QString::fromUtf8(headers[column]));
    const int widths[] = {500, 5950, 1700, 800};
    for (int column = 0; column < 4; ++column)
        table.setColumnWidthTwips(column, widths[column]);
    table.applyGridColours();
    table.markFixedCells();
    if (table.rowCount() > 1)
        table.setCurrentCell(1, 2);
}

int CConsumerSchemeDlg::fieldOfRow(int row) const {
    return row >= 1 && static_cast<std::size_t>(row) < rowFields_.size()
               ? rowFields_[static_cast<std::size_t>(row)]
               : 0;
}

void CConsumerSchemeDlg::accept() {
    // Text still in an open editor reaches its cell only through this commit; without it the last
    // typed value would be missing from the edits.
    grid()->CommitCellEdit();
    std::vector<FieldEdit> edits;
    for (int row = 1; row < grid()->rowCount(); ++row)
        if (const int field = fieldOfRow(row))
            edits.push_back({field, grid()->cellText(row, 2).toStdString()});
    const FieldWrite written = writeChangedFields(cursor_, edits);
    writtenFields_ = written.written;
    if (!written.error.empty()) {
        warn(written.error);
        // Returning before QDialog::accept() keeps the dialog open with the typed texts;
        // writtenFields_ already holds the result of this attempt.
        return;
    }
    QDialog::accept();
}

void CConsumerSchemeDlg::showCurrentFieldHelp() {
    const int field = fieldOfRow(grid()->currentRow());
    if (field)
        showFieldHelpText(table_, cursor_.GetFieldName(field), this, programFolder_);
}

int CConsumerSchemeDlg::runChild(CConsumerSchemeDlg& child) {
    return runDialog_ ? runDialog_(child) : child.exec();
}

void CConsumerSchemeDlg::showConsumerScheme(const std::string& table) {
    // The child dialogs run this same class with another table name and stop here, so the nesting
    // ends at one level.
    if (table_ != kConsumer)
        return;
    // kod and uzel together link the consumer to its row in the other table. They are read from
    // the cursor, not from the grid, so text typed but not yet stored plays no part.
    const std::string kod = cursor_.GetFieldString("kod");
    const std::string uzel = cursor_.GetFieldString("uzel");
    dao::Database* database = cursor_.GetDatabase();
    if (!database)
        return;
    dbaccess::CDbFile child(&cursor_);
    try {
        if (!database->tableExists(table))
            return;
        dao::SqlText find;
        find.sql("SELECT * FROM ")
            .table(table)
            .sql(" WHERE ")
            .field("kod")
            .sql(" = ")
            .value(dao::Variant(kod));
        find.sql(" AND ").field("uzel").sql(" = ").value(dao::Variant(uzel));
        if (!child.OpenRecordset(find))
            return;
        const bool stored = child.GetRecordCount() > 0;
        if (stored) {
            child.MoveTo(1);
            child.Edit();
        } else {
            // No row yet: a new one is prepared with the consumer's kod and uzel filled in, so
            // that the search above finds it next time.
            child.AddNew();
            child.SetFieldText(child.FindField("kod"), kod);
            child.SetFieldText(child.FindField("uzel"), uzel);
        }
        CConsumerSchemeDlg dialog(this, child, table, 0, programFolder_);
        dialog.setDialogRunner(runDialog_);
        const int end = runChild(dialog);
        if (end == QDialog::Accepted) {
            dbaccess::writeRecord(child);
        } else if (end == kDeleteResult && stored) {
            database->beginTrans();
            if (child.DeleteRecord())
                database->commitTrans();
            else {
                database->rollback();
                warn("Запись таблицы " + table + " не удалена");
            }
        }
    } catch (const dao::DaoException& error) {
        warn(error.what());
    }
    child.CloseRecordset();
}

} // namespace pelta::results
