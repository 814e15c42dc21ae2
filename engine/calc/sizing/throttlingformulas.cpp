/*
 * Sizes each device straight from flow and head, then checks the result against the smallest
 * allowed diameter. When that minimum wins, the inverse formula recomputes the head the larger
 * bore takes, so diameter and head stay a matching pair. Cases without a finite result come back
 * with sized false and zero dimensions, which callers must test before using them.
 */
#include "engine/calc/sizing/throttlingformulas.h"

#include <algorithm>
#include <cmath>

namespace pelta::engine {

namespace {
constexpr double kOrificeFactor = 10.0;
constexpr double kOrificeHeadFactor = 10000.0;
constexpr double kNozzleFactor = 9.6;
// This is 9.6 to the fourth power, rounded, so it must change together with kNozzleFactor.
constexpr double kNozzleHeadFactor = 8493.47;
constexpr double kThroatFactor = 8.5;
constexpr int kMostOrificesInSeries = 3;

// Upper throat diameter of each elevator number 0..7.
constexpr double kThroatLimits[] = {10.0, 15.0, 20.0, 25.0, 30.0, 35.0, 47.0, 59.0};
} // namespace

std::optional<double> orificeDiameter(double flow, double head) {
    // The negated comparison also turns away NaN, which a plain head <= 0 test would let through.
    if (!(head > 0.0))
        return std::nullopt;
    return kOrificeFactor * std::sqrt(std::fabs(flow) / std::sqrt(head));
}

double orificeHead(double flow, double diameter) {
    const double d2 = diameter * diameter;
    return flow * flow * kOrificeHeadFactor / (d2 * d2);
}

OrificeSize sizeOrifice(double flow, double smallestDiameter, double head) {
    OrificeSize size;
    const std::optional<double> diameter = orificeDiameter(flow, std::fabs(head));
    if (!diameter)
        return size;
    size.sized = true;
    size.diameter = *diameter;
    size.head = std::fabs(head);
    // For 0.1 t/h and 23 m the formula gives about 1.44 mm; a 3 mm minimum replaces it and takes
    // only about 1.23 m.
    if (size.diameter < smallestDiameter) {
        size.diameter = smallestDiameter;
        size.head = orificeHead(flow, smallestDiameter);
        size.limited = true;
    }
    return size;
}

int elevatorNumberForThroat(double throatDiameter) {
    for (int number = 0; number < 8; ++number)
        if (throatDiameter <= kThroatLimits[number])
            return number;
    return 7;
}

ElevatorSize sizeElevator(double flow, double smallestNozzle, double mixing, double systemLoss,
                          double nozzleHead) {
    ElevatorSize size;
    if (!(nozzleHead > 0.0) || !(systemLoss > 0.0) || !(1.0 + mixing >= 0.0))
        return size;
    size.sized = true;
    size.nozzleHead = nozzleHead;
    size.nozzleDiameter = kNozzleFactor * std::sqrt(std::fabs(flow) / std::sqrt(nozzleHead));
    if (size.nozzleDiameter < smallestNozzle) {
        const double d2 = smallestNozzle * smallestNozzle;
        size.nozzleDiameter = smallestNozzle;
        size.nozzleHead = flow * flow * kNozzleHeadFactor / (d2 * d2);
        size.limited = true;
    }
    // The throat depends on the mixed flow and system loss, so a raised nozzle does not alter it:
    // 10 t/h, mixing 2 and 1 m give 46.56 mm, number 6.
    size.throatDiameter = kThroatFactor * std::sqrt(std::fabs(flow) * (1.0 + mixing) / std::sqrt(systemLoss));
    size.elevatorNumber = elevatorNumberForThroat(size.throatDiameter);
    size.throatTooWide = size.throatDiameter > kThroatLimits[7];
    return size;
}

double saturationHead(double temperature) {
    return std::exp(11.9557 - 3983.5 / (temperature + 273.15 - 39.45));
}

long orificeCount(double headToAbsorb, double headOfOne) {
    if (!(headOfOne > 0.0))
        return 1;
    const double whole = std::floor(std::fabs(headToAbsorb) / headOfOne);
    // Clamping before the cast keeps a huge quotient from overflowing long.
    return static_cast<long>(std::clamp(whole, 1.0, static_cast<double>(kMostOrificesInSeries)));
}

} // namespace pelta::engine
