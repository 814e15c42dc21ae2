// Translation of Jet SQL and the Jet functions, LIKE and collation at work.
#include "platform/dao/jetsql.h"
#include "platform/dao/tests/testdb.h"

#include <sqlite3.h>

using namespace pelta::dao;
using namespace pelta::dao::test;

// Compares the exact text that translateJetSql returns, down to blanks and letter case, without
// opening a database. A change of quoting or spacing in the translator fails here even when SQLite
// would run both texts alike.
TEST(JetSql, Translation) {
    struct Case {
        const char* jet;
        const char* sql;
        // The values for ?1, ?2 and so on, in order and read as text. Double-quoted texts and
        // #dates# are moved here, and each ? of the caller's own takes a slot too, so the case
        // with two ? expects two entries.
        std::vector<std::string> literals;
    };
    // Single-quoted text stays in the SQL, while double-quoted text leaves it: in "x""y" the
    // doubled quote stands for one, so the value is x"y and the SQL holds ?1. TOP becomes a LIMIT
    // at the end of its own SELECT, which for the nested one means before the closing parenthesis
    // and not at the end of the statement. True and False become -1 and 0.
    const Case cases[] = {
        {"SELECT * FROM [Участок теплопровода]", "SELECT * FROM \"Участок теплопровода\"", {}},
        {"SELECT * FROM [t] WHERE [a] = \"x\"\"y\"",
         "SELECT * FROM \"t\" WHERE \"a\" = ?1 COLLATE JETNOCASE",
         {"x\"y"}},
        {"SELECT * FROM [t] WHERE [a] = 'it''s'",
         "SELECT * FROM \"t\" WHERE \"a\" = 'it''s' COLLATE JETNOCASE",
         {}},
        {"SELECT [a] & [b] FROM [t]", "SELECT \"a\" || \"b\" FROM \"t\"", {}},
        {"SELECT TOP 5 * FROM [t] ORDER BY [a]", "SELECT * FROM \"t\" ORDER BY \"a\" LIMIT 5", {}},
        {"SELECT * FROM [t] WHERE [a] IN (SELECT TOP 1 [b] FROM [u]) ORDER BY [a]",
         "SELECT * FROM \"t\" WHERE \"a\" IN (SELECT \"b\" FROM \"u\" LIMIT 1) ORDER BY \"a\"",
         {}},
        {"SELECT DISTINCTROW [a] FROM [t]", "SELECT \"a\" FROM \"t\"", {}},
        {"SELECT DISTINCT TOP 2 [a] FROM [t]", "SELECT DISTINCT \"a\" FROM \"t\" LIMIT 2", {}},
        {"DELETE * FROM [t] WHERE [a]=1", "DELETE FROM \"t\" WHERE \"a\"=1", {}},
        {"DELETE t.* FROM [t]", "DELETE FROM \"t\"", {}},
        {"DELETE FROM [t];", "DELETE FROM \"t\"", {}},
        {"SELECT * FROM [t] WHERE [d] >= #2007-03-12#",
         "SELECT * FROM \"t\" WHERE \"d\" >= ?1",
         {"2007-03-12 00:00:00"}},
        {"SELECT * FROM [t] WHERE [a] Is Null OR [b] IS NOT NULL",
         "SELECT * FROM \"t\" WHERE \"a\" Is Null OR \"b\" IS NOT NULL",
         {}},
        {"SELECT IIf([a]>1, 'x', 'y'), Nz([b], 0), Len([c]) FROM [t]",
         "SELECT jet_iif(\"a\">1, 'x' COLLATE JETNOCASE, 'y' COLLATE JETNOCASE), jet_nz(\"b\", 0), "
         "jet_len(\"c\") FROM \"t\"",
         {}},
        // Text functions compare without regard to case, as columns do.
        {"SELECT * FROM [t] WHERE Left(Trim([a]), 2) = [b]",
         "SELECT * FROM \"t\" WHERE jet_left(jet_trim(\"a\") COLLATE JETNOCASE, 2) COLLATE JETNOCASE = \"b\"",
         {}},
        // Jet has no comments: "--" and "/*" are operators.
        {"SELECT * FROM [t] WHERE [a] = --1", "SELECT * FROM \"t\" WHERE \"a\" = - -1", {}},
        {"SELECT * FROM [t] WHERE [a] = 4/*[b]", "SELECT * FROM \"t\" WHERE \"a\" = 4/ *\"b\"", {}},
        {"UPDATE [t] SET [f] = True WHERE [g] = False", "UPDATE \"t\" SET \"f\" = -1 WHERE \"g\" = 0", {}},
        {"SELECT * FROM [t] WHERE [a] = ? AND [b] LIKE ?",
         "SELECT * FROM \"t\" WHERE \"a\" = ?1 AND \"b\" LIKE ?2",
         {"", ""}},
        {"SELECT [a] Mod 2 FROM [t]", "SELECT \"a\" % 2 FROM \"t\"", {}},
        {"SELECT COUNT(*) FROM [t]", "SELECT COUNT(*) FROM \"t\"", {}},
    };
    for (const Case& c : cases) {
        const TranslatedSql t = translateJetSql(c.jet);
        EXPECT_EQ(t.sql, c.sql) << c.jet;
        // The sizes must agree before the loop indexes both lists, so this is an ASSERT. It ends
        // the whole test, while a wrong SQL text only marks its case and lets the next one run.
        ASSERT_EQ(t.literals.size(), c.literals.size()) << c.jet;
        for (std::size_t i = 0; i < c.literals.size(); ++i)
            EXPECT_EQ(t.literals[i].toText(), c.literals[i]) << c.jet;
    }
}

