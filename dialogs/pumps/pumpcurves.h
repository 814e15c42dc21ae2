#pragma once
// One pump's characteristic as the pump charts take it, the least-squares
// parabolas through its points, the recalculation of those parabolas for
// another speed or impeller by the similarity laws, and the impeller trimming
// calculation. No window code.

#include <array>
#include <string>

namespace pelta::dialogs::pumps {

inline constexpr int kPointCount = 10;
using PointValues = std::array<double, kPointCount>;
// Which cells of a row hold a value; an empty cell is shown as 0 but not fitted.
using PointMask = std::array<bool, kPointCount>;

inline constexpr PointMask kAllPoints = {true, true, true, true, true, true, true, true, true, true};

struct PumpDataRecord {
    PointValues head{};       // H, m
    PointValues flow{};       // Q, t/h
    PointValues power{};      // N, kW
    PointValues efficiency{}; // %
    double flowMin = 0;       // working zone
    double flowMax = 0;
    std::string pumpType;
    std::string pumpName;
    int pumpCount = 1;
    double givenSpeed = 0;    // 1/min
    double givenDiameter = 0; // mm
    double pipingResistance = 0;
    int pipingResistanceUsed = 0;
    double nominalDiameter = 0;
    double nominalSpeed = 0;
    double headMin = 0;
    double headMax = 0;
    int nominalImpeller = 1;
    int unregulatedDrive = 1;
    // The cells of the catalogue row that hold a value.
    PointMask headGiven = kAllPoints;
    PointMask flowGiven = kAllPoints;
    PointMask powerGiven = kAllPoints;
    PointMask efficiencyGiven = kAllPoints;
};

// y = a0 + a1*Q + a2*Q^2 and its largest deviation from the points, in per
// cent of the largest y.
struct QuadraticFit {
    double deviation = 0;
    double a0 = 0;
    double a1 = 0;
    double a2 = 0;

    double at(double q) const { return a2 * q * q + a1 * q + a0; }
};

enum class CurveKind { Head = 0, Power = 1, Efficiency = 2 };

// The message of a fit whose normal equations are singular.
inline constexpr const char* kIncompleteDataMessage =
    "В базе данных не полная информация по характеристикам насоса";

// Least squares of y over x for the points whose `use` entry is set (all of
// them when `use` is null). False when the normal equations are singular
// (fewer than three distinct x): `fit` is then left as it was.
bool FitQuadratic(const PointValues& y, const PointValues& x, QuadraticFit& fit,
                  const PointMask* use = nullptr);

// Data units per grid cell for a range shown over `cells` cells.
double NiceStep(double minimum, double maximum, int cells);
double MaxOfTen(const PointValues& values);

// The record of a group of `pumpCount` identical pumps in parallel: flows
// and the working zone multiplied by the count.
PumpDataRecord scaledByPumpCount(const PumpDataRecord& record);
PointValues ScaleByPumpCount(const PointValues& source, int count);

// The values and the cells fitted for one curve.
const PointValues& curveValues(const PumpDataRecord& record, CurveKind kind);
PointMask curveMask(const PumpDataRecord& record, CurveKind kind);

// Fits one curve of `record` (flows as they stand in it).
bool fitCurve(const PumpDataRecord& record, CurveKind kind, QuadraticFit& fit);

// Speed and diameter ratios of the given mode to the nominal one.
struct SimilarityRatios {
    double kn = 1;
    double kd = 1;
};
SimilarityRatios similarityRatios(const PumpDataRecord& record);

// Recalculates a nominal fit for the given mode of `record`. False (fit
// unchanged) when a ratio is 0.
bool recalculateFit(CurveKind kind, const PumpDataRecord& record, QuadraticFit& fit);

// The six fits of the approximation, in the order head nominal, head given,
// power nominal, power given, efficiency nominal, efficiency given.
struct ApproximationFits {
    std::array<QuadraticFit, 6> fits{};
    std::array<bool, 6> scaled{}; // the given fit was recalculated
    bool singular = false;        // some fit could not be made

    QuadraticFit& nominal(CurveKind kind) { return fits[2 * static_cast<int>(kind)]; }
    QuadraticFit& given(CurveKind kind) { return fits[2 * static_cast<int>(kind) + 1]; }
    const QuadraticFit& nominal(CurveKind kind) const { return fits[2 * static_cast<int>(kind)]; }
    const QuadraticFit& given(CurveKind kind) const { return fits[2 * static_cast<int>(kind) + 1]; }
};

// Fits the three curves of `record` over its flows multiplied by the pump
// count and recalculates them; fits that fail keep the values of `previous`.
ApproximationFits approximate(const PumpDataRecord& record, const ApproximationFits& previous = {});

// The text report of the approximation (lines end in a line feed).
std::string approximationReport(const PumpDataRecord& record, const ApproximationFits& fits);

// Allowed relative trimming for a specific speed.
double allowedTrimming(double ns);
// The trimmed diameter for the duty flow Q and the flow Q1 on the nominal
// curve: proportional below ns 150, by the square root from 150 on.
double trimmedDiameter(double ns, double dutyFlow, double curveFlow, double nominalDiameter);

// Said when the similarity parabola does not meet the head curve.
// The end of a trimming report for a pump without a nominal impeller diameter.
inline constexpr const char* kNoNominalDiameterReport =
    "Номинальный диаметр рабочего колеса не задан: обточка не рассчитывается";
inline constexpr const char* kNoIntersectionMessage =
    "Парабола подобных режимов не пересекает характеристику насоса: обточка не рассчитывается";
// Said when the picked point truncates to a flow or head of 0.
inline constexpr const char* kPointTooSmallMessage =
    "Режимная точка мала для масштаба графика (расход и напор должны быть не меньше 1 т/ч и 1 м)";

struct TrimmingResult {
    bool met = false;     // the similarity parabola meets the head curve
    double parabola = 0;  // k of H = k*Q^2 through the duty point
    double curveFlow = 0; // Q1, H1: the point on the nominal curve
    double curveHead = 0;
    double specificSpeed = 0; // ns
    double diameter = 0;      // trimmed diameter, mm
    double relative = 0;      // (nominal - trimmed) / nominal
    double allowed = 0;
    bool trimmingAllowed = false;
};

// The trimming for the duty point (Q, H) > 0 on the head fit; `met` false
// when the parabola does not meet the curve (nothing else is then set).
TrimmingResult calculateTrimming(int dutyFlow, int dutyHead, const QuadraticFit& headFit, double nominalSpeed,
                                 double nominalDiameter);

// The text report of the trimming (no line feed after the last line).
std::string trimmingReport(const PumpDataRecord& record, int dutyFlow, int dutyHead,
                           const TrimmingResult& result);

} // namespace pelta::dialogs::pumps
