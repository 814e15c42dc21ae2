/*
 * Turns a pipe-section record into the state of its network branch: hydraulic resistance, geometry
 * and specific heat losses at three outdoor temperatures. The result is 1 to keep the branch and 0
 * to drop it. Geometry and laying code are written before the losses, because the norm route reads
 * them back from the branch. Pipes inside a consumer's scheme are adjusted last, since that step
 * replaces or adds to the resistance already computed. Problems go to the context's log as
 * protocol text and error flags.
 */
#include "engine/calc/characteristics/pipesectioncharacteristic.h"

#include "engine/calc/characteristics/pipeheatloss.h"
#include "engine/input/nodekey.h"
#include "platform/text/numtext.h"

#include <cmath>

namespace pelta::engine {

namespace {

// Kind codes of the pipes of a heat-substation scheme.
constexpr int kRecirculationPipe = 43;
constexpr int kHotWaterOutlet = 46;
// Scheme number of the generalised consumer's heat substation.
constexpr const char* kGeneralConsumerScheme = "100.1";
// Ground temperature of the computed heat losses.
constexpr double kGroundTemperature = 5.0;

// With ByRecord each section decides through its own column; a method other than these two leads
// to the norms.
bool computedFromInsulation(HeatLossMethod method, const PipeSectionRecord& record) {
    return method == HeatLossMethod::Insulation ||
           (method == HeatLossMethod::ByRecord && firstCharOf(record.name_calctpr) == U'И');
}

std::string sectionName(NetBranch& branch) {
    return branchDisplayName(BranchLink(&branch, false));
}

// The pipes of a consumer's scheme whose resistance stands for the open hot
// water; false when the branch is dropped.
bool applyConsumerScheme(CharacteristicContext& context, NetBranch& branch, const PipeSectionRecord& record,
                         bool& keepWithoutResistance) {
    const std::string parentKey = parentElementKeyOf(record);
    // A section outside any scheme, or one whose parent has no consumer flows, keeps its
    // resistance and passes.
    if (parentKey.empty())
        return true;
    const ConsumerDesignFlows* flows = context.lookups.findConsumerByNode(parentKey);
    if (flows == nullptr)
        return true;
    const std::string name = bracketNodeName(record.kod_p, record.uzel_p);
    // Logs the text with the consumer's name, flags a thermal error and returns false, so
    // returning its result drops the branch.
    auto missing = [&](const std::string& text) {
        context.log.protocol(text + name + "\n");
        context.log.setThermalError();
        return false;
    };
    if (const RealConsumerRecord* consumer = context.lookups.findRealConsumer(parentKey)) {
        branch.auxCode = context.lookups.branchKindByName(consumer->cxema, BranchLink(&branch, false));
        if (branch.auxCode == kRecirculationPipe) {
            if (flows->G_rez == 0.0)
                return missing("Не задана нагрузка рециркуляции для ");
            if (consumer->a11 == 0.0)
                return missing("Не задана потеря напора в открытой ГВ ");
            // The given head loss is converted by S = H/G² and replaces the pipe's own resistance:
            // a loss of 10 at a flow of 2 gives 2.5. The tests above keep both the divisor and the
            // result from being zero.
            branch.resistance = consumer->a11 / (flows->G_rez * flows->G_rez);
        } else if (branch.auxCode == kHotWaterOutlet) {
            if (consumer->a10 == 0.0)
                return missing("Не задан напор на выходе приборов ГВ");
            const double flow = flows->G_rez + flows->G_gvoo + flows->G_gvop;
            if (flow == 0.0)
                return missing("Не задана нагрузка ГВ ");
            // Here the head is added to the pipe's own resistance. Flows of 1, 2 and 1 with a head
            // of 8 add 8/16 = 0.5.
            branch.resistance += consumer->a10 / (flow * flow);
        } else {
            // Other pipes of the scheme carry no resistance, and the flag keeps the caller from
            // dropping them for that.
            branch.resistance = 0.0;
            keepWithoutResistance = true;
        }
    } else if (context.lookups.hasGeneralConsumer(parentKey) &&
               context.lookups.branchKindByName(kGeneralConsumerScheme, BranchLink(&branch, false)) ==
                   kRecirculationPipe) {
        // Zero without the keep flag, so the caller drops this recirculation pipe.
        branch.resistance = 0.0;
    }
    return true;
}

} // namespace

std::optional<PipeFriction> pipeFriction(double d, double k, FrictionLaw law) {
    // Zero roughness is replaced by 0.5 mm, since the rough-pipe law divides by it.
    if (k == 0.0)
        k = 0.5;
    if (!(d > 0.0))
        return std::nullopt;
    double lambda = 0.0;
    if (law == FrictionLaw::Shifrinson) {
        lambda = 0.11 * std::pow(k / d, 0.25);
    } else {
        const double logarithm = std::log10(3.715 * d / k);
        // For d = 100 and k = 0.5 the logarithm is 2.871 and λ about 0.0303, against 0.0293 by the
        // Shifrinson branch.
        lambda = 0.25 / (logarithm * logarithm);
    }
    const double specific = lambda * 6949880.0 / std::pow(d, 5);
    // The rough-pipe logarithm is zero when 3.715·d equals k, which makes λ infinite. A zero λ is
    // refused because pipeSectionResistance divides by it.
    if (!std::isfinite(lambda) || lambda == 0.0 || !std::isfinite(specific))
        return std::nullopt;
    return PipeFriction{specific, lambda};
}

std::optional<double> pipeSectionResistance(const CharacteristicLookups& lookups,
                                            const PipeSectionRecord& record, char32_t pipe) {
    // A given resistance is final: neither the number of pipes nor the local losses are applied to
    // it.
    if (record.sopr > 0.0)
        return record.sopr;
    const double pipes = record.truba <= 0.0 ? 1.0 : record.truba;
    double roughness = record.scher;
    const VariationCoefsRecord* variation =
        lookups.findVariationCoefs(pipe == U'П' ? record.kodkvp : record.kodkvo);
    // The coefficient scales the roughness, so a roughness of 0 stays 0 and pipeFriction's default
    // applies unscaled.
    if (variation != nullptr && variation->cher > 0.0)
        roughness *= variation->cher;
    // Friction uses whole millimetres, 82.5 becoming 82; a diameter below 1 mm truncates to 0 and
    // gives no resistance.
    const auto friction = pipeFriction(std::trunc(record.diametr), roughness, FrictionLaw::RoughPipe);
    if (!friction)
        return std::nullopt;
    // Parallel pipes share the flow and head loss goes with its square, so two pipes have a
    // quarter of the resistance.
    const double perMetre = friction->specificResistance / (pipes * pipes);
    // A positive share takes precedence over the coefficient sum: 0.2 makes 100 m count as 120 m.
    // Otherwise a sum of 3 at 100 mm and λ = 0.03 adds 3·100/0.03·0.001 = 10 m.
    if (record.dolja > 0.0)
        return perMetre * (1.0 + record.dolja) * record.dlina;
    // Local losses as an equivalent length.
    return perMetre * (record.mestnoe * record.diametr / friction->lambda * 0.001 + record.dlina);
}

PipeHeatLossValue pipeHeatLossAt(const CharacteristicContext& context, const PipeSectionRecord& record,
                                 double t, const NetBranch& branch, const LinkEnd& link) {
    // On the norm route a missing scheme or graph simply gives 0 with no fault, unlike the
    // construction route below.
    if (!computedFromInsulation(context.options.heatLossMethod, record))
        return {normHeatLossOfLink(context.lookups, branch, link, t), HeatLossFault::None};
    const CalcSchemeRecord* scheme = context.lookups.findCalcScheme(record.kod1);
    const auto graph =
        scheme == nullptr ? std::nullopt : context.lookups.graphTemperaturesAt(scheme->kod_ist, t);
    if (!graph)
        return {0.0, HeatLossFault::MissingGraph};
    // One record describes both pipes, so the pair differs only by water temperature and position.
    const auto loss =
        pipePairHeatLoss(context.lookups, record, record, t, kGroundTemperature, graph->t1, graph->t2);
    if (!loss)
        return {0.0, HeatLossFault::UndefinedFormula};
    // The branch stands for one pipe of the pair; a first end that is absent or not "П" takes the
    // return value.
    const bool supply = branch.end1 != nullptr && pipeOfKey(branch.end1->Key()) == U'П';
    return {supply ? loss->supply : loss->returnPipe, HeatLossFault::None};
}

int pipeSectionCharacteristic(CharacteristicContext& context, NetBranch& branch,
                              const PipeSectionRecord& record, double tOut) {
    const char32_t pipe = branch.end1 != nullptr ? pipeOfKey(branch.end1->Key()) : U' ';
    const auto resistance = pipeSectionResistance(context.lookups, record, pipe);
    // A failed calculation leaves 0 and sets the fatal error, yet the rest of the branch is still
    // filled in.
    branch.resistance = resistance.value_or(0.0);
    if (!resistance) {
        context.log.protocol(
            "Нельзя рассчитать сопротивление участка " + sectionName(branch) +
            text::formatC(": диаметр %g мм, шероховатость %g мм\n", record.diametr, record.scher));
        context.log.setFatalError();
    }

    branch.figures().data1 = record.dlina;
    branch.figures().data2 = record.diametr;
    branch.figures().data3 = record.diametr_usl;
    branch.figures().data4 = record.tol;
    branch.figures().data5 = record.kti;
    branch.figures().year = record.dateendYear;
    branch.flag92 = record.kolwork != 0.0 ? 1 : 0;
    const char32_t laying = firstCharOf(record.name_typ);
    // A blank laying code is stored as channel laying, so norm queries and β always have a code to
    // work with.
    setLayingCode(branch, laying == U' ' ? U'К' : laying);
    branch.setTarget(0.0);

    const HeatSystemRecord* system = context.lookups.getHeatSystem();
    // Without a system there are no design or annual temperatures; the branch is dropped with its
    // geometry set but its losses untouched.
    if (system == nullptr)
        return 0;
    // The first end is found once for all three readings; the construction route ignores it, so an
    // empty one will do.
    const LinkEnd link = computedFromInsulation(context.options.heatLossMethod, record)
                             ? LinkEnd{}
                             : linkEndOf(context.lookups, branch);
    const PipeHeatLossValue atOutdoor = pipeHeatLossAt(context, record, tOut, branch, link);
    const PipeHeatLossValue atDesign = pipeHeatLossAt(context, record, system->t_or, branch, link);
    const PipeHeatLossValue atAnnual = pipeHeatLossAt(context, record, system->tn_god, branch, link);
    branch.figures().heatLoss1 = atOutdoor.value;
    branch.figures().heatLoss2 = atDesign.value;
    branch.figures().heatLoss3 = atAnnual.value;
    // Column 0 repeats the design loss, 1 the annual loss and any other value the outdoor one.
    branch.figures().heatLoss4 = context.options.heatLoss4Column == 0   ? branch.figures().heatLoss2
                                 : context.options.heatLoss4Column == 1 ? branch.figures().heatLoss3
                                                                        : branch.figures().heatLoss1;
    // Only the first fault is reported, so a section gets at most one such message even when all
    // three temperatures fail.
    for (const HeatLossFault fault : {atOutdoor.fault, atDesign.fault, atAnnual.fault}) {
        if (fault == HeatLossFault::None)
            continue;
        context.log.protocol((fault == HeatLossFault::MissingGraph
                                  ? "Не найден температурный график источника для участка "
                                  : "Нельзя рассчитать тепловые потери по конструкции участка ") +
                             sectionName(branch) + "\n");
        context.log.setThermalError();
        break;
    }

    bool keepWithoutResistance = false;
    // Must follow the resistance calculation, because a hot-water outlet adds to that value.
    if (!applyConsumerScheme(context, branch, record, keepWithoutResistance))
        return 0;
    if (keepWithoutResistance)
        return 1;
    return branch.resistance != 0.0 ? 1 : 0;
}

} // namespace pelta::engine
