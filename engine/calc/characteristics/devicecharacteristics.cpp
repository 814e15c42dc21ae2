/*
 * Turns element rows into the resistance, target and limits that the network solver's branches
 * carry. Valves, pumps and orifices work mainly from their own row, while radiators, elevators,
 * air heaters and heat exchangers need the consumer found at the row's parent element. For those,
 * design flows and design head losses give S as loss / G². The results go into the branch, and
 * problems go to the context's log. A zero resistance usually makes the function return 0, but
 * several cases return 1 on purpose with a zero.
 */
#include "engine/calc/characteristics/devicecharacteristics.h"

#include "engine/input/nodekey.h"
#include "platform/text/numtext.h"

#include <array>
#include <cmath>
#include <utility>

namespace pelta::engine {

namespace {

// Opening (per cent) -> ζ.
constexpr std::array<std::pair<double, double>, 20> kValveZeta{{
    {10, 1300}, {15, 433.7}, {20, 80.2}, {25, 23.8}, {30, 17.9},  {35, 13.1},  {40, 9.4},
    {45, 6.55}, {50, 4.45},  {55, 3.0},  {60, 2.05}, {65, 2.05},  {70, 1.5},   {75, 1.25},
    {80, 1.1},  {85, 1.0},   {90, 0.8},  {95, 0.35}, {100, 0.35}, {110, 0.35},
}};

// 0.95·π/4: the flow area of a valve of diameter d is d²·0.01 times it.
constexpr double kValveAreaFactor = 0.7461282552275759;
// 1 / 0.102 (head in m from pressure).
constexpr double kHeadFactor = 9.803921568627452;

// The pointers belong to the lookups and may be null independently: flows can be missing although
// real is set, so test it separately. any() ignores flows.
struct ConsumerAtParent {
    std::string key;
    const RealConsumerRecord* real = nullptr;
    bool general = false;
    const ConsumerDesignFlows* flows = nullptr;
    bool any() const { return real != nullptr || general; }
};

// An empty parent key skips the lookups and leaves any() false, the same result as a key that no
// consumer has.
ConsumerAtParent consumerAtParent(const CharacteristicLookups& lookups, const ParentColumns& record) {
    ConsumerAtParent consumer;
    consumer.key = parentElementKeyOf(record);
    if (consumer.key.empty())
        return consumer;
    consumer.real = lookups.findRealConsumer(consumer.key);
    consumer.general = lookups.hasGeneralConsumer(consumer.key);
    consumer.flows = lookups.findConsumerByNode(consumer.key);
    return consumer;
}

std::string parentName(const ParentColumns& record) {
    return bracketNodeName(record.kod_p, record.uzel_p);
}

// The device lies in a generalised consumer, whose scheme has no device data:
// reported, and the branch keeps what it has.
void reportGeneralConsumerDevice(CharacteristicLog& log, const ParentColumns& record) {
    log.protocol("Ошибка!!!\nОбобщенный потребитель " + parentName(record) + "\n");
}

// Logs the message and raises the fatal flag, but leaves the branch alone; the caller still
// decides whether the branch stays.
void reportMissingDiameter(CharacteristicContext& context, NetBranch& branch, const char* what) {
    context.log.protocol(std::string("Нельзя рассчитать сопротивление: не задан диаметр ") + what + " " +
                         branchDisplayName(BranchLink(&branch, false)) + "\n");
    context.log.setFatalError();
}

// Design indoor temperature: the building's, else the consumer's own.
double indoorTemperature(const CharacteristicLookups& lookups, const RealConsumerRecord& consumer) {
    const BuildingRecord* building = lookups.findBuilding(consumer.nomer_building);
    return building != nullptr ? building->Tr_tv_co : consumer.Tr_tv_co;
}

// Decides whether hot-water flows join the heating flow in the divisor of S. Radiators and all
// three exchanger sub-types depend on it, so a change here shifts their resistances together.
bool heatingAddsHotWater(const RealConsumerRecord& consumer) {
    return firstCharOf(consumer.a17) == U'О';
}

// Solves dH = S·G² for S, so a loss of 2 m at 10 t/h gives 0.02. The flow must not be zero;
// callers check that first. The sign of the flow is lost.
double squaredInverse(double numerator, double flow) {
    return numerator / (flow * flow);
}

} // namespace

// The last row not above the opening wins: 24.9 gives 80.2 and 62 gives 2.05. The two early
// returns settle everything outside 10 to 100.
double valveZetaByOpening(double opening) {
    if (opening >= 100.0)
        return 0.35;
    if (opening <= 10.0)
        return 1300.0;
    double zeta = kValveZeta.front().second;
    for (const auto& [rowOpening, rowZeta] : kValveZeta) {
        // Stopping at the first larger row relies on the table being sorted by opening; an
        // unsorted row would cut the search short.
        if (rowOpening > opening)
            break;
        zeta = rowZeta;
    }
    return zeta;
}

// Forms a flow capacity kv from area and ζ, then S = 10 / kv². A diameter of 100 with ζ 0.35 gives
// an area of 74.6, kv of about 636 and S of about 0.0000248.
std::optional<double> valveResistance(double diameter, std::string_view state, double opening) {
    const double area = diameter * diameter * 0.01 * kValveAreaFactor;
    const double zeta = firstCharOf(state) == U'Ч' ? valveZetaByOpening(opening) : 0.35;
    const double kv = area * 5.04 / std::sqrt(zeta);
    // A zero diameter makes kv zero; returning here avoids a division by zero and lets callers
    // tell missing data from a real value.
    if (kv == 0.0)
        return std::nullopt;
    return 10.0 / kv / kv;
}

// Parent type decides the outcome, and the three-way valve is tested before the consumer. A valve
// belonging to either is kept with 1 even at zero resistance; a standalone one needs a nonzero S.
int gateValveCharacteristic(CharacteristicContext& context, NetBranch& branch,
                            const GateValveRecord& record) {
    // A resistance given in the row overrides the computed one, so the diameter is needed only
    // when sopr is 0.
    const auto resistance = record.sopr != 0.0 ? std::optional<double>(record.sopr)
                                               : valveResistance(record.diametr, record.sost, record.proz_kv);
    branch.resistance = resistance.value_or(0.0);
    const std::string parentKey = parentElementKeyOf(record);
    if (!parentKey.empty() && context.lookups.hasThreeWayValve(parentKey)) {
        if (!resistance)
            reportMissingDiameter(context, branch, "задвижки");
        // The pair pr1, pr2 picks the port: О then П is port 2; П and П is port 3 when uzel1 is
        // "НС", otherwise port 1. Other pairs register nothing, yet the branch is still kept.
        const char32_t pipe1 = firstCharOf(record.pr1);
        const char32_t pipe2 = firstCharOf(record.pr2);
        if (pipe1 == U'О' && pipe2 == U'П')
            context.lookups.setThreeWayValvePort(parentKey, 2, &branch);
        else if (pipe1 == U'П' && pipe2 == U'П')
            context.lookups.setThreeWayValvePort(parentKey, record.uzel1 == "НС" ? 3 : 1, &branch);
        return 1;
    }
    // Inside a consumer the valve adds no resistance of its own, and a missing diameter is not
    // reported because this returns first.
    if (consumerAtParent(context.lookups, record).any()) {
        branch.resistance = 0.0;
        return 1;
    }
    if (!resistance)
        reportMissingDiameter(context, branch, "задвижки");
    return branch.resistance != 0.0 ? 1 : 0;
}

// Unlike the gate valve, there is no resistance column to override the diameter and no three-way
// valve case.
int controlValveCharacteristic(CharacteristicContext& context, NetBranch& branch,
                               const ControlValveRecord& record) {
    const auto resistance = valveResistance(record.diametr, record.sost, record.proz_kv);
    branch.resistance = resistance.value_or(0.0);
    // Set before the consumer test, so the q_zad limit also reaches valves whose resistance is
    // zeroed below.
    branch.setLowerLimit(record.q_zad);
    if (consumerAtParent(context.lookups, record).any()) {
        branch.resistance = 0.0;
        return 1;
    }
    if (!resistance)
        reportMissingDiameter(context, branch, "регулирующей арматуры");
    return branch.resistance != 0.0 ? 1 : 0;
}

// S is 10000 / d⁴ per orifice, times their number: two of diameter 10 give 2. Halving the diameter
// multiplies S by 16.
int orificeCharacteristic(CharacteristicContext& context, NetBranch& branch, const OrificeRecord& record) {
    branch.resistance = 0.0;
    if (context.options.throttlingRun && consumerAtParent(context.lookups, record).any())
        return 1; // sized later by the throttling pass
    // No diameter means no orifice loss, not missing data: the branch stays with zero resistance,
    // and the division below is avoided.
    if (record.dru_home == 0.0)
        return 1;
    // An empty count of 0 is read as one orifice; otherwise it would wipe out the resistance.
    const double count = record.kol_home == 0.0 ? 1.0 : record.kol_home;
    branch.resistance = 10000.0 / std::pow(record.dru_home, 4) * count;
    return branch.resistance != 0.0 ? 1 : 0;
}

// Kept in the network without loss, whatever the row holds.
int checkValveCharacteristic(CharacteristicContext&, NetBranch& branch, const CheckValveRecord&) {
    branch.resistance = 0.0;
    return 1;
}

// One branch serves two pump models, and resistance changes meaning between them: the fixed head
// h, or the coefficient r0_z with r1_z and r2_z in the limits. In both a zero there drops the
// branch.
int pumpUnitCharacteristic(CharacteristicContext&, NetBranch& branch, const PumpUnitRecord& record) {
    if (record.h != 0.0) {
        branch.resistance = record.h; // a pump of fixed head
        branch.setLowerLimit(0.0);
        branch.setUpperLimit(0.0);
    } else {
        // Fractions are cut and at least one pump is assumed: 2.7 counts as 2 and 0 as 1. The
        // target is the nominal flow of all of them.
        const double pumps = std::max(1.0, std::trunc(record.k_nas));
        branch.setTarget(pumps * record.q_nomin);
        branch.resistance = record.r0_z;
        branch.setLowerLimit(record.r1_z);
        branch.setUpperLimit(record.r2_z);
    }
    return branch.resistance != 0.0 ? 1 : 0;
}

// Hot water enters the divisor only when there is supply-side flow and a17 asks for it. With a7 =
// 2 and heating 10, S is 0.02; adding 5 and 5 of hot water makes the total 20 and S 0.005.
double radiatorResistance(const RealConsumerRecord& consumer, const ConsumerDesignFlows& flows) {
    const double heating = flows.G_otoplz;
    double resistance = heating != 0.0 ? squaredInverse(consumer.a7, heating) : 0.0;
    if ((flows.G_gvps != 0.0 || flows.G_gvpw != 0.0) && heatingAddsHotWater(consumer)) {
        const double total = flows.G_gvpw + heating + flows.G_gvps;
        // Flows that cancel out count as no flow.
        resistance = total != 0.0 ? squaredInverse(consumer.a7, total) : 0.0;
    }
    return resistance;
}

// Without any consumer the branch is dropped. With only a generalised one nothing is written, so
// the return value depends on the resistance the branch already had.
int radiatorsCharacteristic(CharacteristicContext& context, NetBranch& branch,
                            const RadiatorsRecord& record) {
    const ConsumerAtParent consumer = consumerAtParent(context.lookups, record);
    if (!consumer.any()) {
        context.log.protocol("Не описан потребитель " + parentName(record) + "\n");
        return 0;
    }
    if (consumer.real != nullptr) {
        branch.resistance =
            radiatorResistance(*consumer.real, consumer.flows ? *consumer.flows : ConsumerDesignFlows{});
        branch.setTarget(consumer.real->otoplz);
        // The limit field carries the indoor design temperature here, not a flow bound.
        branch.setUpperLimit(indoorTemperature(context.lookups, *consumer.real));
    }
    return branch.resistance != 0.0 ? 1 : 0;
}

// S is (9.6 / d)⁴, so a diameter of 4.8 gives 16. Without a diameter S is 0 and the branch is
// dropped, though the target and limits are still filled for a real consumer.
int elevatorCharacteristic(CharacteristicContext& context, NetBranch& branch, const ElevatorRecord& record) {
    const ConsumerAtParent consumer = consumerAtParent(context.lookups, record);
    if (record.du_elevat <= 0.0) {
        branch.resistance = 0.0;
        if (!consumer.general)
            context.log.protocol("Не задан диаметр для элеватора " + parentName(record) + "\n");
    } else {
        branch.resistance = std::pow(9.6 / record.du_elevat, 4);
    }
    // Tested after the diameter, so a row lacking both logs two messages.
    if (!consumer.any()) {
        context.log.protocol("Не описан потребитель " + parentName(record) + "\n");
        return 0;
    }
    if (consumer.real != nullptr) {
        branch.setTarget(consumer.real->otoplz);
        branch.setLowerLimit(consumer.real->uf);
        branch.setUpperLimit(indoorTemperature(context.lookups, *consumer.real));
    } else {
        reportGeneralConsumerDevice(context.log, record);
    }
    return branch.resistance != 0.0 ? 1 : 0;
}

// Missing load or flow does not drop this branch: once a consumer exists the result is 1, even
// with zero resistance. Only a row without a consumer gives 0, and without a message.
int airHeaterCharacteristic(CharacteristicContext& context, NetBranch& branch,
                            const AirHeaterRecord& record) {
    branch.resistance = 0.0;
    const ConsumerAtParent consumer = consumerAtParent(context.lookups, record);
    if (!consumer.any())
        return 0;
    if (consumer.real == nullptr) {
        reportGeneralConsumerDevice(context.log, record);
        return 1;
    }
    const double ventilationFlow = consumer.flows != nullptr ? consumer.flows->G_ventil : 0.0;
    // Load and flow are separate inputs: the load ventil triggers the message, the flow G_ventil
    // forms S. With a8 = 1 and a flow of 5, S is 0.04.
    if (consumer.real->ventil <= 0.0)
        context.log.protocol("Не задана нагрузка на вентиляцию для " + parentName(record) + "\n");
    else if (ventilationFlow != 0.0)
        branch.resistance = squaredInverse(consumer.real->a8, ventilationFlow);
    // State В sets the heat load to zero but leaves the resistance computed above.
    branch.setTarget(firstCharOf(record.sost) == U'В' ? 0.0 : consumer.real->ventil);
    return 1;
}

// pr2_ chooses which side the network water runs through, and so which area and ζ apply. Loss
// grows linearly with the number of sections and falls with the square of the area.
std::optional<double> tubularExchangerResistance(const TubularHeatExchangerRecord& exchanger) {
    const double shell = exchanger.d_korpus;
    // Exactly 4.0 counts as long.
    const bool shortTubes = exchanger.l_tr < 4.0;
    if (firstCharOf(exchanger.pr2_) == U'М') {
        // Network water between the tubes.
        double zeta = 0.0;
        // Limits are inclusive: a shell of 89 with short tubes takes 25. Three such sections with
        // s_m_tr 0.01 give 3·25·9.804 / 36², about 0.567.
        if (shell <= 89.0)
            zeta = shortTubes ? 25.0 : 30.0;
        else if (shell <= 114.0)
            zeta = shortTubes ? 18.0 : 25.0;
        else if (shell <= 168.0)
            zeta = shortTubes ? 11.0 : 25.0;
        else
            zeta = shortTubes ? 11.0 : 20.0;
        // The factor 3600 turns an area at 1 m/s into a flow per hour, matching the hourly G that
        // S is multiplied with.
        const double area = exchanger.s_m_tr * 3600.0;
        if (area == 0.0)
            return std::nullopt;
        return exchanger.kol_sekz * zeta * kHeadFactor / (area * area);
    }
    const char32_t design = firstCharOf(exchanger.ispol);
    const double zeta = design == U'П' || design == U'п' ? 3.0 : 1.0;
    const double perSection = shortTubes ? 5.0 : 7.5;
    const double area = exchanger.s_t_tr * 3600.0;
    if (area == 0.0)
        return std::nullopt;
    return exchanger.kol_sekz * perSection * zeta * exchanger.k3_tr * kHeadFactor / (area * area);
}

// kol_1_t scales the loss directly, while kol_2_t widens the flow area, so doubling the latter
// quarters S. A p_pl of exactly 0.3 still takes 4.5.
std::optional<double> plateExchangerResistance(const PlateHeatExchangerRecord& exchanger) {
    const double factor = exchanger.p_pl > 0.3 ? 3.0 : 4.5;
    const double area = exchanger.kol_2_t * exchanger.s_pl * 3600.0;
    if (area == 0.0)
        return std::nullopt;
    return factor * exchanger.k1_pl * 37.076 * exchanger.kol_1_t * 0.102 / (area * area);
}

// For another kind or sub-type the load name stays empty and the message is logged without it.
void reportMissingExchangerLoad(CharacteristicLog& log, std::string_view kodP, std::string_view uzelP,
                                int kind, int subType) {
    std::string load;
    if (kind == kBranchHeatExchanger) {
        if (subType == kExchangerHeating)
            load = "на отопление";
        else if (subType == kExchangerFirstStage || subType == kExchangerSecondStage)
            load = "ГВС";
    }
    log.protocol("Не задана нагрузка " + load + " для " + bracketNodeName(kodP, uzelP) + "\n");
}

// Works in stages: resolve the consumer, take S from the catalogue, then let the sub-type replace
// it with design loss / flow² if a flow exists. The catalogue value therefore survives only when
// the flow is zero or the sub-type is unknown.
int heatExchangerCharacteristic(CharacteristicContext& context, NetBranch& branch,
                                const HeatExchangerRecord& record, DeviceCharacteristicResults& results) {
    branch.setExchangerCode(record.kod_to);
    const ConsumerAtParent consumer = consumerAtParent(context.lookups, record);
    if (consumer.real == nullptr) {
        if (consumer.general) {
            reportGeneralConsumerDevice(context.log, record);
        } else {
            // With no consumer at all, a small nonzero S keeps the branch in the network, since
            // zero would return 0.
            branch.resistance = 0.001;
            branch.setTarget(branch.resistance);
        }
        return branch.resistance != 0.0 ? 1 : 0;
    }
    const RealConsumerRecord& real = *consumer.real;
    const ConsumerDesignFlows flows = consumer.flows != nullptr ? *consumer.flows : ConsumerDesignFlows{};

    const char32_t type = firstCharOf(record.tip_to);
    std::optional<double> catalogue;
    bool catalogueFound = false;
    if (type == U'П' || type == U'п') {
        const PlateHeatExchangerRecord* plate = context.lookups.findPlateHeatExchanger(record.kod_to);
        // A plate exchanger is used only if the consumer has design flows; otherwise the branch
        // keeps its earlier resistance and no catalogue error is raised.
        if (plate != nullptr && consumer.flows != nullptr) {
            catalogueFound = true;
            catalogue = plateExchangerResistance(*plate);
        }
    } else if (const TubularHeatExchangerRecord* tubular =
                   context.lookups.findTubularHeatExchanger(record.kod_to)) {
        catalogueFound = true;
        catalogue = tubularExchangerResistance(*tubular);
    }
    if (catalogue) {
        branch.resistance = *catalogue;
    } else if (catalogueFound) {
        // Reached only when a record was found but its area is zero; an unknown code passes
        // silently. Processing continues, so the sub-type may still supply S.
        context.log.protocol(
            text::formatC("Нулевое проходное сечение теплообменника %d в каталоге для ", record.kod_to) +
            parentName(record) + "\n");
        context.log.setFatalError();
    }

    // The sub-type comes from the consumer's scheme graph, not from the row. A result of -1 falls
    // to the default case, leaving target and flow at 0.
    branch.auxCode = context.lookups.branchKindByName(real.cxema, BranchLink(&branch, false));
    branch.setTarget(0.0);
    const double hotWaterHeating = heatingAddsHotWater(real) ? flows.G_gvpw + flows.G_gvps : 0.0;
    const double heat = flows.G_otopln + flows.G_otoplz + hotWaterHeating;
    const double hotWaterLoad = real.gvpw + real.gvps + real.gvsm + real.gvpr;
    double flow = 0.0;
    switch (branch.auxCode) {
    case kExchangerHeating:
        // Without hot-water flow only G_otopln counts; with it, G_otoplz joins, plus the hot water
        // itself if a17 says so.
        flow = flows.G_gvps != 0.0 || flows.G_gvpw != 0.0 ? heat : flows.G_otopln;
        if (flow != 0.0)
            branch.resistance = squaredInverse(real.a7, flow);
        branch.setTarget(real.otopln);
        break;
    case kExchangerSecondStage: {
        const double heating = flows.G_otopln + flows.G_otoplz;
        const bool addsHotWater = heatingAddsHotWater(real);
        // The first nonzero flow wins, in the order shown; they are not summed. With heating 16,
        // G_gvps 4 added and a23 = 4, the flow is 20 and S is 0.01.
        if (flows.G_gvps != 0.0)
            flow = heating + (addsHotWater ? flows.G_gvps : 0.0);
        else if (flows.G_gvpw != 0.0)
            flow = heating + (addsHotWater ? flows.G_gvpw : 0.0);
        else if (flows.G_gvpr != 0.0)
            flow = flows.G_gvpr;
        else if (flows.G_gvsm != 0.0)
            flow = flows.G_gvsm;
        if (flow != 0.0)
            branch.resistance = squaredInverse(real.a23, flow);
        branch.setTarget(hotWaterLoad);
        break;
    }
    case kExchangerFirstStage:
        if (flows.G_gvps != 0.0 || flows.G_gvpw != 0.0)
            flow = flows.G_ventil + flows.G_otopln + flows.G_otoplz + hotWaterHeating;
        else if (flows.G_gvsm != 0.0)
            flow = flows.G_ventil + flows.G_otopln + flows.G_gvsm + flows.G_otoplz;
        if (context.network != nullptr) {
            // Recorded even when the flow is zero. A later first stage with the same supply node
            // overwrites the entry.
            if (NetNode* supply = context.network->FindNode(formatNodeName(real.kod, real.uzel, U'П')))
                results.firstStageNode[supply] = branch.end1;
        }
        if (flow != 0.0)
            branch.resistance = squaredInverse(real.a22, flow);
        branch.setTarget(hotWaterLoad);
        break;
    default:
        break;
    }
    const bool knownSubType = branch.auxCode == kExchangerHeating ||
                              branch.auxCode == kExchangerSecondStage ||
                              branch.auxCode == kExchangerFirstStage;
    // Only a message: the branch can still be kept through its catalogue resistance. Negative
    // flows are reported too, although they have already produced an S.
    if (flow <= 0.0 || !knownSubType)
        reportMissingExchangerLoad(context.log, record.kod_p, record.uzel_p, branch.kind, branch.auxCode);
    return branch.resistance != 0.0 ? 1 : 0;
}

} // namespace pelta::engine
