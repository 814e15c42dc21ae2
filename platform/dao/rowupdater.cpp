/*
 * Writes numbers or nulls into a fixed list of columns of rows picked by a key. Both classes
 * resolve the names through the table definition and put the stored names, quoted, into their SQL,
 * while values travel as bound parameters. RowUpdater binds values straight to one prepared
 * statement and runs it in update(). RowBatchUpdater keeps them in pending_, queues them in add()
 * and writes the queue in store(), which add() and flush() call, so the last rows need a closing
 * flush().
 */
#include "platform/dao/rowupdater.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"

#include <cmath>

namespace pelta::dao {

namespace {

// The table an update of `columns` writes: refused on a read-only database
// or with no columns; 3078 when absent.
TableDef updatedTable(Database& db, std::string_view table, const std::vector<std::string>& columns) {
    // Tested ahead of the column list, so a read-only database is reported as such even when the
    // list is empty.
    if (db.isReadOnly())
        throw DaoException(jet::kReadOnly,
                           "Обновление невозможно: база данных или объект доступны только для чтения.");
    // With no columns the SET clause would be empty and SQLite could not parse the statement.
    if (columns.empty())
        throw DaoException(jet::kInvalidArgument, "Нет столбцов для изменения в " + std::string(table) + ".");
    return db.tableDef(table);
}

// The stored name of the field `name` of `def`; 3265 when it has none.
std::string storedFieldName(const TableDef& def, std::string_view name) {
    // The pointer leads into def, so the caller gets a copy of the name that does not depend on
    // how long def lives.
    const FieldDef* field = def.field(name);
    if (!field)
        throw DaoException(jet::kItemNotFound,
                           "Элемент не найден в этой коллекции: " + def.name + "." + std::string(name) + ".");
    return field->name;
}

} // namespace

RowUpdater::RowUpdater(Database& db, std::string_view table, const std::vector<std::string>& columns,
                       std::string_view keyColumn)
    : db_(db) {
    // Taken before the names are looked at, so a closed database is reported ahead of a wrong
    // table or column.
    Connection& connection = db.connection();
    const TableDef def = updatedTable(db, table, columns);
    table_ = def.name;
    const auto fieldName = [&](std::string_view name) { return storedFieldName(def, name); };
    std::string assignments;
    // Columns a and b give "a" = ?1, "b" = ?2, and the key below becomes ?3.
    for (std::size_t i = 0; i < columns.size(); ++i)
        assignments +=
            (i ? ", " : "") + quoteIdentifier(fieldName(columns[i])) + " = ?" + std::to_string(i + 1);
    columnCount_ = columns.size();
    const std::string sql = "UPDATE " + quoteIdentifier(table_) + " SET " + assignments + " WHERE " +
                            quoteIdentifier(fieldName(keyColumn)) + " = ?" +
                            std::to_string(columns.size() + 1);
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &raw, nullptr);
    // Handed over before rc is tested, so the member owns whatever was prepared when the
    // constructor throws.
    statement_.reset(raw);
    if (rc != SQLITE_OK)
        throwSqlite(connection.handle(), rc, table_);
}

// Turns a zero-based column into SQLite's one-based marker: column 0 is ?1. With two columns,
// column 2 is refused, because ?3 belongs to the key.
int RowUpdater::marker(std::size_t column) const {
    if (column >= columnCount_)
        throw DaoException(jet::kItemNotFound, "Элемент не найден в этой коллекции: столбец " +
                                                   std::to_string(column) + " таблицы " + table_ + ".");
    return static_cast<int>(column + 1);
}

void RowUpdater::setNull(std::size_t column) {
    // Null is also what a column left unset gets, since SQLite reads an unbound marker as NULL.
    sqlite3_bind_null(statement_.get(), marker(column));
}

void RowUpdater::setDouble(std::size_t column, double value) {
    const int at = marker(column);
    // SQLite would turn a bound NaN into NULL without an error, so the number is refused before it
    // is bound.
    if (!std::isfinite(value))
        throw DaoException(jet::kConversionError, "Ошибка преобразования типа данных: значение таблицы " +
                                                      table_ + " не является конечным числом.");
    sqlite3_bind_double(statement_.get(), at, value);
}

int RowUpdater::update(std::int64_t key) {
    Connection& connection = db_.connection(); // 3420 when the database was closed
    connection.endBulkInsert();                // updated with SQLite's checks
    StatementScope scope(statement_.get());    // reset and cleared for the next row, also on failure
    // The key's marker follows those of the columns: ?3 when there are two.
    sqlite3_bind_int64(scope.get(), static_cast<int>(columnCount_ + 1), key);
    const int rc = sqlite3_step(scope.get());
    // An UPDATE without RETURNING yields no rows, so one step runs it to the end and any other
    // result is a failure.
    if (rc != SQLITE_DONE)
        throwSqlite(connection.handle(), rc, table_);
    // Read before another statement runs on the connection, which would replace the count. It is 0
    // when no row has the key.
    return sqlite3_changes(connection.handle());
}

