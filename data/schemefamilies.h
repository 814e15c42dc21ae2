#pragma once
// Table families of a scheme database that the procedures creating a new
// scheme database need: a new scheme database is a copy of the template
// "Основная.mdb" whose element, detail and temperature-graph tables are
// emptied; the converter empties every table but two.

#include <span>
#include <string_view>

namespace pelta::data {

// One table per element kind ("Участок теплопровода", ..., "Здание").
std::span<const std::string_view> elementTables();

// Rows that detail an element row ("Теплообменник пластинчатый", ...).
std::span<const std::string_view> detailTables();

// The temperature graphs a new scheme database starts without (TN_, TK_, TG_).
std::span<const std::string_view> emptiedGraphTables();

// True when a new scheme database made from the template empties `table`
// (names compared without regard to case).
bool isEmptiedInNewScheme(std::string_view table);

// The tables the converter keeps when it empties its copy of the template.
std::span<const std::string_view> keptByConverter();

} // namespace pelta::data
