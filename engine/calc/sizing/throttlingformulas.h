#pragma once
// The formulas of restricting-orifice and elevator-nozzle sizing. Flows in
// t/h, heads in m of water, diameters in mm. Plain functions: the callers
// decide what a refused or degenerate case means for their circuit.

#include <optional>

namespace pelta::engine {

// Diameter of an orifice that absorbs `head` at flow `flow`: 10*sqrt(|G|/sqrt(H)).
// No finite diameter for a head not above 0: nullopt.
std::optional<double> orificeDiameter(double flow, double head);

// Head one orifice of `diameter` absorbs at `flow`: G^2*10000/d^4.
double orificeHead(double flow, double diameter);

struct OrificeSize {
    double diameter = 0.0;
    double head = 0.0;    // head one orifice absorbs
    bool limited = false; // the diameter was raised to the smallest allowed
    bool sized = false;   // false: no head to absorb, no finite diameter
};

// Orifice for `flow` and |head|, at least `smallestDiameter`; a limited
// orifice absorbs less than the head it was sized for.
OrificeSize sizeOrifice(double flow, double smallestDiameter, double head);

struct ElevatorSize {
    double nozzleDiameter = 0.0;
    double nozzleHead = 0.0; // head the nozzle absorbs
    double throatDiameter = 0.0;
    int elevatorNumber = 0;
    bool limited = false;       // the nozzle was raised to the smallest allowed
    bool throatTooWide = false; // the throat exceeds the largest elevator
    bool sized = false;         // false: no positive nozzle head or heating loss
};

// Elevator nozzle (9.6*sqrt(|G|/sqrt(Y))) and throat (8.5*sqrt(|G|(1+u)/sqrt(dHs)))
// and the elevator number the throat selects.
ElevatorSize sizeElevator(double flow, double smallestNozzle, double mixing, double systemLoss,
                          double nozzleHead);

// Elevator number for a throat diameter: up to 10 mm 0, ... up to 59 mm 7; above 59 mm 7.
int elevatorNumberForThroat(double throatDiameter);

// Saturation head of water (m) at temperature t (°C).
double saturationHead(double temperature);

// Orifices in series for a limited orifice: the whole part of the head to
// absorb over the head of one, from 1 to 3.
long orificeCount(double headToAbsorb, double headOfOne);

} // namespace pelta::engine
