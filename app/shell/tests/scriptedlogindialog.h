/*
 * A test queues replies with answer(), hands the object to the code under test, and afterwards
 * looks at the public records. Replies are used up in the order they were queued.
 */
#pragma once
// A login dialog for tests: answers from a script and records what it was shown.

#include <gtest/gtest.h>

#include <deque>

#include "app/shell/login.h"

namespace pelta::app::testing {

class ScriptedLoginDialog : public LoginDialog {
public:
    ScriptedLoginDialog& answer(std::optional<LoginEntry> entry) {
        answers_.push_back(std::move(entry));
        return *this;
    }
    // An empty queue fails the test but does not stop it, so a result is still needed, and the
    // caller gets the empty one. The names are those of the latest call, while the presets of
    // every call are kept.
    std::optional<LoginEntry> ask(const std::vector<std::string>& userNames,
                                  const LoginEntry& preset) override {
        shownNames = userNames;
        presets.push_back(preset);
        if (answers_.empty()) {
            ADD_FAILURE() << "login dialog shown once more than scripted";
            return std::nullopt;
        }
        auto next = answers_.front();
        answers_.pop_front();
        return next;
    }

    std::vector<std::string> shownNames;
    std::vector<LoginEntry> presets;

private:
    std::deque<std::optional<LoginEntry>> answers_;
};

} // namespace pelta::app::testing
