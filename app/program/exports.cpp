// pelta's exports for the programs and libraries it hosts: the dialog
// library binds getPeltaDlg, OpcVar and peltaPrompter from here when pelta
// loads it.

#include "app/program/peltaexports.h"
#include "platform/prompt/prompter.h"

#define PELTA_EXPORT extern "C" __attribute__((visibility("default")))

// The page "Схема" (a CSchemeViewPage) with a scheme view of `document`; null for a null document.
PELTA_EXPORT void* getPeltaDlg(void* parent, void* document, void* data) {
    return pelta::app::schemePageFor(static_cast<QWidget*>(parent), document, data);
}

// A scheme view (a QWidget) that the host shows itself.
PELTA_EXPORT void* getPeltaView(void* parent, void* data) {
    return pelta::app::newSchemeView(static_cast<QWidget*>(parent), data);
}

// A frame over the whole parent with a scheme view of `document`; `view` is not used.
PELTA_EXPORT void createPeltaView(void* document, void* parent, void* frame, void*) {
    pelta::app::createSchemeViewIn(document, static_cast<QWidget*>(parent), static_cast<QWidget*>(frame));
}

// Edits one record (key -1: the first); the dialog's end code, 0 when there is nothing to edit.
PELTA_EXPORT int edit(const char* database, const char* table, int key) {
    return pelta::app::editWithRecordDialog(database, table, key);
}

// The chosen OPC item as UTF-8, kept by pelta until the next call; "" on cancel.
PELTA_EXPORT const char* OpcVar() {
    return pelta::app::chosenOpcItem();
}

// pelta's process-wide prompter (a pelta::prompt::Prompter): the dialog
// library's questions and messages go to it and so to pelta's screen.
PELTA_EXPORT void* peltaPrompter() {
    return &pelta::prompt::prompter();
}
