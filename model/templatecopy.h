#pragma once
// Rows of a scheme database moved into a copy of the template: the copy step
// shared by the structure upgrade and the rebuild on the template.

#include <functional>
#include <string>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::model {

// Every table of `source` into `target`: a table the target has is emptied
// and gets the source's rows by column name, in one transaction (a failure
// leaves the target's rows); a table the target lacks is created from the
// source's structure when `createMissing`, else left out. Each table that did
// not come over goes into the result as "table: reason".
std::vector<std::string> copyTablesInto(dao::Database& source, dao::Database& target, bool createMissing);

// Runs `body`; a database, new-file or file-system error it throws goes into
// `error` (for the user) and gives false.
bool catchingFileErrors(std::string& error, const std::function<void()>& body);

struct DatabaseRebuild {
    bool rebuilt = false;
    std::vector<std::string> leftOut; // "table: reason" of each source table left out
    std::string error;                // why nothing was made, for the user
};

// A new scheme database at `newPath`: the template (found without regard to
// the case of its file name, as "основная.mdb" names "Основная.mdb") holding
// the rows of `sourcePath`. A table the template lacks is left out and
// listed; a template table the source lacks keeps the template's rows. When
// `newPath` is the template itself the template is written in place; a
// `newPath` that is the source is refused. The new file replaces an old one
// (its journal files moved aside) only once it is complete.
DatabaseRebuild createEmptyDatabaseCopy(const std::string& templatePath, const std::string& sourcePath,
                                        const std::string& newPath);

} // namespace pelta::model
