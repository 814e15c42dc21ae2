#include "dialogs/framework/peltaimports.h"

#include <QWidget>
#include <memory>

#include "platform/prompt/prompter.h"

namespace pelta::dialogs {

namespace {

// The library's prompter: each call goes to the prompter the host has
// installed at that moment. The library carries its own copy of the prompt
// code, so without it every question would take its default unseen.
class HostPrompter : public prompt::Prompter {
public:
    explicit HostPrompter(void* (*host)()) : host_(host) {}

    prompt::Answer messageBox(const std::string& text, const std::string& caption, prompt::Buttons buttons,
                              prompt::Icon icon, prompt::Answer defaultAnswer) override {
        return host().messageBox(text, caption, buttons, icon, defaultAnswer);
    }
    std::optional<std::string> inputText(const std::string& prompt, const std::string& caption,
                                         const std::string& initial) override {
        return host().inputText(prompt, caption, initial);
    }
    std::optional<std::string> inputPassword(const std::string& prompt) override {
        return host().inputPassword(prompt);
    }
    std::optional<int> chooseItem(const std::string& prompt, const std::vector<std::string>& items,
                                  int defaultIndex) override {
        return host().chooseItem(prompt, items, defaultIndex);
    }
    std::optional<std::string> chooseFolder(const std::string& prompt, const std::string& initial) override {
        return host().chooseFolder(prompt, initial);
    }

private:
    prompt::Prompter& host() const { return *static_cast<prompt::Prompter*>(host_()); }
    void* (*host_)();
};

} // namespace

PeltaImports& peltaImports() {
    static PeltaImports imports;
    return imports;
}

QWidget* schemePage(QWidget* parent, void* document, void* data) {
    const PeltaImports& imports = peltaImports();
    if (!document || !imports.getPeltaDlg)
        return nullptr;
    return static_cast<QWidget*>(imports.getPeltaDlg(parent, document, data));
}

void useHostPrompter() {
    void* (*host)() = peltaImports().peltaPrompter;
    // A library linked into the host itself shares its prompter already.
    if (!host || host() == &prompt::prompter())
        return;
    prompt::installPrompter(std::make_unique<HostPrompter>(host));
}

bool canChooseOpcVariable() {
    return peltaImports().OpcVar != nullptr;
}

QString chooseOpcVariable() {
    const PeltaImports& imports = peltaImports();
    if (!imports.OpcVar)
        return {};
    const char* item = imports.OpcVar();
    return item ? QString::fromUtf8(item) : QString();
}

} // namespace pelta::dialogs
