#pragma once
// A field value as DAO's COleVariant holds it: empty, Null, the numeric types
// of Jet, a date, a boolean (True is -1), text (UTF-8) or a byte array.
// Text conversion always uses the C locale.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {

// DAO field types with DAO's numbers (dbBoolean .. dbGUID).
enum class DataType : int {
    Boolean = 1,
    Byte = 2,
    Integer = 3, // 16-bit; declared SHORT
    Long = 4,    // 32-bit; declared LONG, or COUNTER with the auto-increment attribute
    Currency = 5,
    Single = 6,
    Double = 7,
    Date = 8,
    Binary = 9,
    Text = 10,
    LongBinary = 11,
    Memo = 12,
    Guid = 15,
};

// The name of a DAO type as it appears in declared column types ("TEXT", "LONG", ...).
const char* dataTypeName(DataType type);
// True for the number types, Boolean .. Double.
inline bool isNumericType(DataType type) {
    return type >= DataType::Boolean && type <= DataType::Double;
}

class Variant {
public:
    enum class Kind { Empty, Null, Byte, Short, Long, Single, Double, Currency, Date, Bool, Text, Binary };

    Variant() = default; // empty
    Variant(std::int32_t v) : kind_(Kind::Long), int_(v) {}
    Variant(std::int64_t v) : kind_(Kind::Long), int_(v) {} // held as 64-bit; stored as INTEGER
    Variant(long long v) : kind_(Kind::Long), int_(static_cast<std::int64_t>(v)) {}
    Variant(unsigned v) : kind_(Kind::Long), int_(v) {}
    Variant(unsigned long v) : kind_(Kind::Long), int_(static_cast<std::int64_t>(v)) {}
    Variant(double v) : kind_(Kind::Double), real_(v) {}
    Variant(float v) : kind_(Kind::Single), real_(v) {}
    Variant(bool v) : kind_(Kind::Bool), int_(v ? -1 : 0) {}
    Variant(const char* v) : kind_(Kind::Text), text_(v) {}
    Variant(std::string v) : kind_(Kind::Text), text_(std::move(v)) {}
    Variant(std::string_view v) : kind_(Kind::Text), text_(v) {}

    static Variant null();
    static Variant byteValue(std::uint8_t v);
    static Variant shortValue(std::int16_t v);
    static Variant singleValue(float v);
    // Currency in units of 1/10000, as OLE's CY.
    static Variant currency(std::int64_t scaledBy10000);
    static Variant currencyFromDouble(double v);
    static Variant date(double oleDate);
    static Variant binary(std::vector<std::uint8_t> bytes);
    static Variant binary(const void* data, std::size_t size);

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == Kind::Empty; }
    bool isNull() const { return kind_ == Kind::Null; }
    // Empty or Null.
    bool isNullish() const { return kind_ == Kind::Empty || kind_ == Kind::Null; }
    bool isNumeric() const;

    // Conversions. Numbers from text parse in the C locale (bad text gives 0);
    // Null and empty give 0 / "" / false.
    std::int64_t toInt64() const;
    std::int32_t toLong() const { return static_cast<std::int32_t>(toInt64()); }
    double toDouble() const;
    bool toBool() const;
    // Text in the C locale: integers "%d", doubles "%.15g", singles "%.7g",
    // currency with up to 4 decimals, dates as ISO text, booleans "-1"/"0"
    // (as Jet's CStr gives "True"/"False" only in forms, the layer uses numbers),
    // binary as its bytes.
    std::string toText() const;
    // OLE date: a date as is, a number as days, a text parsed as a date (0 when it is not one).
    double toDate() const;
    // Currency scaled by 10000.
    std::int64_t toCurrency() const;

    // Direct access to text or bytes (valid for Kind::Text and Kind::Binary).
    const std::string& textRef() const { return text_; }
    std::string_view bytes() const { return text_; }

    // Setters that reuse the held buffer (for the recordset's row cache).
    // Each clears fromTextOrBlob().
    void setNull() {
        kind_ = Kind::Null;
        fromTextOrBlob_ = false;
    }
    void setEmpty() {
        kind_ = Kind::Empty;
        fromTextOrBlob_ = false;
    }
    void setInt(Kind kind, std::int64_t v) {
        kind_ = kind;
        fromTextOrBlob_ = false;
        int_ = v;
    }
    void setReal(Kind kind, double v) {
        kind_ = kind;
        fromTextOrBlob_ = false;
        real_ = v;
    }
    void setText(std::string_view v) {
        kind_ = Kind::Text;
        fromTextOrBlob_ = false;
        text_.assign(v.data(), v.size());
    }
    void setBinary(const void* data, std::size_t size);

    // Equal kinds and values; numbers of different kinds compare by value.
    bool operator==(const Variant& other) const;

    // True when the value was read from a text or a blob stored in the file,
    // whatever the field's type made of it (a number field reads such a value
    // as its leading number or 0). Set by the layer's reads only; copies keep it.
    bool fromTextOrBlob() const { return fromTextOrBlob_; }
    void setFromTextOrBlob(bool fromTextOrBlob) { fromTextOrBlob_ = fromTextOrBlob; }

    // Raw members for the layer's binders.
    std::int64_t rawInt() const { return int_; }
    double rawReal() const { return real_; }

private:
    Kind kind_ = Kind::Empty;
    bool fromTextOrBlob_ = false; // beside kind_, in what would be padding
    std::int64_t int_ = 0; // Byte, Short, Long, Bool (-1/0), Currency (scaled)
    double real_ = 0;      // Single, Double, Date
    std::string text_;     // Text (UTF-8), Binary (bytes)
};

} // namespace pelta::dao
