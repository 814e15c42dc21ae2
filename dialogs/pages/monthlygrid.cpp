/*
 * Builds the shared month layout in one pass: setupMonthlyGrid sizes the page's grid, binds twelve
 * cells for each quantity, then writes the headers. Column numbers come from monthColumn and field
 * names from monthlyField, so both loops agree on where a month sits. The helpers keep no state
 * besides the constant header table.
 */
#include "dialogs/pages/monthlygrid.h"

#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/strovaapp.h"

namespace pelta::dialogs {

namespace {

constexpr int kColumns = 15;
constexpr int kCaptionColumn = 1;
constexpr int kFirstMonthColumn = 2;
constexpr int kUnitColumn = 14;
constexpr int kCaptionWidth = 35;

} // namespace

std::string monthlyCaptionHeader() {
    std::string header = "Наименование";
    // Characters, not bytes: the header is Cyrillic.
    const int length = 12;
    // Twelve letters leave 35 - 12 = 23 blanks; in UTF-8 size() would count 24 bytes and leave
    // only 11.
    header.append(static_cast<std::size_t>(kCaptionWidth - length), ' ');
    return header;
}

const std::vector<std::string>& monthHeaders() {
    static const std::vector<std::string> headers = {" Январь ", " Февраль", "  Март  ", "  Апрель",
                                                     "  Май   ", "  Июнь  ", "  Июль  ", " Август ",
                                                     "Сентябрь", " Октябрь", "Ноябрь  ", "Декабрь "};
    return headers;
}

std::string monthlyField(const char* format, int month) {
    std::string field = format;
    const std::size_t at = field.find("%d");
    // Only the first "%d" is replaced: "q%d" with month 3 gives "q3". A format without it comes
    // back unchanged.
    if (at != std::string::npos)
        field.replace(at, 2, std::to_string(month));
    return field;
}

void setupMonthlyGrid(CPageDialog& page, const std::vector<MonthlyRow>& rows, int actionCode) {
    CEditGrid& grid = *page.grid();
    // One row more than the quantities, because quantity r is bound at grid row r + 1 and row 0
    // gets no fields.
    grid.SetupGrid(kColumns, static_cast<int>(rows.size()) + 1, page.combo(), &strovaApp().gridColours(), 1,
                   nullptr);
    page.SetGridColumns(kFirstMonthColumn, kCaptionColumn, kUnitColumn);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int month = 1; month <= 12; ++month)
            grid.AddFieldRow(monthColumn(month), static_cast<int>(r) + 1, rows[r].editor,
                             monthlyField(rows[r].fieldFormat, month), actionCode);
    grid.SetColumnHeader(kCaptionColumn, monthlyCaptionHeader());
    for (int month = 1; month <= 12; ++month)
        grid.SetColumnHeader(monthColumn(month), monthHeaders()[static_cast<std::size_t>(month - 1)]);
    grid.SetColumnHeader(kUnitColumn, libraryString(StringUnitHeader));
}

} // namespace pelta::dialogs
