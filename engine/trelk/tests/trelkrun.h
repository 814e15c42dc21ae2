#pragma once
// trelk started as a process on a fixture's scheme database, as pelta starts
// it: the protocol text and the exit status come back.

#include "engine/load/tests/schemefixture.h"
#include "testsupport/processrun.h"

#include <string>
#include <vector>

namespace pelta::engine::testing {

struct TrelkRun {
    std::string output;
    int exitStatus;
};

// Closes the fixture's connection (the run needs the file to itself) and runs
// trelk on it with `options`, in the Russian locale and the fixture's own
// configuration folder.
inline TrelkRun runTrelk(SchemeFixture& scheme, std::vector<std::string> options) {
    scheme.db().close();
    options.insert(options.begin(), scheme.path());
    const auto r = pelta::testing::runProcess(
        TRELK_PROGRAM, options, {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + scheme.file("config")});
    return {r.output, r.exitStatus};
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace pelta::engine::testing
