// The lookup-list files: the records, the limits of lines and lists, the
// ends of a file, and the queries of an element window's kind.

#include "dialogs/framework/lookuplists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/libraryprofile.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::dialogs {
namespace {

namespace stdfs = std::filesystem;

using Rows = std::vector<std::vector<std::string>>;

// The lists of a text, queries answered by a fixed table of rows.
dbaccess::LookupLists parse(std::string_view content, const Rows& rows = {}) {
    // The callback ignores the query and gives the same rows each time, so differences between the
    // resulting lists come from the record type alone.
    return dbaccess::parseLookupLists(content, [&](const dbaccess::LookupQuery&) { return rows; });
}

// "code=text;..." of a list, in the list's order.
std::string itemsOf(const dbaccess::LookupList& list) {
    std::string out;
    for (const auto& [code, shown] : list)
        out += code + "=" + shown + ";";
    return out;
}

TEST(LookupListFile, Records) {
    // The expected lists are written in order of name, and their items in order of code, not in
    // the order of the file.
    struct Case {
        const char* name;
        std::string content;
        std::string lists; // "name:items|..."
    };
    // The codes run from c1000 to c1299. Their equal length makes text order the same as number
    // order, so the last of the 256 kept pairs is c1255.
    std::string bigCount = "L2\nbig\n300\n";
    for (int i = 0; i < 300; ++i)
        bigCount += "c" + std::to_string(1000 + i) + "\nt\n";
    // The 44 pairs beyond the limit are skipped line by line as unknown types. This list proves
    // that reading picks up again at the next L2.
    bigCount += "L2\nafter\n1\nx\ny\n";
    // The case with zero bytes gives its length, 11, because the string would otherwise end at the
    // first zero. In it "\0001" is a zero byte followed by the digit 1, as an octal escape takes
    // at most three digits.
    const Case cases[] = {
        {"written-out list ordered by code", "L2\nvid\n3\nB\nтекст B\nA\nтекст A\nC\nтекст C\n",
         "vid:A=текст A;B=текст B;C=текст C;|"},
        {"an empty line ends the file", "L2\na\n1\nx\ny\n\nL2\nb\n1\nx\ny\n", "a:x=y;|"},
        {"an empty pair line ends the list only", "L2\na\n3\nx\ny\n\nL2\nb\n1\nx\ny\n", "a:x=y;|b:x=y;|"},
        {"unknown type lines are skipped", "XX\nyy\nL2\na\n1\nx\ny\n", "a:x=y;|"},
        {"CRLF and a byte-order mark", "\xEF\xBB\xBFL2\r\na\r\n1\r\nx\r\ny\r\n", "a:x=y;|"},
        {"a zero byte ends a line", std::string("L2\0a\0001\nx\ny\n", 11), "a:x=y;|"},
        {"count abc", "L2\na\nabc\nx\ny\n", "a:|"},
        {"count -5", "L2\na\n-5\nx\ny\n", "a:|"},
        {"a code twice keeps the last text", "L2\na\n2\nx\n1\nx\n2\n", "a:x=2;|"},
        {"a name twice keeps the last list", "L2\na\n1\nx\n1\nL2\na\n1\ny\n2\n", "a:y=2;|"},
        {"a file ending inside a record", "L2\na\n3\nx\n", "a:|"},
        {"count 300 keeps 256 pairs, the rest are type lines", bigCount, ""},
    };
    for (const Case& c : cases) {
        const dbaccess::LookupLists lists = parse(c.content);
        // The long case has no expected text in the table and is recognised by its content, then
        // checked by size, last code and the list after it.
        if (c.content == bigCount) {
            ASSERT_EQ(lists.count("big"), 1u);
            EXPECT_EQ(lists.at("big").size(), 256u);
            EXPECT_EQ(lists.at("big").rbegin()->first, "c1255");
            EXPECT_EQ(itemsOf(lists.at("after")), "x=y;");
            continue;
        }
        std::string out;
        for (const auto& [name, list] : lists)
            out += name + ":" + itemsOf(list) + "|";
        EXPECT_EQ(out, c.lists) << c.name;
    }
}

TEST(LookupListFile, LongLinesAreCutByCharacters) {
    // 1023 characters of two bytes each, then the rest of the line.
    std::string name;
    for (int i = 0; i < 1023; ++i)
        name += "ж";
    const dbaccess::LookupLists lists = parse("L2\n" + name + "ЖЖ\n1\nx\ny\n");
    // The cut-off rest "ЖЖ" is read as the count, so the list is empty and
    // "1", "x", "y" are skipped as type lines.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists.begin()->first, name);

    const std::string million(1000000, 'a');
    // The long line falls into pieces of 1023 characters. The first becomes the code, the second
    // its text, which completes the single pair, and the remaining pieces are skipped as type
    // lines.
    EXPECT_TRUE(parse("L2\na\n1\n" + million + "\ny\n").at("a").count(million.substr(0, 1023)));
}

TEST(LookupListFile, QueryRecords) {
    // The rows are given with A1 first, and the lists must still come out ordered by code. Q1 uses
    // the code alone, Q2 adds one text, and Q3 joins two texts with a comma.
    const Rows rows = {{"A1", "B", "C"}, {"A0", "D", "E"}};
    const dbaccess::LookupLists lists =
        parse("Q1\none\nMAIN\nSELECT 1\nQ2\ntwo\nMAIN\nSELECT 2\nQ3\nthree\nMAP\nСлой\nSELECT 3\n", rows);
    EXPECT_EQ(itemsOf(lists.at("one")), "A0=;A1=;");
    EXPECT_EQ(itemsOf(lists.at("two")), "A0=D;A1=B;");
    EXPECT_EQ(itemsOf(lists.at("three")), "A0=D, E;A1=B, C;");

    dbaccess::LookupQuery seen;
    // A MAP record has one more line, the layer, before its SQL. The parser passes $PS$ on
    // unchanged; replacing it is left to whoever runs the query.
    dbaccess::parseLookupLists("Q2\nx\nMAP\nСлой\nSELECT $PS$\n", [&](const dbaccess::LookupQuery& q) {
        seen = q;
        return Rows{};
    });
    EXPECT_EQ(seen.columns, 2);
    EXPECT_EQ(seen.source, "MAP");
    EXPECT_EQ(seen.layer, "Слой");
    EXPECT_EQ(seen.sql, "SELECT $PS$");
}

class LookupListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the test's name, so the tests do not share files.
        base_ = stdfs::path(testing::privateHome()) / "lookup" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        stdfs::remove_all(base_);
        stdfs::create_directories(base_ / "tabs");
        scheme_ = (base_ / "scheme.mdb").string();
        dao::Database::createDatabase(scheme_);
        dao::Database db;
        db.open(scheme_);
        db.execute("CREATE TABLE [Виды] (kod TEXT(10), a TEXT(20), b TEXT(20))");
        db.execute("INSERT INTO [Виды] VALUES (\"A1\", \"B\", \"C\")");
        db.execute("INSERT INTO [Виды] VALUES (\"A0\", \"D\", \"E\")");
        // No database exists at this path yet. The setting outlives a single test, so it is
        // written each time, and the PS test then points it at its own file.
        libraryProfile().writeString(kSettingsSection, "PS_FILE", (base_ / "PS.mdb").string());
    }
    void TearDown() override { exportSession().reset(); }
    void writeTab(const std::string& kind, const std::string& content) {
        // Binary mode keeps the line ends exactly as given. The temporary stream closes at the end
        // of the statement, so the file is complete before it is loaded.
        std::ofstream(base_ / "tabs" / (kind + ".tab"), std::ios::binary) << content;
    }
    std::string list(const std::string& name) {
        dbaccess::LookupList items;
        // "none" means that the current kind has no such list, while an empty string means a list
        // without items. The test of writing queries depends on this difference.
        return findLookupList(name, items) ? itemsOf(items) : "none";
    }
    stdfs::path base_;
    std::string scheme_;
};

