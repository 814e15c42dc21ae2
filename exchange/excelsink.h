#pragma once
// The spreadsheet link of every export to a workbook: a value array filled
// cell by cell and written into a range of a sheet in one call, kept per
// sheet until Release writes the .xlsx file (libxlsxwriter, constant-memory
// mode: each sheet's rows go out in row order) and hands it to the viewer.
// Texts are text cells and numbers number cells; dates arrive as "dd.mm.yy"
// text. Rows and columns are 1-based throughout.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace pelta::dao {
class Variant;
}

namespace pelta::exchange {

// Spreadsheet limits: columns A … XFD, rows 1 … 1048576.
inline constexpr int kExcelMaxColumns = 16384;
inline constexpr int kExcelMaxRows = 1048576;

// Column letters: 1 A, 26 Z, 27 AA, 702 ZZ, 703 AAA, 16384 XFD; empty outside 1 … 16384.
std::string excelColumnName(int column);
// "A1:L18" for rows 1 … 18 and columns 1 … 12; empty when a bound is out of range.
std::string excelRangeName(int firstRow, int firstColumn, int lastRow, int lastColumn);
// "dd.mm.yy" of an OLE date.
std::string excelDateText(double oleDate);
// Why a workbook of `needed` bytes (0 when not known) was not written to
// `outputPath`: a full disk by the system's error `error` or by the space
// left where the file goes, otherwise `otherwise` (a library's text).
std::string workbookWriteFailure(const std::string& outputPath, int error, std::uintmax_t needed,
                                 const std::string& otherwise);

// One value of the array or of a sheet.
struct ExcelCell {
    enum class Kind : std::uint8_t { Empty, Number, Text };
    Kind kind = Kind::Empty;
    std::uint8_t style = 0; // ExcelStyle
    double number = 0.0;
    std::string text;
};

enum ExcelStyle : std::uint8_t { PlainCell = 0, HeadingCell = 1, BorderedCell = 2 };

class CExcelAutomation {
public:
    CExcelAutomation() = default;
    CExcelAutomation(const CExcelAutomation&) = delete;
    CExcelAutomation& operator=(const CExcelAutomation&) = delete;
    ~CExcelAutomation();

    // Starts a new workbook that Release writes to `outputPath`; returns 0.
    // The link is usable afterwards unless the path is empty. With
    // `templatePath` Release writes a copy of that .xlsx workbook with the
    // cells put in instead (its styles kept; a cell's style and row heights of
    // the writes apply to new workbooks only); a template that is no .xlsx
    // workbook leaves the link unusable with lastError saying why.
    int Open(const std::string& outputPath, const std::string& templatePath = {});
    const std::string& templatePath() const { return templatePath_; }
    bool usable() const { return usable_; }
    const std::string& outputPath() const { return outputPath_; }

    // A new empty array rows × columns; lastRow stays as it was. Returns 1.
    int CreateValueArray(int rows, int columns);
    // More rows for the array, keeping its values (rows can only grow).
    int GrowValueArray(int rows);
    // A text cell, the text as given. Returns 1.
    int SetCell(int row, int column, const std::string& text);
    int SetCellNumber(int row, int column, double value);
    // Numbers go in as numbers, dates as "dd.mm.yy" text, texts as text;
    // Null, empty and binary values leave the cell empty. Returns 1.
    int SetCellVariant(int row, int column, const dao::Variant& value);
    int lastRow() const { return lastRow_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // Writes the array into rows offset + 1 … offset + lastRow and columns
    // offset + 1 … offset + columns of sheet `sheet` (1 = first; negative: the
    // active sheet, the first of a new workbook); cells beyond the array's
    // values come out empty. 0 when the link is unusable, the sheet number is
    // 0 or the range passes the spreadsheet's limits (lastError says why).
    // `bordered` gives every cell a border.
    int WriteArray(int rowOffset, int columnOffset, int sheet, bool bordered = false);
    // WriteArray with every cell in `style` (a heading: centred, wrapped, bordered).
    int WriteArrayStyled(int rowOffset, int columnOffset, int sheet, ExcelStyle style);
    // The height of a row of a sheet in points. 0 when the link is unusable or there is no such sheet.
    int SetRowHeight(int sheet, int row, double points);
    // The whole array into the active sheet from A1: its first row a heading
    // (height 80, centred, wrapped, bordered), the other rows bordered.
    int FormatRange();
    // Puts a picture (PNG bytes) or, when there is none, a text at A1 of the
    // sheet, whatever row and column are given (as a paste of the clipboard does).
    int PasteClipboard(int row, int column, int sheet, const std::vector<unsigned char>& png,
                       const std::string& text);

    // Writes the rows held for sheet `sheet` into the file now and lets them
    // go, so that a long export holds one block at a time; later writes to
    // that sheet must go below them. 0 when the file cannot be written.
    int FlushRows(int sheet);

    // Writes the workbook and, when it was written, hands it to `viewer`;
    // the link is unusable afterwards. False (lastError says why) when
    // nothing could be written; a link that wrote nothing writes no file.
    bool Release();
    // Drops the workbook without writing it: the partial file goes, the held
    // rows go, the file at outputPath stays as it was, nobody is told; the
    // link is unusable afterwards.
    void Abandon();

    // Told the path of each workbook written; null: nobody is told.
    std::function<void(const std::string& path)> viewer;
    std::string lastError;

    // The cells written so far into sheet `sheet` (1-based; -1 the active sheet), row → cells by column
    // (index 0 = column 1). For tests and benches.
    const std::map<int, std::vector<ExcelCell>>* sheetCells(int sheet) const;

private:
    struct Sheet {
        std::map<int, std::vector<ExcelCell>> rows; // 1-based row → cells from column 1
        std::map<int, double> heights;              // 1-based row → height in points
        std::vector<unsigned char> picture;         // PNG at A1
    };
    ExcelCell* arrayCell(int row, int column);
    Sheet* sheetFor(int sheet);
    void putRange(Sheet& target, int firstRow, int firstColumn, int rowCount, std::uint8_t style);
    bool writeWorkbook();
    bool writeFromTemplate();
    bool openBook();
    lxw_worksheet* worksheet(int index);
    void writeHeld(int index, Sheet& data);
    void dropBook();

    bool usable_ = false;
    std::string outputPath_;
    std::string templatePath_;
    int templateSheets_ = 0; // sheets of the template
    int activeSheet_ = 1;    // the sheet that -1 names
    std::vector<ExcelCell> values_;
    int rows_ = 0;
    int columns_ = 0;
    int lastRow_ = 0;
    std::map<int, Sheet> sheets_;
    // The file being written ("<path>.part") once rows were flushed.
    lxw_workbook* book_ = nullptr;
    std::vector<lxw_worksheet*> worksheets_;
    std::vector<lxw_format*> formats_;
    int failure_ = 0; // lxw_error of the first failed write
    bool flushed_ = false;
};

} // namespace pelta::exchange