// Two parts of Jet SQL that cannot stay in the statement come back beside it: the target table of
// SELECT INTO and the paths of other database files.
TEST(JetSql, IntoAndAttach) {
    const TranslatedSql into = translateJetSql("SELECT [a], [b] INTO [Копия] FROM [t] WHERE [a] > 1");
    EXPECT_EQ(into.intoTable, "Копия");
    // The two blanks before FROM are those that stood on either side of the removed INTO clause.
    EXPECT_EQ(into.sql, "SELECT \"a\", \"b\"  FROM \"t\" WHERE \"a\" > 1");
    // A bracketed path before the dot is replaced by a schema name, here jetatt1, and the path
    // goes to attachPaths. The caller has to attach that file under this name before the SQL can
    // run.
    const TranslatedSql att =
        translateJetSql("SELECT * FROM [t] WHERE [ID] IN (SELECT [nom] FROM [/data/vyd.mdb].VYD)");
    ASSERT_EQ(att.attachPaths.size(), 1u);
    EXPECT_EQ(att.attachPaths[0], "/data/vyd.mdb");
    EXPECT_EQ(att.sql, "SELECT * FROM \"t\" WHERE \"ID\" IN (SELECT \"nom\" FROM jetatt1.VYD)");
}

// The texts fail in turn for an unclosed bracket, an unclosed quote, a month 13, an unclosed date,
// nothing but blanks, and a TOP without a number. Each must raise the one syntax error code and
// not reach SQLite.
TEST(JetSql, MalformedTextGives3075) {
    for (const char* bad :
         {"SELECT * FROM [t", "SELECT * FROM t WHERE a = \"x", "SELECT * FROM t WHERE d = #2007-13-45#",
          "SELECT * FROM t WHERE d = #2007", "   ", "SELECT TOP x * FROM t"})
        EXPECT_EQ(errorOf([&] { translateJetSql(bad); }), jet::kSyntaxError) << bad;
}

