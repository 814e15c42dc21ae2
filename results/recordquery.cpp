/*
 * Builds the SELECT behind a table window from what the user typed, and refreshes the table's
 * totals rows. makeQueryCondition turns the typed texts into a typed condition, and conditionQuery
 * puts it into the window's request or a plain SELECT. The sort order is split off the request
 * first and travels beside the statement in RowQuery, because conditions are added at the
 * statement's end. For totals, findTotalsQuery picks a stored query, and runTotalsQuery deletes
 * the old rows and runs that query with the same condition.
 */
#include "results/recordquery.h"

#include <algorithm>

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"
#include "platform/text/numtext.h"
#include "results/tablewindowrequest.h"

namespace pelta::results {

namespace {

// Changes ASCII letters only, so the bytes of UTF-8 Cyrillic text pass through as they are and
// positions in the text stay valid.
char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The first `word` (ASCII, any case) of `text` standing as a word of its own.
std::size_t findWord(const std::string& text, const std::string& word) {
    // `word` must be given in capitals, as only the text is raised for the comparison. The
    // neighbours are checked too, so "WHERE" is not found in "NOWHERE" or "where_1".
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i)
            same = upperAscii(text[at + i]) == word[i];
        if (!same)
            continue;
        const bool before = at == 0 || !isWordChar(text[at - 1]);
        const bool after = at + word.size() == text.size() || !isWordChar(text[at + word.size()]);
        if (before && after)
            return at;
    }
    return std::string::npos;
}

std::string trimmed(const std::string& text, const char* blanks = " \t\r\n") {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// `restriction` (" WHERE (...)" or empty) narrows the rows of a MIN or MAX.
void appendCondition(dao::SqlText& out, const QueryCondition& condition, const std::string& table,
                     const std::string& restriction) {
    const std::string field = dao::bracketName(condition.field);
    switch (condition.kind) {
    case QueryCondition::Kind::Minimum:
    case QueryCondition::Kind::Maximum:
        // The extreme is found by a subquery, as in [H] = (SELECT MIN([H]) FROM [Wells]), so every
        // row that shares the extreme value is returned.
        out.sql(field + " = (SELECT " + (condition.kind == QueryCondition::Kind::Minimum ? "MIN(" : "MAX(") +
                field + ") FROM " + dao::bracketName(table) + restriction + ")");
        break;
    case QueryCondition::Kind::Range:
        // Either bound may be missing: 5 and 9 give [H] >= 5 AND [H] <= 9, an upper bound alone
        // gives only [H] <= 9.
        if (condition.lower)
            out.sql(field + " >= ").value(*condition.lower);
        if (condition.upper)
            out.sql(condition.lower ? " AND " : "").sql(field + " <= ").value(*condition.upper);
        break;
    case QueryCondition::Kind::Equal:
        out.sql(field + " = ").value(*condition.equal);
        break;
    // Adds no text, while the callers have already written WHERE or AND; a condition of this kind
    // must therefore be kept away from them.
    case QueryCondition::Kind::None:
        break;
    }
}

} // namespace

// When several inputs are filled the first in this order wins: minimum, maximum, range, equal.
// With nothing filled the result is a condition of kind None; nullopt comes only with a message in
// `error`.
std::optional<QueryCondition> makeQueryCondition(const std::string& field, dao::DataType type,
                                                 const QueryInput& input, std::string& error) {
    QueryCondition condition;
    condition.field = field;
    const std::string& name = input.caption.empty() ? field : input.caption;
    auto typed = [&](const std::string& text) -> std::optional<dao::Variant> {
        if (type == dao::DataType::Text || type == dao::DataType::Memo)
            return dao::Variant(text);
        if (dao::isNumericType(type)) {
            std::string number = trimmed(text);
            // A decimal comma is accepted: " 2,5 " becomes 2.5. The whole text must be a number.
            std::replace(number.begin(), number.end(), ',', '.');
            if (const auto value = text::parseWholeDouble(number))
                return dao::Variant(*value);
            error = "Поле \"" + name + "\": \"" + text + "\" не является числом";
            return std::nullopt;
        }
        if (type == dao::DataType::Date) {
            // Zero is taken as the sign of a text that did not convert to a date.
            const double date = dao::Variant(trimmed(text)).toDate();
            if (date != 0.0)
                return dao::Variant::date(date);
            error = "Поле \"" + name + "\": \"" + text + "\" не является датой";
            return std::nullopt;
        }
        error = "По полю \"" + name + "\" выборка невозможна";
        return std::nullopt;
    };
    // An extreme needs no typed value, so the column's type is not checked on this path.
    if (input.minimum || input.maximum) {
        condition.kind = input.minimum ? QueryCondition::Kind::Minimum : QueryCondition::Kind::Maximum;
        return condition;
    }
    if (!input.lower.empty() || !input.upper.empty()) {
        condition.kind = QueryCondition::Kind::Range;
        // The assignment inside the test keeps the converted bound; when the conversion fails,
        // typed() has already set the message.
        if (!input.lower.empty() && !(condition.lower = typed(input.lower)))
            return std::nullopt;
        if (!input.upper.empty() && !(condition.upper = typed(input.upper)))
            return std::nullopt;
        return condition;
    }
    if (!input.equal.empty()) {
        condition.kind = QueryCondition::Kind::Equal;
        if (!(condition.equal = typed(input.equal)))
            return std::nullopt;
    }
    return condition;
}

