#include "dialogs/generic/objectpages.h"

#include <QColorDialog>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QUrl>

#include "data/columnbinder.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/fs/openabledocument.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs::generic {

namespace {

constexpr int kGridColumns = 4;
constexpr const char* kPictureColumn = "СХЕМА";
constexpr const char* kDocumentColumn = "АКТ";
constexpr const char* kColourColumn = "color_f";
constexpr const char* kMapKeyColumn = "ID";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

ObjectPageServices& services() {
    static ObjectPageServices installed;
    return installed;
}

std::string chooseFile(QWidget* parent, const QString& filter, const QString& suffix,
                       const QString& initial) {
    if (services().chooseFile)
        return services().chooseFile(parent, filter, suffix, initial);
    QFileDialog dialog(parent, QString(), initial, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setDefaultSuffix(suffix);
    if (!initial.isEmpty())
        dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

bool openFile(const std::string& path) {
    if (services().openFile)
        return services().openFile(path);
    // The shell's "open" on a document only, never on a program.
    return fs::isOpenableDocument(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(qs(path)));
}

bool chooseColour(QWidget* parent, QColor& colour) {
    if (services().chooseColour)
        return services().chooseColour(parent, colour);
    // Qt keeps the 16 custom colours of the dialog for the session.
    const QColor chosen = QColorDialog::getColor(colour, parent);
    if (!chosen.isValid())
        return false;
    colour = chosen;
    return true;
}

// The stored colour is 0x00BBGGRR.
QColor colourOfStored(long stored) {
    return QColor(static_cast<int>(stored & 0xFF), static_cast<int>((stored >> 8) & 0xFF),
                  static_cast<int>((stored >> 16) & 0xFF));
}

long storedOfColour(const QColor& colour) {
    return static_cast<long>(colour.red()) | (static_cast<long>(colour.green()) << 8) |
           (static_cast<long>(colour.blue()) << 16);
}

struct FileRow {
    const char* column;
    QString filter;
    QString suffix;
};

FileRow fileRowOf(int actionCode) {
    if (actionCode == kPictureAction)
        return {kPictureColumn, QStringLiteral("JPG-файл (*.jpg)"), QStringLiteral("jpg")};
    return {kDocumentColumn, QStringLiteral("DOC-файл (*.doc);;DOCX-файл (*.docx)"), QStringLiteral("doc")};
}

} // namespace

void setObjectPageServices(ObjectPageServices installed) {
    services() = std::move(installed);
}

CObjectPage::CObjectPage(ObjectPageKind kind, CDatabaseSet* databases, int key, QWidget* parent)
    : CPageDialog(databases, key, kPageTemplate, parent), kind_(kind) {
    helpDatabase = MapHelpDatabase;
}

std::vector<CObjectPage::Column> CObjectPage::readColumns() {
    std::vector<Column> columns;
    if (!databaseSet())
        return columns;
    try {
        dao::Database& db = databaseSet()->database(pageDatabase);
        for (const dao::FieldDef& field : db.tableDef(db.resolveTableName(tableName)).fields)
            columns.push_back({field.name, field.type == dao::DataType::Date});
    } catch (const dao::DaoException&) {
        columns.clear(); // an object table that does not open gives no rows
    }
    return columns;
}

CObjectPage::HelpRow CObjectPage::readHelpRow(const std::string& column) {
    HelpRow help;
    if (!databaseSet())
        return help;
    try {
        dao::Database& db = databaseSet()->database(MapHelpDatabase);
        const std::string table = db.resolveTableName(helpTableName);
        dao::SqlText q("SELECT * FROM ");
        q.table(table).sql(" WHERE ").field("English").sql(" = ").value(column);
        dao::Recordset rows(db);
        rows.open(q, dao::RecordsetType::Snapshot);
        if (rows.isEOF())
            return help;
        help.found = true;
        // The fifth column is the caption.
        help.caption = rows.fieldCount() > 4 ? variantToDisplayText(rows.value(4)) : std::string();
        if (help.caption.empty())
            help.caption = column;
        const int show = rows.fieldIndex("show");
        const std::string shown = show >= 0 ? variantToDisplayText(rows.value(show)) : std::string();
        help.hidden = shown.empty() || text::parseLong(shown) == 0;
    } catch (const dao::DaoException&) {
        help = HelpRow(); // no help database or table: every column under its own name
    }
    return help;
}

void CObjectPage::buildLists() {
    combo()->InitLists(kLists);
    ComboLists lists;
    for (const ObjectLookupList& pair : objectLookupLists(kind_, tableName)) {
        if (pair.database >= 0) {
            FillComboFromTable(pair.codes, pair.texts, pair.database, pair.table, pair.textColumn,
                               pair.codeColumn, &lists);
        } else if (pair.codes == 4) {
            fillSupplyReturnCombo(pair.codes, pair.texts, &lists);
        } else {
            fillComboList(&lists, pair.texts, pair.codes,
                          {"Энергоснабжающая", "С прибором учета", "Без прибором учета", "Между границами"},
                          {"ЭН", "ПР", "БП", "МГ"});
        }
        combo()->SetList(pair.codes, lists.list(pair.codes));
        combo()->SetList(pair.texts, lists.list(pair.texts));
    }
}

void CObjectPage::OnInitDialog() {
    CPageDialog::OnInitDialog();
    const std::vector<Column> columns = readColumns();
    struct Shown {
        const Column* column;
        std::string caption;
    };
    std::vector<Shown> rows;
    // Column 1 is the key and never listed.
    for (std::size_t index = 1; index < columns.size(); ++index) {
        const Column& column = columns[index];
        if (isSystemField(column.name))
            continue;
        const HelpRow help = readHelpRow(column.name);
        if (kind_ == ObjectPageKind::Any && help.found && help.hidden)
            continue;
        rows.push_back({&column, help.found ? help.caption : column.name});
    }
    buildLists();
    grid()->SetupGrid(kGridColumns, static_cast<int>(rows.size()) + 1, combo(), &strovaApp().gridColours(), 1,
                      nullptr);
    shown_.clear();
    int row = 1;
    for (const Shown& shown : rows) {
        const std::string& name = shown.column->name;
        grid()->SetCell(nameColumn(), row, shown.caption, 0);
        const ObjectColumnRow rule = objectColumnRow(kind_, tableName, name, shown.column->date);
        if (rule.editor == EditorCombo)
            grid()->AddComboRow(valueColumn(), row, name, rule.codes, rule.texts);
        else
            grid()->AddFieldRow(valueColumn(), row, rule.editor, name, rule.action);
        shown_.push_back(name);
        ++row;
    }
    SetupHeader();
    if (QWidget* window = elementWindow())
        window->setWindowTitle(qs(Title()));
}

void CObjectPage::FillGrid() {
    ReloadValues();
}

void CObjectPage::OnGridAction(CEditGrid& grid, int kind, int actionCode) {
    if (kind != EditorAction || !OnCellAction(actionCode))
        CPageDialog::OnGridAction(grid, kind, actionCode);
}

void CObjectPage::OnGridAltAction(CEditGrid&, int, int actionCode) {
    OnCellMenu(actionCode);
}

int CObjectPage::OnCellAction(int actionCode) {
    switch (actionCode) {
    case kPictureAction:
    case kDocumentAction:
        fileRow(actionCode, false);
        return 1;
    case kColourAction:
        if (kind_ != ObjectPageKind::Any)
            return 0;
        colourRow();
        return 1;
    default:
        return 0;
    }
}

void CObjectPage::OnCellMenu(int actionCode) {
    if (kind_ == ObjectPageKind::Map) {
        showLibraryMessage("!");
        return;
    }
    // Remembered by this page alone: another window's page keeps its own.
    remembered_ = actionCode;
    if (!menu_) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("cellMenu"));
        QAction* replace = menu_->addAction(QStringLiteral("Изменить Акт"));
        replace->setData(kReplaceFileCommand);
        connect(replace, &QAction::triggered, this, [this] { ReplaceFile(); });
    }
    menu_->popup(QCursor::pos());
}

