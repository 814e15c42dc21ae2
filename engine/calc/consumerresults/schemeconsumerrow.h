#pragma once
// The PT_OUT row of a real consumer whose heat-substation scheme is a network
// of its own: flows, temperatures and heats read from the solved scheme
// elements (draw-off devices, air heaters, hot-water heaters, heating
// exchangers, elevators, direct heating, recirculation). The caller finds the
// network branch of each scheme element and runs the element regimes; this
// step combines them into the row.

#include "engine/calc/consumerresults/consumerresultrows.h"
#include "engine/lookups/lookuprecords.h"

#include <optional>
#include <string>
#include <vector>

namespace pelta::engine {

class RunContext;

// A network branch between a draw-off device and the other end of one of its scheme branches.
struct SchemeDrawOffBranch {
    double flow = 0.0;            // solved flow, t/h
    bool deviceIsFirstEnd = true; // + when the device is the scheme branch's first end
    double otherEndTemperature = 0.0;
};

// A draw-off device (scheme node of kind 35) on the supply ("П") or return ("О") pipe.
struct SchemeDrawOffDevice {
    bool onSupplyPipe = true;
    double temperature = 0.0; // T at the device's counterpart
    std::vector<SchemeDrawOffBranch> branches;
};

// Scheme element types with their own handling.
enum class SchemeElementType {
    AirHeater = 9,
    HotWaterHeater = 11,
    IndependentHeating = 12,
    ElevatorHeating = 15,
    DirectHeating = 16,
    Recirculation = 43,
    NoHeat = 47,
};

// The hot-water heater's inputs (flows in kg/h).
struct SchemeHotWaterHeater {
    double designFlow = 0.0;                    // W = hotWaterDesignFlow
    double effectiveness = 0.0;                 // ε of the heater's stage
    std::optional<double> preheatEffectiveness; // ε1 when the supply node has a first-stage node
    double firstStageTemperature = 0.0;         // T at that node
    bool loadIgnored = false;                   // -GWS "не учитывать"
};

// One scheme element with the network branch M between its ends' counterparts.
struct SchemeElement {
    int type = 0;                       // SchemeElementType or another number
    std::optional<double> flow;         // x[M], t/h; none without a flow unknown
    double inletTemperature = 0.0;      // T at M's first end
    double outletNodeTemperature = 0.0; // T at M's second end
    bool secondStageHeater = false;     // M's auxCode is 11
    // Regime outputs the caller computed for the element's type.
    double regimeOutlet = 0.0;              // water outlet of the air heater, exchanger or heating
    double airTemperature = 0.0;            // after the air heater
    double indoorTemperature = 0.0;         // tv of the heating regimes
    double t01 = 0.0, t02 = 0.0, t03 = 0.0; // independent heating
    double mixingCoefficient = 0.0;         // elevator heating
    // Radiators behind an elevator: the elevator's row values stand for the
    // whole heating system, so these add nothing of their own.
    bool behindElevator = false;
    SchemeHotWaterHeater hotWater;
};

struct SchemeConsumerInputs {
    std::string kod, uzel;
    bool designTempsFound = true;
    double Tx = 0.0;                               // cold-water temperature of the design-temperature row
    double Tr_co_1m_nco = 0.0, Tr_co_2m_nco = 0.0; // independent heating design temperatures
    double otopln = 0.0, gvps = 0.0;
    std::optional<double> coldWaterTemperature; // tx of the heat-supply system; 5 without one
    bool heatingSeason = true;
    ConsumerDesignFlows flows;
    std::vector<SchemeDrawOffDevice> devices; // in the scheme's node order
    std::vector<SchemeElement> elements;      // in the scheme's node order
    // The water's enthalpy drop through the scheme, Gcal/h: what enters from
    // the consumer's supply node less what leaves to its return node and at
    // the draw-off devices. When given it is the scheme's heat; otherwise each
    // element counts the temperature difference of its end nodes, which
    // overstates an element whose outlet mixes into a node of another
    // temperature.
    std::optional<double> enthalpyDrop;
};

// The row filled from the scheme; none (after the fatal message) when the
// design-temperature row is missing.
std::optional<PtOutRow> schemeConsumerRow(const SchemeConsumerInputs& inputs, RunContext& run);

} // namespace pelta::engine
