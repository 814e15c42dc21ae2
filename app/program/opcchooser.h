#pragma once
// The OPC item choice of the export `OpcVar` over the process's telemetry
// link: the settings command when there is no server, then the item chooser.

#include "app/program/recordeditor.h"

namespace pelta::profile {
class Profile;
}
namespace pelta::prompt {
class Prompter;
}

namespace pelta::app {

class SessionOpcChooser : public OpcChooser {
public:
    SessionOpcChooser(profile::Profile& profile, prompt::Prompter& prompter)
        : profile_(profile), prompter_(prompter) {}
    bool isConnected() const override;
    bool connectServer(QWidget* parent) override;
    std::optional<QString> chooseItem(QWidget* parent) override;

private:
    profile::Profile& profile_;
    prompt::Prompter& prompter_;
};

} // namespace pelta::app
