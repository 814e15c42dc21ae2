#pragma once
// The heat-consumption systems of a real consumer as the connection-scheme
// picker describes them, read from a scheme's layout row and turned into the
// loads that choose the first standard scheme serving them.

#include <string>

namespace pelta::dialogs {

struct RealConsumerLayoutRow;

enum class HeatingConnection { Dependent = 0, Independent = 1 };
enum class ElevatorChoice { Elevator = 0, NoElevator = 1 };
// The values of the hot-water radio group; None when no radio is on.
enum class HotWaterSystem {
    None = -1,
    FromSupply = 0,   // open, "Из подачи" (gvop)
    FromReturn = 1,   // open, "Из обратки" (gvoo)
    Parallel = 2,     // closed, "Параллельная" (gvpr)
    Mixed = 3,        // closed, "Смешанная" (gvsm)
    Sequential = 4,   // closed, "Последовательная" (gvps)
    PreConnected = 5, // closed, "Предвключенная" (gvpw)
};

// The picker's members, with the values a new picker starts from.
struct ConnectionSystems {
    bool hotWater = true;
    bool heating = true;
    HeatingConnection connection = HeatingConnection::Dependent;
    ElevatorChoice elevator = ElevatorChoice::Elevator;
    bool recirculation = false;
    bool ventilation = false;
    HotWaterSystem hotWaterSystem = HotWaterSystem::None;

    bool operator==(const ConnectionSystems&) const = default;
};

// The systems a scheme's layout row serves: its load flags (a non-zero tab
// number) turned into the members; both open kinds give "Из обратки", several
// closed kinds the last of gvpr, gvsm, gvps, gvpw.
ConnectionSystems presetConnectionSystems(const RealConsumerLayoutRow& layout);

// The first scheme (in ascending code order) whose flags agree with the
// systems: a load counts only when its check box is on and, for a radio, the
// radio holds its value; empty when none agrees, and when hot water is
// checked without a hot-water system.
std::string schemeForConnectionSystems(const ConnectionSystems& systems);

} // namespace pelta::dialogs
