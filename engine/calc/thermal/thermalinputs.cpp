#include "engine/calc/thermal/thermalinputs.h"

#include "engine/run/runcontext.h"

namespace pelta::engine {

bool ThermalContext::summer() const {
    return run.options.seasonCode != 0;
}

DhwMode ThermalContext::dhwMode() const {
    return static_cast<DhwMode>(run.options.dhwLoadMode);
}

bool ThermalContext::useWind() const {
    return run.options.useWind != 0;
}

bool ThermalContext::reportOnce(std::string_view subject, const std::string& text) {
    if (!reported_.insert(std::string(subject) + '\n' + text).second)
        return false;
    run.protocol().write(text);
    return true;
}

void ThermalContext::reportDataError(std::string_view subject, const std::string& text) {
    if (reportOnce(subject, text))
        run.setThermalError();
}

void ThermalContext::reportFatal(const std::string& text) {
    run.protocol().write(text);
    run.setFatalError();
}

} // namespace pelta::engine
