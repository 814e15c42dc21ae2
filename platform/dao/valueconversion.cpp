/*
 * Converts values between SQLite columns, Variants and typed fields. For reading, readAsOf turns a
 * field's type into a read mode, and readColumn uses that mode to load a cell into a Variant. For
 * writing, convertForField fits a Variant to the field's type and limits or throws a DaoException
 * that names the field and the place. typeFieldByValue works the other way and picks a field type
 * from a value. The functions keep no state between calls.
 */
#include "platform/dao/valueconversion.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/oledate.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dao {

// Without a declared type the result is Any, and readColumn then goes by how each cell is stored.
ReadAs readAsOf(const FieldDef& f, bool declared) {
    if (!declared)
        return ReadAs::Any;
    switch (f.type) {
    case DataType::Text:
    case DataType::Memo:
    case DataType::Guid:
        return ReadAs::Text;
    case DataType::Integer:
        return ReadAs::Short;
    case DataType::Byte:
        return ReadAs::Byte;
    case DataType::Long:
        return ReadAs::Long;
    case DataType::Boolean:
        return ReadAs::Bool;
    case DataType::Single:
        return ReadAs::Single;
    case DataType::Double:
        return ReadAs::Double;
    case DataType::Currency:
        return ReadAs::Currency;
    case DataType::Date:
        return ReadAs::Date;
    case DataType::Binary:
    case DataType::LongBinary:
        return ReadAs::Binary;
    }
    return ReadAs::Any;
}

// Reads through the column's value object: one call per column instead of
// several checked ones (this is the inner loop of every scan).
void readColumn(sqlite3_stmt* s, int col, ReadAs as, Variant& out) {
    using K = Variant::Kind;
    sqlite3_value* v = sqlite3_column_value(s, col);
    // Taken before any text or blob call, since those may convert the value in place and make its
    // reported type unreliable. The last line of the function needs the stored type.
    const int type = sqlite3_value_type(v);
    // Handled before the modes because SQLite's numeric getters turn NULL into 0, which would be
    // lost among real zeros.
    if (type == SQLITE_NULL) {
        out.setNull();
        return;
    }
    switch (as) {
    case ReadAs::Text: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        // The length is asked for after the text: fetching the text may convert the value, and the
        // byte count must belong to the converted form.
        out.setText(std::string_view(t, static_cast<std::size_t>(sqlite3_value_bytes(v))));
        break;
    }
    case ReadAs::Long:
        out.setInt(K::Long, sqlite3_value_int64(v));
        break;
    case ReadAs::Short:
        out.setInt(K::Short, sqlite3_value_int64(v));
        break;
    case ReadAs::Byte:
        out.setInt(K::Byte, sqlite3_value_int64(v));
        break;
    case ReadAs::Bool:
        // Any nonzero number becomes -1, the Jet True, so flags stored as 1 and as -1 read alike.
        out.setInt(K::Bool, sqlite3_value_int64(v) != 0 ? -1 : 0);
        break;
    case ReadAs::Single:
        out.setReal(K::Single, static_cast<float>(sqlite3_value_double(v)));
        break;
    case ReadAs::Double:
        out.setReal(K::Double, sqlite3_value_double(v));
        break;
    case ReadAs::Currency:
        // Currency is kept in ten-thousandths, so 1.2345 becomes 12345. Rounding, where a cast
        // would truncate, absorbs the small error of the binary fraction.
        out.setInt(K::Currency, static_cast<std::int64_t>(std::llround(sqlite3_value_double(v) * 10000.0)));
        break;
    case ReadAs::Date: {
        // A date may be stored as text. If it does not parse, the text itself is returned, so a
        // caller can get a Text value from a Date column.
        if (type == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const std::string_view text(t, static_cast<std::size_t>(sqlite3_value_bytes(v)));
            if (auto d = oleDateFromText(text))
                out.setReal(K::Date, *d);
            else
                out.setText(text);
        } else {
            out.setReal(K::Date, sqlite3_value_double(v));
        }
        break;
    }
    case ReadAs::Binary:
        out.setBinary(sqlite3_value_blob(v), static_cast<std::size_t>(sqlite3_value_bytes(v)));
        break;
    case ReadAs::Any:
        switch (type) {
        case SQLITE_INTEGER:
            out.setInt(K::Long, sqlite3_value_int64(v));
            break;
        case SQLITE_FLOAT:
            out.setReal(K::Double, sqlite3_value_double(v));
            break;
        case SQLITE_BLOB:
            out.setBinary(sqlite3_value_blob(v), static_cast<std::size_t>(sqlite3_value_bytes(v)));
            break;
        // Only text is left here, as NULL returned early.
        default: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
            out.setText(std::string_view(t, static_cast<std::size_t>(sqlite3_value_bytes(v))));
            break;
        }
        }
    }
    // Records how the cell was stored, not how it was read: text in a Long column gives an integer
    // with this mark set.
    out.setFromTextOrBlob(type == SQLITE_TEXT || type == SQLITE_BLOB);
}

