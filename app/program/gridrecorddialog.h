#pragma once
// The export `edit`'s record dialog: pelta's grid record dialog over the
// host's record, with captions and help from the program folder.

#include "app/program/recordeditor.h"

namespace pelta::app {

class GridRecordDialog : public RecordDialog {
public:
    int run(dbaccess::CDbFile& cursor, const std::string& table, int mode, QWidget* parent) override;
};

} // namespace pelta::app
