#pragma once
// A prepared update of a fixed list of columns in the rows of one table
// picked by one key column, reused for many rows: set the values, then
// update(key). For write-backs over many rows where a cursor's Edit/Update per
// row costs too much. Names are resolved as for the cursor (3078, 3265), a
// read-only database refuses (3027) and a non-finite number fails (3421).
// Run it inside a transaction: one row is one statement otherwise.

#include "platform/dao/connection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pelta::dao {

class Database;

class RowUpdater {
public:
    // Prepares the update of `columns` in `table` where `keyColumn` equals the
    // key given to update(). The database must stay open while it lives.
    RowUpdater(Database& db, std::string_view table, const std::vector<std::string>& columns,
               std::string_view keyColumn);
    RowUpdater(const RowUpdater&) = delete;
    RowUpdater& operator=(const RowUpdater&) = delete;

    std::size_t columnCount() const { return columnCount_; }
    void setNull(std::size_t column);
    void setDouble(std::size_t column, double value);

    // Stores the pending values in the rows whose key column is `key` and
    // clears them; the number of rows changed. Throws DaoException.
    int update(std::int64_t key);

private:
    int marker(std::size_t column) const;

    Database& db_;
    std::string table_;
    std::size_t columnCount_ = 0;
    StatementHandle statement_;
};

// The same update for many rows at once: set the values, add(key), and
// flush() at the end. Rows are stored a batch at a time, one statement per
// batch ("UPDATE ... FROM (VALUES ...)"): a statement per row allocates the
// row's new record afresh each time. Each key's row ends as a RowUpdater
// called in the order of the adds would leave it; a failure throws as there,
// from add() or flush(). Run it inside a transaction.
class RowBatchUpdater {
public:
    RowBatchUpdater(Database& db, std::string_view table, const std::vector<std::string>& columns,
                    std::string_view keyColumn);
    RowBatchUpdater(const RowBatchUpdater&) = delete;
    RowBatchUpdater& operator=(const RowBatchUpdater&) = delete;

    std::size_t columnCount() const { return columnCount_; }
    void setNull(std::size_t column);
    void setDouble(std::size_t column, double value);

    // Queues the pending values for the rows whose key column is `key` and
    // clears them; a full batch, or one holding `key` already, is stored first.
    void add(std::int64_t key);
    // Stores what is queued; the number of rows changed since the last flush.
    int flush();

private:
    struct Value {
        bool null = true;
        double number = 0.0;
    };
    static constexpr std::size_t kBatchRows = 256;

    std::size_t check(std::size_t column) const;
    sqlite3_stmt* statementFor(std::size_t rows);
    void store();

    Database& db_;
    std::string table_;
    std::string head_; // "UPDATE t SET c = v.columnN, ... FROM (VALUES "
    std::string tail_; // ") AS v WHERE key = v.column1"
    std::size_t columnCount_ = 0;
    std::vector<Value> pending_;
    std::vector<std::int64_t> keys_; // of the queued rows
    std::vector<Value> queued_;      // columnCount_ per queued row
    std::unordered_set<std::int64_t> queuedKeys_;
    StatementHandle full_; // for kBatchRows rows, once needed
    int changed_ = 0;
};

} // namespace pelta::dao
