#pragma once
// Showing a written workbook: the desktop's program for spreadsheets opens
// it (in place of a running spreadsheet application kept visible); the
// clipboard's contents go into a workbook as a paste would put them.

#include <string>

namespace pelta::prompt {
class Prompter;
}

namespace pelta::exchange {

class CExcelAutomation;

// Opens the regular, existing, non-executable file `path` with the desktop's
// default program. False with `error` set when the file is not such a file or
// the desktop has no program for it.
bool openWorkbookInExcel(const std::string& path, std::string& error);

// Opens a workbook an export has just written; where the desktop cannot
// open it, tells the user where the file is (the export itself succeeded).
void showWrittenWorkbook(const std::string& path, prompt::Prompter& prompter, const std::string& title = {});

// Puts the clipboard's picture, or else its text, at A1 of the sheet.
int pasteClipboard(CExcelAutomation& link, int row, int column, int sheet);

// Where exports write their workbooks: the user's documents folder (the
// home folder when there is no such folder).
std::string workbookFolder();

} // namespace pelta::exchange
