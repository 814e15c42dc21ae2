#pragma once
// The failure that ends a run with a given exit code (a damaged model the
// calculation cannot go on with). It is no std::exception on purpose: a stage
// that turns the failures it knows into protocol lines must not swallow it;
// only the entry catches it, prints its text and exits with its code.

#include <string>

namespace pelta::engine {

struct EngineExit {
    int exitCode;
    std::string message; // protocol text printed before the run ends
};

} // namespace pelta::engine
