#pragma once
// What the sizing of one consumer's restricting devices reads and writes:
// the consumer's columns, the throttling-mode PT_OUT flows and heads, and the
// future DR_OUT row. Flows in t/h, heads in m, diameters in mm.

#include <array>
#include <optional>
#include <string>

namespace pelta::engine {

namespace lookups {
struct DesignTempsRecord;
}

// "Потребитель реальный": the columns the sizing reads.
struct ThrottlingConsumer {
    int nomer = 0;
    std::string kod, uzel, cxema, name_building, kodtr;
    double h = 0.0; // building height when there is no building row
    double otoplz = 0.0, otopln = 0.0, ventil = 0.0, kondiz = 0.0, gvop = 0.0, gvoo = 0.0;
    double gvpr = 0.0, gvsm = 0.0, gvps = 0.0, gvpw = 0.0;
    double otn_fs = 0.0; // street-facade share of the heating flow; 0 counts as 1
    double uf = 0.0;     // elevator mixing coefficient
    double a7 = 0.0;     // loss of the heating system or heating heater
    double a8 = 0.0;     // loss of the air heater
    double a9 = 0.0, a18 = 0.0, a19 = 0.0;
    double a10 = 0.0, a11 = 0.0; // hot-water loss terms
    int a12 = 0;                 // design head at the draw-off fixtures
    std::string a13;             // stage flag "1".."6"
    double a14 = 0.0;            // smallest nozzle diameter
    double a15 = 0.0;            // smallest orifice diameter
    std::string a17;             // "О": the gvps and gvpw flows pass the elevator
    double a22 = 0.0;            // loss of the first hot-water heater stage
    double a23 = 0.0;            // loss of the hot-water heater
    double a24 = 0.0, a25 = 0.0; // factors of b42 and b43
    std::string otv;
};

// The PT_OUT columns of the consumer that the throttling-mode regime wrote.
struct ThrottlingPtOut {
    double a4 = 0.0;             // dependent heating flow
    double a5 = 0.0;             // independent heating flow
    double a6 = 0.0;             // ventilation flow
    double a11 = 0.0;            // open draw-off flow
    double a12 = 0.0, a13 = 0.0; // hot-water flows
    double a14 = 0.0;            // circulation flow
    double a21 = 0.0;            // head at the supply inlet
    double a22 = 0.0;            // head at the return outlet
};

// Open hot-water flows: PT_OUT a11 for each of gvpr, gvsm, gvps, gvpw the consumer has.
struct OpenDrawOffFlows {
    double gpr = 0.0, gsm = 0.0, gps = 0.0, gpw = 0.0;
};

// What else one consumer's sizing reads: its elevator, building and design temperatures.
struct ThrottlingSurroundings {
    std::optional<double> elevatorNumberOnRecord; // the elevator row's a5; none without elevator
    std::optional<double> buildingHeight;         // the building row's h
    const lookups::DesignTempsRecord* designTemps = nullptr;
};

// Open draw-off flows of a consumer from its loads and its PT_OUT a11.
OpenDrawOffFlows openDrawOffFlows(const ThrottlingConsumer& consumer, const ThrottlingPtOut& ptOut);

// The consumer's heat-substation parameters the stage routines read.
struct SubstationParams {
    std::string elevatorMark; // "Э" with an elevator row, else blank
    double elevatorNumber = 0.0;
    double uf = 0.0; // 0 without elevator
    double a7 = 0.0, a8 = 0.0, a9 = 0.0, a10 = 0.0, a11 = 0.0;
    int a12 = 0;
    std::string a13;
    double a14 = 0.0, a15 = 0.0;
    std::string a17;
    double a18 = 0.0, a19 = 0.0;
    double a22 = 0.0; // 0 when the consumer has gvpw
    double a23 = 0.0, a24 = 0.0, a25 = 0.0;
};

enum class HeatingMode { None = 0, Elevator = 1, Independent = 2, Dependent = 3 };

struct LoadFlags {
    HeatingMode heating = HeatingMode::None;
    bool ventilation = false;
    bool gvpr = false, gvsm = false;
    bool gvpsOrGvpw = false;
    bool a12 = false, a13 = false; // PT_OUT hot-water flows
};

// One DR_OUT row in memory. The device columns b4..b43 are kept by number.
struct ThrottlingDrOutRow {
    int nomer = 0;
    std::string kod, uzel, b3, cxema;
    double otoplz = 0.0, otopln = 0.0, ventil = 0.0, kondiz = 0.0, gvop = 0.0, gvoo = 0.0;
    double gvpr = 0.0, gvsm = 0.0, gvps = 0.0, gvpw = 0.0;
    std::array<double, 44> b{}; // b[4]..b[43]; b[0]..b[3] unused
    double diam_P = 0.0, diam_O = 0.0;
    std::string balans, comment;
    short pr_videlen = 0;
};

// The inputs every stage routine takes.
struct StageInputs {
    SubstationParams params;
    double hav = 0.0; // available head
    double h1 = 0.0;  // supply head
    double h2 = 0.0;  // return head
    double gh = 0.0;  // heating flow
    double otnFs = 1.0;
    double gv = 0.0; // ventilation flow
    double gpr = 0.0, gsm = 0.0, gps = 0.0, gpw = 0.0;
    double g12 = 0.0, g13 = 0.0; // PT_OUT a12, a13
    double gc = 0.0;             // circulation flow, PT_OUT a14
    LoadFlags flags;
    double dHh = 0.0, dHv = 0.0, dHw = 0.0; // heating, ventilation, hot-water losses
    std::string kod, uzel;                  // as the messages show them (3 and 10 characters)
};

} // namespace pelta::engine
