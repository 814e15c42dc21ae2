/*
 * Works out how far hot-water exchangers and air heaters cool the network water at a given flow.
 * Design temperatures and loads first yield a parameter Φ for the stage, chosen by which hot-water
 * load the consumer has; Φ and the ratio of the two flows yield an effectiveness, and this times
 * the smaller flow and the inlet difference is the heat. hotWaterStageRegime returns both outlet
 * temperatures from a given heated inlet, while hotWaterHeaterStage finds that inlet itself and
 * also covers the independent heating exchanger. Flows are in kg/h and heat in kcal/h, so design
 * flows in t/h are multiplied by 1000. Undefined design data are reported and replaced by Φ = 1 or
 * by unchanged water.
 */
#include "engine/calc/thermal/hotwaterheaters.h"

#include "engine/calc/thermal/heatingsystems.h"
#include "engine/input/nodekey.h"
#include "platform/text/numtext.h"

#include <algorithm>
#include <cmath>

namespace pelta::engine {

namespace {

// Φ = Q/(Δtlog·√(W1·W2)); nullopt where the design data leave it undefined
// (a zero or missing mean difference, zero or negative water equivalents).
std::optional<double> parameterOf(double heat, double logMean, double heatingFlow, double heatedFlow) {
    // A negative product makes the root NaN and a zero scale makes the quotient infinite or NaN,
    // so the tests after the division catch both. For 1e6 kcal/h, a mean of 20 K and two flows of
    // 20000 kg/h, Φ is 2.5.
    const double scale = logMean * std::sqrt(heatingFlow * heatedFlow);
    const double phi = heat / scale;
    if (!std::isfinite(phi) || scale == 0.0)
        return std::nullopt;
    return phi;
}

// The logarithmic mean where a zero mean counts as 1.
double logMeanOrOne(double a, double b) {
    // The mean is 0 when the end differences disagree in sign or one is zero. Counting it as 1 K
    // keeps Φ defined, where the plain mean would make parameterOf return nullopt.
    const double logMean = logMeanTemperatureDifference(a, b);
    return logMean == 0.0 ? 1.0 : logMean;
}

// Water equivalent of the heating water of independent or dependent heating (per K, in Gcal/h).
double heatingWaterPerKelvin(const RealConsumerRecord& consumer, const DesignTempsRecord& design,
                             double independentSupply, double independentReturn) {
    // Independent heating takes precedence, as in heatingRegime. The callers multiply by 1e6 to
    // get kg/h: 0.8 Gcal/h over an 80 K drop is 0.01, or 10000 kg/h.
    if (consumer.otopln != 0.0)
        return consumer.otopln / (independentSupply - independentReturn);
    return consumer.otoplz / (design.Tr_co_1_zco - design.Tr_co_2_zco);
}

bool isAutomated(const RealConsumerRecord& consumer) {
    // The letter compared is the Cyrillic А, not the Latin one that looks the same.
    return firstCharOf(consumer.pr_avtomat) == U'А';
}

} // namespace

double hotWaterLoadKcal(const ThermalContext& context, const RealConsumerRecord& consumer) {
    const double sum = consumer.gvpr + consumer.gvsm + consumer.gvps + consumer.gvpw;
    double load = sum;
    // Maximum scales the whole sum by one coefficient, so 0.5 Gcal/h with gvs_max = 2.4 becomes
    // 1.2. Design and Balance weight each load with its own coefficient instead.
    switch (context.dhwMode()) {
    case DhwMode::Maximum:
        load = sum * consumer.gvs_max;
        break;
    case DhwMode::Design:
    case DhwMode::Balance: {
        const DhwBalanceCoefs k = context.lookups.dhwBalanceCoefs();
        load = k.pr * consumer.gvpr + k.sm * consumer.gvsm + k.ps * consumer.gvps + k.pw * consumer.gvpw;
        break;
    }
    case DhwMode::WeeklyAverage:
    // NotCounted still yields the plain sum, so a caller that must ignore hot water has to test
    // the mode itself, as both stage functions do before they ask for the flow.
    case DhwMode::NotCounted:
        break;
    }
    return load * 1e6;
}

double hotWaterDesignFlow(const ThermalContext& context, const RealConsumerRecord& consumer,
                          const DesignTempsRecord& design) {
    // Zero doubles as the sign that the water has no rise to be heated through; the stage
    // functions test for it before dividing by the flow. Otherwise 1.1e6 kcal/h over 55 K gives
    // 20000 kg/h.
    if (consumer.Tr_gvs <= design.Tx)
        return 0.0;
    return hotWaterLoadKcal(context, consumer) / (consumer.Tr_gvs - design.Tx);
}

std::optional<double> designParameterParallel(const RealConsumerRecord& consumer,
                                              const ConsumerDesignFlows& flows,
                                              const DesignTempsRecord& design) {
    // The design heat uses the maximum coefficient whatever the hot-water mode is, because Φ
    // describes the exchanger and not the current regime.
    const double heat = consumer.gvs_max * consumer.gvpr * 1e6;
    const double heatingFlow = flows.G_gvpr * 1000.0;
    const double heatedFlow = heat / (consumer.Tr_gvs - design.Tx);
    // Counter-flow ends: leaving network water against cold water, and entering network water
    // against finished hot water.
    const double logMean =
        logMeanOrOne(design.T2_isl_2stup_pr - design.Tx, design.T1_isl_2stup - consumer.Tr_gvs);
    return parameterOf(heat, logMean, heatingFlow, heatedFlow);
}

std::optional<double> designParameterSequentialStage1(const ThermalContext& context,
                                                      const RealConsumerRecord& consumer,
                                                      const DesignTempsRecord& design) {
    const double balanceHeat = consumer.gvps * context.lookups.dhwBalanceCoefs().ps * 1e6;
    const double heating = heatingWaterPerKelvin(consumer, design, design.Tr_to_1_nco, design.Tr_to_2_nco);
    const double heatedRise = consumer.Tr_gvs - design.Tx;
    // The heated water leaves the first stage delta_tg_ps below the network water that enters it.
    // This temperature divides the heating between the two stages.
    const double firstStageWarmEnd = design.T2_isl_2stup_ps - design.delta_tg_ps;
    // The second stage's network water is left out for graph type 'П' alone; a missing scheme or
    // type keeps it counted.
    bool countSecondStage = true;
    if (const CalcSchemeRecord* scheme = context.lookups.findCalcScheme(consumer.kod)) {
        if (const auto type = context.lookups.tempGraphType(scheme->kod_ist))
            countSecondStage = *type != U'П';
    }
    // The second stage's share of the heat divided by the network drop across it, which gives
    // kg/h.
    const double secondStage = countSecondStage
                                   ? (consumer.Tr_gvs - firstStageWarmEnd) * balanceHeat /
                                         (design.T1_isl_2stup - design.T2_isl_2stup_ps) / heatedRise
                                   : 0.0;
    const double heatingFlow = secondStage + heating * 1e6;
    const double heatedFlow = balanceHeat / heatedRise;
    // The first stage covers the rise from Tx to its warm end. With Tx = 5, hot water at 60,
    // T2_isl_2stup_ps = 42 and a delta of 7, the warm end is 35 and the share is 30/55.
    const double stageHeat = balanceHeat * (firstStageWarmEnd - design.Tx) / heatedRise;
    double outlet = design.T2_isl_2stup_ps - stageHeat / heatingFlow;
    // An outlet colder than the incoming cold water is impossible and would turn the cold-end
    // difference negative, leaving no log mean; a 1 K difference is used instead.
    if (outlet < design.Tx)
        outlet = design.Tx + 1.0;
    const double logMean = logMeanTemperatureDifference(outlet - design.Tx, design.delta_tg_ps);
    return parameterOf(stageHeat, logMean, heatingFlow, heatedFlow);
}

std::optional<double> designParameterMixedStage1(const RealConsumerRecord& consumer,
                                                 const ConsumerDesignFlows& flows,
                                                 const DesignTempsRecord& design) {
    const double heat = consumer.gvs_max * consumer.gvsm * 1e6;
    const double heatedFlow = heat / (consumer.Tr_gvs - design.Tx);
    // What remains after the second stage has heated the water from the first stage's warm end to
    // Tr_gvs; it equals heatedFlow times the rise from Tx to that end.
    const double stageHeat =
        heat - heatedFlow * (consumer.Tr_gvs - (design.T2_isl_2stup_sm - design.delta_tg_sm));
    // The first stage is heated by all these flows together, whereas the second stage counts
    // G_gvsm without the other three.
    const double heatingFlow = (flows.G_gvsm + flows.G_ventil + flows.G_otopln + flows.G_otoplz) * 1000.0;
    const double logMean = logMeanTemperatureDifference(
        design.delta_tg_sm, design.T2_isl_2stup_sm - stageHeat / heatingFlow - design.Tx);
    return parameterOf(stageHeat, logMean, heatingFlow, heatedFlow);
}

std::optional<double> designParameterMixedStage2(const RealConsumerRecord& consumer,
                                                 const ConsumerDesignFlows& flows,
                                                 const DesignTempsRecord& design) {
    const double heat = consumer.gvs_max * consumer.gvsm * 1e6;
    const double heatingFlow = flows.G_gvsm * consumer.gvs_max * 1000.0;
    const double heatedFlow = heat / (consumer.Tr_gvs - design.Tx);
    // The complement of the first stage's heat: at 10000 kg/h, with a warm end of 35 between 5 and
    // 60, this stage takes 250000 kcal/h and the first 300000.
    const double stageHeat = heatedFlow * (consumer.Tr_gvs - (design.T2_isl_2stup_sm - design.delta_tg_sm));
    const double logMean = logMeanOrOne(design.T1_isl_2stup - consumer.Tr_gvs, design.delta_tg_sm);
    return parameterOf(stageHeat, logMean, heatingFlow, heatedFlow);
}

std::optional<double> designParameterPwStage2(const ThermalContext& context,
                                              const RealConsumerRecord& consumer,
                                              const DesignTempsRecord& design) {
    const double heat = consumer.gvs_max * consumer.gvpw * 1e6;
    const double heatedFlow = heat / (consumer.Tr_gvs - design.Tx);
    const double heating = heatingWaterPerKelvin(consumer, design, design.Tr_to_1_pw, design.Tr_to_2_pw);
    // The stage's network water is the flow for the balance hot-water load plus the heating water,
    // both in kg/h.
    const double heatingFlow = context.lookups.dhwBalanceCoefs().pw * consumer.gvpw * 1e6 /
                                   (design.T1_isl_2stup - design.T2_isl_2stup_pw) +
                               heating * 1e6;
    const double outlet = design.T1_isl_2stup - heat / heatingFlow;
    // The heated water goes from Tx to Tr_gvs in this one stage, so its cold end is compared with
    // Tx. Ends of opposite sign give a zero mean and therefore no parameter.
    const double logMean =
        logMeanTemperatureDifference(outlet - design.Tx, design.T1_isl_2stup - consumer.Tr_gvs);
    return parameterOf(heat, logMean, heatingFlow, heatedFlow);
}

std::optional<double> designParameterSequentialStage2(ThermalContext& context,
                                                      const RealConsumerRecord& consumer,
                                                      const DesignTempsRecord& design) {
    // The loop settles in a few passes on sound data; the cap ends it on data where it would not.
    constexpr int kMaxPasses = 100;
    const double heat = consumer.gvs_max * consumer.gvps * 1e6;
    const double heatedRise = consumer.Tr_gvs - design.Tx;
    const double heatedFlow = heat / heatedRise;
    const double heating = heatingWaterPerKelvin(consumer, design, design.Tr_to_1_ps, design.Tr_to_2_ps);
    // The same sum as in the first stage's formula, but with the second-stage part counted for
    // every graph type and the heating part taken from the ps temperatures.
    const double heatingFlow = context.lookups.dhwBalanceCoefs().ps * consumer.gvps * 1e6 *
                                   (consumer.Tr_gvs - (design.T2_isl_2stup_ps - design.delta_tg_ps)) /
                                   (design.T1_isl_2stup - design.T2_isl_2stup_ps) / heatedRise +
                               heating * 1e6;
    // The flows are divisors and go under a root below; bad temperatures, such as hot water no
    // warmer than cold, are stopped here before the loop.
    if (!std::isfinite(heatingFlow) || !std::isfinite(heatedFlow) || heatingFlow <= 0.0 || heatedFlow <= 0.0)
        return std::nullopt;
    const double smaller = std::min(heatingFlow, heatedFlow);
    const double ratio = smaller / std::max(heatingFlow, heatedFlow);
    const double firstPhi = designParameterSequentialStage1(context, consumer, design).value_or(1.0);
    const double firstEffectiveness = 1.0 / (std::sqrt(ratio) / firstPhi + 0.35 * ratio + 0.65);
    // Starting guess for the loop: the first stage heats the water up to its design warm end.
    double firstHeat = (design.T2_isl_2stup_ps - design.delta_tg_ps - design.Tx) * heatedFlow;
    double afterStage = design.T1_isl_2stup;
    double heatedAfterFirst = design.Tx;
    // The stages depend on each other through the heating system: the second stage cools the
    // network water, heating cools it further, and that return water heats the first stage. Each
    // pass follows this path and corrects the first stage's heat.
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // The second stage supplies what the first does not, so a larger firstHeat leaves warmer
        // water for heating.
        afterStage = (heatingFlow * design.T1_isl_2stup - (heat - firstHeat)) / heatingFlow;
        const HeatingRegimeResult heatingReturn =
            heatingRegime(context, consumer, design, heatingFlow, design.tn_isl, afterStage, false);
        heatedAfterFirst = (heatedFlow * design.Tx + firstHeat) / heatedFlow;
        const double newHeat = (heatingReturn.returnTemperature - design.Tx) * firstEffectiveness * smaller;
        // Settled at a change of 0.1 %: from 300000 to 299800 is 0.07 % and ends the loop. A zero
        // newHeat is accepted at once, as it would be the divisor.
        const bool settled = newHeat == 0.0 || std::fabs((firstHeat - newHeat) / newHeat) <= 0.001;
        firstHeat = newHeat;
        if (settled)
            break;
    }
    const double logMean =
        logMeanTemperatureDifference(afterStage - heatedAfterFirst, design.T1_isl_2stup - consumer.Tr_gvs);
    // The second stage is rated for the heat left over from the first, between the temperatures of
    // the last pass.
    return parameterOf(heat - firstHeat, logMean, heatingFlow, heatedFlow);
}

