#pragma once
// Hot-water heaters (water-to-water stages) and air heaters of a consumer's
// heat substation: the effectiveness of a stage from its design parameter at
// the break point of the temperature graph, the outlet temperatures of each
// stage, and the water and air outlets of an air heater.
//
// Units: °C, water flows and water equivalents in kg/h, heat in kcal/h.

#include "engine/calc/thermal/thermalinputs.h"

namespace pelta::engine {

// Stage codes of a hot-water heater (the exchanger's sub-type in a scheme).
enum HotWaterStage : int {
    kLowerStage = 10,
    kUpperStage = 11,
    kIndependentHeatingExchanger = 12,
};

// The consumer's hot-water load in kcal/h by the run's hot-water load mode.
double hotWaterLoadKcal(const ThermalContext& context, const RealConsumerRecord& consumer);
// Water equivalent of the heated water (kg/h); 0 when Tr_gvs is not above Tx.
double hotWaterDesignFlow(const ThermalContext& context, const RealConsumerRecord& consumer,
                          const DesignTempsRecord& design);

// Φ of stage 1 or 2 by the consumer's first non-zero scheme load; 1 without a
// load for the stage, and 1 with a protocol line and the thermal-error flag
// where the design data leave it undefined (the design functions give nullopt).
double designExchangerParameter(ThermalContext& context, int stage, const RealConsumerRecord& consumer,
                                const ConsumerDesignFlows& flows, const DesignTempsRecord& design);
std::optional<double> designParameterParallel(const RealConsumerRecord& consumer,
                                              const ConsumerDesignFlows& flows,
                                              const DesignTempsRecord& design);
std::optional<double> designParameterSequentialStage1(const ThermalContext& context,
                                                      const RealConsumerRecord& consumer,
                                                      const DesignTempsRecord& design);
std::optional<double> designParameterMixedStage1(const RealConsumerRecord& consumer,
                                                 const ConsumerDesignFlows& flows,
                                                 const DesignTempsRecord& design);
std::optional<double> designParameterMixedStage2(const RealConsumerRecord& consumer,
                                                 const ConsumerDesignFlows& flows,
                                                 const DesignTempsRecord& design);
std::optional<double> designParameterPwStage2(const ThermalContext& context,
                                              const RealConsumerRecord& consumer,
                                              const DesignTempsRecord& design);
std::optional<double> designParameterSequentialStage2(ThermalContext& context,
                                                      const RealConsumerRecord& consumer,
                                                      const DesignTempsRecord& design);

// ε = 1/(√(m/M)/Φ + 0.35·m/M + 0.65); 1 when it comes out above 1 or not above 0.
double effectivenessFromParameter(double phi, double flowA, double flowB);
double heatExchangerEffectiveness(ThermalContext& context, int stage, const RealConsumerRecord& consumer,
                                  const ConsumerDesignFlows& flows, const DesignTempsRecord& design,
                                  double flow);

struct StageOutlets {
    double heating = 0.0; // heating-water outlet
    double heated = 0.0;  // heated-water outlet
};

// A stage (kLowerStage or kUpperStage) inside a consumer regime.
StageOutlets hotWaterStageRegime(ThermalContext& context, int subType, const RealConsumerRecord& consumer,
                                 const ConsumerDesignFlows& flows, const DesignTempsRecord& design,
                                 double flow, double heatingInlet, double heatedInlet);

struct ExchangerOutlet {
    double outlet = 0.0;
    double heat = 0.0; // kcal/h
};

// A heat-exchanger branch of sub-type 10, 11 or 12 inside a scheme, with its
// water flow W (> 0), design load Qd and inlet Tin. Nullopt when the model
// cannot give an outlet (the caller keeps the design load).
std::optional<ExchangerOutlet>
hotWaterHeaterStage(ThermalContext& context, int subType, std::optional<char32_t> exchangerOrientation,
                    const RealConsumerRecord& consumer, const ConsumerDesignFlows& flows,
                    const DesignTempsRecord& design, double flow, double designLoad, double inlet,
                    const FragmentField& field, CHeatNetwork& network, double outdoor);

struct AirHeaterOutlets {
    double water = 0.0;
    double air = 0.0;
};

// Air heater of `consumer` with water flow W, design load Qd (kcal/h) and
// water inlet Tin; nullopt (fatal, with its line) without design data.
std::optional<AirHeaterOutlets> airHeaterRegime(ThermalContext& context, const RealConsumerRecord& consumer,
                                                double flow, double designLoad, double inlet, double outdoor);

} // namespace pelta::engine
