#pragma once
// The registry page "Справочники": the reference tables that "tabs/PS.txt"
// of the program folder lists; choosing one asks the host to open its table
// window (the host decides the database and whether the user may edit it).

#include <QWidget>
#include <filesystem>
#include <functional>

#include "operation/referencetables.h"

class QListWidget;

namespace pelta::operation {

class CReferencePage : public QWidget {
    Q_OBJECT
public:
    // Opens the table of a record; false when nothing opened.
    using OpenTable = std::function<bool(const std::string& name, const ReferenceTableEntry& entry)>;
    CReferencePage(std::filesystem::path programFolder, OpenTable openTable, QWidget* parent = nullptr);

    // Reads the list again.
    void Reload();
    // The record of list line `row` opened; false for an empty line or a name not in the list.
    bool OnSelChange(int row);

    QListWidget* list() const { return list_; }
    const ReferenceList& references() const { return references_; }

private:
    std::filesystem::path programFolder_;
    OpenTable openTable_;
    QListWidget* list_;
    ReferenceList references_;
};

} // namespace pelta::operation
