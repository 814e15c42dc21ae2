/*
 * Shows one row of an element table as a grid of captions and values. The constructor reads the
 * table's columns and asks for the row to exist; OnInitDialog then declares the grid rows, either
 * from a description's field lines or from the columns themselves. An action cell reaches OnAction
 * with its index in actions_, which opens a field, function or table dialog and stores the answers
 * through writeColumn. The column list and key column are shared by these steps, so they have to
 * be filled before any row is declared.
 */
#include "dialogs/generic/generictablepage.h"

#include <QString>

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/lookuplists.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/generic/fielddialogs.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/fs/folders.h"

namespace pelta::dialogs::generic {

namespace {

constexpr int kGridColumns = 4;
constexpr int kPickerTemplate = 246;
// Stands in an argument list where no column belongs: it is passed to the function dialog as it is
// and not written back.
constexpr const char* kNullArgument = "NULL";

// Compared as QString, so Cyrillic column names also match regardless of case.
bool equalNoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

} // namespace

CMainDlg_ANY2::CMainDlg_ANY2(std::string table, CDatabaseSet* databases, int* key, int templateId,
                             QWidget* parent)
    : CPageDialog(databases, key ? *key : 0, templateId, parent) {
    setObjectName(QStringLiteral("CMainDlg_ANY2"));
    tableName = std::move(table);
    helpTableName = "Help_" + tableName;
    pageDatabase = SchemeDatabase;
    readColumns(key);
}

CMainDlg_ANY2::CMainDlg_ANY2(std::string table, CDatabaseSet* databases, int* key,
                             std::vector<std::string> fieldLines, int templateId, QWidget* parent)
    : CMainDlg_ANY2(std::move(table), databases, key, templateId, parent) {
    described_ = true;
    fieldLines_ = std::move(fieldLines);
}

void CMainDlg_ANY2::readColumns(int* key) {
    if (SelectDatabase(SchemeDatabase)) {
        try {
            dao::Database& db = *database();
            for (const dao::FieldDef& field : db.tableDef(db.resolveTableName(tableName)).fields)
                columns_.push_back({field.name, fieldTypeCode(static_cast<int>(field.type))});
        } catch (const dao::DaoException&) {
            columns_.clear(); // no such table: the page shows its field lines without values
        }
    }
    ReleaseDatabase();
    if (columns_.empty())
        return;
    // The first column of the table definition is taken as the key, so the table's field order
    // decides which row writeColumn() updates. With no columns the name stays empty and
    // writeColumn() refuses.
    keyColumn_ = columns_.front().name;
    keyFieldName = keyColumn_;
    hasKod1_ = findColumn("kod1") != nullptr;
    // The element's row, appended when the key names none; a read-only
    // window appends nothing.
    int number = recordNumber();
    // The number goes back to the caller only when EnsureRecord() succeeds; otherwise the caller's
    // key stays unchanged.
    if (EnsureRecord(number) && key)
        *key = number;
}

const CMainDlg_ANY2::Column* CMainDlg_ANY2::findColumn(const std::string& name) const {
    for (const Column& column : columns_)
        if (equalNoCase(column.name, name))
            return &column;
    return nullptr;
}

std::vector<std::string> CMainDlg_ANY2::actionColumns() const {
    std::vector<std::string> names;
    for (const ActionRow& action : actions_)
        names.push_back(action.line.column());
    return names;
}

std::string CMainDlg_ANY2::cellCaption(const std::string& column) {
    // The Name of the help row whose English is the column, bound as a value.
    std::string caption;
    if (!column.empty() &&
        SelectFieldByText(caption, MainHelpDatabase, helpTableName, "Name", "English", column) &&
        !caption.empty())
        return caption;
    return column;
}

void CMainDlg_ANY2::OnInitDialog() {
    CPageDialog::OnInitDialog();
    combo()->InitLists(kPageLists);
    // A plain page leaves out the first column, the key: five columns give four rows. The std::max
    // keeps a table without columns at 0 instead of -1.
    const int rows = described_ ? static_cast<int>(fieldLines_.size())
                                : std::max(0, static_cast<int>(columns_.size()) - 1);
    // The grid is set up before its rows are declared. Both declaring methods number rows from 1,
    // hence rows + 1.
    grid()->SetupGrid(kGridColumns, rows + 1, combo(), &strovaApp().gridColours(), 1, nullptr);
    if (described_)
        declareDescribedRows();
    else
        declarePlainRows();
    SetupHeader();
    if (grid()->rowCount() > 0)
        grid()->setCurrentCell(0, valueColumn());
}

void CMainDlg_ANY2::declareDescribedRows() {
    int dropDowns = 0;
    for (std::size_t i = 0; i < fieldLines_.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const FieldLine line = parseFieldLine(fieldLines_[i]);
        const std::string& name = line.column();
        const Column* column = findColumn(name);
        grid()->SetCell(nameColumn(), row, column ? cellCaption(name) : name, 0);
        const FieldMode mode = line.mode();
        const std::vector<std::string> arguments = line.arguments();
        if (isDropDownMode(mode)) {
            // List numbers are handed out in pairs in the order of the drop-down lines: the first
            // gets 0 and 1, the third 4 and 5. The fixed numbers of plainColumnCell() play no part
            // on a described page.
            const int codes = 2 * dropDowns;
            const int texts = codes + 1;
            ++dropDowns;
            if (mode == FieldMode::Combo) {
                std::vector<std::string> codeItems;
                std::vector<std::string> textItems;
                for (const auto& [code, text] : comboPairs(line)) {
                    codeItems.push_back(code);
                    textItems.push_back(text);
                }
                combo()->SetList(codes, codeItems);
                combo()->SetList(texts, textItems);
            } else if (arguments.size() >= 4) {
                ComboLists lists;
                // The line gives the code column before the text column, while the call takes the
                // text column first, hence arguments[3] before arguments[2]. The call for the
                // systems in fillPlainLists() has the same order: name_sys, then nomer_sys.
                FillComboFromTable(codes, texts, databaseNumberOfName(arguments[0]), arguments[1],
                                   arguments[3], arguments[2], &lists);
                combo()->SetList(codes, lists.list(codes));
                combo()->SetList(texts, lists.list(texts));
            }
            grid()->AddComboRow(valueColumn(), row, name, codes, texts);
        } else if (isActionMode(mode)) {
            const bool editable = mode == FieldMode::EditTable || mode == FieldMode::EditCall;
            // The row carries the current size of actions_ as its index, so the push below has to
            // follow before another action row is declared; OnAction() finds the line by that
            // number.
            grid()->AddFieldRow(valueColumn(), row, editable ? EditorSignedCall : EditorAction, name,
                                static_cast<int>(actions_.size()));
            actions_.push_back({row, line});
        } else {
            // column is null for a name the table lacks, so it is tested before its type; such a
            // row gets the number editor.
            const bool date = column && column->typeCode == FieldDate;
            grid()->AddFieldRow(valueColumn(), row, date ? EditorDate : EditorSignedNumber, name, 0);
        }
    }
}

void CMainDlg_ANY2::declarePlainRows() {
    std::vector<PlainColumnCell> cells;
    // cells has no entry for the key, so cells[i - 1] belongs to columns_[i]. The lists are filled
    // between the two loops because the second one asks for their sizes.
    for (std::size_t i = 1; i < columns_.size(); ++i)
        cells.push_back(plainColumnCell(tableName, columns_[i].name, columns_[i].typeCode == FieldDate));
    fillPlainLists(cells);
    for (std::size_t i = 1; i < columns_.size(); ++i) {
        const int row = static_cast<int>(i);
        const std::string& name = columns_[i].name;
        const PlainColumnCell& cell = cells[i - 1];
        grid()->SetCell(nameColumn(), row, cellCaption(name), 0);
        // A pair that nothing filled leaves the column a plain edit, so it stays editable.
        if (cell.dropDown && combo()->listSize(cell.codesList) > 0)
            grid()->AddComboRow(valueColumn(), row, name, cell.codesList, cell.textsList);
        else if (cell.date)
            grid()->AddFieldRow(valueColumn(), row, EditorDate, name, 0);
        else
            grid()->AddFieldRow(valueColumn(), row, EditorNumber, name, 0);
    }
}

void CMainDlg_ANY2::fillPlainLists(const std::vector<PlainColumnCell>& cells) {
    // What the pairs hold: pipe signs, the systems, the sources and the node
    // codes of the scheme; any other pair the kind's lookup list of the first
    // column that uses it.
    std::vector<bool> filled(static_cast<std::size_t>(kPageLists), false);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const PlainColumnCell& cell = cells[i];
        if (!cell.dropDown || filled[static_cast<std::size_t>(cell.codesList)])
            continue;
        // Marked before the outcome is known, so a pair is tried once, for the first column that
        // needs it: "kod1" and "kod2" share lists 2 and 3, and the second skips the query.
        filled[static_cast<std::size_t>(cell.codesList)] = true;
        ComboLists lists;
        const int codes = cell.codesList;
        const int texts = cell.textsList;
        switch (codes) {
        case 0:
            FillComboFromTable(codes, texts, SchemeDatabase, "Система теплоснабжения", "name_sys",
                               "nomer_sys", &lists);
            break;
        case 2:
            FillComboFromTable(codes, texts, SchemeDatabase, "Узел", "kod", "kod", &lists);
            break;
        case 4:
            fillCommonSupplyReturnCombo(codes, texts, &lists);
            break;
        case 8:
            FillComboFromTable(codes, texts, SchemeDatabase, "Источник тепла", "name_ist", "kod_ist", &lists);
            break;
        default: {
            dbaccess::LookupList items;
            if (findLookupList(columns_[i + 1].name, items))
                for (const auto& [code, text] : items) {
                    // Setting the item at the current size appends it; codes and texts grow
                    // together, so equal positions belong to one entry.
                    lists.set(codes, lists.list(codes).size(), code);
                    lists.set(texts, lists.list(texts).size(), text);
                }
        }
        }
        combo()->SetList(codes, lists.list(codes));
        combo()->SetList(texts, lists.list(texts));
    }
}

