#pragma once
// Form descriptions: the text files "tabs/<kind>.txt" of the base folder
// that give an element table a window without code. Each title line starts
// a tab; the blank-indented lines after it are its field lines, one grid row
// each: the column, the edit mode and the mode's further fields.
//
// Everything here is plain text work: splitting a field line, reading a
// description, the database names of the lines and the drop-down lists of a
// page without field lines. A description that cannot be read as text (a
// folder, NUL bytes, bytes that are no UTF-8) is reported in `problem`.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelta::dialogs::generic {

// How a row's value is edited.
enum class FieldMode {
    Edit,       // text edit, calendar for a date column
    Combo,      // drop-down over the line's code and text pairs
    ComboTable, // drop-down filled from a reference table
    Table,      // action: copies columns of a picked reference row
    EditTable,  // editable cell with the same action
    DialogCall, // action: a field or function dialog
    EditCall,   // editable cell with the same action
};

// The mode of a mode name, compared exactly; any other text is Edit.
FieldMode fieldModeOf(std::string_view name);
// True for the modes that run an action (Table, EditTable, DialogCall, EditCall).
bool isActionMode(FieldMode mode);
// True for the modes with a drop-down (Combo, ComboTable).
bool isDropDownMode(FieldMode mode);

// The fields of a field line: runs of two or more blanks and tabs separate
// fields (a single blank stays inside one), empty pieces are skipped, and a
// field "@" is a single blank.
std::vector<std::string> splitFieldLine(std::string_view line);

// One split field line.
struct FieldLine {
    std::vector<std::string> fields;

    // Field 0: the column of the element table ("" when the line is empty).
    const std::string& column() const;
    // Field 1: the mode's name, "Edit" when absent.
    std::string modeName() const;
    FieldMode mode() const { return fieldModeOf(modeName()); }
    // The fields after the mode.
    std::vector<std::string> arguments() const;
};

FieldLine parseFieldLine(std::string_view line);

// The (code, text) pairs of a "Combo" line; an unpaired last field is dropped.
std::vector<std::pair<std::string, std::string>> comboPairs(const FieldLine& line);
// The (element column, reference column) pairs of a "Table" or "EditTable"
// line (fields 4 on); an unpaired last field is ignored.
std::vector<std::pair<std::string, std::string>> tableColumnPairs(const FieldLine& line);

// Database numbers of the names in "ComboTable" and "Table" lines:
// "СтандОбор" 6, "Справочная" 8, "Вспомогат" 10, any other 0.
int databaseNumberOfName(std::string_view name);
// The file of a database number in the base folder, as the database set
// names it; "Основная.mdb" (the template of the program folder) for a number
// that names no file there.
std::string databaseFileOfNumber(int number);

// The most tabs a window holds.
inline constexpr std::size_t kMaxTabs = 256;

// One tab of a description: its caption and field lines (trimmed).
struct FormTab {
    std::string caption;
    std::vector<std::string> fieldLines;
};

struct FormDescription {
    std::vector<FormTab> tabs;
    // Titles after the 256th, which no page shows.
    std::size_t leftOut = 0;
};

// Reads a description: a line beginning with "#" ends it; a line beginning
// with a blank after a title is a field line of the last tab; every other
// line (an empty one too) is a title. A last line without a line feed is not
// read. A carriage return before a line feed and a UTF-8 byte-order mark at
// the start are dropped. Nothing when the text holds a NUL byte or is no
// UTF-8; `problem` then says why.
std::optional<FormDescription> readFormDescription(std::string_view text, std::string& problem);

// Reads the file: nothing, with the reason in `problem`, when it is a
// folder, cannot be opened or is damaged (see readFormDescription).
std::optional<FormDescription> loadFormDescription(const std::filesystem::path& file, std::string& problem);

// The value cell of a column of a page without field lines.
struct PlainColumnCell {
    bool dropDown = false; // else a calendar for a date column, a plain edit otherwise
    bool date = false;
    int codesList = -1;
    int textsList = -1;
};

// By the column's name, in this order, case-sensitively: a date column a
// calendar; "nomer_sys" lists (0, 1); "kod_ist" (8, 9); "gvs_..." (12, 13);
// "typ" (10, 11); "kod..." but "kod_stroki" and "kod_gvs" (2, 3); "pr..." (4,
// 5); "name_typ" (14, 15); "tip_owner" of "Организация" (16, 17); any other a
// plain edit.
PlainColumnCell plainColumnCell(std::string_view table, std::string_view column, bool isDate);

} // namespace pelta::dialogs::generic
