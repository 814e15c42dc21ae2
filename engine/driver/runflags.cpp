/*
 * Keeps the run's flags in one function-local static that the setters, queries and exit codes
 * share; nothing here locks it.
 */
#include "engine/driver/runflags.h"

#include "engine/driver/protocol.h"

namespace pelta::engine {

RunFlags& runFlags() {
    static RunFlags flags;
    return flags;
}

void resetRunFlags() {
    runFlags() = RunFlags{};
}

void setFatalError() {
    // Tested before the assignment, so a repeated call prints nothing.
    if (runFlags().fatalErrorFlag == 0)
        console() << "Фатальная ошибка\n";
    runFlags().fatalErrorFlag = 1;
}

void clearFatalError() {
    runFlags().fatalErrorFlag = 0;
}

bool isFatalError() {
    return runFlags().fatalErrorFlag == 1;
}

void setThermalError() {
    runFlags().thermalErrorFlag = 1;
}

bool hasThermalError() {
    return runFlags().thermalErrorFlag == 1;
}

void setThermalSkipped() {
    runFlags().thermalSkippedFlag = 2;
}

int regimeExitCode() {
    // The flags add 1 and 2, so 3 means both.
    return runFlags().fatalErrorFlag + runFlags().thermalSkippedFlag;
}

int heatLossExitCode() {
    return runFlags().thermalErrorFlag ? 3 : 0;
}

} // namespace pelta::engine
