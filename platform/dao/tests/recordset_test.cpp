// Recordsets: moves, stable positions, editing, seek and find, types.
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <sqlite3.h>

#include "platform/dao/readahead.h"

#include "platform/dao/tests/testdb.h"

using namespace pelta::dao;
using namespace pelta::dao::test;

namespace {

class RecordsetTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        for (int i = 1; i <= 5; ++i)
            addNode("1", "n" + std::to_string(i), i * 10.0);
    }
    // Rows "m0".."m<n-1>" of kod 9 in one transaction.
    void addMany(int n) {
        Transaction tx(db.workspace());
        Recordset add(db);
        add.open("Узел");
        for (int i = 0; i < n; ++i) {
            add.addNew();
            add.setValue("kod", Variant("9"));
            add.setValue("uzel", Variant("m" + std::to_string(i)));
            add.update();
        }
        tx.commit();
    }
    std::vector<long> numbers(Recordset& rs) {
        std::vector<long> out;
        if (rs.recordCount() == 0)
            return out;
        for (rs.moveFirst(); !rs.isEOF(); rs.moveNext())
            out.push_back(rs.value("nomer").toLong());
        return out;
    }
};

} // namespace

TEST_F(RecordsetTest, Sources) {
    struct Case {
        const char* source;
        std::vector<long> expected;
        bool updatable;
    };
    const Case cases[] = {
        {"Узел", {1, 2, 3, 4, 5}, true},
        {"  узел  ", {1, 2, 3, 4, 5}, true},
        {"SELECT * FROM [Узел] WHERE geodz > 25", {3, 4, 5}, true},
        {"select nomer, uzel FROM [Узел] T WHERE T.geodz < 25", {1, 2}, true},
        {"SELECT * FROM [Узел] ORDER BY geodz DESC", {5, 4, 3, 2, 1}, true},
        {"SELECT TOP 2 * FROM [Узел] ORDER BY uzel DESC", {5, 4}, true},
        {"SELECT nomer, uzel & '!' AS x FROM [Узел] WHERE nomer IN (2, 4)", {2, 4}, true},
        {"SELECT DISTINCT nomer FROM [Узел] WHERE nomer > 3", {4, 5}, false},
        {"SELECT MAX(nomer) AS nomer FROM [Узел]", {5}, false},
        {"SELECT Count(*) + 1 AS nomer FROM [Узел] WHERE nomer > 100", {1}, false},
        {"SELECT a.nomer FROM [Узел] a, [Узел] b WHERE a.nomer = b.nomer AND a.nomer < 3", {1, 2}, false},
    };
    for (const Case& c : cases) {
        Recordset rs(db);
        rs.open(c.source);
        EXPECT_EQ(numbers(rs), c.expected) << c.source;
        EXPECT_EQ(rs.canUpdate(), c.updatable) << c.source;
        EXPECT_EQ(rs.recordCount(), static_cast<long>(c.expected.size())) << c.source;
    }
    Recordset snap(db);
    snap.open("Узел", RecordsetType::Snapshot);
    EXPECT_FALSE(snap.canUpdate());
    EXPECT_EQ(errorOf([&] { snap.edit(); }), jet::kReadOnly);
    Recordset missing(db);
    EXPECT_EQ(errorOf([&] { missing.open("Нет такой"); }), jet::kTableNotFound);
    EXPECT_EQ(errorOf([&] { missing.open("SELECT нет FROM [Узел]"); }), jet::kTooFewParameters);
    EXPECT_FALSE(missing.isOpen());
}

TEST_F(RecordsetTest, Moves) {
    Recordset rs(db);
    rs.open("Узел");
    EXPECT_FALSE(rs.isBOF());
    EXPECT_EQ(rs.absolutePosition(), 0);
    rs.movePrev();
    EXPECT_TRUE(rs.isBOF());
    EXPECT_EQ(rs.absolutePosition(), -1);
    EXPECT_EQ(errorOf([&] { rs.value(0); }), jet::kNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs.movePrev(); }), jet::kNoCurrentRecord);
    rs.moveNext();
    EXPECT_EQ(rs.value("nomer").toLong(), 1);
    rs.moveLast();
    EXPECT_EQ(rs.value("nomer").toLong(), 5);
    rs.moveNext();
    EXPECT_TRUE(rs.isEOF());
    EXPECT_EQ(errorOf([&] { rs.moveNext(); }), jet::kNoCurrentRecord);
    rs.setAbsolutePosition(2);
    EXPECT_EQ(rs.value("uzel").toText(), "n3");
    rs.move(-2);
    EXPECT_EQ(rs.value("uzel").toText(), "n1");
    rs.move(10);
    EXPECT_TRUE(rs.isEOF());
    EXPECT_EQ(errorOf([&] { rs.setAbsolutePosition(5); }), jet::kInvalidArgument);
    EXPECT_EQ(errorOf([&] { rs.setAbsolutePosition(-1); }), jet::kInvalidArgument);
    EXPECT_EQ(errorOf([&] { rs.value("нет"); }), jet::kItemNotFound);

    Recordset empty(db);
    empty.open("SELECT * FROM [Узел] WHERE nomer > 100");
    EXPECT_TRUE(empty.isBOF());
    EXPECT_TRUE(empty.isEOF());
    EXPECT_EQ(empty.recordCount(), 0);
    EXPECT_EQ(errorOf([&] { empty.moveFirst(); }), jet::kNoCurrentRecord);
}

