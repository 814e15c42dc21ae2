/*
 * Turns database values into plain numbers and strings. The free functions convert one value by
 * its kind; the ColumnGetter methods find the value by column name and hand it to the free
 * function of the same name. A missing column is caught in value() and becomes 0 or an empty
 * string before any conversion. The getter holds references to the recordset and the cache, so
 * both must outlive it.
 */
#include "converter/core/columngetter.h"

#include "converter/core/columnsetter.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/variant.h"

#include <cmath>
#include <limits>

namespace pelta::converter {

namespace {

using Kind = pelta::dao::Variant::Kind;

// A double cut toward zero into the 32-bit range (a value outside it is held at the end).
std::int32_t cutToInt(double v) {
    // NaN and both infinities give 0, so an infinity is not held at the end of the range.
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(v);
    // The limits are tested before the cast, since casting an out-of-range double is undefined:
    // -3.7 gives -3, 3e9 gives 2147483647.
    if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(t);
}

} // namespace

double readDoubleValue(const pelta::dao::Variant& value) {
    switch (value.kind()) {
    case Kind::Byte:
    case Kind::Short:
    case Kind::Long:
    case Kind::Bool:
    case Kind::Single:
    case Kind::Double:
    case Kind::Currency:
        return value.toDouble();
    case Kind::Date:
        // Day number 36526.5, noon on 1 January 2000, gives 2000; getFieldDateSerial gives 36526
        // for it.
        return pelta::dao::partsFromOleDate(value.toDate()).year;
    default:
        return 0;
    }
}

std::int32_t readIntValue(const pelta::dao::Variant& value) {
    switch (value.kind()) {
    case Kind::Byte:
    case Kind::Short:
    case Kind::Long:
    case Kind::Bool:
        return value.toLong();
    default:
        return cutToInt(readDoubleValue(value));
    }
}

std::int16_t readShortValue(const pelta::dao::Variant& value) {
    // The high bits are dropped, not held at a limit: 40000 becomes -25536.
    return static_cast<std::int16_t>(readIntValue(value));
}

std::int32_t getFieldDateSerial(const pelta::dao::Variant& value) {
    if (value.isNullish() || value.kind() == Kind::Text || value.kind() == Kind::Binary)
        return 0;
    return cutToInt(value.kind() == Kind::Date ? value.toDate() : value.toDouble());
}

std::string getFieldLetter(const pelta::dao::Variant& value) {
    if (value.kind() != Kind::Text)
        return {};
    const std::string text = value.toText();
    if (text.empty())
        return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte gives the character's length: 0xD0 >> 5 is 6, so that Cyrillic letter takes 2
    // bytes. substr stops at the end of a shorter text.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
    return text.substr(0, length);
}

std::string getFieldString(const pelta::dao::Variant& value) {
    return value.isNullish() ? std::string() : value.toText();
}

const pelta::dao::Variant* ColumnGetter::value(std::string_view column) const {
    const int index = cache_.fieldNumber(rs_, table_, column);
    // nullptr means a missing column only; a Null in an existing column still gives a pointer.
    return index < 0 ? nullptr : &rs_.value(index);
}

bool ColumnGetter::has(std::string_view column) const {
    return value(column) != nullptr;
}

std::string ColumnGetter::getFieldString(std::string_view column) const {
    const auto* v = value(column);
    // The converter:: prefix is needed because the member of the same name hides the free
    // function.
    return v ? converter::getFieldString(*v) : std::string();
}

std::string ColumnGetter::getFieldLetter(std::string_view column) const {
    const auto* v = value(column);
    return v ? converter::getFieldLetter(*v) : std::string();
}

std::int32_t ColumnGetter::readIntValue(std::string_view column) const {
    const auto* v = value(column);
    return v ? converter::readIntValue(*v) : 0;
}

double ColumnGetter::readDoubleValue(std::string_view column) const {
    const auto* v = value(column);
    return v ? converter::readDoubleValue(*v) : 0.0;
}

std::int16_t ColumnGetter::readShortValue(std::string_view column) const {
    const auto* v = value(column);
    return v ? converter::readShortValue(*v) : std::int16_t{0};
}

std::int32_t ColumnGetter::getFieldDateSerial(std::string_view column) const {
    const auto* v = value(column);
    return v ? converter::getFieldDateSerial(*v) : 0;
}

} // namespace pelta::converter
