// The object card's data side: the description tokenizer, the records a card
// loads, and the write of its changes in one transaction.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "dbaccess/dbfile.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "results/objectcard.h"

namespace pelta::results {
namespace {

// A tab or a run of two or more blanks separates tokens, so "Диаметр трубы, мм" with its single
// spaces stays whole. A lone "@" becomes a one-space token, which a run of blanks could not
// express.
TEST(CardDescription, Tokens) {
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"name  Title  Диаметр трубы, мм  ReadOnly", {"name", "Title", "Диаметр трубы, мм", "ReadOnly"}},
        {"name", {"name"}},
        {"vid\tCombo\t1\tA\t2\tB", {"vid", "Combo", "1", "A", "2", "B"}},
        {"vid  Combo  1  @  2  B", {"vid", "Combo", "1", " ", "2", "B"}},
        {"a   \tb", {"a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitCardTokens(c.line), c.tokens) << c.line;
}

// The second token decides the layout. After Title come the caption and then the kind, and the
// command starts at the caption; otherwise the command starts at the field name. A line with only
// a name uses it as the caption and gets the kind Edit.
TEST(CardDescription, DecodedByPosition) {
    const CardFieldLine titled = decodeCardLine({"name", "Title", "Имя", "ReadOnly"});
    EXPECT_EQ(titled.caption, "Имя");
    EXPECT_EQ(titled.kind, "ReadOnly");
    EXPECT_EQ(titled.command, (std::vector<std::string>{"Имя", "ReadOnly"}));
    const CardFieldLine bare = decodeCardLine({"name"});
    EXPECT_EQ(bare.caption, "name");
    EXPECT_EQ(bare.kind, "Edit");
    const CardFieldLine file = decodeCardLine({"doc", "File", "txt", "Тексты|*.txt"});
    EXPECT_EQ(file.kind, "File");
    // The operands are the tokens after the kind, so the name and "File" are not among them.
    EXPECT_EQ(file.operands, (std::vector<std::string>{"txt", "Тексты|*.txt"}));
    EXPECT_EQ(file.command, (std::vector<std::string>{"doc", "File", "txt", "Тексты|*.txt"}));
}

TEST(CardDescription, TabsAndFieldLines) {
    // An unindented line opens a tab and an indented one adds a field to it. The empty line is
    // skipped without closing anything, and "#end" stops the reading, so "Третий" never becomes a
    // tab.
    const std::vector<CardTab> tabs = parseCardDescription(" early  Title  Ранний\n"
                                                           "Основные  \n"
                                                           "  name\n"
                                                           "\tdlina  ReadOnly\n"
                                                           "\n"
                                                           "Второй\n"
                                                           "  vid  Combo  1  A  2  B\n"
                                                           "#end\n"
                                                           "Третий\n"
                                                           "  x\n");
    ASSERT_EQ(tabs.size(), 3u);
    // A field line before the first tab opens a tab named after the trimmed line.
    EXPECT_EQ(tabs[0].caption, "early  Title  Ранний");
    EXPECT_EQ(tabs[0].lines, (std::vector<std::string>{"early  Title  Ранний"}));
    EXPECT_EQ(tabs[1].caption, "Основные");
    EXPECT_EQ(tabs[1].lines, (std::vector<std::string>{"name", "dlina  ReadOnly"}));
    EXPECT_EQ(tabs[2].caption, "Второй");
    EXPECT_EQ(tabs[2].lines.size(), 1u);
}

TEST(CardDescription, LongLineIsCut) {
    // A line is read in pieces of at most 1022 characters: 1030 gives 1022 and then 8. Neither
    // piece is indented, so each opens a tab of its own.
    const std::string long_(1030, 'x');
    const std::vector<CardTab> tabs = parseCardDescription(long_ + "\n");
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].caption.size(), 1022u);
    EXPECT_EQ(tabs[1].caption, std::string(8, 'x'));
}

// Builds a table of three records for each test and keeps a cursor open on it, which the load and
// write calls share.
class CardRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.path().toStdString() + "/card.mdb";
        dao::Database::createDatabase(path_);
        dao::Database db;
        db.open(path_);
        // The counter numbers the rows 1, 2, 3 in the order of the inserts below, so record index
        // i of a full load has the key i + 1.
        db.execute("CREATE TABLE [Объект] (ID COUNTER PRIMARY KEY, name TEXT(10), flag BIT, n LONG, "
                   "nomer_geo LONG)");
        db.execute("INSERT INTO [Объект] (name, flag, n, nomer_geo) VALUES ('a', -1, 1, 7)");
        db.execute("INSERT INTO [Объект] (name, flag, n, nomer_geo) VALUES ('b', 0, 2, 8)");
        db.execute("INSERT INTO [Объект] (name, flag, n, nomer_geo) VALUES ('c', 0, 3, 9)");
        ASSERT_TRUE(cursor_.OpenDatabase(path_, ""));
    }
    // Flattens the table through a database object of its own, so it shows what reached the file
    // and not what the cursor holds. The order by ID keeps two dumps comparable.
    std::string dump() {
        dao::Database db;
        db.open(path_);
        dao::Recordset rs(db);
        rs.open("SELECT ID, name, flag, n FROM [Объект] ORDER BY ID", dao::RecordsetType::Snapshot);
        std::string out;
        for (; !rs.isEOF(); rs.moveNext())
            for (int i = 0; i < 4; ++i)
                out += (rs.value(i).isNull() ? std::string("null") : rs.value(i).toText()) + ";";
        return out;
    }

    QTemporaryDir dir_;
    std::string path_;
    dbaccess::CDbFile cursor_;
};

