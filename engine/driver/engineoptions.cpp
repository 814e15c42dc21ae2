/*
 * One function-local static holds the run's options, and the lookups read it on each call, so a
 * reset shows at the next call.
 */
#include "engine/driver/engineoptions.h"

namespace pelta::engine {

EngineOptions& engineOptions() {
    static EngineOptions options;
    return options;
}

// Assigns into the same object, so references obtained earlier from engineOptions() stay valid and
// then see the defaults.
void resetEngineOptions() {
    engineOptions() = EngineOptions{};
}

int getDhwLoadMode() {
    return engineOptions().dhwLoadMode;
}

double getSourceTemperature(const std::string& sourceCode, double defaultTemperature) {
    const auto& map = engineOptions().sourceTemperatureMap;
    const auto it = map.find(sourceCode);
    return it == map.end() ? defaultTemperature : it->second;
}

// Known texts carry their own line feed; an unknown code gives an empty string without one.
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
