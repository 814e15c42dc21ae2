#pragma once
// The numbers behind the pipe-section and bypass pages, without windows: the
// hydraulic resistance of a section and the roughness that makes it equal a
// measured one, the mixing ratio of a consumer's elevator, and the choice of
// a pipe of a standard from the standard-pipe catalogue by its inner diameter.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/framework/sectionvalues.h"

namespace pelta::dialogs {

class CDaoWork;

// The bounds of the roughness search, mm.
inline constexpr double kRoughnessLow = 0.05;
inline constexpr double kRoughnessHigh = 99;
// The normative roughness the ratio compares with, mm.
inline constexpr double kNormativeRoughness = 0.5;

// The resistance S of the section at the roughness k (mm), head loss = S·G²
// with G in t/h and the loss in m. Where 3.715·d/k is 1 or less the friction
// formula has no meaning and the resistance is unbounded (infinity).
double sectionResistance(double length, double diameter, double localSum, double localShare, double k);
double sectionResistance(const SectionValues& section, double k);

// The roughness at which the section's resistance equals H/G² (bisection over
// [0.05, 99] to 0.00001, the bounds themselves outside that range); 0 when
// H or G is 0 or the section has no diameter.
double roughnessFromTest(double length, double diameter, double localSum, double localShare, double flow,
                         double head);
double roughnessFromTest(const SectionValues& section, double flow, double head);

// The section's resistance at k in percent of the one at the normative roughness.
double resistanceRatioPercent(const SectionValues& section, double k);

// The mixing ratio u: through temperatures (T1 − T3)/(T3 − T2), nothing when
// T3 equals T2; through flows G/G0, nothing when G0 is 0.
enum class MixingMode { Temperatures = 0, Flows = 1 };
std::optional<double> mixingRatioFromTemperatures(double t1, double t2, double t3);
std::optional<double> mixingRatioFromFlows(double flow, double ownFlow);

// One row of "TP_Трубы стандартные", its reals as "%.15g" texts.
struct StandardPipeRow {
    std::string code;    // kod_truba
    std::string outer;   // diamVne
    std::string inner;   // diametr
    std::string wall;    // tol
    std::string nominal; // diametr_usl
    double innerValue = 0;
};

// The catalogue table of standard pipes.
inline constexpr const char* kStandardPipeTable = "TP_Трубы стандартные";

// The pipes of `standard` in the order the catalogue returns them (the
// standard a bound value). False when the catalogue database or its table
// cannot be opened.
bool readStandardPipes(CDaoWork& work, const std::string& standard, std::vector<StandardPipeRow>& rows);

// The scan of the standard-pipe search over the rows' inner diameters: the
// first row equal to d, else the row with the smallest diameter not below d
// (the later row among equals), else none.
struct StandardPipeChoice {
    std::optional<std::size_t> row;
    bool exact = false;
};
StandardPipeChoice chooseStandardPipe(const std::vector<double>& diameters, double d);

// The questions of the search, d written "%.15g".
std::string nearestLargerQuestion(const std::string& standard, double d);
std::string noLargerMessage(const std::string& standard, double d);

} // namespace pelta::dialogs
