#include "platform/dao/rowinserter.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/oledate.h"
#include "platform/dao/tabledef.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cmath>

namespace pelta::dao {

RowInserter::RowInserter(Database& db, std::string_view table, const std::vector<std::string>& columns)
    : db_(db) {
    Connection& connection = db.connection();
    if (db.isReadOnly())
        throw DaoException(jet::kReadOnly, "Cannot update. Database or object is read-only.");
    if (columns.empty())
        throw DaoException(jet::kInvalidArgument, "No columns to insert into " + std::string(table) + ".");
    const TableDef def = db.tableDef(table); // 3078 when absent
    table_ = def.name;
    std::string names, markers;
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
        markers += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    hasCounter_ = counterColumn >= 0;
    if (counterColumn >= 0) {
        // A given counter value is the row id too, as the cursor stores it.
        names = "rowid, " + names;
        markers = "?" + std::to_string(counterColumn + 1) + ", " + markers;
    }
    const std::string sql =
        "INSERT INTO " + quoteIdentifier(table_) + " (" + names + ") VALUES (" + markers + ")";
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
    return static_cast<int>(column + 1);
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
    sqlite3_bind_text(statement_.get(), marker(column), value.data(), static_cast<int>(value.size()),
                      SQLITE_STATIC);
}

void RowInserter::insert() {
    Connection& connection = db_.connection(); // 3420 when the database was closed
    StatementScope scope(statement_.get());    // reset and cleared for the next row, also on failure
    const int rc = sqlite3_step(scope.get());
    if (rc != SQLITE_DONE)
        throwSqlite(connection.handle(), rc, table_);
    if (!hasCounter_)
        return;
    // A given counter value skips the counter trigger: keep the high-water mark
    // as the cursor does, at commit inside a transaction, at once outside one.
    connection.nextCounter.erase(table_);
    if (sqlite3_get_autocommit(connection.handle()) == 0) {
        if (std::find(connection.dirtyCounters.begin(), connection.dirtyCounters.end(), table_) ==
            connection.dirtyCounters.end())
            connection.dirtyCounters.push_back(table_);
    } else {
        connection.storeCounterNext(table_, sqlite3_last_insert_rowid(connection.handle()) + 1);
    }
}

} // namespace pelta::dao
