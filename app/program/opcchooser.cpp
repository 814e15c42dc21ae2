/*
 * Answers the OPC item choice from the process-wide OPC session.
 */
#include "app/program/opcchooser.h"

#include "app/gui/frame/opcdialogs.h"

namespace pelta::app {

bool SessionOpcChooser::isConnected() const {
    return opcSession().server() != nullptr;
}

bool SessionOpcChooser::connectServer(QWidget* parent) {
    runOpcSettingsCommand(profile_, prompter_, parent);
    // Success is judged by whether a server exists afterwards, not by how the settings command
    // ended.
    return isConnected();
}

std::optional<QString> SessionOpcChooser::chooseItem(QWidget* parent) {
    return chooseOpcServerItem(parent);
}

} // namespace pelta::app
