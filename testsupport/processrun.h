#pragma once
// Runs a program with an argument vector (no shell) and collects its
// standard output (and, when asked, its standard error) and exit status; its
// standard input is /dev/null, or a given text.

#include <string>
#include <vector>

namespace pelta::testing {

struct ProcessResult {
    std::string output;     // standard output
    int exitStatus = -1000; // 0..255, or -1000 when it did not exit normally
};

// `environment` entries "NAME=value" are added to the parent's environment.
// With `withStandardError` the program's standard error joins its output.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {}, bool withStandardError = false);
// The same with `input` on its standard input (a password on its pipe).
ProcessResult runProcessWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input, const std::vector<std::string>& environment = {},
                                  bool withStandardError = false);

} // namespace pelta::testing
