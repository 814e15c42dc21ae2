/*
 * Runs SQL on one SQLite handle and gives it Jet's behaviour: failures become DaoException with a
 * Jet code, Variants become bound values, and Jet SQL is translated with its names resolved
 * against the schema. Names, columns, translations and plans are cached; a changed schema version
 * throws them away through schemaChanged(), so lookups go through refreshNamesIfNeeded() first.
 * Counter values are cached inside a transaction and written to pelta_counters by beforeCommit(),
 * which has to run before the commit. An authorizer lets ATTACH and DETACH through only from
 * prepareAttach() and refuses ordinary writes while a bulk insert has the checks off.
 */
#include "platform/dao/connection.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/dao/daoexception.h"
#include "platform/dao/encryption.h"
#include "platform/dao/hotjournal.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/lockholder.h"
#include "platform/dao/oledate.h"
#include "platform/dao/validationrule.h"
#include "platform/text/utf8.h"

namespace pelta::dao {

namespace {

// Idle recordset statements kept per connection: a page's worth of fields,
// three statements each, with room to spare.
constexpr std::size_t kIdleStatementLimit = 1024;

// SQLite's tables and the layer's own ("pelta_*"): no CHECK constraint or
// trigger of the layer is on them.
bool isInternalTable(const char* table) {
    // A null name counts as not internal, so the guard in guardAttach() treats it like an ordinary
    // table. Case is ignored, as SQLite does for table names.
    return table != nullptr &&
           (strncasecmp(table, "sqlite_", 7) == 0 || strncasecmp(table, "pelta_", 6) == 0);
}

// A null message contains nothing, so callers can test it without a check of their own.
bool contains(const char* msg, const char* part) {
    return msg && std::strstr(msg, part) != nullptr;
}

// The text after "<prefix>" in an SQLite message ("CHECK constraint failed: len:uzel" -> "uzel").
std::string after(const char* msg, const char* prefix) {
    // The result runs to the end of the message, so the prefix must be the last fixed part before
    // the name. A null message or a missing prefix gives an empty string.
    const char* p = msg ? std::strstr(msg, prefix) : nullptr;
    if (!p)
        return {};
    return p + std::strlen(prefix);
}

// The message of a lock not had within the busy wait: the file (the one of the
// connection's files someone holds, else its main file) and its holder.
std::string lockedMessage(sqlite3* db, const std::string& context) {
    // Walks the databases of the handle by index until SQLite has no more names. A null handle
    // skips the loop and leaves the context as the file name.
    std::string file;
    std::optional<LockHolder> holder;
    for (int i = 0; db && !holder; ++i) {
        const char* schema = sqlite3_db_name(db, i);
        if (!schema)
            break;
        // In-memory and temporary databases have no file name and cannot be held by another
        // process.
        const char* name = sqlite3_db_filename(db, schema);
        if (!name || !*name)
            continue;
        holder = sqliteLockHolder(name);
        // The first named file is kept as a fallback; a later one replaces it only when a holder
        // is found for it, which also ends the loop.
        if (holder || file.empty())
            file = name;
    }
    if (file.empty())
        file = context;
    return "Файл \"" + file + "\" занят: " + describeLockHolder(holder) +
           ". Действие не выполнено; повторите его, когда файл освободится.";
}

} // namespace

// The length counts the closing zero, which spares SQLite a copy of the text. Only the first
// statement of the text is compiled, and a text holding none gives an empty handle without an
// error.
StatementHandle prepareStatement(sqlite3* db, const std::string& sql, const std::string& context) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &raw, nullptr);
    StatementHandle stmt(raw);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, context);
    return stmt;
}

