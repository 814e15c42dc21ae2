/*
 * Shows tables of the scheme database as trees two levels deep, one top item per table and one
 * child per record, and lets the user open, add and delete the records. SetDatabaseSet starts a
 * tree: Fill chooses the icons, then AddLevel reads table after table. The shared class does this
 * work and asks the derived trees for table names, key fields and label columns through virtual
 * methods. An item carries one number, the level on a top item and the record key on a child, and
 * commands find their table and row from it. After a command only the items concerned change; the
 * tables are not read again.
 */
#include "dialogs/trees/objecttrees.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <algorithm>
#include <map>

#include "dialogs/framework/daowork.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/valuetexts.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jetsql.h"
#include "platform/dao/workspace.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr int kImageSize = 16;
// Level items use image 0. A row of level n uses image n + 1, so level 1 starts at image 2, right
// after the two folders.
constexpr int kLevelImage = 0;
constexpr int kOpenLevelImage = 1;
// Texts of an item are read up to this length.
constexpr int kMaxItemText = 1024;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Holds the one question function that the trees share, made on first use and replaceable through
// setTreeQuestion. Ok and Yes count as consent; closing the box does not.
TreeQuestion& treeQuestion() {
    static TreeQuestion ask = [](QWidget* parent, const std::string& text, bool okCancel) {
        const auto buttons =
            okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Yes | QMessageBox::No;
        const auto answer = QMessageBox::question(parent, QStringLiteral("Strova"), qs(text), buttons);
        return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
    };
    return ask;
}

bool ask(QWidget* parent, const std::string& text, bool okCancel) {
    return treeQuestion()(parent, text, okCancel);
}

std::string itemText(const QTreeWidgetItem* item) {
    return item->text(0).left(kMaxItemText).toStdString();
}

// Draws image `index` of a strip: a folder for the level items (closed, then
// open), then a small coloured sign per level.
void drawTreeImage(QPainter& painter, int index) {
    static const QColor colours[] = {
        QColor(0xC0, 0x90, 0x20), QColor(0xE0, 0xB0, 0x30), QColor(0x20, 0x60, 0xC0),
        QColor(0x20, 0x90, 0x40), QColor(0xB0, 0x30, 0x30), QColor(0x70, 0x40, 0xA0),
        QColor(0x10, 0x80, 0x90), QColor(0x90, 0x60, 0x20), QColor(0x50, 0x50, 0x50)};
    // The remainder keeps the index inside the nine colours; index 9 would start again at the
    // first.
    const QColor colour = colours[index % 9];
    const int x = index * kImageSize;
    painter.setPen(colour.darker(160));
    painter.setBrush(colour);
    if (index <= kOpenLevelImage) {
        painter.drawRect(x + 1, 4, 13, 10);
        painter.drawRect(x + 1, 2, 6, 2);
        if (index == kOpenLevelImage) {
            painter.setBrush(colour.lighter(130));
            // The lid ends at x + 15, the last pixel column of the 16-pixel cell, so it does not
            // spill into the next image.
            const QPoint lid[] = {{x + 3, 7}, {x + 15, 7}, {x + 13, 14}, {x + 1, 14}};
            painter.drawPolygon(lid, 4);
        }
        return;
    }
    // The shapes repeat every three images: 2 is a triangle, 3 a circle, 4 a square, 5 a triangle
    // again.
    switch (index % 3) {
    case 0:
        painter.drawEllipse(x + 3, 3, 10, 10);
        break;
    case 1:
        painter.drawRect(x + 3, 3, 10, 10);
        break;
    default: {
        const QPoint triangle[] = {{x + 8, 2}, {x + 14, 13}, {x + 2, 13}};
        painter.drawPolygon(triangle, 3);
    }
    }
    painter.setPen(Qt::white);
    painter.drawPoint(x + 7, 7);
}

} // namespace

// Takes effect for all trees at once, those already open included, because the function is looked
// up at each question.
void setTreeQuestion(TreeQuestion ask) {
    treeQuestion() = std::move(ask);
}

