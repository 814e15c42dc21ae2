/*
 * Shows a database table in one or more grid tabs and carries out its menu: filtering, sorting,
 * deleting, formatting, freezing, printing, copying and export. The constructor builds the menu,
 * reads the stored layout and calls LoadTable, which opens the database, creates the tabs and has
 * buildTab fill them. Vectors indexed by tab number keep model, grid, frozen panes, calendar
 * columns and query in step. Filtering and the sort command first call collectLayout, which keeps
 * widths and hidden columns by field name, and restoreColumns puts them back. Closing commits an
 * open editor through finishEditing, then writes the layout file.
 */
#include "results/gui/tablewindow.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <filesystem>

#include "dbaccess/databaseopen.h"
#include "exchange/excelsink.h"
#include "exchange/gui/workbookviewer.h"
#include "model/schemelockfile.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/fs/folders.h"
#include "platform/prompt/prompter.h"
#include "results/backuprestore.h"
#include "results/columnrules.h"
#include "results/gui/frozenpanes.h"
#include "results/gui/tablehelpdlg.h"
#include "results/gui/tableprint.h"
#include "results/gui/tablewindowowner.h"
#include "results/lookupfilelists.h"
#include "results/tableexport.h"
#include "results/tablehelp.h"
#include "results/tablerecordmodel.h"

namespace pelta::results {

namespace {

// The calendar command's tip while the current column holds dates.
const QString kCalendarTip = QStringLiteral("Изменение значения поля типа ДАТА с помощью календаря");

void tell(const std::string& text) {
    prompt::prompter().messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
}

// Editors of the grid: a drop-down of a coded column's list, or a line whose
// input the field's type and size allow.
class CellDelegate : public QStyledItemDelegate {
public:
    // The delegate borrows the window and asks it for calendars and formats at the moment of
    // editing or painting, so later changes need no new delegate. The tab number must be the one
    // the grid has in the window's vectors, because calendar columns are kept per tab.
    CellDelegate(const TableWindow* window, int tab, QObject* parent)
        : QStyledItemDelegate(parent), window_(window), tab_(tab) {}

    // The editor is chosen in a fixed order: calendar, then value list, then a text line. A date
    // column with the calendar switched on therefore gets the date editor even if it also has a
    // list. setEditorData and setModelData recognise the editor by its class, so a new kind of
    // editor needs a branch in both unless the base delegate can handle it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const auto* rows = qobject_cast<const TableRecordModel*>(index.model());
        if (!rows)
            return QStyledItemDelegate::createEditor(parent, option, index);
        if (window_->hasCalendar(tab_, index.column())) {
            auto* date = new QDateEdit(parent);
            date->setCalendarPopup(true);
            date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
            return date;
        }
        if (const ValueList* list = rows->valueList(index.column())) {
            auto* box = new QComboBox(parent);
            // The item shows code and text, but its user data is the bare code, and that is what
            // gets looked up and written back. For code "3" with text "abc" the box shows "3", a
            // tab and "abc", while the cell receives "3". Without a text the tab is left out.
            for (const ValueListRow& row : list->rows) {
                QString shown = QString::fromStdString(row.code);
                if (!row.text.empty())
                    shown += QLatin1Char('\t') + QString::fromStdString(row.text);
                box->addItem(shown, QString::fromStdString(row.code));
            }
            return box;
        }
        auto* line = new QLineEdit(parent);
        const dao::FieldDef& field = rows->field(index.column());
        switch (field.type) {
        case dao::DataType::Integer:
            // The limits are those of a signed 16-bit number, so 32768 cannot be entered here
            // although it fits an int.
            line->setValidator(new QIntValidator(-32768, 32767, line));
            break;
        case dao::DataType::Long:
            // Without explicit limits QIntValidator accepts the full int range, which on the usual
            // platforms is the signed 32-bit range of a Long.
            line->setValidator(new QIntValidator(line));
            break;
        case dao::DataType::Text:
            // A field that reports no size falls back to the general text limit; passing 0 to
            // setMaxLength would let nothing be typed.
            line->setMaxLength(field.size > 0 ? field.size : dao::kMaxTextSize);
            break;
        default:
            break;
        }
        return line;
    }

    // The base call fills the option from the model first, so the column format set afterwards
    // wins over what the model gives. Formats are looked up by field name and not by column
    // number, which makes one format serve the same field in each tab.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* rows = qobject_cast<const TableRecordModel*>(index.model());
        if (!rows || !rows->isOpen())
            return;
        if (const CellFormat* format = window_->columnFormat(rows->fieldName(index.column()))) {
            option->font = format->font;
            option->displayAlignment = format->alignment;
        }
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            // Taking the first ten characters cuts off a time part: text of the form "dd.MM.yyyy
            // hh:mm" leaves just the date. If that does not parse, the same ten characters are
            // tried as an ISO date, yyyy-MM-dd. When both fail, as with an empty cell, the editor
            // starts at today's date, and committing it writes that date.
            const QString text = index.data(Qt::EditRole).toString();
            QDate day = QDate::fromString(text.left(10), QStringLiteral("dd.MM.yyyy"));
            if (!day.isValid())
                day = QDate::fromString(text.left(10), Qt::ISODate);
            date->setDate(day.isValid() ? day : QDate::currentDate());
            return;
        }
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // findData returns -1 for a value that is not in the list, which leaves the box with
            // nothing chosen. setModelData relies on this.
            const int at = box->findData(index.data(Qt::EditRole));
            box->setCurrentIndex(at);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            model->setData(index, date->date().toString(QStringLiteral("dd.MM.yyyy")), Qt::EditRole);
            return;
        }
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // An index of -1 means that nothing was chosen, so the cell keeps its value. This is
            // how a value missing from the list survives opening and closing the editor.
            if (box->currentIndex() >= 0)
                model->setData(index, box->currentData(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    const TableWindow* window_;
    int tab_;
};

// Finds a file in the folder whatever the case of its name, and otherwise returns the path the
// file would have, so the caller's open fails with an ordinary error. The name has to be UTF-8.
std::string inProgramFolder(const std::string& folder, const char* name) {
    const std::filesystem::path base(folder);
    const std::string file(name);
    if (auto found = fs::findNoCase(base, file))
        return found->string();
    // The char8_t string tells std::filesystem that the name is UTF-8. A plain char string would
    // be read in the native narrow encoding, which on Windows can garble the Cyrillic file name
    // passed here.
    return (base / std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name)))).string();
}

} // namespace

// The order of steps matters. The menu comes first because the toolbar below reuses its actions,
// and the layout is read before LoadTable because applyColumns and restoreColumns take widths,
// hidden flags and the font size from it.
TableWindow::TableWindow(TableWindowRequest request, TableWindowEnvironment environment, QWidget* parent)
    : QWidget(parent), request_(std::move(request)), environment_(std::move(environment)),
      tabs_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("TableWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    undo_ = new QUndoStack(this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    buildMenu(box);
    auto* tools = new QToolBar(this);
    // action() returns null for an unknown id, so a command listed here must have been registered
    // by buildMenu beforehand.
    for (int id : {tablecommand::showAll, tablecommand::showLayers, tablecommand::query, tablecommand::sort,
                   tablecommand::goToScheme, tablecommand::exportWorkbook})
        tools->addAction(action(id));
    QAction* help = action(tablecommand::fieldHelp);
    tools->addAction(help);
    restoreAction_ = tools->addAction(QStringLiteral("Восстановить из копии"));
    restoreAction_->setToolTip(
        QStringLiteral("Отменить выполненное действие по изменению значения  таблицы"));
    restoreAction_->setEnabled(canRestoreBackup());
    connect(restoreAction_, &QAction::triggered, this, &TableWindow::RestoreBackup);
    box->addWidget(tools);
    box->addWidget(tabs_);
    tabs_->setTabPosition(QTabWidget::South);

    // The print defaults go in first and the table's own file is read over them into the same
    // object.
    applyPrintDefaults(layout_);
    const LayoutRead read = readTableLayout(layoutFileToRead(request_.m_strTable), layout_);
    if (read == LayoutRead::NewerSchema || read == LayoutRead::Damaged)
        tell("Файл вида таблицы \"" + request_.m_strTable +
             "\" не может быть прочитан: он поврежден или записан более новой версией программы. "
             "Таблица открыта с видом по умолчанию.");
    // Stored formats go straight into formats_ and not through the undo stack, so undo cannot step
    // back past the state the window opened with. Parts that were not stored keep the window's
    // font: with an empty family, size 12 and bold set, the column gets the window's family at 12
    // points in bold.
    for (const auto& [field, column] : layout_.columns)
        if (column.hasFormat()) {
            CellFormat format;
            format.font = font();
            if (!column.fontFamily.empty())
                format.font.setFamily(QString::fromStdString(column.fontFamily));
            if (column.fontPointSize > 0)
                format.font.setPointSize(column.fontPointSize);
            format.font.setBold(column.bold);
            format.font.setItalic(column.italic);
            if (column.alignment != 0)
                format.alignment = Qt::Alignment(column.alignment);
            formats_[field] = format;
        }
    LoadTable();
    // This is connected after LoadTable, so adding the first tab does not trigger updateCommands
    // while the tabs are still being built. The explicit call that follows sets the first state.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { updateCommands(); });
    updateCommands();
}