std::string CMainDlg_ANY2::valueOf(const std::string& column) {
    // The cell's text; a column without a row of its own gives its stored value.
    const int row = grid()->FindFieldRow(column, valueColumn());
    if (row > 0)
        return grid()->GetCellText(row, valueColumn());
    std::string value;
    ReadTextField(value, column);
    return value;
}

bool CMainDlg_ANY2::writeColumn(const std::string& column, const std::string& value) {
    // The table is written first, so a failed write leaves the old text in the cell. A column
    // without a row on the page is still stored.
    if (keyColumn_.empty() ||
        !UpdateFieldByKey(value, pageDatabase, tableName, column, keyColumn_, std::to_string(recordNumber())))
        return false;
    const int row = grid()->FindFieldRow(column, valueColumn());
    if (row > 0) {
        std::string shown = value;
        grid()->ShowLookupText(valueColumn(), row, shown);
        grid()->SetCellText(row, valueColumn(), shown);
    }
    return true;
}

int CMainDlg_ANY2::OnAction(int code, int index) {
    if (code != EditorAction)
        return 0;
    // An index outside actions_ or a session without editing opens nothing but still returns 1, as
    // after a run; 0 is kept for codes other than EditorAction.
    if (index < 0 || index >= static_cast<int>(actions_.size()) || exportSession().isEdit == 0)
        return 1;
    const ActionRow& action = actions_[static_cast<std::size_t>(index)];
    const FieldMode mode = action.line.mode();
    if (mode == FieldMode::Table || mode == FieldMode::EditTable)
        runTableAction(action);
    else
        runFieldAction(action);
    return 1;
}

