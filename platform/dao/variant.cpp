#include "platform/dao/variant.h"

#include <cmath>
#include <cstring>

#include "platform/dao/oledate.h"
#include "platform/text/numtext.h"

namespace pelta::dao {

const char* dataTypeName(DataType type) {
    switch (type) {
    case DataType::Boolean:
        return "BIT";
    case DataType::Byte:
        return "BYTE";
    case DataType::Integer:
        return "SHORT";
    case DataType::Long:
        return "LONG";
    case DataType::Currency:
        return "CURRENCY";
    case DataType::Single:
        return "SINGLE";
    case DataType::Double:
        return "DOUBLE";
    case DataType::Date:
        return "DATETIME";
    case DataType::Binary:
        return "BINARY";
    case DataType::Text:
        return "TEXT";
    case DataType::LongBinary:
        return "LONGBINARY";
    case DataType::Memo:
        return "MEMO";
    case DataType::Guid:
        return "GUID";
    }
    // Reached only by a number without an enumerator, such as 13 cast to DataType.
    return "TEXT";
}

// A default Variant is Empty, not Null, and operator== tells the two apart, so the kind is set
// explicitly.
Variant Variant::null() {
    Variant v;
    v.kind_ = Kind::Null;
    return v;
}
Variant Variant::byteValue(std::uint8_t v) {
    Variant r;
    r.setInt(Kind::Byte, v);
    return r;
}
Variant Variant::shortValue(std::int16_t v) {
    Variant r;
    r.setInt(Kind::Short, v);
    return r;
}
Variant Variant::singleValue(float v) {
    Variant r;
    r.setReal(Kind::Single, v);
    return r;
}
Variant Variant::currency(std::int64_t scaled) {
    Variant r;
    r.setInt(Kind::Currency, scaled);
    return r;
}
// Rounds to the nearest 1/10000, halves away from zero: 1.23456 becomes 12345.6 and is held as
// 12346, that is 1.2346. The scaled result must fit 64 bits, so v has to be finite and within
// about 9.2e14 either way.
Variant Variant::currencyFromDouble(double v) {
    return currency(static_cast<std::int64_t>(std::llround(v * 10000.0)));
}
Variant Variant::date(double oleDate) {
    Variant r;
    r.setReal(Kind::Date, oleDate);
    return r;
}
Variant Variant::binary(std::vector<std::uint8_t> bytes) {
    return binary(bytes.data(), bytes.size());
}
Variant Variant::binary(const void* data, std::size_t size) {
    Variant r;
    r.setBinary(data, size);
    return r;
}

// Copies the bytes, so `data` need not outlive the call. The size is explicit, which keeps zero
// bytes inside the value.
void Variant::setBinary(const void* data, std::size_t size) {
    kind_ = Kind::Binary;
    fromTextOrBlob_ = false;
    text_.assign(static_cast<const char*>(data), size);
}

bool Variant::isNumeric() const {
    switch (kind_) {
    case Kind::Byte:
    case Kind::Short:
    case Kind::Long:
    case Kind::Single:
    case Kind::Double:
    case Kind::Currency:
    case Kind::Date:
    case Kind::Bool:
        return true;
    default:
        return false;
    }
}

// Fractions round to the nearest whole number, halves away from zero: 2.5 gives 3, -2.5 gives -3,
// and currency held as 25000 gives 3.
std::int64_t Variant::toInt64() const {
    switch (kind_) {
    case Kind::Byte:
    case Kind::Short:
    case Kind::Long:
    case Kind::Bool:
        return int_;
    case Kind::Currency:
        return static_cast<std::int64_t>(std::llround(static_cast<double>(int_) / 10000.0));
    case Kind::Single:
    case Kind::Double:
    case Kind::Date:
        return static_cast<std::int64_t>(std::llround(real_));
    case Kind::Text:
        return text::parseLong(text_);
    default:
        return 0;
    }
}

double Variant::toDouble() const {
    switch (kind_) {
    case Kind::Byte:
    case Kind::Short:
    case Kind::Long:
    case Kind::Bool:
        return static_cast<double>(int_);
    case Kind::Currency:
        return static_cast<double>(int_) / 10000.0;
    case Kind::Single:
    case Kind::Double:
    case Kind::Date:
        return real_;
    case Kind::Text:
        return text::parseDouble(text_);
    default:
        return 0;
    }
}

bool Variant::toBool() const {
    switch (kind_) {
    case Kind::Single:
    case Kind::Double:
    case Kind::Date:
        return real_ != 0;
    case Kind::Text: {
        // Just these three spellings count as words for true; other text is judged by its number,
        // so "-1" is true and "0" is false.
        if (text_ == "True" || text_ == "TRUE" || text_ == "true")
            return true;
        return text::parseDouble(text_) != 0;
    }
    case Kind::Empty:
    case Kind::Null:
    case Kind::Binary:
        return false;
    // Byte, Short, Long, Bool and Currency. Currency needs no unscaling here: 0.0001 is held as 1
    // and is already true.
    default:
        return int_ != 0;
    }
}

std::string Variant::toText() const {
    switch (kind_) {
    case Kind::Empty:
    case Kind::Null:
        return {};
    case Kind::Byte:
    case Kind::Short:
    case Kind::Long:
    case Kind::Bool:
        return text::formatC("%lld", static_cast<long long>(int_));
    // A single is held widened to double, so 15 digits would show the widening: 0.1 would print as
    // 0.100000001490116. Seven digits give 0.1.
    case Kind::Single:
        return text::formatC("%.7g", real_);
    case Kind::Double:
        return text::formatC("%.15g", real_);
    case Kind::Currency: {
        std::string s = text::formatC("%.4f", static_cast<double>(int_) / 10000.0);
        // Drops trailing zeros, then a bare point: 125000 prints as "12.5000" and ends as "12.5",
        // 1000000 goes from "100.0000" to "100". The point stops the loop, so zeros of the whole
        // part stay.
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }
    case Kind::Date:
        return oleDateToIso(real_);
    case Kind::Text:
    case Kind::Binary:
        return text_;
    }
    return {};
}

double Variant::toDate() const {
    if (kind_ == Kind::Text)
        return oleDateFromText(text_).value_or(0.0);
    return toDouble();
}

std::int64_t Variant::toCurrency() const {
    // Returned without a trip through double, which would lose units once the scaled value passes
    // 2^53.
    if (kind_ == Kind::Currency)
        return int_;
    return static_cast<std::int64_t>(std::llround(toDouble() * 10000.0));
}

bool Variant::operator==(const Variant& other) const {
    if (isNumeric() && other.isNumeric()) {
        // One side with a fraction or a scale is enough to compare as doubles: currency held as
        // 15000 equals the double 1.5, though the raw members differ.
        if ((kind_ == Kind::Single || kind_ == Kind::Double || kind_ == Kind::Date ||
             kind_ == Kind::Currency) ||
            (other.kind_ == Kind::Single || other.kind_ == Kind::Double || other.kind_ == Kind::Date ||
             other.kind_ == Kind::Currency))
            return toDouble() == other.toDouble();
        // Both sides are whole numbers or booleans, compared exactly in 64 bits. True is held as
        // -1, so it equals the Long -1 and not 1.
        return int_ == other.int_;
    }
    if (kind_ != other.kind_)
        return false;
    if (kind_ == Kind::Text || kind_ == Kind::Binary)
        return text_ == other.text_;
    // Both are Empty or both are Null. Two Nulls are equal here, unlike in SQL.
    return true;
}

} // namespace pelta::dao
