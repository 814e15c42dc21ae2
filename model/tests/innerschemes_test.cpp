/*
 * Checks how the inner scheme of a chamber, heat source or three-way valve is drawn when it is
 * opened empty, rebuilt, or written for several valves at once. The helpers load the whole network
 * first, give the valve's links a flow, and then load the owner's inner scheme, because the
 * default drawing follows the owner's links in the whole network. Three-way valves also need a
 * catalogue database for their sizing. Failures are injected through beforeStatement, which sees
 * the model's statements before they run. The rule behind most tests is all or nothing: a scheme
 * is written completely, or the database stays as it was and the user is told.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "model/tests/writechecks.h"

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;
using Variant = dao::Variant;

// A catalogue database with the given kv_s values, in `dir`.
std::string makeCatalogue(const QTemporaryDir& dir, const std::vector<double>& values) {
    // The file name is fixed, so a second call with the same directory replaces the earlier
    // catalogue, and paths returned before then lead to the new contents.
    const std::string path = dir.filePath("СтандОбор.mdb").toStdString();
    dao::Database::createDatabase(path, {.overwrite = true});
    dao::Database db;
    db.open(path);
    db.execute(
        "CREATE TABLE [V3_Клапан трехходовой стандартный] ([nomer] INTEGER PRIMARY KEY, [kv_s] DOUBLE)");
    int nomer = 0;
    // Rows are numbered in the order of the values, which is what makes "the one read first"
    // predictable for a tie.
    for (const double value : values) {
        dao::SqlText insert("INSERT INTO [V3_Клапан трехходовой стандартный] ([nomer], [kv_s]) VALUES (");
        db.execute(insert.value(++nomer).sql(", ").value(value).sql(")"));
    }
    return path;
}

TEST(NearestStandardKvsTest, TheNearestCatalogueValueAndNoneWithoutOne) {
    QTemporaryDir dir;
    const std::string path = makeCatalogue(dir, {4.0, 6.3, 10.0, 6.3});
    // 6.3 is 0.2 away and 4 is 2.1 away; having 6.3 twice changes nothing. In the next check 100
    // lies beyond the largest value and still gets 10, so there is no upper limit.
    EXPECT_EQ(nearestStandardKvs(path, 6.1), 6.3);
    EXPECT_EQ(nearestStandardKvs(path, 100.0), 10.0);
    // Equally far from 4 and 6.5: the one read first.
    EXPECT_EQ(nearestStandardKvs(makeCatalogue(dir, {4.0, 6.5}), 5.25), 4.0);
    // An empty table and a file that does not exist give the same answer: no value, and no
    // exception reaches the caller.
    EXPECT_EQ(nearestStandardKvs(makeCatalogue(dir, {}), 6.1), std::nullopt);
    EXPECT_EQ(nearestStandardKvs(dir.filePath("нет.mdb").toStdString(), 6.1), std::nullopt);
    // The result is the size of the head difference over the flow squared: 8 / 2² = 2, with the
    // sign dropped. Zero flow gives 0 instead of a division by zero.
    EXPECT_EQ(resistanceOf(-8.0, 2.0), 2.0);
    EXPECT_EQ(resistanceOf(8.0, 0.0), 0.0);
}

// Code "1": chamber K (0,0) with common neighbours N1 (1000,0) and N2 (0,1000)
// and the supply node S (-1000,0); heat source И at (5000,5000) joined to N1;
// three-way valve V between A (inlet) and B (outlet).
void fillScheme(SchemeFixture& f) {
    // The first entry fixes the tuple type, and the braces after it are converted to that type.
    for (const auto& [name, x, y] :
         {std::tuple{"K", 0, 0}, {"N1", 1000, 0}, {"N2", 0, 1000}, {"A", 7000, 0}, {"B", 9000, 0}})
        f.addNode("Узел", "1", name, " ", x, y);
    // S exists on the supply pipe only, so its link later yields one connection node and one valve
    // where the others yield two.
    f.addNode("Узел", "1", "S", "П", -1000, 0);
    f.addNode("Источник тепла", "1", "И", " ", 5000, 5000);
    f.addNode("Клапан трехходовой", "1", "V", " ", 8000, 0);
    // The chamber's three pipes have different diameters, so a drawn valve can be traced to its
    // link. Their order counts too, because the valves are expected newest link first.
    f.addElement("Участок теплопровода", "1", "K", " ", "N1", " ", {}, 10.0, 0.3);
    f.addElement("Участок теплопровода", "1", "K", " ", "N2", " ", {}, 10.0, 0.2);
    f.addElement("Участок теплопровода", "1", "K", "П", "S", "П", {}, 10.0, 0.1);
    f.addElement("Участок теплопровода", "1", "И", " ", "N1", " ", {}, 10.0, 0.3);
    f.addElement("Участок теплопровода", "1", "A", " ", "V", " ", {}, 10.0, 0.25);
    f.addElement("Участок теплопровода", "1", "V", " ", "B", " ", {}, 10.0, 0.15);
}

// The whole network loaded, A → V → B carrying 10 t/h; `shown` is the record of `owner`.
void loadWhole(SchemeFixture& f, CSchemeModel& model, const std::string& owner, ElementRecord& shown) {
    model.schemeDb = &f.cursor();
    ASSERT_TRUE(model.LoadNetwork(nullptr));
    // The flow is set in the loaded links, not in the rows, so it must follow LoadNetwork and is
    // lost when the network is loaded again.
    for (SectionLink* link :
         {CNetworkGraph::findLink(model.graph->FindNode(makeNodeKey("1", "A", kCommonPipe)),
                                  model.graph->FindNode(makeNodeKey("1", "V", kCommonPipe)))
              .link,
          CNetworkGraph::findLink(model.graph->FindNode(makeNodeKey("1", "V", kCommonPipe)),
                                  model.graph->FindNode(makeNodeKey("1", "B", kCommonPipe)))
              .link})
        link->supplyData.flow = 10.0; // A → V → B
    // The record is copied rather than pointed to, so callers can still pass it to LoadNetwork
    // after the graph has been freed or replaced. It comes back through a parameter because
    // ASSERT_TRUE needs a function that returns void.
    shown = *model.graph->FindNode(makeNodeKey("1", owner, kCommonPipe));
}

// Then the inner scheme of `owner` shown: empty, it gets its default one as it loads.
void showInnerScheme(SchemeFixture& f, CSchemeModel& model, const std::string& owner) {
    ElementRecord shown;
    loadWhole(f, model, owner, shown);
    ASSERT_TRUE(model.LoadNetwork(&shown));
}

class InnerSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fillScheme(f);
        model.prompter = &prompter;
        // schemeDb is not set here but in loadWhole, which leaves each test free to add rows
        // before the first load.
        model.standardCataloguePath = catalogue = makeCatalogue(dir, {4.0, 6.3, 10.0});
    }
    // Lists all nodes of the shown graph, the owner's hubs included, as name, pipe and position,
    // such as "KП 40025,-40050". Coordinates are cut to whole numbers, and the order is that of
    // the graph's own node container.
    std::vector<std::string> connectionNodes() {
        std::vector<std::string> names;
        for (const auto& [key, node] : model.graph->nodes())
            names.push_back(key.uzel + pipeText(key.kind) + " " + std::to_string(int(node.position.x)) + "," +
                            std::to_string(int(node.position.y)));
        return names;
    }
    QTemporaryDir dir;
    std::string catalogue;
    SchemeFixture f;
    RecordingPrompter prompter;
    CSchemeModel model;
};

TEST_F(InnerSchemeTest, AChamberGetsConnectionNodesTowardsItsNeighboursHubsAndValves) {
    showInnerScheme(f, model, "K");
    EXPECT_TRUE(model.lastError.empty()) << model.lastError;
    // Three links: the supply side shifted by 25; 200 units towards each neighbour.
    EXPECT_EQ(connectionNodes(),
              (std::vector<std::string>{"KО 40000,-39950", "KП 40025,-40050", "N1О 40200,-39950",
                                        "N1П 40225,-40050", "N2О 40000,-39750", "N2П 40025,-39850",
                                        "SП 39800,-40000"}));
    // The position has to be in the stored row as well as in the graph. The uzel_p condition keeps
    // out the chamber's own node in the whole network.
    EXPECT_EQ(f.column("Узел", "x", "[uzel] = 'K' AND [pr] = 'П' AND [uzel_p] = 'K'"),
              (std::vector<std::string>{"40025"}));
    // N1 and N2 give two connection nodes each and S gives one; with the two hubs of K that makes
    // the seven nodes listed above.
    EXPECT_EQ(f.column("Узел присоединения", "uzel", "[kod_p] = '1' AND [uzel_p] = 'K'").size(), 5u);
    // Valves of the rows' diameters, newest link first: S 0.1 supply only, N2 0.2, N1 0.3 both pipes.
    EXPECT_EQ(f.column("Задвижка", "diametr", "[uzel_p] = 'K'"),
              (std::vector<std::string>{"0.1", "0.2", "0.2", "0.3", "0.3"}));
    EXPECT_EQ(model.graph->linkTotal(), 5u);
    EXPECT_FALSE(model.FillEmptyInnerScheme(model.currentSubnet)); // not empty any more
    // Opened again, it shows what the rows hold and is not drawn twice.
    const std::string drawn = f.dump();
    // A copy is taken before FreeNetwork, so the next load does not depend on the record behind
    // currentSubnet.
    ElementRecord owner = *model.currentSubnet;
    model.FreeNetwork();
    ASSERT_TRUE(model.LoadNetwork(&owner));
    // Equal dumps show that opening a filled scheme writes nothing at all.
    EXPECT_EQ(f.dump(), drawn);
    EXPECT_EQ(model.graph->nodes().size(), 7u);
    EXPECT_EQ(model.graph->linkTotal(), 5u);
}

TEST_F(InnerSchemeTest, ARebuildReplacesAnEditedSchemeByTheDefaultOrLeavesItWhole) {
    showInnerScheme(f, model, "K");
    ElementRecord owner = *model.currentSubnet;
    // The user's edits: one valve gone, the supply hub moved.
    f.exec("DELETE FROM [Задвижка] WHERE [uzel_p] = 'K' AND [diametr] = 0.1");
    f.exec("UPDATE [Узел] SET [x] = 1 WHERE [uzel_p] = 'K' AND [uzel] = 'K' AND [pr] = 'П'");
    const std::string edited = f.dump();
    // Failing at the third row of the new scheme, after every delete ran.
    int deletes = 0, inserts = 0;
    // The insert counter moves only for rows written through a cursor, so the exception comes at
    // the third new row. By then old rows are gone and new ones are in, and the undo has to deal
    // with both.
    model.beforeStatement = [&](int, const dao::SqlText& statement) {
        const bool insert = statement.text().empty(); // a row written through a cursor
        deletes += statement.text().rfind("DELETE", 0) == 0;
        if (insert && ++inserts == 3)
            throw dao::DaoException(3146, "сбой");
    };
    EXPECT_FALSE(model.RebuildInnerScheme(owner));
    ASSERT_GT(deletes, 0);
    ASSERT_EQ(inserts, 3);
    // The edited scheme must come back, with its missing valve and moved hub, and not the default
    // one.
    EXPECT_EQ(f.dump(), edited);
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_NE(prompter.messages.back().find("не восстановлена"), std::string::npos)
        << prompter.messages.back();
    model.beforeStatement = nullptr;
    ASSERT_TRUE(model.RebuildInnerScheme(owner)) << model.lastError;
    // The default of the chamber again, as when it was first opened.
    EXPECT_EQ(f.column("Задвижка", "diametr", "[uzel_p] = 'K'"),
              (std::vector<std::string>{"0.1", "0.2", "0.2", "0.3", "0.3"}));
    EXPECT_EQ(f.column("Узел", "x", "[uzel] = 'K' AND [pr] = 'П' AND [uzel_p] = 'K'"),
              (std::vector<std::string>{"40025"}));
    EXPECT_EQ(f.column("Узел присоединения", "uzel", "[kod_p] = '1' AND [uzel_p] = 'K'").size(), 5u);
    // The rebuild is checked in the rows first; the graph is then loaded afresh to show that those
    // rows make a complete scheme.
    model.FreeNetwork();
    ASSERT_TRUE(model.LoadNetwork(&owner));
    EXPECT_EQ(model.graph->nodes().size(), 7u);
    EXPECT_EQ(model.graph->linkTotal(), 5u);
}

TEST_F(InnerSchemeTest, DrawingFailingLeavesRowsAndAnEmptyGraph) {
    int total = 0;
    {
        SchemeFixture probe;
        fillScheme(probe);
        CSchemeModel counting;
        RecordingPrompter quiet;
        counting.prompter = &quiet;
        ElementRecord owner;
        loadWhole(probe, counting, "K", owner);
        // The hook is given the statement's number, so the last number it stores is the total.
        counting.beforeStatement = [&](int number, const dao::SqlText&) { total = number; };
        ASSERT_TRUE(counting.LoadNetwork(&owner));
    }
    // Without a fair number of statements the loop below would prove little, or not run at all.
    ASSERT_GT(total, 10);
    ElementRecord owner;
    loadWhole(f, model, "K", owner);
    const std::string before = f.dump();
    for (int failing = 1; failing <= total; ++failing) {
        testing::failStatement(model, failing);
        model.FreeNetwork();
        // Loading succeeds even though drawing fails: the user gets an empty inner scheme and a
        // message, not a failed load.
        ASSERT_TRUE(model.LoadNetwork(&owner));
        EXPECT_TRUE(model.graph->nodes().empty()) << "statement " << failing;
        ASSERT_EQ(f.dump(), before) << "statement " << failing;
    }
    EXPECT_EQ(prompter.messages.size(), static_cast<std::size_t>(total)); // told each time
    model.beforeStatement = nullptr;
    model.FreeNetwork();
    // With the hook gone the same model draws the scheme normally, so the failures have left
    // nothing behind that blocks another try.
    ASSERT_TRUE(model.LoadNetwork(&owner));
    EXPECT_EQ(model.graph->nodes().size(), 7u);
}

TEST_F(InnerSchemeTest, AHeatSourceGetsTheConnectionNodesOfItsOwnKey) {
    showInnerScheme(f, model, "И");
    // Only the two nodes with the source's own name appear, although it has a link to N1.
    EXPECT_EQ(connectionNodes(), (std::vector<std::string>{"ИО 40000,-39800", "ИП 40000,-40000"}));
}

TEST_F(InnerSchemeTest, AConsumerOrAReadOnlySchemeIsNotDrawn) {
    f.addNode("Потребитель реальный", "1", "П1", " ", 100, 100);
    showInnerScheme(f, model, "П1");
    EXPECT_TRUE(model.graph->nodes().empty());

    SchemeFixture readOnly;
    fillScheme(readOnly);
    CSchemeModel viewer;
    viewer.prompter = &prompter;
    ElementRecord owner;
    loadWhole(readOnly, viewer, "K", owner);
    // The switch comes after the whole network is loaded, so just the opening of the inner scheme
    // meets a read-only database.
    readOnly.cursor().SetReadOnly(true);
    const std::string before = readOnly.dump();
    ASSERT_TRUE(viewer.LoadNetwork(&owner));
    EXPECT_TRUE(viewer.graph->nodes().empty());
    EXPECT_EQ(readOnly.dump(), before);
    // Both models share this prompter: neither the consumer nor the read-only scheme counts as an
    // error to report.
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(InnerSchemeTest, AThreeWayValveIsSizedFromTheCatalogue) {
    showInnerScheme(f, model, "V");
    ASSERT_TRUE(model.lastError.empty()) << model.lastError;
    // G 10 t/h, dP_pot 60000, A_treb 0.2: kv 0.284 → 4 of the catalogue;
    // dPv = 0.1·(10000/4)² = 625000; pump head (625000 + 6·10⁸)·10⁻⁴ = 60062.5.
    EXPECT_EQ(f.column("Клапан трехходовой", "kv_s", "[uzel] = 'V'"), (std::vector<std::string>{"4"}));
    EXPECT_EQ(f.column("Клапан трехходовой", "Gmax", "[uzel] = 'V'"), (std::vector<std::string>{"10"}));
    EXPECT_EQ(f.column("Насосный агрегат", "h", "[uzel_p] = 'V'"), (std::vector<std::string>{"60062.5"}));
    // u = 1: both branches carry 5 t/h and hA = hB = 0.25·ln(27.322)·625000·1.0194·10⁻⁴ = 52.684 m,
    // so S2 = S3 = 52.684 / 25 and S1 = 0 (no head difference).
    const std::vector<std::string> sopr =
        f.column("Задвижка", "sopr", "[uzel_p] = 'V' AND [sopr] IS NOT NULL");
    // The scheme has five gate valves, but only three get a resistance. The filter drops the other
    // two, and the indexes below follow the order of the remaining rows.
    ASSERT_EQ(sopr.size(), 3u);
    EXPECT_NEAR(std::stod(sopr[0]), 2.10736, 1e-5); // inlet supply: S2
    EXPECT_EQ(std::stod(sopr[1]), 0.0);             // inlet return: S1
    EXPECT_EQ(sopr[2], sopr[0]);                    // bypass: S3
    // Inlet A, outlet B, hubs of V and the pump node НС.
    EXPECT_EQ(
        connectionNodes(),
        (std::vector<std::string>{"AО 39800,-39900", "AП 39800,-40000", "BО 40200,-39900", "BП 40200,-40000",
                                  "VО 40000,-39900", "VП 40000,-40000", "НСП 40100,-40000"}));
    // Five gate valves and the pump unit.
    EXPECT_EQ(model.graph->linkTotal(), 6u);
}

TEST_F(InnerSchemeTest, AValveWithoutAUsableShareOrCatalogueIsRefused) {
    const struct {
        const char* aTreb;
        bool emptyCatalogue;
    } cases[] = {{"1", false}, {"0", false}, {"0.2", true}};
    // Each case has its own database and model, so a refusal cannot affect the next one.
    for (const auto& c : cases) {
        SchemeFixture fixture;
        fillScheme(fixture);
        fixture.exec("UPDATE [Клапан трехходовой] SET [A_treb] = ?", {Variant(std::stod(c.aTreb))});
        CSchemeModel valve;
        RecordingPrompter told;
        valve.prompter = &told;
        // The empty catalogue is written over the file that `catalogue` names, so the case that
        // uses it has to stay last.
        valve.standardCataloguePath = c.emptyCatalogue ? makeCatalogue(dir, {}) : catalogue;
        ElementRecord owner;
        loadWhole(fixture, valve, "V", owner);
        const std::string before = fixture.dump();
        // A refused valve still loads, with an empty graph. The direct call after it runs into the
        // same refusal, which accounts for the two messages.
        ASSERT_TRUE(valve.LoadNetwork(&owner));
        EXPECT_FALSE(valve.FillEmptyInnerScheme(valve.currentSubnet)) << c.aTreb;
        EXPECT_EQ(fixture.dump(), before) << c.aTreb;
        EXPECT_TRUE(valve.graph->nodes().empty());
        ASSERT_EQ(told.messages.size(), 2u) << c.aTreb; // as it loaded, and asked again
        // The message has to name the field at fault: kv_s when the catalogue has no values,
        // A_treb when the share is 0 or 1.
        EXPECT_NE(told.messages[0].find(c.emptyCatalogue ? "kv_s" : "A_treb"), std::string::npos)
            << told.messages[0];
    }
}

TEST_F(InnerSchemeTest, AValveWithThreeLinksGetsTheDefaultScheme) {
    f.addNode("Узел", "1", "C", " ", 8000, 1000);
    f.addElement("Участок теплопровода", "1", "V", " ", "C", " ", {}, 10.0, 0.1);
    showInnerScheme(f, model, "V");
    EXPECT_NE(model.graph->FindNode(makeNodeKey("1", "V", kSupplyPipe)), nullptr);
    // The scheme of a sized valve has six links as well, so the link count alone would not tell
    // the two apart; the missing pump node does.
    EXPECT_EQ(model.graph->FindNode(makeNodeKey("1", "НС", kSupplyPipe)), nullptr);
    EXPECT_EQ(model.graph->linkTotal(), 6u); // three common neighbours, two valves each
}

// Two mixing nodes, V and a second valve W between B and C, each carrying 10 t/h.
class MixingNodesTest : public InnerSchemeTest {
protected:
    void SetUp() override {
        // The base must run first: it creates B, which the new pipe to W starts from, and the
        // catalogue.
        InnerSchemeTest::SetUp();
        f.addNode("Узел", "1", "C", " ", 11000, 0);
        f.addNode("Клапан трехходовой", "1", "W", " ", 10000, 0);
        f.addElement("Участок теплопровода", "1", "B", " ", "W", " ", {}, 10.0, 0.25);
        f.addElement("Участок теплопровода", "1", "W", " ", "C", " ", {}, 10.0, 0.15);
    }
    // The whole network loaded with flows along A → V → B → W → C; the two valves.
    std::vector<ElementRecord*> load(SchemeFixture& fixture, CSchemeModel& scheme) {
        ElementRecord unused;
        // This sets the flow on the links of V only, so those around W get theirs in the loop
        // below.
        loadWhole(fixture, scheme, "V", unused);
        auto node = [&](const char* uzel) {
            return scheme.graph->FindNode(makeNodeKey("1", uzel, kCommonPipe));
        };
        for (auto [from, to] : {std::pair{"B", "W"}, {"W", "C"}})
            CNetworkGraph::findLink(node(from), node(to)).link->supplyData.flow = 10.0;
        // The pointers lead into scheme.graph and hold only while that network stays loaded. V
        // comes before W, which the test with a refused second valve relies on.
        return {node("V"), node("W")};
    }
    // Adds up the owner's inner nodes, gate valves and pump units. The table of connection nodes
    // is not counted.
    std::size_t innerRows(const char* owner) {
        std::size_t rows = 0;
        for (const char* table : {"Узел", "Задвижка", "Насосный агрегат"})
            rows += f.column(table, "nomer", std::string("[uzel_p] = '") + owner + "'").size();
        return rows;
    }
};

TEST_F(MixingNodesTest, BothSchemesAreWrittenAndTheShownGraphStays) {
    const std::vector<ElementRecord*> valves = load(f, model);
    CNetworkGraph* const whole = model.graph;
    const std::size_t nodes = whole->nodes().size();
    ASSERT_TRUE(model.FillMixingNodeSchemes(valves)) << model.lastError;
    // The same graph object must still be shown: writing the inner schemes may neither replace it
    // nor add their nodes to it.
    EXPECT_EQ(model.graph, whole);
    EXPECT_EQ(whole->nodes().size(), nodes);
    // Per valve: the hubs, the pump node and four connection nodes; five gate valves and the pump.
    EXPECT_EQ(f.column("Задвижка", "nomer", "[uzel_p] = 'V'").size(), 5u);
    EXPECT_EQ(f.column("Задвижка", "nomer", "[uzel_p] = 'W'").size(), 5u);
    EXPECT_EQ(f.column("Насосный агрегат", "nomer", "[uzel_p] = 'W'").size(), 1u);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(MixingNodesTest, OneValveRefusedOrAFailedStatementLeavesNoSchemeWritten) {
    // The second valve cannot be sized: nothing of the first stays, and the user is told once.
    f.exec("UPDATE [Клапан трехходовой] SET [A_treb] = 1 WHERE [uzel] = 'W'");
    {
        const std::string before = f.dump();
        CSchemeModel scheme;
        RecordingPrompter told;
        scheme.prompter = &told;
        scheme.standardCataloguePath = catalogue;
        const std::vector<ElementRecord*> valves = load(f, scheme);
        EXPECT_FALSE(scheme.FillMixingNodeSchemes(valves));
        EXPECT_EQ(f.dump(), before);
        // One message for the whole request, giving both the reason and the outcome, however many
        // valves were passed.
        ASSERT_EQ(told.messages.size(), 1u);
        EXPECT_NE(told.messages[0].find("A_treb"), std::string::npos) << told.messages[0];
        EXPECT_NE(told.messages[0].find("не созданы"), std::string::npos) << told.messages[0];
    }
    // A usable share is put back, as the runs below need both valves to be sized.
    f.exec("UPDATE [Клапан трехходовой] SET [A_treb] = 0.2 WHERE [uzel] = 'W'");
    // A database failure at the first, a middle and the last statement.
    int total = 0;
    {
        SchemeFixture probe;
        // The probe is a copy of the file, so it also has W, C and their pipes, which fillScheme
        // does not create. It must be reopened to work on the copied contents.
        std::filesystem::copy_file(f.path(), probe.path(), std::filesystem::copy_options::overwrite_existing);
        probe.reopen();
        CSchemeModel counting;
        counting.prompter = &prompter;
        counting.standardCataloguePath = catalogue;
        counting.beforeStatement = [&](int number, const dao::SqlText&) { total = number; };
        ASSERT_TRUE(counting.FillMixingNodeSchemes(load(probe, counting)));
    }
    // This keeps the first, middle and last statements apart.
    ASSERT_GT(total, 20);
    const std::string before = f.dump();
    for (const int failing : {1, total / 2, total}) {
        CSchemeModel scheme;
        RecordingPrompter told;
        scheme.prompter = &told;
        scheme.standardCataloguePath = catalogue;
        // The network is loaded before the hook is set, so the failure falls on the writing and
        // not on the load.
        const std::vector<ElementRecord*> valves = load(f, scheme);
        scheme.beforeStatement = [failing](int number, const dao::SqlText&) {
            if (number == failing)
                throw dao::DaoException(3146, "сбой");
        };
        EXPECT_FALSE(scheme.FillMixingNodeSchemes(valves)) << failing;
        // When the last statement fails, both schemes are almost complete, so this pass shows that
        // the two valves are undone together.
        EXPECT_EQ(f.dump(), before) << "statement " << failing;
        EXPECT_EQ(told.messages.size(), 1u) << failing;
    }
    EXPECT_EQ(innerRows("V") + innerRows("W"), 0u);
}

} // namespace
} // namespace pelta::model
