// Regulator and bypass characteristics: ranges from the capacity, impulse
// nodes, set values and the bypass friction, against values worked out by hand.

#include "engine/calc/characteristics/regulatorcharacteristics.h"

#include "characteristicfixture.h"

#include <gtest/gtest.h>

namespace pelta::engine {
namespace {

using testing::CharacteristicBench;

// Shared bench for the cases below. Google Test builds a fresh fixture for every TEST_F, so
// branches, nodes and log lines from one test never reach the next. The network starts with one
// named node, "Имп", which the records point at when they need an impulse node. "Нет" is left out
// of the network on purpose, so that a lookup of it fails.
struct RegulatorTest : ::testing::Test {
    RegulatorTest() {
        NetNode& impulse = bench.network.FindOrAddNode(CharacteristicBench::key("Имп"));
        // The ground level enters the expected targets of the pressure cases: 120 + 25 = 145 for
        // the regulator and 120 + 30 = 150 for the bypass.
        impulse.elevation = 120.0;
    }
    NetBranch& regulator(int kind) { return bench.branch(kind); }
    // Expected messages take the branch name from here, so the exact log comparisons pin the
    // wording around the name and not the way a branch is named.
    std::string nameOf(NetBranch& b) { return branchDisplayName(BranchLink(&b, false)); }
    // Declared after the functions that use it, yet built before the constructor body runs, which
    // is why the constructor can already add a node to its network.
    CharacteristicBench bench;
};

// A given lowest resistance wins over the one derived from the capacity, while the highest is
// still derived when none is given. The starting resistance is the lower limit.
TEST_F(RegulatorTest, PressureRegulatorRangeFromGivenValuesAndCapacity) {
    PressureRegulatorRecord record;
    record.min_sm = 0.5;
    record.kv = 40.0;
    record.otn_kv = 0.05;
    record.uzu_k = "1";
    record.uzu = "Имп";
    record.przu = "П";
    record.h_uzu = 25.0;
    record.delta = 0.5;
    NetBranch& b = regulator(kBranchPressureRegulator);
    EXPECT_EQ(1, pressureRegulatorCharacteristic(bench.context, b, record));
    EXPECT_EQ(0.5, b.control().lowerLimit);
    EXPECT_SIGNIFICANT7(25000.0, b.control().upperLimit); // 1e5 / 40² / 0.05²
    EXPECT_EQ(0.5, b.resistance);
    EXPECT_EQ(145.0, b.control().target); // ground 120 + 25
    EXPECT_EQ(0.5, b.figures().band);
    EXPECT_EQ(bench.network.FindNode(CharacteristicBench::key("Имп")), b.control().impulseNode);
    // The log is compared as a whole, so a fully specified record must produce no line at all.
    EXPECT_EQ("", bench.log.lines);

    // The same record is reused, with the lowest resistance now unset, so the limit is derived
    // from kv. The given highest value of 300 does not survive, because the state "Н" pulls the
    // upper limit down to the lower one.
    record.min_sm = 0.0;
    record.max_sm = 300.0;
    record.sost = "Н";
    NetBranch& fixed = regulator(kBranchPressureRegulator);
    pressureRegulatorCharacteristic(bench.context, fixed, record);
    EXPECT_SIGNIFICANT7(6.25e-3, fixed.control().lowerLimit);          // 10 / 40²
    EXPECT_EQ(fixed.control().lowerLimit, fixed.control().upperLimit); // "Н" collapses the range
}

// With neither resistances nor capacity given, the call still returns 1 and uses the range 1e-6 to
// 100. Each replaced limit adds its own message, the lower one first, and neither counts as a
// fatal error.
TEST_F(RegulatorTest, MissingCapacityGivesTheFallbackRangeWithLines) {
    PressureRegulatorRecord record;
    record.uzu_k = "1";
    record.uzu = "Имп";
    record.przu = "П";
    NetBranch& b = regulator(kBranchPressureRegulator);
    EXPECT_EQ(1, pressureRegulatorCharacteristic(bench.context, b, record));
    EXPECT_EQ(1e-6, b.control().lowerLimit);
    EXPECT_SIGNIFICANT7(100.0, b.control().upperLimit);
    const std::string name = nameOf(b);
    EXPECT_EQ("Не заданы миним. сопр. или пропускная способность\nрегулятора " + name +
                  "\nНе заданы макс. сопр. или относительная протечка\nрегулятора " + name + "\n",
              bench.log.lines);
    EXPECT_FALSE(bench.log.fatalError);
}

// A name that matches no node leaves nothing to regulate by, so the range collapses to one value
// and the branch acts as a constant resistance. The call still returns 1; a bypass in the same
// situation returns 0.
TEST_F(RegulatorTest, PressureRegulatorWithoutImpulseNodeIsAFixedResistance) {
    PressureRegulatorRecord record;
    record.kv = 40.0;
    record.otn_kv = 0.05;
    record.uzu_k = "1";
    record.uzu = "Нет";
    NetBranch& b = regulator(kBranchPressureRegulator);
    EXPECT_EQ(1, pressureRegulatorCharacteristic(bench.context, b, record));
    EXPECT_EQ(nullptr, b.control().impulseNode);
    EXPECT_EQ(b.control().lowerLimit, b.control().upperLimit);
    EXPECT_EQ("В регуляторе " + nameOf(b) + " не найден узел с регулируемым напором 1 Нет\n",
              bench.log.lines);

    // Messages accumulate in the bench, so they are cleared to let the next exact comparison see
    // only the second call.
    bench.log.lines.clear();
    // An empty name is reported as not given, which is a different message from a name that was
    // given but not found.
    record.uzu = "";
    NetBranch& unnamed = regulator(kBranchPressureRegulator);
    pressureRegulatorCharacteristic(bench.context, unnamed, record);
    EXPECT_EQ("В регуляторе " + nameOf(unnamed) + " не задан узел с регулируемым напором\n", bench.log.lines);
}

// Both ends inside the scheme of "Дом": the impulse node of that scheme comes
// first; the network's own node only on retry.
TEST_F(RegulatorTest, ImpulseNodeInsideTheSchemeOfBothEnds) {
    // A node inside a scheme has a key made of the scheme's formatted name followed by its own
    // key. This prefix is what the two ends of the branch have in common.
    const std::string parent = formatNodeName("1", "Дом", "П");
    NetBranch& b = bench.branch(kBranchPressureRegulator, CharacteristicBench::key("A"),
                                CharacteristicBench::key("B"), parent);
    // The pointer is compared again after more nodes and branches have been added, so the test
    // relies on nodes keeping their addresses while the network grows.
    NetNode* outer = bench.network.FindNode(CharacteristicBench::key("Имп"));
    // The inner node does not exist yet. With the last argument true the search falls back to the
    // network's own node; with false it stops at the scheme and returns null.
    EXPECT_EQ(outer, resolveImpulseNode(bench.network, b, "1", "Имп", "П", true));
    EXPECT_EQ(nullptr, resolveImpulseNode(bench.network, b, "1", "Имп", "П", false));
    NetNode& inner = bench.network.FindOrAddNode(parent + CharacteristicBench::key("Имп"));
    EXPECT_EQ(&inner, resolveImpulseNode(bench.network, b, "1", "Имп", "П", false));

    // Ends in different schemes look in the network itself.
    NetBranch& across = bench.branch(kBranchPressureRegulator, parent + CharacteristicBench::key("A"),
                                     formatNodeName("1", "Школа", "П") + CharacteristicBench::key("B"));
    EXPECT_EQ(outer, resolveImpulseNode(bench.network, across, "1", "Имп", "П", false));
}

// A capacity of 40 is below the required flow of 50, which only adds a message: the call returns 1
// and the limits are set as usual. State "Н" again fixes the range at 10 / 40² = 0.00625, and the
// branch starts on that value.
TEST_F(RegulatorTest, FlowRegulator) {
    FlowRegulatorRecord record;
    record.kv = 40.0;
    record.otn_kv = 0.05;
    record.q_zad = 50.0;
    record.delta = 2.0;
    record.sost = "Н";
    NetBranch& b = regulator(kBranchFlowRegulator);
    EXPECT_EQ(1, flowRegulatorCharacteristic(bench.context, b, record));
    EXPECT_SIGNIFICANT7(6.25e-3, b.control().lowerLimit);
    EXPECT_EQ(b.control().lowerLimit, b.control().upperLimit);
    EXPECT_EQ(b.control().lowerLimit, b.resistance);
    EXPECT_EQ(50.0, b.control().target);
    EXPECT_EQ(2.0, b.figures().band);
    EXPECT_EQ("Пропускная способность регулятора" + nameOf(b) +
                  "\nменьше требуемого регулируемого расхода регулятора\n",
              bench.log.lines);

    // Open state starts from a high resistance; a given lowest resistance skips the capacity check.
    bench.log.lines.clear();
    record.sost = " ";
    record.min_sm = 0.01;
    NetBranch& open = regulator(kBranchFlowRegulator);
    flowRegulatorCharacteristic(bench.context, open, record);
    // The starting value lies inside the range of 0.01 to 25000 and is not taken from either
    // limit.
    EXPECT_EQ(10000.0, open.resistance);
    EXPECT_EQ(0.01, open.control().lowerLimit);
    EXPECT_SIGNIFICANT7(25000.0, open.control().upperLimit);
    EXPECT_EQ("", bench.log.lines);
}

// The target is the given 15 as it stands. Unlike the pressure regulator, no ground level of the
// impulse node is added, since a difference of heads does not depend on it.
TEST_F(RegulatorTest, DiffPressureRegulator) {
    DiffPressureRegulatorRecord record;
    record.kv = 40.0;
    record.otn_kv = 0.05;
    record.kod_impulsa = "1";
    record.uzel_impulsa = "Имп";
    record.pr_impulsa = "П";
    record.h_regul = 15.0;
    record.delta = 1.0;
    NetBranch& b = regulator(kBranchDiffPressureRegulator);
    EXPECT_EQ(1, diffPressureRegulatorCharacteristic(bench.context, b, record));
    EXPECT_SIGNIFICANT7(6.25e-3, b.control().lowerLimit);
    EXPECT_SIGNIFICANT7(25000.0, b.control().upperLimit);
    EXPECT_EQ(15.0, b.control().target);
    EXPECT_EQ(1.0, b.figures().band);

    // The log is not cleared before this call, so the exact comparison below also proves that the
    // first call wrote nothing.
    record.uzel_impulsa = "Нет";
    NetBranch& missing = regulator(kBranchDiffPressureRegulator);
    diffPressureRegulatorCharacteristic(bench.context, missing, record);
    EXPECT_EQ(missing.control().lowerLimit, missing.control().upperLimit);
    EXPECT_EQ("В регуляторе " + nameOf(missing) + " не найден узел присоединения импульсной трубки " +
                  bracketNodeName("1", "Нет") + "\n",
              bench.log.lines);
}

// Unset dimensions are replaced by defaults, but a negative diameter yields no value, so callers
// must test the result before reading it. In the second case λ comes to about 0.0303, and
// 0.0303·6949880/200⁵·(50 + 200/0.0303·3·0.001) is about 4.6e-05. Some 50 m of that bracket is
// pipe length and nearly 20 m stands for the local losses.
TEST(BypassResistance, FrictionWithDefaults) {
    BypassRecord record;
    record.sum_m_s = 2.0;
    // L 1 m, D 400 mm, k 0.5 mm: λ·6949880/400⁵·(1 + 400/λ·2·0.001).
    EXPECT_SIGNIFICANT7(5.570262e-07, *bypassResistance(record));
    record.dln = 50;
    record.diam = 200.0;
    record.scher = 1.0;
    record.sum_m_s = 3.0;
    EXPECT_SIGNIFICANT7(4.596729e-05, *bypassResistance(record));
    record.diam = -10.0;
    EXPECT_FALSE(bypassResistance(record));
}

// With no pressure mode chosen the bypass holds a flow, so target and band come from q and
// delta_q. The lower limit is the friction resistance, and the upper one here is 1e8 times as
// large: 5.570262e-07 becomes 55.70262. The starting 1e6 lies above that upper limit. The diameter
// message comes before the length message.
TEST_F(RegulatorTest, FlowBypassWithDefaultDimensions) {
    BypassRecord record;
    record.q = 30.0;
    record.delta_q = 1.5;
    record.sum_m_s = 2.0;
    NetBranch& b = regulator(kBranchBypass);
    EXPECT_EQ(1, bypassCharacteristic(bench.context, b, record));
    EXPECT_SIGNIFICANT7(5.570262e-07, b.control().lowerLimit);
    EXPECT_SIGNIFICANT7(5.570262e+01, b.control().upperLimit);
    EXPECT_EQ(1e6, b.resistance); // open flow bypass
    EXPECT_EQ(30.0, b.control().target);
    EXPECT_EQ(1.5, b.figures().band);
    const std::string prefix = "В байпасном участке " + nameOf(b);
    EXPECT_EQ(prefix + " не задан диаметр. Установлено значение по умолчанию 400 мм\n" + prefix +
                  " не задана длина. Установлено значение по умолчанию 1 м\n",
              bench.log.lines);
}

TEST_F(RegulatorTest, PressureBypass) {
    BypassRecord record;
    // Selects the pressure mode: target and band now come from h and delta_h, and the impulse node
    // is required.
    record.uzu_pr = 1;
    record.uzu_k = "1";
    record.uzu = "Имп";
    record.przu = "П";
    record.h = 30.0;
    record.delta_h = 0.7;
    record.dln = 50;
    record.diam = 200.0;
    record.scher = 1.0;
    record.sum_m_s = 3.0;
    record.sost = "Н";
    NetBranch& b = regulator(kBranchBypass);
    EXPECT_EQ(1, bypassCharacteristic(bench.context, b, record));
    // 4.596729e-05 is the friction value worked out for the same dimensions in the resistance
    // test. State "Н" puts the starting resistance and both limits on it.
    EXPECT_SIGNIFICANT7(4.596729e-05, b.resistance);
    EXPECT_EQ(b.resistance, b.control().upperLimit);
    EXPECT_EQ(150.0, b.control().target);
    EXPECT_EQ(0.7, b.figures().band);
    EXPECT_EQ("", bench.log.lines);

    // Without its impulse node the bypass reports failure by returning 0 and its resistance stays
    // 0. The limits are nevertheless filled with the friction value, so a caller must go by the
    // return value and not by the limits.
    record.uzu = "Нет";
    NetBranch& missing = regulator(kBranchBypass);
    EXPECT_EQ(0, bypassCharacteristic(bench.context, missing, record));
    EXPECT_EQ(0.0, missing.resistance);
    EXPECT_SIGNIFICANT7(4.596729e-05, missing.control().lowerLimit);
    EXPECT_EQ(missing.control().lowerLimit, missing.control().upperLimit);
    EXPECT_EQ("В байпасном участке " + nameOf(missing) +
                  "\nне задан узел  [1     Нет                       П]" +
                  " определен как 'У', при этом сопротивление байпаса раннее не расчитано\n",
              bench.log.lines);
}

// State "У" takes the resistance straight from the record. The length and diameter are given too,
// but the friction they would yield is not used, and all three values become 0.4.
TEST_F(RegulatorTest, BypassWithGivenResistance) {
    BypassRecord record;
    record.dln = 10;
    record.diam = 100.0;
    record.sost = "У";
    record.sopr = 0.4;
    NetBranch& b = regulator(kBranchBypass);
    EXPECT_EQ(1, bypassCharacteristic(bench.context, b, record));
    EXPECT_EQ(0.4, b.resistance);
    EXPECT_EQ(0.4, b.control().lowerLimit);
    EXPECT_EQ(0.4, b.control().upperLimit);

    // Zero means that no resistance was given. The call then returns 0 and logs the reason, so
    // zero cannot be used to ask for a branch without loss.
    record.sopr = 0.0;
    NetBranch& none = regulator(kBranchBypass);
    EXPECT_EQ(0, bypassCharacteristic(bench.context, none, record));
    EXPECT_EQ("Признак состояния байпасного участка " + nameOf(none) +
                  " определен как 'У', при этом сопротивление байпаса раннее не расчитано\n",
              bench.log.lines);
}

} // namespace
} // namespace pelta::engine
