#pragma once
// The state of one open database file: the SQLite handle, the statement and
// translation caches, the name map for case-insensitive resolution, and the
// error mapping to Jet numbers. Internal to the layer.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dao/daoexception.h"
#include "platform/dao/filegate.h"
#include "platform/dao/jetsql.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/variant.h"

namespace pelta::dao {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Resets a cached statement (and clears its bindings) when the scope ends, so
// that no read lock outlives the call.
class StatementScope {
public:
    explicit StatementScope(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~StatementScope() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

// Undoes a step when its scope ends before done() (an exception on the way):
// the undo must not throw.
template <typename Undo> class UndoUnlessDone {
public:
    explicit UndoUnlessDone(Undo undo) : undo_(std::move(undo)) {}
    ~UndoUnlessDone() {
        if (!done_)
            undo_();
    }
    UndoUnlessDone(const UndoUnlessDone&) = delete;
    UndoUnlessDone& operator=(const UndoUnlessDone&) = delete;
    void done() { done_ = true; }

private:
    Undo undo_;
    bool done_ = false;
};

// A statement of its own (not cached), finalized with its handle; throws the
// DaoException of a statement that does not prepare.
StatementHandle prepareStatement(sqlite3* db, const std::string& sql, const std::string& context);

// Throws the DaoException for an SQLite result code; `context` names the file,
// table or statement.
[[noreturn]] void throwSqlite(sqlite3* db, int rc, const std::string& context);

// Binds one value to a marker (text and blobs without copying: the value must
// outlive the step).
void bindVariant(sqlite3_stmt* stmt, int index, const Variant& v);

// Jet default value text -> SQL default clause (without DEFAULT), and back.
std::string defaultValueToSql(const std::string& jetDefault);
std::string defaultValueFromSql(const std::string& sqlDefault);

struct RecordsetPlan; // the recordset layer's

class Connection {
public:
    // Declared before the handle: released after SQLite has closed the file.
    FileGate gate;
    SqliteHandle db;
    std::string path;
    bool readOnly = false;
    bool exclusive = false;
    int txDepth = 0; // transaction levels this connection has begun
    // Levels of Database::beginTrans: true for a BEGIN, false for a savepoint.
    std::vector<bool> ownTransactions;

    sqlite3* handle() const { return db.get(); }

    // A prepared statement of SQLite text, kept for the life of the connection.
    sqlite3_stmt* prepare(const std::string& sql);
    // Drops cached statements when there are many (texts with literal values);
    // called only where no statement pointer is held.
    void trimCaches();
    // Statements of closed recordsets, kept reset by their text for the next
    // open of the same text: an idle one is taken out with its text (empty
    // when none) and goes back as it came, without copying the text.
    using IdleStatements = std::unordered_multimap<std::string, StatementHandle>;
    using IdleStatement = IdleStatements::node_type;
    IdleStatement takeIdleStatement(const std::string& sql);
    // A statement prepared afresh, in the form the idle ones take.
    IdleStatement newIdleStatement(const std::string& sql, StatementHandle stmt);
    void keepIdleStatement(IdleStatement idle);
    // Runs SQLite text without results (DDL, pragmas); throws on error.
    void exec(const std::string& sql);
    // Runs a statement returning one integer (0 when no row).
    std::int64_t queryInt(const std::string& sql);

    // Translation of Jet text, cached and redone when the schema changes.
    const TranslatedSql& translate(std::string_view jetSql);
    // What opening a recordset on a translated text learns (its split, its
    // columns), kept by the recordset layer and dropped with the schema.
    std::shared_ptr<RecordsetPlan>& recordsetPlan(const std::string& translatedSql);
    // Binds the literals and outside parameters of a translation (3061 when too few).
    void bindTranslated(sqlite3_stmt* stmt, const TranslatedSql& t, const Params& params);
    // Checks the names of an SqlText against the schema.
    void checkNames(const SqlText& text);

    // Stored spelling of a table or column name (case-insensitive, Cyrillic
    // included); the name itself when unknown.
    std::string resolveName(std::string_view name);
    // Whether a table or column of that name exists (without regard to case).
    bool knowsName(std::string_view name);
    // Stored spelling of a table name (the exact one first, then without regard
    // to case); empty when there is no such table.
    std::string findTable(std::string_view name);
    // Stored spelling of a name met in a statement over the tables `scope`: the
    // exact spelling first (a table, then a column of those tables), then without
    // regard to case within them, then any column of the file; "" when unknown.
    std::string resolveIn(std::string_view name, const std::vector<std::string>& scope);
    // The tables (and views) a Jet text names, in order.
    std::vector<std::string> tablesOf(std::string_view jetSql);
    // Translation of Jet text over the tables `scope` (not cached).
    TranslatedSql translateIn(std::string_view jetSql, const std::vector<std::string>& scope);
    // Columns of a table as declared (name, declared type), by PRAGMA table_info.
    struct ColumnInfo {
        std::string name;
        std::string declared;
        bool notNull = false;
        std::string defaultSql;
        std::string validationRule; // Jet text of the column's rule (validationrule.h)
    };
    const std::vector<ColumnInfo>& columns(const std::string& table);
    // Forgets cached names and translations (after a schema change).
    void schemaChanged();
    // Counts the schema changes seen on this connection (see Database::schemaGeneration).
    std::uint64_t schemaGeneration = 0;
    // Alias of an attached file, attaching it when new (as `alias` when given).
    // The file's password gate is checked with the password of this open (3031).
    std::string attachPath(std::string_view path, const std::string& alias = {});
    std::map<std::string, std::string> attached; // path -> alias
    // Refuses ATTACH and DETACH in statement texts: files join only through
    // attachPath, which checks their gate.
    void guardAttach();
    // Detaches an attached file.
    void detach(const std::string& alias);
    std::string password;   // of this open; checks the gates of attached files
    bool encrypted = false; // the main file is encrypted with `password` (encryption.h)
    // Writes a whole copy of the main database to the new file `target`,
    // encrypted with `password` (a plain file when it is empty). The
    // application id and the user version go along; the password gate
    // ("pelta_security") does not. Needs no transaction open.
    void exportTo(const std::string& target, std::string_view password);

    // Counter of the table (next value) cached within one write transaction;
    // a table cached here is in dirtyCounters too.
    std::unordered_map<std::string, std::int64_t> nextCounter;
    // Tables whose counters advanced in the running transaction without their
    // high-water mark being stored (written by persistCounters before COMMIT).
    std::vector<std::string> dirtyCounters;
    // The stored high-water mark of a table's counter (0 when none).
    std::int64_t storedCounterNext(const std::string& table);
    // Raises the stored mark of `table` to at least `next`.
    void storeCounterNext(const std::string& table, std::int64_t next);
    // Stores the marks of dirtyCounters from the tables' highest row ids.
    void persistCounters();
    // Tables set aside by Database::deleteTableAtCommit in the running
    // transaction, under their internal names.
    std::vector<std::string> tablesDeletedAtCommit;
    // Before the COMMIT of the outermost transaction: deletes the tables set
    // aside and stores the counters' marks.
    void beforeCommit();
    // The counter value of a new row of `table`: past its highest row id and
    // past the stored mark; inside a transaction the value last taken, plus one.
    std::int64_t nextCounterValue(const std::string& table);
    // A row of `table` took the counter `counter` the layer chose: inside a
    // transaction the next row follows it and the mark is stored at commit;
    // outside one the mark is stored at once.
    void counterTaken(const std::string& table, std::int64_t counter);
    // A row of `table` took a counter its writer gave (row id `id`): the next
    // value is looked up again; the mark is kept as for counterTaken.
    void counterGiven(const std::string& table, std::int64_t id);

    // Registers the collation JETNOCASE, LIKE and the Jet functions.
    void registerFunctions();

    // Bulk inserts: while on, SQLite runs inserts without CHECK constraints
    // and triggers, for a RowInserter that has checked its rows' values
    // itself. Any other insert, update or delete of one of the file's tables
    // (SQLite's and the layer's "pelta_*" aside) compiled meanwhile is refused
    // (SQLITE_AUTH), so the layer's other writers turn it off first and get
    // SQLite's checks. Turning it on or off makes the prepared statements
    // compile again.
    void beginBulkInsert();
    void endBulkInsert() noexcept;
    // Runs one write statement to its end, with SQLite's checks and triggers
    // off when `vouched` (the caller answers for its rows) and on otherwise;
    // `parameter`, when given, is bound to ?1. Bulk inserts are off afterwards.
    void runWholeStatement(const std::string& sql, const std::string& table, bool vouched,
                           std::optional<std::int64_t> parameter = std::nullopt);
    // Set while a checked insert steps (its statement may compile then).
    class BulkStep {
    public:
        explicit BulkStep(Connection& c) : c_(c) { c_.bulkStepping_ = true; }
        ~BulkStep() { c_.bulkStepping_ = false; }
        BulkStep(const BulkStep&) = delete;
        BulkStep& operator=(const BulkStep&) = delete;

    private:
        Connection& c_;
    };

    // While one is held (an open of a recordset asks for names several times)
    // the schema version is read once; a change of the schema meanwhile reads it again.
    class NamesCheckOnce {
    public:
        explicit NamesCheckOnce(Connection& c) : c_(c) { ++c_.namesCheckDepth_; }
        ~NamesCheckOnce() {
            if (--c_.namesCheckDepth_ == 0)
                c_.namesChecked_ = false;
        }
        NamesCheckOnce(const NamesCheckOnce&) = delete;
        NamesCheckOnce& operator=(const NamesCheckOnce&) = delete;

    private:
        Connection& c_;
    };

private:
    void refreshNamesIfNeeded();
    // The column names of every table, read on the first look-up that needs
    // them: a schema change would otherwise read every table's columns again.
    // Called after refreshNamesIfNeeded.
    void loadColumnNamesIfNeeded();
    std::int64_t schemaVersion();

    std::unordered_map<std::string, StatementHandle> statements_;
    IdleStatements idleStatements_;
    std::unordered_map<std::string, TranslatedSql> translations_;
    std::unordered_map<std::string, std::shared_ptr<RecordsetPlan>> plans_;
    // Texts whose checked names were found, with those names.
    std::unordered_map<std::string, std::vector<SqlText::CheckedName>> checkedTexts_;
    std::unordered_map<std::string, std::string> names_;  // upper -> stored column name
    std::unordered_map<std::string, std::string> tables_; // upper -> stored table name
    std::unordered_set<std::string> exactNames_;          // stored names of tables and columns
    std::vector<std::string> columnTables_;               // tables whose columns names_ is yet to hold
    std::unordered_set<std::string> exactTables_;         // stored names of tables and views
    std::unordered_map<std::string, std::vector<ColumnInfo>> columns_;
    std::int64_t namesVersion_ = -1;
    int namesCheckDepth_ = 0;
    bool namesChecked_ = false;
    sqlite3_stmt* schemaVersionStmt_ = nullptr;
    bool attaching_ = false; // attachPath is preparing its own ATTACH
    bool bulkInsert_ = false;
    bool bulkStepping_ = false;
    // Prepares an ATTACH or DETACH of the layer's own (the guard lets it pass).
    StatementHandle prepareAttach(const std::string& sql, const std::string& context);
};

// The password gate of the file open as `schema` ("main" or an attached alias);
// 3031 when `password` does not open it or its password record is damaged.
void checkPasswordGate(Connection& c, const std::string& schema, std::string_view password,
                       const std::string& path);

// Writes that belong together: released on success, rolled back when the scope
// ends by an exception. Outside a transaction it begins one that takes the write
// lock at once (a deferred one could fail to upgrade when another process wrote
// meanwhile); inside one it is a savepoint.
class Savepoint {
public:
    explicit Savepoint(Connection& c) : c_(c), own_(sqlite3_get_autocommit(c.handle()) != 0) {
        c_.exec(own_ ? "BEGIN IMMEDIATE" : "SAVEPOINT pelta_step");
    }
    ~Savepoint() {
        if (!done_) {
            try {
                c_.exec(own_ ? "ROLLBACK" : "ROLLBACK TO pelta_step; RELEASE pelta_step");
            } catch (const DaoException&) {
                // the connection rolls back when it closes
            }
            c_.schemaChanged();
        }
    }
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void release() {
        c_.exec(own_ ? "COMMIT" : "RELEASE pelta_step");
        done_ = true;
    }

private:
    Connection& c_;
    bool own_;
    bool done_ = false;
};

} // namespace pelta::dao
