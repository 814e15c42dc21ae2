/*
 * Holds one process-wide driver; running with none installed does nothing.
 */
#include "engine/driver/stagedriver.h"

namespace pelta::engine {

namespace {
StageDriver& installed() {
    static StageDriver driver;
    return driver;
}
} // namespace

StageDriver installStageDriver(StageDriver driver) {
    // Moved out before the slot is overwritten, so the caller can reinstall it later.
    StageDriver previous = std::move(installed());
    installed() = std::move(driver);
    return previous;
}

bool hasStageDriver() {
    return static_cast<bool>(installed());
}

void runStageDriver(const StageRun& run) {
    if (installed())
        installed()(run);
}

} // namespace pelta::engine