// The models are child objects, and Qt deletes children after the members of this class are gone.
// Without closing them here they would outlive ownDatabase_ while still open on it.
TableWindow::~TableWindow() {
    for (TableRecordModel* rows : models_)
        rows->close();
}

// Gives null for a number outside the tabs, which lets callers pass currentTab() unchecked and
// test the result. model() follows the same rule, so in most commands a non-null grid vouches for
// the model too.
QTableView* TableWindow::grid(int tab) const {
    return tab >= 0 && tab < tabCount() ? grids_[tab] : nullptr;
}

TableRecordModel* TableWindow::model(int tab) const {
    return tab >= 0 && tab < tabCount() ? models_[tab] : nullptr;
}

// Must be kept in line with helpDatabaseByKind: a new kind with a database of its own needs a case
// in both, or its captions are looked up in the wrong help database.
std::string TableWindow::databasePathByKind() const {
    switch (request_.m_nKind) {
    case TableKind::Reference:
        return request_.m_strReferenceDatabase;
    case TableKind::StandardEquipment:
        return request_.m_strStandardDatabase;
    default:
        return request_.m_strDatabase;
    }
}

std::string TableWindow::helpDatabaseByKind() const {
    switch (request_.m_nKind) {
    case TableKind::Reference:
        return request_.m_strReferenceHelpDatabase;
    case TableKind::StandardEquipment:
        return request_.m_strStandardHelpDatabase;
    default:
        return request_.m_strHelpDatabase;
    }
}

// Can be run again on a living window, as RestoreBackup does. A database that is already set is
// kept, existing tabs are reused and missing ones are added; after that the rows of each tab are
// opened anew.
void TableWindow::LoadTable() {
    setWindowTitle(QString::fromStdString(tableWindowTitle(request_)));
    if (!database_) {
        // A connection handed over in the request is only borrowed. ownDatabase_ stays empty in
        // that case, and RestoreBackup uses this to tell whether the connection is its own to
        // close.
        if (request_.m_pOpenDatabase) {
            database_ = request_.m_pOpenDatabase;
        } else {
            const std::string path = databasePathByKind();
            auto database = std::make_unique<dao::Database>();
            try {
                dao::OpenOptions options;
                // A database the user cannot write is shown read-only.
                const QFileInfo file(QString::fromStdString(path));
                options.readOnly = request_.m_bReadOnly || (file.exists() && !file.isWritable());
                options.password = dbaccess::sessionPassword(path);
                database->open(path, options);
                // The connection becomes a member after open has succeeded. If open throws,
                // database_ stays null, buildTab returns at once for each tab, and the next
                // LoadTable tries again.
                ownDatabase_ = std::move(database);
                database_ = ownDatabase_.get();
            } catch (const dao::DaoException& failure) {
                tell("Сообщение 3 " + failure.description());
            }
        }
    }
    const int count = tableTabCount(request_);
    tabQueries_ = buildTabQueries(request_, count);
    // The vectors grow together, one entry per pass, so that a tab number is valid in each of
    // them. tabCount() is read before the new entries are pushed, so it is the number of the tab
    // being made: 0 on the first pass, 1 on the second.
    while (tabCount() < count) {
        auto* rows = new TableRecordModel(this);
        auto* view = new QTableView(tabs_);
        view->setObjectName(QStringLiteral("TableGrid%1").arg(tabCount()));
        // The model has to be set before the selection signals are connected further down, because
        // setModel gives the view a new selection model and connections to the previous one would
        // go silent.
        view->setModel(rows);
        view->setItemDelegate(new CellDelegate(this, tabCount(), view));
        view->setSelectionBehavior(QAbstractItemView::SelectItems);
        // Qt's own sorting would react to a single click on a header. It is switched off, and a
        // double click sorts through the model instead.
        view->setSortingEnabled(false);
        view->horizontalHeader()->setSectionsClickable(true);
        // Rows of one height: the grid never measures the rows it does not show.
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
        view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
        // The number is copied into the lambdas, which keeps each grid's signals tied to its own
        // tab whichever tab is in front.
        const int tab = tabCount();
        connect(view->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
                [this, tab](int column) { model(tab)->sortByColumn(column); });
        connect(rows, &TableRecordModel::writeRefused, this,
                [](const QString& reason) { tell(reason.toStdString()); });
        grids_.push_back(view);
        models_.push_back(rows);
        frozen_.push_back(new FrozenPanes(view));
        calendars_.emplace_back();
        queries_.emplace_back();
        tabs_->addTab(view, tab == 0 ? QStringLiteral("Все") : QStringLiteral("Выделенные"));
        connect(view->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
                [this, tab](const QModelIndex& current) { showColumnStatusHelp(tab, current.column()); });
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { updateCommands(); });
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { updateCommands(); });
    }
    tabs_->setTabBarAutoHide(false);
    for (int tab = 0; tab < tabCount(); ++tab)
        buildTab(tab);
}

// Opens the rows of one tab and then sets up its columns and its current cell. The failure text is
// put in front of the database's message, so each caller can mark its own kind of error. The tabs'
// entries must already exist; LoadTable sees to that.
void TableWindow::buildTab(int tab, const char* failure) {
    TableRecordModel* rows = models_[tab];
    QTableView* view = grids_[tab];
    if (!database_)
        return;
    // The window opened on a record finds its row among all rows at once.
    std::optional<dao::OpenOptions> countOptions;
    // With a record number the options stay empty, so no background count is requested and
    // rowOfKey below can search the complete set. Otherwise the count gets options of its own,
    // read-only and with the same password as the main connection.
    if (request_.m_nRecord <= 0) {
        countOptions.emplace();
        countOptions->readOnly = true;
        countOptions->password = dbaccess::sessionPassword(database_->path());
    }
    rows->setCountInBackground(countOptions);
    try {
        // A query set by reopenFirstTab takes the place of the tab's original one and stays in
        // force. A LoadTable after a restore therefore shows the same filtered rows again.
        if (queries_[tab]) {
            rows->open(*database_, queries_[tab]->statement, queries_[tab]->sort);
        } else {
            const SplitQuery query = splitOrderBy(tabQueries_[tab]);
            rows->open(*database_, query.sql, query.sort);
        }
    } catch (const dao::DaoException& error) {
        tell(failure + error.description());
        // The grid shows what the rows hold: nothing.
        return;
    }
    rows->setReadOnly(request_.m_bReadOnly);
    if (request_.m_nKind == TableKind::Scheme && !request_.m_bReadOnly) {
        const std::string database = database_->path();
        // The guard is called by the model later, so it captures a copy of the path and not a
        // reference to the window. An empty result means that writing is refused, with the cause
        // in reason; a non-empty one holds the scheme locked for as long as the caller keeps it.
        rows->setWriteGuard([database](std::string& reason) -> TableRecordModel::WriteLock {
            auto lockFile = std::make_shared<model::SchemeLockFile>();
            if (!lockFile->Open(database)) {
                reason = "Нет доступа к файлу блокировки схемы " + database;
                return {};
            }
            fs::LockOptions options;
            options.attempts = 3;
            auto lock = std::make_shared<fs::RangeLock>(
                lockFile->Lock(options, model::SchemeLockFile::ThisInstance()));
            if (!lock->held()) {
                const std::string holder = lockFile->Holder();
                reason = "Схема занята" + (holder.empty() ? std::string() : ": " + holder);
                return {};
            }
            // File and lock travel in one object because the lock depends on the file staying
            // open. A pair destroys its second member first, so the lock is released before the
            // lock file goes.
            return std::make_shared<
                std::pair<std::shared_ptr<model::SchemeLockFile>, std::shared_ptr<fs::RangeLock>>>(lockFile,
                                                                                                   lock);
        });
    }
    // applyColumns comes first because it gives default widths to columns the layout does not
    // name; restoreColumns then sets the stored widths and hidden flags for the others. Both need
    // the opened rows, since they work from field names.
    applyColumns(tab);
    restoreColumns(tab);
    // A requested record becomes the current row and is scrolled to the top; if its key is not
    // found, the current cell is left alone. Without a request, a scheme table starts in column 1,
    // since applyColumns makes column 0 read-only unless a lookup rule says otherwise.
    if (request_.m_nRecord > 0) {
        const int row = rows->rowOfKey(request_.m_nRecord);
        if (row >= 0) {
            view->setCurrentIndex(rows->index(row, 0));
            view->scrollTo(rows->index(row, 0), QAbstractItemView::PositionAtTop);
        }
    } else if (request_.m_nKind == TableKind::Scheme && rows->rowCount() > 0 && rows->columnCount() > 1) {
        view->setCurrentIndex(rows->index(0, 1));
    }
}

