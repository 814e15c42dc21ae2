/*
 * Turns the open mode and the password into the database layer's options and opens the file,
 * letting its exceptions pass to the caller.
 */
#include "app/shell/shelldatabase.h"

#include "platform/dao/database.h"

namespace pelta::app {

void openShellDatabase(dao::Database& database, const std::string& path, OpenMode mode,
                       const std::string& databasePassword) {
    dao::OpenOptions options;
    options.readOnly = mode == OpenMode::ReadOnly;
    options.password = databasePassword;
    database.open(path, options);
}

} // namespace pelta::app
