/*
 * Drives a two-level tree of heads and their networks and mirrors the chosen network on the active
 * view's graph. A click fills an empty branch from the registry, then selects on the graph and
 * redraws. The tree, the popup menu and the commands share currentNetwork_, so it has to be set
 * before ShowNetwork or a pick tool reads it. ShowNetwork rebuilds shown_, whose node pointers
 * serve the two lists and the node-writing command. Lists come from the registry's cached
 * sections, so a change in the database shows only after a reload.
 */
#include "operation/gui/distributionnetworkspage.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/networkgraph.h"
#include "operation/gui/registrypagemenus.h"
#include "operation/noderegistry.h"
#include "operation/registrytexts.h"
#include "operation/registryview.h"
#include "platform/prompt/prompter.h"

namespace pelta::operation {

namespace {

// One role serves both levels: on a head it holds the number its networks are looked up by, on a
// network the network's code. Check levelOf before reading it.
constexpr int kDataRole = Qt::UserRole;
constexpr const char* kCaption = "Распредсети";
// Starts with a space because it is appended to a finished sentence.
constexpr const char* kDefineFirst = " Задайте предварительно магистраль, узлы и трубопроводы магистрали.";

void tell(const std::string& text) {
    prompt::prompter().messageBox(text, kCaption, prompt::Buttons::Ok, prompt::Icon::Warning,
                                  prompt::Answer::Ok);
}

} // namespace

CDistribNetsPage::CDistribNetsPage(NetworkRegistry& registry, ActiveView activeView, QWidget* parent)
    : QWidget(parent), registry_(registry), activeView_(std::move(activeView)), tree_(new QTreeWidget(this)),
      nodes_(new QListWidget(this)), ends_(new QListWidget(this)), problem_(new QLabel(this)) {
    setObjectName("DistributionNetworksPage");
    setWindowTitle(QString::fromUtf8(kCaption));
    tree_->setObjectName("DistributionNetworkTree");
    nodes_->setObjectName("DistributionNodeList");
    ends_->setObjectName("DistributionEndList");
    // root_ gets its first value here, and levelOf compares items against it.
    root_ = layOutTreePage(
        *this, *tree_, *nodes_, *ends_, *problem_, QStringLiteral("Начальники РС"),
        [this](QTreeWidgetItem* item) { OnItemClicked(item); },
        [this](QTreeWidgetItem* item) { return contextMenuFor(item); });
    // Follows the current row, so moving by keyboard works like a click. The text is empty when no
    // row is current, and both handlers ignore that.
    connect(nodes_, &QListWidget::currentTextChanged, this,
            [this](const QString& text) { showSelectedNode(text); });
    connect(ends_, &QListWidget::currentTextChanged, this,
            [this](const QString& text) { showEndNode(text); });
}

// Derives the level from the item's place in the tree: a child of root_ is a Head, anything deeper
// a Network. Null counts as Root.
CDistribNetsPage::Level CDistribNetsPage::levelOf(const QTreeWidgetItem* item) const {
    if (!item || item == root_)
        return Root;
    return item->parent() == root_ ? Head : Network;
}

// An empty text hides the line, so passing the result of a successful step also removes an earlier
// problem.
void CDistribNetsPage::showProblem(const std::string& problem) {
    problem_->setText(QString::fromStdString(problem));
    problem_->setVisible(!problem.empty());
}

// Appends without clearing, so both callers first check that root_ has no children; a second call
// would add to the existing rows.
void CDistribNetsPage::fillHeads() {
    showProblem(appendSectionHeads(root_, registry_.databasePath(), "р"));
}

// Reloads the sections before listing them and, like fillHeads, only appends: call it for a head
// without children.
void CDistribNetsPage::fillNetworks(QTreeWidgetItem* head) {
    registry_.loadDistributionSections();
    for (const TreeItem& network :
         distributionNetworksOfHead(registry_.distributionSections(), head->data(0, kDataRole).toInt())) {
        auto* item = new QTreeWidgetItem(head, {QString::fromStdString(network.text)});
        item->setData(0, kDataRole, network.data);
    }
    // A head that turned out to have no networks loses its expand arrow once it has been filled.
    head->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // The line has room for one problem, so the first is shown; with none it is hidden.
    const std::vector<std::string> problems = registry_.problems();
    showProblem(problems.empty() ? std::string() : problems.front());
}

void CDistribNetsPage::OnItemClicked(QTreeWidgetItem* item) {
    if (!item)
        return;
    tree_->setCurrentItem(item);
    const Level level = levelOf(item);
    if (level == Network)
        currentNetwork_ = item->data(0, kDataRole).toInt();
    // Having no children is the only sign of an unfilled branch. A filled one is not read again,
    // while one that came back empty is tried again on each click.
    if (item->childCount() == 0 && level == Root) {
        fillHeads();
        root_->setExpanded(true);
    } else if (item->childCount() == 0 && level == Head) {
        currentHead_ = item->data(0, kDataRole).toInt();
        fillNetworks(item);
        item->setExpanded(true);
    }
    // Filling the tree above works without a view; everything below needs a graph.
    RegistryView* view = activeView_();
    model::CNetworkGraph* graph = view ? view->currentGraph() : nullptr;
    if (!graph)
        return;
    if (level == Network) {
        graph->ClearMarksAll();
        // A code missing from the cache is treated like an empty connection text, so the user
        // still gets the answer for a network without a connection node.
        if (const DistributionSectionEntry* network = registry_.findDistributionSection(currentNetwork_))
            findConnectionNode(*view, network->connectionNode, item->text(0).toStdString(), true);
        else
            findConnectionNode(*view, std::string(), item->text(0).toStdString(), true);
        ShowNetwork();
        view->redraw();
    } else if (level == Head) {
        // The codes come from the child items, which is why the head has to be filled earlier in
        // this call.
        std::vector<int> codes;
        for (int i = 0; i < item->childCount(); ++i)
            codes.push_back(item->child(i)->data(0, kDataRole).toInt());
        selectDistributionNetworks(registry_.distributionSections(), *graph, codes);
        view->showSelectionOfAllSchemes();
        view->redraw();
        currentHead_ = item->data(0, kDataRole).toInt();
    }
}

model::ElementRecord* CDistribNetsPage::findConnectionNode(RegistryView& view,
                                                           const std::string& connectionText,
                                                           const std::string& networkName, bool show) {
    model::CNetworkGraph* graph = view.currentGraph();
    if (!graph)
        return nullptr;
    const ConnectionNode found = locateConnectionNode(*graph, connectionText);
    // Built before the switch because two outcomes use it.
    const std::string notSet =
        "Узел присоединения для Распредсети \"" + networkName + "\" не задан." + kDefineFirst;
    switch (found.search) {
    case ConnectionSearch::NoBracket:
        if (show)
            tell(notSet);
        return nullptr;
    // An unclosed bracket gives null without a message, even with `show`.
    case ConnectionSearch::NoCloseBracket:
        return nullptr;
    case ConnectionSearch::NotFound:
        // An empty text reports the node as not set; a text such as "А" gives "Узел магистрали А
        // не найден." followed by the hint.
        if (show)
            tell(connectionText.empty() ? notSet
                                        : "Узел магистрали " + connectionText + " не найден." + kDefineFirst);
        return nullptr;
    case ConnectionSearch::Found:
        break;
    }
    if (show)
        view.showNode(*found.node);
    // An unnamed node has already been shown on the view by now, so null does not mean that
    // nothing was found.
    return found.node->name.empty() ? nullptr : found.node;
}

void CDistribNetsPage::ShowNetwork() {
    RegistryView* view = activeView_();
    if (!view)
        return;
    // Clearing and refilling can change the current row, which would call showSelectedNode or
    // showEndNode and move the view. The blockers last until the function returns.
    const QSignalBlocker blockNodes(nodes_);
    const QSignalBlocker blockEnds(ends_);
    ends_->clear();
    nodes_->clear();
    // Reset before the graph check, so a view without a graph leaves empty lists and no node
    // pointers. Without a view the old contents stay.
    shown_ = {};
    model::CNetworkGraph* graph = view->currentGraph();
    if (!graph)
        return;
    shown_ = showDistributionNetwork(registry_.distributionSections(), *graph, currentNetwork_);
    for (const std::string& line : shown_.endLines)
        ends_->addItem(QString::fromStdString(line));
    for (const std::string& line : shown_.nodeLines)
        nodes_->addItem(QString::fromStdString(line));
}

// The reload comes first because ShowNetwork reads the cached sections, not the database.
void CDistribNetsPage::Refresh(int) {
    registry_.loadDistributionSections();
    ShowNetwork();
}

void CDistribNetsPage::showSelectedNode(const QString& text) {
    RegistryView* view = activeView_();
    if (!view || text.isEmpty())
        return;
    model::ElementRecord* node = nullptr;
    // The connection node is recognised by its bare uzel and tried first; other rows are matched
    // by rebuilding their list text. A row stores no pointer, so of two nodes with equal text the
    // first is shown.
    if (shown_.connection && text.toStdString() == shown_.connection->key.uzel) {
        node = shown_.connection;
    } else {
        for (const auto& [name, candidate] : shown_.nodes)
            if (nodeListText(*candidate) == text.toStdString()) {
                node = candidate;
                break;
            }
    }
    if (node)
        view->showNode(*node);
}

void CDistribNetsPage::showEndNode(const QString& text) {
    RegistryView* view = activeView_();
    model::CNetworkGraph* graph = view ? view->currentGraph() : nullptr;
    if (!graph || text.isEmpty())
        return;
    model::ElementRecord* node = graph->FindByNameAll(text.toStdString());
    // Falls back to the end's key when no node has that name. One filled part is enough: an empty
    // endKod with endUzel "5" is still looked up, two empty parts are not.
    if (!node && !(shown_.endKod.empty() && shown_.endUzel.empty()))
        node = graph->FindNodeByKeyTextAll(shown_.endKod, shown_.endUzel);
    if (node)
        view->showNode(*node);
}

void CDistribNetsPage::HighlightNetwork(model::ElementRecord* element) {
    RegistryView* view = activeView_();
    if (!view)
        return;
    // Both tables are needed: the network gives a section number, and the section with that number
    // gives the head's name to look for in the tree.
    registry_.loadDistributionSections();
    registry_.loadExploitationSections();
    model::CNetworkGraph* graph = view->currentGraph();
    if (!graph)
        return;
    DistributionSectionEntry network;
    if (findDistribNetOfNode(registry_.distributionSections(), *graph, element, network)) {
        const ExploitationSectionEntry* section = registry_.findExploitationSection(network.sectionNumber);
        if (!section)
            return;
        if (root_->childCount() == 0)
            fillHeads();
        root_->setExpanded(true);
        QTreeWidgetItem* head = nullptr;
        // Heads are matched by their displayed text, and the first match ends the loop.
        for (int i = 0; i < root_->childCount() && !head; ++i)
            if (root_->child(i)->text(0).toStdString() == section->head)
                head = root_->child(i);
        if (!head)
            return;
        if (head->childCount() == 0)
            fillNetworks(head);
        head->setExpanded(true);
        // By code: two networks of one head may share a name.
        for (int i = 0; i < head->childCount(); ++i) {
            QTreeWidgetItem* item = head->child(i);
            if (item->data(0, kDataRole).toInt() == network.code) {
                currentNetwork_ = network.code;
                tree_->setCurrentItem(item);
                ShowNetwork();
                return;
            }
        }
        // A network was found but has no item under its head, so the "не задана" message below
        // would be untrue.
        return;
    }
    std::string message = "Распредсеть не задана";
    if (element && element->graph) {
        // The nearest node with a row is sought in the element's own graph, then carried over to
        // the view's graph by position, within 8 pixels. If that node has no name its uzel is
        // used: "14" gives "Распредсеть с узлом подключения 14 не задана".
        if (model::ElementRecord* withRow = element->graph->FindNearestWithRow(element))
            if (model::ElementRecord* near =
                    graph->NearestNode(withRow->position.x, withRow->position.y, view->pixelTolerance(8)))
                message = "Распредсеть с узлом подключения " +
                          (near->name.empty() ? near->key.uzel : near->name.str()) + " не задана";
    }
    tell(message);
    graph->ClearMarksAll();
}

QMenu* CDistribNetsPage::contextMenuFor(QTreeWidgetItem* item) {
    RegistryView* view = activeView_();
    if (!view || levelOf(item) != Network)
        return nullptr;
    // Opening the menu is enough to choose the network that the pick commands will work on.
    currentNetwork_ = item->data(0, kDataRole).toInt();
    if (!sheetFlag_)
        return registryMenu(this, {{15412, "Выделить распредсеть", [this] { OnSetConnectionNode(); }}},
                            *view);
    return registryMenu(this,
                        {{15412, "Установить узел присоединения РС", [this] { OnSetConnectionNode(); }},
                         {15414, "Установить узлы РС", [this] { OnSetNetworkNodes(); }},
                         {15413, "Установить последний узел РС", [this] { OnSetLastNode(); }}},
                        *view);
}

bool CDistribNetsPage::armPickTool(DistributionPick pick) {
    RegistryView* view = activeView_();
    if (!view || !view->canEditRegistry())
        return false;
    // The entry supplies only the name; if it is missing, the tool is still armed by code with an
    // empty name.
    const DistributionSectionEntry* network = registry_.findDistributionSection(currentNetwork_);
    return view->beginPickDistributionNode(pick, currentNetwork_, network ? network->name : std::string());
}

bool CDistribNetsPage::OnSetConnectionNode() {
    return armPickTool(DistributionPick::ConnectionNode);
}

bool CDistribNetsPage::OnSetLastNode() {
    return armPickTool(DistributionPick::LastNode);
}

bool CDistribNetsPage::OnSetNetworkNodes() {
    RegistryView* view = activeView_();
    model::CNetworkGraph* graph = view ? view->currentGraph() : nullptr;
    if (!graph || !view->canEditRegistry())
        return false;
    // Old marks go before ShowNetwork selects the network, since the nodes written later are taken
    // from the graph's selection.
    graph->ClearMarksAll();
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item || levelOf(item) != Network)
        return false;
    currentNetwork_ = item->data(0, kDataRole).toInt();
    const DistributionSectionEntry* found = registry_.findDistributionSection(currentNetwork_);
    if (!found)
        return false;
    // A copy: the refresh below reloads the cache.
    const DistributionSectionEntry network = *found;
    findConnectionNode(*view, network.connectionNode, item->text(0).toStdString(), true);
    ShowNetwork();
    // Set by the ShowNetwork call above. Without a connection node, or with no node found within 8
    // pixels of its position, nothing is written.
    model::ElementRecord* connection = shown_.connection;
    if (!connection ||
        !graph->NearestNode(connection->position.x, connection->position.y, view->pixelTolerance(8)))
        return false;
    // "No" is the default answer, and anything but Yes leaves the registry untouched.
    if (prompt::prompter().messageBox("Установить выделенные узлы", kCaption, prompt::Buttons::YesNo,
                                      prompt::Icon::Question, prompt::Answer::No) != prompt::Answer::Yes)
        return false;
    const NodeWriteResult result =
        writeNodeRegistryRecords(registry_.databasePath(), unsetSelectedNodes(*graph), 9, nullptr, nullptr,
                                 &network, false, view->geobaseLookup());
    showProblem(result.problem);
    // Runs after a failed write too, so the lists follow what the registry holds.
    Refresh();
    view->redraw();
    return result.status == NodeWrite::Written;
}

} // namespace pelta::operation
