#pragma once
// What pelta's five exports do, apart from their C interface (exports.cpp in
// the program): the scheme page and views for a host, the record editor and
// the OPC item choice. Each runs on pelta's user-interface thread.

#include <QWidget>

#include "app/program/schemeviewpage.h"

namespace pelta::app {

// How the scheme page and the exported views make a view of a document (a
// model::CPeltaDoc); the program's default makes the main frame's view.
SchemeViewMaker& schemeViewMaker();

// The page "Схема" for `document`; null for a null document.
CSchemeViewPage* schemePageFor(QWidget* parent, void* document, void* data);
// A scheme view without a document, not shown: the host shows it.
QWidget* newSchemeView(QWidget* parent, void* data);
// A frame over the whole of `parent` holding a view of `document`, focused.
// `frame` is the host's frame widget (null: one is made).
void createSchemeViewIn(void* document, QWidget* parent, QWidget* frame);
// `edit` through the installed record dialog.
int editWithRecordDialog(const char* path, const char* table, int key);
// `OpcVar`: the chosen item as UTF-8, kept until the next call.
const char* chosenOpcItem();

} // namespace pelta::app
