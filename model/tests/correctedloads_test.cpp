/*
 * Checks that a corrected load (an "f_" column) of zero or Null takes the design load of the
 * column it is paired with, for selected consumers only. The rows are written and loaded, the
 * selection is made in the graph, and the two calls, one for real and one for generalised
 * consumers, are judged by the stored rows and by the hasActualLoads flag of the nodes. A failed
 * write must change neither.
 */
#include <gtest/gtest.h>

#include "model/schememodel.h"
#include "model/tests/schemefixture.h"
#include "model/tests/writechecks.h"

namespace pelta::model {
namespace {

using testing::RecordingPrompter;
using testing::SchemeFixture;
using Variant = dao::Variant;

// Code "1": real consumers П1 (selected) and П2, generalised consumer О1
// (selected); after the load a row П9 of code "9", which finds no node.
void fillConsumers(SchemeFixture& f) {
    // f_ventil is Null for both consumers, and gvpw and its corrected load are both 0. The
    // operator text is a marker that shows whether a row was stamped.
    const char* real =
        "INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y], [otoplz], [f_otoplz], "
        "[ventil], [f_ventil], [kondiz], [f_kondiz], [gvpw], [f_gvpw], [operator]) VALUES "
        "(?, ?, ' ', 1, 1, ?, ?, ?, NULL, ?, ?, 0, 0, 'старый')";
    // The parameters after the name are otoplz 1.5 with 0, ventil 0.123456789, and kondiz 3 with
    // 7: a zero to fill, a value with many digits and a correction to keep.
    f.exec(real, {Variant("1"), Variant("П1"), Variant(1.5), Variant(0.0), Variant(0.123456789), Variant(3.0),
                  Variant(7.0)});
    f.exec(real, {Variant("1"), Variant("П2"), Variant(2.5), Variant(0.0), Variant(1.0), Variant(3.0),
                  Variant(0.0)});
    f.exec("UPDATE [Потребитель реальный] SET [otopl_tp] = 0.7, [f_otopl_tp] = NULL WHERE [uzel] = 'П1'");
    f.exec("INSERT INTO [Потребитель обобщенный] ([kod], [uzel], [pr], [x], [y], [otopl_zco], [f_otopl_zco], "
           "[gv_oo], [f_gv_oo]) VALUES ('1', 'О1', ' ', 2, 2, 0.25, 0, 0.5, 0.75)");
}

// Needs a loaded graph, since the selection is held in the nodes and not in the rows.
void selectConsumers(CSchemeModel& model) {
    for (const char* name : {"П1", "О1"})
        model.graph->FindNode(makeNodeKey("1", name, kCommonPipe))->selected = 1;
}

class CorrectedLoadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fillConsumers(f);
        model.schemeDb = &f.cursor();
        model.prompter = &prompter;
        ASSERT_TRUE(model.LoadNetwork(nullptr));
        // Written after the load, so the graph has no node for it. Its zero beside a design load
        // of 4.5 would be filled if the call went by the table alone.
        f.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [otoplz], [f_otoplz]) VALUES "
               "('9', 'П9', ' ', 4.5, 0)");
        selectConsumers(model);
        // Cleared after the load, so a flag found set later comes from the call under test.
        for (auto& [key, node] : model.graph->nodes())
            node.hasActualLoads = 0;
    }
    // Gives the value as text. A missing row throws at at(0), and a Null left in a load column
    // fails in std::stod, so either one fails the test.
    std::string real(const std::string& uzel, const std::string& column) {
        return f.column("Потребитель реальный", column, "[uzel] = ?", {Variant(uzel)}).at(0);
    }
    ElementRecord* node(const std::string& uzel) {
        return model.graph->FindNode(makeNodeKey("1", uzel, kCommonPipe));
    }
    // Has to outlive the model, which points to its cursor; members are destroyed in reverse
    // order.
    SchemeFixture f;
    RecordingPrompter prompter;
    CSchemeModel model;
};

TEST_F(CorrectedLoadsTest, ZeroAndNullCorrectedLoadsOfSelectedConsumersTakeTheDesignLoads) {
    ASSERT_TRUE(model.setZeroCorrectedLoadsReal());
    ASSERT_TRUE(model.setZeroCorrectedLoadsGeneral());
    // П1: 0 and Null take the design values, the non-zero 7 stays, 0 into 0 stays 0.
    EXPECT_EQ(std::stod(real("П1", "f_otoplz")), 1.5);
    EXPECT_EQ(std::stod(real("П1", "f_ventil")), 0.123456789); // not rounded to six places
    EXPECT_EQ(std::stod(real("П1", "f_kondiz")), 7.0);
    EXPECT_EQ(std::stod(real("П1", "f_gvpw")), 0.0);
    EXPECT_EQ(std::stod(real("П1", "f_otopl_tp")), 0.7); // a pair of the corrected loads only
    EXPECT_NE(real("П1", "operator"), "старый");         // the row is stamped
    EXPECT_TRUE(node("П1")->hasActualLoads);
    // Not selected, and a row of another scheme: unchanged.
    EXPECT_EQ(std::stod(real("П2", "f_otoplz")), 0.0);
    EXPECT_EQ(real("П2", "operator"), "старый");
    EXPECT_FALSE(node("П2")->hasActualLoads);
    EXPECT_EQ(std::stod(real("П9", "f_otoplz")), 0.0);
    // Generalised: 0.25 into the zero, 0.75 stays.
    EXPECT_EQ(std::stod(f.column("Потребитель обобщенный", "f_otopl_zco").at(0)), 0.25);
    EXPECT_EQ(std::stod(f.column("Потребитель обобщенный", "f_gv_oo").at(0)), 0.75);
    EXPECT_TRUE(node("О1")->hasActualLoads);
}

TEST_F(CorrectedLoadsTest, AFailedWriteChangesNeitherRowsNorFlags) {
    // The count is taken on a probe with a database of its own, so the preparation repeats the
    // rows, the load and the selection. Without the selection there would be no row to write.
    const int total = testing::countStatements([](CSchemeModel& m) { return m.setZeroCorrectedLoadsReal(); },
                                               [](SchemeFixture& probe, CSchemeModel& m) {
                                                   fillConsumers(probe);
                                                   m.schemeDb = &probe.cursor();
                                                   ASSERT_TRUE(m.LoadNetwork(nullptr));
                                                   selectConsumers(m);
                                               });
    EXPECT_EQ(total, 1); // one selected real consumer, one row write
    // Compares a dump of the graph as well, so a flag set before the write had succeeded would be
    // noticed.
    testing::expectEachFailureChangesNothing(
        f, model, [](CSchemeModel& m) { return m.setZeroCorrectedLoadsReal(); }, total,
        [&] { return testing::graphDump(*model.graph); });
    EXPECT_FALSE(node("П1")->hasActualLoads);
    EXPECT_FALSE(prompter.messages.empty());
}

} // namespace
} // namespace pelta::model
