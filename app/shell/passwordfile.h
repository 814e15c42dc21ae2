#pragma once
// The password file of pelta ("Password.mdb" or the file the profile names):
// table "Password" with the columns user, password (a salted hash) and right.
// Names and passwords reach SQL only as bound values; each change is one
// transaction; user names are unique (compared as the database compares text,
// without regard to case).

#include <map>
#include <stdexcept>
#include <string>

namespace pelta::app {

// A change of the password file that did not happen, with the reason for the user.
class PasswordFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UserAccount {
    std::string storedPassword; // salted hash; empty for a user without a password
    int rightsWord = 0;

    // True when `password` is this user's password.
    bool passwordMatches(const std::string& password) const;
};

// Users by name, in name order (the order the login lists them).
using UserTable = std::map<std::string, UserAccount>;

class PasswordFile {
public:
    // `databasePassword` is the file's database password (the build setting by default).
    PasswordFile(std::string path, std::string databasePassword);

    const std::string& path() const { return path_; }

    // Every user of the file; empty when the file or its table does not open
    // (then only the built-in administrator can log in). A later duplicate
    // name overwrites an earlier one. `error` receives the reason when given.
    UserTable loadUsers(std::string* error = nullptr) const;

    // Appends a user; PasswordFileError when the name is empty or taken or the
    // file cannot be written.
    void addUser(const std::string& userName, const std::string& password, int rightsWord) const;
    // Removes a user; the built-in administrator cannot be removed.
    void deleteUser(const std::string& userName) const;
    void setRights(const std::string& userName, int rightsWord) const;
    // Stores the new password (as a fresh salted hash; an empty one stays empty).
    void setPassword(const std::string& userName, const std::string& password) const;

private:
    std::string path_;
    std::string databasePassword_;
};

} // namespace pelta::app
