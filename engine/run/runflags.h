#pragma once
// Run flags of trelk: stages report a fatal error, a thermal error or a
// skipped thermal part here, and the exit code is composed from them. The
// flags belong to one run (RunContext), which also prints the fatal-error line.

namespace pelta::engine {

struct RunFlags {
    int fatalErrorFlag = 0;     // 0 or 1
    int thermalErrorFlag = 0;   // 0 or 1; never cleared in a run
    int thermalSkippedFlag = 0; // 0 or 2: a fragment lacked thermal inputs
    // 0 or 4: a fragment's Newton solve did not converge or its system was
    // singular; its results were written all the same.
    int solveErrorFlag = 0;
    // 0 or 8: part of the network was not computed (consumers cut off by
    // elements left out, a fragment refused for its input); the rest was.
    int partlyComputedFlag = 0;

    // Exit code of a regime run: the sum of the four flags.
    int regimeExitCode() const {
        return fatalErrorFlag + thermalSkippedFlag + solveErrorFlag + partlyComputedFlag;
    }
    // Exit code of the heat-loss mode: 3 with a thermal error (nothing
    // computed), else the fatal-error flag (a query script failed).
    int heatLossExitCode() const { return thermalErrorFlag ? 3 : fatalErrorFlag; }
};

} // namespace pelta::engine
