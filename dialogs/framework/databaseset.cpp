#include "dialogs/framework/databaseset.h"

#include <map>
#include <system_error>

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/workspace.h"
#include "platform/fs/folders.h"

namespace pelta::dialogs {

namespace stdfs = std::filesystem;

namespace {

// The files of the numbers that name a file of the base folder.
constexpr std::array<const char*, kDatabaseCount> kFileNames = {
    nullptr,          "Help_Основная.mdb",   nullptr,         "MapSprav.mdb",
    "Help_Map.mdb",   "Единицы.mdb",         "СтандОбор.mdb", "Help_СтандОбор.mdb",
    "Справочная.mdb", "Help_Справочная.mdb", "Вспомогат.mdb", "Help_Вспомогат.mdb",
    nullptr};

// The set that the next one opened joins.
CDatabaseSet* innermostSet = nullptr;

int numberIndex(int number) {
    const int index = number & 0xFF;
    if (index >= kDatabaseCount)
        throw dao::DaoException(dao::jet::kInvalidArgument,
                                "Номер базы данных " + std::to_string(number) + " не назначен.");
    return index;
}

// Whether the window's transaction covers database `index`: the window's own
// files do; the files of the program folder (and the user's copies of them)
// are shared by every window and every user of the folder, so they are read
// outside it and each write to one is a short transaction of its own.
bool inWindowTransaction(int index) {
    return index == SchemeDatabase || index == MapDatabase || index == MagDatabase;
}

} // namespace

// The workspace and the open files, shared by a set and the sets opened inside it.
struct CDatabaseSet::Shared {
    dao::Workspace workspace;
    // The files outside the window's transaction: no transaction of this
    // workspace ever begins, so reading them takes no write lock.
    dao::Workspace sharedFiles;
    // By the file's absolute path; closed before the workspace goes.
    std::map<std::string, std::unique_ptr<dao::Database>> files;
};

CDatabaseSet::CDatabaseSet() = default;

CDatabaseSet::~CDatabaseSet() {
    Close();
}

const char* CDatabaseSet::baseFileName(int number) {
    return number >= 0 && number < kDatabaseCount ? kFileNames[static_cast<std::size_t>(number)] : nullptr;
}

bool CDatabaseSet::isLibraryWritten(int number) {
    switch (number & 0xFF) {
    case MainHelpDatabase:
    case MapHelpDatabase:
    case UnitsDatabase:
    case StandardEquipmentHelpDatabase:
    case ReferenceHelpDatabase:
    case AuxiliaryHelpDatabase:
        return true;
    default:
        return false;
    }
}

void CDatabaseSet::Open(std::string workspaceName, std::string baseFolder, std::string databasePath,
                        std::string magPath, std::string mapPath) {
    Close();
    workspaceName_ = std::move(workspaceName);
    baseFolder_ = std::move(baseFolder);
    databasePath_ = std::move(databasePath);
    magPath_ = std::move(magPath);
    mapPath_ = std::move(mapPath);
    outer_ = innermostSet;
    shared_ = outer_ ? outer_->shared_ : std::make_shared<Shared>();
    innermostSet = this;
    readOnly_ = false;
}

void CDatabaseSet::OpenReadOnly(std::string baseFolder, std::string databasePath) {
    Close();
    baseFolder_ = std::move(baseFolder);
    databasePath_ = std::move(databasePath);
    shared_ = std::make_shared<Shared>();
    readOnly_ = true;
}

void CDatabaseSet::Close() {
    if (!shared_)
        return;
    // Levels left by a failure end here, so the set this one joined goes on
    // at its own level.
    while (depth_ > 0) {
        try {
            Rollback();
        } catch (const dao::DaoException&) {
            depth_ = 0; // the files roll back when they close
        }
    }
    if (innermostSet == this)
        innermostSet = outer_;
    databases_.fill(nullptr);
    shared_.reset(); // the outermost set's files close with it
    outer_ = nullptr;
}

dao::Workspace& CDatabaseSet::workspace() {
    if (!shared_)
        throw dao::DaoException(dao::jet::kObjectClosed, "Набор баз данных окна не открыт.");
    return shared_->workspace;
}

void CDatabaseSet::BeginTrans() {
    workspace().beginTrans();
    ++depth_;
}

void CDatabaseSet::CommitTrans() {
    if (depth_ == 0)
        dao::throwNoTransaction();
    workspace().commitTrans();
    --depth_;
}

void CDatabaseSet::Rollback() {
    if (depth_ == 0)
        dao::throwNoTransaction();
    workspace().rollback();
    --depth_;
}

void CDatabaseSet::setMapDatabasePath(std::string path) {
    if (path == mapPath_)
        return;
    mapPath_ = std::move(path);
    databases_[MapDatabase] = nullptr;
}

stdfs::path CDatabaseSet::filePath(int number) const {
    const int index = numberIndex(number);
    switch (index) {
    case SchemeDatabase:
        return databasePath_;
    case MapDatabase:
        return mapPath_;
    case MagDatabase:
        return magPath_.empty() ? databasePath_ : magPath_;
    default:
        break;
    }
    const std::string name = kFileNames[index];
    if (isLibraryWritten(index))
        if (auto own = fs::findNoCase(fs::userDataFolder(kLibraryProgram), name))
            return *own;
    if (auto found = fs::findNoCase(baseFolder_, name))
        return *found;
    return stdfs::path(baseFolder_) / name; // the open names the missing file
}

dao::Database& CDatabaseSet::openFile(const stdfs::path& file, bool forWriting, bool inTransaction) {
    std::error_code error;
    stdfs::path absolute = stdfs::absolute(file, error);
    const std::string key = (error ? file : absolute).lexically_normal().string();
    auto& slot = shared_->files[key];
    if (slot && slot->isOpen())
        return *slot;
    dao::Workspace& workspace = inTransaction ? shared_->workspace : shared_->sharedFiles;
    auto database = std::make_unique<dao::Database>(workspace);
    if (readOnly_ && !forWriting) {
        dao::OpenOptions readOnly;
        readOnly.readOnly = true;
        database->open(file.string(), readOnly);
        slot = std::move(database);
        return *slot;
    }
    try {
        database->open(file.string());
    } catch (const dao::DaoException& e) {
        // A file another user holds is read here as it stands, once.
        if (e.errorCode() != dao::jet::kFileLocked || forWriting)
            throw;
        dao::OpenOptions readOnly;
        readOnly.readOnly = true;
        database->open(file.string(), readOnly);
    }
    workspace.enlist(*database);
    slot = std::move(database);
    return *slot;
}

dao::Database& CDatabaseSet::database(int number) {
    const int index = numberIndex(number);
    if (databases_[index])
        return *databases_[index];
    workspace();
    const stdfs::path file = filePath(index);
    if (file.empty())
        throw dao::DaoException(dao::jet::kFileNotFound,
                                "База данных номер " + std::to_string(index) + " не задана.");
    databases_[index] = &openFile(file, false, inWindowTransaction(index));
    return *databases_[index];
}

dao::Database& CDatabaseSet::writableDatabase(int number) {
    const int index = numberIndex(number);
    if (!isLibraryWritten(index))
        return database(index);
    workspace();
    const stdfs::path copy = fs::writableDataFile(kLibraryProgram, kFileNames[index], baseFolder_);
    if (databases_[index] && stdfs::path(databases_[index]->path()) == copy)
        return *databases_[index];
    databases_[index] = &openFile(copy, true, inWindowTransaction(index));
    return *databases_[index];
}

} // namespace pelta::dialogs
