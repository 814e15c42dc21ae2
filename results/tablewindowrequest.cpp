/*
 * Turns the arguments a table window is opened with into a filled request, and derives the number
 * of tabs, the SELECT of each tab and the title from that request. No state is kept between calls,
 * so the request has to be filled before the other steps read it. The second tab's query is made
 * from the first by finding the outer WHERE and the clauses after it and putting a condition in
 * between. That search works on plain characters, passing over quoted, bracketed and parenthesised
 * parts; it does not parse or check the SQL.
 */
#include "results/tablewindowrequest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "platform/text/utf8.h"

namespace pelta::results {

namespace {

std::string inFolder(const std::string& folder, const char* name) {
    // The name goes through char8_t so that the path reads it as UTF-8, which its Cyrillic letters
    // need where the narrow encoding is another one; `folder` and the returned string are in the
    // platform's narrow encoding.
    return (std::filesystem::path(folder) /
            std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name))))
        .string();
}

struct ResultCaption {
    const char* table;
    const char* caption;
};

// The first row of a table gives its caption.
constexpr std::array<ResultCaption, 15> kResultTableCaptions{{
    {"BP_OUT", "Байпасы наружних теплопроводов"},
    {"DR_OUT", "Дроссельные органы потребителей"},
    {"ZD_OUT", "Задвижки"},
    {"ZD2_OUT", "Регулирующая арматура"},
    {"NS_OUT", "Насосные агрегаты"},
    {"PT_OUT", "Потребители"},
    {"PT_OUT", "Потребители отключенные "},
    {"RPP_OUT", "Регуляторы перепада давления в потребителях"},
    {"RS_OUT", "Сетевые регуляторы"},
    {"ITOG_OUT", "Теплопотребление полученное"},
    {"ITOG2_OUT", "Теплопотребление общее"},
    {"US_OUT", "Узлы системы"},
    {"UT_OUT", "Участки теплопроводов"},
    {"OK_OUT", "Обратные клапаны"},
    {"DRO_OUT", "Дроссельные органы"},
}};

// Compared with the whole table name, so a name that merely contains one of these does not match.
constexpr std::array<const char*, 5> kAnalysisReports{
    "Расчетные параметры", "Анализ работы системы теплоснабжения", "Рассчитанные параметры",
    "Фактические параметры", "Отклонения"};

// Whether `text` holds `word` (lower case, words apart by single spaces) at
// `at`, with no letter, digit or '_' just before or after it.
bool keywordAt(const std::string& text, std::size_t at, std::string_view word) {
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters; counting them as word characters
    // keeps a keyword from being found inside a name with Cyrillic letters next to it.
    auto wordChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
    if (at > 0 && wordChar(static_cast<unsigned char>(text[at - 1])))
        return false;
    std::size_t read = at;
    for (char expected : word) {
        if (read >= text.size())
            return false;
        const unsigned char c = static_cast<unsigned char>(text[read]);
        if (expected == ' ') {
            if (!std::isspace(c))
                return false;
            // One space in `word` takes a whole run of white space, so "order by" also matches
            // "ORDER", a line break and "BY".
            while (read < text.size() && std::isspace(static_cast<unsigned char>(text[read])))
                ++read;
            continue;
        }
        if (std::tolower(c) != expected)
            return false;
        ++read;
    }
    return read >= text.size() || !wordChar(static_cast<unsigned char>(text[read]));
}

// Fed an SQL text character by character: whether each lies outside quotes
// and brackets (the quote or bracket that opens one does not).
class OutsideQuotes {
public:
    // Has to be given every character once and in order, since the answer depends on those before
    // it. A doubled quote inside a literal closes it and opens it again at once, so the text after
    // it still counts as quoted.
    bool operator()(char c) {
        if (closing_) {
            if (c == closing_)
                closing_ = 0;
            return false;
        }
        if (c == '\'' || c == '"')
            closing_ = c;
        else if (c == '[')
            closing_ = ']';
        return closing_ == 0;
    }

private:
    // The character that ends the current quote or bracket; 0 while outside.
    char closing_ = 0;
};

// Where the statement's own WHERE and the clause after its condition (GROUP
// BY, HAVING, ORDER BY, UNION) begin: outside quotes, brackets and
// parentheses, so a subquery's clauses are not taken; npos when absent.
struct TopClauses {
    // Both are offsets of a keyword's first letter. `after` may be set while `where` is npos, as
    // in a query with just an ORDER BY.
    std::size_t where = std::string::npos;
    std::size_t after = std::string::npos;
};

