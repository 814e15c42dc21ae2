/*
 * Shows the equipment of a consumer's heat substation as a tree and icon lists, and ties what is
 * chosen there to the scheme drawn in the surrounding window. The tree model fills the lists from
 * the scheme database and calls back through TreeHost; CListChoice reports focus, activation and
 * state to its owner, the page. CEnvir_REPOTREB holds what the two pages share, while each derived
 * page owns its tree and decides what activation does: CEnv_REPOTREB opens the element's own
 * window, CCalcEnv_REPOTREB puts a calculated reading on the scheme. The equipment is loaded by
 * initialise, after construction, because the tree does not exist while the base is being built.
 */
#include "dialogs/pages/equipmentpages.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/valuetexts.h"
#include "dialogs/pages/realconsumerpages.h"
#include "dialogs/reference/consumerschemeobjects.h"
#include "platform/dao/daoexception.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

using substation::EntryPtr;

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Session-wide right to edit. It decides whether a missing element row may be inserted and whether
// another scheme may replace the present one.
bool mayEdit() {
    return exportSession().isEdit != 0;
}

// Does nothing when the page stands in some other kind of window, or when the window is null.
void stepProgress(QWidget* window, int delta) {
    if (auto* consumer = dynamic_cast<RealConsumerWindow*>(window))
        consumer->StepProgress(delta);
}

