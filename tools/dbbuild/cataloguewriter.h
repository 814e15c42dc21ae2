#pragma once
// Writes the generated sources of the schema model (data/schemacatalogue.h):
// the catalogue of every database and the column lists of the result tables
// for the engine's typed records.

#include "tools/dbbuild/helpcaptions.h"
#include "tools/dbbuild/schemasource.h"

#include <string>
#include <vector>

namespace pelta::dbbuild {

// One database of the catalogue: its file name, its schema and the captions
// of its fields (empty when it has none).
struct CatalogueEntry {
    std::string fileName;
    SchemaSource schema;
    HelpCaptions captions;
};

// The source text defining `pelta::data::databases()` and
// `pelta::data::resultTables()`; `resultCaptions` gives the result tables'
// captions and units.
std::string catalogueSource(const std::vector<CatalogueEntry>& databases, const SchemaSource& results,
                            const HelpCaptions& resultCaptions = {});

// The column lists of the result tables as X-macros: PELTA_RESULT_TABLES(X)
// expands X(Id, "NAME", COLUMNS) per table and COLUMNS(C, Id) expands
// C(Id, column, kind, size) per column, kinds as the engine names them
// (Counter, Long, Short, Bool, Double, Date, Memo, Text, KeyText, Char,
// KeyChar). Throws SourceError for a column no kind describes.
std::string resultTablesMacros(const SchemaSource& results);

} // namespace pelta::dbbuild
