/*
 * Shows the help texts of table fields and lets them be edited. CDialogWitthHelp looks up captions
 * and help by the field name stored in row 0 of each grid column, and hands the text to
 * showHelpWindow, a modal window with two CHelpShiftF1 pages. CFiltr lists a table's fields with a
 * tick for display and opens CHelpEditDialog for an activated one. Both editing dialogs ask
 * helpEditAllowed before they save, and stay open with a message when the write fails.
 */
#include "dialogs/framework/helpdialogs.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"

namespace pelta::dialogs {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string ss(const QString& text) {
    return text.toStdString();
}

} // namespace

// CDialogWitthHelp

CDialogWitthHelp::CDialogWitthHelp(CDatabaseSet* databases, int templateId, std::optional<HelpSource> help,
                                   QWidget* parent)
    : CDaoDialog(databases, templateId, parent), help_(std::move(help)) {
    grid_ = new CEditGrid(this);
    grid_->setObjectName(controlName(kGrid));
    grid_->setPage(this);
    combo_ = new CComboWindow(this);
    combo_->setObjectName(controlName(kDropDown));
    combo_->stowAway();
    helpButton_ = new CCoolButton(QStringLiteral("Помощь"), this);
    helpButton_->setObjectName(controlName(kHelpButton));
    // Stays disabled until TranslateHeaders finds that a help source was given.
    helpButton_->setEnabled(false);
    connect(helpButton_, &QPushButton::clicked, this, [this] { OnHelpButton(); });
    strovaApp().pageCtlColor(*this);
}

// Call this once the grid's cells carry their field names, as each caption is looked up by the
// name in row 0. A column without a field name, or whose lookup fails, keeps the header it has.
void CDialogWitthHelp::TranslateHeaders() {
    helpButton_->setEnabled(help_.has_value());
    if (!help_)
        return;
    for (int column = 0; column < grid_->columnCount(); ++column) {
        const std::string field = grid_->GetCellFieldName(column, 0);
        std::string caption;
        if (!field.empty() &&
            SelectFieldByText(caption, help_->database, help_->table, "RUSSU", "English", field))
            grid_->SetColumnHeader(column, caption);
    }
}

void CDialogWitthHelp::OnGridEnter(CEditGrid&, const GridCellInfo& cell) {
    // Remembered for GetRowHelp, which the help button calls after the user has left the cell.
    currentColumn_ = cell.column;
}

// Writes both outputs only on success, and then with the same text. Without a help source, a field
// name or a matching row it returns false and leaves them as they were; OnHelpButton depends on
// that.
bool CDialogWitthHelp::GetRowHelp(std::string& help, std::string& topic) {
    if (!help_)
        return false;
    const std::string field = grid_->GetCellFieldName(currentColumn_, 0);
    std::string text;
    if (field.empty() ||
        !SelectFieldByText(text, help_->database, help_->table, "HelpShiftF1", "English", field))
        return false;
    help = text;
    topic = text;
    return true;
}

void CDialogWitthHelp::OnHelpButton() {
    std::string help = kNoHelp;
    std::string topic = kNoHelp;
    // The result can be ignored: on failure both strings still hold kNoHelp, which the window then
    // shows.
    GetRowHelp(help, topic);
    showHelpWindow(help, topic, this);
}

// CHelpShiftF1

