#pragma once
// The entry of trelk: scans the command line into the run's options, echoes
// the run settings, opens the scheme database, calls the stages of the regime
// or the heat-loss mode and composes the exit code. A failure that ends a run
// is an exception; it is caught here and turned into the exit code.

#include <functional>
#include <string>
#include <vector>

namespace pelta::engine {

class RunContext;

// Exit code for a command line that cannot start a run (no arguments, an
// option without its value, a database that does not open).
constexpr int kExitNotStarted = -1;

enum class RunMode {
    Regime,   // reference data, model load, fragments, writers and totals
    HeatLoss, // -poteri: heat-loss norms for one heat source
};

// The program: `args[0]` is the program name, `args[1]` the scheme database.
// Returns the exit code.
int engineMain(const std::vector<std::string>& args, RunContext& run);

// Opens the scheme database into the run and runs the regime or, with
// -poteri, the heat-loss mode; returns the exit code.
int runEngine(RunContext& run, const std::string& databasePath);

// Runs one stage and returns the run's exit code. An EngineExit ends the run
// with its code after its text; any other exception is a fatal error (in the
// heat-loss mode a thermal one) with its reason on the protocol, never a
// crash that pelta could only guess at.
int runStage(RunContext& run, RunMode mode, const std::function<void(RunContext&)>& stage);

} // namespace pelta::engine