// A nullish value becomes Null for every field type, before any check; whether the field accepts
// Null is not decided here.
Variant convertForField(const FieldDef& f, const Variant& v, const std::string& where) {
    if (v.isNullish())
        return Variant::null();
    // These helpers build the exception and leave the throw to the caller, so the compiler sees
    // that control ends there.
    auto mismatch = [&]() -> DaoException {
        return DaoException(jet::kConversionError, "Ошибка преобразования типа данных: '" + v.toText() +
                                                       "' не подходит для поля '" + f.name + "' (" + where +
                                                       ").");
    };
    auto overflow = [&]() -> DaoException {
        return DaoException(jet::kNumericOverflow, "Переполнение числового поля: '" + v.toText() +
                                                       "' в поле '" + f.name + "' (" + where + ").");
    };
    auto number = [&]() -> double {
        if (v.kind() == Variant::Kind::Text) {
            const std::optional<double> d = text::parseWholeDouble(v.textRef());
            if (!d)
                throw mismatch();
            return *d;
        }
        if (v.kind() == Variant::Kind::Binary)
            throw mismatch();
        return v.toDouble();
    };
    switch (f.type) {
    case DataType::Text:
    case DataType::Memo:
    case DataType::Guid: {
        Variant out(v.kind() == Variant::Kind::Text ? v : Variant(v.toText()));
        // The limit is compared with charLength, not the byte length, because a Cyrillic letter
        // takes two bytes in UTF-8. A size of 0 means no limit, and Memo and Guid are not checked.
        if (f.type == DataType::Text && f.size > 0 &&
            text::charLength(out.textRef()) > static_cast<std::size_t>(f.size))
            throw DaoException(jet::kFieldTooSmall,
                               "Поле '" + f.name + "' слишком мало для вводимых данных (" +
                                   std::to_string(f.size) + " символов, таблица '" + where + "').");
        return out;
    }
    case DataType::Byte:
    case DataType::Integer:
    case DataType::Long: {
        const double d = number();
        // Rounding comes before the range check. In the default rounding mode halves go to the
        // even neighbour: 2.5 gives 2 and 3.5 gives 4. For a Byte, 255.4 is stored as 255, while
        // 255.5 becomes 256 and overflows.
        const double r = std::nearbyint(d);
        const double lo = f.type == DataType::Byte ? 0 : f.type == DataType::Integer ? -32768 : -2147483648.0;
        const double hi = f.type == DataType::Byte ? 255 : f.type == DataType::Integer ? 32767 : 2147483647.0;
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // The cast to an integer below relies on this.
        if (!(r >= lo && r <= hi))
            throw overflow();
        Variant out;
        out.setInt(f.type == DataType::Byte      ? Variant::Kind::Byte
                   : f.type == DataType::Integer ? Variant::Kind::Short
                                                 : Variant::Kind::Long,
                   static_cast<std::int64_t>(r));
        return out;
    }
    case DataType::Boolean: {
        if (v.kind() == Variant::Kind::Text) {
            // Only these words are matched here. Other text must be a number, so "-1" is true, "0"
            // is false and any other word is a mismatch.
            const std::string_view t = text::trim(v.textRef());
            if (text::equalNoCase(t, "True") || text::equalNoCase(t, "Yes"))
                return Variant(true);
            if (text::equalNoCase(t, "False") || text::equalNoCase(t, "No"))
                return Variant(false);
        }
        return Variant(number() != 0);
    }
    case DataType::Single: {
        const double d = number();
        // The limit is about the largest finite float; checking before the cast matters because
        // converting a double beyond the float range is undefined.
        if (std::fabs(d) > 3.402823466e38)
            throw overflow();
        return Variant::singleValue(static_cast<float>(d));
    }
    case DataType::Double:
        return Variant(number());
    case DataType::Currency:
        return Variant::currencyFromDouble(number());
    case DataType::Date: {
        if (v.kind() == Variant::Kind::Date)
            return v;
        // Text goes through the date parser, so "3/12/2007" gives 39153. Numbers are taken as OLE
        // dates directly, with the fraction as the time of day.
        if (v.kind() == Variant::Kind::Text) {
            const auto d = oleDateFromText(v.textRef());
            if (!d)
                throw mismatch();
            return Variant::date(*d);
        }
        return Variant::date(number());
    }
    case DataType::Binary:
    case DataType::LongBinary:
        if (v.kind() == Variant::Kind::Binary)
            return v;
        // The bytes of the text are taken as they are, without decoding. Numbers and dates have no
        // binary form here and are refused.
        if (v.kind() == Variant::Kind::Text)
            return Variant::binary(v.textRef().data(), v.textRef().size());
        throw mismatch();
    }
    return v;
}

// Kinds outside the four cases, Null among them, return early and leave both type and size as they
// were.
void typeFieldByValue(FieldDef& f, const Variant& v) {
    switch (v.kind()) {
    case Variant::Kind::Long:
        // A Long Variant carries a 64-bit integer, but a Long field holds 32 bits. A value such as
        // 3000000000 therefore makes the field Double.
        f.type = v.rawInt() >= std::numeric_limits<std::int32_t>::min() &&
                         v.rawInt() <= std::numeric_limits<std::int32_t>::max()
                     ? DataType::Long
                     : DataType::Double;
        break;
    case Variant::Kind::Double:
        f.type = DataType::Double;
        break;
    case Variant::Kind::Binary:
        f.type = DataType::LongBinary;
        break;
    case Variant::Kind::Text:
        f.type = text::charLength(v.textRef()) <= static_cast<std::size_t>(kMaxTextSize) ? DataType::Text
                                                                                         : DataType::Memo;
        break;
    default:
        return;
    }
    // A text field gets the full size, not the length of this one value, so longer values up to
    // kMaxTextSize still fit later.
    f.size = f.type == DataType::Text ? kMaxTextSize : dataTypeSize(f.type);
}

} // namespace pelta::dao
