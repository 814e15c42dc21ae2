/*
 * Implements the Database object on one SQLite file: open and close, Jet statements, table, index
 * and query definitions, passwords and nested transactions. open builds a Connection, checks the
 * file, its password and its owner, and installs it in conn_ last, so a failed open leaves the
 * object closed. The other methods reach the file through connection(), which throws when nothing
 * is open. Jet rules that SQLite lacks are written into the schema as named CHECK constraints,
 * triggers and marked index texts; tableDef reads them back from sqlite_master. Schema changes of
 * several steps run in a Savepoint, and each schema change ends with schemaChanged() so that
 * cached names and translations are dropped.
 */
#include "platform/dao/database.h"
#include "platform/dao/ownchecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/dao/connection.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/encryption.h"
#include "platform/dao/hotjournal.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/jetsql.h"
#include "platform/dao/passwordhash.h"
#include "platform/dao/recordset.h"
#include "platform/dao/validationrule.h"
#include "platform/dao/workspace.h"
#include "platform/fs/filereplace.h"
#include "platform/fs/fserror.h"
#include "platform/fs/runfolder.h"
#include "platform/text/utf8.h"

namespace pelta::dao {

namespace stdfs = std::filesystem;

namespace {

// Both slash kinds count as separators, so a path written in the Windows way also gives its last
// part; a path without any is returned whole.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A DELETE, INSERT, UPDATE or REPLACE (its first word): it runs no DDL, even
// when it changes no row.
bool changesRowsOnly(std::string_view sql) {
    // Helps execute tell row changes from possible DDL. A text that begins with something else,
    // such as WITH, gives false, which costs no more than a needless drop of the caches.
    const std::size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return false;
    std::size_t end = start;
    // Takes the whole run of letters as the word, so a longer word that merely begins with INSERT
    // is not mistaken for it.
    while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end])))
        ++end;
    const std::string_view word = sql.substr(start, end - start);
    for (const char* verb : {"DELETE", "INSERT", "UPDATE", "REPLACE"})
        if (text::equalNoCase(word, verb))
            return true;
    return false;
}

// Guards the names that createTable, appendField, createIndex, createQueryDef and renameTable are
// about to store. The size limit counts bytes, not letters: 64 * 4 = 256, room for 64 characters
// at the four bytes UTF-8 can need.
void checkName(std::string_view name, const char* what) {
    if (text::trim(name).empty() || name.find_first_of("[]!`") != std::string_view::npos ||
        name.front() == ' ' || name.size() > 64 * 4)
        throw DaoException(jet::kInvalidName,
                           std::string("Недопустимое имя ") + what + " '" + std::string(name) + "'.");
    // The cast matters: bytes of Cyrillic letters are negative where char is signed and would
    // otherwise compare as less than 0x20.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20)
            throw DaoException(jet::kInvalidName,
                               std::string("Недопустимое имя ") + what + " '" + std::string(name) + "'.");
    // SQLite keeps the sqlite_ prefix for itself, and the layer keeps its own tables
    // (pelta_counters, pelta_querydefs, pelta_security) under the other one. tableNames hides
    // both, so a user table named like that would vanish from the list.
    if (text::toUpper(name).rfind("PELTA_", 0) == 0 || text::toUpper(name).rfind("SQLITE_", 0) == 0)
        throw DaoException(jet::kInvalidName,
                           std::string("Зарезервированное имя ") + what + " '" + std::string(name) + "'.");
}

// Whether a read-only connection can read the file where it lies (a WAL file
// needs its shared-memory file, which a read-only folder cannot hold).
bool readableInPlace(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &raw, nullptr) != SQLITE_OK)
        return true; // let the normal path report it
    StatementHandle s(raw);
    // The low byte of a result is its primary code, so extended variants of CANTOPEN and READONLY
    // are matched as well.
    const int rc = sqlite3_step(raw) & 0xff;
    return rc != SQLITE_CANTOPEN && rc != SQLITE_READONLY;
}

// Whether `path` has a write-ahead log with content beside it.
bool hasPendingLog(const std::string& path) {
    struct stat st {};
    // No log, or an empty regular file, means nothing is pending. Something at that name that is
    // not a regular file counts as pending, so that open refuses instead of reading past it.
    return ::stat((path + "-wal").c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > 0);
}

// The file as an SQLite URI that opens it as unchanging (no lock, no side files).
std::string immutableUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    // Every byte outside the short list is written as % and two hex digits, because ?, # and %
    // have a meaning of their own in a URI. A space (0x20) gives hex[2] and hex[0], that is %20; a
    // Cyrillic letter gives two such groups, one for each of its bytes.
    for (unsigned char ch : path) {
        if (std::isalnum(ch) || ch == '/' || ch == '-' || ch == '_' || ch == '.') {
            uri.push_back(static_cast<char>(ch));
        } else {
            uri.push_back('%');
            uri.push_back(hex[ch >> 4]);
            uri.push_back(hex[ch & 15]);
        }
    }
    return uri + "?mode=ro&immutable=1";
}

} // namespace

// The password gate of the file open as `schema` ("main" or an attached alias):
// 3031 when the password does not match, or when the stored hash or salt is not
// what this layer writes (NULL, a blob, empty or damaged text never opens a file).
void checkPasswordGate(Connection& c, const std::string& schema, std::string_view password,
                       const std::string& path) {
    const std::string q = quoteIdentifier(schema);
    // A file without the table has no gate, so whatever password was given passes here;
    // newPassword refuses a wrong old password for such a file itself.
    if (c.queryInt("SELECT count(*) FROM " + q +
                   ".sqlite_master WHERE type='table' AND name='pelta_security'") == 0)
        return;
    std::optional<std::string> salt, hash;
    bool damaged = false;
    {
        // The scope resets the statement before the hash is worked out, so no read lock is held
        // during the slow part. typeof is asked for because reading a blob or a number as text
        // would hide what is really stored.
        StatementScope s(c.prepare("SELECT name, value, typeof(value) FROM " + q +
                                   ".pelta_security WHERE name IN ('password.salt','password.hash')"));
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
            const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2));
            const unsigned char* value = sqlite3_column_text(s.get(), 1);
            // A bad row does not end the loop: the flag is judged after the step code, so a read
            // error is reported as such and not as a damaged password.
            if (type != "text" || !value) {
                damaged = true;
                continue;
            }
            (name == "password.salt" ? salt : hash) = reinterpret_cast<const char*>(value);
        }
        if (rc != SQLITE_DONE)
            throwSqlite(c.handle(), rc, path);
    }
    if (!damaged && !salt && !hash)
        return; // no password
    // Hex takes two digits a byte: a salt of 16 bytes must be exactly 32 digits and a hash of 32
    // bytes exactly 64. An absent value fails too, so a record with only one of the two rows
    // counts as damaged.
    auto isHex = [](const std::optional<std::string>& t, std::size_t bytes) {
        return t && t->size() == 2 * bytes &&
               t->find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    };
    if (damaged || !isHex(salt, 16) || !isHex(hash, 32))
        throw DaoException(jet::kWrongPassword,
                           "Недопустимый пароль: запись пароля в '" + path + "' повреждена.");
    // Derives the hash again from the given password with the stored salt and the same number of
    // rounds as createDatabase; a change of kPasswordRounds would lock out files whose hash was
    // made with the old number.
    if (!constantTimeEqual(fromHex(*hash), pbkdf2Sha256(password, fromHex(*salt), kPasswordRounds)))
        throw DaoException(jet::kWrongPassword, "Недопустимый пароль ('" + path + "').");
}

namespace {

// SQLite index names are unique across the whole file, Jet's only within a table. With the table
// name in front, two tables can each have an index PrimaryKey: Orders.PrimaryKey and
// Clients.PrimaryKey. tableDef takes the prefix off again.
std::string sqlIndexName(const std::string& table, const std::string& index) {
    return table + "." + index;
}

} // namespace

