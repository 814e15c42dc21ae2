/*
 * Builds a modal window for one consumer: a scheme drawing above two tabs, each pairing a tree
 * with an icon list, and keeps the three views in step. readConsumer turns a record number into
 * the ConsumerKey that the constructor copies and hands to both tree models, which fill the pages;
 * the drawing is created only if the first model loads its scheme. Picks on the drawing arrive in
 * OnSchemeElementPicked and go to the models, while a focused list entry goes straight back to the
 * drawing. The models reach the window through TreeHost, which ignores values for a drawing while
 * view_ is null. A new scheme number runs through changeScheme, which commits the database first
 * and replaces the calculated model and the drawing afterwards.
 */
#include "substation/window/consumerschemewindow.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/roundhalfaway.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/standinwindow.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/reference/consumerschemeobjects.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/numtext.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace pelta::substation {

namespace {

// Named by both the query in readConsumer and the update in setConsumerClosed, which must work on
// the same table.
constexpr const char* kConsumerTable = "Потребитель реальный";
const QColor kListBack(200, 184, 159);

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The icons of the equipment lists: one colour per image index, 48 x 48.
QIcon equipmentIcon(int image) {
    QPixmap pixmap(48, 48);
    // A new QPixmap has undefined contents, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Steps of 47 degrees around the colour circle keep neighbouring indices apart: image 1 gets
    // hue 47, image 2 gets 94, image 8 gets 376 % 360 = 16. As 47 and 360 share no factor, hues
    // repeat only after 360 images.
    const QColor colour = QColor::fromHsv((image * 47) % 360, 150, 200);
    p.setBrush(colour);
    p.setPen(QPen(colour.darker(160), 2));
    p.drawRoundedRect(QRectF(6, 6, 36, 36), 6, 6);
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(10, 24, 38, 24);
    p.drawEllipse(QPointF(24, 24), 7, 7);
    return QIcon(pixmap);
}

// The two images of the tree: a closed box, and the box opened when selected.
QIcon treeIcon() {
    QIcon icon;
    for (int selected : {0, 1}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(Qt::black);
        p.setBrush(selected ? QColor(240, 200, 80) : QColor(180, 140, 60));
        p.drawRect(1, 4, 13, 10);
        if (selected)
            p.drawLine(1, 4, 5, 1), p.drawLine(5, 1, 14, 1), p.drawLine(14, 1, 14, 4);
        p.end();
        // Registering both pictures by mode lets Qt swap them when the selection moves, so
        // refresh() sets one icon per item and never touches it again.
        icon.addPixmap(pixmap, selected ? QIcon::Selected : QIcon::Normal);
    }
    return icon;
}

// The shared answer of findOrInsertRow and showCalculatedValue to an entry whose kindName is
// empty.
void noTableName(QWidget* parent) {
    QMessageBox::warning(
        parent, QStringLiteral("Strova"),
        QStringLiteral("Нет имени таблицы во вспомогательной базе данных \n(Таблица B3_Перечень "
                       "оборудования схем)"));
}

} // namespace

// The widget's rows, entries_ and images_ run in parallel: index i means the same object in all
// three. Rows must therefore be added and removed through the methods below; sorting the widget or
// calling QListWidget's own insert and take functions from outside would shift the rows against
// their entries.
EquipmentIconList::EquipmentIconList(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setIconSize(QSize(48, 48));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setGridSize(QSize(120, 90));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, kListBack);
    setPalette(palette);
    // Adding or removing rows can move Qt's current row without the user doing anything, and
    // filling_ mutes such moves. Row -1 means there is no current row. A move made by SelectItem
    // is not muted, so a selection made in code also emits entryFocused.
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_ && row >= 0)
            emit entryFocused(entryAt(row));
    });
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (EntryPtr entry = entryAt(row(item)))
            emit entryActivated(entry);
    });
}

// Gives null for an index outside the list, -1 included, and also for a row inserted with a null
// entry, so callers test the result before using it.
EntryPtr EquipmentIconList::entryAt(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return nullptr;
    return entries_[static_cast<std::size_t>(index)];
}

bool EquipmentIconList::DeleteAllItems() {
    // Set before clear(), which drops the current row while entries_ still holds the old objects.
    filling_ = true;
    clear();
    entries_.clear();
    images_.clear();
    filling_ = false;
    return true;
}

