#pragma once
// The databases of one element window: one workspace whose transaction
// covers every database the window's pages open, and a database object per
// database number, opened when a page first asks for it.
//
// The window's transaction covers its own files (the scheme, the map and the
// mag database). The files of the program folder ("Справочная.mdb",
// "Вспомогат.mdb", "СтандОбор.mdb", ...) and the user's copies of the
// library's databases are shared by every window and every user: they are
// read outside it, taking no write lock, and a write to one is a short
// transaction of its own (a statement, or a DatabaseTransaction around writes
// that belong together).
//
// A set opened while another is open (a window opened from a window) joins
// the outer set's workspace and connections: its transaction is the next
// savepoint level of the outer one, since a second connection to a file the
// outer window writes could not write. Rolling the inner level back keeps
// the outer window's changes; rolling the outer back undoes the inner's too.
//
// Failures throw dao::DaoException (a file that cannot be opened, a
// transaction that cannot begin) or fs::FsError (a user's copy that cannot
// be made).

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace pelta::dao {
class Database;
class Workspace;
} // namespace pelta::dao

namespace pelta::dialogs {

// Database numbers of a window's set.
enum DatabaseNumber : int {
    SchemeDatabase = 0,       // the scheme database of the window
    MainHelpDatabase = 1,     // "Help_Основная.mdb"
    MapDatabase = 2,          // the map database set by the map-object page
    MapReferenceDatabase = 3, // "MapSprav.mdb"
    MapHelpDatabase = 4,      // "Help_Map.mdb"
    UnitsDatabase = 5,        // "Единицы.mdb"
    StandardEquipmentDatabase = 6,
    StandardEquipmentHelpDatabase = 7,
    ReferenceDatabase = 8,
    ReferenceHelpDatabase = 9,
    AuxiliaryDatabase = 10,
    AuxiliaryHelpDatabase = 11,
    MagDatabase = 12, // Settings/mag_fn of the library's profile; by default the scheme database
};
inline constexpr int kDatabaseCount = 13;

// The program whose user data folder holds the library's own copies of the
// databases it writes.
inline constexpr const char* kLibraryProgram = "Strova";

class CDatabaseSet {
public:
    CDatabaseSet();
    ~CDatabaseSet();
    CDatabaseSet(const CDatabaseSet&) = delete;
    CDatabaseSet& operator=(const CDatabaseSet&) = delete;

    // Brings the set into being; it joins the innermost set still open.
    // `magPath` names database 12 (empty: the scheme database).
    void Open(std::string workspaceName, std::string baseFolder, std::string databasePath,
              std::string magPath = {}, std::string mapPath = {});
    // A set of its own for reading reference files: it joins no set and no
    // set joins it, and its files open read-only (the user's copies of the
    // library's databases excepted), so nothing it reads is ever written.
    void OpenReadOnly(std::string baseFolder, std::string databasePath);
    // Ends the set. The outermost set closes every database, which discards a
    // transaction still pending.
    void Close();
    bool isOpen() const { return shared_ != nullptr; }

    void BeginTrans();
    void CommitTrans();
    void Rollback();
    // Levels this set has begun and not ended.
    int transactionDepth() const { return depth_; }

    // The open database of `number` (only its low byte counts), opened on
    // first use; a file locked by another user is opened read-only. Throws
    // DaoException for a number that names no database or a file that does
    // not open.
    dao::Database& database(int number);
    // The same for writing: a database the library writes (the help and unit
    // databases) is the user's own copy, made on first write.
    dao::Database& writableDatabase(int number);
    // The file of `number`: empty when none is named (an unset map database).
    std::filesystem::path filePath(int number) const;

    // Names the map database (number 2) from now on; a map database opened
    // before under another path is forgotten by this set.
    void setMapDatabasePath(std::string path);

    const std::string& workspaceName() const { return workspaceName_; }
    const std::string& baseFolder() const { return baseFolder_; }
    const std::string& databasePath() const { return databasePath_; }
    dao::Workspace& workspace();
    // The set this one joined; null for an outermost set.
    const CDatabaseSet* outer() const { return outer_; }

    // True for the databases the library writes (help edits and unit choices).
    static bool isLibraryWritten(int number);
    // The file of the base folder that database `number` is; null for the
    // numbers that name no such file (the scheme, the map, the mag database).
    static const char* baseFileName(int number);

private:
    struct Shared;
    // `inTransaction`: the file joins the window's transaction.
    dao::Database& openFile(const std::filesystem::path& file, bool forWriting, bool inTransaction);

    std::shared_ptr<Shared> shared_;
    CDatabaseSet* outer_ = nullptr;
    std::array<dao::Database*, kDatabaseCount> databases_{};
    std::string workspaceName_;
    std::string baseFolder_;
    std::string databasePath_;
    std::string magPath_;
    std::string mapPath_;
    int depth_ = 0;
    bool readOnly_ = false;
};

} // namespace pelta::dialogs
