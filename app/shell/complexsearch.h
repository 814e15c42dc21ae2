#pragma once
// The search by residential complex of the explorer bar: the distinct complex
// names of the layer table "Жилые_комплексы" and the first point of a named
// complex's shape. Table and field names are checked against the database and
// quoted; the chosen name is a bound value.

#include "dbaccess/mapshape.h"

#include <optional>
#include <string>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::app {

inline constexpr const char* kComplexLayerTable = "Жилые_комплексы";
inline constexpr const char* kComplexNameField = "Название_ЖК";

// The non-empty names in name order; throws dao::DaoException when the table
// or the field is missing.
std::vector<std::string> complexNames(dao::Database& database, const std::string& table = kComplexLayerTable,
                                      const std::string& field = kComplexNameField);

// The first point of the first record named `name` (scheme units), or nothing
// when there is no such record or its shape has no point.
std::optional<dbaccess::MapPoint> complexFirstPoint(dao::Database& database, const std::string& name,
                                                    const std::string& table = kComplexLayerTable,
                                                    const std::string& field = kComplexNameField);

} // namespace pelta::app
