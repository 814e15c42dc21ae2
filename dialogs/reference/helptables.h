#pragma once
// The help tables beside the shown tables ("Help_" + table name, one row per
// field: caption, unit, quantity, long help and whether the field is shown),
// as the help editor and the field-display settings read and write them.
//
// Help databases are shared by every scheme: they are read from the user's
// copy when there is one, else from the file given, and written only into the
// user's copy (made from the file given on the first write), never into the
// program folder. Writes are refused while the library's edit permission is
// off, and each write is one transaction.

#include <string>
#include <string_view>
#include <vector>

#include "dialogs/reference/recordbinders.h"

namespace pelta::dao {
class Database;
}

namespace pelta::dialogs {

// Technical columns the field-display settings never list (without regard to case).
bool isSystemField(std::string_view column);

// The Jet statement that creates a help table, its show column included.
// Throws dao::DaoException for a name holding "]".
std::string helpTableCreateSql(std::string_view helpTable);
// Creates the help table when it is missing and adds the show column to one
// that lacks it. Throws dao::DaoException when the database refuses.
void ensureHelpTable(dao::Database& db, std::string_view helpTable);

// The help database to read: the user's copy of the file when there is one.
std::string helpReadPath(const std::string& helpPath);
// Whether the library may write help tables (its edit permission).
bool helpEditAllowed();

// Every row of a help table, texts without trailing blanks. False when the
// database does not open; a missing table gives no rows.
bool readHelpRows(const std::string& helpPath, std::string_view helpTable, std::vector<ElementHelpRow>& rows);

// The editable texts of one help row.
struct HelpRowText {
    std::string stroka, english, russu, name, help, helpShiftF1, razm;
};
// The texts of the field's help row (the last row naming it wins); `row`
// keeps the field name and empty texts when there is none. False when the
// database does not open.
bool loadHelpRowText(const std::string& helpPath, std::string_view helpTable, const std::string& english,
                     HelpRowText& row);

// The outcome of a write: `error` says why nothing was written.
struct HelpWrite {
    bool written = false;
    std::string error;
};
// Replaces the field's help rows by one row of `row` (a new nomer).
HelpWrite saveHelpRow(const std::string& helpPath, std::string_view helpTable, const HelpRowText& row);

// One field of the field-display settings.
struct FieldDisplayEntry {
    std::string field;
    std::string help;
    bool show = true;
};
// The columns of the data table in order, technical columns left out, each
// with the Help and show of its help row, or "" and shown without one. Empty
// when the data table cannot be read.
std::vector<FieldDisplayEntry> fieldDisplayEntries(const std::string& dataPath, std::string_view dataTable,
                                                   const std::string& helpPath, std::string_view helpTable);
// Writes each entry's show flag into its help row; a field without one gets
// a row whose English, Name and Help are the field name.
HelpWrite saveFieldDisplay(const std::string& helpPath, std::string_view helpTable,
                           const std::vector<FieldDisplayEntry>& entries);

} // namespace pelta::dialogs
