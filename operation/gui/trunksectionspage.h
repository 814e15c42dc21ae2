#pragma once
// The registry page "Участки МС": a tree of the heads of the trunk-network
// exploitation sections and their trunk sections, filled as it is opened; for
// the chosen section its defining nodes found in the scheme and the named
// nodes along it, the section selected on the active scheme view. In the
// floating sheet a section's popup menu arms the defining-node tool, empties
// the defining nodes and writes the selected nodes into the node registry.

#include <QWidget>
#include <functional>
#include <string>

#include "operation/networkregistry.h"

class QLabel;
class QListWidget;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace pelta::operation {

class RegistryView;

class CTrunkSectionsPage : public QWidget {
    Q_OBJECT
public:
    using ActiveView = std::function<RegistryView*()>;
    CTrunkSectionsPage(NetworkRegistry& registry, ActiveView activeView, QWidget* parent = nullptr);

    // The popup menu of sections (the floating sheet's form).
    void setSheetFlag(bool on) { sheetFlag_ = on; }
    bool sheetFlag() const { return sheetFlag_; }

    // Reloads the trunk registry and shows the current section again.
    void Refresh(int flag = 0);
    // Shows section `key`; with `message` a section with fewer than two
    // defining nodes in the scheme is reported.
    void ShowSection(int key, bool message);
    // Opens the tree to the section of `entry` and shows it without a message.
    void SelectSection(const TrunkRegistryEntry& entry);
    // A click on a tree item: fills a branch, or shows a section.
    void OnItemClicked(QTreeWidgetItem* item);

    // Commands 15605, 15410, 15606; false when refused or cancelled.
    bool OnDefineNodes();
    bool OnDeleteNodes();
    bool OnSetSelectedNodes();

    // The popup menu of a tree item: sections only, and only with the sheet flag.
    QMenu* contextMenuFor(QTreeWidgetItem* item);

    QTreeWidget* tree() const { return tree_; }
    QTreeWidgetItem* root() const { return root_; }
    QListWidget* nodeList() const { return nodes_; }
    QListWidget* definingList() const { return defining_; }
    QLabel* problemLine() const { return problem_; }
    int currentSection() const { return current_; }

private:
    enum Level { Root, Head, Section };
    Level levelOf(const QTreeWidgetItem* item) const;
    void fillHeads();
    void fillSections(QTreeWidgetItem* head);
    void showProblem(const std::string& problem);

    NetworkRegistry& registry_;
    ActiveView activeView_;
    QTreeWidget* tree_;
    QTreeWidgetItem* root_;
    QListWidget* nodes_;
    QListWidget* defining_;
    QLabel* problem_;
    int current_ = 0;
    bool sheetFlag_ = false;
};

} // namespace pelta::operation
