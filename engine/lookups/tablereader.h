#pragma once
// Reading a whole table of a database row by row through the engine's
// recordsets, and the columns a reference table must have.

#include "engine/driver/enginerecordset.h"
#include "platform/dao/daoexception.h"

#include <ostream>
#include <string_view>

namespace pelta::engine::lookups {

namespace table_reader_detail {
template <class OnRow>
void readRows(EngineRecordset& rs, std::ostream& protocol, std::string_view table, OnRow&& onRow) {
    try {
        for (; !rs.isEOF(); rs.moveNext())
            if (!onRow(rs))
                break;
    } catch (const dao::DaoException& e) {
        protocol << "Ошибка чтения таблицы " << table << ": " << e.description() << "\n";
    }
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

// The same over the columns of `fields` only (those the table has): what a
// table family reads, without converting the rest of a wide table.
template <class OnRow>
bool forEachRow(dao::Database& db, std::ostream& protocol, const FieldList& fields, OnRow&& onRow) {
    EngineRecordset rs(db, protocol);
    if (!openColumnsReadOnly(db, rs, fields.tableName(), fields.fieldNames()))
        return false;
    table_reader_detail::readRows(rs, protocol, fields.tableName(), onRow);
    return true;
}

} // namespace pelta::engine::lookups