// One picture of the strip, drawn on a 48 x 48 transparent square.
void drawEquipment(QPainter& p, int image) {
    const QPen line(QColor(30, 30, 30), 2.5);
    const QColor metal(120, 130, 150);
    const QColor hot(200, 60, 40);
    const QColor cold(40, 90, 200);
    p.setPen(line);
    // The case number is the picture's place in the strip, so moving a case changes what a
    // caller's image number shows. Shapes are painted back to front, and pen and brush stay as set
    // until changed.
    switch (image) {
    case 0: { // gate valve: two triangles on a pipe, a spindle
        p.drawLine(2, 30, 46, 30);
        p.setBrush(metal);
        p.drawPolygon(QPolygonF({QPointF(10, 18), QPointF(24, 30), QPointF(10, 42)}));
        p.drawPolygon(QPolygonF({QPointF(38, 18), QPointF(24, 30), QPointF(38, 42)}));
        p.drawLine(24, 30, 24, 8);
        p.drawLine(16, 8, 32, 8);
        break;
    }
    case 1: // orifice: a plate across a pipe
        p.setBrush(cold.lighter(150));
        p.drawRect(2, 18, 44, 14);
        p.setBrush(QColor(60, 60, 60));
        p.drawRect(21, 8, 6, 12);
        p.drawRect(21, 30, 6, 12);
        break;
    case 2: { // elevator: a nozzle into a mixing cone
        p.setBrush(hot.lighter(140));
        QPainterPath cone;
        cone.moveTo(4, 16);
        cone.lineTo(26, 20);
        cone.lineTo(44, 14);
        cone.lineTo(44, 34);
        cone.lineTo(26, 28);
        cone.lineTo(4, 32);
        cone.closeSubpath();
        p.drawPath(cone);
        p.drawLine(26, 28, 26, 44);
        break;
    }
    case 3: // radiator: fins
        p.setBrush(QColor(230, 230, 230));
        // Five fins at x = 6, 14, 22, 30 and 38, each 6 wide with a gap of 2, so the last ends at
        // 44. The two rails come afterwards in order to lie over them.
        for (int x = 6; x < 42; x += 8)
            p.drawRoundedRect(x, 8, 6, 32, 2, 2);
        p.drawLine(4, 12, 44, 12);
        p.drawLine(4, 36, 44, 36);
        break;
    case 4: // heat exchanger: a shell with a coil
        p.setBrush(QColor(210, 210, 190));
        p.drawRoundedRect(4, 12, 40, 24, 10, 10);
        p.setPen(QPen(hot, 2.5));
        // A polyline is neither closed nor filled, so the coil stays a line over the shell
        // whatever the brush.
        p.drawPolyline(QPolygonF({QPointF(8, 24), QPointF(14, 16), QPointF(20, 32), QPointF(26, 16),
                                  QPointF(32, 32), QPointF(40, 24)}));
        break;
    case 5: // draw-off: a tap with a drop
        p.setBrush(metal);
        p.drawRect(4, 10, 26, 8);
        p.drawRect(24, 10, 8, 18);
        p.setBrush(cold);
        // With a centre point the last two numbers are radii: the drop spans 24 to 32 across and
        // 32 to 44 down.
        p.drawEllipse(QPointF(28, 38), 4, 6);
        break;
    case 6: // pump: a circle with a triangle
        p.setBrush(QColor(240, 240, 240));
        p.drawEllipse(QPointF(24, 24), 18, 18);
        p.setBrush(hot);
        p.drawPolygon(QPolygonF({QPointF(16, 12), QPointF(38, 24), QPointF(16, 36)}));
        break;
    case 7: // make-up: a tank with an inlet arrow
        p.setBrush(cold.lighter(160));
        p.drawRect(16, 10, 26, 32);
        p.drawLine(2, 24, 16, 24);
        p.drawLine(10, 18, 16, 24);
        p.drawLine(10, 30, 16, 24);
        break;
    case 8: // check valve: a triangle against a bar
        p.drawLine(2, 24, 46, 24);
        p.setBrush(metal);
        p.drawPolygon(QPolygonF({QPointF(12, 12), QPointF(30, 24), QPointF(12, 36)}));
        p.drawLine(32, 10, 32, 38);
        break;
    case 9: // connection node: a filled circle on two pipes
        p.setPen(QPen(hot, 3));
        p.drawLine(2, 16, 46, 16);
        p.setPen(QPen(cold, 3));
        p.drawLine(2, 32, 46, 32);
        // Back to the common pen, or both nodes would be outlined in the blue of the cold pipe.
        p.setPen(line);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(24, 16), 5, 5);
        p.drawEllipse(QPointF(24, 32), 5, 5);
        break;
    case 10: // air heater: fins with a fan
        p.setBrush(QColor(220, 220, 220));
        p.drawRect(4, 8, 24, 32);
        // Lines at y = 12, 18, 24, 30 and 36, all inside the box that runs from 8 to 40.
        for (int y = 12; y < 40; y += 6)
            p.drawLine(6, y, 26, y);
        p.setBrush(cold.lighter(150));
        p.drawEllipse(QPointF(38, 24), 8, 8);
        p.drawLine(38, 16, 38, 32);
        p.drawLine(30, 24, 46, 24);
        break;
    case 11: // pipe: two lines with flanges
        p.setBrush(metal.lighter(130));
        p.drawRect(2, 18, 44, 12);
        p.drawLine(14, 14, 14, 34);
        p.drawLine(34, 14, 34, 34);
        break;
    case 12: // manometer: a dial with a needle
    case 13: // thermometer
        if (image == 12) {
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(24, 22), 16, 16);
            // The needle goes 10 right and 10 up from the centre, about 14 long, and so stays
            // inside the dial's radius of 16.
            p.drawLine(24, 22, 34, 12);
            p.drawLine(24, 38, 24, 46);
        } else {
            p.setBrush(Qt::white);
            p.drawRoundedRect(19, 4, 10, 32, 5, 5);
            p.setBrush(hot);
            p.drawEllipse(QPointF(24, 38), 7, 7);
            p.drawRect(22, 16, 4, 20);
        }
        break;
    case 14: // flowmeter: a box with a rotor on a pipe
        p.drawLine(2, 30, 46, 30);
        p.setBrush(QColor(250, 250, 200));
        p.drawRect(12, 8, 24, 20);
        p.drawLine(16, 18, 32, 18);
        p.drawLine(24, 10, 24, 26);
        break;
    case 15: // pressure regulator: a valve under a diaphragm
    case 16: // flow regulator
        p.drawLine(2, 34, 46, 34);
        p.setBrush(metal);
        p.drawPolygon(QPolygonF({QPointF(12, 26), QPointF(24, 34), QPointF(12, 42)}));
        p.drawPolygon(QPolygonF({QPointF(36, 26), QPointF(24, 34), QPointF(36, 42)}));
        p.drawLine(24, 34, 24, 18);
        p.setBrush(image == 15 ? hot.lighter(130) : cold.lighter(130));
        // Qt counts these angles in sixteenths of a degree, so 180 * 16 is a half turn from three
        // o'clock: the upper half of the ellipse. Its flat side lies at y = 6 + 11 = 17, just
        // above the stem's end at 18.
        if (image == 15)
            p.drawChord(QRectF(10, 6, 28, 22), 0, 180 * 16);
        else
            p.drawRect(14, 6, 20, 12);
        break;
    // A strip index without a case of its own ends here, so the strip may be longer than the list
    // of cases.
    default: // any other equipment: a box with a cross
        p.setBrush(QColor(235, 225, 200));
        p.drawRect(8, 8, 32, 32);
        p.drawLine(8, 8, 40, 40);
        p.drawLine(40, 8, 8, 40);
        break;
    }
}