void CObjectPage::ReplaceFile() {
    if (remembered_ == kPictureAction || remembered_ == kDocumentAction)
        fileRow(remembered_, true);
}

void CObjectPage::fileRow(int actionCode, bool replace) {
    const FileRow file = fileRowOf(actionCode);
    std::string path = grid()->GetTextByName(file.column, valueColumn());
    if (path.empty() || replace) {
        const std::string chosen =
            chooseFile(window(), file.filter, file.suffix, replace ? qs(path) : QString());
        if (chosen.empty())
            return;
        // A read-only window opens the chosen file and stores nothing.
        if (exportSession().isEdit != 0) {
            if (!StoreField(chosen, file.column))
                return;
            grid()->SetTextByName(file.column, valueColumn(), chosen);
        }
        path = chosen;
    }
    openPath(path);
}

void CObjectPage::openPath(const std::string& path) {
    if (path.empty())
        return;
    if (!openFile(path))
        showLibraryMessage("Не могу открыть\n" + path);
}

void CObjectPage::colourRow() {
    if (exportSession().isEdit == 0)
        return;
    const std::string stored = grid()->GetTextByName(kColourColumn, valueColumn());
    QColor colour = colourOfStored(text::parseLong(stored));
    if (!chooseColour(window(), colour))
        return;
    const std::string chosen = std::to_string(storedOfColour(colour));
    if (StoreField(chosen, kColourColumn))
        grid()->SetTextByName(kColourColumn, valueColumn(), chosen);
}

