/*
 * Holds the process-wide services of the table layer: a replaceable source of the user name and
 * the passwords kept by key for the session. One mutex guards both, and values are handed out as
 * copies, so no reference into the shared state leaves the lock.
 */
#include "dbaccess/appservices.h"

#include <map>
#include <mutex>

#include "platform/prompt/prompter.h"

namespace pelta::dbaccess {

namespace {
std::mutex servicesMutex;
std::function<std::string()> userNameSource;
std::map<std::string, std::string> passwords;
} // namespace

std::string currentUserName() {
    std::function<std::string()> source;
    {
        std::lock_guard lock(servicesMutex);
        // The source is copied under the lock and called after it is released: the mutex is not
        // recursive, so a source that came back into these functions would otherwise deadlock.
        source = userNameSource;
    }
    return source ? source() : std::string("Неизвестный");
}

void setCurrentUserNameSource(std::function<std::string()> source) {
    std::lock_guard lock(servicesMutex);
    userNameSource = std::move(source);
}

std::string promptDatabasePassword() {
    auto answer = prompt::prompter().inputPassword("Введите пароль");
    // A cancel and an empty entry look the same to the caller; openDatabase ends its attempts on
    // either.
    return answer ? *answer : std::string();
}

namespace sessionPasswords {

std::optional<std::string> find(const std::string& section) {
    std::lock_guard lock(servicesMutex);
    auto it = passwords.find(section);
    if (it == passwords.end())
        return std::nullopt;
    return it->second;
}

void remember(const std::string& section, const std::string& password) {
    std::lock_guard lock(servicesMutex);
    passwords[section] = password;
}

void forget(const std::string& section) {
    std::lock_guard lock(servicesMutex);
    passwords.erase(section);
}

void clear() {
    std::lock_guard lock(servicesMutex);
    passwords.clear();
}

} // namespace sessionPasswords

} // namespace pelta::dbaccess
