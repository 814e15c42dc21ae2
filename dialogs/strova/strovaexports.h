#pragma once
// The interface of libStrova.so: eight functions with C linkage. Texts are
// UTF-8, the record key an int the call may rewrite, the parent window a
// QWidget. The host resolves them by name (pelta at start-up).

extern "C" {

// The element window of record *key of `kind`; its end code. After the end
// code 1 the key of the record the window ended on is written back.
int ShowObjectFromName(const char* kind, const char* baseFolder, const char* databasePath, int* key,
                       int endDao, void* parent);
// The result table and row keys of the next windows (null: none); returns 3.
int ShowOut(const char* table, int key, int secondKey);
// Empties the extra map pages; returns 3.
int InitAddTable();
// Appends one extra map page; returns 3.
int AddTable(const char* first, const char* second, int value);
// The help database of the next element window (1 or 4); returns 0.
int setHelp(int helpDatabase);
// The scheme document (and view data) of the next windows' page "Схема"; returns 3.
int ShowCXEMA(void* document, void* data);
// The window of the objects not drawn on the map; its end code.
int ShowUnvisual(const char* baseFolder, const char* databasePath, int endDao, int unused);
// The edit permission of the next windows (0: read-only); returns 0.
int setIsEdit(int isEdit);
}