// Drawn once, on first use, and shared by all lists. Pixmaps need a running GUI application, so
// the strip must not be asked for from static initialisation.
const std::vector<QIcon>& iconStrip() {
    static const std::vector<QIcon> strip = [] {
        std::vector<QIcon> icons;
        for (int image = 0; image < CListChoice::kStripImages; ++image) {
            QPixmap pixmap(CListChoice::kIconSize, CListChoice::kIconSize);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            drawEquipment(p, image);
            // The painter ends before the pixmap goes into the icon, so no painting is still
            // active on it while it is copied.
            p.end();
            icons.emplace_back(pixmap);
        }
        return icons;
    }();
    return strip;
}

} // namespace

// ---------------------------------------------------------------- CListChoice

CListChoice::CListChoice(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setIconSize(QSize(kIconSize, kIconSize));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setGridSize(QSize(130, 96));
    setFrameShape(QFrame::Box);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, background());
    palette.setColor(QPalette::Window, background());
    setPalette(palette);
    // The row changes when the user moves and also when SelectItem sets it; both are reported as
    // focus. filling_ mutes the signals raised while rows are added or removed, when widget and
    // entries_ do not match yet. Row -1 means that nothing is current.
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (filling_ || row < 0 || !owner_)
            return;
        if (EntryPtr entry = entryAt(row))
            owner_->OnEntryFocused(entry->userNumber, entry->userString);
    });
    // A double click takes the same path as Enter, through ActivateItem.
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ActivateItem(row(item)); });
}

QColor CListChoice::background() {
    return {200, 184, 159};
}

// A number outside the strip, such as -1, gets the last picture, so a caller need not check it
// first.
QIcon CListChoice::equipmentIcon(int image) {
    const auto& strip = iconStrip();
    if (image < 0 || image >= static_cast<int>(strip.size()))
        return strip.back();
    return strip[static_cast<std::size_t>(image)];
}

// One icon with two pixmaps: the view itself picks the lighter, opened one for a selected item, so
// the tree needs no code to swap pictures.
QIcon CListChoice::treeIcon() {
    QIcon icon;
    for (int selected : {0, 1}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(Qt::black);
        p.setBrush(selected ? QColor(240, 200, 80) : QColor(180, 140, 60));
        p.drawRect(1, 4, 13, 10);
        if (selected) {
            p.drawLine(1, 4, 5, 1);
            p.drawLine(5, 1, 14, 1);
            p.drawLine(14, 1, 14, 4);
        }
        p.end();
        icon.addPixmap(pixmap, selected ? QIcon::Selected : QIcon::Normal);
    }
    return icon;
}

// Null for an index out of range, so a row of -1 may be passed straight in; a null entry may also
// be stored in a valid row.
EntryPtr CListChoice::entryAt(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return nullptr;
    return entries_[static_cast<std::size_t>(index)];
}

// Row i of the widget, entries_[i] and images_[i] belong together, so all three are emptied in one
// go. Clearing the widget can move the current row, hence filling_ around it.
bool CListChoice::DeleteAllItems() {
    filling_ = true;
    clear();
    entries_.clear();
    images_.clear();
    filling_ = false;
    return true;
}

// Returns the new row's index: with three rows present the entry goes in at 3 and 3 is returned.
int CListChoice::InsertEntry(EntryPtr entry, int image) {
    InsertEntryAt(count(), std::move(entry), image);
    return count() - 1;
}

