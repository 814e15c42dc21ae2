/*
 * Checks a registry read from database tables, and how looking up a graph node in it returns the
 * covering line or section and leaves that entry's chain of nodes and links selected. Rows go into
 * caches keyed by ID, filled by an explicit load or by the first lookup, and later lookups answer
 * from them until a reload or a change of path. The marks live on the graph itself and are shared
 * with whatever else selects there, so the tests compare the whole selection after a lookup.
 * Tables that can't be read leave an empty cache and a line in the list of problems.
 */
#include <gtest/gtest.h>

#include <functional>

#include "operation/networkregistry.h"
#include "platform/dao/variant.h"
#include "registryfixture.h"

namespace pelta::operation {
namespace {

using testing::RegistryFixture;

class RegistryTest : public ::testing::Test {
protected:
    RegistryFixture fixture;
    // Built from the fixture's database path, so it must be declared after the fixture.
    NetworkRegistry registry{fixture.psPath()};
};

// Loads the three groups of tables explicitly and compares the entries with the fixture's rows,
// including rows with gaps.
TEST_F(RegistryTest, CachesReadTheRegistryTables) {
    registry.loadTrunkRegistry();
    registry.loadExploitationSections();
    registry.loadDistributionSections();
    EXPECT_TRUE(registry.problems().empty());
    ASSERT_EQ(registry.trunkLines().size(), 4u);
    const TrunkRegistryEntry* line = registry.findTrunkLine(1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->name, "1");
    EXPECT_EQ(line->description, "3/1 Южная");
    EXPECT_EQ(line->inventoryNumber, "ИН-1");
    // The arrays count from 0, so the four pairs fill indexes 0 to 3: uzel[2] is the third node,
    // and uzel[4], past the last pair, reads as empty text.
    EXPECT_EQ(line->pairCount, 4);
    EXPECT_EQ(line->uzel[2], "УТ-99");
    EXPECT_EQ(line->uzel[4], "");

    struct Case {
        int key;
        std::string description;
        int trunkLine, sectionNumber, pairCount;
        std::string kod1, uzel2;
    };
    // pairCount tells how many node pairs are usable, not how many fields hold text: section 11
    // has a count of 0 and still returns "УТ-2" as its second node. Code that walks the arrays
    // must go by the count.
    const Case cases[] = {
        {10, "Описание", 1, 1, 2, "1", "УТ-5"},  // an empty section description falls back
        {11, "2 Участок", 1, 1, 0, "1", "УТ-2"}, // incomplete pairs keep their halves
        {12, "3 Участок", 2, 1, 1, "1", ""},
        {13, "4 Участок", 2, 2, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const TrunkRegistryEntry* section = registry.findTrunkSection(c.key);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->description, c.description);
        EXPECT_EQ(section->trunkLine, c.trunkLine);
        EXPECT_EQ(section->sectionNumber, c.sectionNumber);
        EXPECT_EQ(section->pairCount, c.pairCount);
        EXPECT_EQ(section->kod[0], c.kod1);
        EXPECT_EQ(section->uzel[1], c.uzel2);
    }
    // An unknown key gives a null pointer and not an empty entry, so callers have to test the
    // result.
    EXPECT_EQ(registry.findTrunkSection(99), nullptr);

    ASSERT_EQ(registry.exploitationSections().size(), 2u);
    EXPECT_EQ(registry.findExploitationSection(1)->head, "Иванов И.И.");
    EXPECT_EQ(registry.findExploitationSection(2)->networkKind, "р");
    EXPECT_EQ(registry.findDistributionSection(1)->shortConnectionName, "12(5)");
    EXPECT_EQ(registry.findDistributionSection(2)->shortConnectionName, "7(5)");
    EXPECT_EQ(registry.findDistributionSection(1)->inventoryNumber, "РС-ИН");
    EXPECT_EQ(registry.findDistributionSection(1)->sectionNumber, 2);
}

TEST_F(RegistryTest, FirstSectionOfALineHasTheSmallestKey) {
    registry.loadTrunkRegistry();
    EXPECT_EQ(registry.findFirstSectionOfTrunkLine(1)->key, 10);
    EXPECT_EQ(registry.findFirstSectionOfTrunkLine(2)->key, 12);
    EXPECT_EQ(registry.findFirstSectionOfTrunkLine(7), nullptr);
}

// The table has just an ID and one node pair. The other fields must come out empty or zero instead
// of making the load fail, and the one pair present is still counted.
TEST_F(RegistryTest, MissingColumnsReadEmptyOrZero) {
    fixture.execute("CREATE TABLE [Короткая] (ID LONG, kod1 TEXT(5), uzel1 TEXT(25))");
    fixture.execute("INSERT INTO [Короткая] VALUES (5, 'a', 'b')");
    TrunkRegistry cache;
    // Fills the cache passed in, under the row's ID, and leaves the choice of table to the caller.
    registry.loadTrunkTable("Короткая", cache);
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache[5].description, "");
    EXPECT_EQ(cache[5].name, "");
    EXPECT_EQ(cache[5].trunkLine, 0);
    EXPECT_EQ(cache[5].sectionNumber, 0);
    EXPECT_EQ(cache[5].pairCount, 1);
    EXPECT_EQ(cache[5].kod[7], "");
}

// Text is read up to the first character that doesn't fit: " 42abc" skips the blank and gives 42,
// while "x" has no digits and gives 0. The words for true and false count as 1 and 0 in either
// case of their first letter. Null gives 0, so the result can't tell a missing value from a real
// zero.
TEST(RegistryIntegers, ReadAsTheTableLayerDoes) {
    EXPECT_EQ(registryInteger(dao::Variant("True")), 1);
    EXPECT_EQ(registryInteger(dao::Variant("false")), 0);
    EXPECT_EQ(registryInteger(dao::Variant(" 42abc")), 42);
    EXPECT_EQ(registryInteger(dao::Variant("-7")), -7);
    EXPECT_EQ(registryInteger(dao::Variant("x")), 0);
    EXPECT_EQ(registryInteger(dao::Variant(std::int32_t{12})), 12);
    EXPECT_EQ(registryInteger(dao::Variant::null()), 0);
}

TEST(RegistryProblems, ADatabaseThatDoesNotOpenOrLacksATableLeavesItsCacheEmpty) {
    // Constructing a registry on a bad path raises nothing; the failure appears in problems() once
    // a load is tried.
    NetworkRegistry missing("/nonexistent/PS.mdb");
    missing.loadTrunkRegistry();
    EXPECT_TRUE(missing.trunkLines().empty());
    ASSERT_EQ(missing.problems().size(), 1u); // one line for both tables
    EXPECT_NE(missing.problems()[0].find("/nonexistent/PS.mdb"), std::string::npos);

    RegistryFixture fixture;
    // The database still opens here, so the lost table costs its own cache alone: the four trunk
    // lines load as usual and the single problem names the dropped table.
    fixture.execute("DROP TABLE [Участки РС]");
    NetworkRegistry registry(fixture.psPath());
    registry.loadTrunkRegistry();
    registry.loadDistributionSections();
    EXPECT_EQ(registry.trunkLines().size(), 4u);
    EXPECT_TRUE(registry.distributionSections().empty());
    ASSERT_EQ(registry.problems().size(), 1u);
    EXPECT_NE(registry.problems()[0].find("[Участки РС]"), std::string::npos);
}

TEST_F(RegistryTest, ElementLookupFollowsTheChainOfDefiningNodes) {
    // The selection text lists the marked nodes first, then the marked links written as the names
    // of both ends.
    struct Case {
        std::string kod, uzel;
        int line; // 0: none
        std::string selection;
    };
    const Case cases[] = {
        // The third node of line 1 is missing: only УТ-1 … УТ-3 are covered.
        {"1", "УТ-2", 1, "УТ-1 УТ-2 УТ-3 УТ-1-УТ-2 УТ-2-УТ-3"},
        {"1", "УТ-1", 1, "УТ-1 УТ-2 УТ-3 УТ-1-УТ-2 УТ-2-УТ-3"},
        {"1", "УТ-4", 0, ""},
        {"1", "УТ-5", 0, ""},
        // Lines 3 and 4 begin with a missing node: they cover nothing.
        {"1", "П-6", 0, ""},
        {"M1", "А", 0, ""},
    };
    for (int pass = 0; pass < 2; ++pass) // the second pass answers from what the first one kept
        for (const Case& c : cases) {
            SCOPED_TRACE(c.uzel + " pass " + std::to_string(pass));
            fixture.node("1", "П-7")->selected = 1; // an earlier selection goes
            // A successful lookup replaces the current selection with the entry's chain, and one
            // that finds nothing leaves the selection empty.
            const TrunkRegistryEntry* found = registry.findTrunkLineOfElement(fixture.node(c.kod, c.uzel));
            EXPECT_EQ(found ? found->key : 0, c.line);
            EXPECT_EQ(fixture.selection(), c.selection);
        }
    // УТ-4 belongs to no line but does lie on section 10, since lines and sections are looked up
    // separately. The section's chain replaces whatever the line lookups left.
    const TrunkRegistryEntry* section = registry.findTrunkSectionOfElement(fixture.node("УТ-4"));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->key, 10);
    EXPECT_EQ(fixture.selection(), "УТ-3 УТ-4 УТ-5 УТ-3-УТ-4 УТ-4-УТ-5");
    // A null element is allowed and finds nothing.
    EXPECT_EQ(registry.findTrunkLineOfElement(nullptr), nullptr);
}

