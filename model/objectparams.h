#pragma once
// The rows of the object-parameters window: for one measured object, the
// archived value of each of its "*_tag" columns at a moment, with the
// column's help name and the unit the user chose for its quantity. Names and
// quantities are looked up as bound values.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/nodekey.h"

namespace pelta::archive {
class ArchiveSource;
}
namespace pelta::dao {
class Database;
}

namespace pelta::model {

struct ObjectParamRow {
    int column = 0;    // the tag column's number in the table, counted from 0
    std::string field; // the tag column's name
    std::string name;  // its help name, or the column name
    std::string value; // the archived value text
    std::string unit;  // the user's unit of its quantity, or the help's unit
};

// The record key (nomer) of the measured object of node (kod, uzel, pr) in
// "Объекты с измеряемыми параметрами"; none when the node has no row there.
// Throws the layer's DaoException when the table cannot be read.
std::optional<long> measuredObjectKey(dao::Database& scheme, const NodeKey& node);

// The help key of a tag column: "_fakt_tag" becomes "_fakt", then "_tag" becomes "_fakt".
std::string helpKeyOfTagColumn(const std::string& column);

// The rows of the object with record key `key` (nomer) of `table`; a tag
// without a value in its window gives no row, and so does every tag when the
// key is not above 0 or finds no row. A help or units database that does not
// open leaves the column names and empty units.
std::vector<ObjectParamRow> objectParamRows(dao::Database& scheme, const std::string& table, long key,
                                            archive::ArchiveSource& archive, std::int64_t moment,
                                            const std::filesystem::path& helpDatabase,
                                            const std::filesystem::path& unitsDatabase);

// Grid cells as the clipboard takes them: each row's cells joined by tabs,
// each row ended by "\r\n".
std::string tabSeparatedText(const std::vector<std::vector<std::string>>& rows);

} // namespace pelta::model
