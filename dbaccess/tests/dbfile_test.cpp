/*
 * Runs CDbFile against a scheme database that the fixture builds anew in a temporary folder for
 * each test, writing it through the dao layer and then reopening it through the cursor. A test
 * opens the database, then a recordset, and changes rows by Edit or AddNew, the field setters and
 * Update. Behaviour that differs between builds is chosen by the BuildPolicy given to the
 * constructor, and several tests repeat the same steps under different policies. Remembered
 * passwords, the user name source, the program folder and the C locale live outside the fixture,
 * so they are cleared or put back around the tests that depend on them.
 */
#include "dbaccess/dbfile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/appservices.h"
#include "dbaccess/fileutils.h"
#include "dbaccess/tests/programpolicies.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/scriptedprompter.h"

using namespace pelta::dbaccess;
using namespace pelta::dbaccess::testing;
namespace dao = pelta::dao;
using dao::DataType;
using dao::FieldDef;
using dao::Variant;
using pelta::prompt::Answer;
using pelta::prompt::ScopedPrompter;
using pelta::prompt::ScriptedPrompter;

namespace {

const char* const kPipes = "Участок теплопровода";

// A small scheme database: a pipe table with a column of every DAO type, a
// node table whose primary key is not its first column, a table without any
// index and an empty one.
class DbFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (dir.path() + "/Основная.mdb").toStdString();
        dao::Database::createDatabase(path);
        dao::Database db;
        db.open(path);
        dao::TableDef pipes(kPipes);
        // The counter numbers the three inserted rows 1, 2 and 3, so in this table a row's key
        // equals its row number. CopyRecordSkipsIdentity and SaveAndRestoreRecord rely on that.
        pipes.addField(FieldDef::counter("ID"));
        // Tests refer to these columns by number too (KOD1 is 3, uzel1 is 4, L is 6, SHAPE is 11),
        // so a new column belongs at the end.
        pipes.addField(FieldDef::text("kod", 5));
        pipes.addField(FieldDef::text("KOD1", 5));
        pipes.addField(FieldDef::text("uzel1", 25));
        pipes.addField(FieldDef::text("pr1", 1));
        pipes.addField("L", DataType::Double);
        pipes.addField("d", DataType::Integer);
        pipes.addField("n", DataType::Long);
        pipes.addField("dt", DataType::Date);
        pipes.addField(FieldDef::memo("prim"));
        pipes.addField("flag", DataType::Boolean);
        pipes.addField("b", DataType::Byte);
        pipes.addField("s", DataType::Single);
        pipes.addField("c", DataType::Currency);
        pipes.addField("SHAPE", DataType::LongBinary);
        pipes.addField(FieldDef::text("sost", 1));
        pipes.addField(FieldDef::text("operator", 10));
        pipes.addField("date_archives", DataType::Date);
        pipes.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(pipes);
        // Row 1 fills the scalar columns the read tests compare, but leaves dt, prim, SHAPE, sost
        // and the two stamp columns Null. Rows 2 and 3 fill four columns each.
        db.execute("INSERT INTO [Участок теплопровода] (kod, KOD1, uzel1, pr1, L, d, n, flag, b, s, c) "
                   "VALUES ('1', '1', 'У1', 'П', 12.5, 3, 100, True, 5, 0.5, 12.5)");
        db.execute("INSERT INTO [Участок теплопровода] (kod, uzel1, L, n) VALUES ('1', 'У2', 7.25, 200)");
        db.execute("INSERT INTO [Участок теплопровода] (kod, uzel1, L, n) VALUES ('2', 'У3', 1, 300)");

        dao::TableDef nodes("Узел");
        nodes.addField(FieldDef::text("name", 25));
        nodes.addField("nomer", DataType::Long);
        // The key values 5, 7 and 9 differ from the row numbers 1 to 3, and the key is column 2,
        // so a find that used the row number or the first column would be noticed.
        nodes.addIndex(dao::IndexDef::primaryKey("nomer"));
        db.createTable(nodes);
        db.execute("INSERT INTO [Узел] (name, nomer) VALUES ('a', 5), ('b', 7), ('c', 9)");

        dao::TableDef plain("plain");
        plain.addField("k", DataType::Long);
        plain.addField(FieldDef::text("t", 10));
        db.createTable(plain);
        // The keys are out of order on purpose of the move tests: row 2 has k = 5 and row 3 has k
        // = 3, so a recordset sorted by k would give other texts.
        db.execute("INSERT INTO plain (k, t) VALUES (1, 'one'), (5, 'five'), (3, 'three')");

        dao::TableDef empty("empty");
        empty.addField("k", DataType::Long);
        db.createTable(empty);
        db.close();
        // A password remembered by an earlier test would otherwise be tried in place of the prompt
        // a test expects.
        sessionPasswords::clear();
    }
    // Drops the name source EditStampByBuild installs; NoUserGivesUnknown needs to run without
    // one.
    void TearDown() override { setCurrentUserNameSource({}); }

    // A prompter that fails the test on any prompt it was not told about.
    ScriptedPrompter& script() {
        auto p =
            std::make_unique<ScriptedPrompter>([](const std::string& problem) { ADD_FAILURE() << problem; });
        // Taken before the move, which leaves p null. Use the reference only until the next
        // script() or scoped.reset(), since both replace the ScopedPrompter that received the
        // object.
        ScriptedPrompter& ref = *p;
        scoped = std::make_unique<ScopedPrompter>(std::move(p));
        return ref;
    }

    // The result code is dropped, so a failed read shows up in the text itself: "<ERROR>" for a
    // number beyond the last column, an empty text for number 0.
    std::string text(CDbFile& f, const char* column) {
        std::string t;
        f.GetFieldText(f.FindField(column), t);
        return t;
    }

    // Deletes the folder with its databases when the fixture is destroyed, which is after the
    // cursors local to the test body have closed.
    QTemporaryDir dir;
    std::string path;
    std::unique_ptr<ScopedPrompter> scoped;
};

