#pragma once
// The list-driven export of a scheme's data and results into a workbook: a
// list file names the template and, per block, a query file and the block's
// row offset and sheet; the queries run read-only on the scheme database,
// their rows are filtered by the selection and the open inner scheme, and
// the blocks go through CExcelAutomation into a copy of the list's template
// workbook when the folder holds it (its own headings kept), else into a new
// workbook with the column names above each block. The selected
// nodes are offered to the queries as the temporary table VYD of the scheme
// database's connection; nothing is written into the scheme database.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {
class Database;
}
namespace pelta::model {
class CSchemeModel;
class CNetworkGraph;
} // namespace pelta::model

namespace pelta::exchange {

class CExcelAutomation;

// How deep "#include" nests in a query file.
inline constexpr int kMaxIncludeDepth = 16;

struct ExcelListEntry {
    std::string queryFile;
    int rowOffset = 0;
    int sheet = -1; // -1: the active sheet
    bool operator==(const ExcelListEntry&) const = default;
};

struct ExcelList {
    std::string templateName;
    std::vector<ExcelListEntry> entries;
};

// A list file's text: line 1 the template, then pairs of a query file line
// and a "row" or "row sheet" line. A pair without its number line is dropped.
ExcelList parseExcelList(std::string_view text);
// The list file `path`; none when it cannot be read.
std::optional<ExcelList> readExcelList(const std::filesystem::path& path);

// The query text of `name` in `folder`: the first line cut at "//", the
// following lines without leading blanks, "#include name" replaced by that
// file's text, any other line starting with "#" ending the text; pieces
// joined by blanks. Empty with `error` set when a file cannot be read, the
// includes nest deeper than kMaxIncludeDepth or a file includes itself.
std::string readExportList(const std::filesystem::path& folder, const std::string& name,
                           std::string* error = nullptr);

// Recreates the temporary table VYD (kod, uzel, nom) of the connection of
// `db` with the selected nodes of `graph`, or all of them when none is
// selected, in key order. Works on a read-only database too. False with
// `error` set when SQLite refuses.
bool writeSelectedNodesTable(dao::Database& db, const model::CNetworkGraph& graph, std::string& error);
// Appends the nodes of `graph` (selected, or all) to an existing VYD.
bool writeSelectedNodeKeys(dao::Database& db, const model::CNetworkGraph& graph, std::string& error);

struct ExcelExportOptions {
    // Where the workbook goes: "<template> <date time>.xlsx" in this folder.
    std::filesystem::path outputFolder;
    // Told the path of the workbook written (the desktop's viewer); may be null.
    std::function<void(const std::string&)> viewer;
    // Fixed time stamp of the file name ("yyyy-mm-dd hh-mm-ss"); empty: now.
    std::string stamp;
};

struct ExcelExportResult {
    bool written = false;   // a workbook was written
    std::string outputPath; // its path
    std::string message;    // why nothing was written (one message for the whole export)
    int rowsWritten = 0;    // data rows in all blocks
};

// Exports list file `listName` of `folder` (the "Excel" folder) on the
// model's scheme database: all entries or none.
ExcelExportResult runExcelExport(model::CSchemeModel& model, const std::filesystem::path& folder,
                                 const std::string& listName, const ExcelExportOptions& options);

// True when at least one query of the list yields a row (no workbook written).
bool runExcelExportFile(model::CSchemeModel& model, const std::filesystem::path& folder,
                        const std::string& listName);

// One block: runs `query` and writes its passing rows with `link` at the row
// offset and sheet. -1 with `error` set when the query fails or would write;
// otherwise the number of rows written.
// With `headingFirst` (for a block alone on its sheet, below row 1) the rows
// go into the file in blocks while the query runs, so that a long result is
// never held whole: the first block goes out with the column names above it
// and with what `headingFirst` writes into row 1; `streamed` tells whether
// any block went out (the sheet then takes no rows above the last one).
int exportListToExcel(model::CSchemeModel& model, CExcelAutomation& link, const std::string& query,
                      int rowOffset, int sheet, std::string& error,
                      const std::function<void()>* headingFirst = nullptr, bool* streamed = nullptr);
// "Система теплоснабжения : <name_sys>" into A1 of the sheet; nothing when
// the table is missing or empty.
void writeExcelHeading(CExcelAutomation& link, dao::Database& db, int sheet);
// One text into cell (row offset + 1, column offset + 1) of the sheet.
void writeExcelCell(CExcelAutomation& link, int sheet, int rowOffset, int columnOffset,
                    const std::string& text);

// "<base of template> <stamp>.xlsx" in `folder`, with " (2)", " (3)" … when taken.
std::filesystem::path excelOutputPath(const std::filesystem::path& folder, const std::string& templateName,
                                      const std::string& stamp);

} // namespace pelta::exchange
