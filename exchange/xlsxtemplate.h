#pragma once
// Filling a copy of a template workbook (.xlsx): the cells given go into the
// sheet XML of the copy, everything else of the template (styles, merged
// cells, other sheets, shared strings, pictures) is copied as it is. The
// archive is read and written with libzip, the sheet XML with Qt's stream
// reader; the copy is written atomically, so a failure leaves no file.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exchange/excelsink.h"

namespace pelta::exchange {

// The sheets of a workbook file in their tab order, and the active one (1-based).
struct WorkbookSheets {
    std::vector<std::string> names;
    int active = 1;
};

// The sheets of the workbook `path`; none, with `error` saying why, when the
// file is not an .xlsx workbook (a legacy .xls is named as such).
std::optional<WorkbookSheets> readWorkbookSheets(const std::string& path, std::string& error);

// What goes into one sheet of the copy.
struct WorkbookSheetFill {
    std::map<int, std::vector<ExcelCell>> rows; // 1-based row → cells from column 1
    std::map<int, double> heights;              // 1-based row → height in points
    std::vector<unsigned char> picture;         // PNG at A1, none when empty
};

// Writes a copy of `templatePath` to `outputPath` with `sheets` (1-based
// sheet number → fill) put in. A number cell becomes a number, a text cell
// an inline text, an empty cell clears the template's value; every cell keeps
// the template's style (a new cell takes its row's or column's style). Any
// formula's cached value is recalculated on opening. False, with `error`
// set and nothing written, when the template is damaged, lacks a sheet, or
// the copy cannot be written.
bool fillWorkbookTemplate(const std::string& templatePath, const std::string& outputPath,
                          std::map<int, WorkbookSheetFill> sheets, std::string& error);

} // namespace pelta::exchange
