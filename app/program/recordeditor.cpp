#include "app/program/recordeditor.h"

#include <QDialog>

#include "dbaccess/dbfile.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/prompt/prompter.h"

namespace pelta::app {

namespace {

constexpr int kHeatExchangerMode = 11;

} // namespace

bool writeRecord(dbaccess::CDbFile& cursor) {
    dao::Database* database = cursor.GetDatabase();
    if (!database)
        return false;
    database->beginTrans();
    try {
        cursor.Update();
        database->commitTrans();
        return true;
    } catch (const dao::DaoException& error) {
        database->rollback();
        prompt::prompter().messageBox(error.what(), "", prompt::Buttons::Ok, prompt::Icon::Warning,
                                      prompt::Answer::Ok);
        return false;
    }
}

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
    if (end == QDialog::Accepted && !writeRecord(cursor))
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
