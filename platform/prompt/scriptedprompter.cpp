/*
 * Plays back a queue of expected prompts. The expect methods append steps, and each prompt method
 * goes through next(), which logs the prompt, compares it with the front step and removes that
 * step only on a match. Mismatches end in fail(), which records the problem, tells the handler and
 * throws. One mutex guards the script, the log and the problems, and the handler is called without
 * it.
 */
#include "platform/prompt/scriptedprompter.h"

#include <utility>

namespace pelta::prompt {

namespace {

// Tells whether a box with these buttons can return the answer: YesNo gives Yes or No but not
// Cancel, while YesNoCancel gives all three.
bool buttonsGive(Buttons buttons, Answer answer) {
    switch (buttons) {
    case Buttons::Ok:
        return answer == Answer::Ok;
    case Buttons::OkCancel:
        return answer == Answer::Ok || answer == Answer::Cancel;
    case Buttons::YesNo:
        return answer == Answer::Yes || answer == Answer::No;
    case Buttons::YesNoCancel:
        return answer == Answer::Yes || answer == Answer::No || answer == Answer::Cancel;
    case Buttons::RetryCancel:
        return answer == Answer::Retry || answer == Answer::Cancel;
    case Buttons::AbortRetryIgnore:
        return answer == Answer::Abort || answer == Answer::Retry || answer == Answer::Ignore;
    }
    return false;
}

std::string neverCame(const char* kind, const std::string& fragment) {
    std::string line = std::string("scripted prompt never came: ") + kind;
    if (!fragment.empty())
        line += " \"" + fragment + "\"";
    return line;
}

std::string describe(const char* kind, const std::string& caption, const std::string& text) {
    std::string line = kind;
    line += ": ";
    if (!caption.empty())
        line += caption + ": ";
    return line + text;
}

} // namespace

ScriptedPrompter::ScriptedPrompter(FailureHandler onFailure) : onFailure_(std::move(onFailure)) {}

ScriptedPrompter::~ScriptedPrompter() {
    // Calling an empty std::function would throw, so without a handler there is nothing to do.
    // Problems found earlier are not repeated here, as fail() has already passed them on.
    if (!onFailure_)
        return;
    for (const Step& step : script_) {
        try {
            onFailure_(neverCame(kindName(step.kind), step.fragment));
        } catch (...) {
            // A destructor must not throw; the handler's report is all we can give.
        }
    }
}

const char* ScriptedPrompter::kindName(Kind kind) {
    switch (kind) {
    case Kind::MessageBox:
        return "messageBox";
    case Kind::Text:
        return "inputText";
    case Kind::Password:
        return "inputPassword";
    case Kind::Choice:
        return "chooseItem";
    case Kind::Folder:
        return "chooseFolder";
    }
    return "?";
}

ScriptedPrompter& ScriptedPrompter::expectMessageBox(Answer answer, std::string fragment) {
    std::lock_guard lock(mutex_);
    // The two empty slots belong to the other kinds of step; the input steps below likewise carry
    // Answer::Ok only as a filler.
    script_.push_back({Kind::MessageBox, std::move(fragment), answer, {}, {}});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectText(std::optional<std::string> answer, std::string fragment) {
    std::lock_guard lock(mutex_);
    script_.push_back({Kind::Text, std::move(fragment), Answer::Ok, std::move(answer), {}});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectPassword(std::optional<std::string> answer, std::string fragment) {
    std::lock_guard lock(mutex_);
    script_.push_back({Kind::Password, std::move(fragment), Answer::Ok, std::move(answer), {}});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectChoice(std::optional<int> answer, std::string fragment) {
    std::lock_guard lock(mutex_);
    // The index cannot be checked yet, since the items are known only when the prompt comes;
    // chooseItem() does that.
    script_.push_back({Kind::Choice, std::move(fragment), Answer::Ok, {}, answer});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectFolder(std::optional<std::string> answer, std::string fragment) {
    std::lock_guard lock(mutex_);
    script_.push_back({Kind::Folder, std::move(fragment), Answer::Ok, std::move(answer), {}});
    return *this;
}

std::vector<std::string> ScriptedPrompter::problems() const {
    std::lock_guard lock(mutex_);
    // Works on a copy, so steps still waiting are listed without being recorded as problems: they
    // may yet be asked for.
    std::vector<std::string> all = problems_;
    for (const Step& step : script_)
        all.push_back(neverCame(kindName(step.kind), step.fragment));
    return all;
}

std::vector<std::string> ScriptedPrompter::asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

void ScriptedPrompter::fail(std::unique_lock<std::mutex>& lock, const std::string& problem) {
    problems_.push_back(problem);
    // The mutex is not recursive: the handler may call problems() or asked(), which would deadlock
    // if the lock were still held. The problem is stored before this, so the handler already finds
    // it there.
    lock.unlock();
    if (onFailure_)
        onFailure_(problem);
    // Reached only when the handler returns; an exception thrown by the handler leaves in place of
    // this one.
    throw UnexpectedPrompt(problem);
}

ScriptedPrompter::Step ScriptedPrompter::next(Kind kind, const std::string& caption,
                                              const std::string& text) {
    std::unique_lock lock(mutex_);
    const std::string line = describe(kindName(kind), caption, text);
    // Logged before any check, so asked() also shows the prompts that failed.
    asked_.push_back(line);
    if (script_.empty())
        fail(lock, "unexpected prompt (script is empty): " + line);
    // A copy, because pop_front() below destroys the element.
    Step step = script_.front();
    if (step.kind != kind)
        fail(lock, std::string("unexpected prompt: ") + line + " (expected " + kindName(step.kind) + ")");
    // The fragment may occur in either the text or the caption; an empty one accepts any prompt of
    // the right kind.
    if (!step.fragment.empty() && text.find(step.fragment) == std::string::npos &&
        caption.find(step.fragment) == std::string::npos)
        fail(lock, "unexpected prompt: " + line + " (expected one with \"" + step.fragment + "\")");
    // A mismatch has thrown before this point, so its step stays at the front: problems() then
    // lists both the unexpected prompt and the step that never came.
    script_.pop_front();
    return step;
}

Answer ScriptedPrompter::messageBox(const std::string& text, const std::string& caption, Buttons buttons,
                                    Icon, Answer) {
    const Step step = next(Kind::MessageBox, caption, text);
    // next() has already removed the step, so an answer that does not fit the buttons is recorded
    // once and not also as one that never came.
    if (!buttonsGive(buttons, step.answer)) {
        // next() released its lock on return, and fail() needs one that is held.
        std::unique_lock lock(mutex_);
        fail(lock,
             "scripted answer cannot be given by the buttons of: " + describe("messageBox", caption, text));
    }
    return step.answer;
}

std::optional<std::string> ScriptedPrompter::inputText(const std::string& prompt, const std::string& caption,
                                                       const std::string&) {
    return next(Kind::Text, caption, prompt).text;
}

std::optional<std::string> ScriptedPrompter::inputPassword(const std::string& prompt) {
    return next(Kind::Password, {}, prompt).text;
}

std::optional<int> ScriptedPrompter::chooseItem(const std::string& prompt,
                                                const std::vector<std::string>& items, int) {
    const Step step = next(Kind::Choice, {}, prompt);
    // A nullopt index is a scripted cancel and passes. Otherwise the index must exist: answer 2
    // for two items fails, as only 0 and 1 do.
    if (step.index && (*step.index < 0 || static_cast<std::size_t>(*step.index) >= items.size())) {
        std::unique_lock lock(mutex_);
        fail(lock, "scripted item " + std::to_string(*step.index) + " is not among the " +
                       std::to_string(items.size()) + " items of: " + describe("chooseItem", {}, prompt));
    }
    return step.index;
}

std::optional<std::string> ScriptedPrompter::chooseFolder(const std::string& prompt, const std::string&) {
    return next(Kind::Folder, {}, prompt).text;
}

} // namespace pelta::prompt