TEST_F(RecordsetTest, PositionsStableAcrossAddNewAndDelete) {
    Recordset rs(db);
    rs.open("Узел");
    rs.setAbsolutePosition(2);
    const Bookmark third = rs.bookmark();
    // Rows added by another statement after open are not in the dynaset.
    addNode("2", "other");
    rs.addNew();
    rs.setValue("kod", Variant("1"));
    rs.setValue("uzel", Variant("added"));
    rs.update();
    EXPECT_EQ(rs.recordCount(), 6);
    EXPECT_EQ(rs.absolutePosition(), 2);
    EXPECT_EQ(rs.value("uzel").toText(), "n3");
    rs.moveLast();
    EXPECT_EQ(rs.value("uzel").toText(), "added");
    EXPECT_EQ(rs.bookmark(), rs.lastModified());

    rs.setAbsolutePosition(1);
    rs.deleteRecord();
    EXPECT_EQ(errorOf([&] { rs.value(0); }), jet::kNoCurrentRecord);
    EXPECT_EQ(rs.recordCount(), 5);
    rs.moveNext();
    EXPECT_EQ(rs.value("uzel").toText(), "n3");
    rs.setBookmark(third);
    EXPECT_EQ(rs.absolutePosition(), 1);
    EXPECT_EQ(numbers(rs), (std::vector<long>{1, 3, 4, 5, 7}));

    // A row deleted by someone else reads as deleted.
    db.execute("DELETE FROM [Узел] WHERE nomer = 4");
    rs.setAbsolutePosition(2);
    EXPECT_EQ(errorOf([&] { rs.value(0); }), jet::kNoCurrentRecord);
    rs.requery();
    EXPECT_EQ(numbers(rs), (std::vector<long>{1, 3, 5, 6, 7}));
}

TEST_F(RecordsetTest, EditAndConversions) {
    Recordset rs(db);
    rs.open("SELECT * FROM [Узел] WHERE nomer = 2");
    EXPECT_EQ(errorOf([&] { rs.update(); }), jet::kUpdateWithoutEdit);
    EXPECT_EQ(errorOf([&] { rs.setValue("uzel", Variant("x")); }), jet::kUpdateWithoutEdit);
    rs.edit();
    struct Case {
        const char* field;
        Variant value;
        int error;
        const char* stored;
    };
    std::string cyr25;
    for (int i = 0; i < 25; ++i)
        cyr25 += "ё";
    const Case cases[] = {
        {"geodz", Variant("12.5"), 0, "12.5"},
        {"geodz", Variant("12,5"), jet::kConversionError, nullptr},
        {"geodz", Variant(std::int32_t{7}), 0, "7"},
        {"uzel", Variant(cyr25), 0, nullptr},
        {"uzel", Variant(cyr25 + "ё"), jet::kFieldTooSmall, nullptr},
        {"kod", Variant(12345), 0, "12345"},
        {"pr_videlen", Variant("True"), 0, "-1"},
        {"pr_videlen", Variant(std::int32_t{1}), 0, "-1"},
        {"datenew", Variant("2007-03-12"), 0, "2007-03-12 00:00:00"},
        {"datenew", Variant("yesterday"), jet::kConversionError, nullptr},
        {"nomer", Variant(99), jet::kFieldNotUpdatable, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { rs.setValue(c.field, c.value); }), c.error)
            << c.field << " " << c.value.toText();
        if (c.stored) {
            EXPECT_EQ(rs.value(c.field).toText(), c.stored) << c.field;
        }
    }
    rs.setValueFromText(rs.requireField("geodz"), "");
    rs.update();
    rs.requery();
    EXPECT_EQ(rs.value("uzel").toText(), cyr25);
    EXPECT_TRUE(rs.value("geodz").isNull());
    EXPECT_EQ(rs.value("pr_videlen").rawInt(), -1);
    EXPECT_EQ(rs.value("datenew").kind(), Variant::Kind::Date);
    EXPECT_DOUBLE_EQ(rs.value("datenew").toDouble(), 39153.0);

    // A failed update leaves the row and the edit as they were.
    rs.edit();
    rs.setValue("kod", Variant("1"));
    rs.setValue("uzel", Variant("n1"));
    EXPECT_EQ(errorOf([&] { rs.update(); }), jet::kDuplicateKey);
    EXPECT_EQ(rs.editMode(), EditMode::InProgress);
    rs.cancelUpdate();
    EXPECT_EQ(rs.value("uzel").toText(), cyr25);

    Recordset add(db);
    add.open("Узел");
    add.addNew();
    EXPECT_EQ(add.value("pr").toText(), " "); // the field's default shows in the new row
    EXPECT_TRUE(add.value("uzel").isNull());
    add.setValue("kod", Variant("1"));
    add.setValue("uzel", Variant(Variant::null()));
    EXPECT_EQ(errorOf([&] { add.update(); }), 0); // Null uzel is allowed
    add.addNew();
    add.setValue("kod", Variant("1"));
    add.setValue("uzel", Variant("n3"));
    add.setValue("pr", Variant("П"));
    EXPECT_EQ(errorOf([&] { add.update(); }), jet::kDuplicateKey);
    add.cancelUpdate();
}

