/*
 * Works out how much heat a metre of pipe loses, along two routes. The construction route takes
 * section records, picks a formula set by the supply record's laying code and returns a supply and
 * return pair, or nullopt where a formula is undefined. The norm route packs a branch's stored
 * figures into a query and reads the reference table, once or through an object that resolves the
 * rows beforehand. Norm readings depend on the diameters, year and laying code already kept on the
 * branch, so these must be written first.
 */
#include "engine/calc/characteristics/pipeheatloss.h"

#include "engine/input/nodekey.h"
#include "platform/text/utf8.h"

#include <cmath>
#include <numbers>

namespace pelta::engine {

namespace {

constexpr double kPi = std::numbers::pi;

bool finite(double value) {
    return std::isfinite(value);
}

// Outer diameter of the pipe and of its insulation (mm).
double outerDiameter(const PipeSectionRecord& r) {
    return r.diametr + 2.0 * r.tol;
}

// One pipe of a pair: its outer diameter, the outer diameter of its
// insulation and the resistance of the insulation layer
// k_izol·ln(2δ/D + 1)/(2πλ); δ and k_izol are the supply record's.
struct InsulatedPipe {
    // The two diameters are in millimetres; the layer resistance is per metre of pipe and already
    // includes the 2π divisor.
    double outer = 0.0;
    double insulated = 0.0;
    double layer = 0.0;
};

std::optional<InsulatedPipe> insulatedPipe(const CharacteristicLookups& lookups,
                                           const PipeSectionRecord& supply, const PipeSectionRecord& pipe,
                                           double t) {
    // Thickness and insulation factor come from the supply record, while diameter and material
    // code come from the pipe's own record, so a return pipe may differ in size and material but
    // not in thickness.
    InsulatedPipe result;
    result.outer = outerDiameter(pipe);
    result.insulated = result.outer + 2.0 * supply.thickizol;
    const double lambda = insulationConductivity(lookups, pipe.kod_izol, t);
    // A zero diameter gives 0 here, which the next test rejects before the logarithm is taken.
    // Zero thickness gives 1, hence a layer resistance of 0, so a bare pipe is still accepted.
    // With a 108 mm pipe and 54 mm of insulation the argument is 2.
    const double argument = result.outer == 0.0 ? 0.0 : 2.0 * supply.thickizol / result.outer + 1.0;
    if (lambda == 0.0 || !(argument > 0.0))
        return std::nullopt;
    result.layer = supply.k_izol * std::log(argument) / (2.0 * kPi * lambda);
    return result;
}

// Last gate of the pair formulas: an infinity or NaN in either pipe discards both values, so a
// caller never gets half a pair.
std::optional<PipePairHeatLoss> checked(PipePairHeatLoss loss) {
    if (!finite(loss.supply) || !finite(loss.returnPipe))
        return std::nullopt;
    return loss;
}

} // namespace

char32_t layingCodeOf(const NetBranch& branch) {
    return static_cast<char32_t>(branch.figures().band);
}

void setLayingCode(NetBranch& branch, char32_t laying) {
    // A character code fits a double exactly, so the cast back in layingCodeOf returns the same
    // character.
    branch.figures().band = static_cast<double>(laying);
}

double insulationConductivity(const CharacteristicLookups& lookups, int kodIzol, double t) {
    const InsulationMaterial material =
        lookups.findInsulationMaterial(kodIzol).value_or(InsulationMaterial{0.087, 0.00012});
    // The conductivity is taken at the mean of the water temperature and 40 degrees. For the
    // default material at t = 60 the mean is 50 and the result is 0.087 + 0.00012·50 = 0.093.
    return material.L + material.K * (t + 40.0) / 2.0;
}

std::optional<double> singlePipeHeatLoss(const CharacteristicLookups& lookups,
                                         const PipeSectionRecord& record, double tenv, double t) {
    const double pipe = outerDiameter(record);
    const double insulated = pipe + 2.0 * record.thickizol;
    const double lambda = insulationConductivity(lookups, record.kod_izol, t);
    // The negated comparisons also reject NaN, which a plain "<= 0" would let through.
    if (!(pipe > 0.0) || !(insulated > 0.0) || lambda == 0.0 || record.izoloutair == 0.0)
        return std::nullopt;
    // Insulation and surface resistance with π factored out, which is why π appears in the
    // numerator of q; 1000 converts the diameter from millimetres. For diameters 100 and 200, λ =
    // 0.1 and a surface coefficient of 10 this is 3.466 + 0.5 = 3.966, so a difference of 100
    // degrees gives about 79.2 W/m, or 68.1 kcal/(h·m).
    const double denominator =
        std::log(insulated / pipe) / (2.0 * lambda) + 1000.0 / (insulated * record.izoloutair);
    if (denominator == 0.0 || !finite(denominator))
        return std::nullopt;
    const double q = (t - tenv) * kPi / denominator * kWattToKcalPerHour;
    if (!finite(q))
        return std::nullopt;
    return q;
}

std::optional<PipePairHeatLoss> airPipesHeatLoss(const CharacteristicLookups& lookups,
                                                 const PipeSectionRecord& supply,
                                                 const PipeSectionRecord& returnPipe, double tout, double t1,
                                                 double t2) {
    // In air the pipes do not influence each other, so each is computed from its own record and
    // temperature. If one has no value, the pair has none.
    const auto q1 = singlePipeHeatLoss(lookups, supply, tout, t1);
    const auto q2 = singlePipeHeatLoss(lookups, returnPipe, tout, t2);
    if (!q1 || !q2)
        return std::nullopt;
    return PipePairHeatLoss{*q1, *q2};
}

std::optional<PipePairHeatLoss> channelPipesHeatLoss(const CharacteristicLookups& lookups,
                                                     const PipeSectionRecord& supply,
                                                     const PipeSectionRecord& returnPipe, double tground,
                                                     double t1, double t2) {
    const auto pipe1 = insulatedPipe(lookups, supply, supply, t1);
    const auto pipe2 = insulatedPipe(lookups, supply, returnPipe, t2);
    const double b = supply.chanwidth;
    const double h = supply.chanheight;
    const double depth = supply.depth;
    const double soil = supply.tpground;

    // Insulation surface to the channel air, then the insulation layer.
    auto pipeResistance = [&](const std::optional<InsulatedPipe>& pipe) -> std::optional<double> {
        // A missing pipe is turned into a zero surface, so the return below also protects the
        // later access to its layer.
        const double surface = pipe ? pipe->insulated * supply.izol_air * kPi : 0.0;
        if (surface == 0.0)
            return std::nullopt;
        return 1000.0 / surface + pipe->layer;
    };
    const auto r1 = pipeResistance(pipe1);
    const auto r2 = pipeResistance(pipe2);
    if (!r1 || !r2 || h == 0.0 || b == 0.0 || soil == 0.0 || supply.air_ground == 0.0)
        return std::nullopt;

    // Depth is in metres and the channel in millimetres, so 3500 contains the factor 1000. A 500
    // by 500 channel at a depth of 1 m gives 7 here and a shape of 6.2.
    const double logArgument = 3500.0 * depth / h * std::pow(h / b, 0.25);
    const double shape = 0.5 * b / h + 5.7;
    // 2hb/(h + b) is the equivalent diameter of the rectangular channel, 500 mm for a 500 by 500
    // one.
    const double wall = 2.0 * h * b / (h + b) * supply.air_ground * kPi;
    // The sum t1 + t2 is tested here because the loss is later divided between the pipes by it.
    if (!(logArgument > 0.0) || shape == 0.0 || wall == 0.0 || t1 + t2 == 0.0)
        return std::nullopt;
    const double r3 = std::log(logArgument) / (shape * soil) + 1000.0 / wall;
    const double conductance = 1.0 / *r1 + 1.0 / *r2 + 1.0 / r3;
    if (r3 == 0.0 || *r1 == 0.0 || *r2 == 0.0 || conductance == 0.0)
        return std::nullopt;

    // The channel air settles where the heat from both pipes equals the heat passing into the
    // ground. With r1 = r2 = 1, r3 = 0.5, water at 90 and 60 and ground at 5, it is (90 + 60 +
    // 10)/4 = 40.
    const double channelAir = (t1 / *r1 + t2 / *r2 + tground / r3) / conductance;
    const double q = (channelAir - tground) / r3 * kWattToKcalPerHour;
    // The total is shared in proportion to the water temperatures, not to the pipes' own
    // resistances: at 90 and 60 the supply takes 0.6 and the return 0.4.
    return checked({q * t1 / (t1 + t2), q * t2 / (t1 + t2)});
}

std::optional<PipePairHeatLoss> buriedPipesHeatLoss(const CharacteristicLookups& lookups,
                                                    const PipeSectionRecord& supply,
                                                    const PipeSectionRecord& returnPipe, double tground,
                                                    double t1, double t2) {
    const double depth = supply.depth;
    const double soil = supply.tpground;
    if (supply.distance == 0.0 || soil == 0.0)
        return std::nullopt;

    // Twice the depth over the axis distance, with metres converted to millimetres: 1 m and 500 mm
    // give 4. The mutual resistance grows as the pipes come closer, so a zero distance is refused
    // above.
    const double ratio = 2000.0 * depth / supply.distance;
    const double mutual = std::log(1.0 + ratio * ratio) / (4.0 * kPi * soil);

    // Soil around one insulated pipe, then its insulation layer.
    auto pipeResistance = [&](const std::optional<InsulatedPipe>& pipe) -> std::optional<double> {
        // A missing pipe or a zero insulated diameter yields 0 and fails the test below, so the
        // layer is read only from a pipe that exists.
        const double logArgument = pipe && pipe->insulated != 0.0 ? 4000.0 * depth / pipe->insulated : 0.0;
        if (!(logArgument > 0.0))
            return std::nullopt;
        return std::log(logArgument) / (2.0 * kPi * soil) + pipe->layer;
    };
    const auto r1 = pipeResistance(insulatedPipe(lookups, supply, supply, t1));
    const auto r2 = pipeResistance(insulatedPipe(lookups, supply, returnPipe, t2));
    if (!r1 || !r2)
        return std::nullopt;

    // Each pipe warms the soil around the other: delta1 = r1·q1 + mutual·q2 and delta2 = mutual·q1
    // + r2·q2, solved here by determinants. With r1 = r2 = 2, mutual = 1 and differences of 85 and
    // 55, the determinant is 3 and the losses are 38.3 and 8.3 W/m. A much cooler return pipe can
    // come out negative, meaning that it gains heat.
    const double determinant = *r1 * *r2 - mutual * mutual;
    if (determinant == 0.0)
        return std::nullopt;
    const double delta1 = t1 - tground;
    const double delta2 = t2 - tground;
    return checked({(*r2 * delta1 - mutual * delta2) / determinant * kWattToKcalPerHour,
                    (*r1 * delta2 - mutual * delta1) / determinant * kWattToKcalPerHour});
}

std::optional<PipePairHeatLoss> pipePairHeatLoss(const CharacteristicLookups& lookups,
                                                 const PipeSectionRecord& supply,
                                                 const PipeSectionRecord& returnPipe, double tout,
                                                 double tground, double t1, double t2) {
    switch (firstCharOf(supply.name_typ)) {
    case U'Б':
        return buriedPipesHeatLoss(lookups, supply, returnPipe, tground, t1, t2);
    case U'К':
        return channelPipesHeatLoss(lookups, supply, returnPipe, tground, t1, t2);
    case U'Н':
    case U'П':
        return airPipesHeatLoss(lookups, supply, returnPipe, tout, t1, t2);
    default:
        // An unlisted code yields a pair of zeros rather than nullopt, so callers see a valid loss
        // of 0 and no fault.
        return PipePairHeatLoss{};
    }
}

int heatLossNormBand(int year) {
    if (year <= 1989)
        return 1;
    if (year <= 1997)
        return 2;
    if (year <= 2003)
        return 3;
    return 4;
}

namespace {

// The norm query of a section at tn and ground temperature tg with the water temperatures ta and tb.
HeatLossNormQuery normQuery(const NetBranch& branch, double tn, double tg, double ta, double tb,
                            char32_t pipe) {
    // Diameters, year, laying and operation flag are read from the branch, not from a record; the
    // outer diameter is rebuilt as inner plus two walls, for example 100 + 2·4 = 108.
    HeatLossNormQuery query;
    query.band = heatLossNormBand(branch.figures().year);
    query.laying = layingCodeOf(branch);
    query.nominalDiameter = branch.figures().data3;
    query.outerDiameter = branch.figures().data2 + 2.0 * branch.figures().data4;
    query.pipe = pipe;
    query.t1 = ta;
    query.t2 = tb;
    query.outdoorTemperature = tn;
    query.groundTemperature = tg;
    query.longOperation = branch.flag92 != 0;
    return query;
}

} // namespace

double normHeatLossByYear(const CharacteristicLookups& lookups, const NetBranch& branch, double tn, double ta,
                          double tb, char32_t pipe) {
    const HeatSystemRecord* system = lookups.getHeatSystem();
    if (system == nullptr)
        return 0.0;
    return lookups.interpolateReferenceTable(normQuery(branch, tn, system->tg_god, ta, tb, pipe));
}

SectionHeatLossNorm::SectionHeatLossNorm(const CharacteristicLookups& lookups, const NetBranch& branch,
                                         double tn)
    : lookups_(lookups) {
    const HeatSystemRecord* system = lookups.getHeatSystem();
    if (system == nullptr)
        return;
    // Set only once a system is found; without it the query stays unfilled and readings return 0
    // before using it.
    system_ = true;
    // The zero temperatures and the pipe are placeholders which at() replaces. The branch figures
    // are copied now, so later changes to the branch do not reach this object.
    query_ = normQuery(branch, tn, system->tg_god, 0.0, 0.0, U'П');
    resolved_ = lookups.resolveHeatLossNorm(query_);
}

double SectionHeatLossNorm::at(double ta, double tb, char32_t pipe) const {
    if (!system_)
        return 0.0;
    // Working on a copy keeps the stored query unchanged between readings.
    HeatLossNormQuery query = query_;
    query.t1 = ta;
    query.t2 = tb;
    query.pipe = pipe;
    // Where the rows could not be resolved in advance, the ordinary table lookup answers instead.
    return resolved_ ? resolved_->bracket.normAt(query, *resolved_->report)
                     : lookups_.interpolateReferenceTable(query);
}

lookups::SupplyReturnNorms SectionHeatLossNorm::reportedSupplyAndReturnAt(double ta, double tb) const {
    // Reached when the quiet reading declines. Without resolved rows the two pipes are read one by
    // one through at(), which also covers the case of no system.
    if (!system_ || !resolved_) {
        const double supply = at(ta, tb, U'П');
        return {supply, at(ta, tb, U'О')};
    }
    HeatLossNormQuery query = query_;
    query.t1 = ta;
    query.t2 = tb;
    return resolved_->bracket.supplyAndReturnAt(query, *resolved_->report);
}

LinkEnd linkEndOf(const CharacteristicLookups& lookups, const NetBranch& branch) {
    if (branch.end1 == nullptr)
        return {};
    const NodeKeyParts end = splitNodeKey(branch.end1->Key());
    return {lookups.findCalcScheme(end.kod), end.pipe};
}

double normHeatLossOfLink(const CharacteristicLookups& lookups, const NetBranch& branch, double tn) {
    return normHeatLossOfLink(lookups, branch, linkEndOf(lookups, branch), tn);
}

double normHeatLossOfLink(const CharacteristicLookups& lookups, const NetBranch& branch, const LinkEnd& end,
                          double tn) {
    if (end.scheme == nullptr)
        return 0.0;
    const auto graph = lookups.graphTemperaturesAt(end.scheme->kod_ist, tn);
    if (!graph)
        return 0.0;
    // The graph's temperatures at tn serve as the water temperatures, and the pipe character of
    // the first end selects the supply or return norm.
    return normHeatLossByYear(lookups, branch, tn, graph->t1, graph->t2, end.pipe);
}

double designPipeHeatLoss(const CharacteristicLookups& lookups, const NetBranch* branch) {
    // The first specific loss must already be on the branch; pipeSectionCharacteristic stores
    // there the loss at the outdoor temperature it is given.
    return branch != nullptr ? pipeHeatLoss(lookups, *branch, branch->figures().heatLoss1) : 0.0;
}

} // namespace pelta::engine
