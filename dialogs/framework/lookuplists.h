#pragma once
// The lookup lists of the element windows: the lists of a kind's
// "tabs/<kind>.tab" in the base folder, read again for every window of the
// kind and kept in the library's session by kind; the kind read last is the
// current one, whose lists the pages ask for by field name.

#include <string>

#include "dbaccess/lookuplistfile.h"

namespace pelta::dialogs {

// The file of `kind` in `baseFolder`; empty for a kind that is not a plain name.
std::string lookupListPath(const std::string& baseFolder, const std::string& kind);

// The PS database: the profile's Settings/PS_FILE, by default "PS.mdb" of the base folder.
std::string psDatabasePath(const std::string& baseFolder);

// Reads the lists of `kind` (none when its file is missing) in place of the
// kind's earlier ones and makes the kind current. Queries from "MAIN" run on
// `schemePath`, from "PS" on the PS database; "ORTAN" and "MAP" are not
// resolved here and give empty lists, as does any source that does not open.
void loadLookupLists(const std::string& baseFolder, const std::string& schemePath, const std::string& kind);

// The list `name` of the current kind; false when the kind or the list is not known.
bool findLookupList(const std::string& name, dbaccess::LookupList& items);

// The lists of the current kind; null when there is none.
const dbaccess::LookupLists* currentLookupLists();

} // namespace pelta::dialogs