double designExchangerParameter(ThermalContext& context, int stage, const RealConsumerRecord& consumer,
                                const ConsumerDesignFlows& flows, const DesignTempsRecord& design) {
    std::optional<double> phi = 1.0; // no scheme load for the stage: a neutral parameter
    // The order decides when a consumer has several loads: gvpr wins for both stages, then gvps,
    // and gvsm comes last. A gvpw load has a formula for the second stage only, so alone it leaves
    // the first stage at 1.
    if (consumer.gvpr != 0.0)
        phi = designParameterParallel(consumer, flows, design);
    else if (stage == 1 && consumer.gvps != 0.0)
        phi = designParameterSequentialStage1(context, consumer, design);
    else if (stage == 1 && consumer.gvsm != 0.0)
        phi = designParameterMixedStage1(consumer, flows, design);
    else if (stage != 1 && consumer.gvps != 0.0)
        phi = designParameterSequentialStage2(context, consumer, design);
    else if (stage != 1 && consumer.gvpw != 0.0)
        phi = designParameterPwStage2(context, consumer, design);
    else if (stage != 1 && consumer.gvsm != 0.0)
        phi = designParameterMixedStage2(consumer, flows, design);
    // Nullopt means the formula had no finite result; the message names the stage and the
    // consumer, and the calculation goes on with the neutral 1.
    if (!phi) {
        const std::string name = bracketNodeName(consumer.kod, consumer.uzel);
        context.reportDataError(
            name, text::formatC("Расчетный параметр %d ступени подогревателя ГВС не определен у ", stage) +
                      name + "\n");
        return 1.0;
    }
    return *phi;
}

