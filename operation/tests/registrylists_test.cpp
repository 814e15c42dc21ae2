/*
 * Tests how trunk lines, trunk sections and distribution networks are listed, shown on the scheme
 * and written back to the PS database. Each database test makes its own fixture, reads registry
 * entries from its file, runs the operation on the fixture's graph or path, then checks the
 * result, the graph's selection or the stored rows. Failure paths use a database path that does
 * not exist or a unique index that refuses a row. Several tests call the operation repeatedly on
 * one fixture, so later expectations depend on the state left by earlier calls.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "operation/noderegistry.h"
#include "operation/registrytexts.h"
#include "operation/trunklinelist.h"
#include "operation/trunksectiontree.h"
#include "registryfixture.h"

namespace pelta::operation {
namespace {

using testing::RegistryFixture;

// The leading number outweighs the text: 3 gives 2962 and 12 gives 11924, although "12" sorts
// before "3" as plain text. Two different descriptions may share a key, as the two with 4951 do,
// so a key cannot identify a line.
TEST(DescriptionSortKey, MatchesTheIndependentComputation) {
    // Expected values from sortkeys.py (code page 1251, signed bytes, truncating modulo).
    const std::pair<std::string, std::int64_t> cases[] = {
        {"3/1 Южная", 2962},       {"12 Северная", 11924},    {"/Запад", 9998959},
        {"Без цифр", -43},         {"Ёлка 5", 5021},          {"", 0},
        {"5 Магистраль АА", 4951}, {"5 Магистраль БА", 4951},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(descriptionSortKey(text), expected) << text;
    EXPECT_LT(descriptionSortKey("3/1 Южная"), descriptionSortKey("12 Северная"));
}

TEST(RegistryTexts, NamesOfRegisteredNodes) {
    // A name without brackets gets the code's digit appended; one that already ends in brackets
    // keeps its own, so the code M2 leaves "(3)" alone.
    EXPECT_EQ(formatNameWithCode("М 1#", "УТ-5"), "УТ-5(1)");
    EXPECT_EQ(formatNameWithCode("M2", "УТ-5(3)"), "УТ-5(3)");
    // Shared by all cases without a reset, so a miss has to clear it: "#12К7" follows a case that
    // left "7" and still expects an empty suffix.
    std::string suffix;
    // The suffix is what follows the Cyrillic К, or the closing bracket when no К comes after it.
    // "УТ-12(5)" has nothing behind the bracket and so has no suffix, while "ТК-5" yields "-5"
    // with its hyphen.
    const std::tuple<std::string, bool, std::string> cases[] = {
        {"УТ-12(5)К3", true, "3"}, {"УТ-12(5)4", true, "4"}, {"12К7", true, "7"},   {"#12К7", false, ""},
        {"УТ-12(5)", false, ""},   {"УТ-3", false, ""},      {"#12)К3", false, ""}, {"12)К3", true, "3"},
        {"12)3", true, "3"},       {"ТК-5", true, "-5"},     {"TK-5", false, ""}, // a Latin K is no "К"
    };
    for (const auto& [uzel, found, expected] : cases) {
        EXPECT_EQ(nodeNameSuffix(uzel, suffix), found) << uzel;
        EXPECT_EQ(suffix, expected) << uzel;
    }
}

TEST(TrunkLineListTest, OrdersBySortKeyAndKeepsLinesWithEqualKeys) {
    RegistryFixture fixture;
    TrunkLineList list;
    // The query asks for another order on purpose: the list has to sort by the description's key
    // whatever order the rows arrive in.
    ASSERT_TRUE(list.fill(fixture.psPath(), "SELECT * FROM [Магистрали] ORDER BY [Инвентарный номер]"));
    std::vector<std::string> descriptions;
    for (const TrunkLineList::Item& item : list.items())
        descriptions.push_back(item.entry.description);
    // 2962, 4951 (ID 3), 4951 (ID 4), 11924: both colliding lines stay (regression).
    EXPECT_EQ(descriptions,
              (std::vector<std::string>{"3/1 Южная", "5 Магистраль АА", "5 Магистраль БА", "12 Северная"}));
    EXPECT_EQ(list.findByDescription("5 Магистраль БА")->entry.key, 4);

    TrunkLineList broken;
    // A failed fill returns false, leaves the list empty and names the path in its problem text.
    EXPECT_FALSE(broken.fill("/nonexistent/PS.mdb", "SELECT * FROM [Магистрали]"));
    EXPECT_TRUE(broken.items().empty());
    EXPECT_NE(broken.problem().find("/nonexistent/PS.mdb"), std::string::npos);
}

TEST(ShowRegistryEntry, ListsAndSelectsALine) {
    RegistryFixture fixture;
    NetworkRegistry registry(fixture.psPath());
    registry.loadTrunkRegistry();
    ShownEntry shown = showRegistryEntry(fixture.graph, *registry.findTrunkLine(1), true);
    // Eight pairs are listed although the row fills four; the rest appear as blanks, so an index
    // here is always the pair's position.
    ASSERT_EQ(shown.keyLines.size(), 8u);
    EXPECT_EQ(shown.keyLines[0], "1 УТ-1");
    EXPECT_EQ(shown.keyLines[2], "1 УТ-99"); // missing: still listed, ends the chain
    EXPECT_EQ(shown.keyLines[3], "1 УТ-5");
    EXPECT_EQ(shown.keyLines[4], " "); // an empty pair is a single blank
    // УТ-1 and УТ-3 count. УТ-5 exists in the graph but stands behind the missing УТ-99, where the
    // chain has already ended.
    EXPECT_EQ(shown.foundCount, 2);
    EXPECT_EQ(shown.nodeLines, (std::vector<std::string>{"ТК-1 Тепловая камера", "ТК-3 Тепловая камера"}));
    // УТ-2 is not a defining node; it is selected because it lies on the way from УТ-1 to УТ-3. It
    // has neither name nor kind, which is why nodeLines above lacks it.
    EXPECT_EQ(fixture.selection(), "УТ-1 УТ-2 УТ-3 УТ-1-УТ-2 УТ-2-УТ-3");

    // Without defining nodes: every drawn node of the line's code, with its links.
    shown = showRegistryEntry(fixture.graph, *registry.findTrunkLine(2), true);
    EXPECT_EQ(shown.foundCount, 0);
    EXPECT_EQ(shown.nodeLines, (std::vector<std::string>{"Павильон А Павильон"}));
    // The chain selected by the previous call is gone, so each showing replaces the selection. В
    // has the same code but is undrawn and stays out.
    EXPECT_EQ(fixture.selection(), "А Б А-Б");
    // A section does not fall back to the code.
    shown = showRegistryEntry(fixture.graph, *registry.findTrunkLine(2), false);
    // The last argument allows the fallback to the code. With false an entry without nodes selects
    // nothing, and the earlier selection is still cleared.
    EXPECT_EQ(fixture.selection(), "");
}

TEST(FindNodeByText, ListAndKeyTextsOfDrawnNodes) {
    RegistryFixture fixture;
    // The list form is the node's name followed by its kind's text; the key form is kod, a blank
    // and uzel. The first function accepts both, the second refuses the list form.
    EXPECT_EQ(findNodeByListText(fixture.graph, "ТК-3 Тепловая камера"), fixture.node("УТ-3"));
    EXPECT_EQ(findNodeByListText(fixture.graph, "1 УТ-4"), fixture.node("УТ-4"));
    EXPECT_EQ(findNodeByKeyText(fixture.graph, "ТК-3 Тепловая камера"), nullptr);
    EXPECT_EQ(findNodeByKeyText(fixture.graph, "M1 Б"), fixture.node("M1", "Б"));
    EXPECT_EQ(findNodeByListText(fixture.graph, "Скрытый Павильон"), nullptr); // undrawn
}

TEST(TrunkSectionTree, HeadsAndTheirSections) {
    RegistryFixture fixture;
    std::string problem;
    const std::vector<TreeItem> heads = sectionHeads(fixture.psPath(), "м", problem);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].text, "Иванов И.И.");
    // The item's data is the head's key, the value sectionsOfHead takes to list the sections
    // below.
    EXPECT_EQ(heads[0].data, 1);
    EXPECT_EQ(sectionHeads(fixture.psPath(), "р", problem)[0].text, "Андреев А.А.");
    std::vector<std::pair<std::string, int>> sections;
    for (const TreeItem& item : sectionsOfHead(fixture.psPath(), 1, problem))
        sections.emplace_back(item.text, item.data);
    // An empty section description shows "Описание" (sort key -76, sortkeys.py), before the numbered ones.
    EXPECT_EQ(sections, (std::vector<std::pair<std::string, int>>{
                            {"Описание", 10}, {"2 Участок", 11}, {"3 Участок", 12}}));
    EXPECT_TRUE(sectionHeads("/nonexistent/PS.mdb", "м", problem).empty());
    EXPECT_FALSE(problem.empty());

    NetworkRegistry registry(fixture.psPath());
    registry.loadTrunkRegistry();
    EXPECT_EQ(entryShowingSection(registry, 10)->key, 10);
    // Section 11 has kod1 and uzel2 but no whole pair, so it cannot be shown by itself and its
    // trunk line stands in. The very entry held by the registry is returned, hence the comparison
    // of pointers.
    EXPECT_EQ(entryShowingSection(registry, 11), registry.findTrunkLine(1)); // no complete pair
    EXPECT_EQ(entryShowingSection(registry, 99), nullptr);
}

TEST(ClearDefiningNodes, EmptiesTheEightPairsOfOneRow) {
    RegistryFixture fixture;
    std::string problem;
    ASSERT_TRUE(clearDefiningNodes(fixture.psPath(), RegistryTarget::TrunkLine, 1, problem)) << problem;
    // In SQL a comparison of NULL with '' is not true, so a count of 1 proves that the cleared
    // columns hold empty strings and not NULL.
    EXPECT_EQ(fixture.count("SELECT * FROM [Магистрали] WHERE ID=1 AND kod1='' AND uzel4=''"), 1);
    // Another row of the same table keeps its nodes, so the key limits the update.
    EXPECT_EQ(fixture.count("SELECT * FROM [Магистрали] WHERE ID=3 AND uzel2='П-6'"), 1);
    ASSERT_TRUE(clearDefiningNodes(fixture.psPath(), RegistryTarget::TrunkSection, 10, problem)) << problem;
    // The target picks both the table and its key column: ID for trunk lines, nomer for sections.
    EXPECT_EQ(fixture.count("SELECT * FROM [Участки МС] WHERE nomer=10 AND uzel1=''"), 1);
    EXPECT_FALSE(clearDefiningNodes("/nonexistent/PS.mdb", RegistryTarget::TrunkLine, 1, problem));
}

// A node is taken when it is selected, drawn, still without a kind and named УТ or П in either
// letter case. Each rejected node breaks one of these conditions: УТ-24 has kind 4, УТ-25 has x =
// 0 and counts as undrawn, К-26 has another name and УТ-27 is not selected.
TEST(NodesToRegister, SkipsKindsUndrawnNodesAndOtherNames) {
    RegistryFixture fixture;
    auto add = [&](const std::string& uzel, double x, int kind) {
        model::ElementRecord record(model::makeNodeKey("2", uzel, " "));
        record.position = {x, 5, 0};
        record.geoKind = kind;
        record.selected = 1;
        return fixture.graph.InsertNode(record);
    };
    struct Case {
        std::string uzel;
        double x;
        int kind;
        bool written;
    };
    const Case cases[] = {
        {"УТ-20", 5, -1, true}, {"ут-21", 5, -1, true},  {"П-22", 5, -1, true},  {"п-23", 5, -1, true},
        {"УТ-24", 5, 4, false}, {"УТ-25", 0, -1, false}, {"К-26", 5, -1, false},
    };
    for (const Case& c : cases)
        add(c.uzel, c.x, c.kind);
    // Left out of the cases, so it is missing from the expected list as well and would show up as
    // a surplus entry if it were taken.
    add("УТ-27", 5, -1)->selected = 0;
    std::vector<std::string> chosen;
    for (model::ElementRecord* node : nodesToRegister(fixture.graph))
        chosen.push_back(node->key.uzel);
    std::vector<std::string> expected;
    for (const Case& c : cases)
        if (c.written)
            expected.push_back(c.uzel);
    // The nodes come back in the graph's key order, not in the order of insertion, so the expected
    // names are sorted with the same comparison.
    std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
        return model::nodeKeyLess(model::makeNodeKey("2", a, " "), model::makeNodeKey("2", b, " "));
    });
    EXPECT_EQ(chosen, expected);
}

TEST(WriteNodeRegistryRecord, OneRowPerNodeWithItsRegistryName) {
    RegistryFixture fixture;
    // Passes the node as a batch of one and leaves out the geobase lookup.
    auto writeOne = [](const std::string& psPath, model::ElementRecord* node, int kind,
                       const TrunkRegistryEntry* line, const TrunkRegistryEntry* section,
                       const DistributionSectionEntry* distribution, bool force) {
        return writeNodeRegistryRecords(psPath, {node}, kind, line, section, distribution, force);
    };
    NetworkRegistry registry(fixture.psPath());
    registry.loadTrunkRegistry();
    registry.loadDistributionSections();
    model::ElementRecord* node = fixture.node("УТ-2");
    const TrunkRegistryEntry* line = registry.findTrunkLine(1);
    const TrunkRegistryEntry* section = registry.findTrunkSection(10);
    // Written twice so that the count of 1 below shows the second write replacing the row of the
    // first.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(writeOne(fixture.psPath(), node, 9, line, section, nullptr, false).status,
                  NodeWrite::Written);
    // The inventory number ИН-1 is the trunk line's, not И-3 of section 10; the section
    // contributes its key. The name comes from uzel and kod: УТ-2 and 1 give УТ-2(1).
    EXPECT_EQ(
        fixture.count("SELECT * FROM [Неустановленный узел] WHERE kod='1' AND uzel='УТ-2' AND "
                      "Наименование='УТ-2(1)' AND [Инвентарный номер]='ИН-1' AND [Принадлежность участку "
                      "МС]=10 AND [Вид сети]='МС'"),
        1);
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел]"), 1);
    // A successful write also changes the node in the graph, so later steps of this test start
    // from this name and from kind 9.
    EXPECT_EQ(node->name, "УТ-2(1)");
    EXPECT_EQ(node->geoKind, 9);

    // A name with a quote is data, not SQL.
    model::ElementRecord quoted(model::makeNodeKey("1", "УТ-'8", " "));
    quoted.position = {1, 1, 0};
    model::ElementRecord* q = fixture.graph.InsertNode(quoted);
    // The second round has to find and remove the first row, so the quote passes through the
    // deletion as well as the insertion.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(writeOne(fixture.psPath(), q, 9, nullptr, nullptr, nullptr, false).status,
                  NodeWrite::Written);
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел] WHERE uzel=?", {"УТ-'8"}), 1);

    // Under a distribution network: the suffix names it; a two-link node without one waits for force.
    const DistributionSectionEntry* network = registry.findDistributionSection(1);
    struct Case {
        std::string uzel;
        bool force;
        NodeWrite status;
        std::string name;
    };
    // The order matters. УТ-2 has two links and no suffix, so without force it is skipped and
    // keeps the name УТ-2(1) from the write above; with force it becomes УТ-2. УТ-1 has one link
    // and needs no force.
    const Case cases[] = {
        {"УТ-2", false, NodeWrite::Skipped, "УТ-2(1)"},
        {"УТ-2", true, NodeWrite::Written, "УТ-2"},
        {"УТ-1", false, NodeWrite::Written, "УТ-1"}, // one link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uzel);
        EXPECT_EQ(
            writeOne(fixture.psPath(), fixture.node(c.uzel), 7, nullptr, nullptr, network, c.force).status,
            c.status);
        EXPECT_EQ(fixture.node(c.uzel)->name, c.name);
    }
    model::ElementRecord suffixed(model::makeNodeKey("1", "УТ-12(5)К3", " "));
    model::ElementRecord* s = fixture.graph.InsertNode(suffixed);
    writeOne(fixture.psPath(), s, 7, nullptr, nullptr, network, false);
    // Uzel УТ-12(5)К3 has the suffix 3, so it needs no force. The stored name drops the leading
    // УТ-, and the row takes the key 1 and the inventory number РС-ИН from the network.
    EXPECT_EQ(fixture.count("SELECT * FROM [Подземный узел] WHERE Наименование='12(5)К3' AND [Принадлежность "
                            "РС]='1' AND [Вид сети]='РС' AND [Инвентарный номер]='РС-ИН'"),
              1);
    // The forced УТ-2, УТ-1 and the suffixed node make three; the skipped attempt added no row.
    // Kind 7 goes to this table, kind 9 to the one used above.
    EXPECT_EQ(fixture.count("SELECT * FROM [Подземный узел]"), 3);

    // A database that cannot be opened has its own status, distinct from Failed, which a refused
    // row gives.
    EXPECT_EQ(writeOne("/nonexistent/PS.mdb", node, 9, nullptr, nullptr, nullptr, false).status,
              NodeWrite::NoDatabase);
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string and no
// error, so a caller has to check for that.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WriteNodeRegistryRecords, AFailureHalfwayLeavesThePsDatabaseAsItWas) {
    RegistryFixture fixture;
    // УТ-1 has an old row the batch deletes first; the row of another node
    // already holds the registry name of УТ-3, which a unique index refuses.
    fixture.execute("CREATE UNIQUE INDEX names ON [Неустановленный узел] ([Наименование])");
    fixture.execute("INSERT INTO [Неустановленный узел] (kod, uzel, [Наименование]) VALUES (?, ?, ?)",
                    {"1", "УТ-1", "старое"});
    fixture.execute("INSERT INTO [Неустановленный узел] (kod, uzel, [Наименование]) VALUES (?, ?, ?)",
                    {"9", "Х", "УТ-3(1)"});
    const std::string before = fileBytes(fixture.psPath());
    // Without this check two failed reads would compare equal below and the test would pass
    // without proving anything.
    ASSERT_FALSE(before.empty());
    const std::string nameBefore = fixture.node("УТ-1")->name;
    const int kindBefore = fixture.node("УТ-1")->geoKind;

    // УТ-3 stands in the middle: its registry name УТ-3(1) is already held by node Х, so the clash
    // comes with another node before it and one after it in the batch.
    const NodeWriteResult result = writeNodeRegistryRecords(
        fixture.psPath(), {fixture.node("УТ-1"), fixture.node("УТ-3"), fixture.node("УТ-5")}, 9, nullptr,
        nullptr, nullptr, false);
    EXPECT_EQ(result.status, NodeWrite::Failed);
    // The count covers stored rows, so it is 0 even though УТ-1 had no clash of its own.
    EXPECT_EQ(result.written, 0);
    EXPECT_NE(result.problem.find("Неустановленный узел"), std::string::npos);
    // Comparing the whole file is stricter than counting rows: it also catches changes that no
    // query here would show.
    EXPECT_EQ(fileBytes(fixture.psPath()), before);
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел] WHERE [Наименование]='старое'"), 1);
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел]"), 2);
    // The scheme's nodes keep what they had, as the database does.
    EXPECT_EQ(fixture.node("УТ-1")->name, nameBefore);
    EXPECT_EQ(fixture.node("УТ-1")->geoKind, kindBefore);
    // Guards the check above: if УТ-1 already had kind 9, an unchanged kind would prove nothing.
    EXPECT_NE(kindBefore, 9);

    // Without the clash the three rows are stored together.
    fixture.execute("DELETE FROM [Неустановленный узел] WHERE kod='9'");
    const NodeWriteResult stored = writeNodeRegistryRecords(
        fixture.psPath(), {fixture.node("УТ-1"), fixture.node("УТ-3"), fixture.node("УТ-5")}, 9, nullptr,
        nullptr, nullptr, false);
    EXPECT_EQ(stored.status, NodeWrite::Written);
    EXPECT_EQ(stored.written, 3);
    // The row of Х is deleted and the old row of УТ-1 is replaced, so exactly the three rows of
    // the batch remain.
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел]"), 3);
}

} // namespace
} // namespace pelta::operation
