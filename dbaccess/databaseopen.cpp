/*
 * Opens a database in a loop that answers two failures itself, a wrong password and a locked file,
 * and returns on anything else. The path is settled first, then the session key is made from it,
 * and a password the user typed is remembered only after it has opened the database.
 */
#include "dbaccess/databaseopen.h"

#include "dbaccess/appservices.h"
#include "dbaccess/fileutils.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"

namespace pelta::dbaccess {

// How many times an open asks for a database password before it gives up.
constexpr int kPasswordAttempts = 3;

std::string sessionPasswordKey(const std::string& path, const BuildPolicy& policy) {
    return policy.passwordKeyIsProfileSection ? profileSectionOfPath(path) : removeExtension(path);
}

// Uses the installed policy, while openDatabase uses the one it is given; they find the same entry
// only if both build the key the same way.
std::string sessionPassword(const std::string& path) {
    return sessionPasswords::find(sessionPasswordKey(path, programPolicy())).value_or(std::string());
}

DatabaseOpenResult openDatabase(dao::Database& database, const std::string& requestedPath,
                                const BuildPolicy& policy, std::optional<std::string> password,
                                bool readOnly) {
    DatabaseOpenResult result;
    result.path = requestedPath;
    if (policy.opensByProgramFileName && !result.path.empty() && result.path.front() != '/' &&
        !fileExists(result.path))
        result.path = programFilePath(result.path);
    // Made from the resolved path, so a short program-folder name and its full path share one
    // entry.
    const std::string key = sessionPasswordKey(result.path, policy);
    if (!password)
        password = sessionPasswords::find(key);

    dao::OpenOptions options;
    options.password = password.value_or(std::string());
    options.readOnly = readOnly;
    bool prompted = false;
    int asked = 0;
    // The loop ends because each retry uses up something: an answer, of which there are three at
    // most, or the single change to read-only. Three wrong answers after a wrong first password
    // make four open calls.
    for (;;) {
        try {
            database.open(result.path, options);
            // An error number from an earlier pass stays in the result, so success must be read
            // from opened and not from daoError.
            result.opened = database.isOpen();
            result.readOnly = options.readOnly;
            if (result.opened && prompted)
                sessionPasswords::remember(key, options.password);
            return result;
        } catch (const dao::DaoException& e) {
            result.daoError = e.errorCode();
            result.description = e.description();
            if (e.errorCode() == dao::jet::kWrongPassword) {
                if (!policy.promptsForPassword) {
                    sessionPasswords::forget(key);
                    return result;
                }
                // Three wrong answers end the open as a cancel does.
                if (asked == kPasswordAttempts)
                    return result;
                const std::string answer = promptDatabasePassword();
                ++asked;
                if (answer.empty())
                    return result;
                options.password = answer;
                prompted = true;
                continue;
            }
            // The readOnly test limits this to one retry, and the setting stays on for later
            // password attempts.
            if (e.errorCode() == dao::jet::kFileLocked && !options.readOnly) {
                options.readOnly = true;
                continue;
            }
            return result;
        }
    }
}

} // namespace pelta::dbaccess
