#pragma once
// Definition of one field (column) as DAO's field object gives it.
//
// In the database file the declared column type carries the DAO type and size and
// is what PRAGMA table_info reads back:
//   TEXT(n) LONGTEXT BYTE SHORT LONG COUNTER SINGLE DOUBLE CURRENCY DATETIME BIT LONGBINARY GUID
// (LONGTEXT is Jet's other name of MEMO; "MEMO" is read as a memo too).
// COUNTER is a Long with the auto-increment attribute. Its value is kept equal
// to the row id of its row: the layer inserts with rowid = counter, and the
// triggers "<table>.counter_ins" / "<table>.counter_upd" do so for rows written
// by plain SQL and refuse changes of the value (3164). A value is never given
// twice: the high-water mark of each table's counter is kept in the table
// "pelta_counters" (name, next), so deleting the highest row frees nothing.
// Memo columns are declared LONGTEXT so that they have SQLite's TEXT affinity:
// text that looks like a number ("007") stays text, whoever writes it.
// TEXT and MEMO columns use the collation JETNOCASE. Checks named
// "len:<field>", "zero:<field>", "type:<field>" and "range:<field>" enforce the size
// in characters, allow-zero-length, the storage type and the numeric range; the
// check "rule:<field>!<rule>" enforces the validation rule (validationrule.h).

#include <optional>
#include <string>

#include "platform/dao/variant.h"

namespace pelta::dao {

// DAO field attributes used here.
enum FieldAttributes : int {
    FixedField = 0x1,
    VariableField = 0x2,
    AutoIncrField = 0x10,
    UpdatableField = 0x20,
};

struct FieldDef {
    std::string name;
    DataType type = DataType::Text;
    int size = 0;                // characters for Text (0 = 255); bytes of the type otherwise (read back)
    int attributes = 0;          // FieldAttributes; AutoIncrField makes a Long a COUNTER
    bool required = false;       // NOT NULL
    bool allowZeroLength = true; // Text and Memo only
    std::string defaultValue;    // Jet default value text ("\"\"", "0", "-1", "'x'"); empty = none
    std::string validationRule;  // Jet validation rule (">=0 And <=100"); empty = none
    int ordinalPosition = 0;     // 0-based position, read back
    std::string sourceTable;     // table of the column, read back (empty for expressions)

    bool isAutoIncrement() const { return (attributes & AutoIncrField) != 0; }
    // The declared column type: "TEXT(25)", "COUNTER", ...
    std::string declaredType() const;

    static FieldDef of(std::string name, DataType type, int size = 0) {
        FieldDef f;
        f.name = std::move(name);
        f.type = type;
        f.size = size;
        return f;
    }
    static FieldDef text(std::string name, int size) { return of(std::move(name), DataType::Text, size); }
    static FieldDef memo(std::string name) { return of(std::move(name), DataType::Memo); }
    static FieldDef counter(std::string name) {
        FieldDef f = of(std::move(name), DataType::Long, 4);
        f.attributes = AutoIncrField;
        return f;
    }
};

// Jet's limits of declared sizes: Text 1..255 characters, Binary 1..510 bytes.
inline constexpr int kMaxTextSize = 255;
inline constexpr int kMaxBinarySize = 510;

// Parses a declared type back into type, size and attributes ("TEXT(25)" -> Text, 25).
// Unknown declarations map by SQLite affinity (INTEGER -> Long, REAL -> Double, TEXT -> Memo, BLOB ->
// LongBinary). A size outside Jet's range gives 3001 (a damaged or foreign file).
void parseDeclaredType(const std::string& declared, FieldDef& field);

// 3001 when the size of a Text or Binary field is outside Jet's range (0 = the default).
void checkFieldSize(const FieldDef& field);

// Byte size DAO reports for a fixed-size type (Long 4, Double 8, ...); Text gives its
// character size, Memo and LongBinary 0.
int dataTypeSize(DataType type);

} // namespace pelta::dao
