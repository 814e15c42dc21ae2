#include "results/gui/tablewindow.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>

#include "dbaccess/databaseopen.h"
#include "model/schemelockfile.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/fs/folders.h"
#include "platform/prompt/prompter.h"
#include "results/backuprestore.h"
#include "results/columnrules.h"
#include "results/gui/tablehelpdlg.h"
#include "results/lookupfilelists.h"
#include "results/tablehelp.h"
#include "results/tablerecordmodel.h"

namespace pelta::results {

namespace {

void tell(const std::string& text) {
    prompt::prompter().messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
}

// Editors of the grid: a drop-down of a coded column's list, or a line whose
// input the field's type and size allow.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const auto* rows = qobject_cast<const TableRecordModel*>(index.model());
        if (!rows)
            return QStyledItemDelegate::createEditor(parent, option, index);
        if (const ValueList* list = rows->valueList(index.column())) {
            auto* box = new QComboBox(parent);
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
            line->setValidator(new QIntValidator(-32768, 32767, line));
            break;
        case dao::DataType::Long:
            line->setValidator(new QIntValidator(line));
            break;
        case dao::DataType::Text:
            line->setMaxLength(field.size > 0 ? field.size : dao::kMaxTextSize);
            break;
        default:
            break;
        }
        return line;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const int at = box->findData(index.data(Qt::EditRole));
            box->setCurrentIndex(at);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            if (box->currentIndex() >= 0)
                model->setData(index, box->currentData(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

std::string inProgramFolder(const std::string& folder, const char* name) {
    const std::filesystem::path base(folder);
    const std::string file(name);
    if (auto found = fs::findNoCase(base, file))
        return found->string();
    return (base / std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name)))).string();
}

} // namespace

TableWindow::TableWindow(TableWindowRequest request, TableWindowEnvironment environment, QWidget* parent)
    : QWidget(parent), request_(std::move(request)), environment_(std::move(environment)),
      tabs_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("TableWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* tools = new QToolBar(this);
    QAction* help = tools->addAction(QStringLiteral("Помощь по полю"));
    help->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    help->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(help);
    connect(help, &QAction::triggered, this, &TableWindow::showCurrentFieldHelp);
    restoreAction_ = tools->addAction(QStringLiteral("Восстановить из копии"));
    restoreAction_->setToolTip(
        QStringLiteral("Отменить выполненное действие по изменению значения  таблицы"));
    restoreAction_->setEnabled(canRestoreBackup());
    connect(restoreAction_, &QAction::triggered, this, &TableWindow::RestoreBackup);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(tools);
    box->addWidget(tabs_);
    tabs_->setTabPosition(QTabWidget::South);

    const LayoutRead read = readTableLayout(layoutFileToRead(request_.m_strTable), layout_);
    if (read == LayoutRead::NewerSchema || read == LayoutRead::Damaged)
        tell("Файл вида таблицы \"" + request_.m_strTable +
             "\" не может быть прочитан: он поврежден или записан более новой версией программы. "
             "Таблица открыта с видом по умолчанию.");
    LoadTable();
}

TableWindow::~TableWindow() {
    for (TableRecordModel* rows : models_)
        rows->close();
}

QTableView* TableWindow::grid(int tab) const {
    return tab >= 0 && tab < tabCount() ? grids_[tab] : nullptr;
}

TableRecordModel* TableWindow::model(int tab) const {
    return tab >= 0 && tab < tabCount() ? models_[tab] : nullptr;
}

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

void TableWindow::LoadTable() {
    setWindowTitle(QString::fromStdString(tableWindowTitle(request_)));
    if (!database_) {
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
                ownDatabase_ = std::move(database);
                database_ = ownDatabase_.get();
            } catch (const dao::DaoException& failure) {
                tell("Сообщение 3 " + failure.description());
            }
        }
    }
    const int count = tableTabCount(request_);
    tabQueries_ = buildTabQueries(request_, count);
    while (tabCount() < count) {
        auto* rows = new TableRecordModel(this);
        auto* view = new QTableView(tabs_);
        view->setObjectName(QStringLiteral("TableGrid%1").arg(tabCount()));
        view->setModel(rows);
        view->setItemDelegate(new CellDelegate(view));
        view->setSortingEnabled(false);
        view->horizontalHeader()->setSectionsClickable(true);
        // Rows of one height: the grid never measures the rows it does not show.
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
        view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
        const int tab = tabCount();
        connect(view->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this, tab](int column) {
            TableRecordModel* sorted = model(tab);
            const bool descending =
                sorted->sortText().find(" DESC") == std::string::npos && !sorted->sortText().empty();
            sorted->sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        });
        connect(rows, &TableRecordModel::writeRefused, this,
                [](const QString& reason) { tell(reason.toStdString()); });
        grids_.push_back(view);
        models_.push_back(rows);
        tabs_->addTab(view, tab == 0 ? QStringLiteral("Все") : QStringLiteral("Выделенные"));
        connect(view->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
                [this, tab](const QModelIndex& current) { showColumnStatusHelp(tab, current.column()); });
    }
    tabs_->setTabBarAutoHide(false);
    for (int tab = 0; tab < tabCount(); ++tab)
        buildTab(tab);
}

