/*
 * Parses schema text into tables, columns, indexes and help aliases, and derives the help
 * database's schema from a data schema. parseSchema works line by line: it cuts off the note,
 * looks at the first word, and hands index and column lines to their own parsers, which add to the
 * table currently open. END closes that table and has it checked as a whole. Faults in the text
 * are thrown as SourceError, so a caller gets a complete schema or none. The help schema is made
 * by running a built-in table text through the same parser and copying the result under new names.
 */
#include "tools/dbbuild/schemasource.h"

#include "platform/text/utf8.h"

#include <fstream>
#include <set>
#include <sstream>

namespace pelta::dbbuild {

namespace {

const char* const knownTypes[] = {"TEXT",    "MEMO",       "BYTE",   "SHORT",    "LONG",
                                  "COUNTER", "SINGLE",     "DOUBLE", "CURRENCY", "DATETIME",
                                  "BIT",     "LONGBINARY", "GUID"};

[[noreturn]] void fail(const std::string& origin, int line, const std::string& what) {
    throw SourceError(origin + ":" + std::to_string(line) + ": " + what);
}

// Splits off the "--" note; a "--" inside a quoted default stays.
std::string_view codePart(std::string_view line, std::string* note) {
    // Each quote flips the state, so a doubled quote inside a RULE flips it twice and leaves it
    // unchanged. With DEFAULT "--" -- code, the first dashes are skipped and the note is "code".
    bool quoted = false;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (!quoted && line[i] == '-' && line[i + 1] == '-') {
            if (note)
                *note = std::string(text::trim(line.substr(i + 2)));
            // The result is a view into the caller's line and must not outlive it.
            return text::trim(line.substr(0, i));
        }
    }
    return text::trim(line);
}

// Reads "(a, b, c)".
std::vector<std::string> parseColumnList(std::string_view s, const std::string& origin, int line) {
    s = text::trim(s);
    if (s.size() < 2 || s.front() != '(' || s.back() != ')')
        fail(origin, line, "expected (column, ...)");
    std::vector<std::string> out;
    std::string_view inner = s.substr(1, s.size() - 2);
    while (!inner.empty()) {
        std::size_t comma = inner.find(',');
        // Without a comma, substr(0, npos) takes the rest of the list, which is the last column.
        // For (a, "b c") the items are a and b c, with the quotes removed.
        std::string_view item = text::trim(inner.substr(0, comma));
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
            item = item.substr(1, item.size() - 2);
        if (item.empty())
            fail(origin, line, "empty column name in list");
        out.emplace_back(item);
        if (comma == std::string_view::npos)
            break;
        inner = inner.substr(comma + 1);
    }
    // Reached for "()", where the loop above never runs.
    if (out.empty())
        fail(origin, line, "empty column list");
    return out;
}

// Cuts the next blank-separated word off the front of s, so repeated calls walk along the line. An
// empty result means the line is used up; parseColumn ends its clause loop on it.
std::string_view nextWord(std::string_view& s) {
    s = text::trimLeft(s);
    std::size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t')
        ++end;
    std::string_view w = s.substr(0, end);
    s = s.substr(end);
    return w;
}

// Takes what follows the keywords, for example "nomer_pk (nomer)": the text before the parenthesis
// is the index name, the rest goes to parseColumnList.
IndexSource parseIndex(std::string_view rest, bool primary, bool unique, const std::string& origin,
                       int line) {
    IndexSource index;
    index.primary = primary;
    // A primary key is unique whatever the caller passes, so users of the index can test unique
    // alone.
    index.unique = unique || primary;
    rest = text::trimLeft(rest);
    std::size_t paren = rest.find('(');
    if (paren == std::string_view::npos)
        fail(origin, line, "index without column list");
    index.name = std::string(text::trim(rest.substr(0, paren)));
    if (index.name.empty())
        fail(origin, line, "index without name");
    index.columns = parseColumnList(rest.substr(paren), origin, line);
    return index;
}

// Reads a column line in fixed order, name then type, followed by NOT NULL, DEFAULT and RULE
// clauses in any order. Each step removes what it read from s, so whatever is left over turns up
// as an unexpected word.
ColumnSource parseColumn(std::string_view s, const std::string& note, const std::string& origin, int line) {
    ColumnSource c;
    c.note = note;
    s = text::trimLeft(s);
    if (!s.empty() && s.front() == '"') {
        // A name with blanks is written in double quotes.
        std::size_t close = s.find('"', 1);
        // A closing quote at position 1 means the name is empty.
        if (close == std::string_view::npos || close == 1)
            fail(origin, line, "bad quoted column name");
        c.name = std::string(s.substr(1, close - 1));
        s = s.substr(close + 1);
    } else {
        c.name = std::string(nextWord(s));
    }
    std::string_view type = nextWord(s);
    if (type.empty())
        fail(origin, line, "column " + c.name + " without type");
    std::string t(type);
    // The size belongs to the type word, so no blank may stand inside TEXT(25). That word has 8
    // characters, and substr(5, 8 - 6) gives "25".
    if (t.rfind("TEXT(", 0) == 0) {
        if (t.back() != ')')
            fail(origin, line, "bad TEXT size");
        // std::stoi throws its own exceptions for text without a number or a number too large for
        // int; they are turned into a SourceError that names the line.
        try {
            c.size = std::stoi(t.substr(5, t.size() - 6));
        } catch (const std::exception&) {
            fail(origin, line, "bad TEXT size");
        }
        if (c.size < 1 || c.size > 255)
            fail(origin, line, "TEXT size must be 1..255");
        c.type = "TEXT";
    } else {
        c.type = t;
        if (c.type == "TEXT")
            fail(origin, line, "TEXT needs a size");
        // Type words are compared exactly, so lower case is refused, unlike column and table
        // names, which are matched without regard to case.
        if (!isKnownType(c.type))
            fail(origin, line, "unknown type " + t);
    }
    for (;;) {
        std::string_view w = nextWord(s);
        if (w.empty())
            break;
        if (w == "NOT") {
            if (nextWord(s) != "NULL")
                fail(origin, line, "expected NOT NULL");
            c.notNull = true;
        } else if (w == "DEFAULT") {
            s = text::trimLeft(s);
            // Kept apart from the value because DEFAULT "" is a real default whose value is empty.
            c.hasDefault = true;
            if (!s.empty() && s.front() == '"') {
                // The default ends at the very next quote; doubled quotes are not joined here as
                // they are in a RULE.
                std::size_t close = s.find('"', 1);
                if (close == std::string_view::npos)
                    fail(origin, line, "unterminated text default");
                // Remembers the quotes that are stripped from the value, so the text "0" can still
                // be told from the number 0.
                c.defaultIsText = true;
                c.defaultValue = std::string(s.substr(1, close - 1));
                s = s.substr(close + 1);
            } else {
                c.defaultValue = std::string(nextWord(s));
                if (c.defaultValue.empty())
                    fail(origin, line, "DEFAULT without value");
            }
        } else if (w == "RULE") {
            // RULE "<Jet validation rule>", a quote inside doubled.
            s = text::trimLeft(s);
            if (s.empty() || s.front() != '"')
                fail(origin, line, "expected RULE \"rule\"");
            std::size_t i = 1;
            for (;; ++i) {
                if (i >= s.size())
                    fail(origin, line, "unterminated RULE");
                // A doubled quote adds one quote to the rule, and a single one ends it. RULE
                // "=""A""" therefore gives ="A". The extra ++i, together with the loop's own step,
                // passes both characters of the pair.
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        c.rule += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                c.rule += s[i];
            }
            // i stands on the closing quote here, so further clauses start one character later.
            s = s.substr(i + 1);
            // An empty rule means that the column has none, so a blank one is refused rather than
            // silently dropped.
            if (text::trim(c.rule).empty())
                fail(origin, line, "empty RULE");
        } else {
            fail(origin, line, "unexpected word " + std::string(w));
        }
    }
    // The layer fills a counter after the row is written, so it cannot be required.
    if (c.type == "COUNTER" && c.notNull)
        fail(origin, line, "a COUNTER is filled by the database; drop NOT NULL");
    return c;
}

// Checks that need the whole table, run at END so that an index line may come before the columns
// it names. The line passed in is that of the TABLE line, so messages point there and not at the
// faulty column or index.
void checkTable(const TableSource& t, const std::string& origin, int line) {
    std::set<std::string> names;
    // Names are folded to upper case before they are compared, so Code and CODE count as
    // duplicates, in line with the lookup in TableSource::column.
    for (const auto& c : t.columns)
        if (!names.insert(text::toUpper(c.name)).second)
            fail(origin, line, "duplicate column " + c.name + " in " + t.name);
    int primaries = 0;
    std::set<std::string> indexNames;
    for (const auto& ix : t.indexes) {
        primaries += ix.primary ? 1 : 0;
        if (!indexNames.insert(text::toUpper(ix.name)).second)
            fail(origin, line, "duplicate index " + ix.name + " in " + t.name);
        for (const auto& col : ix.columns)
            if (!t.column(col))
                fail(origin, line, "index " + ix.name + " names unknown column " + col);
    }
    if (primaries > 1)
        fail(origin, line, "two primary keys in " + t.name);
    if (t.columns.empty())
        fail(origin, line, "table " + t.name + " has no columns");
}

} // namespace

