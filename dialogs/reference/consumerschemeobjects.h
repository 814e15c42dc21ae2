#pragma once
// The objects of a consumer's internal heat-substation scheme: when the scheme
// number of a consumer changes, every object the consumer owns is deleted from
// the scheme database and the objects of the new standard scheme (read from
// "Вспомогат.mdb" at the first element window) are created, owned by the
// consumer (kod_p, uzel_p). Both run inside the element window's transaction
// and commit or roll back with it.
//
// Failures: a delete that fails throws its dao::DaoException (the deletions
// made so far stay inside the open transaction); a table the scheme database
// lacks for the new objects is named in `messages` and the others are still
// written.

#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::dialogs {

// The tables whose rows a consumer owns (model::ownedObjectTables): the 10
// point tables, then the 14 two-node element tables.
std::vector<std::string_view> schemeObjectTables();

// Deletes every object owned by (kod, uzel), then creates those of `nomerCx`.
void deleteSchemeObjects(dao::Database& scheme, const std::string& kod, const std::string& uzel,
                         const std::string& nomerCx, std::vector<std::string>& messages);
// Creates the objects of the standard scheme `nomerCx` for the owner (kod, uzel).
void createSchemeObjects(dao::Database& scheme, const std::string& kod, const std::string& uzel,
                         const std::string& nomerCx, std::vector<std::string>& messages);

// Writes a node reference of the current edit buffer: set 0 kod/uzel/pr,
// 1 kod1/uzel1/pr1, 2 kod2/uzel2/pr2, 3 kod_p/uzel_p/pr_p; empty texts store Null.
void setNodeKeyFields(dbaccess::CDbFile& rows, int set, const std::string& kod, const std::string& uzel,
                      const std::string& pr);

} // namespace pelta::dialogs
