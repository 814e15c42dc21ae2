/*
 * Opens the scheme database with a password taken from an installable, process-wide store. The
 * store is asked once per open, before the first of at most two attempts, so it has to be
 * installed earlier.
 */
#include "engine/driver/schemedatabase.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/profile/profile.h"

namespace pelta::engine {

namespace {
DatabasePasswordStore& store() {
    static DatabasePasswordStore s;
    return s;
}
} // namespace

void installPasswordStore(DatabasePasswordStore s) {
    store() = std::move(s);
}

DatabasePasswordStore profilePasswordStore(profile::Profile& profile) {
    DatabasePasswordStore s;
    // The profile is captured by reference, not copied.
    s.lookup = [&profile](const std::string& path) {
        return profile.getString(profileSectionOfDatabase(path), "Password");
    };
    s.forget = [&profile](const std::string& path) {
        profile.removeEntry(profileSectionOfDatabase(path), "Password");
        profile.sync();
    };
    return s;
}

std::string profileSectionOfDatabase(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "nets.v2/a" stays whole, while "nets/a.mdb"
    // gives "nets/a".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

bool openSchemeDatabase(dao::Database& db, const std::string& path, std::string& reason) {
    dao::OpenOptions options;
    if (store().lookup)
        options.password = store().lookup(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            db.open(path, options);
            if (db.isOpen())
                return true;
            // The open did not throw, so there is no error text; an old reason must not remain.
            reason.clear();
            return false;
        } catch (const dao::DaoException& e) {
            reason = e.description();
            if (e.errorCode() == dao::jet::kWrongPassword) {
                if (store().forget)
                    store().forget(path);
                return false;
            }
            // Only the first attempt can pass this test; a lock error on the read-only one ends in
            // failure.
            if (e.errorCode() == dao::jet::kFileLocked && !options.readOnly) {
                options.readOnly = true;
                continue;
            }
            return false;
        }
    }
    return false;
}

} // namespace pelta::engine
