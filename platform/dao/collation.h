#pragma once
// The collation JETNOCASE on a bare SQLite handle: Jet's text order, which the
// schema's text indexes use.

#include <sqlite3.h>

namespace pelta::dao {

// SQLite's result code of registering it.
int registerJetNoCase(sqlite3* db);

} // namespace pelta::dao