// Makes the CHECK clauses that hold a field to its Jet type. The text is also a format:
// hasOwnChecksOnly looks for exactly these strings in the stored CREATE TABLE, and tableDef finds
// the zero constraint by its name, so a change of wording makes existing tables look foreign.
std::vector<std::string> fieldChecks(const FieldDef& f) {
    const std::string q = quoteIdentifier(f.name);
    std::vector<std::string> checks;
    auto check = [&](const char* kind, const std::string& expr) {
        checks.push_back("CONSTRAINT " + quoteIdentifier(std::string(kind) + ":" + f.name) + " CHECK(" +
                         expr + ")");
    };
    switch (f.type) {
    case DataType::Text:
        // A size of zero or less stands for 255. A NULL passes: its length is NULL, and SQLite
        // fails a CHECK only when the result is false.
        check("len", "length(" + q + ")<=" + std::to_string(f.size > 0 ? f.size : 255));
        if (!f.allowZeroLength)
            check("zero", q + "<>''");
        break;
    case DataType::Memo:
        if (!f.allowZeroLength)
            check("zero", q + "<>''");
        break;
    case DataType::Byte:
    case DataType::Integer:
    case DataType::Long:
    case DataType::Boolean: {
        // Plain comparisons: an IN list would make SQLite build a temporary
        // table for every row written.
        check("type", q + " IS NULL OR typeof(" + q + ")='integer'");
        const auto [low, high] = integerRange(f.type);
        check("range", q + " BETWEEN " + std::to_string(low) + " AND " + std::to_string(high));
        break;
    }
    case DataType::Single:
    case DataType::Double:
    case DataType::Currency:
        // Whole numbers may be stored as integers in these columns, so both numeric storage
        // classes are accepted; text and blobs are not.
        check("type", q + " IS NULL OR typeof(" + q + ")='real' OR typeof(" + q + ")='integer'");
        break;
    default:
        break;
    }
    if (!f.validationRule.empty()) {
        std::string rule;
        try {
            rule = validationRuleSql(f.validationRule, q);
        } catch (const DaoException& e) {
            // Replaces the last character of the message, where its full stop is expected, with
            // the field's name, keeping the error number.
            throw DaoException(e.errorCode(), e.description().substr(0, e.description().size() - 1) +
                                                  ", поле '" + f.name + "'.");
        }
        checks.push_back("CONSTRAINT " + quoteIdentifier(validationRuleCheckName(f.name, f.validationRule)) +
                         " CHECK(" + rule + ")");
    }
    return checks;
}

// Gives the inclusive bounds for the range check. Boolean accepts -1, Jet's True, as well as 1.
// Types without a case of their own get the bounds of a 32-bit integer.
std::pair<std::int64_t, std::int64_t> integerRange(DataType type) {
    switch (type) {
    case DataType::Byte:
        return {0, 255};
    case DataType::Integer:
        return {-32768, 32767};
    case DataType::Boolean:
        return {-1, 1};
    default:
        return {-2147483648LL, 2147483647LL};
    }
}

namespace {

// Column definition and table constraints of one field.
void fieldSql(const FieldDef& f, bool forceNotNull, std::string& column, std::vector<std::string>& checks) {
    // Writes the column text for both CREATE TABLE and ADD COLUMN. column is replaced while checks
    // is added to, so createTable can gather the constraints of all its fields in one list.
    checkFieldSize(f);
    const std::string q = quoteIdentifier(f.name);
    column = q + " " + f.declaredType();
    const bool isText = f.type == DataType::Text || f.type == DataType::Memo;
    // forceNotNull serves the fields of a primary key: the key is a unique index, and SQLite lets
    // such an index hold many NULLs.
    if (f.required || forceNotNull)
        column += " NOT NULL";
    if (!f.defaultValue.empty())
        column += " DEFAULT " + defaultValueToSql(f.defaultValue);
    // The collation is stored in the schema, so a handle can compare or index these columns only
    // after registerFunctions has registered it, as open does.
    if (isText)
        column += " COLLATE JETNOCASE";
    for (std::string& check : fieldChecks(f))
        checks.push_back(std::move(check));
}

// The counter of a table: its value is the row id of its row and never comes
// back after the highest row is deleted (the high-water mark is kept in
// pelta_counters). Rows written by SQL text without a value get the next one; a
// given value becomes the row id (a taken one fails as a duplicate key). The
// counter of a row never changes.
std::string counterTriggerSql(const std::string& table, const std::string& field) {
    // Traced: a row without a value lands on row id 5 while the stored mark is 8. value is max(5,
    // 8) = 8, so the row moves to 8, its field becomes 8 and the mark becomes 9. With a given
    // value 20 the row moves to 20 and the mark rises to at least 21. A row whose value already
    // equals its row id skips the trigger, and the mark then stays untouched by it.
    const std::string t = quoteIdentifier(table);
    const std::string f = quoteIdentifier(field);
    const std::string stored =
        "coalesce((SELECT next FROM pelta_counters WHERE name = " + quoteLiteral(table) + "), 0)";
    // Evaluated anew in each statement of the trigger. The mark must therefore be written last:
    // raised earlier, value would change between the statements and the row just moved would not
    // be found.
    const std::string value = "max(new.rowid, " + stored + ")";
    return "CREATE TRIGGER " + quoteIdentifier(table + ".counter_ins") + " AFTER INSERT ON " + t +
           " FOR EACH ROW WHEN new." + f + " IS NULL OR new." + f + " <> new.rowid BEGIN " + "UPDATE " + t +
           " SET rowid = " + value + " WHERE rowid = new.rowid AND new." + f + " IS NULL; " + "UPDATE " + t +
           " SET " + f + " = rowid WHERE rowid = " + value + " AND new." + f + " IS NULL; " + "UPDATE " + t +
           " SET rowid = new." + f + " WHERE rowid = new.rowid AND new." + f + " IS NOT NULL; " +
           "INSERT INTO pelta_counters(name, next) VALUES (" + quoteLiteral(table) + ", coalesce(new." + f +
           ", " + value + ") + 1) ON CONFLICT(name) DO UPDATE SET next = max(next, excluded.next); END;" +
           "CREATE TRIGGER " + quoteIdentifier(table + ".counter_upd") + " BEFORE UPDATE OF " + f + " ON " +
           t + " FOR EACH ROW WHEN old." + f + " IS NOT NULL AND new." + f + " IS NOT old." + f +
           " BEGIN SELECT RAISE(ABORT, " + quoteLiteral("counter:" + field) + "); END;";
}

// CHECK constraints in a table's SQL, however they are spelled.
std::size_t countChecks(const std::string& sql) {
    // Counts the word CHECK only where an opening parenthesis follows, with or without space
    // between, so a column whose name contains the word does not count by itself. The search works
    // on an upper-case copy, since SQL keywords may be written in either case.
    const std::string upper = text::toUpper(sql);
    std::size_t count = 0;
    for (std::size_t at = upper.find("CHECK"); at != std::string::npos; at = upper.find("CHECK", at + 5)) {
        std::size_t next = at + 5;
        while (next < upper.size() && std::isspace(static_cast<unsigned char>(upper[next])))
            ++next;
        if (next < upper.size() && upper[next] == '(')
            ++count;
    }
    return count;
}

// Made when the first counter needs it; a file that never had one lacks the table, which is why
// the deletions elsewhere ask sqlite_master first.
void ensureCounterTable(Connection& c) {
    c.exec("CREATE TABLE IF NOT EXISTS pelta_counters(name TEXT PRIMARY KEY, next INTEGER NOT NULL)");
}

std::string indexSql(const std::string& table, const IndexDef& index) {
    std::string sql = std::string("CREATE ") + (index.unique || index.primary ? "UNIQUE " : "") + "INDEX " +
                      quoteIdentifier(sqlIndexName(table, index.name)) +
                      (index.primary ? " /*primary*/" : "") + " ON " + quoteIdentifier(table) + "(";
    for (std::size_t i = 0; i < index.fields.size(); ++i) {
        if (i)
            sql += ", ";
        sql += quoteIdentifier(index.fields[i].name) + (index.fields[i].descending ? " DESC" : "");
    }
    return sql + ")";
}

} // namespace

Database::Database(Workspace& workspace) : workspace_(workspace) {}
Database::Database() : workspace_(Workspace::defaultWorkspace()) {}

Database::~Database() {
    close(); // does not throw: its statements and handle go by their own destructors
    // Recordsets may outlive the Database, so those still listed are told to let go of it. The
    // loop runs over a copy, which holds even if a recordset takes itself off the list meanwhile.
    for (Recordset* rs : std::vector<Recordset*>(recordsets_))
        rs->detachFromDatabase();
}

Connection& Database::connection() const {
    // The turn is awaited before conn_ is looked at, so the check sees the state as it is once the
    // turn has come.
    if (turns_ != nullptr)
        turns_->awaitTurn();
    if (!conn_)
        throw DaoException(jet::kObjectClosed, "Объект недоступен: база данных не открыта.");
    return *conn_;
}

