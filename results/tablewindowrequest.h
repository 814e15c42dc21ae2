#pragma once
// What an opener asks of a database table window: the request it fills and
// the rules every window takes from it (tabs, tab queries, title, sorting).
// Everything here is plain data and text; the window itself is in results_gui.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::results {

// Which database a window shows.
enum class TableKind : int { Scheme = 0, Reference = 1, StandardEquipment = 2, Geobase = 4 };

// The request fields an opener fills; every window keeps its own copy.
struct TableWindowRequest {
    QPointer<QObject> m_pOwnerView; // the scheme view that opened the window, or null
    std::string m_strTable;         // table, or the name of an analysis report
    std::string m_strSQL;           // empty: the whole table
    TableKind m_nKind = TableKind::Scheme;
    bool m_bHelpBySourceTable = true; // captions from the help table of each column's own table
    std::string m_strDatabase;
    std::string m_strHelpDatabase; // help database of kinds 0 and 4
    std::string m_strUnitsDatabase;
    std::string m_strReferenceDatabase; // database of a kind-1 window (and of its backup restore)
    std::string m_strReferenceHelpDatabase;
    std::string m_strStandardDatabase; // database of a kind-2 window
    std::string m_strStandardHelpDatabase;
    dao::Database* m_pOpenDatabase = nullptr; // the owner's open database, borrowed; null: open m_strDatabase
    int m_nRecord = 0;                        // key of the row to open on; 0: none
    bool m_bReadOnly = false;
    bool m_bFullEdit = false; // rows may be deleted and key columns edited
    bool m_bSelectedTab = false;
    // The keys (nomer) of the rows the tab of selected rows shows, from the
    // owner's selection; none: the rows marked in the table's pr_videlen.
    std::optional<std::vector<std::int32_t>> m_selectedKeys;
};

// The openers of a table window and how each fills the request.
enum class TableOpener { SchemeView, Request, MapTable, Refresh };

// The arguments every opener takes.
struct TableOpenArguments {
    std::string database; // path of the database holding the table
    std::string table;
    std::string sql;
    int record = -1;
    TableKind kind = TableKind::Scheme;
    bool fullEdit = false;
    bool helpBySourceTable = true;
    bool selectedRows = false;
    std::optional<std::vector<std::int32_t>> selectedKeys; // see TableWindowRequest::m_selectedKeys
    bool ownerCanEdit = true;              // CanEdit of the owner view (openers with an owner)
    dao::Database* openDatabase = nullptr; // the refresh opener's open database of the owner's model
    std::string programFolder;             // where the help, units and reference databases lie
};

// The request an opener fills from its arguments.
TableWindowRequest fillTableWindowRequest(TableOpener opener, const TableOpenArguments& arguments,
                                          QObject* ownerView);

// 2 when the window has the tab of selected rows, else 1.
int tableTabCount(const TableWindowRequest& request);

// The query of each tab: tab 0 all rows (of a kind-0 table only the rows of
// the main network), tab 1 the selected rows (by the request's keys when it
// has them, else those marked in pr_videlen).
std::vector<std::string> buildTabQueries(const TableWindowRequest& request, int tabCount);

// An SQL text cut before a trailing "ORDER BY" (any case), and the sort text after it.
struct SplitQuery {
    std::string sql;
    std::string sort;
};
SplitQuery splitOrderBy(const std::string& sql);

// The window's title: a result table by its caption, an analysis report, or
// the table name, each with the text of its kind.
std::string tableWindowTitle(const TableWindowRequest& request);

// "%s - %s" with the name and kind text n (0..4); the name alone for another n.
std::string titleForKind(int kindText, const std::string& name);

} // namespace pelta::results
