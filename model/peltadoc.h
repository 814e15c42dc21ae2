#pragma once
// The document of one scheme database file: its one connection and table
// cursor, the working path given to the engine, the per-file rights and the
// create, open, save and close steps. It holds no network (each scheme view
// builds its own CSchemeModel on the document's cursor) and no window: it
// asks the user through a Prompter and reaches the views and file dialogs
// through DocumentViews, both installed by the GUI (scripted in tests).
//
// Rights: a file the logged-in user may not edit is opened on a read-only
// SQLite connection, so no code path can write it. A file opened for editing
// holds the editing claim of its lock file ("<file>.lck") until it closes: a
// second program that opens it works read-only and is told who edits it; so
// does one that finds another instance writing (the write lock, waited for
// as long as the host's lock options say). Every write of the open
// step (surplus system rows, the structure upgrade, the users row of a copy)
// is one transaction or a new file renamed over the old one; the upgrade
// keeps a backup of the file beside it.
//
// Failures: the steps return false after telling the user why (the texts of
// the system); database errors never leave them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/buildpolicy.h"
#include "model/nodekey.h"
#include "model/schemelockfile.h"
#include "platform/fs/rangelock.h"

namespace pelta::dao {
class Database;
}
namespace pelta::dbaccess {
class CDbFile;
}
namespace pelta::profile {
class Profile;
}
namespace pelta::prompt {
class Prompter;
}

namespace pelta::model {

class CSchemeModel;
class CNetworkGraph;

// The logged-in user's rights that decide about a file.
struct DocumentUser {
    bool administrator = false;
    bool modeGroup = false;
};

// What the document needs of the windows around it.
class DocumentViews {
public:
    virtual ~DocumentViews() = default;
    // A save dialog for a scheme file ("Исходные файлы (*.mdb)|*.mdb|", extension
    // MDB, prompts before overwriting); nullopt when cancelled.
    virtual std::optional<std::string> askSchemeFileName(const std::string& initialPath) = 0;
    // The geobase files of a new scheme (dialog "Выберите файл"); nullopt when cancelled.
    virtual std::optional<std::vector<std::string>> chooseGeobaseFiles() = 0;
    // The application's geobase use is switched on or off.
    virtual void setGeobaseUse(bool on) = 0;
    // The document's title became `path`.
    virtual void setTitle(const std::string& path) = 0;
    // Activates the scheme view of the document that shows the scheme of
    // `key` (the empty key: the top level); false when it has no scheme view.
    virtual bool activateViewFor(const NodeKey& key) = 0;
    // The caption of the active scheme view's frame: the path, a blank and the kind title.
    virtual void setViewFrameTitle(const std::string& path, bool administrator) = 0;
};

// "Рабочий файл" for a non-zero file right, "Файл группы режимов" for 0.
std::string fileKindTitle(int fileRight);
// The first row's right of the table users: text beginning T or t is 1, F or
// f is 0, otherwise the number; 1 when the table is missing, empty or unreadable.
int readFileRight(dao::Database& database);

class CPeltaDoc {
public:
    // Where the document's prompts and windows go, who is logged in and where
    // the template lies; the owner sets them before any step.
    struct Host {
        prompt::Prompter* prompter = nullptr; // null: the process's prompter
        DocumentViews* views = nullptr;       // null: no views, no dialogs (a dialog counts as cancelled)
        profile::Profile* profile = nullptr;  // null: the geobase choice is not kept
        DocumentUser user;
        std::string templatePath; // "Основная.mdb" of the program folder
        dbaccess::BuildPolicy policy = dbaccess::programPolicy();
        // How long the open waits for another instance's write lock.
        fs::LockOptions writeLockOptions;
    };

    explicit CPeltaDoc(Host host);
    ~CPeltaDoc();
    CPeltaDoc(const CPeltaDoc&) = delete;
    CPeltaDoc& operator=(const CPeltaDoc&) = delete;

