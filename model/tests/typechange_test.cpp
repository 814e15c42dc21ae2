/*
 * Checks that changing the kind of a node or a line moves its row to the right table with the
 * right values. The fixture fills a small scheme and loads it before each test; a test then
 * changes a kind through the model and reads both the tables and the graph record back. Methods
 * that ask the user take their answer from prompter.choice, which has to be set before the call.
 * The failure tests compare the whole dump, to show that a broken write leaves the old state.
 */
#include <gtest/gtest.h>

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

// Code "1": A ── П1 (real consumer, with a pipe in its inner scheme), and a
// pipe A ── B.
void fillScheme(SchemeFixture& f) {
    f.addNode("Узел", "1", "A", " ", 10, 20);
    f.addNode("Узел", "1", "B", " ", 30, 20);
    // otoplz is 10, otopln 0 and both listed gv loads 0, so the conversion takes its simplest
    // path; the tests vary cxema and gvpr from here.
    f.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y], [geodz], [kodur], [cxema], "
           "[otoplz], [otopln], [otopl_tp], [uf], [Tr_tv_co], [gvpr], [gvop], [rez], [ventil]) VALUES "
           "('1', 'П1', ' ', 50, 60, 120.5, 'У1', '3.4', 10, 0, 9.5, 2.2, 95, 0, 0, 1.5, 3)");
    f.addElement("Участок теплопровода", "1", "A", " ", "П1", " ");
    f.addElement("Участок теплопровода", "1", "A", " ", "B", " ", "15 25 ");
    const int inner = f.addElement("Участок теплопровода", "1", "У1", " ", "У2", " ");
    // These three columns hold the key of the owning node, which puts the pipe У1 to У2 inside П1.
    f.exec("UPDATE [Участок теплопровода] SET [kod_p] = '1', [uzel_p] = 'П1', [pr_p] = ' ' WHERE [nomer] = ?",
           {Variant(inner)});
}

using TypeChangeTest = testing::EditingTest<fillScheme>;

TEST_F(TypeChangeTest, ARealConsumerBecomesAGeneralisedOneByItsSchemeCode) {
    // Expected values follow realToGeneral. "3.4" gives group 3 and second number 4, so both cx
    // columns get "У"; with "3.7" the 7 fails both tests and they get a space. In the "3.1" row
    // gvpr 5 keeps otopl_zco and cx_zco unwritten, while 1 is below 5 and sets cx_co_pr. Group 7
    // has no suffix, so the _pr columns stay null.
    const struct {
        const char* cxema;
        double gvpr;
        const char* otoplZco; // "<null>": not written
        const char* cxZco;
        const char* cxCoPr;
        const char* otoplPr;
    } cases[] = {
        {"3.4", 0, "10", "У", "У", "10"},
        {"3.7", 0, "10", " ", " ", "10"},
        {"3.1", 5, "<null>", "<null>", "У", "10"},
        {"7.4", 0, "10", "У", "<null>", "<null>"}, // no load group of 7
    };
    // A conversion uses up the only real consumer, so each case starts from a fresh database and
    // model.
    for (const auto& c : cases) {
        SchemeFixture fixture;
        fillScheme(fixture);
        fixture.exec("UPDATE [Потребитель реальный] SET [cxema] = ?, [gvpr] = ?",
                     {Variant(c.cxema), Variant(c.gvpr)});
        CSchemeModel converting;
        converting.prompter = &prompter;
        converting.schemeDb = &fixture.cursor();
        ASSERT_TRUE(converting.LoadNetwork(nullptr));
        ElementRecord* consumer = converting.graph->FindNode(makeNodeKey("1", "П1", kCommonPipe));
        ASSERT_TRUE(converting.ChangeNodeKind(consumer, GeneralConsumer)) << converting.lastError;
        auto value = [&](const char* column) {
            return fixture.column("Потребитель обобщенный", column).at(0);
        };
        EXPECT_EQ(value("otopl_zco"), c.otoplZco) << c.cxema;
        EXPECT_EQ(value("cx_zco"), c.cxZco) << c.cxema;
        EXPECT_EQ(value("cx_co_pr"), c.cxCoPr) << c.cxema;
        EXPECT_EQ(value("otopl_pr"), c.otoplPr) << c.cxema;
        // Heating on the winter side: its temperature and ratio go along.
        EXPECT_EQ(value("otopl_tp_zco"), "9.5") << c.cxema;
        // Written whenever otoplz is above 0, so the "3.1" row expects it too although its gvpr
        // skips the block that fills otopl_zco.
        EXPECT_EQ(value("Tr_tv_co_zco"), "95") << c.cxema;
        EXPECT_EQ(value("ventil_cv"), "3") << c.cxema;
        EXPECT_EQ(value("geodz"), "120.5") << c.cxema;
        EXPECT_EQ(value("kodur"), "У1") << c.cxema;
        EXPECT_EQ(value("x"), "50") << c.cxema;
        EXPECT_TRUE(fixture.column("Потребитель реальный", "nomer").empty());
        // The inner scheme went with the old kind.
        EXPECT_EQ(fixture.column("Участок теплопровода", "nomer", "[uzel_p] = 'П1'").size(), 0u);
        EXPECT_EQ(consumer->nodeClass, GeneralConsumer);
        // П1 serves both pipes with one row, so both numbers must point to the single new row.
        EXPECT_EQ(consumer->supplyRow, consumer->returnRow);
        EXPECT_FALSE(consumer->hasInnerScheme);
    }
}