double effectivenessFromParameter(double phi, double flowA, double flowB) {
    const double smaller = std::min(flowA, flowB);
    const double larger = std::max(flowA, flowB);
    const double ratio = larger > 0.0 ? smaller / larger : 0.0;
    const double root = ratio > 0.0 ? std::sqrt(ratio) : 0.0;
    // Φ = 0 would divide by zero in the next formula, so it counts as full effectiveness.
    if (root != 0.0 && phi == 0.0)
        return 1.0;
    // Equal flows and Φ = 2 give 1/(0.5 + 0.35 + 0.65) = 0.67. With a zero flow the root term
    // drops out, and 1/0.65 is then limited to 1.
    const double effectiveness = 1.0 / ((root != 0.0 ? root / phi : 0.0) + 0.35 * ratio + 0.65);
    // Also catches a NaN or negative Φ, so callers get a value above 0 and at most 1.
    if (!std::isfinite(effectiveness) || effectiveness > 1.0 || effectiveness <= 0.0)
        return 1.0;
    return effectiveness;
}

double heatExchangerEffectiveness(ThermalContext& context, int stage, const RealConsumerRecord& consumer,
                                  const ConsumerDesignFlows& flows, const DesignTempsRecord& design,
                                  double flow) {
    // The heated flow follows the current hot-water mode and the network flow is the actual one,
    // while Φ comes from the design data.
    const double heatedFlow = hotWaterDesignFlow(context, consumer, design);
    const double phi = designExchangerParameter(context, stage, consumer, flows, design);
    return effectivenessFromParameter(phi, heatedFlow, flow);
}

