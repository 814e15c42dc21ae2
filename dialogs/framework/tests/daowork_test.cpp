// The database work of the dialogs on fixture databases: names checked,
// values bound, refused writes that keep the window's transaction, rows and
// element keys, and the drop-down lists.

#include "dialogs/framework/daowork.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "platform/dao/database.h"

namespace pelta::dialogs {
namespace {

namespace stdfs = std::filesystem;

// Runs the reads, writes, row and key searches and list filling of CDaoWork against a real
// database file that is built afresh for each test. The fixture creates the tables, then opens
// set_ as the window's databases and begins a transaction, so work done through set_ belongs to
// that transaction. A sink gathers the messages meant for the user, which lets a test tell a
// silent refusal from a reported one. A test that checks the stored rows commits first and then
// calls dump, which closes the set.
class DaoWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = stdfs::path(testing::privateHome()) / "daowork" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The folder is named after the test, so an earlier run may have left its files here; they
        // go before a new database is created.
        stdfs::remove_all(folder_);
        stdfs::create_directories(folder_);
        scheme_ = (folder_ / "scheme.mdb").string();
        dao::Database::createDatabase(scheme_);
        {
            // This connection lives only inside the block, so it is gone before set_ opens the
            // same file.
            dao::Database db;
            db.open(scheme_);
            db.execute("CREATE TABLE [Узел] (nomer LONG, kod TEXT(20), uzel TEXT(20), pr TEXT(5), "
                       "x DOUBLE, y DOUBLE, h DOUBLE, name TEXT(8))");
            // The x and y fields are not listed and stay NULL, while pr is an empty text; the
            // dumps show the two differently.
            db.execute("INSERT INTO [Узел] (nomer, kod, uzel, pr, h, name) "
                       "VALUES (3, \"к\", \"у\", \"\", 1.5, \"один\")");
            db.execute("CREATE TABLE [Участок] (nomer LONG, kod1 TEXT(20), uzel1 TEXT(20), pr1 TEXT(5), "
                       "kod2 TEXT(20), uzel2 TEXT(20), pr2 TEXT(5))");
            db.execute("CREATE TABLE [Арматура] (nomer LONG, kod TEXT(20), uzel TEXT(20), pr TEXT(5))");
            db.execute("CREATE TABLE [Пусто] (n LONG)");
            db.execute("CREATE TABLE [Минус] (n LONG)");
            // Both numbers are negative, so counting on from the highest, -5, would give -4;
            // FindOrInsertRow is expected to give 1.
            db.execute("INSERT INTO [Минус] (n) VALUES (-5)");
            db.execute("INSERT INTO [Минус] (n) VALUES (-9)");
            dao::TableDef share("Доля");
            share.addField("nomer", dao::DataType::Long);
            // The rule is kept in the table's own definition, from where the tests expect both the
            // check on writing and its wording for the user.
            share.addField("pct", dao::DataType::Double).validationRule = ">=0 And <=100";
            db.createTable(share);
            db.execute("INSERT INTO [Доля] (nomer, pct) VALUES (3, 50)");
        }
        // The sink holds a pointer to this fixture, so it must not outlive it; TearDown puts an
        // empty one in its place.
        setMessageSink([this](const std::string& text) { messages_.push_back(text); });
        set_.Open("Узел", folder_.string(), scheme_);
        set_.BeginTrans();
    }
    void TearDown() override {
        set_.Close();
        setMessageSink({});
    }
    // Closes set_ before the file is read, so a test commits beforehand and does no more work
    // through set_ afterwards.
    std::string dump() {
        set_.Close();
        return testing::dumpDatabase(scheme_);
    }
    // The number is captured by value because the condition runs after this function has returned.
    // It is passed with value(), apart from the SQL text.
    static SqlCondition nomerIs(int nomer) {
        return [nomer](dao::SqlText& q) { q.field("nomer").sql(" = ").value(nomer); };
    }

    stdfs::path folder_;
    std::string scheme_;
    CDatabaseSet set_;
    std::vector<std::string> messages_;
};