TEST_F(RecordsetTest, RequiredField) {
    TableDef t("Обязательное");
    t.addField(FieldDef::text("name", 10)).required = true;
    db.createTable(t);
    Recordset rs(db);
    rs.open("Обязательное");
    rs.addNew();
    EXPECT_EQ(errorOf([&] { rs.update(); }), jet::kFieldRequired);
    rs.setValue("name", Variant("x"));
    rs.update();
    EXPECT_EQ(rs.recordCount(), 1);
}

TEST_F(RecordsetTest, SeekOnTableIndexes) {
    Recordset dyn(db);
    dyn.open("Узел");
    EXPECT_EQ(dyn.indexes().size(), 2u);
    EXPECT_EQ(errorOf([&] { dyn.setIndex("PrimaryKey"); }), jet::kOperationNotSupported);

    Recordset rs(db);
    rs.open("Узел", RecordsetType::Table);
    EXPECT_EQ(errorOf([&] { rs.setIndex("нет"); }), jet::kIndexNotFound);
    rs.setIndex("PrimaryKey");
    struct Case {
        const char* op;
        long key;
        long found; // 0: no match
    };
    const Case cases[] = {{"=", 3, 3}, {"=", 9, 0},  {">", 3, 4}, {">=", 3, 3},
                          {"<", 3, 2}, {"<=", 9, 5}, {"<", 1, 0}};
    for (const Case& c : cases) {
        const bool ok = rs.seek(c.op, {Variant(static_cast<std::int32_t>(c.key))});
        EXPECT_EQ(ok, c.found != 0) << c.op << c.key;
        EXPECT_EQ(rs.noMatch(), c.found == 0);
        if (c.found) {
            EXPECT_EQ(rs.value("nomer").toLong(), c.found) << c.op << c.key;
        }
    }
    rs.setIndex("key");
    EXPECT_TRUE(rs.seek("=", {Variant("1"), Variant("N4"), Variant("п")}));
    EXPECT_EQ(rs.value("nomer").toLong(), 4);
    // The key index orders the recordset.
    rs.moveFirst();
    EXPECT_EQ(rs.value("uzel").toText(), "n1");
}

TEST_F(RecordsetTest, Find) {
    Recordset rs(db);
    rs.open("Узел");
    EXPECT_TRUE(rs.findFirst("geodz > 15"));
    EXPECT_EQ(rs.value("nomer").toLong(), 2);
    EXPECT_TRUE(rs.findNext("geodz > 15"));
    EXPECT_EQ(rs.value("nomer").toLong(), 3);
    EXPECT_TRUE(rs.findLast("geodz > 15"));
    EXPECT_EQ(rs.value("nomer").toLong(), 5);
    EXPECT_TRUE(rs.findPrev("[uzel] LIKE 'N*'"));
    EXPECT_EQ(rs.value("nomer").toLong(), 4);
    EXPECT_FALSE(rs.findNext("nomer = 1"));
    EXPECT_TRUE(rs.noMatch());
    EXPECT_EQ(rs.value("nomer").toLong(), 4); // no match leaves the position
    EXPECT_TRUE(rs.findFirst("[uzel] = ?", {Variant("N2")}));
    EXPECT_EQ(rs.value("nomer").toLong(), 2);
    EXPECT_EQ(errorOf([&] { rs.findFirst("[нет] = 1"); }), jet::kTooFewParameters);
}

TEST_F(RecordsetTest, LargeTableReadsInBatchesWithoutHoldingLocks) {
    {
        Transaction tx(db.workspace());
        Recordset add(db);
        add.open("Узел");
        for (int i = 0; i < 2000; ++i) {
            add.addNew();
            add.setValue("kod", Variant("9"));
            add.setValue("uzel", Variant("m" + std::to_string(i)));
            add.update();
        }
        tx.commit();
    }
    Recordset ordered(db);
    ordered.open("SELECT * FROM [Узел] WHERE kod = '9' ORDER BY nomer DESC");
    long expected = 2005, walked = 0;
    for (; !ordered.isEOF(); ordered.moveNext(), ++walked)
        ASSERT_EQ(ordered.value("nomer").toLong(), expected--);
    EXPECT_EQ(walked, 2000);
    Recordset far(db);
    far.open("SELECT * FROM [Узел] WHERE kod = '9'");
    far.setAbsolutePosition(1700); // far ahead of what was read
    EXPECT_EQ(far.value("uzel").toText(), "m1700");
    far.movePrev();
    EXPECT_EQ(far.value("uzel").toText(), "m1699");
    far.moveNext();
    far.moveNext();
    EXPECT_EQ(far.value("uzel").toText(), "m1701");
    EXPECT_EQ(far.recordCount(), 2000);
    Recordset rs(db);
    rs.open("SELECT * FROM [Узел] WHERE kod = '9'");
    rs.setAbsolutePosition(1200);
    EXPECT_EQ(rs.value("uzel").toText(), "m1200");
    rs.movePrev();
    EXPECT_EQ(rs.value("uzel").toText(), "m1199");
    // Another connection can commit (which needs every reader gone): no read lock is held.
    Database other;
    other.open(path);
    other.execute("UPDATE [Узел] SET geodz = 1 WHERE uzel = 'm1500'");
    rs.setAbsolutePosition(1500);
    EXPECT_EQ(rs.value("geodz").toDouble(), 1.0); // a dynaset reads current values
    EXPECT_EQ(rs.recordCount(), 2000);
    long n = 0;
    for (rs.moveFirst(); !rs.isEOF(); rs.moveNext(), ++n) {
        ASSERT_EQ(rs.value("uzel").toText(), "m" + std::to_string(n));
        if (n == 700) {
            // Writes and jumps in the middle of a walk read what is stored.
            rs.edit();
            rs.setValue("geodz", Variant(7.0));
            EXPECT_EQ(rs.value("geodz").toDouble(), 7.0);
            rs.update();
            EXPECT_EQ(rs.value("geodz").toDouble(), 7.0);
            rs.movePrev();
            EXPECT_EQ(rs.value("uzel").toText(), "m699");
            rs.moveNext();
        }
        if (n == 1100) {
            rs.deleteRecord();
            EXPECT_EQ(errorOf([&] { rs.value("uzel"); }), jet::kNoCurrentRecord);
            rs.moveNext();
            ASSERT_EQ(rs.value("uzel").toText(), "m1101");
            ++n;
        }
    }
    EXPECT_EQ(n, 2000);
    EXPECT_EQ(rs.recordCount(), 1999);
}