int EquipmentIconList::InsertEntry(EntryPtr entry, int image) {
    // Inserting at count() always passes the range check, so the new row is the last one: with 3
    // rows present it goes in at index 3, and 3 is returned.
    InsertEntryAt(count(), std::move(entry), image);
    return count() - 1;
}

bool EquipmentIconList::InsertEntryAt(int index, EntryPtr entry, int image) {
    // An index equal to count() is allowed and appends; anything beyond it is refused with no
    // change.
    if (index < 0 || index > count())
        return false;
    filling_ = true;
    // The display text has to be read here, because the entry is moved into entries_ below and is
    // null afterwards. A null entry gives a row without text.
    auto* item = new QListWidgetItem(equipmentIcon(image), entry ? qs(entry->displayText) : QString());
    insertItem(index, item);
    entries_.insert(entries_.begin() + index, std::move(entry));
    images_.insert(images_.begin() + index, image);
    filling_ = false;
    return true;
}

// When the index is out of range, info is left untouched. Otherwise state is 1 for a selected row
// and 0 for the rest.
bool EquipmentIconList::GetItemInfo(int index, ItemInfo& info) const {
    if (index < 0 || index >= count())
        return false;
    info.text = item(index)->text().toStdString();
    info.image = images_[static_cast<std::size_t>(index)];
    info.state = item(index)->isSelected() ? 1 : 0;
    info.entry = entries_[static_cast<std::size_t>(index)];
    return true;
}

// Replaces text, icon, image index and entry together so that the parallel lists stay matched.
// info.state is not applied: the selection changes only through SelectItem or the user.
bool EquipmentIconList::SetItemInfo(int index, const ItemInfo& info) {
    if (index < 0 || index >= count())
        return false;
    item(index)->setText(qs(info.text));
    item(index)->setIcon(equipmentIcon(info.image));
    images_[static_cast<std::size_t>(index)] = info.image;
    entries_[static_cast<std::size_t>(index)] = info.entry;
    return true;
}

bool EquipmentIconList::DeleteItem(int index) {
    if (index < 0 || index >= count())
        return false;
    filling_ = true;
    // takeItem hands ownership to the caller, hence the delete. Taking the current row makes Qt
    // choose another one, which filling_ keeps from being reported as a focus change.
    delete takeItem(index);
    entries_.erase(entries_.begin() + index);
    images_.erase(images_.begin() + index);
    filling_ = false;
    return true;
}

void EquipmentIconList::SelectItem(int index, bool activate) {
    if (index < 0 || index >= count())
        return;
    scrollToItem(item(index));
    // Emits entryFocused only if the current row really changes. The activation below does not
    // depend on that, so picking the row that is already current can still activate it.
    setCurrentRow(index);
    setFocus();
    if (activate)
        emit entryActivated(entryAt(index));
}

void EquipmentIconList::ReportEntryState(int n, const std::string& s, bool flag) {
    // An object that is not in the list at the moment is passed over without a signal.
    if (const int found = FindEntry(n, s); found >= 0)
        emit entryState(entryAt(found), flag);
}

// One tab of the window. The widgets belong to Qt's parent chain and model is a borrowed pointer
// to envTree_ or calcTree_, so it has to be set again whenever the model behind it is replaced, as
// changeScheme does.
struct ConsumerSchemeWindow::Page {
    QTreeWidget* tree = nullptr;
    EquipmentIconList* list = nullptr;
    PlainEquipmentList objects;
    CTreeChoice* model = nullptr;
    // True while refresh() rebuilds the tree, so that the currentItemChanged signals this causes
    // are not sent back to the model as if the user had chosen an item.
    bool syncing = false;