TEST_F(LookupListsTest, MainQueriesRunOnTheWindowsScheme) {
    writeTab("Узел", "Q3\nvid\nMAIN\nSELECT kod, a, b FROM [Виды]\nL2\nfix\n1\n1\nДа\n");
    loadLookupLists(base_.string(), scheme_, "Узел");
    EXPECT_EQ(list("vid"), "A0=D, E;A1=B, C;");
    EXPECT_EQ(list("fix"), "1=Да;");
    EXPECT_EQ(list("other"), "none");

    // Another kind becomes current; a missing file leaves it without lists.
    loadLookupLists(base_.string(), scheme_, "Насос");
    EXPECT_EQ(list("vid"), "none");
    ASSERT_NE(currentLookupLists(), nullptr);
    EXPECT_TRUE(currentLookupLists()->empty());
    // The lists of the earlier kind stay in the session under its name; only the current kind has
    // changed.
    EXPECT_EQ(exportSession().lookupLists.at("Узел").size(), 2u);
    // A kind that names no file has no lists either.
    loadLookupLists(base_.string(), scheme_, "../Узел");
    EXPECT_TRUE(currentLookupLists()->empty());
}

TEST_F(LookupListsTest, PsDatabaseIsAttachedNotSpliced) {
    // The folder name holds a quote, brackets and a double quote, which would break the SQL if the
    // path were pasted into it. The queries can work only if the database is attached by its path.
    const stdfs::path folder = base_ / "ps'[x]\"";
    stdfs::create_directories(folder);
    const std::string ps = (folder / "PS.mdb").string();
    dao::Database::createDatabase(ps);
    {
        dao::Database db;
        db.open(ps);
        db.execute("CREATE TABLE [Справ] (k LONG, t TEXT(20))");
        db.execute("INSERT INTO [Справ] VALUES (7, \"семь\")");
    }
    libraryProfile().writeString(kSettingsSection, "PS_FILE", ps);
    // The same table is reached in two ways: from a MAIN query through the name $PS$, and from a
    // query run on the PS source itself. Both must give the same item.
    writeTab("Узел",
             "Q2\nps\nMAIN\nSELECT k, t FROM [$PS$].[Справ]\nQ2\nps2\nPS\nSELECT k, t FROM [Справ]\n");
    loadLookupLists(base_.string(), scheme_, "Узел");
    EXPECT_EQ(list("ps"), "7=семь;");
    EXPECT_EQ(list("ps2"), "7=семь;");
}

