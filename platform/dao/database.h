#pragma once
// DAO's database over one SQLite file.
//
// Conventions of every file this layer makes or opens read-write:
// - PRAGMA application_id = kApplicationId ('PLTA'); user_version = the schema
//   version its maker sets (createDatabase, setUserVersion; 1 by default).
//   A file with another non-zero application_id is refused with 3343.
// - The rollback journal (one file: it reads on read-only media and shared
//   folders, where WAL's shared memory does not work); busy_timeout
//   kBusyTimeoutMs lets two processes take turns. An open changes no byte of
//   the file: the journal mode is left as the file has it, and a file left in
//   WAL by an earlier version still opens read-only where its folder cannot be
//   written (as an unchanging file, when its log is empty).
// - Exclusive open: an open-file-description lock on one byte of the file
//   above SQLite's lock bytes (see filegate.h): shared opens take it shared, an exclusive
//   open takes it exclusive; a conflict gives 3051. Read-only opens do not take
//   it, so they work beside an exclusive user (the retry that callers make).
//   See filegate.h.
// - The collation JETNOCASE (upper-case comparison of Latin and Cyrillic, Ё
//   right after Е) on all TEXT and MEMO columns, and LIKE with Jet wildcards
//   (* ? # [..]) that ignores case, are registered on every connection, with the
//   Jet functions (see jetsql.h). Other programs reading these files must
//   register a collation of that name. Double-quoted identifiers that name no
//   column are errors (SQLite's string fallback is off).
// - COUNTER columns: see fielddef.h (high-water marks in "pelta_counters").
//   Query definitions: "pelta_querydefs" (name, sql).
// - Database password (newPassword): the file is encrypted at rest with
//   SQLCipher 4's defaults, its key derived from the password (see
//   encryption.h); without a password it is a plain SQLite file. Setting,
//   changing or removing the password writes the whole file anew beside the
//   old one and puts it in place as every database is replaced
//   (platform/fs/filereplace.h). A file made by createDatabase with a
//   password (the shipped user database) and files of earlier versions keep
//   a gate instead: table "pelta_security" (name, value) holds
//   "password.salt" and "password.hash" = PBKDF2-HMAC-SHA256 (kPasswordRounds
//   rounds, 16-byte salt, 32-byte key), both hex text; no row = no password.
//   Opening either with a wrong or missing password gives 3031, and so does
//   a password record that is not hex text of the right length; an
//   encrypted page that fails its check gives 3049 (3031 on the first page,
//   which the key is checked on). Files attached by "[path].table" or
//   attach() open with the password of the open; ATTACH and DETACH in
//   statement texts are refused.
// - Internal tables are named "pelta_*" and are never listed as table definitions.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dao/daoexception.h"
#include "platform/dao/querydef.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"
#include "platform/dao/variant.h"
#include "platform/dao/workspace.h"

struct sqlite3;