bool Database::isOpen() const {
    return conn_ != nullptr;
}
bool Database::isReadOnly() const {
    return conn_ && conn_->readOnly;
}
bool Database::isExclusive() const {
    return conn_ && conn_->exclusive;
}
bool Database::inTransaction() const {
    if (!conn_)
        return false;
    if (turns_ != nullptr)
        turns_->awaitTurn();
    // SQLite turns autocommit off for a transaction begun in any way, so this is true also for one
    // that beginTrans did not start, such as that of a Savepoint.
    return sqlite3_get_autocommit(conn_->handle()) == 0;
}

const std::string& Database::path() const {
    // A static string lets the method return a reference when nothing is open. The reference for
    // an open file points into the Connection and ends with close(); reencrypt takes a copy for
    // that reason.
    static const std::string empty;
    return conn_ ? conn_->path : empty;
}

std::string Database::name() const {
    return conn_ ? fileNameOf(conn_->path) : std::string();
}

void Database::createDatabase(const std::string& path, const CreateOptions& options) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!options.overwrite)
            throw DaoException(jet::kObjectExists, "База данных '" + path + "' уже существует.");
        // The side files go with the main file: SQLite would take an old journal or log beside the
        // new file for its own and play it into it.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            ::unlink((path + suffix).c_str());
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection c;
    // The handle is owned before the result is looked at, because SQLite usually gives one even
    // when the open fails; it must be closed, and throwSqlite is given it for the error.
    c.db.reset(raw);
    c.path = path;
    if (rc != SQLITE_OK)
        throwSqlite(raw, rc, path);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    c.exec("PRAGMA application_id=" + std::to_string(kApplicationId) +
           "; PRAGMA user_version=" + std::to_string(options.userVersion));
    if (!options.password.empty()) {
        // The file itself stays plain: only a fresh salt and the derived hash are stored, in the
        // hex form that checkPasswordGate demands. Encryption comes with newPassword, which
        // rewrites the whole file.
        const Bytes salt = randomBytes(16);
        const Bytes hash = pbkdf2Sha256(options.password, salt, kPasswordRounds);
        c.exec("CREATE TABLE pelta_security(name TEXT PRIMARY KEY, value TEXT); INSERT INTO pelta_security "
               "VALUES ('password.salt','" +
               toHex(salt) + "'), ('password.hash','" + toHex(hash) + "')");
    }
}

void Database::open(const std::string& path, bool exclusive, bool readOnly, std::string_view connect) {
    OpenOptions o;
    o.exclusive = exclusive;
    o.readOnly = readOnly;
    // ";PWD=secret" among other ";key=value" parts.
    std::size_t pos = 0;
    // Traced on ;PWD=abc (8 characters): the first part is empty and pos becomes 1; the second is
    // PWD=abc, ends at 8 and pos becomes 9, which stops the loop. A semicolon ends a part, so a
    // password given this way cannot contain one; if PWD= comes twice, the last one counts.
    while (pos <= connect.size()) {
        std::size_t end = connect.find(';', pos);
        if (end == std::string_view::npos)
            end = connect.size();
        const std::string_view part = connect.substr(pos, end - pos);
        if (part.size() >= 4 && text::equalNoCase(part.substr(0, 4), "PWD="))
            o.password = std::string(part.substr(4));
        pos = end + 1;
    }
    open(path, o);
}

