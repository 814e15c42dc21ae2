#pragma once
// The one open policy of the programs. The password is the one given, else
// the one kept for the database in this session (never one from a profile).
// Wrong password (3031): with a prompting policy the user is asked through the
// prompter and the open retried while an answer comes (a password that opens
// is kept for the session); otherwise the session's password is forgotten and
// the open fails. A file another user holds (3051): one retry read-only.

#include "dbaccess/buildpolicy.h"

#include <optional>
#include <string>

namespace pelta::dao {
class Database;
}

namespace pelta::dbaccess {

struct DatabaseOpenResult {
    bool opened = false;
    bool readOnly = false;   // opened read-only after a 3051
    int daoError = 0;        // Jet number of the last failure, 0 without one
    std::string description; // the database layer's text of that failure
    std::string path;        // the path opened (a program-folder name resolved)
};

// The key under which the session keeps the database's password.
std::string sessionPasswordKey(const std::string& path, const BuildPolicy& policy);
// The password the session keeps for the database at `path` under the
// program's policy; empty when none.
std::string sessionPassword(const std::string& path);

// Opens `database` on `path` as the policy says (read-only when asked);
// shows nothing.
DatabaseOpenResult openDatabase(dao::Database& database, const std::string& path, const BuildPolicy& policy,
                                std::optional<std::string> password = std::nullopt, bool readOnly = false);

} // namespace pelta::dbaccess
