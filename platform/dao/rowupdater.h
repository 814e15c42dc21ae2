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

} // namespace pelta::dao
