#pragma once
// The rows a node owns through kod_p, uzel_p and pr_p (the objects of its
// inner scheme), and the statement that deletes them.

#include <optional>
#include <string_view>
#include <vector>

#include "platform/dao/sqltext.h"

namespace pelta::model {

// The tables that hold owned rows: the node tables, the water-draw devices,
// the make-up nodes and the substations ("цтп" is found as "ЦТП"), then the
// 14 two-node tables; each once.
std::vector<std::string_view> ownedObjectTables();

// "DELETE FROM [table] WHERE kod_p = ? AND uzel_p = ?", with "AND pr_p = ?"
// when `pr` is given; an owner without a code owns the rows whose kod_p is
// empty or Null.
dao::SqlText ownedObjectsDelete(std::string_view table, std::string_view kod, std::string_view uzel,
                                std::optional<std::string_view> pr);

} // namespace pelta::model
