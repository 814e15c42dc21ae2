/*
 * Turns SQL written for Jet into what SQLite can run, and supplies Jet's LIKE matching and text
 * ordering. Everything that reads SQL starts from one tokenizer, which ends its list with an End
 * token so that lookahead has a place to stop. The translator walks the tokens once, writing
 * SQLite text and moving double-quoted strings, dates and parameters into numbered slots that must
 * be bound by index. Other functions split a simple single-table SELECT into its pieces or read
 * DDL into table, field and index definitions. LIKE folds both sides to upper case and compiles
 * the pattern before matching, while the comparison function orders text by a per-character key.
 */
#include "platform/dao/jetsql.h"

#include <algorithm>
#include <cstring>

#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/oledate.h"
#include "platform/dao/sqltext.h"
#include "platform/text/utf8.h"

namespace pelta::dao {

namespace {

// Space is a token of its own because the translator copies blanks through; readers that don't
// want them skip or erase them. End is last in every token list.
enum class Tok { Space, Name, Bracket, DoubleQuoted, SingleQuoted, DateLit, Number, Param, Op, End };

// `text` isn't always the source spelling, so code that has to cut the original statement uses
// `begin` and `end`, which include the quotes, brackets or # signs.
struct Token {
    Tok kind;
    std::string
        text; // Name/Op/Number/Space/SingleQuoted: as written; Bracket/DoubleQuoted/DateLit: inner text
    std::size_t begin = 0, end = 0; // bytes of the source text it covers
};

// Bytes from 0x80 up count as letters, so a name in UTF-8 Cyrillic stays one token without being
// decoded. The unsigned parameter matters: std::isalpha is undefined for negative char values.
bool isNameStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
// Digits and '$' are accepted only after the first character, so "2a" starts as a number while
// "a2" is one name.
bool isNameChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

// Puts the whole statement into the message, so pass the full text here and not a fragment; `what`
// is the short reason shown in parentheses.
[[noreturn]] void syntaxError(std::string_view sql, const char* what) {
    throw DaoException(jet::kSyntaxError, std::string("Синтаксическая ошибка (") + what +
                                              ") в выражении запроса '" + std::string(sql) + "'.");
}

// Each pass of the loop looks at one starting character, consumes at least one byte and appends
// one token. Unclosed quotes, brackets and dates throw, so code working on the result never sees
// half a literal.
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const std::size_t start = i;
        // Remembered so that the source range can be stamped in one place after the branches,
        // whichever of them added the token.
        const std::size_t before = out.size();
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            std::size_t j = i;
            while (j < n && std::isspace(static_cast<unsigned char>(s[j])))
                ++j;
            out.push_back({Tok::Space, std::string(s.substr(i, j - i))});
            i = j;
        } else if (c == '[') {
            // The first "]" closes the name; there is no escape for it. "[Order Details]" gives
            // the text Order Details, without the brackets.
            const std::size_t j = s.find(']', i + 1);
            if (j == std::string_view::npos)
                syntaxError(s, "нет ]");
            out.push_back({Tok::Bracket, std::string(s.substr(i + 1, j - i - 1))});
            i = j + 1;
        } else if (c == '"' || c == '\'') {
            std::string value;
            std::size_t j = i + 1;
            for (;;) {
                if (j >= n)
                    syntaxError(s, "нет закрывающей кавычки");
                if (s[j] == static_cast<char>(c)) {
                    // A doubled quote stands for one quote character inside the text: "a""b" has
                    // the value a"b. The bounds check comes first because the closing quote may be
                    // the last byte.
                    if (j + 1 < n && s[j + 1] == static_cast<char>(c)) {
                        value.push_back(static_cast<char>(c));
                        j += 2;
                        continue;
                    }
                    break;
                }
                value.push_back(s[j]);
                ++j;
            }
            // Double-quoted text is kept decoded because it will be bound as a value.
            // Single-quoted text keeps its quotes and doubled quotes because it is pasted into the
            // SQL as a literal.
            if (c == '"')
                out.push_back({Tok::DoubleQuoted, std::move(value)});
            else
                out.push_back({Tok::SingleQuoted, std::string(s.substr(i, j + 1 - i))});
            i = j + 1;
        } else if (c == '#') {
            const std::size_t j = s.find('#', i + 1);
            if (j == std::string_view::npos)
                syntaxError(s, "нет #");
            out.push_back({Tok::DateLit, std::string(s.substr(i + 1, j - i - 1))});
            i = j + 1;
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            std::size_t j = i;
            while (j < n && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.'))
                ++j;
            // The exponent is taken only when a digit follows it, with or without a sign. "2e5" is
            // one number, but "2em" is the number 2 followed by the name em; that is why `k` looks
            // ahead and `j` moves only on success.
            if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < n && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < n && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    j = k;
                    while (j < n && std::isdigit(static_cast<unsigned char>(s[j])))
                        ++j;
                }
            }
            out.push_back({Tok::Number, std::string(s.substr(i, j - i))});
            i = j;
        } else if (isNameStart(c)) {
            std::size_t j = i;
            while (j < n && isNameChar(static_cast<unsigned char>(s[j])))
                ++j;
            out.push_back({Tok::Name, std::string(s.substr(i, j - i))});
            i = j;
        } else if (c == '?') {
            out.push_back({Tok::Param, "?"});
            ++i;
        } else {
            static const char* twoChar[] = {"<>", "<=", ">=", "!=", "==", "||"};
            // Starts as the single character and is replaced by a two-character operator when the
            // next byte completes one, so "<>" isn't split into "<" and ">". `i` then advances by
            // the operator's length.
            std::string op(1, static_cast<char>(c));
            for (const char* t : twoChar)
                if (i + 1 < n && s[i] == t[0] && s[i + 1] == t[1])
                    op = t;
            out.push_back({Tok::Op, op});
            i += op.size();
        }
        // Filled in here because `i` has by now moved past the token, which makes [start, i)
        // exactly the bytes it covers.
        if (out.size() > before) {
            out.back().begin = start;
            out.back().end = i;
        }
    }
    // An empty statement still yields this one token, so code may read the first element without
    // checking for an empty list.
    out.push_back({Tok::End, {}, n, n});
    return out;
}

