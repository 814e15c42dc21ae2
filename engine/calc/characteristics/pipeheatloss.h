#pragma once
// Specific heat losses of pipe sections (kcal/(h·m)): from the construction
// of the section (laying, pipe and insulation dimensions, insulation
// material, soil and channel data) or from the normative heat-loss table.
//
// The construction formulas give no value (nullopt) where they would divide
// by zero or take the logarithm of a non-positive number; the caller reports
// the section.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/calc/characteristics/elementrecords.h"

#include <optional>

namespace pelta::engine {

// W/m to kcal/(h·m).
inline constexpr double kWattToKcalPerHour = 0.8598452278589853;

// The laying code a pipe-section branch keeps in its `band` field.
char32_t layingCodeOf(const NetBranch& branch);
void setLayingCode(NetBranch& branch, char32_t laying);

// λ = L + K·(t + 40)/2 of the material, L = 0.087 and K = 0.00012 for an unknown code.
double insulationConductivity(const CharacteristicLookups& lookups, int kodIzol, double t);

// One pipe in the air at tenv with water at t.
std::optional<double> singlePipeHeatLoss(const CharacteristicLookups& lookups,
                                         const PipeSectionRecord& record, double tenv, double t);

// Losses of the supply and the return pipe of a section.
struct PipePairHeatLoss {
    double supply = 0.0;
    double returnPipe = 0.0;
    double total() const { return supply + returnPipe; }
};

std::optional<PipePairHeatLoss> airPipesHeatLoss(const CharacteristicLookups& lookups,
                                                 const PipeSectionRecord& supply,
                                                 const PipeSectionRecord& returnPipe, double tout, double t1,
                                                 double t2);
// Two pipes in one rectangular channel; channel and soil data from the supply record.
std::optional<PipePairHeatLoss> channelPipesHeatLoss(const CharacteristicLookups& lookups,
                                                     const PipeSectionRecord& supply,
                                                     const PipeSectionRecord& returnPipe, double tground,
                                                     double t1, double t2);
// Two pipes in the soil; depth, distance and soil data from the supply record.
std::optional<PipePairHeatLoss> buriedPipesHeatLoss(const CharacteristicLookups& lookups,
                                                    const PipeSectionRecord& supply,
                                                    const PipeSectionRecord& returnPipe, double tground,
                                                    double t1, double t2);
// By the supply record's laying code: "Б" buried, "К" channel, "Н" and "П" air; any other code 0.
std::optional<PipePairHeatLoss> pipePairHeatLoss(const CharacteristicLookups& lookups,
                                                 const PipeSectionRecord& supply,
                                                 const PipeSectionRecord& returnPipe, double tout,
                                                 double tground, double t1, double t2);

// Norm band of a construction year: to 1989 band 1, 1990-1997 band 2, 1998-2003 band 3, later band 4.
int heatLossNormBand(int year);

// Normative specific heat loss of the section branch at outdoor temperature
// tn with the water temperatures ta and tb; 0 without a heat-supply system.
double normHeatLossByYear(const CharacteristicLookups& lookups, const NetBranch& branch, double tn, double ta,
                          double tb, char32_t pipe);

// The normative specific heat loss of one section branch at outdoor
// temperature tn, read at many water temperatures: each reading is what
// normHeatLossByYear gives, with the norm rows resolved once.
class SectionHeatLossNorm {
public:
    // `lookups` and `branch` outlive it.
    SectionHeatLossNorm(const CharacteristicLookups& lookups, const NetBranch& branch, double tn);

    double at(double ta, double tb, char32_t pipe) const;
    // The supply ("П") and the return ("О") pipe's norm, in that order.
    lookups::SupplyReturnNorms supplyAndReturnAt(double ta, double tb) const {
        lookups::SupplyReturnNorms norms;
        return quietSupplyAndReturnAt(ta, tb, norms) ? norms : reportedSupplyAndReturnAt(ta, tb);
    }
    // The same by the bracket's quiet reading; false (and `norms` as it
    // was) where only supplyAndReturnAt can answer.
    bool quietSupplyAndReturnAt(double ta, double tb, lookups::SupplyReturnNorms& norms) const {
        return resolved_ &&
               resolved_->bracket.quietSupplyAndReturnAt(ta, tb, query_.groundTemperature, norms);
    }

private:
    lookups::SupplyReturnNorms reportedSupplyAndReturnAt(double ta, double tb) const;

    const CharacteristicLookups& lookups_;
    bool system_ = false;     // without a heat-supply system every norm is 0
    HeatLossNormQuery query_; // all but the pipe and the temperatures
    std::optional<ResolvedHeatLossNorm> resolved_;
};

// The section's first end as normHeatLossOfLink reads it: the calculation
// scheme of its key's kod (null when none) and its pipe character.
struct LinkEnd {
    const CalcSchemeRecord* scheme = nullptr;
    char32_t pipe = U' ';
};
LinkEnd linkEndOf(const CharacteristicLookups& lookups, const NetBranch& branch);

// The same at the temperatures of the source graph of the section's scheme;
// 0 when the scheme or its graph is missing.
double normHeatLossOfLink(const CharacteristicLookups& lookups, const NetBranch& branch, double tn);
// The same with the first end found once.
double normHeatLossOfLink(const CharacteristicLookups& lookups, const NetBranch& branch, const LinkEnd& end,
                          double tn);

// Heat loss of the whole section (Gcal/h) at a specific loss (kcal/(h·m)):
// length, insulation factor and β of the laying at the outer diameter, read
// through any lookups with lookupByCodeAndThreshold.
template <class LocalLossLookups>
double pipeHeatLoss(const LocalLossLookups& lookups, const NetBranch& branch, double specificLoss) {
    const double beta = lookups.lookupByCodeAndThreshold(
        layingCodeOf(branch), branch.figures().data2 + 2.0 * branch.figures().data4);
    return beta * branch.figures().data1 * branch.figures().data5 * specificLoss * 1e-6;
}

// The same from the section's first specific loss; 0 for no branch.
double designPipeHeatLoss(const CharacteristicLookups& lookups, const NetBranch* branch);

} // namespace pelta::engine
