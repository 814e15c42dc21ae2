/*
 * Exercises the user table kept in the password database, on a fresh copy for each test. Changes
 * are checked by loading the table again, so what counts is what reached the file. Reading reports
 * trouble through an empty table and an optional error text, while a refused change throws
 * PasswordFileError.
 */
#include <gtest/gtest.h>

#include "app/shell/passwordfile.h"
#include "app/shell/shellsettings.h"
#include "data/userpassword.h"
#include "fixtures.h"

namespace pelta::app {
namespace {

class PasswordFileTest : public ::testing::Test {
protected:
    PasswordFileTest() : file_(folder_.copyOfBuilt("Password.mdb").string(), passwordFileKey()) {}
    testing::ShellFixtureFolder folder_;
    PasswordFile file_;
};

TEST_F(PasswordFileTest, TheShippedFileKnowsTheAdministratorByHashOnly) {
    const UserTable users = file_.loadUsers();
    ASSERT_EQ(users.count(kAdministratorName), 1u);
    const UserAccount& admin = users.at(kAdministratorName);
    EXPECT_TRUE(data::isHashedUserPassword(admin.storedPassword));
    EXPECT_TRUE(admin.passwordMatches(builtInAdministratorPassword()));
    EXPECT_FALSE(admin.passwordMatches(""));
    EXPECT_EQ(admin.rightsWord, 0);
}

TEST_F(PasswordFileTest, AWrongFileKeyReadsNoUsers) {
    std::string error;
    // A key that does not fit does not throw on reading: the caller gets an empty table and has to
    // look at the error text to tell it from a file without users.
    EXPECT_TRUE(PasswordFile(file_.path(), "не тот").loadUsers(&error).empty());
    EXPECT_FALSE(error.empty());
}

TEST_F(PasswordFileTest, NamesAreUniqueAndARefusedAddChangesNothing) {
    file_.addUser("Иванов", "1", 13);
    EXPECT_THROW(file_.addUser("иванов", "2", 0), PasswordFileError); // the file compares without case
    EXPECT_THROW(file_.addUser("", "2", 0), PasswordFileError);
    const UserTable users = file_.loadUsers();
    // The administrator already in the file and the one user added; neither refused call left a
    // row or altered the password and rights.
    EXPECT_EQ(users.size(), 2u);
    EXPECT_TRUE(users.at("Иванов").passwordMatches("1"));
    EXPECT_EQ(users.at("Иванов").rightsWord, 13);
}

TEST_F(PasswordFileTest, PasswordsAreStoredHashedAndChangeable) {
    file_.addUser("Иванов", "старый", 13);
    file_.setPassword("Иванов", "новый");
    // Copied by value, since the table returned by loadUsers is a temporary and a reference into
    // it would dangle after this line.
    UserAccount account = file_.loadUsers().at("Иванов");
    EXPECT_TRUE(data::isHashedUserPassword(account.storedPassword));
    EXPECT_EQ(account.storedPassword.find("новый"), std::string::npos);
    EXPECT_TRUE(account.passwordMatches("новый"));
    EXPECT_FALSE(account.passwordMatches("старый"));
    file_.setPassword("Иванов", ""); // "Пароль отменен"
    EXPECT_TRUE(file_.loadUsers().at("Иванов").passwordMatches(""));
}

TEST_F(PasswordFileTest, TheAdministratorCannotBeDeleted) {
    EXPECT_THROW(file_.deleteUser(kAdministratorName), PasswordFileError);
    EXPECT_EQ(file_.loadUsers().count(kAdministratorName), 1u);
}

TEST_F(PasswordFileTest, AMissingFileGivesAClearError) {
    const PasswordFile missing((folder_.path() / "нет.mdb").string(), passwordFileKey());
    EXPECT_TRUE(missing.loadUsers().empty());
    // Adding a user does not create the file; it must exist beforehand.
    EXPECT_THROW(missing.addUser("Иванов", "1", 13), PasswordFileError);
}

} // namespace
} // namespace pelta::app