TopClauses topClauses(const std::string& sql) {
    TopClauses found;
    int depth = 0;
    OutsideQuotes outside;
    for (std::size_t at = 0; at < sql.size(); ++at) {
        const char c = sql[at];
        // Asked before anything else is looked at, so a parenthesis or keyword inside a literal or
        // a [name] changes neither the depth nor the result.
        if (!outside(c))
            continue;
        if (c == '(')
            ++depth;
        else if (c == ')')
            depth = std::max(0, depth - 1);
        else if (depth == 0) {
            if (found.where == std::string::npos && keywordAt(sql, at, "where"))
                found.where = at;
            else if (keywordAt(sql, at, "group by") || keywordAt(sql, at, "having") ||
                     keywordAt(sql, at, "order by") || keywordAt(sql, at, "union")) {
                // The first such clause ends the scan, so a WHERE in the second half of a UNION is
                // not taken for the statement's own.
                found.after = at;
                return found;
            }
        }
    }
    return found;
}

std::string trimmedText(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // For a blank text `first` is npos, and substr would throw on it as a start.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Whether `clause` is one parenthesised expression.
bool wrapped(const std::string& clause) {
    // The size test comes first because front() and back() need a text that is not empty.
    if (clause.size() < 2 || clause.front() != '(' || clause.back() != ')')
        return false;
    int depth = 0;
    OutsideQuotes outside;
    for (std::size_t at = 0; at < clause.size(); ++at) {
        const char c = clause[at];
        if (!outside(c))
            continue;
        // A first parenthesis that closes before the end means several parts: in "(a) OR (b)" the
        // depth falls to 0 after "(a)", so the clause is not one expression.
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0 && at + 1 < clause.size())
            return false;
    }
    return true;
}

// `sql` with `condition` added to its own WHERE (the rest kept whole, and
// after it any GROUP BY, HAVING or ORDER BY), or given a WHERE of its own.
std::string withCondition(const std::string& sql, const std::string& condition) {
    // With the condition "[pr_videlen]", "SELECT * FROM T WHERE a=1 OR b=2 ORDER BY c" becomes
    // "SELECT * FROM T WHERE [pr_videlen] AND (a=1 OR b=2) ORDER BY c".
    const TopClauses clauses = topClauses(sql);
    const std::string tail = clauses.after == std::string::npos ? std::string() : " " + sql.substr(clauses.after);
    if (clauses.where == std::string::npos) {
        // When `after` is npos, substr takes the whole text.
        std::string head = trimmedText(sql.substr(0, clauses.after));
        return head + " WHERE " + condition + tail;
    }
    // 5 is the length of "WHERE".
    const std::size_t from = clauses.where + 5;
    std::string clause = trimmedText(sql.substr(from, clauses.after == std::string::npos
                                                           ? std::string::npos
                                                           : clauses.after - from));
    // AND binds tighter than OR, so without the parentheses a row matching just the last part of
    // an OR would pass without meeting the condition.
    if (!wrapped(clause))
        clause = "(" + clause + ")";
    return trimmedText(sql.substr(0, clauses.where)) + " WHERE " + condition + " AND " + clause + tail;
}

} // namespace

// `opener` decides where the values come from: Request gets no owner view and is never read-only,
// MapTable has its own help database, and Refresh alone passes on the open database and takes the
// reference and standard databases from the program folder instead of using the opened one for
// both.
TableWindowRequest fillTableWindowRequest(TableOpener opener, const TableOpenArguments& arguments,
                                          QObject* ownerView) {
    TableWindowRequest request;
    const std::string& folder = arguments.programFolder;
    request.m_pOwnerView = opener == TableOpener::Request ? nullptr : ownerView;
    request.m_strHelpDatabase =
        inFolder(folder, opener == TableOpener::MapTable ? "Help_Map.mdb" : "Help_Основная.mdb");
    request.m_bReadOnly = opener == TableOpener::Request ? false : !arguments.ownerCanEdit;
    request.m_pOpenDatabase = opener == TableOpener::Refresh ? arguments.openDatabase : nullptr;
    request.m_strTable = arguments.table;
    // -1 means no record and becomes 0, so the test below sees a record only when the number is
    // positive.
    request.m_nRecord = arguments.record == -1 ? 0 : arguments.record;
    // A record asked for without SQL gets the whole table, which also keeps buildTabQueries from
    // applying its default filter for a scheme; SQL that was passed in is kept as it is.
    if (request.m_nRecord > 0 && arguments.sql.empty()) {
        request.m_strSQL = "SELECT * FROM [" + arguments.table + "]";
        request.m_bHelpBySourceTable = false;
    } else {
        request.m_strSQL = arguments.sql;
        request.m_bHelpBySourceTable = arguments.helpBySourceTable;
    }
    request.m_strUnitsDatabase = inFolder(folder, "Единицы.mdb");
    request.m_strReferenceHelpDatabase = inFolder(folder, "Help_Справочная.mdb");
    request.m_strStandardHelpDatabase = inFolder(folder, "Help_СтандОбор.mdb");
    request.m_strDatabase = arguments.database;
    if (opener == TableOpener::Refresh) {
        request.m_strReferenceDatabase = inFolder(folder, "Справочная.mdb");
        request.m_strStandardDatabase = inFolder(folder, "СтандОбор.mdb");
    } else {
        request.m_strReferenceDatabase = arguments.database;
        request.m_strStandardDatabase = arguments.database;
    }
    request.m_nKind = arguments.kind;
    request.m_bFullEdit = arguments.fullEdit;
    request.m_bSelectedTab = arguments.selectedRows;
    request.m_selectedKeys = arguments.selectedKeys;
    return request;
}

