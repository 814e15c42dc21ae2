#pragma once
// Characteristics of valves, pumps and the devices of a consumer's heat
// substation: each fills its branch's coefficients from the element row
// (S of dH = S·G·|G|, dH in m, G in t/h) and returns 1 when the branch keeps
// them, 0 when data are missing and the link drops the branch.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/calc/characteristics/elementrecords.h"

#include <map>
#include <optional>

namespace pelta::engine {

// Sub-types of heat exchangers in a consumer's scheme (the branch's auxCode).
enum HeatExchangerSubType : int {
    kExchangerFirstStage = 10,  // preheating stage of the hot-water heater
    kExchangerSecondStage = 11, // second stage of the hot-water heater
    kExchangerHeating = 12,     // exchanger of independent heating
};

// What the characteristics hand on besides the branch fields.
struct DeviceCharacteristicResults {
    // Supply node of a consumer -> inlet node of the first stage of its hot-water heater.
    std::map<const NetNode*, NetNode*> firstStageNode;
};

// Loss coefficient ζ of a valve opened p per cent (step table, no interpolation).
double valveZetaByOpening(double opening);
// S of a valve of diameter d (mm); a partly open valve (sost "Ч") takes ζ of
// its opening, any other 0.35. Nullopt for a zero diameter.
std::optional<double> valveResistance(double diameter, std::string_view state, double opening);

int gateValveCharacteristic(CharacteristicContext& context, NetBranch& branch, const GateValveRecord& record);
int controlValveCharacteristic(CharacteristicContext& context, NetBranch& branch,
                               const ControlValveRecord& record);
int orificeCharacteristic(CharacteristicContext& context, NetBranch& branch, const OrificeRecord& record);
int checkValveCharacteristic(CharacteristicContext& context, NetBranch& branch,
                             const CheckValveRecord& record);
int pumpUnitCharacteristic(CharacteristicContext& context, NetBranch& branch, const PumpUnitRecord& record);
int radiatorsCharacteristic(CharacteristicContext& context, NetBranch& branch, const RadiatorsRecord& record);
int elevatorCharacteristic(CharacteristicContext& context, NetBranch& branch, const ElevatorRecord& record);
int airHeaterCharacteristic(CharacteristicContext& context, NetBranch& branch, const AirHeaterRecord& record);
int heatExchangerCharacteristic(CharacteristicContext& context, NetBranch& branch,
                                const HeatExchangerRecord& record, DeviceCharacteristicResults& results);

// S of the heating system from the design head loss a7 and the heating flow;
// 0 without flow.
double radiatorResistance(const RealConsumerRecord& consumer, const ConsumerDesignFlows& flows);
// Catalogue resistances; nullopt where a flow area is 0.
std::optional<double> tubularExchangerResistance(const TubularHeatExchangerRecord& exchanger);
std::optional<double> plateExchangerResistance(const PlateHeatExchangerRecord& exchanger);

// "Не задана нагрузка " + X + " для [kod uzel]" with X by the sub-type.
void reportMissingExchangerLoad(CharacteristicLog& log, std::string_view kodP, std::string_view uzelP,
                                int kind, int subType);

} // namespace pelta::engine
