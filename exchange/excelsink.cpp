/*
 * Collects cells in memory and turns them into an .xlsx file, either a new workbook made with
 * libxlsxwriter or a filled template. Callers open a target, fill a 1-based value array, and stamp
 * that array onto sheets held by number; the release step then writes everything. Rows for a new
 * workbook can also be flushed early to keep memory low. One usable flag gates the writing calls
 * from opening to release, and refusals mostly return 0 or false with the reason in lastError. A
 * new workbook grows under a ".part" name and takes its real name only once it is complete.
 */
#include "exchange/excelsink.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "exchange/xlsxtemplate.h"
#include "platform/dao/oledate.h"
#include "platform/dao/variant.h"
#include "platform/fs/runfolder.h"
#include "platform/text/utf8.h"

namespace pelta::exchange {

namespace {

// Longest text a cell holds, in characters.
constexpr std::size_t kMaxCellText = 32767;

} // namespace

// Letters have no zero digit, hence the n - 1 in both steps. Column 28 gives 27 % 26 = 1, "B",
// then n = 27 / 26 = 1 gives "A" in front: "AB". Column 26 stays "Z". Out of range gives an empty
// name, which excelRangeName relies on.
std::string excelColumnName(int column) {
    if (column < 1 || column > kExcelMaxColumns)
        return {};
    std::string name;
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

std::string workbookWriteFailure(const std::string& outputPath, int error, std::uintmax_t needed,
                                 const std::string& otherwise) {
    if (error == ENOSPC || error == EDQUOT)
        return fs::systemErrorText(error);
    // The libraries' own texts say nothing of the disk ("Unknown error"):
    // the space left tells a full disk.
    std::error_code unknown;
    // A bare file name has no parent path, so the current folder is asked instead. If the query
    // itself fails, the caller's own text is returned.
    const std::filesystem::space_info space =
        std::filesystem::space(std::filesystem::path(outputPath).parent_path().empty()
                                   ? std::filesystem::path(".")
                                   : std::filesystem::path(outputPath).parent_path(),
                               unknown);
    // With needed passed as 0, as writeWorkbook does, only a disk with nothing left counts as
    // full.
    if (!unknown && (space.available == 0 || needed > space.available))
        return fs::systemErrorText(ENOSPC);
    return otherwise;
}

// Doubles as the bounds test for WriteArrayStyled and FormatRange: an empty result means that a
// corner lies off the sheet. Rows 5 to 14 of columns 1 to 3 give "A5:C14".
std::string excelRangeName(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    const std::string first = excelColumnName(firstColumn);
    const std::string last = excelColumnName(lastColumn);
    if (first.empty() || last.empty() || firstRow < 1 || lastRow < 1 || firstRow > kExcelMaxRows ||
        lastRow > kExcelMaxRows)
        return {};
    return first + std::to_string(firstRow) + ":" + last + std::to_string(lastRow);
}

// The time of day is dropped and the year keeps two digits: 5 March 2007 becomes "05.03.07".
std::string excelDateText(double oleDate) {
    const dao::DateTimeParts parts = dao::partsFromOleDate(oleDate);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%02d", parts.day, parts.month, parts.year % 100);
    return buffer;
}

// An object destroyed without Release must not leave an open book or its ".part" file behind.
CExcelAutomation::~CExcelAutomation() {
    dropBook();
}

// Returns 0 in every case. An empty output path or an unreadable template shows in usable_, and
// the writing calls then refuse.
int CExcelAutomation::Open(const std::string& outputPath, const std::string& templatePath) {
    // Must come before outputPath_ changes, since the old path names the ".part" file to remove.
    dropBook();
    flushed_ = false;
    failure_ = LXW_NO_ERROR;
    outputPath_ = outputPath;
    templatePath_ = templatePath;
    templateSheets_ = 0;
    activeSheet_ = 1;
    usable_ = !outputPath.empty();
    sheets_.clear();
    if (usable_ && !templatePath.empty()) {
        std::string error;
        if (const auto book = readWorkbookSheets(templatePath, error)) {
            templateSheets_ = static_cast<int>(book->names.size());
            activeSheet_ = book->active;
        } else {
            usable_ = false;
            lastError = error;
        }
    }
    return 0;
}

int CExcelAutomation::CreateValueArray(int rows, int columns) {
    rows_ = std::max(rows, 0);
    columns_ = std::max(columns, 0);
    values_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), ExcelCell{});
    return 1;
}

