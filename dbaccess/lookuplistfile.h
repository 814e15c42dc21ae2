#pragma once
// The lookup-list files "tabs/<kind>.tab": per field of an element table, the
// codes it may hold and the texts shown for them, written out (record L2) or
// given as a query (records Q1, Q2, Q3). The one reader of these files;
// each program resolves the query sources in its own way.
//
// A file is UTF-8; a line ends at a line feed or a zero byte (a carriage
// return before the line feed and a byte-order mark at the start are
// dropped) and holds at most 1023 characters (longer text is cut into lines
// of 1023, never inside a character). An empty line where a record's type,
// name, count, source, layer or SQL text is expected ends the file.
//
//   L2 / name / count / count pairs of lines: code, text (at most 256 pairs;
//        an empty code or text line ends the list early)
//   Q1|Q2|Q3 / name / source / [layer, after the source "MAP"] / SQL text
//
// Q1 rows give a code and an empty text, Q2 code and text, Q3 the code and the
// second and third columns joined by ", ". A type line that is none of these
// is skipped.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/codepage.h"

namespace pelta::dbaccess {

// Code -> shown text, codes in 1251 byte order.
using LookupList = std::map<std::string, std::string, text::Cp1251Less>;
// List (field) name -> list.
using LookupLists = std::map<std::string, LookupList, text::Cp1251Less>;

inline constexpr std::size_t kLookupLineChars = 1023;
inline constexpr int kMaxLookupPairs = 256;

// One query record as read.
struct LookupQuery {
    int columns = 1;    // 1 (Q1), 2 (Q2) or 3 (Q3)
    std::string source; // "MAIN", "PS", "MAP", a file, ...
    std::string layer;  // the line after "MAP"
    std::string sql;    // as written, "$PS$" included
};

// The rows of a query, each with its first `columns` values as text; no rows
// when it cannot run.
using LookupQueryRunner = std::function<std::vector<std::vector<std::string>>(const LookupQuery&)>;

// The lists of a file's text.
LookupLists parseLookupLists(std::string_view content, const LookupQueryRunner& runQuery);

// The lists of a file; false, with `lists` left empty, when it cannot be read.
bool readLookupListFile(const std::filesystem::path& file, const LookupQueryRunner& runQuery,
                        LookupLists& lists);

// Runs a lookup query on the database file `databasePath`, opened read-only:
// a statement that would write, or more than one statement, gives no rows.
// "$PS$" in the text names the database `psPath`, attached under a fixed
// name (the path is never part of the text). No message on any failure.
std::vector<std::vector<std::string>> runLookupQuery(const std::string& databasePath, std::string_view sql,
                                                     int columns, const std::string& psPath);

} // namespace pelta::dbaccess
