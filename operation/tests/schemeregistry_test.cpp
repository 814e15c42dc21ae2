// The registry edits of the scheme view over the fixture's PS database: the
// kind menus and changes, the defining nodes, the accounts pattern, and the
// pipelines between chambers.

#include <gtest/gtest.h>

#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "operation/chamberpipelines.h"
#include "operation/registrytexts.h"
#include "operation/schemeregistry.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/scriptedprompter.h"
#include "registryfixture.h"

namespace pelta::operation {
namespace {

using prompt::Answer;
using testing::RegistryFixture;

// Every row of a table as "field=value;..." lines, in key order.
std::string dump(const RegistryFixture& f, const std::string& table) {
    // Dumps taken before and after an edit are compared as whole strings, so an added, lost or
    // altered value in the table fails the test. Each call opens the database itself and reads a
    // snapshot.
    auto db = f.open();
    dao::Recordset rows(*db);
    rows.open("SELECT * FROM [" + table + "]", dao::RecordsetType::Snapshot);
    std::string out;
    for (; !rows.isEOF(); rows.moveNext()) {
        for (int i = 0; i < rows.fieldCount(); ++i)
            out += rows.field(i).name + "=" + rows.value(i).toText() + ";";
        out += "\n";
    }
    return out;
}

std::string field(const RegistryFixture& f, const std::string& sql, const std::string& name,
                  const dao::Params& params = {}) {
    auto db = f.open();
    dao::Recordset rows(*db);
    rows.open(sql, params, dao::RecordsetType::Snapshot);
    return rows.isEOF() ? "<none>" : rows.value(name).toText();
}

TEST(RegistryKindMenu, NineKindsForEachMenu) {
    const std::vector<KindMenuItem> enter = registryKindMenu(kEnterKindBase);
    const std::vector<KindMenuItem> change = registryKindMenu(kChangeKindBase);
    ASSERT_EQ(enter.size(), 9u);
    ASSERT_EQ(change.size(), 9u);
    // 15418 to 15426 and 15634 to 15642 both span nine ids, the same as the number of items, so
    // the two ends pin an ascending block without gaps.
    EXPECT_EQ(enter.front().id, 15418);
    EXPECT_EQ(enter.back().id, 15426);
    EXPECT_EQ(change.front().id, 15634);
    EXPECT_EQ(change.back().id, 15642);
    EXPECT_EQ(enter.front().text, "ТРП");
    EXPECT_EQ(change.back().text, "Неустановленный узел");
}

TEST(ChangeRegistryKind, KeepsEverySharedFieldButTheKey) {
    RegistryFixture f;
    // A name with a quote, brackets and a percent sign is a bound value like any other.
    model::ElementRecord* node = f.node("УТ-2");
    ASSERT_NE(node, nullptr);
    // This record is never inserted into the fixture's graph: the registry functions work on the
    // record they are given and find its row by the key.
    model::ElementRecord odd(model::makeNodeKey("1", "О'Нил [2] %", " "));
    f.execute("INSERT INTO [Тепловая камера] (kod, uzel, Наименование, [Инвентарный номер], [Принадлежность "
              "участку МС], [Вид сети], Улица) VALUES ('1', 'УТ-2', 'ТК-2', 'ИН-7', 10, 'МС', 'Ленина')");
    f.execute("INSERT INTO [Тепловая камера] (kod, uzel, Наименование) VALUES ('1', ?, 'Чужой')",
              {odd.key.uzel});
    // The kind held in memory decides which table the row is looked for in: 4 stands for [Тепловая
    // камера], 3 for [Павильон], 7 for [Подземный узел] and 9 for [Неустановленный узел]. It has
    // to be 4 here because the row was inserted into [Тепловая камера].
    node->geoKind = 4;
    node->name = "ТК-2";

    const RegistryResult result = changeRegistryKind(f.psPath(), *node, 3);
    ASSERT_TRUE(result.ok()) << result.problem;
    EXPECT_EQ(node->geoKind, 3);
    // Only the name in memory is emptied. The moved row keeps "ТК-2" in its Наименование, as the
    // check below on [Павильон] shows.
    EXPECT_TRUE(node->name.empty());
    EXPECT_EQ(f.count("SELECT * FROM [Тепловая камера]"), 1); // the other row stays
    const std::string sql = "SELECT * FROM [Павильон] WHERE kod='1' AND uzel='УТ-2'";
    EXPECT_EQ(f.count(sql), 1);
    EXPECT_EQ(field(f, sql, "Наименование"), "ТК-2");
    EXPECT_EQ(field(f, sql, "Инвентарный номер"), "ИН-7");
    EXPECT_EQ(field(f, sql, "Принадлежность участку МС"), "10");
    EXPECT_EQ(field(f, sql, "Улица"), "Ленина");

    // The odd name moves and is removed without touching anything else.
    odd.geoKind = 4;
    // The change must leave kind 9 in the record, since the removal that follows has nothing else
    // to tell it which table holds the row. After the removal the kind is -1, meaning the node has
    // none.
    ASSERT_TRUE(changeRegistryKind(f.psPath(), odd, 9).ok());
    EXPECT_EQ(f.count("SELECT * FROM [Неустановленный узел] WHERE uzel=?", {odd.key.uzel}), 1);
    ASSERT_TRUE(removeRegistryNode(f.psPath(), odd).ok());
    EXPECT_EQ(odd.geoKind, -1);
    EXPECT_EQ(f.count("SELECT * FROM [Неустановленный узел]"), 0);
    EXPECT_EQ(f.count("SELECT * FROM [Павильон]"), 1);
}

TEST(ChangeRegistryKind, AMissingRowOrDatabaseChangesNothing) {
    RegistryFixture f;
    model::ElementRecord* node = f.node("УТ-3"); // kind 4 in memory, no row
    // Both the source and the target table are kept as text, because a failed change must neither
    // delete from the first nor insert into the second.
    const std::string before4 = dump(f, "Тепловая камера"), before3 = dump(f, "Павильон");
    RegistryResult result = changeRegistryKind(f.psPath(), *node, 3);
    EXPECT_EQ(result.status, RegistryStatus::MissingRow);
    // The message has to name the node, so that the user can tell which one lacks its row.
    EXPECT_NE(result.problem.find("УТ-3"), std::string::npos);
    EXPECT_EQ(node->geoKind, 4);
    EXPECT_EQ(node->name, "ТК-3");
    EXPECT_EQ(dump(f, "Тепловая камера"), before4);
    EXPECT_EQ(dump(f, "Павильон"), before3);

    EXPECT_EQ(changeRegistryKind("/nonexistent/PS.mdb", *node, 3).status, RegistryStatus::NoDatabase);
    EXPECT_EQ(removeRegistryNode("/nonexistent/PS.mdb", *node).status, RegistryStatus::NoDatabase);
    EXPECT_EQ(node->geoKind, 4);

    // A kind table the database lacks: nothing written.
    f.execute("INSERT INTO [Тепловая камера] (kod, uzel) VALUES ('1', 'УТ-3')");
    // The source row is inserted first so that MissingRow cannot be the reason for the failure.
    // With the target table gone, the row must still be in [Тепловая камера] afterwards: nothing
    // may be deleted before the target is known to exist.
    f.open()->execute("DROP TABLE [Павильон]");
    EXPECT_EQ(changeRegistryKind(f.psPath(), *node, 3).status, RegistryStatus::NoTable);
    EXPECT_EQ(f.count("SELECT * FROM [Тепловая камера] WHERE uzel='УТ-3'"), 1);
}

TEST(ChangeRegistryKind, TwoRowsOfOneNodeBecomeOne) {
    RegistryFixture f;
    model::ElementRecord* node = f.node("УТ-1");
    f.execute("INSERT INTO [Тепловая камера] (kod, uzel, Наименование) VALUES ('1', 'УТ-1', 'Первая')");
    f.execute("INSERT INTO [Тепловая камера] (kod, uzel, Наименование) VALUES ('1', 'УТ-1', 'Вторая')");
    // Both rows carry the key ('1', 'УТ-1'). Moving them leaves no row in the old table and
    // exactly one in the new; which of the two names survives is not fixed by this test.
    ASSERT_TRUE(changeRegistryKind(f.psPath(), *node, 7).ok());
    EXPECT_EQ(f.count("SELECT * FROM [Тепловая камера]"), 0);
    EXPECT_EQ(f.count("SELECT * FROM [Подземный узел] WHERE uzel='УТ-1'"), 1);
}

class DefiningNodes : public ::testing::Test {
protected:
    // The members are built anew for each test, but within a test the state lives across calls of
    // addDefiningNode. That is how the second pick knows it is number 2, so resetting the state in
    // between would start a new series.
    RegistryFixture f;
    // A problem reported by the prompter becomes a non-fatal test failure, so the test runs on and
    // its later checks still report.
    std::unique_ptr<prompt::ScriptedPrompter> script = std::make_unique<prompt::ScriptedPrompter>(
        [](const std::string& problem) { ADD_FAILURE() << problem; });
    RegistryPickState state;
    std::string row(int id, const std::string& name) {
        return field(f, "SELECT * FROM [Магистрали] WHERE ID=?", name, {id});
    }
};

TEST_F(DefiningNodes, OneFilledPairCountsAsNotDefined) {
    f.execute("UPDATE [Магистрали] SET kod1='1' WHERE ID=2");
    EXPECT_FALSE(hasDefiningNodes(f.psPath(), 2, RegistryTarget::TrunkLine));
    EXPECT_TRUE(hasDefiningNodes(f.psPath(), 1, RegistryTarget::TrunkLine));
    EXPECT_FALSE(hasDefiningNodes(f.psPath(), 12, RegistryTarget::TrunkSection));

    state.trunkLineId = 2;
    state.trunkLineName = "12 Северная";
    script->expectMessageBox(Answer::Yes, "Установить 1 узел в магистраль 12 Северная");
    {
        prompt::Prompter& p = *script;
        EXPECT_EQ(addDefiningNode(state, *f.node("УТ-1"), f.psPath(), p), DefiningStep::Written);
    }
    EXPECT_TRUE(script->finished());
}

TEST_F(DefiningNodes, ThreeNodesWriteTheRowThreeTimesAndTheNinthRestarts) {
    state.trunkLineId = 1;
    state.trunkLineName = "3/1 Южная";
    // The overwrite question belongs to the start of a series: it is asked once before node 1 and
    // not again before nodes 2 and 3, although by then the row holds nodes written by this same
    // series.
    script->expectMessageBox(Answer::Yes, "Определяющие узлы магистрали 3/1 Южная заданы, обновить?")
        .expectMessageBox(Answer::Yes, "Установить 1 узел")
        .expectMessageBox(Answer::Yes, "Установить 2 узел")
        .expectMessageBox(Answer::Yes, "Установить 3 узел");
    const char* nodes[] = {"УТ-2", "УТ-4", "П-7"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(addDefiningNode(state, *f.node(nodes[i]), f.psPath(), *script), DefiningStep::Written);
        // The row is read back after every pick, which proves that each accepted node is stored at
        // once and not only when the series ends.
        EXPECT_EQ(row(1, "uzel" + std::to_string(i + 1)), nodes[i]);
    }
    EXPECT_EQ(row(1, "uzel3"), "П-7");
    // Three picks fill pairs 1 to 3; pairs 4 to 8 and their name columns must read empty, so that
    // the row describes this series alone.
    for (int i = 4; i <= 8; ++i) {
        EXPECT_EQ(row(1, "kod" + std::to_string(i)), "") << i;
        EXPECT_EQ(row(1, "uzel" + std::to_string(i)), "") << i;
        EXPECT_EQ(row(1, "Имя " + std::to_string(i) + " узла ТС"), "") << i;
    }
    EXPECT_TRUE(script->finished());

    // Five more make eight; the ninth is refused and the series starts again.
    for (int i = 4; i <= 8; ++i)
        script->expectMessageBox(Answer::Yes, "Установить " + std::to_string(i) + " узел");
    for (int i = 4; i <= 8; ++i)
        EXPECT_EQ(addDefiningNode(state, *f.node("УТ-1"), f.psPath(), *script), DefiningStep::Written);
    const std::string full = dump(f, "Магистрали");
    script->expectMessageBox(Answer::Ok, "не может быть больше 8-ми");
    EXPECT_EQ(addDefiningNode(state, *f.node("УТ-5"), f.psPath(), *script), DefiningStep::Refused);
    // The refusal empties the series in memory but leaves the eight stored pairs alone, which the
    // comparison with the earlier dump confirms.
    EXPECT_TRUE(state.definingNodes.empty());
    EXPECT_EQ(dump(f, "Магистрали"), full);
    // With the series emptied, the next pick counts as the first of a new one, and the row now has
    // defining nodes, so the overwrite question returns. Answering No gives Declined.
    script->expectMessageBox(Answer::No, "заданы, обновить?");
    EXPECT_EQ(addDefiningNode(state, *f.node("УТ-5"), f.psPath(), *script), DefiningStep::Declined);
    EXPECT_TRUE(script->finished());
}

TEST_F(DefiningNodes, ASectionIgnoresNodesWithoutAName) {
    // In this mode the row is found by trunkSectionNomer in [Участки МС] and not by trunkLineId in
    // [Магистрали], so both the number and the name for the prompt come from the section fields.
    state.mode = RegistryTarget::TrunkSection;
    state.trunkSectionNomer = 13;
    state.trunkSectionName = "4 Участок";
    // No prompt has been scripted yet, so the nameless node must be passed over without a
    // question. It does not use up a number either: the next node is still asked about as number
    // 1.
    EXPECT_EQ(addDefiningNode(state, *f.node("УТ-2"), f.psPath(), *script), DefiningStep::Ignored);
    script->expectMessageBox(Answer::Yes, "Установить 1 узел в участок МС 4 Участок");
    EXPECT_EQ(addDefiningNode(state, *f.node("УТ-1"), f.psPath(), *script), DefiningStep::Written);
    EXPECT_EQ(field(f, "SELECT * FROM [Участки МС] WHERE nomer=13", "Имя 1 узла ТС"), "ТК-1");
    // A key that names no row: the node is counted, nothing is written.
    state = {};
    state.trunkLineId = 77;
    state.trunkLineName = "нет";
    script->expectMessageBox(Answer::Yes, "Установить 1 узел");
    EXPECT_EQ(addDefiningNode(state, *f.node("УТ-1"), f.psPath(), *script), DefiningStep::NotWritten);
    EXPECT_EQ(state.definingNodes.size(), 1u);
    EXPECT_TRUE(script->finished());
}

TEST(DistributionNetworkNodes, WriteTheConnectionAndTheLastNode) {
    RegistryFixture f;
    model::ElementRecord* node = f.node("УТ-5");
    ASSERT_TRUE(writeNetworkConnectionNode(f.psPath(), 2, *node).ok());
    ASSERT_TRUE(writeNetworkLastNode(f.psPath(), 2, *f.node("УТ-1")).ok());
    const std::string sql = "SELECT * FROM [Участки РС] WHERE Код=2";
    // The column receives the node's name, ТК-5, and not its uzel, УТ-5. The last node stores
    // both: the name in [Конечный узел] and the uzel in uzel2.
    EXPECT_EQ(field(f, sql, "Узел подключения"), "ТК-5");
    EXPECT_EQ(field(f, sql, "Конечный узел"), "ТК-1");
    EXPECT_EQ(field(f, sql, "uzel2"), "УТ-1");
    const std::string before = dump(f, "Участки РС");
    // Code 99 matches no row, which must be reported as MissingRow and not pass as a successful
    // update of zero rows.
    EXPECT_EQ(writeNetworkLastNode(f.psPath(), 99, *node).status, RegistryStatus::MissingRow);
    EXPECT_EQ(dump(f, "Участки РС"), before);
}

TEST(CustomerAccounts, NumbersOfTheChamberAndItsPattern) {
    // Text before the first digit is skipped, dots are passed over, and the first other character
    // after the digits ends the number. So "1.2.5a7" gives 125 without the 7, ".5" gives 5, and
    // text without digits gives -1.
    struct Case {
        const char* text;
        int number;
    } cases[] = {{"12", 12},     {"М 12#", 12}, {"УТ-3", 3}, {"1.2.5a7", 125},
                 {"Камера", -1}, {"", -1},      {".5", 5}};
    for (const Case& c : cases)
        EXPECT_EQ(parseNumberInText(c.text, 0), c.number) << c.text;
    // The pattern joins chamber 12 with the second number padded to two digits, 12 and 03, between
    // asterisks. A chamber without a number, or with number 0, yields no pattern.
    EXPECT_EQ(customerAccountsPattern("12", "3"), "*1203*");
    EXPECT_EQ(customerAccountsPattern("Камера", "3"), std::nullopt);
    EXPECT_EQ(customerAccountsPattern("0", "3"), std::nullopt);
    EXPECT_EQ(formatNameWithCode("М 12#", "Камера"), "Камера(12)");
    // A name that already carries a number in brackets is returned as it is, so formatting does
    // not add a second one.
    EXPECT_EQ(formatNameWithCode("М 12#", "Камера(1)"), "Камера(1)");
}

TEST(NearestNode, FirstPickTakesAFixedHeadNodeAtTheStartDistance) {
    RegistryFixture f;
    model::CNetworkGraph other;
    model::ElementRecord far(model::makeNodeKey("9", "Д", " "));
    far.position = {10, 1010, 0};
    far.fixedHeadRow = 1;
    other.InsertNode(far);
    model::ElementRecord near(model::makeNodeKey("9", "Б", " "));
    near.position = {10, 20, 0}; // no fixed-head row
    other.InsertNode(near);
    model::ElementRecord* start = f.node("УТ-1");

    std::optional<NearestNode> pick = firstAcrossSchemesPick(*start, {&other});
    ASSERT_TRUE(pick);
    // Д lies farther away than Б, yet it is picked because it has a fixed-head row and Б has none.
    // The plain search further down ignores that row and returns Б.
    EXPECT_EQ(pick->node->key.uzel, "Д");
    EXPECT_DOUBLE_EQ(pick->metres, 10.0);
    start->fixedHeadRow = 4;
    pick = firstAcrossSchemesPick(*start, {&other});
    // Once the start node has a fixed-head row itself, it is its own pick. The distance then stays
    // at the starting value 1e20, so it must not be read as a measured length.
    EXPECT_EQ(pick->node, start);
    EXPECT_EQ(pick->metres, 1e20);
    EXPECT_EQ(findNearestNode({&other}, *start)->node->key.uzel, "Б");
    EXPECT_FALSE(findNearestNode({}, *start));
}

// Pipelines ------------------------------------------------------------------------

struct PipeNet {
    model::CNetworkGraph graph;
    // Nodes lie on the x axis under kod "1". The local record ends with the call, so tests must
    // use the returned pointer, which belongs to the graph.
    model::ElementRecord* add(const std::string& uzel, double x, const std::string& name = {},
                              int kind = -1) {
        model::ElementRecord r(model::makeNodeKey("1", uzel, " "));
        r.position = {x, 0, 0};
        r.name = name;
        r.geoKind = kind;
        return graph.InsertNode(r);
    }
    model::SectionLink* link(model::ElementRecord* a, model::ElementRecord* b, double length = 0,
                             double inner = 0, double nominal = 0, double wall = 0) {
        model::SectionLink* l = graph.GetOrAddLink(a, b, {}, true);
        // Supply and return share one row number, and the counter is raised before use, so links
        // are numbered 1, 2, 3 and no link gets row 0.
        l->supplyRow = l->returnRow = ++row;
        for (model::PipeData* d : {&l->supplyData, &l->returnData}) {
            d->dlina = length;
            d->diametr = inner;
            d->diametr_usl = nominal;
            d->tol = wall;
        }
        return l;
    }
    int row = 0;
};

TEST(WalkToBranchNode, StopsAtANamedOrBranchingNodeAndEndsOnARing) {
    PipeNet n;
    model::ElementRecord* a = n.add("A", 100, "К-1", 4);
    model::ElementRecord* t1 = n.add("t1", 200);
    model::ElementRecord* t2 = n.add("t2", 300);
    model::ElementRecord* fork = n.add("fork", 400); // three links, no name
    n.link(a, t1);
    model::SectionLink* middle = n.link(t1, t2);
    n.link(t2, fork);
    n.link(fork, n.add("x", 500));
    n.link(fork, n.add("y", 600));
    // The walk enters the first node coming from the second. From t1 through t2 it reaches the
    // fork, which stops it by its three links; the opposite walk ends at A, which has a single
    // link but a name.
    EXPECT_EQ(walkToBranchNode(t2, t1, t1), fork);
    EXPECT_EQ(walkToBranchNode(t1, t2, t2), a);
    const ChamberPair pair = chambersOfLink(*middle);
    // The two ends of the pair come from walking both ways from the middle section: A lies beyond
    // t1 and the fork beyond t2.
    EXPECT_EQ(pair.first, a);
    EXPECT_EQ(pair.second, fork);

    // A ring of unnamed transit nodes hanging on a stem: the walk ends with nothing.
    PipeNet r;
    model::ElementRecord* stem = r.add("s", 10);
    model::ElementRecord* r1 = r.add("r1", 20);
    model::ElementRecord* r2 = r.add("r2", 30);
    model::ElementRecord* r3 = r.add("r3", 40);
    model::ElementRecord* r4 = r.add("r4", 50);
    r.link(stem, r1);
    r.link(r1, r2);
    r.link(r2, r3);
    r.link(r3, r4);
    r.link(r4, r1); // r1 has three links and stops the walk
    // The walk passes r2, r3 and r4 and comes back to r1, the node it set out from. There is no
    // second chamber to report, so the result is null.
    EXPECT_EQ(walkToBranchNode(r2, r1, r1), nullptr);
    PipeNet loop;
    model::ElementRecord* l[4];
    for (int i = 0; i < 4; ++i)
        l[i] = loop.add("l" + std::to_string(i), 10.0 * (i + 1));
    for (int i = 0; i < 4; ++i)
        loop.link(l[i], l[(i + 1) % 4]);
    // All four nodes have two links and no name, so none of them can stop the walk. It must still
    // end, even with null as the third argument; otherwise this test would never return.
    EXPECT_EQ(walkToBranchNode(l[1], l[0], nullptr), nullptr);
}

TEST(CreatePipeline, MeasuresAndStoresTheRowsOfBothPipes) {
    RegistryFixture f;
    PipeNet n;
    model::ElementRecord* a = n.add("A", 100, "К'1 [А]", 4);
    model::ElementRecord* t = n.add("t", 200);
    model::ElementRecord* b = n.add("B", 300, "К-2", 4);
    // The numbers are length in metres, then inner diameter, nominal diameter and wall in
    // millimetres. Only the inner diameter enters the volume, which is why 100 appears as 0.1 in
    // the sum below.
    n.link(a, t, 120, 100, 100, 4);
    n.link(t, b, 80, 150, 150, 4.5);
    const PipelineMeasures m = measurePipeline(n.graph, a, b, U'П');
    EXPECT_EQ(m.sections, 2);
    EXPECT_DOUBLE_EQ(m.length, 200);
    // 120 × 0.1² × π/4 + 80 × 0.15² × π/4 = 1.2π/4 + 1.8π/4 = 0.75π
    EXPECT_NEAR(m.volume, 0.75 * 3.141592653589793, 1e-9);
    // The nominal diameter with the greatest running length wins: 120 m of 100 against 80 m of
    // 150. The wall of 4 is the one belonging to that diameter.
    EXPECT_EQ(m.nominal, 100);
    EXPECT_EQ(m.wall, 4);

    auto db = f.open();
    EXPECT_FALSE(pipelineExists(*db, *a, *b));
    insertPipeline(*db, *a, *b, U'П', m);
    insertPipeline(*db, *a, *b, U'О', measurePipeline(n.graph, a, b, U'О'));
    // The chambers are swapped compared with the insert, so a pipeline must be found whichever end
    // is named first.
    EXPECT_TRUE(pipelineExists(*db, *b, *a));
    const std::string sql = "SELECT * FROM [Трубопровод] WHERE [Признак трубопровода]=?";
    // 0.75π is 2.356194..., and the expected text carries six significant digits.
    EXPECT_EQ(field(f, sql, "Объём, м3", {"подача"}), "2.35619");
    EXPECT_EQ(field(f, sql, "Длина, м", {"обратка"}), "200");
    EXPECT_EQ(field(f, sql, "Диаметр условный, мм", {"подача"}), "100");
    EXPECT_EQ(field(f, sql, "Толщина стенки трубы, мм", {"подача"}), "4");
    EXPECT_EQ(field(f, sql, "Начальная камера", {"подача"}), "К'1 [А]");

    // Equal running lengths keep the smaller diameter.
    PipeNet tie;
    model::ElementRecord* c = tie.add("C", 100, "К-3", 4);
    model::ElementRecord* u = tie.add("u", 200);
    model::ElementRecord* d = tie.add("D", 300, "К-4", 4);
    // The larger diameter comes first along the path, so a rule that simply kept the first of two
    // equal lengths would give 150 and fail.
    tie.link(c, u, 100, 150, 150, 4.5);
    tie.link(u, d, 100, 100, 100, 4);
    const PipelineMeasures even = measurePipeline(tie.graph, c, d, U'П');
    EXPECT_EQ(even.nominal, 100);
    EXPECT_EQ(even.wall, 4);
    // One section.
    EXPECT_EQ(measurePipeline(tie.graph, c, u, U'П').sections, 1);
}

TEST(PipelineCounters, OnlyNonZeroCountsAreWritten) {
    RegistryFixture f;
    // This row runs from К-2 to К-1 while the call names К-1 first, and the next row runs the
    // other way with the other mark. Both must receive the counts.
    f.execute("INSERT INTO [Трубопровод] ([Начальная камера], [Конечная камера], [Признак трубопровода], "
              "[Количество опор]) VALUES ('К-2', 'К-1', 'подача', 7)");
    f.execute(
        "INSERT INTO [Трубопровод] ([Начальная камера], [Конечная камера], [Признак трубопровода]) VALUES "
        "('К-1', 'К-2', 'обратка')");
    // This row shares only one chamber with the pair and must stay untouched.
    f.execute("INSERT INTO [Трубопровод] ([Начальная камера], [Конечная камера]) VALUES ('К-1', 'К-9')");
    // The empty braces set every count and diameter to zero, and a zero means "leave the column
    // alone". That is why the 7 in [Количество опор] survives.
    PipelineFittings fittings{};
    fittings[2] = {3, 50}; // air vents
    fittings[4] = {1, 0};  // a compensator without a diameter
    writePipelineCounters(*f.open(), "К-1", "К-2", fittings);
    const std::string sql = "SELECT * FROM [Трубопровод] WHERE [Признак трубопровода]=?";
    for (const char* mark : {"подача", "обратка"}) {
        EXPECT_EQ(field(f, sql, "Количество воздушников", {mark}), "3");
        EXPECT_EQ(field(f, sql, "Диаметр воздушников,условный, мм", {mark}), "50");
        EXPECT_EQ(field(f, sql, "Количество радиальных компенсаторов", {mark}), "1");
        EXPECT_EQ(field(f, sql, "Диаметр компенсаторов, условный, мм", {mark}), "");
    }
    EXPECT_EQ(field(f, sql, "Количество опор", {"подача"}), "7");
    EXPECT_EQ(field(f, "SELECT * FROM [Трубопровод] WHERE [Конечная камера]='К-9'", "Количество воздушников"),
              "");
}

TEST(PipelineFittingsCount, ObjectsWithinOneMetreOfTheSelectedSections) {
    PipeNet n;
    model::ElementRecord* a = n.add("A", 100, "К-1", 4);
    model::ElementRecord* b = n.add("B", 1100, "К-2", 4);
    n.link(a, b);
    // The result is dropped because the call matters for what it marks: countFittings is given no
    // chambers and depends on the sections selected here.
    measurePipeline(n.graph, a, b, U'П');
    auto at = [](double x, double y, const char* diameter) {
        FittingObject o;
        o.shape.points = {{x, y, 0}};
        o.diameter = diameter;
        return o;
    };
    // One metre is 100 scheme units. The objects 99 and 50 units off the pipe count, the one at
    // 150 does not, and the one at x = 2000 lies 900 units past the end at 1100. The object
    // without a diameter is counted but leaves the 80 standing.
    const FittingCount count = countFittings(
        n.graph, {at(500, 99, "80"), at(600, -50, ""), at(500, 150, "200"), at(2000, 0, "300")});
    EXPECT_EQ(count.count, 2);
    EXPECT_EQ(count.diameter, 80);
}

TEST(StepTable, OneRowPerStepBetweenTheChambers) {
    PipeNet n;
    model::ElementRecord* a = n.add("A", 100, "К-1");
    model::ElementRecord* t = n.add("t", 200);
    model::ElementRecord* b = n.add("B", 300, "К-2");
    n.link(a, t);
    n.link(t, b);
    // This link leads on past the second chamber and must not add a row: the steps are A to t and
    // t to B.
    n.link(b, n.add("z", 400));
    measurePipeline(n.graph, a, b, U'П');
    // The directory is declared before the database, so it is destroyed after it, and the file is
    // no longer in use when the directory is removed.
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/vyd.mdb";
    dao::Database::createDatabase(path);
    dao::Database scratch;
    scratch.open(path);
    EXPECT_EQ(writeStepTable(scratch, a, b), 2);
    EXPECT_EQ(writeStepTable(scratch, a, b), 2); // recreated
    dao::Recordset rows(scratch);
    rows.open("SELECT * FROM [VYD2]", dao::RecordsetType::Snapshot);
    // Two calls wrote two steps each; finding two rows and not four shows that the second call
    // replaced the table.
    EXPECT_EQ(rows.recordCount(), 2);
}

} // namespace
} // namespace pelta::operation
