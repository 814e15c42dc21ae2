#pragma once
// The command line of trelk: options begin with "-" or "/" and are compared
// without regard to case; any other argument is the processed-file name (the
// last one wins). Options the engine does not know are ignored. Since paths
// begin with "/" here, a "/" argument that names no option is an ordinary
// argument (a path), while "/tn" and "-tn" are the same option.

#include <ostream>
#include <string>
#include <vector>

namespace pelta::engine {

struct EngineOptions;

struct CommandLineScan {
    // False when an option that takes a value was the last argument (or -Tist
    // had fewer than two arguments after it); nothing after it was read.
    bool complete = true;
    std::string optionMissingValue; // as typed
    // An option whose value is refused (not finite, or outside what the
    // option accepts) also ends the scan; the option as typed and its value.
    std::string refusedOption;
    std::string refusedValue;
};

// Scans `args` (args[0] is the program name) into `options`. -GWS and -time
// echo on `console` as soon as their values are read. -dross clears -a.
CommandLineScan scanCommandLine(const std::vector<std::string>& args, EngineOptions& options,
                                std::ostream& console);

// The start-up echo after the scan: the processed file, the summer mode and the
// resistance mode. With -a the closed- and open-system marks are cleared.
void echoRunSettings(EngineOptions& options, std::ostream& console);

} // namespace pelta::engine
