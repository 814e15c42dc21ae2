#pragma once
// The month layout of the monthly pages: a row per quantity and a column per
// month. Column 1 holds the row captions, columns 2 to 13 January to
// December, column 14 the units; each row binds twelve fields, its field
// format filled with the month number 1 to 12.

#include <string>
#include <vector>

namespace pelta::dialogs {

class CPageDialog;

struct MonthlyRow {
    const char* fieldFormat; // "%d" stands for the month number
    int editor;              // GridEditorKind of all twelve cells
};

// The caption header, blank-padded to 35 characters.
std::string monthlyCaptionHeader();
// The headers of the twelve month columns, January first.
const std::vector<std::string>& monthHeaders();
// The field of `format` for `month` (1-12).
std::string monthlyField(const char* format, int month);
// The month column of `month` (1-12).
inline int monthColumn(int month) {
    return month + 1;
}

// Sizes the page's grid to 15 columns and the rows, sets the columns the page
// reads (value 2, caption 1, unit 14), binds every cell with `actionCode` and
// writes the headers; the caller then runs SetupHeader.
void setupMonthlyGrid(CPageDialog& page, const std::vector<MonthlyRow>& rows, int actionCode);

} // namespace pelta::dialogs