    // The tree widget after the model's items.
    void refresh() {
        syncing = true;
        tree->clear();
        const auto& items = model->items();
        // The model's flat list becomes two levels: item 0 is the root and all later items are its
        // direct children. An empty list leaves an empty tree.
        if (!items.empty()) {
            const QIcon icon = treeIcon();
            auto* root = new QTreeWidgetItem(tree, QStringList{qs(items[0].Text)});
            root->setIcon(0, icon);
            for (std::size_t i = 1; i < items.size(); ++i) {
                auto* child = new QTreeWidgetItem(root, QStringList{qs(items[i].Text)});
                child->setIcon(0, icon);
                // The model index travels with the widget item; the currentItemChanged handler
                // reads it back for SelectTreeItem.
                child->setData(0, Qt::UserRole, static_cast<int>(i));
            }
            root->setData(0, Qt::UserRole, 0);
            root->setExpanded(true);
            // Children start at model index 1, so selected item 3 is child(2). A negative or too
            // large index leaves the current item unset.
            const int selected = model->selectedItem();
            if (selected == 0)
                tree->setCurrentItem(root);
            else if (selected > 0 && selected < static_cast<int>(items.size()))
                tree->setCurrentItem(root->child(selected - 1));
        }
        syncing = false;
    }
};

// Passes the tree models' questions, errors and values on to the window. view_ is tested on each
// use because the models already load in the constructor, before a drawing exists, and there is
// none at all when loading fails.
class ConsumerSchemeWindow::TreeHost : public EquipmentTreeHost {
public:
    explicit TreeHost(ConsumerSchemeWindow* window) : window_(window) {}
    bool askSchemeChange(const std::string& question) override {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Strova"), qs(question),
                        QMessageBox::Ok | QMessageBox::Cancel, window_);
        // Pressing Enter without reading must not start a scheme change, which rewrites the
        // consumer's stored objects.
        box.setDefaultButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Ok;
    }
    void showError(const std::string& text) override {
        QMessageBox::critical(window_, QStringLiteral("Strova"), qs(text));
    }
    // The view takes the state first and the object's number and string after it, the reverse of
    // the order here.
    void setSchemeDeviceValue(int n, const std::string& s, int state) override {
        if (window_->view_)
            window_->view_->SetDeviceValue(state, n, s);
    }
    void setSchemeInstrumentValue(int n, const std::string& s, int value) override {
        // Any nonzero value becomes 1, unlike the device state above, which is passed unchanged.
        if (window_->view_)
            window_->view_->SetInstrumentValue(value != 0 ? 1 : 0, n, s);
    }
    // Rebuilds both trees whichever model reported the change. A page has no tree widget until the
    // constructor's loop creates it, hence the second test.
    void treeChanged() override {
        for (Page* page : {window_->envPage_.get(), window_->calcPage_.get()})
            if (page && page->tree)
                page->refresh();
    }

private:
    ConsumerSchemeWindow* window_;
};

// Returns nothing for a null set, for a number without a row and for a database error alike, so
// the caller cannot tell these cases apart.
std::optional<ConsumerKey> readConsumer(dialogs::CDatabaseSet* databases, int nomer) {
    if (!databases)
        return std::nullopt;
    try {
        dao::Database& db = databases->database(dialogs::SchemeDatabase);
        dao::SqlText q("SELECT ");
        // The order of the fields fixes the indices read by text(0) to text(4) below; a field
        // added in the middle would shift them.
        q.field("kod")
            .sql(", ")
            .field("uzel")
            .sql(", ")
            .field("pr")
            .sql(", ")
            .field("cxema")
            .sql(", ")
            .field("sost")
            .sql(" FROM ")
            .table(kConsumerTable)
            .sql(" WHERE ")
            .field("nomer")
            .sql(" = ")
            .value(nomer);
        dao::Recordset rs(db);
        rs.open(q, dao::RecordsetType::Snapshot);
        if (rs.isEOF())
            return std::nullopt;
        // A null column reads as an empty string.
        const auto text = [&rs](int i) {
            return rs.value(i).isNullish() ? std::string() : rs.value(i).toText();
        };
        ConsumerKey key;
        key.nomer = nomer;
        key.kod = text(0);
        key.uzel = text(1);
        key.pr = text(2);
        key.cxema = text(3);
        // Only an exact "*" means closed; a space, an empty string or a null all read as open.
        // setConsumerClosed writes "*" or a space to match.
        key.closed = text(4) == "*";
        return key;
    } catch (const dao::DaoException&) {
        return std::nullopt;
    }
}

