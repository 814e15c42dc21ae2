// Recreation of the result tables in a database.

#include "engine/driver/resulttables.h"
#include "engine/driver/tests/testdatabase.h"
#include "platform/dao/recordset.h"

#include <sstream>

using namespace pelta::engine;
namespace dao = pelta::dao;

namespace {

// Each test gets its own fixture object, and with it a new folder and an empty database, so no
// table passes from one test to another.
class ResultTables : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip returns from SetUp at once, so open is not reached, and the test body does not
        // run.
        PELTA_CREATE_DATABASE_OR_SKIP(path());
        db.open(path());
    }

    // The Cyrillic file name makes each test open its database through a path that is not plain
    // ASCII.
    std::string path() const { return folder.file("Сеть.mdb"); }

    long rowCount(const char* table) {
        dao::Recordset rs(db);
        rs.open(std::string("SELECT * FROM [") + table + "]", dao::RecordsetType::Snapshot);
        return rs.recordCount();
    }

    // Sets one text column and leaves the rest to their defaults or null, which works because no
    // layout column is required.
    void addRow(const char* table, const char* textColumn, const char* value) {
        dao::Recordset rs(db);
        rs.open(table);
        rs.addNew();
        rs.setValue(textColumn, dao::Variant(value));
        rs.update();
    }

    // Declared before db so that it is destroyed after it: the folder is removed only once the
    // database object is gone.
    pelta::testing::TestFolder folder;
    dao::Database db;
    std::ostringstream protocol;
};

} // namespace

TEST_F(ResultTables, CreatedAsTheLayoutsSay) {
    // With true DR_OUT is recreated too, so the loop can expect every table of the layout list.
    ASSERT_TRUE(recreateResultTables(db, true, protocol));
    for (const ResultTableLayout& layout : resultTableLayouts()) {
        ASSERT_TRUE(db.tableExists(layout.name)) << layout.name;
        const dao::TableDef def = db.tableDef(layout.name);
        // Fatal because fields and columns are then walked with one index; this also requires the
        // database to return the fields in layout order.
        ASSERT_EQ(def.fields.size(), layout.columns.size()) << layout.name;
        for (std::size_t i = 0; i < def.fields.size(); ++i) {
            const auto& f = def.fields[i];
            const auto& c = layout.columns[i];
            EXPECT_EQ(f.name, c.name) << layout.name;
            EXPECT_EQ(f.type, c.type) << layout.name << "." << c.name;
            // Sizes are compared for texts only; the other types have a size fixed by the type,
            // not by the layout.
            if (c.type == dao::DataType::Text) {
                EXPECT_EQ(f.size, c.size) << layout.name << "." << c.name;
            }
            EXPECT_EQ(f.isAutoIncrement(), c.autoIncrement) << layout.name << "." << c.name;
        }
        const dao::IndexDef* key = def.index("PrimaryKey");
        EXPECT_EQ(key != nullptr, layout.hasNomer()) << layout.name;
        if (key) {
            EXPECT_TRUE(key->primary);
            ASSERT_EQ(key->fields.size(), 1u);
            EXPECT_EQ(key->fields[0].name, "nomer");
        }
        EXPECT_EQ(rowCount(layout.name), 0) << layout.name;
    }
}

TEST_F(ResultTables, OldLayoutIsReplacedAndDrOutKeptOutsideThrottling) {
    // Differs from the layout in two ways, a kod1 of width 5 instead of 6 and an extra column, so
    // emptying the table would not be enough to pass.
    dao::TableDef old("UT_OUT");
    old.addField(dao::FieldDef::text("kod1", 5));
    old.addField(dao::FieldDef::text("stale", 10));
    db.createTable(old);
    addRow("UT_OUT", "stale", "x");
    ASSERT_TRUE(recreateTable(db, ResultTable::DrOut, protocol));
    addRow("DR_OUT", "kod", "К1");

    ASSERT_TRUE(recreateResultTables(db, false, protocol));
    const dao::TableDef ut = db.tableDef("UT_OUT");
    EXPECT_EQ(ut.field("stale"), nullptr);
    EXPECT_NE(ut.field("tzam"), nullptr);
    EXPECT_EQ(rowCount("UT_OUT"), 0);
    EXPECT_EQ(rowCount("DR_OUT"), 1); // a regime run leaves it

    ASSERT_TRUE(recreateResultTables(db, true, protocol));
    EXPECT_EQ(rowCount("DR_OUT"), 0);
}

TEST_F(ResultTables, NomerStartsAgainAndKeysDefaultToEmpty) {
    // The second pass meets a table that already holds nomer 1 to 3. Had it only been emptied, the
    // counter could go on from 4; a real recreation starts at 1.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(recreateTable(db, ResultTable::UsOut, protocol));
        dao::Recordset rs(db);
        rs.open("US_OUT");
        for (int i = 0; i < 3; ++i) {
            rs.addNew();
            // Only pih is set, so the values read back below for the other columns come from the
            // table definition.
            rs.setValue("pih", dao::Variant(1.0 * i));
            rs.update();
        }
        dao::Recordset check(db);
        check.open("SELECT * FROM [US_OUT] ORDER BY nomer", dao::RecordsetType::Snapshot);
        EXPECT_EQ(check.value("nomer").toLong(), 1) << run;
        EXPECT_EQ(check.value("kod").toText(), "");
        // Checked apart from the text, so that a null cannot pass for the empty default.
        EXPECT_FALSE(check.value("kod").isNull());
        EXPECT_EQ(check.value("pr_p").toText(), "");
        EXPECT_TRUE(check.value("nomer_m").isNull());
    }
}

TEST_F(ResultTables, ATableThatCannotBeRecreatedIsReported) {
    ASSERT_TRUE(recreateTable(db, ResultTable::UtOut, protocol));
    addRow("UT_OUT", "sos", "старый");
    db.close();
    db.open(path(), dao::OpenOptions{false, true, {}}); // read-only
    protocol.str("");
    EXPECT_FALSE(recreateResultTables(db, false, protocol));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The reason after the colon is left open. UT_OUT is named because it comes first in the
    // recreation order.
    EXPECT_EQ(protocol.str().rfind("Не удалось пересоздать таблицу UT_OUT: ", 0), 0u) << protocol.str();
    EXPECT_EQ(rowCount("UT_OUT"), 1); // nothing changed
    EXPECT_FALSE(db.tableExists("PT_OUT"));
}

TEST_F(ResultTables, AFailureOnALaterTableLeavesTheEarlierOnesAsTheyWere) {
    ASSERT_TRUE(recreateResultTables(db, true, protocol));
    const std::vector<ResultTableLayout>& layouts = resultTableLayouts();
    const ResultTableLayout& first = layouts.front();
    const ResultTableLayout& last = layouts.back();
    // The test needs two different tables: one that is recreated before the failure and one that
    // causes it.
    ASSERT_NE(first.id, last.id);
    {
        // The block ends the recordset's life before the tables are recreated.
        dao::Recordset rs(db);
        rs.open(first.name);
        rs.addNew();
        rs.update();
    }
    // A view of the last table's name: the table cannot be created again.
    db.deleteTable(last.name);
    db.execute(std::string("CREATE VIEW [") + last.name + "] AS SELECT 1 AS x");
    protocol.str("");
    EXPECT_FALSE(recreateResultTables(db, true, protocol));
    EXPECT_NE(protocol.str().find(last.name), std::string::npos) << protocol.str();
    // The failure comes at the last table, after the first was already recreated empty. A count of
    // 1 instead of 0 shows that the run is undone as a whole.
    EXPECT_EQ(rowCount(first.name), 1); // its recreation went back with the rest
}
