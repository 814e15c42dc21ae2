#pragma once
// Builds one shipped database file from its sources through the database
// layer: the tables of a schema, then the rows of its row files, all rows in
// one transaction. Every value is checked against its column first (type,
// text width in characters, required), so a bad source row stops the build
// with its file and line and no file is left behind.

#include "tools/dbbuild/helpcaptions.h"
#include "tools/dbbuild/rowsource.h"
#include "tools/dbbuild/schemasource.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pelta::dbbuild {

struct BuildRequest {
    std::string outputPath;
    SchemaSource schema;
    std::vector<RowSource> rows;
    std::string password; // database password; empty = none
    std::int32_t userVersion = 1;
    // Columns whose source values are stored as salted password hashes ("table\ncolumn").
    std::vector<std::string> hashedColumns;
};

// Help rows of every table of `data` into the help schema's tables.
std::vector<RowSource> helpRowsOf(const SchemaSource& data, const HelpCaptions& captions);

// Checks every row against the schema; throws SourceError naming file and line.
void checkRows(const SchemaSource& schema, const std::vector<RowSource>& rows);

// Writes the database (the file is replaced). Throws SourceError or the layer's exception.
void buildDatabase(const BuildRequest& request);

} // namespace pelta::dbbuild
