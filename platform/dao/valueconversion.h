#pragma once
// Values between SQLite and the fields of a recordset: how a stored value
// becomes a Variant of its field's DAO type, and how a value written to a field
// is converted and checked (the checks every write goes through). Internal to
// the layer.

#include <sqlite3.h>

#include <string>

#include "platform/dao/fielddef.h"
#include "platform/dao/variant.h"

namespace pelta::dao {

// How a column's stored value becomes a Variant.
enum class ReadAs { Text, Short, Byte, Long, Bool, Single, Double, Currency, Date, Binary, Any };

// How values of a field are read; Any for a column without a declared type.
ReadAs readAsOf(const FieldDef& f, bool declared);

// Reads column `col` of the current row of `s` into `out` (the inner loop of
// every scan); `out` remembers whether the file stored a text or a blob.
void readColumn(sqlite3_stmt* s, int col, ReadAs as, Variant& out);

// `v` converted to the type of field `f`: 3421 when it cannot be, 3349 out of
// range, 3163 text longer than the field; `where` names the table in messages.
Variant convertForField(const FieldDef& f, const Variant& v, const std::string& where);

// Types a computed column (Count(*), Max(uzel), uzel & kod) by its value, as
// Jet types an expression by its result; unchanged for Null.
void typeFieldByValue(FieldDef& f, const Variant& v);

} // namespace pelta::dao
