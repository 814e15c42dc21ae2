/*
 * Fills an Excel workbook from a list file that names a template and a series of query files, each
 * with its row and sheet. runExcelExport reads the list and all its queries first, then opens the
 * workbook and has exportListToExcel run each query against the scheme database, dropping rows by
 * the selected nodes and the current subnet. Rows are gathered in the value array of the
 * CExcelAutomation link, which headings and captions use as well, so a block must be written out
 * before either of them. The workbook is released only when every query succeeded and at least one
 * row was written. Queries may read the temporary table VYD of selected nodes, which is filled by
 * separate calls beforehand.
 */
#include "exchange/excelexport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "dbaccess/dbfile.h"
#include "exchange/excelsink.h"
#include "model/elementrecord.h"
#include "model/networkgraph.h"
#include "model/nodekey.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/databaseinternals.h"
#include "platform/dao/oledate.h"
#include "platform/fs/folders.h"
#include "platform/text/utf8.h"

namespace pelta::exchange {

namespace fs = std::filesystem;

namespace {

// Lines of a text without their line ends ("\n" or "\r\n"); `lastEnded` tells
// whether the last line had a line feed.
std::vector<std::string> splitLines(std::string_view text, bool* lastEnded = nullptr) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // An empty text counts as ended. "a\r\nb" gives two lines and false; "a\n" gives one line and
    // true, with no empty line after it.
    bool ended = true;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string line(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string_view::npos) {
            ended = false;
            break;
        }
        start = end + 1;
    }
    if (lastEnded)
        *lastEnded = ended;
    return lines;
}

// None for a missing file, a folder or a file that does not open; an empty file gives an empty
// string instead.
std::optional<std::string> readWholeFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    // A UTF-8 byte order mark would otherwise become part of the first line, and so of a template
    // name or of the word SELECT.
    if (s.rfind("\xEF\xBB\xBF", 0) == 0)
        s.erase(0, 3);
    return s;
}

// A file of `folder` by name, looked up without regard to case.
fs::path locate(const fs::path& folder, const std::string& name) {
    if (auto found = pelta::fs::findNoCase(folder, name))
        return *found;
    // The plain path is returned for a name that is not found, so that the caller's open fails and
    // its message can show the path.
    return folder / name;
}

// Appends the query text of one file to `out`, going into included files where they stand. `chain`
// holds the files open at the moment, outermost first. After a failure both are left half filled,
// which is harmless as the whole read is given up.
bool readQueryFile(const fs::path& folder, const std::string& name, std::vector<std::string>& chain,
                   std::string& out, std::string& error) {
    const fs::path path = locate(folder, name);
    std::error_code ignored;
    // One file reached by two spellings, say through "..", has to give the same key, or a circle
    // of includes would go unnoticed until the depth limit.
    const fs::path canonical = fs::weakly_canonical(path, ignored);
    const std::string key = canonical.empty() ? path.string() : canonical.string();
    // The chain does not hold this file yet, so the outermost file and kMaxIncludeDepth nested
    // ones are accepted and the next is refused.
    if (std::find(chain.begin(), chain.end(), key) != chain.end() ||
        static_cast<int>(chain.size()) > kMaxIncludeDepth) {
        std::string names;
        for (const std::string& link : chain)
            names += fs::path(link).filename().string() + " → ";
        error = (static_cast<int>(chain.size()) > kMaxIncludeDepth ? "Слишком глубокое вложение #include: "
                                                                   : "Файл запроса включает сам себя: ") +
                names + path.filename().string();
        return false;
    }
    const auto text = readWholeFile(path);
    if (!text) {
        error = "Файл " + path.string() + " не открывается";
        return false;
    }
    chain.push_back(key);
    const std::vector<std::string> lines = splitLines(*text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first line is special: a "//" remark is cut from it, and a '#' there is not taken as
        // a directive. In later lines "//" is ordinary text.
        if (i == 0) {
            const std::string& first = lines[0];
            out += first.substr(0, first.find("//"));
            out += ' ';
            continue;
        }
        const std::string_view line = text::trimLeft(lines[i]);
        if (!line.empty() && line[0] == '#') {
            // A '#' line with anything but 'i' after the '#' ends this file's query; what follows
            // it is not read. The loop is left, not the function, so the text so far counts and
            // the chain is still popped.
            if (line.size() < 2 || line[1] != 'i')
                break;
            // "#include name": the name after the directive's word.
            std::size_t at = line.find_first_of(" \t");
            const std::string included =
                at == std::string_view::npos ? std::string() : std::string(text::trim(line.substr(at)));
            if (included.empty()) {
                error = "В файле " + path.filename().string() + " нет имени после #include";
                return false;
            }
            // The name is looked up beside the including file, not in the folder the reading
            // started from.
            if (!readQueryFile(path.parent_path(), included, chain, out, error))
                return false;
            continue;
        }
        out += line;
        // Stands for the line end, so that the last word of one line and the first of the next
        // stay apart.
        out += ' ';
    }
    // Only files still being read count as a circle: the same file may be included twice, one
    // after the other.
    chain.pop_back();
    return true;
}