// Returns one row of square cells that setImageStrip cuts apart. Bitmap 147 has four icons and
// gives a strip 64 pixels wide; a number without an entry here gets the nine drawn images, 144
// pixels.
QPixmap treeImageStrip(int bitmap) {
    // The node and reference trees: a folder for the level items (closed,
    // open), then one icon per level.
    static const std::map<int, std::vector<const char*>> svgStrips = {
        {147, {"level-closed", "level-open", "fixed-head", "make-up"}},
        {149,
         {"level-closed", "level-open", "consumption", "variation", "design-temperature", "hot-water-graph",
          "reference-row"}},
    };
    if (const auto found = svgStrips.find(bitmap); found != svgStrips.end()) {
        const std::vector<const char*>& icons = found->second;
        QPixmap strip(static_cast<int>(icons.size()) * kImageSize, kImageSize);
        strip.fill(Qt::transparent);
        QPainter painter(&strip);
        for (std::size_t index = 0; index < icons.size(); ++index) {
            QSvgRenderer renderer(QStringLiteral(":/strova/trees/%1.svg").arg(QLatin1String(icons[index])));
            renderer.render(&painter,
                            QRectF(static_cast<double>(index) * kImageSize, 0, kImageSize, kImageSize));
        }
        return strip;
    }
    const int count = 9;
    QPixmap strip(count * kImageSize, kImageSize);
    strip.fill(Qt::transparent); // black is the mask colour: nothing of it shows
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int index = 0; index < count; ++index)
        drawTreeImage(painter, index);
    return strip;
}

CTreeExplorer::CTreeExplorer(QWidget* parent) : QTreeWidget(parent) {
    ApplyStyle();
}

CTreeExplorer::~CTreeExplorer() = default;

// Later commands go through the same set of databases, so it must outlive its use by the tree.
bool CTreeExplorer::SetDatabaseSet(CDatabaseSet* databases) {
    databases_ = databases;
    work_ = std::make_unique<CDaoWork>(databases);
    // Comes before any row is read, because an item takes its icon when it is created.
    Fill();
    return true;
}

void CTreeExplorer::ApplyStyle() {
    // Lines, buttons, lines at the root, no dragging, the selection always
    // shown and tracked, one branch open at a time, whole rows selected.
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setMouseTracking(true);
    setFrameShape(QFrame::Box);
    setIconSize(QSize(kImageSize, kImageSize));
    // The colour constant keeps red in its lowest byte: 0xF0E0C0 would give red 0xC0, green 0xE0
    // and blue 0xF0.
    const QColor background(kBackground & 0xFF, (kBackground >> 8) & 0xFF, (kBackground >> 16) & 0xFF);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    setAutoFillBackground(true);
    // One branch open at a time.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* expanded) {
        if (expanded->parent())
            return;
        // Collapsing does not emit itemExpanded, so this handler does not call itself.
        for (int index = 0; index < topLevelItemCount(); ++index)
            if (QTreeWidgetItem* other = topLevelItem(index); other != expanded)
                other->setExpanded(false);
    });
}

CNodesTree::CNodesTree(QWidget* parent) : CTreeExplorer(parent) {
    // The add commands every tree routes to its levels.
    commands_ = {{kAddLevel1, 1}, {kAddLevel2, 2}, {kAddLevel3, 3}, {kAddLevel4, 4}};
}

// Stops at the first level that has no table or cannot be read. A tree with two tables fills both,
// fails at level 3 and returns false, so false does not mean that the tree is empty.
bool CNodesTree::SetDatabaseSet(CDatabaseSet* databases) {
    CTreeExplorer::SetDatabaseSet(databases);
    for (int level = 1; level <= kLevels; ++level)
        if (!AddLevel(level))
            return false;
    return true;
}

// An empty name says that the tree has no such level; AddLevel, readRowText and DeleteSelected
// stop on it.
std::string CNodesTree::LevelTable(int) const {
    return {};
}

std::string CNodesTree::LevelKeyField(int) const {
    return "nomer";
}

