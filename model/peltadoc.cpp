/*
 * Carries one scheme database file through opening, rights, locking, repair, copying, creation and
 * closing. An open starts with a writable connection; SetUpOpenFile then either drops it to a
 * read-only one or claims the file, and repairs rows and structure under the write lock. OpenFile
 * and CloseFile replace database_ and cursor_ together, so a pointer taken from the document goes
 * stale at each reopen. workingPath_ must be set before SetUpOpenFile, because the claim, the
 * reopen and the upgrade all use it.
 */
#include "model/peltadoc.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "data/schemefamilies.h"
#include "dbaccess/appservices.h"
#include "dbaccess/databaseopen.h"
#include "dbaccess/dbfile.h"
#include "dbaccess/fileutils.h"
#include "dbaccess/newschemedatabase.h"
#include "model/schemelockfile.h"
#include "model/structurecheck.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/recordset.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"

namespace pelta::model {

namespace {

constexpr const char* kCaption = "pelta";
constexpr std::string_view kSystemTable = "Система теплоснабжения";
constexpr std::string_view kMonthlyTable = "GT_Месячные температуры воздуха и грунта";
constexpr const char* kNoRightToOverwrite = "У вас нет прав перезаписывать данный файл";

// The rights rule of an open: may the user edit a file of this right, and is
// a refusal said?
struct EditDecision {
    bool editable = false;
    bool told = false;
};

// The refusals are tested first, so a user with both flags is refused for either kind of file.
// With right 1 an administrator alone gets {true, false}, a mode-group user {false, true}, and a
// user with neither flag {false, false}: read-only, without the spoken refusal.
EditDecision decideEdit(const DocumentUser& user, int fileRight) {
    if ((user.administrator && fileRight == 0) || (user.modeGroup && fileRight != 0))
        return {false, true};
    return {user.administrator || user.modeGroup, false};
}

// The first column of each row of a table, as integers.
std::vector<std::int32_t> firstColumn(dao::Database& database, std::string_view table) {
    std::vector<std::int32_t> values;
    // A missing table and an empty one both give an empty list; a caller that must tell them apart
    // checks tableExists itself.
    if (!database.tableExists(table))
        return values;
    dao::Recordset rows(database);
    rows.open("SELECT * FROM " + dao::bracketName(table), dao::RecordsetType::Snapshot);
    for (; !rows.isEOF(); rows.moveNext())
        values.push_back(static_cast<std::int32_t>(std::atol(rows.value(0).toText().c_str())));
    return values;
}

} // namespace

std::string fileKindTitle(int fileRight) {
    return fileRight != 0 ? "Рабочий файл" : "Файл группы режимов";
}

// The fallback of 1 matters to decideEdit: a file whose right cannot be read is one an
// administrator may edit and a mode-group user may not.
int readFileRight(dao::Database& database) {
    try {
        dao::Recordset rows(database);
        rows.open("SELECT [right] FROM [users]", dao::RecordsetType::Snapshot);
        if (rows.isEOF() || rows.value(0).isNullish())
            return 1;
        const std::string text = rows.value(0).toText();
        if (!text.empty() && (text[0] == 'T' || text[0] == 't'))
            return 1;
        if (!text.empty() && (text[0] == 'F' || text[0] == 'f'))
            return 0;
        // Text that does not begin with a number, the empty text included, ends as 0, the right of
        // a mode-group file.
        return std::atoi(text.c_str());
    } catch (const dao::DaoException&) {
        return 1;
    }
}

CPeltaDoc::CPeltaDoc(Host host) : host_(std::move(host)) {
    if (host_.templatePath.empty())
        host_.templatePath = dbaccess::programFilePath("Основная.mdb");
}

// Only the connection is closed here, no file is removed. claim_ is released afterwards, when the
// members are destroyed.
CPeltaDoc::~CPeltaDoc() {
    CloseFile();
}

// The hook runs at every fetch, so fetch the prompter at the point of asking. A reference kept for
// a second question would skip beforePrompt.
prompt::Prompter& CPeltaDoc::Prompter() const {
    if (beforePrompt)
        beforePrompt();
    return host_.prompter ? *host_.prompter : prompt::prompter();
}

void CPeltaDoc::Tell(const std::string& message) const {
    Prompter().messageBox(message, kCaption, prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
}

// The number starts at 1 and keeps growing over the document's life; it does not restart with a
// new open or transaction.
void CPeltaDoc::Statement() {
    ++statements_;
    if (beforeStatement)
        beforeStatement(statements_);
}

// A document without an open database counts as read-only, so this one test is enough before a
// write.
bool CPeltaDoc::isReadOnly() const {
    return !database_ || !database_->isOpen() || database_->isReadOnly();
}

std::string CPeltaDoc::SessionPassword(const std::string& path) const {
    return dbaccess::sessionPasswords::find(dbaccess::sessionPasswordKey(path, host_.policy)).value_or("");
}

// The cursor is built on *database_ and has to go first. The editing claim is left alone, which
// lets a reopen of the same file keep it.
void CPeltaDoc::CloseFile() {
    cursor_.reset();
    if (database_)
        database_->close();
    database_.reset();
}

// Afterwards database_ and cursor_ both exist, or neither does. The previous file is closed before
// the new one is tried, so a caller that wants it back after a failure must open it again, as
// MoveToCopy does.
bool CPeltaDoc::OpenFile(const std::string& path, OpenMode mode) {
    CloseFile();
    lastOpenError_ = 0;
    database_ = std::make_unique<dao::Database>();
    if (mode == OpenMode::ReadOnly) {
        try {
            dao::OpenOptions options;
            options.readOnly = true;
            options.password = SessionPassword(path);
            database_->open(path, options);
        } catch (const dao::DaoException& e) {
            database_.reset();
            lastOpenError_ = e.errorCode();
            Tell("Не удалось открыть файл \"" + path + "\": " + e.description());
            return false;
        }
    } else {
        const dbaccess::DatabaseOpenResult result = dbaccess::openDatabase(*database_, path, host_.policy);
        if (!result.opened) {
            database_.reset();
            // OnOpenDocument reads this number to tell a file locked by someone else, for which it
            // offers a copy, from the other failures.
            lastOpenError_ = result.daoError;
            if (result.daoError == dao::jet::kFileLocked)
                return false; // the caller offers a copy
            Tell("Не удалось открыть файл \"" + path + "\": " + result.description);
            return false;
        }
    }
    cursor_ = std::make_unique<dbaccess::CDbFile>(*database_, host_.policy);
    return true;
}

bool CPeltaDoc::ReopenReadOnly() {
    if (isReadOnly())
        return true;
    return OpenFile(workingPath_, OpenMode::ReadOnly);
}

bool CPeltaDoc::ReopenDatabase() {
    // The mode has to be read before CloseFile drops the connection. A document that had no open
    // database is opened writable.
    const OpenMode mode =
        database_ && database_->isOpen() && database_->isReadOnly() ? OpenMode::ReadOnly : OpenMode::Writable;
    CloseFile();
    if (workingPath_.empty())
        return false;
    if (!std::filesystem::is_regular_file(workingPath_)) {
        Tell("Не удалось открыть файл \"" + workingPath_ + "\": файла нет");
        return false;
    }
    if (!OpenFile(workingPath_, mode))
        return false;
    if (!IsNetworkFile(*database_)) {
        Tell("Это не файл гидравлики!!!");
        CloseFile();
        return false;
    }
    return true;
}

bool CPeltaDoc::MoveToCopy() {
    // SetUpOpenFile overwrites the right and the reason, and the paths change below, so all four
    // are saved for the way back.
    const std::string source = workingPath_;
    const std::string sourceDocument = documentPath_;
    const std::string sourceReason = readOnlyReason_;
    const int sourceRight = fileRight_;
    std::string copy;
    if (!askCopySchemeFile(source, copy))
        return false;
    // Opening the copy has already closed the source. When it fails, the paths still name the
    // source, and only its connection has to be restored, as a read-only one.
    if (!OpenFile(copy, OpenMode::Writable)) {
        OpenFile(source, OpenMode::ReadOnly);
        return false;
    }
    // The claim belongs to the source's lock file. It is held until the copy is open and given up
    // before SetUpOpenFile points lockFile_ at the copy.
    claim_.release();
    workingPath_ = copy;
    documentPath_ = copy;
    readOnlyReason_.clear();
    if (!SetUpOpenFile()) {
        // The setup may have claimed the copy, changed the title or closed the database before it
        // failed, so each of these is put back.
        claim_.release();
        workingPath_ = source;
        documentPath_ = sourceDocument;
        readOnlyReason_ = sourceReason;
        fileRight_ = sourceRight;
        OpenFile(source, OpenMode::ReadOnly);
        if (host_.views)
            host_.views->setTitle(source);
        return false;
    }
    return true;
}

bool CPeltaDoc::SetUpOpenFile() {
    fileRight_ = readFileRight(*database_);
    if (host_.views)
        host_.views->setTitle(workingPath_);
    // Decided before the network check but applied after it, so that a foreign file is rejected
    // without a word about rights.
    const EditDecision decision = decideEdit(host_.user, fileRight_);
    if (!IsNetworkFile(*database_)) {
        Tell("Это не файл гидравлики!!!");
        CloseFile();
        return false;
    }
    if (decision.told) {
        readOnlyReason_ = "Вы не имеете прав на редактирование этого файла";
        Tell("Вы не имеете прав на редактирование этого файла. Файл будет открыт только для чтения.");
    } else if (!decision.editable) {
        readOnlyReason_ = "Нет прав на редактирование";
    }
    // A user who may not edit loses the writable connection here, before any claim is tried, and
    // so never keeps other editors out.
    if (!decision.editable && !ReopenReadOnly())
        return false;
    // Each part runs only if the one before it calls for it: a writable file is claimed, and a
    // refused claim leads to a read-only reopen. The open fails only when that reopen fails too; a
    // refused claim alone still leaves a readable document.
    if (!isReadOnly() && !ClaimForEditing() && !ReopenReadOnly())
        return false;
    if (!isReadOnly()) {
        // The lock lives to the end of this block, so it covers both the row repair and the
        // structure upgrade.
        fs::RangeLock lock = LockForOpen();
        if (!lock) {
            if (!ReopenReadOnly())
                return false;
        } else {
            RepairSystemRows();
            if (!CheckStructure())
                return false;
        }
    }
    // When the write lock did not come, the claim was already taken. A read-only document must not
    // keep it, or other instances could not edit the file.
    if (isReadOnly())
        claim_.release();
    return true;
}

bool CPeltaDoc::OnOpenDocument(const std::string& path) {
    // This claim is on the file open until now; it goes before the paths are changed.
    claim_.release();
    readOnlyReason_.clear();
    documentPath_ = path;
    workingPath_ = path;
    if (!OpenFile(path, OpenMode::Writable)) {
        if (lastOpenError_ != dao::jet::kFileLocked)
            return false;
        // Held by another user: work on a copy.
        std::string copy;
        if (!askCopySchemeFile(path, copy) || !OpenFile(copy, OpenMode::Writable))
            return false;
        // Both paths name the copy, so OnCloseDocument treats it as the user's own file and keeps
        // it.
        workingPath_ = copy;
        documentPath_ = copy;
    }
    if (!SetUpOpenFile())
        return false;
    if (host_.views && host_.views->activateViewFor(NodeKey{}))
        host_.views->setViewFrameTitle(workingPath_, host_.user.administrator);
    return true;
}

bool CPeltaDoc::ClaimForEditing() {
    const std::string tail = ". Файл будет открыт только для чтения.";
    if (!lockFile_.Open(workingPath_)) {
        readOnlyReason_ = "Файл блокировки \"" + lockFile_.path() + "\" не открывается";
        Tell(readOnlyReason_ + tail);
        return false;
    }
    // The claim stays in the member for as long as the file is edited, unlike the write lock,
    // which is held only for the writes of the open.
    claim_ = lockFile_.Claim(SchemeLockFile::ThisInstance());
    if (claim_)
        return true;
    // The holder's text may come back empty; the message then speaks of another copy of the
    // program.
    const std::string holder = lockFile_.ClaimHolder();
    readOnlyReason_ = "Схему \"" + workingPath_ + "\" сейчас редактирует " +
                      (holder.empty() ? std::string("другая копия программы") : holder);
    Tell(readOnlyReason_ + tail);
    return false;
}

// Uses the lock file that ClaimForEditing has opened, so it must come after a successful claim.
// The lock is returned by value: the caller's scope decides how long it is held.
fs::RangeLock CPeltaDoc::LockForOpen() {
    fs::RangeLock lock = lockFile_.Lock(host_.writeLockOptions, SchemeLockFile::ThisInstance());
    if (!lock) {
        const std::string holder = lockFile_.Holder();
        readOnlyReason_ = "Схему \"" + workingPath_ + "\" сейчас изменяет " +
                          (holder.empty() ? std::string("другая копия программы") : holder);
        Tell(readOnlyReason_ + ". Файл будет открыт только для чтения.");
    }
    return lock;
}

void CPeltaDoc::RepairSystemRows() {
    dao::Database& database = *database_;
    std::vector<std::int32_t> systems;
    std::vector<std::int32_t> months;
    // Both tables are read before anything is asked or written, so a read error leaves the file
    // untouched and the open goes on.
    try {
        systems = firstColumn(database, kSystemTable);
        months = firstColumn(database, kMonthlyTable);
    } catch (const dao::DaoException&) {
        return;
    }
    if (systems.empty() || !database.tableExists(kMonthlyTable))
        return;
    // The system kept is the one in the first row read. For systems 3, 5 and months 3, 5, 5 it is
    // 3: there are two surplus months and none is missing, so the user is asked, and a yes leaves
    // one row in each table.
    const std::int32_t kept = systems.front();
    const auto surplusMonths =
        std::count_if(months.begin(), months.end(), [&](std::int32_t n) { return n != kept; });
    const bool monthMissing = std::find(months.begin(), months.end(), kept) == months.end();
    if (systems.size() == 1 && surplusMonths == 0 && !monthMissing)
        return;
    // Only deleting needs consent. With system 3 and no monthly row, the question is skipped and
    // the row for 3 is simply added.
    if (systems.size() > 1 || surplusMonths > 0) {
        const std::string question =
            "В файле " + std::to_string(systems.size()) + " строк таблицы \"" + std::string(kSystemTable) +
            "\" и " + std::to_string(months.size()) + " строк таблицы \"" + std::string(kMonthlyTable) +
            "\".\nОставить только первую систему теплоснабжения и её месячные температуры?";
        if (Prompter().messageBox(question, kCaption, prompt::Buttons::YesNo, prompt::Icon::Question,
                                  prompt::Answer::No) != prompt::Answer::Yes)
            return;
    }
    // The caller holds the write lock.
    try {
        // The deletes and the insert take effect together at commit, so a system is not left
        // without its monthly row by a failure halfway.
        dao::DatabaseTransaction transaction(database);
        Statement();
        dao::SqlText systemsGo("DELETE FROM ");
        // kept was read by position and is compared here by column name, so nomer_sys, and nomer
        // below, must be the first columns of their tables.
        systemsGo.table(kSystemTable).sql(" WHERE ").field("nomer_sys").sql(" <> ").value(kept);
        database.execute(systemsGo);
        Statement();
        dao::SqlText monthsGo("DELETE FROM ");
        monthsGo.table(kMonthlyTable).sql(" WHERE ").field("nomer").sql(" <> ").value(kept);
        database.execute(monthsGo);
        // Worked out before the deletes but still valid: they spare exactly the rows whose key is
        // kept.
        if (monthMissing) {
            Statement();
            dao::SqlText add("INSERT INTO ");
            add.table(kMonthlyTable).sql(" (").field("nomer").sql(") VALUES (").value(kept).sql(")");
            database.execute(add);
        }
        transaction.commit();
    } catch (const dao::DaoException& e) {
        Tell("Строки таблицы \"" + std::string(kSystemTable) + "\" не удалены: " + e.description());
    }
}

bool CPeltaDoc::CheckStructure() {
    std::string text;
    std::vector<std::string> tables;
    if (compareWithTemplate(*database_, text, tables))
        return true;
    // Declining is not a failure: the file stays open and writable with the structure it has.
    if (!Prompter().chooseItem("Структура файла неправильная. Попробовать сконвертировать?", tables, 0))
        return true;
    // The upgrade works on the file by its path and puts a new file in its place, so the
    // document's connection must be closed first.
    const std::string password = SessionPassword(workingPath_);
    CloseFile();
    const StructureUpgrade upgrade = upgradeSchemeStructure(workingPath_, host_.templatePath, password);
    if (!upgrade.upgraded) {
        std::string message = "Файл не сконвертирован и оставлен без изменений";
        if (!upgrade.error.empty())
            message += ": " + upgrade.error;
        for (const std::string& table : upgrade.failedTables)
            message += "\n" + table;
        if (std::filesystem::exists(upgrade.backupPath))
            message += "\nКопия файла: " + upgrade.backupPath;
        Tell(message);
    }
    // Reached after success and failure alike; a failed upgrade has left the old file in place,
    // and that one is opened again.
    return OpenFile(workingPath_, OpenMode::Writable);
}

bool CPeltaDoc::OnSaveDocument(const std::string& path) {
    // For the working file itself there is nothing to copy, and only the modified flag is cleared.
    if (path != workingPath_) {
        if (copySchemeFile(workingPath_, path)) {
            workingPath_ = path;
            documentPath_ = path;
            if (host_.views)
                host_.views->setTitle(path);
            // The copy goes through the full open, so it gets its own rights check and claim, and
            // the claim on the former file is released.
            OnOpenDocument(path);
        } else {
            Tell(kNoRightToOverwrite);
        }
    }
    modified_ = false;
    return true;
}

bool CPeltaDoc::copySchemeFile(const std::string& source, const std::string& target) {
    if (std::filesystem::exists(target)) {
        // Declared inside this block so that it is gone before the target is replaced. It is
        // opened read-only because just the right is wanted.
        dao::Database existing;
        bool isDatabase = false;
        int targetRight = 1;
        try {
            dao::OpenOptions options;
            options.readOnly = true;
            options.password = SessionPassword(target);
            existing.open(target, options);
            isDatabase = true;
            targetRight = readFileRight(existing);
        } catch (const dao::DaoException&) {
            isDatabase = false;
        }
        if (isDatabase) {
            // Right 1 calls for an administrator and any other value for the mode group. For a
            // target with right 0, an administrator outside the mode group is refused.
            const bool allowed = targetRight == 1 ? host_.user.administrator : host_.user.modeGroup;
            if (!allowed) {
                Tell(kNoRightToOverwrite);
                return false;
            }
        }
    }
    try {
        // The copy is made and finished under a temporary name, then renamed over the target.
        dbaccess::NewSchemeDatabase copy(target, source, "pelta");
        const std::string password = SessionPassword(source);
        {
            // The connection lives in its own block so that it has ended before commit renames the
            // file. A return from inside the block skips the commit, and the target is not
            // replaced.
            dao::Database written;
            dao::OpenOptions options;
            options.password = password;
            written.open(copy.path().string(), options);
            std::string text;
            std::vector<std::string> tables;
            if (!compareWithTemplate(written, text, tables)) {
                // The upgrade replaces the copy by its path, so this connection steps aside and is
                // opened again for the users row.
                written.close();
                const StructureUpgrade upgrade =
                    upgradeSchemeStructure(copy.path().string(), host_.templatePath, password);
                if (!upgrade.upgraded)
                    return false;
                written.open(copy.path().string(), options);
            }
            Statement();
            // The right follows the user who copies: 1 for an administrator, 0 for others.
            // decideEdit then lets an administrator, or a mode-group user, edit the copy they
            // made.
            if (!ResetUsers(written, host_.user.administrator ? 1 : 0))
                return false;
        }
        // The rename is counted as a step as well, so beforeStatement also runs just before the
        // target is replaced.
        Statement();
        copy.commit();
    } catch (const dao::DaoException& e) {
        Tell("Файл \"" + target + "\" не записан: " + e.description());
        return false;
    } catch (const dbaccess::NewDatabaseError& e) {
        Tell(e.what());
        return false;
    }
    return true;
}

bool CPeltaDoc::askCopySchemeFile(const std::string& source, std::string& chosen) {
    if (!host_.views)
        return false;
    const std::optional<std::string> path = host_.views->askSchemeFileName(source);
    if (!path)
        return false;
    // Set before copying, so the caller has the name even when the copy fails.
    chosen = *path;
    return copySchemeFile(source, chosen);
}

bool CPeltaDoc::ResetUsers(dao::Database& database, int right) {
    try {
        // One transaction for both statements: when the INSERT is refused, the DELETE does not
        // stand either.
        dao::DatabaseTransaction transaction(database);
        database.execute("DELETE FROM users");
        database.execute("INSERT INTO users ([user], [right]) VALUES ('USER', ?)", {dao::Variant(right)});
        transaction.commit();
        return true;
    } catch (const dao::DaoException&) {
        return false;
    }
}

bool CPeltaDoc::IsNetworkFile(dao::Database& database) {
    try {
        return database.tableExists("Потребитель реальный") && database.tableExists("Участок теплопровода") &&
               database.tableExists("Насосный агрегат");
    } catch (const dao::DaoException&) {
        return false;
    }
}

bool CPeltaDoc::OnNewDocument() {
    // The answer is an index into this list, and the code below tests it by number: 0 takes the
    // map branch, 1 the one without.
    const std::vector<std::string> ways{"По цифровой карте", "Без привязки к местности"};
    const std::optional<int> way = Prompter().chooseItem("Выбрать способ создания", ways, 0);
    if (!way || *way < 0 || *way > 1)
        return false;
    if (*way == 0) {
        std::optional<std::vector<std::string>> files =
            host_.views ? host_.views->chooseGeobaseFiles() : std::nullopt;
        if (!files)
            return false;
        // Sorting makes the numbering follow the names rather than the order of picking: b and a
        // are stored as "Geobaza 0" = a and "Geobaza 1" = b, with NGeobaza = 2.
        std::sort(files->begin(), files->end());
        if (host_.profile) {
            host_.profile->writeInt("Settings", "NGeobaza", static_cast<int>(files->size()));
            for (std::size_t i = 0; i < files->size(); ++i)
                host_.profile->writeString("Settings", "Geobaza " + std::to_string(i), (*files)[i]);
            host_.profile->writeInt("Settings", "IsGeobaza", 1);
        }
        if (host_.views)
            host_.views->setGeobaseUse(true);
    } else {
        if (host_.profile)
            host_.profile->writeInt("Settings", "IsGeobaza", 0);
        if (host_.views)
            host_.views->setGeobaseUse(false);
    }
    // Without views there is no name to create under, so this counts as cancelled.
    const std::optional<std::string> path = host_.views ? host_.views->askSchemeFileName({}) : std::nullopt;
    if (!path)
        return false;
    try {
        // The new file is finished under a temporary name, then renamed into place.
        dbaccess::NewSchemeDatabase created(*path, host_.templatePath, "pelta");
        {
            dao::Database database;
            database.open(created.path().string());
            // ResetUsers commits a transaction of its own, so it runs before the one below begins
            // and the two do not nest.
            if (!ResetUsers(database, host_.user.administrator ? 1 : 0))
                return false;
            dao::DatabaseTransaction transaction(database);
            // The new file starts as a copy of the template. Only the tables named by
            // isEmptiedInNewScheme lose their rows; the others keep what the template holds.
            for (const std::string& table : database.tableNames())
                if (data::isEmptiedInNewScheme(table)) {
                    Statement();
                    database.execute("DELETE FROM " + dao::bracketName(table));
                }
            transaction.commit();
        }
        // Comes after the inner block, when the connection to the temporary file has ended and the
        // file can be renamed.
        created.commit();
    } catch (const dao::DaoException& e) {
        Tell("Файл \"" + *path + "\" не создан: " + e.description());
        return false;
    } catch (const dbaccess::NewDatabaseError& e) {
        Tell(e.what());
        return false;
    }
    workingPath_ = *path;
    documentPath_ = *path;
    if (!OpenFile(*path, OpenMode::Writable))
        return false;
    if (host_.views)
        host_.views->setTitle(*path);
    return true;
}

void CPeltaDoc::OnCloseDocument() {
    claim_.release();
    // The connection has to be closed before the file can be removed below.
    CloseFile();
    // The file is deleted only when the working path differs from the document path. After an
    // open, a save or a creation the two are equal, and the file stays. A failed removal is
    // ignored.
    if (!workingPath_.empty() && workingPath_ != documentPath_) {
        std::error_code ignored;
        std::filesystem::remove(workingPath_, ignored);
    }
}

// Asks whether or not modified_ is set; Yes is the preset answer.
bool CPeltaDoc::SaveModified() {
    return Prompter().messageBox("Закрыть схему?", kCaption, prompt::Buttons::YesNo, prompt::Icon::Question,
                                 prompt::Answer::Yes) == prompt::Answer::Yes;
}

} // namespace pelta::model