void TableWindow::buildTab(int tab) {
    TableRecordModel* rows = models_[tab];
    QTableView* view = grids_[tab];
    if (!database_)
        return;
    const SplitQuery query = splitOrderBy(tabQueries_[tab]);
    try {
        rows->open(*database_, query.sql, query.sort);
    } catch (const dao::DaoException& failure) {
        tell("Сообщение 4 " + failure.description());
        return;
    }
    rows->setReadOnly(request_.m_bReadOnly);
    if (request_.m_nKind == TableKind::Scheme && !request_.m_bReadOnly) {
        const std::string database = database_->path();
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
            return std::make_shared<
                std::pair<std::shared_ptr<model::SchemeLockFile>, std::shared_ptr<fs::RangeLock>>>(lockFile,
                                                                                                   lock);
        });
    }
    applyColumns(tab);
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

void TableWindow::applyColumns(int tab) {
    TableRecordModel* rows = models_[tab];
    QTableView* view = grids_[tab];
    const int columns = rows->columnCount();
    std::vector<std::string> fields, helpTables;
    for (int column = 0; column < columns; ++column) {
        fields.push_back(rows->fieldName(column));
        std::string helpTable = request_.m_strTable;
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
        bool readOnly = !request_.m_bFullEdit && !isFreeColumn(name);
        if (request_.m_nKind == TableKind::Scheme && column == 0)
            readOnly = true;
        const LookupRule rule = lookupRule(table, name);
        if (rule.effect == LookupRule::Effect::ReadOnly)
            readOnly = true;
        else if (rule.effect == LookupRule::Effect::Editable)
            readOnly = false;
        rows->setColumnReadOnly(column, readOnly);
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
    // The stored layout: widths, hidden columns, font.
    for (int column = 0; column < columns; ++column) {
        const auto stored = layout_.columns.find(fields[column]);
        if (stored != layout_.columns.end()) {
            if (stored->second.width > 0)
                view->setColumnWidth(column, stored->second.width);
            view->setColumnHidden(column, stored->second.hidden);
        } else {
            view->setColumnWidth(column, std::clamp(view->fontMetrics().horizontalAdvance(
                                                        QString::fromStdString(captions[column].caption)) +
                                                        16,
                                                    72, 260));
        }
    }
    if (layout_.fontPointSize > 0) {
        QFont font = view->font();
        font.setPointSize(layout_.fontPointSize);
        view->setFont(font);
    }
    if (request_.m_bReadOnly)
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TableWindow::showColumnStatusHelp(int tab, int column) {
    if (!environment_.statusText || column < 0)
        return;
    QString text = QStringLiteral("-1");
    QString caption = model(tab)->headerData(column, Qt::Horizontal).toString();
    if (const int comma = caption.lastIndexOf(QLatin1Char(',')); comma >= 0)
        caption = caption.left(comma);
    if (helpAvailable_) {
        std::string table = model(tab)->field(column).sourceTable;
        if (table.empty())
            table = request_.m_strTable;
        const std::string help = readColumnStatusHelp(helpDatabaseByKind(), table, caption.toStdString());
        if (help.empty())
            helpAvailable_ = false;
        else
            text = QString::fromStdString(help);
    }
    environment_.statusText(text);
}

void TableWindow::showCurrentFieldHelp() {
    const int tab = tabs_->currentIndex();
    QTableView* view = grid(tab);
    if (!view || !model(tab)->isOpen())
        return;
    const int column = std::max(0, view->currentIndex().column());
    std::string table = model(tab)->field(column).sourceTable;
    if (table.empty())
        table = request_.m_strTable;
    showFieldHelpText(table, model(tab)->fieldName(column), this, environment_.programFolder);
}

bool TableWindow::finishEditing() {
    for (QTableView* view : grids_) {
        QWidget* editor = view->indexWidget(view->currentIndex());
        if (!editor) {
            QWidget* focus = QApplication::focusWidget();
            if (focus && view->viewport()->isAncestorOf(focus))
                editor = focus;
        }
        if (!editor)
            continue;
        // A line whose text its field cannot take keeps the edit open.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && !line->hasAcceptableInput())
            return false;
        emit view->itemDelegate()->commitData(editor);
        emit view->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    return true;
}

void TableWindow::collectLayout() {
    for (int tab = 0; tab < std::min(1, tabCount()); ++tab) {
        TableRecordModel* rows = models_[tab];
        QTableView* view = grids_[tab];
        for (int column = 0; column < rows->columnCount(); ++column) {
            ColumnLayout& stored = layout_.columns[rows->fieldName(column)];
            stored.width = view->columnWidth(column);
            stored.hidden = view->isColumnHidden(column);
            const ValueList* list = rows->valueList(column);
            stored.listSource = list ? list->source : ValueListSource::None;
        }
    }
}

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
    LoadTable();
}

void TableWindow::closeEvent(QCloseEvent* event) {
    if (!finishEditing()) {
        event->ignore();
        return;
    }
    saveLayout();
    event->accept();
}

std::vector<TableWindow*> tableWindows(QMdiArea* area) {
    std::vector<TableWindow*> windows;
    for (QMdiSubWindow* sub : area->subWindowList())
        if (auto* window = qobject_cast<TableWindow*>(sub->widget()))
            windows.push_back(window);
    return windows;
}

TableWindow* OpenTableWindow(QMdiArea* area, const TableWindowRequest& request,
                             const TableWindowEnvironment& environment) {
    for (TableWindow* open : tableWindows(area)) {
        if (QString::fromStdString(open->tableName())
                .compare(QString::fromStdString(request.m_strTable), Qt::CaseInsensitive) != 0)
            continue;
        // Its closing saves its layout first.
        QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(open->parentWidget());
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

} // namespace pelta::results
