#pragma once
// Thermal regime of a fragment: with the branch flows of the hydraulic solve
// fixed, one heat-and-mixing balance per node (the mixed temperature of the
// inflows lowered by the heat taken on the way) is solved a few times over,
// so that the element and consumer models, which read the inlet temperatures
// of the previous step, settle. Pipe sections lose heat by their specific
// heat loss; sources and boundary nodes hold their supply temperatures.
//
// Units: branch flows in t/h (kg/h inside), heat in kcal/h inside, pipe heat
// losses in Gcal/h, temperatures in °C.

#include "engine/calc/thermal/thermalinputs.h"

#include <vector>

namespace pelta::engine {

// Sweeps of one balance solve and the change (°C) below which it has settled.
inline constexpr int kThermalMaxSweeps = 500;
inline constexpr double kThermalTolerance = 0.001;

// Which specific heat loss of a pipe section the balance takes.
enum class HeatLossColumn : int {
    DesignHeating = 0, // heatLoss2: at the design outdoor temperature of heating
    MeanAnnual = 1,    // heatLoss3: at the mean annual outdoor temperature
    RunOutdoor = 2,    // heatLoss1: at the run's outdoor temperature
};

// The column of the run's option value (0, 1, any other).
inline HeatLossColumn heatLossColumnOf(int option) {
    return option == 0   ? HeatLossColumn::DesignHeating
           : option == 1 ? HeatLossColumn::MeanAnnual
                         : HeatLossColumn::RunOutdoor;
}

struct ThermalRegimeParameters {
    int steps = 5;
    double outdoorTemperature = 0.0;
    bool noPipeLosses = false;
    HeatLossColumn lossColumn = HeatLossColumn::RunOutdoor;
};

// What a regime leaves for the writers: node K of the fragment has its
// temperature at K = headIndex − offset.
struct ThermalRegimeState {
    int offset = 0;
    int nodeCount = 0;
    bool valid = false;    // the regime ended with usable temperatures
    bool converged = true; // every balance solve settled within its sweeps
};

// The node that stands for `node` in the balance: a connection node named
// like the element that owns its scheme stands for the top-level node of that
// name on the same pipe, when there is one.
NetNode* resolveConnectionNode(CHeatNetwork& network, NetNode& node);

// Key of the element that owns the scheme a node lies in (the first 31
// characters of a longer key); empty for a top-level node.
std::string parentKeyPrefix(std::string_view key);

// Specific heat loss (kcal/(h·m)) of the chosen column and the section's heat loss (Gcal/h).
double sectionHeatLoss(const ThermalLookups& lookups, const NetBranch& section, HeatLossColumn column);

// Whether the water in a pipe section carrying `flow` (t/h) stands still:
// below 0.00001 m/s it neither mixes nor loses heat. A section without a
// diameter never stands still.
bool sectionWaterStill(const NetBranch& section, double flow);

// Computes the temperatures of the fragment's nodes (marks not -1) into
// `temperatures` (sized by the call, previous values used as start values)
// and the heat loss of every pipe section reached into heatLoss[flowIndex].
// Returns 1 when the regime was computed, 0 otherwise (state.valid says the same).
int runThermalRegime(ThermalContext& context, CHeatNetwork& network, const double* flows,
                     std::vector<double>& temperatures, std::vector<double>& heatLoss,
                     const ThermalRegimeParameters& parameters, ThermalRegimeState& state);

} // namespace pelta::engine
