/*
 * Fills and serves three explorer pages: the tree of map layers, the tree of schemes and the list
 * of complexes. Clicks in the trees are sorted by ExplorerTree into icon, label and right-button
 * callbacks, which the pages turn into calls on the current view's services. Check states live in
 * the tree items as image numbers, beside a data value that each tree page uses in its own way.
 * The view is fetched anew for an action and may be missing; then nothing is asked of it, though
 * check boxes still change.
 */
#include "app/gui/frame/explorerpages.h"

#include "app/shell/complexsearch.h"
#include "platform/dao/daoexception.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pelta::app {

namespace {

// The image number is kept beside the icon because a QIcon cannot be asked which picture it shows.
constexpr int kImageRole = Qt::UserRole + 1;
// Holds the address of the layer entry on the geobase page and the state number on the scheme
// page, so an item of one page must not be read by the other's methods.
constexpr int kDataRole = Qt::UserRole;

// The images of the trees: 4 an empty box, 5 a checked box, 6 a half-filled box.
QIcon treeImageIcon(int image) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(Qt::white);
    painter.drawRect(2, 2, 11, 11);
    if (image == ImageOn) {
        painter.setPen(QPen(QColor(0, 128, 0), 2));
        painter.drawLine(4, 8, 7, 11);
        painter.drawLine(7, 11, 12, 4);
    } else if (image == ImageThird) {
        painter.fillRect(4, 4, 8, 8, QColor(128, 128, 0));
    }
    return QIcon(pixmap);
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// An item that was given no image yields -1, which the icon handlers of both pages take as "no box
// to toggle".
int treeItemImage(const QTreeWidgetItem* item) {
    const QVariant image = item->data(0, kImageRole);
    return image.isValid() ? image.toInt() : -1;
}

// A number other than the three box images is still stored, but the item then shows no icon.
void setTreeItemImage(QTreeWidgetItem* item, int image) {
    item->setData(0, kImageRole, image);
    item->setIcon(0, image == ImageOff || image == ImageOn || image == ImageThird ? treeImageIcon(image)
                                                                                  : QIcon());
}

// Looks at direct children only, or at the top level for a null parent. The text must match
// exactly, and the first of several equal items wins.
QTreeWidgetItem* findTreeChild(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text) {
    QTreeWidgetItem* root = parent ? parent : tree->invisibleRootItem();
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == text)
            return root->child(i);
    return nullptr;
}

// The image is applied to a new item alone; an item that is found keeps the check state it had.
QTreeWidgetItem* findOrInsertTreeChild(QTreeWidget* tree, QTreeWidgetItem* parent, int image,
                                       const QString& text) {
    if (QTreeWidgetItem* found = findTreeChild(tree, parent, text))
        return found;
    auto* item = new QTreeWidgetItem(QStringList{text});
    (parent ? parent : tree->invisibleRootItem())->addChild(item);
    setTreeItemImage(item, image);
    return item;
}

// The unnamed int is ignored. The new item becomes the current one, so a caller inserting several
// must set the current item itself afterwards, as fillSchemeTree does.
QTreeWidgetItem* insertTreeItemSelected(QTreeWidget* tree, const QString& text, int image, int,
                                        QTreeWidgetItem* parent) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    (parent ? parent : tree->invisibleRootItem())->addChild(item);
    setTreeItemImage(item, image);
    tree->setCurrentItem(item);
    return item;
}

void setTreeItemCheck(QTreeWidgetItem* item, bool on) {
    setTreeItemImage(item, on ? ImageOn : ImageOff);
}

// Reports presses through plain function members instead of signals; a page sets the ones it
// needs, and an empty one is skipped.
class ExplorerTree : public QTreeWidget {
public:
    std::function<void(QTreeWidgetItem*)> onIcon;
    std::function<void(QTreeWidgetItem*)> onLabel;
    std::function<void(QTreeWidgetItem*, const QPoint&)> onRight;

    explicit ExplorerTree(QWidget* parent) : QTreeWidget(parent) {
        setObjectName(QStringLiteral("c149"));
        setHeaderHidden(true);
        setIconSize(QSize(16, 16));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        QTreeWidgetItem* item = itemAt(event->position().toPoint());
        if (!item) {
            QTreeWidget::mousePressEvent(event);
            return;
        }
        // A right press is not passed to the base class, so opening the menu leaves the current
        // item as it was.
        if (event->button() == Qt::RightButton) {
            if (onRight)
                onRight(item, event->globalPosition().toPoint());
            return;
        }
        // The base class goes first, so selection is settled before a callback runs, and a
        // callback that sets the current item has the last word.
        QTreeWidget::mousePressEvent(event);
        const QRect row = visualItemRect(item);
        // The icon zone is the icon's width plus 6 pixels from the row's left edge. With 16-pixel
        // icons that is 22: a press at offset 21 toggles the box, one at 22 counts as the label.
        const QRect icon(row.left(), row.top(), iconSize().width() + 6, row.height());
        if (icon.contains(event->position().toPoint())) {
            if (onIcon)
                onIcon(item);
        } else if (onLabel) {
            onLabel(item);
        }
    }
};

