#include "platform/dao/rowinserter.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/jetsql.h"
#include "platform/dao/oledate.h"
#include "platform/dao/ownchecks.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>

namespace pelta::dao {

namespace {

const FieldDef* counterField(const TableDef& def) {
    for (const FieldDef& f : def.fields)
        if (f.isAutoIncrement())
            return &f;
    return nullptr;
}

bool isDatabaseUtf8(Connection& c) {
    StatementScope s(c.prepare("PRAGMA encoding"));
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return false;
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    return name != nullptr && std::string_view(name) == "UTF-8";
}

bool hasValidationRule(const TableDef& def) {
    for (const FieldDef& f : def.fields)
        if (!f.validationRule.empty())
            return true;
    return false;
}

} // namespace

RowInserter::RowInserter(Database& db, std::string_view table, const std::vector<std::string>& columns,
                         std::size_t rowsPerStatement)
    : db_(db), rowsPerStatement_(rowsPerStatement) {
    Connection& connection = db.connection();
    if (db.isReadOnly())
        throw DaoException(jet::kReadOnly,
                           "Обновление невозможно: база данных или объект доступны только для чтения.");
    if (columns.empty())
        throw DaoException(jet::kInvalidArgument, "Нет столбцов для вставки в " + std::string(table) + ".");
    if (rowsPerStatement == 0)
        throw DaoException(jet::kInvalidArgument,
                           "Не задано число строк в инструкции для " + std::string(table) + ".");
    const TableDef def = db.tableDef(table); // 3078 when absent
    table_ = def.name;
    std::string names;
    int counterColumn = -1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const FieldDef* field = def.field(columns[i]);
        if (!field)
            throw DaoException(jet::kItemNotFound,
                               "Элемент не найден в этой коллекции: " + table_ + "." + columns[i] + ".");
        for (std::size_t k = 0; k < i; ++k)
            if (text::equalNoCase(def.field(columns[k])->name, field->name))
                throw DaoException(jet::kFieldDefinedTwice, "Поле " + field->name + " задано дважды.");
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
        counterColumn_ = counterColumn;
        names += ", rowid";
        row.push_back(counterColumn + 1);
    } else if (const FieldDef* counter = counterField(def)) {
        // Not given: the inserter numbers the rows as the counter trigger would,
        // binding the number as row id and counter (the trigger then leaves the row alone).
        counter_ = CounterMode::Assigned;
        counterMarker_ = static_cast<int>(columns.size()) + 1;
        names += ", rowid, " + quoteIdentifier(counter->name);
        row.push_back(counterMarker_);
        row.push_back(counterMarker_);
    }
    // The values are checked here when the table's checks and triggers are
    // the layer's own (validation rules are left to SQLite).
    if (!hasValidationRule(def) && isDatabaseUtf8(connection) && hasOwnChecksOnly(connection, def)) {
        ownChecks_ = true;
        for (const FieldDef& f : def.fields) {
            bool listed = counter_ == CounterMode::Assigned && f.isAutoIncrement();
            for (const std::string& column : columns)
                listed = listed || text::equalNoCase(column, f.name);
            ownChecks_ = ownChecks_ && (listed || defaultPasses(f));
        }
        if (ownChecks_)
            for (const std::string& column : columns)
                checks_.push_back(checkOf(*def.field(column)));
    }
    rowWidth_ = static_cast<int>(columns.size()) + (counter_ == CounterMode::Assigned ? 1 : 0);
    // A bare "?" takes the number after the highest so far, as SQLite numbers
    // them; only a number given again is written out, since SQLite looks every
    // written number up in a list as long as the statement's.
    int highest = 0;
    const auto values = [&](std::size_t r) {
        std::string text = "(";
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int number = static_cast<int>(r) * rowWidth_ + row[i];
            text += i ? ", ?" : "?";
            if (number != highest + 1)
                text += std::to_string(number);
            highest = std::max(highest, number);
        }
        return text + ")";
    };
    // With the numbers assigned here the rows of a statement are known by
    // their row ids, so a refused statement's rows can be taken out again
    // (undoStatement) and SQLite need not keep a statement journal for it:
    // without one, every page a statement touches would be copied to a
    // temporary file first.
    const char* verb = counter_ == CounterMode::Assigned ? "INSERT OR FAIL INTO " : "INSERT INTO ";
    std::string sql = verb + quoteIdentifier(table_) + " (" + names + ") ";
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
    }
    texts_.resize(rowsPerStatement_ * columns.size());
    sqlite3_stmt* raw = nullptr;
    // Allowed during another inserter's bulk inserts: every send compiles it
    // again when the connection's mode is not the one it needs.
    const Connection::BulkStep preparing(connection);
    const int rc = sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &raw, nullptr);
    statement_.reset(raw);
    if (rc != SQLITE_OK)
        throwSqlite(connection.handle(), rc, table_);
}

