// Every column that a statement in the code names exists in the schema: the
// SQL texts of the programs and libraries are read from the source tree, and
// each column of a statement whose tables the schema model knows is looked up
// in those tables.

#include "data/schemacatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace pelta::data;
namespace fs = std::filesystem;

namespace {

// One joined literal with the line where its first piece begins, which is the place a failure
// points to.
struct Statement {
    std::string file;
    int line;
    std::string text;
};

// The string literals of a C++ source, adjacent ones joined as the compiler
// joins them; a literal broken by code ends the statement there.
std::vector<Statement> literalsOf(const std::string& file, const std::string& source) {
    std::vector<Statement> out;
    std::string current;
    int currentLine = 0, line = 1;
    bool joinable = false; // only blanks since the last literal
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n')
            ++line;
        // The skip stops on the newline, and the loop's own ++i then steps over it, so the line is
        // counted here. A quote inside the comment opens no literal, and joinable is left alone,
        // so pieces with a comment between them still join.
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            while (i < source.size() && source[i] != '\n')
                ++i;
            ++line;
            continue;
        }
        // Together with the loop's ++i this passes 3 characters for a plain literal and 4 for one
        // with a backslash. Without it a quoted '"' would be taken for the start of a string.
        if (c == '\'') { // a character literal
            i += source[i + 1] == '\\' ? 3 : 2;
            continue;
        }
        if (c == '"') {
            // Code has stood between the last literal and this one, so the collected text is
            // complete. In "b" + x + "c" the plus signs and x end "b" before "c" begins.
            if (!joinable && !current.empty()) {
                out.push_back({file, currentLine, current});
                current.clear();
            }
            // Set only for the first piece, so a statement spread over several lines keeps its
            // starting line.
            if (current.empty())
                currentLine = line;
            // A backslash is dropped and the character after it kept as it is, so an escaped quote
            // does not end the literal.
            for (++i; i < source.size() && source[i] != '"'; ++i) {
                if (source[i] == '\\' && i + 1 < source.size())
                    current += source[++i];
                else
                    current += source[i];
            }
            joinable = true;
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c)))
            joinable = false;
    }
    if (!current.empty())
        out.push_back({file, currentLine, current});
    return out;
}

// Used to compare words with the keyword list regardless of case. The cast is needed because
// toupper is undefined for the negative values that bytes of non-ASCII letters may have as plain
// char.
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Words that are not taken for columns or aliases when they stand without brackets. A bracketed
// name skips this list, so [right] is still a column although RIGHT is in it.
const std::set<std::string>& keywords() {
    static const std::set<std::string> words = {
        "SELECT",  "FROM",   "WHERE", "AND",    "OR",     "NOT",      "NULL",        "IS",        "IN",
        "AS",      "ORDER",  "BY",    "GROUP",  "HAVING", "DISTINCT", "DISTINCTROW", "TOP",       "ASC",
        "DESC",    "UPDATE", "SET",   "DELETE", "INSERT", "INTO",     "VALUES",      "JOIN",      "INNER",
        "LEFT",    "RIGHT",  "OUTER", "ON",     "LIKE",   "BETWEEN",  "UNION",       "ALL",       "CASE",
        "WHEN",    "THEN",   "ELSE",  "END",    "LIMIT",  "EXISTS",   "TRUE",        "FALSE",     "ROWID",
        "INTEGER", "REAL",   "TEXT",  "CAST",   "ESCAPE", "COLLATE",  "NOCASE",      "JETNOCASE", "OFFSET"};
    return words;
}

// The tables of the schema model by name (all databases and the result tables).
std::vector<const TableInfo*> tablesNamed(const std::string& name) {
    // Several databases may hold a table of the same name, and a statement does not say which one
    // it runs on, so all of them are returned.
    std::vector<const TableInfo*> found;
    for (const auto& d : databases())
        if (const TableInfo* t = d.table(name))
            found.push_back(t);
    if (const TableInfo* t = findResultTable(name))
        found.push_back(t);
    return found;
}

// What analyse gathers. Empty tables mean there is nothing to check; a single unknown table clears
// allTablesKnown, and the scan then leaves the whole statement out, since a column could belong to
// that table.
struct Finding {
    std::vector<std::string> tables;  // as named
    std::vector<std::string> columns; // as named
    bool allTablesKnown = true;
};

