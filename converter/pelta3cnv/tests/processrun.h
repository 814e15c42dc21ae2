#pragma once
// Runs a program with an argument vector (no shell) and collects its
// standard output and exit status.

#include <string>
#include <vector>

namespace pelta::converter::testing {

struct ProcessResult {
    std::string output;     // standard output
    int exitStatus = -1000; // 0..255, or -1000 when it did not exit normally
};

// `environment` entries "NAME=value" are added to the parent's environment.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {});

} // namespace pelta::converter::testing
