#pragma once
// The calls into the program that loaded the library: the scheme page of an
// element window, the choice of an OPC item and the host's prompter. The
// library binds them from the host's exports when it loads; a host that
// exports none leaves them null, and the windows go without them.

#include <QString>

class QWidget;

namespace pelta::dialogs {

struct PeltaImports {
    // The page "Схема" with a scheme view of `document` (a QWidget), or null.
    void* (*getPeltaDlg)(void* parent, void* document, void* data) = nullptr;
    // The chosen OPC item as UTF-8, owned by the host until its next call; "" on cancel.
    const char* (*OpcVar)() = nullptr;
    // The host's process-wide prompter (a pelta::prompt::Prompter), asked at each question.
    void* (*peltaPrompter)() = nullptr;
};

PeltaImports& peltaImports();

// Sends the library's questions and messages to the host's prompter, so they
// appear on the host's screen; without the host's export the library's own
// prompter answers. Called once the imports are bound.
void useHostPrompter();

// The page "Схема" of a window: null without a document or without the host's export.
QWidget* schemePage(QWidget* parent, void* document, void* data);
// Whether the host offers the choice of an OPC item.
bool canChooseOpcVariable();
// The OPC item the user chose in the host; empty on cancel or without the host's export.
QString chooseOpcVariable();

} // namespace pelta::dialogs