TEST_F(DbFileTest, SourceTextForms) {
    script();
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    // The title is the file name without its folder and its extension.
    EXPECT_EQ(f.GetFileTitle(), "Основная");
    ASSERT_EQ(f.OpenRecordset(kPipes), 1);
    EXPECT_EQ(f.GetSourceText(), kPipes);
    EXPECT_EQ(f.GetRecordCount(), 3);
    // Of the keys 1, 5 and 3 two are above 2. The source text comes back as it was given.
    ASSERT_EQ(f.OpenRecordset("select t from plain where k > 2"), 1);
    EXPECT_EQ(f.GetRecordCount(), 2);
    EXPECT_EQ(f.GetSourceText(), "select t from plain where k > 2");
    // A leading blank makes it a table name, which does not exist: no message when not asked for.
    EXPECT_EQ(f.OpenRecordset(" SELECT * FROM plain", false, false), 0);
    // A name that would break out of its brackets is refused.
    EXPECT_EQ(f.OpenRecordset("plain] WHERE 1=1; --", false, false), 0);
    // IsOpen speaks of the recordset: the database is still open here, but the failed opens have
    // also closed the SELECT opened before them.
    EXPECT_FALSE(f.IsOpen());
}

TEST_F(DbFileTest, RecordsetWithoutDatabaseFailsSilently) {
    script();
    CDbFile f;
    // Without a database these calls report failure by their results and do not throw. The
    // prompter has no expectations, so a message box would fail the test as well.
    EXPECT_EQ(f.OpenRecordset(kPipes), 0);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.MoveTo(1), 0);
    EXPECT_FALSE(f.FindByKey(1));
    std::string t = "x";
    EXPECT_EQ(f.GetFieldText(1, t), 0);
    // A failed read replaces what the caller's string held, here "x".
    EXPECT_EQ(t, "<ERROR>");
    EXPECT_EQ(f.DeleteRecord(), 0);
}

TEST_F(DbFileTest, MovesAreOneBased) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset("plain"), 1);
    struct Step {
        int row;
        int result;
        const char* t; // text of column t afterwards
    };
    // The steps run in sequence from the first row, where the open leaves the cursor. A refused
    // move (0, 4 or -1 in a table of three rows) keeps the current row, so its text repeats that
    // of the step before.
    const Step steps[] = {
        {0, 0, "one"}, {4, 0, "one"},   {1, 1, "one"},  {2, 1, "five"},  {3, 1, "three"},
        {1, 1, "one"}, {3, 1, "three"}, {2, 1, "five"}, {-1, 0, "five"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(f.MoveTo(s.row), s.result) << s.row;
        EXPECT_EQ(text(f, "t"), s.t) << s.row;
    }
    // The last step was refused, so the row is still the 2 reached by the step before it.
    EXPECT_EQ(f.GetCurrentRow(), 2);
    ASSERT_TRUE(f.FindByKey(3));
    // A find moves the cursor without working out a row number. The record found is row 3, yet the
    // current row reads -1.
    EXPECT_EQ(f.GetCurrentRow(), -1);
    EXPECT_EQ(text(f, "t"), "three");
    // After a find the row is unknown: row 1 is reached absolutely.
    EXPECT_EQ(f.MoveTo(1), 1);
    EXPECT_EQ(text(f, "t"), "one");
    EXPECT_EQ(f.MoveLast(), 1);
    EXPECT_EQ(text(f, "t"), "three");
}

TEST_F(DbFileTest, EmptyTable) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset("empty"), 1);
    // An empty table is an open recordset with no rows, which sets it apart from a failed open;
    // even row 1 is then out of range.
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.GetRecordCount(), 0);
    EXPECT_EQ(f.MoveTo(1), 0);
}

TEST_F(DbFileTest, FindByKeyWithAndWithoutPrimaryIndex) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    // No index: the first column is the key.
    ASSERT_EQ(f.OpenRecordset("plain"), 1);
    // Column numbers are one-based, so 1 is k.
    EXPECT_EQ(f.GetKeyColumnNumber(), 1);
    EXPECT_EQ(f.GetKeyColumnName(), "k");
    EXPECT_FALSE(f.IsIndexCurrent());
    EXPECT_TRUE(f.FindByKey(5));
    EXPECT_EQ(text(f, "t"), "five");
    EXPECT_EQ(f.GetKeyValue(), 5);
    EXPECT_FALSE(f.FindByKey(4));
    // An empty name means that the table has no primary key; a table that does not exist gives the
    // same answer at the end of this test.
    EXPECT_EQ(f.GetPrimaryKeyName("plain"), "");

    // A dynaset finds by its first column until the primary key is asked for.
    ASSERT_EQ(f.OpenRecordset("Узел"), 1);
    EXPECT_EQ(f.GetKeyColumnName(), "name");
    // The value 7 is looked for in name, which holds a, b and c, so the find fails although nomer
    // has a 7.
    EXPECT_FALSE(f.FindByKey(7));
    // The call does more than return the name: it makes nomer the cursor's key column, moving the
    // key from column 1 to 2. The same FindByKey(7) that failed above succeeds after it, so the
    // order of these calls matters.
    EXPECT_EQ(f.GetPrimaryKeyName("Узел"), "nomer");
    EXPECT_EQ(f.GetKeyColumnNumber(), 2);
    EXPECT_EQ(f.GetFirstColumnName(), "nomer");
    ASSERT_TRUE(f.FindByKey(7));
    EXPECT_EQ(text(f, "name"), "b");
    EXPECT_EQ(f.GetKeyValue(), 7);
    // Keys are unique here, so a search from the end reaches the one row with 9, as a search from
    // the start would.
    EXPECT_TRUE(f.FindByKey(9, FindType::Last));
    EXPECT_EQ(text(f, "name"), "c");
    EXPECT_EQ(f.GetPrimaryKeyName("Нет такой"), "");
}

