#pragma once
// The result tables of trelk ("*_OUT"): their fixed layouts, their creation,
// and one family of functions per table, generated from resulttables.def:
//
//   struct UtOutRecord           every column, in table order
//   UtOutTable::a13              the column's position in the layout
//   bindUtOutFields(rs)          looks the column names up in `rs`
//   readUtOutRecord(rs, rec)     reads the columns the table has
//   writeUtOutRecord(rs, withNomer, rec)
//   setUtOut_a13(rs, v)          writes one column (nothing when it is missing)
//   setUtOutNonZero_a13(rs, v)   the same, but 0 (an empty text) writes nothing,
//                                so the new row keeps Null there
//
// Setters write into the edit buffer: the caller opens AddNew or Edit first
// and calls Update after.

#include "engine/driver/columnkinds.h"
#include "engine/driver/enginerecordset.h"
#include "platform/dao/tabledef.h"

#include <string>
#include <vector>

#include "engine/driver/resulttables.def"

namespace pelta::dao {
class Database;
}

namespace pelta::engine {

#define PELTA_RT_ID(Id, name, COLUMNS) Id,
enum class ResultTable : int { PELTA_RESULT_TABLES(PELTA_RT_ID) };
#undef PELTA_RT_ID

struct ResultColumnSpec {
    const char* name;
    dao::DataType type;
    int size;           // characters of a text; 0 otherwise
    bool autoIncrement; // nomer
    bool emptyDefault;  // key texts: default value ""
};

struct ResultTableLayout {
    ResultTable id;
    const char* name;
    std::vector<ResultColumnSpec> columns;

    // An auto-increment nomer with a "PrimaryKey" index on it.
    bool hasNomer() const;
    // The definition the table is created from.
    dao::TableDef tableDef() const;
};

// Every result table, in the order a regime run recreates them.
const std::vector<ResultTableLayout>& resultTableLayouts();
const ResultTableLayout& resultTableLayout(ResultTable table);

// Drops and creates the table in one transaction. On failure nothing changes,
// a protocol line names the table and the reason, and the result is false:
// an old layout is never reused without notice.
bool recreateTable(dao::Database& db, ResultTable table);
// The tables of a regime run; DR_OUT only in throttling mode. Stops at the
// first table that cannot be recreated.
bool recreateResultTables(dao::Database& db, bool throttlingMode);
// TEPLO_OUT, TEPLO_T_OUT, UT_TEPLO_OUT and UT_KTP_OUT.
bool recreateHeatLossTables(dao::Database& db);

namespace result_tables_detail {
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
} // namespace result_tables_detail

#define PELTA_RT_MEMBER(T, col, kind, size) column_kind::kind::value_type col = column_kind::kind::initial();
#define PELTA_RT_POSITION(T, col, kind, size) col,
#define PELTA_RT_SETTERS(T, col, kind, size)                                                                 \
    inline void set##T##_##col(EngineRecordset& rs, column_kind::kind::param_type v) {                       \
        result_tables_detail::setColumn<column_kind::kind>(T##Table::fields(), rs, T##Table::col, v);        \
    }                                                                                                        \
    inline void set##T##NonZero_##col(EngineRecordset& rs, column_kind::kind::param_type v) {                \
        if (!column_kind::kind::isZero(v))                                                                   \
            set##T##_##col(rs, v);                                                                           \
    }
#define PELTA_RT_READ(T, col, kind, size)                                                                    \
    result_tables_detail::readColumn<column_kind::kind>(columns, rs, T##Table::col, record.col);
#define PELTA_RT_WRITE(T, col, kind, size)                                                                   \
    result_tables_detail::writeColumn<column_kind::kind>(columns, rs, T##Table::col, withNomer, record.col);

#define PELTA_RT_FAMILY(T, tableName, COLUMNS)                                                               \
    struct T##Record {                                                                                       \
        COLUMNS(PELTA_RT_MEMBER, T)                                                                          \
    };                                                                                                       \
    struct T##Table {                                                                                        \
        enum Position : int { COLUMNS(PELTA_RT_POSITION, T) positionCount };                                 \
        static constexpr const char* name = tableName;                                                       \
        static const FieldList& fields();                                                                    \
    };                                                                                                       \
    COLUMNS(PELTA_RT_SETTERS, T)                                                                             \
    inline void bind##T##Fields(EngineRecordset& rs) {                                                       \
        T##Table::fields().bind(rs);                                                                         \
    }                                                                                                        \
    inline void read##T##Record(EngineRecordset& rs, T##Record& record) {                                    \
        const std::vector<int>& columns = T##Table::fields().columns(rs);                                    \
        COLUMNS(PELTA_RT_READ, T)                                                                            \
    }                                                                                                        \
    inline void write##T##Record(EngineRecordset& rs, bool withNomer, const T##Record& record) {             \
        const std::vector<int>& columns = T##Table::fields().columns(rs);                                    \
        COLUMNS(PELTA_RT_WRITE, T)                                                                           \
    }

PELTA_RESULT_TABLES(PELTA_RT_FAMILY)

#undef PELTA_RT_FAMILY
#undef PELTA_RT_WRITE
#undef PELTA_RT_READ
#undef PELTA_RT_SETTERS
#undef PELTA_RT_POSITION
#undef PELTA_RT_MEMBER

} // namespace pelta::engine
