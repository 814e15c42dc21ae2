// The thermal regime of a fragment against independent mixing computations,
// the analytic cooling law of a pipe chain, convergence in flow order, the
// heat-balance report and the thermal input checks.

#include "engine/calc/tests/thermalfixture.h"
#include "engine/calc/thermal/fragmentthermal.h"
#include "engine/calc/thermal/heatbalance.h"
#include "engine/calc/thermal/heatingsystems.h"
#include "engine/calc/thermal/thermalregime.h"
#include "engine/input/runregistry.h"
#include "engine/run/runcontext.h"
#include "platform/text/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <tuple>

namespace pelta::engine {
namespace {

using testing::FakeThermalLookups;
using testing::ThermalTestNetwork;

class ThermalRegimeTest : public ::testing::Test {
protected:
    int regime(double outdoor, bool noPipeLosses = false) {
        network.prepare();
        ThermalRegimeParameters parameters;
        parameters.outdoorTemperature = outdoor;
        parameters.noPipeLosses = noPipeLosses;
        return runThermalRegime(context, network.net, network.flows.data(), temperatures, heatLoss,
                                parameters, state);
    }
    double t(const NetNode& n) const { return network.temperature(n, temperatures); }

    CapturedRun run;
    FakeThermalLookups lookups;
    ThermalContext context{run, lookups};
    ThermalTestNetwork network;
    std::vector<double> temperatures;
    std::vector<double> heatLoss;
    ThermalRegimeState state;
};

// A source, a supply pipe to a branching node, two consumers, the return
// pipes back (return branches keep the supply pipe's orientation, so their
// flows are negative).
class SmallFragmentTest : public ThermalRegimeTest {
protected:
    SmallFragmentTest() {
        lookups.designs["1"] = testing::designTemperatures9570();
        for (const auto& [name, load, flow] : {std::tuple{"C1", 1.0, 40.0}, std::tuple{"C2", 0.6, 30.0}}) {
            const std::string key = formatNodeName("1", name, U' ');
            lookups.reals[key] = testing::realConsumer(name, load);
            ConsumerDesignFlows f;
            f.G_otoplz = load * 40.0;
            lookups.flows[key] = f;
        }
        lookups.beta = 1.15;
        NetNode& sourceSupply = network.node("ИСТ", U'П', kNodeHeatSource);
        NetNode& sourceReturn = network.node("ИСТ", U'О', kNodeHeatSource);
        NetNode& a = network.node("A", U'П');
        NetNode& aReturn = network.node("A", U'О');
        NetNode& c1 = network.node("C1", U'П', kNodeRealConsumer);
        NetNode& c1Return = network.node("C1", U'О', kNodeRealConsumer);
        NetNode& c2 = network.node("C2", U'П', kNodeRealConsumer);
        NetNode& c2Return = network.node("C2", U'О', kNodeRealConsumer);
        NetNode& deadEnd = network.node("D", U'П');
        network.pipe(sourceSupply, a, 70.0, 500.0, 200.0, 50.0);
        network.pipe(a, c1, 40.0, 300.0, 150.0, 40.0);
        network.pipe(a, c2, 30.0, 200.0, 150.0, 40.0);
        // Water that barely moves (below 0.00001 m/s): no mixing, but its loss is written.
        network.pipe(a, deadEnd, 1e-9, 100.0, 100.0, 30.0);
        network.branch(kBranchRealConsumer, c1, c1Return, 40.0);
        network.branch(kBranchRealConsumer, c2, c2Return, 30.0);
        network.net.setHeatLoad(c1, 1.0);
        network.net.setHeatLoad(c2, 0.6);
        network.pipe(sourceReturn, aReturn, -70.0, 500.0, 200.0, 30.0);
        network.pipe(aReturn, c1Return, -40.0, 300.0, 150.0, 25.0);
        network.pipe(aReturn, c2Return, -30.0, 200.0, 150.0, 25.0);
    }
    NetNode& n(const char* name, char32_t pipe) {
        return *network.net.FindNode(ThermalTestNetwork::key(name, pipe));
    }
};

TEST_F(SmallFragmentTest, TemperaturesAgreeWithHandMixing) {
    ASSERT_EQ(1, regime(-10.0));
    EXPECT_TRUE(state.valid);
    // Each section loses β·c·L·kti (kcal/h) from the water passing it.
    const auto drop = [](double specific, double length, double flowTonnes) {
        return 1.15 * specific * length / (flowTonnes * 1000.0);
    };
    const double supply = 95.0;
    const double atA = supply - drop(50.0, 500.0, 70.0);
    const double atC1 = atA - drop(40.0, 300.0, 40.0);
    const double atC2 = atA - drop(40.0, 200.0, 30.0);
    const HeatingDesign design{95.0, 70.0, 95.0, 18.0, -25.0};
    const double return1 = directHeatingRegime(design, atC1, -10.0, 40000.0, 1e6).returnTemperature;
    // The consumer's heating runs at its design flow (24 t/h); the branch's 30 t/h carries Q = G·(Tsup −
    // Tret).
    const double return2 = directHeatingRegime(design, atC2, -10.0, 24000.0, 0.6e6).returnTemperature;
    const double mixedA =
        (40.0 * (return1 - drop(25.0, 300.0, 40.0)) + 30.0 * (return2 - drop(25.0, 200.0, 30.0))) / 70.0;
    const double atSource = mixedA - drop(30.0, 500.0, 70.0);
    EXPECT_NEAR(supply, t(n("ИСТ", U'П')), 1e-9);
    EXPECT_NEAR(atA, t(n("A", U'П')), 1e-6);
    EXPECT_NEAR(atC1, t(n("C1", U'П')), 1e-6);
    EXPECT_NEAR(atC2, t(n("C2", U'П')), 1e-6);
    EXPECT_NEAR(return1, t(n("C1", U'О')), 1e-6);
    EXPECT_NEAR(return2, t(n("C2", U'О')), 1e-6);
    EXPECT_NEAR(mixedA, t(n("A", U'О')), 1e-6);
    EXPECT_NEAR(atSource, t(n("ИСТ", U'О')), 1e-6);
    // No inflow: the dead end stands at the outdoor temperature.
    EXPECT_EQ(-10.0, t(n("D", U'П')));
    EXPECT_NEAR(1.15 * 30.0 * 100.0 * 1e-6, heatLoss[3], 1e-15);
    // Pipe losses in Gcal/h by flow index; the still section is not reached.
    EXPECT_NEAR(1.15 * 50.0 * 500.0 * 1e-6, heatLoss[0], 1e-15);
    EXPECT_EQ("", run.protocolText);
    EXPECT_NE(std::string::npos, run.errorText.find("\nStep 4 finished\n"));
}

TEST_F(SmallFragmentTest, HeatBalanceClosesAndPrints) {
    ASSERT_EQ(1, regime(-10.0));
    const FragmentField field{network.flows.data(), temperatures.data(), state.offset};
    HeatBalanceTotals totals;
    // The sections that carry water (index 3 is the still one: its loss is
    // written, but no water takes it, so it stays out of the balance).
    double losses = 0.0;
    for (std::size_t i = 0; i < heatLoss.size(); ++i) {
        if (i != 3)
            losses += heatLoss[i];
    }
    totals.pipeLoss = losses;
    totals.supplyPipeLoss = heatLoss[0] + heatLoss[1] + heatLoss[2];
    totals.returnPipeLoss = losses - totals.supplyPipeLoss;
    // Consumers' heat G·(Tsup − Tret) in Gcal/h from the regime's temperatures.
    const double consumers =
        (40.0 * (t(n("C1", U'П')) - t(n("C1", U'О'))) + 30.0 * (t(n("C2", U'П')) - t(n("C2", U'О')))) * 0.001;
    totals.dependentHeatingLoad = consumers;
    totals.dependentHeatingFlow = 70.0;
    const HeatBalanceReport report = printHeatBalance(context, network.net, field, totals);
    EXPECT_NEAR(consumers + losses, report.releasedHeat, 0.001 * report.releasedHeat);
    EXPECT_NEAR((95.0 - t(n("ИСТ", U'О'))) * 70.0 * 0.001, report.releasedHeat, 1e-9);
    const std::string heatText = text::formatC("%10.2f", report.releasedHeat);
    const std::string expected =
        "\n**** информация по тепловому и материальному балансу ****\n\n"
        "                                                       Нагрузка    Расход\n"
        "                                                         Гкал/ч      т/ч  \n"
        "Отпущенное тепло\n"
        "  Источник : [1     ИСТ                       П] . " +
        heatText + "      70.00\n" + "  Всего .......................................... " + heatText +
        "\n\n" + "\nТеплопотребление и тепловые потери\nПотребители\n" +
        "  Отопление, зав. схема .......................... " + text::formatC("%10.2f", consumers) +
        "      70.00\n" + "  Всего, закрытые системы ........................ " +
        text::formatC("%10.2f", consumers) + "      70.00\n\n\n" + "\nТепловые потери\nУчастки\n" +
        "  Тепловые потери, подающий теплопровод .......... " +
        text::formatC("%10.3f", totals.supplyPipeLoss) + "\n" +
        "  Тепловые потери, обратный теплопровод .......... " +
        text::formatC("%10.3f", totals.returnPipeLoss) + "\n\n" +
        "  Всего .......................................... " + text::formatC("%10.2f", losses + consumers) +
        "\n\n";
    EXPECT_EQ(expected, run.protocolText);
}

// Make-up water enters at a node of its own: its heat, the make-up flow at
// that node's temperature, belongs to the heat released. A source whose
// return node takes the make-up itself already counts it in its row.
TEST(HeatBalanceMakeUp, ReleasedHeatEqualsConsumptionAndLosses) {
    struct Case {
        const char* name;
        bool atHeader;             // make-up at the header "Н" before the source's return node
        double releasedHeat;       // Gcal/h, worked out below
        std::string makeUpHeatRow; // empty where no row is expected
    };
    // Temperatures: source 95, consumer inlet 94, consumer outlet 60, header
    // 59.5, source return 59 (60 -> 59 straight back without a header). Flows:
    // 42 t/h out, 40 through the consumer, 2 drawn off at 94, 2 made up.
    // Consumption and losses: consumer 40·34, draw-off 2·94, supply pipe
    // 42·1, return pipes 40·0.5 + 42·0.5 (with the header) or 40·1 (without).
    // With the header: 1360 + 188 + 42 + 20 + 21 = 1631 Mcal/h; the source
    // row gives 95·42 − 59·42 = 1512 and the make-up 2·59.5 = 119.
    // Without: 1360 + 188 + 42 + 40 = 1630 = 95·42 − 59·40, the source row alone.
    const Case cases[] = {
        {"header", true, 1.631, "  Тепло подпитки .................................       0.12       2.00\n"},
        {"source return", false, 1.630, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThermalTestNetwork network;
        NetNode& sourceSupply = network.node("ИСТ", U'П', kNodeHeatSource);
        NetNode& sourceReturn = network.node("ИСТ", U'О', kNodeHeatSource);
        NetNode& supply = network.node("C", U'П', kNodeRealConsumer);
        NetNode& back = network.node("C", U'О', kNodeRealConsumer);
        NetNode& atmosphere = network.net.FindOrAddNode(atmosphereNodeKey());
        atmosphere.kind = kNodeAtmosphere;
        network.pipe(sourceSupply, supply, 42.0, 100.0, 200.0, 0.0);
        network.branch(kBranchRealConsumer, supply, back, 40.0);
        network.branch(kBranchRealConsumer, supply, atmosphere, 2.0);
        std::map<const NetNode*, double> temperature{{&sourceSupply, 95.0},
                                                     {&supply, 94.0},
                                                     {&back, 60.0},
                                                     {&atmosphere, 94.0},
                                                     {&sourceReturn, 59.0}};
        if (c.atHeader) {
            NetNode& header = network.node("Н", U'О', kNodeMakeup);
            header.fixedHeadIndex = 0;
            // Return branches keep the supply pipe's orientation.
            network.pipe(sourceReturn, header, -42.0, 100.0, 200.0, 0.0);
            network.pipe(header, back, -40.0, 100.0, 200.0, 0.0);
            temperature[&header] = 59.5;
        } else {
            // Fixed supply and return heads at the source itself.
            sourceSupply.fixedHeadIndex = 0;
            sourceReturn.fixedHeadIndex = 1;
            network.pipe(sourceReturn, back, -40.0, 100.0, 200.0, 0.0);
        }
        network.prepare();
        std::vector<double> temperatures(temperature.size());
        for (const auto& [node, value] : temperature)
            temperatures[static_cast<std::size_t>(node->headIndex) - network.flows.size()] = value;
        const FragmentField field{network.flows.data(), temperatures.data(),
                                  static_cast<int>(network.flows.size())};

        CapturedRun run;
        FakeThermalLookups lookups;
        ThermalContext context{run, lookups};
        HeatBalanceTotals totals;
        totals.dependentHeatingLoad = 1.360;
        totals.dependentHeatingFlow = 40.0;
        totals.supplyDrawOffLoad = 0.188;
        totals.supplyDrawOffFlow = 2.0;
        totals.supplyPipeLoss = 0.042;
        totals.returnPipeLoss = c.atHeader ? 0.041 : 0.040;
        totals.pipeLoss = totals.supplyPipeLoss + totals.returnPipeLoss;
        const HeatBalanceReport report = printHeatBalance(context, network.net, field, totals);
        EXPECT_NEAR(c.releasedHeat, report.releasedHeat, 1e-9);
        EXPECT_NEAR(2.0, report.makeUpFlow, 1e-12);
        const std::string released = text::formatC("%10.2f", c.releasedHeat);
        const std::string expected =
            "Отпущенное тепло\n  Источник : [1     ИСТ                       П] . " +
            text::formatC("%10.2f", c.atHeader ? 1.512 : 1.630) + "      42.00\n" + c.makeUpHeatRow +
            "  Всего .......................................... " + released +
            "\n\n  Подпитка .......................................                  2.00\n";
        EXPECT_NE(std::string::npos, run.protocolText.find(expected)) << run.protocolText;
        // Consumption and losses close on the released heat.
        EXPECT_NE(
            std::string::npos,
            run.protocolText.find("  Всего .......................................... " + released + "\n\n",
                                  run.protocolText.find("Тепловые потери")));
    }
}

TEST_F(SmallFragmentTest, FragmentPassChecksThenComputes) {
    lookups.schemes["1"] = CalcSchemeRecord{.kod_rs = "1", .kod_ist = "7"};
    lookups.graphTypes["7"] = U'T';
    lookups.graphs["7"] = GraphTemperatures4{95.0, 70.0, 95.0, 95.0};
    network.prepare();
    ThermalRegimeParameters parameters;
    parameters.outdoorTemperature = -10.0;
    FragmentThermal pass;
    EXPECT_EQ(FragmentThermalOutcome::Computed,
              runFragmentThermal(context, network.net, network.flows.data(), parameters, pass));
    EXPECT_NEAR(95.0, pass.field(network.flows.data()).temperatureOf(n("ИСТ", U'П')), 1e-9);
    EXPECT_EQ(0, run.flags.regimeExitCode());

    lookups.graphs.clear();
    EXPECT_EQ(FragmentThermalOutcome::InputsRefused,
              runFragmentThermal(context, network.net, network.flows.data(), parameters, pass));
    EXPECT_EQ(2, run.flags.regimeExitCode());
    EXPECT_EQ("Не рассчитан температурный график для источника \"7\" в Расчетной схеме 1\n",
              run.protocolText);
}

// The atmosphere is shared by every fragment. While one fragment is solved,
// its row mixes that fragment's draw-off only: a consumer branch of another
// fragment into the atmosphere keeps the flow index its own numbering gave
// it, which reads a flow of this fragment, and it must not count.
TEST_F(ThermalRegimeTest, TheAtmosphereMixesOnlyTheDrawOffOfItsFragment) {
    NetNode& source = network.node("ИСТ", U'П', kNodeHeatSource);
    NetNode& consumer = network.node("C", U'П', kNodeRealConsumer);
    NetNode& atmosphere = network.net.FindOrAddNode(atmosphereNodeKey());
    atmosphere.kind = kNodeAtmosphere;
    NetNode& elsewhere = network.node("Д", U'П', kNodeRealConsumer);
    network.net.setHeatLoad(elsewhere, 0.5);
    // 2 t/h from the source, through a section that loses nothing, drawn off
    // by the consumer (no load) into the atmosphere.
    network.pipe(source, consumer, 2.0, 100.0, 100.0, 0.0);
    network.branch(kBranchRealConsumer, consumer, atmosphere, 2.0);
    NetBranch* other = network.net.AddBranch(elsewhere.Key(), atmosphere.Key(), true);
    other->kind = kBranchRealConsumer;
    other->flowIndex = 0;
    // The stage driver's marking: the fragment of the source, with the
    // atmosphere's links into it.
    network.net.ResetMarks();
    atmosphere.fragmentMark = -2;
    FragmentHubLinks atmosphereLinks;
    markFragment(&source, nullptr, nullptr, &atmosphereLinks.links);
    HubLinkOrder(&atmosphere).order(atmosphereLinks);
    ASSERT_EQ(atmosphereLinks.links.size(), 1u);
    network.prepare();
    elsewhere.fragmentMark = -1;
    elsewhere.headIndex = -1;
    network.net.setFragmentHub(&atmosphere, &atmosphereLinks);
    ThermalRegimeParameters parameters;
    parameters.outdoorTemperature = -10.0;
    ASSERT_EQ(1, runThermalRegime(context, network.net, network.flows.data(), temperatures, heatLoss,
                                  parameters, state));
    // The consumer's water, 95 °C, arrives unchanged; the other fragment's
    // 0.5 Gcal/h taken from it would give 95 − 0.5e6 / 2000 < −10 instead.
    EXPECT_EQ(95.0, t(consumer));
    EXPECT_EQ(95.0, t(atmosphere));
}

TEST(SectionHeatLoss, ColumnChoosesTheSpecificLoss) {
    FakeThermalLookups lookups;
    lookups.beta = 1.2;
    NetBranch section;
    section.figures().data1 = 250.0;    // m
    section.figures().data5 = 0.9;      // insulation factor
    section.figures().heatLoss1 = 40.0; // at the run's outdoor temperature
    section.figures().heatLoss2 = 55.0; // at the design outdoor temperature
    section.figures().heatLoss3 = 30.0; // at the mean annual outdoor temperature
    const struct {
        int option;
        double specific;
    } cases[] = {{0, 55.0}, {1, 30.0}, {2, 40.0}, {7, 40.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(1.2 * c.specific * 250.0 * 0.9 * 1e-6,
                         sectionHeatLoss(lookups, section, heatLossColumnOf(c.option)))
            << c.option;
    }
}

TEST(BalanceRow, LayoutAndDecimals) {
    const struct {
        const char* label;
        double load, flow;
        const char* text;
    } cases[] = {
        {"Вентиляция", 0.05, 0.0,
         "  Вентиляция ..................................... "
         "     0.050\n"},
        {"Вентиляция", 0.1, 12.5,
         "  Вентиляция ..................................... "
         "      0.10      12.50\n"},
        {"Подпитка", 0.0, 3.25,
         "  Подпитка ....................................... "
         "                 3.25\n"},
        {"Всего", 0.0000001, 0.0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, balanceRowText(c.label, c.load, c.flow)) << c.label << " " << c.load;
}

TEST_F(ThermalRegimeTest, PipeChainFollowsTheAnalyticCoolingLaw) {
    // k = 1 kcal/(h·m²·K), d = 0.1 m, G = 5000 kg/h, c = 1 kcal/(kg·K), air at 5 °C.
    constexpr int kSections = 100;
    constexpr double kLength = 10.0, kTransfer = 1.0, kDiameter = 0.1, kFlow = 5000.0, kStart = 90.0,
                     kAir = 5.0;
    const double pi = std::acos(-1.0);
    const auto analytic = [&](double x) {
        return kAir + (kStart - kAir) * std::exp(-kTransfer * pi * kDiameter * x / (kFlow * 1.0));
    };
    lookups.supplyTemperature = kStart;
    std::vector<NetNode*> nodes;
    nodes.push_back(&network.node("N000", U'П', kNodeHeatSource));
    for (int i = 1; i <= kSections; ++i) {
        nodes.push_back(&network.node(text::formatC("N%03d", i), U'П'));
        // Specific loss of the section at the water temperature of its middle.
        const double middle = analytic((i - 0.5) * kLength);
        network.pipe(*nodes[i - 1], *nodes[i], kFlow / 1000.0, kLength, kDiameter * 1000.0,
                     kTransfer * pi * kDiameter * (middle - kAir));
    }
    ASSERT_EQ(1, regime(-20.0));
    for (int i = 0; i <= kSections; ++i)
        EXPECT_NEAR(analytic(i * kLength), t(*nodes[i]), 0.01) << i;
}

TEST_F(ThermalRegimeTest, LongChainAgainstKeyOrderConverges) {
    // Keys ascend against the flow: a sweep in key order would move the
    // temperature one section per sweep; the flow order settles it at once.
    constexpr int kSections = 2000;
    std::vector<NetNode*> nodes;
    nodes.push_back(&network.node(text::formatC("N%05d", kSections), U'П', kNodeHeatSource));
    for (int i = 1; i <= kSections; ++i) {
        nodes.push_back(&network.node(text::formatC("N%05d", kSections - i), U'П'));
        network.pipe(*nodes[i - 1], *nodes[i], 10.0, 10.0, 100.0, 20.0);
    }
    ASSERT_EQ(1, regime(-20.0));
    EXPECT_TRUE(state.converged);
    // 20 kcal/(h·m) · 10 m / 10000 kg/h = 0.02 °C per section.
    EXPECT_NEAR(95.0 - 0.02 * kSections, t(*nodes.back()), 1e-6);
    EXPECT_NEAR(95.0 - 0.02 * 1000, t(*nodes[1000]), 1e-6);
    EXPECT_EQ(0, run.flags.thermalSkippedFlag);
}

TEST_F(ThermalRegimeTest, CirculationWithoutSourceStopsWithALine) {
    NetNode& a = network.node("A");
    NetNode& b = network.node("B");
    NetNode& c = network.node("C");
    network.pipe(a, b, 10.0, 100.0, 100.0, 20.0);
    network.pipe(b, c, 10.0, 100.0, 100.0, 20.0);
    network.pipe(c, a, 10.0, 100.0, 100.0, 20.0);
    EXPECT_EQ(0, regime(-20.0));
    EXPECT_FALSE(state.converged);
    EXPECT_FALSE(state.valid);
    EXPECT_EQ("Тепловой расчет фрагмента [1     A                         П] не сошелся за 500 итераций\n",
              run.protocolText);
    EXPECT_EQ(2, run.flags.regimeExitCode());
}

TEST_F(ThermalRegimeTest, NoPipeLossesAndClampToOutdoor) {
    NetNode& source = network.node("S", U'П', kNodeHeatSource);
    NetNode& end = network.node("T");
    network.pipe(source, end, 10.0, 1000.0, 100.0, 20.0);
    ASSERT_EQ(1, regime(-20.0, true));
    EXPECT_EQ(0.0, heatLoss[0]);
    EXPECT_NEAR(95.0, t(end), 1e-9);

    // A loss larger than the water carries would cool below the air: raised to it.
    lookups.beta = 1000.0;
    ASSERT_EQ(1, regime(-20.0));
    EXPECT_EQ(-20.0, t(end));
}

// A real consumer "C" heating with radiators by its 95/70 design.
class ThermalSchemeTest : public ThermalRegimeTest {
protected:
    ThermalSchemeTest() {
        lookups.designs["1"] = testing::designTemperatures9570();
        lookups.reals[owner] = testing::realConsumer("C", 1.0);
        ConsumerDesignFlows f;
        f.G_otoplz = 40.0;
        lookups.flows[owner] = f;
    }
    NetNode& schemeNode(const char* name) {
        NetNode& n = network.net.FindOrAddNode(owner + formatNodeName("1", name, U'П'));
        n.kind = kNodePlain;
        return n;
    }
    const std::string owner = formatNodeName("1", "C", U' ');
};

TEST_F(ThermalSchemeTest, RadiatorsAndElevatorInTheScheme) {
    // Hand values of the radiator law at tn = -10 and G = 40 t/h (bisection script).
    const struct {
        const char* name;
        int kind;
        double supply, mixing, outlet;
    } cases[] = {
        {"radiators", kBranchRadiators, 80.0, 0.0, 61.89907335},
        {"elevator", kBranchElevator, 120.0, 1.5, 94.45409268},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        network.net.ClearBranches();
        network.flows.clear();
        lookups.supplyTemperature = c.supply;
        NetNode& source = network.node("S", U'П', kNodeHeatSource);
        NetNode& inlet = schemeNode("R1");
        NetNode& outlet = schemeNode("R2");
        network.branch(kBranchGateValve, source, inlet, 40.0);
        NetBranch& device = network.branch(c.kind, inlet, outlet, 40.0);
        device.setTarget(1.0);
        device.setLowerLimit(c.mixing);
        ASSERT_EQ(1, regime(-10.0));
        EXPECT_NEAR(c.supply, t(inlet), 1e-9);
        EXPECT_NEAR(c.outlet, t(outlet), 1e-6);
    }
}

TEST_F(ThermalSchemeTest, ADeviceOnTheConsumersOwnNodesRunsItsModel) {
    // A scheme whose connection nodes are the consumer's: the radiators join
    // C's supply and return nodes. The model, not the design load, sets the
    // outlet: the hand value of the radiator law above.
    lookups.supplyTemperature = 80.0;
    NetNode& source = network.node("S", U'П', kNodeHeatSource);
    NetNode& supply = network.node("C", U'П', kNodeRealConsumer);
    NetNode& back = network.node("C", U'О', kNodeRealConsumer);
    network.branch(kBranchGateValve, source, supply, 40.0);
    NetBranch& device = network.branch(kBranchRadiators, supply, back, 40.0);
    device.setTarget(1.0);
    ASSERT_EQ(1, regime(-10.0));
    EXPECT_NEAR(61.89907335, t(back), 1e-6);
}

TEST_F(ThermalSchemeTest, ConsumerLinkedByNodeFlowsReturnsThroughItsTwin) {
    lookups.supplyTemperature = 80.0;
    NetNode& source = network.node("S", U'П', kNodeHeatSource);
    NetNode& supply = network.node("C", U'П', kNodeRealConsumer);
    NetNode& back = network.node("C", U'О', kNodeRealConsumer);
    network.pipe(source, supply, 40.0, 100.0, 150.0, 0.0);
    // The consumer's circulating 40 t/h leave at its supply node and come back at its return node.
    supply.extFlow = 40.0;
    back.extFlow = -40.0;
    network.net.setExtFlow2(back, 0.0);
    network.net.setHeatLoad(back, 1.0);
    ASSERT_EQ(1, regime(-10.0));
    EXPECT_NEAR(80.0, t(supply), 1e-9);
    EXPECT_NEAR(61.89907335, t(back), 1e-6);
}

TEST_F(ThermalRegimeTest, ExchangerInAGeneralConsumerIsReportedNotUsed) {
    const GeneralConsumerRecord general = testing::generalConsumer("G");
    lookups.designs["1"] = testing::designTemperatures9570();
    const std::string owner = formatNodeName("1", "G", U' ');
    lookups.generals[owner] = general;
    NetNode& source = network.node("S", U'П', kNodeHeatSource);
    NetNode& inlet = network.net.FindOrAddNode(owner + formatNodeName("1", "E1", U'П'));
    NetNode& outlet = network.net.FindOrAddNode(owner + formatNodeName("1", "E2", U'П'));
    inlet.kind = outlet.kind = kNodePlain;
    network.branch(kBranchGateValve, source, inlet, 5.0);
    NetBranch& exchanger = network.branch(kBranchHeatExchanger, inlet, outlet, 5.0);
    exchanger.setTarget(0.1);
    exchanger.auxCode = 11;
    EXPECT_EQ(0, regime(-20.0));
    EXPECT_EQ("Страшная ошибка!! Теплообменник " + NetNode::DisplayName(inlet) + " - " +
                  NetNode::DisplayName(outlet) + " в схеме обобщенного потребителя\n",
              run.protocolText);
    EXPECT_EQ(2, run.flags.thermalSkippedFlag);
}

// A fragment of one heat source with complete thermal inputs.
struct ThermalInputCheck {
    ThermalInputCheck() {
        lookups.schemes["1"] = CalcSchemeRecord{.kod_rs = "1", .kod_ist = "7"};
        lookups.graphTypes["7"] = U'T';
        lookups.graphs["7"] = GraphTemperatures4{95.0, 70.0, 95.0, 95.0};
        source = &network.node("S", U'П', kNodeHeatSource);
        network.prepare();
    }
    bool check(double tn) { return checkThermalInputs(context, network.net, tn); }

    CapturedRun run;
    FakeThermalLookups lookups;
    ThermalContext context{run, lookups};
    ThermalTestNetwork network;
    NetNode* source = nullptr;
};

TEST(ThermalInputCheck, MessagesInOrder) {
    const struct {
        const char* name;
        std::function<void(ThermalInputCheck&)> setUp;
        double tn;
        bool accepted;
        const char* text;
    } cases[] = {
        {"complete", [](auto&) {}, -10.0, true, ""},
        {"at t_or", [](auto&) {}, -25.0, true, ""},
        {"at t_vnew", [](auto&) {}, 8.0, true, ""},
        {"summer", [](auto& f) { f.run.options.seasonCode = 1; }, -40.0, true, ""},
        {"no system", [](auto& f) { f.lookups.hasSystem = false; }, -10.0, false,
         "Не задана Система теплоснабжения\n"},
        {"too cold", [](auto&) {}, -30.5, false, "Температура наружного воздуха должна быть от -25 до 8\n"},
        {"empty kod_ist", [](auto& f) { f.lookups.schemes["1"].kod_ist.clear(); }, -10.0, false,
         "Не задан \"Код теплогенерирующей установки источника тепла\" в свойствах Расчетной схемы \n"},
        {"no scheme", [](auto& f) { f.lookups.schemes.clear(); }, -10.0, false,
         "Не задан \"Код теплогенерирующей установки источника тепла\" в свойствах Расчетной схемы \n"},
        {"no graph", [](auto& f) { f.lookups.graphTypes.clear(); }, -10.0, false,
         "Не задан температурный график для источника \"7\" в Расчетной схеме 1\n"},
        {"graph not computed", [](auto& f) { f.lookups.graphs.clear(); }, -10.0, false,
         "Не рассчитан температурный график для источника \"7\" в Расчетной схеме 1\n"},
        {"no source", [](auto& f) { f.source->kind = kNodePlain; }, -10.0, false,
         "Источник тепла не задан, тепловой расчет не производится\n"},
        {"thermal error", [](auto& f) { f.run.setThermalError(); }, -10.0, false,
         "Ошибка в данных, тепловой расчет не производится\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThermalInputCheck fresh;
        c.setUp(fresh);
        EXPECT_EQ(c.accepted, fresh.check(c.tn));
        EXPECT_EQ(c.text, fresh.run.protocolText);
    }
}

TEST(ThermalInputCheck, BoundaryTemperatureOutweighsAThermalError) {
    ThermalInputCheck f;
    f.source->kind = kNodePlain;
    f.source->fixedHeadIndex = 0;
    NetNode& twin = f.network.node("S", U'О');
    twin.fragmentMark = -1;
    f.network.net.setTemperature(twin, 90.0);
    f.run.setThermalError();
    EXPECT_TRUE(f.check(-10.0));
    EXPECT_EQ("", f.run.protocolText);
}

} // namespace
} // namespace pelta::engine
