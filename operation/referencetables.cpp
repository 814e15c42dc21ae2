/*
 * Turns the text of the reference list into records and gives the query each one opens. The
 * content is decoded, cut into lines and then consumed record by record, where the second line
 * decides whether a layer line follows. Reading from disk only finds the file and hands its bytes
 * to the parser.
 */
#include "operation/referencetables.h"

#include <fstream>
#include <sstream>

#include "platform/dao/daoexception.h"
#include "platform/dao/sqltext.h"
#include "platform/fs/folders.h"
#include "platform/text/utf8.h"
#include "platform/text/utf8validity.h"

namespace pelta::operation {

namespace {

constexpr std::size_t kLineLimit = 1023;

} // namespace

ReferenceList parseReferenceList(std::string_view content) {
    const std::string decoded = text::utf8OrCp1251(content);
    std::vector<std::string> lines;
    // The loop adds a line before it tests for the end, so empty content is one empty line and
    // yields one record with an empty name.
    for (std::size_t start = 0;;) {
        const std::size_t end = decoded.find('\n', start);
        std::string line = decoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(text::cutChars(line, kLineLimit));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // As the file is read line by line until its end is met: the read after a
    // last line feed meets the end and still makes a record.
    ReferenceList list;
    std::size_t next = 0;
    // Past the end this gives an empty text, which is what fills the remaining fields of a cut
    // record.
    auto readLine = [&]() { return next < lines.size() ? lines[next++] : std::string(); };
    while (next < lines.size()) {
        const std::string name = readLine();
        ReferenceTableEntry entry;
        entry.kind = readLine();
        entry.layer = name;
        // The lines "A", "MAP", "L", "S" give layer "L" and query "S"; with another kind the third
        // line is already the query and the layer equals the name.
        if (entry.kind == "MAP")
            entry.layer = readLine();
        entry.sql = readLine();
        list.names.push_back(name);
        // A repeated name stands twice in the list of names, but both lead to the entry stored
        // last.
        list.entries[name] = std::move(entry);
    }
    return list;
}

ReferenceList readReferenceList(const std::filesystem::path& programFolder) {
    const auto file = fs::findNoCase(programFolder, "tabs/PS.txt");
    if (!file)
        return {};
    std::ifstream in(*file, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream content;
    content << in.rdbuf();
    return parseReferenceList(content.str());
}

std::string referenceQuery(const std::string& name, const ReferenceTableEntry& entry) {
    if (!entry.sql.empty())
        return entry.sql;
    try {
        return "SELECT * FROM " + dao::bracketName(name);
    } catch (const dao::DaoException&) {
        return {};
    }
}

} // namespace pelta::operation
