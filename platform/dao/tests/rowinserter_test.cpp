// The prepared insert of the layer: values stored as the cursor stores them,
// and the cursor's checks.

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/dao/databaseinternals.h"
#include "platform/dao/oledate.h"
#include "platform/dao/rowinserter.h"
#include "platform/dao/rowupdater.h"
#include "platform/dao/tests/testdb.h"

#include <sqlite3.h>

using namespace pelta::dao;
using namespace pelta::dao::test;

namespace {

struct Fixture {
    TempDir dir;
    std::string path = dir.file("rows.mdb");
    Workspace ws;
    Database db{ws};
    Fixture() {
        Database::createDatabase(path);
        db.open(path);
        db.createTable(nodeTable());
    }
};

} // namespace

TEST(RowInserter, StoresWhatTheCursorStores) {
    Fixture f;
    const double date = *oleDateFromText("2024-03-05");
    {
        Transaction tx(f.ws);
        // Columns in another order and spelling than the table's.
        RowInserter rows(f.db, "узел", {"UZEL", "nomer", "geodz", "pr_videlen", "datenew"});
        EXPECT_EQ(rows.type(0), DataType::Text);
        EXPECT_EQ(rows.type(4), DataType::Date);
        rows.setText(0, "Узел 1");
        rows.setInteger(1, 7);
        rows.setDouble(2, 151.25);
        rows.setInteger(3, -1);
        rows.setDate(4, date);
        rows.insert();
        rows.setText(0, "Узел 2"); // the rest Null
        rows.setInteger(1, 9);
        rows.insert();
        tx.commit();
    }
    // The same values through the cursor.
    Recordset cursor(f.db);
    cursor.open("SELECT * FROM [Узел] ORDER BY nomer", RecordsetType::Snapshot);
    ASSERT_FALSE(cursor.isEOF());
    EXPECT_EQ(cursor.value("nomer").toLong(), 7);
    EXPECT_EQ(cursor.value("uzel").toText(), "Узел 1");
    EXPECT_EQ(cursor.value("pr").toText(), " "); // the default of a column not given
    EXPECT_DOUBLE_EQ(cursor.value("geodz").toDouble(), 151.25);
    EXPECT_EQ(cursor.value("datenew").kind(), Variant::Kind::Date);
    EXPECT_DOUBLE_EQ(cursor.value("datenew").toDate(), date);
    cursor.moveNext();
    EXPECT_EQ(cursor.value("nomer").toLong(), 9);
    EXPECT_TRUE(cursor.value("geodz").isNullish());
    // The given counter is the row id, so a row added later follows it.
    Recordset table(f.db);
    table.open("Узел", RecordsetType::Dynaset);
    table.addNew();
    table.setValue("uzel", Variant("Узел 3"));
    table.update();
    EXPECT_EQ(f.db.execute("DELETE FROM [Узел] WHERE nomer = 10"), 1);
}

TEST(RowInserter, EveryValueLandsInItsOwnRowAndColumn) {
    // Seven rows, three to a statement (two full statements and one of a
    // single row), with the counter given first, in the middle or last, or
    // numbered by the inserter; each row's values differ from every other's.
    struct Case {
        std::vector<std::string> columns;
        bool counterGiven;
    };
    const Case cases[] = {
        {{"nomer", "uzel", "geodz", "kod"}, true},
        {{"uzel", "nomer", "geodz", "kod"}, true},
        {{"uzel", "geodz", "kod", "nomer"}, true},
        {{"kod", "geodz", "uzel"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns[0] + "," + c.columns[1] + "," + c.columns[2]);
        Fixture f;
        {
            Transaction tx(f.ws);
            RowInserter rows(f.db, "Узел", c.columns, 3);
            for (int i = 1; i <= 7; ++i) {
                for (std::size_t k = 0; k < c.columns.size(); ++k) {
                    const std::string& column = c.columns[k];
                    if (column == "nomer")
                        rows.setInteger(k, 100 + i);
                    else if (column == "uzel")
                        rows.setText(k, "У" + std::to_string(i));
                    else if (column == "geodz")
                        rows.setDouble(k, i + 0.5);
                    else
                        rows.setText(k, "k" + std::to_string(i));
                }
                rows.insert();
            }
            rows.flush();
            tx.commit();
        }
        sqlite3_stmt* raw = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(DatabaseInternals::handle(f.db),
                                     "SELECT rowid, nomer, uzel, geodz, kod FROM \"Узел\" ORDER BY rowid", -1,
                                     &raw, nullptr),
                  SQLITE_OK);
        int i = 0;
        while (sqlite3_step(raw) == SQLITE_ROW) {
            ++i;
            // Given: 101..107; numbered: 1..7. The counter is the row id either way.
            const std::int64_t number = c.counterGiven ? 100 + i : i;
            EXPECT_EQ(sqlite3_column_int64(raw, 0), number) << i;
            EXPECT_EQ(sqlite3_column_int64(raw, 1), number) << i;
            EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(raw, 2)), "У" + std::to_string(i));
            EXPECT_EQ(sqlite3_column_double(raw, 3), i + 0.5) << i;
            EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(raw, 4)), "k" + std::to_string(i));
        }
        sqlite3_finalize(raw);
        EXPECT_EQ(i, 7);
    }
}

