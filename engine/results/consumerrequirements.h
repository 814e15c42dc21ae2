#pragma once
// The heat a consumer requires at the run's outdoor temperature, written into
// its PT_OUT row: heating and ventilation scaled from their design values,
// hot water by the run's load mode, recirculation and the sum.

#include "engine/results/resultrowwriter.h"
#include "engine/run/engineoptions.h"

#include <string>

namespace pelta::engine {

// "Потребитель реальный": the load columns the requirements read (Gcal/h, °C).
struct RealConsumerLoads {
    double otoplz = 0.0, otopln = 0.0, ventil = 0.0;
    double Tr_tv_co = 0.0, Tr_tv_cv = 0.0;
    double gvop = 0.0, gvoo = 0.0;
    double gvpr = 0.0, gvsm = 0.0, gvps = 0.0, gvpw = 0.0;
    double gvs_max = 0.0;
    double rez = 0.0; // recirculation share (%)
};

// One heating group (pr, sm, ps, pw) of "Потребитель обобщенный".
struct GeneralConsumerGroup {
    double otopl = 0.0;
    std::string cx_co; // "Н…": independent connection
    double gv = 0.0;
    double gvs_max = 0.0;
};

// "Потребитель обобщенный": the load columns the requirements read.
struct GeneralConsumerLoads {
    double otopl_zco = 0.0, otopl_nco = 0.0;
    double Tr_tv_co_zco = 0.0, Tr_tv_co_nco = 0.0;
    double ventil_cv = 0.0, Tr_tv_cv = 0.0;
    double gv_op = 0.0, gv_oo = 0.0, gvs_max_o = 0.0, rez_op = 0.0;
    GeneralConsumerGroup pr, sm, ps, pw;
};

// "Расчетные температуры": design outdoor temperatures of heating and ventilation.
struct DesignTemperatures {
    double Tn_r = 0.0;
    double Tn_r_v = 0.0;
};

// The run settings the requirements read.
struct RequirementSettings {
    int dhwLoadMode = kDhwDesign;                          // stored code
    int dhwShareCode = 0;                                  // -GWS2
    bool summer = false;                                   // -leto, -sezon
    double c_pr = 0.0, c_sm = 0.0, c_ps = 0.0, c_pw = 0.0; // DHW balance coefficients
};

// The required loads, each written as a non-zero PT_OUT value.
struct ConsumerRequirements {
    double heatingDependent = 0.0;   // Qotz_treb
    double heatingIndependent = 0.0; // Qotn_treb
    double ventilation = 0.0;        // Qvent_treb
    double closedHotWater = 0.0;     // Qgvz_treb
    double openFromSupply = 0.0;     // Qgvop_treb
    double openFromReturn = 0.0;     // Qgvoo_treb
    double recirculation = 0.0;      // Qrez_treb
    double total = 0.0;              // Qtreb
    double designHotWater = 0.0;     // Qras_gv_z
};

ConsumerRequirements realConsumerRequirements(const RealConsumerLoads& consumer,
                                              const DesignTemperatures& design, double tn,
                                              const RequirementSettings& settings);
ConsumerRequirements generalConsumerRequirements(const GeneralConsumerLoads& consumer,
                                                 const DesignTemperatures& design, double tn,
                                                 const RequirementSettings& settings);

// Writes the requirements into the PT_OUT row begun on `row`; in summer the
// heating, ventilation and total fields stay empty.
void writeConsumerRequirements(ResultRowWriter& row, const ConsumerRequirements& requirements, bool summer);

} // namespace pelta::engine
