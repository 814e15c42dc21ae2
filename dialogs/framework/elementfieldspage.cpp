/*
 * Shows one record of a table as a vertical list, with a grid row for each table column, and lets
 * the values be edited by type. The constructor sets the inherited names and then calls
 * declareRows, which reads the columns from the scheme database, makes sure the record exists and
 * fills the grid. Afterwards the grid calls back: OnGridAction edits the current value as
 * multi-line text, OnGridAltAction shows its size limit in a tooltip. Grid cells count the header
 * as row 0, while currentRow and setCurrentCell count from the first data row, hence the
 * conversions by one.
 */
#include "dialogs/framework/elementfieldspage.h"

#include <QInputDialog>
#include <QToolTip>

#include "data/schemacatalogue.h"
#include "dialogs/controls/calendar.h"
#include "dialogs/controls/editcall.h"
#include "dialogs/controls/editwnd.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/strovaapp.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

namespace pelta::dialogs {

namespace {

constexpr int kColumns = 4;
// Matched without regard to case, so a column "NOMER" also serves as the key.
constexpr const char* kKeyField = "nomer";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The scheme database's description of a table, for captions and units.
const data::TableInfo* schemeTable(const std::string& table) {
    return data::findTable("Основная.mdb", table);
}

// How a field's value is edited; a check cell takes its state from the value read.
int editorKindOf(int typeCode) {
    // Codes without a case here get the signed number editor, so a new type that is not numeric
    // needs its own case.
    switch (typeCode) {
    case FieldDate:
        return EditorDate;
    case FieldText:
        return EditorCallFirst;
    case FieldBool:
        return EditorUnchecked;
    default:
        return EditorSignedNumber;
    }
}

// A copy of name and type, so the list stays usable after ReleaseDatabase.
struct Column {
    std::string name;
    int typeCode = 0;
};

} // namespace

ElementFieldsPage::ElementFieldsPage(CDatabaseSet* databases, std::string table, int key, QWidget* parent)
    : CPageDialog(databases, key, kPageTemplate, parent) {
    setObjectName(QStringLiteral("fieldsPage"));
    tableName = std::move(table);
    // Built from the member because the parameter has just been moved from; a table "Узел" gives
    // "Help_Узел".
    helpTableName = "Help_" + tableName;
    keyFieldName = kKeyField;
    pageDatabase = SchemeDatabase;
    // Must follow the assignments above, since it reads tableName.
    declareRows();
}

void ElementFieldsPage::declareRows() {
    std::vector<Column> columns;
    bool hasKey = false;
    if (SelectDatabase(SchemeDatabase)) {
        try {
            dao::Database& db = *database();
            for (const dao::FieldDef& f : db.tableDef(db.resolveTableName(tableName)).fields) {
                columns.push_back({f.name, fieldTypeCode(static_cast<int>(f.type))});
                hasKey =
                    hasKey || QString::fromStdString(f.name).compare(kKeyField, Qt::CaseInsensitive) == 0;
            }
        } catch (const dao::DaoException&) {
            columns.clear(); // no such table: the kind is no table of the scheme
        }
    }
    // Runs whether the select failed, the table was missing or the columns were read.
    ReleaseDatabase();
    // A key of no row: the row is appended, when the window may write.
    std::string probe;
    // Only the success of the read matters, not the value in probe. If no row answers and
    // EnsureRecord refuses to add one, the columns are dropped and the grid is left with its
    // header alone.
    if (!columns.empty() && hasKey && !ReadTextField(probe, kKeyField)) {
        int number = recordNumber();
        if (!EnsureRecord(number))
            columns.clear();
    } else if (!hasKey) {
        // Without the key column no single row can be addressed, so nothing is shown.
        columns.clear();
    }

    // One row more than there are fields, for the header: 5 fields need 6 grid rows, and field i
    // goes to row i + 1.
    grid()->SetupGrid(kColumns, static_cast<int>(columns.size()) + 1, combo(), &strovaApp().gridColours(), 1,
                      nullptr);
    const data::TableInfo* info = schemeTable(tableName);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& field = columns[i];
        const int row = static_cast<int>(i) + 1;
        const data::ColumnInfo* column = info ? info->column(field.name) : nullptr;
        // A field the schema does not describe, or describes without a caption, is shown under its
        // column name.
        grid()->SetCell(nameColumn(), row,
                        column && !column->caption.empty() ? std::string(column->caption) : field.name, 0);
        grid()->SetCell(unitColumn(), row, column ? std::string(column->unit) : std::string(), 0);
        // The field name is stored with the value cell; fieldOf and both grid actions read it back
        // from there.
        grid()->AddFieldRow(kValueColumn, row, editorKindOf(field.typeCode), field.name, 0);
    }
    SetupHeader();
    if (grid()->rowCount() > 0)
        grid()->setCurrentCell(0, kValueColumn);
}

QCalendarWidget* ElementFieldsPage::calendar() const {
    return grid()->calendar();
}

CEditWnd* ElementFieldsPage::numberEdit() const {
    return grid()->numberEdit();
}

CEditCall* ElementFieldsPage::textEdit() const {
    return grid()->callEdit();
}

void ElementFieldsPage::editValue(int row, const QString& typed) {
    if (row < 0 || row >= grid()->rowCount())
        return;
    grid()->setCurrentCell(row, kValueColumn);
    // Only the first typed character is passed on: "12" opens the editor with "1". Empty text is
    // sent as Enter.
    grid()->EditCell(typed.isEmpty() ? '\r' : typed.at(0).unicode());
}

void ElementFieldsPage::OnGridAction(CEditGrid& grid, int kind, int actionCode) {
    if (kind == EditorOpcItem) {
        CPageDialog::OnGridAction(grid, kind, actionCode);
        return;
    }
    // The whole text of a text field in a larger editor.
    const int row = grid.currentRow() + 1;
    // Table row 0 is grid row 1. GetCellFieldName takes the column first, GetCellText the row
    // first.
    const std::string field = grid.GetCellFieldName(kValueColumn, row);
    if (field.empty() || exportSession().isEdit == 0)
        return;
    const std::string present = grid.GetCellText(row, kValueColumn);
    bool accepted = false;
    const QString text = QInputDialog::getMultiLineText(this, qs(grid.GetCellText(row, nameColumn())),
                                                        qs(field), qs(present), &accepted);
    // The cell changes only after CommitText returns non-zero, so a refused write leaves the old
    // value on display. Unchanged text is not written at all.
    if (accepted && text.toStdString() != present && grid.CommitText(text.toStdString()) != 0)
        grid.SetCellText(row, kValueColumn, text.toStdString());
}

void ElementFieldsPage::OnGridAltAction(CEditGrid& grid, int, int) {
    // What the field holds, next to its cell.
    const int row = grid.currentRow();
    const std::string field = grid.GetCellFieldName(kValueColumn, row + 1);
    if (field.empty())
        return;
    const QRect cell = grid.visualRect(grid.model()->index(row, kValueColumn));
    QToolTip::showText(grid.viewport()->mapToGlobal(cell.bottomLeft()),
                       QStringLiteral("Поле %1: текст до %2 символов")
                           .arg(qs(field))
                           .arg(grid.GetCellSize(kValueColumn, row + 1)),
                       &grid);
}

} // namespace pelta::dialogs
