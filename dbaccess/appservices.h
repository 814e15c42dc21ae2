#pragma once
// What the table layer needs of the application shell: the logged-in user's
// name for the edit stamp, the database-password prompt, and the database
// passwords the user gave during this session.

#include <functional>
#include <optional>
#include <string>

namespace pelta::dbaccess {

// The logged-in user's name; "Неизвестный" until the shell installs a source.
std::string currentUserName();
// Installs the shell's source of the user name (an empty one removes it).
void setCurrentUserNameSource(std::function<std::string()> source);

// Asks for a database password through the installed prompter ("Введите
// пароль"); the entered text, empty when cancelled.
std::string promptDatabasePassword();

// Database passwords kept in memory for the session, never in the profile.
// Keyed as sessionPasswordKey (databaseopen.h) gives: the database's profile
// section or its path without extension, as the program's policy says.
namespace sessionPasswords {
std::optional<std::string> find(const std::string& section);
void remember(const std::string& section, const std::string& password);
void forget(const std::string& section);
void clear();
} // namespace sessionPasswords

} // namespace pelta::dbaccess
