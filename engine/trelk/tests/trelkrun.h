#pragma once
// trelk as a process on a fixture scheme database, for the process tests.

#include "engine/load/tests/schemefixture.h"
#include "testsupport/processrun.h"

#include <string>
#include <vector>

namespace pelta::engine::testing {

struct TrelkRun {
    std::string output;
    int exitStatus;
};

// Closes the fixture's database and runs trelk on it with `options` after its path.
inline TrelkRun runTrelk(SchemeFixture& scheme, std::vector<std::string> options) {
    scheme.db().close();
    options.insert(options.begin(), scheme.path());
    const auto r = pelta::testing::runProcess(
        TRELK_PROGRAM, options, {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + scheme.file("config")});
    return {r.output, r.exitStatus};
}

} // namespace pelta::engine::testing