std::string lower(std::string_view s) {
    return text::toLower(s);
}

// The blank after the word is required, so a table called "SelectedNodes" is not taken for a
// query.
bool startsWithSelect(std::string_view text) {
    const std::string_view t = text::trimLeft(text);
    return t.size() >= 7 && lower(t.substr(0, 6)) == "select" &&
           std::isspace(static_cast<unsigned char>(t[6]));
}

// Runs a read-only, one-statement query on `db`, calling `row` with the
// statement after each step. False with `error` set when it cannot.
template <typename OnColumns, typename OnRow>
bool runReadOnlyQuery(dao::Database& db, const std::string& query, std::string& error, OnColumns onColumns,
                      OnRow onRow) {
    const std::string trimmed(text::trim(query));
    if (trimmed.empty()) {
        error = "Пустой запрос";
        return false;
    }
    std::string jet = trimmed;
    if (!startsWithSelect(trimmed)) {
        // A table's name may hold blanks ("POT_ЧАСОВЫЕ ... ПОТЕРИ"): a name the
        // database has is taken whole.
        const bool tableName = trimmed.find(']') == std::string::npos && db.tableExists(trimmed);
        // Without such a table in the database, a name with blanks or a semicolon is refused,
        // unless it comes in brackets. A single word passes even when unknown and fails later,
        // with the database's own message.
        if (!tableName && trimmed.find_first_of(" \t;") != std::string::npos && trimmed.front() != '[') {
            error = "Запрос должен начинаться с SELECT или быть именем таблицы: " + trimmed;
            return false;
        }
        const std::string table = trimmed.front() == '[' ? trimmed : "[" + trimmed + "]";
        jet = "SELECT * FROM " + table;
    }
    try {
        dao::Connection& connection = dao::DatabaseInternals::connection(db);
        const dao::TranslatedSql& translated = connection.translate(jet);
        // A query that names a target table for its result is turned away before anything is
        // prepared.
        if (!translated.intoTable.empty()) {
            error = "Запрос изменяет базу данных и не выполняется: " + trimmed;
            return false;
        }
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(connection.handle(), translated.sql.c_str(),
                                          static_cast<int>(translated.sql.size()), &raw, &tail);
        // The handle takes the statement before the checks, so the early returns below need no
        // cleanup of their own.
        dao::StatementHandle statement(raw);
        // SQLite reports success but gives no statement for a text holding only blanks or remarks,
        // hence the second test.
        if (rc != SQLITE_OK || !raw) {
            error = std::string(sqlite3_errmsg(connection.handle())) + ": " + trimmed;
            return false;
        }
        // SQLite prepares just the first statement and points `tail` behind it. "SELECT 1; ;"
        // passes, since only blanks and semicolons are left; "SELECT 1; SELECT 2" does not.
        for (const char* rest = tail; rest && *rest; ++rest)
            if (!std::isspace(static_cast<unsigned char>(*rest)) && *rest != ';') {
                error = "В запросе больше одной команды: " + trimmed;
                return false;
            }
        // The read-only test alone is also true for statements such as BEGIN, so one that returns
        // no columns is refused too.
        if (!sqlite3_stmt_readonly(raw) || sqlite3_column_count(raw) == 0) {
            error = "Запрос изменяет базу данных и не выполняется: " + trimmed;
            return false;
        }
        connection.bindTranslated(raw, translated, dao::Params{});
        // Called once before the first step, so the columns are known even when the query has no
        // rows.
        onColumns(raw);
        int step;
        // A row callback that returns false ends the query early, and this still counts as
        // success. A callback that stops because of an error has to record that itself.
        while ((step = sqlite3_step(raw)) == SQLITE_ROW)
            if (!onRow(raw))
                return true;
        if (step != SQLITE_DONE) {
            error = std::string(sqlite3_errmsg(connection.handle())) + ": " + trimmed;
            return false;
        }
        return true;
    } catch (const dao::DaoException& e) {
        error = std::string(e.what()) + ": " + trimmed;
        return false;
    }
}

