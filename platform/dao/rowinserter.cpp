#include "platform/dao/rowinserter.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/oledate.h"
#include "platform/dao/tabledef.h"
#include "platform/text/utf8.h"

#include <cmath>

namespace pelta::dao {

namespace {

const FieldDef* counterField(const TableDef& def) {
    for (const FieldDef& f : def.fields)
        if (f.isAutoIncrement())
            return &f;
    return nullptr;
}

} // namespace

RowInserter::RowInserter(Database& db, std::string_view table, const std::vector<std::string>& columns,
                         std::size_t rowsPerStatement)
    : db_(db), rowsPerStatement_(rowsPerStatement) {
    Connection& connection = db.connection();
    if (db.isReadOnly())
        throw DaoException(jet::kReadOnly, "Cannot update. Database or object is read-only.");
    if (columns.empty())
        throw DaoException(jet::kInvalidArgument, "No columns to insert into " + std::string(table) + ".");
    if (rowsPerStatement == 0)
        throw DaoException(jet::kInvalidArgument, "No rows per statement for " + std::string(table) + ".");
    const TableDef def = db.tableDef(table); // 3078 when absent
    table_ = def.name;
    std::string names;
    int counterColumn = -1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const FieldDef* field = def.field(columns[i]);
        if (!field)
            throw DaoException(jet::kItemNotFound,
                               "Item not found in this collection: " + table_ + "." + columns[i] + ".");
        for (std::size_t k = 0; k < i; ++k)
            if (text::equalNoCase(def.field(columns[k])->name, field->name))
                throw DaoException(jet::kFieldDefinedTwice, "Field " + field->name + " given twice.");
        if (field->isAutoIncrement())
            counterColumn = static_cast<int>(i);
        types_.push_back(field->type);
        names += (i ? ", " : "") + quoteIdentifier(field->name);
    }
    // The parameters of one row: its columns, then the number the inserter assigns.
    std::vector<int> row;
    for (std::size_t i = 0; i < columns.size(); ++i)
        row.push_back(static_cast<int>(i) + 1);
    if (counterColumn >= 0) {
        // A given counter value is the row id too, as the cursor stores it.
        counter_ = CounterMode::Given;
        names = "rowid, " + names;
        row.insert(row.begin(), counterColumn + 1);
    } else if (const FieldDef* counter = counterField(def)) {
        // Not given: the inserter numbers the rows as the counter trigger would,
        // binding the number as row id and counter (the trigger then leaves the row alone).
        counter_ = CounterMode::Assigned;
        counterMarker_ = static_cast<int>(columns.size()) + 1;
        names += ", rowid, " + quoteIdentifier(counter->name);
        row.push_back(counterMarker_);
        row.push_back(counterMarker_);
    }
    rowWidth_ = static_cast<int>(columns.size()) + (counter_ == CounterMode::Assigned ? 1 : 0);
    const auto values = [&](std::size_t r) {
        std::string text = "(";
        for (std::size_t i = 0; i < row.size(); ++i)
            text += (i ? ", ?" : "?") + std::to_string(static_cast<int>(r) * rowWidth_ + row[i]);
        return text + ")";
    };
    std::string sql = "INSERT INTO " + quoteIdentifier(table_) + " (" + names + ") ";
    if (rowsPerStatement_ == 1) {
        sql += "VALUES " + values(0);
    } else {
        // One statement for any number of rows up to rowsPerStatement: the rows
        // bound come first, the limit leaves out the others.
        sql += "SELECT * FROM (VALUES ";
        for (std::size_t r = 0; r < rowsPerStatement_; ++r)
            sql += (r ? ", " : "") + values(r);
        limitMarker_ = static_cast<int>(rowsPerStatement_) * rowWidth_ + 1;
        sql += ") LIMIT ?" + std::to_string(limitMarker_);
        texts_.resize(rowsPerStatement_ * columns.size());
    }
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &raw, nullptr);
    statement_.reset(raw);
    if (rc != SQLITE_OK)
        throwSqlite(connection.handle(), rc, table_);
}