StageOutlets hotWaterStageRegime(ThermalContext& context, int subType, const RealConsumerRecord& consumer,
                                 const ConsumerDesignFlows& flows, const DesignTempsRecord& design,
                                 double flow, double heatingInlet, double heatedInlet) {
    const StageOutlets unchanged{heatingInlet, heatedInlet};
    const int stage = subType == kUpperStage ? 2 : 1;
    // Water that already arrives hotter than required needs no upper stage; with automation
    // neither stream changes.
    if (subType == kUpperStage && heatedInlet > consumer.Tr_gvs && isAutomated(consumer))
        return unchanged;
    // The zero-flow test also protects the division by flow below.
    if (context.dhwMode() == DhwMode::NotCounted || flow == 0.0)
        return unchanged;
    const double heatedFlow = hotWaterDesignFlow(context, consumer, design);
    if (heatedFlow <= 0.0) {
        const std::string name = bracketNodeName(consumer.kod, consumer.uzel);
        context.reportDataError(name, "Температура горячей воды не выше температуры холодной воды у " + name +
                                          "\n");
        return unchanged;
    }
    const double effectiveness = heatExchangerEffectiveness(context, stage, consumer, flows, design, flow);
    // The stream with the smaller flow limits the transfer. With effectiveness 0.6, 10000 kg/h of
    // network water at 85 and 20000 kg/h of cold water at 5, the heat is 480000 kcal/h and the
    // outlets are 37 and 29.
    const double heat = effectiveness * std::min(flow, heatedFlow) * (heatingInlet - heatedInlet);
    StageOutlets out{heatingInlet - heat / flow, heatedInlet + heat / heatedFlow};
    // Automation holds the heated water at Tr_gvs, except for a consumer with a gvpr load and for
    // the second stage of one with a gvsm load.
    if (out.heated > consumer.Tr_gvs && isAutomated(consumer) && consumer.gvpr == 0.0 &&
        !(consumer.gvsm != 0.0 && stage == 2)) {
        out.heated = consumer.Tr_gvs;
        // The outlet must be recomputed from the reduced heat to keep the balance: 20000 kg/h
        // heated from 35 to 60 cools 10000 kg/h by 50 K.
        out.heating = heatingInlet - heatedFlow * (consumer.Tr_gvs - heatedInlet) / flow;
    }
    return out;
}