// Both models keep the raw pointer of treeHost_. The header declares treeHost_ ahead of the pages
// and models, so it is built first and destroyed last; that declaration order has to stay.
ConsumerSchemeWindow::ConsumerSchemeWindow(dialogs::CDatabaseSet* databases, const ConsumerKey& consumer,
                                           bool editable, QWidget* parent)
    : QDialog(parent), databases_(databases), consumer_(consumer), editable_(editable),
      treeHost_(std::make_unique<TreeHost>(this)), envPage_(std::make_unique<Page>()),
      calcPage_(std::make_unique<Page>()), envTree_(std::make_unique<CTreeChoice>(treeHost_.get())),
      calcTree_(std::make_unique<CCalcTreeChoice>(treeHost_.get())) {
    setObjectName(QStringLiteral("consumerScheme"));
    setWindowTitle(QStringLiteral("Тепловой пункт потребителя %1").arg(qs(consumer_.uzel)));
    resize(1000, 700);
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter);

    auto* top = new QWidget(splitter);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    schemeArea_ = new QHBoxLayout;
    topLayout->addLayout(schemeArea_, 1);
    auto* side = new QVBoxLayout;
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(new QLabel(QStringLiteral("Номер расчетной схемы:"), top));
    number_ = new QLineEdit(qs(consumer_.cxema), top);
    number_->setObjectName(QStringLiteral("schemeNumber"));
    // The field only displays the number; a new one comes from the "..." button and is shown after
    // changeScheme has succeeded.
    number_->setReadOnly(true);
    number_->setMaximumWidth(60);
    numberRow->addWidget(number_);
    auto* pick = new QPushButton(QStringLiteral("..."), top);
    pick->setObjectName(QStringLiteral("pickScheme"));
    pick->setMaximumWidth(30);
    pick->setEnabled(editable_);
    if (!editable_)
        pick->setToolTip(QStringLiteral("Окно открыто только для просмотра"));
    numberRow->addWidget(pick);
    side->addLayout(numberRow);
    auto* settings = new QGroupBox(QStringLiteral("Настройка"), top);
    auto* settingsLayout = new QVBoxLayout(settings);
    instruments_ = new QCheckBox(QStringLiteral("Показывать показания приборов"), settings);
    instruments_->setObjectName(QStringLiteral("showInstruments"));
    flow_ = new QCheckBox(QStringLiteral("Показывать течение воды"), settings);
    flow_->setObjectName(QStringLiteral("showFlow"));
    auto* font = new QPushButton(QStringLiteral("Шрифт надписей..."), settings);
    font->setObjectName(QStringLiteral("labelFont"));
    settingsLayout->addWidget(instruments_);
    settingsLayout->addWidget(flow_);
    settingsLayout->addWidget(font);
    side->addWidget(settings);
    side->addStretch(1);
    topLayout->addLayout(side);

    tabs_ = new QTabWidget(splitter);
    const std::pair<Page*, QString> pages[] = {{envPage_.get(), QStringLiteral("Оборудование")},
                                               {calcPage_.get(), QStringLiteral("Расчет оборудования")}};
    // Set before the handlers below are connected and before SetScheme runs, since both the
    // selection handler and refresh() go through model.
    envPage_->model = envTree_.get();
    calcPage_->model = calcTree_.get();
    for (const auto& [page, caption] : pages) {
        auto* pane = new QWidget(tabs_);
        auto* paneLayout = new QHBoxLayout(pane);
        page->tree = new QTreeWidget(pane);
        page->tree->setHeaderHidden(true);
        QPalette palette = page->tree->palette();
        palette.setColor(QPalette::Base, kListBack);
        page->tree->setPalette(palette);
        page->list = new EquipmentIconList(pane);
        paneLayout->addWidget(page->tree, 1);
        paneLayout->addWidget(page->list, 2);
        tabs_->addTab(pane, caption);
        // A lambda cannot portably capture a structured binding before C++20, hence the plain
        // pointer. The Page stays the same for the window's whole life, so p->model also finds the
        // model that changeScheme puts in later.
        Page* p = page;
        connect(page->tree, &QTreeWidget::currentItemChanged, this, [p](QTreeWidgetItem* item) {
            if (!p->syncing && item)
                p->model->SelectTreeItem(item->data(0, Qt::UserRole).toInt());
        });
        connect(page->list, &EquipmentIconList::entryFocused, this, [this](EntryPtr entry) {
            if (view_ && entry)
                view_->SelectElement(entry->userNumber, entry->userString);
        });
        connect(page->list, &EquipmentIconList::entryState, this,
                [this](EntryPtr entry, bool) { findOrInsertRow(entry); });
    }
    // Only the calculated page answers an activation; the equipment page's list has no handler for
    // it here.
    connect(calcPage_->list, &EquipmentIconList::entryActivated, this,
            [this](EntryPtr entry) { showCalculatedValue(entry); });
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Without a loaded scheme there is no drawing and the boxes only change their own state;
    // createScheme resets them when a drawing appears.
    connect(instruments_, &QCheckBox::toggled, this, [this](bool on) {
        if (view_)
            view_->SetInstrumentMode(on ? 1 : 0);
    });
    connect(flow_, &QCheckBox::toggled, this, [this](bool on) {
        if (view_)
            view_->SetAnimate(on ? 1 : 0);
    });
    connect(font, &QPushButton::clicked, this, [this] {
        if (view_)
            view_->ChooseFont();
    });
    connect(pick, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString entered =
            QInputDialog::getText(this, QStringLiteral("Номер расчетной схемы"),
                                  QStringLiteral("Номер схемы:"), QLineEdit::Normal, number_->text(), &ok)
                .trimmed();
        // A cancelled dialog and a blank entry both leave the scheme alone. An entry equal to the
        // current number is turned away inside changeScheme.
        if (ok && !entered.isEmpty())
            changeScheme(entered.toStdString());
    });

    // Each model fills its own list and object store from the same consumer fields. Only the
    // result for the equipment tree decides whether a drawing is made; the calculated tree's
    // result is not looked at.
    const bool loaded = envTree_->SetScheme(databases_, envPage_->list, &envPage_->objects, consumer_.cxema,
                                            consumer_.kod, consumer_.uzel, consumer_.pr) != 0;
    calcTree_->SetScheme(databases_, calcPage_->list, &calcPage_->objects, consumer_.cxema, consumer_.kod,
                         consumer_.uzel, consumer_.pr);
    if (loaded)
        createScheme();
}

