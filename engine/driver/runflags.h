#pragma once
// Run flags of trelk: stages report a fatal error, a thermal error or a
// skipped thermal part here, and the exit code is composed from them.

namespace pelta::engine {

struct RunFlags {
    int fatalErrorFlag = 0;     // 0 or 1
    int thermalErrorFlag = 0;   // 0 or 1; never cleared in a run
    int thermalSkippedFlag = 0; // 0 or 2: a fragment lacked thermal inputs
};

// The process-wide flags.
RunFlags& runFlags();
// All flags back to 0 (a new run in the same process).
void resetRunFlags();

// Prints "Фатальная ошибка" on the console the first time, then sets the flag.
void setFatalError();
void clearFatalError();
bool isFatalError();
void setThermalError();
bool hasThermalError();
// A fragment's thermal calculation was skipped for missing inputs.
void setThermalSkipped();

// Exit code of a regime run: the fatal-error flag plus the thermal-skip flag.
int regimeExitCode();
// Exit code of the heat-loss mode: 3 with a thermal error, else 0.
int heatLossExitCode();

} // namespace pelta::engine
