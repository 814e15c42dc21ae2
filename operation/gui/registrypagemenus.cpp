/*
 * Builds the popup menus and the shared tree layout of the registry pages. registryCommandRefusal
 * decides here whether a command may run, and registryMenu turns its text into a disabled action
 * with a tooltip. In the tree, clicks and first expansions go to the page's own callback, which
 * can so fill an item when it is needed. A right click asks the page for a menu, runs it and
 * disposes of it.
 */
#include "operation/gui/registrypagemenus.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "operation/registryview.h"
#include "operation/trunksectiontree.h"

namespace pelta::operation {

bool isRegistryEdit(int command) {
    return command == 15605 || command == 15410 || command == 15606 || command == 15412 || command == 15413 ||
           command == 15414;
}

QString registryCommandRefusal(int command, const RegistryView& view) {
    // The right is tested first, so 15605 without the right and without the tool gives the reason
    // about the right.
    if (isRegistryEdit(command) && !view.canEditRegistry())
        return QStringLiteral(
            "Нет права на изменение реестра: нужен режим \"Ввод схемы\", АРМ ПТС или АРМ ПС");
    if (command == 15605 && !view.canPickDefiningNodes())
        return QStringLiteral("Выбор определяющих узлов на схеме ещё не входит в программу");
    if ((command == 15412 || command == 15413) && !view.canPickDistributionNodes())
        return QStringLiteral("Выбор узлов распредсети на схеме ещё не входит в программу");
    return {};
}

QMenu* registryMenu(QWidget* parent, const std::vector<RegistryMenuItem>& items, const RegistryView& view) {
    auto* menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    for (const RegistryMenuItem& item : items) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.command);
        const QString refusal = registryCommandRefusal(item.command, view);
        // The state is fixed when the menu is built, so a menu kept while the right or a tool
        // changes goes out of date.
        action->setEnabled(refusal.isEmpty());
        action->setToolTip(refusal);
        QObject::connect(action, &QAction::triggered, menu, item.run);
    }
    return menu;
}

QTreeWidgetItem* layOutTreePage(QWidget& page, QTreeWidget& tree, QListWidget& nodes, QListWidget& keys,
                                QLabel& problem, const QString& rootText,
                                std::function<void(QTreeWidgetItem*)> clicked,
                                std::function<QMenu*(QTreeWidgetItem*)> menuFor) {
    problem.setObjectName("RegistryProblem");
    problem.setWordWrap(true);
    problem.hide();
    tree.header()->hide();
    auto* root = new QTreeWidgetItem(&tree, {rootText});
    root->setData(0, Qt::UserRole, 0);
    // By default a childless item has no expander, and itemExpanded could then not ask for its
    // children.
    root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(&tree, 1);
    layout->addWidget(&nodes, 1);
    keys.setFixedHeight(70);
    layout->addWidget(&keys);
    layout->addWidget(&problem);
    QObject::connect(&tree, &QTreeWidget::itemClicked, &page, clicked);
    QObject::connect(&tree, &QTreeWidget::itemExpanded, &page, [clicked](QTreeWidgetItem* item) {
        // An item that already has children is not passed on, so reopening a branch does not act
        // as a click.
        if (item->childCount() == 0)
            clicked(item);
    });
    tree.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&tree, &QWidget::customContextMenuRequested, &page, [&tree, menuFor](const QPoint& at) {
        QTreeWidgetItem* item = tree.itemAt(at);
        if (!item)
            return;
        // The commands of the menu may work on the current item, so it is moved under the cursor
        // first.
        tree.setCurrentItem(item);
        if (QMenu* menu = menuFor(item)) {
            // exec returns once the menu has closed; deleteLater then leaves the deletion to the
            // event loop.
            menu->exec(tree.viewport()->mapToGlobal(at));
            menu->deleteLater();
        }
    });
    return root;
}

std::string appendSectionHeads(QTreeWidgetItem* root, const std::string& psPath,
                               const std::string& networkKind) {
    std::string problem;
    for (const TreeItem& head : sectionHeads(psPath, networkKind, problem)) {
        auto* item = new QTreeWidgetItem(root, {QString::fromStdString(head.text)});
        item->setData(0, Qt::UserRole, head.data);
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    return problem;
}

} // namespace pelta::operation
