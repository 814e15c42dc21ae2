/*
 * Rebuilds a table without some columns: it is renamed aside, created anew from the trimmed
 * definition, and refilled before the renamed one is dropped.
 */
#include "testsupport/olderschema.h"

#include <algorithm>

#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"

namespace pelta::testing {

void dropColumns(dao::Database& db, const std::string& table, const std::vector<std::string>& columns) {
    dao::TableDef def = db.tableDef(table);
    std::erase_if(def.fields, [&](const dao::FieldDef& field) {
        return std::find(columns.begin(), columns.end(), field.name) != columns.end();
    });
    const std::string old = table + " (old)";
    db.renameTable(table, old);
    def.name = table;
    db.createTable(def);
    // Fields id and name give "[id], [name]"; using one list on both sides pairs the values by
    // column.
    std::string names;
    for (const dao::FieldDef& field : def.fields)
        names += (names.empty() ? "[" : ", [") + field.name + "]";
    db.execute("INSERT INTO [" + table + "] (" + names + ") SELECT " + names + " FROM [" + old + "]");
    db.execute("DROP TABLE [" + old + "]");
}

} // namespace pelta::testing
