#include "dialogs/framework/elementfieldspage.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "data/schemacatalogue.h"
#include "dialogs/controls/calendar.h"
#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/editcall.h"
#include "dialogs/controls/editwnd.h"
#include "dialogs/framework/calendarplacement.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/lookuplists.h"
#include "dialogs/framework/valuetexts.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr int kFieldsTemplate = 229;
// Editor kinds of the value cells.
constexpr int kEditorDate = 11;
// The longest text the numeric edit takes, and the longest a line edit holds.
constexpr int kNumberLengthLimit = 1000;
constexpr int kLineEditLimit = 32767;

// How the numeric edit reads a field of a type.
MaskMode maskModeOf(int typeCode) {
    switch (typeCode) {
    case FieldShort:
    case FieldLong:
    case FieldBool:
        return MaskMode::Integer;
    case FieldFloat:
    case FieldDouble:
        return MaskMode::Real;
    default:
        return MaskMode::FreeText;
    }
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The scheme database's description of a table, for captions and units.
const data::TableInfo* schemeTable(const std::string& table) {
    return data::findTable("Основная.mdb", table);
}

} // namespace

ElementFieldsPage::ElementFieldsPage(CDatabaseSet* databases, std::string table, int key, bool editable,
                                     QWidget* parent)
    : CAutoCreateDialog(kFieldsTemplate, parent), work_(databases), table_(std::move(table)),
      key_(std::to_string(key)), editable_(editable) {
    setObjectName(QStringLiteral("fieldsPage"));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, 4, this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Наименование"),
                                      QStringLiteral("Значение"), QStringLiteral("Ед.изм.")});
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->installEventFilter(this);
    layout->addWidget(grid_);
    numberEdit_ = new CEditWnd(this, grid_->viewport());
    numberEdit_->setObjectName(QStringLiteral("numberEdit"));
    textEdit_ = new CEditCall(this, grid_->viewport());
    textEdit_->setObjectName(QStringLiteral("textEdit"));
    calendar_ = new CCalendar(this, grid_->viewport());
    load();
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (loading_ || item->column() != kValueColumn)
            return;
        write(item->row(), item->text().toStdString());
    });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == kValueColumn)
            editValue(row);
    });
}

QCalendarWidget* ElementFieldsPage::calendar() const {
    return calendar_;
}

bool ElementFieldsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != grid_ || event->type() != QEvent::KeyPress)
        return CAutoCreateDialog::eventFilter(watched, event);
    // Enter, F2 or a typed character on a value opens its editor.
    const auto* key = static_cast<QKeyEvent*>(event);
    const int row = grid_->currentRow();
    if (row < 0 || grid_->currentColumn() != kValueColumn)
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_F2) {
        editValue(row);
        return true;
    }
    const QString typed = key->text();
    if (typed.size() == 1 && typed.at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier)) {
        editValue(row, typed);
        return true;
    }
    return false;
}

void ElementFieldsPage::editValue(int row, const QString& typed) {
    if (row < 0 || row >= grid_->rowCount())
        return;
    const Field& field = fields_[static_cast<std::size_t>(row)];
    if (grid_->cellWidget(row, kValueColumn))
        return; // a drop-down edits itself
    if (field.typeCode == FieldDate) {
        if (editable_)
            openCalendar(row);
        return;
    }
    closeEditor();
    editRow_ = row;
    grid_->setCurrentCell(row, kValueColumn);
    const QRect cell = grid_->visualRect(grid_->model()->index(row, kValueColumn));
    const QString text = qs(field.text);
    const MaskMode mode = maskModeOf(field.typeCode);
    // A memo longer than a line edit holds is edited through "..." only, so
    // that the cut text in the edit is never written back.
    const int limit = field.size > 0 ? field.size : kLineEditLimit;
    tooLongForEdit_ = mode == MaskMode::FreeText && text.size() > limit;
    if (mode == MaskMode::FreeText && editable_) {
        textEdit_->edit()->SetMode(mode, true, limit);
        textEdit_->edit()->setReadOnly(tooLongForEdit_);
        textEdit_->startEdit(text, tooLongForEdit_ ? QString() : typed);
        textEdit_->setGeometry(cell);
        textEdit_->show();
        textEdit_->setFocus();
        return;
    }
    numberEdit_->SetMode(mode, true, mode == MaskMode::FreeText ? limit : kNumberLengthLimit);
    numberEdit_->setReadOnly(!editable_);
    numberEdit_->startEdit(text, editable_ ? typed : QString());
    numberEdit_->setGeometry(cell);
    numberEdit_->show();
    numberEdit_->setFocus();
}

void ElementFieldsPage::CommitEditorText(const std::string& text, const std::string& code) {
    if (editRow_ < 0 || editRow_ >= grid_->rowCount())
        return;
    const int row = editRow_;
    if (!editable_ || tooLongForEdit_ || text == fields_[static_cast<std::size_t>(row)].text)
        return;
    write(row, code.empty() ? text : code);
}

void ElementFieldsPage::postForEditedRow(std::function<void(int row, const Field& field)> action) {
    // Runs after the editor has closed, on the row it edited.
    QMetaObject::invokeMethod(
        this,
        [this, row = editRow_, action = std::move(action)] {
            if (row >= 0 && row < grid_->rowCount())
                action(row, fields_[static_cast<std::size_t>(row)]);
        },
        Qt::QueuedConnection);
}

