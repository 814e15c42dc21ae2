#pragma once
// Whole in-memory records of the result-table families (resulttables.h)
// written through a row writer: every column by its kind, doubles with the
// plain setter (0 written), texts and characters as the setters take them.
// The row number is the writer's own.

#include "engine/driver/columnkinds.h"
#include "engine/results/resultrowwriter.h"

namespace pelta::engine {

namespace record_columns {
inline void put(ResultRowWriter&, int, column_kind::Counter, std::int32_t) {}
inline void put(ResultRowWriter& row, int p, column_kind::Long, std::int32_t v) {
    row.setLong(p, v);
}
inline void put(ResultRowWriter& row, int p, column_kind::Short, std::int16_t v) {
    row.setLong(p, v);
}
inline void put(ResultRowWriter& row, int p, column_kind::Bool, std::int16_t v) {
    row.setLong(p, v);
}
inline void put(ResultRowWriter& row, int p, column_kind::Double, double v) {
    row.setDouble(p, v);
}
inline void put(ResultRowWriter& row, int p, column_kind::Text, const std::string& v) {
    row.setText(p, v);
}
inline void put(ResultRowWriter& row, int p, column_kind::Char, char32_t v) {
    row.setChar(p, v);
}
// Dates of a record are not written by the row writers.
inline void put(ResultRowWriter&, int, column_kind::Date, CalendarTime) {}
} // namespace record_columns

#define PELTA_RECORD_COLUMN_PUT(T, col, kind, size)                                                          \
    record_columns::put(row, T##Table::col, column_kind::kind{}, record.col);

} // namespace pelta::engine
