#pragma once
// The popup menus of the registry pages: commands that edit the registry are
// disabled, with the reason, without the registry right, and the commands
// that arm a pick tool also while the view has no such tool. And the layout
// the tree pages share.

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace pelta::operation {

class RegistryView;

struct RegistryMenuItem {
    int command;
    const char* text;
    std::function<void()> run;
};

// Commands 15605, 15410, 15606 and 15412 to 15414 edit the registry (or arm
// a tool that does).
bool isRegistryEdit(int command);
// Why `command` cannot run on `view` now; empty when it can.
QString registryCommandRefusal(int command, const RegistryView& view);

QMenu* registryMenu(QWidget* parent, const std::vector<RegistryMenuItem>& items, const RegistryView& view);

// The layout of the tree pages: the tree over the upper half, `nodes` below
// it, `keys` in the last 70 pixels, the problem line (hidden) at the bottom.
// The root item `rootText` (data 0) is returned; a click on an item, or the
// first expansion of an empty one, goes to `clicked`, a right click to the
// menu `menuFor` gives (none: no menu).
QTreeWidgetItem* layOutTreePage(QWidget& page, QTreeWidget& tree, QListWidget& nodes, QListWidget& keys,
                                QLabel& problem, const QString& rootText,
                                std::function<void(QTreeWidgetItem*)> clicked,
                                std::function<QMenu*(QTreeWidgetItem*)> menuFor);

// Appends under `root` the heads of the exploitation sections of
// `networkKind` ("м", "р"), each with its code as data; the problem met, empty when none.
std::string appendSectionHeads(QTreeWidgetItem* root, const std::string& psPath,
                               const std::string& networkKind);

} // namespace pelta::operation
