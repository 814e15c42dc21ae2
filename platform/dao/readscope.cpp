/*
 * Begins a transaction in the constructor and commits it in the destructor, but only when the
 * connection was in autocommit mode.
 */
#include "platform/dao/readscope.h"

#include <sqlite3.h>

#include "platform/dao/databaseinternals.h"

namespace pelta::dao {

ReadScope::ReadScope(Database& database) : database_(database) {
    if (!database_.isOpen())
        return;
    sqlite3* handle = DatabaseInternals::handle(database_);
    // A deferred begin takes no lock until the first statement reads.
    own_ = sqlite3_get_autocommit(handle) != 0 &&
           sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

ReadScope::~ReadScope() {
    if (!own_ || !database_.isOpen())
        return;
    sqlite3* handle = DatabaseInternals::handle(database_);
    // Autocommit is on again when the transaction ended inside the scope, and there is nothing
    // left to commit.
    if (sqlite3_get_autocommit(handle) == 0)
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
}

} // namespace pelta::dao
