/*
 * Copies the rows of a query into a workbook, block by block. Each block is sized, filled, written
 * and flushed before the next begins, and a running count of sheet rows says where the next one
 * goes. Release ends a successful export; a failure while reading or writing abandons the link
 * instead.
 */
#include "results/tableexport.h"

#include "exchange/excelsink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/fs/folders.h"

namespace pelta::results {

bool exportTableRows(dao::Database& database, const dao::SqlText& statement, const std::string& sort,
                     const TableExport& what, exchange::CExcelAutomation& link, std::string& error) {
    // The rows go out a block at a time: the link holds one block, never the table.
    constexpr long kBlockRows = 2048;
    const int columns = static_cast<int>(what.columns.size());
    // `why` can be link.lastError itself, so it is copied before Abandon touches the link.
    auto failed = [&](const std::string& why) {
        error = why;
        link.Abandon();
        return false;
    };
    try {
        dao::Recordset rows(database);
        dao::SqlText ordered = statement;
        if (!sort.empty())
            ordered.sql(" ORDER BY " + sort);
        rows.open(ordered, dao::RecordsetType::Snapshot, dao::ReadOnly);
        // A negative count is treated as no rows.
        long left = std::max(0L, rows.recordCount());
        int written = what.rowOffset; // sheet rows above the current block
        bool first = true;
        // `first` makes the loop run once even for an empty result, so the heading is still
        // written.
        while (first || left > 0) {
            // 5000 rows go out as 2048, 2048 and 904. With a heading the first array is one row
            // taller, so `written` grows by 2049.
            const long count = std::min(left, kBlockRows);
            const int heading = first && what.header ? 1 : 0;
            link.CreateValueArray(static_cast<int>(count) + heading, columns);
            if (heading)
                for (int c = 0; c < columns; ++c)
                    link.SetCell(1, c + 1, what.columns[c].caption);
            // The link counts rows and columns from 1, the query's columns from 0. The end-of-rows
            // test covers a recordset that ends before its reported count.
            for (long row = 1; row <= count && !rows.isEOF(); ++row, rows.moveNext())
                for (int c = 0; c < columns; ++c)
                    link.SetCellVariant(static_cast<int>(row) + heading, c + 1,
                                        rows.value(what.columns[c].field));
            const int done = heading ? link.FormatRange() : link.WriteArray(written, 0, 1, what.header);
            if (!done || !link.FlushRows(1))
                return failed(link.lastError);
            written += static_cast<int>(count) + heading;
            left -= count;
            first = false;
        }
    } catch (const dao::DaoException& failure) {
        return failed(failure.description());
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