// Only `a` is folded, so `b` must be given in upper case; a lower-case letter in `b` would never
// match.
bool eq(std::string_view a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

// Jet functions that are registered as jet_<name>.
const char* const kJetFunctions[] = {
    "IIF",        "NZ",     "VAL",  "STR",  "YEAR",    "MONTH", "DAY",   "HOUR",   "MINUTE", "SECOND",
    "WEEKDAY",    "FORMAT", "LEN",  "LEFT", "RIGHT",   "MID",   "TRIM",  "LTRIM",  "RTRIM",  "UCASE",
    "LCASE",      "INT",    "FIX",  "ABS",  "SQR",     "SGN",   "NOW",   "DATE",   "TIME",   "CSTR",
    "CLNG",       "CINT",   "CDBL", "CSNG", "CDATE",   "CBOOL", "INSTR", "ISNULL", "SPACE",  "ROUND",
    "DATESERIAL", "EXP",    "LOG",  "CCUR", "STRCOMP", "ASC",   "CHR"};

// Text comparisons ignore case, as Jet's do: literals and the results of text
// functions carry the collation, so expressions compare as columns do.
constexpr const char* kTextCollation = " COLLATE JETNOCASE";

bool returnsText(std::string_view name) {
    // A subset of kJetFunctions. IIF and NZ are not in it, so their results get no collation added
    // by the translator.
    static const char* const textFunctions[] = {"LEFT",  "RIGHT",  "MID", "TRIM", "LTRIM", "RTRIM", "UCASE",
                                                "LCASE", "FORMAT", "STR", "CSTR", "SPACE", "CHR"};
    for (const char* f : textFunctions)
        if (eq(name, f))
            return true;
    return false;
}

bool isJetFunction(std::string_view name) {
    for (const char* f : kJetFunctions)
        if (eq(name, f))
            return true;
    return false;
}

// Words that are never resolved as names.
const char* const kKeywords[] = {
    "SELECT", "FROM",   "WHERE",      "AND",      "OR",     "NOT",   "ORDER",       "BY",         "GROUP",
    "HAVING", "AS",     "ON",         "INNER",    "LEFT",   "RIGHT", "OUTER",       "JOIN",       "INSERT",
    "INTO",   "VALUES", "UPDATE",     "SET",      "DELETE", "IS",    "NULL",        "LIKE",       "BETWEEN",
    "IN",     "ASC",    "DESC",       "DISTINCT", "UNION",  "ALL",   "EXISTS",      "CREATE",     "TABLE",
    "DROP",   "INDEX",  "ALTER",      "COLUMN",   "ADD",    "TOP",   "PERCENT",     "CASE",       "WHEN",
    "THEN",   "ELSE",   "END",        "MOD",      "TRUE",   "FALSE", "DISTINCTROW", "CONSTRAINT", "PRIMARY",
    "KEY",    "UNIQUE", "REFERENCES", "COUNT",    "SUM",    "MIN",   "MAX",         "AVG",        "FIRST",
    "LAST",   "LIMIT",  "OFFSET",     "XOR",      "EQV",    "IMP"};

bool isKeyword(std::string_view name) {
    // Linear search over a short list. A hit alone doesn't settle the meaning: a listed word
    // outside isStructureWord can still be a column of the schema.
    for (const char* k : kKeywords)
        if (eq(name, k))
            return true;
    return false;
}

// Words that always keep their SQL meaning, whatever the schema holds.
bool isStructureWord(std::string_view name) {
    // FIRST, COUNT, LEFT and RIGHT are keywords but are left out here, so a column with such a
    // name can be used without brackets. Adding a word here makes an unbracketed column of that
    // name unreachable.
    static const char* const words[] = {
        "SELECT", "FROM", "WHERE",  "AND",   "OR",    "NOT",  "ORDER",   "BY",   "GROUP",
        "HAVING", "AS",   "ON",     "INNER", "OUTER", "JOIN", "INSERT",  "INTO", "VALUES",
        "UPDATE", "SET",  "DELETE", "IS",    "NULL",  "LIKE", "BETWEEN", "IN",   "DISTINCT",
        "UNION",  "ALL",  "EXISTS", "CASE",  "WHEN",  "THEN", "ELSE",    "END",  "TOP",
        "ASC",    "DESC", "CREATE", "TABLE", "DROP",  "ALTER"};
    for (const char* w : words)
        if (eq(name, w))
            return true;
    return false;
}

bool looksLikePath(std::string_view s) {
    // Any slash or backslash is enough. Without one, the name must end in .mdb in any letter case
    // and have something before it: "books.mdb" qualifies, ".mdb" alone does not.
    if (s.find('/') != std::string_view::npos || s.find('\\') != std::string_view::npos)
        return true;
    return s.size() > 4 && eq(s.substr(s.size() - 4), ".MDB");
}

struct SelectFrame {
    int depth;
    std::string limit; // empty: none
};

} // namespace

