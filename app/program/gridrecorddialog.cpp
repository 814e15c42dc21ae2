/*
 * Builds a fresh dialog for each run over the caller's cursor and returns what exec() gives as end
 * code.
 */
#include "app/program/gridrecorddialog.h"

#include "platform/fs/folders.h"
#include "results/records/consumerschemedlg.h"

namespace pelta::app {

int GridRecordDialog::run(dbaccess::CDbFile& cursor, const std::string& table, int mode, QWidget* parent) {
    results::CConsumerSchemeDlg dialog(parent, cursor, table, mode, fs::programFolder().string());
    return dialog.exec();
}

} // namespace pelta::app
