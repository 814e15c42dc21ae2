/*
 * Keeps one policy for the process behind a mutex and hands out copies, so a later install does
 * not change a copy already taken.
 */
#include "dbaccess/buildpolicy.h"

#include <mutex>

namespace pelta::dbaccess {

namespace {
std::mutex policyMutex;
BuildPolicy installedPolicy;
} // namespace

BuildPolicy programPolicy() {
    std::lock_guard lock(policyMutex);
    return installedPolicy;
}

// programName is a string_view, so the characters it points to must outlive the installed policy.
void installProgramPolicy(const BuildPolicy& policy) {
    std::lock_guard lock(policyMutex);
    installedPolicy = policy;
}

} // namespace pelta::dbaccess
