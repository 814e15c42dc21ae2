/*
 * Plain functions for estimating a building's load: the lookups give the characteristic and the
 * coefficient that designLoad takes as q and a.
 */
#include "dialogs/consumers/designload.h"

namespace pelta::consumers {

double designLoad(double a, double q, double volume, double indoor, double outdoor) {
    return ((indoor - outdoor) * q * volume) * a * 1e-6;
}

std::string referencePurpose(const std::string& purpose) {
    return purpose == "Жилье" ? std::string("Жилое") : purpose;
}

std::string residentialAgeClass(const std::string& purpose, int year) {
    if (purpose != "Жилое")
        return {};
    return year > 1958 ? "Н" : "С";
}

double lookupCharacteristic(const std::vector<CharacteristicRow>& rows, double volume, bool heating,
                            double current) {
    // The scan does not stop at a match, so where ranges overlap or share a bound the later row
    // wins.
    for (const CharacteristicRow& row : rows)
        if (row.vmin <= volume && volume <= row.vmax)
            current = heating ? row.heating : row.ventilation;
    return current;
}

double correctionFactor(const std::optional<std::vector<CorrectionRow>>& rows, double t) {
    if (!rows || rows->empty())
        return 1.0;
    CorrectionRow previous;
    // Running off the end leaves the stopping point equal to the previous one.
    CorrectionRow stop;
    bool stopped = false;
    for (const CorrectionRow& row : *rows) {
        if (row.temperature < t) {
            stop = row;
            stopped = true;
            break;
        }
        previous = row;
    }
    if (!stopped)
        stop = previous;
    // Covers a scan that ran off the end, and keeps the divisor below from being zero.
    if (stop.temperature == previous.temperature)
        return 1.0;
    // With rows (-20, 1.2) and (-30, 1.0), t = -25 gives r = 0.5 and a coefficient of 1.1.
    const double r = (t - previous.temperature) / (stop.temperature - previous.temperature);
    return (1 - r) * previous.coefficient + r * stop.coefficient;
}

} // namespace pelta::consumers
