/*
 * Passes folder questions to the prompter and status texts to one replaceable handler shared by
 * the whole process.
 */
#include "dbaccess/shellutils.h"

#include <mutex>

#include "platform/prompt/prompter.h"

namespace pelta::dbaccess {

namespace {
std::mutex statusMutex;
StatusTextHandler statusHandler;
} // namespace

bool browseFolder(std::string& folder) {
    auto chosen = prompt::prompter().chooseFolder("Выберите папку", "");
    if (!chosen)
        return false;
    folder = *chosen;
    return true;
}

bool browseFolderFrom(std::string& folder) {
    auto chosen = prompt::prompter().chooseFolder("Выберите папку", folder);
    // An empty answer counts as no choice here, so the caller's text stays.
    if (!chosen || chosen->empty())
        return false;
    folder = *chosen;
    return true;
}

int setStatusText(int pane, const std::string& text) {
    StatusTextHandler handler;
    {
        // The handler is copied under the lock and called after it is released, so it may itself
        // call setStatusText without a deadlock.
        std::lock_guard lock(statusMutex);
        handler = statusHandler;
    }
    return handler ? handler(pane, text) : 0;
}

void setStatusTextHandler(StatusTextHandler handler) {
    std::lock_guard lock(statusMutex);
    statusHandler = std::move(handler);
}

} // namespace pelta::dbaccess
