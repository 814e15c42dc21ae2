#pragma once
// The definition that creates a table of the schema model as the model has it.

#include "data/schemacatalogue.h"
#include "platform/dao/tabledef.h"

namespace pelta::data {

// Columns in order with their types, sizes, defaults and rules, and the
// table's indexes.
dao::TableDef tableDefinition(const TableInfo& table);

} // namespace pelta::data
