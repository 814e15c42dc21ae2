/*
 * Shows trunk sections as a tree of root, heads and sections, and lists the chosen section's nodes
 * and its defining nodes. A level is read from the database when its parent is first clicked, or
 * when SelectSection needs it. Choosing a section stores its key in current_, looks its entry up
 * in the registry's cache and selects it on the active view's graph; the commands later act on
 * current_. Entries returned by the registry point into that cache, so code that may reload it
 * copies them or finishes with them first.
 */
#include "operation/gui/trunksectionspage.h"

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
#include "operation/trunklinelist.h"
#include "operation/trunksectiontree.h"
#include "platform/prompt/prompter.h"

namespace pelta::operation {

namespace {
// Holds the section number on a head and the registry key on a section; levelOf tells which of the
// two an item carries.
constexpr int kDataRole = Qt::UserRole;
} // namespace

CTrunkSectionsPage::CTrunkSectionsPage(NetworkRegistry& registry, ActiveView activeView, QWidget* parent)
    : QWidget(parent), registry_(registry), activeView_(std::move(activeView)), tree_(new QTreeWidget(this)),
      nodes_(new QListWidget(this)), defining_(new QListWidget(this)), problem_(new QLabel(this)) {
    setObjectName("TrunkSectionsPage");
    setWindowTitle(QStringLiteral("Участки МС"));
    tree_->setObjectName("TrunkSectionTree");
    nodes_->setObjectName("SectionNodeList");
    defining_->setObjectName("SectionDefiningList");
    // The tree starts without heads from this page; OnItemClicked or SelectSection fetches them.
    root_ = layOutTreePage(
        *this, *tree_, *nodes_, *defining_, *problem_, QStringLiteral("Начальники участков МС"),
        [this](QTreeWidgetItem* item) { OnItemClicked(item); },
        [this](QTreeWidgetItem* item) { return contextMenuFor(item); });
    // Both lists use one text format here, so a single lookup serves them. The empty text sent
    // when a list is cleared is ignored.
    for (QListWidget* list : {nodes_, defining_})
        connect(list, &QListWidget::currentTextChanged, this, [this](const QString& text) {
            RegistryView* view = activeView_();
            model::CNetworkGraph* graph = view ? view->currentGraph() : nullptr;
            if (!graph || text.isEmpty())
                return;
            if (model::ElementRecord* node = findNodeByListText(*graph, text.toStdString()))
                view->showNode(*node);
        });
}

// The level follows from the position in the tree alone: a null item counts as the root, a child
// of root_ is a head, and anything deeper is a section.
CTrunkSectionsPage::Level CTrunkSectionsPage::levelOf(const QTreeWidgetItem* item) const {
    if (!item || item == root_)
        return Root;
    return item->parent() == root_ ? Head : Section;
}

// An empty text hides the line, so a successful step also removes the message of an earlier one.
void CTrunkSectionsPage::showProblem(const std::string& problem) {
    problem_->setText(QString::fromStdString(problem));
    problem_->setVisible(!problem.empty());
}

// Appends without clearing, so it may run only while the root has no children; otherwise the heads
// would appear twice.
void CTrunkSectionsPage::fillHeads() {
    showProblem(appendSectionHeads(root_, registry_.databasePath(), "м"));
}

// Like fillHeads it only appends, and the callers check that the head is still empty.
void CTrunkSectionsPage::fillSections(QTreeWidgetItem* head) {
    std::string problem;
    for (const TreeItem& section :
         sectionsOfHead(registry_.databasePath(), head->data(0, kDataRole).toInt(), problem)) {
        auto* item = new QTreeWidgetItem(head, {QString::fromStdString(section.text)});
        item->setData(0, kDataRole, section.data);
    }
    // A head that turned out to have no sections loses its expand arrow.
    head->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    showProblem(problem);
}

// The childless test makes each level load once. A level that came back empty is queried again at
// the next click, which gives a failed read another chance.
void CTrunkSectionsPage::OnItemClicked(QTreeWidgetItem* item) {
    if (!item)
        return;
    // Needed when the call comes from code and not from the mouse.
    tree_->setCurrentItem(item);
    const Level level = levelOf(item);
    if (item->childCount() == 0 && level == Root) {
        registry_.loadTrunkRegistry();
        fillHeads();
        root_->setExpanded(true);
    } else if (item->childCount() == 0 && level == Head) {
        fillSections(item);
        item->setExpanded(true);
    }
    if (level == Section) {
        // The tree can be browsed without a view; only showing a section needs one.
        RegistryView* view = activeView_();
        if (!view)
            return;
        ShowSection(item->data(0, kDataRole).toInt(), true);
        view->showSelection();
        view->redraw();
    }
}

// Fills both lists from the graph and selects the entry there, but leaves repainting to the
// caller. `message` allows the warning box: a click passes true, while Refresh and SelectSection
// pass false so that they do not interrupt the user.
void CTrunkSectionsPage::ShowSection(int key, bool message) {
    // Stored before the early returns, so a later Refresh can show the section once a view with a
    // graph is there.
    current_ = key;
    nodes_->clear();
    defining_->clear();
    // Loads only when the cache is both unloaded and empty, and before the lookup, because the
    // entry points into the cache.
    if (!registry_.trunkRegistryLoaded() && registry_.trunkSections().empty())
        registry_.loadTrunkRegistry();
    const TrunkRegistryEntry* entry = entryShowingSection(registry_, key);
    RegistryView* view = activeView_();
    model::CNetworkGraph* graph = view ? view->currentGraph() : nullptr;
    if (!entry || !graph)
        return;
    const ShownEntry shown = showRegistryEntry(*graph, *entry, false);
    // Without the blockers, filling could move the view to a node through the handler set in the
    // constructor.
    const QSignalBlocker blockNodes(nodes_);
    const QSignalBlocker blockDefining(defining_);
    for (const std::string& line : shown.foundLines)
        defining_->addItem(QString::fromStdString(line));
    for (const std::string& line : shown.nodeLines)
        nodes_->addItem(QString::fromStdString(line));
    // A section needs both of its ends, so even one found node brings the warning. The lists are
    // filled by then and show what was found.
    if (shown.foundCount < 2 && message)
        prompt::prompter().messageBox(
            "Не описан участок МС. Задайте предварительно магистраль, узлы и трубопроводы магистрали.",
            "Участки МС", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
}

void CTrunkSectionsPage::SelectSection(const TrunkRegistryEntry& cached) {
    // A copy: filling the heads reloads the cache `cached` points into.
    const TrunkRegistryEntry entry = cached;
    if (root_->childCount() == 0) {
        registry_.loadTrunkRegistry();
        fillHeads();
    }
    // Heads are matched by number: an entry with sectionNumber 3 goes under the head whose data is
    // 3. If there is none, the selection stays as it was.
    QTreeWidgetItem* head = nullptr;
    for (int i = 0; i < root_->childCount() && !head; ++i)
        if (root_->child(i)->data(0, kDataRole).toInt() == entry.sectionNumber)
            head = root_->child(i);
    if (!head)
        return;
    if (head->childCount() == 0)
        fillSections(head);
    root_->setExpanded(true);
    head->setExpanded(true);
    // By key: two sections of one head may share a description.
    for (int i = 0; i < head->childCount(); ++i) {
        QTreeWidgetItem* item = head->child(i);
        if (item->data(0, kDataRole).toInt() == entry.key) {
            tree_->setCurrentItem(item);
            // Unlike a click, this does not redraw the view; the caller has to.
            ShowSection(entry.key, false);
            return;
        }
    }
}

// Renews the cached entries and the two lists, while the tree items stay as they are. A zero
// current_ means that no section has been chosen yet.
void CTrunkSectionsPage::Refresh(int) {
    registry_.loadTrunkRegistry();
    if (current_ != 0)
        ShowSection(current_, false);
}

QMenu* CTrunkSectionsPage::contextMenuFor(QTreeWidgetItem* item) {
    RegistryView* view = activeView_();
    if (!view || !sheetFlag_ || levelOf(item) != Section)
        return nullptr;
    // The commands below read current_, so it must follow the item under the pointer even though
    // that section has not been shown.
    current_ = item->data(0, kDataRole).toInt();
    return registryMenu(this,
                        {{15605, "Определить узлы участка магистрали", [this] { OnDefineNodes(); }},
                         {15410, "Удалить узлы участка магистрали", [this] { OnDeleteNodes(); }},
                         {15606, "Установить узлы участка магистрали", [this] { OnSetSelectedNodes(); }}},
                        *view);
}

// The target has to be set before picking starts, so that the picked nodes belong to this section.
// A key that is no longer in the cache ends in an error box.
bool CTrunkSectionsPage::OnDefineNodes() {
    RegistryView* view = activeView_();
    if (!view || !view->canEditRegistry())
        return false;
    const TrunkRegistryEntry* section = registry_.findTrunkSection(current_);
    if (!section) {
        prompt::prompter().messageBox("Ошибка", "Участки МС", prompt::Buttons::Ok, prompt::Icon::Error,
                                      prompt::Answer::Ok);
        return false;
    }
    view->setRegistryTarget(section->key, section->description, RegistryTarget::TrunkSection);
    return view->beginPickDefiningNodes();
}

// `section` points into the cache and is last used in the question, ahead of the reload further
// down.
bool CTrunkSectionsPage::OnDeleteNodes() {
    RegistryView* view = activeView_();
    const TrunkRegistryEntry* section = registry_.findTrunkSection(current_);
    if (!view || !section || !view->canEditRegistry())
        return false;
    if (prompt::prompter().messageBox(
            "Удалить начальный/конечный узлы участка МС " + section->description + "?", "Участки МС",
            prompt::Buttons::YesNo, prompt::Icon::Question, prompt::Answer::No) != prompt::Answer::Yes)
        return false;
    std::string problem;
    const bool cleared =
        clearDefiningNodes(registry_.databasePath(), RegistryTarget::TrunkSection, current_, problem);
    // Neither the reload nor ShowSection writes to this line, so the message is still visible at
    // the end.
    showProblem(problem);
    // The reload must come before ShowSection, which would otherwise show the entry as cached
    // before the deletion. Both run even if clearing failed.
    registry_.loadTrunkRegistry();
    ShowSection(current_, false);
    defining_->clear();
    view->redraw();
    return cleared;
}

// Writes the nodes chosen on the scheme to the current section. True only when the writer reports
// Written; answering No, having no graph or a failed write gives false.
bool CTrunkSectionsPage::OnSetSelectedNodes() {
    RegistryView* view = activeView_();
    if (!view || !view->canEditRegistry())
        return false;
    const TrunkRegistryEntry* found = registry_.findTrunkSection(current_);
    if (!found)
        return false;
    // A copy: the writes below may be followed by a reload of the cache.
    const TrunkRegistryEntry section = *found;
    // The trunk line may be missing, in which case a null pointer is passed on. It is copied for
    // the same reason as the section.
    const TrunkRegistryEntry* lineEntry = registry_.findTrunkLine(section.trunkLine);
    const std::optional<TrunkRegistryEntry> line =
        lineEntry ? std::optional<TrunkRegistryEntry>(*lineEntry) : std::nullopt;
    // The section's own selection is shown first; the user then chooses.
    ShowSection(current_, true);
    bool written = false;
    if (prompt::prompter().messageBox("Установить выделенные узлы в \"" + section.description + "\"",
                                      "Участки МС", prompt::Buttons::YesNo, prompt::Icon::Question,
                                      prompt::Answer::No) == prompt::Answer::Yes) {
        // Fetched only after the question has been answered, so the nodes are gathered from the
        // graph as it stands then.
        if (model::CNetworkGraph* graph = view->currentGraph()) {
            const NodeWriteResult result = writeNodeRegistryRecords(
                registry_.databasePath(), nodesToRegister(*graph), 9, line ? &*line : nullptr, &section,
                nullptr, false, view->geobaseLookup());
            written = result.status == NodeWrite::Written;
            showProblem(result.problem);
        }
    }
    // Runs after No as well: it reloads the cache and shows the section's registered nodes again,
    // without the warning box.
    Refresh();
    view->redraw();
    return written;
}

} // namespace pelta::operation