void Database::open(const std::string& path, const OpenOptions& options) {
    // The previous file is closed first, so even an open that fails leaves the object without its
    // old connection; reencrypt therefore opens the file again after a failure.
    close();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw DaoException(jet::kFileNotFound, "Не найден файл '" + path + "'.");
    if (!S_ISREG(st.st_mode))
        throw DaoException(jet::kUnrecognizedFormat, "Нераспознанный формат базы данных '" + path + "'.");
    // Everything is built in this local object. An exception from here on destroys it, with its
    // SQLite handle and then its gate, and conn_ stays empty.
    auto c = std::make_unique<Connection>();
    c->path = path;
    c->readOnly = options.readOnly;
    // Read-only wins over exclusive: such an open takes no gate at all, so it has nothing to keep
    // others out with.
    c->exclusive = options.exclusive && !options.readOnly;
    c->gate.acquire(path, options.readOnly ? FileGate::Mode::None
                          : c->exclusive   ? FileGate::Mode::Exclusive
                                           : FileGate::Mode::Shared);
    // The header tells an SQLite file, plain or encrypted, before SQLite is asked.
    char header[20] = {};
    const StoredForm form =
        c->gate.readHeader(header, sizeof header)
            ? storedFormOf({header, sizeof header}, static_cast<std::uintmax_t>(st.st_size))
            : StoredForm::NotADatabase;
    if (form == StoredForm::NotADatabase)
        throw DaoException(jet::kUnrecognizedFormat, "Нераспознанный формат базы данных '" + path + "'.");
    c->encrypted = form == StoredForm::Encrypted;
    if (c->encrypted && options.password.empty())
        throw DaoException(jet::kWrongPassword, "Недопустимый пароль ('" + path + "').");
    // Byte 18 of an SQLite header is the file format's write version, and 2 means write-ahead
    // logging. In an encrypted file that byte is not readable as such, so the test is limited to
    // plain files.
    const bool walFile = !c->encrypted && static_cast<unsigned char>(header[18]) == 2;
    // Left out for read-only opens, which must not change the file, and done before SQLite is
    // given the file.
    if (!options.readOnly)
        recoverHotJournal(path);
    silenceCipherLog();
    sqlite3* raw = nullptr;
    const int flags = (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    c->db.reset(raw);
    if (rc != SQLITE_OK)
        throwSqlite(raw, rc, path);
    // The key has to be set before anything is read through the handle, and readableInPlace below
    // is the first read.
    if (c->encrypted)
        keyHandle(raw, options.password, path);
    if (options.readOnly && !readableInPlace(raw)) {
        // A WAL file (made by an earlier version) where its shared-memory file
        // cannot be made: with nothing in its log it reads as an unchanging file.
        if (!walFile || hasPendingLog(path))
            throw DaoException(
                jet::kFileLocked,
                "Не удалось использовать '" + path +
                    "': файл в режиме журнала упреждающей записи лежит в папке, куда нельзя писать.");
        // The first handle is closed before the file is opened again through the URI. No key is
        // set on the new one: an encrypted file never has walFile set, so it has already been
        // refused above.
        c->db.reset();
        raw = nullptr;
        rc = sqlite3_open_v2(immutableUri(path).c_str(), &raw, flags | SQLITE_OPEN_URI, nullptr);
        c->db.reset(raw);
        if (rc != SQLITE_OK)
            throwSqlite(raw, rc, path);
    }
    // Result codes, timeout, options and functions belong to a handle, so they are set only here,
    // after the last point where the handle may be replaced.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // A double-quoted name that is no column must fail, never turn into text.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Counters are kept by triggers (counterTriggerSql), so triggers are switched on explicitly
    // and do not depend on how SQLite was built.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    // A view or trigger of the file may call only SQLite's harmless functions.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    c->registerFunctions();
    c->guardAttach();
    // Opening a handle reads nothing yet. This query is the first real use of the file here, so a
    // lock, a wrong key or a damaged header shows up in it, and the handler turns each into the
    // error callers expect.
    std::int64_t appId = 0;
    try {
        appId = c->queryInt("PRAGMA application_id");
    } catch (const DaoException& e) {
        if (e.errorCode() == jet::kRecordLocked)
            throw DaoException(jet::kFileLocked,
                               "Не удалось использовать '" + path + "': файл уже используется.");
        // A WAL file whose side files cannot be made there opens read-only only:
        // 3051 is what callers retry read-only on.
        if (walFile && !options.readOnly &&
            (e.errorCode() == jet::kReadOnly || e.errorCode() == jet::kFileNotFound))
            throw DaoException(jet::kFileLocked, "Не удалось использовать '" + path +
                                                     "' для записи: файл в режиме журнала упреждающей записи "
                                                     "лежит в папке, куда нельзя писать.");
        // An encrypted file whose first page does not read with the key:
        // a wrong password (or that page changed, which looks the same).
        if (c->encrypted && e.errorCode() == jet::kUnrecognizedFormat)
            throw DaoException(jet::kWrongPassword, "Недопустимый пароль ('" + path + "').");
        // The message of these two errors gets the path in place of its last character, the full
        // stop.
        if (e.errorCode() == jet::kUnrecognizedFormat || e.errorCode() == jet::kCannotOpen)
            throw DaoException(e.errorCode(),
                               e.description().substr(0, e.description().size() - 1) + " '" + path + "'.");
        throw;
    }
    // An id of zero is accepted as a file that carries no mark of its owner; setUserVersion later
    // gives such a file the layer's id.
    if (appId != 0 && appId != kApplicationId)
        throw DaoException(jet::kUnrecognizedFormat, "Нераспознанный формат базы данных '" + path +
                                                         "': файл принадлежит другой программе.");
    checkPasswordGate(*c, "main", options.password, path);
    // Kept for the life of the connection: attached files are checked with it, copyTo keys the
    // copy with it, and newPassword compares the old password of an encrypted file with it.
    c->password = options.password;
    // The journal mode is left as the file has it: an open changes no byte.
    c->exec("PRAGMA recursive_triggers=OFF");
    c->exec(c->encrypted ? kEncryptedTempStore : kPlainTempStore);
    // Freed pages keep their old bytes, as Jet left deleted rows until a
    // compaction: SQLite may be built to overwrite them with zeros, which
    // journals and writes every page a dropped table or deleted row frees.
    c->exec("PRAGMA secure_delete=OFF");
    // From here on the object counts as open. opens_ grows with each successful open and forms the
    // upper part of schemaGeneration.
    conn_ = std::move(c);
    ++opens_;
    workspace_.attachDatabase(this);
}

void Database::close() {
    if (!conn_)
        return;
    // A copy again, as closing a recordset may change the list.
    for (Recordset* rs : std::vector<Recordset*>(recordsets_))
        rs->close(); // their statements go before the connection
    // Closing the SQLite handle rolls back what is not committed.
    workspace_.detachDatabase(this);
    conn_.reset();
}

long Database::execute(std::string_view jetSql, int options) {
    return execute(jetSql, Params{}, options);
}

long Database::execute(const SqlText& statement, int options) {
    // Names that the SqlText asks to have checked are compared with the schema before the text
    // runs; the values go on as parameters, not as part of the text.
    connection().checkNames(statement);
    return execute(statement.text(), statement.params(), options);
}

// Three ways lead through here: Jet DDL goes to the schema methods, SELECT INTO builds a table and
// fills it, and the rest is run as translated SQL. The options argument is accepted and ignored.
// The return value is also kept in recordsAffected_.
long Database::execute(std::string_view jetSql, const Params& params, int) {
    Connection& c = connection();
    c.endBulkInsert(); // the statement runs with SQLite's checks
    // Done before any statement is prepared, while this call holds no statement pointer that
    // trimming could finalize.
    c.trimCaches();
    // Jet's DDL is not passed to SQLite as text: the schema methods add the checks, counter
    // triggers and index names that tableDef and hasOwnChecksOnly rely on.
    if (auto ddl = parseJetDdl(jetSql)) {
        if (c.readOnly)
            throw DaoException(jet::kReadOnly,
                               "Обновление невозможно: база данных или объект доступны только для чтения ('" +
                                   c.path + "').");
        switch (ddl->kind) {
        case JetDdl::Kind::CreateTable:
            createTable(ddl->table);
            break;
        case JetDdl::Kind::CreateIndex:
            createIndex(ddl->table.name, ddl->index);
            break;
        case JetDdl::Kind::AddColumn:
            appendField(ddl->table.name, ddl->field);
            break;
        case JetDdl::Kind::DropIndex:
            deleteIndex(ddl->table.name, ddl->index.name);
            break;
        }
        recordsAffected_ = 0;
        return 0;
    }
    // A copy on purpose: translate returns a reference into its cache, and createTable below calls
    // schemaChanged, which forgets the translations while t is still needed.
    const TranslatedSql t = c.translate(jetSql);
    if (t.isSelect && t.intoTable.empty())
        throw DaoException(jet::kOperationNotSupported,
                           "Нельзя выполнить запрос на выборку (" + c.path + ").");
    if (c.readOnly)
        throw DaoException(jet::kReadOnly,
                           "Обновление невозможно: база данных или объект доступны только для чтения ('" +
                               c.path + "').");
    if (!t.intoTable.empty()) {
        // SELECT ... INTO: the new table takes the declared types of the source columns.
        Savepoint sp(c);
        // The column list comes from preparing the SELECT and stepping it once. The inner block
        // resets that statement before the table is created, so that no read is still running
        // while the schema changes.
        TableDef def(t.intoTable);
        {
            sqlite3_stmt* s = c.prepare(t.sql);
            StatementScope scope(s);
            c.bindTranslated(s, t, params);
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                throwSqlite(c.handle(), rc, c.path + ": " + std::string(jetSql));
            const int n = sqlite3_column_count(s);
            for (int i = 0; i < n; ++i) {
                FieldDef f;
                f.name = sqlite3_column_name(s, i);
                if (const char* decl = sqlite3_column_decltype(s, i)) {
                    parseDeclaredType(decl, f);
                    // The copied column takes the counter's values as plain numbers; with the
                    // attribute kept, createTable would make a counter of it and add the triggers.
                    f.attributes &= ~AutoIncrField;
                } else {
                    // A computed column has no declared type, so the first row decides: a first
                    // value of 2.5 makes it Double, 2 makes it Long. A NULL there, or no row at
                    // all, gives Memo.
                    const int type = rc == SQLITE_ROW ? sqlite3_column_type(s, i) : SQLITE_NULL;
                    f.type = type == SQLITE_INTEGER ? DataType::Long
                             : type == SQLITE_FLOAT ? DataType::Double
                             : type == SQLITE_BLOB  ? DataType::LongBinary
                                                    : DataType::Memo;
                    f.size = dataTypeSize(f.type);
                }
                if (def.field(f.name))
                    throw DaoException(jet::kFieldDefinedTwice, "Поле '" + f.name +
                                                                    "' задано более одного раза (" +
                                                                    t.intoTable + ").");
                def.addField(std::move(f));
            }
        }
        createTable(def);
        const TableDef created = tableDef(t.intoTable);
        // There is no column list, so the values go in by position. That fits because def took its
        // fields from the same SELECT in the same order. The text can be prepared only now that
        // the table exists.
        std::string insert = "INSERT INTO " + quoteIdentifier(created.name) + " " + t.sql;
        sqlite3_stmt* s = c.prepare(insert);
        StatementScope scope(s);
        c.bindTranslated(s, t, params);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            throwSqlite(c.handle(), rc, c.path + ": " + std::string(jetSql));
        // sqlite3_changes counts the rows of the INSERT itself, not those that triggers touched.
        recordsAffected_ = sqlite3_changes(c.handle());
        // The Savepoint here encloses the one inside createTable, so a failure while filling the
        // table also takes the new table away.
        sp.release();
        return recordsAffected_;
    }
    sqlite3_stmt* s = c.prepare(t.sql);
    StatementScope scope(s);
    c.bindTranslated(s, t, params);
    int rc;
    // Rows that a statement may return are stepped over and dropped; the loop is needed because
    // the statement has finished only at SQLITE_DONE.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throwSqlite(c.handle(), rc, c.path + ": " + std::string(jetSql));
    recordsAffected_ = sqlite3_changes(c.handle());
    // The statement may have added rows to a table with a counter through the trigger, so
    // remembered next values could already be taken.
    c.nextCounter.clear();
    if (!sqlite3_stmt_readonly(s) && sqlite3_column_count(s) == 0 && recordsAffected_ == 0 &&
        !changesRowsOnly(t.sql))
        c.schemaChanged(); // DDL may have run
    return recordsAffected_;
}

void Database::copyTo(const std::string& targetPath) const {
    Connection& c = connection();
    struct stat existing {};
    if (::stat(targetPath.c_str(), &existing) == 0)
        throw DaoException(jet::kDatabaseExists, "База данных уже существует: " + targetPath);
    sqlite3* raw = nullptr;
    const int openCode =
        sqlite3_open_v2(targetPath.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> target(raw, &sqlite3_close_v2);
    if (openCode != SQLITE_OK)
        throwSqlite(target.get(), openCode, targetPath);
    // The copy of an encrypted file is encrypted with the same key.
    if (c.encrypted)
        keyHandle(target.get(), c.password, targetPath);
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", c.handle(), "main");
    if (!backup)
        throwSqlite(target.get(), sqlite3_errcode(target.get()), targetPath);
    // -1 copies all remaining pages in one step. finish frees the backup object whatever step
    // returned, so it runs before either code is judged; the step's code goes first because finish
    // does not repeat a busy or locked result.
    const int stepCode = sqlite3_backup_step(backup, -1);
    const int finishCode = sqlite3_backup_finish(backup);
    if (stepCode != SQLITE_DONE)
        throwSqlite(target.get(), stepCode, targetPath);
    if (finishCode != SQLITE_OK)
        throwSqlite(target.get(), finishCode, targetPath);
}

std::vector<std::string> Database::tableNames() const {
    Connection& c = connection();
    std::vector<std::string> out;
    // GLOB takes the underscore literally and respects case, where LIKE would match any character
    // in its place. Ordering by the row id of sqlite_master usually gives the order of creation.
    StatementScope s(
        c.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name NOT GLOB 'sqlite_*' "
                  "AND name NOT GLOB 'pelta_*' ORDER BY rowid"));
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    if (rc != SQLITE_DONE)
        throwSqlite(c.handle(), rc, c.path);
    return out;
}

bool Database::tableExists(std::string_view name) const {
    return !connection().findTable(name).empty();
}

std::string Database::resolveTableName(std::string_view name) const {
    // Most methods here pass a caller's name through this first: the stored spelling it returns is
    // needed wherever a name is then compared exactly, as in sqlite_master or pelta_counters.
    std::string t = connection().findTable(name);
    if (t.empty())
        throw DaoException(jet::kTableNotFound,
                           "Не найдена таблица '" + std::string(name) + "' ('" + path() + "').");
    return t;
}

std::string Database::resolveFieldName(std::string_view table, std::string_view field) const {
    const std::string t = resolveTableName(table);
    // The caller's name is trimmed and compared without regard to case; the answer is the spelling
    // the table was made with.
    for (const Connection::ColumnInfo& col : connection().columns(t))
        if (text::equalNoCase(col.name, text::trim(field)))
            return col.name;
    throw DaoException(jet::kItemNotFound, "Элемент '" + std::string(field) +
                                               "' не найден в этой коллекции (таблица '" + t + "').");
}

TableDef Database::tableDef(std::string_view name) const {
    // Rebuilds the definition from three sources: the column list for names, types and defaults,
    // the stored CREATE TABLE for what only the constraints tell, and sqlite_master with
    // index_xinfo for the indexes.
    Connection& c = connection();
    const std::string t = resolveTableName(name);
    TableDef def(t);
    std::string createSql;
    {
        StatementScope s(c.prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name=?1"));
        sqlite3_bind_text(s.get(), 1, t.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s.get()) == SQLITE_ROW && sqlite3_column_text(s.get(), 0))
            createSql = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    }
    int position = 0;
    for (const Connection::ColumnInfo& col : c.columns(t)) {
        FieldDef f;
        f.name = col.name;
        parseDeclaredType(col.declared, f);
        f.required = col.notNull;
        f.defaultValue = col.defaultSql.empty() ? std::string() : defaultValueFromSql(col.defaultSql);
        // Nothing but the constraint named zero: and the field records that empty text is refused,
        // so its absence means it is allowed. For types other than Text and Memo the flag stays
        // false.
        f.allowZeroLength = createSql.find(quoteIdentifier("zero:" + col.name)) == std::string::npos &&
                            (f.type == DataType::Text || f.type == DataType::Memo);
        f.validationRule = validationRuleIn(createSql, col.name);
        f.ordinalPosition = position++;
        f.sourceTable = t;
        f.attributes |=
            f.isAutoIncrement() ? FixedField : (f.type == DataType::Text ? VariableField : FixedField);
        // A counter cannot be changed once set (the counter_upd trigger aborts it), so its field
        // is not marked as updatable.
        if (!f.isAutoIncrement())
            f.attributes |= UpdatableField;
        def.fields.push_back(std::move(f));
    }
    // Indexes made by this layer are named "<table>.<index>".
    std::vector<std::pair<std::string, std::string>> indexes; // sqlite name, sql
    {
        StatementScope s(
            c.prepare("SELECT name, sql FROM sqlite_master WHERE type='index' AND tbl_name=?1 AND "
                      "sql IS NOT NULL ORDER BY rowid"));
        sqlite3_bind_text(s.get(), 1, t.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)),
                                 reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
    }
    for (const auto& [sqlName, sql] : indexes) {
        IndexDef index;
        const std::string prefix = t + ".";
        // For the table Orders, Orders.ByDate becomes ByDate; an index without the prefix keeps
        // its full name.
        index.name = sqlName.compare(0, prefix.size(), prefix) == 0 ? sqlName.substr(prefix.size()) : sqlName;
        index.primary = sql.find("/*primary*/") != std::string::npos;
        // SQLite stores the statement with its opening words normalised, so testing the start of
        // the text is enough to see UNIQUE.
        index.unique = index.primary || text::toUpper(sql).rfind("CREATE UNIQUE", 0) == 0;
        sqlite3_stmt* raw = nullptr;
        const std::string pragma = "PRAGMA index_xinfo(" + quoteIdentifier(sqlName) + ")";
        if (sqlite3_prepare_v2(c.handle(), pragma.c_str(), -1, &raw, nullptr) == SQLITE_OK) {
            StatementHandle info(raw);
            while (sqlite3_step(raw) == SQLITE_ROW) {
                // In index_xinfo column 2 is the name, 3 the descending flag and 5 whether the
                // column belongs to the key. SQLite adds the row id to each index as a column
                // outside the key; an indexed expression has no name and is skipped as well.
                if (sqlite3_column_int(raw, 5) == 0 || sqlite3_column_text(raw, 2) == nullptr)
                    continue; // the row id
                index.fields.push_back({reinterpret_cast<const char*>(sqlite3_column_text(raw, 2)),
                                        sqlite3_column_int(raw, 3) != 0});
            }
        }
        def.indexes.push_back(std::move(index));
    }
    return def;
}

