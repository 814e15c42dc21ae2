/*
 * Drives the bulk edits of the scheme model (prefixing node names, renaming a scheme code, setting
 * one value for the selected objects) against a small scheme database and reads the stored columns
 * back. SetUp writes the rows first and loads the graph from them last; selections are then made
 * in that graph, while results are mostly checked in the tables. A refused or failed edit is
 * judged by comparing a dump of the database taken before with one taken after. The end of the
 * code checks the comparison with the template and the bounds of the table lookups.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/structurecheck.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/recordset.h"

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;
using Variant = dao::Variant;

// The prefix goes in behind a leading hash, so "A-" and "#12" give "#A-12" and not "A-#12". The
// limit counts characters and not bytes, which matters for Cyrillic names: two characters of
// prefix leave room for eight of the name.
TEST(PrefixNodeNameTest, HashStaysInFrontAndNamesAreCutToTenCharacters) {
    const struct {
        const char* prefix;
        const char* name;
        const char* expected;
    } cases[] = {
        {"A-", "#12", "#A-12"},
        {"A-", "Абвгдежзий1234567", "A-Абвгдежз"}, // 17 characters: the prefix and the first 8
        {"A-", "ТК1", "A-ТК1"},
        {"", "#5", "#5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prefixNodeName(c.prefix, c.name), c.expected) << c.name;
}

// Code "1": A ── B ── П1 (real consumer); inside the consumer a pipe У1 ── У2,
// inside node B a node У3.
class BulkEditTest : public ::testing::Test {
protected:
    // The middle node is stored as "#12", which gives the prefix test a name with a hash. The
    // order of the inserts matters, because the tests compare whole columns as lists in row order:
    // nodes A, #12, У3, Z and pipes A–#12, #12–П1, У1–У2.
    void SetUp() override {
        f.addNode("Узел", "1", "A", " ", 1, 1);
        f.addNode("Узел", "1", "#12", " ", 2, 2);
        f.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y]) VALUES ('1', 'П1', ' ', "
               "3, 3)");
        f.addElement("Участок теплопровода", "1", "A", " ", "#12", " ");
        f.addElement("Участок теплопровода", "1", "#12", " ", "П1", " ");
        f.addElement("Участок теплопровода", "1", "У1", " ", "У2", " ");
        // Finds the pipe by its counter value, so У1–У2 has to stay the third pipe inserted. The
        // three columns together name its owner, the consumer П1.
        f.exec("UPDATE [Участок теплопровода] SET [kod_p] = '1', [uzel_p] = 'П1', [pr_p] = ' ' WHERE [nomer] "
               "= 3");
        f.addNode("Узел", "1", "У3", " ", 4, 4, "1", "#12");
        // The call above gives the owner's code and name but no pipe side; this completes the
        // owner key with the blank side that "#12" itself has.
        f.exec("UPDATE [Узел] SET [pr_p] = ' ' WHERE [kod_p] IS NOT NULL");
        f.exec("DELETE FROM [Расчетная схема]");
        // Code "12" begins with "1", so a rename that matched part of a code instead of the whole
        // value would show up in its rows.
        for (const char* code : {"1", "12"})
            f.exec("INSERT INTO [Расчетная схема] ([kod_rs]) VALUES (?)", {Variant(code)});
        f.addNode("Узел", "12", "Z", " ", 5, 5);
        // The database and the prompter must be set before the load. Rows written after the load
        // are in the tables but not in this graph.
        model.schemeDb = &f.cursor();
        model.prompter = &prompter;
        ASSERT_TRUE(model.LoadNetwork(nullptr));
    }
    // The tests dereference the result at once, so the name must be one that was loaded with a
    // blank side. The pointer belongs to the graph.
    ElementRecord* node(const std::string& kod, const std::string& uzel) {
        return model.graph->FindNode(makeNodeKey(kod, uzel, kCommonPipe));
    }
    // Runs `operation` failing at its first, middle and last statement: each
    // leaves the stored data as it was.
    template <typename Operation> void expectAllOrNothing(Operation operation) {
        // Filled by the hook through a reference while the counting run goes on; the last number
        // it sees is the count. The failing runs on the real fixture then take their positions
        // from it.
        int total = 0;
        model.beforeStatement = [&](int number, const dao::SqlText&) { total = number; };
        const std::string before = f.dump();
        {
            // Count on a copy: a successful run would change the fixture.
            SchemeFixture probe;
            // The probe's own file is overwritten with the fixture's present content, including
            // rows a test added after SetUp. It must be reopened afterwards, before the counting
            // model reads from it.
            std::filesystem::copy_file(f.path(), probe.path(),
                                       std::filesystem::copy_options::overwrite_existing);
            probe.reopen();
            CSchemeModel counting;
            counting.schemeDb = &probe.cursor();
            counting.beforeStatement = model.beforeStatement;
            ASSERT_TRUE(counting.LoadNetwork(nullptr));
            // Selections live in the graph and not in the file, so a freshly loaded model has
            // none. Without this step an edit of selected nodes would have nothing to count.
            copySelection(counting);
            ASSERT_TRUE(operation(counting));
        }
        // With a count of 1 the middle position would be 1 / 2 = 0, a statement that never comes,
        // and the run meant to fail would succeed. A count of 5 gives the positions 1, 2 and 5.
        ASSERT_GT(total, 1);
        for (const int failing : {1, total / 2, total}) {
            // Throws in place of the chosen statement, as the database would. The operation has to
            // catch this, undo the statements before it and return false.
            model.beforeStatement = [failing](int number, const dao::SqlText&) {
                if (number == failing)
                    throw dao::DaoException(3146, "сбой");
            };
            EXPECT_FALSE(operation(model)) << failing;
            // The runs share one fixture, so this also secures the next pass: it starts from the
            // same data the statements were counted on.
            EXPECT_EQ(f.dump(), before) << "statement " << failing;
        }
        // The hook must go before the caller continues, since a test may run the operation once
        // more and expect it to succeed.
        model.beforeStatement = nullptr;
    }
    // Nodes are matched by key, because a record pointer of one graph means nothing in another. A
    // key the target lacks is passed over.
    void copySelection(CSchemeModel& target) {
        for (auto& [key, record] : model.graph->nodes())
            if (ElementRecord* other = target.graph->FindNode(key))
                other->selected = record.selected;
    }

    // Declared before the model, so destroyed after it: the model holds pointers to the cursor of
    // this fixture and to the prompter.
    SchemeFixture f;
    RecordingPrompter prompter;
    CSchemeModel model;
};

// Names change under both codes ("Z" of code 12 becomes "Z-Z"), and the references follow: pipe
// ends and owner columns. The pipe inside П1 keeps У1 and У2 while its owner becomes "Z-П1"; У3,
// which lies inside a node, is renamed.
TEST_F(BulkEditTest, PrefixRenamesEveryNameButThoseInsideAConsumer) {
    ASSERT_TRUE(model.PrefixNodeNames("Z-"));
    EXPECT_EQ(f.column("Узел", "uzel"), (std::vector<std::string>{"Z-A", "#Z-12", "Z-У3", "Z-Z"}));
    EXPECT_EQ(f.column("Узел", "uzel_p"), (std::vector<std::string>{"<null>", "<null>", "#Z-12", "<null>"}));
    EXPECT_EQ(f.column("Участок теплопровода", "uzel1"), (std::vector<std::string>{"Z-A", "#Z-12", "У1"}));
    EXPECT_EQ(f.column("Участок теплопровода", "uzel2"), (std::vector<std::string>{"#Z-12", "Z-П1", "У2"}));
    EXPECT_EQ(f.column("Участок теплопровода", "uzel_p"),
              (std::vector<std::string>{"<null>", "<null>", "Z-П1"}));
}

// Three characters of prefix leave seven of the name, so "Насосная01" and "Насосная02" would both
// become "ABCНасосна". The digits that tell them apart are cut off, and two nodes would share one
// key.
TEST_F(BulkEditTest, PrefixThatMakesTwoNamesOneIsRefusedNamingThem) {
    f.addNode("Узел", "1", "Насосная01", " ", 6, 6);
    f.addNode("Узел", "1", "Насосная02", " ", 7, 7);
    const std::string before = f.dump();
    EXPECT_FALSE(model.PrefixNodeNames("ABC"));
    EXPECT_EQ(f.dump(), before);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_NE(prompter.messages[0].find("Насосная01"), std::string::npos) << prompter.messages[0];
    EXPECT_NE(prompter.messages[0].find("Насосная02"), std::string::npos) << prompter.messages[0];
}

TEST_F(BulkEditTest, PrefixIsAllOrNothing) {
    expectAllOrNothing([](CSchemeModel& m) { return m.PrefixNodeNames("Q"); });
}

// The code is replaced wherever a row refers to it: the scheme list, the nodes, their owners and
// both pipe ends. Null owner codes stay Null.
TEST_F(BulkEditTest, SchemeCodeOneBecomesTwoAndTwelveStays) {
    ASSERT_TRUE(model.RenameSchemeCode("1", "2"));
    EXPECT_EQ(f.column("Расчетная схема", "kod_rs"), (std::vector<std::string>{"2", "12"}));
    EXPECT_EQ(f.column("Узел", "kod"), (std::vector<std::string>{"2", "2", "2", "12"}));
    EXPECT_EQ(f.column("Узел", "kod_p"), (std::vector<std::string>{"<null>", "<null>", "2", "<null>"}));
    EXPECT_EQ(f.column("Участок теплопровода", "kod1"), (std::vector<std::string>{"2", "2", "2"}));
    EXPECT_EQ(f.column("Участок теплопровода", "kod2"), (std::vector<std::string>{"2", "2", "2"}));
}

// Taking a code already in the scheme list would merge two schemes, so the call gives one message
// and writes nothing.
TEST_F(BulkEditTest, SchemeCodeThatIsTakenIsRefused) {
    const std::string before = f.dump();
    EXPECT_FALSE(model.RenameSchemeCode("1", "12"));
    EXPECT_EQ(f.dump(), before);
    EXPECT_EQ(prompter.messages.size(), 1u);
}

TEST_F(BulkEditTest, SchemeCodeRenameIsAllOrNothing) {
    expectAllOrNothing([](CSchemeModel& m) { return m.RenameSchemeCode("1", "7"); });
}

TEST_F(BulkEditTest, ValueGoesIntoTheRowsOfSelectedNodesAndLinks) {
    node("1", "A")->selected = 1;
    ASSERT_TRUE(model.SetFieldOfSelectedNodes(PlainNode, "street", "Камера"));
    EXPECT_EQ(f.column("Узел", "street"), (std::vector<std::string>{"Камера", "<null>", "<null>", "<null>"}));

    // Selects the pipe from "#12" to П1, the second pipe row, so each list below changes in its
    // middle entry.
    CNetworkGraph::findLink(node("1", "#12"), model.graph->FindNode(makeNodeKey("1", "П1", kCommonPipe)))
        .link->selected = 1;
    ASSERT_TRUE(model.SetFieldOfSelectedLinks(PipeSection, "kod_truba", 42, true));
    // The first pipe ends at the selected node A: its own node is not set, its link is not selected.
    EXPECT_EQ(f.column("Участок теплопровода", "kod_truba"),
              (std::vector<std::string>{"<null>", "42", "<null>"}));

    // The descriptor names a table, a column and a value but no objects. The write goes to the
    // link that is still selected from the step above.
    FieldDescriptor descriptor;
    descriptor.tableIndex = PipeSection;
    descriptor.column = "truba";
    descriptor.value = Variant(7);
    ASSERT_TRUE(model.SetFieldByDescriptor(descriptor));
    EXPECT_EQ(f.column("Участок теплопровода", "truba"), (std::vector<std::string>{"<null>", "7", "<null>"}));

    ASSERT_TRUE(model.SetFieldOfSelectedRows(PipeSection, "standard", "ГОСТ", true, true, false));
    EXPECT_EQ(f.column("Участок теплопровода", "standard"),
              (std::vector<std::string>{"<null>", "ГОСТ", "<null>"}));
    // The edit is checked in the graph too: the link's record has to agree with what was stored.
    EXPECT_EQ(
        CNetworkGraph::findLink(node("1", "#12"), model.graph->FindNode(makeNodeKey("1", "П1", kCommonPipe)))
            .link->labelShown,
        0);
}

// The column x is numeric and refuses the text. Two nodes are selected, yet the user gets one
// message and neither row changes.
TEST_F(BulkEditTest, ValueTheColumnRefusesStoresNothing) {
    node("1", "A")->selected = 1;
    node("1", "#12")->selected = 1;
    const std::string before = f.dump();
    EXPECT_FALSE(model.SetFieldOfSelectedNodes(PlainNode, "x", "не число"));
    EXPECT_EQ(f.dump(), before);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_NE(prompter.messages[0].find("не подходит"), std::string::npos) << prompter.messages[0];
}

TEST_F(BulkEditTest, SelectedRowsAreAllOrNothing) {
    // Two nodes are selected because expectAllOrNothing demands more than one statement.
    for (const char* name : {"A", "#12"})
        node("1", name)->selected = 1;
    expectAllOrNothing(
        [](CSchemeModel& m) { return m.SetFieldOfSelectedNodes(PlainNode, "street", "Камера"); });
}

TEST_F(BulkEditTest, OneValueInSeveralTablesIsOneWrite) {
    // A failure in the pipe rows also leaves the node rows written before them as they were.
    for (const char* name : {"A", "#12"})
        node("1", name)->selected = 1;
    CNetworkGraph::findLink(node("1", "A"), node("1", "#12")).link->selected = 1;
    // The flag of each pair is false for the node table and true for the link table, as the
    // selection is looked up among nodes or among links.
    expectAllOrNothing([](CSchemeModel& m) {
        return m.SetFieldOfSelectedObjects({{PlainNode, false}, {PipeSection, true}}, "podp", "-", true,
                                           false);
    });
    // Runs after the failing attempts, which left the data alone, so the lists below still start
    // from the rows of SetUp.
    ASSERT_TRUE(
        model.SetFieldOfSelectedObjects({{PlainNode, false}, {PipeSection, true}}, "podp", "-", true, false));
    EXPECT_EQ(f.column("Узел", "podp", "[kod] = '1' AND [uzel] IN ('A', '#12')"),
              (std::vector<std::string>{"-", "-"}));
    EXPECT_EQ(f.column("Участок теплопровода", "podp"), (std::vector<std::string>{"-", "+", "+"}));
    EXPECT_EQ(node("1", "A")->labelShown, 0);
}

TEST(StructureCheckTest, TemplateMatchesAndAMissingColumnIsReported) {
    SchemeFixture f;
    std::string text;
    std::vector<std::string> tables;
    EXPECT_TRUE(compareWithTemplate(f.db(), text, tables)) << text;
    EXPECT_TRUE(text.empty());

    // Rebuilds the table with three columns, so that it exists but lacks the others of the
    // template.
    f.exec("DROP TABLE [Узел]");
    f.addTable("Узел", {{"nomer", "COUNTER"}, {"kod", "TEXT(5)"}, {"uzel", "TEXT(25)"}});
    // Result tables are never compared.
    f.addTable("US_OUT", {{"nomer", "COUNTER"}});
    // A table that differs is reported twice over: by name in the list, and as a line ending in CR
    // LF in the text.
    EXPECT_FALSE(compareWithTemplate(f.db(), text, tables));
    EXPECT_EQ(tables, (std::vector<std::string>{"Узел"}));
    EXPECT_EQ(text, "Узел\r\n");
}

// The lookups by node class and element index stop at both ends of their lists.
TEST(NetworkTables, EntriesByIndexExistOnlyInsideTheLists) {
    const int nodes = static_cast<int>(nodeTableList().size());
    const int elements = static_cast<int>(elementTableList().size());
    EXPECT_EQ(nodeTableEntry(-1), nullptr);
    EXPECT_EQ(nodeTableEntry(nodes), nullptr);
    EXPECT_EQ(nodeTableEntry(0), &nodeTableList()[0]);
    // Addresses are compared, so the lookup must return the list's own entry and not a copy.
    EXPECT_EQ(nodeTableEntry(nodes - 1), &nodeTableList()[static_cast<std::size_t>(nodes - 1)]);
    EXPECT_EQ(elementTableEntry(-1), nullptr);
    EXPECT_EQ(elementTableEntry(elements), nullptr);
    // The enumerator serves as an index, so the element list has to keep the order of the
    // enumeration.
    EXPECT_EQ(elementTableEntry(CheckValve), &elementTableList()[CheckValve]);
}

} // namespace
} // namespace pelta::model
