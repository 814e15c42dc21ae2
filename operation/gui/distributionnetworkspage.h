#pragma once
// The registry page "Распредсети": a tree of the heads of the
// distribution-network exploitation sections and their networks, filled as
// it is opened; for the chosen network its connection and end nodes and the
// named nodes with a kind between them, the network selected on the active
// scheme view. In the floating sheet a network's popup menu arms the view's
// tools that pick the connection or last node and writes the selected nodes
// into the node registry; in the docked sheet it only arms the
// connection-node tool. Every command that writes the registry, or arms a
// tool that does, needs the registry right.

#include <QWidget>
#include <functional>
#include <string>

#include "operation/distributionnetworks.h"
#include "operation/registryview.h"

class QLabel;
class QListWidget;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace pelta::operation {

class RegistryView;

class CDistribNetsPage : public QWidget {
    Q_OBJECT
public:
    using ActiveView = std::function<RegistryView*()>;
    CDistribNetsPage(NetworkRegistry& registry, ActiveView activeView, QWidget* parent = nullptr);

    // The editing form of the popup menu (the floating sheet's).
    void setSheetFlag(bool on) { sheetFlag_ = on; }
    bool sheetFlag() const { return sheetFlag_; }

    // Shows the current network again (after a registry edit).
    void Refresh(int flag = 0);
    void ShowNetwork();
    // Opens the tree to the network that contains `element` and shows it; else
    // "Распредсеть не задана" or "Распредсеть с узлом подключения %s не задана".
    void HighlightNetwork(model::ElementRecord* element);
    // A click on a tree item: fills a branch, shows a network or a head's networks.
    void OnItemClicked(QTreeWidgetItem* item);

    // Commands 15412, 15413 and 15414; false when refused or cancelled.
    bool OnSetConnectionNode();
    bool OnSetLastNode();
    bool OnSetNetworkNodes();

    // The popup menu of a tree item: networks only.
    QMenu* contextMenuFor(QTreeWidgetItem* item);

    // The node of a connection text on the view; with `show` the messages and
    // the node centred and made current. The node when it has a name, else null.
    model::ElementRecord* findConnectionNode(RegistryView& view, const std::string& connectionText,
                                             const std::string& networkName, bool show);

    QTreeWidget* tree() const { return tree_; }
    QTreeWidgetItem* root() const { return root_; }
    QListWidget* nodeList() const { return nodes_; }
    QListWidget* endList() const { return ends_; }
    QLabel* problemLine() const { return problem_; }
    int currentNetwork() const { return currentNetwork_; }
    int currentHead() const { return currentHead_; }
    model::ElementRecord* currentConnectionNode() const { return shown_.connection; }

private:
    enum Level { Root, Head, Network };
    Level levelOf(const QTreeWidgetItem* item) const;
    void fillHeads();
    void fillNetworks(QTreeWidgetItem* head);
    void showProblem(const std::string& problem);
    void showSelectedNode(const QString& text);
    void showEndNode(const QString& text);
    bool armPickTool(DistributionPick pick);

    NetworkRegistry& registry_;
    ActiveView activeView_;
    QTreeWidget* tree_;
    QTreeWidgetItem* root_;
    QListWidget* nodes_;
    QListWidget* ends_;
    QLabel* problem_;
    int currentNetwork_ = 0;
    int currentHead_ = 0;
    bool sheetFlag_ = false;
    ShownNetwork shown_; // valid until the network is shown again
};

} // namespace pelta::operation
