#pragma once
// The registry page "Магистрали": the trunk lines of the PS database ordered
// by the sort key of their descriptions; for the chosen line its eight
// defining pairs and the named nodes along it, the line selected on the active
// scheme view; a node of the lists centred on the view, its element window or
// table; the defining-node tool armed; the defining nodes emptied.

#include <QWidget>
#include <functional>
#include <string>

#include "operation/trunklinelist.h"

class QLabel;
class QListWidget;
class QMenu;

namespace pelta::operation {

class RegistryView;

class CTrunkLinesPage : public QWidget {
    Q_OBJECT
public:
    using ActiveView = std::function<RegistryView*()>;
    CTrunkLinesPage(NetworkRegistry& registry, ActiveView activeView, QWidget* parent = nullptr);

    // Refills the list from the PS database and shows the chosen line again.
    void Refresh(int flag = 0);
    void FillList(const std::string& sql);
    // Chooses the line of `entry` (the first whose description begins with its
    // description) and shows it.
    void SelectLine(const TrunkRegistryEntry& entry);
    void ShowSelectedLine();

    // The page's commands: 15605, 15410, 13009, 15608 and 15606 (nothing).
    // False when refused or cancelled.
    bool OnDefineNodes();
    bool OnDeleteNodes();
    bool OnObjectProperties();
    bool OnObjectTable();
    void OnSetSelectedNodes() {}

    // The popup menu of a list (null for the list of defining pairs).
    QMenu* contextMenuFor(QListWidget* list);

    QListWidget* lineList() const { return lines_; }
    QListWidget* nodeList() const { return nodes_; }
    QListWidget* keyList() const { return keys_; }
    // The line of the problem met by the last fill (hidden when none).
    QLabel* problemLine() const { return problem_; }
    const TrunkLineList::Item* selectedItem() const;

private:
    void showNodeOfText(const QString& text, bool keyText);

    NetworkRegistry& registry_;
    ActiveView activeView_;
    TrunkLineList list_;
    QListWidget* lines_;
    QListWidget* nodes_;
    QListWidget* keys_;
    QLabel* problem_;
};

} // namespace pelta::operation
