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
//
// Inside a transaction, on a table whose checks and triggers are the layer's
// own, the inserter checks each value itself and SQLite inserts without its
// CHECK constraints and triggers (see Connection::beginBulkInsert); a row
// with a value it cannot vouch for goes with SQLite's checks. A given
// counter is vouched for when it is an integer in range: it is the row id
// too, so the counter trigger would leave the row alone.
//
// Inside a transaction the rows can go `rowsPerStatement` to a statement,
// which spares SQLite a statement per row: a row is then sent when its
// statement is full or by flush(), and a refused row fails that call, with
// the other rows of its statement left out. Rows not sent when the inserter
// goes are dropped: flush() before the commit.

#include "platform/dao/connection.h"
#include "platform/dao/fielddef.h"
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
    RowInserter(Database& db, std::string_view table, const std::vector<std::string>& columns,
                std::size_t rowsPerStatement = 1);
    RowInserter(const RowInserter&) = delete;
    RowInserter& operator=(const RowInserter&) = delete;
    ~RowInserter();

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
    // The text is copied: the caller's may go at once.
    void setText(std::size_t column, std::string_view value);
    // Stored as a blob of exactly these bytes (none: an empty blob, not Null);
    // copied like a text.
    void setBinary(std::size_t column, std::string_view bytes);

    // Inserts the pending row (sends it with its statement's rows when that
    // is full or outside a transaction) and clears it. Throws DaoException.
    void insert();
    // Sends the rows inserted and not sent yet. Throws DaoException.
    void flush();
    // Whether the inserter checks values itself (the table's checks are the layer's own).
    bool checksValues() const { return ownChecks_; }

private:
    // How the table's counter gets its value.
    enum class CounterMode { None, Given, Assigned };
    // What the table's checks ask of a column's value.
    struct ValueCheck {
        enum class Kind : unsigned char { None, Text, Integer, Real } kind = Kind::None;
        bool nonEmpty = false;
        std::int64_t maxLength = 0; // Text: characters
        std::int64_t low = 0, high = 0;
    };

    // The parameter of the pending row's column.
    int marker(std::size_t column);
    // A value the inserter cannot vouch for sends its rows with SQLite's checks.
    void vouch(bool passes) { rowsVouched_ = rowsVouched_ && passes; }
    bool textPasses(std::size_t column, std::string_view value) const {
        return passes(checks_[column], value);
    }
    static ValueCheck checkOf(const FieldDef& field);
    static bool passes(const ValueCheck& check, std::string_view text);
    // A column left out of the insert takes its default: one that passes the
    // field's checks for certain, or none.
    static bool defaultPasses(const FieldDef& field);
    void send(Connection& connection);
    // Takes out the rows numbered from `first` a refused statement left in.
    void undoStatement(Connection& connection, std::int64_t first, std::size_t rows);
    // Rows SQLite reports the last refused statement put in before it stopped.
    std::int64_t failedStatementRows_ = 0;
    // Steps the statement: without SQLite's checks when the rows are vouched for.
    void step(Connection& connection, bool vouched);

    Database& db_;
    std::string table_;
    std::vector<DataType> types_;
    CounterMode counter_ = CounterMode::None;
    int counterMarker_ = 0; // parameter of the assigned number in the first row
    int counterColumn_ = -1;  // the given counter's column
    bool counterSet_ = false; // the pending row's given counter is a vouched integer
    std::size_t rowsPerStatement_ = 1;
    int rowWidth_ = 0;               // parameters per row
    int limitMarker_ = 0;            // parameter of the row count; 0 with one row per statement
    std::size_t pendingRows_ = 0;    // inserted, not sent
    std::vector<std::string> texts_; // texts and blobs of the rows not sent
    StatementHandle statement_;
    std::vector<ValueCheck> checks_;
    bool ownChecks_ = false;   // the table's checks and triggers are the layer's own
    bool rowsVouched_ = true;  // every value of the rows not sent passes the checks
    bool enteredBulk_ = false; // this inserter turned the connection's bulk inserts on
};

} // namespace pelta::dao
