/*
 * Shows a list of items, in one layout narrowed by a filter edit, and records the choice for the
 * caller to read after the dialog ends. The constructor picks font, sorting, buttons and ways to
 * finish from the template id; items added afterwards reach the list on the first show, or in
 * accept() if it was never shown. Rows may be sorted or filtered, so each one carries the index of
 * its item. A change of the current row refreshes chosenIndex_, while accept() and the extra
 * buttons also take the text.
 */
#include "app/gui/dialogs/choicedialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelta::app {

namespace {
constexpr int kItemRole = Qt::UserRole;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

ChoiceDialog::ChoiceDialog(QWidget* parent, int templateId, const QString& caption)
    : QDialog(parent), templateId_(templateId), filter_(new QLineEdit(this)), list_(new QListWidget(this)) {
    setWindowTitle(caption);
    filter_->setObjectName(QStringLiteral("c149"));
    list_->setObjectName(QStringLiteral("c108"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filter_);
    const bool lengths = templateId == Lengths || templateId == LengthsByPlacement || templateId == PipeSizes;
    if (templateId != Filtered) {
        filter_->setVisible(false);
        filter_->setEnabled(false);
    }
    if (lengths) {
        setWindowTitle(QStringLiteral("Длины теплопроводов"));
        list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // The size list keeps its order: its last line is the total.
        list_->setSortingEnabled(templateId != PipeSizes);
        const QString headings =
            templateId == Lengths ? QStringLiteral("Dвн. мм\tLобщ. м\tLвыдел. м")
            : templateId == PipeSizes
                ? QStringLiteral("Dвн. мм\tТолщ,мм\tLпод. м\tLобр. м")
                : QStringLiteral("Dвн. мм\tНадземная\tБезканальная\tКанальная\tПодвальная");
        auto* heading = new QLabel(QString(headings).replace('\t', QStringLiteral("    ")), this);
        heading->setFont(list_->font());
        layout->addWidget(heading);
    }
    layout->addWidget(list_);

    // Integer arithmetic: the plain template gets 285 * 3 / 2 = 427 by 166 * 3 / 2 + 40 = 289
    // pixels.
    const int width = templateId == Wide ? 539 : templateId == LengthsByPlacement ? 339 : 285;
    resize(width * 3 / 2, (templateId == ListOnly ? 124 : 166) * 3 / 2 + 40);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    if (!lengths && templateId != ListOnly)
        buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    auto extra = [&](int id, const char* text) {
        // A button with ActionRole triggers neither accepted nor rejected, so its click is
        // connected here and ends the dialog with its own id.
        QPushButton* button = buttons->addButton(QString::fromUtf8(text), QDialogButtonBox::ActionRole);
        button->setObjectName(QStringLiteral("c%1").arg(id));
        connect(button, &QPushButton::clicked, this, [this, id] { endWithButton(id); });
    };
    if (templateId == AllObjects)
        extra(1270, "Все объекты");
    if (templateId == SchemeObjects)
        extra(1270, "Объекты схемы");
    if (templateId == DeleteAccess || templateId == Delete)
        extra(157, "Удалить");
    if (templateId == DeleteAccess)
        extra(1284, "Доступ");
    if (lengths) {
        QPushButton* copy = buttons->addButton(QStringLiteral("Копировать"), QDialogButtonBox::ActionRole);
        copy->setObjectName(QStringLiteral("c1289"));
        connect(copy, &QPushButton::clicked, this,
                [this] { QApplication::clipboard()->setText(shownText()); });
    }
    // The list-only layout is chosen from its list alone: Enter or a double click.
    if (templateId != ListOnly)
        layout->addWidget(buttons);
    else
        buttons->hide();
    connect(buttons, &QDialogButtonBox::accepted, this, &ChoiceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ChoiceDialog::reject);
    connect(filter_, &QLineEdit::textChanged, this, &ChoiceDialog::filterChanged);
    if (templateId == ListOnly)
        connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem*) { accept(); });
    else
        connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { accept(); });
    connect(list_, &QListWidget::currentRowChanged, this, [this] { takeSelection(); });
}

void ChoiceDialog::addItem(const QString& text, long long value) {
    items_.addItem(text.toStdString(), value);
}

long long ChoiceDialog::findItem(const QString& text) const {
    return items_.findItem(text.toStdString());
}

// The index is stored before the row goes in, because a sorted list may put it anywhere: item 2
// can land on row 0. The list then owns the row, and clear() deletes it.
void ChoiceDialog::addRow(int index, const QString& shown) {
    auto* row = new QListWidgetItem(shown);
    row->setData(kItemRole, index);
    list_->addItem(row);
}

void ChoiceDialog::fillList() {
    // Copied first, because changes of the current row run takeSelection(), which overwrites
    // chosenIndex_. With -1 no row matches and nothing is preselected.
    const int preselected = chosenIndex_;
    list_->clear();
    for (int index = 0; index < items_.size(); ++index)
        addRow(index, qs(items_.items()[index]));
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->data(kItemRole).toInt() == preselected)
            list_->setCurrentRow(row);
}

void ChoiceDialog::showEvent(QShowEvent* event) {
    // Filling waits until now because the caller adds items after construction, and a constructor
    // would not reach an overridden fillList(). Showing the dialog again leaves the rows alone.
    if (!filled_) {
        filled_ = true;
        fillList();
    }
    QDialog::showEvent(event);
}

int ChoiceDialog::selectedItem() const {
    // Current and selected are separate states in Qt: Ctrl+click can deselect the current row, and
    // that counts as no choice.
    const QListWidgetItem* row = list_->currentItem();
    return row && row->isSelected() ? row->data(kItemRole).toInt() : -1;
}

void ChoiceDialog::takeSelection() {
    chosenIndex_ = selectedItem();
}

void ChoiceDialog::filterChanged() {
    const QString filterText = filter_->text().section('\n', 0, 0);
    list_->clear();
    // filter() gives indexes into the full list, so a row that passes still reports its original
    // item.
    for (int index : items_.filter(filterText.toStdString()))
        addRow(index, qs(items_.items()[index]));
    // The first match becomes the choice while the user types; with no match takeSelection()
    // leaves -1.
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    takeSelection();
}

void ChoiceDialog::accept() {
    // Accepting without ever showing still fills the list, so an item set with setChosenIndex()
    // can be returned.
    if (!filled_) {
        filled_ = true;
        fillList();
    }
    const QListWidgetItem* row = list_->currentItem();
    if (!row || !row->isSelected()) {
        chosenText_.clear();
        chosenIndex_ = -1;
    } else {
        // The row's own item, not the first item beginning with its text.
        chosenText_ = row->text();
        chosenIndex_ = row->data(kItemRole).toInt();
    }
    QDialog::accept();
}

void ChoiceDialog::reject() {
    // Cancelling refreshes the index too, but the text keeps its earlier value.
    takeSelection();
    QDialog::reject();
}

// done() bypasses accept() and reject(), so the text is taken here; the id becomes the result of
// exec().
void ChoiceDialog::endWithButton(int id) {
    const QListWidgetItem* row = list_->currentItem();
    chosenText_ = row && row->isSelected() ? row->text() : QString();
    chosenIndex_ = row && row->isSelected() ? list_->row(row) : -1;
    done(id);
}

QString ChoiceDialog::shownText() const {
    QString text;
    for (int row = 0; row < list_->count(); ++row)
        text += list_->item(row)->text() + QStringLiteral("\r\n");
    return text;
}

} // namespace pelta::app
