#pragma once
// The list of reference tables of the page "Справочники": "tabs/PS.txt" in the
// program folder, installation data of records of three lines (displayed
// name, source kind, SQL) or, for the kind "MAP", four (the layer before the
// SQL). A record cut short by the end of the file keeps empty texts; a line
// feed after a whole record's last line gives one more record with an empty
// name (the file is read until its end is met).

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/codepage.h"

namespace pelta::operation {

struct ReferenceTableEntry {
    std::string sql;   // may be empty: the whole table of the displayed name
    std::string layer; // the map layer of a "MAP" record
    std::string kind;  // "MAP", "MAIN", "PS", "PS2", "MapSprav" or a database path
};

struct ReferenceList {
    std::vector<std::string> names; // in file order, one per record
    // By displayed name; a later record of a name replaces the earlier one's texts.
    std::map<std::string, ReferenceTableEntry, text::Cp1251Less> entries;
};

// The records of the file's content (UTF-8, or code page 1251 when it is not valid UTF-8).
ReferenceList parseReferenceList(std::string_view content);
// "tabs/PS.txt" of the program folder (found without regard to case); empty when it does not open.
ReferenceList readReferenceList(const std::filesystem::path& programFolder);

// The query a record opens: its SQL, or the whole table of its displayed name
// written as [name]; empty when a name with ']' cannot be written so.
std::string referenceQuery(const std::string& name, const ReferenceTableEntry& entry);

} // namespace pelta::operation
