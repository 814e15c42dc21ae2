// Merging another scheme database into the model's: what is appended, what
// stays, keys and references, and that a failure changes no stored byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "model/schememodel.h"
#include "model/tests/schemefixture.h"
#include "model/tests/writechecks.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;

// COUNT(*) gives one row even for an empty table, so the value is read without checking for the
// end of the set.
long rowCount(dao::Database& db, const std::string& table) {
    dao::Recordset rs(db);
    rs.open(dao::SqlText("SELECT COUNT(*) FROM ").table(table), dao::RecordsetType::Snapshot, dao::ReadOnly);
    return static_cast<long>(rs.value(0).toInt64());
}

std::map<std::string, long> rowCounts(dao::Database& db) {
    std::map<std::string, long> counts;
    for (const std::string& table : db.tableNames())
        counts[table] = rowCount(db, table);
    return counts;
}

// One line for each index, with its flags and its fields in order. A unique index name_unique on
// name_building of Здание reads "Здание.name_unique unique name_building".
std::string indexText(dao::Database& db) {
    std::string text;
    for (const std::string& table : db.tableNames())
        for (const dao::IndexDef& index : db.tableDef(table).indexes) {
            text += table + "." + index.name + (index.primary ? " primary" : "") +
                    (index.unique ? " unique" : "");
            for (const dao::IndexField& field : index.fields)
                text += " " + field.name;
            text += "\n";
        }
    return text;
}

// A scheme with rows in merged tables, in every table a merge leaves alone,
// in a result table and in a table without an index.
void fill(SchemeFixture& f) {
    f.addNode("Узел", "1", "A", " ", 1, 1);
    f.addNode("Узел", "1", "B", " ", 2, 2);
    f.addElement("Участок теплопровода", "1", "A", " ", "B", " ");
    // The consumer below names building 1, which relies on this row being the first to take a
    // number from the counter.
    f.exec("INSERT INTO [Здание] ([name_building]) VALUES ('Дом 1')");
    f.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [nomer_building]) VALUES ('1', 'B', ' "
           "', 1)");
    f.exec("INSERT INTO [TN_График нормативных температур] ([year]) VALUES ('2026')");
    f.exec("INSERT INTO [TG_Развернутый температурный график] ([kod_tg]) VALUES (1)");
    f.exec("INSERT INTO [TK_График температур качественного регулирования] ([kod_ist]) VALUES ('1')");
    f.exec("INSERT INTO [GO_Месячный график работы источника] ([year]) VALUES ('2026')");
    f.exec("INSERT INTO [GT_Месячные температуры воздуха и грунта] ([tn_long_1]) VALUES (-5)");
    f.exec("INSERT INTO [Район эксплуатации] ([name_rn]) VALUES ('Район')");
    f.exec("INSERT INTO [Магистраль] ([name_magistral]) VALUES ('М1')");
    // Result tables aren't in the template, so the test has to create this one before it can put a
    // row in.
    f.addTable("UT_OUT", {{"nomer", "LONG"}, {"a7", "DOUBLE"}});
    f.exec("INSERT INTO [UT_OUT] ([nomer], [a7]) VALUES (1, 2.5)");
    // No index is made here, which gives the merge a table where it has no key to renumber.
    f.addTable("Заметки", {{"code", "LONG"}, {"note", "TEXT(20)"}});
    f.exec("INSERT INTO [Заметки] ([code], [note]) VALUES (7, 'x')");
}

// The model holds plain pointers to the prompter and the cursor. It is declared last and so
// destroyed first, while both still exist. After f.reopen() the old cursor is gone, and schemeDb
// must be set again before another merge.
class SchemeMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fill(f);
        model.prompter = &prompter;
        model.schemeDb = &f.cursor();
    }
    SchemeFixture f;
    RecordingPrompter prompter;
    CSchemeModel model;
};