// Works once per tree: when another database is set, the icons of the first call stay.
void CNodesTree::setImageStrip(int bitmap) {
    if (imagesMade_)
        return;
    imagesMade_ = true;
    const QPixmap strip = treeImageStrip(bitmap);
    std::vector<QIcon> icons;
    // A strip 64 pixels wide is cut at 0, 16, 32 and 48 into four icons.
    for (int x = 0; x < strip.width(); x += kImageSize)
        icons.emplace_back(strip.copy(x, 0, kImageSize, kImageSize));
    setProperty("imageCount", static_cast<int>(icons.size()));
    setProperty("imageBitmap", bitmap);
    images_ = std::move(icons);
}

// An index beyond the strip gives an empty icon, so a row without a picture can still be shown.
QIcon CNodesTree::image(int index) const {
    return index >= 0 && index < static_cast<int>(images_.size()) ? images_[index] : QIcon();
}

// No item gives 0, which no level uses, since levels count from 1.
int CNodesTree::itemData(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// A row takes the number of its parent, a level item its own: a row with key 57 under level item 2
// gives 2. This holds only while the tree is two levels deep.
int CNodesTree::itemLevel(const QTreeWidgetItem* item) {
    if (!item)
        return 0;
    return itemData(item->parent() ? item->parent() : item);
}

// Searches by caption, so the text of a level item must stay equal to its table name.
QTreeWidgetItem* CNodesTree::levelItem(int level) const {
    const QString table = qs(LevelTable(level));
    for (int index = 0; index < topLevelItemCount(); ++index)
        if (topLevelItem(index)->text(0) == table)
            return topLevelItem(index);
    return nullptr;
}

// Makes the row and puts it in its sorted place; without a level item it goes among the top items.
QTreeWidgetItem* CNodesTree::InsertItem(QTreeWidgetItem* levelItem, const std::string& text, int level,
                                        int key) {
    auto* item = new QTreeWidgetItem(QStringList{qs(text)});
    item->setData(0, Qt::UserRole, key);
    item->setIcon(0, image(level + 1));
    // After the rows that compare equal or less: the children stay sorted.
    const int count = levelItem ? levelItem->childCount() : topLevelItemCount();
    auto childText = [&](int index) {
        return (levelItem ? levelItem->child(index) : topLevelItem(index))->text(0).toStdString();
    };
    // Binary search for the first text greater than the new one. Among А, Б, Б, Г a new Б looks at
    // index 2, then 3, and lands at 3, behind its equals. The comparison must be the one AddLevel
    // sorts with, or the search would end at a wrong place.
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (dao::jetCompareNoCase(childText(middle), text) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (levelItem)
        levelItem->insertChild(low, item);
    else
        insertTopLevelItem(low, item);
    return item;
}

// An empty list makes levelQuery select all columns and labelValues take the second one as the
// label.
std::vector<std::string> CNodesTree::LabelFields(int) const {
    return {};
}

// The last argument tells whether the whole level is being filled or a single row read; the shared
// version ignores it.
std::string CNodesTree::RowLabel(int, const std::vector<std::string>& values, bool) const {
    return values.empty() ? std::string() : values.front();
}

// The key has to be column 0 and the labels follow from column 1, because AddLevel and labelValues
// read by position. With "*" this rests on the column order of the table itself.
dao::SqlText CNodesTree::levelQuery(int level) const {
    const std::vector<std::string> fields = LabelFields(level);
    dao::SqlText q("SELECT ");
    if (fields.empty()) {
        q.sql("*");
    } else {
        q.field(LevelKeyField(level));
        for (const std::string& field : fields)
            q.sql(", ").field(field);
    }
    q.sql(" FROM ").table(LevelTable(level));
    return q;
}

// Returns as many values as there are label fields, or one when there are none. A column the
// recordset lacks becomes an empty text, so the positions of the others do not shift.
std::vector<std::string> CNodesTree::labelValues(int level, const dao::Recordset& rows) const {
    std::vector<std::string> values;
    const std::size_t count = LabelFields(level).empty() ? 1 : LabelFields(level).size();
    for (std::size_t index = 0; index < count; ++index) {
        const int column = static_cast<int>(index) + 1;
        values.push_back(column < rows.fieldCount() ? variantToDisplayText(rows.value(column))
                                                    : std::string());
    }
    return values;
}

// The level item is added before the database is asked, so a table that cannot be read still shows
// as an empty level, and the result is false. A level without a table name adds nothing.
bool CNodesTree::AddLevel(int level) {
    const std::string table = LevelTable(level);
    if (table.empty() || table == "[]")
        return false;
    auto* root = new QTreeWidgetItem(QStringList{qs(table)});
    root->setData(0, Qt::UserRole, level);
    root->setIcon(0, image(kLevelImage));
    addTopLevelItem(root);
    CDaoWork& db = *work();
    if (!db.SelectDatabase(SchemeDatabase))
        return false;
    bool read = false;
    try {
        if (db.OpenRecordset(levelQuery(level))) {
            dao::Recordset& rows = *db.recordset();
            // The records are gathered before the tree is touched, so an error halfway through the
            // table leaves the level empty and not half filled.
            std::vector<std::pair<std::string, int>> records;
            for (; !rows.isEOF(); rows.moveNext()) {
                const std::string key = variantToDisplayText(rows.value(0));
                const std::string text = RowLabel(level, labelValues(level, rows), true);
                records.emplace_back(text, static_cast<int>(text::parseLong(key)));
            }
            // In sorted place: sorted once here, stable for equal texts.
            std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
                return dao::jetCompareNoCase(a.first, b.first) < 0;
            });
            QList<QTreeWidgetItem*> items;
            for (const auto& [text, key] : records) {
                auto* item = new QTreeWidgetItem(QStringList{qs(text)});
                item->setData(0, Qt::UserRole, key);
                item->setIcon(0, image(level + 1));
                items.push_back(item);
            }
            root->addChildren(items);
            read = true;
        }
    } catch (const dao::DaoException&) {
        read = false;
    }
    // Reached after a failed read too, so the recordset and the database are given back either
    // way.
    db.CloseRecordset();
    db.ReleaseDatabase();
    return read;
}