bool CListChoice::InsertEntryAt(int index, EntryPtr entry, int image) {
    // An index equal to count() is allowed and appends: with four rows, 0 to 4 are accepted.
    if (index < 0 || index > count())
        return false;
    filling_ = true;
    // The text is read here because the entry is moved away two steps below. A null entry gives a
    // row without text.
    auto* item = new QListWidgetItem(equipmentIcon(image), entry ? qs(entry->displayText) : QString());
    insertItem(index, item);
    entries_.insert(entries_.begin() + index, std::move(entry));
    images_.insert(images_.begin() + index, image);
    filling_ = false;
    return true;
}

bool CListChoice::GetItemInfo(int index, ItemInfo& info) const {
    if (index < 0 || index >= count())
        return false;
    const auto at = static_cast<std::size_t>(index);
    info.text = item(index)->text().toStdString();
    info.image = images_[at];
    info.state = item(index)->isSelected() ? 1 : 0;
    info.entry = entries_[at];
    return true;
}

// The picture and the entry are replaced along with the text, keeping the three stores in step.
// The state that GetItemInfo reports is not applied here; selection goes through SelectItem.
bool CListChoice::SetItemInfo(int index, const ItemInfo& info) {
    if (index < 0 || index >= count())
        return false;
    const auto at = static_cast<std::size_t>(index);
    item(index)->setText(qs(info.text));
    item(index)->setIcon(equipmentIcon(info.image));
    images_[at] = info.image;
    entries_[at] = info.entry;
    return true;
}

bool CListChoice::DeleteItem(int index) {
    if (index < 0 || index >= count())
        return false;
    filling_ = true;
    // takeItem hands the item to the caller, so it has to be deleted here. Removing it may move
    // the current row while entries_ is still one longer, which is why filling_ is set.
    delete takeItem(index);
    entries_.erase(entries_.begin() + index);
    images_.erase(images_.begin() + index);
    filling_ = false;
    return true;
}

// Setting a new current row already reports focus to the owner through currentRowChanged; activate
// adds the activation on top of that. An index out of range does nothing.
void CListChoice::SelectItem(int index, bool activate) {
    if (index < 0 || index >= count())
        return;
    scrollToItem(item(index));
    setCurrentRow(index);
    item(index)->setSelected(true);
    // A hidden list does not take the keyboard focus, so selecting from code leaves it where it
    // is.
    if (isVisible())
        setFocus();
    if (activate)
        ActivateItem(index);
}

// The entry is looked up by its number and string together. The owner's answer is dropped, and an
// entry not in this list is passed over silently.
void CListChoice::ReportEntryState(int n, const std::string& s, bool flag) {
    const int found = FindEntry(n, s);
    if (found >= 0 && owner_)
        owner_->OnEntryState(entryAt(found), flag);
}

void CListChoice::ActivateItem(int index) {
    EntryPtr entry = entryAt(index);
    if (entry && owner_)
        owner_->OnEntryActivated(entry);
}

// Keys other than Enter keep the widget's own handling, so the arrows move the current row and are
// reported as focus.
void CListChoice::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter is the list's own, selection or not: it never ends the window.
        const QList<QListWidgetItem*> chosen = selectedItems();
        if (!chosen.isEmpty())
            ActivateItem(row(chosen.front()));
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ------------------------------------------------------------ CEnvir_REPOTREB

class CEnvir_REPOTREB::TreeHost : public substation::EquipmentTreeHost {
public:
    // The page owns this host through treeHost_, so the plain pointer back to it lasts as long as
    // the host does.
    explicit TreeHost(CEnvir_REPOTREB* page) : page_(page) {}
    // Only OK counts as consent; any other answer leaves the scheme as it is.
    bool askSchemeChange(const std::string& question) override {
        return prompt::prompter().messageBox(question, "Strova", prompt::Buttons::OkCancel,
                                             prompt::Icon::Question,
                                             prompt::Answer::Cancel) == prompt::Answer::Ok;
    }
    void showError(const std::string& text) override {
        prompt::prompter().messageBox(text, "Strova", prompt::Buttons::Ok, prompt::Icon::Error,
                                      prompt::Answer::Ok);
    }
    // The window is looked up on every call, since the page may be put into a window after this
    // host was made. Without a suitable window the value is dropped.
    void setSchemeDeviceValue(int n, const std::string& s, int state) override {
        if (EquipmentPageWindow* window = page_->consumerWindow())
            window->SetSchemeDeviceValue(n, s, state);
    }
    void setSchemeInstrumentValue(int n, const std::string& s, int value) override {
        if (EquipmentPageWindow* window = page_->consumerWindow())
            window->SetSchemeInstrumentValue(n, s, value);
    }
    void treeChanged() override { page_->refreshTree(); }

private:
    CEnvir_REPOTREB* page_;
};

