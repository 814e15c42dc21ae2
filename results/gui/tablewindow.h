#pragma once
// The database table window: one or two tabs ("Все", "Выделенные"), each a
// grid over a lazily read record model of the window's query, with captions
// and hints from the help database, locked key columns, value lists of coded
// columns and the layout of its table restored and saved on every close. Its
// commands filter, query and sort the rows, delete rows, format, hide and
// freeze columns, print, copy, export to workbooks and show the current row
// on the owner's scheme.

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "results/gui/tabledialogs.h"
#include "results/recordquery.h"
#include "results/tablecommands.h"
#include "results/tablelayout.h"
#include "results/tablewindowrequest.h"

class QAction;
class QMdiArea;
class QMenuBar;
class QPrinter;
class QTabWidget;
class QTableView;
class QUndoStack;
class QVBoxLayout;

namespace pelta::dao {
class Database;
}

namespace pelta::results {

class FrozenPanes;
class TableRecordModel;
class TableWindowOwner;

// What a window needs of the program around it.
struct TableWindowEnvironment {
    std::string programFolder;
    std::string psDatabase;
    std::string schemeDatabase; // the owner view's scheme database (lookup source ORTAN)
    std::function<std::string(const std::string& layer)> mapLayerDatabase;
    std::function<void(const QString&)> statusText; // the first pane of the main window's status bar
    // Runs a command of the main window (reference tables, the scheme's table lists).
    std::function<void(int command)> frameCommand;
    // Where exported workbooks go (empty: the user's documents) and who opens them (null: the desktop).
    std::string workbookFolder;
    std::function<void(const std::string& path)> workbookViewer;
};

// The commands of a table window by their numbers.
namespace tablecommand {
inline constexpr int header = 10000, selectAll = 10001, showAll = 10002, selectTable = 10004,
                     selectReport = 10005, sort = 10006, query = 10009, columnFormat = 10013,
                     visibleColumns = 10014, freezeColumn = 10015, unfreezeColumn = 10016, freezeRow = 10017,
                     unfreezeRow = 10018, calendar = 10019, tableInfo = 14004, standardEquipment = 14005,
                     showLayers = 14008, selectOnScheme = 14018, exportWorkbook = 14109, exportReport = 14120,
                     goToScheme = 15234, defaultFormat = 15246, referenceInfo = 15310, pageSetup = 57605,
                     print = 57607, printPreview = 57609, copy = 57634, deleteRows = 57635, fieldHelp = 12884;
}

class TableWindow : public QWidget {
    Q_OBJECT
public:
    TableWindow(TableWindowRequest request, TableWindowEnvironment environment, QWidget* parent = nullptr);
    ~TableWindow() override;

    const TableWindowRequest& request() const { return request_; }
    const std::string& tableName() const { return request_.m_strTable; }
    QString title() const { return windowTitle(); }
    int tabCount() const { return static_cast<int>(grids_.size()); }
    QTabWidget* tabs() const { return tabs_; }
    QTableView* grid(int tab) const;
    TableRecordModel* model(int tab) const;
    const std::vector<std::string>& tabQueries() const { return tabQueries_; }
    const TableLayout& layout() const { return layout_; }

    // (Re)builds every tab from the request.
    void LoadTable();
    // Ends the cell edit of every tab; false when an editor keeps its text.
    bool finishEditing();
    // Writes the layout file of the table; false (and a message) when it cannot.
    bool saveLayout();
    // Restores the reference database from its backup (asks first).
    void RestoreBackup();
    bool canRestoreBackup() const;
    // Shows the long help of the current column.
    void showCurrentFieldHelp();

    // The window's command `id` (tablecommand), or null.
    QAction* action(int id) const;
    // Enables and checks the commands for the current tab and cell.
    void updateCommands();
    int currentTab() const;

    // The rows: the request's (or the whole table's), a query on the current column, a sort.
    void ShowAllRecords();
    void toggleShowAllLayers();
    bool showAllLayers() const { return showAllLayers_; }
    void QueryRecords();
    // Runs `input` on column `column` of the first tab; false (and `error`) when refused.
    bool runQuery(int column, const QueryInput& input, std::string& error);
    // Runs a condition already built for the first tab; false (and `error`) when refused.
    bool applyQuery(const QueryCondition& condition, std::string& error);
    void SortByColumn();

    // Cells, columns and pages.
    void deleteSelectedRows();
    void toggleCalendar();
    bool hasCalendar(int tab, int column) const;
    void formatColumns();
    // Applies `format` to `columns` of the current tab as one undoable step.
    void applyColumnFormat(const std::vector<int>& columns, const CellFormat& format);
    const CellFormat* columnFormat(const std::string& field) const;
    QUndoStack* undoStack() const { return undo_; }
    void chooseVisibleColumns();
    // Shows the columns whose entry is ticked (entry 0 is the row-header column).
    void applyVisibleColumns(const std::vector<bool>& ticked);
    void pageSetup();
    void editHeaderFooter();
    // Prints the current tab; the number of pages.
    int print(QPrinter& printer);
    void printPreview();

    // View commands.
    void copySelection();
    // The text copySelection puts on the clipboard.
    QString selectionText() const;
    void freezeColumns();
    void unfreezeColumns();
    void freezeRows();
    void unfreezeRows();
    FrozenPanes* frozenPanes(int tab) const;
    void selectOnScheme();
    void goToScheme();
    void showTableInfo();
    // The visible table into a new workbook (without a path, the user is asked
    // where); the report workbook's rows.
    bool exportToWorkbook(const std::string& path = {});
    bool exportToReport(const std::string& path = {});
    void showLayoutFile();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTab(int tab, const char* failure = "Сообщение 1 ");
    void restoreColumns(int tab);
    std::string queryField(int column, std::string& error) const;
    void applyColumns(int tab);
    void showColumnStatusHelp(int tab, int column);
    std::string databasePathByKind() const;
    std::string helpDatabaseByKind() const;
    void collectLayout();
    void buildMenu(QVBoxLayout* box);
    void reopenFirstTab(const RowQuery& query, const char* failure);
    TableWindowOwner* owner() const;
    std::string tableToShow(int tab, int column) const;
    bool exportRows(const std::string& path, bool report);
    void applyFormats(int tab);

    TableWindowRequest request_;
    TableWindowEnvironment environment_;
    std::unique_ptr<dao::Database> ownDatabase_;
    dao::Database* database_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QAction* restoreAction_ = nullptr;
    std::vector<QTableView*> grids_;
    std::vector<TableRecordModel*> models_;
    std::vector<std::string> tabQueries_;
    TableLayout layout_;
    std::map<std::string, CellFormat> formats_; // by field name
    std::set<std::string> helpMisses_;          // table and caption of columns without a status help
    std::map<int, QAction*> actions_;
    QUndoStack* undo_ = nullptr;
    std::vector<FrozenPanes*> frozen_;
    std::vector<std::set<int>> calendars_; // columns with the date pop-up, per tab
    bool showAllLayers_ = false;
    SchemeKeyRecord keys_;
    std::vector<std::optional<RowQuery>> queries_; // the statement each tab shows now
};

// Opens a table window in `area` on the request. A window already showing
// the same table is closed first, after saving its layout; windows of other
// tables stay.
TableWindow* OpenTableWindow(QMdiArea* area, const TableWindowRequest& request,
                             const TableWindowEnvironment& environment);

// The open table windows of `area`.
std::vector<TableWindow*> tableWindows(QMdiArea* area);

} // namespace pelta::results