TEST_F(SchemeMergeTest, AFileMergedIntoItselfDoublesEveryMergedTableAndKeepsTheOthers) {
    // Counts are taken before the merge, since the same file is both source and target and no
    // untouched copy is left afterwards.
    const std::map<std::string, long> before = rowCounts(f.db());
    const std::string indexes = indexText(f.db());
    ASSERT_TRUE(model.MergeSchemeDatabase(f.path()));
    // Reopening makes the checks read what was stored and not what the merging connection may
    // still hold.
    f.reopen();
    const std::map<std::string, long> after = rowCounts(f.db());
    // Two kinds of table end up here: those a merge passes over, and those whose rows it tries to
    // append and the database refuses. Either way the count stays the same.
    const std::set<std::string> kept = {
        "TN_График нормативных температур", "TG_Развернутый температурный график",
        "TK_График температур качественного регулирования", "GO_Месячный график работы источника",
        "GT_Месячные температуры воздуха и грунта", "Район эксплуатации", "UT_OUT",
        // Counter keys not named nomer come over as
        // they are and are refused.
        "Магистраль", "Организация", "Система теплоснабжения"};
    // Each table of the file is checked, so a table new to the template has to double or be added
    // to the set above. Empty tables pass on either branch, as twice 0 is 0.
    for (const auto& [table, count] : before) {
        if (kept.count(table))
            EXPECT_EQ(after.at(table), count) << table;
        else
            EXPECT_EQ(after.at(table), 2 * count) << table;
    }
    // Shows that the doubling was checked on real rows and not on an empty table.
    EXPECT_EQ(before.at("Узел"), 2);
    // Tables keyed by nomer get new keys.
    EXPECT_EQ(f.column("Узел", "nomer"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"A", "B", "A", "B"}));
    // A table without a key keeps the other's first-field values.
    EXPECT_EQ(f.column("Заметки", "code"), (std::vector<std::string>{"7", "7"}));
    // Indexes are as they were; the table without one still has none.
    EXPECT_EQ(indexText(f.db()), indexes);
    EXPECT_TRUE(f.db().tableDef("Заметки").indexes.empty());
    // Each duplicate key is told, all in the one message shown at the end.
    ASSERT_EQ(model.mergeMessages.size(), 3u);
    for (const std::string& message : model.mergeMessages)
        EXPECT_EQ(message.rfind("Ошибка 2 :\n", 0), 0u) << message;
    // Three refusals lead to one box, so the user isn't stopped at each row.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_NE(prompter.messages[0].find("Магистраль"), std::string::npos);
    EXPECT_NE(prompter.messages[0].find("Организация"), std::string::npos);
}

// The appended rows take new numbers, so each number that refers to them has to be rewritten. The
// checks follow the stored number to its row and compare the name there, so they don't depend on
// which numbers the counter hands out.
TEST_F(SchemeMergeTest, AppendedConsumersAndExchangersPointAtTheirOwnAppendedRows) {
    SchemeFixture other;
    other.exec("INSERT INTO [Здание] ([name_building]) VALUES ('Чужой 1')");
    other.exec("INSERT INTO [Здание] ([name_building]) VALUES ('Чужой 2')");
    // The consumer names building 2 of its own file, 'Чужой 2'. The model already has a building
    // 1, so the two appended ones can't both keep their numbers.
    other.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [nomer_building]) "
               "VALUES ('2', 'C', ' ', 2)");
    other.exec("INSERT INTO [Теплообменник трубчатый] ([name]) VALUES ('Т-1')");
    other.exec("INSERT INTO [Теплообменник трубчатый] ([name]) VALUES ('Т-2')");
    other.exec("INSERT INTO [Теплообменник пластинчатый] ([kod_pl]) VALUES ('П-1')");
    // tip_to chooses the detail table and kod_to is the nomer in it: 'Т' with 2 means the tubular
    // 'Т-2', and 'Р' with 1 means the plate 'П-1'. A single map of old to new numbers for both
    // tables would mix them up.
    other.exec("INSERT INTO [Теплообменник] ([kod1], [uzel1], [tip_to], [kod_to]) VALUES ('2', 'C', 'Т', 2)");
    other.exec("INSERT INTO [Теплообменник] ([kod1], [uzel1], [tip_to], [kod_to]) VALUES ('2', 'D', 'Р', 1)");
    // The model's own detail rows push the appended keys past the other's.
    f.exec("INSERT INTO [Теплообменник трубчатый] ([name]) VALUES ('Свой')");
    f.exec("INSERT INTO [Теплообменник пластинчатый] ([kod_pl]) VALUES ('Свой')");
    // The merge is given only a path and opens the file itself, so the fixture lets go of it
    // first.
    other.close();

    ASSERT_TRUE(model.MergeSchemeDatabase(other.path())) << model.lastError;
    f.reopen();
    const auto building =
        f.column("Потребитель реальный", "nomer_building", "[uzel] = ?", {dao::Variant("C")});
    ASSERT_EQ(building.size(), 1u);
    EXPECT_EQ(
        f.column("Здание", "name_building", "[nomer_building] = ?", {dao::Variant(std::stoi(building[0]))}),
        std::vector<std::string>{"Чужой 2"});
    // The model's own consumer still points at its own building.
    EXPECT_EQ(f.column("Потребитель реальный", "nomer_building", "[uzel] = ?", {dao::Variant("B")}),
              std::vector<std::string>{"1"});
    // C marks the tubular exchanger and D the plate one, so each reference can be picked out by
    // its node alone.
    const auto tube = f.column("Теплообменник", "kod_to", "[uzel1] = ?", {dao::Variant("C")});
    const auto plate = f.column("Теплообменник", "kod_to", "[uzel1] = ?", {dao::Variant("D")});
    ASSERT_EQ(tube.size(), 1u);
    ASSERT_EQ(plate.size(), 1u);
    EXPECT_EQ(f.column("Теплообменник трубчатый", "name", "[nomer] = ?", {dao::Variant(std::stoi(tube[0]))}),
              std::vector<std::string>{"Т-2"});
    EXPECT_EQ(
        f.column("Теплообменник пластинчатый", "kod_pl", "[nomer] = ?", {dao::Variant(std::stoi(plate[0]))}),
        std::vector<std::string>{"П-1"});
    // Only the template's own rows keyed by other counters are refused.
    for (const std::string& message : model.mergeMessages)
        EXPECT_TRUE(message.find("Организация") != std::string::npos ||
                    message.find("Система теплоснабжения") != std::string::npos)
            << message;
}