CMainDlg_ANY::CMainDlg_ANY(std::string table, CDatabaseSet* databases, int* key, QWidget* parent)
    : CObjectPage(ObjectPageKind::Any, databases, key ? *key : 0, parent) {
    setObjectName(QStringLiteral("CMainDlg_ANY"));
    tableName = std::move(table);
    helpTableName = "Help_" + tableName;
    pageDatabase = SchemeDatabase;
    // The key column is the table's first column.
    try {
        if (!databases)
            throw dao::DaoException(0, "");
        dao::Database& db = databaseSet()->database(SchemeDatabase);
        const dao::TableDef definition = db.tableDef(db.resolveTableName(tableName));
        if (!definition.fields.empty())
            keyFieldName = definition.fields.front().name;
    } catch (const dao::DaoException&) {
        keyFieldName.clear();
    }
    if (keyFieldName.empty())
        return;
    int number = recordNumber();
    if (EnsureRecord(number) && key)
        *key = number;
}

std::string CMainDlg_ANY::TitleSuffix() {
    std::string values[6];
    const char* names[6] = {"kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2"};
    for (int index = 0; index < 6; ++index)
        if (!ReadTextField(values[index], names[index]))
            values[index].clear(); // a missing column reads as empty
    if (values[1].empty())
        return {};
    return " (" + values[0] + " " + values[1] + " " + values[2] + " - " + values[3] + " " + values[4] + " " +
           values[5] + ")";
}

std::string CMainDlg_ANY::Title() {
    return tableName + TitleSuffix();
}

CMainDlg_MAP::CMainDlg_MAP(CDatabaseSet* databases, const AddTableEntry& entry, QWidget* parent)
    : CObjectPage(ObjectPageKind::Map, databases, entry.value, parent) {
    setObjectName(QStringLiteral("CMainDlg_MAP"));
    exportSession().mapDatabasePath = entry.first;
    if (databases)
        databases->setMapDatabasePath(entry.first);
    tableName = entry.second;
    helpTableName = "Help_" + tableName;
    keyFieldName = kMapKeyColumn;
    pageDatabase = MapDatabase;
}

std::string CMainDlg_MAP::Title() {
    return tableName;
}

std::unique_ptr<CMainDlg_ANY> makeGenericObjectPage(const std::string& table, CDatabaseSet* databases,
                                                    int* key) {
    // The kind comes from outside: only a table of the scheme opens a page.
    if (!data::schemeTable(table)) {
        showLibraryMessage("Нет таблицы \"" + table + "\" в базе данных схемы: окно объекта не открыто.");
        return nullptr;
    }
    return std::make_unique<CMainDlg_ANY>(table, databases, key);
}

void registerMapObjectPages() {
    setMapPageFactory([](CDatabaseSet* databases, const AddTableEntry& entry) -> QWidget* {
        return new CMainDlg_MAP(databases, entry);
    });
}

} // namespace pelta::dialogs::generic
