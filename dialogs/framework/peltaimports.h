#pragma once
// The calls into the program that loaded the library: the scheme page of an
// element window and the choice of an OPC item. The library binds them from
// the host's exports when it loads; a host that exports neither leaves them
// null, and the windows go without them.

#include <QString>

class QWidget;

namespace pelta::dialogs {

struct PeltaImports {
    // The page "Схема" with a scheme view of `document` (a QWidget), or null.
    void* (*getPeltaDlg)(void* parent, void* document, void* data) = nullptr;
    // The chosen OPC item as UTF-8, owned by the host until its next call; "" on cancel.
    const char* (*OpcVar)() = nullptr;
};

PeltaImports& peltaImports();

// The page "Схема" of a window: null without a document or without the host's export.
QWidget* schemePage(QWidget* parent, void* document, void* data);
// Whether the host offers the choice of an OPC item.
bool canChooseOpcVariable();
// The OPC item the user chose in the host; empty on cancel or without the host's export.
QString chooseOpcVariable();

} // namespace pelta::dialogs