// `text` is written only when the row was found, so a caller can leave its item as it is on false.
bool CNodesTree::readRowText(int level, int key, std::string& text) {
    const std::string table = LevelTable(level);
    if (table.empty() || !work())
        return false;
    CDaoWork& db = *work();
    if (!db.SelectDatabase(SchemeDatabase))
        return false;
    bool found = false;
    try {
        // The query of AddLevel with a condition on the key, so labelValues finds the columns in
        // the same places.
        dao::SqlText q = levelQuery(level);
        q.sql(" WHERE ").field(LevelKeyField(level)).sql(" = ").value(key);
        if (db.OpenRecordset(q) && !db.recordset()->isEOF()) {
            text = RowLabel(level, labelValues(level, *db.recordset()), false);
            found = true;
        }
    } catch (const dao::DaoException&) {
        found = false; // a failed query changes nothing
    }
    db.CloseRecordset();
    db.ReleaseDatabase();
    return found;
}

// Reads the label back from the table instead of trusting the window, so a record that is not
// there adds no item.
bool CNodesTree::AddRecordItem(int key, int level) {
    std::string text;
    if (!readRowText(level, key, text))
        return false;
    setCurrentItem(InsertItem(levelItem(level), text, level, key));
    return true;
}

// A negative key stands for the one the item already carries. Text and key change together, and
// neither does when the row cannot be read.
bool CNodesTree::RefreshItem(QTreeWidgetItem* item, int key, int level) {
    if (!item)
        return false;
    if (key < 0)
        key = itemData(item);
    std::string text;
    if (!readRowText(level, key, text))
        return false;
    item->setText(0, qs(text));
    item->setData(0, Qt::UserRole, key);
    return true;
}