bool hasOwnChecksOnly(Connection& c, const TableDef& def) {
    // Answers whether the table's constraints and triggers are exactly those this layer would
    // write for def. It compares texts, so any doubt, such as another spelling, gives false.
    // def.name must be in the stored spelling, as tbl_name is compared exactly.
    const auto schemaRows = [&](const char* type) {
        std::vector<std::string> rows;
        StatementScope s(c.prepare("SELECT sql FROM sqlite_master WHERE type=?1 AND tbl_name=?2"));
        sqlite3_bind_text(s.get(), 1, type, -1, SQLITE_STATIC);
        sqlite3_bind_text(s.get(), 2, def.name.c_str(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
            rows.emplace_back(sql ? sql : "");
        }
        if (rc != SQLITE_DONE)
            throwSqlite(c.handle(), rc, def.name);
        return rows;
    };
    const std::vector<std::string> tables = schemaRows("table");
    if (tables.size() != 1)
        return false;
    const std::string& createSql = tables.front();
    std::size_t own = 0;
    const FieldDef* counter = nullptr;
    for (const FieldDef& f : def.fields) {
        std::vector<std::string> checks;
        try {
            checks = fieldChecks(f);
        } catch (const DaoException&) {
            return false; // a rule this layer does not make
        }
        // Each expected CHECK must occur word for word. Together with the count below this leaves
        // no room for others: a Text field that refuses empty text accounts for two, so a third
        // CHECK in the table makes the numbers differ.
        for (const std::string& check : checks) {
            if (createSql.find(check) == std::string::npos)
                return false;
            ++own;
        }
        if (f.isAutoIncrement() && counter == nullptr)
            counter = &f;
    }
    if (countChecks(createSql) != own)
        return false;
    const std::vector<std::string> triggers = schemaRows("trigger");
    if (counter == nullptr)
        return triggers.empty();
    // The expected text holds both triggers, each closed by a semicolon that sqlite_master does
    // not keep. Adding it to the stored text makes sure a trigger matches up to its END and not
    // just as a shorter piece.
    const std::string ownTriggers = counterTriggerSql(def.name, counter->name);
    if (triggers.size() != 2)
        return false;
    for (const std::string& trigger : triggers)
        if (trigger.empty() || ownTriggers.find(trigger + ";") == std::string::npos)
            return false;
    // Both texts were found in the expected pair; being different, they must be the two triggers
    // and not one of them twice.
    return triggers[0] != triggers[1];
}

void Database::createTable(const TableDef& table) {
    // Checks the table and its fields first, then writes table, counter and indexes in one
    // Savepoint. An index that turns out wrong throws halfway, and the Savepoint takes the table
    // back with it.
    Connection& c = connection();
    if (c.readOnly)
        throw DaoException(jet::kReadOnly,
                           "Обновление невозможно: база данных или объект доступны только для чтения ('" +
                               c.path + "').");
    checkName(table.name, "таблицы");
    if (!c.findTable(table.name).empty())
        throw DaoException(jet::kTableExists, "Таблица '" + table.name + "' уже существует.");
    if (table.fields.empty())
        throw DaoException(jet::kInvalidArgument, "Таблица '" + table.name + "' не содержит полей.");
    std::set<std::string> seen;
    std::set<std::string> primaryFields;
    // The fields of the primary key are gathered in upper case beforehand, because the columns are
    // written before the indexes and need NOT NULL at that point.
    for (const IndexDef& i : table.indexes)
        if (i.primary)
            for (const IndexField& f : i.fields)
                primaryFields.insert(text::toUpper(f.name));
    std::string sql = "CREATE TABLE " + quoteIdentifier(table.name) + " (";
    std::vector<std::string> checks;
    std::vector<std::string> counters;
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        const FieldDef& f = table.fields[i];
        checkName(f.name, "поля");
        if (!seen.insert(text::toUpper(f.name)).second)
            throw DaoException(jet::kFieldDefinedTwice, "Поле '" + f.name +
                                                            "' задано более одного раза (таблица '" +
                                                            table.name + "').");
        std::string column;
        // A counter in the primary key is not forced to NOT NULL: a row inserted without a value
        // holds NULL there until the trigger fills it in after the insert.
        fieldSql(f, primaryFields.count(text::toUpper(f.name)) > 0 && !f.isAutoIncrement(), column, checks);
        sql += (i ? ", " : "") + column;
        if (f.isAutoIncrement())
            counters.push_back(f.name);
    }
    // A counter's value is the row id of its row, and a row has just one, so two counters in a
    // table cannot work.
    if (counters.size() > 1)
        throw DaoException(jet::kInvalidArgument,
                           "Таблица '" + table.name + "' содержит более одного поля-счётчика.");
    // In CREATE TABLE the table constraints must follow the last column, so they were gathered and
    // are added only here.
    for (const std::string& ch : checks)
        sql += ", " + ch;
    sql += ")";
    Savepoint sp(c);
    c.exec(sql);
    if (!counters.empty()) {
        ensureCounterTable(c);
        // A mark left under this name by an earlier table would make the new counter start beyond
        // it.
        c.exec("DELETE FROM pelta_counters WHERE name = " + quoteLiteral(table.name));
        c.exec(counterTriggerSql(table.name, counters.front()));
    }
    bool havePrimary = false;
    std::set<std::string> indexNames;
    for (const IndexDef& index : table.indexes) {
        checkName(index.name, "индекса");
        if (!indexNames.insert(text::toUpper(index.name)).second)
            throw DaoException(jet::kObjectExists, "Индекс '" + index.name + "' уже существует.");
        if (index.primary && havePrimary)
            throw DaoException(jet::kObjectExists,
                               "Первичный ключ уже существует (таблица '" + table.name + "').");
        havePrimary = havePrimary || index.primary;
        if (index.fields.empty())
            throw DaoException(jet::kInvalidArgument, "Индекс '" + index.name + "' не содержит полей.");
        for (const IndexField& f : index.fields)
            if (!table.field(f.name))
                throw DaoException(jet::kItemNotFound, "Элемент '" + f.name +
                                                           "' не найден в этой коллекции (индекс '" +
                                                           index.name + "').");
        c.exec(indexSql(table.name, index));
    }
    sp.release();
    // Called after the release; on an exception the Savepoint's destructor calls it instead, so
    // the caches are dropped either way.
    c.schemaChanged();
}