RowInserter::~RowInserter() {
    if (enteredBulk_ && db_.isOpen())
        db_.connection().endBulkInsert();
}

RowInserter::ValueCheck RowInserter::checkOf(const FieldDef& f) {
    ValueCheck check;
    switch (f.type) {
    case DataType::Text:
    case DataType::Memo:
        check.kind = ValueCheck::Kind::Text;
        check.nonEmpty = !f.allowZeroLength;
        check.maxLength = f.type == DataType::Memo ? std::numeric_limits<std::int64_t>::max()
                          : f.size > 0             ? f.size
                                                   : kMaxTextSize;
        break;
    case DataType::Byte:
    case DataType::Integer:
    case DataType::Long:
    case DataType::Boolean:
        check.kind = ValueCheck::Kind::Integer;
        std::tie(check.low, check.high) = integerRange(f.type);
        break;
    case DataType::Single:
    case DataType::Double:
    case DataType::Currency:
        check.kind = ValueCheck::Kind::Real;
        break;
    default:
        break;
    }
    return check;
}

bool RowInserter::passes(const ValueCheck& check, std::string_view value) {
    if (check.kind == ValueCheck::Kind::None)
        return true;
    if (check.kind != ValueCheck::Kind::Text)
        return false; // a number made of it is SQLite's to judge
    // length() as SQLite counts: up to the first NUL, a byte from 0xC0 up with
    // the continuation bytes after it being one character.
    std::int64_t length = 0;
    for (std::size_t i = 0; i < value.size() && value[i] != '\0';) {
        const auto lead = static_cast<unsigned char>(value[i++]);
        if (lead >= 0xc0)
            while (i < value.size() && (static_cast<unsigned char>(value[i]) & 0xc0) == 0x80)
                ++i;
        ++length;
    }
    return length <= check.maxLength && (!check.nonEmpty || jetCompareNoCase(value, {}) != 0);
}

bool RowInserter::defaultPasses(const FieldDef& f) {
    const ValueCheck check = checkOf(f);
    if (f.defaultValue.empty() || check.kind == ValueCheck::Kind::None)
        return true;
    std::string sql;
    try {
        sql = defaultValueToSql(f.defaultValue);
    } catch (const DaoException&) {
        return false;
    }
    if (const auto text = unquoted(sql, '\''))
        return passes(check, *text);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(sql.data(), sql.data() + sql.size(), number);
    if (error != std::errc() || end != sql.data() + sql.size())
        return false; // an expression or a real number: SQLite's to judge
    return check.kind == ValueCheck::Kind::Real ||
           (check.kind == ValueCheck::Kind::Integer && number >= check.low && number <= check.high);
}

int RowInserter::marker(std::size_t column) {
    if (column >= types_.size())
        throw DaoException(jet::kItemNotFound, "Элемент не найден в этой коллекции: столбец " +
                                                   std::to_string(column) + " таблицы " + table_ + ".");
    if (static_cast<int>(column) == counterColumn_)
        counterSet_ = false; // until setInteger vouches for the value
    return static_cast<int>(pendingRows_) * rowWidth_ + static_cast<int>(column) + 1;
}

void RowInserter::setNull(std::size_t column) {
    sqlite3_bind_null(statement_.get(), marker(column));
}

void RowInserter::setInteger(std::size_t column, std::int64_t value) {
    const int at = marker(column);
    if (ownChecks_) {
        const ValueCheck& check = checks_[column];
        const bool passes =
            check.kind == ValueCheck::Kind::None || check.kind == ValueCheck::Kind::Real ||
            (check.kind == ValueCheck::Kind::Integer && value >= check.low && value <= check.high);
        vouch(passes);
        if (static_cast<int>(column) == counterColumn_)
            counterSet_ = passes;
    }
    sqlite3_bind_int64(statement_.get(), at, value);
}

void RowInserter::setDouble(std::size_t column, double value) {
    const int at = marker(column);
    if (!std::isfinite(value))
        throw DaoException(jet::kConversionError, "Ошибка преобразования типа данных: значение таблицы " +
                                                      table_ + " не является конечным числом.");
    if (ownChecks_)
        vouch(checks_[column].kind == ValueCheck::Kind::None ||
              checks_[column].kind == ValueCheck::Kind::Real);
    sqlite3_bind_double(statement_.get(), at, value);
}