std::optional<ExchangerOutlet>
hotWaterHeaterStage(ThermalContext& context, int subType, std::optional<char32_t> exchangerOrientation,
                    const RealConsumerRecord& consumer, const ConsumerDesignFlows& flows,
                    const DesignTempsRecord& design, double flow, double designLoad, double inlet,
                    const FragmentField& field, CHeatNetwork& network, double outdoor) {
    if (flow <= 0.0)
        return std::nullopt;
    // Handled before the hot-water mode is tested, since this exchanger serves heating and works
    // even when hot water is not counted.
    if (subType == kIndependentHeatingExchanger) {
        const auto independent = independentHeatingRegime(context, exchangerOrientation, consumer, design,
                                                          flow, designLoad, inlet, outdoor);
        if (!independent)
            return std::nullopt;
        return ExchangerOutlet{independent->returnTemperature,
                               (inlet - independent->returnTemperature) * flow};
    }
    if (context.dhwMode() == DhwMode::NotCounted)
        return ExchangerOutlet{inlet, 0.0};
    const double heatedFlow = hotWaterDesignFlow(context, consumer, design);
    if (heatedFlow <= 0.0) {
        const std::string name = bracketNodeName(consumer.kod, consumer.uzel);
        context.reportDataError(name, "Температура горячей воды не выше температуры холодной воды у " + name +
                                          "\n");
        return ExchangerOutlet{inlet, 0.0};
    }
    double coldInlet = design.Tx;
    // With a gvpr or gvpw load the upper stage starts from cold water, as in their design
    // formulas. Otherwise the water may come preheated, and the first stage is looked up from the
    // consumer's supply node.
    if (subType == kUpperStage && consumer.gvpr == 0.0 && consumer.gvpw == 0.0) {
        const NetNode* supply = network.FindNode(formatNodeName(consumer.kod, consumer.uzel, U'П'));
        const NetNode* first = supply != nullptr ? context.lookups.firstStageNode(supply) : nullptr;
        // Both tests come before the node's temperature is read from the field; if the first stage
        // is not found or fails them, the cold inlet stays at Tx.
        if (first != nullptr && first->fragmentMark != -1 && first->headIndex >= field.offset) {
            const double preheating = field.temperatureOf(*first);
            double firstFlow = 0.0;
            // Adds up the usable branches that have the node at their first end, so water that
            // enters by one branch and leaves by another is not counted twice. The absolute value
            // is needed because the sign of a flow depends on the branch's direction.
            for (BranchLink link = first->incident; link; link = link.next()) {
                const NetBranch* branch = link.branch();
                if (!link.atSecondEnd() && branch->flowIndex >= 0 && !branch->disconnected)
                    firstFlow += std::fabs(field.flowOf(*branch)) * 1000.0;
            }
            const double firstEffectiveness =
                heatExchangerEffectiveness(context, 1, consumer, flows, design, firstFlow);
            // The first stage's heat spread over the heated flow: effectiveness 0.5, 10000 kg/h at
            // 65 and 20000 kg/h at 5 give a rise of 15 K, so the upper stage starts at 20.
            coldInlet = design.Tx + firstEffectiveness * std::min(firstFlow, heatedFlow) *
                                        (preheating - design.Tx) / heatedFlow;
        }
    }
    const double effectiveness =
        heatExchangerEffectiveness(context, subType == kUpperStage ? 2 : 1, consumer, flows, design, flow);
    // The heat moved is divided by the network flow, which the test at the top has shown to be
    // positive.
    const double outlet = inlet - effectiveness * std::min(flow, heatedFlow) * (inlet - coldInlet) / flow;
    return ExchangerOutlet{outlet, (inlet - outlet) * flow};
}

