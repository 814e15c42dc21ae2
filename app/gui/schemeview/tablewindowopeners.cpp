// The scheme view's table-window opener.
#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "dbaccess/databaseopen.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "results/gui/tablewindow.h"

namespace pelta::app {

namespace {

// True when some row of `table` is marked selected.
bool hasMarkedRows(const std::string& databasePath, const std::string& table) {
    // A DaoException anywhere in the probe, from opening the file to reading the row, counts as no
    // marked rows, so the caller still gets an answer and goes on to build its request.
    try {
        dao::Database scheme;
        dao::OpenOptions options;
        options.readOnly = true;
        options.password = dbaccess::sessionPassword(databasePath);
        scheme.open(databasePath, options);
        // The field name is looked up first, because a table without that column has no marks and
        // the query below would name a field that isn't there.
        if (scheme.resolveFieldName(table, "pr_videlen").empty())
            return false;
        // One marked row is enough: no count over the whole table.
        dao::Recordset marked(scheme);
        // The field itself is the condition, so a row passes when its mark is non-zero. The names
        // go in through field() and table() rather than as plain SQL text.
        marked.open(dao::SqlText("SELECT TOP 1 ")
                        .field("pr_videlen")
                        .sql(" FROM ")
                        .table(table)
                        .sql(" WHERE ")
                        .field("pr_videlen"),
                    dao::RecordsetType::Snapshot);
        // At the end of the set straight after opening means that the query returned no row.
        return !marked.isEOF();
    } catch (const dao::DaoException&) {
        return false;
    }
}

} // namespace

// Collects the arguments, turns them into a request and hands it either to the installed opener or
// to the main frame. A null result does not prove failure: the opener route returns null as well.
QWidget* CPeltaView::OpenTableWindow(const std::string& table, const std::string& sql, int record, int kind,
                                     int /*unused*/, bool fullEdit, bool helpBySourceTable) {
    auto* frame = qobject_cast<MainFrame*>(window());
    // Either receiver is enough to go on. With no opener installed the frame is therefore non-null
    // from here on, which the last line relies on.
    if (!frame && !tableWindowOpener_)
        return nullptr;
    const std::string path = document().path().toStdString();
    results::TableOpenArguments arguments;
    arguments.database = path;
    arguments.table = table;
    arguments.sql = sql;
    arguments.record = record;
    // The cast does no range check, so the caller must pass a number that is a value of TableKind.
    arguments.kind = static_cast<results::TableKind>(kind);
    arguments.fullEdit = fullEdit;
    arguments.helpBySourceTable = helpBySourceTable;
    // The rows selected on the scheme, passed to the window (nothing written);
    // a table the scheme cannot match, or a view without the edit right,
    // shows the marks its file holds.
    if (CanEdit() && kind == 0)
        arguments.selectedKeys = SelectedRowKeys(table);
    // Keys taken from the scheme decide alone: a present but empty set gives false without reading
    // the file. Without keys, for example when kind is not 0, the database is probed for a stored
    // mark.
    arguments.selectedRows =
        arguments.selectedKeys ? !arguments.selectedKeys->empty() : hasMarkedRows(path, table);
    arguments.ownerCanEdit = CanEdit();
    arguments.programFolder = frame ? frame->programFolder().string() : std::string();
    const results::TableWindowRequest request =
        results::fillTableWindowRequest(results::TableOpener::SchemeView, arguments, this);
    // The opener is asked first, so it takes the request even when the view also sits in a main
    // frame.
    if (tableWindowOpener_) {
        tableWindowOpener_(request);
        return nullptr;
    }
    return frame->openTableWindow(request, path);
}

// Shows a table of a database named by the caller, which need not be the scheme's own. This route
// needs a main frame and does not consult tableWindowOpener_.
QWidget* CPeltaView::OpenDatabaseTableWindow(const std::string& database, const std::string& table,
                                             const std::string& sql) {
    auto* frame = qobject_cast<MainFrame*>(window());
    if (!frame)
        return nullptr;
    results::TableOpenArguments arguments;
    arguments.database = database;
    arguments.table = table;
    arguments.sql = sql;
    arguments.helpBySourceTable = true;
    arguments.ownerCanEdit = false;
    arguments.programFolder = frame->programFolder().string();
    results::TableWindowRequest request =
        results::fillTableWindowRequest(results::TableOpener::SchemeView, arguments, this);
    // Set on the finished request, so the window is read-only whatever fillTableWindowRequest
    // derived from the arguments. The frame still gets the scheme's path, not that of the database
    // shown.
    request.m_bReadOnly = true;
    return frame->openTableWindow(request, document().path().toStdString());
}

// Differs from OpenDatabaseTableWindow in its kind, its opener value and the record it passes on.
// It too returns null outside a main frame and forces the request to read-only.
QWidget* CPeltaView::OpenMapTableWindow(const std::string& database, const std::string& table,
                                        const std::string& sql, int record) {
    auto* frame = qobject_cast<MainFrame*>(window());
    if (!frame)
        return nullptr;
    results::TableOpenArguments arguments;
    arguments.database = database;
    arguments.table = table;
    arguments.sql = sql;
    arguments.kind = results::TableKind::Geobase;
    arguments.record = record;
    arguments.ownerCanEdit = false;
    arguments.programFolder = frame->programFolder().string();
    results::TableWindowRequest request =
        results::fillTableWindowRequest(results::TableOpener::MapTable, arguments, this);
    request.m_bReadOnly = true;
    return frame->openTableWindow(request, document().path().toStdString());
}

void CPeltaView::openGeobaseTable(MapLayerEntry& layer) {
    // A shapefile layer has no table; a name no table may bear is not asked for.
    if (layer.databasePath.empty() || layer.table.empty() ||
        layer.table.find_first_of("[]") != std::string::npos) {
        message(
            QStringLiteral("У слоя %1 нет таблицы в базе данных").arg(QString::fromStdString(layer.name)));
        return;
    }
    // The name is pasted between square brackets, so a bracket inside it would break the quoting.
    // The check above keeps such names from getting here.
    OpenMapTableWindow(layer.databasePath, layer.table, "SELECT * FROM [" + layer.table + "]");
}

} // namespace pelta::app