ConsumerSchemeWindow::~ConsumerSchemeWindow() {
    // The lists and trees outlive the pages and trees they report to.
    for (Page* page : {envPage_.get(), calcPage_.get()}) {
        // Child widgets are deleted by QWidget's destructor, after this class's members are gone.
        // A current-item change emitted at that point would otherwise run a handler on a freed
        // Page.
        QObject::disconnect(page->tree, nullptr, this, nullptr);
        QObject::disconnect(page->list, nullptr, this, nullptr);
    }
    delete view_; // writes the scheme back while the window still stands
    view_ = nullptr;
}

// Index 1 is the calculated page, following the order of pages[] in the constructor. Any other
// index, even -1 for no tab, gives the equipment page.
ConsumerSchemeWindow::Page& ConsumerSchemeWindow::currentPage() {
    return tabs_->currentIndex() == 1 ? *calcPage_ : *envPage_;
}

void ConsumerSchemeWindow::createScheme() {
    // The old drawing goes first, so what it writes on destruction is done before the files of the
    // next one are looked up.
    delete view_;
    view_ = nullptr;
    // The \x1f separator keeps different consumers apart: kod "1" with uzel "12" and kod "11" with
    // uzel "2" would both join to "112". The database path separates equal consumers of different
    // databases.
    const std::string owner =
        databases_ ? databases_->databasePath() + '\x1f' + consumer_.kod + '\x1f' + consumer_.uzel
                   : consumer_.kod + '\x1f' + consumer_.uzel;
    const std::optional<SchemeFiles> files = consumerSchemeFiles(consumer_.cxema, owner);
    // Without scheme files both paths are empty. In a view-only window just the write path is
    // empty.
    view_ = new CSheme(files ? files->read : std::filesystem::path(),
                       files && editable_ ? files->write : std::filesystem::path(), this);
    view_->setObjectName(QStringLiteral("schemeView"));
    view_->setMinimumSize(400, 250);
    view_->setHost(this);
    view_->setEditable(editable_);
    schemeArea_->addWidget(view_);
    // Group 0 stands for the consumer's own state: closed sets it to 0, open to 1. It is the same
    // group whose switching OnSchemeElementPicked stores.
    view_->ApplyToGroup(0, consumer_.closed ? 0 : 1);
    // Values from these two calls reach the drawing through TreeHost, which drops them while view_
    // is null, so they must follow its creation.
    envTree_->ShowDiaphragmValues(consumer_.kod, consumer_.uzel, consumer_.pr);
    envTree_->ShowValveStates(consumer_.kod, consumer_.uzel, consumer_.pr);
    instruments_->setChecked(false);
    flow_->setChecked(true);
    // Set directly as well, because setChecked emits toggled only on a change: on the first
    // opening instruments_ is already unchecked and the new drawing would hear nothing.
    view_->SetInstrumentMode(0);
    view_->SetAnimate(1);
    view_->show();
}

