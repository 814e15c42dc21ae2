#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "model/tests/writechecks.h"

namespace pelta::model {
namespace {

using testing::AuxiliaryFile;
using testing::RecordingPrompter;
using testing::SchemeFixture;
using Variant = dao::Variant;

// A valve row of code "1" owned by `owner` (pr_p blank) in state `sost`; its nomer.
int ownedValve(SchemeFixture& f, const std::string& owner, const char* u1, const char* p1, const char* u2,
               const char* p2, const char* sost) {
    const int nomer = f.addElement("Задвижка", "1", u1, p1, u2, p2);
    f.exec("UPDATE [Задвижка] SET [kod_p] = '1', [uzel_p] = ?, [pr_p] = ' ', [sost] = ? WHERE [nomer] = ?",
           {Variant(owner), Variant(std::string(sost)), Variant(nomer)});
    return nomer;
}

// Code "1": node A (500,500) ── real consumer П1 (1000,1000, scheme "3.4"),
// real consumer П2 without a scheme, generalised consumer О1 and the supply
// node S. Inside П1: nodes У1 "П" (10,20) and У2 "О" (30,40) and three
// valves: У1П─У2П closed (seasonal class 1), У3П─У4О open (class 2), У5П─У6П
// open (not seasonal). Inside О1 a node G1, inside П2 a node Q. Stale rows: a
// valve owned by the missing node "Нет" and a given head of it; given heads of
// A and of S (which name no pipe) are sound.
void fillScheme(SchemeFixture& f) {
    f.addNode("Узел", "1", "A", " ", 500, 500);
    f.addNode("Узел", "1", "S", "П", 700, 500);
    f.addNode("Потребитель реальный", "1", "П1", " ", 1000, 1000);
    f.addNode("Потребитель реальный", "1", "П2", " ", 2000, 1000);
    f.exec("UPDATE [Потребитель реальный] SET [cxema] = '3.4' WHERE [uzel] = 'П1'");
    f.addNode("Потребитель обобщенный", "1", "О1", " ", 3000, 1000);
    f.addElement("Участок теплопровода", "1", "A", " ", "П1", " ", {}, 10.0, 0.1);
    f.addNode("Узел", "1", "У1", "П", 10, 20, "1", "П1");
    f.addNode("Узел", "1", "У2", "О", 30, 40, "1", "П1");
    f.addNode("Узел", "1", "G1", " ", 5, 5, "1", "О1");
    f.addNode("Узел", "1", "Q", " ", 6, 6, "1", "П2");
    f.exec("UPDATE [Узел] SET [pr_p] = ' ' WHERE [uzel_p] IS NOT NULL");
    ownedValve(f, "П1", "У1", "П", "У2", "П", "*");
    ownedValve(f, "П1", "У3", "П", "У4", "О", " ");
    ownedValve(f, "П1", "У5", "П", "У6", "П", " ");
    ownedValve(f, "Нет", "Z1", "П", "Z2", "П", " ");
    for (const char* name : {"A", "S", "Нет"})
        f.exec("INSERT INTO [Узел с заданным напором] ([kod], [uzel]) VALUES ('1', ?)",
               {Variant(std::string(name))});
}

// The template: scheme "3.4" with a valve at place 27 (class 1) and one at 39
// (class 2); rows of "3.7" and of the default scheme "100.1".
void fillTemplate(AuxiliaryFile& aux) {
    aux.structure();
    aux.element("3.4", 27, "У1", "П", "У2", "П", 0, 0, 0, 0);
    aux.element("3.4", 39, "У3", "П", "У4", "О", 0, 0, 0, 0);
    aux.element("3.4", 12, "У9", "П", "У2", "О", 0, 0, 0, 0);
    aux.element("3.7", 27, "У1", "П", "У2", "О", 0, 0, 0, 0);
    aux.element("100.1", 12, "A", "П", "П1", "П", 0, 0, 0, 0);
}

class ConsumerInnerSchemeTest : public testing::EditingTest<fillScheme> {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        fillTemplate(aux);
        model.auxiliaryDatabasePath = aux.path();
    }
    // The whole network, then the inner scheme of `owner` shown.
    void show(const std::string& owner) {
        ElementRecord shown = *node(owner);
        ASSERT_TRUE(model.LoadNetwork(&shown));
    }
    std::vector<std::string> valveStates() { return f.column("Задвижка", "sost", "[uzel_p] = 'П1'"); }
    // Every statement of `operation` failing in turn, on a model that reads the test's template.
    void expectAtomicWithTemplate(const std::function<bool(CSchemeModel&)>& operation) {
        const int total = testing::countStatements(operation, [&](SchemeFixture& probe, CSchemeModel& other) {
            other.prompter = &prompter;
            prepare(probe, other);
            other.auxiliaryDatabasePath = aux.path();
        });
        testing::expectEachFailureChangesNothing(f, model, operation, total,
                                                 [&] { return testing::graphDump(*model.graph); });
    }
    AuxiliaryFile aux;
};

TEST_F(ConsumerInnerSchemeTest, TheShownPositionsGoIntoTheTemplateOfTheConsumersScheme) {
    ASSERT_TRUE(model.SaveConsumerScheme()); // the whole network: nothing
    EXPECT_EQ(aux.positions("3.4"), (std::vector<std::string>{"0 0 0 0", "0 0 0 0", "0 0 0 0"}));
    show("П1");
    ASSERT_TRUE(model.SaveConsumerScheme()) << model.lastError;
    // У1 П is at (10,20), У2 О at (30,40); У2 П and У9 П are not in the scheme.
    EXPECT_EQ(aux.positions("3.4"), (std::vector<std::string>{"10 20 0 0", "0 0 0 0", "0 0 30 40"}));
    EXPECT_EQ(aux.positions("3.7"), (std::vector<std::string>{"0 0 0 0"}));
}

TEST_F(ConsumerInnerSchemeTest, ANodesInnerSchemeGoesIntoTheDefaultTemplate) {
    show("A"); // drawn by default as it loads: hubs and the connection nodes of П1
    ASSERT_TRUE(model.SaveConsumerScheme()) << model.lastError;
    // The supply hub at (40000, -40050); П1's supply connection node 200 units
    // from the centre towards П1, which lies at 45° from A.
    const double step = 200.0 / std::sqrt(2.0);
    const std::vector<std::string> row = aux.positions("100.1");
    ASSERT_EQ(row.size(), 1u);
    double x = 0, y = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(std::sscanf(row[0].c_str(), "%lf %lf %lf %lf", &x, &y, &x2, &y2), 4);
    EXPECT_EQ(x, 40000.0);
    EXPECT_EQ(y, -40050.0);
    EXPECT_NEAR(x2, 40000.0 + step, 1e-9);
    EXPECT_NEAR(y2, -40050.0 + step, 1e-9);
}

TEST_F(ConsumerInnerSchemeTest, WritingTheTemplateFailingLeavesItAsItWas) {
    show("П1");
    for (int failing = 1; failing <= 2; ++failing) {
        testing::failStatement(model, failing);
        EXPECT_FALSE(model.SaveConsumerScheme());
        EXPECT_EQ(aux.positions("3.4"), (std::vector<std::string>{"0 0 0 0", "0 0 0 0", "0 0 0 0"}));
    }
}

TEST_F(ConsumerInnerSchemeTest, SeasonalValvesFollowTheFlag) {
    ASSERT_TRUE(model.ApplyConsumerValveStates(true));
    // Class 1 open, class 2 closed; the third valve is not seasonal.
    EXPECT_EQ(valveStates(), (std::vector<std::string>{" ", "*", " "}));
    ASSERT_TRUE(model.ApplyConsumerValveStates(false));
    EXPECT_EQ(valveStates(), (std::vector<std::string>{"*", " ", " "}));
    // The valve of the missing owner is no consumer's.
    EXPECT_EQ(f.column("Задвижка", "sost", "[uzel_p] = 'Нет'"), (std::vector<std::string>{" "}));
}

TEST_F(ConsumerInnerSchemeTest, SwitchingValvesFailingChangesNothing) {
    expectAtomicWithTemplate([](CSchemeModel& m) { return m.ApplyConsumerValveStates(true); });
}

TEST_F(ConsumerInnerSchemeTest, OrphanedRowsArePurged) {
    ASSERT_TRUE(model.PurgeOrphanOwnedRows("Задвижка"));
    EXPECT_TRUE(f.column("Задвижка", "nomer", "[uzel_p] = 'Нет'").empty());
    EXPECT_EQ(valveStates().size(), 3u);
    ASSERT_TRUE(model.PurgeOrphanRows("Узел с заданным напором"));
    // S is a supply node: its given head, which names no pipe, stays.
    EXPECT_EQ(f.column("Узел с заданным напором", "uzel"), (std::vector<std::string>{"A", "S"}));
}

TEST_F(ConsumerInnerSchemeTest, RepairRebuildsConsumersInnerSchemesFromTheTemplate) {
    ASSERT_TRUE(model.RepairSchemeFile()) << model.lastError;
    EXPECT_TRUE(f.column("Задвижка", "nomer", "[uzel_p] = 'Нет'").empty());
    EXPECT_EQ(f.column("Узел с заданным напором", "uzel"), (std::vector<std::string>{"A", "S"}));
    // П1: the template's two valves (the one at place 39 closed) and its four
    // nodes; the old rows are gone. О1 and П2 (no scheme) own nothing now.
    EXPECT_EQ(f.column("Задвижка", "uzel1", "[uzel_p] = 'П1'"), (std::vector<std::string>{"У1", "У3", "У9"}));
    EXPECT_EQ(valveStates(), (std::vector<std::string>{" ", "*", " "}));
    std::vector<std::string> nodes = f.column("Узел", "uzel", "[uzel_p] = 'П1'");
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, (std::vector<std::string>{"У1", "У2", "У2", "У3", "У4", "У9"}));
    EXPECT_TRUE(f.column("Узел", "uzel", "[uzel_p] IN ('О1', 'П2')").empty());
    EXPECT_EQ(node("О1")->hasInnerScheme, 0);
}

TEST_F(ConsumerInnerSchemeTest, RepairFailingChangesNothing) {
    expectAtomicWithTemplate([](CSchemeModel& m) { return m.RepairSchemeFile(); });
}

TEST_F(ConsumerInnerSchemeTest, RepairAndPurgesAreRefusedInsideAnInnerScheme) {
    show("П1");
    const std::string before = f.dump();
    EXPECT_FALSE(model.RepairSchemeFile());
    EXPECT_FALSE(model.PurgeOrphanOwnedRows("Задвижка"));
    EXPECT_FALSE(model.PurgeOrphanRows("Узел с заданным напором"));
    EXPECT_EQ(f.dump(), before);
    EXPECT_EQ(prompter.messages.size(), 3u);
}

} // namespace
} // namespace pelta::model
