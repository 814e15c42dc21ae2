#pragma once
// Row getters of the converter: a column of the current (or pending) row of a
// recordset read by name as the old row readers read it. Column numbers come
// from the converter's column cache (one lookup per table and run); a column
// the table lacks reads as 0 or an empty text.

#include <cstdint>
#include <string>
#include <string_view>

namespace pelta::dao {
class Recordset;
class Variant;
} // namespace pelta::dao

namespace pelta::data {
class ColumnBinder;
} // namespace pelta::data

namespace pelta::converter {

using ColumnCache = pelta::data::ColumnBinder;

// Value conversions by the value's type: a short, Boolean (true is -1), long
// or byte gives its number, a single, double or currency its value cut toward
// zero, a date its year; anything else (Null, text, bytes) 0.
std::int32_t readIntValue(const pelta::dao::Variant& value);
// The same cases as a double (a date gives its year, a number its value uncut).
double readDoubleValue(const pelta::dao::Variant& value);
// readIntValue cut to 16 bits.
std::int16_t readShortValue(const pelta::dao::Variant& value);
// The value's number (a date's day number) cut toward zero; 0 for Null and texts.
std::int32_t getFieldDateSerial(const pelta::dao::Variant& value);
// The first character (UTF-8) of a text value; empty when the value is not text.
std::string getFieldLetter(const pelta::dao::Variant& value);
// A text value; empty for Null.
std::string getFieldString(const pelta::dao::Variant& value);

class ColumnGetter {
public:
    ColumnGetter(const pelta::dao::Recordset& rs, std::string table, ColumnCache& cache)
        : rs_(rs), table_(std::move(table)), cache_(cache) {}

    std::string getFieldString(std::string_view column) const;
    std::string getFieldLetter(std::string_view column) const;
    std::int32_t readIntValue(std::string_view column) const;
    double readDoubleValue(std::string_view column) const;
    std::int16_t readShortValue(std::string_view column) const;
    std::int32_t getFieldDateSerial(std::string_view column) const;
    // Whether the table has the column.
    bool has(std::string_view column) const;

private:
    const pelta::dao::Variant* value(std::string_view column) const;

    const pelta::dao::Recordset& rs_;
    std::string table_;
    ColumnCache& cache_;
};

} // namespace pelta::converter