// The host is made here, before the derived pages build their trees on it. GetTree() must not be
// used in this constructor, because the tree is a member of the derived class; the connection
// below asks for it only when a signal arrives.
CEnvir_REPOTREB::CEnvir_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent)
    : CDaoDialog(databases, kTemplate, parent), owner_(owner), key_(key),
      treeHost_(std::make_unique<TreeHost>(this)) {
    treeWidget_ = new QTreeWidget(this);
    treeWidget_->setObjectName(controlName(132));
    treeWidget_->setHeaderHidden(true);
    treeWidget_->setIconSize(QSize(16, 16));
    QPalette palette = treeWidget_->palette();
    palette.setColor(QPalette::Base, CListChoice::background());
    treeWidget_->setPalette(palette);
    typeList_ = new CListChoice(this);
    typeList_->setObjectName(controlName(109));
    typeList_->setOwner(this);
    objectList_ = new CListChoice(this);
    objectList_->setObjectName(controlName(112));
    objectList_->setOwner(this);
    // This list starts hidden and OnSize gives it no place, yet it is still handed to the tree's
    // SetScheme and emptied with the other one.
    objectList_->hide();
    treeWidget_->setGeometry(10, 11, 252, 148);
    typeList_->setGeometry(288, 11, 513, 148);
    // The user role holds the item's index in the tree model. syncing_ keeps the rebuild in
    // refreshTree from being taken for a choice by the user, which would send the selection back
    // to the model.
    connect(treeWidget_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!syncing_ && item && GetTree())
            GetTree()->SelectTreeItem(item->data(0, Qt::UserRole).toInt());
    });
}

// The lists are child widgets and are deleted by the QWidget destructor, after this class's own
// part is gone. Without the owner removed, a row signal at that time would call into a page
// already half destroyed.
CEnvir_REPOTREB::~CEnvir_REPOTREB() {
    typeList_->setOwner(nullptr);
    objectList_->setOwner(nullptr);
}

void CEnvir_REPOTREB::initialise() {
    if (initialised_)
        return;
    // Set before loading, so a call that comes back here during the load returns at once and the
    // equipment is loaded a single time.
    initialised_ = true;
    std::string number;
    // A consumer without a scheme has no equipment until the user chooses one.
    if (owner_ && owner_->ReadTextField(number, "cxema") && !text::trim(number).empty())
        LoadEquipment(number);
    // The 30 steps are reported whether or not there was a scheme to load.
    stepProgress(window(), 30);
}

// GetHelpText takes the title first and the text second, so topic receives the title and help the
// text, the reverse of this method's own order.
bool CEnvir_REPOTREB::GetRowHelp(std::string& help, std::string& topic) {
    return GetHelpText(topic, help);
}

// window() returns the page itself when it stands alone, which does not count as a surrounding
// window. Null is an ordinary answer here, and the callers test for it.
EquipmentPageWindow* CEnvir_REPOTREB::consumerWindow() const {
    QWidget* top = window();
    return top == this ? nullptr : dynamic_cast<EquipmentPageWindow*>(top);
}

// Without an owner the key is empty; otherwise it is read from the owner at each call, so a
// changed node is picked up.
NodeKeyText CEnvir_REPOTREB::consumerNode() const {
    if (!owner_)
        return {};
    return {owner_->nodeKod(), owner_->nodeUzel(), owner_->nodePr()};
}

void CEnvir_REPOTREB::showMessage(const std::string& text) const {
    prompt::prompter().messageBox(text, "Strova", prompt::Buttons::Ok, prompt::Icon::Warning,
                                  prompt::Answer::Ok);
}

// The widget is refreshed after a failure too, so that it shows whatever the model holds by then.
// Without a tree the result is false.
bool CEnvir_REPOTREB::LoadEquipment(const std::string& number) {
    substation::CTreeChoice* tree = GetTree();
    const NodeKeyText node = consumerNode();
    const bool loaded = tree && tree->SetScheme(databaseSet(), typeList_, objectList_, number, node.kod,
                                                node.uzel, node.pr) != 0;
    refreshTree();
    return loaded;
}