TEST_F(DbFileTest, FindByKeyByBuild) {
    {
        CDbFile f(enginePolicy());
        ASSERT_EQ(f.OpenDatabase(path, ""), 1);
        ASSERT_EQ(f.OpenRecordset("Узел"), 1);
        // Unlike a cursor made without a policy, this one finds by nomer without GetPrimaryKeyName
        // being called first.
        EXPECT_TRUE(f.FindByKey(9)); // always by nomer
        EXPECT_EQ(text(f, "name"), "c");
        ASSERT_EQ(f.OpenRecordset("plain"), 1);
        EXPECT_FALSE(f.FindByKey(5)); // no nomer column: a failed find
    }
    {
        CDbFile f(converterPolicy());
        ASSERT_EQ(f.OpenDatabase(path, ""), 1);
        ASSERT_EQ(f.OpenRecordset("plain", dao::RecordsetType::Dynaset), 1);
        // The row with k = 5 exists and a cursor without a policy finds it; under this policy the
        // find in a dynaset of this table reports failure.
        EXPECT_FALSE(f.FindByKey(5));
    }
}

TEST_F(DbFileTest, ChildSharesParentDatabase) {
    auto parent = std::make_unique<CDbFile>();
    ASSERT_EQ(parent->OpenDatabase(path, ""), 1);
    ASSERT_EQ(parent->OpenRecordset("plain"), 1);
    // The child takes the parent's database but not its recordset, so it starts closed even though
    // the parent has plain open.
    CDbFile child(parent.get());
    EXPECT_TRUE(child.IsChild());
    EXPECT_FALSE(child.IsOpen());
    ASSERT_EQ(child.OpenRecordset("Узел"), 1);
    EXPECT_TRUE(child.IsOpen());
    EXPECT_EQ(child.GetDatabase(), parent->GetDatabase());
    EXPECT_EQ(text(child, "name"), "a");
    // The child's recordset closes; the database stays the parent's.
    child.CloseDatabase();
    EXPECT_FALSE(child.IsOpen());
    EXPECT_TRUE(parent->IsOpen());

    // Closing goes down from the parent: its CloseDatabase also closes the recordset of the child,
    // whose reads then fail and which can open no new one.
    CDbFile second(parent.get());
    ASSERT_EQ(second.OpenRecordset("Узел"), 1);
    parent->CloseDatabase();
    EXPECT_FALSE(second.IsOpen());
    std::string t;
    EXPECT_EQ(second.GetFieldText(1, t), 0);
    EXPECT_EQ(t, "<ERROR>");
    EXPECT_EQ(second.OpenRecordset("Узел"), 0);

    // A child outliving a destroyed parent reads as closed.
    ASSERT_EQ(parent->OpenDatabase(path, ""), 1);
    CDbFile third(parent.get());
    ASSERT_EQ(third.OpenRecordset("plain"), 1);
    parent.reset();
    EXPECT_FALSE(third.IsOpen());
    EXPECT_EQ(third.MoveTo(1), 0); // closed with its database: no rows left
    // Calls that return a code report the closed recordset by 0, while Edit throws, so code that
    // edits through a child must be ready for both.
    EXPECT_THROW(third.Edit(), dao::DaoException);
}

TEST_F(DbFileTest, CursorOverCallersDatabase) {
    dao::Database db;
    db.open(path);
    {
        // This constructor borrows the caller's database. The inner scope destroys the cursor
        // first, and the database must still be open after that.
        CDbFile f(db, dialogLibraryPolicy());
        ASSERT_EQ(f.OpenRecordset("plain"), 1);
        EXPECT_EQ(text(f, "t"), "one");
    }
    EXPECT_TRUE(db.isOpen());
}

TEST_F(DbFileTest, TextAndTypedReadsOfEveryType) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset(kPipes), 1);
    ASSERT_EQ(f.MoveTo(1), 1);
    // A date and a byte array go in directly: text does not write them.
    f.Edit();
    dao::DateTimeParts day;
    day.year = 2012;
    day.month = 3;
    day.day = 12;
    // These three go through the recordset by name, between the same Edit and Update that the text
    // setters use, because the table below needs a value in dt, SHAPE and prim.
    f.GetRecordset()->setValue("dt", Variant::date(dao::oleDateFromParts(day)));
    f.GetRecordset()->setValue("SHAPE", Variant::binary(std::vector<std::uint8_t>{1, 2}));
    f.GetRecordset()->setValue("prim", Variant("длинный текст"));
    f.Update();
    // Expected results for one column of row 1. The type is the DAO type number, such as 10 for
    // Text, 7 for Double and 12 for Memo. The width is the declared size for the text columns
    // listed and 7 for the others.
    struct Case {
        const char* column;
        int type;
        int width;
        const char* text;
    };
    const Case cases[] = {
        {"kod", 10, 5, "1"},
        {"L", 7, 7, "12.5"},
        {"d", 3, 7, "3"},
        {"n", 4, 7, "100"},
        {"dt", 8, 7, "12.03.2012"},
        {"prim", 12, 7, "длинный текст"},
        {"flag", 1, 7, "TRUE"},
        {"b", 2, 7, "0x05"},
        {"s", 6, 7, "0.5"},
        {"c", 5, 7, "12.5"},
        {"SHAPE", 11, 7, "Array of VT_UI1"},
        {"uzel1", 10, 25, "У1"},
    };
    for (const Case& c : cases) {
        const int n = f.FindField(c.column);
        // FindField gives a one-based number, so a column that exists is above 0; the assertion
        // stops the test before a bad number is used.
        ASSERT_GT(n, 0) << c.column;
        EXPECT_EQ(f.GetFieldType(n), c.type) << c.column;
        EXPECT_EQ(f.GetFieldWidth(n), c.width) << c.column;
        EXPECT_EQ(text(f, c.column), c.text) << c.column;
        EXPECT_EQ(f.GetFieldString(c.column), c.text) << c.column;
    }
    // Both start at -1 so that a getter that left its output alone would be seen.
    int i = -1;
    double d = -1;
    EXPECT_TRUE(f.GetFieldInt(f.FindField("n"), i));
    EXPECT_EQ(i, 100);
    EXPECT_TRUE(f.GetFieldInt(f.FindField("b"), i)); // "0x05" reads as 5
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(f.GetFieldDouble(f.FindField("L"), d));
    EXPECT_DOUBLE_EQ(d, 12.5);
    EXPECT_TRUE(f.GetFieldBool(f.FindField("flag"), i));
    EXPECT_EQ(i, 1);
    // A text that is no number gives false and also overwrites the output: i was 1 from the line
    // above and is now 0.
    EXPECT_FALSE(f.GetFieldInt(f.FindField("uzel1"), i)); // no number
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(f.GetFieldDouble(0, d));
    // The result is a string because the letter takes two bytes in UTF-8. In the next line sost is
    // Null and reads as one blank.
    EXPECT_EQ(f.GetFieldChar(f.FindField("pr1")), "П");
    EXPECT_EQ(f.GetFieldChar(f.FindField("sost")), " ");
    EXPECT_DOUBLE_EQ(f.GetDoubleValue("L"), 12.5);
    EXPECT_EQ(f.GetFieldLong("n"), 100);
    EXPECT_EQ(f.GetFirstFieldLong(), 1);
    std::string t = "x";
    // Failed reads leave different texts: number 0 and an unknown name give an empty one, a number
    // past the last column gives "<ERROR>".
    EXPECT_EQ(f.GetFieldText(0, t), 0);
    EXPECT_EQ(t, "");
    EXPECT_EQ(f.GetFieldText(99, t), 0);
    EXPECT_EQ(t, "<ERROR>");
    EXPECT_EQ(f.GetFieldText("nothing", t), 0);
    EXPECT_EQ(t, "");
    EXPECT_EQ(f.GetFieldString(0), "");
    // The typed read by name has no way to return a failure in its result, so an unknown column
    // throws.
    EXPECT_THROW(f.GetFieldLong("nothing"), dao::DaoException);
}

