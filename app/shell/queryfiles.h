#pragma once
// The user's query texts: query files (*.que, the statement and nothing
// else), query lists (*.lst, one query file a line) and the texts the query
// composer starts from.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelta::app {

// A query file is read whole; a longer one is refused rather than cut,
// since a cut statement may be another statement.
inline constexpr std::uintmax_t kQueryFileLimit = 1024 * 1024;
// Characters of one line of a query list; a longer line goes on as the next one.
inline constexpr std::size_t kQueryListLine = 254;

// The text of a query file as it stands (line ends kept), or none with
// `error` naming the file: missing, unreadable or longer than kQueryFileLimit.
std::optional<std::string> readQueryFile(const std::filesystem::path& path, std::string& error);

// The query files a list names, in order, up to the first empty line or the
// end of the file; a relative path is taken from the list's folder. None with
// `error` naming the list when it cannot be read.
std::optional<std::vector<std::filesystem::path>> readQueryList(const std::filesystem::path& path,
                                                                std::string& error);

// Writes `text` unchanged, without a line end; false when the file cannot be written.
bool writeQueryFile(const std::filesystem::path& path, const std::string& text);

// The statement with every line feed and carriage return removed.
std::string withoutLineBreaks(std::string text);

// The connection text of a scheme's first query: "DSN=База данных MS Access;DBQ=" and its path.
std::string schemeConnectionText(const std::string& schemePath);

// The composer's first statement over `table` of the scheme at `schemePath`:
// SELECT * FROM `path-without-extension`.`table` `table`.
std::string composerStartQuery(const std::string& schemePath, const std::string& table);

// Whether a text is run as a statement: it begins with "SELECT " in any
// case; any other text names a table.
bool isSelectText(const std::string& text);

} // namespace pelta::app