// Rebuilds the widget from the model, never the other way round: items[0] becomes the root and the
// rest its direct children, each with its model index.
void CEnvir_REPOTREB::refreshTree() {
    substation::CTreeChoice* tree = GetTree();
    if (!tree)
        return;
    syncing_ = true;
    treeWidget_->clear();
    const auto& items = tree->items();
    if (!items.empty()) {
        const QIcon icon = CListChoice::treeIcon();
        auto* root = new QTreeWidgetItem(treeWidget_, QStringList{qs(items[0].Text)});
        root->setIcon(0, icon);
        root->setData(0, Qt::UserRole, 0);
        for (std::size_t i = 1; i < items.size(); ++i) {
            auto* child = new QTreeWidgetItem(root, QStringList{qs(items[i].Text)});
            child->setIcon(0, icon);
            child->setData(0, Qt::UserRole, static_cast<int>(i));
        }
        root->setExpanded(true);
        // Children count from 0 without the root, so item 3 is child 2. A negative or too large
        // selection sets no current item.
        const int selected = tree->selectedItem();
        if (selected == 0)
            treeWidget_->setCurrentItem(root);
        else if (selected > 0 && selected < static_cast<int>(items.size()))
            treeWidget_->setCurrentItem(root->child(selected - 1));
    }
    syncing_ = false;
}

// The model changes first and the refresh then shows its new selection; the widget is not touched
// directly.
void CEnvir_REPOTREB::SelectTreeEntry(int n, const std::string& s, bool activate) {
    if (substation::CTreeChoice* tree = GetTree()) {
        tree->SelectObject(n, s, activate);
        refreshTree();
    }
}

void CEnvir_REPOTREB::ReportTreeEntryState(int n, const std::string& s, bool flag) {
    if (substation::CTreeChoice* tree = GetTree())
        tree->NotifyObject(n, s, flag);
}

void CEnvir_REPOTREB::ShowDiaphragmsOnScheme(const std::string& kod, const std::string& uzel,
                                             const std::string& pr) {
    if (substation::CTreeChoice* tree = GetTree())
        tree->ShowDiaphragmValues(kod, uzel, pr);
}

void CEnvir_REPOTREB::ShowValveStatesOnScheme(const std::string& kod, const std::string& uzel,
                                              const std::string& pr) {
    if (substation::CTreeChoice* tree = GetTree())
        tree->ShowValveStates(kod, uzel, pr);
}

// Focus only marks the element on the scheme. No row is read or made, unlike activation.
void CEnvir_REPOTREB::OnEntryFocused(int n, const std::string& s) {
    if (EquipmentPageWindow* window = consumerWindow())
        window->SelectSchemeElement(n, s);
}

// Answers whether the entry has a row in its table, making one when the session may edit. The flag
// is ignored, and the row number found is not used further.
bool CEnvir_REPOTREB::OnEntryState(const EntryPtr& entry, bool) {
    if (!entry)
        return false;
    if (entry->kindName.empty()) {
        showMessage(kNoTable);
        return false;
    }
    int row = -1;
    const bool insert = mayEdit();
    if (FindOrInsertElement(SchemeDatabase, entry->kindName, substation::entryKey(*entry, consumerNode()),
                            row, insert))
        return true;
    // A window that may not edit has no row to make: nothing to report.
    if (insert)
        showMessage(kTableNotFound + entry->kindName);
    return false;
}

void CEnvir_REPOTREB::resizeEvent(QResizeEvent* event) {
    CDaoDialog::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

// About a third of the width goes to the tree and two thirds to the list, in whole pixels. A width
// of 621 gives a tree at 7, 200 wide, and a list at 607 / 3 + 14 = 216, 400 wide. Both start at 7
// from the top and end 3 above the bottom edge.
void CEnvir_REPOTREB::OnSize(int cx, int cy) {
    const int height = cy - 10;
    treeWidget_->setGeometry(7, 7, (cx - 21) / 3, height);
    typeList_->setGeometry((cx - 14) / 3 + 14, 7, (2 * cx - 42) / 3, height);
}

// -------------------------------------------------------------- CEnv_REPOTREB

CEnv_REPOTREB::CEnv_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent)
    : CEnvir_REPOTREB(owner, databases, key, parent), tree_(treeHost_.get()) {
    // The base part is built first, so the host exists when tree_ receives it, and tree_ is
    // destroyed before the host.
    setObjectName(QStringLiteral("CEnv_REPOTREB"));
}

