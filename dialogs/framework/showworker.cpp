/*
 * Runs one modal element window inside a database set of its own and turns its end code, or an
 * exception, into the caller's result. Both exports describe their window in a WindowRun and hand
 * it to runWindow, which opens the set, creates the window by its class name, and commits or rolls
 * back. The hooks for preparation, loading and messages are process-wide and may be empty, in
 * which case they are skipped or the prompter is used. The export session is shared with the
 * windows and outlives them, so showObjectFromName puts parts of it back after a nested window.
 */
#include "dialogs/framework/showworker.h"

#include <exception>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/elementkinds.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/libraryprofile.h"
#include "dialogs/framework/lookuplists.h"
#include "dialogs/framework/windowclasses.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"
#include "platform/fs/fserror.h"
#include "platform/prompt/prompter.h"

namespace pelta::dialogs {

namespace {

// A static inside the function exists from its first use, whatever the order in which the static
// objects of other files are built.
std::function<void()>& windowPreparation() {
    static std::function<void()> prepare;
    return prepare;
}

// Building a std::string from a null pointer is undefined, so null has to be caught here.
std::string textOf(const char* text) {
    return text ? std::string(text) : std::string();
}

struct LibraryCalls {
    LibraryCall load;
    LibraryCall paths;
};

LibraryCalls& libraryCalls() {
    static LibraryCalls calls;
    return calls;
}

std::function<void(const std::string&)>& messageSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

void showMessage(const std::string& text) {
    if (auto& sink = messageSink()) {
        sink(text);
        return;
    }
    prompt::prompter().messageBox(text, "Strova", prompt::Buttons::Ok, prompt::Icon::Warning,
                                  prompt::Answer::Ok);
}

// The defaults suit an element window. Leaving `kind` empty skips the lookup lists, and leaving
// `key` null opens the window with key 0.
struct WindowRun {
    std::string windowClass;
    std::string kind;
    std::string workspace;
    std::string baseFolder;
    std::string databasePath;
    int* key = nullptr; // null: no transaction, nothing written back
    bool transaction = true;
    int endDao = 0;
    void* parent = nullptr;
};

// Opens the set, runs the window, ends the transaction by its end code.
int runWindow(const WindowRun& run) {
    if (auto& prepare = windowPreparation())
        prepare();
    daoStart();
    const ExportSession& session = exportSession();
    // The scheme's own path is handed over as the fallback for the `mag_fn` setting.
    const std::string magPath = libraryProfile().getString(kSettingsSection, "mag_fn", run.databasePath);
    CDatabaseSet databases;
    try {
        databases.Open(run.workspace, run.baseFolder, run.databasePath, magPath, session.mapDatabasePath);
        if (run.transaction)
            databases.BeginTrans();
    } catch (const dao::DaoException& e) {
        showMessage(e.description());
        return kEndFailed;
    }
    int result = kEndFailed;
    try {
        // The kind's lookup lists, read again for every window, before its pages.
        if (!run.kind.empty())
            loadLookupLists(run.baseFolder, run.databasePath, run.kind);
        WindowRequest request{run.windowClass, run.kind, &databases, run.key ? *run.key : 0, run.parent};
        // The window lives only inside this try block, so it is destroyed before the databases
        // close below, also when something throws.
        std::unique_ptr<ElementWindow> window = windowClasses().create(request);
        const int end = window->runModal();
        // Only end code 1 commits. Codes 2, 2005 and 2006 all roll back, and still reach the
        // caller as the result.
        if (run.transaction) {
            if (end == kEndOk)
                databases.CommitTrans();
            else
                databases.Rollback();
        }
        // The key the window ended on, whatever the end: after a rollback a
        // row the window created is gone, which its end code tells.
        if (run.key)
            *run.key = window->resultKey();
        // Taken over last: when CommitTrans throws, the caller gets kEndFailed and not the
        // window's 1, and the key is not written back.
        result = end;
    } catch (const dao::DaoException& e) {
        showMessage(e.description());
        result = kEndFailed;
    } catch (const fs::FsError& e) {
        showMessage(e.what());
        result = kEndFailed;
    } catch (...) {
        showMessage("Неизвестная ошибка");
        result = kEndCancel;
    }
    // Reached after a failed window as well, since each catch above falls through to here.
    if (run.endDao)
        daoEnd();
    databases.Close(); // a transaction still pending is discarded
    return result;
}

} // namespace

void setWindowPreparation(std::function<void()> prepare) {
    windowPreparation() = std::move(prepare);
}

void setLibraryLoading(LibraryCall load, LibraryCall paths) {
    libraryCalls() = LibraryCalls{std::move(load), std::move(paths)};
}

// Setting an empty sink brings the prompter back.
void setMessageSink(std::function<void(const std::string& text)> sink) {
    messageSink() = std::move(sink);
}

void showLibraryMessage(const std::string& text) {
    showMessage(text);
}

bool daoStart() {
    return true;
}

// Loops over its own copy of the list, so a close that changes the workspace's list cannot upset
// the loop.
void daoEnd() {
    dao::Workspace& workspace = dao::Workspace::defaultWorkspace();
    const std::vector<dao::Database*> open = workspace.databases();
    for (dao::Database* database : open)
        database->close();
}

int showObjectFromName(const char* kindText, const char* baseFolder, const char* databasePath, int* key,
                       int endDao, void* parent) {
    if (!key)
        return kEndFailed;
    ExportSession& session = exportSession();
    const std::string kind = textOf(kindText);
    // The reference tables of the windows load once, before the first window.
    const std::string outerLookupKind = session.lookupKind;
    const LibraryCalls& calls = libraryCalls();
    if (session.firstCall && calls.load)
        calls.load(kind, textOf(baseFolder), textOf(databasePath));
    // Cleared whether or not a `load` hook was set, so the hook has to be in place before the
    // first call.
    session.firstCall = false;
    if (calls.paths)
        calls.paths(kind, textOf(baseFolder), textOf(databasePath));
    // Read again at every element window, so a changed setting counts from the next one.
    session.showAllLoads = libraryProfile().getInt(kSettingsSection, "IsDop", 0);

    WindowRun run;
    run.windowClass = chooseWindowClass(textOf(baseFolder), kind);
    run.kind = kind;
    run.workspace = workspaceName(kind);
    run.baseFolder = textOf(baseFolder);
    run.databasePath = textOf(databasePath);
    run.key = key;
    run.endDao = endDao;
    run.parent = parent;
    // The generic window may change the edit permission for its pages.
    const int isEdit = session.isEdit;
    const int result = runWindow(run);
    if (run.windowClass == kGenericWindow)
        session.isEdit = isEdit;
    // A window opened from another one leaves the outer kind's lookup lists current.
    session.lookupKind = outerLookupKind;
    session.helpDatabase = kMainHelpDatabase;
    return result;
}

int showUnvisual(const char* baseFolder, const char* databasePath, int endDao) {
    ExportSession& session = exportSession();
    // The session may still hold the result context of an earlier element window; it is replaced
    // before this window can read it.
    session.result = ResultContext{"", -1, -1};
    // Only `paths` runs here, with an empty kind. The `load` hook and the first-call flag are left
    // for the first element window.
    if (const LibraryCalls& calls = libraryCalls(); calls.paths)
        calls.paths({}, textOf(baseFolder), textOf(databasePath));
    WindowRun run;
    run.windowClass = kUnvisualWindow;
    run.workspace = kUnvisualWorkspace;
    run.baseFolder = textOf(baseFolder);
    run.databasePath = textOf(databasePath);
    run.transaction = false;
    run.endDao = endDao;
    return runWindow(run);
}

} // namespace pelta::dialogs
