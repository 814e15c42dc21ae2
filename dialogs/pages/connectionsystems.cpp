/*
 * Translates between a scheme's layout row and the systems a consumer uses, in both directions.
 * One function reads the row's load columns into a ConnectionSystems; the other turns such a
 * struct into nine 0/1 loads and asks findSchemeForLoads for a scheme code. Neither keeps state
 * between calls. A round trip need not return to the starting scheme, because the first step folds
 * several column combinations into one value.
 */
#include "dialogs/pages/connectionsystems.h"

#include <array>

#include "dialogs/reference/recordbinders.h"
#include "dialogs/reference/referencedata.h"

namespace pelta::dialogs {

ConnectionSystems presetConnectionSystems(const RealConsumerLayoutRow& layout) {
    const auto has = [&layout](const char* column) { return layout.value(column) != 0; };
    ConnectionSystems systems;
    systems.ventilation = has("ventil");
    systems.heating = has("otoplz") || has("otopln");
    // With both heating columns set, otopln wins; without heating the connection keeps its
    // default, Dependent.
    if (systems.heating)
        systems.connection = has("otopln") ? HeatingConnection::Independent : HeatingConnection::Dependent;
    systems.hotWater = false;
    if (has("gvop") || has("gvoo")) {
        systems.hotWater = true;
        systems.hotWaterSystem = has("gvoo") ? HotWaterSystem::FromReturn : HotWaterSystem::FromSupply;
    }
    const std::pair<const char*, HotWaterSystem> closed[] = {{"gvpr", HotWaterSystem::Parallel},
                                                             {"gvsm", HotWaterSystem::Mixed},
                                                             {"gvps", HotWaterSystem::Sequential},
                                                             {"gvpw", HotWaterSystem::PreConnected}};
    // There is no break, so a later match overwrites an earlier one and also replaces an open kind
    // set above: gvop together with gvsm ends as Mixed. The array order is part of the result.
    for (const auto& [column, system] : closed)
        if (has(column)) {
            systems.hotWater = true;
            systems.hotWaterSystem = system;
        }
    systems.recirculation = has("rez");
    systems.elevator = has("a14") ? ElevatorChoice::Elevator : ElevatorChoice::NoElevator;
    return systems;
}

std::string schemeForConnectionSystems(const ConnectionSystems& s) {
    // Hot water asked for without its kind: no scheme serves it (rather than
    // one without hot water).
    if (s.hotWater && s.hotWaterSystem == HotWaterSystem::None)
        return {};
    const auto flag = [](bool on) { return on ? 1.0 : 0.0; };
    // A radio value left set while the hot-water box is off counts as 0.
    const auto hotWater = [&s, &flag](HotWaterSystem system) {
        return flag(s.hotWater && s.hotWaterSystem == system);
    };
    // In the order of kSchemeLoadColumns: otoplz, otopln, ventil, gvop .. gvpw.
    const std::array<double, 9> loads = {flag(s.heating && s.connection == HeatingConnection::Dependent),
                                         flag(s.heating && s.connection == HeatingConnection::Independent),
                                         flag(s.ventilation),
                                         hotWater(HotWaterSystem::FromSupply),
                                         hotWater(HotWaterSystem::FromReturn),
                                         hotWater(HotWaterSystem::Parallel),
                                         hotWater(HotWaterSystem::Mixed),
                                         hotWater(HotWaterSystem::Sequential),
                                         hotWater(HotWaterSystem::PreConnected)};
    // Dependent heating, ventilation and Parallel hot water give 1,0,1,0,0,1,0,0,0; the elevator
    // goes in as its enum number.
    return findSchemeForLoads(loads, flag(s.recirculation), static_cast<int>(s.elevator));
}

} // namespace pelta::dialogs
