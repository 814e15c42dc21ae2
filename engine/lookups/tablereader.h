#pragma once
// Reading a whole table of a database row by row through the engine's
// recordsets, and the columns a reference table must have.

#include "engine/driver/enginerecordset.h"
#include "platform/dao/daoexception.h"

#include <ostream>
#include <string_view>

namespace pelta::engine::lookups {

// Opens `table` read-only and forward-only on `db` and calls `onRow`(rs) for
// every row until it returns false. False when the table cannot be opened;
// a database error while reading ends the table with a line on `protocol`
// naming it and the reason (the rows read so far stay).
template <class OnRow>
bool forEachRow(dao::Database& db, std::ostream& protocol, std::string_view table, OnRow&& onRow) {
    EngineRecordset rs(db, protocol);
    if (!reopenRecordset(&rs, table, true))
        return false;
    try {
        for (; !rs.isEOF(); rs.moveNext())
            if (!onRow(rs))
                break;
    } catch (const dao::DaoException& e) {
        protocol << "Ошибка чтения таблицы " << table << ": " << e.description() << "\n";
    }
    return true;
}

} // namespace pelta::engine::lookups