TEST_F(SchemeMergeTest, AReferenceToARowThatWasNotAppendedIsClearedAndTold) {
    // The model refuses a second building of the same name: the other's
    // building 1 is not appended, and the model has a building 1 of its own.
    f.exec("CREATE UNIQUE INDEX [name_unique] ON [Здание] ([name_building])");
    SchemeFixture other;
    // This name is already in the model and the unique index refuses it. Its number 1 is also the
    // number of the model's own building, so a reference kept as it was would quietly lead to the
    // wrong file's row.
    other.exec("INSERT INTO [Здание] ([name_building]) VALUES ('Дом 1')");
    other.exec("INSERT INTO [Здание] ([name_building]) VALUES ('Дом 2')");
    other.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [nomer_building]) "
               "VALUES ('2', 'C', ' ', 1)");
    other.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [nomer_building]) "
               "VALUES ('2', 'D', ' ', 2)");
    other.close();

    ASSERT_TRUE(model.MergeSchemeDatabase(other.path())) << model.lastError;
    f.reopen();
    // Null and not 1: the lost reference is cleared, while the consumer row itself is still
    // appended.
    EXPECT_EQ(f.column("Потребитель реальный", "nomer_building", "[uzel] = ?", {dao::Variant("C")}),
              std::vector<std::string>{"<null>"});
    // The second building was appended, so its consumer keeps a reference, now under the number
    // the model gave it. One refused row doesn't clear the others.
    const auto kept = f.column("Потребитель реальный", "nomer_building", "[uzel] = ?", {dao::Variant("D")});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(f.column("Здание", "name_building", "[nomer_building] = ?", {dao::Variant(std::stoi(kept[0]))}),
              std::vector<std::string>{"Дом 2"});
    // The message has to start with error 1 and the consumer table and name the field as well.
    // Duplicate keys in the test of the file merged into itself are told as error 2.
    const bool told =
        std::any_of(model.mergeMessages.begin(), model.mergeMessages.end(), [](const std::string& m) {
            return m.rfind("Ошибка 1 :\nПотребитель реальный\n", 0) == 0 &&
                   m.find("nomer_building") != std::string::npos;
        });
    EXPECT_TRUE(told);
}