std::optional<AirHeaterOutlets> airHeaterRegime(ThermalContext& context, const RealConsumerRecord& consumer,
                                                double flow, double designLoad, double inlet,
                                                double outdoor) {
    // The design record is looked up here by the consumer's kodtr. Both lookups come before the
    // zero-load test, so a missing record is fatal even for a consumer without an air-heater load.
    const DesignTempsRecord* design = context.lookups.findDesignTemps(consumer.kodtr);
    if (design == nullptr) {
        context.reportFatal("Не создан объект \"Расчетные температуры\"\n");
        return std::nullopt;
    }
    const HeatSystemRecord* system = context.lookups.heatSystem();
    if (system == nullptr) {
        context.reportFatal("Не создан объект \"Система теплоснабжения\"\n");
        return std::nullopt;
    }
    // Without load or flow, or with undefined design data, the water keeps its inlet temperature
    // and the air stays at the outdoor one.
    const AirHeaterOutlets unchanged{inlet, outdoor};
    if (designLoad == 0.0 || flow <= 0.0)
        return unchanged;
    const double airRise = consumer.Tr_tv_cv - system->t_vr;
    const double waterDrop = design->Tr_1_cv - design->Tr_2_cv;
    const double meanDifference =
        (design->Tr_1_cv + design->Tr_2_cv) / 2.0 - (consumer.Tr_tv_cv + system->t_vr) / 2.0;
    const double airFlow = designLoad / airRise;
    const double designWater = designLoad / waterDrop;
    // The divisions above may already have produced infinity or NaN; nothing uses them before this
    // test. The form !(x > 0) rejects NaN too, which x <= 0 would let through.
    if (airRise == 0.0 || waterDrop == 0.0 || meanDifference == 0.0 || !(airFlow > 0.0) ||
        !(designWater > 0.0)) {
        const std::string name = bracketNodeName(consumer.kod, consumer.uzel);
        context.reportDataError(name, "Расчетные температуры калориферной установки не определены у " + name +
                                          "\n");
        return unchanged;
    }
    const double airPower = std::pow(airFlow, 0.4);
    // Calibrates the heat transfer so that the design load results at the design flows; transfer
    // varies with water flow to the power 0.15 and air flow to the power 0.4.
    const double transfer = designLoad / (meanDifference * std::pow(designWater, 0.15) * airPower);
    // The mean water temperature is the inlet less half the water's drop, the mean air temperature
    // the outdoor one plus half the air's rise; the two 0.5 terms carry these halves and allow a
    // direct solution. For 400000 kcal/h, water 150/70 and air from -20 to 20, the design point
    // gives 170/(0.000275 + 0.00005 + 0.0001) = 400000 again.
    const double heat =
        (inlet - outdoor) / (1.0 / (transfer * std::pow(flow, 0.15) * airPower) + 0.5 / airFlow + 0.5 / flow);
    // heat·airRise/designLoad is the heat divided by the air flow; at the design point above the
    // water leaves at 70 and the air at 20.
    return AirHeaterOutlets{inlet - heat / flow, outdoor + heat * airRise / designLoad};
}

} // namespace pelta::engine