// Expects the bare word: TEXT is known, TEXT(25) is not.
bool isKnownType(const std::string& typeWord) {
    for (const char* k : knownTypes)
        if (typeWord == k)
            return true;
    return false;
}

std::string ColumnSource::declaredType() const {
    if (type == "TEXT")
        return "TEXT(" + std::to_string(size) + ")";
    return type == "MEMO" ? "LONGTEXT" : type; // the database layer's name of a memo column
}

// The pointer leads into the columns vector and is valid until that vector changes or the table is
// moved or destroyed; null means no such column.
const ColumnSource* TableSource::column(const std::string& n) const {
    for (const auto& c : columns)
        if (text::equalNoCase(c.name, n))
            return &c;
    return nullptr;
}

// Returns null when the name is not found. The merging code relies on that to detect a table
// defined twice.
const TableSource* SchemaSource::table(const std::string& n) const {
    for (const auto& t : tables)
        if (text::equalNoCase(t.name, n))
            return &t;
    return nullptr;
}

SchemaSource parseSchema(const std::string& source, const std::string& origin) {
    SchemaSource schema;
    std::istringstream in(source);
    std::string raw;
    int line = 0;
    // The open table, or null between tables. It points into schema.tables, which could move its
    // elements when it grows; TABLE is refused while a table is open, so nothing is added to the
    // vector until END clears the pointer.
    TableSource* current = nullptr;
    int tableLine = 0;
    std::set<std::string> tableNames;
    while (std::getline(in, raw)) {
        ++line;
        // Files are read in binary mode, so lines with Windows endings still carry their CR.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        std::string note;
        // code is a view into raw and is valid until the next getline; the parsers copy what they
        // keep into strings.
        std::string_view code = codePart(raw, &note);
        if (code.empty())
            continue;
        std::string_view rest = code;
        std::string_view word = nextWord(rest);
        if (word == "HELP") {
            if (current)
                fail(origin, line, "HELP inside TABLE " + current->name);
            // HELP "<name>" FOR "<table>"
            rest = text::trim(rest);
            std::size_t a = rest.find('"', 1);
            // When the closing quote is missing, npos is carried over into f, so the single test
            // below catches both faults.
            std::size_t f = a == std::string_view::npos ? a : rest.find(" FOR ", a);
            if (rest.empty() || rest.front() != '"' || f == std::string_view::npos || rest.back() != '"')
                fail(origin, line, "expected HELP \"name\" FOR \"table\"");
            // " FOR " is five characters long. In "Wells" FOR "Main" the name closes at 6, f is 7,
            // and the target starts at 12.
            std::string_view target = text::trim(rest.substr(f + 5));
            if (target.size() < 3 || target.front() != '"')
                fail(origin, line, "expected HELP \"name\" FOR \"table\"");
            schema.helpAliases.push_back(
                {std::string(rest.substr(1, a - 1)), std::string(target.substr(1, target.size() - 2))});
        } else if (word == "TABLE") {
            if (current)
                fail(origin, line, "TABLE inside TABLE " + current->name);
            rest = text::trim(rest);
            if (rest.size() < 3 || rest.front() != '"' || rest.back() != '"')
                fail(origin, line, "expected TABLE \"name\"");
            TableSource t;
            t.name = std::string(rest.substr(1, rest.size() - 2));
            // The set spans the whole file, so two tables whose names differ in case alone are
            // refused as well.
            if (!tableNames.insert(text::toUpper(t.name)).second)
                fail(origin, line, "duplicate table " + t.name);
            schema.tables.push_back(std::move(t));
            current = &schema.tables.back();
            // Kept for checkTable, which runs when line has already moved on to END.
            tableLine = line;
        } else if (word == "END") {
            if (!current)
                fail(origin, line, "END without TABLE");
            checkTable(*current, origin, tableLine);
            current = nullptr;
        } else if (!current) {
            // HELP and TABLE were handled above, so any other text needs an open table.
            fail(origin, line, "text outside TABLE");
        } else if (word == "PRIMARY") {
            if (nextWord(rest) != "KEY")
                fail(origin, line, "expected PRIMARY KEY");
            current->indexes.push_back(parseIndex(rest, true, true, origin, line));
        } else if (word == "UNIQUE") {
            if (nextWord(rest) != "INDEX")
                fail(origin, line, "expected UNIQUE INDEX");
            current->indexes.push_back(parseIndex(rest, false, true, origin, line));
        } else if (word == "INDEX") {
            current->indexes.push_back(parseIndex(rest, false, false, origin, line));
        } else {
            // Gets the whole line, because the word already read is the start of the column name.
            // A column named like a keyword must be quoted: "INDEX" with its quotes does not match
            // the keyword test.
            current->columns.push_back(parseColumn(code, note, origin, line));
        }
    }
    if (current)
        fail(origin, line, "TABLE " + current->name + " without END");
    // Done after the last line, so a HELP line may stand before the table it names.
    for (const auto& alias : schema.helpAliases)
        if (!schema.table(alias.table))
            throw SourceError(origin + ": HELP " + alias.name + " names unknown table " + alias.table);
    return schema;
}