TEST(RowInserter, KeepsItsOwnCopyOfEveryText) {
    // The caller's text changes (or goes) between setText and the send, with
    // one row to a statement and with several, inside a transaction and outside.
    for (const std::size_t perStatement : {std::size_t{1}, std::size_t{3}})
        for (const bool inTransaction : {true, false}) {
            SCOPED_TRACE(std::to_string(perStatement) + (inTransaction ? " in a transaction" : ""));
            Fixture f;
            {
                std::optional<Transaction> tx;
                if (inTransaction)
                    tx.emplace(f.ws);
                RowInserter rows(f.db, "Узел", {"uzel"}, inTransaction ? perStatement : 1);
                for (const char* name : {"Первый", "Второй"}) {
                    std::string text = name;
                    rows.setText(0, text);
                    text.assign(text.size(), 'X');
                    rows.insert();
                }
                rows.flush();
                if (tx)
                    tx->commit();
            }
            Recordset check(f.db);
            check.open("SELECT uzel FROM [Узел] ORDER BY nomer", RecordsetType::Snapshot);
            std::vector<std::string> names;
            for (; !check.isEOF(); check.moveNext())
                names.push_back(check.value(0).toText());
            EXPECT_EQ(names, (std::vector<std::string>{"Первый", "Второй"}));
        }
}

TEST(RowInserter, RefusesWhatTheLayerRefuses) {
    Fixture f;
    EXPECT_EQ(errorOf([&] { RowInserter(f.db, "Нет такой", {"a"}); }), jet::kTableNotFound);
    EXPECT_EQ(errorOf([&] { RowInserter(f.db, "Узел", {"uzel", "нет"}); }), jet::kItemNotFound);
    EXPECT_EQ(errorOf([&] { RowInserter(f.db, "Узел", {"uzel", "UZEL"}); }), jet::kFieldDefinedTwice);
    RowInserter rows(f.db, "Узел", {"kod", "uzel", "geodz"});
    EXPECT_EQ(errorOf([&] { rows.setText(3, "x"); }), jet::kItemNotFound);
    EXPECT_EQ(errorOf([&] { rows.setDouble(2, std::nan("")); }), jet::kConversionError);
    rows.setText(0, "123456"); // six characters in a TEXT(5)
    EXPECT_EQ(errorOf([&] { rows.insert(); }), jet::kFieldTooSmall);
    rows.setText(0, "ЁЁЁЁЁ"); // five characters, ten bytes: fits
    rows.setText(1, "у");
    rows.insert();
    rows.setText(0, "ЁЁЁЁЁ");
    rows.setText(1, "у");
    EXPECT_EQ(errorOf([&] { rows.insert(); }), jet::kDuplicateKey);
    rows.setText(0, "1");
    rows.setText(2, "not a number");
    EXPECT_EQ(errorOf([&] { rows.insert(); }), jet::kConversionError);
    Recordset check(f.db);
    check.open("SELECT count(*) FROM [Узел]", RecordsetType::Snapshot);
    EXPECT_EQ(check.value(0).toLong(), 1);

    Database readOnly(f.ws);
    OpenOptions oo;
    oo.readOnly = true;
    readOnly.open(f.path, oo);
    EXPECT_EQ(errorOf([&] { RowInserter(readOnly, "Узел", {"uzel"}); }), jet::kReadOnly);
}

TEST(RowInserter, GivenCountersKeepTheHighWaterMark) {
    // Inside a transaction (kept at commit) and outside one (kept at once): a
    // counter of a deleted highest row never comes back.
    for (const bool inTransaction : {true, false}) {
        for (const std::size_t rowsPerStatement : {1u, 2u}) {
            SCOPED_TRACE(std::string(inTransaction ? "in a transaction" : "outside a transaction") + ", " +
                         std::to_string(rowsPerStatement) + " rows a statement");
            Fixture f;
            {
                std::optional<Transaction> tx;
                if (inTransaction)
                    tx.emplace(f.ws);
                RowInserter rows(f.db, "Узел", {"uzel", "nomer"}, rowsPerStatement);
                for (int nomer : {3, 20}) {
                    rows.setText(0, "Узел " + std::to_string(nomer));
                    rows.setInteger(1, nomer);
                    rows.insert();
                }
                rows.flush();
                if (tx)
                    tx->commit();
            }
            EXPECT_EQ(f.db.execute("DELETE FROM [Узел] WHERE nomer = 20"), 1);
            Recordset table(f.db);
            table.open("Узел", RecordsetType::Dynaset);
            table.addNew();
            table.setValue("uzel", Variant("Узел новый"));
            table.update();
            Recordset added(f.db);
            added.open("SELECT nomer FROM [Узел] WHERE uzel = \"Узел новый\"", RecordsetType::Snapshot);
            ASSERT_FALSE(added.isEOF());
            EXPECT_EQ(added.value("nomer").toLong(), 21);
        }
    }
}