// The array only grows, and its column count stays. Cells lie row after row, so rows added at the
// end leave the earlier ones at their index.
int CExcelAutomation::GrowValueArray(int rows) {
    if (rows > rows_) {
        rows_ = rows;
        values_.resize(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_));
    }
    return 1;
}

ExcelCell* CExcelAutomation::arrayCell(int row, int column) {
    if (row < 1 || row > rows_ || column < 1 || column > columns_)
        return nullptr;
    // With 5 columns, row 2, column 3 is index 1 * 5 + 2 = 7. The pointer holds only until the
    // array is next resized.
    return &values_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
                    static_cast<std::size_t>(column - 1)];
}

int CExcelAutomation::SetCell(int row, int column, const std::string& text) {
    if (ExcelCell* cell = arrayCell(row, column)) {
        cell->kind = ExcelCell::Kind::Text;
        cell->text = text;
    }
    // The row set last, not the highest one, decides how many rows WriteArrayStyled takes, so rows
    // have to be filled in ascending order. A cell outside the array is skipped but still moves
    // this mark.
    lastRow_ = row;
    return 1;
}

int CExcelAutomation::SetCellNumber(int row, int column, double value) {
    if (ExcelCell* cell = arrayCell(row, column)) {
        cell->kind = ExcelCell::Kind::Number;
        cell->number = value;
        cell->text.clear();
    }
    lastRow_ = row;
    return 1;
}

// Dates go in as text and not as Excel date values; numeric kinds and Bool become numbers.
int CExcelAutomation::SetCellVariant(int row, int column, const dao::Variant& value) {
    using Kind = dao::Variant::Kind;
    switch (value.kind()) {
    case Kind::Date:
        return SetCell(row, column, excelDateText(value.toDate()));
    case Kind::Text:
        return SetCell(row, column, value.textRef());
    case Kind::Byte:
    case Kind::Short:
    case Kind::Long:
    case Kind::Single:
    case Kind::Double:
    case Kind::Currency:
    case Kind::Bool:
        return SetCellNumber(row, column, value.toDouble());
    default:
        if (ExcelCell* cell = arrayCell(row, column))
            *cell = ExcelCell{};
        // A value with nothing to show still counts its row, so a last row of such values is not
        // cut off the block.
        lastRow_ = row;
        return 1;
    }
}

// Any negative number means the active sheet. A template limits the numbers to its own sheets,
// while a new workbook accepts any positive one.
CExcelAutomation::Sheet* CExcelAutomation::sheetFor(int sheet) {
    if (sheet == 0 || (templateSheets_ > 0 && sheet > templateSheets_)) {
        lastError = templateSheets_ > 0 ? "В шаблоне " + templatePath_ + " нет листа " + std::to_string(sheet)
                                        : std::string("В книге нет листа 0");
        return nullptr;
    }
    // Creates the entry on first use, and Release takes an existing entry as data to write. Call
    // this only once the sheet is really wanted.
    return &sheets_[sheet < 0 ? activeSheet_ : sheet];
}

void CExcelAutomation::putRange(Sheet& target, int firstRow, int firstColumn, int rowCount,
                                std::uint8_t style) {
    for (int r = 1; r <= rowCount; ++r) {
        std::vector<ExcelCell>& cells = target.rows[firstRow + r - 1];
        // The row is widened only as far as the block reaches: 4 columns from column 3 need 6
        // cells, and the block fills indexes 2 to 5. Cells outside the block keep their content.
        const auto needed = static_cast<std::size_t>(firstColumn - 1 + columns_);
        if (cells.size() < needed)
            cells.resize(needed);
        for (int c = 1; c <= columns_; ++c) {
            ExcelCell& out = cells[static_cast<std::size_t>(firstColumn + c - 2)];
            // Empty array cells overwrite what the sheet held there, and they take the style too,
            // so a bordered block has no gaps.
            if (const ExcelCell* in = arrayCell(r, c))
                out = *in;
            else
                out = ExcelCell{};
            out.style = style;
        }
    }
}