    bool OnNewDocument();
    bool OnOpenDocument(const std::string& path);
    // Copies the file to `path` unless it is the working file; always true.
    bool OnSaveDocument(const std::string& path);
    void OnCloseDocument();
    // "Закрыть схему?": true when the user lets the document close.
    bool SaveModified();

    // The table users holds one row: "USER" with `right`. False when the
    // database refused (nothing changed then).
    static bool ResetUsers(dao::Database& database, int right);
    // The three network tables are there.
    static bool IsNetworkFile(dao::Database& database);
    // Copies a scheme database over `target` when the user's rights allow
    // overwriting it, upgraded to the template's structure and stamped with
    // the user's right; the target is replaced in one step.
    bool copySchemeFile(const std::string& source, const std::string& target);
    // Asks for a target name and copies there; `chosen` is that name.
    bool askCopySchemeFile(const std::string& source, std::string& chosen);

    // Closes the database and opens the working file again as it was open
    // (read-only or writable); false (the user told why) when it does not
    // open: the document then has no database.
    bool ReopenDatabase();
    // Asks for a copy's name, copies the working file there and works on the
    // copy from then on (working and document path), opened as a file is
    // opened: writable only when the user's rights allow; false when
    // cancelled or the copy or its open fails (the document then keeps its file).
    bool MoveToCopy();

    const std::string& workingPath() const { return workingPath_; }
    const std::string& documentPath() const { return documentPath_; }
    // The document's cursor; null while no file is open.
    dbaccess::CDbFile* cursor() const { return cursor_.get(); }
    dao::Database* database() const { return database_.get(); }
    bool isReadOnly() const;
    // Why the open file is read-only ("" when it is not, or no reason was given).
    const std::string& readOnlyReason() const { return readOnlyReason_; }
    // The logged-in user's right on the open file's kind (users table).
    int fileRight() const { return fileRight_; }
    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    // Called before each statement of the document's writes (tests).
    std::function<void(int statementNumber)> beforeStatement;
    // Called before the document asks or tells the user anything: the event
    // loop of a message may repaint what the user sees.
    std::function<void()> beforePrompt;
    // Handed from a scheme view to a graph view it opens on this document.
    CSchemeModel* handedModel = nullptr;
    CNetworkGraph* handedGraph = nullptr;

private:
    enum class OpenMode { Writable, ReadOnly };

    bool OpenFile(const std::string& path, OpenMode mode);
    void CloseFile();
    // The working file just opened writable: reads its right, checks it is a
    // network file, decides by the user's rights whether it stays writable,
    // claims it and repairs it under the write lock. False when it does not
    // open (the user told why).
    bool SetUpOpenFile();
    // Reopens the open file read-only (a user without the edit right).
    bool ReopenReadOnly();
    // Takes the editing claim of the working file; false (after telling the
    // user who edits it) when another instance holds it.
    bool ClaimForEditing();
    // Takes the write lock for the open's own writes; false (after telling
    // the user who writes) when it does not come.
    fs::RangeLock LockForOpen();
    std::string SessionPassword(const std::string& path) const;
    void Tell(const std::string& message) const;
    prompt::Prompter& Prompter() const;
    // Asks, then keeps one heat-supply system and its monthly temperatures.
    void RepairSystemRows();
    // Offers the upgrade when the structure differs; false when the file
    // cannot be opened again afterwards.
    bool CheckStructure();
    void Statement();

    Host host_;
    std::string workingPath_;
    std::string documentPath_;
    std::unique_ptr<dao::Database> database_;
    std::unique_ptr<dbaccess::CDbFile> cursor_;
    bool modified_ = false;
    int statements_ = 0;
    int lastOpenError_ = 0; // Jet number of the last failed open
    int fileRight_ = 1;
    std::string readOnlyReason_;
    SchemeLockFile lockFile_;
    fs::RangeLock claim_; // declared after lockFile_: released before its descriptor closes
};

} // namespace pelta::model