// Returns the bytes unchanged, line endings and any byte order mark included. An empty file gives
// an empty string, not an error.
std::string readTextFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw SourceError(path + ": cannot be read");
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

SchemaSource readSchemaFile(const std::string& path) {
    return parseSchema(readTextFile(path), path);
}

// Each file is parsed and checked alone before it is merged, so a HELP line must name a table of
// its own file. Tables and aliases keep the order of the paths.
SchemaSource readSchemaFiles(const std::vector<std::string>& paths) {
    SchemaSource all;
    for (const auto& path : paths) {
        SchemaSource one = readSchemaFile(path);
        for (auto& t : one.tables) {
            // Duplicates within one file were already refused by parseSchema, so a hit here comes
            // from an earlier file.
            if (all.table(t.name))
                throw SourceError(path + ": table \"" + t.name + "\" is in another schema file too");
            all.tables.push_back(std::move(t));
        }
        for (auto& alias : one.helpAliases)
            all.helpAliases.push_back(std::move(alias));
    }
    return all;
}

// Copies one template table per data table and per alias, so 3 tables and 1 alias give 4 help
// tables. The result has no aliases of its own, and the columns of the data tables are not looked
// at.
SchemaSource helpSchemaOf(const SchemaSource& data) {
    // The name "x" is a placeholder, replaced in each copy. The text has to obey the schema
    // format, since a fault in it would throw at the parse below, whatever data was passed in.
    static const char* const helpTable = R"(TABLE "x"
  nomer         COUNTER             -- record key
  stroka        TEXT(2)             -- row mark
  English       TEXT(50)            -- field name
  Russu         TEXT(50)            -- caption
  Name          TEXT(255)           -- caption shown in the grids
  Help          TEXT(130)           -- short help
  HelpShiftF1   MEMO                -- long help
  Razm          TEXT(255)           -- unit text
  Velichina     TEXT(50)            -- physical quantity
  Stand_Razmer  TEXT(15)            -- stored unit
  PRIMARY KEY nomer_pk (nomer)
  INDEX English (English)
END
)";
    SchemaSource templ = parseSchema(helpTable, "help table");
    SchemaSource help;
    for (const auto& t : data.tables) {
        TableSource h = templ.tables.front();
        h.name = "Help_" + t.name;
        help.tables.push_back(std::move(h));
    }
    // An alias adds a table under its own name, and the table it describes keeps its help table
    // from the loop above.
    for (const auto& alias : data.helpAliases) {
        TableSource h = templ.tables.front();
        h.name = "Help_" + alias.name;
        help.tables.push_back(std::move(h));
    }
    return help;
}

} // namespace pelta::dbbuild