namespace pelta::dao {

class Workspace;
class Connection;
class Recordset;

inline constexpr std::int32_t kApplicationId = 0x504C5441; // 'PLTA'
inline constexpr int kBusyTimeoutMs = 5000;
inline constexpr int kPasswordRounds = 10000;

// DAO's Execute options used here.
enum ExecuteOptions : int {
    FailOnError = 128, // dbFailOnError: the statement is all or nothing (always so here)
};

struct OpenOptions {
    bool exclusive = false;
    bool readOnly = false;
    std::string password; // database password; empty = none
};

struct CreateOptions {
    std::string password; // database password to set; empty = none
    std::int32_t userVersion = 1;
    bool overwrite = false; // replace an existing file (else kObjectExists)
};

class ReadAhead;

// Another thread writing through a database's connection: before every use
// of the connection the database calls awaitTurn(), which returns once the
// calling thread may use it (for another thread: once the writer is idle).
class ConnectionTurns {
public:
    virtual void awaitTurn() const = 0;

protected:
    ~ConnectionTurns() = default;
};

class Database {
public:
    // The workspace must outlive every open of this database.
    explicit Database(Workspace& workspace);
    Database(); // in the default workspace
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates a new empty plain database file (application_id, user_version,
    // and the password gate when a password is given).
    static void createDatabase(const std::string& path, const CreateOptions& options = {});

    // Opens `path`. Errors: 3024 missing file, 3343 not an SQLite file or a foreign
    // one, 3031 wrong password (or none for an encrypted file), 3049 damaged
    // file or a hot journal that would damage it, 3051 locked exclusively by another user.
    void open(const std::string& path, const OpenOptions& options = {});
    // DAO form: the connect text ";PWD=secret" gives the password.
    void open(const std::string& path, bool exclusive, bool readOnly, std::string_view connect);
    // Closes the file; recordsets on it close too (their calls then give 3420).
    void close();
    bool isOpen() const;
    bool isReadOnly() const;
    bool isExclusive() const;
    // A transaction is open on the connection (begun on the database or its workspace).
    bool inTransaction() const;
    const std::string& path() const;
    // The file name of the path.
    std::string name() const;
    Workspace& workspace() const { return workspace_; }

    // Runs an action query (Jet SQL) and returns the number of rows it changed.
    // The statement is all or nothing: a failure leaves the data as before it.
    long execute(std::string_view jetSql, int options = FailOnError);
    long execute(std::string_view jetSql, const Params& params, int options = FailOnError);
    long execute(const SqlText& statement, int options = FailOnError);
    // Rows changed by the last execute.
    long recordsAffected() const { return recordsAffected_; }

    // Table definitions.
    std::vector<std::string> tableNames() const;
    // Writes a consistent copy of the whole database (gate included; an
    // encrypted file's copy encrypted with the same key) to a new file at
    // targetPath, which must not exist yet.
    void copyTo(const std::string& targetPath) const;
    bool tableExists(std::string_view name) const;
    // The stored spelling of a table name found without regard to case; 3078 when absent.
    std::string resolveTableName(std::string_view name) const;
    // The stored spelling of a field of a table; 3265 when absent.
    std::string resolveFieldName(std::string_view table, std::string_view field) const;
    TableDef tableDef(std::string_view name) const; // 3078 when absent
    // Creates the table with its fields and indexes in one transaction (3010 when it exists).
    void createTable(const TableDef& table);
    void deleteTable(std::string_view name); // 3078 when absent
    // Inside a transaction begun on this file: the name is free at once (the
    // table's indexes, triggers and counter go), the table itself is deleted
    // when the transaction commits and kept by a rollback. Its pages are
    // freed only then, so the rows written meanwhile do not refill them:
    // pages freed and refilled in one transaction are first copied to the
    // rollback journal, pages freed by an earlier one are not. A table of
    // fewer than kPagesDeletedAtOnce pages is deleted at once instead (a
    // rollback still keeps it): setting a table aside makes SQLite parse the
    // whole schema three times, which costs more than journaling a few pages.
    // Outside a transaction the same as deleteTable. 3078 when absent.
    void deleteTableAtCommit(std::string_view name);
    static constexpr int kPagesDeletedAtOnce = 256;
    void renameTable(std::string_view oldName, std::string_view newName);
    void appendField(std::string_view table, const FieldDef& field);
    void createIndex(std::string_view table, const IndexDef& index);
    void deleteIndex(std::string_view table, std::string_view indexName); // 3015 when absent

    // Query definitions.
    std::vector<QueryDef> queryDefs() const;
    QueryDef queryDef(std::string_view name) const; // 3265 when absent
    void createQueryDef(const QueryDef& query);     // 3012 when the name is taken
    void deleteQueryDef(std::string_view name);

    // Attaches another database file under `alias` (generated when empty) and
    // returns the alias. Jet text "[path].table" attaches by itself.
    std::string attach(const std::string& path, std::string alias = {});
    void detach(const std::string& alias);

    // Sets, changes or (with an empty new password) removes the database
    // password: the file is written anew, encrypted with the new one (plain
    // without one), and open again with it; its recordsets close. The old
    // one must match (3031). Needs a writable database with no transaction
    // begun (3251) that no other open, here or in another process, uses
    // (3621). On a failure the file is as it was.
    void newPassword(std::string_view oldPassword, std::string_view newPassword);
    bool hasPassword() const;

    std::int32_t applicationId() const;
    std::int32_t userVersion() const;
    void setUserVersion(std::int32_t version);

    // Changes whenever a table may have changed its columns through this object
    // (created, deleted, renamed, altered; a statement that may have been DDL;
    // a new open): callers that cache column numbers rebind when it differs.
    // Counting only, so it is cheap to compare on every row.
    std::uint64_t schemaGeneration() const;

    // The lowest and the highest row id of `table` (first > second when it has
    // no rows); 3078 when there is no such table.
    std::pair<std::int64_t, std::int64_t> rowIdBounds(std::string_view table) const;

    // Rowid of the last row inserted on this connection.
    std::int64_t lastInsertRowId() const;

    // Starts a transaction on this database alone (see DatabaseTransaction).
    void beginTrans();
    void commitTrans();
    void rollback();

    // While set, every use of the connection awaits its turn first; null clears it.
    void setTurns(const ConnectionTurns* turns) { turns_ = turns; }

private:
    friend class Workspace;
    friend class Recordset;
    friend class ReadAhead;
    friend class RowInserter;
    friend class RowUpdater;
    friend class RowBatchUpdater;
    friend struct DatabaseInternals;

    // Internal state shared with recordsets; 3420 when closed.
    Connection& connection() const;
    // newPassword's rewrite of the file with `password` (none when empty).
    void reencrypt(std::string_view password);

    Workspace& workspace_;
    std::unique_ptr<Connection> conn_;
    long recordsAffected_ = 0;
    std::uint64_t opens_ = 0;            // opens of this object, part of schemaGeneration
    std::vector<Recordset*> recordsets_; // closed when the database closes
    const ConnectionTurns* turns_ = nullptr;
    ReadAhead* readAhead_ = nullptr; // while one holds the turns
};

// Writes to one database that belong together. Unlike a workspace Transaction
// it locks only this database (other files of the workspace stay free for other
// users).
using DatabaseTransaction = TransactionOf<Database>;

} // namespace pelta::dao
