// Characteristics of valves, pumps and consumer devices against values worked
// out by hand from their formulas, with each branch of their conditions.

#include "engine/calc/characteristics/devicecharacteristics.h"

#include "characteristicfixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelta::engine {
namespace {

using testing::CharacteristicBench;

// The steps do not lie at the tens: 12 still reads the value of 10, while 15 already shares the
// 433.7 of 19.9. Openings past 100 keep the last value. The comparison is exact because a table
// value is returned unchanged.
TEST(ValveZeta, StepTableWithoutInterpolation) {
    const std::pair<double, double> cases[] = {
        {0.0, 1300.0}, {10.0, 1300.0}, {12.0, 1300.0}, {15.0, 433.7}, {19.9, 433.7}, {47.0, 6.55},
        {60.0, 2.05},  {64.0, 2.05},   {70.0, 1.5},    {99.0, 0.35},  {100.0, 0.35}, {150.0, 0.35},
    };
    for (const auto& [opening, zeta] : cases)
        EXPECT_EQ(zeta, valveZetaByOpening(opening)) << opening;
}

// S = 10/Kv², Kv = d²·0.01·0.95π/4·5.04/√ζ.
TEST(ValveResistance, ByDiameterStateAndOpening) {
    struct Case {
        double d;
        const char* state;
        double opening;
        double expected;
    };
    // S is proportional to ζ and falls with the fourth power of d. Against the first row, d 50
    // with ζ 1300 gives 16 · 1300/0.35 = 59428.6 times as much, so 2.475027e-05 becomes 1.470873.
    // A blank and an empty state both count as open; with "Ч" the opening picks ζ.
    const Case cases[] = {
        {100, " ", 30, 2.475027e-05},                           // open: ζ 0.35 whatever the opening
        {100, "", 30, 2.475027e-05},   {50, "Ч", 12, 1.470873}, // ζ 1300 of the 10 % row
        {80, "Ч", 47, 1.130820e-03},                            // ζ 6.55
        {100, "Ч", 120, 2.475027e-05},                          // 100 % and more: as open
        {150, "Ч", 80, 1.536525e-05},                           // ζ 1.1
    };
    for (const Case& c : cases)
        EXPECT_SIGNIFICANT7(c.expected, *valveResistance(c.d, c.state, c.opening)) << c.d << " " << c.opening;
    // With d = 0 the formula gives Kv = 0 and 10/Kv² has no finite value, so the result is empty.
    // It must be tested before it is dereferenced.
    EXPECT_FALSE(valveResistance(0.0, "Ч", 50));
}

// Parent key of the devices below: the consumer "Дом".
const std::string kParentKey = formatNodeName("1", "Дом", " ");

// Fills the parent fields with the same three parts that kParentKey is formatted from. Change both
// together, or record and branch will name different parents.
template <class Record> Record insideConsumer() {
    Record r;
    r.kod_p = "1";
    r.uzel_p = "Дом";
    r.pr_p = " ";
    return r;
}

// GoogleTest builds a new fixture for each test, so lookups, options and log do not carry over.
// Within one test they do: log lines add up until they are cleared.
struct DeviceTest : ::testing::Test {
    CharacteristicBench bench;
    // Makes a branch that belongs to the consumer. Calling bench.branch(kind) directly leaves the
    // parent out, which is how the tests below place a device outside any consumer.
    NetBranch& branch(int kind) {
        return bench.branch(kind, CharacteristicBench::key("A"), CharacteristicBench::key("B"), kParentKey);
    }
    std::string name() const { return bracketNodeName("1", "Дом"); }
};

TEST_F(DeviceTest, GateValve) {
    GateValveRecord valve;
    valve.diametr = 100.0;
    valve.sost = " ";
    NetBranch& open = bench.branch(kBranchGateValve);
    EXPECT_EQ(1, gateValveCharacteristic(bench.context, open, valve));
    EXPECT_SIGNIFICANT7(2.475027e-05, open.resistance);

    valve.sopr = 0.3; // a given resistance wins
    NetBranch& given = bench.branch(kBranchGateValve);
    EXPECT_EQ(1, gateValveCharacteristic(bench.context, given, valve));
    EXPECT_EQ(0.3, given.resistance);

    // Inside a consumer's scheme the valve stays with no resistance.
    GateValveRecord inner = insideConsumer<GateValveRecord>();
    inner.diametr = 100.0;
    // The parent is registered only as a generalised consumer here; the control valve test covers
    // the same rule with a real one.
    bench.lookups.generalConsumers[kParentKey] = true;
    NetBranch& innerBranch = branch(kBranchGateValve);
    // The result is 1 although no resistance was set, so 1 must not be read as "a resistance was
    // calculated".
    EXPECT_EQ(1, gateValveCharacteristic(bench.context, innerBranch, inner));
    EXPECT_EQ(0.0, innerBranch.resistance);
    EXPECT_EQ("", bench.log.lines);
}

TEST_F(DeviceTest, GateValvesBecomePortsOfAThreeWayValve) {
    // An empty port map under the parent's key is enough to make the parent count as a three-way
    // valve.
    bench.lookups.threeWayValves[kParentKey] = {};
    struct Case {
        const char* uzel1;
        const char* pr1;
        const char* pr2;
        int port; // 0: none
    };
    // With pr1 "О" and pr2 "П" the valve takes port 2. With "П" on both sides uzel1 decides: "НС"
    // gives port 3, "А" gives port 1. In the last row pr2 is "О" and no port is taken, yet the
    // call still returns 1.
    const Case cases[] = {{"А", "О", "П", 2}, {"НС", "П", "П", 3}, {"А", "П", "П", 1}, {"А", "П", "О", 0}};
    for (const Case& c : cases) {
        // Empties the ports but keeps the parent's entry, so the parent stays a three-way valve
        // and a port from the previous case cannot spoil the size check.
        bench.lookups.threeWayValves[kParentKey].clear();
        GateValveRecord valve = insideConsumer<GateValveRecord>();
        valve.diametr = 80.0;
        valve.uzel1 = c.uzel1;
        valve.pr1 = c.pr1;
        valve.pr2 = c.pr2;
        NetBranch& b = branch(kBranchGateValve);
        EXPECT_EQ(1, gateValveCharacteristic(bench.context, b, valve));
        const auto& ports = bench.lookups.threeWayValves[kParentKey];
        if (c.port == 0) {
            EXPECT_TRUE(ports.empty());
        } else {
            // Stops the test here if no port was entered; otherwise at() below would throw on the
            // missing key.
            ASSERT_EQ(1u, ports.size());
            // The map holds the address of the branch itself, so the branch has to outlive the
            // entry.
            EXPECT_EQ(&b, ports.at(c.port)) << c.port;
        }
    }
}

TEST_F(DeviceTest, ValveWithoutDiameterIsReported) {
    GateValveRecord gate;
    NetBranch& g = bench.branch(kBranchGateValve);
    EXPECT_EQ(0, gateValveCharacteristic(bench.context, g, gate));
    EXPECT_EQ(0.0, g.resistance);
    ControlValveRecord control;
    NetBranch& c = bench.branch(kBranchControlValve);
    EXPECT_EQ(0, controlValveCharacteristic(bench.context, c, control));
    EXPECT_EQ(0.0, c.resistance);
    // Both branches come from the bench with the same default ends, so one display name serves
    // both expected lines.
    const std::string display = branchDisplayName(BranchLink(&g, false));
    // The two calls append to the same log, so the lines stand in call order, each closed by its
    // own line break.
    EXPECT_EQ("Нельзя рассчитать сопротивление: не задан диаметр задвижки " + display + "\n" +
                  "Нельзя рассчитать сопротивление: не задан диаметр регулирующей арматуры " + display + "\n",
              bench.log.lines);
    EXPECT_TRUE(bench.log.fatalError);
}

TEST_F(DeviceTest, ControlValve) {
    ControlValveRecord valve;
    valve.diametr = 80.0;
    valve.sost = "Ч";
    valve.proz_kv = 47.0;
    // Unlike the gate valve, where a given sopr replaces the calculated value, the control valve
    // still takes its resistance from diameter and opening: 1.130820e-03 for d 80 and opening 47.
    valve.sopr = 5.0; // not used
    valve.q_zad = 12.0;
    NetBranch& b = bench.branch(kBranchControlValve);
    EXPECT_EQ(1, controlValveCharacteristic(bench.context, b, valve));
    EXPECT_SIGNIFICANT7(1.130820e-03, b.resistance);
    // q_zad is handed over in the lower limit, the place from which the hydraulic solver takes the
    // head drop a control valve holds.
    EXPECT_EQ(12.0, b.control().lowerLimit);

    ControlValveRecord inner = insideConsumer<ControlValveRecord>();
    inner.diametr = 80.0;
    // A default record under the key is enough: the presence of the entry, not its contents,
    // leaves the inner valve at resistance 0.
    bench.lookups.realConsumers[kParentKey] = {};
    NetBranch& innerBranch = branch(kBranchControlValve);
    EXPECT_EQ(1, controlValveCharacteristic(bench.context, innerBranch, inner));
    EXPECT_EQ(0.0, innerBranch.resistance);
}

TEST_F(DeviceTest, Orifice) {
    struct Case {
        const char* what;
        bool inside, throttling;
        double d, count, expected;
    };
    // One orifice of 20 gives 10000/160000 = 0.0625. A count of 0 is taken as one, not as no
    // orifice. A zero diameter gives resistance 0 instead of a division by zero. Being inside a
    // consumer drops the resistance only in a throttling run.
    const Case cases[] = {
        {"regime run", false, false, 20.0, 2.0, 0.125}, // 10000/20⁴ × 2
        {"one orifice", false, false, 20.0, 0.0, 0.0625},
        {"no diameter", false, false, 0.0, 1.0, 0.0},
        {"inside a consumer, throttling run", true, true, 20.0, 1.0, 0.0},
        {"inside a consumer, regime run", true, false, 20.0, 1.0, 0.0625},
    };
    bench.lookups.realConsumers[kParentKey] = {};
    for (const Case& c : cases) {
        OrificeRecord orifice = c.inside ? insideConsumer<OrificeRecord>() : OrificeRecord{};
        orifice.dru_home = c.d;
        orifice.kol_home = c.count;
        // The option sits in the shared context, so each case sets it anew and nothing is left
        // from the one before.
        bench.context.options.throttlingRun = c.throttling;
        NetBranch& b = c.inside ? branch(kBranchOrifice) : bench.branch(kBranchOrifice);
        EXPECT_EQ(1, orificeCharacteristic(bench.context, b, orifice)) << c.what;
        EXPECT_SIGNIFICANT7(c.expected, b.resistance) << c.what;
    }
}

// A check valve adds no friction: even an empty record gives result 1 and resistance 0.
TEST_F(DeviceTest, CheckValve) {
    NetBranch& b = bench.branch(kBranchCheckValve);
    EXPECT_EQ(1, checkValveCharacteristic(bench.context, b, {}));
    EXPECT_EQ(0.0, b.resistance);
}

TEST_F(DeviceTest, PumpUnit) {
    struct Case {
        double h, pumps;
        // a, b and c are the head rise a + b·G + c·G² as the solver reads it: a from the
        // resistance, b from the lower limit, c from the upper limit.
        double target, a, b, c;
        int result;
    };
    // A non-zero h wins over the curve although the coefficients are filled in as well, and leaves
    // b, c and the target at 0. Otherwise the target is the whole number of pumps, at least one,
    // times q_nomin: 2.7 gives 2 · 100 = 200.
    const Case cases[] = {
        {45.0, 2.0, 0.0, 45.0, 0.0, 0.0, 1},     // fixed head
        {0.0, 0.5, 100.0, 60.0, 0.1, -0.002, 1}, // 0.5 counts one pump
        {0.0, 2.7, 200.0, 60.0, 0.1, -0.002, 1}, // 2.7 counts two
    };
    for (const Case& c : cases) {
        PumpUnitRecord pump;
        pump.h = c.h;
        pump.k_nas = c.pumps;
        pump.q_nomin = 100.0;
        pump.r0_z = 60.0;
        pump.r1_z = 0.1;
        pump.r2_z = -0.002;
        NetBranch& b = bench.branch(kBranchPumpUnit);
        // Starting from 9 shows that the fixed-head case really writes zeros into both limits and
        // does not just leave them untouched.
        b.setLowerLimit(9.0);
        b.setUpperLimit(9.0);
        EXPECT_EQ(c.result, pumpUnitCharacteristic(bench.context, b, pump));
        EXPECT_EQ(c.target, b.control().target);
        EXPECT_EQ(c.a, b.resistance);
        EXPECT_EQ(c.b, b.control().lowerLimit);
        EXPECT_EQ(c.c, b.control().upperLimit);
    }
    NetBranch& none = bench.branch(kBranchPumpUnit);
    // With neither a head nor curve coefficients there is nothing to describe the pump, and the
    // result is 0.
    EXPECT_EQ(0, pumpUnitCharacteristic(bench.context, none, PumpUnitRecord{}));
}

// Holds one consumer with its design flows as a baseline that tests change before use. Nothing is
// registered by the constructor, so a test that skips install() runs with the consumer unknown.
struct ConsumerDeviceTest : DeviceTest {
    ConsumerDeviceTest() {
        consumer.kod = "1";
        consumer.uzel = "Дом";
        consumer.otoplz = 0.4;
        consumer.otopln = 0.25;
        consumer.ventil = 0.1;
        consumer.gvps = 0.05;
        consumer.gvpw = 0.02;
        consumer.uf = 2.2;
        consumer.nomer_building = 9;
        consumer.Tr_tv_co = 18.0;
        consumer.a7 = 1.5;
        consumer.a8 = 2.0;
        consumer.a22 = 2.5;
        consumer.a23 = 3.5;
        // The flows 10, 6, 2, 3 and 1 let an expected resistance show which of them were summed:
        // 16 is both heating flows, 18 adds ventilation, 22 is all five.
        flows.G_otoplz = 10.0;
        flows.G_otopln = 6.0;
        flows.G_ventil = 2.0;
        flows.G_gvps = 3.0;
        flows.G_gvpw = 1.0;
    }
    // Copies both records into the lookups. A later change to the members takes effect only after
    // another install().
    void install() {
        bench.lookups.realConsumers[kParentKey] = consumer;
        bench.lookups.flows[kParentKey] = flows;
    }
    RealConsumerRecord consumer;
    ConsumerDesignFlows flows;
};

TEST_F(ConsumerDeviceTest, RadiatorResistanceByFlows) {
    consumer.a7 = 1.8;
    // Starts from zero flows so that the steps below bring them in one by one. The function gets
    // its records directly, so no lookup is involved.
    flows = {};
    EXPECT_EQ(0.0, radiatorResistance(consumer, flows)); // no heating flow
    flows.G_otoplz = 12.0;
    EXPECT_SIGNIFICANT7(0.0125, radiatorResistance(consumer, flows)); // 1.8 / 12²
    flows.G_gvps = 3.0;
    flows.G_gvpw = 1.0;
    EXPECT_SIGNIFICANT7(0.0125, radiatorResistance(consumer, flows)); // a17 not "О"
    consumer.a17 = "О";
    EXPECT_SIGNIFICANT7(7.031250e-03, radiatorResistance(consumer, flows)); // 1.8 / 16²
    flows.G_otoplz = -4.0;
    EXPECT_EQ(0.0, radiatorResistance(consumer, flows)); // flows that cancel: no division by zero
}

TEST_F(ConsumerDeviceTest, Radiators) {
    NetBranch& alone = bench.branch(kBranchRadiators);
    // The record and the branch name no parent, so the consumer is not found and the reported name
    // is built from empty parts.
    EXPECT_EQ(0, radiatorsCharacteristic(bench.context, alone, RadiatorsRecord{}));
    EXPECT_EQ("Не описан потребитель " + bracketNodeName("", "") + "\n", bench.log.lines);

    install();
    NetBranch& b = branch(kBranchRadiators);
    EXPECT_EQ(1, radiatorsCharacteristic(bench.context, b, insideConsumer<RadiatorsRecord>()));
    EXPECT_SIGNIFICANT7(0.015, b.resistance); // 1.5 / 10²
    // The heating load otoplz becomes the target and the consumer's own Tr_tv_co the upper limit.
    EXPECT_EQ(0.4, b.control().target);
    EXPECT_EQ(18.0, b.control().upperLimit);
    // The building is found through the consumer's nomer_building, 9. Its Tr_tv_co then replaces
    // the consumer's: 20 instead of 18.
    bench.lookups.buildings[9] = {.Tr_tv_co = 20.0};
    NetBranch& withBuilding = branch(kBranchRadiators);
    radiatorsCharacteristic(bench.context, withBuilding, insideConsumer<RadiatorsRecord>());
    EXPECT_EQ(20.0, withBuilding.control().upperLimit);
}

TEST_F(ConsumerDeviceTest, RadiatorsOfGeneralConsumerKeepTheirResistance) {
    bench.lookups.generalConsumers[kParentKey] = true;
    NetBranch& b = branch(kBranchRadiators);
    // The value set beforehand must survive: for a generalised consumer the call returns 1 without
    // calculating a resistance.
    b.resistance = 0.7;
    EXPECT_EQ(1, radiatorsCharacteristic(bench.context, b, insideConsumer<RadiatorsRecord>()));
    EXPECT_EQ(0.7, b.resistance);
}

TEST_F(ConsumerDeviceTest, Elevator) {
    install();
    ElevatorRecord elevator = insideConsumer<ElevatorRecord>();
    elevator.du_elevat = 6.0;
    NetBranch& b = branch(kBranchElevator);
    EXPECT_EQ(1, elevatorCharacteristic(bench.context, b, elevator));
    EXPECT_SIGNIFICANT7(6.5536, b.resistance); // (9.6/6)⁴
    EXPECT_EQ(0.4, b.control().target);
    // The lower limit carries the consumer's uf.
    EXPECT_EQ(2.2, b.control().lowerLimit);
    EXPECT_EQ(18.0, b.control().upperLimit);
    EXPECT_EQ("", bench.log.lines);

    // Without diameter inside a real consumer: the line, and the link drops it.
    elevator.du_elevat = 0.0;
    NetBranch& noDiameter = branch(kBranchElevator);
    EXPECT_EQ(0, elevatorCharacteristic(bench.context, noDiameter, elevator));
    EXPECT_EQ("Не задан диаметр для элеватора " + name() + "\n", bench.log.lines);
}

TEST_F(ConsumerDeviceTest, ElevatorOutsideAnyConsumer) {
    // The consumer is filled in by the fixture but never installed, so the elevator finds no
    // parent and is refused even with a valid diameter.
    ElevatorRecord elevator = insideConsumer<ElevatorRecord>();
    elevator.du_elevat = 6.0;
    EXPECT_EQ(0, elevatorCharacteristic(bench.context, branch(kBranchElevator), elevator));
    EXPECT_EQ("Не описан потребитель " + name() + "\n", bench.log.lines);
}

// The message box of the generalised consumer is a protocol line; the run goes on.
TEST_F(ConsumerDeviceTest, DevicesOfGeneralConsumerAreReportedAndKept) {
    bench.lookups.generalConsumers[kParentKey] = true;
    const std::string line = "Ошибка!!!\nОбобщенный потребитель " + name() + "\n";

    ElevatorRecord elevator = insideConsumer<ElevatorRecord>();
    elevator.du_elevat = 0.0;
    // The missing diameter still decides the result, 0, but only the generalised consumer's line
    // is written.
    EXPECT_EQ(0, elevatorCharacteristic(bench.context, branch(kBranchElevator), elevator));
    EXPECT_EQ(line, bench.log.lines); // no diameter line inside a generalised consumer
    bench.log.lines.clear();
    elevator.du_elevat = 6.0;
    EXPECT_EQ(1, elevatorCharacteristic(bench.context, branch(kBranchElevator), elevator));
    EXPECT_EQ(line, bench.log.lines);

    bench.log.lines.clear();
    EXPECT_EQ(1, airHeaterCharacteristic(bench.context, branch(kBranchAirHeater),
                                         insideConsumer<AirHeaterRecord>()));
    EXPECT_EQ(line, bench.log.lines);

    bench.log.lines.clear();
    NetBranch& exchanger = branch(kBranchHeatExchanger);
    DeviceCharacteristicResults results;
    EXPECT_EQ(1, heatExchangerCharacteristic(bench.context, exchanger, insideConsumer<HeatExchangerRecord>(),
                                             results));
    EXPECT_EQ(line, bench.log.lines);
    // Although the line opens with an error word, it does not raise the fatal flag, unlike a valve
    // without diameter.
    EXPECT_FALSE(bench.log.fatalError);
}

TEST_F(ConsumerDeviceTest, AirHeater) {
    // Without a known consumer the air heater returns 0 silently, where radiators and elevator
    // write a line.
    EXPECT_EQ(0, airHeaterCharacteristic(bench.context, branch(kBranchAirHeater),
                                         insideConsumer<AirHeaterRecord>()));
    EXPECT_EQ("", bench.log.lines);

    install();
    AirHeaterRecord heater = insideConsumer<AirHeaterRecord>();
    NetBranch& b = branch(kBranchAirHeater);
    EXPECT_EQ(1, airHeaterCharacteristic(bench.context, b, heater));
    EXPECT_SIGNIFICANT7(0.5, b.resistance); // 2 / 2²
    EXPECT_EQ(0.1, b.control().target);
    // State "В" sets the target to 0, while with the state unset the target was the ventilation
    // load 0.1.
    heater.sost = "В";
    NetBranch& off = branch(kBranchAirHeater);
    airHeaterCharacteristic(bench.context, off, heater);
    EXPECT_EQ(0.0, off.control().target);

    consumer.ventil = 0.0;
    install();
    NetBranch& noLoad = branch(kBranchAirHeater);
    EXPECT_EQ(1, airHeaterCharacteristic(bench.context, noLoad, heater));
    EXPECT_EQ(0.0, noLoad.resistance);
    // The whole log is this one line, so the earlier calls, including the one with state "В",
    // wrote nothing.
    EXPECT_EQ("Не задана нагрузка на вентиляцию для " + name() + "\n", bench.log.lines);

    // Load given but no flow: no division, resistance stays 0.
    consumer.ventil = 0.1;
    flows.G_ventil = 0.0;
    install();
    NetBranch& noFlow = branch(kBranchAirHeater);
    EXPECT_EQ(1, airHeaterCharacteristic(bench.context, noFlow, heater));
    EXPECT_EQ(0.0, noFlow.resistance);
}

TEST(ExchangerCatalogue, TubularResistanceByShellAndTubeLength) {
    struct Case {
        double shell, length, expected;
    };
    // kol_sekz 6, s_m_tr 0.00293: 6·ζ·(1/0.102)/(0.00293·3600)².
    const Case between[] = {{89, 3.9, 13.21755}, {89, 4, 15.86106},  {114, 2, 9.516633}, {114, 4, 13.21755},
                            {168, 2, 5.815720},  {168, 6, 13.21755}, {219, 2, 5.815720}, {219, 4, 10.57404}};
    for (const Case& c : between) {
        TubularHeatExchangerRecord exchanger;
        // "М" selects the space between the tubes with its area s_m_tr; the record further down
        // leaves it unset and is calculated with s_t_tr.
        exchanger.pr2_ = "М";
        exchanger.kol_sekz = 6;
        exchanger.d_korpus = c.shell;
        exchanger.l_tr = c.length;
        exchanger.s_m_tr = 0.00293;
        EXPECT_SIGNIFICANT7(c.expected, *tubularExchangerResistance(exchanger)) << c.shell << " " << c.length;
    }
    // In the tubes: kol_sekz 4, k3_tr 1.1, s_t_tr 0.00108; ζ 3 for ispol "П"/"п", m 5 for short tubes.
    TubularHeatExchangerRecord inTubes;
    inTubes.kol_sekz = 4;
    inTubes.k3_tr = 1.1;
    inTubes.s_t_tr = 0.00108;
    inTubes.l_tr = 2.0;
    inTubes.ispol = "п";
    // 4 · 1.1 · 3 · 5 = 66, times (1/0.102)/(0.00108·3600)² = 0.648556, gives 42.80468.
    EXPECT_SIGNIFICANT7(42.80468, *tubularExchangerResistance(inTubes));
    inTubes.ispol = "";
    inTubes.l_tr = 5.0;
    // Half the value above: the product of ζ and m falls from 15 to 7.5.
    EXPECT_SIGNIFICANT7(21.40234, *tubularExchangerResistance(inTubes));
    inTubes.s_t_tr = 0.0;
    EXPECT_FALSE(tubularExchangerResistance(inTubes));
}

TEST(ExchangerCatalogue, PlateResistance) {
    PlateHeatExchangerRecord plate{.kol_1_t = 10, .kol_2_t = 5, .p_pl = 0.5, .s_pl = 0.0012, .k1_pl = 1.3};
    EXPECT_SIGNIFICANT7(0.3161187, *plateExchangerResistance(plate)); // a = 3 above 0.3
    // Exactly 0.3 still takes the larger factor, so the result is 4.5/3 = 1.5 times the one above.
    plate.p_pl = 0.3;
    EXPECT_SIGNIFICANT7(0.4741780, *plateExchangerResistance(plate)); // a = 4.5
    plate.s_pl = 0.0;
    EXPECT_FALSE(plateExchangerResistance(plate));
}

TEST_F(ConsumerDeviceTest, HeatExchangerSubTypes) {
    struct Case {
        const char* what;
        int subType;
        const char* a17;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(ConsumerDesignFlows&);
        double resistance, target;
    };
    const auto keep = [](ConsumerDesignFlows&) {};
    // Sub-type 12 uses a7, 11 uses a23 and 10 uses a22. In the "no heater" row only G_otopln is
    // left, 1.5/6². The pr and sm rows of the second stage divide by their own flow alone, 3.5/4²
    // and 3.5/5², while the first stage adds sm to the rest: 18 + 5 = 23.
    const Case cases[] = {
        {"heating, hot water adds", 12, "О", keep, 3.750000e-03, 0.25}, // 1.5 / (6+10+1+3)²
        {"heating", 12, "", keep, 5.859375e-03, 0.25},                  // 1.5 / 16²
        {"heating, no heater", 12, "", [](ConsumerDesignFlows& f) { f.G_gvps = f.G_gvpw = 0; }, 0.04166667,
         0.25},
        {"second stage, ps", 11, "О", keep, 9.695291e-03, 0.07},      // 3.5 / 19²
        {"second stage, ps, closed", 11, "", keep, 0.01367188, 0.07}, // 3.5 / 16²
        {"second stage, pr", 11, "",
         [](ConsumerDesignFlows& f) {
             f.G_gvps = f.G_gvpw = 0;
             f.G_gvpr = 4;
         },
         0.21875, 0.07},
        {"second stage, sm", 11, "",
         [](ConsumerDesignFlows& f) {
             f.G_gvps = f.G_gvpw = 0;
             f.G_gvsm = 5;
         },
         0.14, 0.07},
        {"first stage", 10, "О", keep, 5.165289e-03, 0.07},        // 2.5 / 22²
        {"first stage, closed", 10, "", keep, 7.716049e-03, 0.07}, // 2.5 / 18²
        {"first stage, sm", 10, "",
         [](ConsumerDesignFlows& f) {
             f.G_gvps = f.G_gvpw = 0;
             f.G_gvsm = 5;
         },
         4.725898e-03, 0.07}, // 2.5 / 23²
    };
    for (const Case& c : cases) {
        consumer.a17 = lookups::CompactText::fromTerminated(c.a17);
        // Each case changes a copy, so zeroed flows do not leak into the next one. That is also
        // why the lookups are filled directly below instead of through install().
        ConsumerDesignFlows changed = flows;
        c.change(changed);
        bench.lookups.realConsumers[kParentKey] = consumer;
        bench.lookups.flows[kParentKey] = changed;
        // The scheme lookup, not the record, supplies the sub-type; the call stores it in the
        // branch's auxCode.
        bench.lookups.schemeBranchKind = c.subType;
        NetBranch& b = branch(kBranchHeatExchanger);
        DeviceCharacteristicResults results;
        EXPECT_EQ(
            1, heatExchangerCharacteristic(bench.context, b, insideConsumer<HeatExchangerRecord>(), results))
            << c.what;
        EXPECT_EQ(c.subType, b.auxCode) << c.what;
        EXPECT_SIGNIFICANT7(c.resistance, b.resistance) << c.what;
        // The hot water target is the sum 0.05 + 0.02, which need not equal the literal 0.07 to
        // the last bit.
        EXPECT_DOUBLE_EQ(c.target, b.control().target) << c.what;
    }
    EXPECT_EQ("", bench.log.lines);
}

TEST_F(ConsumerDeviceTest, FirstStageMarksTheConsumerSupplyNode) {
    install();
    NetNode& supply = bench.network.FindOrAddNode(formatNodeName("1", "Дом", "П"));
    bench.lookups.schemeBranchKind = kExchangerFirstStage;
    NetBranch& b = branch(kBranchHeatExchanger);
    DeviceCharacteristicResults results;
    heatExchangerCharacteristic(bench.context, b, insideConsumer<HeatExchangerRecord>(), results);
    // The map is keyed by the consumer's "П" node and gives the first end of the exchanger branch.
    ASSERT_TRUE(results.firstStageNode.contains(&supply));
    EXPECT_EQ(b.end1, results.firstStageNode.at(&supply));
}

TEST_F(ConsumerDeviceTest, HeatExchangerWithoutLoadIsReported) {
    struct Case {
        int subType;
        const char* load;
    };
    // Sub-type 7 has no load name, so its line has two spaces in a row where the name would stand.
    const Case cases[] = {{12, "на отопление"}, {11, "ГВС"}, {10, "ГВС"}, {7, ""}};
    // Only the flows are cleared; the consumer's loads stay filled in, so it is the zero flow that
    // triggers the line.
    flows = {};
    install();
    // Shell 114 with length 4 is a row of the tubular table tested above, hence 13.21755. The
    // record leaves tip_to unset, and the code is then looked up among the tubular exchangers.
    bench.lookups.tubular[5] = {
        .pr2_ = "М", .kol_sekz = 6, .ispol = "", .d_korpus = 114, .s_m_tr = 0.00293, .l_tr = 4, .k3_tr = 0};
    HeatExchangerRecord exchanger = insideConsumer<HeatExchangerRecord>();
    exchanger.kod_to = 5;
    for (const Case& c : cases) {
        bench.log.lines.clear();
        bench.lookups.schemeBranchKind = c.subType;
        NetBranch& b = branch(kBranchHeatExchanger);
        DeviceCharacteristicResults results;
        EXPECT_EQ(1, heatExchangerCharacteristic(bench.context, b, exchanger, results));
        EXPECT_EQ(5, b.exchangerCode());
        EXPECT_SIGNIFICANT7(13.21755, b.resistance) << c.subType; // the catalogue value stays
        EXPECT_EQ(std::string("Не задана нагрузка ") + c.load + " для " + name() + "\n", bench.log.lines);
    }
}

TEST_F(ConsumerDeviceTest, HeatExchangerCatalogueByType) {
    install();
    bench.lookups.schemeBranchKind = 7; // no load rule: the catalogue value stays
    bench.lookups.plate[4] = {.kol_1_t = 10, .kol_2_t = 5, .p_pl = 0.5, .s_pl = 0.0012, .k1_pl = 1.3};
    HeatExchangerRecord exchanger = insideConsumer<HeatExchangerRecord>();
    // "П" sends the code to the plate catalogue instead.
    exchanger.tip_to = "П";
    exchanger.kod_to = 4;
    NetBranch& b = branch(kBranchHeatExchanger);
    DeviceCharacteristicResults results;
    heatExchangerCharacteristic(bench.context, b, exchanger, results);
    EXPECT_SIGNIFICANT7(0.3161187, b.resistance);

    // A catalogue row with no flow area: a line instead of an infinite resistance.
    bench.lookups.plate[4].s_pl = 0.0;
    NetBranch& broken = branch(kBranchHeatExchanger);
    // A recognisable start value shows that the failed calculation leaves the resistance alone.
    broken.resistance = 0.1;
    heatExchangerCharacteristic(bench.context, broken, exchanger, results);
    EXPECT_EQ(0.1, broken.resistance);
    // The log is not cleared between the two calls, so the line is searched for rather than
    // compared with the whole text.
    EXPECT_NE(std::string::npos,
              bench.log.lines.find("Нулевое проходное сечение теплообменника 4 в каталоге для " + name()));
    EXPECT_TRUE(bench.log.fatalError);
}

TEST_F(DeviceTest, HeatExchangerOutsideAnyConsumer) {
    NetBranch& b = bench.branch(kBranchHeatExchanger);
    DeviceCharacteristicResults results;
    // Unlike the elevator, an exchanger with no consumer is not refused: it returns 1 with 0.001
    // as both resistance and target.
    EXPECT_EQ(1, heatExchangerCharacteristic(bench.context, b, HeatExchangerRecord{}, results));
    EXPECT_EQ(0.001, b.resistance);
    EXPECT_EQ(0.001, b.control().target);
}

} // namespace
} // namespace pelta::engine