// Both resolvers may be empty functions: names then stay as written and attached files get
// generated aliases. Problems that only SQLite can judge, such as an unknown column, are passed on
// in the output; unsupported or broken Jet forms throw.
TranslatedSql translateJetSql(std::string_view jetSql, const NameResolver& resolveName,
                              const AttachResolver& resolveAttach) {
    std::vector<Token> toks = tokenize(jetSql);
    TranslatedSql r;
    std::string& out = r.sql;
    out.reserve(jetSql.size() + 16);

    // Index of the next token that isn't blank. It stops at End by itself, but must not be called
    // with `i` already on End, since it would step past the list.
    auto nextSignificant = [&](std::size_t i) {
        ++i;
        while (toks[i].kind == Tok::Space)
            ++i;
        return i;
    };
    // An empty answer from the resolver means the name is unknown, and the written spelling is
    // used instead.
    auto resolve = [&](std::string_view name) -> std::string {
        std::string r = resolveName ? resolveName(name) : std::string();
        return r.empty() ? std::string(name) : r;
    };
    // The value is stored before its number is written, so the number is the 1-based position in
    // `literals`, which is also SQLite's parameter index. In `a = "x" AND b = "y"` the strings
    // become ?1 and ?2.
    auto addLiteral = [&](Variant v) {
        r.literals.push_back(std::move(v));
        out += "?" + std::to_string(r.literals.size());
    };

    // The first keyword says what the statement is.
    std::size_t first = 0;
    while (toks[first].kind == Tok::Space)
        ++first;
    // Decides whether a later INTO names a table to be made or belongs to INSERT INTO, which must
    // stay in the text.
    const bool isSelect = toks[first].kind == Tok::Name && eq(toks[first].text, "SELECT");
    r.isSelect = isSelect;

    std::vector<SelectFrame> frames;
    int depth = 0;
    std::vector<int> textCalls; // depths of the open calls of Jet text functions
    auto closeFrames = [&](int toDepth) {
        while (!frames.empty() && frames.back().depth >= toDepth) {
            if (!frames.back().limit.empty())
                out += " LIMIT " + frames.back().limit;
            frames.pop_back();
        }
    };

    // A branch that consumes more tokens leaves `i` on the last one it used, because the loop's
    // own increment then steps to the first unread token.
    for (std::size_t i = 0; toks[i].kind != Tok::End; ++i) {
        const Token& t = toks[i];
        switch (t.kind) {
        case Tok::Space:
        case Tok::Number:
            out += t.text;
            break;
        case Tok::SingleQuoted:
            // The token already has its quotes and doubled quotes, so it is a valid SQLite literal
            // as it stands.
            out += t.text + kTextCollation;
            break;
        case Tok::DoubleQuoted:
            // Jet reads double quotes as text while SQLite reads them as an identifier, so the
            // string is bound as a value rather than copied into the SQL.
            addLiteral(Variant(t.text));
            out += kTextCollation;
            break;
        case Tok::DateLit: {
            // The date is parsed here so that a malformed one is reported as a syntax error; the
            // bound value is its ISO text.
            const auto d = oleDateFromText(t.text);
            if (!d)
                syntaxError(jetSql, "неверная дата");
            addLiteral(Variant(oleDateToIso(*d)));
            break;
        }
        case Tok::Param: {
            // An empty value reserves the slot, and `paramSlots` records which one. For `a = "x"
            // AND b = ?` the literals are x and an empty value, and `paramSlots` holds 2. Keeping
            // both kinds in one numbering stops a literal and a parameter from sharing an index.
            r.literals.emplace_back();
            r.paramSlots.push_back(static_cast<int>(r.literals.size()));
            out += "?" + std::to_string(r.literals.size());
            break;
        }
        case Tok::Bracket: {
            const std::size_t j = nextSignificant(i);
            // A bracketed path counts as a database file only when a dot follows, as in
            // [C:\data\old.mdb].Orders. Otherwise it is an ordinary name that happens to contain a
            // slash.
            if (looksLikePath(t.text) && toks[j].kind == Tok::Op && toks[j].text == ".") {
                std::string alias;
                if (resolveAttach)
                    alias = resolveAttach(t.text);
                else
                    alias = "jetatt" + std::to_string(r.attachPaths.size() + 1);
                // Pushed after the alias is made, so the generated names start at jetatt1. The
                // same path written twice is stored twice.
                r.attachPaths.push_back(t.text);
                out += alias;
                break;
            }
            out += quoteIdentifier(resolve(t.text));
            break;
        }
        case Tok::Op: {
            if (t.text == "&")
                out += "||";
            else if (t.text == "!")
                out += ".";
            else if (t.text == ";") {
                // a trailing semicolon ends the text
                std::size_t j = nextSignificant(i);
                // Only blanks may follow the semicolon, so one call translates one statement. The
                // semicolon itself isn't copied to the output.
                if (toks[j].kind != Tok::End)
                    syntaxError(jetSql, "символы после конца инструкции");
            } else if (t.text == "(") {
                ++depth;
                out += t.text;
            } else if (t.text == ")") {
                closeFrames(depth);
                out += t.text;
                // The test must run before `depth` drops, because textCalls holds the depth inside
                // the call's parentheses. LEFT(a, 2) at depth 0 records 1, and the ")" met at
                // depth 1 yields jet_left(a, 2) COLLATE JETNOCASE.
                if (!textCalls.empty() && textCalls.back() == depth) {
                    out += kTextCollation;
                    textCalls.pop_back();
                }
                --depth;
            } else {
                // Jet has no comments: "--" is two minus signs, "/*" a division and a star.
                if (!out.empty() &&
                    ((t.text == "-" && out.back() == '-') || (t.text == "*" && out.back() == '/')))
                    out += ' ';
                out += t.text;
            }
            break;
        }
        case Tok::Name: {
            // The tests below run from the most specific to the most general, and their order
            // decides the meaning: statement words, then calls, then constants, then keywords and
            // schema names.
            const std::string& w = t.text;
            const std::size_t j = nextSignificant(i);
            const bool call = toks[j].kind == Tok::Op && toks[j].text == "(";
            if (eq(w, "SELECT")) {
                frames.push_back({depth + 1, {}});
                out += w;
                // TOP n after SELECT [DISTINCT|DISTINCTROW|ALL]
                std::size_t k = j;
                // These words are consumed here so that TOP can be found behind them. DISTINCTROW
                // is dropped because SQLite has no such word.
                while (toks[k].kind == Tok::Name &&
                       (eq(toks[k].text, "DISTINCT") || eq(toks[k].text, "DISTINCTROW") ||
                        eq(toks[k].text, "ALL"))) {
                    if (!eq(toks[k].text, "DISTINCTROW"))
                        out += " " + toks[k].text;
                    i = k;
                    k = nextSignificant(k);
                }
                if (toks[k].kind == Tok::Name && eq(toks[k].text, "TOP")) {
                    const std::size_t m = nextSignificant(k);
                    // The count must be a number literal, so TOP with a parameter or a bracketed
                    // expression is refused.
                    if (toks[m].kind != Tok::Number)
                        syntaxError(jetSql, "TOP без числа");
                    const std::size_t p = nextSignificant(m);
                    if (toks[p].kind == Tok::Name && eq(toks[p].text, "PERCENT"))
                        syntaxError(jetSql, "TOP PERCENT");
                    frames.back().limit = toks[m].text;
                    i = m;
                }
                break;
            }
            if (eq(w, "DISTINCTROW"))
                break;
            if (eq(w, "DELETE")) {
                out += w;
                // DELETE * FROM, DELETE t.* FROM: everything up to FROM goes.
                std::size_t k = j;
                // Steps over whole tokens, so a bracketed or quoted "from" doesn't end the search.
                while (toks[k].kind != Tok::End && !(toks[k].kind == Tok::Name && eq(toks[k].text, "FROM")))
                    k = nextSignificant(k);
                if (toks[k].kind == Tok::End)
                    syntaxError(jetSql, "DELETE без FROM");
                out += " ";
                // One before FROM, so that the loop's increment lands on FROM and it is translated
                // like any other word.
                i = k - 1;
                break;
            }
            // The target name leaves the SQL text and is handed back in `intoTable`, since SQLite
            // has no SELECT INTO. Only the first INTO outside parentheses is taken.
            if (isSelect && eq(w, "INTO") && depth == 0 && r.intoTable.empty()) {
                const std::size_t k = j;
                if (toks[k].kind != Tok::Bracket && toks[k].kind != Tok::Name)
                    syntaxError(jetSql, "INTO без таблицы");
                r.intoTable = toks[k].text;
                i = k;
                // drop the blank that followed the name
                break;
            }
            // The prefix keeps Jet's functions apart from SQLite's own of the same name, such as
            // DATE or ROUND, which behave differently. The name must match how the functions were
            // registered, hence the lower case.
            if (call && isJetFunction(w)) {
                std::string lower = w;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                out += "jet_" + lower;
                // The call's opening parenthesis hasn't been read yet, so the depth inside it is
                // one more than now.
                if (returnsText(w))
                    textCalls.push_back(depth + 1);
                break;
            }
            // Also catches words that merely stand before a parenthesis, such as IN, VALUES or the
            // table in INSERT INTO t (a, b). They are copied without asking the schema.
            if (call) {
                out += w;
                break;
            }
            // Jet stores True as -1, so comparing with 1 would miss its values. This runs before
            // the schema lookup: a column called True has to be written in brackets.
            if (eq(w, "TRUE")) {
                out += "-1";
                break;
            }
            if (eq(w, "FALSE")) {
                out += "0";
                break;
            }
            if (eq(w, "MOD")) {
                out += "%";
                break;
            }
            // A word of the statement's structure stays a keyword; other SQL words
            // (FIRST, COUNT, LEFT without JOIN...) may be column names of the schema.
            const bool joinWord = (eq(w, "LEFT") || eq(w, "RIGHT")) && toks[j].kind == Tok::Name &&
                                  (eq(toks[j].text, "JOIN") || eq(toks[j].text, "OUTER"));
            // With no resolver every keyword stays a keyword. With one, Count in SELECT Count FROM
            // t becomes a quoted column if the schema knows it, while LEFT directly before JOIN or
            // OUTER is kept as a join word.
            if (isKeyword(w) && (joinWord || isStructureWord(w) || !resolveName || resolveName(w).empty())) {
                out += w;
                break;
            }
            if (resolveName) {
                const std::string resolved = resolveName(w);
                if (!resolved.empty()) {
                    out += quoteIdentifier(resolved); // known to the schema: its stored spelling
                    break;
                }
            }
            // Tested after the schema, unlike TRUE and FALSE, because No is a likely column name:
            // a field called No wins over the constant.
            if (eq(w, "YES")) {
                out += "-1";
                break;
            }
            if (eq(w, "NO")) {
                out += "0";
                break;
            }
            // An alias, an SQL word or a name the schema does not know: as written
            // (SQLite reports an unknown column).
            out += w;
            break;
        }
        case Tok::End:
            break;
        }
    }
    closeFrames(0);
    // Trailing blanks are harmless; a statement without text is not.
    if (out.find_first_not_of(" \t\r\n") == std::string::npos)
        syntaxError(jetSql, "пустая инструкция");
    return r;
}