// Serves both adding and opening. `key` goes in and out: the window may end on another record than
// it began with.
int CNodesTree::showElementWindow(const std::string& kind, int& key) {
    // A widget that still holds the mouse would take the clicks meant for the new window.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    CDatabaseSet* databases = databaseSet();
    // No databases counts as a cancelled window, so the callers leave the tree alone.
    if (!databases)
        return kEndCancel;
    return showObjectFromName(kind.c_str(), databases->baseFolder().c_str(),
                              databases->databasePath().c_str(), &key, 0, nullptr);
}

void CNodesTree::AddByCommand(int level) {
    // No record yet: -1 goes in, and after kEndOk the variable is taken as the key of the record
    // to add.
    int key = -1;
    if (showElementWindow(LevelTable(level), key) == kEndOk)
        AddRecordItem(key, level);
}

void CNodesTree::OpenSelected() {
    QTreeWidgetItem* item = currentItem();
    // Level items have no record to open, so only rows without children go on.
    if (!item || !item->parent() || item->childCount() > 0)
        return;
    const int level = itemLevel(item);
    // A copy, since the window may write another key into it; RefreshItem then moves the item to
    // that record.
    int key = itemData(item);
    if (showElementWindow(LevelTable(level), key) != kEndOk)
        return;
    RefreshItem(item, key, level);
    setCurrentItem(item);
}

// True means that the command belongs to this tree, even when the user declined or nothing was
// selected; false leaves it to the caller.
bool CNodesTree::OnCommand(int command) {
    if (command == kDeleteCommand) {
        DeleteSelected();
        return true;
    }
    if (command == kAddToLevelCommand) {
        AddToLevel();
        return true;
    }
    const auto found = commands_.find(command);
    if (found == commands_.end())
        return false;
    AddByCommand(found->second);
    return true;
}

// Depends on the level that ShowContextMenu remembered, and asks before it opens the window.
void CNodesTree::AddToLevel() {
    if (!rememberedLevel_)
        return;
    const int level = itemData(rememberedLevel_);
    if (ask(this, "Добавить \"" + LevelTable(level) + "\"?", false))
        AddByCommand(level);
}

void CNodesTree::ShowContextMenu(const QPoint& point) {
    QTreeWidgetItem* item = itemAt(point);
    // Deleting works on the current item, so the row under the pointer must become current before
    // the menu opens.
    if (item && item != currentItem())
        setCurrentItem(item);
    // A click on a row remembers its level item, a click on empty space nothing, and then no menu
    // appears.
    rememberedLevel_ = item ? (item->parent() ? item->parent() : item) : nullptr;
    if (!rememberedLevel_)
        return;
    // popup returns at once, so the menu must outlive this function; it is made once and filled
    // anew each time.
    if (!menu_) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("treeMenu"));
    }
    // Removes the entries of the last menu, which may name another level, together with their
    // connections.
    menu_->clear();
    const int level = itemData(rememberedLevel_);
    QAction* add = menu_->addAction(qs("Добавить \"" + LevelTable(level) + "\"?"));
    connect(add, &QAction::triggered, this, [this] { OnCommand(kAddToLevelCommand); });
    QAction* remove = menu_->addAction(QStringLiteral("Удалить..."));
    // Greys the entry out only; DeleteSelected tests the permission itself, because the Delete key
    // reaches it without the menu.
    remove->setEnabled(exportSession().isEdit != 0);
    connect(remove, &QAction::triggered, this, [this] { OnCommand(kDeleteCommand); });
    menu_->popup(viewport()->mapToGlobal(point));
}

// Lets a database error pass to DeleteSelected and leaves the item in place, which the caller
// removes after success.
void CNodesTree::deleteRecord(QTreeWidgetItem* item, int level) {
    dao::SqlText q("DELETE FROM ");
    q.table(LevelTable(level)).sql(" WHERE ").field(LevelKeyField(level)).sql("=").value(itemData(item));
    databaseSet()->database(SchemeDatabase).execute(q);
}