// A column number of -1, meaning not in the query, reads as empty just like NULL, so callers need
// no test of their own. Trailing blanks are cut so that padded codes compare equal.
std::string columnText(sqlite3_stmt* s, int column) {
    if (column < 0 || sqlite3_column_type(s, column) == SQLITE_NULL)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return std::string(text::trimRight(bytes ? std::string_view(bytes) : std::string_view()));
}

std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    // Goes into a file name, so the time is written with hyphens rather than colons.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H-%M-%S", &local);
    return buffer;
}

// Adds the selected nodes to temp.VYD, or all nodes when none is selected. The table must exist;
// rows already in it stay, `nom` remains NULL, and a failure keeps the rows added before it.
bool fillVyd(dao::Database& db, const model::CNetworkGraph& graph, std::string& error) {
    sqlite3* handle = dao::DatabaseInternals::handle(db);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(handle, "INSERT INTO temp.VYD (kod, uzel) VALUES (?1, ?2)", -1, &raw, nullptr) !=
        SQLITE_OK) {
        error = sqlite3_errmsg(handle);
        return false;
    }
    dao::StatementHandle insert(raw);
    const bool anySelected = std::any_of(graph.nodes().begin(), graph.nodes().end(),
                                         [](const auto& entry) { return entry.second.selected != 0; });
    for (const auto& [key, node] : graph.nodes()) {
        if (anySelected && !node.selected)
            continue;
        sqlite3_bind_text(raw, 1, key.kod.c_str(), static_cast<int>(key.kod.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 2, key.uzel.c_str(), static_cast<int>(key.uzel.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(raw) != SQLITE_DONE) {
            error = sqlite3_errmsg(handle);
            return false;
        }
        // A stepped statement must be reset before it takes new values; without this the second
        // node's binding would be refused.
        sqlite3_reset(raw);
    }
    return true;
}

} // namespace

ExcelList parseExcelList(std::string_view text) {
    ExcelList list;
    bool lastEnded = true;
    const std::vector<std::string> lines = splitLines(text, &lastEnded);
    if (lines.empty())
        return list;
    list.templateName = std::string(text::trim(lines[0]));
    // Lines go in pairs, a query file and its position. A name with no line after it is dropped,
    // and a blank name ends the list.
    for (std::size_t i = 1; i + 1 < lines.size(); i += 2) {
        const std::string name(text::trim(lines[i]));
        if (name.empty())
            break;
        ExcelListEntry entry;
        entry.queryFile = name;
        int row = 0, sheet = 0;
        // "3 2" gives row offset 3 and sheet 2, "3" gives 3 and -1, and an empty line, for which
        // sscanf returns EOF, gives 0 and -1.
        const int read = std::sscanf(lines[i + 1].c_str(), "%d %d", &row, &sheet);
        entry.rowOffset = read >= 1 ? row : 0;
        entry.sheet = read >= 2 ? sheet : -1;
        list.entries.push_back(std::move(entry));
    }
    return list;
}

std::optional<ExcelList> readExcelList(const fs::path& path) {
    const auto text = readWholeFile(path);
    if (!text)
        return std::nullopt;
    return parseExcelList(*text);
}

// An empty result alone does not mean failure, as an empty file gives one too; `error` is set only
// when the reading failed.
std::string readExportList(const fs::path& folder, const std::string& name, std::string* error) {
    std::vector<std::string> chain;
    std::string out;
    std::string why;
    if (!readQueryFile(folder, name, chain, out, why)) {
        if (error)
            *error = why;
        return {};
    }
    return std::string(text::trimLeft(out));
}

// Makes VYD anew, so it holds just the present selection. It has to run before a query that reads
// the table and again after the selection changes.
bool writeSelectedNodesTable(dao::Database& db, const model::CNetworkGraph& graph, std::string& error) {
    try {
        dao::Connection& connection = dao::DatabaseInternals::connection(db);
        connection.exec("DROP TABLE IF EXISTS temp.VYD");
        connection.exec("CREATE TEMP TABLE VYD (kod TEXT, uzel TEXT, nom INTEGER)");
        connection.schemaChanged();
    } catch (const dao::DaoException& e) {
        error = e.what();
        return false;
    }
    return fillVyd(db, graph, error);
}

