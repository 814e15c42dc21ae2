/*
 * Looks up the fixed supply temperature of a heat source, with the caller's default as fallback,
 * and turns a hot-water mode into its echo text.
 */
#include "engine/run/engineoptions.h"

namespace pelta::engine {

double EngineOptions::sourceTemperature(const std::string& sourceCode, double defaultTemperature) const {
    const auto it = sourceTemperatureMap.find(sourceCode);
    return it == sourceTemperatureMap.end() ? defaultTemperature : it->second;
}

// Takes the stored code: a -GWS value of 0 must already have become 4 to give "расчетная".
const char* dhwLoadModeText(int storedCode) {
    switch (storedCode) {
    case kDhwNotCounted:
        return "не учитывать\n";
    case kDhwWeeklyAverage:
        return "средненедельная\n";
    case kDhwMaximum:
        return "максимальная\n";
    case kDhwBalance:
        return "балансовая\n";
    case kDhwDesign:
        return "расчетная\n";
    default:
        return "";
    }
}

} // namespace pelta::engine
