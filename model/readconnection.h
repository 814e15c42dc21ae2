#pragma once

#include "dbaccess/databaseopen.h"
#include "dbaccess/dbfile.h"
#include "platform/dao/database.h"
#include "platform/dao/readahead.h"
#include "platform/dao/workspace.h"

#include <cstdint>
#include <string>

namespace pelta::model {

// Row ids of a network table a read on a connection of its own takes at
// most: a large node or element table is read in parts at once.
inline std::int64_t networkRowsPerRead = 32768;

// A read-only connection of its own to a scheme file, with its own read-ahead,
// for reads on another thread. Throws when the file does not open.
class ReadConnection {
public:
    ReadConnection(const std::string& path, dbaccess::BuildPolicy policy)
        : cursor_((database_.open(path, options(path)), database_), policy), readAhead_(database_) {}

    dbaccess::CDbFile& cursor() { return cursor_; }

private:
    static dao::OpenOptions options(const std::string& path) {
        dao::OpenOptions options;
        options.readOnly = true;
        options.password = dbaccess::sessionPassword(path);
        return options;
    }

    dao::Workspace workspace_;
    dao::Database database_{workspace_};
    dbaccess::CDbFile cursor_;
    dao::ReadAhead readAhead_;
};

} // namespace pelta::model
