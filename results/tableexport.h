#pragma once
// The table window's rows into a workbook: the rows of its current query,
// the columns it shows in their shown order.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dao/sqltext.h"

namespace pelta::dao {
class Database;
}
namespace pelta::exchange {
class CExcelAutomation;
}

namespace pelta::results {

struct TableExportColumn {
    int field = 0;       // index of the field in the query's rows
    std::string caption; // heading text
};

struct TableExport {
    std::vector<TableExportColumn> columns; // in the order they are written
    bool header = true; // a heading row (row 1, height 80, wrapped, bordered) above the rows
    int rowOffset = 0;  // rows left empty above (the report workbook starts at row 19)
};

// Writes the rows of `statement` ordered by `sort` through `link` (opened on
// its file) and releases it. Numbers are stored as numbers, texts as texts.
// False with `error` set when the rows cannot be read or the workbook cannot
// be written; no file is left then.
bool exportTableRows(dao::Database& database, const dao::SqlText& statement, const std::string& sort,
                     const TableExport& what, exchange::CExcelAutomation& link, std::string& error);

// The report workbook the data rows of command "Режимы" go into.
std::filesystem::path reportWorkbookPath();

} // namespace pelta::results
