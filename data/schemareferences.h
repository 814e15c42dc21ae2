#pragma once
// The reference columns of the scheme database: columns whose value is the
// record key of a row of another table (data/schema/references.inc).

#include <span>
#include <string_view>

namespace pelta::data {

struct ReferenceColumn {
    std::string_view table;
    std::string_view column;
    std::string_view referencedTable;
    // When not empty, the column refers only in rows whose selector text
    // starts with a letter of selectorValue (an empty selectorValue: any row
    // an earlier entry of the column did not take).
    std::string_view selector;
    std::string_view selectorValue;
};

std::span<const ReferenceColumn> schemeReferenceColumns();

} // namespace pelta::data