CHelpShiftF1::CHelpShiftF1(const QString& text, QWidget* parent) : CAutoCreateDialog(126, parent) {
    setObjectName(QStringLiteral("CHelpShiftF1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_ = new QPlainTextEdit(text, this);
    text_->setObjectName(controlName(339));
    text_->setReadOnly(true);
    layout->addWidget(text_);
}

// Does not call the base method, which would hide only this page and leave its tab empty in an
// open window. The key press is passed to the top-level window instead; a page without a parent
// does nothing.
void CHelpShiftF1::reject() {
    // Escape closes the window that holds the page.
    if (QWidget* holder = parentWidget() ? parentWidget()->window() : nullptr) {
        // sendEvent delivers before it returns, so the event may live on the stack.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(holder, &escape);
    }
}

// CHelpWnd

CHelpWnd::CHelpWnd(const QString& first, const QString& second, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CHelpWnd"));
    setWindowTitle(QStringLiteral("Окно Помощи"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(controlName(97));
    // Created without a parent because addTab takes the pages over; the tab widget then deletes
    // them.
    pages_[0] = new CHelpShiftF1(first, nullptr);
    pages_[1] = new CHelpShiftF1(second, nullptr);
    tabs_->addTab(pages_[0], QStringLiteral("Элемент"));
    tabs_->addTab(pages_[1], QStringLiteral("Объект"));
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    strovaApp().pageCtlColor(*this);
    applyCoolLook(*this);
    resize(420, 300);
}

void showHelpWindow(const std::string& first, const std::string& second, QWidget* parent) {
    CHelpWnd window(qs(first), qs(second), parent);
    // Blocks until the window is closed, so a local object is enough.
    window.exec();
}

// CHelpEditDialog

CHelpEditDialog::CHelpEditDialog(QWidget* parent, std::string english, std::string helpPath,
                                 std::string helpTable)
    : QDialog(parent), helpPath_(std::move(helpPath)), helpTable_(std::move(helpTable)) {
    setObjectName(QStringLiteral("CHelpEditDialog"));
    setWindowTitle(QStringLiteral("Редактировать помощь"));
    // Fills row_ by the field's identifier and has to come before the edits below, which take
    // their first text from it.
    loadHelpRowText(helpPath_, helpTable_, english, row_);
    const bool editable = helpEditAllowed();
    auto* form = new QFormLayout;
    // Adds a labelled edit whose object name comes from the id, which is how edit(id) finds it
    // later. It captures locals by reference, so it must not outlive the constructor.
    auto line = [&](int id, const char* label, const std::string& text) {
        auto* edit = new QLineEdit(qs(text), this);
        edit->setObjectName(controlName(id));
        edit->setReadOnly(!editable);
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    english_ = line(1124, "Идентификатор поля", row_.english);
    // The identifier is the key of the help row, so it stays read-only even when editing is
    // allowed, and accept does not copy it back.
    english_->setReadOnly(true);
    name_ = line(1126, "Сокращенное наименование столбца выходного документа", row_.name);
    help_ = line(1127, "Наименование поля", row_.help);
    unit_ = line(1125, "Единицы измерения", row_.razm);
    longHelp_ = new QPlainTextEdit(qs(row_.helpShiftF1), this);
    longHelp_->setObjectName(controlName(1123));
    longHelp_->setReadOnly(!editable);
    form->addRow(QStringLiteral("Контекстная помощь"), longHelp_);
    // Never shown to the user; it carries the loaded value through to accept, which puts it back
    // into the row.
    russu_ = new QLineEdit(qs(row_.russu), this);
    russu_->setObjectName(controlName(1128));
    russu_->setEnabled(false);
    russu_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    addOkCancelButtons(*this, *layout, QStringLiteral("OK"), QStringLiteral("Отмена"));
    strovaApp().pageCtlColor(*this);
    applyCoolLook(*this);
    resize(560, 320);
}

// Searches the single-line edits only. The long help text is a QPlainTextEdit, so its id 1123
// gives null.
QLineEdit* CHelpEditDialog::edit(int id) const {
    for (QLineEdit* edit : {english_, name_, help_, unit_, russu_})
        if (edit->objectName() == controlName(id))
            return edit;
    return nullptr;
}

void CHelpEditDialog::accept() {
    // Asked again here, apart from the read-only state set at construction. Without permission OK
    // ends the dialog as a cancel, and nothing is written.
    if (!helpEditAllowed()) {
        QDialog::reject();
        return;
    }
    row_.name = ss(name_->text());
    row_.help = ss(help_->text());
    row_.razm = ss(unit_->text());
    row_.helpShiftF1 = ss(longHelp_->toPlainText());
    row_.russu = ss(russu_->text());
    const HelpWrite write = saveHelpRow(helpPath_, helpTable_, row_);
    // The dialog stays open with the typed texts, so the user can try again or cancel.
    if (!write.written) {
        showLibraryMessage(write.error);
        return;
    }
    QDialog::accept();
}

// CFiltr

CFiltr::CFiltr(QWidget* parent, std::string dataPath, std::string dataTable, std::string helpPath,
               std::string helpTable)
    : QDialog(parent), dataPath_(std::move(dataPath)), dataTable_(std::move(dataTable)),
      helpPath_(std::move(helpPath)), helpTable_(std::move(helpTable)) {
    setObjectName(QStringLiteral("CFiltr"));
    setWindowTitle(QStringLiteral("Список свойств объекта"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(controlName(kList));
    list_->setRootIsDecorated(false);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral(" "), QStringLiteral(" ")});
    list_->setColumnWidth(0, 120);
    list_->setColumnWidth(1, 200);
    connect(list_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { editItem(list_->indexOfTopLevelItem(item)); });
    layout->addWidget(list_);
    auto* row = new QHBoxLayout;
    auto button = [&](int id, const QString& caption) {
        auto* b = new CCoolButton(caption, this);
        // Id 0 means no numbered name; the OK and cancel buttons get text names right after.
        if (id)
            b->setObjectName(controlName(id));
        row->addWidget(b);
        return b;
    };
    auto* ok = button(0, QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    auto* cancel = button(0, QStringLiteral("Отменить"));
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* all = button(kCheckAll, QStringLiteral("Выделить"));
    auto* none = button(kClearAll, QStringLiteral("Убрать"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The click handlers below hold copies of this lambda, because they run long after the
    // constructor's locals are gone. It captures only the dialog pointer.
    auto checkAll = [this](bool on) {
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            list_->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    };
    connect(all, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
    connect(none, &QPushButton::clicked, this, [checkAll] { checkAll(false); });
    layout->addLayout(row);
    // Needs list_ to exist already, since it fills the tree.
    load();
    strovaApp().pageCtlColor(*this);
    applyCoolLook(*this);
    resize(380, 420);
}

// Rebuilds entries_ and the tree together. Item i belongs to entries_[i], and editItem and accept
// rely on that index alone, so the tree must not be sorted or filtered separately.
void CFiltr::load() {
    entries_ = fieldDisplayEntries(dataPath_, dataTable_, helpPath_, helpTable_);
    list_->clear();
    for (const FieldDisplayEntry& entry : entries_) {
        auto* item = new QTreeWidgetItem(list_, {qs(entry.field), qs(entry.help)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, entry.show ? Qt::Checked : Qt::Unchecked);
    }
}

void CFiltr::editItem(int row) {
    // indexOfTopLevelItem gives -1 for an item it does not find, which ends here.
    if (row < 0 || row >= static_cast<int>(entries_.size()))
        return;
    CHelpEditDialog editor(this, entries_[static_cast<std::size_t>(row)].field, helpPath_, helpTable_);
    editor.exec();
    // Runs after a cancel as well; after a save it brings the new help text into the second
    // column.
    load();
}

void CFiltr::accept() {
    // Copies the ticks back by position; the double bound keeps the index inside both the tree and
    // entries_.
    for (int i = 0; i < list_->topLevelItemCount() && i < static_cast<int>(entries_.size()); ++i)
        entries_[static_cast<std::size_t>(i)].show = list_->topLevelItem(i)->checkState(0) == Qt::Checked;
    // Without permission the dialog still closes as accepted, but the ticks are not stored in the
    // help table.
    if (helpEditAllowed()) {
        const HelpWrite write = saveFieldDisplay(helpPath_, helpTable_, entries_);
        if (!write.written) {
            showLibraryMessage(write.error);
            return;
        }
    }
    QDialog::accept();
}

} // namespace pelta::dialogs
