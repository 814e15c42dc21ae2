#pragma once
// Folder choice through the installed prompter, and the status-bar text of
// pelta through a handler its main frame installs.

#include <functional>
#include <string>

namespace pelta::dbaccess {

// Asks for a folder ("Выберите папку"); true and the chosen folder when confirmed.
bool browseFolder(std::string& folder);
// The same, opening at `folder`; the text changes only when a folder was chosen.
bool browseFolderFrom(std::string& folder);

// Shows `text` in pane `pane` of pelta's status bar; returns the handler's
// result, 0 when no status bar is installed (the console programs).
int setStatusText(int pane, const std::string& text);
using StatusTextHandler = std::function<int(int pane, const std::string& text)>;
// Installs the main frame's handler (an empty one removes it).
void setStatusTextHandler(StatusTextHandler handler);

} // namespace pelta::dbaccess