// Works out captions, write access, value lists and default widths for the open columns of a tab.
// It runs after each successful opening, so what it sets must not depend on an earlier run. The
// vectors it builds are indexed by logical column number.
void TableWindow::applyColumns(int tab) {
    TableRecordModel* rows = models_[tab];
    QTableView* view = grids_[tab];
    const int columns = rows->columnCount();
    std::vector<std::string> fields, helpTables;
    for (int column = 0; column < columns; ++column) {
        fields.push_back(rows->fieldName(column));
        std::string helpTable = request_.m_strTable;
        // By default a column's help is looked for under the table of the request. With help by
        // source table it comes from the table the field was read from, if that is known. The
        // check for ITOG2_OUT stands last and so overrides both.
        if (request_.m_bHelpBySourceTable && !rows->field(column).sourceTable.empty())
            helpTable = rows->field(column).sourceTable;
        if (request_.m_strTable == "ITOG2_OUT")
            helpTable = "ITOG2_OUT";
        helpTables.push_back(helpTable);
    }
    const std::vector<ColumnCaption> captions =
        columnCaptions(helpDatabaseByKind(), request_.m_nKind, helpTables, fields);
    const std::string table = request_.m_strTable;
    const std::string auxiliary = inProgramFolder(environment_.programFolder, "Вспомогат.mdb");
    // The lambda refers to the local path, which is enough because the reader is used within this
    // method. It expects at least three names: code, text and extra. A column that is not found
    // gives empty texts, and a database error ends the reading quietly with the rows collected so
    // far, possibly none.
    const AuxiliaryReader reader = [&auxiliary](const std::string& source,
                                                const std::vector<std::string>& names) {
        std::vector<ValueListRow> list;
        try {
            dao::Database database;
            dao::OpenOptions options;
            options.readOnly = true;
            database.open(auxiliary, options);
            dao::Recordset records(database);
            records.open("SELECT * FROM [" + source + "]", dao::RecordsetType::Snapshot, dao::ReadOnly);
            const int code = records.fieldIndex(names[0]), text = records.fieldIndex(names[1]),
                      extra = records.fieldIndex(names[2]);
            for (; !records.isEOF(); records.moveNext())
                list.push_back({code < 0 ? std::string() : records.value(code).toText(),
                                text < 0 ? std::string() : records.value(text).toText(),
                                extra < 0 ? std::string() : records.value(extra).toText()});
        } catch (const dao::DaoException&) {
        }
        return list;
    };
    for (int column = 0; column < columns; ++column) {
        rows->setCaption(column, QString::fromStdString(captions[column].caption),
                         QString::fromStdString(captions[column].hint));
        const std::string& name = fields[column];
        // Later rules override earlier ones. Without full editing, a column that is not free
        // starts read-only; the first column of a scheme table is then locked in any case; a
        // lookup rule has the last word. So column 0 of a scheme table with full editing goes from
        // writable to read-only, and an Editable rule makes it writable again.
        bool readOnly = !request_.m_bFullEdit && !isFreeColumn(name);
        if (request_.m_nKind == TableKind::Scheme && column == 0)
            readOnly = true;
        const LookupRule rule = lookupRule(table, name);
        if (rule.effect == LookupRule::Effect::ReadOnly)
            readOnly = true;
        else if (rule.effect == LookupRule::Effect::Editable)
            readOnly = false;
        rows->setColumnReadOnly(column, readOnly);
        // The fixed list is set for every column, even when there is none. The lists read from
        // files below come later and replace it for the columns they name.
        rows->setValueList(column, fixedValueList(table, name, reader));
    }
    LookupSources sources;
    sources.programFolder = environment_.programFolder;
    sources.mainDatabase = request_.m_strDatabase;
    sources.psDatabase = environment_.psDatabase;
    sources.schemeDatabase = request_.m_pOwnerView ? environment_.schemeDatabase : std::string();
    sources.mapLayerDatabase = environment_.mapLayerDatabase;
    try {
        LookupFileLists lists = readLookupFileLists(lookupFileOf(environment_.programFolder, table), sources);
        for (auto& [name, list] : lists.lists) {
            // The names are compared as QString because case-insensitive matching has to work for
            // Cyrillic letters as well. The first matching column gets the list; a list whose name
            // matches no column is dropped without a message.
            const int column = [&] {
                for (int at = 0; at < columns; ++at)
                    if (QString::fromStdString(fields[at])
                            .compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
                        return at;
                return -1;
            }();
            if (column >= 0)
                rows->setValueList(column, std::move(list));
        }
        for (const std::string& warning : lists.warnings)
            tell(warning);
    } catch (const LookupSourceError& failure) {
        tell("Сообщение 4 " + std::string(failure.what()));
    }
    // The stored layout: widths, hidden columns (restoreColumns), font; a column it
    // does not name gets the width of its caption.
    for (int column = 0; column < columns; ++column)
        if (!layout_.columns.contains(fields[column]))
            view->setColumnWidth(column, std::clamp(view->fontMetrics().horizontalAdvance(
                                                        QString::fromStdString(captions[column].caption)) +
                                                        16,
                                                    72, 260));
    if (layout_.fontPointSize > 0) {
        QFont font = view->font();
        font.setPointSize(layout_.fontPointSize);
        view->setFont(font);
    }
    if (request_.m_bReadOnly)
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Runs whenever the current column changes, so it has to stay cheap. Pairs of table and caption
// without help are remembered in helpMisses_ and not looked up again; texts that were found are
// read anew each time. The status line gets "-1" when there is no help.
void TableWindow::showColumnStatusHelp(int tab, int column) {
    if (!environment_.statusText || column < 0)
        return;
    QString text = QStringLiteral("-1");
    const std::string caption =
        captionBeforeUnit(model(tab)->headerData(column, Qt::Horizontal).toString().toStdString());
    // A column without help is not asked again; the others still are.
    const std::string table = tableToShow(tab, column);
    // The tab character separates the two parts, so that different pairs of table and caption do
    // not run together into the same key.
    const std::string key = table + '\t' + caption;
    if (!helpMisses_.contains(key)) {
        const std::string help = readColumnStatusHelp(helpDatabaseByKind(), table, caption);
        if (help.empty())
            helpMisses_.insert(key);
        else
            text = QString::fromStdString(help);
    }
    environment_.statusText(text);
}

void TableWindow::showCurrentFieldHelp() {
    const int tab = currentTab();
    QTableView* view = grid(tab);
    if (!view || !model(tab)->isOpen() || !view->currentIndex().isValid())
        return;
    const int column = view->currentIndex().column();
    const std::string caption =
        captionBeforeUnit(model(tab)->headerData(column, Qt::Horizontal).toString().toStdString());
    const std::string text = readHelpValue(helpDatabaseByKind(), "Help_" + tableToShow(tab, column), "Name",
                                           caption, "HelpShiftF1");
    CTableHelpDlg dialog(this, QString::fromStdString(text), QString());
    dialog.setObjectName(QStringLiteral("FieldHelp"));
    dialog.exec();
}

// Brings open editors to an end, so that the commands that follow work on committed values.
// Callers must stop when it returns false, because an edit is then still open. Grids before the
// refusing one may already have been committed.
bool TableWindow::finishEditing() {
    for (QTableView* view : grids_) {
        QWidget* editor = view->indexWidget(view->currentIndex());
        if (!editor) {
            // If the current cell reports no editor, the focused widget counts as one when it lies
            // inside this grid's viewport.
            QWidget* focus = QApplication::focusWidget();
            if (focus && view->viewport()->isAncestorOf(focus))
                editor = focus;
        }
        if (!editor)
            continue;
        // A line whose text its field cannot take keeps the edit open.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && !line->hasAcceptableInput())
            return false;
        // Committing has to come first, because closing takes away the editor whose contents are
        // to be written.
        emit view->itemDelegate()->commitData(editor);
        emit view->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    return true;
}

// Copies the state of the first tab into layout_; the min() makes this a no-op when there are no
// tabs. Fields that are not among the open columns keep their earlier entries, so a query that
// shows fewer columns does not erase what was stored for the rest.
void TableWindow::collectLayout() {
    for (int tab = 0; tab < std::min(1, tabCount()); ++tab) {
        TableRecordModel* rows = models_[tab];
        QTableView* view = grids_[tab];
        for (int column = 0; column < rows->columnCount(); ++column) {
            ColumnLayout& stored = layout_.columns[rows->fieldName(column)];
            // Qt reports width 0 for a hidden column, and that is what gets stored. restoreColumns
            // takes over only widths above 0, and applyVisibleColumns gives a column that is still
            // 0 wide when shown a width of 72.
            stored.width = view->columnWidth(column);
            stored.hidden = view->isColumnHidden(column);
            const ValueList* list = rows->valueList(column);
            stored.listSource = list ? list->source : ValueListSource::None;
            const CellFormat* format = columnFormat(rows->fieldName(column));
            stored.fontFamily = format ? format->font.family().toStdString() : std::string();
            stored.fontPointSize = format ? format->font.pointSize() : 0;
            stored.bold = format && format->font.bold();
            stored.italic = format && format->font.italic();
            stored.alignment = format ? static_cast<int>(format->alignment) : 0;
        }
    }
}

// An error return and an exception end in the same message and the same false, so callers need not
// catch anything derived from std::exception.
bool TableWindow::saveLayout() {
    collectLayout();
    std::string error;
    try {
        if (writeTableLayout(layoutFileToWrite(request_.m_strTable), layout_, error))
            return true;
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    tell("Вид таблицы не сохранен: " + error);
    return false;
}

bool TableWindow::canRestoreBackup() const {
    return results::canRestoreBackup(request_.m_strDatabase);
}

// Asks whether a restore is possible once more, although the button's state already reflects it:
// that state was set when the window was built, and the files can have changed since.
void TableWindow::RestoreBackup() {
    if (!canRestoreBackup())
        return;
    const std::string database = request_.m_strReferenceDatabase;
    if (prompt::prompter().messageBox(
            "Заменить " + database + " его резервной копией " + backupPathOf(database) + "?", "",
            prompt::Buttons::OkCancel, prompt::Icon::Question, prompt::Answer::Cancel) != prompt::Answer::Ok)
        return;
    // No connection may stay open on the file being replaced.
    const bool ownsIt = ownDatabase_ && ownDatabase_->path() == database;
    // The models go first, since they are open on the connection that may be destroyed next.
    // Clearing database_ along with its owner prevents a dangling pointer and makes LoadTable open
    // the file again.
    for (TableRecordModel* rows : models_)
        rows->close();
    if (ownsIt) {
        ownDatabase_.reset();
        database_ = nullptr;
    }
    std::string error;
    switch (restoreBackup(database, error)) {
    case RestoreResult::Restored:
        tell("База данных восстановлена из резервной копии " + backupPathOf(database));
        break;
    case RestoreResult::NoBackup:
        tell("Резервная копия " + backupPathOf(database) + " не найдена; база данных не изменена");
        break;
    case RestoreResult::Failed:
        tell("База данных не восстановлена: " + error);
        break;
    }
    // The rows were closed above whatever the outcome, so the window is filled again after a
    // failed restore as well.
    LoadTable();
}

// A refused edit keeps the window open; OpenTableWindow sees this as a failed close. A failed
// saveLayout, in contrast, shows its message and does not stop the closing.
void TableWindow::closeEvent(QCloseEvent* event) {
    if (!finishEditing()) {
        event->ignore();
        return;
    }
    saveLayout();
    event->accept();
}

// The result is a separate list, so a caller may close windows while going through it. Subwindows
// that hold some other widget are skipped.
std::vector<TableWindow*> tableWindows(QMdiArea* area) {
    std::vector<TableWindow*> windows;
    for (QMdiSubWindow* sub : area->subWindowList())
        if (auto* window = qobject_cast<TableWindow*>(sub->widget()))
            windows.push_back(window);
    return windows;
}

// Keeps to one window per table, comparing names without regard to case. Returns null when the
// existing window would not close because of an unfinished edit, so callers must check the result.
TableWindow* OpenTableWindow(QMdiArea* area, const TableWindowRequest& request,
                             const TableWindowEnvironment& environment) {
    for (TableWindow* open : tableWindows(area)) {
        if (QString::fromStdString(open->tableName())
                .compare(QString::fromStdString(request.m_strTable), Qt::CaseInsensitive) != 0)
            continue;
        // Its closing saves its layout first.
        QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(open->parentWidget());
        // The old window has to close before the new one is built, because the new constructor
        // reads the layout file that the old one writes while closing.
        if (sub && !sub->close())
            return nullptr;
    }
    auto* window = new TableWindow(request, environment);
    QMdiSubWindow* sub = area->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(window->windowTitle());
    sub->showMaximized();
    area->setActiveSubWindow(sub);
    return window;
}

// The commands -------------------------------------------------------------

namespace {

// One change of the format of some columns, undone as a whole.
class FormatColumnsStep : public QUndoCommand {
public:
    // The previous formats are taken down here, before the first redo changes them. An empty entry
    // records that the field had no format of its own, so that undo can remove it again. The map
    // is held by reference and belongs to the window.
    FormatColumnsStep(std::map<std::string, CellFormat>& formats, std::vector<std::string> fields,
                      const CellFormat& format, std::function<void()> repaint)
        : QUndoCommand(QStringLiteral("Формат столбца")), formats_(formats), fields_(std::move(fields)),
          format_(format), repaint_(std::move(repaint)) {
        for (const std::string& field : fields_) {
            const auto found = formats_.find(field);
            before_.push_back(found == formats_.end() ? std::nullopt
                                                      : std::optional<CellFormat>(found->second));
        }
    }
    // QUndoStack calls this once as soon as the step is pushed, so pushing is also what applies
    // the format the first time.
    void redo() override {
        for (const std::string& field : fields_)
            formats_[field] = format_;
        repaint_();
    }
    // before_ runs parallel to fields_. A field without an earlier format is erased and not set to
    // a default, since a missing entry is what makes the delegate leave the cell as the grid draws
    // it.
    void undo() override {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (before_[i])
                formats_[fields_[i]] = *before_[i];
            else
                formats_.erase(fields_[i]);
        }
        repaint_();
    }

private:
    std::map<std::string, CellFormat>& formats_;
    std::vector<std::string> fields_;
    std::vector<std::optional<CellFormat>> before_;
    CellFormat format_;
    std::function<void()> repaint_;
};

// Page sizes are stored by Qt's key string, so the matching id is found by trying them in turn. An
// unknown or empty key leaves A4. The margins are given in millimetres and in the order left, top,
// right, bottom, as QMarginsF expects.
void applyPage(QPrinter& printer, const PageLayout& page) {
    QPageSize size(QPageSize::A4);
    for (int id = 0; id <= static_cast<int>(QPageSize::LastPageSize); ++id)
        if (QPageSize::key(static_cast<QPageSize::PageSizeId>(id)).toStdString() == page.pageSize) {
            size = QPageSize(static_cast<QPageSize::PageSizeId>(id));
            break;
        }
    printer.setPageLayout(QPageLayout(size, page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(page.left, page.top, page.right, page.bottom),
                                      QPageLayout::Millimeter));
}

// The counterpart of applyPage: the same key and the same unit must be used here, or a stored page
// would come back changed.
PageLayout pageOf(const QPrinter& printer) {
    PageLayout page;
    const QPageLayout layout = printer.pageLayout();
    page.landscape = layout.orientation() == QPageLayout::Landscape;
    page.pageSize = QPageSize::key(layout.pageSize().id()).toStdString();
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    page.left = margins.left();
    page.top = margins.top();
    page.right = margins.right();
    page.bottom = margins.bottom();
    return page;
}

} // namespace

// Creates the menu bar and registers the commands in actions_ by id. action(), the toolbar and
// updateCommands depend on that, so a command whose state they manage has to be added here.
void TableWindow::buildMenu(QVBoxLayout* box) {
    namespace c = tablecommand;
    auto* bar = new QMenuBar(this);
    bar->setNativeMenuBar(false);
    box->addWidget(bar);
    // The prompt may hold two texts separated by a line break: the first goes to the status line,
    // the last to the tooltip. Without a line break both are the same. In the copy command the
    // part after the break, "Копировать", becomes the tooltip.
    auto add = [this](QMenu* menu, int id, const QString& text, const QString& prompt, auto slot,
                      const QKeySequence& key = {}) {
        auto* command = new QAction(text, this);
        command->setObjectName(QStringLiteral("command%1").arg(id));
        command->setStatusTip(prompt.section(QLatin1Char('\n'), 0, 0));
        command->setToolTip(prompt.section(QLatin1Char('\n'), -1));
        if (!key.isEmpty()) {
            command->setShortcut(key);
            // The shortcut works while the focus is inside this window, so several open table
            // windows do not compete for the same keys. For that the action must also be added to
            // the window itself, because this context refers to the widgets the action belongs to.
            command->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(command);
        }
        if (menu)
            menu->addAction(command);
        connect(command, &QAction::triggered, this, slot);
        actions_[id] = command;
        return command;
    };
    QMenu* edit = bar->addMenu(QStringLiteral("Правка"));
    add(
        edit, c::copy, QStringLiteral("&Копировать"),
        QStringLiteral("Сохранить выделение в буфере обмена\nКопировать"), [this] { copySelection(); },
        QKeySequence::Copy);
    add(
        edit, c::selectAll, QStringLiteral("Выделить все"), QStringLiteral("Выделить весь документ"),
        [this] { grid(currentTab())->selectAll(); }, QKeySequence(Qt::CTRL | Qt::Key_A));
    // The undo action comes from the stack, which switches it on and off by itself. It is
    // therefore not in actions_, and updateCommands does not touch it.
    QAction* undo = undo_->createUndoAction(this, QStringLiteral("Отменить"));
    undo->setShortcut(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(undo);
    edit->addAction(undo);
    add(
        edit, c::deleteRows, QStringLiteral("Удалить строки"),
        QStringLiteral("Удалить выделенные строки таблицы"), [this] { deleteSelectedRows(); },
        QKeySequence(Qt::CTRL | Qt::Key_Delete));
    edit->addSeparator();
    add(edit, c::calendar, QStringLiteral("Ввод даты/времени с помощью календаря"), kCalendarTip, [this] {
        toggleCalendar();
    })->setCheckable(true);
    add(edit, c::columnFormat, QStringLiteral("Формат столбца"),
        QStringLiteral("Выбрать формат шрифта и абзаца столбца таблицы"), [this] { formatColumns(); });

    QMenu* records = bar->addMenu(QStringLiteral("Записи"));
    add(records, c::showAll, QStringLiteral("Все записи"), QStringLiteral("Показать все записи таблицы"),
        [this] { ShowAllRecords(); });
    add(records, c::showLayers, QStringLiteral("Все/Текущий слой"),
        QStringLiteral("Показать все/текущего слоя записи таблицы расчетной схемы\nВсе/Текущий слой"),
        [this] { toggleShowAllLayers(); })
        ->setCheckable(true);
    add(records, c::query, QStringLiteral("Выборка по критериям"),
        QStringLiteral("Показать записи таблицы отвечающие условию запроса"), [this] { QueryRecords(); });
    add(records, c::sort, QStringLiteral("Сортировать"),
        QStringLiteral("Сортировать записи таблицы по убыванию/возастанию значений столбца таблицы"),
        [this] { SortByColumn(); });

    QMenu* view = bar->addMenu(QStringLiteral("Вид"));
    add(view, c::freezeColumn, QStringLiteral("Закрепить столбец"),
        QStringLiteral("Переместить выделенные столбцы в начало таблицы и постоянно отображать их на экране"),
        [this] { freezeColumns(); });
    add(view, c::unfreezeColumn, QStringLiteral("Открепить столбец"),
        QStringLiteral("Отмена действия \"Закрепить столбец\""), [this] { unfreezeColumns(); });
    add(view, c::freezeRow, QStringLiteral("Закрепить строку"),
        QStringLiteral("Переместить выделенные строки в начало таблицы и постоянно отображать их на экране"),
        [this] { freezeRows(); });
    add(view, c::unfreezeRow, QStringLiteral("Открепить строку"),
        QStringLiteral("Отмена действия \"Закрепить строку\""), [this] { unfreezeRows(); });
    view->addSeparator();
    add(view, c::visibleColumns, QStringLiteral("Скрыть/Показать столбцы"),
        QStringLiteral("Выбор отоброжаемых столбцов таблицы"), [this] { chooseVisibleColumns(); });
    add(view, c::defaultFormat, QStringLiteral("Очистить формат "),
        QStringLiteral("Установка форматирования отображения таблицы/отчета по умолчани."),
        [this] { showLayoutFile(); });
    view->addSeparator();
    add(view, c::header, QStringLiteral("Заголовок"), QStringLiteral("Формирование заголовка документа"),
        [this] { editHeaderFooter(); });
    add(view, c::pageSetup, QStringLiteral("Параметры страницы"),
        QStringLiteral("Настройка параметров страницы документа при печати\nПараметры страницы"),
        [this] { pageSetup(); });
    add(view, c::printPreview, QStringLiteral("Предварительный просмотр"),
        QStringLiteral("Просмотр документа перед печатью"), [this] { printPreview(); });
    add(view, c::print, QStringLiteral("Печать..."), QStringLiteral("Печать документа"), [this] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            print(printer);
    });

    QMenu* table = bar->addMenu(QStringLiteral("Таблица"));
    add(table, c::tableInfo, QStringLiteral("О таблице"),
        QStringLiteral("Показать информацию о назначении таблицы"), [this] { showTableInfo(); });
    add(
        table, c::fieldHelp, QStringLiteral("Помощь по полю"), QStringLiteral("Помощь по полю"),
        [this] { showCurrentFieldHelp(); }, QKeySequence(Qt::SHIFT | Qt::Key_F1));
    table->addSeparator();
    add(table, c::exportWorkbook, QStringLiteral("Экспорт в MS Excel"),
        QStringLiteral("Экспорт в MS Excel\nЭкспорт в MS Excel"), [this] { exportToWorkbook(); });
    add(table, c::exportReport, QStringLiteral("Таблицы Excel/Режимы"),
        QStringLiteral(
            "Экспорт данных и результатов расчета режима  в таблицы MS Excel\nТаблицы Excel/Режимы."),
        [this] { exportToReport(); });
    table->addSeparator();
    add(table, c::goToScheme, QStringLiteral("Расчетная схема"),
        QStringLiteral("Переход в окно расчетной схемы\nРасчетная схема"), [this] { goToScheme(); });
    add(table, c::selectOnScheme, QStringLiteral("Выделить объект на расчетной схеме"),
        QStringLiteral("Выделить объект на расчетной схеме\nРасчетная схема"), [this] { selectOnScheme(); });
    // The later lambdas copy this one, since it is a local of buildMenu. It checks owner and
    // callback again on each call, so a command triggered after the owner has gone does nothing.
    auto frame = [this](int command) {
        if (request_.m_pOwnerView && environment_.frameCommand)
            environment_.frameCommand(command);
    };
    add(table, c::selectTable, QStringLiteral("Выбрать таблицу "),
        QStringLiteral("Открыть таблицу с исходной информацией"), [frame] { frame(12881); });
    add(table, c::selectReport, QStringLiteral("Выбрать отчет"),
        QStringLiteral("Открыть таблицу с результатами расчета режима"), [frame] { frame(14023); });
    add(table, c::referenceInfo, QStringLiteral("Справочная информация"),
        QStringLiteral("Справочные таблицы объектов системы"), [frame] { frame(13020); });
    add(table, c::standardEquipment, QStringLiteral("Стандартное оборудование"),
        QStringLiteral("Характеристики серийного оборудования"), [frame] { frame(13021); });
}

QAction* TableWindow::action(int id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

// QTabWidget returns -1 when it has no tabs. Turning that into 0 lets grid() and model() answer
// with null in that case, which is what the callers test.
int TableWindow::currentTab() const {
    return std::max(0, tabs_->currentIndex());
}

// Null when there is no owner view or when it does not implement TableWindowOwner. updateCommands
// uses this to switch off the scheme commands.
TableWindowOwner* TableWindow::owner() const {
    return qobject_cast<TableWindowOwner*>(request_.m_pOwnerView.data());
}

// Names the table whose help applies to a column. The checks on open rows and column range allow
// calls such as showTableInfo's with (0, 0), even when nothing is open; the answer is then the
// table of the request.
std::string TableWindow::tableToShow(int tab, int column) const {
    const TableRecordModel* rows = model(tab);
    if (request_.m_bHelpBySourceTable && rows && rows->isOpen() && column >= 0 &&
        column < rows->columnCount() && !rows->field(column).sourceTable.empty())
        return rows->field(column).sourceTable;
    return request_.m_strTable;
}

// Recomputes the state of the commands from scratch, so it can be called at any time and as often
// as needed. It is needed after changes that no selection signal reports, such as freezing,
// switching a calendar or reopening the rows.
void TableWindow::updateCommands() {
    namespace c = tablecommand;
    if (actions_.empty() || tabCount() == 0)
        return;
    const int tab = currentTab();
    QTableView* view = grid(tab);
    TableRecordModel* rows = model(tab);
    const bool open = rows && rows->isOpen();
    const QModelIndex current = view ? view->currentIndex() : QModelIndex();
    const bool cell = open && current.isValid();
    action(c::showAll)->setEnabled(tab == 0 && database_);
    action(c::query)->setEnabled(tab == 0 && open);
    action(c::showLayers)->setEnabled(tab == 0 && database_);
    // The tick means the narrower view, the current layer, and so shows the opposite of
    // showAllLayers_. Setting it here also corrects the tick Qt flips by itself on a click.
    action(c::showLayers)->setChecked(!showAllLayers_);
    action(c::sort)->setEnabled(cell);
    const bool date = cell && rows->field(current.column()).type == dao::DataType::Date;
    action(c::calendar)->setEnabled(date);
    action(c::calendar)->setChecked(date && hasCalendar(tab, current.column()));
    action(c::calendar)
        ->setToolTip(date ? kCalendarTip : QStringLiteral("Календарь есть только у столбцов дат"));
    action(c::columnFormat)->setEnabled(cell || (view && view->selectionModel()->hasSelection()));
    action(c::freezeColumn)->setEnabled(cell);
    action(c::unfreezeColumn)->setEnabled(frozen_[tab]->frozenColumns() > 0);
    action(c::freezeRow)->setEnabled(cell);
    action(c::unfreezeRow)->setEnabled(frozen_[tab]->frozenRows() > 0);
    action(c::deleteRows)->setEnabled(cell);
    for (int id : {c::exportWorkbook, c::exportReport, c::print, c::printPreview, c::visibleColumns})
        action(id)->setEnabled(open);
    action(c::fieldHelp)->setEnabled(cell);
    const bool schemeView = owner() != nullptr;
    for (int id : {c::selectOnScheme, c::goToScheme}) {
        action(id)->setEnabled(schemeView);
        if (!schemeView)
            action(id)->setToolTip(QStringLiteral("Таблица открыта не из окна расчетной схемы"));
    }
    const bool frame = request_.m_pOwnerView && environment_.frameCommand;
    for (int id : {c::selectTable, c::selectReport, c::referenceInfo, c::standardEquipment})
        action(id)->setEnabled(frame);
}

// Columns the layout does not name are left as they are. The frozen panes are refreshed at the
// end, because widths and hidden flags may just have changed beneath them.
void TableWindow::restoreColumns(int tab) {
    TableRecordModel* rows = models_[tab];
    QTableView* view = grids_[tab];
    for (int column = 0; column < rows->columnCount(); ++column) {
        const auto stored = layout_.columns.find(rows->fieldName(column));
        if (stored == layout_.columns.end())
            continue;
        if (stored->second.width > 0)
            view->setColumnWidth(column, stored->second.width);
        view->setColumnHidden(column, stored->second.hidden);
    }
    frozen_[tab]->refresh();
}

// Replaces the query of the first tab and opens it again while keeping layout and current cell as
// far as possible. The query stays in queries_[0], so later loads use it too.
void TableWindow::reopenFirstTab(const RowQuery& query, const char* failure) {
    if (tabCount() == 0 || !database_)
        return;
    QTableView* view = grid(0);
    // After the reopening just the row and column numbers held in this index are read, not the
    // cell it once pointed to.
    const QModelIndex current = view->currentIndex();
    collectLayout(); // widths and hidden columns by field, kept over the reopen
    queries_[0] = query;
    buildTab(0, failure);
    TableRecordModel* rows = model(0);
    if (rows->rowCount() > 0 && current.isValid()) {
        // A row that no longer exists falls back to the first, and the column is limited to the
        // last one. With row 40 and column 7 current and 12 rows of 5 columns after the query, the
        // cell becomes row 0, column 4.
        const int row = current.row() < rows->rowCount() ? current.row() : 0;
        view->setCurrentIndex(rows->index(row, std::min(current.column(), rows->columnCount() - 1)));
    }
    updateCommands();
}

void TableWindow::ShowAllRecords() {
    if (!finishEditing())
        return;
    reopenFirstTab(showAllQuery(request_.m_strTable, request_.m_strSQL, showAllLayers_), "Сообщение 4 ");
}

void TableWindow::toggleShowAllLayers() {
    showAllLayers_ = !showAllLayers_;
    ShowAllRecords();
}

// The dialog checks the input through the callback, which also leaves the finished condition in
// checked. After acceptance that condition is applied as it is, which avoids building it twice;
// runQuery is the way taken when none was built.
void TableWindow::QueryRecords() {
    if (currentTab() != 0 || !model(0)->isOpen())
        return;
    const QModelIndex current = grid(0)->currentIndex();
    if (!current.isValid()) {
        tell("Выберите столбец, по которому делается выборка");
        return;
    }
    const int column = current.column();
    const QString caption = QString::fromStdString(
        captionBeforeUnit(model(0)->headerData(column, Qt::Horizontal).toString().toStdString()));
    std::optional<QueryCondition> checked; // the condition the dialog's check built
    // The callback refers to checked, a local, so checked must outlive the dialog. It is declared
    // before the dialog and is therefore destroyed after it.
    CQueryDlg dialog(this, caption, [this, column, &checked](const QueryInput& input, std::string& error) {
        const std::string field = queryField(column, error);
        checked = field.empty() ? std::nullopt
                                : makeQueryCondition(field, model(0)->field(column).type, input, error);
        return checked.has_value();
    });
    if (dialog.exec() != QDialog::Accepted) {
        restoreColumns(0);
        return;
    }
    std::string error;
    const bool done = checked ? applyQuery(*checked, error) : runQuery(column, dialog.input(), error);
    if (!done)
        tell(error);
}

// Turns a caption into a field name in two steps: the help table may give a name for the caption,
// otherwise the caption itself is tried, and then the database has to recognise it. An empty
// result means failure, with the text in error. A database exception counts as not found.
std::string TableWindow::queryField(int column, std::string& error) const {
    const std::string caption =
        captionBeforeUnit(model(0)->headerData(column, Qt::Horizontal).toString().toStdString());
    std::string field =
        readHelpValue(helpDatabaseByKind(), "Help_" + tableToShow(0, column), "Name", caption, "English");
    // A result of "-1" is treated like an empty one, as no usable name.
    if (field == "-1" || field.empty())
        field = caption;
    std::string resolved;
    try {
        resolved = database_ ? database_->resolveFieldName(request_.m_strTable, field) : std::string();
    } catch (const dao::DaoException&) {
    }
    if (resolved.empty())
        error = "Столбец \"" + caption + "\" не найден в таблице " + request_.m_strTable;
    return resolved;
}

bool TableWindow::runQuery(int column, const QueryInput& input, std::string& error) {
    if (tabCount() == 0 || !model(0)->isOpen() || column < 0 || column >= model(0)->columnCount()) {
        error = "Нет столбца для выборки";
        return false;
    }
    const std::string field = queryField(column, error);
    if (field.empty())
        return false;
    const std::optional<QueryCondition> condition =
        makeQueryCondition(field, model(0)->field(column).type, input, error);
    return condition && applyQuery(*condition, error);
}

// An empty condition counts as success and merely puts the columns back. The other kinds need an
// open database, which the callers ensure by requiring open rows in the first tab. A failure while
// reopening is shown by buildTab and does not reach error.
bool TableWindow::applyQuery(const QueryCondition& condition, std::string& error) {
    if (condition.kind == QueryCondition::Kind::None) {
        restoreColumns(0);
        return true;
    }
    if (!finishEditing()) {
        error = "Значение ячейки не принято";
        return false;
    }
    const std::string& table = request_.m_strTable;
    std::string totalsColumn;
    try {
        // The totals are extra: whether the query fails or throws, the user gets a message and the
        // rows are still filtered, just without a totals column.
        if (const auto totals = findTotalsQuery(database_->queryDefs(), table)) {
            std::string why;
            if (runTotalsQuery(*database_, table, *totals, condition, why))
                totalsColumn = totals->column;
            else
                tell("Итоги не подсчитаны: " + why);
        }
    } catch (const dao::DaoException& failure) {
        tell("Итоги не подсчитаны: " + failure.description());
    }
    // The statement from the request takes part in the condition only when the window was not
    // opened on a particular record.
    const bool narrows = !request_.m_strSQL.empty() && request_.m_nRecord == 0;
    reopenFirstTab(
        conditionQuery(table, condition, narrows ? request_.m_strSQL : std::string(), totalsColumn),
        "Сообщение 2 ");
    return true;
}

// The layout is collected before the sort and restored after it, so widths and hidden columns set
// by the user are kept. The current cell moves to the first row of the same column, because the
// old row number now belongs to other data.
void TableWindow::SortByColumn() {
    const int tab = currentTab();
    QTableView* view = grid(tab);
    if (!view || !model(tab)->isOpen() || !view->currentIndex().isValid())
        return;
    if (!finishEditing())
        return;
    const QModelIndex current = view->currentIndex();
    collectLayout();
    model(tab)->sortByColumn(current.column());
    restoreColumns(tab);
    if (model(tab)->rowCount() > 0)
        view->setCurrentIndex(model(tab)->index(0, current.column()));
}

void TableWindow::deleteSelectedRows() {
    const int tab = currentTab();
    QTableView* view = grid(tab);
    TableRecordModel* rows = model(tab);
    if (!view || !rows->isOpen())
        return;
    if (!request_.m_bFullEdit) {
        tell("Удаление невозможно");
        return;
    }
    std::vector<int> chosen;
    // There is one entry per selected cell and not per row: cells (3, 0) and (3, 1) give {3, 3},
    // and deleteRows receives the list with such repeats.
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
        chosen.push_back(index.row());
    if (chosen.empty() && view->currentIndex().isValid())
        chosen.push_back(view->currentIndex().row());
    if (chosen.empty())
        return;
    if (prompt::prompter().messageBox("Удалить строку", "", prompt::Buttons::YesNo, prompt::Icon::Question,
                                      prompt::Answer::No) != prompt::Answer::Yes)
        return;
    collectLayout();
    // The layout is put back after a failure too, and the message takes the model's last error, so
    // no other model call should come between the two.
    if (!rows->deleteRows(chosen))
        tell("Строки не удалены: " + rows->lastError());
    restoreColumns(tab);
}

// Checks the tab number itself, since the delegate calls it directly. Columns are logical numbers
// and so stay right when columns are moved on screen.
bool TableWindow::hasCalendar(int tab, int column) const {
    return tab >= 0 && tab < static_cast<int>(calendars_.size()) && calendars_[tab].contains(column);
}

void TableWindow::toggleCalendar() {
    const int tab = currentTab();
    QTableView* view = grid(tab);
    if (!view || !view->currentIndex().isValid())
        return;
    const int column = view->currentIndex().column();
    if (model(tab)->field(column).type != dao::DataType::Date)
        return;
    // erase returns the number of entries removed. A 1 means the calendar was on and is now off; a
    // 0 means it was off, and the column is inserted.
    if (!calendars_[tab].erase(column))
        calendars_[tab].insert(column);
    updateCommands();
}

// The pointer leads into the map and is valid until that entry is erased, which undoing a format
// can do. Callers should use it at once and not keep it.
const CellFormat* TableWindow::columnFormat(const std::string& field) const {
    const auto found = formats_.find(field);
    return found == formats_.end() ? nullptr : &found->second;
}

void TableWindow::formatColumns() {
    const int tab = currentTab();
    QTableView* view = grid(tab);
    TableRecordModel* rows = model(tab);
    if (!view || !rows->isOpen())
        return;
    std::vector<int> columns;
    bool wholeColumns = !view->selectionModel()->selection().isEmpty();
    for (const QItemSelectionRange& range : view->selectionModel()->selection()) {
        // A format applies to whole columns, so each selected range must run from the first row to
        // the last. With 50 rows, a range from 0 to 49 passes, while one from 0 to 48 turns the
        // request down for the entire selection.
        if (range.top() != 0 || range.bottom() != rows->rowCount() - 1)
            wholeColumns = false;
        for (int column = range.left(); column <= range.right(); ++column)
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                columns.push_back(column);
    }
    if (!wholeColumns || columns.empty()) {
        tell("Нельзя изменить формат одной ячейки\nВыделите один или несколько столбцов\n");
        return;
    }
    // With several columns selected, the dialog starts from the format of the first one. Accepting
    // it gives the resulting format to all of them.
    CellFormat start;
    start.font = view->font();
    if (const CellFormat* format = columnFormat(rows->fieldName(columns.front())))
        start = *format;
    CCellFormatSheet sheet(this, start);
    if (sheet.exec() == QDialog::Accepted)
        applyColumnFormat(columns, sheet.format());
}

void TableWindow::applyColumnFormat(const std::vector<int>& columns, const CellFormat& format) {
    const int tab = currentTab();
    std::vector<std::string> fields;
    for (int column : columns)
        fields.push_back(model(tab)->fieldName(column));
    // The step owns a copy of the field names and of the format. The callback repaints every grid
    // and not just the current one, because the tabs share their formats by field name.
    undo_->push(new FormatColumnsStep(formats_, std::move(fields), format, [this] {
        for (QTableView* view : grids_)
            view->viewport()->update();
    }));
}

void TableWindow::chooseVisibleColumns() {
    const int tab = currentTab();
    QTableView* view = grid(tab);
    TableRecordModel* rows = model(tab);
    if (!view || !rows->isOpen())
        return;
    // Entry 0 stands for the row header, so column n sits at position n + 1. applyVisibleColumns
    // reads the ticks with the same shift.
    std::vector<QString> labels{QStringLiteral(" ")};
    std::vector<bool> shown{view->verticalHeader()->isVisible()};
    for (int column = 0; column < rows->columnCount(); ++column) {
        labels.push_back(rows->headerData(column, Qt::Horizontal).toString());
        shown.push_back(!view->isColumnHidden(column));
    }
    CColumnsDlg dialog(this, labels, shown);
    if (dialog.exec() == QDialog::Accepted)
        applyVisibleColumns(dialog.checked());
}

// For ticks {true, false, true} the row header is shown, column 0 is hidden and column 1 is shown.
// Columns beyond the end of the list stay as they are, and surplus ticks are ignored.
void TableWindow::applyVisibleColumns(const std::vector<bool>& ticked) {
    const int tab = currentTab();
    QTableView* view = grid(tab);
    if (!view || ticked.empty())
        return;
    view->verticalHeader()->setVisible(ticked[0]);
    for (int column = 0; column + 1 < static_cast<int>(ticked.size()) && column < model(tab)->columnCount();
         ++column) {
        view->setColumnHidden(column, !ticked[column + 1]);
        if (ticked[column + 1] && view->columnWidth(column) == 0)
            view->setColumnWidth(column, 72);
    }
    frozen_[tab]->refresh();
    view->viewport()->update();
}

void TableWindow::pageSetup() {
    QPrinter printer;
    applyPage(printer, layout_.page);
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        layout_.page = pageOf(printer);
}

// The texts go into layout_ at once and reach the table's file when the layout is saved on
// closing. Only with the dialog's default option ticked are they also written as defaults for
// other tables.
void TableWindow::editHeaderFooter() {
    CHeaderFooterDlg dialog(this, QString::fromStdString(layout_.printHeaderLeft),
                            QString::fromStdString(layout_.printHeaderRight),
                            QString::fromStdString(layout_.printFooter));
    if (dialog.exec() != QDialog::Accepted)
        return;
    layout_.printHeaderLeft = dialog.left().toStdString();
    layout_.printHeaderRight = dialog.right().toStdString();
    layout_.printFooter = dialog.footer().toStdString();
    std::string error;
    if (dialog.saveAsDefault() && !savePrintDefaults(layout_, error))
        tell("Заголовок по умолчанию не сохранен: " + error);
}

// Used for the printer and for the preview. It sets the stored page itself, so callers need not do
// so, and returns the number of pages, or 0 when there is no grid.
int TableWindow::print(QPrinter& printer) {
    QTableView* view = grid(currentTab());
    if (!view)
        return 0;
    applyPage(printer, layout_.page);
    PrintTexts texts;
    texts.headerLeft = QString::fromStdString(layout_.printHeaderLeft);
    texts.headerRight = QString::fromStdString(layout_.printHeaderRight);
    // "$f" in the footer stands for the window title. It is replaced in a copy, so the stored
    // footer keeps the placeholder and follows a later change of title.
    texts.footer = QString::fromStdString(layout_.printFooter).replace(QStringLiteral("$f"), windowTitle());
    return printTableView(printer, *view, texts);
}

void TableWindow::printPreview() {
    QPrinter printer;
    applyPage(printer, layout_.page);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { print(*target); });
    preview.exec();
}

// Builds a full rectangle from the rows and columns that have at least one selected cell; cells in
// it that are not selected become empty texts. Selecting (2, 1) and (5, 3) gives two rows of two
// columns with two blanks. Without a selection the current cell is taken.
QString TableWindow::selectionText() const {
    const int tab = currentTab();
    QTableView* view = grid(tab);
    const TableRecordModel* rows = model(tab);
    if (!view || !rows->isOpen())
        return {};
    QModelIndexList chosen = view->selectionModel()->selectedIndexes();
    if (chosen.isEmpty() && view->currentIndex().isValid())
        chosen.push_back(view->currentIndex());
    if (chosen.isEmpty())
        return {};
    std::set<int> rowSet, columnSet;
    std::set<std::pair<int, int>> cells;
    for (const QModelIndex& index : chosen) {
        rowSet.insert(index.row());
        columnSet.insert(index.column());
        cells.insert({index.row(), index.column()});
    }
    // Columns in their shown order.
    std::vector<int> columns(columnSet.begin(), columnSet.end());
    std::sort(columns.begin(), columns.end(), [view](int a, int b) {
        return view->horizontalHeader()->visualIndex(a) < view->horizontalHeader()->visualIndex(b);
    });
    std::vector<bool> numeric;
    for (int column : columns)
        numeric.push_back(dao::isNumericType(rows->field(column).type) && !rows->valueList(column));
    std::vector<std::vector<std::string>> texts;
    for (int row : rowSet) {
        std::vector<std::string>& line = texts.emplace_back();
        for (int column : columns)
            line.push_back(cells.contains({row, column})
                               ? rows->data(rows->index(row, column)).toString().toStdString()
                               : std::string());
    }
    return QString::fromStdString(copiedText(texts, numeric));
}

void TableWindow::copySelection() {
    QGuiApplication::clipboard()->setText(selectionText());
}

FrozenPanes* TableWindow::frozenPanes(int tab) const {
    return tab >= 0 && tab < static_cast<int>(frozen_.size()) ? frozen_[tab] : nullptr;
}

// Moves the chosen columns behind those already frozen and enlarges the frozen count. With one
// column frozen and columns 4 and 6 chosen, they go to positions 1 and 2 and the count becomes 3.
// Among themselves they follow their logical order, because a set is walked in ascending order.
void TableWindow::freezeColumns() {
    const int tab = currentTab();
    QTableView* view = grid(tab);
    if (!view || !model(tab)->isOpen())
        return;
    std::set<int> chosen;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
        chosen.insert(index.column());
    if (chosen.empty() && view->currentIndex().isValid())
        chosen.insert(view->currentIndex().column());
    QHeaderView* header = view->horizontalHeader();
    int frozen = frozen_[tab]->frozenColumns();
    for (int column : chosen) {
        // The position is asked for afresh in each pass, since every move shifts other columns. A
        // column already inside the frozen part is skipped and not counted twice.
        if (header->visualIndex(column) < frozen)
            continue;
        header->moveSection(header->visualIndex(column), frozen++);
    }
    frozen_[tab]->setFrozenColumns(frozen);
    view->horizontalScrollBar()->setValue(0);
    updateCommands();
}

// Sets the count back to zero; this method itself does not move the columns back to their former
// places.
void TableWindow::unfreezeColumns() {
    frozen_[currentTab()]->setFrozenColumns(0);
    updateCommands();
}

// Works like freezeColumns, on the vertical header. Moving sections changes the shown order only,
// and the row numbers in the model remain the same.
void TableWindow::freezeRows() {
    const int tab = currentTab();
    QTableView* view = grid(tab);
    if (!view || !model(tab)->isOpen())
        return;
    std::set<int> chosen;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
        chosen.insert(index.row());
    if (chosen.empty() && view->currentIndex().isValid())
        chosen.insert(view->currentIndex().row());
    QHeaderView* header = view->verticalHeader();
    int frozen = frozen_[tab]->frozenRows();
    for (int row : chosen) {
        if (header->visualIndex(row) < frozen)
            continue;
        header->moveSection(header->visualIndex(row), frozen++);
    }
    frozen_[tab]->setFrozenRows(frozen);
    view->verticalScrollBar()->setValue(0);
    updateCommands();
}

void TableWindow::unfreezeRows() {
    frozen_[currentTab()]->setFrozenRows(0);
    updateCommands();
}

// What to show on the scheme is decided by schemeTargetOf from the table name and the values of
// the current row. Depending on the kind it gives, the owner is asked for an element, a point or
// an element found by keys_; with None nothing happens.
void TableWindow::selectOnScheme() {
    TableWindowOwner* scheme = owner();
    const int tab = currentTab();
    QTableView* view = grid(tab);
    TableRecordModel* rows = model(tab);
    if (!scheme || !view || !rows->isOpen() || !view->currentIndex().isValid())
        return;
    const int row = view->currentIndex().row();
    // Reads a field of the current row by name, ignoring case. An empty result means that the open
    // rows have no such field, which is different from a field without a value.
    const RowFieldReader read = [rows, row](const std::string& name) -> std::optional<dao::Variant> {
        for (int column = 0; column < rows->columnCount(); ++column)
            if (QString::fromStdString(rows->fieldName(column))
                    .compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
                return rows->rowValue(row, column);
        return std::nullopt;
    };
    const SchemeTarget target = schemeTargetOf(request_.m_strTable, read, keys_);
    switch (target.kind) {
    case SchemeTarget::Kind::Element:
        scheme->showTableElement(target.table, target.nomer);
        break;
    case SchemeTarget::Kind::Point:
        scheme->showSchemePoint(target.x, target.y);
        break;
    case SchemeTarget::Kind::Keys:
        scheme->showKeyedElement(keys_);
        break;
    case SchemeTarget::Kind::None:
        break;
    }
}

void TableWindow::goToScheme() {
    if (TableWindowOwner* scheme = owner())
        scheme->activateSchemeWindow();
}

void TableWindow::showTableInfo() {
    const std::string table = tableToShow(0, 0);
    const std::string text =
        readHelpValue(request_.m_strUnitsDatabase, "ПереченьСтрок", "stroka", table, "help");
    CTableHelpDlg dialog(this, QString::fromStdString(text), QStringLiteral("Назначение документа"));
    dialog.setObjectName(QStringLiteral("TableInfo"));
    dialog.exec();
}

// Writes the current tab's shown columns in their shown order. A report leaves out the header and
// starts 18 rows further down, while a plain workbook has a header and no offset.
bool TableWindow::exportRows(const std::string& path, bool report) {
    const int tab = currentTab();
    QTableView* view = grid(tab);
    TableRecordModel* rows = model(tab);
    if (!view || !rows->isOpen() || !database_)
        return false;
    // The export is given the statement and the sort text and not the model, so an open edit must
    // be committed first to be included.
    if (!finishEditing())
        return false;
    TableExport what;
    what.header = !report;
    what.rowOffset = report ? 18 : 0;
    QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (view->isColumnHidden(column) || view->columnWidth(column) == 0)
            continue;
        what.columns.push_back({column, rows->headerData(column, Qt::Horizontal).toString().toStdString()});
    }
    exchange::CExcelAutomation link;
    link.Open(path);
    link.viewer = environment_.workbookViewer ? environment_.workbookViewer : [](const std::string& written) {
        exchange::showWrittenWorkbook(written, prompt::prompter());
    };
    std::string error;
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. It is restored
    // before the message, so that the box does not appear under a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = exportTableRows(*database_, rows->statement(), rows->sortText(), what, link, error);
    QApplication::restoreOverrideCursor();
    if (!written)
        tell("Книга " + path + " не записана: " + error);
    return written;
}

// With a path it writes straight away and asks nothing; an empty path opens the save dialog.
// Cancelling there gives false without a message, as does a refused edit in exportRows.
bool TableWindow::exportToWorkbook(const std::string& path) {
    if (!path.empty())
        return exportRows(path, false);
    const std::string folder =
        environment_.workbookFolder.empty() ? exchange::workbookFolder() : environment_.workbookFolder;
    // The time is written with dashes because a Windows file name cannot contain colons.
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")).toStdString();
    const std::filesystem::path suggested =
        std::filesystem::path(folder) / (layoutFileName(request_.m_strTable) + " " + stamp + ".xlsx");
    QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт в MS Excel"),
                                                  QString::fromStdString(suggested.string()),
                                                  QStringLiteral("Книга Excel (*.xlsx)"));
    if (chosen.isEmpty())
        return false;
    // The ending is added only if it is missing, whatever its case: "a" becomes "a.xlsx", while
    // "a.XLSX" stays as it is.
    if (!chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        chosen += QStringLiteral(".xlsx");
    return exportRows(chosen.toStdString(), false);
}

bool TableWindow::exportToReport(const std::string& path) {
    return exportRows(path.empty() ? reportWorkbookPath().string() : path, true);
}

void TableWindow::showLayoutFile() {
    // An empty path means that there is no layout file to read yet; the message then names the
    // place where the layout would be written.
    std::filesystem::path file = layoutFileToRead(request_.m_strTable);
    if (file.empty())
        file = layoutFileToWrite(request_.m_strTable);
    prompt::prompter().messageBox(file.string(), "", prompt::Buttons::Ok, prompt::Icon::Information,
                                  prompt::Answer::Ok);
}

} // namespace pelta::results
