#pragma once
// The kinds of column the engine's tables use, each with its DAO type, the
// type it has in an in-memory record, and the getter and setter that move it.
// The table families (resulttables.h) are generated over these.

#include "engine/driver/enginerecordset.h"
#include "engine/driver/fieldaccess.h"
#include "platform/dao/variant.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pelta::engine::column_kind {

struct Long {
    using value_type = std::int32_t;
    using param_type = std::int32_t;
    static constexpr dao::DataType type = dao::DataType::Long;
    static constexpr bool autoIncrement = false;
    static constexpr bool emptyDefault = false;
    static value_type initial() { return 0; }
    static bool isZero(param_type v) { return v == 0; }
    static void get(dao::Recordset& rs, int c, value_type& v) { getFieldLong(rs, c, v); }
    static void set(EngineRecordset& rs, int c, param_type v) { setFieldLong(rs, c, v, rs.protocol()); }
};

struct Counter : Long { // Long with auto-increment: the record key nomer
    static constexpr bool autoIncrement = true;
};

struct Short { // DAO Integer
    using value_type = std::int16_t;
    using param_type = std::int16_t;
    static constexpr dao::DataType type = dao::DataType::Integer;
    static constexpr bool autoIncrement = false;
    static constexpr bool emptyDefault = false;
    static value_type initial() { return 0; }
    static bool isZero(param_type v) { return v == 0; }
    static void get(dao::Recordset& rs, int c, value_type& v) { getFieldShort(rs, c, v); }
    static void set(EngineRecordset& rs, int c, param_type v) { setFieldInt(rs, c, v); }
};

struct Bool { // held and written as a 16-bit integer
    using value_type = std::int16_t;
    using param_type = std::int16_t;
    static constexpr dao::DataType type = dao::DataType::Boolean;
    static constexpr bool autoIncrement = false;
    static constexpr bool emptyDefault = false;
    static value_type initial() { return 0; }
    static bool isZero(param_type v) { return v == 0; }
    static void get(dao::Recordset& rs, int c, value_type& v) { getFieldShort(rs, c, v); }
    static void set(EngineRecordset& rs, int c, param_type v) { setFieldInt(rs, c, v); }
};

struct Double {
    using value_type = double;
    using param_type = double;
    static constexpr dao::DataType type = dao::DataType::Double;
    static constexpr bool autoIncrement = false;
    static constexpr bool emptyDefault = false;
    static value_type initial() { return 0.0; }
    static bool isZero(param_type v) { return v == 0.0; }
    static void get(dao::Recordset& rs, int c, value_type& v) { getFieldDouble(rs, c, v); }
    static void set(EngineRecordset& rs, int c, param_type v) { setFieldDouble(rs, c, v); }
};

struct Date { // calendar time in the record
    using value_type = CalendarTime;
    using param_type = CalendarTime;
    static constexpr dao::DataType type = dao::DataType::Date;
    static constexpr bool autoIncrement = false;
    static constexpr bool emptyDefault = false;
    static value_type initial() { return 0; }
    static bool isZero(param_type v) { return v == 0; }
    static void get(dao::Recordset& rs, int c, value_type& v) { getFieldDateTime(rs, c, v); }
    static void set(EngineRecordset& rs, int c, param_type v) { setFieldDateTime(rs, c, v, rs.protocol()); }
};

struct Text {
    using value_type = std::string;
    using param_type = std::string_view;
    static constexpr dao::DataType type = dao::DataType::Text;
    static constexpr bool autoIncrement = false;
    static constexpr bool emptyDefault = false;
    static value_type initial() { return {}; }
    static bool isZero(param_type v) { return v.empty(); }
    static void get(dao::Recordset& rs, int c, value_type& v) { getFieldText(rs, c, v); }
    static void set(EngineRecordset& rs, int c, param_type v) { setFieldText(rs, c, v, rs.protocol()); }
};

// A key text of a node (kod, uzel) or of the owning element (kod_p, uzel_p):
// created with the empty text as its default value.
struct KeyText : Text {
    static constexpr bool emptyDefault = true;
};

struct Memo : Text {
    static constexpr dao::DataType type = dao::DataType::Memo;
};

// A one-character text (the pipe pr, a laying type): a character in the
// record, written through setFieldChar, so a blank writes nothing.
struct Char {
    using value_type = char32_t;
    using param_type = char32_t;
    static constexpr dao::DataType type = dao::DataType::Text;
    static constexpr bool autoIncrement = false;
    static constexpr bool emptyDefault = false;
    static value_type initial() { return U' '; }
    static bool isZero(param_type v) { return v == 0; }
    static void get(dao::Recordset& rs, int c, value_type& v) { getFieldChar(rs, c, v); }
    static void set(EngineRecordset& rs, int c, param_type v) { setFieldChar(rs, c, v, rs.protocol()); }
};

struct KeyChar : Char {
    static constexpr bool emptyDefault = true;
};

} // namespace pelta::engine::column_kind