namespace {

// How the rows of the numbering cases are added.
enum class Writer { CounterTrigger, Inserter, InserterInPairs };

std::string writerName(Writer writer) {
    return writer == Writer::CounterTrigger ? "counter trigger"
           : writer == Writer::Inserter     ? "inserter"
                                            : "inserter, two rows a statement";
}

// A column of the node rows in counter order.
template <class Value> std::vector<Value> columnOf(Database& db, const std::string& column) {
    std::vector<Value> values;
    Recordset rs(db);
    rs.open("SELECT " + column + " FROM [Узел] ORDER BY nomer", RecordsetType::Snapshot);
    for (; !rs.isEOF(); rs.moveNext()) {
        if constexpr (std::is_same_v<Value, std::string>)
            values.push_back(rs.value(0).toText());
        else
            values.push_back(rs.value(0).toLong());
    }
    return values;
}

std::vector<std::int64_t> nomersOf(Database& db) {
    return columnOf<std::int64_t>(db, "nomer");
}

std::vector<std::string> namesOf(Database& db) {
    return columnOf<std::string>(db, "uzel");
}

std::int64_t storedMark(Database& db) {
    return DatabaseInternals::connection(db).storedCounterNext("Узел");
}

// Rows 1..3 of which the highest is deleted: the counter's mark (4) lies past the highest row.
void addRowsAndDeleteTheHighest(Database& db) {
    for (const char* uzel : {"У1", "У2", "У3"})
        db.execute("INSERT INTO [Узел] (uzel) VALUES (?)", {std::string(uzel)});
    EXPECT_EQ(db.execute("DELETE FROM [Узел] WHERE nomer = 3"), 1);
}

void addRows(Fixture& f, Writer writer, const std::vector<std::string>& names) {
    if (writer == Writer::CounterTrigger) {
        for (const std::string& name : names)
            f.db.execute("INSERT INTO [Узел] (uzel) VALUES (?)", {name});
        return;
    }
    RowInserter rows(f.db, "Узел", {"uzel"}, writer == Writer::InserterInPairs ? 2 : 1);
    for (const std::string& name : names) {
        rows.setText(0, std::string(name)); // a temporary: kept by the inserter until sent
        rows.insert();
    }
    rows.flush();
}

void addWithCursor(Database& db, const std::string& name) {
    Recordset table(db);
    table.open("Узел", RecordsetType::Dynaset);
    table.addNew();
    table.setValue("uzel", Variant(name));
    table.update();
}

} // namespace

TEST(RowInserter, GivenCountersThatAreNoIntegerAreNumberedByTheTrigger) {
    // Integers go without the triggers; Null (set, left out, or set after a
    // number) takes the next number as the trigger gives it, alone and in a
    // statement of three with integers.
    for (const std::size_t rowsPerStatement : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(rowsPerStatement) + " rows a statement");
        Fixture f;
        {
            Transaction tx(f.ws);
            RowInserter rows(f.db, "Узел", {"uzel", "nomer"}, rowsPerStatement);
            ASSERT_TRUE(rows.checksValues());
            const auto add = [&](const char* uzel, const std::function<void()>& setNomer) {
                rows.setText(0, uzel);
                setNomer();
                rows.insert();
            };
            add("А", [&] { rows.setInteger(1, 5); });
            add("Б", [&] { rows.setNull(1); });
            add("В", [&] { rows.setInteger(1, 9); });
            add("Г", [] {});
            add("Д", [&] {
                rows.setInteger(1, 30);
                rows.setNull(1);
            });
            rows.flush();
            tx.commit();
        }
        EXPECT_EQ(namesOf(f.db), (std::vector<std::string>{"А", "Б", "В", "Г", "Д"}));
        EXPECT_EQ(nomersOf(f.db), (std::vector<std::int64_t>{5, 6, 9, 10, 11}));
        EXPECT_EQ(f.db.execute("UPDATE [Узел] SET uzel = uzel WHERE nomer <> rowid"), 0);
        addWithCursor(f.db, "Е");
        EXPECT_EQ(nomersOf(f.db).back(), 12);
    }
}

TEST(RowInserter, NumbersRowsAsTheCounterTriggerDoes) {
    // Rows without a counter value get the numbers and leave the mark the
    // table's counter trigger gives them, inside a transaction and outside one;
    // a cursor's row added next follows them.
    for (const bool inTransaction : {true, false}) {
        for (const Writer writer : {Writer::CounterTrigger, Writer::Inserter, Writer::InserterInPairs}) {
            SCOPED_TRACE(std::string(inTransaction ? "in a transaction, " : "outside a transaction, ") +
                         writerName(writer));
            Fixture f;
            addRowsAndDeleteTheHighest(f.db);
            ASSERT_EQ(storedMark(f.db), 4);
            std::optional<Transaction> tx;
            if (inTransaction)
                tx.emplace(f.ws);
            addRows(f, writer, {"А", "Б", "В"});
            addWithCursor(f.db, "Г"); // in the same transaction
            if (tx)
                tx->commit();
            EXPECT_EQ(nomersOf(f.db), (std::vector<std::int64_t>{1, 2, 4, 5, 6, 7}));
            EXPECT_EQ(namesOf(f.db), (std::vector<std::string>{"У1", "У2", "А", "Б", "В", "Г"}));
            EXPECT_EQ(storedMark(f.db), 8);
            // Deleting the highest rows gives none of their numbers back.
            EXPECT_EQ(f.db.execute("DELETE FROM [Узел] WHERE nomer >= 6"), 2);
            addRows(f, writer, {"Д"});
            addWithCursor(f.db, "Е");
            EXPECT_EQ(nomersOf(f.db), (std::vector<std::int64_t>{1, 2, 4, 5, 8, 9}));
            EXPECT_EQ(storedMark(f.db), 10);
        }
    }
}

