#pragma once
// The design heating or ventilation load of a building estimated from its
// outer volume and a specific characteristic:
//   Q = ((tv - tn) * q * V) * a * 1e-6 Gcal/h,
// the characteristic looked up by volume among the rows of one purpose, and
// the correction coefficient a of the design outdoor temperature taken from
// a table of (temperature, coefficient) rows in order of falling temperature.

#include <optional>
#include <string>
#include <vector>

namespace pelta::consumers {

// The design load in Gcal/h.
double designLoad(double a, double q, double volume, double indoor, double outdoor);

// The purpose as the reference table names it: "Жилье" becomes "Жилое".
std::string referencePurpose(const std::string& purpose);

// The age class of a residential purpose ("Жилое"): "Н" after 1958, "С" up
// to it; empty for any other purpose (no condition).
std::string residentialAgeClass(const std::string& purpose, int year);

// One row of the building characteristics of a purpose.
struct CharacteristicRow {
    double vmin = 0;
    double vmax = 0;
    double heating = 0;     // q_ot
    double ventilation = 0; // q_vt
};

// The characteristic of the last row read whose range holds the volume
// (bounds included); `current` when none does.
double lookupCharacteristic(const std::vector<CharacteristicRow>& rows, double volume, bool heating,
                            double current);

// One row of the correction table.
struct CorrectionRow {
    double temperature = 0;
    double coefficient = 0;
};

// The correction coefficient at outdoor temperature t: linear between the
// previous point (starting at (0, 0)) and the first row below t; 1.0 when
// the table is missing or empty, and at or below its last row.
double correctionFactor(const std::optional<std::vector<CorrectionRow>>& rows, double t);

} // namespace pelta::consumers