bool ConsumerSchemeWindow::changeScheme(const std::string& number) {
    // The current number counts as no change: the result is false and no question is asked.
    if (!editable_ || !databases_ || number.empty() || number == consumer_.cxema)
        return false;
    if (!treeHost_->askSchemeChange(CTreeChoice::kQuestion))
        return false;
    std::vector<std::string> messages;
    bool loaded = false;
    try {
        // The number, the objects and a tree that loads go together.
        dao::Database& db = databases_->database(dialogs::SchemeDatabase);
        dao::DatabaseTransaction change(db);
        dialogs::changeConsumerScheme(db, consumer_.nomer, consumer_.kod, consumer_.uzel, number, messages);
        loaded = envTree_->SetScheme(databases_, envPage_->list, &envPage_->objects, number, consumer_.kod,
                                     consumer_.uzel, consumer_.pr) != 0;
        if (loaded)
            change.commit();
    } catch (const dao::DaoException& e) {
        dialogs::showLibraryMessage(e.description());
        // commit() can throw after loaded has become true, so it is reset here to take the failure
        // path below.
        loaded = false;
    }
    if (!loaded) {
        // The tree may already have moved on to the new number when a later step failed: with
        // consumer "1" and tree "2", scheme "1" is loaded again. The drawing and the calculated
        // page have not been touched yet and need no repair.
        if (envTree_->schemeNumber() != consumer_.cxema)
            envTree_->SetScheme(databases_, envPage_->list, &envPage_->objects, consumer_.cxema,
                                consumer_.kod, consumer_.uzel, consumer_.pr);
        return false;
    }
    // Notes collected during the change are shown as one message, and only once it has been
    // committed.
    std::string text;
    for (const std::string& message : messages)
        text += message + "\n";
    if (!text.empty())
        dialogs::showLibraryMessage(text);
    // Must precede createScheme, which looks up the scheme files by consumer_.cxema.
    consumer_.cxema = number;
    number_->setText(qs(number));
    calcPage_->objects.DeleteAllItems();
    calcTree_ = std::make_unique<CCalcTreeChoice>(treeHost_.get());
    // The assignment above freed the old model, so the page's pointer is renewed before a
    // selection or refresh can use it. The equipment tree needs no such step, having been reloaded
    // inside the transaction.
    calcPage_->model = calcTree_.get();
    calcTree_->SetScheme(databases_, calcPage_->list, &calcPage_->objects, number, consumer_.kod,
                         consumer_.uzel, consumer_.pr);
    createScheme();
    return true;
}

void ConsumerSchemeWindow::setConsumerClosed(bool closed) {
    // The state in memory changes first and is kept even without a database or when the update
    // fails; a failure is only reported.
    consumer_.closed = closed;
    if (!databases_)
        return;
    try {
        dao::Database& db = databases_->database(dialogs::SchemeDatabase);
        dao::SqlText q("UPDATE ");
        q.table(kConsumerTable).sql(" SET ").field("sost").sql(" = ").value(std::string(closed ? "*" : " "));
        q.sql(" WHERE ").field("nomer").sql(" = ").value(consumer_.nomer);
        db.execute(q);
    } catch (const dao::DaoException& e) {
        dialogs::showLibraryMessage(e.description());
    }
}