TEST_F(DbFileTest, MemoByBuild) {
    {
        CDbFile f(enginePolicy());
        ASSERT_EQ(f.OpenDatabase(path, ""), 1);
        ASSERT_EQ(f.OpenRecordset(kPipes), 1);
        // No test step has filled prim, so it is Null here and the placeholder depends on the
        // column's type, not on its content.
        EXPECT_EQ(text(f, "prim"), "<MEMO>");
    }
    {
        CDbFile f(dialogLibraryPolicy());
        ASSERT_EQ(f.OpenDatabase(path, ""), 1);
        ASSERT_EQ(f.OpenRecordset(kPipes), 1);
        EXPECT_EQ(f.GetFieldString("prim"), "MEMO");
    }
}

TEST_F(DbFileTest, TextWritesOfEveryType) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset(kPipes), 1);
    struct Case {
        const char* column;
        const char* written;
        int result;
        const char* readBack;
    };
    // The cases build on each other, as they write to the same row. A refused write must read back
    // the value left by the last accepted one: "abc" leaves L at 1.23457e+06, and 70000, too large
    // for a 16-bit Integer, leaves d at -12. For flag, s, c and b the text setter refuses the
    // value whatever it is here, so they keep what SetUp stored. The text of a double shows six
    // significant digits, hence 1234567 reads as 1.23457e+06.
    const Case cases[] = {
        {"kod", "77", 1, "77"},
        {"uzel1", "Узел 12", 1, "Узел 12"},
        {"uzel1", "", 1, ""}, // Null
        {"L", "0.1", 1, "0.1"},
        {"L", "1234567", 1, "1.23457e+06"},
        {"L", "abc", 0, "1.23457e+06"},
        {"d", "-12", 1, "-12"},
        {"d", "70000", 0, "-12"},
        {"n", "42", 1, "42"},
        {"n", "нет", 0, "42"},
        {"dt", "12.03.2007", 1, "12.03.2007"},
        {"dt", "12.03", 0, "12.03.2007"},
        {"dt", "31.02.2007", 0, "12.03.2007"},
        {"prim", "примечание", 1, "примечание"},
        {"flag", "1", 0, "TRUE"},
        {"s", "1.5", 0, "0.5"},
        {"c", "3", 0, "12.5"},
        {"b", "7", 0, "0x05"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(f.MoveTo(1), 1);
        f.Edit();
        EXPECT_EQ(f.SetFieldText(f.FindField(c.column), c.written), c.result) << c.column << " " << c.written;
        if (c.result) {
            f.Update();
        } else {
            // A refused value fails the Update: nothing of the row is stored.
            EXPECT_THROW(f.Update(), dao::DaoException) << c.column << " " << c.written;
            // Drops the refused edit so that the text below is read from the stored row and the
            // next case starts with a new Edit.
            f.GetRecordset()->cancelUpdate();
        }
        EXPECT_EQ(text(f, c.column), c.readBack) << c.column << " " << c.written;
    }
    f.Edit();
    // Column numbers below 1 are refused by the result, without an exception.
    EXPECT_EQ(f.SetFieldText(0, "x"), 0);
    EXPECT_EQ(f.SetFieldText(-1, "x"), 0);
    // Text longer than its column is the layer's error and reaches the caller.
    EXPECT_THROW(f.SetFieldText(f.FindField("kod"), "123456"), dao::DaoException);
    f.GetRecordset()->cancelUpdate();
}

