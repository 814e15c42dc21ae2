/*
 * Lists the tables that can hold rows owned by a node and builds the bound DELETE that clears such
 * rows from one of them.
 */
#include "model/ownedobjects.h"

#include <string>

#include "model/networktables.h"
#include "platform/dao/variant.h"

namespace pelta::model {

std::vector<std::string_view> ownedObjectTables() {
    std::vector<std::string_view> tables;
    for (const NodeTableEntry& entry : nodeTableList())
        tables.push_back(entry.table);
    tables.push_back("Водоразборный прибор");
    tables.push_back("Узел подпитки");
    tables.push_back("цтп");
    for (const ElementTableEntry& entry : elementTableList())
        tables.push_back(entry.table);
    return tables;
}

dao::SqlText ownedObjectsDelete(std::string_view table, std::string_view kod, std::string_view uzel,
                                std::optional<std::string_view> pr) {
    dao::SqlText statement("DELETE FROM ");
    statement.table(table).sql(" WHERE ");
    // An owner without a code may be stored as '' or Null, and "=" does not match Null; the
    // parentheses keep the OR apart from the ANDs that follow.
    if (kod.empty())
        statement.sql("(").field("kod_p").sql(" = '' OR ").field("kod_p").sql(" IS NULL)");
    else
        statement.field("kod_p").sql(" = ").value(std::string(kod));
    statement.sql(" AND ").field("uzel_p").sql(" = ").value(std::string(uzel));
    // Without it the rows of every pr_p go.
    if (pr)
        statement.sql(" AND ").field("pr_p").sql(" = ").value(std::string(*pr));
    return statement;
}

} // namespace pelta::model
