#pragma once
// The characteristics' and consumer flows' log over a run: protocol lines go
// to the run's protocol, the flags to the run's flags (the fatal-error flag
// prints "Фатальная ошибка" the first time, as the run does).

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/run/runcontext.h"

namespace pelta::engine {

class RunContextLog : public CharacteristicLog {
public:
    explicit RunContextLog(RunContext& run) : run_(run) {}

    void protocol(std::string_view text) override { run_.protocol().write(text); }
    void setThermalError() override { run_.setThermalError(); }
    void setFatalError() override { run_.setFatalError(); }

private:
    RunContext& run_;
};

} // namespace pelta::engine
