#pragma once
// The popup menus of the registry pages: commands that edit the registry are
// disabled, with the reason, without the registry right, and the defining-node
// command also while the view has no tool to pick the nodes.

#include <QString>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace pelta::operation {

class RegistryView;

struct RegistryMenuItem {
    int command;
    const char* text;
    std::function<void()> run;
};

// Commands 15605, 15410 and 15606 edit the registry.
bool isRegistryEdit(int command);
// Why `command` cannot run on `view` now; empty when it can.
QString registryCommandRefusal(int command, const RegistryView& view);

QMenu* registryMenu(QWidget* parent, const std::vector<RegistryMenuItem>& items, const RegistryView& view);

} // namespace pelta::operation