int CExcelAutomation::WriteArray(int rowOffset, int columnOffset, int sheet, bool bordered) {
    return WriteArrayStyled(rowOffset, columnOffset, sheet, bordered ? BorderedCell : PlainCell);
}

int CExcelAutomation::SetRowHeight(int sheet, int row, double points) {
    if (!usable_ || row < 1 || row > kExcelMaxRows)
        return 0;
    Sheet* target = sheetFor(sheet);
    if (!target)
        return 0;
    target->heights[row] = points;
    return 1;
}

int CExcelAutomation::WriteArrayStyled(int rowOffset, int columnOffset, int sheet, ExcelStyle style) {
    if (!usable_)
        return 0;
    // Tested before the empty range, so that a wrong sheet number is reported even for a block
    // without rows. sheetFor is called here only for its message.
    if (sheet == 0 || (templateSheets_ > 0 && sheet > templateSheets_)) {
        sheetFor(sheet);
        return 0;
    }
    if (lastRow_ < 1 || columns_ < 1)
        return 1; // an empty range: nothing to write
    // The whole block is checked before a cell is placed, so a block that does not fit leaves the
    // sheet untouched. Offset 4 with 10 rows ends at row 14.
    if (rowOffset < 0 || columnOffset < 0 ||
        excelRangeName(rowOffset + 1, columnOffset + 1, rowOffset + lastRow_, columnOffset + columns_)
            .empty()) {
        lastError = "Блок не помещается на листе (до строки 1048576 и столбца XFD): строки " +
                    std::to_string(rowOffset + 1) + "–" + std::to_string(rowOffset + lastRow_) +
                    ", столбцы " + std::to_string(columnOffset + 1) + "–" +
                    std::to_string(columnOffset + columns_);
        return 0;
    }
    putRange(*sheetFor(sheet), rowOffset + 1, columnOffset + 1, lastRow_, style);
    return 1;
}

// Places the whole array at A1 of the active sheet, with row 1 as a tall heading and the rest
// bordered. It goes by the array's size, not by the row set last.
int CExcelAutomation::FormatRange() {
    if (!usable_)
        return 0;
    if (rows_ < 1 || columns_ < 1)
        return 1;
    if (excelRangeName(1, 1, rows_, columns_).empty()) {
        lastError = "Таблица не помещается на листе";
        return 0;
    }
    Sheet& target = sheets_[activeSheet_];
    putRange(target, 1, 1, 1, HeadingCell);
    target.heights[1] = 80.0;
    if (rows_ > 1) {
        // The body: rows 2 … rows of the array.
        std::vector<ExcelCell> body(values_.begin() + columns_, values_.end());
        std::vector<ExcelCell> kept;
        // putRange reads from row 1 of the array, so the array is swapped for a copy without its
        // heading row and put back afterwards. With 5 rows of 3 columns the copy starts at index 3
        // and fills sheet rows 2 to 5.
        kept.swap(values_);
        values_ = std::move(body);
        const int keptRows = rows_;
        rows_ -= 1;
        putRange(target, 2, 1, rows_, BorderedCell);
        rows_ = keptRows;
        values_.swap(kept);
    }
    return 1;
}

// The two position arguments are ignored. A picture wins over the text and replaces an earlier
// picture of the sheet; otherwise the text replaces A1, and an empty text clears it.
int CExcelAutomation::PasteClipboard(int, int, int sheet, const std::vector<unsigned char>& png,
                                     const std::string& text) {
    if (!usable_)
        return 0;
    Sheet* target = sheetFor(sheet);
    if (!target)
        return 0;
    if (!png.empty()) {
        target->picture = png;
        return 1;
    }
    std::vector<ExcelCell>& cells = target->rows[1];
    if (cells.empty())
        cells.resize(1);
    cells[0] = ExcelCell{};
    if (!text.empty()) {
        cells[0].kind = ExcelCell::Kind::Text;
        cells[0].text = text;
    }
    return 1;
}

// Shows only the rows still held: those already passed on by FlushRows are gone from here. Null
// when the sheet has no entry.
const std::map<int, std::vector<ExcelCell>>* CExcelAutomation::sheetCells(int sheet) const {
    const auto found = sheets_.find(sheet < 0 ? activeSheet_ : sheet);
    return found == sheets_.end() ? nullptr : &found->second.rows;
}