TEST_F(DbFileTest, ValidationRuleRefusesEditsAndNewRows) {
    {
        dao::Database db;
        db.open(path);
        dao::TableDef shares("Доли");
        shares.addField("k", DataType::Long);
        // addField returns the field it added, so the rule is set in place before createTable
        // stores the definition.
        shares.addField("pct", DataType::Double).validationRule = "Between 0 And 100";
        db.createTable(shares);
        db.execute("INSERT INTO [Доли] (k, pct) VALUES (1, 40)");
    }
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset("Доли"), 1);
    ASSERT_EQ(f.MoveTo(1), 1);
    const std::string before = text(f, "k") + "|" + text(f, "pct");
    // Tries one value on an existing or a new row. The setter must accept it, since it is a valid
    // number; the rule is checked when Update stores the row.
    auto refusal = [&](const char* value, bool addNew) {
        addNew ? f.AddNew() : f.Edit();
        EXPECT_EQ(f.SetFieldText(f.FindField("pct"), value), 1) << value;
        try {
            f.Update();
            ADD_FAILURE() << value << " stored";
        } catch (const dao::DaoException& e) {
            // The error carries its own code and quotes the rule, so a message can tell the user
            // which range was broken.
            EXPECT_EQ(e.errorCode(), dao::jet::kValidationRule) << value;
            EXPECT_NE(e.description().find("Between 0 And 100"), std::string::npos) << e.description();
        }
        f.GetRecordset()->cancelUpdate();
    };
    refusal("100.01", false);
    refusal("-3", true);
    // Opened again so that the count and the first row are read afresh, after a refused edit and a
    // refused new row.
    ASSERT_EQ(f.OpenRecordset("Доли"), 1);
    EXPECT_EQ(f.GetRecordCount(), 1);
    ASSERT_EQ(f.MoveTo(1), 1);
    EXPECT_EQ(text(f, "k") + "|" + text(f, "pct"), before);
    f.Edit();
    // The bounds belong to the range: 100 is stored, while 100.01 was refused above.
    f.SetFieldText(f.FindField("pct"), "100");
    EXPECT_EQ(f.Update(), 1);
    EXPECT_EQ(text(f, "pct"), "100");
}

TEST_F(DbFileTest, TypedWritersFormatInTheCLocale) {
    // Copied into a string because a later setlocale call may overwrite the buffer that this
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // Russian writes a decimal comma. A setter that formatted numbers in this locale would produce
    // "0,666667", so the writes below must not depend on it.
    std::setlocale(LC_ALL, "ru_RU.utf8");
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset(kPipes), 1);
    f.Edit();
    f.SetFieldDouble(f.FindField("L"), 2.0 / 3.0);
    f.SetFieldInt(f.FindField("d"), -5);
    f.SetFieldLong(f.FindField("n"), 123456);
    f.SetFieldText(f.FindField("dt"), "01.09.2026");
    f.Update();
    EXPECT_EQ(f.GetDoubleValue("L"), 2.0 / 3.0); // the double itself, not "%lf"
    EXPECT_EQ(text(f, "d"), "-5");
    EXPECT_EQ(text(f, "n"), "123456");
    EXPECT_EQ(text(f, "dt"), "01.09.2026");
    CDbFile t(enginePolicy());
    ASSERT_EQ(t.OpenDatabase(path, ""), 1);
    ASSERT_EQ(t.OpenRecordset(kPipes), 1);
    t.Edit();
    t.SetFieldDouble(t.FindField("L"), 1234.5678); // "%lg"
    t.Update();
    // Under this policy the double goes through "%lg", which keeps six significant digits:
    // 1234.5678 is stored as 1234.57.
    EXPECT_DOUBLE_EQ(t.GetDoubleValue("L"), 1234.57);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(DbFileTest, DoublesRoundTripWhateverTheirMagnitude) {
    // "%f" stored 1.234e-7 as 0 and 1e20 as a digit string.
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset(kPipes), 1);
    // The values cover a very small and a very large magnitude, one near the lower end of the
    // double range and two that need many digits. The comparison below is exact, not within a
    // tolerance.
    for (const double value : {1.234e-7, 1e20, -2.5e-300, 0.1, 123456789.123456789}) {
        SCOPED_TRACE(value);
        f.Edit();
        ASSERT_EQ(f.SetFieldDouble(f.FindField("L"), value), 1);
        f.Update();
        EXPECT_EQ(f.GetDoubleValue("L"), value);
    }
}

TEST_F(DbFileTest, EditStampByBuild) {
    // The name has 15 characters, more than operator can hold, so the stamp has to cut it. The
    // limit counts characters: the ten kept take 19 bytes in UTF-8.
    setCurrentUserNameSource([] { return std::string("Иванова-Петрова"); });
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset(kPipes), 1);
    ASSERT_EQ(f.MoveTo(2), 1);
    f.Edit();
    f.SetFieldText(f.FindField("n"), "201");
    // Update itself fills operator and date_archives; the test sets only n.
    f.Update();
    EXPECT_EQ(text(f, "operator"), "Иванова-Пе"); // cut to the column's 10 characters
    EXPECT_DOUBLE_EQ(f.GetDoubleValue("date_archives"), dao::oleDateToday());
    EXPECT_EQ(text(f, "n"), "201");
    // A table without the stamp columns updates as it is.
    ASSERT_EQ(f.OpenRecordset("plain"), 1);
    f.Edit();
    f.SetFieldText(2, "пять");
    EXPECT_EQ(f.Update(), 1);
    EXPECT_EQ(text(f, "t"), "пять");

    CDbFile t(enginePolicy());
    ASSERT_EQ(t.OpenDatabase(path, ""), 1);
    ASSERT_EQ(t.OpenRecordset(kPipes), 1);
    ASSERT_EQ(t.MoveTo(3), 1);
    t.Edit();
    t.SetFieldText(t.FindField("n"), "301");
    t.Update();
    EXPECT_EQ(text(t, "operator"), "");
    // This policy's column list lacks operator, so the column is not found although the table has
    // it, and row 3 stays without a stamp.
    EXPECT_EQ(t.WellKnownColumn(WellKnown::Operator), -1);
}

TEST_F(DbFileTest, NoUserGivesUnknown) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset(kPipes), 1);
    f.Edit();
    // No field was set, yet Update still stamps the row, and without a user name it writes a fixed
    // text that fills the ten characters of operator.
    f.Update();
    EXPECT_EQ(text(f, "operator"), "Неизвестны");
}