TEST_F(DaoWorkTest, ReadsCheckNamesAndKeys) {
    CDaoWork work(&set_);
    std::string text = "unchanged";
    EXPECT_TRUE(work.SelectFieldByKey(text, 0, "Узел", "h", "nomer", "3"));
    EXPECT_EQ(text, "1.5");
    EXPECT_TRUE(work.SelectFieldByKey(text, 256, "Узел", "name", "nomer", "3")); // only the low byte counts
    EXPECT_EQ(text, "один");
    EXPECT_TRUE(work.SelectFieldByText(text, 0, "Узел", "nomer", "kod", "к"));
    EXPECT_EQ(text, "3");
    int type = 0, size = 0;
    // Starts as "x" so that the later check shows the rule being emptied for a field that has
    // none, not merely left alone.
    std::string rule = "x";
    EXPECT_TRUE(work.SelectFieldInfo(type, size, text, rule, 0, "Узел", "name", "nomer", "3"));
    EXPECT_EQ(type, FieldText);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(rule, "");
    EXPECT_TRUE(work.SelectFieldInfo(type, size, text, rule, 0, "Узел", "h", "nomer", "3"));
    EXPECT_EQ(type, FieldDouble);

    // Set back to a known word after the successful reads, so the check below the loop proves that
    // none of the nine refusals wrote to the output.
    text = "unchanged";
    struct Refused {
        const char* what;
        int number;
        const char* table;
        const char* field;
        const char* key;
    };
    const Refused refused[] = {
        {"key with SQL", 0, "Узел", "h", "1 OR 1=1"},
        {"empty key", 0, "Узел", "h", ""},
        {"unknown table", 0, "Нет", "h", "3"},
        {"unknown field", 0, "Узел", "нет", "3"},
        {"field with a bracket", 0, "Узел", "h] FROM [Узел", "3"},
        {"empty table", 0, "", "h", "3"},
        {"number 13", 13, "Узел", "h", "3"},
        {"number -1", -1, "Узел", "h", "3"},
        {"no such row", 0, "Узел", "h", "4"},
    };
    // Each entry spoils one argument and keeps the others valid. Number -1 has the low byte 255,
    // which is refused just as 13 is.
    for (const Refused& r : refused)
        EXPECT_FALSE(work.SelectFieldByKey(text, r.number, r.table, r.field, "nomer", r.key)) << r.what;
    EXPECT_EQ(text, "unchanged");
    // Put between double quotes in the SQL, the first value would make the condition true for
    // every row. The others are wildcards, a comment sign and brackets. All must be compared as
    // plain text, and no kod equals them.
    for (const char* value : {"к\" OR \"1\"=\"1", "%", "*", "--", "[к]"})
        EXPECT_FALSE(work.SelectFieldByText(text, 0, "Узел", "h", "kod", value)) << value;
    // A refused read is silent, unlike the refused writes below, which show a message.
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(work.database(), nullptr);
}

TEST_F(DaoWorkTest, RefusedWriteKeepsValueAndWindowTransaction) {
    CDaoWork work(&set_);
    // An empty text for a number keeps the number.
    EXPECT_TRUE(work.UpdateFieldByKey("", 0, "Узел", "h", "nomer", "3"));
    // A text too long for the field, and a text that is no number, are refused.
    EXPECT_FALSE(work.UpdateField("слишком длинный", 0, "Узел", "name", nomerIs(3)));
    // The field holds 8 characters and the text has 15. Exactly one message also shows that the
    // empty number before it was accepted silently.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_FALSE(work.UpdateFieldByKey("abc", 0, "Узел", "h", "nomer", "3"));
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_FALSE(work.UpdateFieldByKey("1", 0, "Узел", "h", "nomer", "1 OR 1=1"));
    EXPECT_FALSE(work.UpdateFieldByKey("1", 13, "Узел", "h", "nomer", "3"));
    std::string text;
    // Read inside the same transaction after four refused writes: the stored name must still be
    // there.
    ASSERT_TRUE(work.SelectFieldByKey(text, 0, "Узел", "name", "nomer", "3"));
    EXPECT_EQ(text, "один");
    // A later write of the same window still commits with OK.
    EXPECT_TRUE(work.UpdateFieldByKey("2.5", 0, "Узел", "h", "nomer", "3"));
    EXPECT_TRUE(work.UpdateField("два \"2\"", 0, "Узел", "name", nomerIs(3)));
    set_.CommitTrans();
    const std::string rows = dump();
    // Both later writes are in the file: h went from 1.5 to 2.5 and the quotes in the name are
    // stored as typed. The empty pr prints as nothing, x and y as NULL.
    EXPECT_NE(rows.find("Узел|3|к|у||NULL|NULL|2.5|два \"2\""), std::string::npos) << rows;
}