TEST_F(SchemeMergeTest, AFailureHalfWayLeavesEveryStoredByteAsItWas) {
    // Count the row writes of a merge of the file into itself on a copy.
    int total = 0;
    {
        // The count runs on a second fixture with the same rows, because a merge that succeeds
        // would change the file whose bytes are compared below.
        SchemeFixture probe;
        fill(probe);
        CSchemeModel counting;
        RecordingPrompter quiet;
        counting.prompter = &quiet;
        counting.schemeDb = &probe.cursor();
        // The hook gets the running number of each statement, so after the merge total holds the
        // number of the last one.
        counting.beforeStatement = [&](int number, const dao::SqlText&) { total = number; };
        ASSERT_TRUE(counting.MergeSchemeDatabase(probe.path()));
    }
    // With at least 5 statements, total / 2 is 2 or more, so at each chosen point at least one
    // statement has gone before and there is something to take back.
    ASSERT_GT(total, 4);
    const std::string dump = f.dump();
    f.close();
    // The bytes are read while the database is closed, so that the file on disk is complete.
    const std::string bytes = f.fileBytes();
    f.reopen();
    // Reopening destroyed the cursor the model pointed to.
    model.schemeDb = &f.cursor();
    // The failure comes near the start, in the middle and at the last statement, when all the
    // other rows have already been written. The same model is used again, so a failed merge must
    // leave it able to start another.
    for (const int failing : {2, total / 2, total}) {
        testing::failStatement(model, failing);
        EXPECT_FALSE(model.MergeSchemeDatabase(f.path())) << failing;
        // The dump is compared after each failure and names the point that broke; the bytes are
        // compared once, after all three.
        EXPECT_EQ(f.dump(), dump) << failing;
    }
    f.close();
    EXPECT_EQ(f.fileBytes(), bytes);
}

// Stands in for the map and only counts how often it is told to let go of its tables.
class CountingLayers : public MapLayerTables {
public:
    void CloseLayerTables() override { ++closed; }
    int closed = 0;
};

// Two cases in one: a path that doesn't open makes the merge fail and changes nothing, while a
// file that lacks a table still merges what it has.
TEST_F(SchemeMergeTest, FilesThatDoNotOpenOrLackTablesChangeNothingOrAreSkipped) {
    CountingLayers layers;
    model.mapLayers = &layers;
    const std::string dump = f.dump();
    EXPECT_FALSE(model.MergeSchemeDatabase(f.path() + ".нет"));
    EXPECT_EQ(f.dump(), dump);
    // The count is checked before the second merge, which runs with the same layers, and shows
    // that the tables are closed even when the merge then fails.
    EXPECT_EQ(layers.closed, 1); // the map lets go of its tables first

    SchemeFixture other;
    other.addNode("Узел", "2", "Z", " ", 5, 5);
    // A table missing from the other file is passed over: its node Z arrives, and the model's own
    // single pipe section stays as it was.
    other.db().deleteTable("Участок теплопровода");
    other.close();
    ASSERT_TRUE(model.MergeSchemeDatabase(other.path()));
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"A", "B", "Z"}));
    EXPECT_EQ(f.column("Участок теплопровода", "uzel1").size(), 1u);
}

// Answers the password prompt and counts the prompts.
class PasswordPrompter : public RecordingPrompter {
public:
    // The base class gives no password, which is the same as cancelling, so this override is what
    // lets the merge go on.
    std::optional<std::string> inputPassword(const std::string&) override {
        ++asked;
        return std::string("секрет");
    }
    int asked = 0;
};

TEST_F(SchemeMergeTest, APasswordProtectedFileAsksThroughThePrompter) {
    SchemeFixture other;
    other.addNode("Узел", "3", "P", " ", 5, 5);
    other.db().newPassword("", "секрет");
    other.close();
    auto answering = std::make_unique<PasswordPrompter>();
    // The plain pointer is taken before ownership moves into the scope. It stays valid until the
    // scope ends with the test, so the count can be read after the merge.
    PasswordPrompter* answers = answering.get();
    // The model's own prompter is still the plain recording one, so the password can only have
    // come from the prompter installed here.
    prompt::ScopedPrompter scope(std::move(answering));
    ASSERT_TRUE(model.MergeSchemeDatabase(other.path())) << model.lastError;
    // One prompt is enough: the password isn't asked for again during the merge.
    EXPECT_EQ(answers->asked, 1);
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"A", "B", "P"}));
}

} // namespace
} // namespace pelta::model
