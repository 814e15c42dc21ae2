#pragma once
// The SQLite handle and connection state behind a Database, for the layer's own
// tests and benchmarks. Production code goes through Database and Recordset;
// a writer outside the layer that still prepares its own statements (netgen's
// bulk insert) uses it only until that moves into the layer.

#include <sqlite3.h>

#include "platform/dao/connection.h"
#include "platform/dao/database.h"

namespace pelta::dao {

struct DatabaseInternals {
    static Connection& connection(const Database& db) { return db.connection(); }
    // Never close it.
    static sqlite3* handle(const Database& db) { return db.connection().handle(); }
};

} // namespace pelta::dao