// A row is deleted alone, a level item stands for all the rows beneath it, and each case has its
// own question.
void CNodesTree::DeleteSelected() {
    QTreeWidgetItem* item = currentItem();
    // Deleting needs the right to edit.
    if (!item || !databaseSet() || exportSession().isEdit == 0)
        return;
    const int level = itemLevel(item);
    const std::string table = LevelTable(level);
    if (table.empty())
        return;
    try {
        if (item->parent()) {
            if (!ask(this, "Вы действительно хотите удалить " + table + " :\n" + itemText(item), true))
                return;
            // The record goes first: if this throws, the item is still in the tree.
            deleteRecord(item, level);
            delete item;
            return;
        }
        if (!ask(this, "Вы действительно хотите удалить все " + itemText(item), true))
            return;
        // Every row of the level, or none.
        dao::DatabaseTransaction transaction(databaseSet()->database(SchemeDatabase));
        // Deletes by the keys of the listed rows, so a record that entered the table after the
        // tree was filled stays. An error skips the commit and leaves the items as they are.
        for (int index = 0; index < item->childCount(); ++index)
            deleteRecord(item->child(index), level);
        transaction.commit();
        // Only after the commit, so rows do not vanish from the tree while the table keeps them.
        // takeChildren detaches them without freeing, and the level item itself stays.
        qDeleteAll(item->takeChildren());
    } catch (const dao::DaoException& error) {
        showLibraryMessage(error.description());
    }
}

void CNodesTree::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler, which would open or close a branch, is passed over when the click hits the
    // current item.
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) == currentItem()) {
        OpenSelected();
        return;
    }
    CTreeExplorer::mouseDoubleClickEvent(event);
}

void CNodesTree::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    // Key_Return is the main key and Key_Enter the one on the keypad; both open the row.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OpenSelected();
        return;
    case Qt::Key_Delete:
        DeleteSelected();
        return;
    default:
        CTreeExplorer::keyPressEvent(event);
    }
}

void CNodesTree::contextMenuEvent(QContextMenuEvent* event) {
    ShowContextMenu(event->pos());
}

namespace {

// One level of a tree. The table name is also the caption of the level item and the kind given to
// the element window, so it cannot be changed for display alone.
struct Level {
    const char* table;
    const char* keyField;
};

// Levels count from 1 and the array from 0, so level 3 reads entry 2. A level outside the range
// gives an empty name, which callers take as no table.
std::string tableOf(const Level* levels, int level) {
    return level >= 1 && level <= CNodesTree::kLevels ? levels[level - 1].table : "";
}

std::string keyFieldOf(const Level* levels, int level) {
    return level >= 1 && level <= CNodesTree::kLevels ? levels[level - 1].keyField : "nomer";
}

// The position in the list is the level number used by the command map: command 365 leads to level
// 4 and so to the fourth entry. Moving a row changes what a command adds.
const Level kSystemLevels[CNodesTree::kLevels] = {
    {"Система теплоснабжения", "nomer_sys"},
    {"Район эксплуатации", "nomer_rn"},
    {"Расчетная схема", "nomer"},
    {"Объекты с измеряемыми параметрами", "nomer"},
    {"Организация", "nomer_owner"},
    {"Техники", "nomer"},
};

// The same command numbers reach other tables here, since they name levels: 365 adds to the fourth
// entry of this list.
const Level kOwnerLevels[CNodesTree::kLevels] = {
    {"Организация", "nomer_owner"},
    {"Техники", "nomer"},
    {"ПТС Начальники районов эксплуатации", "nomer"},
    {"ПТС Начальники квартальных сетей", "nomer"},
    {"ПТС Начальники магистральных сетей", "nomer"},
    {"Квартальные сети", "nomer"},
};

// With two entries, levels from 3 on get an empty name and end the filling.
const char* const kNodeLevels[] = {"Узел с заданным напором", "Узел подпитки"};

struct LabelledLevel {
    const char* table;
    const char* labelField;
};

// The label field is the column whose value is shown as the text of a row.
const LabelledLevel kConsumptionLevels[] = {
    {"Удельные расходы", "kodur"},
    {"Коэффициенты вариации", "kodkv"},
    {"Расчетные температуры", "kodtr"},
    {"График нагрузки ГВС", "kod_gvs"},
};

} // namespace