TEST_F(TypeChangeTest, ChangingANodeKindFailingLosesNothing) {
    expectAtomic([](CSchemeModel& m) {
        return m.ChangeNodeKind(m.graph->FindNode(makeNodeKey("1", "П1", kCommonPipe)), GeneralConsumer);
    });
    // The new table missing (an older file): the old row stays.
    f.exec("DROP TABLE [Клапан трехходовой]");
    const std::string before = f.dump();
    EXPECT_FALSE(model.ChangeNodeKind(node("A"), ThreeWayValve));
    EXPECT_EQ(f.dump(), before);
    EXPECT_EQ(node("A")->nodeClass, PlainNode);
}

TEST_F(TypeChangeTest, APlainNodeBecomesAHeatSourceWithItsGroundMark) {
    f.exec("UPDATE [Узел] SET [geodz] = 7.25 WHERE [uzel] = 'A'");
    // Only a change into a real consumer asks for the building, so the 42 is expected for B below.
    model.buildingAtPoint = [](double, double) { return 42; };
    prompter.choice = HeatSource;
    ASSERT_TRUE(model.ChangeNodeType(node("A")));
    EXPECT_EQ(prompter.choices.back(), "Установка типа узла");
    // The value travels from the old table, since it was set by SQL after the graph was loaded.
    EXPECT_EQ(f.column("Источник тепла", "geodz", "[uzel] = 'A'"), (std::vector<std::string>{"7.25"}));
    EXPECT_TRUE(f.column("Узел", "nomer", "[uzel] = 'A'").empty());
    EXPECT_EQ(node("A")->headRowSupply, -1);
    // Into a real consumer: the building under it.
    prompter.choice = RealConsumer;
    ASSERT_TRUE(model.ChangeNodeType(node("B")));
    EXPECT_EQ(f.column("Потребитель реальный", "nomer_building", "[uzel] = 'B'"),
              (std::vector<std::string>{"42"}));
}

TEST_F(TypeChangeTest, ALineChangesItsTableAndAPressureRegulatorFollowsTheFlow) {
    LinkRef ab = CNetworkGraph::findLink(node("A"), node("B"));
    // A is end 1 of this pipe. A negative supply flow runs toward end 1, so A becomes the
    // regulated node.
    ab.link->supplyData.flow = -3.0; // from B to A
    const std::int32_t oldRow = ab.link->supplyRow;
    ab.link->returnRow = -1; // no return row
    prompter.choice = PressureRegulator;
    ASSERT_TRUE(model.ChangeLineType(ab));
    EXPECT_EQ(prompter.choices.back(), "Установка типа линии");
    EXPECT_EQ(prompter.chosenFrom.size(), 14u);
    EXPECT_TRUE(f.column("Участок теплопровода", "nomer", "[nomer] = ?", {Variant(oldRow)}).empty());
    EXPECT_EQ(f.column("Регулятор давления", "uzu"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(f.column("Регулятор давления", "coord"), (std::vector<std::string>{"15 25 "}));
    EXPECT_EQ(ab.link->elementIndex, PressureRegulator);
    EXPECT_EQ(model.changeKind, ChangeKind::ChangeLineType);

    // Flow from end 1 to end 2: end 2 is regulated.
    SchemeFixture other;
    // The first model's line is already a regulator, so the opposite direction needs a second
    // scheme.
    CSchemeModel forward;
    forward.prompter = &prompter;
    prepare(other, forward);
    LinkRef line = CNetworkGraph::findLink(forward.graph->FindNode(makeNodeKey("1", "A", kCommonPipe)),
                                           forward.graph->FindNode(makeNodeKey("1", "B", kCommonPipe)));
    line.link->supplyData.flow = 2.0;
    ASSERT_TRUE(forward.ChangeLineType(line));
    EXPECT_EQ(other.column("Регулятор давления", "uzu"), (std::vector<std::string>{"B"}));
}

TEST_F(TypeChangeTest, ChangingALineTypeFailingLosesNothing) {
    // expectAtomic hands this same prompter to its counting model, so the choice must be set
    // before the call. The operation looks its nodes up in the model it is given, because that
    // model has a graph of its own.
    prompter.choice = GateValve;
    expectAtomic([](CSchemeModel& m) {
        return m.ChangeLineType(
            CNetworkGraph::findLink(m.graph->FindNode(makeNodeKey("1", "A", kCommonPipe)),
                                    m.graph->FindNode(makeNodeKey("1", "B", kCommonPipe))));
    });
}

TEST_F(TypeChangeTest, EveryRealConsumerIsConvertedInOneWrite) {
    // cxema is left null here: the conversion must cope with it and simply choose no load group.
    f.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [otoplz]) VALUES ('1', 'П2', ' ', 4)");
    // The row was added behind the model's back, so the network is loaded again to bring П2 into
    // the graph.
    model.DeleteSecondGraph();
    ASSERT_TRUE(model.LoadNetwork(nullptr));
    std::vector<int> progress;
    model.conversionProgress = [&](int percent) { progress.push_back(percent); };
    ASSERT_TRUE(model.RealToGeneralConsumers());
    // Progress is index * 100 / count: 0 * 100 / 2 and 1 * 100 / 2. The value 100 is not reported.
    EXPECT_EQ(progress, (std::vector<int>{0, 50}));
    EXPECT_TRUE(f.column("Потребитель реальный", "nomer").empty());
    EXPECT_EQ(f.column("Потребитель обобщенный", "uzel"), (std::vector<std::string>{"П1", "П2"}));
}

} // namespace
} // namespace pelta::model
