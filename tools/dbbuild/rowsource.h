#pragma once
// Row files: the rows of one table as CSV.
//
//   # table: <table name>            (required)
//   # source: <where the rows come from>   (required)
//   # any other comment
//   col1,col2,...                    (header: column names of the table)
//   value,value,...
//
// Fields are separated by commas; a field in double quotes may hold commas,
// line breaks and "" for a quote. An empty unquoted field is Null, an empty
// quoted field ("") an empty text.

#include <optional>
#include <string>
#include <vector>

namespace pelta::dbbuild {

struct RowSource {
    std::string table;
    std::string source;               // the "# source:" line
    std::vector<std::string> columns; // header
    std::vector<std::vector<std::optional<std::string>>> rows;
    std::vector<int> rowLines; // line of each row, for messages
    std::string origin;        // file name
};

RowSource parseRows(const std::string& text, const std::string& origin);
RowSource readRowFile(const std::string& path);

} // namespace pelta::dbbuild
