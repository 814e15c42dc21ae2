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
        // A file that cannot be opened ends the whole test here, as db would be null for the
        // checks that follow; the trace names the file.
        ASSERT_NO_THROW(db = openShipped(std::string(info.fileName)));
        std::set<std::string> names;
        for (const auto& n : db->tableNames())
            names.insert(n);
        // Equal counts together with the existence check of each catalogued table show that the
        // file holds no table beyond the catalogue. Existence alone would miss an extra one.
        EXPECT_EQ(names.size(), info.tables.size());
        for (const TableInfo& t : info.tables) {
            ASSERT_TRUE(db->tableExists(t.name)) << t.name;
            dao::TableDef def = db->tableDef(t.name);
            // Fatal because the loop indexes def.fields by the catalogue's column number; it also
            // catches extra columns at the end of a table.
            ASSERT_EQ(def.fields.size(), t.columns.size()) << t.name;
            for (std::size_t i = 0; i < t.columns.size(); ++i) {
                const ColumnInfo& c = t.columns[i];
                const dao::FieldDef& f = def.fields[i];
                EXPECT_EQ(f.name, c.name) << t.name << " column " << i + 1;
                EXPECT_EQ(f.declaredType(), c.declaredType) << t.name << "." << c.name;
                // Compared as int so that a failure prints the type numbers.
                EXPECT_EQ(static_cast<int>(f.type), static_cast<int>(c.type)) << t.name << "." << c.name;
                // The declared size is compared for Text columns only.
                if (c.type == pelta::dao::DataType::Text) {
                    EXPECT_EQ(f.size, c.size) << t.name << "." << c.name;
                }
                EXPECT_EQ(f.isAutoIncrement(), c.autoIncrement) << t.name << "." << c.name;
                EXPECT_EQ(f.validationRule, c.rule) << t.name << "." << c.name;
            }
            // Goes through the catalogue's indexes, so an index that exists only in the file is
            // not reported.
            for (const IndexInfo& ix : t.indexes) {
                const dao::IndexDef* got = def.index(ix.name);
                // A null result means the index is absent, and it must stop the test before got is
                // dereferenced.
                ASSERT_NE(got, nullptr) << t.name << " index " << ix.name;
                EXPECT_EQ(got->primary, ix.primary) << t.name << " index " << ix.name;
                ASSERT_EQ(got->fields.size(), ix.columns.size()) << t.name << " index " << ix.name;
                // Columns are compared position by position, because an index on (a, b) is not the
                // same as one on (b, a).
                for (std::size_t k = 0; k < ix.columns.size(); ++k)
                    EXPECT_EQ(got->fields[k].name, ix.columns[k]) << t.name << " index " << ix.name;
            }
        }
    }
}

// Checks the files against a second list that does not come from the catalogue, so an error made
// in the catalogue and carried into the databases can still be noticed.
TEST(ShippedDatabases, KeyTablesMatchTheFieldLists) {
    for (const auto& e : expected::tables()) {
        auto db = openShipped(std::string(e.database));
        dao::TableDef def = db->tableDef(e.table);
        EXPECT_EQ(static_cast<int>(def.fields.size()), e.columnCount) << e.table;
        for (const auto& c : e.columns) {
            ASSERT_LE(c.position, static_cast<int>(def.fields.size())) << e.table;
            // Positions in the expectations count from 1: position 1 is fields[0]. The assertion
            // above keeps the last position, equal to the number of fields, within range.
            const dao::FieldDef& f = def.fields[static_cast<std::size_t>(c.position - 1)];
            EXPECT_EQ(f.name, c.name) << e.table << " column " << c.position;
            EXPECT_EQ(f.declaredType(), c.declaredType) << e.table << "." << c.name;
        }
    }
}