// A lookup that follows an earlier one clears only what that one marked
// unless anything else was marked in between: whatever other code did, the
// second lookup leaves exactly its entry's chain selected, or nothing.
TEST_F(RegistryTest, ALaterLookupClearsWhatOthersMarkedSinceTheEarlierOne) {
    const std::string line1 = "УТ-1 УТ-2 УТ-3 УТ-1-УТ-2 УТ-2-УТ-3";
    struct Case {
        const char* what;
        // Runs between the two line lookups and may touch the graph, the registry or both.
        std::function<void(RegistryFixture&, NetworkRegistry&)> between;
        std::string second; // the element of the second line lookup
        std::string selection;
    };
    const Case cases[] = {
        {"nothing", [](RegistryFixture&, NetworkRegistry&) {}, "УТ-2", line1},
        {"a node selected", [](RegistryFixture& f, NetworkRegistry&) { f.node("П-7")->selected = 1; }, "УТ-2",
         line1},
        {"a node selected, none found",
         [](RegistryFixture& f, NetworkRegistry&) { f.node("П-7")->selected = 1; }, "УТ-5", ""},
        {"a link selected",
         [](RegistryFixture& f, NetworkRegistry&) {
             // Sets the mark directly on the link, without going through a selecting method, and
             // the next lookup must still remove it.
             model::CNetworkGraph::findLink(f.node("П-6"), f.node("П-7")).link->selected = 1;
         },
         "УТ-2", line1},
        {"a path selected",
         [](RegistryFixture& f, NetworkRegistry&) {
             f.graph.SelectPath(f.node("M1", "А"), f.node("M1", "Б"));
         },
         "УТ-2", line1},
        {"a section looked up",
         [](RegistryFixture& f, NetworkRegistry& r) { r.findTrunkSectionOfElement(f.node("УТ-4")); }, "УТ-1",
         line1},
        {"another registry's lookup",
         [](RegistryFixture& f, NetworkRegistry&) {
             // This registry is gone when the lambda returns, but its marks stay on the shared
             // graph. The first registry has to notice marks it never set.
             NetworkRegistry other(f.psPath());
             other.findTrunkSectionOfElement(f.node("УТ-4"));
         },
         "УТ-2", line1},
        {"a lookup that found nothing",
         [](RegistryFixture& f, NetworkRegistry& r) { r.findTrunkLineOfElement(f.node("П-7")); }, "УТ-3",
         line1},
        {"a node outside the chain removed",
         [](RegistryFixture& f, NetworkRegistry&) { f.graph.RemoveNode(f.node("П-7")->key); }, "УТ-2", line1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture per case, because the steps in between alter the graph: one of them even
        // removes a node.
        RegistryFixture fixture;
        NetworkRegistry registry(fixture.psPath());
        ASSERT_NE(registry.findTrunkLineOfElement(fixture.node("УТ-2")), nullptr);
        ASSERT_EQ(fixture.selection(), line1);
        c.between(fixture, registry);
        const TrunkRegistryEntry* found = registry.findTrunkLineOfElement(fixture.node(c.second));
        EXPECT_EQ(found ? found->key : 0, c.selection.empty() ? 0 : 1);
        EXPECT_EQ(fixture.selection(), c.selection);
        // Lookups mark nodes and links but must add nothing to the graph's picked records.
        EXPECT_TRUE(fixture.graph.pickedRecords.empty());
    }
}

TEST_F(RegistryTest, AFlaggedGraphFindsNothing) {
    fixture.graph.SetFlag();
    EXPECT_EQ(registry.findTrunkLineOfElement(fixture.node("УТ-2")), nullptr);
}

TEST_F(RegistryTest, RowsAddedAfterTheFirstLookupWaitForAReload) {
    // Finds nothing, but makes the registry load its tables, which is the state the inserted row
    // then meets.
    EXPECT_EQ(registry.findTrunkLineOfElement(fixture.node("П-7")), nullptr);
    fixture.execute(
        "INSERT INTO [Магистрали] (ID, [Описание], kod1, uzel1, kod2, uzel2) VALUES (5, 'Ветка', '1', "
        "'П-6', '1', 'П-7')");
    // The row is in the database now, yet the answer still comes from what was loaded before.
    EXPECT_EQ(registry.findTrunkLineOfElement(fixture.node("П-7")), nullptr);
    // A reload must renew both the entries and the coverage kept from earlier lookups; otherwise
    // П-7 would go on being unknown.
    registry.loadTrunkRegistry();
    const TrunkRegistryEntry* found = registry.findTrunkLineOfElement(fixture.node("П-7"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key, 5);
    EXPECT_EQ(fixture.selection(), "П-6 П-7 П-6-П-7");
}

TEST_F(RegistryTest, AnotherDatabaseEmptiesTheCaches) {
    registry.loadTrunkRegistry();
    ASSERT_FALSE(registry.trunkLines().empty());
    // Changing the path drops the old entries at once, before any load from the new database.
    registry.setDatabasePath("/nonexistent/PS.mdb");
    EXPECT_TRUE(registry.trunkLines().empty());
    EXPECT_FALSE(registry.trunkRegistryLoaded());
    // The graph still has УТ-2, but entries of the former database must not answer for the new
    // one.
    EXPECT_EQ(registry.findTrunkLineOfElement(fixture.node("УТ-2")), nullptr);
}

} // namespace
} // namespace pelta::operation

