/*
 * Turns the supply temperature and flow at a heat substation into a return temperature and the
 * heat taken, split by kind. realConsumerRegime does the main work: the hot-water load that is set
 * picks a connection scheme, whose heater, heating and air-heater models are chained and their
 * outlet waters mixed by flow. A generalised consumer is split into groups;
 * virtualConsumerFromGroup rewrites a group as a small real consumer, heating and hot-water groups
 * then go through realConsumerRegime, and the return temperature follows from the summed heat.
 * consumerReturnTemperature picks between the two kinds from the records that findConsumerRecords
 * looked up.
 */
#include "engine/calc/thermal/consumerregimes.h"

#include "engine/calc/thermal/heatingsystems.h"
#include "engine/calc/thermal/hotwaterheaters.h"
#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"

#include <array>
#include <cmath>

namespace pelta::engine {

namespace {

// Iteration limits of the two-stage schemes.
constexpr int kMaxSchemePasses = 100;
// The sequential scheme runs at least this many passes, even when its hot-water temperature
// already looks settled.
constexpr int kMinSequentialPasses = 12;
// Largest change of the hot-water temperature between two passes, in °C, at which a loop may stop.
constexpr double kHotWaterSettled = 0.1;

// Flow-weighted mean temperature: 3000 kg/h at 70 and 1000 kg/h at 50 give 65. With no flow at all
// the division is impossible, so the caller's fallback is returned.
double mixed(double flowA, double temperatureA, double flowB, double temperatureB, double fallback) {
    const double total = flowA + flowB;
    return total != 0.0 ? (flowA * temperatureA + flowB * temperatureB) / total : fallback;
}

// Water outlet of the consumer's air heater fed with W at Tin; Tin when the model gives none.
double airHeaterWaterOutlet(ThermalContext& context, const RealConsumerRecord& consumer, double flow,
                            double designLoad, double inlet, double outdoor, double* airOutlet) {
    const auto outlets = airHeaterRegime(context, consumer, flow, designLoad, inlet, outdoor);
    // Handing back the inlet makes the callers' heat, supply minus outlet, come out as zero. The
    // air temperature behind airOutlet is then left as it was.
    if (!outlets)
        return inlet;
    if (airOutlet != nullptr)
        *airOutlet = outlets->air;
    return outlets->water;
}

bool beginsWith(std::string_view text, char32_t character) {
    return firstCharOf(text) == character;
}

// Design heating flow of one of the four groups that combine heating with hot water. Any value
// other than the first three falls through to G_heatPw, so callers must pass only kGroupParallel
// to kGroupPreHeating.
double groupHeatingFlow(const ConsumerDesignFlows& flows, int group) {
    switch (group) {
    case kGroupParallel:
        return flows.G_heatPr;
    case kGroupSequential:
        return flows.G_heatPs;
    case kGroupMixed:
        return flows.G_heatSm;
    default:
        return flows.G_heatPw;
    }
}

} // namespace

// In winter the temperatures come from the design flows alone: the flow argument only decides the
// zero-flow exit and, without fixedFlow, scales the final heat. In summer it also feeds the heater
// stages of the sequential, pre-heating and mixed schemes.
RealConsumerRegimeResult realConsumerRegime(ThermalContext& context, const RealConsumerRecord& consumer,
                                            const ConsumerDesignFlows& flows, double flow, double supply,
                                            double outdoor, bool fixedFlow) {
    RealConsumerRegimeResult out;
    // Set ahead of the two early exits, so a consumer without flow or without design temperatures
    // returns its water at the supply temperature and reports zero heats.
    out.returnTemperature = supply;
    if (std::fabs(flow) < 0.00001)
        return out;
    const DesignTempsRecord* design = context.lookups.findDesignTemps(consumer.kodtr);
    if (design == nullptr) {
        context.reportDataError(consumer.kod + ' ' + consumer.uzel, "Не заданы расчетные температуры для " +
                                                                        consumer.kod + " " + consumer.uzel +
                                                                        "\n");
        return out;
    }
    const bool summer = context.summer();
    // Design flows are in t/h and the models take kg/h, so 12.5 becomes 12500.
    const double heatingFlow = (flows.G_otoplz + flows.G_otopln) * 1000.0;
    double ventilationFlow = (flows.G_ventil + flows.G_kondiz) * 1000.0;
    // Gcal/h to kcal/h, the unit in which the air heater model takes its design load.
    const double ventilationLoad = (consumer.ventil + consumer.kondiz) * 1e6;
    const double cold = design->Tx;
    // Each scheme sets this to its own flow; the ventilation and recirculation steps further down
    // use it as the mixing weight, and fixedFlow multiplies the temperature drop by it.
    double total = 0.0; // H: the substation's own flow
    // The upper hot-water stage fed from the supply; its heated water is the regime's hot water.
    const auto upperStage = [&](double stageFlow, double heatedInlet) {
        const StageOutlets upper = hotWaterStageRegime(context, kUpperStage, consumer, flows, *design,
                                                       stageFlow, supply, heatedInlet);
        // Written straight into the result because the loops compare this field with its value
        // from the previous pass.
        out.hotWaterTemperature = upper.heated;
        return upper;
    };
    // The heating's return at flow W and inlet temperature; its inlet in summer.
    const auto heatingAfter = [&](double heatingWater, double inlet) {
        if (summer)
            return supply;
        // The indoor temperature and heating heat are overwritten on every pass, so the last
        // pass's values stand. In summer this is not reached and both keep their zero defaults.
        const HeatingRegimeResult heating =
            heatingRegime(context, consumer, *design, heatingWater, outdoor, inlet, false);
        out.indoorTemperature = heating.indoorTemperature;
        out.heatingHeat = heating.heat;
        return heating.returnTemperature;
    };

    // The tests are exact and ordered: if several loads are set, gvpr wins over gvps, gvps over
    // gvpw, and gvsm comes last. Even a load of 1e-12 selects a scheme, which
    // generalConsumerRegimeEntry relies on; a tolerance here would send such groups to the plain
    // heating branch.
    if (consumer.gvpr == 0.0 && consumer.gvsm == 0.0 && consumer.gvps == 0.0 && consumer.gvpw == 0.0) {
        const HeatingRegimeResult heating =
            heatingRegime(context, consumer, *design, heatingFlow, outdoor, supply, summer);
        out.returnTemperature = heating.returnTemperature;
        out.indoorTemperature = heating.indoorTemperature;
        out.heatingHeat = heating.heat;
        total = heatingFlow;
    } else if (consumer.gvpr != 0.0) {
        // Parallel scheme: the heater and the heating both receive water at the supply temperature
        // and only their returns are mixed. Neither depends on the other's outlet, so no iteration
        // is needed.
        const double heaterFlow = flows.G_gvpr * 1000.0;
        const StageOutlets stage =
            hotWaterStageRegime(context, kUpperStage, consumer, flows, *design, heaterFlow, supply, cold);
        out.hotWaterTemperature = stage.heated;
        if (summer) {
            out.returnTemperature = stage.heating;
            total = heaterFlow;
        } else {
            const HeatingRegimeResult heating =
                heatingRegime(context, consumer, *design, heatingFlow, outdoor, supply, false);
            out.indoorTemperature = heating.indoorTemperature;
            out.heatingHeat = heating.heat;
            out.returnTemperature =
                mixed(heatingFlow, heating.returnTemperature, heaterFlow, stage.heating, supply);
            total = heatingFlow + heaterFlow;
        }
        // G_gvpr is still in t/h here, hence 0.001 and not 1e-6: a drop from 100 to 70 at 10 t/h
        // is 0.3 Gcal/h.
        out.hotWaterHeat = (supply - stage.heating) * flows.G_gvpr * 0.001;
    } else if (consumer.gvps != 0.0) {
        double heatedInlet = cold;
        // The upper stage and the heating are in series, so the heater's and the heating's flows
        // pass through both together. The air heater takes its water directly from the supply and
        // joins ahead of the lower stage.
        double stageFlow = flows.G_gvps * 1000.0 + heatingFlow;
        double airFlow = ventilationFlow;
        if (summer) {
            stageFlow = flow;
            airFlow = 0.0;
        }
        // The stages depend on each other: the upper one heats water that the lower one has
        // preheated, while the lower one is fed with what leaves the heating behind the upper one.
        // The loop starts from cold water and passes the lower stage's outlet back as heatedInlet.
        // If it has not settled after kMaxSchemePasses, the last pass is used without any report.
        for (int pass = 1; pass <= kMaxSchemePasses; ++pass) {
            const double previous = out.hotWaterTemperature;
            const StageOutlets upper = upperStage(stageFlow, heatedInlet);
            const double heatingReturn = heatingAfter(stageFlow, upper.heating);
            double joint = heatingReturn;
            if (airFlow != 0.0) {
                const double airReturn = airHeaterWaterOutlet(context, consumer, airFlow, ventilationLoad,
                                                              supply, outdoor, &out.airTemperature);
                out.ventilationHeat = (supply - airReturn) * airFlow * 1e-6;
                joint = mixed(stageFlow, heatingReturn, airFlow, airReturn, supply);
            }
            // The lower stage takes the mixed return of heating and air heater and preheats the
            // cold water with it; its outlet is what leaves the substation.
            const StageOutlets lower = hotWaterStageRegime(context, kLowerStage, consumer, flows, *design,
                                                           stageFlow + airFlow, joint, cold);
            out.returnTemperature = lower.heating;
            heatedInlet = lower.heated;
            // Sum of what both stages take from the network water. With 10000 kg/h through each, a
            // lower drop from 60 to 40 and an upper drop from 120 to 110 give (20 + 10) * 10000 *
            // 1e-6 = 0.3 Gcal/h.
            out.hotWaterHeat =
                ((joint - lower.heating) * (stageFlow + airFlow) + (supply - upper.heating) * stageFlow) *
                1e-6;
            // On the first pass the previous value is the default 0.0, so it says nothing about
            // convergence; the minimum pass count covers that too.
            if (std::fabs(out.hotWaterTemperature - previous) < kHotWaterSettled &&
                pass >= kMinSequentialPasses)
                break;
        }
        total = summer ? flows.G_gvps * 1000.0 : heatingFlow + flows.G_gvps * 1000.0 + ventilationFlow;
    } else if (consumer.gvpw != 0.0) {
        // The stage's inputs do not change between passes, so one pass gives the settled values.
        const double stageFlow = summer ? flow : flows.G_gvpw * 1000.0 + heatingFlow;
        const StageOutlets upper =
            hotWaterStageRegime(context, kUpperStage, consumer, flows, *design, stageFlow, supply, cold);
        out.hotWaterTemperature = upper.heated;
        out.hotWaterHeat = (supply - upper.heating) * stageFlow * 1e-6;
        if (summer) {
            out.returnTemperature = upper.heating;
        } else {
            // The heating gets the heater's outlet and not the supply temperature, because the
            // whole stage flow goes through the heater first.
            const HeatingRegimeResult heating =
                heatingRegime(context, consumer, *design, stageFlow, outdoor, upper.heating, false);
            out.returnTemperature = heating.returnTemperature;
            out.indoorTemperature = heating.indoorTemperature;
            out.heatingHeat = heating.heat;
        }
        total = summer ? flows.G_gvpw * 1000.0 : stageFlow;
    } else {
        const double heaterFlow = flows.G_gvsm * 1000.0;
        // In summer whatever the heater does not use is taken to pass through the heating branch
        // uncooled: with flow 5000 and a heater flow of 3000, 2000 kg/h reach the joint at the
        // supply temperature.
        const double heatingPart = summer ? flow - heaterFlow : heatingFlow;
        if (summer)
            ventilationFlow = 0.0;
        const double joint = ventilationFlow + heatingPart + heaterFlow;
        double heatedInlet = cold;
        // Unlike in the sequential scheme, the heating is fed directly from the supply, parallel
        // to the upper stage. Only heatedInlet changes from pass to pass; the heating and the air
        // heater get the same arguments each time.
        for (int pass = 1; pass <= kMaxSchemePasses; ++pass) {
            const double previous = out.hotWaterTemperature;
            const StageOutlets upper = upperStage(heaterFlow, heatedInlet);
            const double heatingReturn = heatingAfter(heatingPart, supply);
            double airReturn = supply;
            if (ventilationFlow != 0.0) {
                airReturn = airHeaterWaterOutlet(context, consumer, ventilationFlow, ventilationLoad, supply,
                                                 outdoor, &out.airTemperature);
                out.ventilationHeat = (supply - airReturn) * ventilationFlow * 1e-6;
            }
            // Three streams meet ahead of the lower stage: heating return, upper heater outlet and
            // air heater water, each weighted by its flow.
            const double jointTemperature = joint != 0.0
                                                ? (heatingReturn * heatingPart + upper.heating * heaterFlow +
                                                   airReturn * ventilationFlow) /
                                                      joint
                                                : supply;
            const StageOutlets lower = hotWaterStageRegime(context, kLowerStage, consumer, flows, *design,
                                                           joint, jointTemperature, cold);
            out.returnTemperature = lower.heating;
            heatedInlet = lower.heated;
            out.hotWaterHeat =
                ((jointTemperature - lower.heating) * joint + (supply - upper.heating) * heaterFlow) * 1e-6;
            if (std::fabs(out.hotWaterTemperature - previous) < kHotWaterSettled)
                break;
        }
        total = joint;
    }

    // The sequential and mixed branches mix in the air heater's water before their lower stage, so
    // adding it here as well would count it twice. For the other schemes it joins the finished
    // return.
    if (!summer && ventilationLoad != 0.0 && consumer.gvsm == 0.0 && consumer.gvps == 0.0) {
        const double airReturn = airHeaterWaterOutlet(context, consumer, ventilationFlow, ventilationLoad,
                                                      supply, outdoor, &out.airTemperature);
        out.returnTemperature =
            mixed(total, out.returnTemperature, ventilationFlow, airReturn, out.returnTemperature);
        total += ventilationFlow;
        out.ventilationHeat = (supply - airReturn) * ventilationFlow * 1e-6;
    }
    // Recirculated water reaches the return at the supply temperature and warms it: 9000 kg/h at
    // 60 plus 1000 kg/h at 130 give 67. Over the substation's own flow the heat is unchanged,
    // since 70 * 9000 and 63 * 10000 are both 630000 kcal/h.
    if (flows.G_gvop != 0.0 && flows.G_rez != 0.0) {
        const double recirculation = flows.G_rez * 1000.0;
        out.returnTemperature =
            mixed(total, out.returnTemperature, recirculation, supply, out.returnTemperature);
        total += recirculation;
    }
    // Both forms use the same temperature drop and differ only in the flow: the total summed up
    // above, or the flow given by the caller.
    out.heat = fixedFlow ? (supply - out.returnTemperature) * total : flow * (supply - out.returnTemperature);
    // Water drawn off does not come back, so its heat is counted from 0 °C and not from a
    // temperature drop. The flow is in t/h, so 0.001 gives Gcal/h.
    out.supplyDrawOffHeat = supply * flows.G_gvop * 0.001;
    out.returnDrawOffHeat = flows.G_gvoo * out.returnTemperature * 0.001;
    return out;
}

// Overwrites both outputs completely, so callers can reuse one pair for group after group.
// viewFlows must not be the same object as consumerFlows, because it is cleared before the source
// flows are read.
void virtualConsumerFromGroup(const GeneralConsumerRecord& consumer, const ConsumerDesignFlows& consumerFlows,
                              int group, RealConsumerRecord& view, ConsumerDesignFlows& viewFlows) {
    view = RealConsumerRecord{};
    // Defaults for the groups without a hot-water record of their own; the four hot-water groups
    // replace them with their own values below.
    view.gvs_max = 1.0;
    view.Tr_gvs = 60.0;
    viewFlows = ConsumerDesignFlows{};
    view.sost = consumer.sost;
    view.kod = consumer.kod;
    view.uzel = consumer.uzel;
    view.kodtr = consumer.kodtr;
    view.Tr_tv_cv = consumer.Tr_tv_cv;
    switch (group) {
    case kGroupParallel:
    case kGroupSequential:
    case kGroupMixed:
    case kGroupPreHeating: {
        const GeneralLoadGroup g = generalLoadGroup(consumer, group);
        view.gvs_max = g.gvs_max;
        view.Tr_gvs = g.Tr_gvs;
        view.Tr_tv_co = g.Tr_tv_co;
        // Exactly one of the four hot-water loads is filled in, and that choice later makes
        // realConsumerRegime take the matching scheme. The flow chosen next has to belong to the
        // same group.
        double* load = group == kGroupParallel     ? &view.gvpr
                       : group == kGroupSequential ? &view.gvps
                       : group == kGroupMixed      ? &view.gvsm
                                                   : &view.gvpw;
        *load = g.gv;
        double* hotWaterFlow = group == kGroupParallel     ? &viewFlows.G_gvpr
                               : group == kGroupSequential ? &viewFlows.G_gvps
                               : group == kGroupMixed      ? &viewFlows.G_gvsm
                                                           : &viewFlows.G_gvpw;
        *hotWaterFlow = group == kGroupParallel     ? consumerFlows.G_gvpr
                        : group == kGroupSequential ? consumerFlows.G_gvps
                        : group == kGroupMixed      ? consumerFlows.G_gvsm
                                                    : consumerFlows.G_gvpw;
        // The first letter of the connection scheme decides between independent (Н) and dependent
        // heating; load and flow must go to the same side.
        if (beginsWith(g.cx_co, U'Н')) {
            view.otopln = g.otopl;
            viewFlows.G_otopln = groupHeatingFlow(consumerFlows, group);
        } else {
            view.otoplz = g.otopl;
            viewFlows.G_otoplz = groupHeatingFlow(consumerFlows, group);
        }
        if (beginsWith(g.cx_co, U'У'))
            view.uf = g.uf_zco;
        break;
    }
    case kGroupDependentHeating:
    case kGroupIndependentHeating: {
        const bool independent = group == kGroupIndependentHeating;
        // The consumer's total heating flow also contains the heating of the hot-water groups
        // connected the same way, so that part is taken out. With G_otoplz at 50 and dependent
        // parallel and mixed groups at 10 and 5, 35 remains. The loop needs the four group values
        // to stay consecutive.
        double groupsFlow = 0.0;
        for (int g = kGroupParallel; g <= kGroupPreHeating; ++g) {
            if (beginsWith(generalLoadGroup(consumer, g).cx_co, U'Н') == independent)
                groupsFlow += groupHeatingFlow(consumerFlows, g);
        }
        if (independent) {
            view.otopln = consumer.otopl_nco;
            view.Tr_tv_co = consumer.Tr_tv_co_nco;
            viewFlows.G_otopln = consumerFlows.G_otopln - groupsFlow;
        } else {
            view.otoplz = consumer.otopl_zco;
            view.Tr_tv_co = consumer.Tr_tv_co_zco;
            viewFlows.G_otoplz = consumerFlows.G_otoplz - groupsFlow;
            if (beginsWith(consumer.cx_zco, U'У'))
                view.uf = consumer.uf_zco;
        }
        break;
    }
    case kGroupVentilation:
        view.ventil = consumer.ventil_cv;
        viewFlows.G_ventil = consumerFlows.G_ventil;
        break;
    case kGroupConditioning:
        view.ventil = consumer.kondiz;
        viewFlows.G_kondiz = consumerFlows.G_kondiz;
        break;
    default:
        break;
    }
}

// Adds up the heat of all groups over their own design flows, then derives one common return
// temperature from the sum, so no group's return temperature is used directly.
GeneralConsumerRegimeResult generalConsumerRegime(ThermalContext& context,
                                                  const GeneralConsumerRecord& consumer,
                                                  const ConsumerDesignFlows& flows, double flow,
                                                  double supply, double outdoor) {
    GeneralConsumerRegimeResult out;
    const bool summer = context.summer();
    double heatSum = 0.0; // kcal/h
    RealConsumerRecord view;
    ConsumerDesignFlows viewFlows;
    for (const int group : {kGroupParallel, kGroupSequential, kGroupPreHeating, kGroupMixed}) {
        const GeneralLoadGroup g = generalLoadGroup(consumer, group);
        if (g.gv == 0.0 && g.otopl == 0.0)
            continue;
        virtualConsumerFromGroup(consumer, flows, group, view, viewFlows);
        // fixedFlow is true because every group is handed the consumer's whole flow; without it
        // each group's heat would be computed over that full flow and the sum would be too large.
        const RealConsumerRegimeResult r =
            realConsumerRegime(context, view, viewFlows, flow, supply, outdoor, true);
        out.hotWaterHeat += r.hotWaterHeat;
        (beginsWith(g.cx_co, U'Н') ? out.independentHeatingHeat : out.dependentHeatingHeat) += r.heatingHeat;
        heatSum += r.heat;
    }
    if (!summer) {
        // The ventilation and the air-conditioning groups, each through its own air heater.
        const struct {
            int group;
            double load, flow;
            double* heat;
        } airGroups[] = {{kGroupVentilation, consumer.ventil_cv, flows.G_ventil, &out.ventilationHeat},
                         {kGroupConditioning, consumer.kondiz, flows.G_kondiz, &out.conditioningHeat}};
        for (const auto& air : airGroups) {
            if (air.load == 0.0)
                continue;
            virtualConsumerFromGroup(consumer, flows, air.group, view, viewFlows);
            const double w = air.flow * 1000.0;
            // The air heater is called directly, as these groups have neither heating nor hot
            // water. Their air temperature is not part of the result, hence the null pointer.
            const double outlet =
                airHeaterWaterOutlet(context, view, w, air.load * 1e6, supply, outdoor, nullptr);
            heatSum += (supply - outlet) * w;
            *air.heat = (supply - outlet) * w * 1e-6;
        }
    }
    // Heating outside the hot-water groups. These views carry no hot-water load, so
    // realConsumerRegime takes its plain heating branch.
    for (const int group : {kGroupDependentHeating, kGroupIndependentHeating}) {
        const bool independent = group == kGroupIndependentHeating;
        if ((independent ? consumer.otopl_nco : consumer.otopl_zco) == 0.0)
            continue;
        virtualConsumerFromGroup(consumer, flows, group, view, viewFlows);
        const RealConsumerRegimeResult r =
            realConsumerRegime(context, view, viewFlows, flow, supply, outdoor, true);
        (independent ? out.independentHeatingHeat : out.dependentHeatingHeat) += r.heatingHeat;
        heatSum += r.heat;
    }
    // Still in t/h. Flows added here that have no heat in heatSum, such as G_txz or G_rez, act as
    // water returned at the supply temperature and so raise the mean return.
    double total = flows.G_gvpr + flows.G_gvsm + flows.G_gvps + flows.G_gvpw;
    if (!summer) {
        total += flows.G_otoplz + flows.G_otopln + flows.G_ventil + flows.G_kondiz + flows.G_txz +
                 flows.G_txop + flows.G_txoo;
        if (consumer.gv_op > 0.0)
            total += flows.G_rez;
    }
    // Heat divided by flow is the mean drop: 6000000 kcal/h over 100 t/h is 60 degrees, so a
    // supply of 130 returns at 70. Without flow nothing is cooled.
    out.returnTemperature = total != 0.0 ? supply - heatSum / (total * 1000.0) : supply;
    if (consumer.gv_oo != 0.0)
        out.returnDrawOffHeat = flows.G_gvoo * out.returnTemperature * 0.001;
    if (consumer.gv_op != 0.0)
        out.supplyDrawOffHeat = supply * flows.G_gvop * 0.001;
    return out;
}

GeneralConsumerRegimeResult generalConsumerRegimeEntry(ThermalContext& context,
                                                       const GeneralConsumerRecord& consumer,
                                                       const ConsumerDesignFlows& flows, double flow,
                                                       double supply, double outdoor) {
    // The tiny loads are written into a copy through the pointers below, so the caller's record
    // keeps its zeros.
    GeneralConsumerRecord copy = consumer;
    const std::array<std::pair<double, double*>, 4> groups{{{copy.otopl_pr, &copy.gv_pr},
                                                            {copy.otopl_ps, &copy.gv_ps},
                                                            {copy.otopl_sm, &copy.gv_sm},
                                                            {copy.otopl_pw, &copy.gv_pw}}};
    for (const auto& [heating, hotWater] : groups) {
        if (heating != 0.0 && *hotWater == 0.0)
            *hotWater = 1e-12;
    }
    return generalConsumerRegime(context, copy, flows, flow, supply, outdoor);
}

// A real consumer hides a generalised one with the same key. The flows are looked up in either
// case and may be null even when a consumer was found; the pointers refer to the lookups' records
// and are not owned.
ConsumerRecords findConsumerRecords(const ThermalLookups& lookups, std::string_view key) {
    ConsumerRecords records;
    records.real = lookups.findRealConsumer(key);
    if (records.real == nullptr)
        records.general = lookups.findGeneralConsumer(key);
    records.flows = lookups.findConsumerFlows(key);
    return records;
}

std::optional<double> consumerReturnTemperature(ThermalContext& context, const ConsumerRecords& consumer,
                                                double flow, double supply, double outdoor) {
    // Stands in when the consumer has no design flows record, so the regimes can take a reference
    // without a null check.
    static const ConsumerDesignFlows noFlows;
    const ConsumerDesignFlows& flows = consumer.flows != nullptr ? *consumer.flows : noFlows;
    // The false for fixedFlow has no effect on this value, as it only changes how the heat is
    // computed.
    if (consumer.real != nullptr)
        return realConsumerRegime(context, *consumer.real, flows, flow, supply, outdoor, false)
            .returnTemperature;
    if (consumer.general != nullptr)
        return generalConsumerRegimeEntry(context, *consumer.general, flows, flow, supply, outdoor)
            .returnTemperature;
    return std::nullopt;
}

} // namespace pelta::engine
