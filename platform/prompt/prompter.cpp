/*
 * Keeps the process-wide prompter in one slot guarded by installMutex; prompter() fills an empty
 * slot with a console prompter on demand.
 */
#include "platform/prompt/prompter.h"

#include "platform/prompt/consoleprompter.h"

#include <mutex>

namespace pelta::prompt {

namespace {

std::mutex installMutex;

std::unique_ptr<Prompter>& current() {
    static std::unique_ptr<Prompter> instance;
    return instance;
}

} // namespace

Prompter& prompter() {
    std::lock_guard lock(installMutex);
    if (!current())
        current() = std::make_unique<ConsolePrompter>();
    // The lock ends here, so the reference holds only while the installed prompter stays alive.
    return *current();
}

std::unique_ptr<Prompter> installPrompter(std::unique_ptr<Prompter> p) {
    std::lock_guard lock(installMutex);
    std::unique_ptr<Prompter> previous = std::move(current());
    current() = std::move(p);
    return previous;
}

ScopedPrompter::ScopedPrompter(std::unique_ptr<Prompter> p) : previous_(installPrompter(std::move(p))) {}

ScopedPrompter::~ScopedPrompter() {
    // The discarded result destroys the scope's own prompter here.
    installPrompter(std::move(previous_));
}

} // namespace pelta::prompt
