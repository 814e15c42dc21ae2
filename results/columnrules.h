#pragma once
// Which columns of a table window are keys, hidden or coded, and the value
// lists of coded columns: the fixed state and lookup lists, rows of the
// auxiliary database and the table's lookup-list file.

#include <functional>
#include <string>
#include <vector>

namespace pelta::results {

// False for the 21 key and geometry columns (any case), true for every other
// name, the empty one included.
bool isFreeColumn(const std::string& column);

// True for SHAPE, SHAPE_Length, SHAPE_Area, COORD, X, Y, pr_videlen (any case) and "".
bool isHiddenColumn(const std::string& column);

// True for sost, key_ut_p and key_ut_o (any case).
bool isStateColumn(const std::string& column);

// One row of a value list: the stored code, then the texts shown beside it.
struct ValueListRow {
    std::string code;
    std::string text;
    std::string extra;
};

// Where a column's list came from (kept in the layout file instead of any SQL).
enum class ValueListSource { None, State, Fixed, Auxiliary, LookupFile };

// A column's list: rows, and which of them the cell shows (0 the code, 1 the text).
struct ValueList {
    std::vector<ValueListRow> rows;
    int textColumn = 0;
    ValueListSource source = ValueListSource::None;
    bool empty() const { return rows.empty(); }
    // The text the cell shows for a stored code (the code itself when not listed).
    std::string shownText(const std::string& code) const;
    // The code stored for a text a user picked or typed (the text itself when not listed).
    std::string codeOf(const std::string& shown) const;
};

// Parses "code\ttext\n..." rows (the last row may lack its line feed).
ValueList parseValueList(const std::string& text, int textColumn, ValueListSource source);

// The state list of a state column of `table`.
ValueList stateList(const std::string& table);

// What the fixed lookup rules give a column of `table`.
struct LookupRule {
    ValueList list;             // fixed rows, empty when the rows come from the auxiliary database
    std::string auxiliaryTable; // table of "Вспомогат.mdb" whose three columns give the rows
    std::vector<std::string> auxiliaryColumns;
    enum class Effect { None, ReadOnly, Editable } effect = Effect::None;
};
LookupRule lookupRule(const std::string& table, const std::string& column);

// Reads the rows of an auxiliary table: three columns of every record.
using AuxiliaryReader = std::function<std::vector<ValueListRow>(const std::string& table,
                                                                const std::vector<std::string>& columns)>;

// The list of a column from the fixed rules (state list first), rows of the
// auxiliary database read through `reader`.
ValueList fixedValueList(const std::string& table, const std::string& column, const AuxiliaryReader& reader);

} // namespace pelta::results
