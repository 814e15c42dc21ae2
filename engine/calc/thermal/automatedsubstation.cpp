/*
 * Finds the network flows of an automated consumer by running its thermal regime repeatedly until
 * a controlled temperature meets its target. Each search hands bisectFlow a pointer into the
 * shared flows struct, and the trial callback reads that same struct, so a new trial value reaches
 * the regime without being passed. Flows found earlier stay in place for later searches, which
 * makes the order of searches part of the result. The top-level function picks that order from the
 * hot-water fields of the record.
 */
#include "engine/calc/thermal/automatedsubstation.h"

#include "engine/calc/thermal/consumerregimes.h"
#include "engine/run/runcontext.h"

#include <cmath>

namespace pelta::engine {

namespace {

// Supply comes before outdoor in the call below but after it in this helper. Both are doubles, so
// a swap would compile unnoticed.
RealConsumerRegimeResult evaluate(ThermalContext& context, const RealConsumerRecord& record,
                                  const ConsumerDesignFlows& flows, double outdoor, double supply) {
    return realConsumerRegime(context, record, flows, 1.0, supply, outdoor, false);
}

// Without a heat system record there is no cut-off. The comparison is strict, so at exactly t_vnew
// the searches still run.
bool aboveHeatingCutOff(const ThermalContext& context, double outdoor) {
    const HeatSystemRecord* system = context.lookups.heatSystem();
    return system != nullptr && outdoor > system->t_vnew;
}

} // namespace

// Relies on the temperature not falling as flow rises. If the target is out of reach, the result
// ends just under 2000 rather than signalling failure; if every trial is too warm, it ends just
// above 0.
double bisectFlow(double* field, double target, const std::function<double()>& evaluateTrial,
                  const std::function<bool()>& tooHigh, int* trials) {
    double low = 0.0;
    double high = kAutomatedFlowLimit;
    double middle = 0.0;
    int count = 0;
    // If the target is met at 300, the trials go 1000 (high), 500 (high), 250 (low), 375 (high),
    // and so on.
    do {
        middle = (low + high) * 0.5;
        *field = middle;
        // Must run before tooHigh, which inspects state left by this trial.
        const double temperature = evaluateTrial();
        ++count;
        if (tooHigh && tooHigh())
            high = middle;
        else if (temperature <= target)
            low = middle;
        else
            high = middle;
    } while (std::fabs(high - low) > kAutomatedFlowTolerance);
    if (trials != nullptr)
        *trials = count;
    return middle;
}

double searchHeatingFlow(ThermalContext& context, const RealConsumerRecord& record,
                         ConsumerDesignFlows& flows, double outdoor, double supply) {
    if ((record.otoplz == 0.0 && record.otopln == 0.0) || aboveHeatingCutOff(context, outdoor))
        return 0.0;
    // Cleared so that a cap left by an earlier evaluation cannot reject the first trial.
    context.effectivenessCapped = false;
    bool marked = false;
    // When both fields are set, otoplz wins and G_otopln is left untouched.
    double* field = record.otoplz != 0.0 ? &flows.G_otoplz : &flows.G_otopln;
    const double flow = bisectFlow(
        field, record.Tr_tv_co,
        [&] { return evaluate(context, record, flows, outdoor, supply).indoorTemperature; },
        [&] {
            if (!context.effectivenessCapped)
                return false;
            // A capped trial counts as too much flow even if the room is still below target. The
            // mark outlives the trial, so the message is logged once after the search.
            marked = true;
            return true;
        });
    if (marked) {
        context.run.messageLog().log(
            "\n Температура сетевой воды на входе потребителя [%-*s %-*s] недостаточна для Отопления", 5,
            record.kod.c_str(), 25, record.uzel.c_str());
    }
    return flow;
}

double searchVentilationFlow(ThermalContext& context, const RealConsumerRecord& record,
                             ConsumerDesignFlows& flows, double outdoor, double supply) {
    if (aboveHeatingCutOff(context, outdoor) || record.ventil == 0.0)
        return 0.0;
    return bisectFlow(&flows.G_ventil, record.Tr_tv_cv,
                      [&] { return evaluate(context, record, flows, outdoor, supply).airTemperature; }, {});
}

double searchHotWaterFlow(ThermalContext& context, const RealConsumerRecord& record,
                          ConsumerDesignFlows& flows, double outdoor, double supply) {
    // The first non-zero field in this order selects the flow to search; the others keep their
    // values.
    double* field = record.gvoo != 0.0   ? &flows.G_gvoo
                    : record.gvop != 0.0 ? &flows.G_gvop
                    : record.gvpr != 0.0 ? &flows.G_gvpr
                    : record.gvsm != 0.0 ? &flows.G_gvsm
                    : record.gvps != 0.0 ? &flows.G_gvps
                    : record.gvpw != 0.0 ? &flows.G_gvpw
                                         : nullptr;
    if (field == nullptr)
        return 0.0;
    return bisectFlow(field, record.Tr_gvs,
                      [&] { return evaluate(context, record, flows, outdoor, supply).hotWaterTemperature; },
                      {});
}

void computeAutomatedSubstationFlows(ThermalContext& context, const RealConsumerRecord& record,
                                     ConsumerDesignFlows& flows, double outdoor, double supply) {
    // Cleared before the lookup, so a consumer without design temperatures ends with zero flows.
    flows = ConsumerDesignFlows{};
    RealConsumerRecord copy = record;
    if (context.lookups.findDesignTemps(record.kodtr) == nullptr)
        return;
    if (record.gvpr != 0.0) {
        searchHeatingFlow(context, record, flows, outdoor, supply);
        searchHotWaterFlow(context, record, flows, outdoor, supply);
        searchVentilationFlow(context, record, flows, outdoor, supply);
        evaluate(context, copy, flows, outdoor, supply);
        return;
    }
    if (record.gvsm != 0.0) {
        flows.G_ventil = searchVentilationFlow(context, record, flows, outdoor, supply);
        searchHeatingFlow(context, record, flows, outdoor, supply);
        // G_gvsm is still zero here, so this shows whether the hot water reaches its target with
        // no flow of its own. With a target of 60, a reading of 60 is enough and the search is
        // skipped.
        const double hotWater = evaluate(context, record, flows, outdoor, supply).hotWaterTemperature;
        if (hotWater >= record.Tr_gvs) {
            copy.pr_avtomat = "А";
            flows.G_gvsm = 0.0;
            evaluate(context, copy, flows, outdoor, supply);
            return;
        }
        copy.pr_avtomat = " ";
        bisectFlow(&flows.G_gvsm, record.Tr_gvs,
                   [&] { return evaluate(context, copy, flows, outdoor, supply).hotWaterTemperature; }, {});
        return;
    }
    if (record.gvps != 0.0 || record.gvpw != 0.0) {
        double* hotWaterField = record.gvps != 0.0 ? &flows.G_gvps : &flows.G_gvpw;
        flows.G_ventil = searchVentilationFlow(context, copy, flows, outdoor, supply);
        searchHeatingFlow(context, copy, flows, outdoor, supply);
        const double hotWater = evaluate(context, copy, flows, outdoor, supply).hotWaterTemperature;
        // A separate copy takes the pr_avtomat mark, because the searches above ran on the
        // unmarked record.
        RealConsumerRecord second = record;
        if (hotWater >= record.Tr_gvs) {
            second.pr_avtomat = "А";
            *hotWaterField = 0.0;
            evaluate(context, second, flows, outdoor, supply);
        } else {
            second.pr_avtomat = " ";
            bisectFlow(hotWaterField, record.Tr_gvs,
                       [&] { return evaluate(context, second, flows, outdoor, supply).hotWaterTemperature; },
                       {});
        }
        evaluate(context, second, flows, outdoor, supply);
        return;
    }
    searchHeatingFlow(context, record, flows, outdoor, supply);
    searchVentilationFlow(context, record, flows, outdoor, supply);
    // The result is dropped; the call leaves the context evaluated with both flows in place.
    evaluate(context, copy, flows, outdoor, supply);
}

} // namespace pelta::engine
