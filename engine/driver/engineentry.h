#pragma once
// The entry of trelk: scans the command line, echoes the run settings, runs
// the regime or the heat-loss mode and composes the exit code.

#include <string>
#include <vector>

namespace pelta::engine {

// Exit code for a command line that cannot start a run (no arguments, an
// option without its value, a database that does not open).
constexpr int kExitNotStarted = -1;

// The program: `args[0]` is the program name, `args[1]` the scheme database.
// Returns the exit code.
int engineMain(const std::vector<std::string>& args);

// Opens the scheme database and runs the regime or, with -poteri, the
// heat-loss mode; returns the exit code.
int runEngine(const std::string& databasePath, double outdoorTemperature);

// Options, flags and message log back to their start (tests run several
// command lines in one process).
void resetEngineState();

} // namespace pelta::engine