// For a VYD table that already exists. It does not empty the table, so calling it twice without
// clearing doubles the rows.
bool writeSelectedNodeKeys(dao::Database& db, const model::CNetworkGraph& graph, std::string& error) {
    return fillVyd(db, graph, error);
}

// Starts a new value array, so rows still held there must be written before this call. Cells in
// the array count from 1, offsets on the sheet from 0.
void writeExcelCell(CExcelAutomation& link, int sheet, int rowOffset, int columnOffset,
                    const std::string& text) {
    link.CreateValueArray(1, 1);
    link.SetCell(1, 1, text);
    link.WriteArray(rowOffset, columnOffset, sheet);
}

namespace {

// The text of the heading cell; none when the table is missing or empty.
std::optional<std::string> excelHeadingText(dao::Database& db) {
    std::optional<std::string> heading;
    std::string ignored;
    // Errors are dropped, as a database without this table just gets no heading. Returning false
    // stops after the first row.
    runReadOnlyQuery(
        db, "Select [name_sys] From [Система теплоснабжения]", ignored, [](sqlite3_stmt*) {},
        [&](sqlite3_stmt* s) {
            heading = "Система теплоснабжения : " + columnText(s, 0);
            return false;
        });
    return heading;
}

// The rows of a streamed block that are held before they go into the file.
constexpr int kStreamedRows = 4096;

} // namespace

void writeExcelHeading(CExcelAutomation& link, dao::Database& db, int sheet) {
    if (const std::optional<std::string> heading = excelHeadingText(db))
        writeExcelCell(link, sheet, 0, 0, *heading);
}