CSystem_Tree::CSystem_Tree(QWidget* parent) : CNodesTree(parent) {
    setObjectName(QStringLiteral("CSystem_Tree"));
    // Starts from a copy of the common map, so level 1 can be reached through kAddLevel1 as well
    // as through 300.
    std::map<int, int> commands = commandLevels();
    for (const auto& [command, level] : std::initializer_list<std::pair<const int, int>>{
             {300, 1}, {302, 2}, {304, 3}, {365, 4}, {367, 5}, {368, 6}, {332, 0}, {333, 0}})
        commands[command] = level;
    setCommandLevels(commands);
}

// 151 has no icon files, so the nine drawn images are used; the rows of level 6 take image 7.
void CSystem_Tree::Fill() {
    setImageStrip(151);
}

std::string CSystem_Tree::LevelTable(int level) const {
    return tableOf(kSystemLevels, level);
}

std::string CSystem_Tree::LevelKeyField(int level) const {
    return keyFieldOf(kSystemLevels, level);
}

CAny_Tree::CAny_Tree(QWidget* parent) : CNodesTree(parent) {
    setObjectName(QStringLiteral("CAny_Tree"));
    // 294 and 298 add to levels 1 and 2; the others name levels 4 to 6 or none.
    setCommandLevels({{kAddLevel1, 1},
                      {kAddLevel2, 2},
                      {365, 4},
                      {367, 5},
                      {368, 6},
                      {300, 0},
                      {302, 0},
                      {304, 0},
                      {332, 0},
                      {333, 0}});
}

void CAny_Tree::Fill() {
    setImageStrip(151);
}

std::string CAny_Tree::LevelTable(int level) const {
    return tableOf(kOwnerLevels, level);
}

std::string CAny_Tree::LevelKeyField(int level) const {
    return keyFieldOf(kOwnerLevels, level);
}

CUzel_Tree::CUzel_Tree(QWidget* parent) : CNodesTree(parent) {
    setObjectName(QStringLiteral("CUzel_Tree"));
}

// The strip has four icons: the rows of levels 1 and 2 take images 2 and 3.
void CUzel_Tree::Fill() {
    setImageStrip(147);
}

std::string CUzel_Tree::LevelTable(int level) const {
    return level >= 1 && level <= static_cast<int>(std::size(kNodeLevels)) ? kNodeLevels[level - 1] : "";
}

std::vector<std::string> CUzel_Tree::LabelFields(int) const {
    return {"kod", "uzel"};
}

// Joins the two fields in the order of LabelFields without a separator: "ТК" and "12" give "ТК12".
// While a level is being filled a blank follows; a row read alone has none.
std::string CUzel_Tree::RowLabel(int, const std::vector<std::string>& values, bool filling) const {
    std::string label;
    for (const std::string& value : values)
        label += value;
    return filling ? label + " " : label;
}

CUdRash_Tree::CUdRash_Tree(QWidget* parent) : CNodesTree(parent) {
    setObjectName(QStringLiteral("CUdRash_Tree"));
}

// The rows of levels 1 to 4 take images 2 to 5 of this strip.
void CUdRash_Tree::Fill() {
    setImageStrip(149);
}

std::string CUdRash_Tree::LevelTable(int level) const {
    return level >= 1 && level <= static_cast<int>(std::size(kConsumptionLevels))
               ? kConsumptionLevels[level - 1].table
               : "";
}

std::string CUdRash_Tree::GetLabelField(int level) const {
    return level >= 1 && level <= static_cast<int>(std::size(kConsumptionLevels))
               ? kConsumptionLevels[level - 1].labelField
               : "";
}

// Gives one entry even for a level without a table, and its name is then empty. AddLevel and
// readRowText test the table name first, so they build no query from it.
std::vector<std::string> CUdRash_Tree::LabelFields(int level) const {
    return {GetLabelField(level)};
}

} // namespace pelta::dialogs
