#pragma once
// Rows of the two-node element tables as the characteristics read them: the
// columns each characteristic uses, by their column names.

#include <string>

namespace pelta::engine {

// The parent-element columns every element row has (set when the element
// lies inside the heat-substation scheme of another element).
struct ParentColumns {
    std::string kod_p, uzel_p, pr_p;
};

// "Участок теплопровода".
struct PipeSectionRecord : ParentColumns {
    double sopr = 0.0;                                  // given resistance, used when > 0
    double truba = 1.0;                                 // number of parallel pipes
    double diametr = 0.0, tol = 0.0, diametr_usl = 0.0; // inner diameter, wall, nominal diameter (mm)
    double dlina = 0.0;                                 // length (m)
    double scher = 0.0;                                 // roughness (mm)
    double mestnoe = 0.0;                               // sum of local loss coefficients
    double dolja = 0.0;                                 // share of local losses in the linear loss
    std::string kodkvp, kodkvo; // variation-coefficient codes of the supply and return pipe
    std::string name_calctpr;   // "И": heat losses from the insulation
    std::string name_typ;       // laying: "Б" buried, "К" channel, "Н" above ground, "П" indoors
    double kti = 1.0;           // heat-insulation factor
    double kolwork = 0.0;
    int dateendYear = 2009; // year of dateend
    std::string kod1;       // code of the first end's node
    // Construction for the computed heat losses.
    int kod_izol = 0;
    double thickizol = 0.0;                   // insulation thickness (mm)
    double k_izol = 1.0;                      // insulation factor
    double chanwidth = 0.0, chanheight = 0.0; // channel (mm)
    double depth = 0.0;                       // depth of the axis (m)
    double distance = 0.0;                    // distance between the pipe axes (mm)
    double izoloutair = 0.0;                  // insulation surface to the air (W/(m²·K))
    double izol_air = 0.0;                    // insulation to the channel air
    double air_ground = 0.0;                  // channel air to the channel wall
    double tpground = 0.0;                    // soil conductivity (W/(m·K))
};

// "Задвижка".
struct GateValveRecord : ParentColumns {
    double diametr = 0.0;
    double proz_kv = 0.0; // opening (per cent)
    double sopr = 0.0;
    std::string sost; // "Ч": partly open
    std::string uzel1, pr1, pr2;
};

// "Регулирующая арматура".
struct ControlValveRecord : ParentColumns {
    double diametr = 0.0, proz_kv = 0.0, sopr = 0.0;
    double q_zad = 0.0; // fixed head drop
    std::string sost;
};

// "Диафрагма".
struct OrificeRecord : ParentColumns {
    double dru_home = 0.0; // orifice diameter (mm)
    double kol_home = 0.0; // number of orifices
};

// "Обратный клапан".
struct CheckValveRecord : ParentColumns {};

// "Насосный агрегат".
struct PumpUnitRecord : ParentColumns {
    double h = 0.0;     // fixed head
    double k_nas = 0.0; // number of pumps
    double q_nomin = 0.0;
    double r0_z = 0.0, r1_z = 0.0, r2_z = 0.0; // curve a + bG + cG²
};

// "Радиаторы системы отопления".
struct RadiatorsRecord : ParentColumns {};

// "Элеватор".
struct ElevatorRecord : ParentColumns {
    double du_elevat = 0.0; // nozzle diameter (mm)
};

// "Калориферная установка".
struct AirHeaterRecord : ParentColumns {
    std::string sost;
};

// "Теплообменник".
struct HeatExchangerRecord : ParentColumns {
    std::string tip_to; // "П" or "п": plate, otherwise tubular
    int kod_to = 0;     // catalogue code
};

// "Регулятор давления".
struct PressureRegulatorRecord {
    std::string sost;
    std::string uzu_k, uzu, przu; // impulse node
    double h_uzu = 0.0;           // head to hold above the impulse node's ground
    double delta = 0.0;           // dead band
    double kv = 0.0, otn_kv = 0.0, min_sm = 0.0, max_sm = 0.0;
};

// "Регулятор расхода".
struct FlowRegulatorRecord {
    std::string sost;
    double q_zad = 0.0; // flow to hold (t/h)
    double delta = 0.0, kv = 0.0, otn_kv = 0.0, min_sm = 0.0, max_sm = 0.0;
};

// "Регулятор перепада давления".
struct DiffPressureRegulatorRecord {
    std::string sost;
    std::string kod_impulsa, uzel_impulsa, pr_impulsa;
    double h_regul = 0.0; // head difference to hold
    double delta = 0.0, kv = 0.0, otn_kv = 0.0;
};

// "Байпас".
struct BypassRecord {
    std::string sost;
    int uzu_pr = 0; // not 0: the bypass holds a head at an impulse node
    std::string uzu_k, uzu, przu;
    double h = 0.0, delta_h = 0.0;
    double q = 0.0, delta_q = 0.0; // flow of a flow bypass
    int dln = 0;                   // length (whole metres)
    double diam = 0.0;             // mm
    double scher = 0.0;
    double sum_m_s = 0.0; // sum of local loss coefficients
    double sopr = 0.0;
};

} // namespace pelta::engine