void Database::deleteTable(std::string_view name) {
    Connection& c = connection();
    const std::string t = resolveTableName(name);
    if (c.readOnly)
        throw DaoException(jet::kReadOnly,
                           "Обновление невозможно: база данных или объект доступны только для чтения ('" +
                               c.path + "').");
    Savepoint sp(c);
    c.exec("DROP TABLE " + quoteIdentifier(t));
    // SQLite drops the table's indexes and triggers itself but knows nothing of the counter's
    // mark. Removing it lets a new table of this name count from the beginning.
    if (c.queryInt("SELECT count(*) FROM sqlite_master WHERE name = 'pelta_counters'") > 0)
        c.exec("DELETE FROM pelta_counters WHERE name = " + quoteLiteral(t));
    sp.release();
    c.schemaChanged();
}

namespace {

// The named indexes and triggers of table `t`: type, name.
std::vector<std::pair<std::string, std::string>> indexesAndTriggers(Connection& c, const std::string& t) {
    // Returned as a list, not handled row by row: the callers drop these objects, and SQLite
    // refuses to drop an index while a statement is still reading.
    std::vector<std::pair<std::string, std::string>> objects;
    StatementScope s(c.prepare("SELECT type, name FROM sqlite_master WHERE tbl_name=?1 AND type IN "
                               "('index','trigger') AND sql IS NOT NULL"));
    sqlite3_bind_text(s.get(), 1, t.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        objects.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)),
                             reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
    return objects;
}

// Whether table `t` spans fewer than `pages` pages of the file (its own
// b-tree; its indexes grow with it), told by the bytes of its rows: the
// fixed-size columns at their size, the texts and binaries at their length,
// against pages three quarters full. The rows are read no further than such
// pages could hold, so a large table costs no more than a small one.
// (SQLCipher has no dbstat table to count the pages themselves.)
bool spansFewerPages(Connection& c, const std::string& t, int pages) {
    std::int64_t fixedBytes = 4; // a row's header, id and cell pointer
    std::string variableBytes;
    for (const Connection::ColumnInfo& column : c.columns(t)) {
        FieldDef field;
        try {
            parseDeclaredType(column.declared, field);
        } catch (const DaoException&) {
            return false; // a column this layer does not make
        }
        if (const int size = dataTypeSize(field.type); size > 0)
            fixedBytes += size + 1;
        else
            variableBytes += (variableBytes.empty() ? "" : " + ") + std::string("coalesce(length(CAST(") +
                             quoteIdentifier(column.name) + " AS BLOB)), 0)";
    }
    // Example: 10 pages of 4096 bytes give 40960 * 3 / 4 = 30720. With fixedBytes at 10 no more
    // than 3072 rows can fit.
    const std::int64_t budget = pages * c.queryInt("PRAGMA page_size") * 3 / 4;
    StatementScope s(c.prepare("SELECT count(*), total(bytes) FROM (SELECT " +
                               (variableBytes.empty() ? std::string("0") : variableBytes) +
                               " AS bytes FROM " + quoteIdentifier(t) + " LIMIT ?1)"));
    // Reads one row more than could fit, 3073 in that example. If so many are found, the first
    // test below fails without knowing how long the table really is.
    sqlite3_bind_int64(s.get(), 1, budget / fixedBytes + 1);
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return false;
    const std::int64_t rows = sqlite3_column_int64(s.get(), 0);
    // Continuing the example, 1000 rows with 15000 bytes of text come to 10000 + 15000 = 25000,
    // below 30720, so the table counts as small.
    return rows <= budget / fixedBytes && rows * fixedBytes + sqlite3_column_double(s.get(), 1) < budget;
}

} // namespace

