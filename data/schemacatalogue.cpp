/*
 * Finds databases, tables and columns of the schema model by linear scans that ignore case and
 * stop at the first match. The pointers returned refer to the model's own arrays, so nothing is
 * copied and the caller owns nothing. findTable chains the database and table look-ups, and column
 * goes through columnIndex, so both of that pair agree on what matches.
 */
#include "data/schemacatalogue.h"

#include "platform/text/utf8.h"

namespace pelta::data {

const ColumnInfo* TableInfo::column(std::string_view columnName) const {
    int i = columnIndex(columnName);
    return i < 0 ? nullptr : &columns[static_cast<std::size_t>(i)];
}

int TableInfo::columnIndex(std::string_view columnName) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (text::equalNoCase(columns[i].name, columnName))
            return static_cast<int>(i);
    return -1;
}

const TableInfo* DatabaseInfo::table(std::string_view tableName) const {
    for (const auto& t : tables)
        if (text::equalNoCase(t.name, tableName))
            return &t;
    return nullptr;
}

const DatabaseInfo* database(std::string_view fileName) {
    for (const auto& d : databases())
        if (text::equalNoCase(d.fileName, fileName))
            return &d;
    return nullptr;
}

const TableInfo* findTable(std::string_view fileName, std::string_view tableName) {
    const DatabaseInfo* d = database(fileName);
    return d ? d->table(tableName) : nullptr;
}

const TableInfo* findResultTable(std::string_view tableName) {
    for (const auto& t : resultTables())
        if (text::equalNoCase(t.name, tableName))
            return &t;
    return nullptr;
}

} // namespace pelta::data
