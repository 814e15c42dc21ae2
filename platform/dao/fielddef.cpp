/*
 * Translates column types between their declared SQL text and FieldDef, and looks up fields and
 * indexes in a TableDef. declaredType writes the text that parseDeclaredType reads back, so a type
 * name changed in one has to change in the other. Names outside the layer's own set fall back to a
 * looser match on parts of the name. Text and Binary carry a declared length, held to its limit by
 * checkFieldSize; other types take their size from dataTypeSize.
 */
#include "platform/dao/fielddef.h"

#include <algorithm>
#include <cctype>

#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/tabledef.h"
#include "platform/text/utf8.h"

namespace pelta::dao {

// A Text or Binary size of 0 or less counts as unset and is written as 255. An auto-increment Long
// becomes COUNTER, the one name that parseDeclaredType turns back into the AutoIncrField
// attribute.
std::string FieldDef::declaredType() const {
    switch (type) {
    case DataType::Text:
        return "TEXT(" + std::to_string(size > 0 ? size : 255) + ")";
    case DataType::Binary:
        return "BINARY(" + std::to_string(size > 0 ? size : 255) + ")";
    case DataType::Long:
        return isAutoIncrement() ? "COUNTER" : "LONG";
    case DataType::Memo:
        return "LONGTEXT";
    default:
        return dataTypeName(type);
    }
}

// Returns 0 for types without a fixed width, such as Memo and LongBinary; Text and Binary also
// land there, as their length belongs to the field.
int dataTypeSize(DataType type) {
    switch (type) {
    case DataType::Boolean:
    case DataType::Byte:
        return 1;
    case DataType::Integer:
        return 2;
    case DataType::Long:
    case DataType::Single:
        return 4;
    case DataType::Currency:
    case DataType::Double:
    case DataType::Date:
        return 8;
    case DataType::Guid:
        return 16;
    default:
        return 0;
    }
}

// Splits the text into an upper-case name without spaces and the number in parentheses: "text
// (50)" gives TEXT and 50. Sets only the type, size and auto-increment bit of the field, leaving
// the rest as the caller had it.
void parseDeclaredType(const std::string& declared, FieldDef& field) {
    std::string upper;
    int size = 0;
    bool inSize = false;
    // Any size above this is out of range; digits stop counting there (no overflow).
    constexpr int kSizeCeiling = 1'000'000;
    for (char c : declared) {
        if (c == '(') {
            inSize = true;
        } else if (c == ')') {
            inSize = false;
        } else if (inSize) {
            if (c >= '0' && c <= '9')
                size = std::min(kSizeCeiling, size * 10 + (c - '0'));
        } else if (c != ' ') {
            upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    // Cleared first so that a reused FieldDef does not stay a counter; only COUNTER sets it again.
    field.attributes &= ~AutoIncrField;
    struct Entry {
        const char* name;
        DataType type;
    };
    static const Entry entries[] = {
        {"TEXT", DataType::Text},
        {"MEMO", DataType::Memo},
        {"LONGTEXT", DataType::Memo},
        {"BYTE", DataType::Byte},
        {"SHORT", DataType::Integer},
        {"LONG", DataType::Long},
        {"COUNTER", DataType::Long},
        {"SINGLE", DataType::Single},
        {"DOUBLE", DataType::Double},
        {"CURRENCY", DataType::Currency},
        {"DATETIME", DataType::Date},
        {"BIT", DataType::Boolean},
        {"LONGBINARY", DataType::LongBinary},
        {"GUID", DataType::Guid},
        {"BINARY", DataType::Binary},
    };
    // The whole name must match, so LONGTEXT is not taken for LONG, and INTEGER or VARCHAR goes on
    // to the affinity rules below.
    for (const Entry& e : entries) {
        if (upper == e.name) {
            field.type = e.type;
            if (upper == "COUNTER")
                field.attributes |= AutoIncrField;
            if (e.type == DataType::Text || e.type == DataType::Binary) {
                field.size = size > 0 ? size : kMaxTextSize;
                // Throws for a declared length over the limit, so field has already been partly
                // changed by then.
                checkFieldSize(field);
            } else {
                field.size = dataTypeSize(e.type);
            }
            return;
        }
    }
    // Columns not made by this layer: by SQLite's affinity rules.
    if (upper.find("INT") != std::string::npos)
        field.type = DataType::Long;
    else if (upper.find("CHAR") != std::string::npos || upper.find("CLOB") != std::string::npos ||
             upper.find("TEXT") != std::string::npos)
        field.type = size > 0 ? DataType::Text : DataType::Memo;
    else if (upper.find("BLOB") != std::string::npos)
        field.type = DataType::LongBinary;
    else if (upper.find("REAL") != std::string::npos || upper.find("FLOA") != std::string::npos ||
             upper.find("DOUB") != std::string::npos)
        field.type = DataType::Double;
    else if (upper.find("DATE") != std::string::npos || upper.find("TIME") != std::string::npos)
        field.type = DataType::Date;
    else if (upper.find("BOOL") != std::string::npos)
        field.type = DataType::Boolean;
    else if (upper.empty())
        field.type = DataType::Memo;
    else
        field.type = DataType::Double;
    if (field.type == DataType::Text && size > kMaxTextSize)
        field.type = DataType::Memo; // a foreign VARCHAR(1000) holds long text
    // VARCHAR(40) ends as Text of size 40, while VARCHAR without a length became Memo above and
    // gets 0.
    field.size = field.type == DataType::Text ? size : dataTypeSize(field.type);
}

// Types other than Text and Binary have limit 0 and pass unchecked. A size of 0 passes too, as
// declaredType replaces it with 255.
void checkFieldSize(const FieldDef& field) {
    const int limit = field.type == DataType::Text     ? kMaxTextSize
                      : field.type == DataType::Binary ? kMaxBinarySize
                                                       : 0;
    if (limit > 0 && (field.size < 0 || field.size > limit))
        throw DaoException(jet::kInvalidArgument, "Размер " + std::to_string(field.size) + " поля '" +
                                                      field.name + "' вне пределов 1.." +
                                                      std::to_string(limit) + ".");
}

// The pointer refers into the fields vector, so adding or removing fields may invalidate it. Null
// means that no name matches, ignoring case.
const FieldDef* TableDef::field(std::string_view fieldName) const {
    for (const FieldDef& f : fields)
        if (text::equalNoCase(f.name, fieldName))
            return &f;
    return nullptr;
}

const IndexDef* TableDef::index(std::string_view indexName) const {
    for (const IndexDef& i : indexes)
        if (text::equalNoCase(i.name, indexName))
            return &i;
    return nullptr;
}

// Gives the first index flagged primary, or null for a table without one; the pointer lasts only
// while the indexes vector is unchanged.
const IndexDef* TableDef::primaryIndex() const {
    for (const IndexDef& i : indexes)
        if (i.primary)
            return &i;
    return nullptr;
}

} // namespace pelta::dao
