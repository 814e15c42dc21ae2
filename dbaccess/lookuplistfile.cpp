/*
 * Turns the text of a lookup-list file into maps of codes and shown texts. LineReader cuts the
 * text into lines, and parseLookupLists walks them record by record, taking pairs straight from
 * the text or building them from the rows that the caller's runner returns for a query.
 * runLookupQuery can do the work behind such a runner: it opens a database read-only, puts the
 * attached schema in place of the $PS$ token and returns the rows as text.
 */
#include "dbaccess/lookuplistfile.h"

#include <fstream>
#include <sstream>

#include "dbaccess/valuetext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dbaccess {

namespace {

// The lines of a file's text as the reader takes them.
class LineReader {
public:
    explicit LineReader(std::string_view content) : text_(content) {
        if (text_.starts_with("\xEF\xBB\xBF"))
            text_.remove_prefix(3);
    }

    // False at the end of the text.
    bool next(std::string& line) {
        if (pos_ >= text_.size())
            return false;
        std::size_t end = pos_;
        std::size_t chars = 0;
        // Counts characters, not bytes: decodeUtf8 moves `after` past a whole one, so a line of
        // 1500 characters comes out as 1023 and then 477.
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\0' && chars < kLookupLineChars) {
            std::size_t after = end;
            text::decodeUtf8(text_, after);
            end = after;
            ++chars;
        }
        line.assign(text_.substr(pos_, end - pos_));
        pos_ = end;
        // Only a real line end is stepped over; after a cut at the limit the next call goes on
        // with the very next character.
        if (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\0'))
            ++pos_;
        // A line of a lone carriage return becomes empty here, so nextFilled treats it as the end.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The next line; false at the end or at an empty line.
bool nextFilled(LineReader& reader, std::string& line) {
    return reader.next(line) && !line.empty();
}

} // namespace

LookupLists parseLookupLists(std::string_view content, const LookupQueryRunner& runQuery) {
    LookupLists lists;
    LineReader reader(content);
    std::string type;
    while (nextFilled(reader, type)) {
        int columns = 0;
        if (type == "L2")
            columns = 0;
        else if (type == "Q1")
            columns = 1;
        else if (type == "Q2")
            columns = 2;
        else if (type == "Q3")
            columns = 3;
        else
            continue;
        std::string name;
        // Leaving the outer loop in mid-record drops that record, while the lists stored before it
        // are kept.
        if (!nextFilled(reader, name))
            break;
        LookupList list;
        if (columns == 0) {
            std::string count;
            if (!nextFilled(reader, count))
                break;
            const long n = text::parseLong(count);
            std::string code;
            std::string shown;
            for (long i = 0; i < n && i < kMaxLookupPairs; ++i) {
                // Ends only this list: the pairs read so far are still stored under the name
                // below.
                if (!nextFilled(reader, code) || !nextFilled(reader, shown))
                    break;
                list[code] = shown;
            }
        } else {
            LookupQuery query;
            query.columns = columns;
            if (!nextFilled(reader, query.source))
                break;
            // The layer line exists only after MAP; unless it is taken here it would be read as
            // the SQL.
            if (query.source == "MAP" && !nextFilled(reader, query.layer))
                break;
            if (!nextFilled(reader, query.sql))
                break;
            // Without a runner the list is stored empty, so its name still appears in the result.
            if (runQuery)
                for (const std::vector<std::string>& row : runQuery(query)) {
                    if (row.empty())
                        continue;
                    std::string shown;
                    // A Q3 row of 5, steel, 100 stores code 5 with the text "steel, 100"; a row
                    // shorter than asked uses what it has.
                    if (columns >= 2 && row.size() >= 2)
                        shown = row[1];
                    if (columns == 3 && row.size() >= 3)
                        shown += ", " + row[2];
                    list[row[0]] = shown;
                }
        }
        // A later record of the same name replaces the earlier list whole; the pairs are not
        // merged.
        lists[name] = std::move(list);
    }
    return lists;
}

bool readLookupListFile(const std::filesystem::path& file, const LookupQueryRunner& runQuery,
                        LookupLists& lists) {
    lists.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    lists = parseLookupLists(content.str(), runQuery);
    return true;
}

namespace {

// The schema name under which a query sees the PS database.
constexpr const char* kPsSchema = "lookup_ps";

// "$PS$" with the brackets or quotes around it, as a file may write it, in
// place of a database path.
std::string namePsSchema(std::string_view sql) {
    std::string out;
    std::size_t i = 0;
    while (i < sql.size()) {
        const std::size_t at = sql.find("$PS$", i);
        if (at == std::string_view::npos) {
            out.append(sql.substr(i));
            break;
        }
        std::size_t begin = at;
        std::size_t end = at + 4;
        // The test `begin > i` keeps a character consumed by the previous match from being taken
        // again. [$PS$].pipes becomes lookup_ps.pipes, while marks that do not pair up stay in the
        // text.
        if (begin > i && end < sql.size()) {
            const char before = sql[begin - 1];
            const char after = sql[end];
            if ((before == '[' && after == ']') || (before == '"' && after == '"') ||
                (before == '\'' && after == '\'')) {
                --begin;
                ++end;
            }
        }
        out.append(sql.substr(i, begin - i));
        out.append(kPsSchema);
        i = end;
    }
    return out;
}

} // namespace

std::vector<std::vector<std::string>> runLookupQuery(const std::string& databasePath, std::string_view sql,
                                                     int columns, const std::string& psPath) {
    std::vector<std::vector<std::string>> rows;
    try {
        dao::Database db;
        dao::OpenOptions options;
        options.readOnly = true;
        db.open(databasePath, options);
        std::string statement(sql);
        if (statement.find("$PS$") != std::string::npos) {
            db.attach(psPath, kPsSchema);
            statement = namePsSchema(statement);
        }
        // Only a SELECT: any other text would be taken for a table name.
        const std::string_view head = text::trimLeft(statement);
        if (head.size() < 7 || !text::equalNoCase(head.substr(0, 7), "SELECT "))
            return rows;
        dao::Recordset rs(db);
        rs.open(statement, dao::RecordsetType::Snapshot, dao::ReadOnly);
        // A query with fewer fields than asked gives shorter rows, which parseLookupLists tests by
        // size.
        const int width = std::min(columns, rs.fieldCount());
        for (; !rs.isEOF(); rs.moveNext()) {
            std::vector<std::string> row;
            for (int c = 0; c < width; ++c)
                row.push_back(variantToText(rs.value(c)));
            rows.push_back(std::move(row));
        }
    } catch (const dao::DaoException&) {
        // Rows read before the failure are dropped, so the caller gets the full result or nothing.
        rows.clear();
    }
    return rows;
}

} // namespace pelta::dbaccess
