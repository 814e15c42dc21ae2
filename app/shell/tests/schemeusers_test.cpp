/*
 * Checks how the list of users kept inside a scheme database is written, read back and extended.
 * Writing replaces the stored list as a whole, so the tests look at repeated names, at quotes in
 * names and at a write that fails halfway. Adding works on a list in memory and touches no
 * database.
 */
#include <gtest/gtest.h>

#include "app/shell/schemeusers.h"
#include "app/shell/shelldatabase.h"
#include "fixtures.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"

namespace pelta::app {
namespace {

class SchemeUsersTest : public ::testing::Test {
protected:
    SchemeUsersTest() {
        openShellDatabase(database_, folder_.copyOfBuilt("Основная.mdb", "scheme.mdb").string(),
                          OpenMode::ReadWrite);
    }
    // Reads the table directly instead of through readSchemeUsers, because that function gives
    // names alone and the right has to be checked as well.
    std::vector<std::pair<std::string, int>> storedRows() {
        std::vector<std::pair<std::string, int>> rows;
        dao::Recordset rs(database_);
        rs.open("SELECT [user], [right] FROM [users]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            rows.emplace_back(rs.value(0).toText(), rs.value(1).toLong());
        return rows;
    }
    testing::ShellFixtureFolder folder_;
    dao::Workspace workspace_;
    // Declared last because it is built from workspace_. Members are destroyed in reverse order,
    // so the database goes first and the folder holding its file goes last.
    dao::Database database_{workspace_};
};

TEST_F(SchemeUsersTest, EveryListedUserIsWrittenOnceWithTheRightTwo) {
    // The repeated name must give one row, and the apostrophe must reach the table unchanged.
    writeSchemeUsers(database_, {"Иванов", "О'Брайен", "Иванов"});
    EXPECT_EQ(storedRows(), (std::vector<std::pair<std::string, int>>{{"Иванов", 2}, {"О'Брайен", 2}}));
    EXPECT_EQ(readSchemeUsers(database_), (std::vector<std::string>{"Иванов", "О'Брайен"}));
}

TEST_F(SchemeUsersTest, AFailedRewriteKeepsTheStoredList) {
    writeSchemeUsers(database_, {"Иванов", "Петров"});
    const std::string tooLong(51, 'x'); // the user column holds 50 characters
    // The first name is acceptable and the second is one character too long, so the failure comes
    // after the rewrite has begun. The old list must survive it whole.
    EXPECT_THROW(writeSchemeUsers(database_, {"Сидоров", tooLong}), dao::DaoException);
    EXPECT_EQ(readSchemeUsers(database_), (std::vector<std::string>{"Иванов", "Петров"}));
}

TEST_F(SchemeUsersTest, AddingKeepsNamesUnique) {
    std::vector<std::string> list{"Иванов"};
    // A refused name, repeated or empty, gives false and leaves the list alone, so the size below
    // is 1 + 1 = 2.
    EXPECT_FALSE(addSchemeUser(list, "Иванов"));
    EXPECT_FALSE(addSchemeUser(list, ""));
    EXPECT_TRUE(addSchemeUser(list, "Петров"));
    EXPECT_EQ(list.size(), 2u);
}

} // namespace
} // namespace pelta::app