// Does not return: each path ends in a throw. The text and the extended code come from the
// handle's last error, so call it before another SQLite call on the same handle replaces them.
// With a null handle only the general text for rc is left.
void throwSqlite(sqlite3* db, int rc, const std::string& context) {
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    const std::string where = context.empty() ? std::string() : " (" + context + ")";
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19,
    // SQLITE_CONSTRAINT. The switch thus works whether or not rc is extended.
    const int primary = rc & 0xff;
    switch (primary) {
    case SQLITE_CONSTRAINT: {
        // Tested before the other markers because a rule is free text and may itself contain
        // something like "len:".
        if (extended == SQLITE_CONSTRAINT_CHECK && contains(msg, "failed: rule:")) {
            // "rule:<field>!<rule>": a field name has no "!".
            const std::string check = after(msg, "failed: rule:");
            // For "Qty!>0" the field is "Qty" and the rule ">0". Without a "!" the whole text is
            // taken as the field and the rule stays empty.
            const std::size_t bang = check.find('!');
            throw DaoException(jet::kValidationRule,
                               "Одно или несколько значений нарушают условие на значение '" +
                                   check.substr(bang == std::string::npos ? check.size() : bang + 1) +
                                   "', заданное для '" + check.substr(0, bang) + "'" + where + ".");
        }
        // This marker and the next three are looked for whatever the extended code is, so a CHECK
        // constraint and a trigger that raise the same text end in the same Jet error.
        if (contains(msg, "len:"))
            throw DaoException(jet::kFieldTooSmall, "Поле '" + after(msg, "len:") +
                                                        "' слишком мало для вводимых данных" + where + ".");
        if (contains(msg, "zero:"))
            throw DaoException(jet::kZeroLength, "Поле '" + after(msg, "zero:") +
                                                     "' не может содержать строку нулевой длины" + where +
                                                     ".");
        if (contains(msg, "type:"))
            throw DaoException(jet::kConversionError, "Ошибка преобразования типа данных в поле '" +
                                                          after(msg, "type:") + "'" + where + ".");
        if (contains(msg, "range:"))
            throw DaoException(jet::kNumericOverflow,
                               "Переполнение числового поля '" + after(msg, "range:") + "'" + where + ".");
        if (contains(msg, "counter:"))
            throw DaoException(jet::kFieldNotUpdatable,
                               "Поле '" + after(msg, "counter:") + "' нельзя изменить" + where + ".");
        // SQLite's text is "NOT NULL constraint failed: table.column", so the user sees the column
        // together with its table.
        if (extended == SQLITE_CONSTRAINT_NOTNULL)
            throw DaoException(jet::kFieldRequired, "Поле '" + after(msg, "failed: ") +
                                                        "' не может содержать пустое значение (Null)" +
                                                        where + ".");
        // For an index over several columns SQLite lists them all, as in "t.a, t.b", and the whole
        // list goes into the message.
        if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY ||
            extended == SQLITE_CONSTRAINT_ROWID)
            throw DaoException(jet::kDuplicateKey, "Изменения не внесены: они создали бы повторяющиеся "
                                                   "значения в индексе или первичном ключе (" +
                                                       after(msg, "failed: ") + ")" + where + ".");
        // Other constraints, such as a foreign key, fall through to the general error at the end.
        break;
    }
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        // The only case whose message needs more than SQLite's text: lockedMessage() looks up who
        // holds the file.
        throw DaoException(jet::kRecordLocked, lockedMessage(db, context));
    case SQLITE_READONLY:
        throw DaoException(jet::kReadOnly,
                           "Обновление невозможно: база данных или объект доступны только для чтения" +
                               where + ".");
    case SQLITE_NOTADB:
        throw DaoException(jet::kUnrecognizedFormat, "Нераспознанный формат базы данных" + where + ".");
    case SQLITE_CORRUPT:
        throw DaoException(jet::kCannotOpen, "База данных повреждена" + where + ".");
    case SQLITE_FULL:
        throw DaoException(jet::kDiskFull, "Ошибка диска или сети: диск переполнен" + where + ".");
    case SQLITE_CANTOPEN:
        throw DaoException(jet::kFileNotFound, "Не удалось открыть файл" + where + ".");
    case SQLITE_RANGE:
        throw DaoException(jet::kTooFewParameters, "Номер параметра вне допустимых пределов" + where + ".");
    case SQLITE_ERROR:
        if (contains(msg, "no such table"))
            throw DaoException(jet::kTableNotFound,
                               "Не найдена таблица '" + after(msg, "no such table: ") + "'" + where + ".");
        if (contains(msg, "no such column"))
            throw DaoException(jet::kTooFewParameters, "Слишком мало параметров: неизвестное имя '" +
                                                           after(msg, "no such column: ") + "'" + where +
                                                           ".");
        if (contains(msg, "no such index"))
            throw DaoException(jet::kIndexNotFound,
                               "Не найден индекс '" + after(msg, "no such index: ") + "'" + where + ".");
        if (contains(msg, "already exists")) {
            // SQLite says "<kind> <name> already exists".
            const std::string_view text(msg);
            // In "table uzel already exists" the first space is at 5 and the tail starts at 10, so
            // substr(6, 4) gives "uzel". Searching the tail from the end keeps names with spaces
            // whole.
            const std::size_t space = text.find(' ');
            const std::string name(text.substr(space + 1, text.rfind(" already exists") - space - 1));
            if (contains(msg, "table"))
                throw DaoException(jet::kTableExists, "Таблица " + name + " уже существует" + where + ".");
            throw DaoException(jet::kObjectExists, "Объект " + name + " уже существует" + where + ".");
        }
        if (contains(msg, "syntax error") || contains(msg, "near \"") || contains(msg, "no such function") ||
            contains(msg, "wrong number of arguments") || contains(msg, "incomplete input"))
            throw DaoException(jet::kSyntaxError,
                               "Синтаксическая ошибка в запросе: " + std::string(msg) + where + ".");
        if (contains(msg, "ambiguous column"))
            throw DaoException(jet::kSyntaxError, "Неоднозначное имя столбца '" +
                                                      after(msg, "ambiguous column name: ") + "'" + where +
                                                      ".");
        break;
    default:
        break;
    }
    // Reached by codes without a case above and by constraint or general errors whose text matched
    // nothing.
    throw DaoException(jet::kReservedError,
                       "Ошибка SQLite: " + std::string(msg ? msg : sqlite3_errstr(rc)) + where + ".");
}

