#include "dialogs/framework/elementfieldspage.h"

#include <QInputDialog>
#include <QToolTip>
#include <QVBoxLayout>

#include "data/schemacatalogue.h"
#include "dialogs/controls/calendar.h"
#include "dialogs/controls/editcall.h"
#include "dialogs/controls/editwnd.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/translateunits.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

namespace pelta::dialogs {

namespace {

constexpr int kFieldsTemplate = 229;
constexpr int kColumns = 4;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The scheme database's description of a table, for captions and units.
const data::TableInfo* schemeTable(const std::string& table) {
    return data::findTable("Основная.mdb", table);
}

// How a field's value is edited.
int editorKindOf(const std::string& text, int typeCode) {
    switch (typeCode) {
    case FieldDate:
        return EditorDate;
    case FieldText:
        return EditorCallFirst;
    case FieldBool:
        return text == "0" || text.empty() ? EditorUnchecked : EditorChecked;
    default:
        return EditorSignedNumber;
    }
}

} // namespace

ElementFieldsPage::ElementFieldsPage(CDatabaseSet* databases, std::string table, int key, bool editable,
                                     QWidget* parent)
    : CAutoCreateDialog(kFieldsTemplate, parent), databases_(databases), work_(databases),
      table_(std::move(table)), key_(std::to_string(key)), editable_(editable) {
    setObjectName(QStringLiteral("fieldsPage"));
    auto* layout = new QVBoxLayout(this);
    grid_ = new CEditGrid(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setPage(this);
    layout->addWidget(grid_);
    combo_ = new CComboWindow(this);
    combo_->setObjectName(QStringLiteral("dropDown"));
    combo_->InitLists(1);
    load();
}

QCalendarWidget* ElementFieldsPage::calendar() const {
    return grid_->calendar();
}

CEditWnd* ElementFieldsPage::numberEdit() const {
    return grid_->numberEdit();
}

CEditCall* ElementFieldsPage::textEdit() const {
    return grid_->callEdit();
}

const ElementFieldsPage::Field* ElementFieldsPage::fieldAt(int gridRow) const {
    if (gridRow < 1 || static_cast<std::size_t>(gridRow) > fields_.size())
        return nullptr;
    return &fields_[static_cast<std::size_t>(gridRow - 1)];
}

void ElementFieldsPage::editValue(int row, const QString& typed) {
    if (row < 0 || row >= grid_->rowCount())
        return;
    grid_->setCurrentCell(row, kValueColumn);
    grid_->EditCell(typed.isEmpty() ? '\r' : typed.at(0).unicode());
}

int ElementFieldsPage::OnGridCommit(CEditGrid&, int, const GridCellInfo& cell) {
    if (!editable_ || cell.column != kValueColumn || !fieldAt(cell.row))
        return 0;
    Field& field = fields_[static_cast<std::size_t>(cell.row - 1)];
    if (!work_.UpdateFieldByKey(cell.text, SchemeDatabase, table_, field.name, "nomer", key_))
        return 0;
    field.text = cell.text;
    return 1;
}

bool ElementFieldsPage::GetRowHelp(std::string& help, std::string& topic) {
    const Field* field = fieldAt(grid_->currentRow() + 1);
    if (!field)
        return false;
    std::string text;
    if (work_.SelectFieldByText(text, UnitsDatabase, "ПереченьСтрок", "Help", "stroka", table_))
        topic = text;
    if (!work_.SelectFieldByText(text, exportSession().helpDatabase, "Help_" + table_, "HelpShiftF1",
                                 "English", field->name))
        return false;
    help = text;
    return true;
}

std::string ElementFieldsPage::unitQuantity() {
    const Field* field = fieldAt(grid_->currentRow() + 1);
    if (!field)
        return {};
    const std::string helpTable = "Help_" + table_;
    const int helpDatabase = exportSession().helpDatabase;
    std::string quantity;
    std::string fixed;
    if (!work_.SelectFieldByText(quantity, helpDatabase, helpTable, "Velichina", "English", field->name) ||
        quantity.empty())
        return {};
    if (work_.SelectFieldByText(fixed, helpDatabase, helpTable, "Stand_Razmer", "English", field->name) &&
        !fixed.empty())
        return {};
    return quantity;
}

int ElementFieldsPage::OnGridCanUnits(CEditGrid&) {
    return editable_ && !unitQuantity().empty() ? 1 : 0;
}

void ElementFieldsPage::OnGridUnits(CEditGrid&) {
    const int row = grid_->currentRow() + 1;
    const Field* field = fieldAt(row);
    const std::string quantity = unitQuantity();
    if (!field || quantity.empty() || !editable_)
        return;
    CTranslateUnits units(databases_, quantity, grid_->GetCellText(row, kValueColumn), field->typeCode, this);
    if (units.exec() != QDialog::Accepted)
        return;
    grid_->setCurrentCell(row - 1, kValueColumn);
    if (grid_->CommitText(units.valueText()) != 0)
        grid_->SetCellText(row, kValueColumn, units.valueText());
}

void ElementFieldsPage::OnGridAction(CEditGrid&, int, int) {
    // The whole text of a text field in a larger editor.
    const int row = grid_->currentRow() + 1;
    const Field* field = fieldAt(row);
    if (!field || !editable_)
        return;
    bool accepted = false;
    const QString text = QInputDialog::getMultiLineText(this, qs(grid_->GetCellText(row, 1)), qs(field->name),
                                                        qs(field->text), &accepted);
    if (accepted && text.toStdString() != field->text && grid_->CommitText(text.toStdString()) != 0)
        grid_->SetCellText(row, kValueColumn, text.toStdString());
}

void ElementFieldsPage::OnGridAltAction(CEditGrid&, int, int) {
    // What the field holds, next to its cell.
    const int row = grid_->currentRow();
    const Field* field = fieldAt(row + 1);
    if (!field)
        return;
    const QRect cell = grid_->visualRect(grid_->model()->index(row, kValueColumn));
    QToolTip::showText(grid_->viewport()->mapToGlobal(cell.bottomLeft()),
                       QStringLiteral("Поле %1: текст до %2 символов").arg(qs(field->name)).arg(field->size),
                       grid_);
}

void ElementFieldsPage::load() {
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
    for (const std::string& name : names) {
        Field field;
        field.name = name;
        std::string rule;
        if (work_.SelectFieldInfo(field.typeCode, field.size, field.text, rule, SchemeDatabase, table_, name,
                                  "nomer", key_))
            fields_.push_back(std::move(field));
    }

    strovaApp().createSharedResources();
    grid_->SetupGrid(kColumns, static_cast<int>(fields_.size()) + 1, combo_, &strovaApp().gridColours(), 1,
                     nullptr);
    const char* headers[kColumns] = {"№", "Наименование", "Значение", "Ед.изм."};
    for (int c = 0; c < kColumns; ++c)
        grid_->SetColumnHeader(c, headers[c]);
    const data::TableInfo* info = schemeTable(table_);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Field& field = fields_[i];
        const int row = static_cast<int>(i) + 1;
        const data::ColumnInfo* column = info ? info->column(field.name) : nullptr;
        const std::string caption =
            column && !column->caption.empty() ? std::string(column->caption) : field.name;
        // The help table's text and unit (the user's unit where the field has
        // none of its own), else the schema's unit.
        std::string helpText;
        std::string unitText = column ? std::string(column->unit) : std::string();
        findHelpUnit("Help_" + table_, field.name, helpText, unitText);
        grid_->SetCell(0, row, std::to_string(row), 0);
        grid_->SetCell(1, row, caption, 0);
        grid_->SetCell(3, row, unitText, 0);
        if (!helpText.empty())
            grid_->item(row - 1, 1)->setToolTip(qs(helpText));
        const int kind = editorKindOf(field.text, field.typeCode);
        grid_->SetCellValueKinds(kValueColumn, row, field.typeCode, field.size);
        grid_->AddFieldRow(kValueColumn, row, kind, field.name, 0);
        std::string shown = kind == EditorChecked || kind == EditorUnchecked ? std::string() : field.text;
        grid_->ShowLookupText(kValueColumn, row, shown);
        grid_->SetCell(kValueColumn, row, shown, 0);
    }
    grid_->AutoFitColumns();
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(0, kValueColumn);
}

} // namespace pelta::dialogs
