#pragma once
// A pipe section and a bypass on the shipped scheme template, a base folder
// whose standard-pipe catalogue holds a small fixture (two standards, one
// with two pipes of the same inner diameter, the other with a quote in its
// name), the message boxes and the pipe dialogs scripted.

#include <optional>
#include <string>
#include <vector>

#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::dialogs::testing {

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
    // Replaces the script of message boxes (each answered as given, its text
    // containing the given one); what the boxes showed is in asked().
    prompt::ScriptedPrompter&
    expectBoxes(const std::vector<std::pair<prompt::Answer, std::string>>& boxes = {});

    prompt::ScriptedPrompter* script_ = nullptr;
    ScriptedCalculators* calculators_ = nullptr;
    std::unique_ptr<prompt::ScopedPrompter> prompter_;
};

} // namespace pelta::dialogs::testing
