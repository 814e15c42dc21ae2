#pragma once
// What the table window's commands make of its rows: the object of the
// current row shown on the scheme and the text of a copied selection.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dao/variant.h"

namespace pelta::results {

// The key texts of "select on scheme", in this order: kod_p, uzel_p, pr_p,
// kod, uzel, pr, kod1, uzel1, pr1, kod2, uzel2, pr2, "Наименование",
// "Начальный узел", "Конечный узел".
using SchemeKeyRecord = std::array<std::string, 15>;

// What the scheme is asked to show for a row.
struct SchemeTarget {
    enum class Kind { None, Element, Point, Keys };
    Kind kind = Kind::None;
    std::string table;       // Element: the table
    long nomer = 0;          // Element: the key
    double x = 0.0, y = 0.0; // Point: the first point of the row's shape
};

// A field of the current row; nullopt when the table has no such field or it
// cannot be read.
using RowFieldReader = std::function<std::optional<dao::Variant>(const std::string& field)>;

// The first of these whose fields all read: the element of `table` by nomer;
// the first point of SHAPE; the key record from kod, uzel, pr (with kod_p,
// uzel_p, pr_p when present); from kod1 … pr2; from "Наименование"; from
// "Начальный узел" and "Конечный узел". `keys` is the window's key record:
// its twelve key texts are emptied before the key steps, the last three keep
// what they held until a step overwrites them.
SchemeTarget schemeTargetOf(const std::string& table, const RowFieldReader& read, SchemeKeyRecord& keys);

// The text copied from a selection: cells by tabs, rows by line feeds; in
// the cells of numeric columns the decimal point is written as a comma.
std::string copiedText(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& numeric);

} // namespace pelta::results