// Lists what stands outside parentheses: names in upper case, commas, dots, and one quote mark for
// each quoted or bracketed token. Numbers and other operators are left out. SELECT a FROM "t"
// WHERE b = 1 gives SELECT, A, FROM, ", WHERE, B. The byte ranges let the caller cut the original
// text.
std::vector<SqlWord> topLevelWords(std::string_view sql) {
    std::vector<SqlWord> out;
    int depth = 0;
    for (const Token& t : tokenize(sql)) {
        switch (t.kind) {
        case Tok::Op:
            if (t.text == "(")
                ++depth;
            else if (t.text == ")")
                --depth;
            else if (depth == 0 && (t.text == "," || t.text == "."))
                out.push_back({t.text, t.begin, t.end});
            break;
        case Tok::DoubleQuoted:
        case Tok::SingleQuoted:
        case Tok::Bracket:
            // The quote mark can't be confused with a name, so a table called "Where" isn't taken
            // for the clause.
            if (depth == 0)
                out.push_back({"\"", t.begin, t.end});
            break;
        case Tok::Name:
            if (depth == 0) {
                std::string upper = t.text;
                for (char& ch : upper)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                out.push_back({std::move(upper), t.begin, t.end});
            }
            break;
        default:
            break;
        }
    }
    return out;
}

// Checks that the text can stand between parentheses: each ")" closes one opened inside it, none
// stays open, and there is no semicolon. In a = 1) OR (b = 2 the counts balance, but the first ")"
// takes the depth to -1 and the loop stops there. Parentheses inside strings don't count, since a
// string is one token.
void requireStandaloneExpression(std::string_view expression) {
    int depth = 0;
    for (const Token& t : tokenize(expression)) {
        if (t.kind != Tok::Op)
            continue;
        if (t.text == "(")
            ++depth;
        else if (t.text == ")" && --depth < 0)
            break;
        else if (t.text == ";")
            depth = -1;
        if (depth < 0)
            break;
    }
    // Catches both outcomes: a negative depth from a stray ")" or semicolon, and a positive one
    // from an unclosed "(".
    if (depth != 0)
        syntaxError(expression, "условие не самостоятельно");
}