// Calls the matcher directly. * takes any run of characters, an empty one too, ? takes exactly
// one, # one digit, [a-c] one of a set and [!a-c] one outside it; % is an ordinary character,
// unlike in SQLite's own LIKE.
TEST(JetSql, LikeWildcards) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // Cases with several stars check that the matcher can move a star on. For "*ab" on "aab" the
    // first a is followed by a, so the star must take it and try again from the second. "a*b*c"
    // fails on "acb" because no c follows the b. A bracket that is never closed, as in "[a",
    // stands for itself.
    const Case cases[] = {
        {"участок*", "Участок теплопровода", true},
        {"*ПРОВОД*", "участок теплопровода", true},
        {"?зел", "Узел", true},
        {"?зел", "Узелок", false},
        {"A#", "a7", true},
        {"A#", "ab", false},
        {"[a-c]x", "Bx", true},
        {"[!a-c]x", "bx", false},
        {"[!a-c]x", "dx", true},
        {"a[*]b", "a*b", true},
        {"100%", "100%", true},
        {"100%", "1000", false},
        {"Ё*", "ёлка", true},
        {"", "", true},
        {"*a*b", "xaxxb", true},
        {"*ab", "aab", true},
        {"a*b*c", "abbbc", true},
        {"a*b*c", "acb", false},
        {"*[0-9]#", "x12", true},
        {"[a", "[a", true},
        {"*", "", true},
        {"?*", "", false},
        {"**x", "yx", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jetLike(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

// Gives these tests a suite name of their own over the shared fixture, whose db is open and
// already has the table Узел when a test starts.
class JetSqlDb : public DbFixture {};

// SQLite folds only the ASCII letters by itself, so equality, LIKE, ordering and the unique key on
// Cyrillic text all depend on the layer's own collation and functions.
TEST_F(JetSqlDb, CyrillicIgnoresCase) {
    addNode("1", "Участок");
    addNode("1", "узел Б");
    addNode("1", "УЗЕЛ а");
    addNode("1", "ёж");
    struct Case {
        const char* sql;
        long count;
    };
    // The comparison > 'узел а' finds two of the four rows, "узел Б" and "Участок": "УЗЕЛ а" is
    // equal when case is ignored, and "ёж" sorts earlier. Only "ёж" is below 'ж', since ё has its
    // place before ж. The last case also needs addNode to store a pr that begins with П.
    const Case cases[] = {
        {"SELECT * FROM [Узел] WHERE [uzel] = 'участок'", 1},
        {"SELECT * FROM [узел] WHERE UZEL = 'УЧАСТОК'", 1},
        {"SELECT * FROM [Узел] WHERE [uzel] LIKE 'узел*'", 2},
        {"SELECT * FROM [Узел] WHERE [uzel] LIKE 'Ё*'", 1},
        {"SELECT * FROM [Узел] WHERE [uzel] > 'узел а'", 2},
        {"SELECT * FROM [Узел] WHERE [uzel] < 'ж'", 1},
        // The table cursor upper-cases a whole SELECT text.
        {"SELECT * FROM [УЗЕЛ] WHERE UZEL = 'УЧАСТОК' AND KOD = \"1\" AND [PR] LIKE 'П*'", 1},
    };
    for (const Case& c : cases) {
        Recordset rs(db);
        rs.open(c.sql);
        EXPECT_EQ(rs.recordCount(), c.count) << c.sql;
    }
    Recordset rs(db);
    rs.open("SELECT [uzel] FROM [Узел] ORDER BY [uzel]");
    std::vector<std::string> order;
    for (; !rs.isEOF(); rs.moveNext())
        order.push_back(rs.value(0).toText());
    // Ordering by code points would give "УЗЕЛ а", "Участок", "узел Б", "ёж", because capitals
    // come before small letters and ё after them all. The expected list therefore holds only under
    // the alphabetical collation.
    EXPECT_EQ(order, (std::vector<std::string>{"ёж", "УЗЕЛ а", "узел Б", "Участок"}));
    // A duplicate that differs only in case violates the unique key.
    EXPECT_EQ(errorOf([&] { addNode("1", "участок"); }), jet::kDuplicateKey);
}

// The names are bracketed when the table is made but bare in the queries. RIGHT is also a join
// word and a Jet function, so the translator has to tell a column from both by its place in the
// text.
TEST_F(JetSqlDb, SqlWordsAsColumnNames) {
    db.execute("CREATE TABLE users ([user] CHAR(20), [right] INT, [first] INT)");
    db.execute("INSERT INTO users ([user], [right], [first]) VALUES ('USER', 2, 1)");
    Recordset rs(db);
    rs.open("SELECT user, right, first FROM users WHERE right = 2 ORDER BY first DESC");
    ASSERT_EQ(rs.recordCount(), 1);
    // The field is found by a name in another letter case than the column's.
    EXPECT_EQ(rs.value("RIGHT").toLong(), 2);
    // LEFT must remain a join word here while user is a column. The single row joins to itself,
    // which gives one row.
    rs.open("SELECT u.user FROM users u LEFT JOIN users v ON u.user = v.user");
    EXPECT_EQ(rs.recordCount(), 1);
}

// SQLite takes "kod" in double quotes as the column of that name if there is one, whereas Jet
// takes it as text. Moving such texts into bound values keeps the Jet meaning.
TEST_F(JetSqlDb, DoubleQuotedTextStaysAValue) {
    // Row A: uzel equals its own kod; row B: uzel is the text "kod".
    db.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('x', 'x')");
    db.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('1', 'kod')");
    Recordset rs(db);
    rs.open("SELECT * FROM [Узел] WHERE uzel = \"kod\"");
    ASSERT_EQ(rs.recordCount(), 1);
    // Either reading finds exactly one row, so the count alone proves nothing. The kod decides:
    // '1' is row B, found by the text, and 'x' would be row A, found by comparing two columns.
    EXPECT_EQ(rs.value("kod").toText(), "1");
}

// Runs translated forms on real rows: a and b under kod 1, c under kod 2, with geodz 1, 2 and 3.
TEST_F(JetSqlDb, FormsRunAgainstTheDatabase) {
    addNode("1", "a", 1);
    addNode("1", "b", 2);
    addNode("2", "c", 3);
    // Only row a gets a date, so the two Null cases below expect the other two rows.
    db.execute("UPDATE [Узел] SET [datenew] = #2007-03-12# WHERE [uzel] = 'a'");
    struct Case {
        const char* sql;
        long count;
    };
    // DISTINCTROW is dropped, so it keeps all three rows, while DISTINCT leaves the two different
    // kod values. #3/12/2007# is read month first, as 12 March, and so equals the date written
    // above. In the last case the inner TOP 1 yields the lowest geodz, 1, which only row a has.
    const Case cases[] = {
        {"SELECT TOP 2 * FROM [Узел] ORDER BY [geodz] DESC", 2},
        {"SELECT DISTINCTROW [kod] FROM [Узел]", 3},
        {"SELECT DISTINCT [kod] FROM [Узел]", 2},
        {"SELECT * FROM [Узел] WHERE [kod] & [uzel] = '1a'", 1},
        {"SELECT * FROM [Узел] WHERE [datenew] = #3/12/2007#", 1},
        {"SELECT * FROM [Узел] WHERE [datenew] Is Null", 2},
        {"SELECT * FROM [Узел] WHERE IsNull([datenew])", 2},
        {"SELECT * FROM [Узел] WHERE Year([datenew]) = 2007 AND Month([datenew]) = 3 AND Day([datenew]) = 12",
         1},
        {"SELECT * FROM [Узел] WHERE [pr_videlen] = False OR [pr_videlen] Is Null", 3},
        {"SELECT * FROM [Узел] WHERE [geodz] IN (SELECT TOP 1 [geodz] FROM [Узел] ORDER BY [geodz])", 1},
    };
    for (const Case& c : cases) {
        Recordset rs(db);
        rs.open(c.sql);
        EXPECT_EQ(rs.recordCount(), c.count) << c.sql;
    }
    // Numbers written as text into numeric fields are stored as numbers.
    EXPECT_EQ(db.execute("UPDATE [Узел] SET [geodz] = '2.5', [pr_videlen] = '-1' WHERE [uzel] = 'b' AND "
                         "([datenew] is NULL AND [pr] is NULL OR [kod] = \"1\" AND [pr] <>\"\")"),
              1);
    Recordset b(db);
    b.open("SELECT * FROM [Узел] WHERE [uzel] = 'b'");
    EXPECT_EQ(b.value("geodz").toDouble(), 2.5);
    // rawInt reads the stored integer: the text '-1' has become the same -1 that True is
    // translated to.
    EXPECT_EQ(b.value("pr_videlen").rawInt(), -1);
    EXPECT_EQ(db.execute("DELETE * FROM [Узел] WHERE [kod] = '2'"), 1);
    // The table name and star between DELETE and FROM are dropped, and ? is bound to "1". Row c
    // went with the statement before, so a and b remain to be counted.
    EXPECT_EQ(db.execute("DELETE [Узел].* FROM [Узел] WHERE [kod] = ?", {Variant("1")}), 2);
}

// Each expression is selected alone, without a table, and its result compared as text, so numbers,
// dates and strings share one list.
TEST_F(JetSqlDb, Functions) {
    struct Case {
        const char* expr;
        const char* expected;
    };
    // Len counts letters, not bytes: 'Участок' is 7, though it takes 14 bytes in UTF-8. CLng and
    // Round take a half to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Int goes down and
    // Fix towards zero, hence -3 and -2 for -2.5. Str keeps a place for the sign, which is a blank
    // for 5. Month 14 of 2007 runs on to February 2008.
    const Case cases[] = {
        {"Len('Участок')", "7"},
        {"Left('Участок', 3)", "Уча"},
        {"Right('Участок', 2)", "ок"},
        {"Mid('abcdef', 2, 3)", "bcd"},
        {"Mid('Участок', 4)", "сток"},
        {"UCase('узел ё')", "УЗЕЛ Ё"},
        {"LCase('УЗЕЛ')", "узел"},
        {"Trim('  a b  ')", "a b"},
        {"Nz(Null, 5)", "5"},
        {"Nz(3, 5)", "3"},
        {"IIf(1 > 2, 'a', 'b')", "b"},
        {"Val(' 12.5abc')", "12.5"},
        {"Val('1 2')", "12"},
        {"Str(5)", " 5"},
        {"Str(-5)", "-5"},
        {"Year(#2007-03-12#)", "2007"},
        {"Hour(#2007-03-12 18:30#)", "18"},
        {"Int(-2.5)", "-3"},
        {"Fix(-2.5)", "-2"},
        {"Abs(-3)", "3"},
        {"Sqr(16)", "4"},
        {"Format(#2007-03-12#, 'dd.mm.yyyy')", "12.03.2007"},
        {"Format(3.14159, '0.00')", "3.14"},
        {"FORMAT(#2007-03-12#, 'DD.MM.YYYY')", "12.03.2007"},
        {"'a' & 'b' & 1", "ab1"},
        {"InStr('abcabc', 'C')", "3"},
        {"CLng(2.5)", "2"},
        {"CLng(3.5)", "4"},
        {"Round(2.125, 2)", "2.12"},
        {"Round(2.5)", "2"},
        {"DateSerial(2007, 14, 1)", "2008-02-01 00:00:00"},
    };
    for (const Case& c : cases) {
        Recordset rs(db);
        rs.open(std::string("SELECT ") + c.expr + " AS v");
        EXPECT_EQ(rs.value(0).toText(), c.expected) << c.expr;
    }
}

// What a function cannot build or convert is the statement's error: no
// exception leaves SQLite's frames (Space(1e18) used to end the process) and
// no text larger than SQLite's limit is built first.
TEST_F(JetSqlDb, FunctionsRefuseWhatTheyCannotBuild) {
    // Several values lie one step past an edge: 2147483648 and -2147483649 for CLng, 32768 for
    // CInt, and 1114112, the first number after the last Unicode code point. 55296 begins the
    // surrogates, which are not characters on their own. Space(2000000000) is above SQLite's
    // default length limit.
    const char* const refused[] = {
        "Space(1e18)",
        "Space(2000000000)",
        "Space(1e18) & 'x'",
        "DateSerial(2000, -2147483648, 1)",
        "DateSerial(2147483647, 2147483647, 1)",
        "DateSerial(10000, 1, 1)",
        "Year(1e300)",
        "Month(-1e300)",
        "Weekday(-1e300)",
        "Format(1e300, 'yyyy')",
        "CDate(1e300)",
        "CLng(1e300)",
        "CLng(2147483648)",
        "CLng(-2147483649)",
        "CInt(32768)",
        "Chr(-1)",
        "Chr(1114112)",
        "Chr(55296)",
    };
    for (const char* expr : refused) {
        Recordset rs(db);
        // The error may come on opening or only when the value is read, so both steps are inside
        // the call. Any code but 0 will do, as the test does not fix which one.
        EXPECT_NE(errorOf([&] {
                      rs.open(std::string("SELECT ") + expr + " AS v");
                      rs.value(0).toText();
                  }),
                  0)
            << expr;
    }
    // The edges of each range still work.
    const std::pair<const char*, const char*> kept[] = {
        {"Len(Space(100000))", "100000"},
        {"CLng(2147483647)", "2147483647"},
        {"CLng(-2147483648)", "-2147483648"},
        {"CInt(-32768)", "-32768"},
        {"Chr(1105)", "ё"},
        {"Year(#9999-12-31 23:59:59#)", "9999"},
        {"Year(#0100-01-01#)", "100"},
        {"Weekday(#2024-01-07#)", "1"},
        {"DateSerial(2000, -11, 1)", "1999-01-01 00:00:00"},
    };
    // DateSerial counts months back through zero: month 0 of 2000 is December 1999, so month -11
    // is January 1999. 7 January 2024 is a Sunday, which Weekday numbers 1.
    for (const auto& [expr, expected] : kept) {
        Recordset rs(db);
        rs.open(std::string("SELECT ") + expr + " AS v");
        EXPECT_EQ(rs.value(0).toText(), expected) << expr;
    }
}

// A file's views, triggers and CHECK constraints cannot call the Jet
// functions: a scheme file cannot make opening or writing it run one.
TEST_F(JetSqlDb, SchemaObjectsOfAFileCannotCallTheFunctions) {
    // The trigger fires once for each updated row and the view calls its function once for each
    // row read, so without this row neither would run.
    db.execute("INSERT INTO [Узел] (kod, uzel, pr) VALUES ('1', 'a', 'П')");
    // The file is closed while plain SQLite changes its schema, and the open further down then
    // reads it with the view and trigger in place.
    db.close();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        const char* sql = "CREATE VIEW spaced AS SELECT jet_space(1e18) AS x FROM \"Узел\";"
                          "CREATE TABLE log(x TEXT);"
                          "CREATE TRIGGER grow AFTER UPDATE ON \"Узел\" BEGIN "
                          "INSERT INTO log VALUES (jet_space(5)); END;";
        // This connection does not know the jet_ functions, yet the statements succeed: SQLite
        // does not look up the functions of a view or trigger when it creates them, only when they
        // are used.
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
    db.open(path);
    Recordset view(db);
    EXPECT_NE(errorOf([&] { view.open("SELECT * FROM [spaced]"); }), 0);
    // The trigger asks for just five blanks, which the function can build, so the refusal is about
    // where the call stands and not about its argument. The direct query at the end shows the same
    // call accepted.
    EXPECT_NE(errorOf([&] { db.execute("UPDATE [Узел] SET [geodz] = 1"); }), 0);
    Recordset node(db);
    node.open("SELECT [geodz] FROM [Узел]");
    EXPECT_TRUE(node.value(0).isNullish()); // the refused update left the row as it was
    // The same function in a statement of the program's own works.
    Recordset direct(db);
    direct.open("SELECT Len(Space(5)) AS v");
    EXPECT_EQ(direct.value(0).toText(), "5");
}

// Creates and alters tables from Jet DDL and reads the definitions back, to check that the various
// spellings of a type end in one declared form.
TEST_F(JetSqlDb, DdlTextFollowsTheConventions) {
    db.execute(
        "CREATE TABLE [Help_Узел] (nomer AUTOINCREMENT,stroka CHAR(2),English CHAR (50),Russu CHAR (50),"
        "Name CHAR (255),Help CHAR (130),HelpShiftF1 MEMO,Razm CHAR (255),Velichina CHAR (50),"
        "Stand_Razmer CHAR (15),CONSTRAINT nomer_pk PRIMARY KEY(nomer))");
    db.execute("CREATE TABLE [VYD] (kod char(5), uzel char (25), nom int)");
    db.execute("CREATE UNIQUE INDEX byNom ON [VYD] (nom DESC)");
    db.execute("ALTER TABLE [VYD] ADD COLUMN flag YESNO");
    // The table is looked up in another letter case than it was created with.
    const TableDef help = db.tableDef("help_узел");
    // The CONSTRAINT clause is not a column, so ten fields remain. The ASSERT also guards the
    // fixed indexes used below.
    ASSERT_EQ(help.fields.size(), 10u);
    EXPECT_EQ(help.fields[0].declaredType(), "COUNTER");
    EXPECT_EQ(help.fields[1].declaredType(), "TEXT(2)");
    EXPECT_EQ(help.fields[6].type, DataType::Memo);
    ASSERT_NE(help.primaryIndex(), nullptr);
    EXPECT_EQ(help.primaryIndex()->name, "nomer_pk");
    const TableDef vyd = db.tableDef("VYD");
    EXPECT_EQ(vyd.fields[2].declaredType(), "LONG");
    // ADD COLUMN puts the new field last, after kod, uzel and nom, so it has index 3.
    EXPECT_EQ(vyd.fields[3].type, DataType::Boolean);
    EXPECT_TRUE(vyd.index("byNom")->unique);
    db.execute("INSERT INTO [Help_Узел] (stroka, English) VALUES ('1', 'uzel')");
    // Three characters into CHAR(2) must be an error. SQLite itself ignores the declared length
    // and would store them.
    EXPECT_EQ(errorOf([&] { db.execute("INSERT INTO [Help_Узел] (stroka) VALUES ('123')"); }),
              jet::kFieldTooSmall);
    // Jet names the table when it drops an index; SQLite has no ON in that statement, so the
    // translation has to take it out.
    db.execute("DROP INDEX byNom ON [VYD]");
    EXPECT_EQ(db.tableDef("VYD").indexes.size(), 0u);
    db.execute("DROP TABLE [VYD]");
    EXPECT_FALSE(db.tableExists("VYD"));
    // SQLite would accept an unknown type name, so the layer must refuse it itself.
    EXPECT_EQ(errorOf([&] { db.execute("CREATE TABLE [X] (a WIBBLE)"); }), jet::kSyntaxError);
    EXPECT_EQ(errorOf([&] { db.execute("CREATE TABLE [Help_Узел] (a INT)"); }), jet::kTableExists);
}
