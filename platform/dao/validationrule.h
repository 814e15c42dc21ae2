#pragma once
// Validation rules of fields: a Jet rule text (">=0 And <=100") becomes the
// SQL of the CHECK named "rule:<field>!<rule>" on the field's column, so the
// rule reads back from the table and a failed write reports it (3317).
//
// The rules understood: comparisons = <> < <= > >= with a number or a quoted
// text ("..." or '...'; a bare value compares with =), Between a And b,
// Is Null, Is Not Null, And, Or, Not and parentheses. Any other rule is refused
// with 3075 when the table is made.

#include <optional>
#include <string>
#include <string_view>

namespace pelta::dao {

// The SQL condition of `rule` on the quoted column `column`. 3075 when the
// rule is empty or not one of the rules understood.
std::string validationRuleSql(std::string_view rule, std::string_view column);

// The constraint name of a field's rule, unquoted ("rule:pct!>=0 And <=100").
std::string validationRuleCheckName(std::string_view field, std::string_view rule);

// The rule of `field` in a table's SQL (empty when it has none).
std::string validationRuleIn(std::string_view createSql, std::string_view field);

} // namespace pelta::dao
