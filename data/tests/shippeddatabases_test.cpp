// Every shipped database as built: its tables against the schema catalogue
// (names, order, declared types and sizes, the primary keys) and against the
// hand-kept expectations of the field lists.

#include "data/schemacatalogue.h"
#include "data/tests/expectedtables.h"
#include "data/tests/shippeddb.h"
#include "data/userpassword.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <set>

using namespace pelta;
using namespace pelta::data;
using pelta::data::shipped::openShipped;

TEST(ShippedDatabases, EveryTableMatchesTheCatalogue) {
    for (const DatabaseInfo& info : databases()) {
        SCOPED_TRACE(std::string(info.fileName));
        std::unique_ptr<dao::Database> db;
        ASSERT_NO_THROW(db = openShipped(std::string(info.fileName)));
        std::set<std::string> names;
        for (const auto& n : db->tableNames())
            names.insert(n);
        EXPECT_EQ(names.size(), info.tables.size());
        for (const TableInfo& t : info.tables) {
            ASSERT_TRUE(db->tableExists(t.name)) << t.name;
            dao::TableDef def = db->tableDef(t.name);
            ASSERT_EQ(def.fields.size(), t.columns.size()) << t.name;
            for (std::size_t i = 0; i < t.columns.size(); ++i) {
                const ColumnInfo& c = t.columns[i];
                const dao::FieldDef& f = def.fields[i];
                EXPECT_EQ(f.name, c.name) << t.name << " column " << i + 1;
                EXPECT_EQ(f.declaredType(), c.declaredType) << t.name << "." << c.name;
                EXPECT_EQ(static_cast<int>(f.type), static_cast<int>(c.type)) << t.name << "." << c.name;
                if (c.type == DaoType::Text) {
                    EXPECT_EQ(f.size, c.size) << t.name << "." << c.name;
                }
                EXPECT_EQ(f.isAutoIncrement(), c.autoIncrement) << t.name << "." << c.name;
            }
            for (const IndexInfo& ix : t.indexes) {
                const dao::IndexDef* got = def.index(ix.name);
                ASSERT_NE(got, nullptr) << t.name << " index " << ix.name;
                EXPECT_EQ(got->primary, ix.primary) << t.name << " index " << ix.name;
                ASSERT_EQ(got->fields.size(), ix.columns.size()) << t.name << " index " << ix.name;
                for (std::size_t k = 0; k < ix.columns.size(); ++k)
                    EXPECT_EQ(got->fields[k].name, ix.columns[k]) << t.name << " index " << ix.name;
            }
        }
    }
}

TEST(ShippedDatabases, KeyTablesMatchTheFieldLists) {
    for (const auto& e : expected::tables()) {
        auto db = openShipped(std::string(e.database));
        dao::TableDef def = db->tableDef(e.table);
        EXPECT_EQ(static_cast<int>(def.fields.size()), e.columnCount) << e.table;
        for (const auto& c : e.columns) {
            ASSERT_LE(c.position, static_cast<int>(def.fields.size())) << e.table;
            const dao::FieldDef& f = def.fields[static_cast<std::size_t>(c.position - 1)];
            EXPECT_EQ(f.name, c.name) << e.table << " column " << c.position;
            EXPECT_EQ(f.declaredType(), c.declaredType) << e.table << "." << c.name;
        }
    }
}

TEST(ShippedDatabases, EveryTableReadByNameExists) {
    for (const auto& n : expected::namedTables()) {
        auto db = openShipped(std::string(n.database));
        for (auto t : n.tables)
            EXPECT_TRUE(db->tableExists(t)) << n.database << " lacks " << t;
    }
}

TEST(ShippedDatabases, FilesSayWhatTheyAre) {
    for (const DatabaseInfo& info : databases()) {
        auto db = openShipped(std::string(info.fileName));
        EXPECT_EQ(db->applicationId(), dao::kApplicationId) << info.fileName;
        EXPECT_GE(db->userVersion(), 1) << info.fileName;
    }
}

TEST(PasswordDatabase, IsGatedAndKeepsOnlyASaltedHashOfTheAdministrator) {
    // The gate itself is the database layer's; here: the file has one, set from the build setting.
    auto db = openShipped("Password.mdb");
    EXPECT_TRUE(db->hasPassword());
    dao::Recordset rs(*db);
    rs.open("SELECT [user], [password], [right] FROM [Password]", dao::RecordsetType::Snapshot);
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toText(), "Администратор");
    std::string stored = rs.value(1).toText();
    EXPECT_TRUE(isHashedUserPassword(stored)) << stored;
    EXPECT_TRUE(verifyUserPassword(PELTA_ADMIN_PASSWORD, stored));
    EXPECT_EQ(stored.find(PELTA_ADMIN_PASSWORD), std::string::npos);
    EXPECT_EQ(rs.value(2).toLong(), 0); // rights word 0: every right
}
