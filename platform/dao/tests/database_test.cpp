// Opening, errors with their Jet numbers, table definitions, counters,
// passwords, transactions and the other database-level services.
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "platform/dao/tests/testdb.h"
#include "platform/dao/connection.h"
#include "platform/dao/databaseinternals.h"

using namespace pelta::dao;
using namespace pelta::dao::test;

namespace {

// COUNT(*) yields one row even for an empty table, so the value is read without a test for the
// end. The name goes into brackets as it is and must not hold "]".
long rowCount(Database& db, const std::string& table) {
    Recordset rs(db);
    rs.open("SELECT COUNT(*) AS n FROM [" + table + "]");
    return rs.value(0).toLong();
}

// Binary mode keeps the bytes as they are on disk, so a search sees what the file really holds.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Runs one open() per case and compares the error number, where 0 stands for success.
TEST(DatabaseOpen, FailuresCarryTheirNumbers) {
    TempDir dir;
    const std::string good = dir.file("good.mdb");
    // The password and the version 7 given here are checked again at the end of the test.
    Database::createDatabase(good, CreateOptions{"секрет", 7, false});
    {
        // The temporary stream is destroyed at the end of the statement, so the text is written
        // and the file closed before the cases open it.
        std::ofstream(dir.file("text.mdb"))
            << "this is not a database, just some text of a sufficient length";
    }
    { std::ofstream(dir.file("empty.mdb")); }
    const std::string foreign = dir.file("foreign.mdb");
    {
        // The block closes the database before SQLite is used on the file directly.
        Database::createDatabase(foreign);
        Database db;
        db.open(foreign);
        db.execute("CREATE TABLE x (a LONG)");
    }
    {
        // Another program's file: a different application id.
        sqlite3* raw = nullptr;
        // The file stays a sound SQLite database with a table in it, so its refusal below comes
        // from the application id alone.
        sqlite3_open(foreign.c_str(), &raw);
        sqlite3_exec(raw, "PRAGMA application_id=1234", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    struct Case {
        const char* what;
        std::string path;
        OpenOptions options;
        int error;
    };
    // The options are exclusive, read-only and password, in that order. "секреТ" differs from the
    // password in the case of its last letter, so the comparison must respect case. An empty file
    // is refused too, although SQLite itself would accept it as a new database.
    const Case cases[] = {
        {"missing file", dir.file("missing.mdb"), {}, jet::kFileNotFound},
        {"text file", dir.file("text.mdb"), {}, jet::kUnrecognizedFormat},
        {"empty file", dir.file("empty.mdb"), {}, jet::kUnrecognizedFormat},
        {"folder", dir.file(""), {}, jet::kUnrecognizedFormat},
        {"foreign application id", foreign, {}, jet::kUnrecognizedFormat},
        {"no password", good, {}, jet::kWrongPassword},
        {"wrong password", good, {false, false, "секреТ"}, jet::kWrongPassword},
        {"wrong password read-only", good, {false, true, "x"}, jet::kWrongPassword},
        {"right password", good, {false, false, "секрет"}, 0},
    };
    for (const Case& c : cases) {
        // A new object for each case, so a failed open cannot influence the next one.
        Database db;
        std::string message;
        int code = 0;
        try {
            db.open(c.path, c.options);
        } catch (const DaoException& e) {
            code = e.errorCode();
            message = e.description();
        }
        EXPECT_EQ(code, c.error) << c.what;
        // Apart from a wrong password, each failure must name the path, so the user can tell which
        // file is meant.
        if (code != 0 && code != jet::kWrongPassword) {
            EXPECT_NE(message.find(c.path), std::string::npos) << c.what << ": " << message;
        }
        // After a refused open the object must be closed, not half open.
        EXPECT_EQ(db.isOpen(), c.error == 0) << c.what;
    }
    Database db;
    // The overload with a connect string takes the password after ";PWD=".
    db.open(good, false, false, ";PWD=секрет");
    EXPECT_EQ(db.applicationId(), kApplicationId);
    EXPECT_EQ(db.userVersion(), 7);
    EXPECT_TRUE(db.hasPassword());
}

TEST(DatabaseOpen, PasswordIsSaltedHashAndCanChange) {
    TempDir dir;
    const std::string path = dir.file("p.mdb");
    Database::createDatabase(path);
    {
        Database db;
        db.open(path);
        EXPECT_FALSE(db.hasPassword());
        // Without a password the old one is the empty string, so any other text is refused as
        // wrong.
        EXPECT_EQ(errorOf([&] { db.newPassword("wrong", "first"); }), jet::kWrongPassword);
        db.newPassword("", "first-secret");
        // The refused change must leave "first-secret" in force, which the opens below confirm.
        EXPECT_EQ(errorOf([&] { db.newPassword("nope", "second"); }), jet::kWrongPassword);
    }
    // Read after the block has closed the database; the password must not stand in the file as
    // plain text.
    EXPECT_EQ(fileBytes(path).find("first-secret"), std::string::npos);
    Database db;
    // "second" was given only in the refused change, so it must not open the file yet.
    EXPECT_EQ(errorOf([&] { db.open(path, OpenOptions{false, false, "second"}); }), jet::kWrongPassword);
    db.open(path, OpenOptions{false, false, "first-secret"});
    db.newPassword("first-secret", "second");
    db.close();
    db.open(path, OpenOptions{false, false, "second"});
    // An empty new password removes the protection, and the open without options below then
    // succeeds.
    db.newPassword("second", "");
    db.close();
    db.open(path);
    EXPECT_FALSE(db.hasPassword());
}

// GoogleTest builds a new fixture for each test, so counters start again at 1. The tests count on
// a table "Узел" being there already.
class DatabaseTest : public DbFixture {};

// Creates a table with a field of each kind and reads it back, so what is lost between definition
// and file shows up.
TEST_F(DatabaseTest, TableDefinitionRoundTrip) {
    TableDef t("Все типы");
    t.addField(FieldDef::counter("nomer"));
    t.addField(FieldDef::text("name", 40)).required = true;
    // The reference points into the fields vector; the next addField() may move its elements, so
    // code is not used after that.
    FieldDef& code = t.addField(FieldDef::text("code", 5));
    code.allowZeroLength = false;
    // A default is an expression, so a text carries its own double quotes.
    code.defaultValue = "\"А\"";
    t.addField(FieldDef::memo("note"));
    t.addField("b", DataType::Byte);
    t.addField("s", DataType::Integer).defaultValue = "0";
    t.addField("l", DataType::Long);
    t.addField("f", DataType::Single);
    t.addField("d", DataType::Double);
    t.addField("c", DataType::Currency);
    t.addField("dt", DataType::Date);
    t.addField("yes", DataType::Boolean).defaultValue = "True";
    t.addField("blob", DataType::LongBinary);
    t.addField("g", DataType::Guid);
    t.addIndex(IndexDef::primaryKey("nomer"));
    // The true beside the field name asks for descending order, as checked below.
    t.addIndex(IndexDef::plain("byName", {{"name", true}}));
    db.createTable(t);

    // Looked up in capitals, Cyrillic ones included, while the name must come back as it was
    // created.
    const TableDef back = db.tableDef("ВСЕ ТИПЫ");
    EXPECT_EQ(back.name, "Все типы");
    ASSERT_EQ(back.fields.size(), t.fields.size());
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
        EXPECT_EQ(back.fields[i].name, t.fields[i].name);
        EXPECT_EQ(back.fields[i].type, t.fields[i].type) << t.fields[i].name;
        EXPECT_EQ(back.fields[i].declaredType(), t.fields[i].declaredType());
        // The position counts from 0 in the order of the addField() calls.
        EXPECT_EQ(back.fields[i].ordinalPosition, static_cast<int>(i));
    }
    EXPECT_TRUE(back.field("name")->required);
    EXPECT_FALSE(back.field("code")->allowZeroLength);
    EXPECT_TRUE(back.field("note")->allowZeroLength);
    EXPECT_EQ(back.field("code")->defaultValue, "\"А\"");
    // "True" is stored as -1, the number Jet uses for true.
    EXPECT_EQ(back.field("yes")->defaultValue, "-1");
    EXPECT_EQ(back.field("code")->size, 5);
    EXPECT_EQ(back.field("d")->size, 8);
    ASSERT_EQ(back.indexes.size(), 2u);
    EXPECT_EQ(back.primaryIndex()->name, "PrimaryKey");
    EXPECT_EQ(back.index("byname")->fields.size(), 1u);
    EXPECT_TRUE(back.index("byName")->fields[0].descending);
    EXPECT_FALSE(back.index("byName")->unique);

    // The declared types are what PRAGMA table_info shows.
    Recordset info(db);
    // Asks SQLite itself, past tableDef(). Ordered by cid, the first row is nomer and the second
    // name.
    info.open("SELECT type FROM pragma_table_info('Все типы') ORDER BY cid");
    EXPECT_EQ(info.value(0).toText(), "COUNTER");
    info.moveNext();
    EXPECT_EQ(info.value(0).toText(), "TEXT(40)");

    // "PrimaryKey" is a per-table name: a second table has its own.
    EXPECT_EQ(db.tableDef("Узел").primaryIndex()->name, "PrimaryKey");
    // Defaults apply.
    db.execute("INSERT INTO [Все типы] (name) VALUES ('x')");
    Recordset rs(db);
    rs.open("Все типы");
    EXPECT_EQ(rs.value("code").toText(), "А");
    // Reads the stored number, which shows that the flag is kept as -1 and not as 1.
    EXPECT_EQ(rs.value("yes").rawInt(), -1);
    EXPECT_EQ(rs.value("s").toLong(), 0);
}

// Runs each faulty definition and then checks that the schema is what it was before.
TEST_F(DatabaseTest, DefinitionErrors) {
    struct Case {
        const char* what;
        std::function<void()> run;
        int error;
    };
    TableDef twice("Двойное");
    twice.addField(FieldDef::text("a", 5));
    // "a" and "A" count as one field name, because names ignore case.
    twice.addField(FieldDef::text("A", 5));
    TableDef badIndex("Индекс");
    badIndex.addField(FieldDef::text("a", 5));
    // The index names a field b that the table does not have.
    badIndex.addIndex(IndexDef::plain("i", {{"b"}}));
    // The lambdas capture by reference, so the definitions above must live until the loop has run
    // them. "узел" and "primarykey" differ from the existing names in case alone and must still
    // clash. The second primary key has a free name, pk2, and is refused because the table has a
    // primary key already.
    const Case cases[] = {
        {"table exists", [&] { db.createTable(nodeTable("узел")); }, jet::kTableExists},
        {"field twice", [&] { db.createTable(twice); }, jet::kFieldDefinedTwice},
        {"index on unknown field", [&] { db.createTable(badIndex); }, jet::kItemNotFound},
        {"bad table name", [&] { db.createTable(nodeTable("a]b")); }, jet::kInvalidName},
        {"reserved name", [&] { db.createTable(nodeTable("pelta_x")); }, jet::kInvalidName},
        {"delete missing table", [&] { db.deleteTable("Нет такой"); }, jet::kTableNotFound},
        {"missing table definition", [&] { db.tableDef("Нет такой"); }, jet::kTableNotFound},
        {"missing field", [&] { db.resolveFieldName("Узел", "нет"); }, jet::kItemNotFound},
        {"delete missing index", [&] { db.deleteIndex("Узел", "нет"); }, jet::kIndexNotFound},
        {"second primary key", [&] { db.createIndex("Узел", IndexDef::primaryKey("uzel", "pk2")); },
         jet::kObjectExists},
        {"index name taken", [&] { db.createIndex("Узел", IndexDef::plain("primarykey", {{"uzel"}})); },
         jet::kObjectExists},
        {"missing query definition", [&] { db.queryDef("нет"); }, jet::kItemNotFound},
        {"bad default value",
         [&] {
             TableDef t("Умолчание");
             // Foo is no function a default may use, so the table must be refused as a whole.
             t.addField(FieldDef::text("a", 5)).defaultValue = "Foo(1)";
             db.createTable(t);
         },
         jet::kInvalidArgument},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.run), c.error) << c.what;
    // Nothing of the failed definitions stayed.
    EXPECT_EQ(db.tableNames(), std::vector<std::string>{"Узел"});
    // The two refused indexes on "Узел" must not have been added to its own two.
    EXPECT_EQ(db.tableDef("Узел").indexes.size(), 2u);
}

// Checks that a refused statement changes neither the number of rows nor the row written first.
TEST_F(DatabaseTest, WriteErrorsWriteNothing) {
    addNode("1", "a");
    const std::string name25(25 * 2, '\0');
    std::string cyr25, cyr26;
    // "Ж" takes two bytes in UTF-8, so cyr25 is 50 bytes long but 25 characters. The first two
    // cases thereby show that a field's size counts characters.
    for (int i = 0; i < 25; ++i)
        cyr25 += "Ж";
    cyr26 = cyr25 + "Ж";
    struct Case {
        const char* what;
        std::string sql;
        Params params;
        int error;
    };
    // 'A' clashes with the stored 'a', so the unique key ignores case. An unknown column gives
    // "too few parameters", as in Jet, where a name that is not found counts as a parameter.
    const Case cases[] = {
        {"25 Cyrillic characters fit TEXT(25)", "INSERT INTO [Узел] (kod, uzel) VALUES ('2', ?)", {cyr25}, 0},
        {"26 do not", "INSERT INTO [Узел] (kod, uzel) VALUES ('3', ?)", {cyr26}, jet::kFieldTooSmall},
        {"update too long", "UPDATE [Узел] SET [kod] = ?", {Variant("123456")}, jet::kFieldTooSmall},
        {"duplicate key",
         "INSERT INTO [Узел] (kod, uzel, pr) VALUES ('1', 'A', 'п')",
         {},
         jet::kDuplicateKey},
        {"duplicate counter",
         "INSERT INTO [Узел] (nomer, kod, uzel) VALUES (1, '9', 'z')",
         {},
         jet::kDuplicateKey},
        {"counter not updatable", "UPDATE [Узел] SET [nomer] = 77", {}, jet::kFieldNotUpdatable},
        {"text in a double", "UPDATE [Узел] SET [geodz] = 'abc'", {}, jet::kConversionError},
        {"flag out of range", "UPDATE [Узел] SET [pr_videlen] = 5", {}, jet::kNumericOverflow},
        {"missing table", "DELETE FROM [Нет такой]", {}, jet::kTableNotFound},
        {"missing column", "UPDATE [Узел] SET [нет] = 1", {}, jet::kTooFewParameters},
        {"too few parameters", "UPDATE [Узел] SET [kod] = ?", {}, jet::kTooFewParameters},
        {"syntax", "UPDATE [Узел] SETT [kod] = 1", {}, jet::kSyntaxError},
        {"select is no action", "SELECT * FROM [Узел]", {}, jet::kOperationNotSupported},
    };
    for (const Case& c : cases) {
        // Counted anew for each case, because the first case succeeds and adds a row.
        const long before = rowCount(db, "Узел");
        const int error = errorOf([&] { db.execute(c.sql, c.params); });
        EXPECT_EQ(error, c.error) << c.what;
        if (error != 0) {
            EXPECT_EQ(rowCount(db, "Узел"), before) << c.what;
            Recordset rs(db);
            // nomer 1 is the row added at the start, which several of the failing updates aimed
            // at.
            rs.open("SELECT * FROM [Узел] WHERE nomer = 1");
            EXPECT_EQ(rs.value("kod").toText(), "1") << c.what;
            EXPECT_TRUE(rs.value("geodz").toDouble() == 0) << c.what;
        }
    }
}

// A failed statement inside a transaction must be undone alone, leaving the transaction usable.
TEST_F(DatabaseTest, FailedStatementInTransactionKeepsEarlierWrites) {
    addNode("1", "a");
    // The same kod with another uzel is accepted, so the key spans more than kod.
    addNode("1", "b");
    Transaction tx(db.workspace());
    db.execute("UPDATE [Узел] SET [geodz] = 5 WHERE [uzel] = 'a'");
    // The second row would collide with the first: the whole statement is undone.
    EXPECT_EQ(errorOf([&] { db.execute("UPDATE [Узел] SET [uzel] = 'a'"); }), jet::kDuplicateKey);
    // The commit must still succeed and keep the 5 written before the failure.
    tx.commit();
    Recordset rs(db);
    rs.open("SELECT * FROM [Узел] ORDER BY nomer");
    EXPECT_EQ(rs.value("uzel").toText(), "a");
    EXPECT_EQ(rs.value("geodz").toDouble(), 5.0);
    rs.moveNext();
    EXPECT_EQ(rs.value("uzel").toText(), "b");
}

TEST_F(DatabaseTest, TransactionsNest) {
    Workspace& ws = db.workspace();
    // No transaction is open yet, so there is nothing to commit.
    EXPECT_EQ(errorOf([&] { ws.commitTrans(); }), jet::kNoTransaction);
    ws.beginTrans();
    addNode("1", "outer");
    ws.beginTrans();
    addNode("1", "inner");
    // Undoes the inner level alone: "inner" goes, "outer" stays.
    ws.rollback();
    ws.beginTrans();
    addNode("1", "inner2");
    // Ends the second inner level; the commit after it ends the outer one and makes "outer" and
    // "inner2" permanent, hence 2 rows.
    ws.commitTrans();
    ws.commitTrans();
    EXPECT_EQ(rowCount(db, "Узел"), 2);
    {
        // Destroyed without commit(), the object rolls back, so the count stays at 2.
        Transaction tx(ws);
        addNode("1", "dropped");
    }
    EXPECT_EQ(rowCount(db, "Узел"), 2);
    // The rollback by the destructor must also bring the level back to 0.
    EXPECT_EQ(ws.transactionLevel(), 0);
}

// Begins once through the database and once through its workspace; inTransaction() must follow
// both.
TEST_F(DatabaseTest, InTransactionFollowsTheTransactionsOfTheFile) {
    EXPECT_FALSE(db.inTransaction());
    db.beginTrans();
    EXPECT_TRUE(db.inTransaction());
    addNode("1", "kept");
    db.commitTrans();
    EXPECT_FALSE(db.inTransaction());
    Workspace& ws = db.workspace();
    ws.beginTrans();
    addNode("1", "dropped");
    EXPECT_TRUE(db.inTransaction());
    ws.rollback();
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(rowCount(db, "Узел"), 1);
    // On a closed database the question is answered with false and does not throw.
    db.close();
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(DatabaseTest, CounterValues) {
    addNode("1", "a");
    addNode("1", "b");
    // An explicit number moves the counter on, so the next row gets 11 and the list reads 1, 2,
    // 10, 11.
    db.execute("INSERT INTO [Узел] (nomer, kod, uzel) VALUES (10, '1', 'c')");
    addNode("1", "d");
    Recordset rs(db);
    rs.open("SELECT nomer, uzel FROM [Узел] ORDER BY nomer");
    std::vector<long> numbers;
    for (; !rs.isEOF(); rs.moveNext())
        numbers.push_back(rs.value(0).toLong());
    EXPECT_EQ(numbers, (std::vector<long>{1, 2, 10, 11}));
    Recordset add(db);
    add.open("Узел");
    add.addNew();
    add.setValue("kod", Variant("1"));
    add.setValue("uzel", Variant("e"));
    add.update();
    // Goes to the record just added, since its number is known only after update().
    add.setBookmark(add.lastModified());
    EXPECT_EQ(add.value("nomer").toLong(), 12);
    add.edit();
    // The counter can be read but not set, even while the record is being edited.
    EXPECT_EQ(errorOf([&] { add.setValue("nomer", Variant(5)); }), jet::kFieldNotUpdatable);
}

TEST_F(DatabaseTest, CounterValuesAreNotGivenTwice) {
    // Returns the bookmark of the new record, which the checks below compare with the counter
    // number expected for it.
    auto addByRecordset = [&](const std::string& table, const std::string& uzel) {
        Recordset rs(db);
        rs.open(table);
        rs.addNew();
        rs.setValue("kod", Variant("1"));
        rs.setValue("uzel", Variant(uzel));
        rs.update();
        return rs.lastModified();
    };
    // Reads the number back through SQL, for rows that were not added by a recordset.
    auto numberOf = [&](const std::string& table, const std::string& uzel) {
        Recordset rs(db);
        rs.open("SELECT nomer FROM [" + table + "] WHERE uzel = ?", {Variant(uzel)});
        return rs.value(0).toLong();
    };
    EXPECT_EQ(addByRecordset("Узел", "a"), 1);
    EXPECT_EQ(addByRecordset("Узел", "b"), 2);
    db.execute("DELETE FROM [Узел] WHERE nomer = 2");
    EXPECT_EQ(addByRecordset("Узел", "c"), 3); // not 2 again
    db.execute("DELETE FROM [Узел] WHERE nomer = 3");
    addNode("1", "d"); // by SQL text
    // 3 is gone from the table, yet an insert by SQL text must go on with 4: both ways of adding
    // share one counter.
    EXPECT_EQ(numberOf("Узел", "d"), 4);
    {
        // Two rows in one transaction must get 5 and 6, so the counter moves before the commit.
        Transaction tx(db.workspace());
        EXPECT_EQ(addByRecordset("Узел", "e"), 5);
        EXPECT_EQ(addByRecordset("Узел", "f"), 6);
        tx.commit();
    }
    db.execute("DELETE FROM [Узел] WHERE nomer >= 5");
    // Both numbers from the transaction were deleted, and 5 and 6 must still not come back.
    EXPECT_EQ(addByRecordset("Узел", "g"), 7);
    // The counter has to follow the table to its new name: with 7 deleted, the next row gets 8.
    db.renameTable("Узел", "Узлы");
    db.execute("DELETE FROM [Узлы] WHERE nomer = 7");
    db.execute("INSERT INTO [Узлы] (kod, uzel) VALUES ('1', 'h')");
    EXPECT_EQ(numberOf("Узлы", "h"), 8);
    // 20 is given explicitly and deleted at once; it still counts as used, so the next number is
    // 21.
    db.execute("INSERT INTO [Узлы] (nomer, kod, uzel) VALUES (20, '1', 'i')");
    db.execute("DELETE FROM [Узлы] WHERE nomer = 20");
    EXPECT_EQ(addByRecordset("Узлы", "j"), 21);
}

TEST_F(DatabaseTest, RenameAndDeleteKeepIndexNamesPerTable) {
    addNode("1", "a");
    db.renameTable("узел", "Узел старый");
    EXPECT_FALSE(db.tableExists("Узел"));
    // The index must keep its name, although the table it belongs to is now called something else.
    const TableDef renamed = db.tableDef("Узел старый");
    ASSERT_NE(renamed.primaryIndex(), nullptr);
    EXPECT_EQ(renamed.primaryIndex()->name, "PrimaryKey");
    db.createTable(nodeTable()); // the old name and its index names are free again
    addNode("1", "a");
    // The renamed table takes new rows beside the new "Узел"; with the row carried over it holds
    // 2.
    db.execute("INSERT INTO [Узел старый] (kod, uzel) VALUES ('1', 'b')");
    EXPECT_EQ(rowCount(db, "Узел старый"), 2);
    db.deleteTable("УЗЕЛ СТАРЫЙ");
    // Deleting the old table, named in capitals, must leave the new one alone.
    EXPECT_EQ(db.tableNames(), std::vector<std::string>{"Узел"});
}

TEST_F(DatabaseTest, SelectIntoKeepsDeclaredTypes) {
    addNode("1", "a", 1.5);
    addNode("2", "b", 2.5);
    // Of 1.5 and 2.5 only the second is above 2, so one row is copied.
    EXPECT_EQ(db.execute("SELECT [kod], [uzel], [geodz] INTO [Копия] FROM [Узел] WHERE [geodz] > 2"), 1);
    const TableDef copy = db.tableDef("Копия");
    ASSERT_EQ(copy.fields.size(), 3u);
    // The copy has to keep the width of the text field, not just its being text.
    EXPECT_EQ(copy.fields[1].declaredType(), "TEXT(25)");
    EXPECT_EQ(copy.fields[2].type, DataType::Double);
    EXPECT_EQ(errorOf([&] { db.execute("SELECT * INTO [Копия] FROM [Узел]"); }), jet::kTableExists);
    // The refused second SELECT INTO must not have added rows to the existing copy.
    EXPECT_EQ(rowCount(db, "Копия"), 1);
}

TEST_F(DatabaseTest, AttachedPathInQuery) {
    const std::string other = dir.file("vyd.mdb");
    Database::createDatabase(other);
    {
        // The block closes the second file, so the query below has to attach it by its path.
        Database vyd;
        vyd.open(other);
        TableDef t("VYD");
        t.addField("nom", DataType::Long);
        vyd.createTable(t);
        vyd.execute("INSERT INTO VYD (nom) VALUES (2)");
    }
    addNode("1", "a");
    addNode("1", "b");
    Recordset rs(db);
    // The other file holds the number 2, which is the counter value of "b".
    rs.open("SELECT * FROM [Узел] WHERE [nomer] IN (SELECT [nom] FROM [" + other + "].VYD)");
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value("uzel").toText(), "b");
    // A path to a file that does not exist must be reported as such, not as a missing table.
    EXPECT_EQ(errorOf([&] {
                  db.execute("DELETE FROM [Узел] WHERE nomer IN (SELECT nom FROM [" + dir.file("no.mdb") +
                             "].VYD)");
              }),
              jet::kFileNotFound);
}

TEST_F(DatabaseTest, QueryDefinitions) {
    addNode("1", "a", 1);
    addNode("1", "b", 5);
    db.createQueryDef({"Высокие", "SELECT * FROM [Узел] WHERE [geodz] > 2"});
    // Query names ignore case, so "высокие" clashes with "Высокие".
    EXPECT_EQ(errorOf([&] { db.createQueryDef({"высокие", "SELECT 1"}); }), jet::kObjectExists);
    EXPECT_EQ(db.queryDefs().size(), 1u);
    EXPECT_EQ(db.tableNames(), std::vector<std::string>{"Узел"}); // internal tables are hidden
    Recordset rs(db);
    // A stored query opens by its name like a table; only "b" with 5 is above 2.
    rs.open("Высокие");
    EXPECT_EQ(rs.recordCount(), 1);
    db.deleteQueryDef("ВЫСОКИЕ");
    EXPECT_TRUE(db.queryDefs().empty());
}

TEST_F(DatabaseTest, StatementsFromOutsideValuesAndNames) {
    // The text holds a single quote, a double quote and a whole statement; it must be stored and
    // found again as plain data.
    addNode("1", "O'B\";DROP TABLE [Узел]--");
    SqlText q("SELECT * FROM ");
    // The names are written in another case than in the schema and must still be found.
    q.table("узел").sql(" WHERE ").field("UZEL").sql(" = ").value(Variant("O'B\";DROP TABLE [Узел]--"));
    Recordset rs(db);
    rs.open(q);
    EXPECT_EQ(rs.recordCount(), 1);
    SqlText badTable("DELETE FROM ");
    // table() accepts the name, since its form is valid; that no such table exists comes out in
    // execute().
    badTable.table("Нет");
    EXPECT_EQ(errorOf([&] { db.execute(badTable); }), jet::kTableNotFound);
    SqlText badField("DELETE FROM ");
    badField.table("Узел").sql(" WHERE ").field("нет").sql(" = 1");
    EXPECT_EQ(errorOf([&] { db.execute(badField); }), jet::kItemNotFound);
    SqlText bracket;
    // The bracket would end the quoted name early, so table() itself refuses it, before there is
    // anything to run.
    EXPECT_EQ(errorOf([&] { bracket.table("a]; DROP TABLE x; --"); }), jet::kInvalidName);
    SqlText in("DELETE FROM [Узел] WHERE [nomer] IN ");
    in.valueList({Variant(1), Variant(2)});
    // Of the numbers 1 and 2 only 1 exists, so one row is deleted.
    EXPECT_EQ(db.execute(in), 1);
}

TEST_F(DatabaseTest, TheNamesAfterAStatementThatChangesNoRow) {
    // Each runs on a table "Другая" of no rows; the names read afterwards say whether it is still there.
    const std::pair<const char*, bool> cases[] = {
        {"DELETE FROM [Другая] WHERE nomer = 1", true},
        {" update [Другая] SET uzel = 'x'", true},
        {"INSERT INTO [Другая] (uzel) SELECT uzel FROM [Узел]", true},
        {"DROP TABLE [Другая]", false},
        {"  drop table [Другая]", false},
    };
    // The leading blanks and lower-case keywords matter: a change of the schema must be recognized
    // in those forms too.
    for (const auto& [sql, kept] : cases) {
        SCOPED_TRACE(sql);
        db.createTable(nodeTable("Другая"));
        EXPECT_TRUE(db.tableExists("Другая")); // the names are read here
        // DROP TABLE reports 0 rows just as the other statements do, so the count cannot tell that
        // the schema changed.
        EXPECT_EQ(db.execute(sql), 0);
        EXPECT_EQ(db.tableExists("Другая"), kept);
        // Clears the table away, as the next case creates it again; after a DROP it is already
        // gone.
        if (kept)
            db.deleteTable("Другая");
    }
}

// A name is known in any case, a table's or a column's of any table, and
// the names follow every change of the schema, also the ones made after
// they were first read.
TEST_F(DatabaseTest, NamesFollowTheSchema) {
    // Works on the connection itself, because the names it remembers are not visible through
    // Database.
    Connection& c = DatabaseInternals::connection(db);
    EXPECT_TRUE(db.tableExists("Узел")); // the names are read here
    EXPECT_EQ(c.resolveName("UZEL"), "uzel");
    // Asked before the table exists, so a remembered "unknown" must not outlast the change below.
    EXPECT_FALSE(c.knowsName("ОсобоеПоле"));
    TableDef other = nodeTable("Другая");
    other.addField("ОсобоеПоле", DataType::Long);
    db.createTable(other);
    EXPECT_EQ(c.resolveName("особоеполе"), "ОсобоеПоле");
    EXPECT_EQ(c.resolveName("другая"), "Другая");
    EXPECT_TRUE(c.knowsName("ОСОБОЕПОЛЕ"));
    EXPECT_FALSE(c.knowsName("нет"));
    // "Другая" is empty, so nothing is inserted; the point is that the new column is found in a
    // statement, in lower case.
    db.execute("INSERT INTO [Узел] (kod, uzel) SELECT kod, uzel FROM [Другая] WHERE особоеполе = 1");
    db.deleteTable("Другая");
    // The table returns without the extra field, so the field's name must be forgotten while
    // shared names such as uzel remain.
    db.createTable(nodeTable("Другая"));
    EXPECT_FALSE(c.knowsName("ОсобоеПоле"));
    EXPECT_EQ(c.resolveName("UZEL"), "uzel");
}

TEST_F(DatabaseTest, ReadOnlyRefusesWrites) {
    addNode("1", "a");
    // The row is written first and the file then reopened read-only, so there is something to
    // read.
    db.close();
    db.open(path, OpenOptions{false, true, ""});
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_EQ(errorOf([&] { addNode("1", "b"); }), jet::kReadOnly);
    EXPECT_EQ(errorOf([&] { db.createTable(nodeTable("Другая")); }), jet::kReadOnly);
    Recordset rs(db);
    rs.open("Узел");
    // The recordset opens and reads, but reports that it cannot be updated and refuses addNew().
    EXPECT_FALSE(rs.canUpdate());
    EXPECT_EQ(errorOf([&] { rs.addNew(); }), jet::kReadOnly);
    EXPECT_EQ(rs.recordCount(), 1);
}

TEST(DatabaseOpen, ReadOnlyFolder) {
    // Root may write regardless of the permission bits, so the test would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    const std::string folder = dir.file("program");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/Справочная.mdb";
    Database::createDatabase(path);
    {
        Database db;
        db.open(path);
        db.createTable(nodeTable());
        db.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('1', 'a')");
    }
    // Without write permission on the folder SQLite cannot create a journal or other side files
    // there, so the open must do without them.
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Database db;
    db.open(path, OpenOptions{false, true, ""});
    Recordset rs(db);
    rs.open("Узел");
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(errorOf([&] { db.execute("DELETE FROM [Узел]"); }), jet::kReadOnly);
    db.close();
    // Gives write permission back, because the file in the folder could not be deleted without it.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

TEST_F(DatabaseTest, ExclusiveUseWithinOneProcess) {
    Database second;
    // The fixture has the file open for writing, so exclusive use is refused.
    EXPECT_EQ(errorOf([&] { second.open(path, OpenOptions{true, false, ""}); }), jet::kFileLocked);
    db.close();
    Database exclusive;
    exclusive.open(path, OpenOptions{true, false, ""});
    EXPECT_EQ(errorOf([&] { second.open(path); }), jet::kFileLocked);
    // Exclusive use keeps out a second writer but still admits a reader.
    second.open(path, OpenOptions{false, true, ""});
    Recordset rs(second);
    rs.open("Узел");
    EXPECT_EQ(rs.recordCount(), 0);
    rs.close();
    second.close();
    exclusive.close();
    db.open(path); // the gate is free again
    // On POSIX systems, closing any descriptor of a file drops the process's locks on it, so
    // opening and closing a second database is the critical case for db.
    second.open(path);
    second.close(); // closing one keeps the other's file locks
    addNode("1", "after");
}

TEST(WorkspaceLife, ClosingTheWorkspaceClosesItsDatabases) {
    TempDir dir;
    const std::string a = dir.file("a.mdb"), b = dir.file("b.mdb");
    Database::createDatabase(a);
    Database::createDatabase(b);
    // Declared outside the block, so both databases outlive the workspace they belong to.
    std::unique_ptr<Database> first, second;
    {
        Workspace ws;
        first = std::make_unique<Database>(ws);
        second = std::make_unique<Database>(ws);
        first->open(a);
        second->open(b);
        EXPECT_EQ(ws.databases().size(), 2u);
    }
    // The workspace must have closed them on its way out; their own destructors run later, when it
    // no longer exists.
    EXPECT_FALSE(first->isOpen());
    EXPECT_FALSE(second->isOpen());
    Database exclusive;
    exclusive.open(a, OpenOptions{true, false, ""}); // nothing holds the file any more
}
