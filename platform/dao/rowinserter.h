#pragma once
// A prepared insert into one table for a fixed list of its columns, reused
// for many rows: set the values of a row, then insert() it. For bulk writes
// (a generated network, an import) where a cursor's AddNew/Update per row
// costs too much. The layer's checks hold as for the cursor: names are
// resolved without regard to case (3078, 3265), a read-only database refuses
// (3027), and a text too long for its field (3163), a value of the wrong type
// (3421), a number out of range (3349) or a duplicate key (3022) fail the
// insert with the layer's exception. A value given for the auto-increment
// column becomes the row id too, as the cursor stores it. When the table has
// a counter that is not among the columns, the inserter numbers the rows as
// the table's counter would (past the highest row and the counter's stored
// mark, never a number of a deleted row) and keeps the mark. Run it inside a
// transaction: one row is one statement otherwise, and inside one the next
// number is read once and the mark stored once, at commit.

#include "platform/dao/connection.h"
#include "platform/dao/variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {

class Database;

class RowInserter {
public:
    // Prepares the insert of `columns` (field names) into `table`. The
    // database must stay open while the inserter lives.
    RowInserter(Database& db, std::string_view table, const std::vector<std::string>& columns);
    RowInserter(const RowInserter&) = delete;
    RowInserter& operator=(const RowInserter&) = delete;

    const std::string& table() const { return table_; }
    std::size_t columnCount() const { return types_.size(); }
    // The DAO type of column `column` (0-based in the list given).
    DataType type(std::size_t column) const { return types_.at(column); }

    // Values of the pending row; a column not set since the last insert is Null.
    void setNull(std::size_t column);
    void setInteger(std::size_t column, std::int64_t value);
    void setDouble(std::size_t column, double value);
    // Stored as the layer stores dates (ISO text).
    void setDate(std::size_t column, double oleDate);
    // The text is not copied (as the layer binds values): it must stay valid
    // until insert().
    void setText(std::size_t column, std::string_view value);

    // Inserts the pending row and clears it. Throws DaoException.
    void insert();

private:
    // How the table's counter gets its value.
    enum class CounterMode { None, Given, Assigned };

    int marker(std::size_t column) const;
    void step(Connection& connection);

    Database& db_;
    std::string table_;
    std::vector<DataType> types_;
    CounterMode counter_ = CounterMode::None;
    int counterMarker_ = 0; // parameter of the assigned number
    StatementHandle statement_;
};

} // namespace pelta::dao