TEST_F(RecordsetTest, EveryTypeRoundTrips) {
    TableDef t("Типы");
    t.addField(FieldDef::counter("nomer"));
    t.addField("b", DataType::Byte);
    t.addField("s", DataType::Integer);
    t.addField("l", DataType::Long);
    t.addField("f", DataType::Single);
    t.addField("d", DataType::Double);
    t.addField("c", DataType::Currency);
    t.addField("dt", DataType::Date);
    t.addField("yes", DataType::Boolean);
    t.addField(FieldDef::memo("m"));
    t.addField("blob", DataType::LongBinary);
    t.addField("g", DataType::Guid);
    db.createTable(t);
    struct Case {
        const char* field;
        Variant in;
        Variant::Kind kind;
        const char* text;
        int error;
    };
    const unsigned char bytes[] = {0, 1, 0xff, 'x'};
    const Case cases[] = {
        {"b", Variant(200), Variant::Kind::Byte, "200", 0},
        {"b", Variant(256), Variant::Kind::Byte, nullptr, jet::kNumericOverflow},
        {"b", Variant(-1), Variant::Kind::Byte, nullptr, jet::kNumericOverflow},
        {"s", Variant(-32768), Variant::Kind::Short, "-32768", 0},
        {"s", Variant(40000), Variant::Kind::Short, nullptr, jet::kNumericOverflow},
        {"l", Variant(2.5), Variant::Kind::Long, "2", 0},
        {"l", Variant(3000000000.0), Variant::Kind::Long, nullptr, jet::kNumericOverflow},
        {"f", Variant(0.1), Variant::Kind::Single, "0.1", 0},
        {"d", Variant("1e-3"), Variant::Kind::Double, "0.001", 0},
        {"c", Variant(12.34567), Variant::Kind::Currency, "12.3457", 0},
        {"dt", Variant::date(39153.75), Variant::Kind::Date, "2007-03-12 18:00:00", 0},
        {"yes", Variant(true), Variant::Kind::Bool, "-1", 0},
        {"m", Variant(std::string(10000, 'z')), Variant::Kind::Text, nullptr, 0},
        {"m", Variant("007"), Variant::Kind::Text, "007", 0},
        {"m", Variant(" 1.50 "), Variant::Kind::Text, " 1.50 ", 0},
        {"blob", Variant::binary(bytes, sizeof bytes), Variant::Kind::Binary, nullptr, 0},
        {"g", Variant("{52353152-891A-11D0-BEC6-00805F7C4268}"), Variant::Kind::Text,
         "{52353152-891A-11D0-BEC6-00805F7C4268}", 0},
    };
    Recordset rs(db);
    rs.open("Типы");
    for (const Case& c : cases) {
        rs.addNew();
        EXPECT_EQ(errorOf([&] { rs.setValue(c.field, c.in); }), c.error) << c.field;
        if (c.error) {
            rs.cancelUpdate();
            continue;
        }
        rs.update();
        rs.setBookmark(rs.lastModified());
        const Variant& v = rs.value(c.field);
        EXPECT_EQ(v.kind(), c.kind) << c.field;
        if (c.text) {
            EXPECT_EQ(v.toText(), c.text) << c.field;
        } else {
            EXPECT_TRUE(v == c.in) << c.field;
        }
    }
    EXPECT_EQ(rs.recordCount(), 13);

    // Memo text that looks like a number stays text when SQL writes it, and
    // compares equal to the same text.
    db.execute("INSERT INTO [Типы] (m) VALUES ('0042')");
    Recordset found(db);
    found.open("SELECT m FROM [Типы] WHERE m = '0042' OR m = '007'", RecordsetType::Snapshot);
    long n = 0;
    for (; !found.isEOF(); found.moveNext(), ++n)
        EXPECT_EQ(found.value(0).kind(), Variant::Kind::Text);
    EXPECT_EQ(n, 2);
}

