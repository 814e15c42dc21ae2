#pragma once
// Translation of Jet SQL into SQLite SQL, in one place, by a tokenizer:
//   [name]                      -> "name" (spelling resolved against the schema without regard to case)
//   "text", #date#              -> bound parameters (a double-quoted text is never a column)
//   &                           -> ||
//   True / False / Yes / No     -> -1 / 0
//   TOP n                       -> LIMIT n at the end of that SELECT
//   DISTINCTROW                 -> dropped
//   DELETE * FROM, DELETE t.* FROM -> DELETE FROM
//   SELECT ... INTO t FROM ...  -> CREATE TABLE t (declared types of the source) + INSERT
//   [path].table                -> alias.table, the file attached
//   Jet functions f(...)        -> jet_f(...) registered on the connection
//   ?                           -> next outside parameter
// LIKE keeps Jet's wildcards (* ? # [..]); the connection's LIKE understands them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/variant.h"

namespace pelta::dao {

struct TranslatedSql {
    std::string sql;               // SQLite text with ?NNN markers
    std::vector<Variant> literals; // values of the markers, in order
    std::vector<int> paramSlots;   // for each "?" of the Jet text: its marker number (1-based)
    std::vector<std::string> attachPaths; // "[path]" prefixes met, to attach; alias "jetattN" by order
    std::string intoTable;         // SELECT ... INTO: the new table (sql is then the SELECT alone)
    bool isSelect = false;
};

// Resolves a name met in the text to its stored spelling; "" when the schema does not
// know it. Known names are quoted; unknown bare words (aliases, SQL words) pass as written.
using NameResolver = std::function<std::string(std::string_view)>;
// Gives the alias of an attached path.
using AttachResolver = std::function<std::string(std::string_view path)>;

// Throws DaoException 3075 for an unterminated literal or bracket.
TranslatedSql translateJetSql(std::string_view jetSql, const NameResolver& resolveName = {},
                              const AttachResolver& resolveAttach = {});

// Jet LIKE matching ("*", "?", "#", "[a-z]", "[!x]"), without regard to case.
bool jetLike(std::string_view pattern, std::string_view text);

// Case-insensitive comparison used by the collation JETNOCASE.
int jetCompareNoCase(std::string_view a, std::string_view b);

} // namespace pelta::dao