RowQuery wholeTableQuery(const std::string& table) {
    return {dao::SqlText("SELECT * FROM " + dao::bracketName(table)), {}};
}

RowQuery showAllQuery(const std::string& table, const std::string& requestSql, bool wholeTable) {
    // Without a request, or when the whole table is asked for, the request's filter and sort order
    // are both left out.
    if (requestSql.empty() || wholeTable)
        return wholeTableQuery(table);
    const SplitQuery split = splitOrderBy(requestSql);
    return {dao::SqlText(split.sql), split.sort};
}

RowQuery conditionQuery(const std::string& table, const QueryCondition& condition,
                        const std::string& requestSql, const std::string& totalsColumn) {
    RowQuery query;
    if (requestSql.empty()) {
        query.statement.sql("SELECT * FROM " + dao::bracketName(table) + " WHERE ");
        appendCondition(query.statement, condition, table, "");
    } else {
        const SplitQuery split = splitOrderBy(requestSql);
        query.sort = split.sort;
        const std::size_t where = findWord(split.sql, "WHERE");
        if (where == std::string::npos) {
            query.statement.sql(trimmed(split.sql) + " WHERE ");
            appendCondition(query.statement, condition, table, "");
        } else {
            // The old filter is put in brackets because AND binds tighter than OR: "a = 1 OR b =
            // 2" becomes "(a = 1 OR b = 2) AND [H] = 5". Without them the new condition would
            // apply to b = 2 alone. The 5 skipped characters are the word WHERE.
            const std::string clause = "WHERE (" + trimmed(split.sql.substr(where + 5)) + ")";
            query.statement.sql(split.sql.substr(0, where) + clause + " AND ");
            const bool extreme = condition.kind == QueryCondition::Kind::Minimum ||
                                 condition.kind == QueryCondition::Kind::Maximum;
            // For a request that contains "[uzel_p]" in this exact case, the minimum or maximum is
            // taken among the rows its own filter passes; for others it is taken over the whole
            // table.
            const bool sameRows = extreme && split.sql.find("[uzel_p]") != std::string::npos;
            appendCondition(query.statement, condition, table, sameRows ? " " + clause : "");
        }
    }
    // Added last and outside the brackets, so totals rows pass whatever the request's filter and
    // the condition say.
    if (!totalsColumn.empty())
        query.statement.sql(" OR " + dao::bracketName(totalsColumn) + " = ")
            .value(dao::Variant(kTotalsLabel));
    return query;
}

std::optional<TotalsQuery> findTotalsQuery(const std::vector<dao::QueryDef>& queries,
                                           const std::string& table) {
    std::optional<TotalsQuery> found;
    for (const dao::QueryDef& query : queries) {
        if (table.empty() || query.name.find(table) == std::string::npos)
            continue;
        const std::size_t open = query.sql.find('(');
        // With no "(" the npos is passed on, so a single test below covers both a missing bracket
        // and a missing comma.
        const std::size_t comma = open == std::string::npos ? open : query.sql.find(',', open);
        if (comma == std::string::npos)
            continue;
        // The column is the text between the first "(" and the next comma, without blanks and
        // square brackets: "INSERT INTO T ([Name], [Sum]) ..." gives Name.
        const std::string column = trimmed(query.sql.substr(open + 1, comma - open - 1), " \t\r\n[]");
        // The search goes on after a match, so the last fitting query wins.
        if (!column.empty())
            found = TotalsQuery{query.sql, column};
    }
    return found;
}

dao::SqlText totalsStatement(const TotalsQuery& totals, const QueryCondition& condition,
                             const std::string& table) {
    // A closing ";" has to go, since the condition is added after the text: "... FROM [W];"
    // becomes "... FROM [W] WHERE [H] = 5".
    const std::string text = trimmed(trimmed(totals.sql), " \t\r\n;");
    dao::SqlText statement(text);
    statement.sql(findWord(text, "WHERE") == std::string::npos ? " WHERE " : " AND ");
    appendCondition(statement, condition, table, "");
    return statement;
}

bool runTotalsQuery(dao::Database& database, const std::string& table, const TotalsQuery& totals,
                    const QueryCondition& condition, std::string& error) {
    try {
        // The name cut out of the query's text is matched to a real column of the table before it
        // is used; without one nothing is deleted.
        const std::string column = database.resolveFieldName(table, totals.column);
        if (column.empty()) {
            error = "Столбец итогов \"" + totals.column + "\" не найден в таблице " + table;
            return false;
        }
        // Delete and refill share one transaction, so if the query fails the earlier totals rows
        // remain. Deleting first keeps repeated runs from piling up totals rows.
        dao::DatabaseTransaction writes(database);
        database.execute(dao::SqlText("DELETE FROM ")
                             .table(table)
                             .sql(" WHERE ")
                             .field(column)
                             .sql(" = ")
                             .value(dao::Variant(kTotalsLabel)));
        database.execute(totalsStatement(totals, condition, table));
        writes.commit();
        return true;
    } catch (const dao::DaoException& failure) {
        error = failure.description();
        return false;
    }
}

std::string captionBeforeUnit(const std::string& header) {
    // The last comma counts, so a caption may hold commas of its own: "Depth, top, m" gives
    // "Depth, top".
    const std::size_t comma = header.rfind(',');
    return comma == std::string::npos ? header : header.substr(0, comma);
}

} // namespace pelta::results
