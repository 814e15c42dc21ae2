/*
 * Shows the trunk lines of the database in one list and, for the chosen line, its defining pairs
 * and nodes in two others, while selecting the line on the active view's graph. Row i of the line
 * list stands for item i of list_, so the two are refilled together. A row change runs
 * ShowSelectedLine, which points the view at the line and fills the lower lists, and then redraws
 * the view; code that moves the row with signals blocked calls ShowSelectedLine itself. The active
 * view is asked for anew at each use and may be null.
 */
#include "operation/gui/trunklinespage.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

#include "model/networkgraph.h"
#include "operation/gui/registrypagemenus.h"
#include "operation/registrytexts.h"
#include "operation/registryview.h"
#include "platform/prompt/prompter.h"

namespace pelta::operation {

namespace {
// Serves the first fill only; Refresh reads the same table without an ORDER BY.
const char* const kInitialSql = "SELECT * FROM [Магистрали] ORDER BY [Инвентарный номер]";
} // namespace

// The registry is kept by reference and must outlive the page. The list is filled last, when the
// widgets and connections it relies on exist.
CTrunkLinesPage::CTrunkLinesPage(NetworkRegistry& registry, ActiveView activeView, QWidget* parent)
    : QWidget(parent), registry_(registry), activeView_(std::move(activeView)), lines_(new QListWidget(this)),
      nodes_(new QListWidget(this)), keys_(new QListWidget(this)), problem_(new QLabel(this)) {
    setObjectName("TrunkLinesPage");
    setWindowTitle(QStringLiteral("Магистрали"));
    lines_->setObjectName("TrunkLineList");
    nodes_->setObjectName("TrunkNodeList");
    keys_->setObjectName("TrunkKeyList");
    problem_->setObjectName("RegistryProblem");
    problem_->setWordWrap(true);
    problem_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(lines_, 1);
    layout->addWidget(nodes_, 1);
    keys_->setFixedHeight(70);
    layout->addWidget(keys_);
    layout->addWidget(problem_);
    for (QListWidget* list : {lines_, nodes_, keys_}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
            // The commands work on the current row, so the row under the pointer becomes current
            // before the menu is built. A click on empty space leaves the current row as it was.
            if (QListWidgetItem* item = list->itemAt(at))
                list->setCurrentItem(item);
            if (QMenu* menu = contextMenuFor(list)) {
                // The position comes in viewport coordinates, so the viewport maps it. The call
                // returns when the menu has closed, and only then is the menu released.
                menu->exec(list->viewport()->mapToGlobal(at));
                menu->deleteLater();
            }
        });
    }
    // ShowSelectedLine does not repaint the view, so the redraw is done here. Refresh and
    // SelectLine block this signal and leave the redraw to their callers.
    connect(lines_, &QListWidget::currentRowChanged, this, [this] {
        ShowSelectedLine();
        if (RegistryView* view = activeView_()) {
            view->showSelection();
            view->redraw();
        }
    });
    // The two lists word their nodes differently, so the flag picks the matching lookup.
    connect(keys_, &QListWidget::currentTextChanged, this,
            [this](const QString& text) { showNodeOfText(text, true); });
    connect(nodes_, &QListWidget::currentTextChanged, this,
            [this](const QString& text) { showNodeOfText(text, false); });
    FillList(kInitialSql);
}

void CTrunkLinesPage::FillList(const std::string& sql) {
    // Clearing would otherwise report a row change while list_ still holds the previous items.
    // After the fill no row is current; the caller chooses one.
    const QSignalBlocker block(lines_);
    lines_->clear();
    list_.fill(registry_.databasePath(), sql);
    for (const TrunkLineList::Item& item : list_.items())
        lines_->addItem(QString::fromStdString(item.entry.description));
    problem_->setText(QString::fromStdString(list_.problem()));
    problem_->setVisible(!list_.problem().empty());
}

// The pointer leads into list_, so it must not be used after the next FillList. Null when no row
// is current.
const TrunkLineList::Item* CTrunkLinesPage::selectedItem() const {
    const int row = lines_->currentRow();
    return row >= 0 && row < static_cast<int>(list_.items().size()) ? &list_.items()[row] : nullptr;
}

// Key and text are taken before the fill, which replaces the items they come from. A line is found
// again only if both still match: one renamed in the database leaves row at -1, no line is chosen,
// and the lower lists end up empty.
void CTrunkLinesPage::Refresh(int) {
    const int key = selectedItem() ? selectedItem()->entry.key : 0;
    const QString text = lines_->currentItem() ? lines_->currentItem()->text() : QString();
    FillList("SELECT * FROM [Магистрали]");
    const QSignalBlocker block(lines_);
    int row = -1;
    for (int i = 0; i < static_cast<int>(list_.items().size()) && row < 0; ++i)
        if (list_.items()[i].entry.key == key && lines_->item(i)->text() == text)
            row = i;
    lines_->setCurrentRow(row);
    ShowSelectedLine();
}

// If no description matches, the current row stays and its line is shown again. Without an active
// view nothing changes.
void CTrunkLinesPage::SelectLine(const TrunkRegistryEntry& entry) {
    if (!activeView_())
        return;
    const QString description = QString::fromStdString(entry.description);
    const QSignalBlocker block(lines_);
    for (int i = 0; i < lines_->count(); ++i)
        if (lines_->item(i)->text().startsWith(description)) {
            lines_->setCurrentRow(i);
            break;
        }
    ShowSelectedLine();
}