TEST_F(CardRecordsTest, LoadsOneOrEveryRecord) {
    CardRecordCache cache;
    // A key of -1 loads every record; any other key loads the one with that ID. The result is the
    // number loaded, and GetValue then takes a position among those, not a key.
    EXPECT_EQ(cache.Load(cursor_, "Объект", "", -1), 3);
    CardFieldValue value;
    ASSERT_TRUE(cache.GetValue("Name", 2, value));
    EXPECT_EQ(value.text, "c");
    EXPECT_EQ(value.ordinal, 2);
    EXPECT_EQ(value.size, 10);
    ASSERT_TRUE(cache.GetValue("FLAG", 0, value));
    EXPECT_EQ(value.text, "TRUE");
    EXPECT_EQ(value.type, 1);
    // After a full load this is the nomer_geo of the last record, 9.
    EXPECT_EQ(cache.geobaseNumber(), 9);
    // Column 0 is ID. The name comes back in capitals although the column was created as "name".
    EXPECT_EQ(cache.GetFieldName(1), "NAME");
    EXPECT_EQ(cache.Load(cursor_, "Объект", "", 2), 1);
    ASSERT_TRUE(cache.GetValue("name", 0, value));
    EXPECT_EQ(value.text, "b");
    // Loading again replaces the earlier records: only index 0 is left.
    EXPECT_FALSE(cache.GetValue("name", 1, value));
    EXPECT_EQ(cache.Load(cursor_, "Объект", "", 99), 0);
    // A table that does not exist counts as no records and does not throw.
    EXPECT_EQ(cache.Load(cursor_, "Нет", "", -1), 0);
}

TEST_F(CardRecordsTest, WritesEveryRecordsOwnChangesInOneTransaction) {
    const std::string before = dump();
    // The third record's number is refused: nothing of the three is written.
    CardChanges refused{{0, {{"name", "A2"}}}, {1, {{"flag", "TRUE"}}}, {2, {{"n", "много"}}}};
    // Changes go from record index to field to new text, and the result is the error message,
    // empty on success. The first two records' changes are valid, so an unchanged dump shows that
    // they were rolled back or held back with the third.
    const std::string message = writeCardChanges(cursor_, "Объект", "", -1, refused);
    EXPECT_NE(message.find("много"), std::string::npos) << message;
    EXPECT_EQ(dump(), before);
    // Too long a text is the data layer's refusal.
    EXPECT_FALSE(
        writeCardChanges(cursor_, "Объект", "", -1, {{0, {{"name", "A2"}}}, {2, {{"name", "0123456789X"}}}})
            .empty());
    // The column is TEXT(10) and "0123456789X" has 11 characters; the valid change to the first
    // record is dropped with it.
    EXPECT_EQ(dump(), before);

    CardChanges good{{0, {{"name", "A2"}}}, {1, {{"flag", "TRUE"}}}, {2, {{"n", ""}}}};
    EXPECT_EQ(writeCardChanges(cursor_, "Объект", "", -1, good), "");
    // "TRUE" is stored as -1, and an empty text for the number column n is stored as null.
    EXPECT_EQ(dump(), "1;A2;-1;1;2;b;-1;2;3;c;0;null;");
    // One record by key: index 0 is that record.
    EXPECT_EQ(writeCardChanges(cursor_, "Объект", "", 3, {{0, {{"name", "C3"}}}}), "");
    EXPECT_NE(dump().find("3;C3;"), std::string::npos);
    // A key that is not there writes nothing.
    EXPECT_EQ(writeCardChanges(cursor_, "Объект", "", 42, {{0, {{"name", "X"}}}}), "");
    // An absent key also returns the empty message, so that result alone does not prove that a row
    // was written.
    EXPECT_EQ(dump().find("X"), std::string::npos);
}

TEST_F(CardRecordsTest, ReadsOneFieldText) {
    EXPECT_EQ(readFieldText(path_, "Объект", 2, "name"), "b");
    // Key 0 reads the first record, not a record numbered 0.
    EXPECT_EQ(readFieldText(path_, "Объект", 0, "name"), "a");
    EXPECT_EQ(readFieldText(path_, "Объект", 99, "name"), "");
    // A file that cannot be opened gives the same empty text as a missing key, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(readFieldText(path_ + ".no", "Объект", 1, "name"), "");
}

} // namespace
} // namespace pelta::results
