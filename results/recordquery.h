#pragma once
// The rows a table window shows: the statement of "show all", the one-column
// query of the query dialog and the stored totals query run with it. What the
// user types is checked against the column's type and bound as a parameter;
// the column is a checked column of the window's table written as [name];
// nothing typed ever becomes SQL text.

#include <optional>
#include <string>
#include <vector>

#include "platform/dao/querydef.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/variant.h"

namespace pelta::dao {
class Database;
}

namespace pelta::results {

// The label of the totals row.
inline constexpr const char* kTotalsLabel = "итого:";

// What the query dialog gives for one column: the two flags and three texts.
struct QueryInput {
    std::string caption;
    bool minimum = false;
    bool maximum = false;
    std::string lower; // "больше или равно"
    std::string upper; // "меньше или равно"
    std::string equal; // "равно"
};

// A checked condition on one column; kind None when nothing was entered.
struct QueryCondition {
    enum class Kind { None, Minimum, Maximum, Range, Equal };
    Kind kind = Kind::None;
    std::string field; // the column as the table spells it
    std::optional<dao::Variant> lower, upper, equal;
};

// The condition the first rule that applies makes of `input` on column
// `field` of type `type` (Мин, else Макс, else the bounds, else the equality
// value). A bound or value that does not read as a value of a numeric, date
// or Boolean column gives nullopt and `error` naming the column.
std::optional<QueryCondition> makeQueryCondition(const std::string& field, dao::DataType type,
                                                 const QueryInput& input, std::string& error);

// A statement and the sort text that goes with it.
struct RowQuery {
    dao::SqlText statement;
    std::string sort; // ORDER BY text; empty: none
};

// The rows of the whole table.
RowQuery wholeTableQuery(const std::string& table);
// "show all": the request's own text (its ORDER BY kept as the sort) unless
// it is empty or every row is asked for, else the whole table.
RowQuery showAllQuery(const std::string& table, const std::string& requestSql, bool wholeTable);

// The statement of a query on `table`. `requestSql` is the window's own text
// when the query narrows it (empty: the whole table): its WHERE clause is put
// in brackets and the condition added; a text without WHERE takes the
// condition as its WHERE clause. With Мин or Макс over a request text that
// tests [uzel_p] the subquery is restricted by the same clause. A non-empty
// `totalsColumn` keeps the totals row visible.
RowQuery conditionQuery(const std::string& table, const QueryCondition& condition,
                        const std::string& requestSql, const std::string& totalsColumn);

// The stored totals query of `table`: the last query whose name contains the
// table's name; its column is the first one its column list names.
struct TotalsQuery {
    std::string sql;
    std::string column;
};
std::optional<TotalsQuery> findTotalsQuery(const std::vector<dao::QueryDef>& queries,
                                           const std::string& table);

// The totals statement: the stored text without its closing ";", restricted
// by the condition (AND when it has a WHERE clause, else as its WHERE clause).
dao::SqlText totalsStatement(const TotalsQuery& totals, const QueryCondition& condition,
                             const std::string& table);

// Deletes the earlier totals rows of `table` and runs the totals statement, in
// one transaction. False with `error` set (and the table as it was) when the
// column is not one of the table's or the database refuses.
bool runTotalsQuery(dao::Database& database, const std::string& table, const TotalsQuery& totals,
                    const QueryCondition& condition, std::string& error);

// The part of a column header before its last "," (the unit goes).
std::string captionBeforeUnit(const std::string& header);

} // namespace pelta::results
