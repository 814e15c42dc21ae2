#pragma once
// The windows the exports use until their own are built: a record dialog
// that edits every field of the record as text, and an OPC chooser that asks
// for the server and the item identifier by name.

#include "app/program/recordeditor.h"

namespace pelta::app {

class FieldRecordDialog : public RecordDialog {
public:
    int run(dbaccess::CDbFile& cursor, const std::string& table, int mode, QWidget* parent) override;
};

class NamedOpcChooser : public OpcChooser {
public:
    bool isConnected() const override { return !server_.isEmpty(); }
    bool connectServer(QWidget* parent) override;
    std::optional<QString> chooseItem(QWidget* parent) override;

private:
    QString server_;
};

} // namespace pelta::app
