/*
 * Walks one fresh table through SQL inserts, recordset reads, an append and the table definition,
 * each step counting on the rows the earlier ones left.
 */
#include "platform/dao/tests/testdb.h"

using namespace pelta::dao;
using namespace pelta::dao::test;

TEST_F(DbFixture, Smoke) {
    addNode("1", "Участок");
    addNode("1", "узел 2", 5.5);
    Recordset rs(db);
    rs.open("Узел");
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.value("nomer").toLong(), 1);
    EXPECT_EQ(rs.value("uzel").toText(), "Участок");
    EXPECT_EQ(rs.value("pr").toText(), "П");
    rs.moveNext();
    EXPECT_EQ(rs.value("nomer").toLong(), 2);
    EXPECT_DOUBLE_EQ(rs.value("geodz").toDouble(), 5.5);
    rs.addNew();
    rs.setValue("kod", Variant("2"));
    rs.setValue("uzel", Variant("x"));
    rs.update();
    EXPECT_EQ(rs.recordCount(), 3);
    // The new row is read through its bookmark. Its pr was not set, so the blank expected below is
    // the field's default.
    rs.setBookmark(rs.lastModified());
    EXPECT_EQ(rs.value("nomer").toLong(), 3);
    EXPECT_EQ(rs.value("pr").toText(), " ");
    Recordset q(db);
    // The lower-case literal must find "Участок", so comparison ignores case for Cyrillic too.
    q.open("SELECT * FROM [узел] WHERE uzel = 'участок'");
    EXPECT_EQ(q.recordCount(), 1);
    TableDef t = db.tableDef("узел");
    EXPECT_EQ(t.name, "Узел");
    ASSERT_EQ(t.fields.size(), 7u);
    EXPECT_TRUE(t.fields[0].isAutoIncrement());
    EXPECT_EQ(t.fields[2].size, 25);
    ASSERT_EQ(t.indexes.size(), 2u);
    EXPECT_EQ(t.indexes[0].name, "PrimaryKey");
    EXPECT_TRUE(t.indexes[0].primary);
    EXPECT_EQ(t.indexes[1].name, "key");
    EXPECT_FALSE(t.indexes[1].primary);
    EXPECT_TRUE(t.indexes[1].unique);
}