TEST_F(DbFileTest, SaveAndRestoreRecord) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset(kPipes), 1);
    ASSERT_EQ(f.MoveTo(1), 1);
    // The saved values stay with the cursor while it moves. RestoreRecord writes them into the
    // record being edited, so it needs the Edit before it and the Update after it.
    f.SaveRecord();
    ASSERT_EQ(f.MoveTo(3), 1);
    f.Edit();
    f.RestoreRecord();
    f.Update();
    // Row 3 keeps its own counter value; the restore does not carry over the 1 of the saved row.
    EXPECT_EQ(f.GetFirstFieldLong(), 3);
    // ID is left out because it must differ, and operator and date_archives because Update stamps
    // them in row 3 and not in row 1.
    const char* const columns[] = {"kod", "uzel1", "pr1", "L", "d", "n", "flag", "b", "s", "c"};
    std::vector<std::string> target;
    for (const char* column : columns)
        target.push_back(text(f, column));
    ASSERT_EQ(f.MoveTo(1), 1);
    for (std::size_t i = 0; i < target.size(); ++i)
        EXPECT_EQ(target[i], text(f, columns[i])) << columns[i];
}

TEST_F(DbFileTest, CopyRecordSkipsIdentity) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    // Copies the record with key 1 over the one with key 2, using the cursor's own recordset,
    // which is closed again afterwards.
    EXPECT_TRUE(f.CopyRecord(kPipes, 1, 2));
    EXPECT_FALSE(f.IsOpen());
    ASSERT_EQ(f.OpenRecordset(kPipes), 1);
    ASSERT_TRUE(f.FindByKey(2));
    EXPECT_EQ(f.GetFirstFieldLong(), 2);
    EXPECT_EQ(text(f, "uzel1"), "У1");
    EXPECT_EQ(text(f, "L"), "12.5");
    // Currency and Single are copied although SetFieldText refuses both types, so the copy cannot
    // depend on the text setter.
    EXPECT_EQ(text(f, "c"), "12.5");
    EXPECT_EQ(text(f, "s"), "0.5");
    // The key column is copied when it is not "ID": here into a row whose key is free.
    EXPECT_TRUE(f.CopyRecord("plain", 5, 3));
    ASSERT_EQ(f.OpenRecordset("plain"), 1);
    // The row that had k = 3 now has k = 5, like its source: plain has no unique index to forbid
    // it. No row with 3 is left, and the count stays at three.
    EXPECT_FALSE(f.FindByKey(3));
    ASSERT_TRUE(f.FindByKey(5));
    EXPECT_EQ(f.GetRecordCount(), 3);
    // A table that does not open is not an error.
    EXPECT_TRUE(f.CopyRecord("Нет такой", 1, 2));
}

TEST_F(DbFileTest, ReadOnlyFlagRefusesWrites) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    // Set before the recordset is opened, so that the recordset is opened under the flag.
    f.SetReadOnly(true);
    ASSERT_EQ(f.OpenRecordset("plain"), 1);
    try {
        f.Edit();
        FAIL() << "Edit on a read-only cursor";
    } catch (const dao::DaoException& e) {
        // Checked by hand because EXPECT_THROW would verify the exception's type but not its code.
        EXPECT_EQ(e.errorCode(), dao::jet::kReadOnly);
    }
    EXPECT_THROW(f.AddNew(), dao::DaoException);
    EXPECT_THROW(f.SetFieldText(2, "x"), dao::DaoException);
    // A refused delete returns 0 where the other writes throw; the count that follows shows that
    // no row has gone.
    EXPECT_EQ(f.DeleteRecord(), 0);
    EXPECT_EQ(f.GetRecordCount(), 3);
    // A child takes over the flag, so it cannot be used to write around a read-only parent.
    CDbFile child(&f);
    EXPECT_TRUE(child.IsReadOnly());
}

TEST_F(DbFileTest, DeleteRecordRefreshesCount) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset("plain"), 1);
    ASSERT_EQ(f.MoveTo(2), 1);
    EXPECT_EQ(f.DeleteRecord(), 1);
    EXPECT_EQ(f.GetRecordCount(), 2);
    // Row 3 was valid before the delete; the limit follows the new count of 2 without a new open.
    EXPECT_EQ(f.MoveTo(3), 0);
    f.AddNew();
    f.SetFieldText(1, "10");
    f.Update();
    // The count grows again after the new row is stored, also without a new open.
    EXPECT_EQ(f.GetRecordCount(), 3);
}

TEST_F(DbFileTest, WellKnownColumnsByBuild) {
    CDbFile full;
    ASSERT_EQ(full.OpenDatabase(path, ""), 1);
    ASSERT_EQ(full.OpenRecordset(kPipes), 1);
    EXPECT_EQ(full.WellKnownColumn(WellKnown::Kod1), 3); // "KOD1" matches kod1
    EXPECT_EQ(full.WellKnownColumn(WellKnown::Uzel1), 4);
    EXPECT_EQ(full.WellKnownColumn(WellKnown::Kod2), -1);
    // Both states fall back on the same column, since this table has a single sost.
    EXPECT_EQ(full.WellKnownColumn(WellKnown::SupplyState), full.FindField("sost"));
    EXPECT_EQ(full.WellKnownColumn(WellKnown::ReturnState), full.FindField("sost"));
    // The match ignores case: the column is named SHAPE.
    EXPECT_EQ(full.WellKnownColumn(WellKnown::Shape), full.FindField("shape"));
    EXPECT_EQ(full.WellKnownColumn(WellKnown::Id), 1);
    EXPECT_EQ(full.GetFieldName(3), "KOD1");
    std::string table;
    EXPECT_EQ(full.GetFieldSourceTable(3, table), 1);
    EXPECT_EQ(table, kPipes);
    EXPECT_EQ(full.GetFieldName(99), "");
    EXPECT_EQ(full.GetFieldWidth(99), 0);
    struct Case {
        int n;
        bool plain;
    };
    // By number, L (6) and SHAPE (11) count as plain, while ID, kod, KOD1, uzel1, pr1 and prim (1
    // to 5 and 10) do not.
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, false}, Case{4, false}, Case{5, false},
                         Case{6, true}, Case{10, false}, Case{11, true}})
        EXPECT_EQ(full.IsPlainField(c.n), c.plain) << c.n;

    CDbFile reduced(enginePolicy());
    ASSERT_EQ(reduced.OpenDatabase(path, ""), 1);
    ASSERT_EQ(reduced.OpenRecordset(kPipes), 1);
    EXPECT_EQ(reduced.WellKnownColumn(WellKnown::Kod1), 3);
    // The reduced list decides, not the table: sost, SHAPE and ID exist here as in the first half,
    // but give -1.
    EXPECT_EQ(reduced.WellKnownColumn(WellKnown::SupplyState), -1); // "sost" is not in the reduced list
    EXPECT_EQ(reduced.WellKnownColumn(WellKnown::Shape), -1);
    EXPECT_EQ(reduced.WellKnownColumn(WellKnown::Id), -1);
}