TEST_F(RecordsetTest, ClosingTheDatabaseClosesItsRecordsets) {
    Recordset rs(db);
    rs.open("Узел");
    db.close();
    EXPECT_FALSE(rs.isOpen());
    EXPECT_EQ(errorOf([&] { rs.moveNext(); }), jet::kObjectClosed);
    EXPECT_EQ(errorOf([&] { rs.open("Узел"); }), jet::kObjectClosed);
    auto other = std::make_unique<Database>();
    other->open(path);
    Recordset outliving(*other);
    outliving.open("Узел");
    other.reset();
    EXPECT_FALSE(outliving.isOpen());
    EXPECT_EQ(errorOf([&] { outliving.open("Узел"); }), jet::kObjectClosed);
}

// A closed recordset's statements are kept for the next open of the same text:
// a second open of that text, a change of the table's columns (by this
// connection or by another), and rows added meanwhile are all seen as if the
// statements were prepared anew.
TEST_F(RecordsetTest, ReopenedTextSeesTheTableAsItIsNow) {
    const std::string text = "SELECT * FROM [Узел] WHERE geodz > ?";
    auto fieldsOf = [&](Recordset& rs) {
        std::vector<std::string> names;
        for (int i = 0; i < rs.fieldCount(); ++i)
            names.push_back(rs.field(i).name);
        return names;
    };
    {
        Recordset first(db);
        first.open(text, {Variant(15.0)});
        first.moveNext(); // left in the middle
        Recordset second(db);
        second.open(text, {Variant(35.0)});
        EXPECT_EQ(numbers(second), (std::vector<long>{4, 5}));
        EXPECT_EQ(numbers(first), (std::vector<long>{2, 3, 4, 5}));
    }
    Recordset again(db);
    again.open(text, {Variant(25.0)});
    EXPECT_EQ(numbers(again), (std::vector<long>{3, 4, 5}));
    const std::size_t before = fieldsOf(again).size();
    again.close();

    db.execute("ALTER TABLE [Узел] ADD COLUMN [extra] DOUBLE");
    addNode("1", "n6", 60.0);
    again.open(text, {Variant(25.0)});
    EXPECT_EQ(fieldsOf(again).size(), before + 1);
    EXPECT_EQ(numbers(again), (std::vector<long>{3, 4, 5, 6}));
    again.close();

    // Another connection changes the columns behind this one's back.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE \"Узел\" ADD COLUMN \"more\" TEXT", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    again.open(text, {Variant(25.0)});
    EXPECT_EQ(fieldsOf(again).size(), before + 2);
    EXPECT_EQ(numbers(again), (std::vector<long>{3, 4, 5, 6}));
    again.close();

    // A checked name found once is looked for again after the column went.
    SqlText named("SELECT ");
    named.field("more").sql(" FROM ").table("Узел");
    again.open(named);
    again.close();
    db.execute("ALTER TABLE [Узел] DROP COLUMN [more]");
    EXPECT_EQ(errorOf([&] { again.open(named); }), jet::kItemNotFound);
    again.open(text, {Variant(25.0)});
    EXPECT_EQ(fieldsOf(again).size(), before + 1);
}

TEST_F(RecordsetTest, WalksAfterJumpsReadEveryRowInOrder) {
    addMany(2000);
    struct Case {
        const char* source;
        bool descending;
    };
    for (const Case& c : {Case{"SELECT * FROM [Узел] WHERE kod = '9'", false},
                          Case{"SELECT * FROM [Узел] WHERE kod = '9' ORDER BY nomer DESC", true}}) {
        SCOPED_TRACE(c.source);
        auto nameAt = [&](long p) { return "m" + std::to_string(c.descending ? 1999 - p : p); };
        Recordset rs(db);
        rs.open(c.source);
        // A jump, then a walk forward through several batches.
        rs.setAbsolutePosition(900);
        for (long p = 900; p < 1700; ++p, rs.moveNext())
            ASSERT_EQ(rs.value("uzel").toText(), nameAt(p));
        // A jump, then a walk backward through several batches.
        rs.setAbsolutePosition(1300);
        for (long p = 1300; p >= 400; --p, rs.movePrev())
            ASSERT_EQ(rs.value("uzel").toText(), nameAt(p));
        // Jumps next to each other and a step back over a batch's start.
        for (long p : {10L, 75L, 74L, 139L, 1999L, 1935L, 0L}) {
            rs.setAbsolutePosition(p);
            ASSERT_EQ(rs.value("uzel").toText(), nameAt(p));
            if (p > 0) {
                rs.movePrev();
                ASSERT_EQ(rs.value("uzel").toText(), nameAt(p - 1));
                rs.moveNext();
            }
            if (p < 1999) {
                rs.moveNext();
                ASSERT_EQ(rs.value("uzel").toText(), nameAt(p + 1));
            }
        }
        EXPECT_EQ(rs.recordCount(), 2000);
    }
}