TEST_F(DaoWorkTest, BrokenRuleShowsTheRuleInWordsAndKeepsTheValue) {
    CDaoWork work(&set_);
    // The wording of ">=0 And <=100", compared character by character, so the runs of spaces count
    // too.
    const std::string words = "Значение должно быть:   больше либо равно 0  и   меньше либо равно 100";
    int type = 0, size = 0;
    std::string text, rule;
    ASSERT_TRUE(work.SelectFieldInfo(type, size, text, rule, 0, "Доля", "pct", "nomer", "3"));
    EXPECT_EQ(rule, words);
    EXPECT_EQ(text, "50");

    // One value on each side of the range: -1 is below 0 and 100.5 is above 100. Clearing the
    // messages each time ties one message to one value.
    for (const char* value : {"-1", "100.5"}) {
        messages_.clear();
        EXPECT_FALSE(work.UpdateFieldByKey(value, 0, "Доля", "pct", "nomer", "3")) << value;
        ASSERT_EQ(messages_.size(), 1u) << value;
        EXPECT_EQ(messages_[0], "Нарушено ограничение на значение парамера\n" + words +
                                    "\nЗначение парамера останется прежним.");
        ASSERT_TRUE(work.SelectFieldByKey(text, 0, "Доля", "pct", "nomer", "3"));
        EXPECT_EQ(text, "50");
    }
    // The bound itself passes, and the window's transaction still commits.
    EXPECT_TRUE(work.UpdateFieldByKey("100", 0, "Доля", "pct", "nomer", "3"));
    set_.CommitTrans();
    const std::string rows = dump();
    EXPECT_NE(rows.find("Доля|3|100"), std::string::npos) << rows;
}

TEST_F(DaoWorkTest, FindOrInsertRow) {
    CDaoWork work(&set_);
    // The row number goes in as the one sought and comes out as the one inserted: 7 is not in the
    // empty table, and the new row gets 1, not 7.
    int row = 7;
    EXPECT_TRUE(work.FindOrInsertRow(0, "Пусто", "n", row));
    EXPECT_EQ(row, 1);
    row = -1;
    EXPECT_TRUE(work.FindOrInsertRow(0, "Минус", "n", row));
    EXPECT_EQ(row, 1);
    // Row 1 now exists from the call before, so nothing is inserted and the result is false. An
    // unknown table gives false as well, so false alone does not mean that the row was found.
    row = 1;
    EXPECT_FALSE(work.FindOrInsertRow(0, "Минус", "n", row));
    EXPECT_EQ(row, 1);
    EXPECT_FALSE(work.FindOrInsertRow(0, "Нет", "n", row));
    set_.CommitTrans();
    const std::string rows = dump();
    EXPECT_NE(rows.find("Пусто|1"), std::string::npos);
    EXPECT_EQ(rows.find("Минус|2"), std::string::npos);
}

