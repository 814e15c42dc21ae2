/*
 * Reads and replaces the names in the table of a scheme database that lists its users. Reading
 * treats a failure as an empty list, while writing lets the exception through, so a caller learns
 * that nothing was stored. addSchemeUser keeps a list free of empty and repeated names, and
 * writeSchemeUsers relies on it for that.
 */
#include "app/shell/schemeusers.h"

#include <algorithm>

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"

namespace pelta::app {

namespace {
constexpr const char* kTable = "users";
constexpr std::int32_t kEditRight = 2;
} // namespace

std::vector<std::string> readSchemeUsers(dao::Database& scheme) {
    std::vector<std::string> names;
    try {
        dao::Recordset rows(scheme);
        rows.open(dao::SqlText("SELECT * FROM ").table(kTable), dao::RecordsetType::Snapshot);
        for (; !rows.isEOF(); rows.moveNext())
            if (!rows.value(0).isNullish())
                names.push_back(rows.value(0).toText());
    } catch (const dao::DaoException&) {
        // Names read before the failure are dropped, so a partial list is not taken for the whole
        // one.
        names.clear();
    }
    return names;
}

void writeSchemeUsers(dao::Database& scheme, const std::vector<std::string>& userNames) {
    // The list is cleaned before the transaction begins; empty names are dropped along with
    // repeats.
    std::vector<std::string> unique;
    for (const std::string& name : userNames)
        addSchemeUser(unique, name);

    // The deletion and all insertions belong to one transaction. An exception leaves before the
    // commit, and the old rows remain.
    dao::Transaction transaction(scheme.workspace());
    scheme.execute(dao::SqlText("DELETE FROM ").table(kTable));
    for (const std::string& name : unique) {
        dao::SqlText insert("INSERT INTO ");
        insert.table(kTable)
            .sql(" (")
            .field("user")
            .sql(", ")
            .field("right")
            .sql(") VALUES (")
            .value(name)
            .sql(", ")
            .value(kEditRight)
            .sql(")");
        scheme.execute(insert);
    }
    transaction.commit();
}

bool addSchemeUser(std::vector<std::string>& list, const std::string& userName) {
    // The comparison is exact, so names differing in case are separate entries.
    if (userName.empty() || std::find(list.begin(), list.end(), userName) != list.end())
        return false;
    list.push_back(userName);
    return true;
}

} // namespace pelta::app
