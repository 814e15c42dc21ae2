#pragma once
// Column setters of the table writers: a column is addressed by name, its
// number bound once per table and run by the schema model's binder; a column
// the database lacks is skipped, so the converter also fills templates with
// fewer columns.

#include "data/columnbinder.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pelta::dao {
class Recordset;
class Variant;
} // namespace pelta::dao

namespace pelta::converter {

// Column numbers of the tables written in one run: the schema model's binder.
using ColumnCache = pelta::data::ColumnBinder;

// A value cut to 7 significant digits ("%.7g" and back, C locale).
double cutTo7Digits(double value);

// Sets the columns of the pending row of one table-type recordset.
class ColumnSetter {
public:
    ColumnSetter(pelta::dao::Recordset& rs, std::string table, ColumnCache& cache)
        : rs_(rs), table_(std::move(table)), cache_(cache) {}

    // An old text (code page 866 bytes): converted, trailing blanks removed
    // unless one character long, empty as Null. Database errors are swallowed
    // and leave the column as it was.
    void setTextField(std::string_view column, std::string_view oem);
    // One old character (866); a blank stays a blank, NUL gives Null.
    void setCharField(std::string_view column, char oem);
    // A text already in UTF-8 (no conversion); empty as Null; errors swallowed.
    void setUtf8Text(std::string_view column, std::string_view utf8);
    // Numbers; database errors reach the caller.
    void setFieldInt(std::string_view column, std::int16_t value);
    void setLongField(std::string_view column, std::int32_t value);
    void setFieldDouble(std::string_view column, double value);

    pelta::dao::Recordset& recordset() { return rs_; }
    int fieldNumber(std::string_view column) { return cache_.fieldNumber(rs_, table_, column); }

private:
    void setValue(std::string_view column, const pelta::dao::Variant& v);

    pelta::dao::Recordset& rs_;
    std::string table_;
    ColumnCache& cache_;
};

} // namespace pelta::converter
