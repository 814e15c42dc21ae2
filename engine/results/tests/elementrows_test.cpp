#include "engine/calc/tests/networkfixture.h"
#include "engine/results/elementrows.h"
#include "engine/results/tests/resultdatabase.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelta::engine;
using pelta::engine::testing::readRows;
using pelta::engine::testing::StoredRow;
using pelta::engine::testing::TestNetwork;

namespace {

// One element between A (head index 0) and B (head index 1) whose flow is
// unknown 2, written with a chosen solution into a fresh result table.
class ElementRowTest : public pelta::engine::testing::ResultDatabaseTest {
protected:
    void SetUp() override {
        ResultDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        NetNode& a = net.node("A", "П", 1.0);
        NetNode& b = net.node("B", "П", 2.0);
        a.headIndex = 0;
        b.headIndex = 1;
        a.fragmentMark = b.fragmentMark = 0;
    }

    // Writes the row of a branch of `kind` at heads hA, hB and flow g; returns it.
    StoredRow write(int kind, ResultTable table, const ElementResultRecord& record, double hA, double hB,
                    double g, double resistance = 0.1, double lower = 0.0, double upper = 0.0) {
        NetBranch& branch = net.branch(kind, "A", "B", resistance);
        branch.flowIndex = 2;
        branch.lowerLimit = lower;
        branch.upperLimit = upper;
        branch.recordNumber = record.nomer;
        const double x[] = {hA, hB, g};
        {
            pelta::dao::DatabaseTransaction transaction(db);
            ResultRowWriter row(db, table, run.console());
            writeElementRow(row, net.net, record, branch, RowSolution{x}, run.console());
            transaction.commit();
        }
        net.net.RemoveBranch(BranchLink(&branch, false));
        const auto rows = readRows(path, resultTableLayout(table).name);
        return rows.back();
    }

    TestNetwork net;
};

TEST_F(ElementRowTest, PumpStates) {
    struct Case {
        const char* name;
        double h, r1, r2, qmin, qmax, kNas, g;
        const char* state;
        const char* line; // start of the protocol line, or null
    };
    const Case cases[] = {
        {"fixed head is never overloaded", 40.0, 5.0, -0.1, 1.0, 10.0, 1.0, 50.0, "рабочая",
         "Расход через насос "},
        {"curve above its capacity", 0.0, 5.0, -0.1, 1.0, 10.0, 2.0, 25.0, "перегруз", "Расход через насос "},
        {"below the least flow", 0.0, 5.0, -0.1, 8.0, 10.0, 1.0, 3.0, "недогруз", nullptr},
        {"backwards", 0.0, 5.0, -0.1, 1.0, 10.0, 1.0, -2.0, "противоток",
         "Направление потока воды через насос "},
        {"standing", 0.0, 5.0, -0.1, 1.0, 10.0, 1.0, 0.0, "отключен", nullptr},
    };
    for (const Case& c : cases) {
        run.protocolText.clear();
        ElementResultRecord r;
        r.nomer = 4;
        r.h = c.h;
        r.r1 = c.r1;
        r.r2 = c.r2;
        r.qmin = c.qmin;
        r.qmax = c.qmax;
        r.k_nas = c.kNas;
        r.tip_nas = "Д320";
        const StoredRow row = write(kBranchPumpUnit, ResultTable::NsOut, r, 10.0, 40.0, c.g);
        EXPECT_EQ(row.at("a17").text, c.state) << c.name;
        EXPECT_EQ(row.at("a19").text, "Д320") << c.name;
        EXPECT_EQ(row.at("a18").number, c.kNas) << c.name;
        // p(B) − p(A) = (40 − 2) − (10 − 1)
        EXPECT_DOUBLE_EQ(row.at("a13").number, 29.0) << c.name;
        EXPECT_EQ(row.at("a14").isNull, c.g == 0.0) << c.name;
        if (c.line != nullptr)
            EXPECT_EQ(run.protocolText.rfind(c.line, 0), 0u) << c.name << ": " << run.protocolText;
        else
            EXPECT_EQ(run.protocolText, "") << c.name;
    }
}

TEST_F(ElementRowTest, RegulatorStates) {
    struct Case {
        const char* name;
        int kind;
        const char* sost;
        double hA, hB, g, resistance;
        const char* state;
    };
    // Range of the regulating resistance: 0.5 .. 5.
    const Case cases[] = {
        {"open", kBranchPressureRegulator, "", 50, 40, 10, 0.4, "открыт "},
        {"working", kBranchPressureRegulator, "", 50, 40, 10, 1.0, "рабочее"},
        {"closed", kBranchPressureRegulator, "", 50, 40, 10, 5.0, "закрыт "},
        {"switched off", kBranchDiffPressureRegulator, "*", 50, 40, 10, 1.0, "отключ."},
        {"inactive", kBranchPressureRegulator, "Н", 50, 40, 10, 1.0, "неакт. "},
        {"reverse beats the state", kBranchPressureRegulator, "*", 40, 50, -10, 1.0, "реверс."},
        // A flow regulator measures |Δp| / G²: (49 − 38) / 1 = 11 ≥ 5.
        {"flow regulator by its pressures", kBranchFlowRegulator, "", 50, 40, 1, 0.1, "закрыт "},
        {"no flow across a difference", kBranchFlowRegulator, "", 50, 40, 0, 0.1, "закрыт "},
        {"no flow, no difference", kBranchFlowRegulator, "", 41, 42, 0, 0.1, "открыт "},
    };
    for (const Case& c : cases) {
        ElementResultRecord r;
        r.nomer = 6;
        r.sost = c.sost;
        r.q_zad = 12.0;
        const StoredRow row = write(c.kind, ResultTable::RsOut, r, c.hA, c.hB, c.g, c.resistance, 0.5, 5.0);
        EXPECT_EQ(row.at("a19").text, c.state) << c.name;
        EXPECT_EQ(row.at("pr1").text, "П") << c.name;
    }
}

TEST_F(ElementRowTest, TextTooLongForItsFieldIsLeftOutWithItsLine) {
    ElementResultRecord r;
    r.nomer = 2;
    r.name = std::string(27, 'z'); // a8 of ZD_OUT holds 26 characters
    const StoredRow row = write(kBranchGateValve, ResultTable::ZdOut, r, 50.0, 40.0, 10.0);
    EXPECT_TRUE(row.at("a8").isNull);
    EXPECT_DOUBLE_EQ(row.at("a9").number, 10.0); // the row itself is written
    EXPECT_NE(run.protocolText.find("Текст поля a8 таблицы ZD_OUT для [1"), std::string::npos)
        << run.protocolText;
}

TEST(ElementRowFormulas, OrificeDiameterAndResistance) {
    // 10·sqrt(4 / sqrt(|30 − 20 − 16·0.5|)) = 10·sqrt(4 / sqrt(2))
    EXPECT_DOUBLE_EQ(bypassOrificeDiameter(4.0, 30.0, 20.0, 0.5), 10.0 * std::sqrt(4.0 / std::sqrt(2.0)));
    EXPECT_DOUBLE_EQ(bypassOrificeDiameter(-4.0, 30.0, 20.0, 0.5), 10.0 * std::sqrt(4.0 / std::sqrt(2.0)));
    EXPECT_DOUBLE_EQ(resistanceFromHeadDrop(8.0, -2.0), 2.0);
    EXPECT_EQ(resistanceFromHeadDrop(-8.0, 2.0), 0.0);
    EXPECT_EQ(resistanceFromHeadDrop(8.0, 0.0), 0.0);
}

} // namespace