// ---------------------------------------------------------------- geobase

GeobaseLayersPage::GeobaseLayersPage(ViewServicesSource views, QWidget* parent)
    : QWidget(parent), tree_(new ExplorerTree(this)), views_(std::move(views)) {
    setObjectName(QStringLiteral("GeobaseLayersPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(tree_);
    tree_->onIcon = [this](QTreeWidgetItem* item) { iconClicked(item); };
    tree_->onLabel = [this](QTreeWidgetItem* item) { labelClicked(item); };
    tree_->onRight = [this](QTreeWidgetItem* item, const QPoint& at) {
        // This call also remembers the item and its layer, which runCommand works on, so it has to
        // come before the command is run.
        const std::vector<int> commands = menuCommands(item);
        if (commands.empty())
            return;
        QMenu menu;
        // An id returned by menuCommands must have its text here, because at() throws for a
        // missing key. The menu follows the order of `commands`, not of this map.
        const std::map<int, QString> texts = {{15291, QStringLiteral("Добавить объект")},
                                              {15346, QStringLiteral("Таблица")},
                                              {15347, QStringLiteral("Классификатор")},
                                              {15350, QStringLiteral("Удалить слой")},
                                              {15349, QStringLiteral("Добавить слой")}};
        for (int id : commands)
            menu.addAction(texts.at(id))->setData(id);
        // exec returns null when the menu is dismissed.
        if (QAction* chosen = menu.exec(at))
            runCommand(chosen->data().toInt());
    };
}

QTreeWidget* GeobaseLayersPage::tree() const {
    return tree_;
}

// The item keeps the bare address of `layer`, so the entry must stay alive and in place as long as
// the item does. The alias is shown when there is one, otherwise the name.
QTreeWidgetItem* GeobaseLayersPage::addLayerItem(QTreeWidgetItem* parent, MapLayerEntry& layer) {
    auto* item = new QTreeWidgetItem(QStringList{qs(layer.alias.empty() ? layer.name : layer.alias)});
    (parent ? parent : tree_->invisibleRootItem())->addChild(item);
    setTreeItemCheck(item, layer.visible);
    item->setData(0, kDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(&layer)));
    return item;
}

// An item without a stored address converts to 0 and so gives null; that is how group items are
// told from layers.
MapLayerEntry* GeobaseLayersPage::layerOf(const QTreeWidgetItem* item) const {
    // The layer entry rides in the item, so it goes when the item goes.
    return reinterpret_cast<MapLayerEntry*>(item->data(0, kDataRole).value<quintptr>());
}

// Without `value` the box is flipped; with it the state is forced. Clicking an unchecked group
// whose children are mixed therefore checks them all, as the recursion passes `on` down. An item
// without an on or off image stops the walk for its whole branch.
void GeobaseLayersPage::iconClicked(QTreeWidgetItem* item, std::optional<bool> value) {
    const int image = treeItemImage(item);
    if (image != ImageOff && image != ImageOn)
        return;
    const bool on = value.value_or(image == ImageOff);
    setTreeItemCheck(item, on);
    for (int i = 0; i < item->childCount(); ++i)
        iconClicked(item->child(i), on);
    // Runs after the children, so the clicked item ends as the current one if it has a layer. The
    // save and the redraw happen once for each layer in the branch.
    if (MapLayerEntry* layer = layerOf(item)) {
        tree_->setCurrentItem(item);
        layer->visible = on;
        // Without a classifier the visibility changes in memory but is not saved.
        if (classifier_)
            classifier_->save();
        if (ExplorerViewServices* view = views_ ? views_() : nullptr) {
            view->markModified();
            view->redraw();
        }
    }
}

void GeobaseLayersPage::labelClicked(QTreeWidgetItem* item) {
    MapLayerEntry* layer = layerOf(item);
    ExplorerViewServices* view = views_ ? views_() : nullptr;
    if (!layer || !view)
        return;
    // Saving and marking follow an accepted edit only; a false result leaves classifier and
    // document alone.
    if (view->editLayerStyle(*layer)) {
        if (classifier_)
            classifier_->save();
        view->markModified();
    }
}

// Remembers the item and layer even when it returns no commands. A layer whose table the user has
// rights to offers the four layer commands; otherwise, also for a layer without that right, the
// right to the empty table name decides whether adding a layer is offered.
std::vector<int> GeobaseLayersPage::menuCommands(QTreeWidgetItem* item) {
    rememberedItem_ = item;
    rememberedLayer_ = item ? layerOf(item) : nullptr;
    ExplorerViewServices* view = views_ ? views_() : nullptr;
    if (!view)
        return {};
    if (rememberedLayer_ && view->hasTableRight(rememberedLayer_->table))
        return {15291, 15346, 15347, 15350};
    if (view->hasTableRight(""))
        return {15349};
    return {};
}

void GeobaseLayersPage::runCommand(int command) {
    ExplorerViewServices* view = views_ ? views_() : nullptr;
    if (!view)
        return;
    // Comes from the last menuCommands call, not from the tree's current item, so that call must
    // precede this one and the entry must still exist. Null after a right-click on a group.
    MapLayerEntry* layer = rememberedLayer_;
    switch (command) {
    case 15291:
        // A hidden layer does not start the drawing tool.
        if (layer && layer->visible) {
            view->message(QStringLiteral("Начинайте создавать %1").arg(qs(layer->name)));
            view->setPickTool(*layer);
            view->markModified();
        }
        break;
    case 15346:
        if (layer)
            view->openGeobaseTable(*layer);
        break;
    case 15347:
        if (layer && view->editLayerStyle(*layer)) {
            if (classifier_)
                classifier_->save();
            view->markModified();
            view->redraw();
        }
        break;
    case 15350:
        if (layer)
            view->deleteLayerObject(*layer);
        break;
    case 15349: {
        // The name under the remembered item: its first child's text or
        // layer, or that child's first child's.
        QString name;
        // The layer's name is preferred to the item's text because the text may be the alias: a
        // child named "pipes" with alias "Трубы" yields "pipes". With no remembered item, or one
        // without children, the name stays empty and no layer is created.
        if (QTreeWidgetItem* child = rememberedItem_ ? rememberedItem_->child(0) : nullptr) {
            if (MapLayerEntry* childLayer = layerOf(child))
                name = qs(childLayer->name);
            else if (!child->text(0).isEmpty())
                name = child->text(0);
            else if (QTreeWidgetItem* grandChild = child->child(0))
                name = layerOf(grandChild) ? qs(layerOf(grandChild)->name) : grandChild->text(0);
        }
        if (!name.isEmpty())
            view->createMapLayer(name);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- scheme

SchemeTreePage::SchemeTreePage(ViewServicesSource views, QWidget* parent)
    : QWidget(parent), tree_(new ExplorerTree(this)), views_(std::move(views)) {
    setObjectName(QStringLiteral("SchemeTreePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(tree_);
    // Replaces the object name set by the ExplorerTree constructor.
    tree_->setObjectName(QStringLiteral("ExplorerTree"));
    tree_->onIcon = [this](QTreeWidgetItem* item) { iconClicked(item); };
    tree_->onLabel = [this](QTreeWidgetItem* item) { labelClicked(item); };
    tree_->onRight = [this](QTreeWidgetItem* item, const QPoint& at) {
        // The scheme is activated by the item's text, so an item without text gets no menu.
        if (item->text(0).isEmpty())
            return;
        QMenu menu;
        QAction* active = menu.addAction(QStringLiteral("Активная"));
        if (menu.exec(at) == active)
            makeActive(item);
    };
}

QTreeWidget* SchemeTreePage::tree() const {
    return tree_;
}

// An item without a stored state reads as 0, which is the checked state.
int SchemeTreePage::state(const QTreeWidgetItem* item) const {
    return item->data(0, kDataRole).toInt();
}

// Indexes the table directly, so the state must be 0, 1 or 2: 0 shows the checked box, 1 the empty
// one and 2 the half-filled one.
void SchemeTreePage::setState(QTreeWidgetItem* item, int state) {
    static constexpr int kImageOfState[] = {ImageOn, ImageOff, ImageThird};
    item->setData(0, kDataRole, state);
    setTreeItemImage(item, kImageOfState[state]);
}

// Passes the item's text as the node code and redraws after each leaf. Without a view the tree
// still shows the new state, but no nodes are marked.
void SchemeTreePage::markLeaf(QTreeWidgetItem* item, int state) {
    if (ExplorerViewServices* view = views_ ? views_() : nullptr) {
        view->markNodesByCode(item->text(0), state);
        view->redraw();
    }
}

void SchemeTreePage::iconClicked(QTreeWidgetItem* item, std::optional<int> requested) {
    const int image = treeItemImage(item);
    if (image != ImageOff && image != ImageOn && image != ImageThird)
        return;
    // Toggling maps 0 to 1, 1 to 0 and 2 to 1, so a half-filled item becomes unchecked.
    // `requested` overrides the toggle.
    const int next = requested.value_or((state(item) + 1) % 2);
    setState(item, next);
    if (item->childCount() == 0) {
        tree_->setCurrentItem(item);
        markLeaf(item, next);
        return;
    }
    // Sets the state on two levels below the clicked item, which matches the database, branch and
    // child levels built by fillSchemeTree; a deeper level would keep its old state. Nodes are
    // marked for items without children alone, so a branch that is empty is itself marked as a
    // leaf.
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        setState(child, next);
        if (child->childCount() == 0)
            markLeaf(child, next);
        for (int j = 0; j < child->childCount(); ++j) {
            QTreeWidgetItem* grandChild = child->child(j);
            setState(grandChild, next);
            if (grandChild->childCount() == 0)
                markLeaf(grandChild, next);
        }
    }
}

void SchemeTreePage::labelClicked(QTreeWidgetItem* item) {
    if (ExplorerViewServices* view = views_ ? views_() : nullptr)
        view->showNodeByName(item->text(0));
}

void SchemeTreePage::makeActive(QTreeWidgetItem* item) {
    if (ExplorerViewServices* view = views_ ? views_() : nullptr) {
        view->setActiveScheme(item->text(0));
        view->markModified();
    }
}

// Refills the item of the same title, or adds one, and leaves other databases in the tree
// untouched. New items start in state 0, but the view's nodes are not marked here.
QTreeWidgetItem* SchemeTreePage::fillSchemeTree(const QString& databaseTitle,
                                                const std::vector<Branch>& branches) {
    QTreeWidgetItem* database = findTreeChild(tree_, nullptr, databaseTitle);
    // takeChildren detaches the old items and hands over their ownership, so they have to be
    // deleted here.
    if (database)
        qDeleteAll(database->takeChildren());
    else
        database = insertTreeItemSelected(tree_, databaseTitle, ImageOn, ImageOn, nullptr);
    // Needed for a reused item too, whose state may have been changed by clicks.
    setState(database, 0);
    for (const Branch& branch : branches) {
        QTreeWidgetItem* item = insertTreeItemSelected(tree_, branch.text, ImageOn, ImageOn, database);
        setState(item, 0);
        for (const QString& child : branch.children)
            setState(insertTreeItemSelected(tree_, child, ImageOn, ImageOn, item), 0);
    }
    database->setExpanded(true);
    // Each insertion above moved the current item, so it is put back on the database.
    tree_->setCurrentItem(database);
    return database;
}

// ---------------------------------------------------------------- complexes

ComplexSearchPage::ComplexSearchPage(ViewServicesSource views, QWidget* parent)
    : QWidget(parent), list_(new QListWidget(this)), views_(std::move(views)) {
    setObjectName(QStringLiteral("ComplexSearchPage"));
    list_->setObjectName(QStringLiteral("c108"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(list_);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Clicks count only after fill() has found the layer's database and finished.
        if (filled_)
            choose(item->text());
    });
}

// The pointer is kept for later clicks, so the classifier must outlive its use here. Null empties
// the list.
void ComplexSearchPage::SetMap(LayerClassifier* classifier) {
    classifier_ = classifier;
    fill();
}

// Clears the list and the flag before looking anything up, so a missing classifier, layer or
// database leaves an empty list that ignores clicks.
void ComplexSearchPage::fill() {
    list_->clear();
    filled_ = false;
    MapLayerEntry* layer = classifier_ ? classifier_->findLayer(kComplexLayerTable) : nullptr;
    dao::Database* database = layer ? classifier_->layerDatabase(*layer) : nullptr;
    if (!database)
        return;
    try {
        for (const std::string& name : complexNames(*database, layer->table))
            list_->addItem(qs(name));
    } catch (const dao::DaoException&) {
        // a layer table without the name field lists nothing
    }
    filled_ = true;
}

// Looks up layer, database and view again rather than keeping them from fill(), as they may have
// changed since. Returns false when one is missing, when the query throws or when the complex has
// no point; the view moves only on true.
bool ComplexSearchPage::choose(const QString& name) {
    MapLayerEntry* layer = classifier_ ? classifier_->findLayer(kComplexLayerTable) : nullptr;
    dao::Database* database = layer ? classifier_->layerDatabase(*layer) : nullptr;
    ExplorerViewServices* view = views_ ? views_() : nullptr;
    if (!database || !view)
        return false;
    std::optional<dbaccess::MapPoint> point;
    try {
        point = complexFirstPoint(*database, name.toStdString(), layer->table);
    } catch (const dao::DaoException&) {
        return false;
    }
    if (!point)
        return false;
    view->ensurePointVisible(point->x, point->y);
    return true;
}

} // namespace pelta::app
