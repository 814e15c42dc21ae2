// Faults of the database layer met with hostile or old files and statements:
// opening changes nothing, the password gate holds for attached files, sizes
// stay in range, filters stay inside their parentheses, LIKE stays linear,
// names resolve per table, text expressions ignore case, computed columns take
// their values' types, a broken view spoils only itself.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/dao/databaseinternals.h"
#include "platform/dao/jetsql.h"
#include "platform/dao/tests/testdb.h"

using namespace pelta::dao;
using namespace pelta::dao::test;

namespace {

// A file that cannot be opened gives an empty string and no error, so a test that indexes the
// result or compares two of them should first make sure there is something in it.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Any failure of stat counts as absent, and a folder of that name counts as present.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Runs SQLite text on the file as another program would (no checks of ours).
void rawExec(Database& db, const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(DatabaseInternals::handle(db), sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it. The check comes last because a failed
    // ASSERT returns at once; it leaves only this helper, and the calling test goes on with the
    // failure recorded.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

class LayerFaults : public DbFixture {};

} // namespace

// Opening ---------------------------------------------------------------------

TEST_F(LayerFaults, OpeningChangesNoByteAndKeepsTheRollbackJournal) {
    addNode("1", "a");
    // The bytes are compared only while no connection is open, so each reader below has a scope of
    // its own that closes it before the next read of the file.
    db.close();
    const std::string before = fileBytes(path);
    ASSERT_GT(before.size(), 20u);
    EXPECT_EQ(before[18], 1); // rollback journal: write and read versions 1
    EXPECT_EQ(before[19], 1);
    {
        Database reader;
        reader.open(path); // read-write, reads only
        Recordset rs(reader);
        rs.open("Узел");
        EXPECT_EQ(rs.recordCount(), 1);
    }
    {
        Database reader;
        // The second member asks for read-only and the third is the password, which this file does
        // not have.
        reader.open(path, OpenOptions{false, true, ""});
        Recordset rs(reader);
        rs.open("Узел");
        EXPECT_EQ(rs.recordCount(), 1);
    }
    EXPECT_EQ(fileBytes(path), before);
    // Comparing the main file is not enough, as an open could leave a log or journal beside it.
    for (const char* side : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(exists(path + side)) << side;
    db.open(path);
    addNode("2", "b");
    db.close();
    const std::string after = fileBytes(path);
    EXPECT_EQ(after[18], 1); // a write keeps the journal mode
    EXPECT_FALSE(exists(path + "-wal"));
}

TEST_F(LayerFaults, WalFileOfAnEarlierVersionOpensReadOnlyWithoutSideFiles) {
    addNode("1", "a");
    rawExec(db, "PRAGMA journal_mode=WAL");
    db.close(); // the last connection empties and removes the log
    // Closing removes the log but leaves the mode in the file's header, so the next open still
    // meets a WAL file.
    ASSERT_EQ(fileBytes(path)[18], 2);
    // A folder that cannot hold the shared-memory file: its name is taken by a folder.
    ASSERT_EQ(::mkdir((path + "-shm").c_str(), 0755), 0);
    // SQLite normally needs the -shm file to read a WAL database. With that name taken by a
    // folder, the open succeeds only if it can do without one.
    Database reader;
    reader.open(path, OpenOptions{false, true, ""});
    Recordset rs(reader);
    rs.open("Узел");
    EXPECT_EQ(rs.recordCount(), 1);
    rs.close();
    reader.close();
    ::rmdir((path + "-shm").c_str());
}

// If the stored password hash is damaged, the file has to stay closed: the damage must count
// neither as having no password nor as a match.
TEST(LayerGate, DamagedPasswordRecordsDoNotOpen) {
    TempDir dir;
    const char* damages[] = {"NULL", "X'00'", "''", "'zz'", "1"};
    for (const char* damage : damages) {
        // The name comes from the length of the damage, and NULL and 'zz' are both 4 long. The
        // fourth round therefore creates its database over that of the first, gate4.mdb.
        const std::string path = dir.file(std::string("gate") + std::to_string(std::strlen(damage)) + ".mdb");
        Database::createDatabase(path, CreateOptions{"secret", 1, true});
        {
            // The damage is done through a connection opened with the right password, and the
            // scope closes it so that the opens below read the record afresh.
            Database db;
            db.open(path, OpenOptions{false, false, "secret"});
            rawExec(db, std::string("UPDATE pelta_security SET value = ") + damage +
                            " WHERE name = 'password.hash'");
        }
        Database db;
        EXPECT_EQ(errorOf([&] { db.open(path); }), jet::kWrongPassword) << damage;
        // Even the right password is refused, because there is no longer a valid hash to compare
        // it with.
        EXPECT_EQ(errorOf([&] {
                      db.open(path, OpenOptions{false, false, "secret"});
                  }),
                  jet::kWrongPassword)
            << damage;
    }
}

TEST_F(LayerFaults, AttachedFilesPassTheGate) {
    const std::string protectedPath = dir.file("protected.mdb");
    Database::createDatabase(protectedPath, CreateOptions{"secret", 1, false});
    {
        Database other;
        other.open(protectedPath, OpenOptions{false, false, "secret"});
        other.createTable(nodeTable());
        other.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('1', 'тайна')");
    }
    // A path in this form makes the translator have the file attached, so each statement using the
    // prefix must pass the password check first.
    const std::string prefix = "[" + protectedPath + "].";
    EXPECT_EQ(errorOf([&] { db.execute("DELETE FROM " + prefix + "pelta_security"); }), jet::kWrongPassword);
    EXPECT_EQ(errorOf([&] { db.execute("DELETE FROM " + prefix + "[Узел]"); }), jet::kWrongPassword);
    Recordset rs(db);
    EXPECT_EQ(errorOf([&] { rs.open("SELECT * FROM " + prefix + "[Узел]"); }), jet::kWrongPassword);
    // The direct call goes through the same check as the paths inside statements.
    EXPECT_EQ(errorOf([&] { db.attach(protectedPath); }), jet::kWrongPassword);
    // Statement texts cannot attach on their own.
    EXPECT_NE(errorOf([&] { db.execute("ATTACH DATABASE '" + protectedPath + "' AS x"); }), 0);
    EXPECT_NE(errorOf([&] { db.execute("DETACH DATABASE main"); }), 0);
    // With the right password the file joins; nothing was changed before.
    Database keyed;
    const std::string keyedPath = dir.file("keyed.mdb");
    Database::createDatabase(keyedPath, CreateOptions{"secret", 1, false});
    // No password is given for the attached file itself. It joins because the one this file was
    // opened with fits it too.
    keyed.open(keyedPath, OpenOptions{false, false, "secret"});
    Recordset both(keyed);
    both.open("SELECT * FROM " + prefix + "[Узел]");
    // The one row is also proof that the refused DELETE above removed nothing.
    EXPECT_EQ(both.recordCount(), 1);
}

TEST_F(LayerFaults, DeclaredSizesStayInJetsRange) {
    // The size does not fit a 32-bit int, so it has to be refused before it is narrowed, or it
    // could turn into a small, valid-looking number.
    EXPECT_EQ(errorOf([&] { db.execute("CREATE TABLE big (a TEXT(99999999999))"); }), jet::kInvalidArgument);
    EXPECT_EQ(errorOf([&] { db.execute("CREATE TABLE big (a TEXT(256))"); }), jet::kInvalidArgument);
    // The same limit applies to a definition built in code, which never passes through the SQL
    // parser.
    TableDef wide("wide");
    wide.addField(FieldDef::text("a", 300));
    EXPECT_EQ(errorOf([&] { db.createTable(wide); }), jet::kInvalidArgument);
    db.execute("CREATE TABLE fine (a TEXT(255), b BINARY(510))");
    // A file made elsewhere with a size beyond any int.
    rawExec(db, "CREATE TABLE foreign_made (a TEXT(99999999999))");
    // SQLite puts no limit on a declared size, so the file can hold it. The layer notices it when
    // it reads the table's fields on opening.
    Recordset rs(db);
    EXPECT_EQ(errorOf([&] { rs.open("foreign_made"); }), jet::kInvalidArgument);
}

// Statements ------------------------------------------------------------------

TEST_F(LayerFaults, FiltersStayInsideTheirParentheses) {
    for (int i = 0; i < 3; ++i)
        addNode(std::to_string(i), "n" + std::to_string(i));
    Recordset rs(db);
    // Put inside parentheses, this filter would read (kod = '1') OR (kod = '2') and look balanced.
    // Taken by itself its first parenthesis closes nothing, and that is what must be found.
    EXPECT_EQ(errorOf([&] { rs.open("SELECT * FROM [Узел] WHERE kod = '1') OR (kod = '2'"); }),
              jet::kSyntaxError);
    rs.open("SELECT * FROM [Узел] WHERE (kod = '1') OR (kod = '2')");
    EXPECT_EQ(rs.recordCount(), 2);
    // findFirst takes a bare condition and needs the same check; otherwise OR (1 = 1) would match
    // every row.
    EXPECT_EQ(errorOf([&] { rs.findFirst("kod = '1') OR (1 = 1"); }), jet::kSyntaxError);
    EXPECT_TRUE(rs.findFirst("(kod = '2')"));
}

TEST_F(LayerFaults, TwoMinusSignsAreNoComment) {
    for (int i = 0; i < 4; ++i)
        addNode(std::to_string(i), "n" + std::to_string(i), i);
    Recordset rs(db);
    // 0--1 is 0 - -1, that is 1, so rows 1, 2 and 3 pass and TOP leaves the first. Read as a
    // comment, the rest of the line would vanish and all four rows would come back.
    rs.open("SELECT TOP 1 * FROM [Узел] WHERE geodz >= 0--1 ORDER BY geodz");
    ASSERT_EQ(rs.recordCount(), 1); // the LIMIT of TOP is not commented out
    EXPECT_EQ(rs.value("geodz").toDouble(), 1.0);
    EXPECT_EQ(db.execute("UPDATE [Узел] SET geodz = 5 WHERE geodz = --1"), 1);
}

TEST(LayerLike, WorstCasesAreLinearAndLongPatternsRefused) {
    const std::string text(60, 'a');
    const auto start = std::chrono::steady_clock::now();
    // A matcher that goes back to every earlier star would try each way of spreading the a's over
    // the 60 letters before it could say no. Going back only to the last star is enough.
    EXPECT_FALSE(jetLike("*a*a*a*a*a*a*a*a*a*a*a*a*b", text));
    EXPECT_TRUE(jetLike("*a*a*a*a*a*a*a*a*a*a*a*a*", text));
    EXPECT_FALSE(jetLike(std::string(40000, '*') + "b", std::string(40000, 'a')));
    // Not a timing target: a guard that the exponential search is gone.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    const std::string huge(2 * 1024 * 1024, '*');
    // A pattern of two million characters is refused as an error before any matching is tried.
    EXPECT_EQ(errorOf([&] { jetLike(huge, "a"); }), jet::kSyntaxError);
}

TEST_F(LayerFaults, NamesResolvePerTableExactFirst) {
    // Tables made elsewhere whose names differ only in case.
    rawExec(db, "CREATE TABLE \"узел\" (\"Имя\" TEXT(10), nomer LONG)");
    // SQLite folds only ASCII letters, so узел and Узел are two tables to it, as Код and код are
    // two column names.
    rawExec(db, "INSERT INTO \"узел\" VALUES ('малый', 7)");
    rawExec(db, "CREATE TABLE \"A\" (\"Код\" TEXT(10))");
    rawExec(db, "CREATE TABLE \"B\" (\"код\" TEXT(10))");
    rawExec(db, "INSERT INTO \"A\" VALUES ('a'); INSERT INTO \"B\" VALUES ('b')");
    addNode("1", "большой");
    Recordset small(db);
    small.open("SELECT * FROM [узел]");
    ASSERT_EQ(small.recordCount(), 1);
    EXPECT_EQ(small.value("Имя").toText(), "малый");
    Recordset big(db);
    big.open("SELECT uzel FROM [Узел]");
    EXPECT_EQ(big.value(0).toText(), "большой");
    Recordset a(db), b(db);
    // [КОД] is spelled like neither column, so the exact search fails and the caseless one has to
    // find Код in A and код in B. A single list of names for the whole database would send one of
    // them to the wrong spelling.
    a.open("SELECT [Код] FROM [A] WHERE [КОД] = 'a'");
    b.open("SELECT [код] FROM [B] WHERE [КОД] = 'b'");
    EXPECT_EQ(a.recordCount(), 1);
    EXPECT_EQ(b.recordCount(), 1);
    // Код exists exactly, but in A. The name has to be resolved among the columns of B, where it
    // is код.
    EXPECT_EQ(db.execute("UPDATE [B] SET [Код] = 'c'"), 1);
}

TEST_F(LayerFaults, TextExpressionsCompareWithoutCase) {
    db.execute("INSERT INTO [Узел] (kod, uzel, pr) VALUES ('1', 'ул1', 'П')");
    db.execute("INSERT INTO [Узел] (kod, uzel, pr) VALUES ('2', 'Дом', 'П')");
    // Each filter joins or cuts text, so neither side is a plain column with a collation of its
    // own. "1УЛ1", for instance, must equal '1' joined to 'ул1'. The row 'Дом' matches none, which
    // shows that a filter does not simply let everything through.
    const char* filters[] = {"Left(uzel,2) = \"УЛ\"", "kod & uzel = \"1УЛ1\"", "Trim(uzel) = \"УЛ1\"",
                             "UCase(uzel) = 'ул1'", "Mid(uzel, 1, 2) = Left(\"УЛИЦА\", 2)"};
    for (const char* filter : filters) {
        Recordset rs(db);
        rs.open(std::string("SELECT * FROM [Узел] WHERE ") + filter);
        EXPECT_EQ(rs.recordCount(), 1) << filter;
    }
}

TEST_F(LayerFaults, ComputedColumnsTakeTheirValuesTypes) {
    addNode("1", "a", 2.5);
    addNode("2", "b", 1.5);
    Recordset rs(db);
    rs.open("SELECT Count(*) AS n, Max(uzel) AS m, Sum(geodz) AS s FROM [Узел]");
    EXPECT_EQ(rs.field(0).type, DataType::Long);
    EXPECT_EQ(rs.field(1).type, DataType::Text);
    // The sum is 4, a whole number, but it is stored as a real, so the type is Double.
    EXPECT_EQ(rs.field(2).type, DataType::Double);
    EXPECT_EQ(rs.value(0).toLong(), 2);
    Recordset rows(db);
    rows.open("SELECT uzel & kod AS c, geodz * 2 AS g, nomer + 1 AS k FROM [Узел]");
    EXPECT_EQ(rows.field(0).type, DataType::Text);
    EXPECT_EQ(rows.field(1).type, DataType::Double);
    EXPECT_EQ(rows.field(2).type, DataType::Long);
    EXPECT_EQ(rows.value(0).toText(), "a1");
    // A text opened again types its computed columns by the values it reads now.
    for (const auto& [factor, type] : {std::pair{Variant(2), DataType::Long}, {Variant(1.5), DataType::Double},
                                       {Variant(3), DataType::Long}}) {
        // The text stays the same while the factor goes from 2 to 1.5 and on to 3. A type
        // remembered from an earlier round would be wrong in the second or the third.
        Recordset again(db);
        again.open("SELECT nomer * ? AS k FROM [Узел] WHERE uzel = 'b'", {factor});
        EXPECT_EQ(again.field(0).type, type) << factor.toText();
    }
}

TEST_F(LayerFaults, ABrokenViewSpoilsOnlyItself) {
    addNode("1", "a");
    rawExec(db, "CREATE VIEW broken AS SELECT missing FROM \"Узел\"");
    // Reopening makes the layer read the schema with the broken view already in it. SQLite
    // accepted the view because it does not check its columns on creation.
    db.close();
    db.open(path);
    Recordset rs(db);
    rs.open("SELECT * FROM [Узел] WHERE uzel = 'a'");
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(db.execute("UPDATE [Узел] SET geodz = 1"), 1);
    Recordset view(db);
    // Only using the view itself brings up the missing column.
    EXPECT_NE(errorOf([&] { view.open("broken"); }), 0);
}