// Password and lock paths ------------------------------------------------------

class DbFileOpenTest : public DbFileTest {
protected:
    void SetUp() override {
        // Runs first because it also clears the remembered passwords and creates the unprotected
        // database that the lock test uses. The protected file gets no tables.
        DbFileTest::SetUp();
        secured = (dir.path() + "/Защищённая.mdb").toStdString();
        dao::CreateOptions options;
        options.password = "секрет";
        dao::Database::createDatabase(secured, options);
    }
    std::string secured;
};

TEST_F(DbFileOpenTest, PeltaAsksForThePassword) {
    // Two questions are expected: the first answer is wrong, the second right.
    script().expectPassword(std::string("неверный"), "Введите пароль").expectPassword(std::string("секрет"));
    CDbFile f;
    EXPECT_EQ(f.OpenDatabase(secured, ""), 1);
    // The code of the failed attempt stays readable although the open succeeded in the end, so a
    // non-zero last error does not mean that the file is closed.
    EXPECT_EQ(f.GetLastDaoError(), dao::jet::kWrongPassword);
    // Kept for the session, not in the profile.
    EXPECT_EQ(sessionPasswords::find(secured).value_or(""), "секрет");
    // Replaces the prompter by one that expects nothing: the second open must find the password
    // kept for the session and ask no more.
    script();
    CDbFile again;
    EXPECT_EQ(again.OpenDatabase(secured), 1);
}

TEST_F(DbFileOpenTest, PeltaGivesUpAfterThreeWrongPasswords) {
    // A fourth question would fail the scripted prompter.
    script()
        .expectPassword(std::string("первый"), "Введите пароль")
        .expectPassword(std::string("второй"))
        .expectPassword(std::string("третий"));
    CDbFile f;
    EXPECT_EQ(f.OpenDatabase(secured, ""), 0);
    EXPECT_EQ(f.GetLastDaoError(), dao::jet::kWrongPassword);
    // None of the three wrong answers may be kept, or the next open would start with a password
    // known to fail.
    EXPECT_FALSE(sessionPasswords::find(secured).has_value());
}

TEST_F(DbFileOpenTest, PeltaCancelledPromptFails) {
    // An empty optional stands for a cancelled prompt. One cancel ends the open: a second question
    // would fail the prompter.
    script().expectPassword(std::nullopt, "Введите пароль");
    CDbFile f;
    EXPECT_EQ(f.OpenDatabase(secured, ""), 0);
    EXPECT_EQ(f.GetLastDaoError(), dao::jet::kWrongPassword);
    EXPECT_EQ(f.OpenRecordset("plain"), 0);
}

TEST_F(DbFileOpenTest, OtherBuildsForgetTheWrongPassword) {
    // Cuts the four bytes of ".mdb", because these builds look the remembered password up under
    // the path without its extension.
    const std::string section = secured.substr(0, secured.size() - 4);
    struct Case {
        BuildPolicy policy;
        bool message;
    };
    for (const Case& c :
         {Case{dialogLibraryPolicy(), true}, Case{enginePolicy(), false}, Case{converterPolicy(), true}}) {
        ScriptedPrompter& s = script();
        if (c.message)
            s.expectMessageBox(Answer::Ok);
        // Plants a wrong password. These builds do not ask for another: the open fails and the
        // entry is removed, with a message box only where the case expects one.
        sessionPasswords::remember(section, "старый");
        CDbFile f{c.policy};
        EXPECT_EQ(f.OpenDatabase(secured), 0);
        EXPECT_EQ(f.GetLastDaoError(), dao::jet::kWrongPassword);
        EXPECT_FALSE(sessionPasswords::find(section));
        // Ends this case's prompter, so s must not be used beyond here.
        scoped.reset();
    }
    script();
    sessionPasswords::remember(section, "секрет");
    // With the right password under the same key the open succeeds without a prompt, which shows
    // that the key above is the one looked up.
    CDbFile f{enginePolicy()};
    EXPECT_EQ(f.OpenDatabase(secured), 1);
}

TEST_F(DbFileOpenTest, LockedFileOpensReadOnly) {
    dao::Database holder;
    dao::OpenOptions exclusive;
    exclusive.exclusive = true;
    // Holds the file exclusively for the whole loop, so each policy meets the lock.
    holder.open(path, exclusive);
    for (const BuildPolicy& policy :
         {windowedPolicy(), dialogLibraryPolicy(), enginePolicy(), converterPolicy()}) {
        script();
        CDbFile f{policy};
        EXPECT_EQ(f.OpenDatabase(path, ""), 1);
        // The open returns 1 and still leaves the lock error behind. A caller learns from it, or
        // from IsReadOnly, that reads work and Edit throws.
        EXPECT_EQ(f.GetLastDaoError(), dao::jet::kFileLocked);
        EXPECT_TRUE(f.IsReadOnly());
        ASSERT_EQ(f.OpenRecordset("plain"), 1);
        EXPECT_EQ(text(f, "t"), "one");
        EXPECT_THROW(f.Edit(), dao::DaoException);
        scoped.reset();
    }
}

