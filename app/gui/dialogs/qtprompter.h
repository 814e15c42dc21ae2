#pragma once
// The prompter of the GUI: message boxes and small input dialogs over the
// main window.

#include <QPointer>
#include <QWidget>

#include "platform/prompt/prompter.h"

namespace pelta::app {

class QtPrompter : public prompt::Prompter {
public:
    // `parent` is the window the prompts are modal to; may be null.
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    prompt::Answer messageBox(const std::string& text, const std::string& caption, prompt::Buttons buttons,
                              prompt::Icon icon, prompt::Answer defaultAnswer) override;
    std::optional<std::string> inputText(const std::string& prompt, const std::string& caption,
                                         const std::string& initial) override;
    std::optional<std::string> inputPassword(const std::string& prompt) override;
    std::optional<int> chooseItem(const std::string& prompt, const std::vector<std::string>& items,
                                  int defaultIndex) override;
    std::optional<std::string> chooseFolder(const std::string& prompt, const std::string& initial) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace pelta::app