// Returns the number of rows that passed the filters, or -1 with `error` set. Rows are streamed
// only when `headingFirst` is given; `streamed` then tells whether a block really went out early,
// in which case the heading has been written already.
int exportListToExcel(model::CSchemeModel& model, CExcelAutomation& link, const std::string& query,
                      int rowOffset, int sheet, std::string& error, const std::function<void()>* headingFirst,
                      bool* streamed) {
    if (streamed)
        *streamed = false;
    dao::Database* db = model.schemeDb ? model.schemeDb->GetDatabase() : nullptr;
    if (!db) {
        error = "База данных схемы не открыта";
        return -1;
    }
    model::CNetworkGraph* graph = model.graph;
    const bool anySelected = graph && graph->AnySelected();
    const model::ElementRecord* subnet = model.currentSubnet;

    // Places of the key columns in the query, -1 for one it does not have. `total` sizes the value
    // array, while only the first `exported` columns are filled.
    struct Columns {
        int kod = -1, uzel = -1, pr = -1, kod1 = -1, uzel1 = -1, pr1 = -1, kod2 = -1, uzel2 = -1, pr2 = -1;
        int kodP = -1, uzelP = -1;
        int total = 0, exported = 0;
        std::vector<bool> dates;
    } c;
    int row = 0;     // rows held in the value array
    int written = 0; // rows gone into the file before them (streamed blocks)
    bool streamFailed = false;
    int capacity = 0;
    std::vector<std::string> captions;
    // Takes the row right above the block. Callers check that rowOffset is at least 2, since
    // offset 0 belongs to the heading: with rowOffset 3 the names go to offset 2.
    const auto writeCaptions = [&] {
        link.CreateValueArray(1, static_cast<int>(captions.size()));
        for (std::size_t i = 0; i < captions.size(); ++i)
            link.SetCell(1, static_cast<int>(i) + 1, captions[i]);
        link.WriteArray(rowOffset - 1, 0, sheet);
    };
    // The held rows into the sheet and the file (the first time with the
    // column names and the heading, which lie above them), then a new array.
    const auto sendBlock = [&] {
        // The held rows go to the sheet first, because the captions and the heading each replace
        // the value array.
        if (!link.WriteArray(rowOffset + written, 0, sheet))
            return false;
        if (written == 0) {
            if (rowOffset >= 2 && !captions.empty() && link.templatePath().empty())
                writeCaptions();
            (*headingFirst)();
        }
        if (!link.FlushRows(sheet))
            return false;
        // Later blocks continue below. With 10000 rows, two blocks of 4096 go out, and the
        // remaining 1808 are written at rowOffset + 8192.
        written += row;
        row = 0;
        link.CreateValueArray(capacity, c.total);
        return true;
    };
    const auto onColumns = [&](sqlite3_stmt* s) {
        c.total = sqlite3_column_count(s);
        c.exported = c.total;
        std::vector<std::string> names;
        for (int i = 0; i < c.total; ++i) {
            const char* name = sqlite3_column_name(s, i);
            // Compared in lower case, so a query may spell the key columns as it likes.
            names.push_back(lower(name ? name : ""));
            // SQLite knows a declared type only for a plain table column. A computed column gives
            // null here and is not treated as a date.
            const char* declared = sqlite3_column_decltype(s, i);
            c.dates.push_back(declared && lower(declared).find("date") != std::string::npos);
        }
        const auto find = [&](const char* name) {
            const auto at = std::find(names.begin(), names.end(), name);
            return at == names.end() ? -1 : static_cast<int>(at - names.begin());
        };
        c.kod = find("kod"), c.uzel = find("uzel"), c.pr = find("pr");
        c.kod1 = find("kod1"), c.uzel1 = find("uzel1"), c.pr1 = find("pr1");
        c.kod2 = find("kod2"), c.uzel2 = find("uzel2"), c.pr2 = find("pr2");
        c.kodP = find("kod_p"), c.uzelP = find("uzel_p");
        // These three serve the subnet filter alone. They are kept out of the sheet only as the
        // last three columns in this order; anywhere else they are exported like the rest.
        if (c.total >= 3 && names[c.total - 3] == "kod_p" && names[c.total - 2] == "uzel_p" &&
            names[c.total - 1] == "pr_p")
            c.exported -= 3;
        capacity = 20;
        link.CreateValueArray(capacity, c.total);
    };
    // Null when there is no graph, the query lacks the column or the code is empty. A missing uzel
    // or pr column counts as an empty part of the key.
    const auto nodeOf = [&](sqlite3_stmt* s, int kod, int uzel, int pr) -> model::ElementRecord* {
        if (!graph || kod < 0)
            return nullptr;
        const std::string code = columnText(s, kod);
        if (code.empty())
            return nullptr;
        return graph->FindNodeAnyPipe(model::makeNodeKey(code, columnText(s, uzel), columnText(s, pr)));
    };
    const auto onRow = [&](sqlite3_stmt* s) {
        // With a selection, a row passes if it names no node at all, if its own node is selected,
        // or if the link between its nodes 1 and 2 is selected.
        if (anySelected) {
            const bool noOwnNode = columnText(s, c.kod).empty() && columnText(s, c.kod1).empty() &&
                                   columnText(s, c.kod2).empty();
            bool passes = noOwnNode;
            if (!passes)
                if (const model::ElementRecord* own = nodeOf(s, c.kod, c.uzel, c.pr))
                    passes = own->selected != 0;
            if (!passes) {
                const model::ElementRecord* a = nodeOf(s, c.kod1, c.uzel1, c.pr1);
                const model::ElementRecord* b = nodeOf(s, c.kod2, c.uzel2, c.pr2);
                if (a && b)
                    if (const model::LinkRef link = model::CNetworkGraph::findLink(a, b))
                        passes = link.link->selected != 0;
            }
            if (!passes)
                return true;
        }
        // Applies only to queries with a kod_p column. Inside a subnet, the rows must carry the
        // key of that common pipe, and a subnet of another kind lets none through; outside, rows
        // with a non-empty uzel_p are left out.
        if (c.kodP >= 0) {
            if (subnet) {
                if (subnet->key.kind != model::kCommonPipe || columnText(s, c.kodP) != subnet->key.kod ||
                    columnText(s, c.uzelP) != subnet->key.uzel)
                    return true;
            } else if (!columnText(s, c.uzelP).empty()) {
                return true;
            }
        }
        // Counted only after both filters, so the rows on the sheet have no gaps. The array's
        // first row is 1.
        ++row;
        if (row > capacity) {
            // Grows from 20 to 60, 140, 300 and so on, which keeps the number of reallocations
            // small for long results.
            capacity = capacity * 2 + 20;
            link.GrowValueArray(capacity);
        }
        for (int i = 0; i < c.exported; ++i) {
            // SQLite stores a type with each value, not each column, so dates may arrive as
            // numbers or as text. Both forms go through excelDateText.
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                if (c.dates[static_cast<std::size_t>(i)])
                    link.SetCell(row, i + 1, excelDateText(sqlite3_column_double(s, i)));
                else
                    link.SetCellNumber(row, i + 1, sqlite3_column_double(s, i));
                break;
            case SQLITE_TEXT: {
                const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                const std::string_view value(bytes ? bytes : "",
                                             static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
                // An empty text leaves its cell untouched, while NULL and binary values write a
                // null into it.
                if (value.empty())
                    break;
                // A text in a date column that does not read as a date falls through and is
                // written as it stands.
                if (c.dates[static_cast<std::size_t>(i)])
                    if (const auto date = dao::oleDateFromText(value)) {
                        link.SetCell(row, i + 1, excelDateText(*date));
                        break;
                    }
                link.SetCell(row, i + 1, std::string(value));
                break;
            }
            default:
                link.SetCellVariant(row, i + 1, dao::Variant::null());
                break;
            }
        }
        // The false returned here ends the query as if it had succeeded, so the flag is what
        // carries the failure to the check after it.
        if (headingFirst && row == kStreamedRows && !sendBlock()) {
            streamFailed = true;
            return false;
        }
        return true;
    };
    const auto onColumnsAndCaptions = [&](sqlite3_stmt* s) {
        onColumns(s);
        for (int i = 0; i < c.exported; ++i) {
            const char* name = sqlite3_column_name(s, i);
            captions.emplace_back(name ? name : "");
        }
    };
    if (!runReadOnlyQuery(*db, query, error, onColumnsAndCaptions, onRow))
        return -1;
    if (streamFailed) {
        error = link.lastError.empty() ? "Файл " + link.outputPath() + " не записан" : link.lastError;
        return -1;
    }
    // A short result stays in the array to the end, so this is false even when streaming was
    // allowed, and the caller then writes the heading.
    if (streamed)
        *streamed = written > 0;
    // The rest after the last full block, or everything when nothing was streamed. A row count
    // that is an exact multiple of the block size leaves nothing to write.
    if (row > 0 && !link.WriteArray(rowOffset + written, 0, sheet)) {
        error = link.lastError;
        return -1;
    }
    // A new workbook has no template headings: the row above the block
    // takes the column names when it lies below the heading row (a
    // template's own headings stay).
    if (written == 0 && row > 0 && rowOffset >= 2 && !captions.empty() && link.templatePath().empty())
        writeCaptions();
    return written + row;
}