TEST_F(LookupListsTest, QueriesThatWriteGiveEmptyLists) {
    // The table names are part of the snapshot as well as the rows, so a table created by SELECT
    // INTO would show up, not only changed data.
    auto contents = [this] {
        dao::Database db;
        db.open(scheme_);
        std::string out;
        for (const std::string& table : db.tableNames())
            out += table + ";";
        dao::Recordset rs(db);
        rs.open("SELECT kod, a, b FROM [Виды]");
        for (; !rs.isEOF(); rs.moveNext())
            out += rs.value(0).toText() + rs.value(1).toText() + rs.value(2).toText() + ";";
        return out;
    };
    const std::string before = contents();
    // This stops the test if the snapshot is not the expected one, since comparing two empty
    // snapshots would prove nothing.
    ASSERT_EQ(before, "Виды;A1BC;A0DE;");
    // Three queries try to change the scheme: an update, a delete behind a valid SELECT, and a
    // SELECT INTO. The other two name a database file that does not exist and the source ORTAN.
    // Each list must be present but empty.
    writeTab("Узел", "Q1\nu\nMAIN\nUPDATE [Виды] SET a = \"x\"\n"
                     "Q1\nd\nMAIN\nSELECT kod FROM [Виды]; DELETE FROM [Виды]\n"
                     "Q1\ni\nMAIN\nSELECT kod INTO [Копия] FROM [Виды]\n"
                     "Q1\nmissing\nнет.mdb\nSELECT 1\n"
                     "Q1\nortan\nORTAN\nSELECT 1\n");
    loadLookupLists(base_.string(), scheme_, "Узел");
    for (const char* name : {"u", "d", "i", "missing", "ortan"})
        EXPECT_EQ(list(name), "") << name;
    EXPECT_EQ(contents(), before);
}

} // namespace
} // namespace pelta::dialogs

namespace pelta::dialogs {
namespace {

// Every shipped lookup-list file of the program folder, loaded as an element
// window of its kind loads it over the demo network: each of its lists has
// items (a misspelt table, column or source would leave one empty).
TEST(ShippedLookupLists, EveryListOfEveryKindHasItems) {
    const stdfs::path program(PELTA_PROGRAM_DIR);
    const std::string demo = (program / "demo.mdb").string();
    int files = 0;
    for (const auto& entry : stdfs::directory_iterator(program / "tabs")) {
        if (entry.path().extension() != ".tab")
            continue;
        ++files;
        const std::string kind = entry.path().stem().string();
        // Adds the kind to failure messages, as the same checks run for each file.
        SCOPED_TRACE(kind);
        loadLookupLists(program.string(), demo, kind);
        const dbaccess::LookupLists* lists = currentLookupLists();
        ASSERT_NE(lists, nullptr);
        EXPECT_FALSE(lists->empty());
        for (const auto& [name, items] : *lists)
            EXPECT_FALSE(items.empty()) << name;
    }
    // Without a lower limit the loop would pass over a folder that holds no list files.
    EXPECT_GE(files, 8);
    // A valve's state: the open valve's code is a blank.
    loadLookupLists(program.string(), demo, "Задвижка");
    dbaccess::LookupList state;
    ASSERT_TRUE(findLookupList("sost", state));
    // The code is a single space, so reading a list must not trim its lines. If it did, at would
    // find no such code and throw.
    EXPECT_EQ(state.at(" "), "Открыта");
    EXPECT_EQ(state.at("*"), "Закрыта");
    exportSession().reset();
}

} // namespace
} // namespace pelta::dialogs