void RowInserter::setDate(std::size_t column, double oleDate) {
    const int at = marker(column);
    if (!std::isfinite(oleDate))
        throw DaoException(jet::kConversionError,
                           "Ошибка преобразования типа данных: дата таблицы " + table_ + ".");
    const std::string iso = oleDateToIso(oleDate);
    if (ownChecks_)
        vouch(textPasses(column, iso));
    sqlite3_bind_text(statement_.get(), at, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
}

void RowInserter::setText(std::size_t column, std::string_view value) {
    const int at = marker(column);
    if (ownChecks_)
        vouch(textPasses(column, value));
    if (value.data() == nullptr) {
        sqlite3_bind_null(statement_.get(), at); // as SQLite binds a text without data
        return;
    }
    // Kept until the row is sent, so the caller's text may go at once.
    std::string& kept = texts_[pendingRows_ * types_.size() + column];
    kept.assign(value);
    sqlite3_bind_text(statement_.get(), at, kept.data(), static_cast<int>(kept.size()), SQLITE_STATIC);
}

void RowInserter::setBinary(std::size_t column, std::string_view bytes) {
    const int at = marker(column);
    if (ownChecks_)
        vouch(checks_[column].kind ==
              ValueCheck::Kind::None); // a blob in a text or number field is SQLite's to judge
    std::string& kept = texts_[pendingRows_ * types_.size() + column];
    kept.assign(bytes.data(), bytes.size());
    // kept.data() is never null, so no bytes bind an empty blob rather than Null.
    sqlite3_bind_blob(statement_.get(), at, kept.data(), static_cast<int>(kept.size()), SQLITE_STATIC);
}

void RowInserter::insert() {
    Connection& connection = db_.connection(); // 3420 when the database was closed
    // A given counter left Null, or set to anything but an integer, is the trigger's.
    if (counterColumn_ >= 0) {
        vouch(counterSet_);
        counterSet_ = false;
    }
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
    // Checked here only inside the caller's transaction: outside one every
    // row is a statement of its own anyway.
    bool vouched = ownChecks_ && rowsVouched_ && sqlite3_get_autocommit(connection.handle()) == 0;
    rowsVouched_ = true;
    if (limitMarker_ > 0)
        sqlite3_bind_int64(scope.get(), limitMarker_, static_cast<std::int64_t>(rows));
    if (counter_ != CounterMode::Assigned) {
        step(connection, vouched);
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
        const auto [low, high] = integerRange(DataType::Long);
        vouched = vouched && first >= low && first + static_cast<std::int64_t>(rows) - 1 <= high;
        bindNumbers(first);
        try {
            step(connection, vouched);
        } catch (const DaoException&) {
            undoStatement(connection, first, rows);
            throw;
        }
        connection.counterTaken(table_, first + static_cast<std::int64_t>(rows) - 1);
        return;
    }
    // Outside a transaction the numbers, the rows and the mark are written as
    // one (another process may be adding rows too).
    Savepoint own(connection);
    connection.nextCounter.erase(table_);
    const std::int64_t first = connection.nextCounterValue(table_);
    bindNumbers(first);
    step(connection, false);
    connection.storeCounterNext(table_, first + static_cast<std::int64_t>(rows));
    own.release();
}

void RowInserter::undoStatement(Connection& connection, std::int64_t first, std::size_t rows) {
    // Refused: the rows before the refused one are in, as INSERT OR FAIL
    // leaves them, and SQLite counted them. Only those go: a row already
    // holding a later number (the one refused, say) is not this statement's.
    // A failure that rolled the whole transaction back leaves nothing to take out.
    const std::int64_t inserted = failedStatementRows_;
    if (sqlite3_get_autocommit(connection.handle()) != 0 || inserted <= 0)
        return;
    rows = std::min(rows, static_cast<std::size_t>(inserted));
    const std::string sql = "DELETE FROM " + quoteIdentifier(table_) + " WHERE rowid BETWEEN ?1 AND ?2";
    // Taking out rows needs no checks: allowed during bulk inserts too.
    const Connection::BulkStep stepping(connection);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return;
    }
    StatementHandle statement(raw);
    sqlite3_bind_int64(raw, 1, first);
    sqlite3_bind_int64(raw, 2, first + static_cast<std::int64_t>(rows) - 1);
    sqlite3_step(raw);
}

void RowInserter::step(Connection& connection, bool vouched) {
    failedStatementRows_ = 0; // a failure before the step wrote nothing
    if (!vouched) {
        connection.endBulkInsert();
        const int rc = sqlite3_step(statement_.get());
        if (rc != SQLITE_DONE) {
            failedStatementRows_ = sqlite3_changes64(connection.handle());
            throwSqlite(connection.handle(), rc, table_);
        }
        return;
    }
    connection.beginBulkInsert();
    enteredBulk_ = true;
    int rc;
    {
        const Connection::BulkStep stepping(connection);
        rc = sqlite3_step(statement_.get());
        if (rc != SQLITE_DONE)
            failedStatementRows_ = sqlite3_changes64(connection.handle());
    }
    if (rc != SQLITE_DONE)
        throwSqlite(connection.handle(), rc, table_);
}

} // namespace pelta::dao
