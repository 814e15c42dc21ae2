// The writer of a recordset: the edit buffer of AddNew/Edit stored in its
// table (counters, defaults, one statement per set of changed fields).
#include <algorithm>
#include <optional>

#include "platform/dao/recordsetimpl.h"

namespace pelta::dao {

// Writes the pending AddNew or Edit of a recordset to its table as one INSERT or UPDATE that names
// just the changed fields. The `dirty` flags and the mode form a key into `writeStatements`, so
// rows changing the same fields share a prepared statement. An insert settles the row's counter
// value and the counter's mark, then appends the new row id to the keyset; an edit finds its row
// by `editId`. Both paths end by recording the last modified row and clearing the edit state,
// which a thrown error leaves as it was.
std::int64_t Recordset::Impl::nextCounterValue() {
    claimConnection();
    return conn->nextCounterValue(table);
}

// The map owns the statement, so callers must not finalize the pointer they get. `sql` is prepared
// only when the key is new.
sqlite3_stmt* Recordset::Impl::writeStatement(const std::string& key, const std::string& sql) {
    auto it = writeStatements.find(key);
    if (it != writeStatements.end())
        return it->second.get();
    return writeStatements.emplace(key, prepareOwn(sql)).first->second.get();
}

void Recordset::Impl::update() {
    requireOpen();
    claimConnection();
    conn->endBulkInsert(); // written with SQLite's checks
    if (mode == EditMode::None)
        throw DaoException(jet::kUpdateWithoutEdit,
                           "Сохранение или отмена изменений без AddNew или Edit (" + describe() + ").");
    const std::size_t n = fields.size();
    // The key of the statement for this set of fields, in a buffer kept
    // between rows: a wide row costs no allocation.
    std::string& key = writeKey;
    // With three fields, the first and third changed, an edit gives "E101" and an add "A101".
    key.assign(n + 1, '0');
    key[0] = mode == EditMode::Add ? 'A' : 'E';
    for (std::size_t i = 0; i < n; ++i)
        if (dirty[i])
            key[i + 1] = '1';
    const std::string t = quoteIdentifier(table);
    if (mode == EditMode::Add) {
        const bool autoCounter = counterField >= 0 && !dirty[static_cast<std::size_t>(counterField)];
        if (autoCounter)
            key.push_back('C');
        sqlite3_stmt* s = nullptr;
        {
            // Looked up before any SQL is built, so a repeated set of fields skips the string work
            // below.
            auto it = writeStatements.find(key);
            if (it != writeStatements.end()) {
                s = it->second.get();
            } else {
                std::string cols, vals;
                int marker = 1;
                if (autoCounter) {
                    // One parameter feeds both row id and counter, keeping them equal; the other
                    // fields start at ?2, as in (rowid, Id, Name) VALUES (?1, ?1, ?2).
                    cols = "rowid, " + quoteIdentifier(originColumn[static_cast<std::size_t>(counterField)]);
                    vals = "?1, ?1";
                    marker = 2;
                }
                for (std::size_t i = 0; i < n; ++i) {
                    if (!dirty[i])
                        continue;
                    if (!cols.empty()) {
                        cols += ", ";
                        vals += ", ";
                    }
                    if (static_cast<int>(i) == counterField) {
                        // A given counter value is the row id too.
                        cols += "rowid, ";
                        vals += "?" + std::to_string(marker) + ", ";
                    }
                    cols += quoteIdentifier(originColumn[i]);
                    vals += "?" + std::to_string(marker++);
                }
                // With no changed field and no counter the column list is empty, which SQL does
                // not accept in parentheses.
                const std::string sql = cols.empty()
                                            ? "INSERT INTO " + t + " DEFAULT VALUES"
                                            : "INSERT INTO " + t + " (" + cols + ") VALUES (" + vals + ")";
                s = writeStatement(key, sql);
            }
        }
        if (!complete)
            completeKeyset(); // added rows go after every row of the source
        // Outside a transaction the counter's next value, the row and the counter's
        // mark are written as one (another process may be adding rows too).
        std::optional<Savepoint> own;
        if (counterField >= 0 && sqlite3_get_autocommit(conn->handle()) != 0)
            own.emplace(*conn);
        StatementScope scope(s);
        int marker = 1;
        std::int64_t counter = 0;
        if (autoCounter) {
            // Taken after the savepoint opens, so reading the number and storing its mark belong
            // to one unit.
            counter = nextCounterValue();
            sqlite3_bind_int64(s, marker++, counter);
        }
        // Same field order as when the SQL was built. A given counter is bound once, though its
        // number appears twice in the text.
        for (std::size_t i = 0; i < n; ++i)
            if (dirty[i])
                bindField(s, marker++, i);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            throwSqlite(conn->handle(), rc, describe());
        // Read before anything else can insert on this connection and change it.
        const std::int64_t id = sqlite3_last_insert_rowid(conn->handle());
        if (counterField >= 0) {
            // The counter's high-water mark: at once outside a transaction, at commit inside one.
            const bool inTransaction = !own; // the caller's transaction, not the one of this row
            // Counter 41 leaves 42 as the cached next value, and the table is listed once however
            // many rows are added.
            if (autoCounter && inTransaction) {
                conn->nextCounter[table] = counter + 1;
                if (std::find(conn->dirtyCounters.begin(), conn->dirtyCounters.end(), table) ==
                    conn->dirtyCounters.end())
                    conn->dirtyCounters.push_back(table);
            } else {
                conn->nextCounter.erase(table);
                conn->storeCounterNext(table, id + 1);
            }
        } else {
            conn->nextCounter.erase(table);
        }
        if (own)
            own->release();
        // Reached only once the row is written, so a refused insert never enters the keyset.
        ids.push_back(id);
        if (positionsValid)
            positionOf.emplace(id, static_cast<long>(ids.size() - 1));
        lastModified = id;
        haveLastModified = true;
    } else {
        bool any = false;
        for (std::size_t i = 0; i < n; ++i)
            any = any || dirty[i];
        // An Edit that changed nothing runs no statement but still counts as the last
        // modification.
        if (any) {
            sqlite3_stmt* s;
            auto it = writeStatements.find(key);
            if (it != writeStatements.end()) {
                s = it->second.get();
            } else {
                std::string sql = "UPDATE " + t + " SET ";
                int marker = 1;
                for (std::size_t i = 0; i < n; ++i) {
                    if (!dirty[i])
                        continue;
                    if (marker > 1)
                        sql += ", ";
                    sql += quoteIdentifier(originColumn[i]) + "=?" + std::to_string(marker++);
                }
                // The row id takes the number after the last field: two changed fields use ?1 and
                // ?2, the row ?3.
                sql += " WHERE rowid=?" + std::to_string(marker);
                s = writeStatement(key, sql);
            }
            StatementScope scope(s);
            int marker = 1;
            for (std::size_t i = 0; i < n; ++i)
                if (dirty[i])
                    bindField(s, marker++, i);
            sqlite3_bind_int64(s, marker, editId);
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE)
                throwSqlite(conn->handle(), rc, describe());
            // SQLite counts a matched row even when its values stay the same, so zero means no row
            // has this id.
            if (sqlite3_changes(conn->handle()) == 0)
                throw DaoException(jet::kNoCurrentRecord, "Запись удалена (" + describe() + ").");
            invalidateCache();
        }
        lastModified = editId;
        haveLastModified = true;
    }
    mode = EditMode::None;
    std::fill(dirty.begin(), dirty.end(), 0);
}

} // namespace pelta::dao