TEST_F(DaoWorkTest, ElementKeysWithQuotesRoundTrip) {
    CDaoWork work(&set_);
    ElementKeyRecord point;
    point.flags = ElementKeyRecord::FirstNode;
    // The key texts hold quotes, brackets, wildcards and a comment sign, so the search succeeds
    // only if they are taken literally.
    point.first = {"к'1\"", "у[2]%", "*--"};
    point.x = 12.5;
    point.y = -3;
    int row = 0;
    // With the last argument false a missing element is only reported; with true it is inserted,
    // numbered 4 after the fixture's row 3.
    EXPECT_FALSE(work.FindOrInsertElement(0, "Узел", point, row, false));
    ASSERT_TRUE(work.FindOrInsertElement(0, "Узел", point, row, true));
    EXPECT_EQ(row, 4);
    // Cleared so that the 4 checked next must come from the search and not from the insertion.
    row = 0;
    ASSERT_TRUE(work.FindOrInsertElement(0, "Узел", point, row, false));
    EXPECT_EQ(row, 4);
    std::string text;
    ASSERT_TRUE(work.SelectElementField(0, "Узел", point, text, "x"));
    EXPECT_EQ(text, "12.5");
    // A table without coordinates takes the node alone.
    ASSERT_TRUE(work.FindOrInsertElement(0, "Арматура", point, row, true));
    EXPECT_EQ(row, 1);

    ElementKeyRecord link;
    link.flags = ElementKeyRecord::FirstNode | ElementKeyRecord::SecondNode;
    link.first = point.first;
    link.second = {"\"", "'", "]"};
    ASSERT_TRUE(work.FindOrInsertElement(0, "Участок", link, row, true));
    EXPECT_EQ(row, 1);
    // The new kod goes to both nodes of the link. The empty texts leave uzel and pr as they were,
    // since the next search finds the row by their old values.
    ASSERT_TRUE(work.UpdateElementFields(0, "Участок", link, {"н\"к", "", ""}));
    link.first.kod = link.second.kod = "н\"к";
    row = 0;
    ASSERT_TRUE(work.FindOrInsertElement(0, "Участок", link, row, false));
    EXPECT_EQ(row, 1);
    ASSERT_TRUE(work.UpdateElementFields(0, "Узел", point, {"н'", "", ""}));
    point.first.kod = "н'";
    EXPECT_TRUE(work.FindOrInsertElement(0, "Узел", point, row, false));
    EXPECT_EQ(row, 4);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(DaoWorkTest, FillComboFromTable) {
    {
        // The rows are added through the window's own connection, so the worker sees them although
        // they are not committed.
        dao::Database& db = set_.database(0);
        db.execute("INSERT INTO [Узел] (nomer, kod, uzel, name) VALUES (5, \"б\", \"у\", \"два\")");
        db.execute("INSERT INTO [Узел] (nomer, kod, uzel, name) VALUES (6, \"а\", \"у\", \"три\")");
    }
    CDaoWork work(&set_);
    ComboLists combo;
    // All three rows have the same uzel, and the list holds it once.
    EXPECT_EQ(work.FillComboFromTable(1, 1, 0, "Узел", "name", "uzel", &combo), 1);
    EXPECT_EQ(combo.list(1), std::vector<std::string>{"у"});
    // A whole SELECT may stand in place of the table name, with the field names empty. Its first
    // column fills list 2 and its second list 3, in the order of the query.
    EXPECT_EQ(
        work.FillComboFromTable(2, 3, 0, "SELECT kod, name FROM [Узел] ORDER BY kod DESC", "", "", &combo),
        3);
    EXPECT_EQ(combo.list(2), (std::vector<std::string>{"к", "б", "а"}));
    EXPECT_EQ(combo.list(3), (std::vector<std::string>{"один", "два", "три"}));
    // No lists to fill, an unknown database number and an unknown field each give 0 and leave list
    // 4 empty.
    EXPECT_EQ(work.FillComboFromTable(4, 5, 0, "Узел", "name", "kod", nullptr), 0);
    EXPECT_EQ(work.FillComboFromTable(4, 5, 13, "Узел", "name", "kod", &combo), 0);
    EXPECT_EQ(work.FillComboFromTable(4, 5, 0, "Узел", "нет", "kod", &combo), 0);
    EXPECT_TRUE(combo.list(4).empty());

    fillOpenClosedPartCombo(6, 7, &combo);
    EXPECT_EQ(combo.list(6), (std::vector<std::string>{" ", "*", "Ч"}));
    EXPECT_EQ(combo.list(7), (std::vector<std::string>{"Открыто", "Закрыто", "Частично"}));
    // Filling lists 6 and 7 again replaces the old items: list 6 goes from three to two.
    fillPlateTubeCombo(6, 7, &combo);
    EXPECT_EQ(combo.list(6), (std::vector<std::string>{"P", "T"}));
}

TEST_F(DaoWorkTest, LockedFileIsReadButNotWritten) {
    // The fixture's set must let go of the file first, or the holder could not open it
    // exclusively.
    set_.Close();
    dao::Database holder;
    dao::OpenOptions exclusive;
    exclusive.exclusive = true;
    holder.open(scheme_, exclusive);
    CDatabaseSet set;
    set.Open("Узел", folder_.string(), scheme_);
    CDaoWork work(&set);
    std::string text;
    EXPECT_TRUE(work.SelectFieldByKey(text, 0, "Узел", "h", "nomer", "3"));
    EXPECT_EQ(text, "1.5");
    // The set falls back to reading the held file, so the write fails with one message that says
    // it is read-only.
    EXPECT_FALSE(work.UpdateFieldByKey("7", 0, "Узел", "h", "nomer", "3"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("только для чтения"), std::string::npos) << messages_[0];
    set.Close();
    holder.close();
    EXPECT_NE(testing::dumpDatabase(scheme_).find("|1.5|"), std::string::npos);
}

} // namespace
} // namespace pelta::dialogs
