#pragma once
// Captions, hints and help texts of table columns from the "Help_" tables of
// a help database. Names are bound as values, never put into the SQL text.

#include <string>
#include <vector>

#include "results/tablewindowrequest.h"

namespace pelta::results {

struct ColumnCaption {
    std::string caption; // Name, with ", " and the unit when there is one
    std::string hint;    // Help
};

// The captions of `fields`, each looked up in the help table of the table in
// `helpTables` at the same position, in the help database at `helpDatabase`.
// Kind 0 takes the unit from Razm when Stand_Razmer is empty. A field without
// a help row, or a help database that does not open, keeps its name.
std::vector<ColumnCaption> columnCaptions(const std::string& helpDatabase, TableKind kind,
                                          const std::vector<std::string>& helpTables,
                                          const std::vector<std::string>& fields);

// The caption and unit of each field in a record dialog: the Help and
// Stand_Razmer of its row of "Help_<table>"; a field without a row keeps its
// name and an empty unit, and so does every field when the help database or
// table does not open.
struct RecordCaption {
    std::string caption;
    std::string unit;
};
std::vector<RecordCaption> recordCaptions(const std::string& helpDatabase, const std::string& table,
                                          const std::vector<std::string>& fields);

// The long help of a field (its HelpShiftF1), the field name when there is
// none; nullopt-like empty `found` when the help database does not open.
struct FieldHelp {
    bool databaseOpened = false;
    std::string text;
};
FieldHelp readFieldHelpText(const std::string& helpDatabase, const std::string& table,
                            const std::string& field);

// The help of the column shown in the status bar (Help by the caption's Name); empty when none.
std::string readColumnStatusHelp(const std::string& helpDatabase, const std::string& table,
                                 const std::string& captionName);

// The value of `valueColumn` in the row of `table` of the database at
// `database` whose `keyColumn` equals `key` (bound); "-1" when the database,
// the table or the row is missing.
std::string readHelpValue(const std::string& database, const std::string& table, const std::string& keyColumn,
                          const std::string& key, const std::string& valueColumn);

} // namespace pelta::results