void CMainDlg_ANY2::OnGridAction(CEditGrid&, int kind, int actionCode) {
    OnAction(kind, actionCode);
}

void CMainDlg_ANY2::runFieldAction(const ActionRow& action) {
    const std::string& column = action.line.column();
    const std::vector<std::string> arguments = action.line.arguments();
    // Without arguments the column's own name picks the dialog, and the cell's text goes in and
    // out as its value. With arguments the first one names a function and the rest are columns.
    if (arguments.empty()) {
        std::string value = grid()->GetCellText(action.row, valueColumn());
        if (runFieldDialog(column, *this, databaseSet(), this, value))
            writeColumn(column, value);
        return;
    }
    const std::string& function = arguments[0];
    const std::vector<std::string> argumentColumns(arguments.begin() + 1, arguments.end());
    std::vector<std::string> values;
    for (const std::string& name : argumentColumns)
        values.push_back(name == kNullArgument ? std::string(kNullArgument) : valueOf(name));
    // Kept to tell which arguments the dialog changed. The comparison is by text, so "325.0"
    // turned into "325" counts as a change.
    const std::vector<std::string> before = values;
    if (!runFunctionDialog(function, *this, this, values))
        return;
    // The dialog may lengthen values: for "diam" two argument columns come back as four values,
    // and the loop stops after two. before has as many entries as argumentColumns, so before[i] is
    // in range.
    for (std::size_t i = 0; i < argumentColumns.size() && i < values.size(); ++i)
        if (argumentColumns[i] != kNullArgument && values[i] != before[i])
            writeColumn(argumentColumns[i], values[i]);
}

