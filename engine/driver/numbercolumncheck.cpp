/*
 * Picks the columns worth checking once, at construction, so the per-row test walks a short list.
 * The slower naming of table, row and column runs only for a row that is refused.
 */
#include "engine/driver/numbercolumncheck.h"

#include "platform/dao/database.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"

namespace pelta::engine {

NumberColumnCheck::NumberColumnCheck(dao::Database& db, std::string table, const dao::Recordset& rs,
                                     const std::vector<int>& numberColumns)
    : db_(db), table_(std::move(table)) {
    // The caller's order is kept, since the first offending column in it is the one reported.
    for (const int column : numberColumns) {
        const dao::DataType type = rs.field(column).type;
        if (type != dao::DataType::Date && type != dao::DataType::Text && type != dao::DataType::Memo)
            columns_.push_back(column);
    }
}

void NumberColumnCheck::report(const dao::Recordset& rs, int column, std::ostream& protocol) const {
    // The bookmark serves as the row's rowid, both in the fallback name and in the query below.
    const dao::Bookmark row = rs.bookmark();
    std::string rowName = "rowid " + std::to_string(row);
    const int nomer = rs.fieldIndex("nomer");
    if (nomer != -1) {
        rowName = "nomer " + rs.value(nomer).toText();
    } else if (db_.tableDef(table_).field("nomer") != nullptr) {
        // The row's nomer when the reader did not ask for it: rare, so read alone.
        dao::Recordset named(db_);
        named.open("SELECT [nomer] FROM " + dao::bracketName(table_) +
                       " WHERE rowid = " + std::to_string(row),
                   dao::RecordsetType::Snapshot, dao::ReadOnly);
        rowName = "nomer " + (named.isEOF() ? std::string() : named.value(0).toText());
    }
    protocol << "Таблица " << table_ << ", запись " << rowName << ": в поле " << rs.field(column).name
             << " не число, запись не читается\n";
}

} // namespace pelta::engine