namespace {

// Text that isn't in double quotes comes back unchanged.
std::string unquoteIdentifier(std::string_view q) {
    if (auto name = unquoted(q, '"'))
        return *name;
    return std::string(q);
}

} // namespace

// Expects SQLite text, such as the translator's output, and returns nothing when the statement
// isn't a plain read of one table. SELECT a FROM "t" AS x WHERE b = 1 gives table t, alias x,
// select list " a " and condition " b = 1".
std::optional<SingleTableSelect> splitSingleTableSelect(std::string_view sql) {
    const std::vector<SqlWord> words = topLevelWords(sql);
    std::size_t from = words.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i].upper;
        // Any of these outside parentheses means that a result row no longer stands for one row of
        // one table. Quoted names can't trigger it, as they are listed only as a quote mark.
        if (w == "DISTINCT" || w == "GROUP" || w == "HAVING" || w == "UNION" || w == "JOIN" ||
            w == "INTERSECT" || w == "EXCEPT" || w == "WINDOW")
            return std::nullopt;
        // Only the first FROM counts; `from` equal to the word count means that none has been met
        // yet, which the aggregate test below relies on.
        if (w == "FROM" && from == words.size())
            from = i;
        if (w == "OVER")
            return std::nullopt;
        // An aggregate in the select list makes one row of many.
        if (from == words.size() && (w == "COUNT" || w == "SUM" || w == "MIN" || w == "MAX" || w == "AVG" ||
                                     w == "TOTAL" || w == "GROUP_CONCAT")) {
            // Parentheses aren't in the word list, so the source text itself is searched past any
            // blanks. COUNT (a) is refused, while a column merely called Count passes.
            std::size_t k = words[i].end;
            while (k < sql.size() && std::isspace(static_cast<unsigned char>(sql[k])))
                ++k;
            if (k < sql.size() && sql[k] == '(')
                return std::nullopt;
        }
    }
    if (from == words.size() || words.empty() || words[0].upper != "SELECT")
        return std::nullopt;
    std::size_t i = from + 1;
    // The translator quotes every uncalled name that the schema resolves, so a bare word here is
    // not a table known to it.
    if (i >= words.size() || words[i].upper != "\"")
        return std::nullopt;
    const SqlWord& name = words[i];
    std::string aliasText;
    // Marks where the FROM clause stops; it moves past the alias when there is one, and the rest
    // of the statement starts there.
    std::size_t end = name.end;
    ++i;
    if (i < words.size() && words[i].upper == ".")
        return std::nullopt; // schema-qualified (attached) table: read-only snapshot
    if (i < words.size() && words[i].upper == "AS")
        ++i;
    static const char* const clauseWords[] = {"WHERE", "ORDER", "LIMIT"};
    auto isClause = [&](const std::string& w) {
        for (const char* c : clauseWords)
            if (w == c)
                return true;
        return false;
    };
    if (i < words.size() && !isClause(words[i].upper) && words[i].upper != ",") {
        // Cut from the source and not from the upper-cased word, so the alias keeps its letter
        // case and its quotes.
        aliasText = std::string(sql.substr(words[i].begin, words[i].end - words[i].begin));
        end = words[i].end;
        ++i;
    }
    if (i < words.size() && !isClause(words[i].upper))
        return std::nullopt; // a comma join or something else
    SingleTableSelect parts;
    parts.table = unquoteIdentifier(sql.substr(name.begin, name.end - name.begin));
    parts.alias = std::move(aliasText);
    // The pieces are cut without gaps: SELECT, the select list, FROM, the FROM clause and the rest
    // give the statement again when joined, blanks included.
    parts.selectList = std::string(sql.substr(words[0].end, words[from].begin - words[0].end));
    parts.fromClause = std::string(sql.substr(words[from].end, end - words[from].end));
    parts.rest = std::string(sql.substr(end));
    // Without ORDER BY, LIMIT or OFFSET the rows can be read in row-id order, page by page.
    const std::vector<SqlWord> tail = topLevelWords(parts.rest);
    for (const SqlWord& w : tail)
        if (w.upper == "ORDER" || w.upper == "LIMIT" || w.upper == "OFFSET")
            parts.ordered = true;
    // The condition is split off only when nothing fixes the order or number of rows. For WHERE a
    // = 1 ORDER BY b it stays in `rest` alone.
    if (!tail.empty()) {
        if (tail[0].upper != "WHERE")
            parts.ordered = true;
        else if (!parts.ordered)
            parts.whereCondition = parts.rest.substr(tail[0].end);
    }
    // The condition is pasted into the paging statements: it must not leave its parentheses.
    if (!parts.whereCondition.empty())
        requireStandaloneExpression(parts.whereCondition);
    return parts;
}

// Returns names at every depth in source order, with duplicates, keywords and function names
// included, so the caller has to sift them. Bracketed names come without their brackets.
std::vector<std::string> namesInJetSql(std::string_view jetSql) {
    std::vector<std::string> names;
    for (Token& t : tokenize(jetSql))
        if (t.kind == Tok::Name || t.kind == Tok::Bracket)
            names.push_back(std::move(t.text));
    return names;
}