// Two tabs need the selection flag and a scheme table; the two ITOG tables keep one tab even then.
int tableTabCount(const TableWindowRequest& request) {
    return request.m_bSelectedTab && request.m_nKind == TableKind::Scheme &&
                   request.m_strTable != "ITOG_OUT" && request.m_strTable != "ITOG2_OUT"
               ? 2
               : 1;
}

// The first query is the request's own SQL or, when that is empty, a default SELECT on the table.
// The second narrows the first, so it keeps the same filter and order.
std::vector<std::string> buildTabQueries(const TableWindowRequest& request, int tabCount) {
    std::vector<std::string> queries;
    std::string all =
        request.m_nKind == TableKind::Scheme
            ? "SELECT * FROM [" + request.m_strTable + "] WHERE ([uzel_p] = \"\" OR [uzel_p] IS NULL)"
            : "SELECT * FROM [" + request.m_strTable + "]";
    if (!request.m_strSQL.empty())
        all = request.m_strSQL;
    queries.push_back(all);
    if (tabCount > 1 && request.m_nKind == TableKind::Scheme) {
        // Used when no key list was given: the field itself serves as the condition. A list that
        // is given but empty is a different case and selects nothing.
        std::string condition = "[pr_videlen]";
        if (request.m_selectedKeys) {
            // The keys as numbers in the text: a statement binds a bounded number of values.
            condition = "[nomer] IN (";
            for (std::size_t i = 0; i < request.m_selectedKeys->size(); ++i) {
                if (i)
                    condition += ", ";
                condition += std::to_string((*request.m_selectedKeys)[i]);
            }
            // Keys 3 and 7 give "[nomer] IN (3, 7)". An empty list gives "IN (NULL)", which is
            // true for no row, where an empty pair of parentheses would not be valid SQL.
            condition += request.m_selectedKeys->empty() ? "NULL)" : ")";
        }
        queries.push_back(withCondition(all, condition));
    }
    return queries;
}

// "SELECT * FROM T ORDER BY a, b" gives "SELECT * FROM T" and "a, b"; without the clause the sort
// part is empty.
SplitQuery splitOrderBy(const std::string& sql) {
    // The lowered copy serves the search alone. Its offset is used on the original text, so
    // lowering must leave every byte position unchanged.
    const std::size_t at = text::toLower(sql).find("order by");
    if (at == std::string::npos)
        return {sql, {}};
    std::string sort = sql.substr(at + 8);
    const auto first = sort.find_first_not_of(' ');
    sort = first == std::string::npos ? std::string() : sort.substr(first);
    std::string cut = sql.substr(0, at);
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    return {cut, sort};
}

std::string titleForKind(int kindText, const std::string& name) {
    static constexpr std::array<const char*, 5> kKindTexts{
        "исходная информация", "результат расчета режима", "справочная информация",
        "стандартное оборудование", "анализ работы системы"};
    // The number indexes the texts above, so the two must stay in step; one outside 0 to 4 leaves
    // the name without a suffix.
    if (kindText < 0 || kindText >= static_cast<int>(kKindTexts.size()))
        return name;
    return name + " - " + kKindTexts[kindText];
}

// The name is tested before the kind, so a table with "OUT" in its name is titled as a result
// whatever m_nKind says.
std::string tableWindowTitle(const TableWindowRequest& request) {
    const std::string& table = request.m_strTable;
    if (table.find("OUT") != std::string::npos) {
        // ZD_OUT gives "Задвижки - результат расчета режима"; a name missing from the list stands
        // in for its own caption.
        for (const ResultCaption& row : kResultTableCaptions)
            if (table == row.table)
                return titleForKind(1, row.caption);
        return titleForKind(1, table);
    }
    for (const char* report : kAnalysisReports)
        if (table == report)
            return titleForKind(4, table);
    switch (request.m_nKind) {
    case TableKind::Reference:
        return titleForKind(2, table);
    case TableKind::StandardEquipment:
        return titleForKind(3, table);
    default:
        return titleForKind(0, table);
    }
}

} // namespace pelta::results
