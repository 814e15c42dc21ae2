/*
 * Turns the CSV text of one table into a RowSource. parseRows takes the table and source names
 * from the leading comment lines, then the header, then the rows. Header and rows go through
 * readRecord, which moves a shared position and line counter, so every call continues where the
 * last one stopped. A malformed file ends in a SourceError carrying file and line, so no partly
 * filled result is returned.
 */
#include "tools/dbbuild/rowsource.h"

#include "tools/dbbuild/schemasource.h"

#include "platform/text/utf8.h"

namespace pelta::dbbuild {

namespace {

[[noreturn]] void fail(const std::string& origin, int line, const std::string& what) {
    throw SourceError(origin + ":" + std::to_string(line) + ": " + what);
}

// Reads one CSV record starting at `pos`; advances `pos` and `line`.
std::vector<std::optional<std::string>> readRecord(const std::string& s, std::size_t& pos, int& line,
                                                   const std::string& origin) {
    std::vector<std::optional<std::string>> fields;
    std::string field;
    // These two flags tell Null from empty text when a field ends: in a,,"" the second field
    // leaves both false and becomes Null, the third sets quotedField and becomes an empty string.
    bool quotedField = false;
    bool any = false;
    // A quoted field may run over many lines, so a missing closing quote is reported at the line
    // where the record began.
    const int startLine = line;
    for (;;) {
        if (pos >= s.size() || s[pos] == '\n' || s[pos] == '\r') {
            fields.push_back(quotedField || any ? std::optional<std::string>(field) : std::nullopt);
            // CR LF counts as one line end, and so does a lone CR or LF. At the end of the text
            // nothing is consumed, but the line still advances.
            if (pos < s.size() && s[pos] == '\r')
                ++pos;
            if (pos < s.size() && s[pos] == '\n')
                ++pos;
            ++line;
            return fields;
        }
        char c = s[pos];
        if (c == ',') {
            fields.push_back(quotedField || any ? std::optional<std::string>(field) : std::nullopt);
            field.clear();
            quotedField = any = false;
            ++pos;
        } else if (c == '"' && !any && !quotedField) {
            quotedField = true;
            ++pos;
            for (;;) {
                if (pos >= s.size())
                    fail(origin, startLine, "unterminated quoted field");
                if (s[pos] == '"') {
                    if (pos + 1 < s.size() && s[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                if (s[pos] == '\n')
                    ++line;
                field += s[pos++];
            }
            if (pos < s.size() && s[pos] != ',' && s[pos] != '\n' && s[pos] != '\r')
                fail(origin, line, "text after a closing quote");
        } else {
            if (quotedField)
                fail(origin, line, "text after a closing quote");
            // A quote that is not the first character of a field is kept as plain text, so 5"
            // stays 5". Blanks are kept too.
            field += c;
            any = true;
            ++pos;
        }
    }
}

} // namespace

RowSource parseRows(const std::string& text, const std::string& origin) {
    RowSource rs;
    rs.origin = origin;
    std::size_t pos = 0;
    int line = 1;
    // A UTF-8 byte order mark would hide the first # from the loop below.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    // Comment and directive lines before the header.
    while (pos < text.size() && (text[pos] == '#' || text[pos] == '\n' || text[pos] == '\r')) {
        std::size_t end = text.find('\n', pos);
        std::string l = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (!l.empty()) {
            std::string_view body = text::trim(std::string_view(l).substr(1));
            auto directive = [&](std::string_view key, std::string& out) {
                if (body.substr(0, key.size()) == key) {
                    out = std::string(text::trim(body.substr(key.size())));
                    return true;
                }
                return false;
            };
            // A repeated directive replaces the earlier value; other comments match neither key
            // and are dropped.
            if (!directive("table:", rs.table))
                directive("source:", rs.source);
        }
        pos = end == std::string::npos ? text.size() : end + 1;
        ++line;
    }
    if (rs.table.empty())
        fail(origin, 1, "missing \"# table:\" line");
    if (rs.source.empty())
        fail(origin, 1, "missing \"# source:\" line");
    if (pos >= text.size())
        fail(origin, line, "missing header line");
    for (auto& h : readRecord(text, pos, line, origin)) {
        // readRecord has already stepped past the header, hence line - 1.
        if (!h || text::trim(*h).empty())
            fail(origin, line - 1, "empty column name in header");
        rs.columns.emplace_back(text::trim(*h));
    }
    while (pos < text.size()) {
        // Taken before readRecord advances the counter, so messages name the first line of a
        // multi-line row.
        int rowLine = line;
        // Blank lines between rows are skipped.
        if (text[pos] == '\n' || text[pos] == '\r') {
            readRecord(text, pos, line, origin);
            continue;
        }
        auto rec = readRecord(text, pos, line, origin);
        if (rec.size() != rs.columns.size())
            fail(origin, rowLine,
                 "row has " + std::to_string(rec.size()) + " fields, header " +
                     std::to_string(rs.columns.size()));
        rs.rows.push_back(std::move(rec));
        // rows and rowLines grow together: rowLines[i] belongs to rows[i].
        rs.rowLines.push_back(rowLine);
    }
    return rs;
}

RowSource readRowFile(const std::string& path) {
    return parseRows(readTextFile(path), path);
}

} // namespace pelta::dbbuild