// An OR over the columns of an index makes SQLite sort each page of rows;
// the rows still come in row-id order, every one once, in the pages' stead.
TEST_F(RecordsetTest, AnOrOverAnIndexedColumnReadsItsRowsInRowIdOrder) {
    {
        Transaction tx(db.workspace());
        Recordset add(db);
        add.open("Узел");
        for (int i = 0; i < 3000; ++i) {
            add.addNew();
            add.setValue("kod", Variant(std::to_string(7 + i % 3)));
            add.setValue("uzel", Variant("r" + std::to_string(i)));
            add.update();
        }
        tx.commit();
    }
    const std::string select = "SELECT * FROM [Узел] WHERE kod = '8' OR kod = '9'";
    Recordset rs(db);
    rs.open(select);
    Database other;
    other.open(path);
    other.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('9', 'later')");
    std::vector<std::string> walked;
    for (; !rs.isEOF(); rs.moveNext())
        walked.push_back(rs.value("uzel").toText());
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i)
        if (i % 3 != 0)
            expected.push_back("r" + std::to_string(i));
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(rs.recordCount(), 2000);
    rs.movePrev();
    EXPECT_EQ(rs.value("uzel").toText(), "r2999");
    rs.setAbsolutePosition(700);
    EXPECT_EQ(rs.value("uzel").toText(), expected[700]);
    Recordset again(db);
    again.open(select);
    EXPECT_EQ(again.recordCount(), 2001);
}

// The bound a reader reserves room by, asked before the walk: the count for a
// dense table, the span of row ids from the first to the highest, none where
// they are too far apart.
TEST_F(RecordsetTest, RowsAtMostBoundsTheRowsAWalkGives) {
    constexpr std::int64_t kNone = 0;
    struct Case {
        const char* name;
        int rows;             // rows of kod 9, row ids from `first` on
        std::int64_t extraId; // one more row of kod 9 with this row id
        bool others;          // as many rows of kod 7 after them
        const char* select;
        long walked;                  // rows the walk gives
        long (*expected)(long first); // the bound; -1 for none
    };
    const Case cases[] = {
        {"dense, many pages", 2000, kNone, false, "SELECT * FROM [Узел]", 2000, [](long) { return 2000L; }},
        {"one page", 20, kNone, false, "SELECT * FROM [Узел]", 20, [](long) { return 20L; }},
        {"filtered, pages in row-id order", 1500, kNone, true,
         "SELECT uzel FROM [Узел] WHERE kod || '' = '9'", 1500, [](long) { return 3000L; }},
        {"filtered, keyset read at open", 1500, kNone, true, "SELECT uzel FROM [Узел] WHERE kod = '9'", 1500,
         [](long) { return 1500L; }},
        {"a gap", 1000, 50000000, false, "SELECT * FROM [Узел]", 1001,
         [](long first) { return 50000000L - first + 1; }},
        {"negative ids", 1000, -5, false, "SELECT * FROM [Узел]", 1001,
         [](long first) { return first + 1000 - 1 + 5 + 1; }},
        {"ids too far apart", 1000, std::numeric_limits<std::int64_t>::min() + 1, false,
         "SELECT * FROM [Узел]", 1001, [](long) { return -1L; }},
        {"a query's snapshot", 700, kNone, false, "SELECT kod, count(*) FROM [Узел] GROUP BY kod", 1,
         [](long) { return 1L; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.execute("DELETE FROM [Узел]");
        addMany(c.rows);
        long first = 0;
        {
            Recordset lowest(db);
            lowest.open("SELECT min(rowid) AS id FROM [Узел]");
            first = lowest.value("id").toLong();
        }
        if (c.others)
            db.execute("INSERT INTO [Узел] (kod, uzel) SELECT '7', uzel FROM [Узел]");
        if (c.extraId != kNone) {
            // Written as another program could: the layer gives new rows ids of its own.
            db.close();
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
            // The key index's collation; the keys here are plain lower-case ASCII.
            const auto bytes = [](void*, int n1, const void* a, int n2, const void* b) {
                const int c = std::memcmp(a, b, static_cast<std::size_t>(std::min(n1, n2)));
                return c != 0 ? c : n1 - n2;
            };
            sqlite3_create_collation(raw, "JETNOCASE", SQLITE_UTF8, nullptr, bytes);
            const std::string sql =
                "PRAGMA ignore_check_constraints = ON; INSERT INTO [Узел] (nomer, kod, uzel) VALUES (" +
                std::to_string(c.extraId) + ", '9', 'extra')";
            EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(raw);
            sqlite3_close(raw);
            db.open(path);
        }
        Recordset rs(db);
        rs.open(c.select, RecordsetType::Dynaset, ReadOnly | ForwardOnlyOption);
        const long most = rs.rowsAtMost();
        long walked = 0;
        for (; !rs.isEOF(); rs.moveNext())
            ++walked;
        EXPECT_EQ(walked, c.walked);
        EXPECT_EQ(most, c.expected(first));
    }
}

TEST_F(RecordsetTest, RowsAddedAfterAnOpenStayOutOfItsKeyset) {
    // Past the first page (the keyset is read lazily) and within it.
    for (int rows : {2000, 20}) {
        SCOPED_TRACE(rows);
        db.execute("DELETE FROM [Узел] WHERE kod = '9'");
        addMany(rows);
        Recordset rs(db);
        rs.open("SELECT * FROM [Узел] WHERE kod = '9'");
        Database other;
        other.open(path);
        other.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('9', 'later')");
        EXPECT_EQ(rs.recordCount(), rows);
        rs.moveLast();
        EXPECT_EQ(rs.value("uzel").toText(), "m" + std::to_string(rows - 1));
        Recordset again(db);
        again.open("SELECT * FROM [Узел] WHERE kod = '9'");
        EXPECT_EQ(again.recordCount(), rows + 1);
    }
}

// A number field reads a stored text as its leading number, yet the value
// says the file held a text or a blob; a value of a later batch read into the
// same slot, or a number, says not.
TEST_F(RecordsetTest, ValuesSayWhetherTheFileHeldTextOrABlob) {
    addMany(600); // the first batch ends within them
    db.close();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        // Past the column checks, as another program could write the file.
        const char* sql = "PRAGMA ignore_check_constraints = ON;"
                          "UPDATE [Узел] SET geodz = 1.5 WHERE rowid > 5;" // m0 .. m599
                          "UPDATE [Узел] SET geodz = '12abc' WHERE rowid = 2;"
                          "UPDATE [Узел] SET geodz = x'0102' WHERE rowid = 4;"
                          "UPDATE [Узел] SET geodz = NULL WHERE rowid = 5;"
                          "UPDATE [Узел] SET datenew = 'soon' WHERE rowid = 3;";
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
    db.open(path);
    struct Case {
        const char* uzel;
        bool geodzFromText;
        double geodz;
    };
    const Case cases[] = {
        {"n1", false, 10.0},  {"n2", true, 12.0},   {"n3", false, 30.0},  {"n4", true, 0.0},
        {"n5", false, 0.0},   {"m0", false, 1.5},   {"m508", false, 1.5}, // read in a later batch
        {"m509", false, 1.5}, {"m599", false, 1.5},
    };
    for (const RecordsetType type : {RecordsetType::Dynaset, RecordsetType::Snapshot}) {
        Recordset rs(db);
        rs.open("SELECT nomer, uzel, geodz, datenew FROM [Узел]", type, ReadOnly | ForwardOnlyOption);
        std::map<std::string, std::pair<bool, double>> read;
        bool datenewFromText = false;
        for (; !rs.isEOF(); rs.moveNext()) {
            read[rs.value(1).toText()] = {rs.value(2).fromTextOrBlob(), rs.value(2).toDouble()};
            if (rs.value(1).toText() == "n3")
                datenewFromText = rs.value(3).fromTextOrBlob();
            EXPECT_FALSE(rs.value(0).fromTextOrBlob());
        }
        ASSERT_EQ(read.size(), 605u);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.uzel);
            EXPECT_EQ(read[c.uzel].first, c.geodzFromText);
            EXPECT_EQ(read[c.uzel].second, c.geodz);
        }
        EXPECT_TRUE(datenewFromText); // a date that is no date stays the text it was
    }
    // A jump reads its row afresh, and a value set through the recordset is no stored text.
    Recordset rs(db);
    rs.open("SELECT * FROM [Узел] ORDER BY nomer");
    rs.setAbsolutePosition(1);
    EXPECT_TRUE(rs.value("geodz").fromTextOrBlob());
    rs.edit();
    rs.setValue("geodz", Variant("7"));
    EXPECT_FALSE(rs.value("geodz").fromTextOrBlob());
    rs.cancelUpdate();
}

