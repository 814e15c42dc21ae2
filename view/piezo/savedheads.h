#pragma once
// The heads of a saved calculation result ("US_OUT_" + name) for the double
// graph: read by column name from the rows of the top-level network (kod_p
// and uzel_p empty) and kept by node, apart from the network graph, which
// stays as it is.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "view/piezo/piezoprofile.h"

namespace pelta::dao {
class Database;
}

namespace pelta::piezo {

struct SavedHead {
    std::optional<double> supply;  // from a row of pipe "П" or blank
    std::optional<double> returns; // from a row of pipe "О" or blank
};

// Saved heads by node code and name (trailing blanks cut).
using SavedHeads = std::map<std::pair<std::string, std::string>, SavedHead>;

// The heads of a saved result table; none when the table does not open or
// lacks a column.
std::optional<SavedHeads> readSavedHeads(dao::Database& database, const std::string& table);

// Sets the saved heads of every point from `heads` (0 where a point has none),
// and its second-regime heads to the same: they are found by node, since the
// row numbers of a saved copy need not match those of the live results.
void applySavedHeads(PiezoProfile& profile, const SavedHeads& heads);

} // namespace pelta::piezo