namespace {

// Significant tokens of a DDL text (blanks dropped).
class DdlReader {
public:
    DdlReader(std::string_view sql) : sql_(sql), toks_(tokenize(sql)) {
        // Blanks go, but the End token stays, so the list is never empty.
        toks_.erase(
            std::remove_if(toks_.begin(), toks_.end(), [](const Token& t) { return t.kind == Tok::Space; }),
            toks_.end());
    }
    // Looking beyond the last token gives End again, so parsing code needs no bounds checks.
    const Token& peek(std::size_t ahead = 0) const { return toks_[std::min(i_ + ahead, toks_.size() - 1)]; }
    // Moves on only when the word matches, which lets callers try alternatives in a row. A
    // bracketed name never matches, so [Primary] remains usable as a name.
    bool word(const char* w) {
        if (peek().kind == Tok::Name && eq(peek().text, w)) {
            ++i_;
            return true;
        }
        return false;
    }
    bool op(const char* o) {
        if (peek().kind == Tok::Op && peek().text == o) {
            ++i_;
            return true;
        }
        return false;
    }
    void expectWord(const char* w) {
        // The expected word itself becomes the reason in the message.
        if (!word(w))
            syntaxError(sql_, w);
    }
    void expectOp(const char* o) {
        if (!op(o))
            syntaxError(sql_, o);
    }
    // Accepts keywords too, since a DDL position already tells that a name is due.
    std::string name() {
        const Token& t = peek();
        if (t.kind != Tok::Name && t.kind != Tok::Bracket)
            syntaxError(sql_, "ожидалось имя");
        ++i_;
        return t.text;
    }
    // A whole number up to `limit` (larger ones are refused, never wrapped).
    long number(long limit) {
        const Token& t = peek();
        if (t.kind != Tok::Number)
            syntaxError(sql_, "ожидалось число");
        long value = 0;
        // The limit is tested after each digit, so `value` never grows past ten times the limit
        // plus 9. With a limit of 100, "250" goes 2, 25, 250 and is refused at the last step;
        // "1.5" is refused at the dot.
        for (char c : t.text) {
            if (c < '0' || c > '9')
                syntaxError(sql_, "ожидалось целое число");
            value = value * 10 + (c - '0');
            if (value > limit)
                throw DaoException(jet::kInvalidArgument, "Число " + t.text + " вне допустимых пределов в '" +
                                                              std::string(sql_) + "'.");
        }
        ++i_;
        return value;
    }
    bool atEnd() {
        // Consumes one optional semicolon, so this call can move the reader and belongs at the end
        // of parsing.
        op(";");
        return peek().kind == Tok::End;
    }
    std::string_view sql() const { return sql_; }

private:
    // A view, not a copy: the statement text must outlive the reader.
    std::string_view sql_;
    std::vector<Token> toks_;
    std::size_t i_ = 0;
};

// Reads the type and its optional size; the column name must have been consumed already.
FieldDef readColumnType(DdlReader& r, std::string name) {
    FieldDef f;
    f.name = std::move(name);
    const std::string type = r.name();
    struct Entry {
        const char* name;
        DataType type;
        bool counter;
    };
    // Names must be in upper case for `eq`. Type names follow Jet: INTEGER is a Long, while SHORT
    // and SMALLINT are the two-byte Integer.
    static const Entry entries[] = {
        {"CHAR", DataType::Text, false},
        {"TEXT", DataType::Text, false},
        {"VARCHAR", DataType::Text, false},
        {"STRING", DataType::Text, false},
        {"ALPHANUMERIC", DataType::Text, false},
        {"MEMO", DataType::Memo, false},
        {"LONGTEXT", DataType::Memo, false},
        {"NOTE", DataType::Memo, false},
        {"BYTE", DataType::Byte, false},
        {"TINYINT", DataType::Byte, false},
        {"INTEGER1", DataType::Byte, false},
        {"SHORT", DataType::Integer, false},
        {"SMALLINT", DataType::Integer, false},
        {"INTEGER2", DataType::Integer, false},
        {"INT", DataType::Long, false},
        {"INTEGER", DataType::Long, false},
        {"LONG", DataType::Long, false},
        {"INTEGER4", DataType::Long, false},
        {"COUNTER", DataType::Long, true},
        {"AUTOINCREMENT", DataType::Long, true},
        {"AUTONUMBER", DataType::Long, true},
        {"SINGLE", DataType::Single, false},
        {"REAL", DataType::Single, false},
        {"FLOAT4", DataType::Single, false},
        {"DOUBLE", DataType::Double, false},
        {"FLOAT", DataType::Double, false},
        {"FLOAT8", DataType::Double, false},
        {"NUMBER", DataType::Double, false},
        {"NUMERIC", DataType::Double, false},
        {"CURRENCY", DataType::Currency, false},
        {"MONEY", DataType::Currency, false},
        {"DATETIME", DataType::Date, false},
        {"DATE", DataType::Date, false},
        {"TIME", DataType::Date, false},
        {"TIMESTAMP", DataType::Date, false},
        {"BIT", DataType::Boolean, false},
        {"YESNO", DataType::Boolean, false},
        {"LOGICAL", DataType::Boolean, false},
        {"BOOLEAN", DataType::Boolean, false},
        {"LONGBINARY", DataType::LongBinary, false},
        {"OLEOBJECT", DataType::LongBinary, false},
        {"IMAGE", DataType::LongBinary, false},
        {"GENERAL", DataType::LongBinary, false},
        {"GUID", DataType::Guid, false},
        {"UNIQUEIDENTIFIER", DataType::Guid, false},
        {"BINARY", DataType::Binary, false},
        {"VARBINARY", DataType::Binary, false},
    };
    const Entry* found = nullptr;
    for (const Entry& e : entries)
        if (eq(type, e.name))
            found = &e;
    if (!found)
        syntaxError(r.sql(), "неизвестный тип поля");
    f.type = found->type;
    if (found->counter)
        f.attributes |= AutoIncrField;
    if (r.op("(")) {
        // Every type is read against the same upper limit; what a particular type allows is left
        // to checkFieldSize.
        f.size = static_cast<int>(r.number(kMaxBinarySize));
        if (r.op(","))
            r.number(kMaxBinarySize); // precision, scale: not kept
        r.expectOp(")");
    }
    // Runs on the size as written, before the lines below replace it with the default or with
    // zero.
    checkFieldSize(f);
    if (f.type == DataType::Text && f.size <= 0)
        f.size = 255;
    // Only Text and Binary keep a size; for other types the number is accepted and then dropped.
    if (f.type != DataType::Text && f.type != DataType::Binary)
        f.size = 0;
    return f;
}

std::vector<IndexField> readIndexFields(DdlReader& r) {
    std::vector<IndexField> fields;
    r.expectOp("(");
    // At least one field is required, because the name is read before any comma is looked for. (a
    // DESC, b) gives a descending and b ascending.
    do {
        IndexField f;
        f.name = r.name();
        if (r.word("DESC"))
            f.descending = true;
        else
            r.word("ASC");
        fields.push_back(std::move(f));
    } while (r.op(","));
    r.expectOp(")");
    return fields;
}

} // namespace