bool CEnv_REPOTREB::GetHelpText(std::string& title, std::string& text) const {
    title = "Исходные характеристики установленного оборудования теплового пункта реального потребителя";
    text = title;
    return true;
}

bool CEnv_REPOTREB::LoadEquipment(const std::string& number) {
    const std::string current = tree_.schemeNumber();
    // The question and the deletion concern only a change from one scheme to another. A first
    // load, as from initialise, finds no current number and goes straight on, as does a reload of
    // the same number.
    if (!number.empty() && !current.empty() && number != current) {
        // Another scheme: its objects replace the consumer's, after the question.
        if (!mayEdit() || !databaseSet())
            return false;
        // Nothing has been changed up to here, so a refusal leaves both the rows and the shown
        // scheme as they were.
        if (!treeHost_->askSchemeChange(substation::CTreeChoice::kQuestion))
            return false;
        std::vector<std::string> messages;
        try {
            const NodeKeyText node = consumerNode();
            deleteSchemeObjects(databaseSet()->database(SchemeDatabase), node.kod, node.uzel, number,
                                messages);
        } catch (const dao::DaoException& e) {
            // The new scheme is not loaded after a failed deletion; the tree goes on showing the
            // former one.
            showMessage(e.description());
            return false;
        }
        // Tables the scheme database lacks are named; the other objects stand.
        if (!messages.empty()) {
            std::string text;
            for (const std::string& message : messages)
                text += message + "\n";
            showMessage(text);
        }
    }
    // The qualified call runs the plain load of the base; an unqualified one would enter this
    // override again without end. The drawing is made only once the tree has its scheme.
    if (!CEnvir_REPOTREB::LoadEquipment(number))
        return false;
    if (EquipmentPageWindow* window = consumerWindow())
        window->CreateScheme(number);
    return true;
}

// Loads and draws a scheme without the question and without deleting objects, for a number whose
// rows are to stay.
bool CEnv_REPOTREB::RestoreScheme(const std::string& number) {
    if (!CEnvir_REPOTREB::LoadEquipment(number))
        return false;
    if (EquipmentPageWindow* window = consumerWindow())
        window->CreateScheme(number);
    return true;
}

// An installed runner takes the place of the real window. The key goes by reference in both cases,
// so the nested window can hand back another one.
int CEnv_REPOTREB::runNested(const std::string& kind, int& key) {
    if (runner_)
        return runner_(kind, key);
    if (!databaseSet())
        return kEndFailed;
    return showObjectFromName(kind.c_str(), databaseSet()->baseFolder().c_str(),
                              databaseSet()->databasePath().c_str(), &key, 0, nullptr);
}

