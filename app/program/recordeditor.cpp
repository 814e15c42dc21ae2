/*
 * Edits one record in a fixed order: open the database and table, position the cursor, call Edit,
 * run the dialog, then write. A step that fails before the dialog returns 0 without showing it.
 * The OPC item choice and the process-wide window holder serve the exports.
 */
#include "app/program/recordeditor.h"

#include <QDialog>

#include "dbaccess/dbfile.h"

namespace pelta::app {

namespace {

constexpr int kHeatExchangerMode = 11;

} // namespace

int recordDialogMode(const std::string& table) {
    return table == "Теплообменник" ? kHeatExchangerMode : 0;
}

int editRecord(const char* path, const char* table, int key, RecordDialog& dialog, QWidget* parent) {
    if (!path || !table || !*path || !*table)
        return 0;
    dbaccess::CDbFile cursor;
    if (!cursor.OpenDatabase(path, ""))
        return 0;
    if (!cursor.OpenRecordset(table, false, false))
        return 0;
    // A key of no row edits nothing: the first record is not another's stand-in.
    const bool positioned = key == -1 ? cursor.MoveTo(1) != 0 : cursor.FindByKey(key);
    if (!positioned || !cursor.Edit())
        return 0;
    const int end = dialog.run(cursor, table, recordDialogMode(table), parent);
    // Cancel skips writeRecord and keeps its own code; a failed write turns OK into 0, so Accepted
    // means the record was written.
    if (end == QDialog::Accepted && !dbaccess::writeRecord(cursor))
        return 0;
    cursor.CloseRecordset();
    cursor.CloseDatabase();
    return end;
}

QString chooseOpcItem(OpcChooser& chooser, QWidget* parent) {
    if (!chooser.isConnected() && !chooser.connectServer(parent))
        return {};
    return chooser.chooseItem(parent).value_or(QString());
}

ExportWindows& exportWindows() {
    static ExportWindows windows;
    return windows;
}

} // namespace pelta::app