void bindVariant(sqlite3_stmt* stmt, int index, const Variant& v) {
    using K = Variant::Kind;
    // Text and binary are bound without a copy: the Variant must stay alive and unchanged for as
    // long as the statement may read it. An index outside the statement's parameters comes back as
    // SQLITE_RANGE and is thrown as kTooFewParameters.
    int rc = SQLITE_OK;
    switch (v.kind()) {
    case K::Empty:
    case K::Null:
        // Empty has no counterpart in SQLite, so it is stored as NULL and the difference from Null
        // is lost.
        rc = sqlite3_bind_null(stmt, index);
        break;
    case K::Byte:
    case K::Short:
    case K::Long:
    case K::Bool:
        rc = sqlite3_bind_int64(stmt, index, v.rawInt());
        break;
    case K::Currency:
        rc = sqlite3_bind_double(stmt, index, v.toDouble());
        break;
    case K::Single:
    case K::Double:
        rc = sqlite3_bind_double(stmt, index, v.rawReal());
        break;
    case K::Date: {
        // The ISO text is a local that ends with this case, so SQLite must take its own copy
        // (SQLITE_TRANSIENT).
        const std::string iso = oleDateToIso(v.rawReal());
        rc = sqlite3_bind_text(stmt, index, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
        break;
    }
    case K::Text:
        rc = sqlite3_bind_text(stmt, index, v.textRef().data(), static_cast<int>(v.textRef().size()),
                               SQLITE_STATIC);
        break;
    case K::Binary:
        rc = sqlite3_bind_blob(stmt, index, v.textRef().data(), static_cast<int>(v.textRef().size()),
                               SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK)
        throwSqlite(sqlite3_db_handle(stmt), rc, "binding a value");
}

// Turns a Jet default into the text of an SQL DEFAULT clause. Blank input gives an empty string,
// meaning no default; anything that is not a quoted text, a yes/no word, Now(), Date() or a number
// is refused. defaultValueFromSql() recognises the exact texts made here, so change the two
// together.
std::string defaultValueToSql(const std::string& jet) {
    std::string_view s = text::trim(jet);
    if (s.empty())
        return {};
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        std::string out = "'";
        const char q = s.front();
        // Undoes Jet's doubling of the outer quote and doubles single quotes for SQL: "a""b'c" in
        // double quotes becomes 'a"b''c'. The loop leaves out the first and last characters, which
        // are the outer quotes.
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            // A pair is joined only if it lies wholly inside the outer quotes; the bound i + 2
            // keeps the closing quote from being taken as its second half.
            if (s[i] == q && i + 2 < s.size() && s[i + 1] == q)
                ++i;
            if (s[i] == '\'')
                out.push_back('\'');
            out.push_back(s[i]);
        }
        out.push_back('\'');
        return out;
    }
    // Jet's True is -1, not 1.
    if (text::equalNoCase(s, "True") || text::equalNoCase(s, "Yes"))
        return "-1";
    if (text::equalNoCase(s, "False") || text::equalNoCase(s, "No"))
        return "0";
    // SQLite accepts an expression as a column default only in parentheses.
    if (text::equalNoCase(s, "Now()"))
        return "(datetime('now','localtime'))";
    // The midnight part gives the text the same date-and-time shape that Now() produces.
    if (text::equalNoCase(s, "Date()"))
        return "(date('now','localtime') || ' 00:00:00')";
    // A sign counts only in first place. "-1.5" passes and is returned as written, while "-" alone
    // is refused because it has no digit.
    bool numeric = true;
    std::size_t digits = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (!((c == '-' || c == '+') && i == 0) && c != '.' && c != 'e' && c != 'E')
            numeric = false;
    }
    if (numeric && digits > 0)
        return std::string(s);
    throw DaoException(jet::kInvalidArgument, "Недопустимое значение по умолчанию '" + jet + "'.");
}

// The way back from defaultValueToSql(): 'a"b''c' becomes "a""b'c" in double quotes. Other texts
// are returned unchanged, so a default entered as Yes reads back as -1.
std::string defaultValueFromSql(const std::string& sql) {
    if (sql.size() >= 2 && sql.front() == '\'' && sql.back() == '\'') {
        std::string out = "\"";
        for (std::size_t i = 1; i + 1 < sql.size(); ++i) {
            if (sql[i] == '\'' && i + 2 < sql.size() && sql[i + 1] == '\'')
                ++i;
            if (sql[i] == '"')
                out.push_back('"');
            out.push_back(sql[i]);
        }
        out.push_back('"');
        return out;
    }
    if (sql == "(datetime('now','localtime'))")
        return "Now()";
    if (sql == "(date('now','localtime') || ' 00:00:00')")
        return "Date()";
    return sql;
}

// Gives the one cached statement for this exact text. The cache owns it: the pointer is good until
// trimCaches() empties the cache, and two users of the same text share one cursor and one set of
// bindings, so their uses must not overlap.
sqlite3_stmt* Connection::prepare(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end())
        return it->second.get();
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db.get(), sql.c_str(), static_cast<int>(sql.size()) + 1,
                                      SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    StatementHandle stmt(raw);
    if (rc != SQLITE_OK)
        throwSqlite(db.get(), rc, path);
    // SQLite reports success for a text with only blanks or comments but makes no statement; a
    // null must not get into the cache.
    if (!raw)
        throw DaoException(jet::kSyntaxError, "Пустая инструкция (" + path + ").");
    return statements_.emplace(sql, std::move(stmt)).first->second.get();
}

// The next counter value on record, or 0 when there is none. nextCounterValue() takes the larger
// of this and the table's own value, so 0 has no effect there.
std::int64_t Connection::storedCounterNext(const std::string& table) {
    // Preparing the query below would fail in a file where no counter has been stored yet.
    if (queryInt("SELECT count(*) FROM sqlite_master WHERE name = 'pelta_counters'") == 0)
        return 0;
    StatementScope s(prepare("SELECT next FROM pelta_counters WHERE name = ?1"));
    sqlite3_bind_text(s.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW)
        return sqlite3_column_int64(s.get(), 0);
    if (rc != SQLITE_DONE)
        throwSqlite(db.get(), rc, path);
    return 0;
}

// The stored value only grows: with 12 on record, storing 8 leaves 12. This keeps a number from
// being handed out again after the highest rows are deleted.
void Connection::storeCounterNext(const std::string& table, std::int64_t next) {
    exec("CREATE TABLE IF NOT EXISTS pelta_counters(name TEXT PRIMARY KEY, next INTEGER NOT NULL)");
    StatementScope s(
        prepare("INSERT INTO pelta_counters(name, next) VALUES (?1, ?2) ON CONFLICT(name) DO UPDATE "
                "SET next = max(next, excluded.next)"));
    sqlite3_bind_text(s.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s.get(), 2, next);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE)
        throwSqlite(db.get(), rc, path);
}