void CEnv_REPOTREB::OnEntryActivated(const EntryPtr& entry) {
    if (!entry || !databaseSet())
        return;
    const ElementKeyRecord key = substation::entryKey(*entry, consumerNode());
    const std::string& table = entry->kindName;
    if (table.empty()) {
        showMessage(kNoTable);
        return;
    }
    const bool edit = mayEdit();
    int nomer = -1;
    // With the right to edit, a missing row is inserted and nomer gets its number. Without it the
    // row must already exist, or the nested window is not opened.
    if (!FindOrInsertElement(SchemeDatabase, table, key, nomer, edit)) {
        showMessage(kTableNotFound + table);
        return;
    }
    if (edit) {
        // The row made here stays whatever the nested window does.
        try {
            // The commit covers all that is pending in the transaction, not just the new row. The
            // new transaction starts at once, so a later cancel goes back to this point and no
            // further.
            databaseSet()->CommitTrans();
            databaseSet()->BeginTrans();
        } catch (const dao::DaoException& e) {
            showMessage(e.description());
            // Without its transaction the window could not undo what follows: it ends.
            if (auto* dialog = qobject_cast<QDialog*>(window()))
                dialog->reject();
            return;
        }
    }
    // nomer may be changed by the call, and the state below is read by the number it holds
    // afterwards.
    const int result = runNested(table, nomer);
    if (result == kNoWindow) {
        showMessage("Модуль по таблице : " + table + "еще не сделан");
        return;
    }
    // The scheme is brought up to date only after OK; any other ending leaves the drawing alone.
    if (result != kEndOk)
        return;
    EquipmentPageWindow* window = consumerWindow();
    if (!window)
        return;
    if (table == "Задвижка" || table == "Насосный агрегат") {
        std::string state;
        // The stored text kConsumerClosed gives 0 and any other text 1. If the field cannot be
        // read, the drawn state is not touched.
        if (SelectFieldByKey(state, SchemeDatabase, table, "sost", "nomer", std::to_string(nomer)))
            window->SetElementState(state == kConsumerClosed ? 0 : 1, entry->userNumber, entry->userString);
    } else if (table == "Диафрагма") {
        std::string value;
        // Read by the element key, not by nomer. A failed read clears the value so that no
        // leftover text is tested. A stored 12.5 marks the instrument with 1, a stored 0 with 0.
        if (!SelectElementField(SchemeDatabase, table, key, value, "dru_home"))
            value.clear();
        window->SetSchemeInstrumentValue(entry->userNumber, entry->userString,
                                         text::atofC(value) != 0 ? 1 : 0);
    }
}

// ---------------------------------------------------------- CCalcEnv_REPOTREB

CCalcEnv_REPOTREB::CCalcEnv_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key,
                                     QWidget* parent)
    : CEnvir_REPOTREB(owner, databases, key, parent), tree_(treeHost_.get()) {
    setObjectName(QStringLiteral("CCalcEnv_REPOTREB"));
}

bool CCalcEnv_REPOTREB::GetHelpText(std::string& title, std::string& text) const {
    title = "Результаты расчета режима работы установленного оборудования теплового пункта реального "
            "потребителя";
    text = title;
    return true;
}

// The lists are emptied first, so rows of the former calculation cannot stay on show if the load
// fails.
bool CCalcEnv_REPOTREB::ReloadEquipment(const std::string& number) {
    typeList_->DeleteAllItems();
    objectList_->DeleteAllItems();
    return LoadEquipment(number);
}

// Rounds to one decimal for display: 12.34 becomes 123.4, then 123 tenths, shown as 12.3. For
// -0.25 the step is -2.5 to -3, which gives -0.3.
std::string CCalcEnv_REPOTREB::valueText(const std::string& stored) {
    // std::round takes halves away from zero, without an int's range.
    return realToDisplayText(std::round(text::atofC(stored) * 10.0) * 0.1);
}

void CCalcEnv_REPOTREB::OnEntryActivated(const EntryPtr& entry) {
    if (!entry)
        return;
    if (entry->kindName.empty()) {
        showMessage(kNoTable);
        return;
    }
    const std::string& kind = entry->kindName;
    // Only these three instruments have a reading to show; activating any other kind ends here
    // without a message.
    if (kind != "Термометр" && kind != "Манометр" && kind != "Расходомер")
        return;
    // Stays "0" when the entry names no table or its field cannot be read, so the scheme gets a
    // text for the instrument in each case.
    std::string shown = "0";
    if (!entry->table.empty()) {
        ElementKeyRecord key;
        if (entry->table == "PT_OUT") {
            // The engine's consumer results: the consumer's node under its connection node.
            key.flags = ElementKeyRecord::FirstNode | ElementKeyRecord::Section;
            key.first = consumerNode();
            // The section part of the key comes from the owner; without one it keeps its initial
            // value.
            if (owner_)
                owner_->readOwnerSectionKey(key.section.kod, key.section.uzel, key.section.pr);
        } else {
            key = substation::entryKey(*entry, consumerNode());
        }
        std::string stored;
        if (SelectElementField(SchemeDatabase, entry->table, key, stored, entry->valueField))
            shown = valueText(stored);
    }
    // The entry's number and string say which element of the scheme gets the text, the same pair
    // that OnEntryFocused uses to select it.
    if (EquipmentPageWindow* window = consumerWindow())
        window->SetElementText(1, shown, entry->userNumber, entry->userString);
}

} // namespace pelta::dialogs