TEST(RowInserter, RolledBackRowsLeaveTheCounterAsItWas) {
    Fixture f;
    addRowsAndDeleteTheHighest(f.db);
    {
        Transaction tx(f.ws);
        addRows(f, Writer::Inserter, {"А", "Б"});
        EXPECT_EQ(nomersOf(f.db), (std::vector<std::int64_t>{1, 2, 4, 5}));
    } // rolled back
    EXPECT_EQ(nomersOf(f.db), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(storedMark(f.db), 4);
    {
        Transaction tx(f.ws);
        addRows(f, Writer::Inserter, {"В"});
        tx.commit();
    }
    EXPECT_EQ(nomersOf(f.db), (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_EQ(storedMark(f.db), 5);
}

TEST(RowInserter, RowsInGroupsAreSentWhenTheGroupIsFullOrFlushed) {
    Fixture f;
    Transaction tx(f.ws);
    RowInserter rows(f.db, "Узел", {"kod", "uzel", "geodz"}, 3);
    const auto add = [&](const char* uzel, double geodz) {
        rows.setText(0, "1");
        rows.setText(1, std::string(uzel));
        rows.setDouble(2, geodz);
        rows.insert();
    };
    add("А", 1.5);
    add("Б", 2.5);
    EXPECT_TRUE(nomersOf(f.db).empty()); // not sent yet
    add("В", 3.5);
    EXPECT_EQ(nomersOf(f.db), (std::vector<std::int64_t>{1, 2, 3}));
    add("Г", 4.5);
    rows.flush();
    rows.flush(); // nothing left to send
    EXPECT_EQ(namesOf(f.db), (std::vector<std::string>{"А", "Б", "В", "Г"}));
    Recordset check(f.db);
    check.open("SELECT geodz FROM [Узел] WHERE uzel = \"Г\"", RecordsetType::Snapshot);
    ASSERT_FALSE(check.isEOF());
    EXPECT_DOUBLE_EQ(check.value(0).toDouble(), 4.5);

    // A refused row fails the call that sends its group, which leaves the whole
    // group out; the numbers go on as if it had never been inserted.
    add("Д", 5.5);
    add("А", 6.5); // the key of "А" again
    EXPECT_EQ(errorOf([&] { rows.flush(); }), jet::kDuplicateKey);
    add("Е", 7.5);
    rows.flush();
    tx.commit();
    EXPECT_EQ(namesOf(f.db), (std::vector<std::string>{"А", "Б", "В", "Г", "Е"}));
    EXPECT_EQ(nomersOf(f.db), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(storedMark(f.db), 6);
}

TEST(RowInserter, ARefusedGroupLeavesNoneOfItsRowsWhereverTheRefusedRowIs) {
    // The rows of a group before the refused one were inserted when the group
    // was refused; they are taken out again, whether the refusal is a key
    // SQLite finds taken (checks vouched for) or a value it checks itself.
    struct Refusal {
        const char* what;
        std::function<void(RowInserter&)> set; // the refused row's own value
        int error;
    };
    const std::vector<Refusal> refusals = {
        {"a key taken", [](RowInserter& r) { r.setText(1, std::string("А")); }, jet::kDuplicateKey},
        {"a text in a Double", [](RowInserter& r) { r.setText(2, "не число"); }, jet::kConversionError},
    };
    for (const Refusal& refusal : refusals) {
        for (const std::size_t refusedAt : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
            SCOPED_TRACE(std::string(refusal.what) + ", refused row " + std::to_string(refusedAt));
            Fixture f;
            Transaction tx(f.ws);
            RowInserter rows(f.db, "Узел", {"kod", "uzel", "geodz"}, 3);
            const auto add = [&](const std::string& uzel) {
                rows.setText(0, "1");
                rows.setText(1, uzel);
                rows.setDouble(2, 1.5);
            };
            add("А");
            rows.insert();
            rows.flush();
            int error = 0;
            for (std::size_t r = 0; r < 3 && error == 0; ++r) {
                add("Б" + std::to_string(r));
                if (r == refusedAt)
                    refusal.set(rows);
                error = errorOf([&] { rows.insert(); });
            }
            if (error == 0)
                error = errorOf([&] { rows.flush(); });
            EXPECT_EQ(error, refusal.error);
            EXPECT_EQ(namesOf(f.db), (std::vector<std::string>{"А"}));
            // The next rows take the numbers the refused ones had.
            add("В");
            rows.insert();
            rows.flush();
            tx.commit();
            EXPECT_EQ(namesOf(f.db), (std::vector<std::string>{"А", "В"}));
            EXPECT_EQ(nomersOf(f.db), (std::vector<std::int64_t>{1, 2}));
            EXPECT_EQ(storedMark(f.db), 3);
        }
    }
}

TEST(RowInserter, ARefusedGroupTakesOutOnlyItsOwnRows) {
    // A row written past the layer holds a number the group was given: the
    // group is refused there, and of the numbers it was given only those it
    // wrote are taken out again.
    Fixture f;
    Transaction tx(f.ws);
    const auto add = [](RowInserter& rows, const std::string& uzel) {
        rows.setText(0, "1");
        rows.setText(1, uzel);
        rows.setDouble(2, 1.5);
        rows.insert();
    };
    {
        RowInserter rows(f.db, "Узел", {"kod", "uzel", "geodz"}, 3);
        add(rows, "А");
        rows.flush();
    }
    ASSERT_EQ(sqlite3_exec(DatabaseInternals::handle(f.db),
                           "INSERT INTO \"Узел\" (nomer, kod, uzel, pr) VALUES (3, '2', 'чужой', 'П')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    RowInserter rows(f.db, "Узел", {"kod", "uzel", "geodz"}, 3);
    add(rows, "Б");
    add(rows, "В");
    EXPECT_EQ(errorOf([&] { add(rows, "Г"); }), jet::kDuplicateKey);
    tx.commit();
    EXPECT_EQ(namesOf(f.db), (std::vector<std::string>{"А", "чужой"}));
    EXPECT_EQ(nomersOf(f.db), (std::vector<std::int64_t>{1, 3}));
}

TEST(RowUpdater, ChangesTheNamedColumnsOfTheKeyedRowsOnly) {
    Fixture f;
    {
        Transaction tx(f.ws);
        RowInserter rows(f.db, "Узел", {"nomer", "uzel", "geodz", "pr_videlen"});
        for (int i = 1; i <= 3; ++i) {
            rows.setInteger(0, i);
            rows.setText(1, "Узел " + std::to_string(i));
            rows.setDouble(2, 100.0 + i);
            rows.setInteger(3, 0);
            rows.insert();
        }
        tx.commit();
    }
    {
        Transaction tx(f.ws);
        RowUpdater update(f.db, "узел", {"GEODZ", "pr_videlen"}, "NOMER");
        update.setDouble(0, 7.5);
        update.setDouble(1, -1);
        EXPECT_EQ(update.update(2), 1);
        update.setNull(0); // the rest of the pending row was cleared: pr_videlen goes Null too
        EXPECT_EQ(update.update(3), 1);
        EXPECT_EQ(update.update(99), 0);
        tx.commit();
    }
    Recordset cursor(f.db);
    cursor.open("SELECT * FROM [Узел] ORDER BY nomer", RecordsetType::Snapshot);
    EXPECT_DOUBLE_EQ(cursor.value("geodz").toDouble(), 101.0);
    EXPECT_EQ(cursor.value("uzel").toText(), "Узел 1");
    cursor.moveNext();
    EXPECT_DOUBLE_EQ(cursor.value("geodz").toDouble(), 7.5);
    EXPECT_TRUE(cursor.value("pr_videlen").toBool());
    EXPECT_EQ(cursor.value("uzel").toText(), "Узел 2");
    cursor.moveNext();
    EXPECT_TRUE(cursor.value("geodz").isNullish());
    EXPECT_TRUE(cursor.value("pr_videlen").isNullish());

    EXPECT_EQ(errorOf([&] { RowUpdater(f.db, "Нет такой", {"a"}, "nomer"); }), jet::kTableNotFound);
    EXPECT_EQ(errorOf([&] { RowUpdater(f.db, "Узел", {"geodz"}, "нет"); }), jet::kItemNotFound);
    RowUpdater update(f.db, "Узел", {"geodz"}, "nomer");
    EXPECT_EQ(errorOf([&] { update.setDouble(0, std::nan("")); }), jet::kConversionError);
    EXPECT_EQ(errorOf([&] { update.setDouble(1, 1.0); }), jet::kItemNotFound);
    Database readOnly(f.ws);
    OpenOptions oo;
    oo.readOnly = true;
    readOnly.open(f.path, oo);
    EXPECT_EQ(errorOf([&] { RowUpdater(readOnly, "Узел", {"geodz"}, "nomer"); }), jet::kReadOnly);
}

namespace {

// Runs SQLite text on the connection behind `db`, as a writer outside the layer would.
int rawExec(Database& db, const std::string& sql) {
    return sqlite3_exec(DatabaseInternals::handle(db), sql.c_str(), nullptr, nullptr, nullptr) & 0xff;
}

} // namespace

TEST(RowInserter, ChecksValuesItselfOnlyOnTablesWithTheLayersOwnChecks) {
    Fixture f;
    Transaction tx(f.ws);
    // Left out, "pr" takes its default " ", which passes its checks.
    EXPECT_TRUE(RowInserter(f.db, "Узел", {"kod", "uzel"}).checksValues());
    // A given counter too: an integer one is the row id, which the triggers would leave alone.
    EXPECT_TRUE(RowInserter(f.db, "Узел", {"nomer", "uzel"}).checksValues());

    TableDef strict("Строгая");
    strict.addField(FieldDef::text("a", 5)).allowZeroLength = false;
    strict.addField(FieldDef::text("b", 5)).defaultValue = "\"\"";
    f.db.createTable(strict);
    EXPECT_TRUE(RowInserter(f.db, "Строгая", {"a", "b"}).checksValues());
    // "a" left out is Null (no check fails on Null); "b" left out would be "", refused.
    EXPECT_TRUE(RowInserter(f.db, "Строгая", {"b"}).checksValues());
    f.db.appendField("Строгая", FieldDef::text("c", 3));
    EXPECT_TRUE(RowInserter(f.db, "Строгая", {"a", "b", "c"}).checksValues());
    TableDef refusedDefault("ПустоеПоУмолчанию");
    FieldDef& d = refusedDefault.addField(FieldDef::text("d", 5));
    d.allowZeroLength = false;
    d.defaultValue = "\"\"";
    refusedDefault.addField(FieldDef::text("e", 5));
    f.db.createTable(refusedDefault);
    EXPECT_FALSE(RowInserter(f.db, "ПустоеПоУмолчанию", {"e"}).checksValues());

    // A trigger or a check of someone else's: SQLite checks every row.
    ASSERT_EQ(rawExec(f.db, "CREATE TRIGGER \"чужой\" AFTER INSERT ON \"Узел\" BEGIN SELECT 1; END"),
              SQLITE_OK);
    EXPECT_FALSE(RowInserter(f.db, "Узел", {"kod", "uzel"}).checksValues());
    ASSERT_EQ(rawExec(f.db, "CREATE TABLE \"Чужая\" (\"a\" TEXT(5) COLLATE JETNOCASE, CONSTRAINT \"len:a\" "
                            "CHECK(length(\"a\")<=5), CHECK (\"a\" <> 'x'))"),
              SQLITE_OK);
    EXPECT_FALSE(RowInserter(f.db, "Чужая", {"a"}).checksValues());
}

TEST(RowInserter, ValuesItCannotVouchForMeetSQLitesChecks) {
    // Each bad value refuses its statement with the layer's error, inside a
    // transaction, one row a statement and four; the good rows around it stay.
    struct Case {
        const char* what;
        std::function<void(RowInserter&)> set;
        int error; // 0: stored
    };
    const std::vector<Case> cases = {
        {"five letters of two bytes in a TEXT(5)", [](RowInserter& r) { r.setText(0, "ЁЁЁЁЁ"); }, 0},
        {"six characters in a TEXT(5)", [](RowInserter& r) { r.setText(0, "ЁЁЁЁЁЁ"); }, jet::kFieldTooSmall},
        {"a Boolean of 2", [](RowInserter& r) { r.setInteger(3, 2); }, jet::kNumericOverflow},
        {"a Boolean of -1", [](RowInserter& r) { r.setInteger(3, -1); }, 0},
        {"a text in a Double", [](RowInserter& r) { r.setText(2, "не число"); }, jet::kConversionError},
        {"a number as text in a Double", [](RowInserter& r) { r.setText(2, "2.5"); }, 0},
        {"a fraction in a Boolean", [](RowInserter& r) { r.setDouble(3, 0.5); }, jet::kConversionError},
        {"a whole Double in a Boolean", [](RowInserter& r) { r.setDouble(3, 1.0); }, 0},
        {"an integer in a Double", [](RowInserter& r) { r.setInteger(2, 7); }, 0},
        {"a number in a text", [](RowInserter& r) { r.setInteger(0, 123456); }, jet::kFieldTooSmall},
    };
    for (const std::size_t perStatement : {std::size_t{1}, std::size_t{4}}) {
        Fixture f;
        TableDef strict("Строгая");
        strict.addField(FieldDef::text("name", 5)).allowZeroLength = false;
        strict.addField(FieldDef::of("count", DataType::Long)).required = true;
        f.db.createTable(strict);
        Transaction tx(f.ws);
        RowInserter rows(f.db, "Узел", {"kod", "uzel", "geodz", "pr_videlen"}, perStatement);
        ASSERT_TRUE(rows.checksValues());
        std::vector<std::string> stored;
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", rows a statement: " + std::to_string(perStatement));
            const std::string name = "у" + std::to_string(++n);
            rows.setText(1, name);
            c.set(rows);
            const int error = errorOf([&] {
                rows.insert();
                rows.flush();
            });
            EXPECT_EQ(error, c.error);
            if (error == 0)
                stored.push_back(name);
        }
        RowInserter names(f.db, "Строгая", {"name", "count"});
        ASSERT_TRUE(names.checksValues());
        names.setText(0, "");
        names.setInteger(1, 1);
        EXPECT_EQ(errorOf([&] { names.insert(); }), jet::kZeroLength);
        names.setText(0, " "); // a value without a count: SQLite's NOT NULL holds without its checks too
        EXPECT_EQ(errorOf([&] { names.insert(); }), jet::kFieldRequired);
        names.setText(0, " ");
        names.setInteger(1, 1);
        names.insert();
        tx.commit();
        EXPECT_EQ(namesOf(f.db), stored);
    }
}

TEST(RowInserter, CountsCharactersAsSQLiteDoes) {
    // A text fits a field as long as SQLite's length() of it and not a
    // shorter one: broken UTF-8 and a NUL inside included.
    const std::vector<std::string> texts = {"abc",
                                            "Ёж",
                                            std::string("\xd0", 1),
                                            "\x80\x80",
                                            std::string("a\0bc", 4),
                                            "\xf0\x9f\x98\x80x",
                                            "\xc0\x80\x80\x80z",
                                            "\xe2\x82"};
    Fixture f;
    TableDef sizes("Размеры");
    for (int size = 1; size <= 8; ++size)
        sizes.addField(FieldDef::text("t" + std::to_string(size), size));
    f.db.createTable(sizes);
    sqlite3* raw = DatabaseInternals::handle(f.db);
    for (const std::string& text : texts) {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT length(?1)", -1, &s, nullptr), SQLITE_OK);
        sqlite3_bind_text(s, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        const int length = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        ASSERT_GE(length, 1);
        ASSERT_LE(length, 8);
        Transaction tx(f.ws);
        for (const int size : {length, length - 1}) {
            if (size < 1)
                continue;
            SCOPED_TRACE("length " + std::to_string(length) + ", field of " + std::to_string(size));
            RowInserter rows(f.db, "Размеры", {"t" + std::to_string(size)});
            ASSERT_TRUE(rows.checksValues());
            rows.setText(0, text);
            EXPECT_EQ(errorOf([&] { rows.insert(); }), size == length ? 0 : jet::kFieldTooSmall);
        }
        tx.commit();
    }
}

TEST(RowInserter, LeavesNoOtherWriteUnchecked) {
    Fixture f;
    addRowsAndDeleteTheHighest(f.db);
    {
        Transaction tx(f.ws);
        RowInserter rows(f.db, "Узел", {"kod", "uzel"}, 2);
        ASSERT_TRUE(rows.checksValues());
        const auto add = [&](const char* uzel) {
            rows.setText(0, "1");
            rows.setText(1, std::string(uzel));
            rows.insert();
        };
        add("А");
        add("Б"); // sent without SQLite's checks
        // Writes of the layer that follow get SQLite's checks and triggers again.
        EXPECT_EQ(errorOf([&] { f.db.execute("UPDATE [Узел] SET kod = '123456' WHERE uzel = 'А'"); }),
                  jet::kFieldTooSmall);
        add("В");
        add("Г");
        Recordset cursor(f.db);
        cursor.open("SELECT * FROM [Узел] WHERE uzel = 'Б'", RecordsetType::Dynaset);
        cursor.deleteRecord();
        cursor.addNew();
        cursor.setValue("uzel", Variant(std::string("Б")));
        cursor.update();
        add("Д");
        add("Е");
        f.db.execute("INSERT INTO [Узел] (uzel) VALUES ('Ж')"); // numbered by the counter trigger
        EXPECT_EQ(errorOf([&] { f.db.execute("UPDATE [Узел] SET nomer = 99 WHERE uzel = 'Ж'"); }),
                  jet::kFieldNotUpdatable);
        // A write that does not go through the layer is refused outright.
        add("З");
        add("И");
        EXPECT_EQ(rawExec(f.db, "UPDATE \"Узел\" SET kod = '123456'"), SQLITE_AUTH);
        EXPECT_EQ(rawExec(f.db, "INSERT INTO \"Узел\"(uzel) VALUES ('К')"), SQLITE_AUTH);
        tx.commit();
    }
    // The inserter gone, SQLite checks every write again.
    EXPECT_EQ(rawExec(f.db, "UPDATE \"Узел\" SET kod = '123456'"), SQLITE_CONSTRAINT);
    EXPECT_EQ(rawExec(f.db, "INSERT INTO \"Узел\"(uzel) VALUES ('К')"), SQLITE_OK);
    EXPECT_EQ(namesOf(f.db),
              (std::vector<std::string>{"У1", "У2", "А", "В", "Г", "Б", "Д", "Е", "Ж", "З", "И", "К"}));
    EXPECT_EQ(nomersOf(f.db), (std::vector<std::int64_t>{1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(storedMark(f.db), 15);
}

TEST(RowInserter, StoresBlobsByteForByte) {
    // Bytes with zeros inside and no bytes at all (an empty blob, not Null),
    // one row a statement and three, inside a transaction and outside; the
    // caller's buffer is overwritten before the send.
    const std::vector<std::string> blobs = {std::string("\x01\x00\x00\x00\xff\x00\x41\x00", 8), std::string(),
                                            std::string(1, '\0')};
    for (const std::size_t perStatement : {std::size_t{1}, std::size_t{3}})
        for (const bool inTransaction : {true, false}) {
            if (!inTransaction && perStatement > 1)
                continue;
            SCOPED_TRACE(std::to_string(perStatement) + (inTransaction ? " in a transaction" : ""));
            Fixture f;
            TableDef shapes("Фигуры");
            shapes.addField(FieldDef::counter("ID"));
            shapes.addField("SHAPE", DataType::LongBinary);
            shapes.addField(FieldDef::text("name", 5));
            shapes.addIndex(IndexDef::primaryKey("ID"));
            f.db.createTable(shapes);
            {
                std::optional<Transaction> tx;
                if (inTransaction)
                    tx.emplace(f.ws);
                RowInserter rows(f.db, "Фигуры", {"SHAPE", "name"}, perStatement);
                for (const std::string& blob : blobs) {
                    std::string buffer = blob;
                    rows.setBinary(0, buffer);
                    rows.setText(1, "ф");
                    buffer.assign(buffer.size(), 'X');
                    rows.insert();
                }
                // Six bytes in a TEXT(5): SQLite's check refuses them.
                rows.setBinary(1, "123456");
                EXPECT_EQ(errorOf([&] {
                              rows.insert();
                              rows.flush();
                          }),
                          jet::kFieldTooSmall);
                rows.flush();
                if (tx)
                    tx->commit();
            }
            // Read back through SQLite itself.
            sqlite3_stmt* raw = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(DatabaseInternals::handle(f.db),
                                         "SELECT typeof(SHAPE), SHAPE FROM \"Фигуры\" ORDER BY ID", -1, &raw,
                                         nullptr),
                      SQLITE_OK);
            std::vector<std::string> stored;
            while (sqlite3_step(raw) == SQLITE_ROW) {
                EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)), "blob");
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(raw, 1));
                stored.emplace_back(bytes ? bytes : "",
                                    static_cast<std::size_t>(sqlite3_column_bytes(raw, 1)));
            }
            sqlite3_finalize(raw);
            EXPECT_EQ(stored, blobs);
        }
}

namespace {

// Every row of `table` in row-id order, each value as SQLite quotes it (the
// storage class shown: 5 and 5.0 differ).
std::vector<std::string> quotedRows(Database& db, const std::string& table) {
    std::vector<std::string> rows;
    sqlite3_stmt* raw = nullptr;
    const std::string sql =
        "SELECT quote(nomer) || '|' || quote(a) || '|' || quote(b) FROM \"" + table + "\" ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(DatabaseInternals::handle(db), sql.c_str(), -1, &raw, nullptr), SQLITE_OK);
    while (sqlite3_step(raw) == SQLITE_ROW)
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
    sqlite3_finalize(raw);
    return rows;
}

} // namespace

// The batched update leaves every row as the one-row update called in the
// same order does, over batches of many rows: a key given again (the later
// values stay, also within a batch), a key no row has, a key two rows have
// (a table without a unique key), Null, negative zero, a whole number.
TEST(RowBatchUpdater, LeavesTheRowsAsTheOneRowUpdateInTheSameOrder) {
    Fixture f;
    for (const char* name : {"Одна", "Пакет"}) {
        TableDef t(name);
        t.addField("nomer", DataType::Long);
        t.addField("a", DataType::Double);
        t.addField("b", DataType::Double);
        f.db.createTable(t);
        Transaction tx(f.ws);
        RowInserter rows(f.db, name, {"nomer", "a", "b"});
        for (int i = 1; i <= 700; ++i) {
            rows.setInteger(0, i == 700 ? 5 : i); // 5 twice
            rows.setDouble(1, i);
            rows.setDouble(2, i);
            rows.insert();
        }
        tx.commit();
    }
    struct Step {
        std::int64_t key;
        std::optional<double> a, b;
    };
    std::vector<Step> steps;
    for (int i = 600; i >= 1; i -= 2) // over two full batches and a shorter one
        steps.push_back({i, i * 0.5, std::nullopt});
    steps.push_back({4, -0.0, 3.0});
    steps.push_back({4, 1.25, std::nullopt});  // the same key again, in the same batch
    steps.push_back({5, 2.0, 2.0});            // two rows
    steps.push_back({9999, 1.0, 1.0});         // no row
    steps.push_back({600, std::nullopt, 7.0}); // again, in the last batch

    int oneByOne = 0;
    int batched = 0;
    {
        Transaction tx(f.ws);
        RowUpdater one(f.db, "Одна", {"a", "b"}, "nomer");
        RowBatchUpdater batch(f.db, "Пакет", {"A", "b"}, "NOMER");
        EXPECT_EQ(batch.columnCount(), 2u);
        for (const Step& s : steps) {
            for (std::size_t c = 0; c < 2; ++c) {
                const std::optional<double>& v = c == 0 ? s.a : s.b;
                if (v) {
                    one.setDouble(c, *v);
                    batch.setDouble(c, *v);
                } else {
                    one.setNull(c);
                    batch.setNull(c);
                }
            }
            oneByOne += one.update(s.key);
            batch.add(s.key);
        }
        batched = batch.flush();
        EXPECT_EQ(batch.flush(), 0); // nothing left
        tx.commit();
    }
    EXPECT_EQ(batched, oneByOne);
    const std::vector<std::string> expected = quotedRows(f.db, "Одна");
    EXPECT_EQ(quotedRows(f.db, "Пакет"), expected);
    EXPECT_EQ(expected[3], "4|1.25|NULL");
    EXPECT_EQ(expected[6], "7|7.0|7.0"); // untouched
}

TEST(RowBatchUpdater, RefusesAsTheOneRowUpdate) {
    Fixture f;
    {
        Transaction tx(f.ws);
        RowInserter rows(f.db, "Узел", {"nomer", "uzel"});
        for (int i = 1; i <= 2; ++i) {
            rows.setInteger(0, i);
            rows.setText(1, "Узел " + std::to_string(i));
            rows.insert();
        }
        tx.commit();
    }
    EXPECT_EQ(errorOf([&] { RowBatchUpdater(f.db, "Нет такой", {"a"}, "nomer"); }), jet::kTableNotFound);
    EXPECT_EQ(errorOf([&] { RowBatchUpdater(f.db, "Узел", {"geodz"}, "нет"); }), jet::kItemNotFound);
    RowBatchUpdater update(f.db, "Узел", {"geodz"}, "nomer");
    EXPECT_EQ(errorOf([&] { update.setDouble(0, std::nan("")); }), jet::kConversionError);
    EXPECT_EQ(errorOf([&] { update.setDouble(0, HUGE_VAL); }), jet::kConversionError);
    EXPECT_EQ(errorOf([&] { update.setDouble(1, 1.0); }), jet::kItemNotFound);
    Database readOnly(f.ws);
    OpenOptions oo;
    oo.readOnly = true;
    readOnly.open(f.path, oo);
    EXPECT_EQ(errorOf([&] { RowBatchUpdater(readOnly, "Узел", {"geodz"}, "nomer"); }), jet::kReadOnly);

    // A row the database refuses fails the batch that holds it, when it is stored.
    ASSERT_EQ(rawExec(f.db, "CREATE TRIGGER \"отказ\" BEFORE UPDATE ON \"Узел\" WHEN NEW.nomer = 2 "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_OK);
    RowBatchUpdater refused(f.db, "Узел", {"geodz"}, "nomer");
    refused.setDouble(0, 1.0);
    refused.add(1);
    refused.setDouble(0, 2.0);
    EXPECT_EQ(errorOf([&] { refused.add(2); }), 0); // only queued
    EXPECT_NE(errorOf([&] { refused.flush(); }), 0);
}