// A forward-only read with a page read ahead gives the rows a read without
// it gives: a row changed or deleted on the connection after its page was
// read ahead is read as it is now, and another recordset opened and read in
// the middle takes its turn on the connection.
TEST_F(RecordsetTest, ReadAheadGivesTheRowsOfAReadWithout) {
    addMany(2000); // n1..n5, then m0..m1999: pages of 512 rows
    const auto walk = [&](bool readAhead) {
        std::optional<ReadAhead> ahead;
        if (readAhead)
            ahead.emplace(db);
        std::vector<std::string> rows;
        std::size_t inner = 0;
        Recordset rs(db);
        rs.open("SELECT uzel, geodz FROM [Узел]", RecordsetType::Dynaset, ReadOnly | ForwardOnlyOption);
        for (; !rs.isEOF(); rs.moveNext()) {
            rows.push_back(rs.value(0).toText() + "=" + rs.value(1).toText());
            if (rows.size() == 300) // the second page was asked when the first was read
                db.execute("UPDATE [Узел] SET geodz = 7 WHERE uzel = 'm800'");
            if (rows.size() == 700) // in the second page: the third was asked
                db.execute("DELETE FROM [Узел] WHERE uzel = 'm1300'");
            if (rows.size() == 900) {
                Recordset other(db);
                other.open("SELECT uzel FROM [Узел] WHERE kod = '9'", RecordsetType::Dynaset,
                           ReadOnly | ForwardOnlyOption);
                for (; !other.isEOF(); other.moveNext())
                    ++inner;
            }
        }
        // Put back for the next walk.
        db.execute("UPDATE [Узел] SET geodz = NULL WHERE uzel = 'm800'");
        db.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('9', 'm1300')");
        return std::make_pair(rows, inner);
    };
    const auto [plain, plainInner] = walk(false);
    const auto [ahead, aheadInner] = walk(true);
    ASSERT_EQ(plain.size(), 2004u);
    EXPECT_EQ(plainInner, 1999u);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "m800=7"), 1);
    EXPECT_EQ(std::count_if(plain.begin(), plain.end(),
                            [](const std::string& r) { return r.starts_with("m1300="); }),
              0);
    EXPECT_EQ(ahead, plain);
    EXPECT_EQ(aheadInner, plainInner);
}