// Stores the next value of each table marked during the transaction, taken from its highest rowid;
// an empty table gives 1. A table dropped since it was marked has no name left in findTable() and
// is skipped.
void Connection::persistCounters() {
    for (const std::string& table : dirtyCounters)
        if (!findTable(table).empty())
            storeCounterNext(table,
                             queryInt("SELECT coalesce(max(rowid), 0) + 1 FROM " + quoteIdentifier(table)));
    // Cleared only after all are stored, so a failure midway leaves the marks for another attempt.
    dirtyCounters.clear();
}

// Must run while the transaction is still open, so that the drops and the stored counters are
// committed, or rolled back, together with the rows.
void Connection::beforeCommit() {
    // A table set aside inside a savepoint that rolled back is no longer there.
    for (const std::string& table : tablesDeletedAtCommit)
        exec("DROP TABLE IF EXISTS " + quoteIdentifier(table));
    tablesDeletedAtCommit.clear();
    persistCounters();
}

// The value for the next new row: the larger of highest rowid + 1 and the value on record. With
// rowids up to 7 and 12 on record it is 12.
std::int64_t Connection::nextCounterValue(const std::string& table) {
    const bool inTransaction = sqlite3_get_autocommit(db.get()) == 0;
    // SQLite switches autocommit off between BEGIN and the end of the transaction. Only then is
    // the cached value used; outside, the tables are asked each time.
    if (inTransaction) {
        const auto it = nextCounter.find(table);
        if (it != nextCounter.end())
            return it->second;
    }
    const std::int64_t next = queryInt("SELECT coalesce(max(rowid), 0) + 1 FROM " + quoteIdentifier(table));
    return std::max(next, storedCounterNext(table));
}

namespace {

// Keeps each table in the list once. counterGiven() drops the cached value, so a later
// counterTaken() in the same transaction comes here again for the same table.
void markDirty(std::vector<std::string>& dirty, const std::string& table) {
    if (std::find(dirty.begin(), dirty.end(), table) == dirty.end())
        dirty.push_back(table);
}

} // namespace

// Call after a row has received a counter from nextCounterValue(). In a transaction this costs
// only a map entry, and the write to pelta_counters waits for beforeCommit(); outside one there is
// no such moment, so it is written at once.
void Connection::counterTaken(const std::string& table, std::int64_t counter) {
    if (sqlite3_get_autocommit(db.get()) == 0) {
        // A table with a cached next value is marked already.
        const auto [entry, added] = nextCounter.try_emplace(table, counter + 1);
        // try_emplace leaves an existing entry as it was, so the new value has to be assigned as
        // well.
        entry->second = counter + 1;
        if (added)
            markDirty(dirtyCounters, table);
    } else {
        nextCounter.erase(table);
        storeCounterNext(table, counter + 1);
    }
}

// For a row whose counter was set explicitly. The number may lie far from the cached next value,
// so the cache entry is dropped and the next request reads the table again: after a row with 100,
// it gives at least 101.
void Connection::counterGiven(const std::string& table, std::int64_t id) {
    nextCounter.erase(table);
    if (sqlite3_get_autocommit(db.get()) == 0)
        markDirty(dirtyCounters, table);
    else
        storeCounterNext(table, id + 1);
}

// Empties whole caches once they pass 400 entries. Call it only when no statement from prepare()
// and no reference from translate() or recordsetPlan() is in use, because clearing destroys what
// they point to.
void Connection::trimCaches() {
    if (statements_.size() > 400) {
        statements_.clear();
        // Points into the cache just emptied; schemaVersion() prepares it again when it finds
        // null.
        schemaVersionStmt_ = nullptr;
    }
    if (translations_.size() > 400)
        translations_.clear();
    if (plans_.size() > 400)
        plans_.clear();
    if (checkedTexts_.size() > 400)
        checkedTexts_.clear();
}

// Runs one or several statements separated by semicolons and drops any rows. It leaves bulk mode
// first, so the SQL runs with checks and triggers on again.
void Connection::exec(const std::string& sql) {
    endBulkInsert();
    char* err = nullptr;
    const int rc = sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &err);
    // The copy of the message is not needed: throwSqlite() reads it from the handle.
    if (err)
        sqlite3_free(err);
    if (rc != SQLITE_OK)
        throwSqlite(db.get(), rc, path);
}

// The first column of the first row; no row, or a NULL there, gives 0. The statement stays cached
// under its text, so a query with varying names adds an entry for each.
std::int64_t Connection::queryInt(const std::string& sql) {
    StatementScope s(prepare(sql));
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW)
        return sqlite3_column_int64(s.get(), 0);
    if (rc != SQLITE_DONE)
        throwSqlite(db.get(), rc, path);
    return 0;
}

// SQLite raises this number on each schema change of the main file, including changes made by
// other connections. The statement pointer is kept apart to save a map lookup, as this runs before
// most name lookups.
std::int64_t Connection::schemaVersion() {
    if (!schemaVersionStmt_)
        schemaVersionStmt_ = prepare("PRAGMA schema_version");
    StatementScope s(schemaVersionStmt_);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW)
        throwSqlite(db.get(), rc, path);
    return sqlite3_column_int64(s.get(), 0);
}

// Moves an idle statement for this text out of the pool, so nobody else can get it while it is in
// use. An empty handle means there was none; keepIdleStatement() puts one back.
Connection::IdleStatement Connection::takeIdleStatement(const std::string& sql) {
    auto it = idleStatements_.find(sql);
    return it == idleStatements_.end() ? IdleStatement() : idleStatements_.extract(it);
}

