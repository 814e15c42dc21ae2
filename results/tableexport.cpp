#include "results/tableexport.h"

#include "exchange/excelsink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/fs/folders.h"

namespace pelta::results {

bool exportTableRows(dao::Database& database, const dao::SqlText& statement, const std::string& sort,
                     const TableExport& what, exchange::CExcelAutomation& link, std::string& error) {
    const int columns = static_cast<int>(what.columns.size());
    try {
        dao::Recordset rows(database);
        dao::SqlText ordered = statement;
        if (!sort.empty())
            ordered.sql(" ORDER BY " + sort);
        rows.open(ordered, dao::RecordsetType::Snapshot, dao::ReadOnly);
        const int first = what.header ? 2 : 1;
        link.CreateValueArray(first - 1 + std::max(0L, rows.recordCount()), columns);
        if (what.header)
            for (int c = 0; c < columns; ++c)
                link.SetCell(1, c + 1, what.columns[c].caption);
        int row = first;
        for (; !rows.isEOF(); rows.moveNext(), ++row) {
            if (row > link.rows())
                link.GrowValueArray(row);
            for (int c = 0; c < columns; ++c)
                link.SetCellVariant(row, c + 1, rows.value(what.columns[c].field));
        }
    } catch (const dao::DaoException& failure) {
        error = failure.description();
        link.Release();
        return false;
    }
    const int written = what.header ? link.FormatRange() : link.WriteArray(what.rowOffset, 0, 1);
    if (!written) {
        error = link.lastError;
        link.Release();
        return false;
    }
    if (!link.Release()) {
        error = link.lastError;
        return false;
    }
    return true;
}

std::filesystem::path reportWorkbookPath() {
    return fs::makeUserDataFolder("pelta") / std::filesystem::path(u8"Режимы.xlsx");
}

} // namespace pelta::results
