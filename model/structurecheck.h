#pragma once
// The structure of a scheme database against the template "Основная.mdb" as
// the schema model describes it, and the upgrade of a file whose structure
// differs: its rows moved into a fresh copy of the template.
//
// Failures: compareWithTemplate reports differences by its result; the
// upgrade reports what it could not do in its result and then leaves the file
// as it was (it never throws).

#include <string>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::model {

// True when every table of the template (but result tables, names with
// "_OUT", and "VYD") is in `database` with the same columns: as many, and each
// of the template's of the same type and text size. Each table that differs
// goes into `tables` and, followed by "\r\n", into `text`.
bool compareWithTemplate(dao::Database& database, std::string& text, std::vector<std::string>& tables);

struct StructureUpgrade {
    bool upgraded = false;
    std::string backupPath;                // the copy of the file made first
    std::vector<std::string> failedTables; // "table: reason", each table that could not be moved
    std::string error;                     // why the upgrade did not happen, for the user
};

// Rebuilds the scheme database `path` on a copy of `templatePath`: first a
// backup "<path>.bak" beside it, then every table's rows are copied by column
// name into the copy (tables the template lacks with their structure), which
// replaces the file only when every table came over; otherwise the file stays
// as it was and every table that failed is named. `password` opens the file
// and gates the result as it gated the file. No connection of this process
// may write the file meanwhile.
StructureUpgrade upgradeSchemeStructure(const std::string& path, const std::string& templatePath,
                                        const std::string& password);

} // namespace pelta::model
