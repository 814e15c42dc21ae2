#pragma once
// The thermal-test coefficient of a pipe section: the factor k by which the
// normative heat losses would have to be multiplied to cool the water along
// the section by the measured amount. Underground layings average the supply
// and return pipes; above ground each pipe has its own coefficient. The
// normative losses and the local-loss coefficient come from the library's
// heat-loss tables (loadInsulationTables).

#include <optional>
#include <string>
#include <string_view>

namespace pelta::dialogs {

// Laying letters by laying index: channel-less, channel, above ground, basement.
inline constexpr const char* kLayingLetters[] = {"Б", "К", "Н", "П"};
inline constexpr int kAboveGroundLaying = 2;
// The laying index of a laying text by its first character; -1 for any other.
int layingIndex(std::string_view layingText);

// The norm period of a year of laying: before 1990 1, to 1997 2, to 2003 3, later 4.
int normPeriod(int year);

// The coefficient of one pipe from its measured cooling Δt (°C) and test flow
// G (t/h), with the expected cooling c(k) = β·L·qn·k·10⁻⁶·1000 / G: 0 when Δt
// or G is 0 or Δt is below c(0), 10 when Δt is above c(10), else bisection on
// [0, 10] to 0.00001.
double ktiSolveCoefficient(double cooling, double flow, double beta, double length, double normLoss);

// What the dialog holds.
struct HeatTestValues {
    int laying = -1; // 0..3, -1 for none of the four
    double outdoor = 0;
    double ground = 0;
    double supply = 0; // t1
    double ret = 0;    // t2
    double supplyCooling = 0;
    double returnCooling = 0;
    double supplyFlow = 0;
    double returnFlow = 0;
    double length = 0;
    double innerDiameter = 0;
    double nominalDiameter = 0;
    double wall = 0;
    int year = 0;
    bool over5000Hours = false;
    int pipe = 0; // above ground: 0 supply, 1 return
};

struct HeatTestResult {
    double supplyCoefficient = 0; // k1
    double returnCoefficient = 0; // k2
    double underground = 0;       // the mean of both, or the one tested
    double normLoss = 0;          // shown normative specific loss
    double actualLoss = 0;        // shown actual specific loss
    bool aboveGround = false;
};

// Nothing for a laying index outside 0..3.
std::optional<HeatTestResult> computeHeatTest(const HeatTestValues& values);

// "%g"; a non-finite number shows "—".
std::string heatTestNumberText(double value);

} // namespace pelta::dialogs