int RowInserter::marker(std::size_t column) const {
    if (column >= types_.size())
        throw DaoException(jet::kItemNotFound, "Item not found in this collection: column " +
                                                   std::to_string(column) + " of " + table_ + ".");
    return static_cast<int>(pendingRows_) * rowWidth_ + static_cast<int>(column) + 1;
}

void RowInserter::setNull(std::size_t column) {
    sqlite3_bind_null(statement_.get(), marker(column));
}

void RowInserter::setInteger(std::size_t column, std::int64_t value) {
    sqlite3_bind_int64(statement_.get(), marker(column), value);
}

void RowInserter::setDouble(std::size_t column, double value) {
    const int at = marker(column);
    if (!std::isfinite(value))
        throw DaoException(jet::kConversionError,
                           "Data type conversion error: a value of " + table_ + " is not a finite number.");
    sqlite3_bind_double(statement_.get(), at, value);
}

void RowInserter::setDate(std::size_t column, double oleDate) {
    const int at = marker(column);
    if (!std::isfinite(oleDate))
        throw DaoException(jet::kConversionError, "Data type conversion error: a date of " + table_ + ".");
    const std::string iso = oleDateToIso(oleDate);
    sqlite3_bind_text(statement_.get(), at, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
}

void RowInserter::setText(std::size_t column, std::string_view value) {
    const int at = marker(column);
    if (!texts_.empty()) {
        // Sent with later rows: kept until then.
        std::string& kept = texts_[pendingRows_ * types_.size() + column];
        kept.assign(value);
        value = kept;
    }
    sqlite3_bind_text(statement_.get(), at, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}

void RowInserter::insert() {
    Connection& connection = db_.connection(); // 3420 when the database was closed
    ++pendingRows_;
    if (pendingRows_ == rowsPerStatement_ || sqlite3_get_autocommit(connection.handle()) != 0)
        send(connection);
}

void RowInserter::flush() {
    Connection& connection = db_.connection();
    if (pendingRows_ > 0)
        send(connection);
}

void RowInserter::send(Connection& connection) {
    StatementScope scope(statement_.get()); // reset and cleared for the next rows, also on failure
    const std::size_t rows = pendingRows_;
    pendingRows_ = 0; // a refused statement takes its rows with it
    if (limitMarker_ > 0)
        sqlite3_bind_int64(scope.get(), limitMarker_, static_cast<std::int64_t>(rows));
    if (counter_ != CounterMode::Assigned) {
        step(connection);
        if (counter_ == CounterMode::Given)
            connection.counterGiven(table_, sqlite3_last_insert_rowid(connection.handle()));
        return;
    }
    const auto bindNumbers = [&](std::int64_t first) {
        for (std::size_t r = 0; r < rows; ++r)
            sqlite3_bind_int64(scope.get(), static_cast<int>(r) * rowWidth_ + counterMarker_,
                               first + static_cast<std::int64_t>(r));
    };
    if (sqlite3_get_autocommit(connection.handle()) == 0) {
        // The caller's transaction: the numbers follow the last one taken, the
        // counter's mark is stored once, at commit.
        const std::int64_t first = connection.nextCounterValue(table_);
        bindNumbers(first);
        step(connection);
        connection.counterTaken(table_, first + static_cast<std::int64_t>(rows) - 1);
        return;
    }
    // Outside a transaction the numbers, the rows and the mark are written as
    // one (another process may be adding rows too).
    Savepoint own(connection);
    connection.nextCounter.erase(table_);
    const std::int64_t first = connection.nextCounterValue(table_);
    bindNumbers(first);
    step(connection);
    connection.storeCounterNext(table_, first + static_cast<std::int64_t>(rows));
    own.release();
}

void RowInserter::step(Connection& connection) {
    const int rc = sqlite3_step(statement_.get());
    if (rc != SQLITE_DONE)
        throwSqlite(connection.handle(), rc, table_);
}

} // namespace pelta::dao