TEST_F(DbFileOpenTest, OtherOpenErrorsByBuild) {
    const std::string missing = (dir.path() + "/нет.mdb").toStdString();
    struct Case {
        BuildPolicy policy;
        bool message;
    };
    // The result and the error code are the same for the four policies; they differ in whether a
    // message box appears. Where none is expected, a box would fail the prompter.
    for (const Case& c : {Case{windowedPolicy(), false}, Case{dialogLibraryPolicy(), true},
                          Case{enginePolicy(), false}, Case{converterPolicy(), true}}) {
        ScriptedPrompter& s = script();
        if (c.message)
            s.expectMessageBox(Answer::Ok);
        CDbFile f{c.policy};
        EXPECT_EQ(f.OpenDatabase(missing, ""), 0);
        EXPECT_EQ(f.GetLastDaoError(), dao::jet::kFileNotFound);
        EXPECT_EQ(f.OpenRecordset("plain"), 0);
        scoped.reset();
    }
}

TEST_F(DbFileOpenTest, ConsoleBuildsOpenProgramFolderNames) {
    setProgramFolder(dir.path().toStdString());
    CDbFile f{enginePolicy()};
    // The name has no folder and differs in case from the file on disk. The cursor finds it in the
    // program folder and reports the path in the spelling of the disk.
    EXPECT_EQ(f.OpenDatabase("основная.MDB", ""), 1);
    EXPECT_EQ(f.GetDatabasePath(), path);
    // The program folder is not part of the fixture, so it is cleared before this temporary folder
    // disappears.
    setProgramFolder("");
}

TEST_F(DbFileTest, StatementWithBoundValues) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    dao::SqlText q("SELECT * FROM ");
    // Pasted into the statement, this value would end the literal and make the condition true for
    // the three rows. Bound, it is compared as one text and matches none. The second query has the
    // same form and finds its row, so the 0 is due to the value.
    q.table("plain").sql(" WHERE ").field("t").sql("=").value(Variant("five' OR 'x'='x"));
    ASSERT_EQ(f.OpenRecordset(q), 1);
    EXPECT_EQ(f.GetRecordCount(), 0);
    dao::SqlText q2("SELECT * FROM ");
    q2.table("plain").sql(" WHERE ").field("t").sql("=").value(Variant("five"));
    ASSERT_EQ(f.OpenRecordset(q2), 1);
    EXPECT_EQ(f.GetRecordCount(), 1);
}

} // namespace

// A forward read gives the rows of a counted read, in the same order: over
// several pages, with rows gone in the middle, and with a condition in the
// file's own text order (case-blind: 'a' and 'A' are equal).
TEST_F(DbFileTest, ForwardReadGivesTheRowsOfACountedRead) {
    {
        dao::Database db;
        db.open(path);
        dao::TableDef many("many");
        many.addField("k", DataType::Long);
        many.addField(FieldDef::text("t", 5));
        db.createTable(many);
        const char* const texts[] = {"a", "A", "", "b", "a ", nullptr};
        // One transaction for the 1700 inserts and the deletes, so that they are committed
        // together.
        dao::DatabaseTransaction transaction(db);
        for (int k = 0; k < 1700; ++k) {
            // The six texts repeat with k, so each kind of value occurs on both sides of the gaps;
            // nullptr stands for Null.
            const char* t = texts[k % 6];
            db.execute("INSERT INTO many (k, t) VALUES (?, ?)",
                       {Variant(k), t ? Variant(std::string(t)) : Variant::null()});
        }
        // Leaves a gap of 30 rows, then removes two neighbours and the last row, so 1700 - 30 - 3
        // = 1667 rows remain.
        db.execute("DELETE FROM many WHERE k >= 500 AND k < 530");
        db.execute("DELETE FROM many WHERE k = 1023 OR k = 1024 OR k = 1699");
        transaction.commit();
    }
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    // Opens the SELECT in one of the two ways and returns its keys in the order read. It checks
    // with EXPECT and not ASSERT, because ASSERT needs a function without a return value; hence
    // the test for a null recordset.
    const auto walk = [&](const dao::SqlText& select, bool forward) {
        std::vector<std::int32_t> keys;
        const int opened = forward ? f.OpenForwardRead(select) : f.OpenRecordset(select, true, false);
        EXPECT_EQ(opened, 1);
        dao::Recordset* rows = f.GetRecordset();
        if (!rows)
            return keys;
        for (; !rows->isEOF(); rows->moveNext())
            keys.push_back(rows->value(0).toLong());
        return keys;
    };
    struct Case {
        const char* where; // "" for every row
        std::size_t rows;
    };
    // The counts follow from k % 6. After the deletes 279 rows hold 'a', 278 'A', 277 'b' and 277
    // 'a ' with a blank. The first condition gives 279 + 278 = 557, so the trailing blank makes a
    // difference. The second gives 279 + 278 + 277 + 277 = 1111, as neither empty texts nor Null
    // pass it.
    for (const Case& c : {Case{"", 1667}, Case{" WHERE [t] = 'a'", 557}, Case{" WHERE [t] <> ''", 1111}}) {
        dao::SqlText select("SELECT [k] FROM [many]");
        select.sql(c.where);
        const std::vector<std::int32_t> counted = walk(select, false);
        const std::vector<std::int32_t> forward = walk(select, true);
        EXPECT_EQ(counted.size(), c.rows) << c.where;
        EXPECT_EQ(forward, counted) << c.where;
        // The SELECT has no ORDER BY. The rows were inserted with rising k, so the order of the
        // table is also the order of the keys.
        EXPECT_TRUE(std::is_sorted(forward.begin(), forward.end())) << c.where;
        // The count is still there when asked for.
        ASSERT_EQ(f.OpenForwardRead(select), 1);
        EXPECT_EQ(f.GetRecordCount(), static_cast<int>(c.rows)) << c.where;
    }
    // Forward reads write nothing.
    dao::SqlText all("SELECT * FROM [many]");
    ASSERT_EQ(f.OpenForwardRead(all), 1);
    EXPECT_THROW(f.AddNew(), dao::DaoException);
}