void CMainDlg_ANY2::runTableAction(const ActionRow& action) {
    const std::vector<std::string> arguments = action.line.arguments();
    if (arguments.size() < 2)
        return;
    const auto pairs = tableColumnPairs(action.line);
    std::vector<std::string> references;
    for (const auto& pair : pairs)
        references.push_back(pair.second);
    std::vector<std::string> values;
    if (!pickFromTable(arguments[0], arguments[1], references, values))
        return;
    // pickFromTable() sizes values to the requested columns, so each index fits its pair. The
    // writes are independent: one that fails does not stop the rest.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        writeColumn(pairs[i].first, values[i]);
}

bool CMainDlg_ANY2::pickFromTable(const std::string& databaseName, const std::string& table,
                                  const std::vector<std::string>& columns, std::vector<std::string>& values) {
    const int number = databaseNumberOfName(databaseName);
    values.assign(columns.size(), std::string());
    const std::string baseFolder = databaseSet() ? databaseSet()->baseFolder() : std::string();
    const std::string fileName = databaseFileOfNumber(number);
    const auto file = fs::findNoCase(baseFolder, fileName);
    if (!file) {
        showLibraryMessage("Нет базы данных \"" + fileName + "\" в папке \"" + baseFolder + "\".");
        return false;
    }
    // The picker reads a set of its own, read-only: the template of the
    // program folder is database 0 there, the reference files keep their numbers.
    CDatabaseSet reading;
    reading.OpenReadOnly(baseFolder, file->string());
    std::vector<std::string> tableColumns;
    try {
        dao::Database& db = reading.database(number);
        for (const dao::FieldDef& field : db.tableDef(db.resolveTableName(table)).fields)
            tableColumns.push_back(field.name);
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
        return false;
    }
    if (tableColumns.empty())
        return false;
    // A flat list of pairs: the table twice, then each column's name with an empty place for its
    // value. Columns nomer, name and d give {table, table, nomer, "", name, "", d, ""}; nomer is
    // there only because it comes first.
    std::vector<std::string> descriptor = {table, table, tableColumns.front(), std::string()};
    for (const std::string& name : tableColumns)
        if (name != "nomer") {
            descriptor.push_back(name);
            descriptor.emplace_back();
        }
    // reading and descriptor are declared before the picker that gets their addresses, so both
    // outlive it. The help database is numbered one above the data: 8 gives 9.
    CFromInfo picker(&reading, number, &descriptor, kPickerTemplate, HelpSource{number + 1, "Help_" + table},
                     this);
    if (runModal(picker) != QDialog::Accepted)
        return false;
    // Names sit at even places and values right after them, so k steps by two: with nomer, name
    // and d, "d" is at 6 and its value at 7. The first match wins, and values follows the order of
    // columns, not of the table.
    for (std::size_t i = 0; i < columns.size(); ++i)
        for (std::size_t k = 0; k + 1 < descriptor.size(); k += 2)
            if (descriptor[k] == columns[i]) {
                values[i] = descriptor[k + 1];
                break;
            }
    return true;
}

} // namespace pelta::dialogs::generic