// The entry's kindName serves as the table name, and the key joins the entry with the consumer's
// three code fields. The row number is a required output that is not used here.
void ConsumerSchemeWindow::findOrInsertRow(const EntryPtr& entry) {
    if (!entry || !databases_)
        return;
    if (entry->kindName.empty()) {
        noTableName(this);
        return;
    }
    dialogs::CDaoWork work(databases_);
    int row = -1;
    if (!work.FindOrInsertElement(dialogs::SchemeDatabase, entry->kindName,
                                  entryKey(*entry, {consumer_.kod, consumer_.uzel, consumer_.pr}), row, true))
        QMessageBox::warning(this, QStringLiteral("Strova"),
                             QStringLiteral("Не найдена таблица : ") + qs(entry->kindName));
}

void ConsumerSchemeWindow::showCalculatedValue(const EntryPtr& entry) {
    if (!entry || !view_)
        return;
    if (entry->kindName.empty()) {
        noTableName(this);
        return;
    }
    // Only these three kinds get a calculated value on the drawing; other kinds are passed over
    // without a message.
    if (entry->kindName != "Термометр" && entry->kindName != "Манометр" && entry->kindName != "Расходомер")
        return;
    // Shown when the entry has no table, when there is no database, or when the field cannot be
    // read.
    std::string shown = "0";
    if (!entry->table.empty() && databases_) {
        dialogs::ElementKeyRecord key = entryKey(*entry, {consumer_.kod, consumer_.uzel, consumer_.pr});
        dialogs::CDaoWork work(databases_);
        std::string text;
        // Rounds to one decimal by scaling: 0.34 * 10 = 3.4 rounds to 3, and 3 * 0.1 is
        // 0.30000000000000004 in binary, which %.15g prints as "0.3". Text that is not a number
        // counts as 0, since atof returns 0 for it.
        if (work.SelectElementField(dialogs::SchemeDatabase, entry->table, key, text, entry->valueField))
            shown = text::formatC("%.15g", dialogs::roundHalfAway(std::atof(text.c_str()) * 10.0) * 0.1);
    }
    view_->SetElementText(1, entry->userNumber, entry->userString, shown);
}

void ConsumerSchemeWindow::OnSchemeElementPicked(const PickRecord& pick) {
    const int n = pick.userNumber;
    const std::string& s = pick.userString;
    // The flags are bits and one record may carry several, so each is tested on its own. A plain
    // click selects on both pages without activating, which keeps the hidden tab in step.
    if (pick.flags & PickRecord::Click) {
        envTree_->SelectObject(n, s, false);
        calcTree_->SelectObject(n, s, false);
    }
    if (pick.flags & PickRecord::DoubleClick)
        currentPage().model->SelectObject(n, s, true);
    // Always goes to the calculated tree, whichever tab is open, because activating an entry of
    // that page's list is what puts its value on the drawing.
    if (pick.flags & PickRecord::InstrumentShown)
        calcTree_->SelectObject(n, s, true);
    if (pick.flags & PickRecord::SwitchedOff) {
        // Only group 0 changes the stored state of the consumer; the tree is notified for switches
        // of every group.
        if (pick.group == 0)
            setConsumerClosed(true);
        envTree_->NotifyObject(n, s, true);
    }
    if (pick.flags & PickRecord::SwitchedOn) {
        if (pick.group == 0)
            setConsumerClosed(false);
        envTree_->NotifyObject(n, s, false);
    }
}

void registerSubstationWindows() {
    // Repeated calls must not add the command to the window a second time.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    dialogs::addStandInCommand(
        "CRealPotrebMain", QStringLiteral("Схема теплового пункта…"),
        [](QWidget* window, const dialogs::WindowRequest& request) {
            // The record is read anew on each use of the command, so a number or state stored by
            // an earlier visit is seen.
            const std::optional<ConsumerKey> consumer = readConsumer(request.databases, request.key);
            if (!consumer) {
                QMessageBox::warning(window, QStringLiteral("Strova"),
                                     QStringLiteral("Не удалось прочитать запись потребителя"));
                return;
            }
            // Lives on the stack for the length of exec(), so its destructor, and with it the
            // write-back of the drawing, has finished before control returns to the element
            // window.
            ConsumerSchemeWindow scheme(request.databases, *consumer, dialogs::exportSession().isEdit != 0,
                                        window);
            scheme.exec();
        });
}

} // namespace pelta::substation