void Database::deleteTableAtCommit(std::string_view name) {
    Connection& c = connection();
    // Outside a transaction there is no later commit to leave the work to, so the table is dropped
    // at once.
    if (sqlite3_get_autocommit(c.handle()) != 0) {
        deleteTable(name);
        return;
    }
    const std::string t = resolveTableName(name);
    // Renaming makes SQLite parse the whole schema three times; the few pages
    // of a small table are cheaper to journal when the new rows refill them.
    if (spansFewerPages(c, t, kPagesDeletedAtOnce)) {
        deleteTable(t);
        return;
    }
    if (c.readOnly)
        throw DaoException(jet::kReadOnly,
                           "Обновление невозможно: база данных или объект доступны только для чтения ('" +
                               c.path + "').");
    std::string aside;
    // Starts after the number of tables already set aside and goes on while the name is taken:
    // with two set aside it tries pelta_deleted_3, then pelta_deleted_4. The test for an empty
    // name makes the first pass run.
    for (std::size_t n = c.tablesDeletedAtCommit.size() + 1; aside.empty() || !c.findTable(aside).empty();
         ++n)
        aside = "pelta_deleted_" + std::to_string(n);
    Savepoint sp(c);
    // Index and trigger names carry the table name: the new table makes them anew.
    const std::vector<std::pair<std::string, std::string>> objects = indexesAndTriggers(c, t);
    // Index names are unique in the file, so an index left on the renamed table would clash with
    // the one the new table makes under the same name.
    for (const auto& [type, object] : objects)
        c.exec("DROP " + std::string(type == "index" ? "INDEX " : "TRIGGER ") + quoteIdentifier(object));
    // Views and triggers of other tables keep naming the table by its name,
    // as they would after a DROP: the new table answers to it.
    c.exec("PRAGMA legacy_alter_table=ON");
    try {
        c.exec("ALTER TABLE " + quoteIdentifier(t) + " RENAME TO " + quoteIdentifier(aside));
    } catch (...) {
        c.exec("PRAGMA legacy_alter_table=OFF");
        throw;
    }
    c.exec("PRAGMA legacy_alter_table=OFF");
    if (c.queryInt("SELECT count(*) FROM sqlite_master WHERE name = 'pelta_counters'") > 0)
        c.exec("DELETE FROM pelta_counters WHERE name = " + quoteLiteral(t));
    // The remembered next value belongs to the old rows; a new table of this name must look up its
    // own.
    c.nextCounter.erase(t);
    sp.release();
    // Entered only after the release, so a failed rename never puts a table on the list that
    // beforeCommit works through.
    c.tablesDeletedAtCommit.push_back(aside);
    c.schemaChanged();
}

void Database::renameTable(std::string_view oldName, std::string_view newName) {
    Connection& c = connection();
    const std::string t = resolveTableName(oldName);
    const std::string n(newName);
    checkName(n, "таблицы");
    // A name that differs from the table's own only in case is let through, so the spelling of a
    // name can be changed.
    if (!c.findTable(n).empty() && !text::equalNoCase(t, n))
        throw DaoException(jet::kTableExists, "Таблица '" + n + "' уже существует.");
    Savepoint sp(c);
    // Index and trigger names carry the table name: make them anew.
    const std::vector<std::pair<std::string, std::string>> objects = indexesAndTriggers(c, t);
    // Read while the indexes still exist, since they are rebuilt from this definition after the
    // drop.
    TableDef before = tableDef(t);
    for (const auto& [type, name] : objects)
        c.exec("DROP " + std::string(type == "index" ? "INDEX " : "TRIGGER ") + quoteIdentifier(name));
    c.exec("ALTER TABLE " + quoteIdentifier(t) + " RENAME TO " + quoteIdentifier(n));
    // Rebuilding gives the indexes the new table name as prefix, and indexSql writes the primary
    // mark again; both are needed for tableDef to recognise them.
    for (const IndexDef& index : before.indexes)
        c.exec(indexSql(n, index));
    for (const FieldDef& f : before.fields)
        if (f.isAutoIncrement()) {
            ensureCounterTable(c);
            // The name is the key of pelta_counters, so a mark left under the new name must go
            // before the table's own is moved there. The trigger is then made anew because its
            // text holds the table name as a literal.
            c.exec("DELETE FROM pelta_counters WHERE name = " + quoteLiteral(n));
            c.exec("UPDATE pelta_counters SET name = " + quoteLiteral(n) +
                   " WHERE name = " + quoteLiteral(t));
            c.exec(counterTriggerSql(n, f.name));
        }
    sp.release();
    c.schemaChanged();
}

void Database::appendField(std::string_view table, const FieldDef& field) {
    Connection& c = connection();
    const std::string t = resolveTableName(table);
    checkName(field.name, "поля");
    for (const Connection::ColumnInfo& col : c.columns(t))
        if (text::equalNoCase(col.name, field.name))
            throw DaoException(jet::kFieldDefinedTwice,
                               "Поле '" + field.name + "' уже существует в таблице '" + t + "'.");
    std::string column;
    std::vector<std::string> checks;
    fieldSql(field, false, column, checks);
    // Existing rows take the default for the new column, and SQLite refuses to add a NOT NULL
    // column whose default is NULL.
    if (field.required && field.defaultValue.empty())
        throw DaoException(jet::kFieldRequired,
                           "Поле '" + field.name +
                               "' нельзя добавить как обязательное без значения по умолчанию.");
    Savepoint sp(c);
    std::string sql = "ALTER TABLE " + quoteIdentifier(t) + " ADD COLUMN " + column;
    // ADD COLUMN takes no separate table constraints, so the checks follow the column directly,
    // with spaces where createTable has commas.
    for (const std::string& ch : checks)
        sql += " " + ch;
    c.exec(sql);
    if (field.isAutoIncrement()) {
        // Rows already in the table get their row id as the counter value, the equality that the
        // trigger keeps for later rows.
        c.exec("UPDATE " + quoteIdentifier(t) + " SET " + quoteIdentifier(field.name) + " = rowid");
        ensureCounterTable(c);
        // The mark starts after the highest row id: rows up to 7 give 8, an empty table gives 1.
        // OR REPLACE also overwrites a mark left under this name.
        c.exec("INSERT OR REPLACE INTO pelta_counters(name, next) SELECT " + quoteLiteral(t) +
               ", coalesce(max(rowid), 0) + 1 FROM " + quoteIdentifier(t));
        c.exec(counterTriggerSql(t, field.name));
    }
    sp.release();
    c.schemaChanged();
}

void Database::createIndex(std::string_view table, const IndexDef& index) {
    Connection& c = connection();
    const std::string t = resolveTableName(table);
    checkName(index.name, "индекса");
    const TableDef def = tableDef(t);
    if (def.index(index.name))
        throw DaoException(jet::kObjectExists,
                           "Индекс '" + index.name + "' уже существует (таблица '" + t + "').");
    if (index.primary && def.primaryIndex())
        throw DaoException(jet::kObjectExists, "Первичный ключ уже существует (таблица '" + t + "').");
    // The index is made from a copy in which each field name takes the spelling stored in the
    // table. No Savepoint is needed, as a single statement does the whole change.
    IndexDef resolved = index;
    for (IndexField& f : resolved.fields) {
        const FieldDef* fd = def.field(f.name);
        if (!fd)
            throw DaoException(jet::kItemNotFound,
                               "Элемент '" + f.name + "' не найден в этой коллекции (таблица '" + t + "').");
        f.name = fd->name;
    }
    if (resolved.fields.empty())
        throw DaoException(jet::kInvalidArgument, "Индекс '" + index.name + "' не содержит полей.");
    c.exec(indexSql(t, resolved));
    c.schemaChanged();
}

void Database::deleteIndex(std::string_view table, std::string_view indexName) {
    Connection& c = connection();
    const std::string t = resolveTableName(table);
    const TableDef def = tableDef(t);
    const IndexDef* index = def.index(indexName);
    if (!index)
        throw DaoException(jet::kIndexNotFound, "'" + std::string(indexName) +
                                                    "' не является индексом этой таблицы ('" + t + "').");
    c.exec("DROP INDEX " + quoteIdentifier(sqlIndexName(t, index->name)));
    c.schemaChanged();
}

std::vector<QueryDef> Database::queryDefs() const {
    Connection& c = connection();
    std::vector<QueryDef> out;
    // The table appears with the first createQueryDef, so its absence simply means that there are
    // no queries.
    if (c.queryInt("SELECT count(*) FROM sqlite_master WHERE name='pelta_querydefs'") == 0)
        return out;
    StatementScope s(c.prepare("SELECT name, sql FROM pelta_querydefs ORDER BY name"));
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)),
                       reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1))});
    return out;
}

QueryDef Database::queryDef(std::string_view name) const {
    for (QueryDef& q : queryDefs())
        if (text::equalNoCase(q.name, name))
            return q;
    throw DaoException(jet::kItemNotFound, "Элемент '" + std::string(name) +
                                               "' не найден в этой коллекции ('" + path() +
                                               "', определения запросов).");
}

void Database::createQueryDef(const QueryDef& query) {
    Connection& c = connection();
    if (c.readOnly)
        throw DaoException(jet::kReadOnly,
                           "Обновление невозможно: база данных или объект доступны только для чтения ('" +
                               c.path + "').");
    checkName(query.name, "запроса");
    // The primary key of pelta_querydefs compares names exactly; names that differ only in case
    // are caught here.
    for (const QueryDef& q : queryDefs())
        if (text::equalNoCase(q.name, query.name))
            throw DaoException(jet::kObjectExists, "Объект '" + query.name + "' уже существует.");
    // Called only for its exception; the query is stored as Jet text, not translated.
    translateJetSql(query.sql); // refuses a text that does not parse
    c.exec("CREATE TABLE IF NOT EXISTS pelta_querydefs(name TEXT PRIMARY KEY, sql TEXT NOT NULL)");
    StatementScope s(c.prepare("INSERT INTO pelta_querydefs(name, sql) VALUES (?1, ?2)"));
    sqlite3_bind_text(s.get(), 1, query.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 2, query.sql.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE)
        throwSqlite(c.handle(), rc, c.path);
}