// A scan of the whole table gives the rows of a read through the indexes, in
// the same order, under the file's text order (case-blind), over pages and
// gaps, with and without reading ahead; a condition SQLite would answer by
// two indexes, sorting each page, reads the table once instead.
TEST_F(RecordsetTest, TableScanGivesTheRowsOfAnIndexedRead) {
    addMany(2000); // nomer 6.. 2005 for m0..m1999
    db.execute("CREATE INDEX [byName] ON [Узел] ([uzel])");
    db.execute("UPDATE [Узел] SET kod = 'A' WHERE nomer MOD 7 = 0");
    db.execute("UPDATE [Узел] SET kod = 'a' WHERE nomer MOD 11 = 0");
    db.execute("DELETE FROM [Узел] WHERE nomer BETWEEN 600 AND 700");
    const std::string select = "SELECT nomer FROM [Узел] WHERE kod = 'a' OR uzel = 'M1500'";
    const auto walk = [&](int options, bool readAhead) {
        std::optional<ReadAhead> ahead;
        if (readAhead)
            ahead.emplace(db);
        std::vector<long> rows;
        Recordset rs(db);
        rs.open(select, RecordsetType::ForwardOnly, ReadOnly | options);
        for (; !rs.isEOF(); rs.moveNext())
            rows.push_back(rs.value(0).toLong());
        return rows;
    };
    const std::vector<long> indexed = walk(0, false);
    // Multiples of 7 or 11 from 7 to 2002 but those from 600 to 700, and m1500's 1506.
    EXPECT_EQ(indexed.size(), 286u + 182u - 26u - 22u + 1u);
    EXPECT_TRUE(std::is_sorted(indexed.begin(), indexed.end()));
    EXPECT_EQ(walk(ScanTableOption, false), indexed);
    EXPECT_EQ(walk(ScanTableOption, true), indexed);
    // Counted afterwards, as a scan may be.
    Recordset counted(db);
    counted.open(select, RecordsetType::ForwardOnly, ReadOnly | ScanTableOption);
    EXPECT_EQ(counted.recordCount(), static_cast<long>(indexed.size()));
}

// A scan of the whole table kept to a range of row ids gives the rows of the
// whole scan in that range, in their order, over pages and gaps, with and
// without reading ahead, and counts them; a read that is no such scan is
// left as it was.
TEST_F(RecordsetTest, TableScanKeptToRowIdsGivesThoseRowsOfTheScan) {
    addMany(2500); // nomer 6..2505 for m0..m2499
    db.execute("UPDATE [Узел] SET kod = 'a' WHERE nomer MOD 3 = 0");
    db.execute("DELETE FROM [Узел] WHERE nomer BETWEEN 600 AND 700");
    const std::string select = "SELECT nomer FROM [Узел] WHERE kod <> 'a'";
    const auto walk = [&](std::int64_t first, std::int64_t last, bool readAhead, bool* kept = nullptr,
                          long* counted = nullptr) {
        std::optional<ReadAhead> ahead;
        if (readAhead)
            ahead.emplace(db);
        std::vector<long> rows;
        Recordset rs(db);
        rs.open(select, RecordsetType::ForwardOnly, ReadOnly | ScanTableOption);
        const bool keeps = rs.keepRowIds(first, last);
        if (kept)
            *kept = keeps;
        for (; !rs.isEOF(); rs.moveNext())
            rows.push_back(rs.value(0).toLong());
        if (counted)
            *counted = rs.recordCount();
        return rows;
    };
    constexpr std::int64_t kLow = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int64_t>::max();
    const std::vector<long> all = walk(kLow, kHigh, false);
    ASSERT_EQ(all.size(), 2505u - 2505u / 3 - (101u - 34u));
    struct Case {
        std::int64_t first, last;
    };
    const Case cases[] = {
        {kLow, kHigh}, {kLow, 4},   {1, 1},       {2, 2},       {4, 1500}, {600, 700}, {599, 701},
        {1001, 2002},  {2000, kHigh}, {2506, kHigh}, {3000, 2000}, {-5, 3},   {702, 702},
    };
    for (const Case& c : cases) {
        std::vector<long> expected;
        for (long nomer : all)
            if (nomer >= c.first && nomer <= c.last)
                expected.push_back(nomer);
        for (bool readAhead : {false, true}) {
            bool kept = false;
            long counted = -1;
            EXPECT_EQ(walk(c.first, c.last, readAhead, &kept, &counted), expected)
                << c.first << ".." << c.last << (readAhead ? " ahead" : "");
            EXPECT_TRUE(kept);
            EXPECT_EQ(counted, static_cast<long>(expected.size())) << c.first << ".." << c.last;
        }
    }
    // A read that may write, or reads through indexes, keeps all its rows.
    for (const auto& [type, options] : {std::pair{RecordsetType::Dynaset, 0},
                                        std::pair{RecordsetType::ForwardOnly, int(ReadOnly)}}) {
        Recordset rs(db);
        rs.open(select, type, options);
        EXPECT_FALSE(rs.keepRowIds(4, 10));
        EXPECT_EQ(numbers(rs), all);
    }
}