// Takes the template's name without folder and extension: "Report.xlt" with stamp "S" gives
// "Report S.xlsx", then "Report S (2).xlsx" if that exists. The name is only chosen here, not
// reserved.
fs::path excelOutputPath(const fs::path& folder, const std::string& templateName, const std::string& stamp) {
    std::string base = fs::path(templateName).stem().string();
    if (base.empty())
        base = "Экспорт";
    fs::path path = folder / (base + " " + stamp + ".xlsx");
    std::error_code ignored;
    for (int n = 2; fs::exists(path, ignored); ++n)
        path = folder / (base + " " + stamp + " (" + std::to_string(n) + ").xlsx");
    return path;
}

// Nothing is opened until the list, the database, the template and all queries are there. Apart
// from an empty `message`, success shows in `written`.
ExcelExportResult runExcelExport(model::CSchemeModel& model, const fs::path& folder,
                                 const std::string& listName, const ExcelExportOptions& options) {
    ExcelExportResult result;
    const fs::path listPath = locate(folder, listName);
    const auto list = readExcelList(listPath);
    if (!list) {
        result.message = "Файл " + listPath.string() + " не открывается";
        return result;
    }
    dao::Database* db = model.schemeDb ? model.schemeDb->GetDatabase() : nullptr;
    if (!db) {
        result.message = "База данных схемы не открыта";
        return result;
    }
    // Every query first: a list with a missing file exports nothing.
    std::vector<std::string> queries;
    std::string missing;
    // A list naming a template needs it: its headings and layout are the workbook's.
    std::error_code noTemplate;
    const fs::path templatePath =
        list->templateName.empty() ? fs::path() : locate(folder, list->templateName);
    if (!list->templateName.empty() && !fs::is_regular_file(templatePath, noTemplate))
        missing += "\nФайл шаблона " + list->templateName + " не найден";
    // Goes on after a missing file so that the message lists them all. A failed query is pushed as
    // well, keeping `queries` in step with the list's entries.
    for (const ExcelListEntry& entry : list->entries) {
        std::string error;
        queries.push_back(readExportList(folder, entry.queryFile, &error));
        if (!error.empty())
            missing += "\n" + error;
    }
    if (!missing.empty()) {
        result.message = "Экспорт по списку " + listName + " не выполнен:" + missing;
        return result;
    }
    if (list->entries.empty()) {
        result.message = "В списке " + listName + " нет запросов";
        return result;
    }

    CExcelAutomation link;
    const fs::path output = excelOutputPath(options.outputFolder, list->templateName,
                                            options.stamp.empty() ? timeStamp() : options.stamp);
    // The list's template, or a new workbook for a list that names none.
    link.Open(output.string(), templatePath.string());
    if (!link.usable()) {
        result.message = "Экспорт по списку " + listName + " не выполнен:\n" + link.lastError;
        return result;
    }
    // A block alone on its sheet below row 1 sends its rows into the file as
    // it goes (when the output folder is there to hold the file being written).
    std::map<int, int> blocksOnSheet;
    // A negative sheet number is counted with sheet 1, so an entry without a sheet and one naming
    // sheet 1 are seen as sharing it.
    for (const ExcelListEntry& entry : list->entries)
        ++blocksOnSheet[entry.sheet < 0 ? 1 : entry.sheet];
    std::error_code noFolder;
    const bool folderReady = fs::is_directory(options.outputFolder, noFolder);
    std::string failures;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const ExcelListEntry& entry = list->entries[i];
        std::string error;
        // Rows sent to the file early are done with, so this is allowed only where no other block
        // of the list uses the sheet. Offset 0 is left out because the heading has that row.
        const bool alone = entry.sheet != 0 && blocksOnSheet[entry.sheet < 0 ? 1 : entry.sheet] == 1;
        std::function<void()> heading;
        if (folderReady && alone && entry.rowOffset >= 1)
            heading = [&link, sheet = entry.sheet, text = excelHeadingText(*db)] {
                if (text)
                    writeExcelCell(link, sheet, 0, 0, *text);
            };
        bool streamed = false;
        const int rows = exportListToExcel(model, link, queries[i], entry.rowOffset, entry.sheet, error,
                                           heading ? &heading : nullptr, &streamed);
        if (rows < 0) {
            // The remaining queries still run, so that one message names every failure, though the
            // workbook is then given up.
            failures += "\n" + entry.queryFile + ": " + error;
            continue;
        }
        result.rowsWritten += rows;
        // Comes after the block because it replaces the value array. A query without rows gets its
        // heading too.
        if (!streamed)
            writeExcelHeading(link, *db, entry.sheet);
    }
    if (!failures.empty()) {
        result.message = "Экспорт по списку " + listName + " не выполнен:" + failures;
        return result; // the link is dropped unwritten
    }
    if (result.rowsWritten == 0) {
        result.message = "Нет данных";
        return result;
    }
    std::error_code ignored;
    // The folder is made only now, so an export that fails or finds no data does not leave one
    // behind. An error here is ignored; the outcome is taken from Release.
    fs::create_directories(options.outputFolder, ignored);
    link.viewer = options.viewer;
    result.written = link.Release();
    if (!result.written)
        result.message = link.lastError;
    else
        result.outputPath = output.string();
    return result;
}

// Tells whether at least one query of the list returns a row; it writes no workbook. Selection and
// subnet are not applied, so an export may still end with no data after a true result. Queries
// that cannot be read or run count as having no rows.
bool runExcelExportFile(model::CSchemeModel& model, const fs::path& folder, const std::string& listName) {
    const auto list = readExcelList(locate(folder, listName));
    dao::Database* db = model.schemeDb ? model.schemeDb->GetDatabase() : nullptr;
    if (!list || !db)
        return false;
    for (const ExcelListEntry& entry : list->entries) {
        const std::string query = readExportList(folder, entry.queryFile);
        if (query.empty())
            continue;
        bool any = false;
        std::string ignored;
        runReadOnlyQuery(
            *db, query, ignored, [](sqlite3_stmt*) {},
            [&](sqlite3_stmt*) {
                any = true;
                // One row is enough, so the query is stopped at its first.
                return false;
            });
        if (any)
            return true;
    }
    return false;
}

} // namespace pelta::exchange
