#pragma once
// Characteristics of pressure, flow and differential-pressure regulators and
// of bypasses: the range the regulator loop moves the resistance in, the set
// value, the dead band, the starting resistance and the impulse node. Each
// returns 1 when the branch's resistance is not 0, else 0 (the link drops it).

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/calc/characteristics/elementrecords.h"

#include <optional>

namespace pelta::engine {

// The node whose head the regulator holds: looked up inside the scheme both
// ends of the branch lie in, then (with retry) in the network itself. Null when missing.
NetNode* resolveImpulseNode(CHeatNetwork& network, const NetBranch& branch, std::string_view kod,
                            std::string_view uzel, std::string_view pipe, bool retry);

// S of a bypass from its length, diameter, roughness and local losses (with
// the defaults 1 m, 400 mm, 0.5 mm); nullopt where the friction has no value.
std::optional<double> bypassResistance(const BypassRecord& record);

int pressureRegulatorCharacteristic(CharacteristicContext& context, NetBranch& branch,
                                    const PressureRegulatorRecord& record);
int flowRegulatorCharacteristic(CharacteristicContext& context, NetBranch& branch,
                                const FlowRegulatorRecord& record);
int diffPressureRegulatorCharacteristic(CharacteristicContext& context, NetBranch& branch,
                                        const DiffPressureRegulatorRecord& record);
int bypassCharacteristic(CharacteristicContext& context, NetBranch& branch, const BypassRecord& record);

} // namespace pelta::engine