void Database::deleteQueryDef(std::string_view name) {
    Connection& c = connection();
    // Throws when there is no such query and otherwise gives the stored spelling, which the exact
    // comparison in the DELETE needs.
    const QueryDef q = queryDef(name);
    StatementScope s(c.prepare("DELETE FROM pelta_querydefs WHERE name=?1"));
    sqlite3_bind_text(s.get(), 1, q.name.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE)
        throwSqlite(c.handle(), rc, c.path);
}

std::string Database::attach(const std::string& file, std::string alias) {
    return connection().attachPath(file, alias);
}

void Database::detach(const std::string& alias) {
    connection().detach(alias);
}

bool Database::hasPassword() const {
    Connection& c = connection();
    // A password exists in two forms: the key of an encrypted file, or the hash record in a plain
    // one.
    if (c.encrypted)
        return true;
    if (c.queryInt("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='pelta_security'") == 0)
        return false;
    return c.queryInt("SELECT count(*) FROM pelta_security WHERE name='password.hash'") > 0;
}

void Database::newPassword(std::string_view oldPassword, std::string_view newPasswordText) {
    Connection& c = connection();
    if (c.readOnly)
        throw DaoException(jet::kReadOnly,
                           "Обновление невозможно: база данных или объект доступны только для чтения ('" +
                               c.path + "').");
    // Three starting points are told apart: an encrypted file compares the old password with the
    // one it was opened with, a plain file with a gate checks the hash, and a file without a
    // password accepts only an empty old one. In each case reencrypt then writes the file anew,
    // encrypted for a non-empty new password and plain for an empty one.
    const bool hadPassword = hasPassword();
    if (c.encrypted) {
        if (oldPassword != c.password)
            throw DaoException(jet::kWrongPassword, "Недопустимый пароль ('" + c.path + "').");
    } else {
        checkPasswordGate(c, "main", oldPassword, c.path);
        if (!hadPassword && !oldPassword.empty())
            throw DaoException(jet::kWrongPassword, "Недопустимый пароль ('" + c.path + "').");
    }
    if (!hadPassword && newPasswordText.empty())
        return; // nothing to remove
    // The export needs to run outside a transaction, and the file is closed and replaced
    // afterwards, which would lose uncommitted work.
    if (sqlite3_get_autocommit(c.handle()) == 0)
        throw DaoException(jet::kOperationNotSupported,
                           "Нельзя сменить пароль базы данных внутри транзакции ('" + c.path + "').");
    reencrypt(newPasswordText);
}

void Database::reencrypt(std::string_view password) {
    // Path and options are copied here because each open and close below destroys the Connection
    // that holds them. Recordsets that were open are closed along the way.
    const std::string path = connection().path;
    const OpenOptions asBefore{connection().exclusive, false, connection().password};
    // The file is replaced: this open takes it for itself meanwhile, and
    // opens it as before at the end (with the new password once replaced).
    if (!asBefore.exclusive) {
        try {
            open(path, OpenOptions{true, false, asBefore.password});
        } catch (const DaoException& e) {
            // The file is opened again as it was before the error goes out, so the caller keeps a
            // working database when another user is in the way.
            open(path, asBefore);
            if (e.errorCode() != jet::kFileLocked)
                throw;
            throw DaoException(jet::kPasswordNeedsExclusive,
                               "Нельзя сменить пароль '" + path + "': файл используется.");
        }
    }
    try {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            throw DaoException(jet::kFileNotFound, "Не найден файл '" + path + "'.");
        // The new file is written beside the old one, in a run folder that
        // goes with it whatever ends the work.
        const stdfs::path file(path);
        fs::RunFolder work("rekey", file.has_parent_path() ? file.parent_path() : stdfs::path("."));
        const stdfs::path written = work.file(file.filename().string());
        for (const char* suffix : fs::DatabaseSideSuffixes)
            work.file(written.filename().string() + suffix);
        // The copy is finished while the old file is still open and untouched; only then is the
        // connection closed and the file replaced, so a failed export leaves the old file as it
        // was.
        connection().exportTo(written.string(), password);
        ::chmod(written.c_str(), st.st_mode & 07777);
        close();
        fs::replaceDatabaseFile(written, file, work);
    } catch (const fs::FsError& e) {
        // close does nothing if the connection has already gone, so the handlers serve failures
        // both before and after the close above.
        close();
        open(path, asBefore);
        throw DaoException(jet::kReservedError, e.what());
    } catch (const DaoException&) {
        close();
        open(path, asBefore);
        throw;
    }
    open(path, OpenOptions{asBefore.exclusive, false, std::string(password)});
}

std::int32_t Database::applicationId() const {
    return static_cast<std::int32_t>(connection().queryInt("PRAGMA application_id"));
}

std::int32_t Database::userVersion() const {
    return static_cast<std::int32_t>(connection().queryInt("PRAGMA user_version"));
}

void Database::setUserVersion(std::int32_t version) {
    Connection& c = connection();
    c.exec("PRAGMA user_version=" + std::to_string(version));
    // Gives the layer's id to a file that has none, and leaves an id that is already set.
    if (c.queryInt("PRAGMA application_id") == 0)
        c.exec("PRAGMA application_id=" + std::to_string(kApplicationId));
}

void Database::beginTrans() {
    Connection& c = connection();
    if (c.readOnly)
        throw DaoException(jet::kReadOnly,
                           "Обновление невозможно: база данных или объект доступны только для чтения ('" +
                               c.path + "').");
    // Only the outermost level is a real transaction, begun with the write lock at once; inside
    // any transaction already running, the level is a savepoint. Two calls in a row leave true,
    // false in ownTransactions.
    const bool own = sqlite3_get_autocommit(c.handle()) != 0;
    c.exec(own ? "BEGIN IMMEDIATE" : "SAVEPOINT pelta_database");
    // Recorded only once the statement has succeeded, so the list matches what SQLite has open.
    c.ownTransactions.push_back(own);
}

void Database::commitTrans() {
    Connection& c = connection();
    if (c.ownTransactions.empty())
        throwNoTransaction();
    if (c.ownTransactions.back()) {
        // Must run before COMMIT, so that the counters' marks and the removal of set-aside tables
        // become part of the same transaction.
        c.beforeCommit();
        c.exec("COMMIT");
        c.nextCounter.clear();
    } else {
        // Merges the level into the one around it; nothing is final until the outermost level
        // commits.
        c.exec("RELEASE pelta_database");
    }
    // Taken off last: if COMMIT fails, for example because the file is busy, the level remains and
    // the caller can try again or roll back.
    c.ownTransactions.pop_back();
}

void Database::rollback() {
    Connection& c = connection();
    if (c.ownTransactions.empty())
        throwNoTransaction();
    const bool own = c.ownTransactions.back();
    c.ownTransactions.pop_back();
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so it must be released as
    // well. All levels share one name, and SQLite takes the innermost savepoint of that name.
    c.exec(own ? "ROLLBACK" : "ROLLBACK TO pelta_database; RELEASE pelta_database");
    if (own) {
        c.dirtyCounters.clear();
        c.tablesDeletedAtCommit.clear();
    }
    // Remembered counter values may come from rows that have just been undone, and tables or
    // columns made in the transaction may be gone, so both kinds of cache are dropped.
    c.nextCounter.clear();
    c.schemaChanged();
}

std::uint64_t Database::schemaGeneration() const {
    // Opens in the high half: a new connection counts from zero again.
    return (opens_ << 40) + (conn_ ? conn_->schemaGeneration : 0);
}

std::pair<std::int64_t, std::int64_t> Database::rowIdBounds(std::string_view table) const {
    const std::string name = quoteIdentifier(resolveTableName(table));
    Connection& conn = connection();
    // An empty table gives 1 and 0, a lower bound above the upper one, so a loop from the first to
    // the second does nothing.
    return {conn.queryInt("SELECT coalesce(min(rowid), 1) FROM " + name),
            conn.queryInt("SELECT coalesce(max(rowid), 0) FROM " + name)};
}

std::int64_t Database::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(connection().handle());
}

} // namespace pelta::dao
