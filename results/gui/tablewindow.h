#pragma once
// The database table window: one or two tabs ("Все", "Выделенные"), each a
// grid over a lazily read record model of the window's query, with captions
// and hints from the help database, locked key columns, value lists of coded
// columns and the layout of its table restored and saved on every close.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "results/tablelayout.h"
#include "results/tablewindowrequest.h"

class QAction;
class QMdiArea;
class QTabWidget;
class QTableView;

namespace pelta::dao {
class Database;
}

namespace pelta::results {

class TableRecordModel;

// What a window needs of the program around it.
struct TableWindowEnvironment {
    std::string programFolder;
    std::string psDatabase;
    std::string schemeDatabase; // the owner view's scheme database (lookup source ORTAN)
    std::function<std::string(const std::string& layer)> mapLayerDatabase;
    std::function<void(const QString&)> statusText; // the first pane of the main window's status bar
};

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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTab(int tab);
    void applyColumns(int tab);
    void showColumnStatusHelp(int tab, int column);
    std::string databasePathByKind() const;
    std::string helpDatabaseByKind() const;
    void collectLayout();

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
    bool helpAvailable_ = true;
};

// Opens a table window in `area` on the request. A window already showing
// the same table is closed first, after saving its layout; windows of other
// tables stay.
TableWindow* OpenTableWindow(QMdiArea* area, const TableWindowRequest& request,
                             const TableWindowEnvironment& environment);

// The open table windows of `area`.
std::vector<TableWindow*> tableWindows(QMdiArea* area);

} // namespace pelta::results
