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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/tabledef.h"
#include "platform/dao/variant.h"

namespace pelta::dao {

struct TranslatedSql {
    std::string sql;                      // SQLite text with ?NNN markers
    std::vector<Variant> literals;        // values of the markers, in order
    std::vector<int> paramSlots;          // for each "?" of the Jet text: its marker number (1-based)
    std::vector<std::string> attachPaths; // "[path]" prefixes met, to attach; alias "jetattN" by order
    std::string intoTable;                // SELECT ... INTO: the new table (sql is then the SELECT alone)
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

// A word at the top level (outside parentheses) of a translated statement, with
// its byte offsets: names and keywords upper-cased (ASCII), "\"" for a quoted
// name or text, "," and "." as themselves.
struct SqlWord {
    std::string upper;
    std::size_t begin, end;
};
std::vector<SqlWord> topLevelWords(std::string_view sql);

// 3075 unless `expression` stands alone: its parentheses close only what it
// opens, and no ";" ends it early (a filter pasted into a larger statement).
void requireStandaloneExpression(std::string_view expression);

// A translated SELECT over one table (no grouping, aggregates, DISTINCT, joins,
// compound or window), split into the parts a keyed recordset builds its own
// statements from.
struct SingleTableSelect {
    std::string table;          // the table's name (unquoted)
    std::string alias;          // as written; empty when none
    std::string selectList;     // between SELECT and FROM
    std::string fromClause;     // after FROM, to the end of the alias
    std::string rest;           // WHERE / ORDER BY / LIMIT
    bool ordered = false;       // rest orders or limits the rows (not readable page by page)
    std::string whereCondition; // when not ordered: the WHERE condition ("" none), checked to stand alone
};
// nullopt for any other text; 3075 for a WHERE that leaves its parentheses.
std::optional<SingleTableSelect> splitSingleTableSelect(std::string_view translatedSql);

// The names met in a Jet text (bare words and [bracketed] names), in order.
std::vector<std::string> namesInJetSql(std::string_view jetSql);

// Jet DDL that the layer runs through its own table definitions, so that
// tables made by SQL text follow the same conventions (declared DAO types,
// size checks, collation, counters, per-table index names):
//   CREATE TABLE t (c TYPE[(n)] [NOT NULL] [PRIMARY KEY|UNIQUE], ...,
//                   [CONSTRAINT name PRIMARY KEY|UNIQUE (c, ...)])
//   CREATE [UNIQUE] INDEX name ON t (c [ASC|DESC], ...) [WITH PRIMARY]
//   ALTER TABLE t ADD [COLUMN] c TYPE[(n)] [NOT NULL]
//   DROP INDEX name ON t
// Types: CHAR/TEXT/VARCHAR(n), MEMO, BYTE, SHORT/SMALLINT, INT/INTEGER/LONG,
// COUNTER/AUTOINCREMENT, SINGLE/REAL, DOUBLE/FLOAT, CURRENCY/MONEY, DATETIME/DATE,
// BIT/YESNO/LOGICAL, LONGBINARY/OLEOBJECT, GUID, BINARY(n).
struct JetDdl {
    enum class Kind { CreateTable, CreateIndex, AddColumn, DropIndex };
    Kind kind = Kind::CreateTable;
    TableDef table; // CreateTable: the definition; others: table.name
    IndexDef index; // CreateIndex, DropIndex (name)
    FieldDef field; // AddColumn
};

// The DDL statement, or nullopt for any other text (3075 for DDL that does not parse).
std::optional<JetDdl> parseJetDdl(std::string_view jetSql);

// Jet LIKE matching ("*", "?", "#", "[a-z]", "[!x]"), without regard to case, in
// at most pattern x text steps. Patterns longer than kMaxLikePatternBytes (SQLite's
// own limit) give 3075.
inline constexpr std::size_t kMaxLikePatternBytes = 50000;
bool jetLike(std::string_view pattern, std::string_view text);

// Case-insensitive comparison used by the collation JETNOCASE.
int jetCompareNoCase(std::string_view a, std::string_view b);

} // namespace pelta::dao
