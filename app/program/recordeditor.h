#pragma once
// pelta's editor of one record for a host (the export `edit`), and the
// choice of an OPC item (the export `OpcVar`). The record dialog and the
// OPC dialogs are interfaces: the program installs its windows, tests
// recording stand-ins.

#include <QString>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::app {

// The record dialog: edits the current record of `cursor` (already in Edit)
// of `table`; its end code (QDialog::Accepted is OK).
class RecordDialog {
public:
    virtual ~RecordDialog() = default;
    virtual int run(dbaccess::CDbFile& cursor, const std::string& table, int mode, QWidget* parent) = 0;
};

// The record dialog's mode for a table: 11 for exactly "Теплообменник".
int recordDialogMode(const std::string& table);

// Edits record `key` of `table` in the database at `path` (key -1: the first
// record). Returns the dialog's end code; 0 when the database, the table or
// the record is not there, and then nothing is written. OK writes the record
// with the operator and date stamps.
int editRecord(const char* path, const char* table, int key, RecordDialog& dialog, QWidget* parent);

// The OPC server connection and the item choice.
class OpcChooser {
public:
    virtual ~OpcChooser() = default;
    virtual bool isConnected() const = 0;
    // The server setting; false when cancelled or the connection fails.
    virtual bool connectServer(QWidget* parent) = 0;
    // The item the user chose; nothing on cancel.
    virtual std::optional<QString> chooseItem(QWidget* parent) = 0;
};

// The chosen item: the server setting first when there is no connection; ""
// on cancel or failure.
QString chooseOpcItem(OpcChooser& chooser, QWidget* parent);

// The windows the exports use; the program installs its own, tests theirs.
struct ExportWindows {
    std::unique_ptr<RecordDialog> recordDialog;
    std::unique_ptr<OpcChooser> opcChooser;
    QWidget* mainWindow = nullptr; // the parent of their dialogs
};
ExportWindows& exportWindows();

} // namespace pelta::app
