#pragma once
// One family of functions per table, generated from a column list
// COLUMNS(C, T) that expands C(T, column, kind, size) for every column in
// table order (kinds in columnkinds.h). PELTA_TABLE_FAMILY(T, "NAME", COLUMNS)
// gives:
//
//   struct TRecord             every column, in table order
//   TTable::column             the column's position in the list
//   TTable::fields()           the names, bound per recordset
//   bindTFields(rs)            looks the column names up in `rs` again
//   readTRecord(rs, rec)       reads the columns the table has; the others
//                              keep what the caller put there
//   writeTRecord(rs, withNomer, rec)
//                              writes the columns the table has (an
//                              auto-increment column only with `withNomer`)
//   setT_column(rs, v)         writes one column (nothing when it is missing)
//   setTNonZero_column(rs, v)  the same, but 0 (an empty text) writes nothing,
//                              so a new row keeps Null there
//
// Setters write into the edit buffer: the caller opens AddNew or Edit first
// and calls Update after. A list may name columns a table lacks.

#include "engine/driver/columnkinds.h"
#include "engine/driver/enginerecordset.h"

#include <vector>

namespace pelta::engine {

namespace table_family_detail {
template <class Kind>
void setColumn(const FieldList& fields, EngineRecordset& rs, int position, typename Kind::param_type v) {
    const int column = fields.columns(rs)[static_cast<std::size_t>(position)];
    if (column != -1)
        Kind::set(rs, column, v);
}
template <class Kind>
void readColumn(const std::vector<int>& columns, EngineRecordset& rs, int position,
                typename Kind::value_type& v) {
    const int column = columns[static_cast<std::size_t>(position)];
    if (column != -1)
        Kind::get(rs, column, v);
}
template <class Kind>
void writeColumn(const std::vector<int>& columns, EngineRecordset& rs, int position, bool withNomer,
                 const typename Kind::value_type& v) {
    const int column = columns[static_cast<std::size_t>(position)];
    if (column != -1 && (withNomer || !Kind::autoIncrement))
        Kind::set(rs, column, v);
}
} // namespace table_family_detail

#define PELTA_TF_MEMBER(T, col, kind, size) column_kind::kind::value_type col = column_kind::kind::initial();
#define PELTA_TF_POSITION(T, col, kind, size) col,
#define PELTA_TF_NAME(T, col, kind, size) #col,
#define PELTA_TF_SETTERS(T, col, kind, size)                                                                 \
    inline void set##T##_##col(EngineRecordset& rs, column_kind::kind::param_type v) {                       \
        table_family_detail::setColumn<column_kind::kind>(T##Table::fields(), rs, T##Table::col, v);         \
    }                                                                                                        \
    inline void set##T##NonZero_##col(EngineRecordset& rs, column_kind::kind::param_type v) {                \
        if (!column_kind::kind::isZero(v))                                                                   \
            set##T##_##col(rs, v);                                                                           \
    }
#define PELTA_TF_READ(T, col, kind, size)                                                                    \
    table_family_detail::readColumn<column_kind::kind>(columns, rs, T##Table::col, record.col);
#define PELTA_TF_WRITE(T, col, kind, size)                                                                   \
    table_family_detail::writeColumn<column_kind::kind>(columns, rs, T##Table::col, withNomer, record.col);

#define PELTA_TABLE_FAMILY(T, tableName, COLUMNS)                                                            \
    struct T##Record {                                                                                       \
        COLUMNS(PELTA_TF_MEMBER, T)                                                                          \
    };                                                                                                       \
    struct T##Table {                                                                                        \
        enum Position : int { COLUMNS(PELTA_TF_POSITION, T) positionCount };                                 \
        static constexpr const char* name = tableName;                                                       \
        static const FieldList& fields() {                                                                   \
            static const FieldList list(tableName, {COLUMNS(PELTA_TF_NAME, T)});                             \
            return list;                                                                                     \
        }                                                                                                    \
    };                                                                                                       \
    COLUMNS(PELTA_TF_SETTERS, T)                                                                             \
    inline void bind##T##Fields(EngineRecordset& rs) {                                                       \
        T##Table::fields().bind(rs);                                                                         \
    }                                                                                                        \
    inline void read##T##Record(EngineRecordset& rs, T##Record& record) {                                    \
        const std::vector<int>& columns = T##Table::fields().columns(rs);                                    \
        COLUMNS(PELTA_TF_READ, T)                                                                            \
    }                                                                                                        \
    inline void write##T##Record(EngineRecordset& rs, bool withNomer, const T##Record& record) {             \
        const std::vector<int>& columns = T##Table::fields().columns(rs);                                    \
        COLUMNS(PELTA_TF_WRITE, T)                                                                           \
    }

} // namespace pelta::engine
