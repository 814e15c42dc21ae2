#pragma once
// The CHECK constraints and counter triggers the layer puts on the tables it
// makes (see fielddef.h), for writers that check values themselves.

#include "platform/dao/fielddef.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pelta::dao {

class Connection;
struct TableDef;

// The table constraints of a field as the table's SQL holds them
// ("CONSTRAINT "len:kod" CHECK(length("kod")<=6)", ...).
std::vector<std::string> fieldChecks(const FieldDef& field);
// The range the check "range:<field>" allows a Byte, Integer, Boolean or Long.
std::pair<std::int64_t, std::int64_t> integerRange(DataType type);
// Whether the table `def` (as Database::tableDef read it) has the checks of
// its fields and no other, and the counter triggers of its counter (when it
// has one) and no other trigger.
bool hasOwnChecksOnly(Connection& c, const TableDef& def);

} // namespace pelta::dao
