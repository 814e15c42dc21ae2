#pragma once
// Before a fragment's thermal regime: whether its thermal inputs are
// complete (heat-supply system, outdoor temperature in range, a computed
// temperature graph for every source). After it: the heat and material
// balance of the fragment on the protocol.

#include "engine/calc/thermal/thermalinputs.h"

#include <string>
#include <string_view>

namespace pelta::engine {

// Per-fragment sums; the consumer analysis and the pipe-section writer add to
// them, the report stores its closed- and open-system totals back.
struct HeatBalanceTotals {
    // Loads in Gcal/h and flows in t/h by kind.
    double dependentHeatingLoad = 0.0, dependentHeatingFlow = 0.0;
    double independentHeatingLoad = 0.0, independentHeatingFlow = 0.0;
    double ventilationLoad = 0.0, ventilationFlow = 0.0;
    double closedHotWaterLoad = 0.0, closedHotWaterFlow = 0.0;
    double recirculationLoad = 0.0, recirculationFlow = 0.0;
    double supplyDrawOffLoad = 0.0, supplyDrawOffFlow = 0.0;
    double returnDrawOffLoad = 0.0, returnDrawOffFlow = 0.0;
    // Pipe heat losses (Gcal/h).
    double supplyPipeLoss = 0.0, returnPipeLoss = 0.0, pipeLoss = 0.0;
    // Stored by the report.
    double closedSystemLoad = 0.0;
    double openSupplyLoad = 0.0, openReturnLoad = 0.0;
};

// Whether the fragment's thermal regime may run at outdoor temperature tn;
// prints the first problem met.
bool checkThermalInputs(ThermalContext& context, CHeatNetwork& network, double outdoorTemperature);

// One report row: "  label " padded with "." to 50 characters, the load and,
// when not 0, the flow (10 characters each); empty when both are below 1e-6.
std::string balanceRowText(std::string_view label, double load, double flow);
void printBalanceRow(RunContext& run, std::string_view label, double load, double flow);

// The heat released by the sources (or the boundary points) as the report
// summed it, with the heat of the make-up water that enters elsewhere.
struct HeatBalanceReport {
    double releasedHeat = 0.0; // Gcal/h
    double makeUpFlow = 0.0;   // t/h
};

// Prints the fragment's balance from the branch flows and the node temperatures `field`.
HeatBalanceReport printHeatBalance(ThermalContext& context, CHeatNetwork& network, const FragmentField& field,
                                   HeatBalanceTotals& totals);

} // namespace pelta::engine