// Confirms existence only; columns are left to the tests above.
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
    // Opening with a wrong password must throw error 3031, the DAO code for an invalid password. A
    // normal return is recorded as a failure, and an exception of another type leaves the test and
    // fails it as well.
    dao::Database locked;
    try {
        locked.open(shipped::shippedPath("Password.mdb"), dao::OpenOptions{false, true, "wrong"});
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const dao::DaoException& e) {
        EXPECT_EQ(e.errorCode(), 3031);
    }
    auto db = openShipped("Password.mdb");
    EXPECT_TRUE(db->hasPassword());
    dao::Recordset rs(*db);
    rs.open("SELECT [user], [password], [right] FROM [Password]", dao::RecordsetType::Snapshot);
    // Exactly one user is expected, and the values below are read from the row the recordset
    // stands on after opening, so an empty table must stop the test here.
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toText(), "Администратор");
    std::string stored = rs.value(1).toText();
    // Three separate properties: the value has the form of a hash, it verifies against the
    // administrator's password, and it does not contain that password as plain text.
    EXPECT_TRUE(isHashedUserPassword(stored)) << stored;
    EXPECT_TRUE(verifyUserPassword(PELTA_ADMIN_PASSWORD, stored));
    EXPECT_EQ(stored.find(PELTA_ADMIN_PASSWORD), std::string::npos);
    EXPECT_EQ(rs.value(2).toLong(), 0); // rights word 0: every right
}

// Every help table has one row per field of its table, in field order, and
// every quantity it names has units in "Единицы.mdb", its stored unit among them.
TEST(HelpDatabases, DescribeEveryFieldWithKnownUnits) {
    auto units = openShipped("Единицы.mdb");
    std::set<std::pair<std::string, std::string>> known; // quantity, unit
    // Kept beside the pairs so that an unknown quantity and a known quantity with a foreign unit
    // give different failures.
    std::set<std::string> quantities;
    {
        dao::Recordset rs(*units);
        rs.open("SELECT [Velichina], [Razmer] FROM [Единицы_Измерения]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            known.emplace(rs.value(0).toText(), rs.value(1).toText());
            quantities.insert(rs.value(0).toText());
        }
    }
    const std::pair<const char*, const char*> pairs[] = {{"Основная.mdb", "Help_Основная.mdb"},
                                                         {"Справочная.mdb", "Help_Справочная.mdb"},
                                                         {"СтандОбор.mdb", "Help_СтандОбор.mdb"},
                                                         {"Вспомогат.mdb", "Help_Вспомогат.mdb"},
                                                         {"MapSprav.mdb", "Help_Map.mdb"}};
    for (auto [dataFile, helpFile] : pairs) {
        auto help = openShipped(helpFile);
        for (const TableInfo& t : database(dataFile)->tables) {
            dao::Recordset rs(*help);
            rs.open("SELECT [English], [Russu], [Name], [Velichina], [Stand_Razmer] FROM " +
                        dao::bracketName("Help_" + std::string(t.name)) + " ORDER BY [nomer]",
                    dao::RecordsetType::Snapshot);
            // The loop below moves one row per column and never asks for the end of the recordset,
            // so the counts must agree before it starts.
            ASSERT_EQ(rs.recordCount(), static_cast<long>(t.columns.size())) << helpFile << " " << t.name;
            for (const ColumnInfo& c : t.columns) {
                EXPECT_EQ(rs.value(0).toText(), c.name) << t.name;
                EXPECT_FALSE(rs.value(1).toText().empty()) << t.name << "." << c.name;
                std::string quantity = rs.value(3).toText();
                std::string unit = rs.value(4).toText();
                // A field may have no quantity, and then its unit is not looked up. A quantity
                // without a stored unit must still be a known one.
                if (!quantity.empty()) {
                    EXPECT_TRUE(quantities.count(quantity)) << t.name << "." << c.name << ": " << quantity;
                    if (!unit.empty()) {
                        // The pair is looked up, not the unit alone: a unit listed only under
                        // another quantity fails.
                        EXPECT_TRUE(known.count({quantity, unit})) << t.name << "." << c.name << ": " << unit;
                    }
                }
                // Must run for every column, whether or not it has a quantity; otherwise the rows
                // fall out of step with the columns and the later names fail.
                rs.moveNext();
            }
        }
    }
}