RowBatchUpdater::RowBatchUpdater(Database& db, std::string_view table,
                                 const std::vector<std::string>& columns, std::string_view keyColumn)
    : db_(db) {
    const TableDef def = updatedTable(db, table, columns);
    table_ = def.name;
    const auto fieldName = [&](std::string_view name) { return storedFieldName(def, name); };
    std::string assignments;
    // SQLite names the columns of a VALUES list column1, column2 and so on. The key takes column1,
    // so columns[0] reads v.column2 and columns[1] reads v.column3.
    for (std::size_t i = 0; i < columns.size(); ++i)
        assignments +=
            (i ? ", " : "") + quoteIdentifier(fieldName(columns[i])) + " = v.column" + std::to_string(i + 2);
    columnCount_ = columns.size();
    // The text is kept in two halves because the number of value rows between them differs from
    // batch to batch.
    head_ = "UPDATE " + quoteIdentifier(table_) + " SET " + assignments + " FROM (VALUES ";
    tail_ = ") AS v WHERE " + quoteIdentifier(table_) + "." + quoteIdentifier(fieldName(keyColumn)) +
            " = v.column1";
    // Starts as all nulls and keeps this size, so each add() appends exactly columnCount_ values.
    pending_.resize(columnCount_);
}

std::size_t RowBatchUpdater::check(std::size_t column) const {
    if (column >= columnCount_)
        throw DaoException(jet::kItemNotFound, "Элемент не найден в этой коллекции: столбец " +
                                                   std::to_string(column) + " таблицы " + table_ + ".");
    return column;
}

void RowBatchUpdater::setNull(std::size_t column) {
    // A default Value is null, the same state add() leaves behind for the next row.
    pending_[check(column)] = Value{};
}

void RowBatchUpdater::setDouble(std::size_t column, double value) {
    const std::size_t at = check(column);
    if (!std::isfinite(value))
        throw DaoException(jet::kConversionError, "Ошибка преобразования типа данных: значение таблицы " +
                                                      table_ + " не является конечным числом.");
    pending_[at] = Value{false, value};
}

void RowBatchUpdater::add(std::int64_t key) {
    // Two rows of one key in a statement would leave either's values.
    if (keys_.size() == kBatchRows || queuedKeys_.contains(key))
        store();
    keys_.push_back(key);
    queuedKeys_.insert(key);
    queued_.insert(queued_.end(), pending_.begin(), pending_.end());
    std::fill(pending_.begin(), pending_.end(), Value{});
}

int RowBatchUpdater::flush() {
    store();
    // Read after store(), so the rows of the last batch are counted. When store() throws, the
    // earlier count stays.
    const int changed = changed_;
    changed_ = 0;
    return changed;
}

// Prepares the update for a given number of rows; the caller owns the result. Two rows of two
// columns give (?, ?, ?), (?, ?, ?), with the key first in each.
sqlite3_stmt* RowBatchUpdater::statementFor(std::size_t rows) {
    // Plain markers, numbered by position: named or numbered ones are looked
    // up one by one when the statement is prepared.
    std::string row = "(?";
    for (std::size_t c = 0; c < columnCount_; ++c)
        row += ", ?";
    row += ")";
    std::string sql = head_;
    for (std::size_t r = 0; r < rows; ++r)
        sql += (r ? ", " : "") + row;
    sql += tail_;
    sqlite3_stmt* raw = nullptr;
    Connection& connection = db_.connection();
    const int rc = sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &raw, nullptr);
    if (rc != SQLITE_OK) {
        // Nothing owns raw yet, so it is released before the throw. Finalizing a null statement
        // does nothing.
        sqlite3_finalize(raw);
        throwSqlite(connection.handle(), rc, table_);
    }
    return raw;
}

void RowBatchUpdater::store() {
    // An empty queue touches neither the connection nor changed_, so a second flush() in a row
    // returns 0.
    if (keys_.empty())
        return;
    Connection& connection = db_.connection(); // 3420 when the database was closed
    connection.endBulkInsert();                // updated with SQLite's checks
    // Full batches share one statement; the last, shorter one has its own.
    StatementHandle partial;
    // A batch cut short by a repeated key also takes the second branch and gets a statement of its
    // own size.
    if (keys_.size() == kBatchRows && !full_)
        full_.reset(statementFor(kBatchRows));
    else if (keys_.size() != kBatchRows)
        partial.reset(statementFor(keys_.size()));
    // partial is declared ahead of scope, so on leaving, scope resets the statement before partial
    // releases it.
    sqlite3_stmt* statement = partial ? partial.get() : full_.get();
    StatementScope scope(statement); // reset and cleared for the next batch, also on failure
    // Runs on across the rows: with two columns, row 0 takes markers 1 to 3 and row 1 takes 4 to
    // 6.
    int marker = 1;
    for (std::size_t r = 0; r < keys_.size(); ++r) {
        sqlite3_bind_int64(statement, marker++, keys_[r]);
        for (std::size_t c = 0; c < columnCount_; ++c) {
            // Row r starts at r * columnCount_: with two columns, column 1 of row 3 is queued_[7].
            const Value& value = queued_[r * columnCount_ + c];
            if (value.null)
                sqlite3_bind_null(statement, marker++);
            else
                sqlite3_bind_double(statement, marker++, value.number);
        }
    }
    // The statement holds its own copies of the bound numbers, so the queue can go before the
    // step. A batch that fails is thereby dropped and not run again by the next flush().
    keys_.clear();
    queued_.clear();
    queuedKeys_.clear();
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE)
        throwSqlite(connection.handle(), rc, table_);
    changed_ += sqlite3_changes(connection.handle());
}

} // namespace pelta::dao