void CTrunkLinesPage::ShowSelectedLine() {
    // Emptied before the early returns, so that no entries of an earlier line remain. The signal
    // this may send carries an empty text, which showNodeOfText ignores.
    nodes_->clear();
    keys_->clear();
    const TrunkLineList::Item* item = selectedItem();
    RegistryView* view = activeView_();
    if (!item || !view)
        return;
    // Set before the graph is checked: the view learns the target even when it has no graph to
    // show it on.
    view->setRegistryTarget(item->entry.key, item->entry.description, RegistryTarget::TrunkLine);
    model::CNetworkGraph* graph = view->currentGraph();
    if (!graph)
        return;
    const ShownEntry shown = showRegistryEntry(*graph, item->entry, true);
    // Keeps the filling from moving the view to a node through showNodeOfText.
    const QSignalBlocker blockKeys(keys_);
    const QSignalBlocker blockNodes(nodes_);
    for (const std::string& line : shown.keyLines)
        keys_->addItem(QString::fromStdString(line));
    for (const std::string& line : shown.nodeLines)
        nodes_->addItem(QString::fromStdString(line));
}

// A null graph also covers a missing view, so the view needs no check of its own further down.
void CTrunkLinesPage::showNodeOfText(const QString& text, bool keyText) {
    RegistryView* view = activeView_();
    model::CNetworkGraph* graph = view ? view->currentGraph() : nullptr;
    if (!graph || text.isEmpty())
        return;
    model::ElementRecord* node = keyText ? findNodeByKeyText(*graph, text.toStdString())
                                         : findNodeByListText(*graph, text.toStdString());
    if (node)
        view->showNode(*node);
}

// The caller takes over the returned menu. Null means that no menu opens: without a view, or for
// the defining pairs.
QMenu* CTrunkLinesPage::contextMenuFor(QListWidget* list) {
    RegistryView* view = activeView_();
    if (!view || list == keys_)
        return nullptr;
    if (list == lines_)
        return registryMenu(this,
                            {{15605, "Определить узлы магистрали", [this] { OnDefineNodes(); }},
                             {15410, "Удалить узлы магистрали", [this] { OnDeleteNodes(); }}},
                            *view);
    return registryMenu(this,
                        {{13009, "Свойства", [this] { OnObjectProperties(); }},
                         {15608, "Таблица", [this] { OnObjectTable(); }}},
                        *view);
}

bool CTrunkLinesPage::OnDefineNodes() {
    RegistryView* view = activeView_();
    const TrunkLineList::Item* item = selectedItem();
    if (!view || !item || !view->canEditRegistry())
        return false;
    // The sections page sets the same kind of target, so it is set again here in case it has
    // changed since the line was shown.
    view->setRegistryTarget(item->entry.key, item->entry.description, RegistryTarget::TrunkLine);
    return view->beginPickDefiningNodes();
}

// Asks first, with No as the default, and goes on only after Yes. The item must not be used once
// Refresh has run, since that refills list_.
bool CTrunkLinesPage::OnDeleteNodes() {
    RegistryView* view = activeView_();
    const TrunkLineList::Item* item = selectedItem();
    if (!view || !item || !view->canEditRegistry())
        return false;
    if (prompt::prompter().messageBox(
            "Удалить начальный/конечный узлы Магистрали " + item->entry.description + "?", "Магистрали",
            prompt::Buttons::YesNo, prompt::Icon::Question, prompt::Answer::No) != prompt::Answer::Yes)
        return false;
    std::string problem;
    const bool cleared =
        clearDefiningNodes(registry_.databasePath(), RegistryTarget::TrunkLine, item->entry.key, problem);
    // The element lookup keeps its cache until the trunk registry is reloaded.
    Refresh();
    // Refresh has just shown the line again, possibly with the old pairs from that cache, so they
    // are removed afterwards.
    keys_->clear();
    view->redraw();
    return cleared;
}

bool CTrunkLinesPage::OnObjectProperties() {
    RegistryView* view = activeView_();
    model::CNetworkGraph* graph = view ? view->currentGraph() : nullptr;
    if (!graph || !nodes_->currentItem())
        return false;
    // The row holds only text, so the node is looked up in the graph again and may no longer be
    // found.
    model::ElementRecord* node = findNodeByListText(*graph, nodes_->currentItem()->text().toStdString());
    if (!node)
        return false;
    view->showNode(*node);
    view->showElementWindow(*node);
    return true;
}

// Returns true once the node has been found and shown; the table itself opens only while a line is
// chosen.
bool CTrunkLinesPage::OnObjectTable() {
    RegistryView* view = activeView_();
    model::CNetworkGraph* graph = view ? view->currentGraph() : nullptr;
    if (!graph || !nodes_->currentItem())
        return false;
    // Copied first, because ShowSelectedLine empties the node list and the current row goes with
    // it.
    const std::string text = nodes_->currentItem()->text().toStdString();
    ShowSelectedLine();
    model::ElementRecord* node = findNodeByListText(*graph, text);
    if (!node)
        return false;
    view->showNode(*node);
    if (selectedItem())
        view->openTableForNode(*node);
    return true;
}

} // namespace pelta::operation
