/*
 * Reads and changes the user table of the password database, opening the database anew for each
 * operation. loadUsers opens it read-only and reports a database failure through its `error`
 * argument, while the changing methods go through changeFile, which opens it for writing and
 * throws PasswordFileError. Passwords pass through storedFormOf on the way in and are compared by
 * UserAccount::passwordMatches, so these two must agree on the stored form.
 */
#include "app/shell/passwordfile.h"

#include <functional>

#include "app/shell/shelldatabase.h"
#include "app/shell/shellsettings.h"
#include "data/userpassword.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"

namespace pelta::app {

namespace {

constexpr const char* kTable = "Password";

// The rights column read as a flag or a number: a text beginning with T or t
// is 1, F or f is 0, anything else its number.
int rightsOf(const dao::Variant& value) {
    if (value.isNullish())
        return 0;
    if (value.kind() == dao::Variant::Kind::Text) {
        const std::string& text = value.textRef();
        if (!text.empty() && (text[0] == 'T' || text[0] == 't'))
            return 1;
        if (!text.empty() && (text[0] == 'F' || text[0] == 'f'))
            return 0;
        return std::atoi(text.c_str());
    }
    return static_cast<int>(value.toInt64());
}

// An empty password is stored as empty text, not as a hash; passwordMatches relies on this to
// recognise an account without a password.
std::string storedFormOf(const std::string& password) {
    return password.empty() ? std::string() : data::hashUserPassword(password);
}

} // namespace

bool UserAccount::passwordMatches(const std::string& password) const {
    // Empty stored text is no hash, so it is handled before verifyUserPassword and matches only an
    // empty password.
    if (storedPassword.empty())
        return password.empty();
    return data::verifyUserPassword(password, storedPassword);
}

PasswordFile::PasswordFile(std::string path, std::string databasePassword)
    : path_(std::move(path)), databasePassword_(std::move(databasePassword)) {}

// An empty result can mean an empty table or a failure; only `error` tells them apart, and it is
// left untouched on success.
UserTable PasswordFile::loadUsers(std::string* error) const {
    UserTable users;
    try {
        dao::Workspace workspace;
        dao::Database database(workspace);
        openShellDatabase(database, path_, OpenMode::ReadOnly, databasePassword_);
        dao::Recordset rows(database);
        // The columns are read by position, so the table must keep the order name, password,
        // rights.
        rows.open(dao::SqlText("SELECT * FROM ").table(kTable), dao::RecordsetType::Snapshot);
        for (; !rows.isEOF(); rows.moveNext()) {
            UserAccount account;
            const std::string name = rows.value(0).isNullish() ? std::string() : rows.value(0).toText();
            account.storedPassword = rows.value(1).isNullish() ? std::string() : rows.value(1).toText();
            account.rightsWord = rightsOf(rows.value(2));
            // When a name occurs twice, the later row replaces the earlier one; a null name is
            // entered under the empty string.
            users[name] = account;
        }
    } catch (const dao::DaoException& failure) {
        // Drops the rows read before the failure, so the caller never gets part of the users.
        users.clear();
        if (error)
            *error = failure.description();
    }
    return users;
}

namespace {

// Opens the file for writing and runs `change` in one transaction.
void changeFile(const std::string& path, const std::string& databasePassword,
                const std::function<void(dao::Database&)>& change) {
    try {
        dao::Workspace workspace;
        dao::Database database(workspace);
        openShellDatabase(database, path, OpenMode::ReadWrite, databasePassword);
        dao::Transaction transaction(workspace);
        change(database);
        transaction.commit();
    } catch (const dao::DaoException& failure) {
        throw PasswordFileError("Файл паролей не изменен: " + failure.description());
    }
}

// Takes the database already opened by changeFile, so that the check runs inside the same
// transaction as the insert that depends on it.
bool userExists(dao::Database& database, const std::string& userName) {
    dao::Recordset rows(database);
    rows.open(dao::SqlText("SELECT ")
                  .field("user")
                  .sql(" FROM ")
                  .table(kTable)
                  .sql(" WHERE ")
                  .field("user")
                  .sql("=")
                  .value(userName),
              dao::RecordsetType::Snapshot);
    return !rows.isEOF();
}

// Builds the statement for one column of one user; the WHERE limits it to that name, and a name
// that is not in the table changes no row.
dao::SqlText updateOf(const char* field, dao::Variant value, const std::string& userName) {
    dao::SqlText statement("UPDATE ");
    statement.table(kTable)
        .sql(" SET ")
        .field(field)
        .sql("=")
        .value(std::move(value))
        .sql(" WHERE ")
        .field("user")
        .sql("=")
        .value(userName);
    return statement;
}

} // namespace

void PasswordFile::addUser(const std::string& userName, const std::string& password, int rightsWord) const {
    // Checked before changeFile, so the database is not opened for a name that cannot be added.
    if (userName.empty())
        throw PasswordFileError("Имя пользователя не введено");
    changeFile(path_, databasePassword_, [&](dao::Database& database) {
        // Throwing here leaves changeFile before its commit, with nothing inserted.
        if (userExists(database, userName))
            throw PasswordFileError("Пользователь " + userName + " уже зарегистрирован");
        dao::SqlText insert("INSERT INTO ");
        insert.table(kTable)
            .sql(" (")
            .field("user")
            .sql(", ")
            .field("password")
            .sql(", ")
            .field("right")
            .sql(") VALUES (")
            .value(userName)
            .sql(", ")
            .value(storedFormOf(password))
            .sql(", ")
            .value(static_cast<std::int32_t>(rightsWord))
            .sql(")");
        database.execute(insert);
    });
}

void PasswordFile::deleteUser(const std::string& userName) const {
    // Refused by name before the file is opened; other names go to the DELETE, which removes every
    // row with that name.
    if (userName == kAdministratorName)
        throw PasswordFileError("Администратора удалять нельзя");
    changeFile(path_, databasePassword_, [&](dao::Database& database) {
        dao::SqlText remove("DELETE FROM ");
        remove.table(kTable).sql(" WHERE ").field("user").sql("=").value(userName);
        database.execute(remove);
    });
}

void PasswordFile::setRights(const std::string& userName, int rightsWord) const {
    changeFile(path_, databasePassword_, [&](dao::Database& database) {
        database.execute(updateOf("right", static_cast<std::int32_t>(rightsWord), userName));
    });
}

// Takes the password as typed and hashes it here, so callers must not hash it first. An empty one
// clears the stored text, after which the user logs in with an empty password.
void PasswordFile::setPassword(const std::string& userName, const std::string& password) const {
    changeFile(path_, databasePassword_, [&](dao::Database& database) {
        database.execute(updateOf("password", storedFormOf(password), userName));
    });
}

} // namespace pelta::app