// Returns nothing for statements it doesn't handle, such as CREATE VIEW or DROP TABLE, and throws
// when a form it has recognised is malformed. The two must stay apart: the first can still be run
// as plain SQL, the second is an error in the text.
std::optional<JetDdl> parseJetDdl(std::string_view jetSql) {
    DdlReader r(jetSql);
    JetDdl ddl;
    if (r.word("CREATE")) {
        // Read first because it may only precede INDEX; CREATE UNIQUE TABLE matches neither branch
        // and returns nothing.
        const bool unique = r.word("UNIQUE");
        if (!unique && r.word("TABLE")) {
            ddl.kind = JetDdl::Kind::CreateTable;
            ddl.table.name = r.name();
            r.expectOp("(");
            // Numbers the unnamed UNIQUE columns of this table: the first becomes Index1, the next
            // Index2.
            int anonymous = 0;
            do {
                // A column called Constraint has to be written in brackets, or it is taken for the
                // start of a table constraint.
                if (r.word("CONSTRAINT")) {
                    IndexDef index;
                    index.name = r.name();
                    if (r.word("PRIMARY")) {
                        r.expectWord("KEY");
                        index.primary = index.unique = true;
                    } else if (r.word("UNIQUE")) {
                        index.unique = true;
                    } else {
                        syntaxError(jetSql, "ожидалось PRIMARY KEY или UNIQUE");
                    }
                    index.fields = readIndexFields(r);
                    ddl.table.addIndex(std::move(index));
                    // In a do-while loop, continue jumps to the condition, so the comma after the
                    // constraint is still consumed.
                    continue;
                }
                // The argument r.name() is evaluated before the function body runs, so the column
                // name is read before its type.
                FieldDef f = readColumnType(r, r.name());
                // Column options may come in any order; a plain NULL is read and changes nothing.
                // The first token that is no option ends the loop and must be a comma or the
                // closing parenthesis.
                for (;;) {
                    if (r.word("NOT")) {
                        r.expectWord("NULL");
                        f.required = true;
                    } else if (r.word("NULL")) {
                    } else if (r.word("PRIMARY")) {
                        r.expectWord("KEY");
                        ddl.table.addIndex(IndexDef::primaryKey(f.name));
                    } else if (r.word("UNIQUE")) {
                        ddl.table.addIndex(
                            IndexDef::uniqueOn("Index" + std::to_string(++anonymous), {{f.name}}));
                    } else {
                        break;
                    }
                }
                // Comes after the options because they still use f.name, which the move empties.
                ddl.table.addField(std::move(f));
            } while (r.op(","));
            r.expectOp(")");
        } else if (r.word("INDEX")) {
            ddl.kind = JetDdl::Kind::CreateIndex;
            ddl.index.name = r.name();
            // UNIQUE was read before INDEX, so it has to be carried over to here.
            ddl.index.unique = unique;
            r.expectWord("ON");
            ddl.table.name = r.name();
            ddl.index.fields = readIndexFields(r);
            if (r.word("WITH")) {
                if (r.word("PRIMARY"))
                    ddl.index.primary = ddl.index.unique = true;
                else if (!r.word("IGNORE") && !r.word("DISALLOW"))
                    syntaxError(jetSql, "WITH");
                else
                    r.word("NULL");
            }
        } else {
            return std::nullopt;
        }
    } else if (r.word("ALTER")) {
        if (!r.word("TABLE"))
            return std::nullopt;
        ddl.table.name = r.name();
        if (!r.word("ADD"))
            return std::nullopt; // other ALTER forms go to SQLite as they are
        // COLUMN is optional in Jet's ADD, so its absence isn't an error.
        r.word("COLUMN");
        ddl.kind = JetDdl::Kind::AddColumn;
        ddl.field = readColumnType(r, r.name());
        if (r.word("NOT")) {
            r.expectWord("NULL");
            ddl.field.required = true;
        }
    } else if (r.word("DROP")) {
        if (!r.word("INDEX"))
            return std::nullopt;
        ddl.kind = JetDdl::Kind::DropIndex;
        ddl.index.name = r.name();
        // Jet's index names are per table, so the table is required here; DROP INDEX without ON
        // throws.
        r.expectWord("ON");
        ddl.table.name = r.name();
    } else {
        return std::nullopt;
    }
    if (!r.atEnd())
        syntaxError(jetSql, "текст после инструкции");
    return ddl;
}