void ElementFieldsPage::PostCellAction() {
    // The whole text of a text field in a larger editor.
    postForEditedRow([this](int row, const Field& field) {
        bool accepted = false;
        const QString text = QInputDialog::getMultiLineText(this, grid_->item(row, 1)->text(), qs(field.name),
                                                            qs(field.text), &accepted);
        if (accepted && text.toStdString() != field.text)
            write(row, text.toStdString());
    });
}

void ElementFieldsPage::PostCellAltAction() {
    // What the field holds, next to its cell.
    postForEditedRow([this](int row, const Field& field) {
        const QRect cell = grid_->visualRect(grid_->model()->index(row, kValueColumn));
        QToolTip::showText(
            grid_->viewport()->mapToGlobal(cell.bottomLeft()),
            QStringLiteral("Поле %1: текст до %2 символов").arg(qs(field.name)).arg(field.size), grid_);
    });
}

QWidget* ElementFieldsPage::gridWidget() {
    return grid_;
}

void ElementFieldsPage::load() {
    loading_ = true;
    std::vector<std::string> names;
    if (work_.SelectDatabase(SchemeDatabase)) {
        try {
            dao::Database& db = *work_.database();
            for (const dao::FieldDef& f : db.tableDef(db.resolveTableName(table_)).fields)
                names.push_back(f.name);
        } catch (const dao::DaoException&) {
            names.clear(); // no such table: the kind is no table of the scheme
        }
    }
    work_.ReleaseDatabase();
    const data::TableInfo* info = schemeTable(table_);
    for (const std::string& name : names) {
        Field field;
        field.name = name;
        std::string rule;
        if (!work_.SelectFieldInfo(field.typeCode, field.size, field.text, rule, SchemeDatabase, table_, name,
                                   "nomer", key_))
            continue;
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        const data::ColumnInfo* column = info ? info->column(name) : nullptr;
        const std::string caption = column && !column->caption.empty() ? std::string(column->caption) : name;
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        auto* title = new QTableWidgetItem(qs(caption));
        auto* unit = new QTableWidgetItem(column ? qs(std::string(column->unit)) : QString());
        for (QTableWidgetItem* item : {number, title, unit})
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(row, 0, number);
        grid_->setItem(row, 1, title);
        grid_->setItem(row, 3, unit);
        // Values are edited by the page's own editors, not the table's.
        auto* value = new QTableWidgetItem(qs(field.text));
        value->setFlags(value->flags() & ~Qt::ItemIsEditable);
        if (field.typeCode == FieldDate)
            value->setData(Qt::UserRole, kEditorDate);
        grid_->setItem(row, kValueColumn, value);

        dbaccess::LookupList items;
        if (findLookupList(name, items)) {
            auto* combo = new CCoolComboBox(grid_);
            combo->setObjectName(qs("lookup_" + name));
            for (const auto& [code, shown] : items) {
                field.codes.push_back(code);
                combo->addItem(qs(shown));
            }
            std::size_t current = 0;
            while (current < field.codes.size() && field.codes[current] != field.text)
                ++current;
            combo->setCurrentIndex(current < field.codes.size() ? static_cast<int>(current) : -1);
            combo->setEnabled(editable_);
            connect(combo, &QComboBox::currentIndexChanged, this, [this, row](int index) {
                const Field& f = fields_[static_cast<std::size_t>(row)];
                if (!loading_ && index >= 0 && static_cast<std::size_t>(index) < f.codes.size())
                    write(row, f.codes[static_cast<std::size_t>(index)]);
            });
            grid_->setCellWidget(row, kValueColumn, combo);
        }
        fields_.push_back(std::move(field));
    }
    grid_->resizeColumnsToContents();
    loading_ = false;
}

void ElementFieldsPage::showValue(int row) {
    loading_ = true;
    Field& field = fields_[static_cast<std::size_t>(row)];
    int type = 0;
    int size = 0;
    std::string rule;
    work_.SelectFieldInfo(type, size, field.text, rule, SchemeDatabase, table_, field.name, "nomer", key_);
    grid_->item(row, kValueColumn)->setText(qs(field.text));
    if (auto* combo = qobject_cast<QComboBox*>(grid_->cellWidget(row, kValueColumn))) {
        int index = -1;
        for (std::size_t i = 0; i < field.codes.size(); ++i)
            if (field.codes[i] == field.text)
                index = static_cast<int>(i);
        combo->setCurrentIndex(index);
    }
    loading_ = false;
}

void ElementFieldsPage::write(int row, const std::string& text) {
    const Field& field = fields_[static_cast<std::size_t>(row)];
    work_.UpdateFieldByKey(text, SchemeDatabase, table_, field.name, "nomer", key_);
    showValue(row); // what is stored now, written or not
}

void ElementFieldsPage::closeEditor() {
    // The open editor commits to its own row as the focus leaves it.
    for (QWidget* editor : {static_cast<QWidget*>(numberEdit_), static_cast<QWidget*>(textEdit_),
                            static_cast<QWidget*>(calendar_)})
        if (editor->isVisible() && (editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget())))
            grid_->setFocus();
}

void ElementFieldsPage::openCalendar(int row) {
    closeEditor();
    editRow_ = row;
    tooLongForEdit_ = false;
    grid_->setCurrentCell(row, kValueColumn);
    const QRect cell = grid_->visualRect(grid_->model()->index(row, kValueColumn));
    SetCalendarFromText(calendar_, fields_[static_cast<std::size_t>(row)].text, kEditorDate);
    PlacePopup(calendar_, cell.x(), cell.y(), cell.width(), cell.height());
    calendar_->show();
    calendar_->raise();
    calendar_->setFocus();
}

} // namespace pelta::dialogs
