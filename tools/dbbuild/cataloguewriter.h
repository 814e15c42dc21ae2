#pragma once
// Writes the C++ source of the schema catalogue (data/schemacatalogue.h).

#include "tools/dbbuild/schemasource.h"

#include <string>
#include <utility>
#include <vector>

namespace pelta::dbbuild {

// One database of the catalogue: its file name and its schema.
using CatalogueEntry = std::pair<std::string, SchemaSource>;

// The source text defining `pelta::data::databases()`.
std::string catalogueSource(const std::vector<CatalogueEntry>& databases);

} // namespace pelta::dbbuild