namespace pelta::operation {
namespace {

using testing::RegistryFixture;

// The marks a lookup sets from what it kept are those selectElementChain sets,
// also where a grid offers many shortest paths.
TEST(RegistryCoverage, KeptMarksEqualTheChainSelection) {
    // Replaces the fixture's network with a 6 by 6 grid and its lines with two of the test's own,
    // then compares two ways of marking for every node.
    RegistryFixture fixture;
    model::CNetworkGraph& grid = fixture.graph;
    grid.Clear();
    auto name = [](int x, int y) { return "Г" + std::to_string(x) + "-" + std::to_string(y); };
    int rows = 0;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 6; ++y) {
            model::ElementRecord record(model::makeNodeKey("7", name(x, y), " "));
            record.position = {10.0 + x, 10.0 + y, 0};
            grid.InsertNode(record);
        }
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 6; ++y)
            for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}})
                if (x + dx < 6 && y + dy < 6) {
                    // Links run along x, along y and along the rising diagonal: 30 + 30 + 25 = 85
                    // in all.
                    model::SectionLink* l = grid.GetOrAddLink(
                        fixture.node("7", name(x, y)), fixture.node("7", name(x + dx, y + dy)), {}, true);
                    // Gives the link a row number of its own, from 1 to 85, the same for supply
                    // and return.
                    l->supplyRow = l->returnRow = ++rows;
                }
    fixture.execute("DELETE FROM [Магистрали]");
    // From Г0-5 to Г4-0 x rises while y falls, so the diagonals don't help: four x steps and five
    // y steps can be ordered in 126 ways, all nine links long. Both ways of marking must settle on
    // the same route.
    fixture.execute(
        "INSERT INTO [Магистрали] (ID, kod1, uzel1, kod2, uzel2, kod3, uzel3, kod4, uzel4) VALUES (1, "
        "'7', 'Г0-5', '7', 'Г4-0', '7', 'Г5-5', '7', 'Г1-2')");
    // The first two defining nodes are the same, so the chain begins with a hop of no length
    // before it goes on to Г5-1.
    fixture.execute(
        "INSERT INTO [Магистрали] (ID, kod1, uzel1, kod2, uzel2, kod3, uzel3) VALUES (2, '7', 'Г0-0', '7', "
        "'Г0-0', '7', 'Г5-1')");
    NetworkRegistry registry(fixture.psPath());
    registry.loadTrunkRegistry();
    int covered = 0;
    for (auto& [key, node] : grid.nodes()) {
        SCOPED_TRACE(key.uzel);
        const TrunkRegistryEntry* found = registry.findTrunkLineOfElement(&node);
        // Copied now, because selectElementChain below replaces the marks on the same graph.
        const std::string marks = fixture.selection();
        // A node on neither line must leave no marks, including those of the node looked up before
        // it.
        if (!found) {
            EXPECT_EQ(marks, "");
            continue;
        }
        ++covered;
        // Builds the chain afresh from the entry's defining nodes, independent of what the
        // registry kept, and selects it.
        selectElementChain(grid, definingNodeChain(grid, *found));
        EXPECT_EQ(marks, fixture.selection());
    }
    EXPECT_GT(covered, 10);
}

} // namespace
} // namespace pelta::operation