// Goes through the pool only to obtain a map node, which the standard library cannot make
// directly. The statement is out of the pool again on return. Several nodes may carry the same
// text.
Connection::IdleStatement Connection::newIdleStatement(const std::string& sql, StatementHandle stmt) {
    return idleStatements_.extract(idleStatements_.emplace(sql, std::move(stmt)));
}

void Connection::keepIdleStatement(IdleStatement idle) {
    if (idle.empty() || !idle.mapped())
        return;
    // The reset ends a read that would otherwise keep its lock on the file. Clearing the bindings
    // matters because bindVariant() binds text without copying, and those pointers may outlive
    // their Variant.
    sqlite3_reset(idle.mapped().get());
    sqlite3_clear_bindings(idle.mapped().get());
    if (idleStatements_.size() >= kIdleStatementLimit)
        return; // finalized here: the pool stays bounded
    idleStatements_.insert(std::move(idle));
}

// Drops everything derived from the schema. References obtained from columns(), translate() or
// recordsetPlan() are dead afterwards. The marks in dirtyCounters stay, since those counters still
// have to be stored at commit, and the statements of prepare() stay because SQLite compiles them
// again by itself.
void Connection::schemaChanged() {
    namesChecked_ = false;
    idleStatements_.clear(); // their columns may have changed
    ++schemaGeneration;
    // A value the file's version does not match, so the next refresh reads the names again.
    namesVersion_ = -1;
    names_.clear();
    tables_.clear();
    exactNames_.clear();
    exactTables_.clear();
    columnTables_.clear();
    columns_.clear();
    plans_.clear();
    checkedTexts_.clear();
    translations_.clear();
    nextCounter.clear();
}

// Makes the name caches match the file. While namesCheckDepth_ is above zero, one successful check
// holds until schemaChanged(); otherwise the version is asked on each call.
void Connection::refreshNamesIfNeeded() {
    if (namesChecked_)
        return;
    const std::int64_t version = schemaVersion();
    if (version == namesVersion_) {
        namesChecked_ = namesCheckDepth_ > 0;
        return;
    }
    schemaChanged();
    // Has to follow schemaChanged(), which resets it to -1.
    namesVersion_ = version;
    std::vector<std::pair<std::string, bool>> tables; // name, is a view
    {
        StatementScope s(prepare(
            "SELECT name, type = 'view' FROM sqlite_master WHERE type IN ('table','view') AND name NOT "
            "GLOB 'sqlite_*' AND name NOT GLOB 'pelta_*'"));
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)),
                                sqlite3_column_int(s.get(), 1) != 0);
        if (rc != SQLITE_DONE)
            throwSqlite(db.get(), rc, path);
    }
    // The name is moved into columnTables_ last, because the three inserts before it still need
    // its text.
    for (auto& [t, isView] : tables) {
        exactNames_.insert(t);
        tables_.emplace(text::toUpper(t), t);
        exactTables_.insert(t);
        // A view's columns are read when a statement uses it (a broken one fails only there).
        if (!isView)
            columnTables_.push_back(std::move(t));
    }
    namesChecked_ = namesCheckDepth_ > 0;
}

// Reads the columns of all tables, which is costly, so resolveIn() asks for it only after the
// cheaper lookups have failed.
void Connection::loadColumnNamesIfNeeded() {
    if (columnTables_.empty())
        return;
    std::vector<std::string> pending;
    // Takes the list away before the loop: columns() may refresh the names, which clears and
    // refills columnTables_ while it would be walked.
    pending.swap(columnTables_);
    for (const std::string& t : pending)
        for (const ColumnInfo& c : columns(t)) {
            exactNames_.insert(c.name);
            names_.emplace(text::toUpper(c.name), c.name);
        }
}