namespace {

// One element of a LIKE pattern; every element but Star matches one character.
struct LikeElement {
    // A class holds only positions in the shared range list, so elements stay small and own no
    // memory.
    enum class Kind { Star, Any, Digit, Literal, Class } kind;
    char32_t ch = 0;                          // Literal
    bool negate = false;                      // Class: "[!...]"
    std::size_t rangeBegin = 0, rangeEnd = 0; // Class: its ranges in LikePattern::ranges
};

// The ranges of all classes lie in one vector, so clearing and refilling a pattern can reuse both
// buffers.
struct LikePattern {
    std::vector<LikeElement> elements;
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

// Expects a pattern already folded to upper case. A*[0-9] becomes the literal A, a star and a
// class with one range.
void compileLike(const std::u32string& p, LikePattern& out) {
    out.elements.clear();
    out.ranges.clear();
    for (std::size_t pi = 0; pi < p.size(); ++pi) {
        const char32_t pc = p[pi];
        LikeElement e{LikeElement::Kind::Literal};
        if (pc == U'*') {
            // A run of stars means the same as one, and merging them saves the matcher needless
            // steps.
            if (!out.elements.empty() && out.elements.back().kind == LikeElement::Kind::Star)
                continue;
            e.kind = LikeElement::Kind::Star;
        } else if (pc == U'?') {
            e.kind = LikeElement::Kind::Any;
        } else if (pc == U'#') {
            e.kind = LikeElement::Kind::Digit;
        } else if (pc == U'[') {
            std::size_t k = pi + 1;
            bool negate = false;
            if (k < p.size() && p[k] == U'!') {
                negate = true;
                ++k;
            }
            const std::size_t begin = out.ranges.size();
            bool firstInClass = true;
            // A "]" right after "[" or "[!" is a member and not the end, so "[]A]" matches "]" or
            // "A".
            while (k < p.size() && (p[k] != U']' || firstInClass)) {
                firstInClass = false;
                char32_t lo = p[k];
                char32_t hi = lo;
                // A hyphen makes a range only between two characters: [A-F] is one range, while
                // [A-] is the two members A and "-".
                if (k + 2 < p.size() && p[k + 1] == U'-' && p[k + 2] != U']') {
                    hi = p[k + 2];
                    k += 2;
                }
                out.ranges.emplace_back(lo, hi);
                ++k;
            }
            if (k >= p.size()) {
                // Ranges collected so far are removed, and `pi` hasn't moved, so the characters
                // after the bracket are read again as ordinary pattern elements.
                out.ranges.resize(begin); // no closing bracket: a plain "["
                e.ch = U'[';
            } else {
                e.kind = LikeElement::Kind::Class;
                e.negate = negate;
                e.rangeBegin = begin;
                e.rangeEnd = out.ranges.size();
                // Left on the closing bracket; the loop's increment steps past it.
                pi = k;
            }
        } else {
            e.ch = pc;
        }
        out.elements.push_back(e);
    }
}

bool elementMatches(const LikePattern& p, const LikeElement& e, char32_t c) {
    switch (e.kind) {
    case LikeElement::Kind::Any:
        return true;
    case LikeElement::Kind::Digit:
        return c >= U'0' && c <= U'9';
    case LikeElement::Kind::Literal:
        return c == e.ch;
    case LikeElement::Kind::Class: {
        bool matched = false;
        // Bounds are compared by code point after folding, not by the sort key used for ordering,
        // so a range from А to Я doesn't include Ё. A reversed range matches nothing.
        for (std::size_t r = e.rangeBegin; r < e.rangeEnd && !matched; ++r)
            matched = c >= p.ranges[r].first && c <= p.ranges[r].second;
        // Inverts the result for "[!...]": with [!A-C], D is in no range and therefore matches.
        return matched != e.negate;
    }
    case LikeElement::Kind::Star:
        // likeMatch handles stars before it calls this function.
        break;
    }
    return false;
}

// Every element but "*" takes one character, so a mismatch only ever needs the
// last "*" to take one character more: at most pattern x text steps, no recursion.
bool likeMatch(const LikePattern& p, const std::u32string& s) {
    const std::vector<LikeElement>& e = p.elements;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t pi = 0, si = 0, starPattern = none, starText = 0;
    while (si < s.size()) {
        if (pi < e.size() && e[pi].kind == LikeElement::Kind::Star) {
            // The star first takes no characters; both positions are saved so that it can be
            // widened later.
            starPattern = ++pi;
            starText = si;
        } else if (pi < e.size() && elementMatches(p, e[pi], s[si])) {
            ++pi;
            ++si;
        } else if (starPattern != none) {
            // Resumes just after the last star with one more character given to it. For *AB on
            // AAB, the B fails on the second A, so the star takes the first A and the retry
            // matches AB. An earlier star never needs revisiting.
            pi = starPattern;
            si = ++starText;
        } else {
            return false;
        }
    }
    // When the text has run out, only stars can still match, so A* accepts "A" but A? does not.
    while (pi < e.size() && e[pi].kind == LikeElement::Kind::Star)
        ++pi;
    return pi == e.size();
}

void foldInto(std::string_view s, std::u32string& out) {
    // Cleared rather than replaced, so the buffer's memory can serve the next call. decodeUtf8
    // moves `pos` on, and each decoded character gives one element, which makes "?" stand for a
    // character and not a byte.
    out.clear();
    std::size_t pos = 0;
    while (pos < s.size())
        out.push_back(text::upperChar(text::decodeUtf8(s, pos)));
}

} // namespace

bool jetLike(std::string_view pattern, std::string_view value) {
    // Checked before any folding, since matching can cost pattern length times text length.
    if (pattern.size() > kMaxLikePatternBytes)
        throw DaoException(jet::kSyntaxError, "Шаблон LIKE слишком длинный (более " +
                                                  std::to_string(kMaxLikePatternBytes) + " байт).");
    // Buffers are kept per thread, so repeated calls can avoid allocating and threads don't share
    // them. Each call overwrites their contents.
    thread_local std::u32string p, s;
    thread_local LikePattern compiled;
    foldInto(pattern, p);
    foldInto(value, s);
    compileLike(p, compiled);
    return likeMatch(compiled, s);
}

namespace {

// Sort key of a character: upper case, with Ё placed right after Е (as Russian
// dictionaries order it) rather than before А by its code point.
std::uint32_t sortKey(char32_t c) {
    // Folding comes first, so that both cases of Ё reach the test below as one character.
    c = text::upperChar(c);
    // Doubling the code points leaves an odd number free between neighbours. Е (U+0415) has the
    // key 0x82A, Ё takes 0x82B and Ж (U+0416) has 0x82C.
    if (c == U'\u0401')
        return (static_cast<std::uint32_t>(U'\u0415') << 1) | 1;
    return static_cast<std::uint32_t>(c) << 1;
}

} // namespace

// Changing these keys changes the order of text under this comparison, so any index built with it
// would have to be rebuilt.
int jetCompareNoCase(std::string_view a, std::string_view b) {
    return text::compareByCharacterKey(a, b, [](char32_t c) -> std::uint32_t {
        // The shortcut must give the same doubled keys as sortKey, or ASCII and other characters
        // would be on different scales. Both a (97 - 32 = 65) and A give 130.
        if (c < 0x80) // ASCII: no table lookup
            return static_cast<std::uint32_t>(c >= 'a' && c <= 'z' ? c - 32 : c) << 1;
        return sortKey(c);
    });
}

} // namespace pelta::dao
