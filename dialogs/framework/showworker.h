#pragma once
// The two exports that open a window: the element window of one record,
// chosen by its element kind, and the window of the objects not drawn on the
// map. Each window runs in its own database set and transaction: end code 1
// commits, any other rolls back. The key of the record the window ended on
// is written back to the caller after every end, also after a rollback took
// away the row the window created for a new element.
//
// Failures: a database exception shows its text and gives 0, a file error
// its text and 0, anything else "Неизвестная ошибка" and 2; a set that
// cannot open or a transaction that cannot begin shows why and gives 0. The
// caller's key is then left as it was.

#include <functional>
#include <string>

namespace pelta::dialogs {

// End codes of a window.
inline constexpr int kEndOk = 1;
inline constexpr int kEndCancel = 2;
inline constexpr int kEndTable = 2005;
inline constexpr int kEndReport = 2006;
// The result of a window that failed on a database or file.
inline constexpr int kEndFailed = 0;

// The workspace name of the window of objects not drawn on the map.
inline constexpr const char* kUnvisualWorkspace = "Система : свой";

// Called before each window: the shared brushes and colours of the windows.
void setWindowPreparation(std::function<void()> prepare);
// The reference tables of the windows: `load` runs once, before the first
// element window of the process; `paths` at every element window and window of
// objects not drawn on the map, with the kind, base folder and database path.
using LibraryCall = std::function<void(const std::string& kind, const std::string& baseFolder,
                                       const std::string& databasePath)>;
void setLibraryLoading(LibraryCall load, LibraryCall paths);
// Where the workers' messages go; by default the process's prompter.
void setMessageSink(std::function<void(const std::string& text)> sink);
// Shows a message of the library through that sink.
void showLibraryMessage(const std::string& text);

// The element window of the record `*key` of `kind`; null texts count as
// empty. A null key opens nothing and gives 0.
int showObjectFromName(const char* kind, const char* baseFolder, const char* databasePath, int* key,
                       int endDao, void* parent);

// The window of the objects not drawn on the map; no transaction: every
// change is written at once.
int showUnvisual(const char* baseFolder, const char* databasePath, int endDao);

// DAO's start, which has nothing to do here, and its end, which closes the
// databases left open in the default workspace.
bool daoStart();
void daoEnd();

} // namespace pelta::dialogs