// A cached entry is returned without asking for the schema version, so callers that need current
// data refresh the names first. The name must have its stored spelling for the rule to be found.
// The reference holds until schemaChanged(); a table that does not exist gives an empty list.
const std::vector<Connection::ColumnInfo>& Connection::columns(const std::string& table) {
    auto it = columns_.find(table);
    if (it != columns_.end())
        return it->second;
    // Done before reading, so that a pending schema change clears the cache now and not just after
    // the new entry is in it.
    refreshNamesIfNeeded();
    it = columns_.find(table);
    if (it != columns_.end())
        return it->second;
    std::vector<ColumnInfo> cols;
    StatementHandle stmt =
        prepareStatement(db.get(), "PRAGMA table_info(" + quoteIdentifier(table) + ")", table);
    sqlite3_stmt* raw = stmt.get();
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        // The columns of table_info are 1 name, 2 declared type, 3 not null and 4 default. The
        // default is NULL when the column has none, and defaultSql then stays as constructed.
        ColumnInfo c;
        c.name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
        if (const unsigned char* t = sqlite3_column_text(raw, 2))
            c.declared = reinterpret_cast<const char*>(t);
        c.notNull = sqlite3_column_int(raw, 3) != 0;
        if (const unsigned char* d = sqlite3_column_text(raw, 4))
            c.defaultSql = reinterpret_cast<const char*>(d);
        cols.push_back(std::move(c));
    }
    if (rc != SQLITE_DONE)
        throwSqlite(db.get(), rc, table);
    {
        // Kept prepared: a first look at the names reads every table's columns.
        StatementScope sql(prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name=?1"));
        sqlite3_bind_text(sql.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
        // A view gives no row here, so its columns carry no rule.
        if (sqlite3_step(sql.get()) == SQLITE_ROW && sqlite3_column_text(sql.get(), 0)) {
            const std::string createSql = reinterpret_cast<const char*>(sqlite3_column_text(sql.get(), 0));
            // Most tables carry no rule: one scan instead of one per column.
            if (createSql.find("\"rule:") != std::string::npos)
                for (ColumnInfo& c : cols)
                    c.validationRule = validationRuleIn(createSql, c.name);
        }
    }
    return columns_.emplace(table, std::move(cols)).first->second;
}

// An unknown name comes back as it was given; use knowsName() to tell whether it exists. With no
// scope, a column of any table may match.
std::string Connection::resolveName(std::string_view name) {
    const std::string found = resolveIn(name, {});
    return found.empty() ? std::string(name) : found;
}

bool Connection::knowsName(std::string_view name) {
    return !resolveIn(name, {}).empty();
}

// The stored spelling of a table or view, or an empty string if there is none. Blanks around the
// name are ignored, and the exact match saves folding the case.
std::string Connection::findTable(std::string_view name) {
    refreshNamesIfNeeded();
    const std::string_view trimmed = text::trim(name);
    if (exactTables_.count(std::string(trimmed)))
        return std::string(trimmed);
    auto it = tables_.find(text::toUpper(trimmed));
    return it == tables_.end() ? std::string() : it->second;
}

// Finds the stored spelling of a name, or an empty string. The order matters: if the statement's
// table has "Name" and another has "NAME", then "name" gives "Name", because the scope is searched
// before the names of all tables.
std::string Connection::resolveIn(std::string_view name, const std::vector<std::string>& scope) {
    refreshNamesIfNeeded();
    const std::string exact(name);
    // The exact spelling first: a table, then a column of the statement's tables.
    if (exactTables_.count(exact))
        return exact;
    for (const std::string& t : scope)
        for (const ColumnInfo& c : columns(t))
            if (c.name == exact)
                return exact;
    // Then without regard to case, within the statement's tables.
    if (auto it = tables_.find(text::toUpper(name)); it != tables_.end())
        return it->second;
    for (const std::string& t : scope)
        for (const ColumnInfo& c : columns(t))
            if (text::equalNoCase(c.name, name))
                return c.name;
    // A name of another table (a subquery's, a name the scan above missed).
    loadColumnNamesIfNeeded();
    if (exactNames_.count(exact))
        return exact;
    auto it = names_.find(text::toUpper(name));
    return it == names_.end() ? std::string() : it->second;
}

// The tables and views a Jet statement mentions, each once and in order of first mention. That
// order decides whose column wins in resolveIn() when two tables share a name.
std::vector<std::string> Connection::tablesOf(std::string_view jetSql) {
    std::vector<std::string> scope;
    for (const std::string& n : namesInJetSql(jetSql)) {
        std::string t = findTable(n);
        if (!t.empty() && std::find(scope.begin(), scope.end(), t) == scope.end())
            scope.push_back(std::move(t));
    }
    return scope;
}

// SQLite asks the authorizer while it compiles, so the flag has to be up only for the prepare and
// not for the step that follows.
StatementHandle Connection::prepareAttach(const std::string& sql, const std::string& context) {
    attaching_ = true;
    UndoUnlessDone reset([this] { attaching_ = false; });
    return prepareStatement(db.get(), sql, context); // the guard resets the flag on every way out
}

// Joins another database file and returns its alias. A path already joined gives its existing
// alias, unless a different name is wanted. The password of this connection is used for an
// encrypted file.
std::string Connection::attachPath(std::string_view file, const std::string& wanted) {
    const std::string key(file);
    auto it = attached.find(key);
    if (it != attached.end() && (wanted.empty() || wanted == it->second))
        return it->second;
    // Only letters, digits and "_" are allowed, and this is settled before the file is touched.
    for (char ch : wanted)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'))
            throw DaoException(jet::kInvalidName, "'" + wanted + "' — недопустимое имя.");
    if (::access(key.c_str(), F_OK) != 0)
        throw DaoException(jet::kFileNotFound, "Не найден файл '" + key + "'.");
    recoverHotJournal(key);
    // An encrypted file joins with the password of this open, a plain one
    // with none (without a key SQLCipher would take this file's).
    const bool encryptedFile = storedFormOfFile(key) == StoredForm::Encrypted;
    if (encryptedFile && password.empty())
        throw DaoException(jet::kWrongPassword, "Недопустимый пароль ('" + key + "').");
    // Automatic names are numbered from the files already joined: the first is jetatt1.
    const std::string alias = wanted.empty() ? "jetatt" + std::to_string(attached.size() + 1) : wanted;
    {
        StatementHandle attach =
            prepareAttach("ATTACH DATABASE ?1 AS " + quoteIdentifier(alias) + " KEY ?2", key);
        sqlite3_bind_text(attach.get(), 1, key.c_str(), -1, SQLITE_TRANSIENT);
        const std::string fileKey = encryptedFile ? password : std::string();
        sqlite3_bind_text(attach.get(), 2, fileKey.data(), static_cast<int>(fileKey.size()),
                          SQLITE_TRANSIENT);
        const int rc = sqlite3_step(attach.get());
        // The file is known to be encrypted, so "not a database" means the key did not fit.
        // throwSqlite() would call it an unrecognised format.
        if (encryptedFile && (rc & 0xff) == SQLITE_NOTADB)
            throw DaoException(jet::kWrongPassword, "Недопустимый пароль ('" + key + "').");
        if (rc != SQLITE_DONE)
            throwSqlite(db.get(), rc, key);
    }
    // A file that does not pass the gate leaves again.
    StatementHandle leaveAgain = prepareAttach("DETACH DATABASE " + quoteIdentifier(alias), key);
    // From here on an exception detaches the file again. The DETACH is prepared beforehand and
    // declared before the guard, so it still exists when the guard runs, and the guard has nothing
    // to prepare.
    UndoUnlessDone leave([&leaveAgain] { sqlite3_step(leaveAgain.get()); });
    if (encryptedFile) {
        try {
            // SQLCipher tests a key only when it first reads a page, so a wrong password can pass
            // ATTACH and show up here.
            queryInt("SELECT count(*) FROM " + quoteIdentifier(alias) + ".sqlite_master");
        } catch (const DaoException& e) {
            if (e.errorCode() == jet::kUnrecognizedFormat)
                throw DaoException(jet::kWrongPassword, "Недопустимый пароль ('" + key + "').");
            throw;
        }
        if (queryInt("PRAGMA temp_store") != 2)
            exec(kEncryptedTempStore);
    }
    checkPasswordGate(*this, alias, password, key);
    leave.done();
    // Recorded only after the gate, so a refused file is not found here by a later call.
    attached[key] = alias;
    return alias;
}

// Writes the main database into a new file under the given key by attaching that file and letting
// SQLCipher copy into it. The two guards undo the changed settings if a step throws.
void Connection::exportTo(const std::string& target, std::string_view key) {
    // This connection makes no files: the new one is made empty (a database
    // without tables), private to its owner.
    {
        // O_EXCL makes the call fail if the target already exists, so no file is overwritten.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // Saved at once, because building the message may change errno.
            const int error = errno;
            throw DaoException(error == ENOSPC ? jet::kDiskFull : jet::kReservedError,
                               "Не удалось создать файл '" + target + "': " + std::strerror(error) + ".");
        }
        ::close(fd);
    }
    {
        StatementHandle attach = prepareAttach("ATTACH DATABASE ?1 AS pelta_export KEY ?2", target);
        sqlite3_bind_text(attach.get(), 1, target.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(attach.get(), 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(attach.get());
        if (rc != SQLITE_DONE)
            throwSqlite(db.get(), rc, target);
    }
    // Prepared when it runs: the export changes the schema, and a statement
    // prepared before would be prepared again past the guard.
    const auto detachExport = [this, &target] {
        // Used on both ways out: the guard swallows its exception, while the call at the end lets
        // it reach the caller.
        StatementHandle detach = prepareAttach("DETACH DATABASE pelta_export", target);
        const int rc = sqlite3_step(detach.get());
        if (rc != SQLITE_DONE)
            throwSqlite(db.get(), rc, target);
    };
    UndoUnlessDone detachAtEnd([&detachExport] {
        try {
            detachExport();
        } catch (const DaoException&) {
            // the file goes with its run folder; the connection keeps it attached
        }
    });
    // The rows are copies of rows the file holds: their checks passed when
    // they were written.
    exec("PRAGMA ignore_check_constraints=ON");
    // Uses sqlite3_exec directly because exec() can throw, which a guard must not do while another
    // exception is under way. Being declared after detachAtEnd, it runs before it.
    UndoUnlessDone checksBack(
        [this] { sqlite3_exec(db.get(), "PRAGMA ignore_check_constraints=OFF", nullptr, nullptr, nullptr); });
    // Copies schema and rows of the main database into the attached one.
    exec("SELECT sqlcipher_export('pelta_export')");
    // The export does not carry over these two header numbers, so they are set by hand. The copy
    // also goes out without pelta_security.
    exec("PRAGMA pelta_export.application_id=" + std::to_string(queryInt("PRAGMA main.application_id")) +
         "; PRAGMA pelta_export.user_version=" + std::to_string(queryInt("PRAGMA main.user_version")) +
         "; DROP TABLE IF EXISTS pelta_export.pelta_security");
    // The guard is released first and the work then done openly, so that a failure is reported to
    // the caller; the detach below follows the same pattern.
    checksBack.done();
    exec("PRAGMA ignore_check_constraints=OFF");
    detachAtEnd.done();
    detachExport();
}

void Connection::detach(const std::string& alias) {
    idleStatements_.clear(); // some may name the file's tables
    StatementHandle detach = prepareAttach("DETACH DATABASE " + quoteIdentifier(alias), alias);
    const int rc = sqlite3_step(detach.get());
    if (rc != SQLITE_DONE)
        throwSqlite(db.get(), rc, alias);
    for (auto it = attached.begin(); it != attached.end(); ++it)
        if (it->second == alias) {
            // Erasing invalidates the iterator, so the loop has to end here.
            attached.erase(it);
            break;
        }
    // The main file's schema version does not change on a detach, so the caches must be dropped by
    // hand; cached translations may still contain the alias.
    schemaChanged();
}

// Installs the callback SQLite asks while compiling a statement. It keeps a pointer to this
// object, so the object must stay at its address as long as the handle is in use.
void Connection::guardAttach() {
    sqlite3_set_authorizer(
        db.get(),
        [](void* self, int action, const char* table, const char*, const char*, const char*) {
            // For the write actions the first text argument is the table's name.
            const Connection& c = *static_cast<Connection*>(self);
            if (action == SQLITE_ATTACH || action == SQLITE_DETACH)
                return c.attaching_ ? SQLITE_OK : SQLITE_DENY;
            // In bulk mode checks and triggers are off, so a write is let through only while
            // bulkStepping_ is set. The layer's own tables have neither, so they stay writable.
            if (c.bulkInsert_ && !c.bulkStepping_ &&
                (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) &&
                !isInternalTable(table))
                return SQLITE_DENY; // it would run unchecked
            return SQLITE_OK;
        },
        this);
}

// Switches CHECK constraints and triggers off for rows already known to pass them. Calling it
// again while the mode is on does nothing.
void Connection::beginBulkInsert() {
    if (bulkInsert_)
        return;
    // Refused writes are ours to see from here on.
    bulkInsert_ = true;
    // Not through exec(), which would leave the bulk mode just being entered.
    const int rc = sqlite3_exec(db.get(), "PRAGMA ignore_check_constraints=ON", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        endBulkInsert();
        throwSqlite(db.get(), rc, path);
    }
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
}

void Connection::endBulkInsert() noexcept {
    if (!bulkInsert_)
        return;
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    // Should the checks stay off, writes stay refused.
    if (sqlite3_exec(db.get(), "PRAGMA ignore_check_constraints=OFF", nullptr, nullptr, nullptr) == SQLITE_OK)
        bulkInsert_ = false;
}

// Runs one writing statement from start to end. With vouched the caller answers for the rows and
// the checks are skipped; otherwise a bulk mode still open is closed first, so that they apply.
void Connection::runWholeStatement(const std::string& sql, const std::string& table, bool vouched,
                                   std::optional<std::int64_t> parameter) {
    if (vouched)
        beginBulkInsert();
    else
        endBulkInsert();
    // Declared before the statement, so it is destroyed after it: the statement is finalized
    // before the checks come back on.
    struct EndBulk {
        Connection& c;
        ~EndBulk() { c.endBulkInsert(); }
    } endBulk{*this};
    // Has to exist before the prepare, since the guard is asked during compilation.
    const BulkStep stepping(*this);
    StatementHandle statement = prepareStatement(db.get(), sql, table);
    if (parameter)
        sqlite3_bind_int64(statement.get(), 1, *parameter);
    // One step must finish the work: a statement that returns a row is treated as an error.
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_DONE)
        throwSqlite(db.get(), rc, table);
}

// The slot for a plan, null for a text not seen before; the caller fills it through the reference.
// It lasts until the plans are cleared by a schema change or by trimCaches().
std::shared_ptr<RecordsetPlan>& Connection::recordsetPlan(const std::string& translatedSql) {
    refreshNamesIfNeeded();
    return plans_[translatedSql];
}

// The refresh comes before the lookup, since a translation contains names resolved against the old
// schema. The result stays valid until the translations are cleared.
const TranslatedSql& Connection::translate(std::string_view jetSql) {
    refreshNamesIfNeeded();
    const std::string key(jetSql);
    auto it = translations_.find(key);
    if (it != translations_.end())
        return it->second;
    return translations_.emplace(key, translateIn(jetSql, tablesOf(jetSql))).first->second;
}

// Translation can change the connection: a file path in the Jet text is replaced by an alias
// through attachPath(), which joins the file if needed.
TranslatedSql Connection::translateIn(std::string_view jetSql, const std::vector<std::string>& scope) {
    return translateJetSql(
        jetSql, [this, &scope](std::string_view n) { return resolveIn(n, scope); },
        [this](std::string_view p) { return attachPath(p); });
}

// Fills each marker with the caller's parameter or with the literal taken out of the text. With
// three literals, paramSlots {2} and one parameter x, ?1 and ?3 get their literals and ?2 gets x.
// The slots must be in rising order, as next moves on only at a match. Text is bound without a
// copy, so t and params must outlive the run.
void Connection::bindTranslated(sqlite3_stmt* stmt, const TranslatedSql& t, const Params& params) {
    if (params.size() < t.paramSlots.size())
        throw DaoException(jet::kTooFewParameters, "Слишком мало параметров. Ожидалось " +
                                                       std::to_string(t.paramSlots.size()) + " (" + path +
                                                       ").");
    std::size_t next = 0;
    for (std::size_t i = 0; i < t.literals.size(); ++i) {
        const int marker = static_cast<int>(i + 1);
        if (next < t.paramSlots.size() && t.paramSlots[next] == marker)
            bindVariant(stmt, marker, params[next++]);
        else
            bindVariant(stmt, marker, t.literals[i]);
    }
}

// Confirms that the tables and columns a built statement names exist, so that a missing one gives
// Jet's error with its name. A column passes if any of the named tables has it.
void Connection::checkNames(const SqlText& text) {
    refreshNamesIfNeeded();
    // The names are compared as well as the text, because the same text may come with a different
    // list to check.
    auto checked = checkedTexts_.find(text.text());
    if (checked != checkedTexts_.end() && checked->second == text.checkedNames())
        return;
    // All tables are collected in a first pass, so a column may stand before its table in the
    // list.
    std::vector<std::string> tables;
    for (const SqlText::CheckedName& n : text.checkedNames()) {
        if (!n.isTable)
            continue;
        std::string t = findTable(n.name);
        if (t.empty())
            throw DaoException(jet::kTableNotFound, "Не найдена таблица '" + n.name + "' (" + path + ").");
        tables.push_back(std::move(t));
    }
    for (const SqlText::CheckedName& n : text.checkedNames()) {
        if (n.isTable)
            continue;
        // The exact spelling first: folding case costs more than the compare.
        auto known = [&](bool exact) {
            for (const std::string& t : tables)
                for (const ColumnInfo& c : columns(t))
                    if (exact ? c.name == n.name : text::equalNoCase(c.name, n.name))
                        return true;
            return false;
        };
        if (!known(true) && !known(false))
            throw DaoException(jet::kItemNotFound,
                               "Элемент '" + n.name + "' не найден в этой коллекции (" + path + ").");
    }
    // Reached only when every name was found, so a failing text is checked again next time.
    checkedTexts_.insert_or_assign(text.text(), text.checkedNames());
}

} // namespace pelta::dao