// The tables and columns a statement names; empty when it is not a statement.
Finding analyse(const std::string& text) {
    static const std::regex start(R"(^\s*(SELECT|UPDATE|DELETE|INSERT)\b)", std::regex::icase);
    Finding f;
    if (!std::regex_search(text, start))
        return f;
    // Tokens: [bracketed], "quoted", 'quoted', words, single characters.
    std::vector<std::string> tokens;
    // Runs parallel to tokens: each push to one needs a push to the other, or the flags would
    // belong to the wrong tokens.
    std::vector<bool> bracketed;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '[') {
            const std::size_t close = text.find(']', i);
            // A bracket without its end comes from a literal broken by code, as in "SELECT [" +
            // name. The empty result makes the caller skip it.
            if (close == std::string::npos)
                return {};
            tokens.push_back(text.substr(i + 1, close - i - 1));
            bracketed.push_back(true);
            i = close + 1;
        } else if (c == '"' || c == '\'') {
            // The whole quoted text becomes one marker token, so words inside it are not read as
            // columns. Without a closing quote the rest of the text is dropped.
            const std::size_t close = text.find(c, i + 1);
            i = close == std::string::npos ? text.size() : close + 1;
            tokens.push_back("'");
            // Bytes with the high bit set count as letters, which keeps Cyrillic names in UTF-8 in
            // one token even without brackets.
            bracketed.push_back(false);
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80)) {
            std::size_t j = i;
            while (j < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' || (text[j] & 0x80)))
                ++j;
            tokens.push_back(text.substr(i, j - i));
            bracketed.push_back(false);
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // Takes letters and dots too, so 1.5 or 1e5 is one token and leaves no stray "e5"
            // behind to be taken for a column.
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.'))
                ++i;
            tokens.push_back("0");
            bracketed.push_back(false);
        } else {
            tokens.push_back(std::string(1, c));
            bracketed.push_back(false);
            ++i;
        }
    }
    // Both sets hold token positions, not names, so a word used once as an alias can still be a
    // column elsewhere in the statement.
    std::set<std::size_t> tableTokens, skipped;
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        // A bracketed token gives an empty string here, so a column called [From] does not start a
        // table list.
        const std::string u = bracketed[k] ? std::string() : upper(tokens[k]);
        if (u == "FROM" || u == "JOIN" || u == "UPDATE" || u == "INTO") {
            // The table, an alias after it, and more tables after commas.
            for (std::size_t at = k + 1; at < tokens.size();) {
                const std::string& name = tokens[at];
                // A format argument, a quoted name or a subquery cannot be looked up, and like a
                // name absent from the schema it makes the statement unknown.
                if (name.find('%') != std::string::npos || name == "'" || name == "(" ||
                    tablesNamed(name).empty())
                    f.allTablesKnown = false;
                f.tables.push_back(name);
                tableTokens.insert(at);
                ++at;
                // A bare word after the table that is no keyword is its alias: in "FROM [t] a
                // WHERE" the a is skipped, while WHERE ends the list.
                if (at < tokens.size() && !bracketed[at] && !keywords().count(upper(tokens[at])) &&
                    (std::isalpha(static_cast<unsigned char>(tokens[at][0])) || (tokens[at][0] & 0x80)))
                    skipped.insert(at++);
                // Only FROM goes on after a comma. In UPDATE, INTO and JOIN what follows the first
                // table is not another table.
                if (u != "FROM" || at + 1 >= tokens.size() || tokens[at] != ",")
                    break;
                ++at;
            }
        }
        // The word after AS names an output column, which the schema does not hold.
        if (u == "AS")
            skipped.insert(k + 1);
    }
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tableTokens.count(k) || skipped.count(k))
            continue;
        const std::string& t = tokens[k];
        const bool word =
            bracketed[k] || std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_' || (t[0] & 0x80);
        if (!word || (!bracketed[k] && keywords().count(upper(t))))
            continue;
        if (k + 1 < tokens.size() && tokens[k + 1] == "(" && !bracketed[k])
            continue; // a function
        // In t.[a] only the t is dropped; the column after the dot is checked on its own.
        if (k + 1 < tokens.size() && tokens[k + 1] == ".")
            continue; // a table or alias before its column
        // A directive such as %d is split into "%" and "d", and the letter must not pass for a
        // column. The check below covers a % inside brackets.
        if (k > 0 && tokens[k - 1] == "%")
            continue; // a format directive
        if (t.find('%') != std::string::npos)
            continue;
        // Repeated columns are kept as often as they occur.
        f.columns.push_back(t);
    }
    return f;
}

