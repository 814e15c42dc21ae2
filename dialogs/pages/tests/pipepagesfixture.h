#pragma once
// A pipe section and a bypass on the shipped scheme template, a base folder
// whose standard-pipe catalogue holds a small fixture (two standards, one
// with two pipes of the same inner diameter, the other with a quote in its
// name), a prompter that answers from a script and records the exact texts,
// and the pipe dialogs scripted.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "platform/prompt/prompter.h"

namespace pelta::dialogs::testing {

// Answers message boxes in order and keeps their texts; a box nobody
// scripted fails the test and answers Cancel.
class RecordingPrompter : public prompt::Prompter {
public:
    RecordingPrompter(std::vector<std::string>* texts, std::deque<prompt::Answer>* answers)
        : texts_(texts), answers_(answers) {}
    prompt::Answer messageBox(const std::string& text, const std::string&, prompt::Buttons, prompt::Icon,
                              prompt::Answer) override;
    std::optional<std::string> inputText(const std::string&, const std::string&,
                                         const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> inputPassword(const std::string&) override { return std::nullopt; }
    std::optional<int> chooseItem(const std::string&, const std::vector<std::string>&, int) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }

private:
    std::vector<std::string>* texts_;
    std::deque<prompt::Answer>* answers_;
};

// The pipe dialogs as a test scripts them: what they were opened with and
// what they answer (nothing: Cancel).
struct ScriptedCalculators : generic::SectionCalculators {
    std::optional<generic::TubeChoice> tube;
    std::optional<std::string> localSum;
    std::optional<std::string> resistance;
    std::vector<std::string> calls; // "tube standard|inner", "local", "resistance value"
    std::optional<generic::TubeChoice> standardTube(CDatabaseSet*, const std::string& standard,
                                                    const std::string& inner, QWidget*) override {
        calls.push_back("tube " + standard + "|" + inner);
        return tube;
    }
    std::optional<std::string> localResistances(CDaoWork&, QWidget*) override {
        calls.push_back("local");
        return localSum;
    }
    std::optional<std::string> hydraulicResistance(const std::string& value, QWidget*) override {
        calls.push_back("resistance " + value);
        return resistance;
    }
};

class PipePagesTest : public PagesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs statements on the fixture catalogue.
    void catalogue(const std::vector<std::string>& statements);

    std::vector<std::string> boxes_;
    std::deque<prompt::Answer> answers_;
    ScriptedCalculators* calculators_ = nullptr;
    std::unique_ptr<prompt::ScopedPrompter> prompter_;
};

} // namespace pelta::dialogs::testing
