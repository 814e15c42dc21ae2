#include "dbaccess/buildpolicy.h"

#include <atomic>

namespace pelta::dbaccess {

namespace {
std::atomic<Build> currentBuild{Build::Pelta};
}

BuildPolicy processBuild() {
    return BuildPolicy(currentBuild.load());
}

void setProcessBuild(Build build) {
    currentBuild = build;
}

} // namespace pelta::dbaccess
