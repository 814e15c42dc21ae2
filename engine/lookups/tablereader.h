#pragma once
// Reading a whole table of a database row by row through the engine's
// recordsets, and the columns a reference table must have.

#include "engine/driver/enginerecordset.h"
#include "engine/driver/numbercolumncheck.h"
#include "engine/driver/rowtap.h"
#include "platform/dao/daoexception.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::engine::lookups {

namespace table_reader_detail {
// True when the rows ran out (or `onRow` stopped them) without a database error.
template <class OnRow>
bool readRows(EngineRecordset& rs, std::ostream& protocol, std::string_view table, OnRow&& onRow) {
    try {
        for (; !rs.isEOF(); rs.moveNext())
            if (!onRow(rs))
                break;
    } catch (const dao::DaoException& e) {
        protocol << "Ошибка чтения таблицы " << table << ": " << e.description() << "\n";
        return false;
    }
    return true;
}
// The columns of `rs` of a number type.
inline std::vector<int> numberColumns(const EngineRecordset& rs) {
    std::vector<int> columns;
    for (int i = 0; i < rs.fieldCount(); ++i)
        if (dao::isNumericType(rs.field(i).type))
            columns.push_back(i);
    return columns;
}
} // namespace table_reader_detail

// Opens `table` read-only and forward-only on `db` and calls `onRow`(rs) for
// every row until it returns false. False when the table cannot be opened;
// a database error while reading ends the table with a line on `protocol`
// naming it and the reason (the rows read so far stay).
template <class OnRow>
bool forEachRow(dao::Database& db, std::ostream& protocol, std::string_view table, OnRow&& onRow) {
    EngineRecordset rs(db, protocol);
    if (!reopenRecordset(&rs, table, true))
        return false;
    table_reader_detail::readRows(rs, protocol, table, onRow);
    return true;
}

// What a walk over a table passed by: the rows left out for a number column
// holding text or a blob, and whether it read to the table's end.
struct RowWalkTally {
    std::size_t refused = 0;
    bool complete = false;
};

// The same over the columns of `fields` only (those the table has): what a
// table family reads, without converting the rest of a wide table. A `tap`
// (null for none) reads each row too, after `onRow`; the tap's columns the
// walker reads already are not asked twice. `tally` (null for none) counts
// what the walk left out.
template <class OnRow>
bool forEachRow(dao::Database& db, std::ostream& protocol, const FieldList& fields, RowTap* tap,
                RowWalkTally* tally, OnRow&& onRow) {
    std::vector<std::string> names = fields.fieldNames();
    if (tap != nullptr) {
        for (std::string& name : tap->columnNames()) {
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
    }
    EngineRecordset rs(db, protocol);
    if (!openColumnsReadOnly(db, rs, fields.tableName(), names))
        return false;
    // A row whose number column holds text or a blob is left out with its line.
    const NumberColumnCheck numberCheck(db, fields.tableName(), rs, table_reader_detail::numberColumns(rs));
    RowWalkTally counted;
    RowWalkTally& walk = tally != nullptr ? *tally : counted;
    walk = {};
    auto refused = [&](EngineRecordset& r) {
        if (!numberCheck.refuses(r, protocol))
            return false;
        ++walk.refused;
        return true;
    };
    if (tap != nullptr)
        tap->opened(rs);
    bool stopped = false;
    const bool read =
        table_reader_detail::readRows(rs, protocol, fields.tableName(), [&](EngineRecordset& r) {
            if (refused(r))
                return true;
            stopped = !onRow(r);
            if (!stopped && tap != nullptr)
                tap->read(r);
            return !stopped;
        });
    walk.complete = read && !stopped;
    if (tap != nullptr)
        tap->finished(walk.complete);
    return true;
}

template <class OnRow>
bool forEachRow(dao::Database& db, std::ostream& protocol, const FieldList& fields, RowTap* tap,
                OnRow&& onRow) {
    return forEachRow(db, protocol, fields, tap, nullptr, onRow);
}

template <class OnRow>
bool forEachRow(dao::Database& db, std::ostream& protocol, const FieldList& fields, OnRow&& onRow) {
    return forEachRow(db, protocol, fields, nullptr, nullptr, onRow);
}

} // namespace pelta::engine::lookups