bool CExcelAutomation::openBook() {
    if (book_)
        return true;
    const std::string partial = outputPath_ + ".part";
    lxw_workbook_options options{};
    // Keeps only the current row of a sheet in memory, so rows must arrive in ascending order; a
    // row already passed cannot be written again.
    options.constant_memory = LXW_TRUE;
    book_ = workbook_new_opt(partial.c_str(), &options);
    if (!book_) {
        lastError = "Файл " + outputPath_ + " не создается";
        return false;
    }
    lxw_format* heading = workbook_add_format(book_);
    format_set_align(heading, LXW_ALIGN_CENTER);
    format_set_align(heading, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(heading);
    format_set_border(heading, LXW_BORDER_THIN);
    lxw_format* bordered = workbook_add_format(book_);
    format_set_border(bordered, LXW_BORDER_THIN);
    // Indexed by the cell's style number, 0 being no format. The formats belong to the book and go
    // with it, so each new book needs its own.
    formats_ = {nullptr, heading, bordered};
    return true;
}

lxw_worksheet* CExcelAutomation::worksheet(int index) {
    // libxlsxwriter can only append sheets, so asking for sheet 3 first creates the ones before
    // it.
    while (static_cast<int>(worksheets_.size()) < index) {
        const std::string name = "Лист" + std::to_string(worksheets_.size() + 1);
        worksheets_.push_back(workbook_add_worksheet(book_, name.c_str()));
    }
    return worksheets_[static_cast<std::size_t>(index - 1)];
}

// Passes a sheet's held content to the open book and empties it, so that the next flush starts
// fresh. The first error stays in failure_ and stops further cells; FlushRows and writeWorkbook
// report it.
void CExcelAutomation::writeHeld(int index, Sheet& data) {
    lxw_worksheet* sheet = worksheet(index);
    if (!sheet) {
        failure_ = LXW_ERROR_MEMORY_MALLOC_FAILED;
        return;
    }
    if (!data.picture.empty() && failure_ == LXW_NO_ERROR)
        failure_ = worksheet_insert_image_buffer(sheet, 0, 0, data.picture.data(), data.picture.size());
    data.picture.clear();
    // The map yields rows in ascending order, as constant memory mode needs. A height is applied
    // only to a row that also has an entry here.
    for (const auto& [row, cells] : data.rows) {
        const auto zeroRow = static_cast<lxw_row_t>(row - 1);
        if (const auto height = data.heights.find(row); height != data.heights.end())
            worksheet_set_row(sheet, zeroRow, height->second, nullptr);
        for (std::size_t c = 0; c < cells.size() && failure_ == LXW_NO_ERROR; ++c) {
            const ExcelCell& cell = cells[c];
            lxw_format* format = formats_[std::min<int>(cell.style, 2)];
            const auto col = static_cast<lxw_col_t>(c);
            switch (cell.kind) {
            case ExcelCell::Kind::Number:
                failure_ = worksheet_write_number(sheet, zeroRow, col, cell.number, format);
                break;
            case ExcelCell::Kind::Text:
                if (cell.text.empty())
                    failure_ = worksheet_write_blank(sheet, zeroRow, col, format);
                else if (text::charLength(cell.text) > kMaxCellText)
                    failure_ = worksheet_write_string(
                        sheet, zeroRow, col, text::cutChars(cell.text, kMaxCellText).c_str(), format);
                else
                    failure_ = worksheet_write_string(sheet, zeroRow, col, cell.text.c_str(), format);
                break;
            case ExcelCell::Kind::Empty:
                // A blank is written only to carry its format, such as the border of an empty
                // table cell.
                if (format)
                    failure_ = worksheet_write_blank(sheet, zeroRow, col, format);
                break;
            }
        }
    }
    data.rows.clear();
    data.heights.clear();
}

int CExcelAutomation::FlushRows(int sheet) {
    if (!usable_)
        return 0;
    if (!templatePath_.empty())
        return 1; // a template's copy is written whole at Release
    const auto found = sheets_.find(sheet < 0 ? 1 : sheet);
    if (found == sheets_.end())
        return 1;
    if (!openBook())
        return 0;
    // The sheet's entry stays, emptied, and can take later rows, which must lie below those
    // written here.
    writeHeld(found->first, found->second);
    flushed_ = true;
    return failure_ == LXW_NO_ERROR ? 1 : 0;
}

void CExcelAutomation::dropBook() {
    if (!book_)
        return;
    // Closing frees the book but also writes the file, so the ".part" file can be removed only
    // afterwards.
    workbook_close(book_);
    book_ = nullptr;
    worksheets_.clear();
    std::error_code ignored;
    std::filesystem::remove(outputPath_ + ".part", ignored);
}

bool CExcelAutomation::writeWorkbook() {
    if (!openBook())
        return false;
    // Covers the highest sheet held and those already created by flushes. With sheets 1 and 3 held
    // the count is 3, and sheet 2 is added empty.
    const int sheetCount =
        std::max({1, sheets_.empty() ? 1 : sheets_.rbegin()->first, static_cast<int>(worksheets_.size())});
    for (int index = 1; index <= sheetCount && failure_ == LXW_NO_ERROR; ++index) {
        const auto found = sheets_.find(index);
        if (found == sheets_.end())
            worksheet(index);
        else
            writeHeld(index, found->second);
    }
    // Cleared first, so that a value read after the close is not left over from an earlier call.
    errno = 0;
    const lxw_error closed = workbook_close(book_);
    const int closeError = errno; // the system's reason of a failed write, where there is one
    book_ = nullptr;
    worksheets_.clear();
    // An error from writing cells comes before that of the close. The close has to run in both
    // cases, as it frees the book.
    lxw_error failure = failure_ != LXW_NO_ERROR ? static_cast<lxw_error>(failure_) : closed;
    const std::filesystem::path target(outputPath_);
    const std::filesystem::path partial = outputPath_ + ".part";
    std::error_code ignored;
    if (failure != LXW_NO_ERROR) {
        lastError = "Файл " + outputPath_ +
                    " не записан: " + workbookWriteFailure(outputPath_, closeError, 0, lxw_strerror(failure));
        std::filesystem::remove(partial, ignored);
        return false;
    }
    std::error_code renamed;
    // The ".part" file lies in the same folder, so this is a plain rename, and a failed export
    // never leaves a half-written file under the final name.
    std::filesystem::rename(partial, target, renamed);
    if (renamed) {
        lastError = "Файл " + outputPath_ + " не записан: " +
                    workbookWriteFailure(outputPath_, renamed.value(), 0, renamed.message());
        std::filesystem::remove(partial, ignored);
        return false;
    }
    return true;
}

// Moves the held content out, leaving emptied entries that Release clears. Only sheets with an
// entry get a fill.
bool CExcelAutomation::writeFromTemplate() {
    std::map<int, WorkbookSheetFill> fills;
    for (auto& [index, data] : sheets_) {
        WorkbookSheetFill& fill = fills[index];
        fill.rows = std::move(data.rows);
        fill.heights = std::move(data.heights);
        fill.picture = std::move(data.picture);
    }
    return fillWorkbookTemplate(templatePath_, outputPath_, std::move(fills), lastError);
}

// Discards everything without writing. A later Release returns false until Open is called again.
void CExcelAutomation::Abandon() {
    usable_ = false;
    values_.clear();
    rows_ = columns_ = lastRow_ = 0;
    dropBook();
    sheets_.clear();
    flushed_ = false;
    failure_ = LXW_NO_ERROR;
}

bool CExcelAutomation::Release() {
    const bool wasUsable = usable_;
    // Ends the session whatever the outcome, so a second Release without a new Open writes
    // nothing.
    usable_ = false;
    values_.clear();
    rows_ = columns_ = 0;
    if (!wasUsable) {
        dropBook();
        return false;
    }
    // Reached when no block had rows, for instance. An earlier, more precise error text is kept.
    if (sheets_.empty() && !flushed_) {
        if (lastError.empty())
            lastError = "Нет данных для записи";
        return false;
    }
    const bool written = templatePath_.empty() ? writeWorkbook() : writeFromTemplate();
    sheets_.clear();
    flushed_ = false;
    failure_ = LXW_NO_ERROR;
    // Called last, when the file is complete under its final name and can be opened.
    if (written && viewer)
        viewer(outputPath_);
    return written;
}

} // namespace pelta::exchange
