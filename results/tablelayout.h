#pragma once
// The layout of a table window kept between sessions: one file per table,
// "DocTemplate/<table>" in the user's data folder (the program folder's copy
// is read when the user has none). The file starts with the schema number 1
// as a 16-bit little-endian word; then our own lines of UTF-8 text: column
// widths, hidden columns, the source of each column's value list (never an
// SQL text), column formats, the font size, the print header and footer and
// the page.

#include <filesystem>
#include <map>
#include <string>

#include "results/columnrules.h"

namespace pelta::results {

inline constexpr int kLayoutSchema = 1;

struct ColumnLayout {
    int width = -1; // pixels; -1: the grid's own
    bool hidden = false;
    ValueListSource listSource = ValueListSource::None;
    // The format the user chose ("Ячейки"); an empty family and 0 size: the grid's own.
    std::string fontFamily;
    int fontPointSize = 0;
    bool bold = false;
    bool italic = false;
    int alignment = 0; // Qt::Alignment bits; 0: the grid's own
    bool hasFormat() const {
        return !fontFamily.empty() || fontPointSize > 0 || bold || italic || alignment != 0;
    }
};

// The page of the printed table; margins in millimetres.
struct PageLayout {
    bool landscape = false;
    std::string pageSize = "A4";
    double left = 15.0, top = 15.0, right = 15.0, bottom = 15.0;
};

struct TableLayout {
    std::map<std::string, ColumnLayout> columns; // by field name
    int fontPointSize = 0;                       // 0: the grid's own
    std::string printHeaderLeft = "Орвест";
    std::string printHeaderRight = "ОРТАН05";
    std::string printFooter = "$f"; // "$f": the window's title
    PageLayout page;
};

// The file name of a table's layout: bytes that could leave the folder or
// name another one ("/", "\", "%", a leading ".", control characters) are
// written as %XX.
std::string layoutFileName(const std::string& table);

// The layout file to read for `table` (the user's, else the program's); empty when neither exists.
std::filesystem::path layoutFileToRead(const std::string& table);
// The user's layout file of `table`; its folder is created. Throws fs::FsError when it cannot be.
std::filesystem::path layoutFileToWrite(const std::string& table);

// A layout not yet saved for its table starts with the print header and
// footer saved as defaults (".print-defaults" beside the layout files, which
// no table's file name can be), else with the program's.
void applyPrintDefaults(TableLayout& layout);
// Keeps the layout's print header and footer as those defaults; false (with
// the reason in `error`) when they cannot be written.
bool savePrintDefaults(const TableLayout& layout, std::string& error);

// What reading a layout file gave.
enum class LayoutRead { Loaded, Missing, NewerSchema, Damaged };

// Reads `file` into `layout`; anything but Loaded leaves `layout` as it was.
LayoutRead readTableLayout(const std::filesystem::path& file, TableLayout& layout);

// Writes `layout` beside `file` and renames it into place; false (with the
// reason in `error`) when it cannot, the old file then stays.
bool writeTableLayout(const std::filesystem::path& file, const TableLayout& layout, std::string& error);

} // namespace pelta::results
