#pragma once
// Opening the scheme database for a run. The database password comes from
// the engine's profile entry "Password" of the database (section: the path
// without its extension); a wrong one is forgotten and the open fails, and a
// file another user holds exclusively is opened read-only instead.

#include <functional>
#include <string>

namespace pelta::dao {
class Database;
}
namespace pelta::profile {
class Profile;
}

namespace pelta::engine {

// Where the stored database passwords live. Both calls get the database path.
struct DatabasePasswordStore {
    std::function<std::string(const std::string& path)> lookup;
    std::function<void(const std::string& path)> forget;
};

// Installs the store; without one no password is given.
void installPasswordStore(DatabasePasswordStore store);

// The store kept in `profile` (it must outlive the store): entry "Password" of
// the database's section. The engine only reads and removes it.
DatabasePasswordStore profilePasswordStore(profile::Profile& profile);

// The profile section of a database: its path without the extension.
std::string profileSectionOfDatabase(const std::string& path);

// Opens `db` on `path`; on failure `reason` gets the database layer's text.
bool openSchemeDatabase(dao::Database& db, const std::string& path, std::string& reason);

} // namespace pelta::engine