// The columns of a statement that none of its tables holds.
std::vector<std::string> missingColumns(const Finding& f) {
    // Qualifiers are not resolved: in a join a column passes if any of the named tables has it, in
    // any database with a table of that name. With no tables every column would count as missing,
    // so callers test for that first.
    std::vector<std::string> missing;
    for (const std::string& column : f.columns) {
        bool found = false;
        for (const std::string& table : f.tables)
            for (const TableInfo* t : tablesNamed(table))
                found = found || t->column(column) != nullptr;
        if (!found)
            missing.push_back(column);
    }
    return missing;
}

// Any matching part of the path excludes the file. It must therefore get a path relative to the
// source root, or a checkout below a folder called "build" would leave nothing to scan.
bool scanned(const fs::path& path) {
    const std::string ext = path.extension().string();
    if (ext != ".cpp" && ext != ".h")
        return false;
    for (const auto& part : path)
        if (part == "tests" || part == "build" || part == "bench" || part == "testsupport" ||
            part == "platform")
            return false;
    return true;
}

} // namespace

TEST(StatementColumns, AnalysisFindsTablesAndColumns) {
    const Finding f =
        analyse("SELECT [kod_ist], kod_rs, Max(pr_show) AS m FROM [Расчетная схема] WHERE kod_rs = ?");
    EXPECT_TRUE(f.allTablesKnown);
    EXPECT_EQ(f.tables, std::vector<std::string>{"Расчетная схема"});
    // m is missing as an alias and Max as a function, while kod_rs appears twice, once from the
    // list and once from the WHERE clause.
    EXPECT_EQ(f.columns, (std::vector<std::string>{"kod_ist", "kod_rs", "pr_show", "kod_rs"}));
    EXPECT_FALSE(analyse("SELECT a FROM [%s]").allTablesKnown);
    EXPECT_TRUE(analyse("not a statement").tables.empty());
    EXPECT_EQ(missingColumns(analyse("SELECT [kod_rs], [nomer_net] FROM [Расчетная схема]")),
              std::vector<std::string>{"nomer_net"});
    // The loader of the network model reads the show mark of every scheme (its
    // table name is a format argument there, so the scan cannot see it).
    EXPECT_TRUE(
        missingColumns(analyse("Select [kod_ist], [kod_rs], [pr_show] From [Расчетная схема]")).empty());
    const auto literals = literalsOf("x.cpp", "f(\"SELECT a \"\n  \"FROM [t]\"); g(\"b\" + x + \"c\");");
    // The two pieces of the statement join across the line break, and "b" and "c" stay apart,
    // which makes three.
    ASSERT_EQ(literals.size(), 3u);
    EXPECT_EQ(literals[0].text, "SELECT a FROM [t]");
}

TEST(StatementColumns, EveryColumnAStatementNamesIsInTheSchema) {
    const fs::path root(PELTA_SOURCE_DIR);
    int statements = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        if (it->is_directory() && (p.filename() == "build" || p.filename() == ".git")) {
            // Keeps the iterator from entering the folder; continue alone would skip only the
            // entry itself.
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !scanned(fs::relative(p, root)))
            continue;
        std::ifstream in(p, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        for (const Statement& s : literalsOf(fs::relative(p, root).string(), buffer.str())) {
            const Finding f = analyse(s.text);
            // Texts that are no statement, and those with a table the schema does not know, are
            // left out and not counted below.
            if (f.tables.empty() || !f.allTablesKnown)
                continue;
            ++statements;
            for (const std::string& column : missingColumns(f))
                ADD_FAILURE() << s.file << ":" << s.line << ": column " << column << " of \"" << s.text
                              << "\" is in none of its tables";
        }
    }
    EXPECT_GT(statements, 5); // the scan reaches the code
}
